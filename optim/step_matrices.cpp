// Step matrices: the cost tables of Sankoff characters, the named step
// matrices, the commands costs and smatrix, the writers of costs in native
// and VUK syntax, the triangle-inequality repair and the recognition of
// tables that describe character-state trees.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"

int stepmatrix[NUM_STEPMATRICES][STEPMATRIX_STATES][STEPMATRIX_STATES];
char stepmatrixname[NUM_STEPMATRICES][STEPMATRIX_NAMESIZE];
int defstepmat[NUM_STEPMATRICES];
int allow_sankoff = 1;

void set_allow_sankoff(int allow) { allow_sankoff = allow; }
int allow_ustranscosts = 0;
void set_allow_ustranscosts(int on) { allow_ustranscosts = on ? 1 : 0; }
int track_asym_indcosts = 0;
int vukcostmode = 0;
int replace_cstrees = 1;
int user_maxstate = 0;

namespace {

// The cost the letter i stands for.
constexpr int LETTER_I_COST = 1000;

constexpr const char* SANKOFF_DISABLED = "Sankoff costs have been disabled (use \"cost >;\" to enable)";
constexpr const char* COST_SYNTAX = "Syntax error in definition of transformation costs";
// Largest cost a definition may give. Sums of a few such costs stay well
// below the mark of impossible states and far from overflowing an int.
constexpr int MAX_DEFINED_COST = 10000;
constexpr int CONTINUOUS_TYPE = 8;
constexpr int LANDMARK_DATA_TYPE = 16;
constexpr int DNA_TYPE = 2;
constexpr int PROTEIN_TYPE = 4;

// The error of a malformed cost definition that met the character c.
[[noreturn]] void costerr(int c);
// Prints the cost tables of all Sankoff characters.
void showcosts();
// Takes ';' or '*' from the command input and lists the defined named step
// matrices, or writes them as smatrix commands after '*'.
void showstepmat();
// Writes one character's costs as a cost command under a number, in native
// or VUK syntax; nothing for a character that is not Sankoff.
void saveonexolcost(int character, int number);
void saveonevukcost(int character, int number);
// The single-character writer in use (chosen from vukcostmode by save_all_costs).
void (*saveonecost)(int character, int number) = saveonexolcost;

// Search and optimisation memory and the derived values go out of date.
void invalidate(CharCode* rec) {
  wipetag(&schtag);
  wipetag(&opttag);
  derived_values_out_of_date();
  if (rec) rec->changed = 1;
}

// The size of the part of a table in use: its dimension, never beyond the table.
int table_dimension(const CharCode& cc) { return std::clamp(cc.allstates, 0, maxstate); }

// The user maximum state M in force for a character (states 0 to M), or -1.
int user_maximum(const CharCode& cc) {
  if (!user_maxstate) return -1;
  const int m = static_cast<int>(cc.usermaxstate);
  return m > 0 ? m : -1;
}

// The output symbol of a state of a character's data type.
char state_symbol(const CharCode& cc, int s) {
  if (cc.datatype == DNA_TYPE && s >= 0 && s < 5) return dna_mask[s];
  if (cc.datatype == PROTEIN_TYPE && s >= 0 && s < 22) return prot_mask[s];
  return s >= 0 && s < 32 ? state_mask[s] : '?';
}

std::string text_of(int c) { return c == EOF ? std::string("EOF") : std::string(1, static_cast<char>(c)); }

bool is_operator(int c) { return c == '>' || c == '/' || (parsing_args && c == '}'); }

// Where a cost definition puts its costs: the tables of the listed characters
// (costs) or one named step matrix (smatrix).
struct CostReader {
  bool single_symbols;  // every state is one symbol (smatrix)
  int limit;            // states must be below this

  [[noreturn]] void syntax() const { errmsg(COST_SYNTAX); }

  // A state set: a number, one symbol, or symbols in brackets. A first set
  // in brackets without "]" ends before the operator; an unclosed second
  // set ends at the first character that is no symbol.
  uint32_t read_set(bool first) const {
    int c = gtnb();
    if (c == EOF || c == 0) syntax();
    if (c == '[') {
      uint32_t set = 0;
      for (;;) {
        c = gtch();
        if (c == ']') return set;
        if (c == EOF || c == 0) syntax();
        if (c <= ' ') continue;
        if (first && is_operator(c)) {
          ungtch();
          return set;
        }
        const uint32_t m = c < 256 ? tmpmask[c] : 0;
        if (m) {
          set |= m;
          continue;
        }
        if (first) costerr(c);
        ungtch();
        return set;
      }
    }
    if (!single_symbols && c >= '0' && c <= '9') {
      ungtch();
      const int n = gtnu();  // takes one blank after the number with it
      if (n >= limit) myerr("Only states 0-%i allowed", limit - 1);
      return 1u << n;
    }
    const uint32_t m = c < 256 ? tmpmask[c] : 0;
    if (!m) costerr(c);
    // One blank may separate a single state from the operator, as after a number.
    const int after = gtch();
    if (after != ' ' && after != EOF) ungtch();
    return m;
  }

  int read_operator() const {
    const int c = gtch();
    if (c == EOF || c == 0) syntax();
    if (c == '}' && parsing_args) return '>';
    if (c != '>' && c != '/') costerr(c);
    return c;
  }

  int read_cost() const {
    const int c = gtnb();
    if (c == 'i') return LETTER_I_COST;
    if (c < '0' || c > '9') syntax();
    ungtch();
    const int n = gtnu();
    if (n > MAX_DEFINED_COST) errmsg(COST_SYNTAX, fmt("\nCosts can be %i at most", MAX_DEFINED_COST));
    if (n < 0) syntax();
    return n;
  }

  // Reads "from>to cost" entries up to and including ";" (or the end of the
  // input), handing each to apply(from, to, op, cost) as it is read.
  template <class Apply>
  void read_entries(Apply apply) const {
    for (;;) {
      const int c = gtnb();
      if (c == ';' || c == EOF) break;
      ungtch();
      const uint32_t from = read_set(true);
      const int op = read_operator();
      const uint32_t to = read_set(false);
      const int cost = read_cost();
      apply(from, to, op, cost);
    }
  }
};

// Sets cost f to t (and t to f for "/") for every state f of one set and
// every other state t of the other, below limit.
template <class Table>
void set_pair_costs(Table& table, uint32_t from, uint32_t to, int op, int cost, int limit) {
  for (int f = 0; f < limit; ++f) {
    if (!(from >> f & 1)) continue;
    for (int t = 0; t < limit; ++t) {
      if (t == f || !(to >> t & 1)) continue;
      table[f][t] = cost;
      if (op == '/') table[t][f] = cost;
    }
  }
}

void read_cost_definitions(const std::vector<int>& listed) {
  if (peep() == '*') {
    gtch();
    const int c = gtnb();
    if (c < '0' || c > '9') costerr(c);
    ungtch();
    const int n = gtnu();
    if (n <= 0 || n > MAX_DEFINED_COST)
      errmsg(COST_SYNTAX, fmt("\nThe cost after \"*\" must be 1 to %i", MAX_DEFINED_COST));
    for (int ch : listed) {
      CharCode& cc = charcodes[ch];
      if (!cc.costs) continue;
      const int dim = table_dimension(cc);
      for (int i = 0; i < dim; ++i)
        for (int j = 0; j < dim; ++j)
          if (i != j) cc.costs[i][j] = n;
      invalidate(&cc);
      // A table that was a character-state tree is one no longer.
      cc.cstree = static_cast<uint8_t>(isacstree(&cc));
    }
  }
  const CostReader reader{false, maxstate};
  reader.read_entries([&](uint32_t from, uint32_t to, int op, int cost) {
    for (int ch : listed) {
      CharCode& cc = charcodes[ch];
      if (!cc.costs) continue;
      set_pair_costs(cc.costs, from, to, op, cost, maxstate);
      invalidate(&cc);
    }
    for (int ch : listed) {
      CharCode& cc = charcodes[ch];
      cc.cstree = static_cast<uint8_t>(isacstree(&cc));
    }
  });
  invalidate(nullptr);
}

void need_sankoff() {
  if (!allow_sankoff) errmsg(SANKOFF_DISABLED);
}

// Transformation costs are costs between discrete states: a continuous
// character or a landmark configuration among the characters listed stops
// the command before any table changes.
void refuse_non_discrete(const std::vector<int>& listed) {
  for (int c : listed) {
    const CharCode& cc = charcodes[c];
    if (cc.datatype == LANDMARK_DATA_TYPE)
      myerr("Char. %i is a landmark configuration: costs can be set only for discrete characters", c);
    if (cc.continuous || cc.datatype == CONTINUOUS_TYPE)
      myerr("Char. %i is continuous: costs can be set only for discrete characters", c);
  }
}

// One pair of a cost command: " from>to cost".
void write_pairs(const CharCode& cc, int count) {
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count; ++j)
      if (i != j) joinem(fmt(" %i>%i %i", i, j, cc.costs[i][j]));
}

// The column text of a state in the step-matrix listing.
std::string from_state_text(int j) { return j <= 9 ? fmt("%2i ", j) : fmt(" %c", state_mask[j]); }
std::string to_state_text(int op, int k) { return k <= 9 ? fmt("%c%-2i", op, k) : fmt("%c%c ", op, state_mask[k]); }

// The name of smatrix +: one word up to a blank (taken) or ";" (left).
std::string read_matrix_word() {
  const int most = std::min(Namesize, STEPMATRIX_NAMESIZE) - 1;
  std::string word;
  int c = gtnb();
  while (c != EOF && c != ';' && c > ' ') {
    if (static_cast<int>(word.size()) == most) break;  // the extra character is dropped
    word += static_cast<char>(c);
    c = gtch();
  }
  if (c == ';') ungtch();
  return word;
}

void apply_named_matrix() {
  const std::string word = read_matrix_word();
  if (word.empty()) errmsg("Must use \"=N (name) costs;\" or \"+name chars.;\"");
  int m = -1;
  if (word[0] >= '0' && word[0] <= '9') {
    // The leading digits are the number; one past the last matrix is as far
    // as they need to count.
    const size_t digits = word.find_first_not_of("0123456789");
    const std::string number = word.substr(0, digits);
    // A number with an exponent ("1e1") is refused whole, not read as its digits.
    if (digits != std::string::npos && (word[digits] == 'e' || word[digits] == 'E') && digits + 1 < word.size() &&
        std::strchr("0123456789+-", word[digits + 1]))
      errmsg(fmt("\"%s\" takes numbers in digits: cannot read \"%s\"", current_command ? current_command : "", word));
    m = 0;
    for (char d : number) m = std::min(m * 10 + (d - '0'), NUM_STEPMATRICES);
    if (m > NUM_STEPMATRICES - 1 || !defstepmat[m]) errmsg("No step-matrix number", number, "has been defined");
  } else {
    int matches = 0;
    for (int i = 0; i < NUM_STEPMATRICES; ++i)
      if (namtrun(word.c_str(), stepmatrixname[i])) {
        if (m < 0) m = i;
        ++matches;
      }
    if (m < 0) errmsg(word, "doesn't match any step-matrix name");
    if (matches > 1)
      warnem(word, "is an ambiguous abbreviation for a step matrix name\n\n  It will be applied to char.", m);
  }
  std::vector<signed char> list(static_cast<size_t>(nc));
  if (!read_scope(list.data(), 0, nc, "character", charnames)) errmsg("Must specify character(s) to apply step-matrix");
  std::vector<int> listed;
  for (int ch = 0; ch < nc; ++ch)
    if (list[ch] > 0) listed.push_back(ch);
  refuse_non_discrete(listed);
  const int n = std::min(maxstate, STEPMATRIX_STATES);
  for (int ch = nc - 1; ch >= 0; --ch) {
    if (list[ch] <= 0) continue;
    CharCode& cc = charcodes[ch];
    wipetag(&schtag);
    wipetag(&opttag);
    if (cc.sankoff) {
      cc.changed = 1;
      derived_values_out_of_date();
    }
    if (!cc.costs) continue;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) cc.costs[i][j] = stepmatrix[m][i][j];
    cc.cstree = static_cast<uint8_t>(isacstree(&cc));
  }
  set_charcodes();
}

void define_named_matrix() {
  const int m = gtnu();
  if (m < 0 || m > NUM_STEPMATRICES - 1) errmsg("Can't have more than", NUM_STEPMATRICES, "step-matrices defined");
  if (gotc('(')) {
    const int most = std::min(Namesize, STEPMATRIX_NAMESIZE) - 1;
    std::string name;
    // The ";" of the end marker: the input ended inside the parentheses.
    auto ended_here = [](int c) { return c == ';' && end_of_file(); };
    int c = gtnb();
    while (c != EOF && c != ')' && c > ' ' && !ended_here(c) && static_cast<int>(name.size()) < most) {
      name += static_cast<char>(c);
      c = gtch();
    }
    for (; c != EOF && c != ')'; c = gtch())
      if (ended_here(c)) errmsg("Name of step-matrix has no closing parenthesis");
    if (name.empty()) name = fmt("StepMatrix_%i", m);
    std::memset(stepmatrixname[m], 0, STEPMATRIX_NAMESIZE);
    std::memcpy(stepmatrixname[m], name.data(), name.size());
  }
  defstepmat[m] = 0;
  for (int i = 0; i < STEPMATRIX_STATES; ++i)
    for (int j = 0; j < STEPMATRIX_STATES; ++j) stepmatrix[m][i][j] = i == j ? 0 : 1;
  const CostReader reader{true, STEPMATRIX_STATES};
  reader.read_entries([&](uint32_t from, uint32_t to, int op, int cost) {
    set_pair_costs(stepmatrix[m], from, to, op, cost, STEPMATRIX_STATES);
  });
  defstepmat[m] = 1;
}

// Cost between two states in both directions, the smaller when they differ.
int sym_cost(int32_t** t, int i, int j) { return std::min(t[i][j], t[j][i]); }

// The path and branching tests of a symmetric table over states 0 to n - 1.
bool is_tree_shaped(int32_t** t, int n) {
  auto c = [t](int a, int b) { return t[a][b]; };
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int k = j + 1; k < n; ++k) {
        const int a = c(i, j), b = c(i, k), d = c(j, k);
        if (a == 1 && b == 1 && d == 1) return false;
        if (a == b + d || b == a + d || d == a + b) {
          // On one path: x and y the pair of the strictly largest cost.
          int x, y, z;
          if (a > b && a > d) {
            x = i, y = j, z = k;
          } else if (b > a && b > d) {
            x = i, y = k, z = j;
          } else if (d > a && d > b) {
            x = j, y = k, z = i;
          } else {
            return false;  // a cost of 0 between different states: no tree
          }
          for (int l = 0; l < n; ++l) {
            if (l == i || l == j || l == k) continue;
            if (c(x, l) + c(y, l) != c(x, y)) continue;
            if (c(x, l) + c(l, z) + c(z, y) != c(x, y) && c(x, z) + c(z, l) + c(l, y) != c(x, y)) return false;
          }
          continue;
        }
        bool branch = false;
        for (int l = 0; l < n && !branch; ++l) {
          if (l == i || l == j) continue;
          branch = c(i, l) + c(l, j) == a && c(i, l) + c(l, k) == b && c(j, l) + c(l, k) == d;
        }
        if (!branch) return false;
      }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      if (c(i, j) == 1) continue;
      bool between = false;
      for (int l = 0; l < n && !between; ++l) {
        if (l == i || l == j) continue;
        between = (c(i, l) <= 1 || c(j, l) <= 1) && c(i, l) + c(j, l) == c(i, j);
      }
      if (!between) return false;
    }
  return true;
}

void costerr(int c) { errmsg("Error: found symbol", text_of(c), "when reading transformation costs"); }

}  // namespace

void costcom() {
  search_hooks.refuse_while_resampling();
  notime();
  int c = peep();
  if (c == '|' || c == '&') {
    gtch();
    const int now = c == '&';
    if (now != track_asym_indcosts) wipetag(&schtag);
    track_asym_indcosts = now;
    if (report_status)
      joinem(now ? "C" : "Not c", "alculating RFD's exactly during TBR\nfor sankoff asymmetric characters ", "\n");
    return;
  }
  if (c == '>' || c == '<') {
    gtch();
    const int second = gtch();
    if (second == c && c == '>') {
      if (!datatag) allow_ustranscosts = 1;
      if (peep() == ';') {
        if (datatag) optim_kind(CharKind::links).save_costs();
      } else {
        optim_kind(CharKind::links).read_costs();
      }
      return;
    }
    if (second == c && c == '<') {
      allow_ustranscosts = 0;
      return;
    }
    if (second != EOF) ungtch();
    const int now = c == '>';
    if (datatag && now != allow_sankoff) errmsg("Whether to allow sankoff must be changed before reading data");
    allow_sankoff = now;
    if (report_status) spewem(std::string(now ? "A" : "Not a") + "llowing sankoff characters");
    return;
  }
  nodaterror("re-setting costs");
  need_sankoff();
  if (c == ';') {
    showcosts();
    return;
  }
  if (c == '*' || c == '-') {
    save_all_costs(c, nullptr);
    return;
  }
  if (c == '[' || c == ']') {
    gtch();
    vukcostmode = c == ']';
    if (report_status) spewem(vukcostmode ? "Saving costs in VUK format" : "Saving costs in XOL format");
    return;
  }
  std::vector<signed char> list(static_cast<size_t>(nc));
  read_scope(list.data(), 0, nc, "character", charnames);
  c = gtnb();
  if (c == ';') {
    showcosts();
    return;
  }
  if (c != '=') errmsg("Scope must be followed by costs");
  std::vector<int> listed;
  for (int i = 0; i < nc; ++i)
    if (list[i] > 0) listed.push_back(i);
  refuse_non_discrete(listed);
  read_cost_definitions(listed);
}

void smatrixcom() {
  nodaterror("reading a step-matrix");
  need_sankoff();
  search_hooks.refuse_while_resampling();
  const int c = peep();
  switch (c) {
    case '<':
      gtch();
      ban_unobserved_states();
      return;
    case '&':
      gtch();
      auto_inappsank();
      return;
    case '|':
      gtch();
      undo_auto_inappsank();
      return;
    case ';':
    case '*':
      showstepmat();
      return;
    case '+':
      gtch();
      apply_named_matrix();
      return;
    case '=':
      gtch();
      define_named_matrix();
      return;
    default:
      errmsg("Must use \"=N (name) costs;\" or \"+name chars.;\"");
  }
}

namespace {

void showcosts() {
  for (int i = 0; i < nc; ++i) {
    const CharCode& cc = charcodes[i];
    if (!cc.sankoff || !cc.costs) continue;
    int count = table_dimension(cc);
    const int m = user_maximum(cc);
    if (m >= 0 && m + 1 > count) count = std::min(m + 1, maxstate);
    joinem("Char. ", i, ":");
    for (int j = 0; j < count; ++j) {
      newln();
      joinem("       ");
      for (int k = 0; k < count; ++k) {
        if (k == j) continue;
        const char op = cc.costs[j][k] == cc.costs[k][j] ? '/' : '>';
        joinem(fmt("  %c%c%c  %-3i ", state_symbol(cc, j), op, state_symbol(cc, k), cc.costs[j][k]));
      }
    }
    newln();
  }
}

void showstepmat() {
  const bool commands = gtch() == '*';
  int width = user_maxstate;
  for (int i = 0; i < nc; ++i) width = std::max(width, charcodes[i].numstates);
  width = std::min(width, STEPMATRIX_STATES);
  for (int m = 0; m < NUM_STEPMATRICES; ++m) {
    if (!defstepmat[m]) continue;
    const int(*t)[STEPMATRIX_STATES] = stepmatrix[m];
    if (commands) {
      joinem("smatrix =", m, " ", "(", stepmatrixname[m], ")", "\n    ");
    } else {
      joinem("Step-matrix ", m, " (", stepmatrixname[m], "): ");
      if (width <= 0) {
        joinem("\n");
        continue;
      }
      joinem("\n    ");
    }
    int entries = 0;
    auto entry = [&](int from, int op, int to) {
      joinem(from_state_text(from), to_state_text(op, to), fmt("%-4i ", t[from][to]));
      if (++entries % 6 == 0) joinem("\n    ");
    };
    for (int j = 0; j < width; ++j)
      for (int k = 0; k < width; ++k) {
        if (k == j) continue;
        if (t[j][k] == t[k][j]) {
          if (j < k) entry(j, '/', k);
        } else {
          entry(j, '>', k);
        }
      }
    joinem(commands ? ";\n" : "\n");
  }
}

void saveonexolcost(int character, int number) {
  const CharCode& cc = charcodes[character];
  if (!cc.sankoff || !cc.costs) return;
  int count = table_dimension(cc);
  const int m = user_maximum(cc);
  if (m >= 0) count = std::min(m + 1, maxstate);
  joinem("cost ", number, " =");
  write_pairs(cc, count);
  joinem(";");
  newln();
}

void saveonevukcost(int character, int number) {
  const CharCode& cc = charcodes[character];
  if (!cc.sankoff || !cc.costs) return;
  joinem("cost [", number);
  write_pairs(cc, table_dimension(cc));
  joinem(";");
  newln();
}

}  // namespace

void save_native_cost(int character, int number) { saveonexolcost(character, number); }

void save_all_costs(int mode, const int* order, int take_input) {
  if (take_input) gtch();
  saveonecost = vukcostmode ? saveonevukcost : saveonexolcost;
  if (mode == '*') {
    for (int c = 0; c < nc; ++c) saveonecost(c, c);
    return;
  }
  int number = 0;
  for (int k = 0; k < nc; ++k) {
    const int c = order ? order[k] : k;
    if (c < 0 || c >= nc || !charcodes[c].active) continue;
    saveonecost(c, number++);
  }
}

void chk_3gl_ineq(int only) {
  bool warned = false;
  for (int ch = only < 0 ? 0 : only; ch < (only < 0 ? nc : std::min(only + 1, nc)); ++ch) {
    CharCode& cc = charcodes[ch];
    if (!cc.sankoff || !cc.active || !cc.changed || !cc.costs) continue;
    const int n = table_dimension(cc);
    if (n <= 2) continue;
    int32_t** t = cc.costs;
    auto lower = [t](int a, int b, int via) {
      const int through = t[a][via] + t[via][b];
      if (through >= t[a][b]) return false;
      t[a][b] = through;
      return true;
    };
    bool again = true;
    while (again) {
      again = false;
      for (int i = 0; i < n && !again; ++i)
        for (int j = i + 1; j < n && !again; ++j) {
          bool repaired = false;
          for (int k = j + 1; k < n; ++k) {
            bool here = lower(i, j, k);
            here |= lower(i, k, j);
            here |= lower(j, k, i);
            here |= lower(j, i, k);
            here |= lower(k, j, i);
            here |= lower(k, i, j);
            if (here && !warned) {
              warned = true;
              spewem("WARNING - triangle inequality violated in some characters");
              joinem(fmt("e.g. character %i, states %i, %i and %i. Fixed.\n", ch, i, j, k));
            }
            repaired |= here;
          }
          again = repaired;
        }
    }
  }
}

void set_cost_marks(CharCode* rec) {
  rec->asymmetric = 0;
  if (!rec->costs) return;
  const int n = table_dimension(*rec);
  int32_t** t = rec->costs;
  int smallest = IMPOSSIBLE_COST;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      if (t[i][j] != t[j][i]) rec->asymmetric = 1;
      smallest = std::min(smallest, sym_cost(t, i, j));
    }
  rec->costunit = smallest ? smallest : 1;
}

int isacstree(CharCode* rec) {
  if (!rec->costs) return 0;
  const int n = table_dimension(*rec);
  int32_t** t = rec->costs;
  rec->asymmetric = 0;
  // Continuous characters and landmark configurations have no states that
  // a tree of costs could join.
  if (rec->continuous || rec->datatype == CONTINUOUS_TYPE || rec->datatype == LANDMARK_DATA_TYPE) {
    rec->sankoff = 0;
    return 0;
  }
  set_cost_marks(rec);
  // The marks above are kept up to date whether or not trees are recognised.
  if (!replace_cstrees) return 0;
  if (rec->asymmetric || __builtin_popcount(static_cast<uint32_t>(rec->states)) < 3) return 0;
  if (!is_tree_shaped(t, n)) return 0;
  recode_cstree(rec);
  return 1;
}

void set_user_maxstate(CharCode* rec) {
  if (rec->cstree) return;
  const int m = user_maximum(*rec);
  if (m <= 0) return;
  rec->numstates = rec->allstates = std::min(m + 1, maxstate);
}
