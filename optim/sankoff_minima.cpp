// Minimum steps of Sankoff and character-state-tree characters, drawn
// character-state trees (cstree), the filling of polymorphic Sankoff cells
// (fillsank) and the ancestral-state marks (ancstates).
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "optim/state_trees.h"

// Works out the fewest steps for characters with a cost table and serves the commands that draw,
// fill and mark them. minsank grows a state tree from a candidate root and passes it to
// rearrange_cstree, which uses clip_cstree to drop states that need not be there; all of them work
// on splaced, so two minsank calls must not overlap. cstreecom turns a text drawing into path
// lengths and stores them as costs. fillsanstates widens polymorphic cells in the matrix itself.
// After a change, cstreecom and ancstatescom wipe schtag and opttag and mark derived values out of
// date.
char complete_san_polycells = 1;

namespace {

// The placed states of the state tree while minsank runs.
uint32_t splaced = 0;

// States of the minimum search: a parent and a placed flag per state.
constexpr int TREE_STATES = 34;
// A state is a bit of a 32-bit cell, so its number runs from 0 to 31.
constexpr int MAX_STATES = 32;
using StateArray = std::array<int, TREE_STATES>;

// x must not be 0 here or in highest_state, because the builtins have no defined result for it;
// callers test for an empty set first.
int lowest_state(uint32_t x) { return __builtin_ctz(x); }
int highest_state(uint32_t x) { return 31 - __builtin_clz(x); }
uint32_t bit(int s) { return 1u << s; }
bool is_missing(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }
// With check_only_active_taxa set and no taxact array, no taxon counts.
bool is_counted(int taxon) { return !check_only_active_taxa || (taxact && taxact[taxon]); }
int character_of(const CharCode* rec) { return static_cast<int>(rec - charcodes); }
int table_dimension(const CharCode& cc) { return std::clamp(cc.allstates, 0, maxstate); }

// Without a cost table any change costs 1, as in an unordered character.
int cost(const CharCode* rec, int from, int to) {
  if (rec->costs) return rec->costs[from][to];
  return from == to ? 0 : 1;
}

// The states that accompany x in every polymorphic cell holding it; none
// when x is in no polymorphic cell.
uint32_t coexisting(uint32_t polys, int x) {
  if (!(polys >> x & 1) || !san_state_coex) return 0;
  return static_cast<uint32_t>(san_state_coex[x]);
}

// Every terminal cell that holds x also holds another placed state.
bool others_placed_wherever(int ch, int x) {
  // Reads splaced, so the answer changes as states are placed or clipped. It is also true when no
  // terminal holds x.
  const uint32_t others = splaced & ~bit(x);
  for (int t = nt - 1; t >= 0; --t) {
    const uint32_t cell = matrix_cell(t, ch);
    if ((cell >> x & 1) && !(cell & others)) return false;
  }
  return true;
}

// Grows the state tree from root r: every step places the cheapest state.
int grow_state_tree(const CharCode* rec, int r, int n, uint32_t leaves, StateArray& parent, StateArray& placed) {
  parent.fill(-1);
  placed.fill(0);
  return ::grow_state_tree([rec](int a, int b) { return cost(rec, a, b); }, r, n, leaves, parent.data(), placed.data(),
                           splaced);
}

void set_title(const std::string& text) {
  // One byte is held back for the terminator, so a long title is cut rather than overrunning
  // tabletitle.
  const size_t n = std::min(text.size(), sizeof tabletitle - 1);
  std::memcpy(tabletitle, text.data(), n);
  tabletitle[n] = '\0';
}

// ---------------------------------------------------------------------------
// Drawn character-state trees
// ---------------------------------------------------------------------------

constexpr int GRID_LINES = 64;    // line 0 blank, drawing lines 1 to 63
constexpr int GRID_COLUMNS = 96;  // column 0 blank, drawing columns 1 to 95
constexpr int FIRST_LINE_BLANKS = 94;
// A state in column 93 can still have a connector in 94 and another state looked up in 95, the
// last drawing column.
constexpr int LINE_LIMIT = 93;

// The drawing's reader: "!" stands for a line end and "*" for a blank.
int rd() {
  const int c = gtch();
  if (c == '!') return '\n';
  if (c == '*') return ' ';
  return c;
}
void devuelva() { ungtch(); }

bool is_line_end(int c) { return c == '\n' || c == '\r'; }
// A carriage return followed by a line feed counts as one line end.
void finish_line_end(int c) {
  // The symbol after a carriage return belongs to the next line unless it is a line feed, so it
  // goes back to the input.
  if (c != '\r') return;
  const int next = rd();
  if (next != '\n' && next != EOF) devuelva();
}

// The state a drawn symbol stands for, or -1.
int drawn_state(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  // '-' and 'X' are connectors in a drawing, so they are refused even if tmpmask gives them a
  // state.
  if (c <= 0 || c >= 256 || c == '-' || c == 'X') return -1;
  const uint32_t m = tmpmask[c];
  // The symbol must stand for exactly one state: m & (m - 1) is nonzero when m has two or more
  // bits, as with 6 & 5 = 4.
  if (!m || (m & (m - 1)) || lowest_state(m) >= MAX_STATES) return -1;
  return lowest_state(m);
}

char symbol_of(int s) {
  const unsigned char a = s >= 0 && s <= 32 ? anti_mask[s] : 0;
  return a ? static_cast<char>(a) : state_mask[s & 31];
}

// The text of a drawing, addressed as [line][column] from 1, so that a symbol on the top or left
// edge still has blank neighbours.
struct Drawing {
  std::vector<std::string> grid = std::vector<std::string>(GRID_LINES + 2, std::string(GRID_COLUMNS + 2, ' '));
  int last_line = 1;

  // Anything outside the grid reads as blank, which lets cstreecom look one or two cells away in
  // all directions without testing bounds.
  char at(int r, int c) const {
    if (r < 0 || c < 0 || r >= static_cast<int>(grid.size()) || c >= static_cast<int>(grid[r].size())) return ' ';
    return grid[r][c];
  }

  // Skips blank lines and indentation up to the first state, then copies symbols until ';', the
  // end of input or an empty line. The column reached in the first loop carries over into the
  // second, so the first line keeps its position relative to the lines below it.
  void read() {
    int col = 1;
    int c;
    for (;;) {
      c = rd();
      if (c == ' ') {
        if (++col - 1 > FIRST_LINE_BLANKS) errmsg("First line too wide");
        continue;
      }
      if (is_line_end(c)) {
        finish_line_end(c);
        col = 1;
        continue;
      }
      break;
    }
    if (c == 'x') c = 'X';
    if (drawn_state(c) < 0) errmsg("Character state tree must start with a state");
    int row = 1;
    bool line_used = false;
    for (;; c = rd()) {
      if (c == ';' || c == EOF || c == 0) break;
      if (is_line_end(c)) {
        finish_line_end(c);
        // line_used is set by nonblank symbols alone, so a line made up of blanks ends the drawing
        // too.
        if (!line_used) break;  // an empty line ends the drawing
        ++row;
        col = 1;
        line_used = false;
        continue;
      }
      if (c == 'x') c = 'X';
      const bool connector = c == '|' || c == '/' || c == '\\' || c == 'X';
      if (c != ' ' && c != '-' && !connector && drawn_state(c) < 0)
        errmsg("Illegal character (", std::string(1, static_cast<char>(c)), ") reading character state tree");
      if (row == 1 && connector)
        errmsg("Can't read character state tree:", std::string(1, static_cast<char>(c)),
               "in first line doesn't connect to any state");
      if (row >= GRID_LINES) errmsg("Can't read character state tree: too many lines");
      if (col > LINE_LIMIT) errmsg("Can't read character state tree: line", row - 1, "too wide");
      grid[row][col++] = static_cast<char>(c);
      // Blanks do not move last_line, so the scans in cstreecom stop at the last line with a
      // symbol.
      if (c != ' ') {
        line_used = true;
        last_line = row;
      }
    }
  }

  void echo() const {
    joinem("\nRead:");
    for (int r = 0; r <= last_line; ++r) {
      std::string line = grid[r];
      // For a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
      // is erased.
      line.erase(line.find_last_not_of(' ') + 1);
      joinem("    ", line, "\n");
    }
  }
};

// ---------------------------------------------------------------------------
// Sankoff minima
// ---------------------------------------------------------------------------

// The improvement steps of minsank over a state tree (parent per state,
// placed flag per state); both return the new total.
int clip_cstree(CharCode* rec, int total, int* parent_in, int* placed_in, uint32_t singles, uint32_t polys) {
  const int ch = character_of(rec);
  const uint32_t observed = static_cast<uint32_t>(rec->states);
  // An unobserved state may go. An observed one must stay if it is in singles or not in polys;
  // otherwise it may go when another placed state can stand in for it in the cells that hold it.
  auto removable = [&](int x) {
    if (!(observed >> x & 1)) return true;
    if (!(polys >> x & 1) || (singles >> x & 1)) return false;
    return (coexisting(polys, x) & splaced) || others_placed_wherever(ch, x);
  };
  return clip_state_tree([rec](int a, int b) { return cost(rec, a, b); }, total, MAX_STATES, parent_in, placed_in,
                         splaced, removable);
}

int rearrange_cstree(CharCode* rec, int total, int* parent, int* placed, uint32_t singles, uint32_t polys) {
  // Clipping is passed in as a callback because a rearrangement can leave further states
  // removable; it works on the same parent and placed arrays.
  return rearrange_state_tree([rec](int a, int b) { return cost(rec, a, b); }, total, MAX_STATES, parent, placed,
                              [&](int t) { return clip_cstree(rec, t, parent, placed, singles, polys); });
}

}  // namespace

// A user minimum takes precedence over the search, but is held to maxsteps. Otherwise the result
// is the cheapest tree found over the roots tried, or IMPOSSIBLE_COST when no state is observed or
// no root is allowed.
int minsank(uint32_t singles, uint32_t polys, CharCode* rec) {
  const int ch = character_of(rec);
  if (rec->usermin) {
    if (rec->usermin >= rec->maxsteps) {
      mywarn("Maximum possible steps for char. %i is %i; a user minimum of %i (or more) makes it \"uninformative\"", ch,
             rec->maxsteps, rec->usermin);
      return rec->maxsteps;
    }
    return rec->usermin;
  }
  const uint32_t observed = static_cast<uint32_t>(rec->states);
  if (!observed) return IMPOSSIBLE_COST;
  const int top = std::min(maxstate, MAX_STATES);
  const int hi = highest_state(observed);
  int n = hi + 1;
  // Shifting a 32-bit value by 32 is undefined, so n = 32 gets its full mask directly. Gaps count
  // as leaves at this point: observed states 0 and 3 give n = 4 and leaves 0 to 3.
  uint32_t leaves = n >= 32 ? ~0u : bit(n) - 1;
  // States up to a user maximum take part in the tree only as inner states;
  // they count as observed for the duration of the call.
  Keep<int32_t> observed_states(rec->states);
  if (user_maxstate) {
    const int m = static_cast<int>(rec->usermaxstate);
    // With highest observed state 2 and a user maximum of 4, n becomes 5, leaves shrinks to the
    // observed states, and bits 3 and 4 join rec->states, which keeps clip_cstree from removing
    // them.
    if (m + 1 > n) {
      n = std::min(m + 1, top);
      leaves = observed;
      for (int s = hi + 1; s < n; ++s) rec->states |= static_cast<int32_t>(bit(s));
    }
  }
  n = std::min(n, top);
  // The cheapest change between two different leaves. With a single leaf there is no pair and the
  // value stays IMPOSSIBLE_COST.
  int lower = IMPOSSIBLE_COST;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j && (leaves >> i & 1) && (leaves >> j & 1)) lower = std::min(lower, cost(rec, i, j));
  // When costs depend on direction and the character is marked ancestral, the root must be a state
  // of the outgroup's cell.
  const uint32_t ancestor = rec->asymmetric && rec->ancestral ? matrix_cell(outgroup, ch) : 0;
  StateArray parent, placed;
  int best = INT_MAX;
  for (int r = 0; r < n; ++r) {
    if (rec->asymmetric && rec->ancestral && !(ancestor >> r & 1)) continue;
    int total = grow_state_tree(rec, r, n, leaves, parent, placed);
    total = rearrange_cstree(rec, total, parent.data(), placed.data(), singles, polys);
    best = std::min(best, total);
    // No tree can cost less than the lower bound: it has been reached. A
    // tree whose unobserved states were all clipped may cost less still.
    if (best <= lower) return best;
    const uint32_t states_now = static_cast<uint32_t>(rec->states);
    // With symmetric costs the direction of a change does not matter, so one root is enough if it
    // counts as observed and has no companions in polymorphic cells. A root that could be replaced
    // by a companion does not settle the search, and the next is tried.
    if (!rec->asymmetric && (states_now >> r & 1) && !coexisting(polys, r)) break;
  }
  return best == INT_MAX ? IMPOSSIBLE_COST : best;
}

// Splits the character into two-way groups of states, one per bit of the recoding, and counts a
// step for each group that the taxa force to change. recode_cstree has to run first, since con_cha
// is read right after it.
int mincstree(int character) {
  CharCode& cc = charcodes[character];
  const uint32_t observed = static_cast<uint32_t>(cc.states);
  if (!observed) {
    cc.minsteps = 0;
    return 0;
  }
  recode_cstree(&cc);
  const int lo = lowest_state(observed), hi = highest_state(observed);
  int count = 0;
  for (int b = 0; b <= hi - lo && b < MAX_STATES; ++b) {
    uint32_t group = 0;
    for (int s = lo; s <= hi; ++s)
      if (static_cast<uint32_t>(con_cha[s]) >> b & 1) group |= bit(s);
    bool inside = false, outside = false;
    for (int t = 0; t < nt && !(inside && outside); ++t) {
      if (!is_counted(t)) continue;
      const uint32_t cell = matrix_cell(t, character);
      // A cell that straddles the group fits either side and forces nothing. With codes 0, 1 and 3
      // for states 0, 1 and 2, bit 1 gives group {2}: taxa with {0} and {1,2} add no step, while
      // {0} and {2} add one.
      if ((cell & group) && !(cell & ~group)) inside = true;
      if (cell && !(cell & group)) outside = true;
    }
    count += inside && outside;
  }
  cc.minsteps = count;
  return count;
}

// Adds to a polymorphic cell the states lying on a path between two of its states that is no
// dearer than the direct change, in either direction. Missing cells and characters without table
// states come back unchanged. Character-state trees are filled even when complete_san_polycells is
// off.
uint32_t fillsanstates(int taxon, int character) {
  const CharCode& cc = charcodes[character];
  const uint32_t original = matrix_cell(taxon, character);
  const int k = table_dimension(cc);
  if (is_missing(original) || !k || (!complete_san_polycells && !cc.cstree)) return original;
  const CharCode* rec = &cc;
  uint32_t cell = original;
  bool again = true;
  while (again) {
    again = false;
    const uint32_t states = cell & (maxstate >= 32 ? ~0u : bit(maxstate) - 1);
    if (!states) break;
    for (int i = highest_state(states); i >= 1 && !again; --i) {
      if (!(cell >> i & 1)) continue;
      for (int j = i - 1; j >= 0 && !again; --j) {
        if (!(cell >> j & 1)) continue;
        int best = std::min(cost(rec, i, j), cost(rec, j, i));
        bool added = false;
        for (int m = k - 1; m >= 0; --m) {
          if (cell >> m & 1) continue;
          const int there = cost(rec, i, m) + cost(rec, m, j);
          // A tie counts as lying on the path. With costs |i - j| and cell {0,3}, best is 3; state
          // 2 gives 1 + 2 and state 1 gives 2 + 1, so the cell becomes {0,1,2,3}. With all changes
          // at cost 1 a detour costs 2 and nothing is added.
          if (there <= best) {
            cell |= bit(m);
            best = there;
            added = true;
          }
          const int back = cost(rec, j, m) + cost(rec, m, i);
          if (back <= best) {
            cell |= bit(m);
            best = back;
            added = true;
          }
        }
        // A new state makes new pairs, so the scan starts over. It ends because each restart has
        // set at least one more bit of the cell.
        again = added;
      }
    }
  }
  if (cell == original) return cell;
  std::string added;
  for (int s = 0; s < 32; ++s)
    if ((cell & ~original) >> s & 1) added += (added.empty() ? "" : ", ") + std::to_string(s);
  joinem("Char. ", character, ", taxon ", taxon, ": added state(s) ", added);
  set_matrix_cell(taxon, character, cell);
  joinem("\n");
  return cell;
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

namespace {

// Lists the ancestral-state marks ('-': active characters only).
void display_ancstates(int c);

}  // namespace

// Handles three forms: '+' or '-' switches the use of state trees, ';' lists the characters that
// have one, and anything else is a character list followed by '=' or '<' with a cap, then a
// drawing on the following lines.
void cstreecom() {
  nodaterror("defining character state tree(s)");
  search_hooks.refuse_while_resampling();
  int c = peep();
  if (c == '+' || c == '-') {
    gtch();
    const int now = c == '+';
    // Repeating the current setting returns before anything is wiped or marked as changed.
    if (now == replace_cstrees) return;
    replace_cstrees = now;
    wipetag(&schtag);
    wipetag(&opttag);
    derived_values_out_of_date();
    for (int i = 0; i < nc; ++i) {
      CharCode& cc = charcodes[i];
      cc.changed = 1;
      if (now) {
        cc.cstree = static_cast<uint8_t>(isacstree(&cc));
      } else {
        cc.cstree = 0;
        cc.packed = 0;
      }
    }
    return;
  }
  if (c == ';') {
    std::vector<int> values(static_cast<size_t>(nc));
    for (int i = 0; i < nc; ++i) values[i] = charcodes[i].cstree ? -5 : -4;
    set_title("Character(s) with character state tree(s)");
    label_tables_by_characters(true);
    printable(0, nc, values.data());
    return;
  }
  if (!allow_sankoff) errmsg("Sankoff costs have been disabled (use \"cost >;\" to enable)");
  std::vector<signed char> list(static_cast<size_t>(nc));
  std::vector<int> listed;
  read_scope(list.data(), 0, nc, "character", charnames);
  for (int i = 0; i < nc; ++i)
    if (list[i] > 0) listed.push_back(i);
  // An empty selection means all characters.
  if (listed.empty())
    for (int i = 0; i < nc; ++i) listed.push_back(i);
  c = gtnb();
  int cap = 0;
  if (c == '<') {
    // Read here rather than with gtnu, which would take the line end after
    // the number, and with it the end of the command line.
    do c = gtch();
    while (c == ' ' || c == '\t');
    std::string digits;
    for (; c >= '0' && c <= '9'; c = gtch()) {
      digits += static_cast<char>(c);
      // Clamping at each digit keeps the product far below the int limit: the largest value before
      // the clamp is 1000000 * 10 + 9.
      cap = std::min(cap * 10 + (c - '0'), 1000000);
    }
    if (!digits.empty()) refuse_exponent_after(c, digits, false);
    if (c != EOF) ungtch();
    if (digits.empty() || cap < 1) errmsg("Give maximum transformation cost (1 or more)");
  } else if (c != '=') {
    errmsg("Expected symbols '=' or '<' to finish list of characters");
  }
  // The rest of the command line is dropped, and the drawing starts after its line end, which may
  // be typed as "!".
  do c = rd();
  while (!is_line_end(c) && c != EOF && c != 0);
  finish_line_end(c);

  Drawing drawing;
  drawing.read();
  drawing.echo();

  // The states drawn, each once, and none missing below the highest.
  std::array<bool, MAX_STATES> drawn{};
  // n is the highest state drawn, not the number of states, so the loops below run to n inclusive.
  int n = 0;
  for (int r = 1; r <= drawing.last_line; ++r)
    for (int col = 1; col <= GRID_COLUMNS; ++col) {
      const int s = drawn_state(drawing.at(r, col));
      if (s < 0) continue;
      if (drawn[s]) myerr("Can't read character state tree: state %i repeated", s);
      drawn[s] = true;
      n = std::max(n, s);
    }
  for (int s = 0; s < n; ++s)
    if (!drawn[s])
      myerr(
          "Can't read character state tree:\n   state %i not included (must include \n   all states between 0 and "
          "%i)...\n",
          s, n);

  // Connections between drawn states: left, up-left, up, up-right, right,
  // down-right, down, down-left.
  std::array<std::array<int, MAX_STATES>, MAX_STATES> drawn_cost{};
  // A step in lines and columns with the symbol that joins along it. The connector is sought one
  // step from a state and the other state two steps away.
  struct Direction {
    int dr, dc;
    char connector;
  };
  static constexpr Direction directions[8] = {{0, -1, '-'}, {-1, -1, '\\'}, {-1, 0, '|'}, {-1, 1, '/'},
                                              {0, 1, '-'},  {1, 1, '\\'},   {1, 0, '|'},  {1, -1, '/'}};
  for (int r = 1; r <= drawing.last_line; ++r)
    for (int col = 1; col <= GRID_COLUMNS; ++col) {
      const int s = drawn_state(drawing.at(r, col));
      if (s < 0) continue;
      for (const Direction& d : directions) {
        const int cr = r + d.dr, ccol = col + d.dc;
        const char there = drawing.at(cr, ccol);
        bool joined = there == d.connector;
        if (!joined && d.dr && d.dc) joined = there == 'X';
        // An X joins all four of its corners to one another, not just the diagonals. With 0 and 1
        // above an X and 2 and 3 below it, 0 finds 1 across the blank between them because the X
        // lies under that blank; the next line does the same for 0 and 2.
        if (!joined && !d.dr) joined = drawing.at(cr - 1, ccol) == 'X' || drawing.at(cr + 1, ccol) == 'X';
        if (!joined && !d.dc) joined = drawing.at(cr, ccol - 1) == 'X' || drawing.at(cr, ccol + 1) == 'X';
        if (!joined) continue;
        const char beyond = drawing.at(r + 2 * d.dr, col + 2 * d.dc);
        const int t = drawn_state(beyond);
        // A connector must lead to a state at its far end, so each corner of an X next to a state
        // has to be filled.
        if (t < 0)
          myerr("Wrong character state tree: '%c' (line %i) connects to '%c' ?\n", drawing.at(r, col), r, beyond);
        // Off the diagonal, 0 in drawn_cost means that no cost is known yet. States already linked
        // to t get a provisional cost to s, one more than theirs to t, which the completion below
        // can lower.
        drawn_cost[s][t] = drawn_cost[t][s] = 1;
        for (int m = 0; m <= n; ++m)
          if (m != s && m != t && drawn_cost[m][t] && !drawn_cost[m][s])
            drawn_cost[m][s] = drawn_cost[s][m] = drawn_cost[m][t] + 1;
      }
    }

  // Completion through intermediate states: first the pairs still undefined,
  // then every pair.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i <= n; ++i)
      for (int l = 0; l <= n; ++l) {
        if (i == l || (pass == 0 && drawn_cost[i][l])) continue;
        for (int m = 0; m <= n; ++m) {
          if (m == i || m == l || !drawn_cost[i][m] || !drawn_cost[l][m]) continue;
          const int candidate = drawn_cost[i][m] + drawn_cost[l][m];
          // For the chain 0-1-2, states 0 and 2 get 1 + 1 = 2. Both halves are written together to
          // keep the costs symmetric.
          if (!drawn_cost[i][l] || drawn_cost[i][l] >= candidate) drawn_cost[i][l] = drawn_cost[l][i] = candidate;
        }
      }
  bool faulty = false;
  for (int i = 0; i <= n; ++i)
    for (int l = 0; l <= n; ++l) {
      if (i == l) continue;
      // A pair still at 0 was not linked by the passes, as when the drawing falls into separate
      // pieces.
      if (!drawn_cost[i][l]) {
        joinem(fmt("\nERROR: no cost defined between states %c-%c\n", symbol_of(i), symbol_of(l)));
        faulty = true;
      } else if (drawn_cost[i][l] != drawn_cost[l][i]) {
        joinem(fmt("\nERROR: cost between states %c-%c read as asymmetrical\n", symbol_of(i), symbol_of(l)));
        faulty = true;
      }
    }
  if (faulty) errmsg("Can't apply costs!");
  // A drawing of state 0 alone defines no change, so the characters are left as they are.
  if (!n) return;

  for (int ch : listed) {
    const int dim = table_dimension(charcodes[ch]);
    // The drawing may have more states than a character but not fewer. The whole list is checked
    // before the first table is written.
    if (dim > n + 1) myerr("Character %i has %i states", ch, dim);
  }
  // The cap comes after the path lengths are complete, so it does not distort their sums: with a
  // cap of 2, the chain 0-1-2-3 keeps 0-2 at 2 and lowers 0-3 from 3 to 2.
  if (cap)
    for (auto& row : drawn_cost)
      for (int& v : row) v = std::min(v, cap);
  joinem("Costs", cap ? fmt(" (larger costs modified to be %i)", cap) : std::string(), ":");
  for (int i = 0; i < n; ++i) {
    joinem("\n");
    for (int j = i + 1; j <= n; ++j) joinem(fmt("  %c/%c %-3i ", symbol_of(i), symbol_of(j), drawn_cost[i][j]));
  }
  joinem("\n");
  bool noted = false;
  for (int ch : listed) {
    CharCode& cc = charcodes[ch];
    // Characters without a cost table have nowhere to put the costs and are passed over.
    if (!cc.costs) continue;
    const int dim = table_dimension(cc);
    for (int i = 0; i < dim; ++i)
      for (int j = 0; j < dim; ++j) cc.costs[i][j] = i == j ? 0 : drawn_cost[i][j];
    cc.changed = 1;
    cc.sankoff = 1;
    // Examined after the Sankoff flag is set, so that a continuous character
    // or a landmark configuration loses it again (and is not named below).
    cc.cstree = static_cast<uint8_t>(isacstree(&cc));
    if (replace_cstrees && !cc.cstree && cc.sankoff) {
      joinem(noted ? ", " : "\nNote: some costs (char. ", ch);
      noted = true;
    }
  }
  if (noted) joinem(")\ndo not correspond to a character state tree;\nthose characters considered as sankoff.\n");
  joinem("\n");
  wipetag(&schtag);
  wipetag(&opttag);
  derived_values_out_of_date();
}

void fillsankcom() {
  search_hooks.refuse_while_resampling();
  onoff(&complete_san_polycells, "Fill Sankoff");
}

void ancstatescom() {
  search_hooks.refuse_while_resampling();
  notime();
  nodaterror("setting ancestral states");
  // Noted before read_scope takes its input, because display_ancstates needs to know whether the
  // command began with '-'.
  const int first = peep();
  std::vector<signed char> list(static_cast<size_t>(nc));
  read_scope(list.data(), 0, nc, "character", charnames);
  if (std::none_of(list.begin(), list.end(), [](signed char v) { return v != 0; })) {
    display_ancstates(first);
    return;
  }
  // With menu scopes, a '-' after the list clears the mark of all listed characters, whatever
  // their sign.
  const bool clear_all = use_menuscopes && gotc('-');
  for (int i = 0; i < nc; ++i) {
    if (!list[i]) continue;
    CharCode& cc = charcodes[i];
    // A positive entry sets the mark and a negative one clears it; entries of 0 were skipped
    // above.
    const uint8_t now = !clear_all && list[i] > 0;
    if (cc.ancestral != now) {
      cc.ancestral = now;
      cc.changed = 1;
    }
  }
  wipetag(&schtag);
  wipetag(&opttag);
  derived_values_out_of_date();
}

namespace {

void display_ancstates(int c) {
  const bool active_only = c == '-';
  // number advances for listed characters only. If character 1 of 0, 1 and 2 is inactive and '-'
  // was given, character 2 appears as number 1.
  int number = 0, printed = 0;
  if (!vukcostmode) spewem("Ancstates");
  for (int i = 0; i < nc; ++i) {
    const CharCode& cc = charcodes[i];
    if (active_only && !cc.active) continue;
    if (!vukcostmode) {
      joinem(" ", cc.ancestral ? "+" : "-", wintvert(-6, number));
      if (++printed % 10 == 0) joinem("\n");
    } else if (cc.ancestral) {
      // The heading waits for the first marked character, and the closing text below depends on
      // printed too, so with no marks this mode writes nothing.
      if (!printed) joinem(" cost \n");
      joinem(fmt("[%-4i ", number));
      if (++printed % 10 == 0) joinem("\n");
    }
    ++number;
  }
  // Ends a row of fewer than ten entries: 23 entries break after 10 and 20, then here.
  if (printed % 10) joinem("\n");
  if (!vukcostmode) {
    spewem(";");
    joinem("\n");
  } else if (printed) {
    joinem("(\n;\n");
  }
}

}  // namespace
