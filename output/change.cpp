// Transformation counts: how many times a discrete character goes from one
// set of states to another on a tree, as the fewest and the most such
// changes among its most parsimonious reconstructions.
//
// The count comes from a weighted down pass and up pass in which every real
// change costs 100 times its usual cost and the change of interest one unit
// more (fewest) or one unit less (most). A unit can never outweigh a real
// step, so the reconstruction chosen is always most parsimonious, and among
// those the one with the fewest, or the most, changes of interest.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "output/mapping_support.h"
#include "trees/trees.h"

namespace {

constexpr long long ABSENT_STATE = 100000000;  // a state a terminal does not have
constexpr long long NO_MINIMUM = 32700;        // where the down pass has no value

int highest_state(uint32_t set) { return fhibix(set); }

// The states a character is counted over: those it can take, at most the
// bits of a cell. A state beyond them costs nothing the optimisation knows
// of, so the count never passes through one.
int states_counted(int c) {
  const CharCode& cc = charcodes[c];
  const int n = cc.sankoff ? cc.numstates : std::max(cc.numstates, cc.allstates);
  return std::min(std::max(n, 1), std::min(maxstate, 32));
}

// Scaled cost of a change from state a to state b of character c.
long long scaled_cost(int c, int a, int b) {
  if (a == b) return 0;
  const CharCode& cc = charcodes[c];
  if (cc.sankoff && cc.costs) return 100LL * cc.costs[a][b];
  if (cc.additive) return 100LL * std::abs(a - b);
  return 100;
}

// The counting passes of one character on a tree whose final state sets are
// in the matrix rows (and whose lef/sis and node list are those of the tree).
class TransformationCounter {
 public:
  TransformationCounter(const int* tree, const int* list, int listed) : tree_(tree), list_(list), listed_(listed) {
    count_ = tree[nt];
    costs_.resize(static_cast<size_t>(count_) * 32);
    chosen_.resize(static_cast<size_t>(count_));
    optimal_.resize(static_cast<size_t>(count_));
  }

  // A change from or to states the character does not have never happens.
  int count(int sign, int c, uint32_t from, uint32_t to) {
    const int n = states_counted(c);
    const uint32_t all = n >= 32 ? 0xffffffffu : (1u << n) - 1;
    from &= all;
    to &= all;
    if (!from || !to) return 0;
    fill_costs(sign, c, n, from, to);
    // Terminals: their cells, cost 0 for their states.
    for (int t = 0; t < nt; ++t) {
      if (!tree_[t]) continue;
      uint32_t cell = node_row_cell(t, c) & all;
      if (!cell) cell = all;
      optimal_[t] = cell;
      long long* cost = node_costs(t);
      for (int s = 0; s < n; ++s) cost[s] = (cell >> s & 1) ? 0 : ABSENT_STATE;
    }
    down_pass(c, n);
    up_pass(c, n);
    int changes = 0;
    for (int v = 0; v < count_; ++v) {
      if (v == nt || (v < nt && !tree_[v])) continue;
      const int p = tree_[v];
      if ((from >> chosen_[p] & 1) && (to >> chosen_[v] & 1)) ++changes;
    }
    return changes;
  }

 private:
  long long* node_costs(int v) { return &costs_[static_cast<size_t>(v) * 32]; }

  void fill_costs(int sign, int c, int n, uint32_t from, uint32_t to) {
    const int tweak = sign == '-' ? 1 : -1;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        long long cost = scaled_cost(c, a, b);
        if (a != b) {
          if (from == to) {
            if ((from >> a & 1) || (from >> b & 1)) cost += tweak;
          } else if ((from >> a & 1) && (to >> b & 1)) {
            cost += tweak;
          }
        }
        trancost_[a][b] = cost;
      }
  }

  void down_pass(int c, int n) {
    for (int at = listed_ - 1; at >= 0; --at) {
      const int v = list_[at];
      long long* cost = node_costs(v);
      std::fill(cost, cost + n, 0LL);
      for (int child = lef[v]; child >= 0; child = sis[child]) {
        const long long* below = node_costs(child);
        for (int s = 0; s < n; ++s) {
          long long best = -1;
          for (int t = 0; t < n; ++t) {
            const long long x = trancost_[s][t] + below[t];
            if (best < 0 || x < best) best = x;
          }
          cost[s] += best;
        }
      }
      if (v == nt && charcodes[c].sankoff && charcodes[c].ancestral) restrict_root(c, n, cost);
      long long low = cost[0];
      for (int s = 1; s < n; ++s) low = std::min(low, cost[s]);
      uint32_t set = 0;
      for (int s = 0; s < n; ++s) {
        if (cost[s] == low) set |= 1u << s;
        cost[s] -= low;
      }
      optimal_[v] = set;
    }
  }

  // The root of a step-matrix character with ancestral states takes one of
  // those, unless its best states are all among them already.
  void restrict_root(int c, int n, long long* cost) {
    const uint32_t ancestral = node_row_cell(outgroup, c);
    long long low = cost[0];
    for (int s = 1; s < n; ++s) low = std::min(low, cost[s]);
    uint32_t best = 0;
    for (int s = 0; s < n; ++s)
      if (cost[s] == low) best |= 1u << s;
    if ((best & ~ancestral) == 0) return;
    for (int s = 0; s < n; ++s)
      if (!(ancestral >> s & 1)) cost[s] = NO_MINIMUM * 100;
  }

  void choose(int v, int n) {
    const int p = tree_[v];
    const int ps = chosen_[p];
    if (optimal_[v] >> ps & 1) {
      chosen_[v] = ps;
      return;
    }
    const long long* cost = node_costs(v);
    long long best = -1;
    for (int s = 0; s < n; ++s) {
      const long long x = trancost_[ps][s] + cost[s];
      if (best < 0 || x < best) {
        best = x;
        chosen_[v] = s;
      }
    }
  }

  void up_pass(int c, int n) {
    chosen_[nt] = flobix(optimal_[nt]);
    for (int at = 1; at < listed_; ++at) {
      const int v = list_[at];
      choose(v, n);
      if (!(node_row_cell(v, c) >> chosen_[v] & 1))
        errmsg("Internal error counting transformations, node", v, "char.", c);
    }
    for (int t = 0; t < nt; ++t)
      if (tree_[t]) choose(t, n);
  }

  const int* tree_;
  const int* list_;
  int listed_;
  int count_ = 0;
  long long trancost_[32][32] = {};
  std::vector<long long> costs_;
  std::vector<int> chosen_;
  std::vector<uint32_t> optimal_;
};

// Optimises every character on the tree (final sets into the matrix rows),
// with the extended implied switch off, and leaves the tree's node list.
int optimise_for_counts(int* tree, std::vector<int>& list) {
  const Keep<unsigned char> extended = keep_xdopiwe_stat(0);
  optimize(tree);
  list.resize(static_cast<size_t>(nodz));
  return mkoptlist(list.data(), tree);
}

void check_sets(uint32_t from, uint32_t to) {
  if ((from & to) && !(from == to && fmems(from) == 1)) errmsg("from/to cannot share states");
}

// The count on a tree optimised by optimise_for_counts.
int count_on_optimised(int sign, int c, uint32_t from, uint32_t to, int* tree, const std::vector<int>& list,
                       int listed) {
  if (!charcodes[c].active) return 0;
  check_sets(from, to);
  if (dopiwe && doautowt) return sl_countrans(sign, c, from, to, tree);
  TransformationCounter counter(tree, list.data(), listed);
  return counter.count(sign, c, from, to);
}

// ---------------------------------------------------------------------------
// Reading the command
// ---------------------------------------------------------------------------

struct Request {
  std::vector<signed char> trees;  // one byte per tree in memory
  std::vector<signed char> chars;  // one byte per character
  std::vector<uint32_t> from, to;  // per character
  int listed_trees = 0;
};

bool have_state_names() {
  if (!statenames) return false;
  for (int c = 0; c < nc; ++c)
    if (statenames[c]) return true;
  return false;
}

// One from or to item, per character (any: every state, completed later).
struct Side {
  bool any = false;
  std::vector<uint32_t> sets;
};

// The states of character c whose names begin with word.
uint32_t named_states(int c, const char* word) {
  if (!statenames || !statenames[c]) return 0;
  uint32_t set = 0;
  for (int s = 0; s < std::min(maxstate, 32); ++s)
    if (statenames[c][s] && !namediff(word, statenames[c][s])) set |= 1u << s;
  return set;
}

void read_name(Side& side, Request& req, bool names) {
  getdastr();
  const std::string word = cmdname;
  if (!names) errmsg("Character states undefined");
  joinem(word, " ");
  bool some = false;
  for (int c = 0; c < nc; ++c) {
    if (req.chars[c] <= 0) continue;
    const uint32_t set = named_states(c, word.c_str());
    if (!set) {
      req.chars[c] = 0;
      continue;
    }
    side.sets[c] |= set;
    some = true;
  }
  if (!some) errmsg(word, "doesn't match any state name");
}

void add_symbol(Side& side, int symbol) {
  const uint32_t set = tmpmask[static_cast<unsigned char>(symbol)];
  joinem(std::string(1, static_cast<char>(symbol)), " ");
  for (uint32_t& s : side.sets) s |= set;
}

bool is_symbol(int ch) { return ch > ' ' && ch != ';' && ch != '[' && ch != ']' && ch != '?' && ch != '/'; }

Side read_side(Request& req) {
  Side side;
  side.sets.assign(static_cast<size_t>(nc), 0);
  const bool names = have_state_names();
  int ch = peep();
  if (ch == ';' || ch == EOF) errmsg("Must give from/to");
  if (ch == '?') {
    gtnb();
    joinem("any ");
    side.any = true;
    return side;
  }
  if (ch == '[') {
    gtnb();
    joinem("[ ");
    for (;;) {
      ch = peep();
      if (ch == ';' || ch == EOF) errmsg("Must give from/to");
      if (ch == ']') {
        gtnb();
        joinem("] ");
        return side;
      }
      if (ch == '?') {
        joinem("any ] ");
        gott(']');
        gtnb();
        side.any = true;
        return side;
      }
      if (std::isdigit(ch) || !names) {
        add_symbol(side, gtnb());
      } else {
        read_name(side, req, names);
      }
    }
  }
  if (std::isdigit(ch) || !names) {
    gtnb();
    add_symbol(side, ch);
    for (ch = gtch(); is_symbol(ch); ch = gtch()) add_symbol(side, ch);
    ungtch();
    return side;
  }
  read_name(side, req, names);
  return side;
}

// The states that "any" stands for in character c, less those of the other side.
uint32_t any_states(int c, uint32_t other) {
  const CharCode& cc = charcodes[c];
  uint32_t set = static_cast<uint32_t>(cc.states);
  if (cc.sankoff) {
    const int high = fhibix(set);
    set = high >= 31 ? 0xffffffffu : (2u << high) - 1;
    if (user_maxstate && cc.usermaxstate > 0) {
      const int count = std::min(static_cast<int>(cc.usermaxstate), 32);
      set |= count >= 32 ? 0xffffffffu : (1u << count) - 1;
    }
  }
  return set & ~other;
}

const char* const USAGE = "Use change trees / chars. / from to";

// Tree list, "/", character list, "/", from and to (steps 2 to 5 of the command).
Request read_request() {
  Request req;
  req.trees = read_tree_mask();
  if (!gotc('/')) errmsg(USAGE);
  req.chars.assign(static_cast<size_t>(nc), 0);
  if (!read_scope(req.chars.data(), 0, nc, "character", charnames))
    for (int c = 0; c < nc; ++c) req.chars[c] = charcodes[c].continuous ? 0 : 1;
  // Continuous and landmark characters have no transformations to count.
  bool some_not_discrete = false;
  for (int c = 0; c < nc; ++c) {
    if (charcodes[c].continuous || is_landmark_char(c)) {
      some_not_discrete = true;
      req.chars[c] = 0;
    }
  }
  req.listed_trees = count_listed(req.trees);
  if (!req.listed_trees) errmsg("No trees specified");
  if (std::none_of(req.chars.begin(), req.chars.end(), [](signed char x) { return x > 0; }))
    errmsg(some_not_discrete ? "No (discrete) character specified" : "No character specified");
  if (!gotc('/')) errmsg(USAGE);
  newln();
  joinem("From ");
  Side from = read_side(req);
  joinem("to ");
  Side to = read_side(req);
  newln();
  if (from.any && to.any) errmsg("Can't define both from and to as anything");
  req.from = from.sets;
  req.to = to.sets;
  for (int c = 0; c < nc; ++c) {
    if (from.any) req.from[c] = any_states(c, req.to[c]);
    if (to.any) req.to[c] = any_states(c, req.from[c]);
  }
  return req;
}

bool change_possible(int c, const Request& req) {
  const int n = charcodes[c].numstates;
  return highest_state(req.from[c]) < n && highest_state(req.to[c]) < n;
}

void set_title(const std::string& text) {
  const size_t n = std::min(text.size(), sizeof tabletitle - 1);
  text.copy(tabletitle, n);
  tabletitle[n] = 0;
}

int pair_of(int low, int high) { return (low & 0xffff) | (high << 16); }

// The tables of the command (form '[', ']' or 0 for the totals).
void report(const Request& req, int form) {
  std::vector<int> list;
  if (form == 0) {
    // Characters without the states asked about add nothing to the totals.
    std::vector<bool> counted(static_cast<size_t>(nc), false);
    for (int c = 0; c < nc; ++c) {
      if (req.chars[c] <= 0) continue;
      counted[static_cast<size_t>(c)] = change_possible(c, req);
      if (!counted[static_cast<size_t>(c)]) myp("Char. %i, no such change possible\n", c);
    }
    std::vector<int> minima(static_cast<size_t>(trees_in_mem), -1), maxima(minima);
    int done = 0;
    for (int i = 0; i < trees_in_mem; ++i) {
      if (req.trees[i] <= 0) continue;
      const int listed = optimise_for_counts(mem_tree[i], list);
      int low = 0, high = 0;
      for (int c = 0; c < nc; ++c) {
        if (!counted[static_cast<size_t>(c)]) continue;
        low += count_on_optimised('-', c, req.from[c], req.to[c], mem_tree[i], list, listed);
        high += count_on_optimised('+', c, req.from[c], req.to[c], mem_tree[i], list, listed);
      }
      minima[i] = low;
      maxima[i] = high;
      dildit(++done, req.listed_trees, "Counting");
    }
    erdil();
    newln();
    set_title("Character change, min.");
    printable(0, trees_in_mem, minima.data());
    newln();
    set_title("Character change, max.");
    printable(0, trees_in_mem, maxima.data());
    newln();
    return;
  }
  if (form == ']') {
    newln();
    // Every listed tree optimised once; the counts per character and tree.
    std::vector<std::vector<int>> pairs(static_cast<size_t>(nc));
    std::vector<int> low(static_cast<size_t>(nc), 1000000), high(static_cast<size_t>(nc), 0);
    for (int c = 0; c < nc; ++c)
      if (req.chars[c] > 0 && change_possible(c, req)) pairs[c].assign(static_cast<size_t>(trees_in_mem), -1);
    for (int i = 0; i < trees_in_mem; ++i) {
      if (req.trees[i] <= 0) continue;
      const int listed = optimise_for_counts(mem_tree[i], list);
      for (int c = 0; c < nc; ++c) {
        if (pairs[c].empty()) continue;
        const int mn = count_on_optimised('-', c, req.from[c], req.to[c], mem_tree[i], list, listed);
        const int mx = count_on_optimised('+', c, req.from[c], req.to[c], mem_tree[i], list, listed);
        pairs[c][i] = pair_of(mn, mx);
        low[c] = std::min(low[c], mn);
        high[c] = std::max(high[c], mx);
      }
    }
    for (int c = 0; c < nc; ++c) {
      if (req.chars[c] <= 0) continue;
      if (pairs[c].empty()) {
        myp("Char. %i, no such change possible\n", c);
        continue;
      }
      if (charnames && charnames[c] && *charnames[c])
        set_title(
            fmt("Char %i (%s), min/max changes (%i-%i)", c, std::string(charnames[c]).substr(0, 25), low[c], high[c]));
      else
        set_title(fmt("Char %i, min/max changes (%i-%i)", c, low[c], high[c]));
      next_table_holds_pairs();
      const int more = printable(0, trees_in_mem, pairs[c].data());
      newln();
      if (!more) break;
    }
    erdil();
    return;
  }
  newln();
  std::vector<int> pairs(static_cast<size_t>(nc));
  for (int i = 0; i < trees_in_mem; ++i) {
    if (req.trees[i] <= 0) continue;
    const int listed = optimise_for_counts(mem_tree[i], list);
    int low = 0, high = 0;
    for (int c = 0; c < nc; ++c) {
      pairs[c] = -1;
      if (req.chars[c] <= 0 || !change_possible(c, req)) continue;
      const int mn = count_on_optimised('-', c, req.from[c], req.to[c], mem_tree[i], list, listed);
      const int mx = count_on_optimised('+', c, req.from[c], req.to[c], mem_tree[i], list, listed);
      pairs[c] = pair_of(mn, mx);
      low += mn;
      high += mx;
    }
    set_title(fmt("Tree %i, total min/max changes (%i-%i)", i, low, high));
    const Keep<int> chars = keep_ischartable(1);
    next_table_holds_pairs();
    if (!printable(0, nc, pairs.data())) break;
  }
  erdil();
}

}  // namespace

int countrans(int sign, int c, uint32_t from, uint32_t to, int tree_number) {
  if (!charcodes[c].active) return 0;
  check_sets(from, to);
  optmem();
  int* tree = mem_tree[tree_number];
  if (dopiwe && doautowt) return sl_countrans(sign, c, from, to, tree);
  std::vector<int> list;
  const int listed = optimise_for_counts(tree, list);
  return count_on_optimised(sign, c, from, to, tree, list, listed);
}

int dotrans(int sign) {
  notreeerror();
  optmem();
  const Request req = read_request();
  std::vector<int> list;
  int total = 0;
  for (int i = trees_in_mem - 1; i >= 0; --i) {
    if (req.trees[i] <= 0) continue;
    const int listed = optimise_for_counts(mem_tree[i], list);
    for (int c = 0; c < nc; ++c)
      if (req.chars[c] > 0) total += count_on_optimised(sign, c, req.from[c], req.to[c], mem_tree[i], list, listed);
  }
  return total;
}

void changecom() {
  int form = 0;
  if (peep() == '[' || peep() == ']') form = gtnb();
  output_kind(CharKind::links).refuse("calculation of min/max transformations is");
  notreeerror();
  optmem();
  const Request req = read_request();
  report(req, form);
}
