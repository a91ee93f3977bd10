// Soft polytomies: trees scored with every polytomy taken as its best binary
// resolution (the relationships are unknown) instead of as a simultaneous
// split. The state sets of the internal nodes go into the matrix rows of the
// internal nodes, as the ordinary down pass leaves them.
#include "optim/soft_polytomies.h"

#include <bit>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/fit_tables.h"
#include "optim/optim.h"
#include "trees/trees.h"

int just_set_minmax = 0;
int32_t* dapost = nullptr;
Keep<int32_t*> keep_dapost(int32_t* scratch) { return Keep<int32_t*>(dapost, scratch); }
double find_min_and_max(int character) {
  const Keep<int> minmax(just_set_minmax, 1);
  return find_a_min(character, 1);
}

namespace {

constexpr int LANDMARK_TYPE = 16;
constexpr uint32_t CONT_MISSING_HIGH = 0xFFFF;  // high bound of a missing continuous cell

int members(uint32_t w) { return std::popcount(w); }
int lowest(uint32_t w) { return std::countr_zero(w); }
int highest(uint32_t w) { return 31 - std::countl_zero(w); }
// Mask of the states lo .. hi.
uint32_t span_mask(int lo, int hi) {
  const uint32_t upto = hi >= 31 ? 0xFFFFFFFFu : (1u << (hi + 1)) - 1;
  return upto & ~((1u << lo) - 1);
}

// The minimum hitting sets of a family of state sets: the least number of
// states that meet every set, and the union of all the choices of that size.
// Branches on the states of the unmet set with the fewest states left; each
// choice is reached once (the states tried earlier at a branch are excluded
// from the later branches), and a branch is dropped when the sets it must
// still meet, pairwise disjoint, need more states than the best choice.
// Long searches poll for interrupts; a stop pending from a search ends it
// with the best choice found so far.
class HittingSets {
 public:
  explicit HittingSets(std::vector<uint32_t>& sets) : sets_(sets) { drop_supersets(); }
  void solve() {
    best_ = static_cast<int>(sets_.size());  // one state per set always meets them all
    union_of_best_ = 0;
    found_ = false;
    branch(0, 0, 0);
    if (!found_) {  // stopped before any complete choice: one state of each set
      for (uint32_t s : sets_) union_of_best_ |= 1u << lowest(s);
      best_ = members(union_of_best_);
    }
    if (polled_) erdil();
  }
  int size() const { return best_; }
  uint32_t union_of_smallest() const { return union_of_best_; }

 private:
  // A set that contains another is met whenever the smaller one is.
  void drop_supersets() {
    std::vector<uint32_t> kept;
    for (uint32_t s : sets_) {
      bool redundant = false;
      for (uint32_t& k : kept) {
        if ((k & s) == k) {
          redundant = true;
          break;
        }
        if ((k & s) == s) k = s;
      }
      if (!redundant) kept.push_back(s);
    }
    // Replacing kept sets by smaller ones can leave duplicates and supersets.
    sets_.clear();
    for (uint32_t s : kept) {
      bool redundant = false;
      for (uint32_t k : sets_)
        if ((k & s) == k) redundant = true;
      if (!redundant) sets_.push_back(s);
    }
  }
  void branch(uint32_t chosen, uint32_t excluded, int used) {
    if (stopped_) return;
    if ((++visited_ & 0xFFFF) == 0) {
      polled_ = true;
      dildit(0, 0, "Soft polytomies");
      if (userstop) {
        stopped_ = true;
        return;
      }
    }
    uint32_t pick = 0;
    int fewest = 33;
    uint32_t packed = 0;
    int bound = 0;
    for (uint32_t s : sets_) {
      if (s & chosen) continue;
      const uint32_t left = s & ~excluded;
      if (!left) return;  // this set can no longer be met
      const int n = members(left);
      if (n < fewest) {
        fewest = n;
        pick = left;
      }
      if (!(left & packed)) {
        packed |= left;
        ++bound;
      }
    }
    if (!pick) {
      record(chosen, used);
      return;
    }
    if (used + bound > best_) return;
    for (uint32_t rest = pick; rest; rest &= rest - 1) {
      const uint32_t state = rest & (~rest + 1);
      branch(chosen | state, excluded, used + 1);
      excluded |= state;
    }
  }
  void record(uint32_t chosen, int used) {
    if (!found_ || used < best_) {
      best_ = used;
      union_of_best_ = chosen;
      found_ = true;
    } else if (used == best_) {
      union_of_best_ |= chosen;
    }
  }

  std::vector<uint32_t>& sets_;
  int best_ = 0;
  uint32_t union_of_best_ = 0;
  bool found_ = false, stopped_ = false, polled_ = false;
  long long visited_ = 0;
};

// Children of a node as the child chains of mkoptlist give them.
template <class F>
void for_children(int node, F&& visit) {
  for (int child = lef[node]; child >= 0; child = sis[child]) visit(child);
}

// The soft-polytomy rule of a non-additive character over the given child
// cells: the states that single-state children force, plus the union of the
// smallest sets of further states that meet every other child. Returns the
// cost and the node's set (MISSING when every child is missing).
struct NodeResult {
  uint32_t set;
  int cost;
};
std::vector<uint32_t>& multi_scratch() {
  static std::vector<uint32_t> scratch;
  return scratch;
}
NodeResult nonadditive_node(const std::vector<uint32_t>& cells) {
  uint32_t singles = 0;
  std::vector<uint32_t>& unmet = multi_scratch();
  unmet.clear();
  bool any = false;
  for (uint32_t v : cells) {
    any = true;
    if (members(v) == 1) singles |= v;
  }
  if (!any) return {MISSING, 0};
  for (uint32_t v : cells) {
    if (members(v) == 1 || (v & singles)) continue;
    bool listed = false;
    for (uint32_t u : unmet)
      if (u == v) listed = true;
    if (!listed) unmet.push_back(v);
  }
  const int base = singles ? members(singles) - 1 : -1;
  if (unmet.empty()) return {singles, base};
  HittingSets search(unmet);
  search.solve();
  return {singles | search.union_of_smallest(), base + search.size()};
}

// Additive rule: the node takes the states common to all children at no
// cost; otherwise the narrowest spans of states that meet every child cost
// their width, and the node takes every state of those spans.
NodeResult additive_node(const std::vector<uint32_t>& cells) {
  if (cells.empty()) return {MISSING, 0};
  uint32_t common = 0xFFFFFFFFu;
  for (uint32_t v : cells) common &= v;
  if (common) return {common, 0};
  int narrowest = 64;
  uint32_t spans = 0;
  for (int lo = 0; lo < 32; ++lo) {
    int hi = lo;
    bool reachable = true;
    for (uint32_t v : cells) {
      const uint32_t above = lo ? v & ~((1u << lo) - 1) : v;
      if (!above) {
        reachable = false;
        break;
      }
      if (lowest(above) > hi) hi = lowest(above);
    }
    if (!reachable) break;
    const int width = hi - lo;
    if (width < narrowest) {
      narrowest = width;
      spans = span_mask(lo, hi);
    } else if (width == narrowest) {
      spans |= span_mask(lo, hi);
    }
  }
  return {spans, narrowest};
}

// Binary columns of an additive character (column t: the state exceeds t):
// per node the columns that can be 1 and that can be 0, and per column the
// steps counted. Kept between calls so that scoring many trees reuses them.
std::vector<uint32_t> col_can1, col_can0;
int column_steps[32];

void make_room_for_columns() {
  if (col_can1.size() < static_cast<size_t>(nodz)) {
    col_can1.assign(nodz, 0xFFFFFFFFu);
    col_can0.assign(nodz, 0xFFFFFFFFu);
  }
}

// The columns that count for a character: from its lowest to just below its
// highest observed state (the thresholds its states straddle).
uint32_t counted_columns(const CharCode& cc) {
  const uint32_t states = static_cast<uint32_t>(cc.states);
  if (members(states) < 2) return 0;
  return span_mask(lowest(states), highest(states) - 1);
}

// A column that changes nowhere adds no homoplasy, as in the fits of the
// per-character and packed passes.
double column_homoplasy(const CharCode& cc) {
  const uint32_t cols = counted_columns(cc);
  double h = 0;
  for (int t = 0; t < 32; ++t) {
    if (!(cols >> t & 1) || !column_steps[t]) continue;
    const int e = cc.internal + column_steps[t];
    if (e > 1) h += fitf_at(e - 1);
  }
  return h;
}

// Column pass of one internal node of an additive character.
void column_node(int node) {
  uint32_t must0 = 0, must1 = 0;
  for_children(node, [&](int child) {
    must0 |= ~col_can1[child];
    must1 |= ~col_can0[child];
  });
  col_can0[node] = must0 | ~must1;
  col_can1[node] = must1 | ~must0;
  for (uint32_t clash = must0 & must1; clash; clash &= clash - 1) ++column_steps[lowest(clash)];
}

bool is_missing_in_bush(uint32_t cell) { return !cell || (cell & INAPPSET) == INAPPSET; }

// The minimum and maximum steps of a non-additive character on the bush of
// the taxa that hang from nt: the maximum is the fewest children lacking one
// state, the minimum the soft-polytomy cost of the bush.
double bush_minmax(int character) {
  CharCode& cc = charcodes[character];
  std::vector<uint32_t> cells;
  for_children(nt, [&](int child) {
    const uint32_t cell = child < nt ? matrix_cell(child, character) : node_row_cell(child, character);
    if (!is_missing_in_bush(cell)) cells.push_back(cell);
  });
  int longest = 0;
  if (!cells.empty()) {
    longest = static_cast<int>(cells.size());
    for (int s = 0; s < maxstate && s < 32; ++s) {
      int lacking = 0;
      for (uint32_t v : cells) lacking += !(v >> s & 1);
      if (lacking < longest) longest = lacking;
    }
  }
  const int shortest = cells.empty() ? 0 : nonadditive_node(cells).cost;
  cc.maxsteps = longest;
  cc.minsteps = shortest;
  return shortest;
}

bool is_landmark(const CharCode& cc) { return cc.datatype == LANDMARK_TYPE; }

[[noreturn]] void no_landmark_softpoly(int character) {
  myerr("Polytomies for landmark characters (e.g. char. %i) cannot be optimized as \"soft\"", character);
}

bool in_complex(int character) { return optim_kind(CharKind::links).unit_of(character) >= 0; }

bool self_weighting() { return dopiwe && doautowt; }

// Steps of one character stored as the whole-tree scorer leaves them.
void store_steps(CharCode& cc, double m) {
  if (cc.continuous)
    cc.auxsteps = m;
  else
    cc.cursteps = static_cast<int32_t>(m);
}

// The refusal of soft polytomies under auto-weighted optimization.
[[noreturn]] void no_autowt_sofpoly() {
  errmsg("Cannot optimize \"soft\" polytomies under auto-weighted optimization");
}

// Fills the binary-column masks of the terminals for an additive character
// and clears its column step counters.
void init_additive_columns(int character) {
  make_room_for_columns();
  for (int t = 0; t < nt; ++t) {
    const uint32_t cell = matrix_cell(t, character);
    if (!taxact[t] || cell == MISSING || !cell) {
      col_can1[t] = col_can0[t] = 0xFFFFFFFFu;
      continue;
    }
    const int a = lowest(cell), b = highest(cell);
    col_can1[t] = b ? span_mask(0, b - 1) : 0;     // columns below b
    col_can0[t] = ~(a ? span_mask(0, a - 1) : 0);  // columns from a on
  }
  for (int& n : column_steps) n = 0;
}

}  // namespace

double find_a_min(int character, int nnodes) {
  if (just_set_minmax) return bush_minmax(character);
  CharCode& cc = charcodes[character];
  const bool columns = dopiwe && cc.additive && !cc.continuous;
  if (columns && cc.minsteps == cc.maxsteps) {
    cc.charfit = 0;
    return 0;
  }
  std::vector<uint32_t> cells;
  auto cell_of = [&](int node) { return node < nt ? matrix_cell(node, character) : node_row_cell(node, character); };

  if (cc.continuous) {
    long long total = 0;
    for (int i = nnodes - 1; i >= 0; --i) {
      const int node = nodlist[i];
      uint32_t lo = 0, hi = 0;
      bool any = false;
      for_children(node, [&](int child) {
        const uint32_t v = cell_of(child);
        if ((v >> 16) == CONT_MISSING_HIGH) return;
        const uint32_t a = v & 0xFFFF, b = v >> 16;
        if (!any || a > lo) lo = a;
        if (!any || b < hi) hi = b;
        any = true;
      });
      if (!any) {
        set_node_row_cell(node, character, MISSING);
      } else if (lo < hi) {
        set_node_row_cell(node, character, hi << 16 | lo);
      } else {
        set_node_row_cell(node, character, lo << 16 | hi);
        total += lo - hi;
      }
    }
    cc.auxsteps = static_cast<double>(total) / 1000.0;
    return cc.auxsteps;
  }

  int total = 0;
  for (int i = nnodes - 1; i >= 0; --i) {
    const int node = nodlist[i];
    if (columns) column_node(node);
    if (!cc.additive && nodfork[node] == 2) {
      const uint32_t a = cell_of(lef[node]), b = cell_of(sis[lef[node]]);
      if (a & b) {
        set_node_row_cell(node, character, a & b);
      } else {
        set_node_row_cell(node, character, a | b);
        ++total;
      }
      continue;
    }
    cells.clear();
    for_children(node, [&](int child) {
      const uint32_t v = cell_of(child);
      if (v != MISSING && v) cells.push_back(v);
    });
    const NodeResult r = cc.additive ? additive_node(cells) : nonadditive_node(cells);
    set_node_row_cell(node, character, r.set);
    total += r.cost;
  }
  if (columns) cc.charfit = column_homoplasy(cc);
  return total;
}

double softpolyoptimize(int* tree) {
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].sankoff) errmsg("Cannot optimize polytomies as \"soft\" for Sankoff characters");
  if (optim_kind(CharKind::links).units())
    errmsg("Cannot optimize polytomies as \"soft\" for inapplicable/linked characters");
  if (self_weighting()) no_autowt_sofpoly();
  if (actlandnc)
    for (int c = 0; c < nc; ++c)
      if (charcodes[c].active && is_landmark(charcodes[c])) no_landmark_softpoly(c);
  optmem();
  const int nnodes = mkoptlist(nodlist, tree);
  double score = 0;
  for (int c = 0; c < nc; ++c) {
    CharCode& cc = charcodes[c];
    if (!cc.active) continue;
    const bool columns = dopiwe && cc.additive && !cc.continuous;
    if (columns) init_additive_columns(c);
    const double m = find_a_min(c, nnodes);
    store_steps(cc, m);
    if (!dopiwe)
      score += cc.weight * m;
    else if (columns)
      score += cc.weight * cc.charfit;
    else
      score += charfit_value(&cc);
  }
  return score;
}

double charsoftpolyoptimize(int* tree, int character) {
  CharCode& cc = charcodes[character];
  if (cc.sankoff) errmsg("Cannot optimize polytomies as \"soft\" for Sankoff characters");
  if (in_complex(character)) errmsg("Cannot optimize polytomies as \"soft\" for linked characters");
  if (self_weighting()) no_autowt_sofpoly();
  if (is_landmark(cc)) no_landmark_softpoly(character);
  optmem();
  const int nnodes = mkoptlist(nodlist, tree);
  const bool columns = dopiwe && cc.additive && !cc.continuous;
  if (columns) init_additive_columns(character);
  const double m = find_a_min(character, nnodes);
  store_steps(cc, m);
  if (!dopiwe) return cc.weight * m;
  if (columns) return cc.weight * cc.charfit;
  return charfit_value(&cc);
}

void piwe_additive_cost_of_loosing_branch(int character, int* tree, double* cost) {
  const CharCode& cc = charcodes[character];
  const int nnodes = mkoptlist(nodlist, tree);
  init_additive_columns(character);
  const uint32_t cols = counted_columns(cc);
  // Down pass over the first two children of each node: Fitch on every
  // column at once, the 0 and 1 planes side by side.
  std::vector<uint32_t> down0(col_can0.begin(), col_can0.end()), down1(col_can1.begin(), col_can1.end());
  for (int i = nnodes - 1; i >= 0; --i) {
    const int v = nodlist[i];
    const int l = lef[v], r = l >= 0 ? sis[l] : -1;
    if (l < 0) continue;
    if (r < 0) {
      down0[v] = down0[l];
      down1[v] = down1[l];
      continue;
    }
    const uint32_t i0 = down0[l] & down0[r], i1 = down1[l] & down1[r];
    const uint32_t empty = ~(i0 | i1);
    down0[v] = i0 | (empty & (down0[l] | down0[r]));
    down1[v] = i1 | (empty & (down1[l] | down1[r]));
    for (uint32_t step = empty & cols; step; step &= step - 1) ++column_steps[lowest(step)];
  }
  // Up pass, parents first: the final sets of the internal nodes.
  std::vector<uint32_t> fin0(down0), fin1(down1);
  for (int i = 1; i < nnodes; ++i) {
    const int v = nodlist[i], a = tree[v];
    const int l = lef[v], r = l >= 0 ? sis[l] : -1;
    const uint32_t both = down0[v] & down1[v];
    uint32_t kids0 = 0, kids1 = 0;
    if (l >= 0) kids0 |= down0[l], kids1 |= down1[l];
    if (r >= 0) kids0 |= down0[r], kids1 |= down1[r];
    fin0[v] = (both & fin0[a]) | (~both & (down0[v] | (fin0[a] & kids0)));
    fin1[v] = (both & fin1[a]) | (~both & (down1[v] | (fin1[a] & kids1)));
  }
  // A branch whose ends share no value on a column hides one step of that
  // column; collapsing it adds the step.
  for (int i = 1; i < nnodes; ++i) {
    const int v = nodlist[i], a = tree[v];
    const uint32_t apart = ~((fin0[v] & fin0[a]) | (fin1[v] & fin1[a])) & cols;
    for (uint32_t w = apart; w; w &= w - 1) {
      const int q = cc.internal + column_steps[lowest(w)];
      const double h = q < 2 ? 0 : fitf_at(q - 1);
      cost[v] += cc.weight * (fitf_at(q) - h);
    }
  }
}
