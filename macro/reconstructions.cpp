// Enumeration of the most parsimonious reconstructions of one character on
// one tree (`iterrecs`, `killrecs` in its body, `iterrecs =`), their random
// resolutions, and the command of complexes of dependent characters
// (`iternucrecs`). Each reconstruction is written into a user array and the
// stored body runs once for it through the nested command loop.
//
// The work arrays of an iteration live in the macro memory, at the bottom,
// from the level's start mark; they are given back in one step when the
// iteration ends. The running values of an iteration are one record, kept
// around every nested iteration.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "macro/macro_state.h"
#include "optim/optim.h"
#include "trees/trees.h"

double dgscorlim = 0;
int iterating_nuc_recs = -1;

namespace {

constexpr int32_t IMPOSSIBLE = 32700;  // conditional cost of a state a constraint excludes
constexpr int32_t ABSENT = 32767;      // conditional cost of a state a terminal does not have
constexpr uint32_t CONT_FREE = 65535;  // constraint of a continuous node: free
constexpr int NO_STEP = 100000;        // continuous step when none was given: the ends only

// The running values of one iteration; saved and restored around every
// nested iteration.
struct RecsRun {
  int gscorlim = 0;               // the bound in internal units
  int gatscore = 0;               // length of the partial reconstruction
  const int* gamblist = nullptr;  // the visiting order
  int gnumambs = 0;               // its length
  int gatamb = 0;                 // position reached in it
  int32_t** gcosts = nullptr;     // transformation costs, ancestor state by descendant state
  int gcharnum = 0;               // the character
  int giscontin = 0;              // 1 for a continuous character
  int gvarstart = 0;              // first cell of the user array
  int greconsnum = 0;             // reconstructions reported so far
  int gatsofar = 0;               // reconstructions seen, when sampling
  int gatsample = 0;              // samples stored
  int gincrease = NO_STEP;        // step between continuous values, thousandths
  int gdo_randop = 0;             // random resolutions (0: enumerate)
  int gdoincdecs = 0;             // 1: signed differences are written
  // The level being worked on.
  int states = 0;                   // N, discrete states
  int nodes = 0;                    // node slots in use
  int* tree = nullptr;              // copy of the parent list
  uint32_t* final_sets = nullptr;   // final sets or intervals
  uint32_t* down_sets = nullptr;    // down-pass sets or intervals
  int32_t* chosen = nullptr;        // the reconstruction under construction
  uint32_t* refst = nullptr;        // node constraints
  uint8_t* zero_length = nullptr;   // 1: the node takes its ancestor's state in every reconstruction
  int32_t** cost_matrix = nullptr;  // conditional subtree costs, per node a row of N
  bool force = false;               // constraints apply
  int samplesize = 0;               // bound of a random sample (0: none)
  double** sample = nullptr;        // stored samples
  double* script_values = nullptr;  // the script form's array (null: the user array)
  RecsCallback callback = nullptr;  // the script form's function (null: the body)
  void* callback_context = nullptr;
};
RecsRun run;

int* breadth = nullptr;  // internal nodes breadth-first (shared scratch of one level)

[[noreturn]] void ram_shortage() { errmsg("Not enough RAM allocated for macros"); }

template <class T>
T* take(long count) {
  if (macvailram() < count * static_cast<long>(sizeof(T)) + 8) ram_shortage();
  return static_cast<T*>(macloram(count * static_cast<long>(sizeof(T))));
}

template <class T>
T** take_rows(int rows, int width) {
  if (macvailram() < (static_cast<long>(rows) * width + rows) * static_cast<long>(sizeof(T)) + 32) ram_shortage();
  return reinterpret_cast<T**>(macloray(rows, width, static_cast<int>(sizeof(T))));
}

uint32_t lo_of(uint32_t v) { return v & 0xFFFF; }
uint32_t hi_of(uint32_t v) { return v >> 16; }
uint32_t interval(uint32_t lo, uint32_t hi) { return lo | (hi << 16); }
int distance(int x, uint32_t iv) {
  if (x < static_cast<int>(lo_of(iv))) return static_cast<int>(lo_of(iv)) - x;
  if (x > static_cast<int>(hi_of(iv))) return x - static_cast<int>(hi_of(iv));
  return 0;
}

// The set (or interval) of a child as the down pass sees it.
uint32_t child_set(int d) { return run.down_sets[d]; }

// The sum of the distances from x to the intervals of a node's children.
int children_distance(int node, int x) {
  int sum = 0;
  for (int e = lef[node]; e >= 0; e = sis[e]) sum += distance(x, child_set(e));
  return sum;
}

// The least cost offered, and the smallest and largest value that reach it.
struct LeastCost {
  int best = INT32_MAX, low = 0, high = 0;
  void offer(int x, int cost) {
    if (cost < best) {
      best = cost;
      low = high = x;
    } else if (cost == best) {
      low = std::min(low, x);
      high = std::max(high, x);
    }
  }
};

// ---------------------------------------------------------------------------
// Down and up passes
// ---------------------------------------------------------------------------

bool excluded(int node, int s) { return run.force && run.refst[node] && !(run.refst[node] & (1u << s)); }

int discrete_down(int node) {
  const int n = run.states;
  int32_t* row = run.cost_matrix[node];
  uint32_t common = ~0u;
  for (int d = lef[node]; d >= 0; d = sis[d]) common &= child_set(d);
  for (int s = n - 1; s >= 0; --s) {
    if (excluded(node, s)) {
      row[s] = IMPOSSIBLE;
      continue;
    }
    if (common & (1u << s)) {
      row[s] = 0;
      continue;
    }
    int32_t sum = 0;
    for (int d = lef[node]; d >= 0; d = sis[d]) {
      int32_t best = INT32_MAX;
      const int32_t* child = run.cost_matrix[d];
      for (int m = 0; m < n && best; ++m) best = std::min(best, child[m] + run.gcosts[s][m]);
      sum += best;
    }
    row[s] = std::min(sum, IMPOSSIBLE);
  }
  int32_t least = *std::min_element(row, row + n);
  uint32_t set = 0;
  for (int s = 0; s < n; ++s) {
    row[s] -= least;
    if (!row[s]) set |= 1u << s;
  }
  run.final_sets[node] = run.down_sets[node] = set;
  return least;
}

void discrete_up(int node) {
  const uint32_t parent = run.final_sets[run.tree[node]];
  const uint32_t allowed = run.force && run.refst[node] ? run.refst[node] : ~0u;
  if ((parent & ~run.down_sets[node]) == 0 && (allowed & parent)) {
    run.final_sets[node] = parent;
    run.zero_length[node] = 1;
    return;
  }
  const int n = run.states;
  const int32_t* row = run.cost_matrix[node];
  uint32_t set = 0;
  for (int t = 0; t < n; ++t) {
    if (!(parent & (1u << t))) continue;
    int32_t best = INT32_MAX;
    for (int m = 0; m < n; ++m)
      if (allowed & (1u << m)) best = std::min(best, row[m] + run.gcosts[t][m]);
    for (int m = 0; m < n; ++m)
      if ((allowed & (1u << m)) && row[m] + run.gcosts[t][m] == best) set |= 1u << m;
  }
  run.final_sets[node] = set;
}

bool forced_value(int node) { return run.force && run.refst[node] != CONT_FREE; }

int continuous_down(int node) {
  int children = 0;
  for (int d = lef[node]; d >= 0; d = sis[d]) ++children;
  int cost = 0;
  uint32_t result;
  if (forced_value(node)) {
    const int v = static_cast<int>(run.refst[node]);
    cost = children_distance(node, v);
    result = interval(static_cast<uint32_t>(v), static_cast<uint32_t>(v));
  } else if (children == 2) {
    const uint32_t a = child_set(lef[node]), b = child_set(sis[lef[node]]);
    if (lo_of(a) > hi_of(b)) {
      result = interval(hi_of(b), lo_of(a));
      cost = static_cast<int>(lo_of(a) - hi_of(b));
    } else if (lo_of(b) > hi_of(a)) {
      result = interval(hi_of(a), lo_of(b));
      cost = static_cast<int>(lo_of(b) - hi_of(a));
    } else {
      result = interval(std::max(lo_of(a), lo_of(b)), std::min(hi_of(a), hi_of(b)));
    }
  } else {
    LeastCost least;
    for (int d = lef[node]; d >= 0; d = sis[d])
      for (const int x : {static_cast<int>(lo_of(child_set(d))), static_cast<int>(hi_of(child_set(d)))})
        least.offer(x, children_distance(node, x));
    cost = least.best;
    result = interval(static_cast<uint32_t>(least.low), static_cast<uint32_t>(least.high));
  }
  run.final_sets[node] = run.down_sets[node] = result;
  return cost;
}

void continuous_up(int node) {
  if (forced_value(node)) return;
  const uint32_t d = run.down_sets[node], p = run.final_sets[run.tree[node]];
  const int dlo = static_cast<int>(lo_of(d)), dhi = static_cast<int>(hi_of(d));
  const int plo = static_cast<int>(lo_of(p)), phi = static_cast<int>(hi_of(p));
  if (plo >= dlo && phi <= dhi) {
    run.final_sets[node] = p;
    run.zero_length[node] = 1;
    return;
  }
  int children = 0;
  for (int c = lef[node]; c >= 0; c = sis[c]) ++children;
  int low, high;
  if (children == 2) {
    const uint32_t a = child_set(lef[node]), b = child_set(sis[lef[node]]);
    const int lo_min = static_cast<int>(std::min(lo_of(a), lo_of(b)));
    const int hi_max = static_cast<int>(std::max(hi_of(a), hi_of(b)));
    if (phi >= lo_min && plo <= hi_max) {
      low = std::min(dhi, std::max(plo, lo_min));
      high = std::max(dlo, std::min(phi, hi_max));
    } else if (plo > hi_max) {
      low = dhi;
      high = hi_max;
    } else {
      low = lo_min;
      high = dlo;
    }
  } else {
    // Candidates: the parent's ends and every child's ends.
    ArenaMark scratch;
    int* candidates = scratch.take<int>(2 * children + 2);
    int count = 0;
    candidates[count++] = plo;
    candidates[count++] = phi;
    for (int c = lef[node]; c >= 0; c = sis[c]) {
      candidates[count++] = static_cast<int>(lo_of(child_set(c)));
      candidates[count++] = static_cast<int>(hi_of(child_set(c)));
    }
    int least_min = INT32_MAX, most_max = INT32_MIN;
    for (int i = 0; i < count; ++i) {
      const int x = candidates[i];
      if (x < plo || x > phi) continue;
      LeastCost least;
      for (int j = 0; j < count; ++j)
        least.offer(candidates[j], std::abs(x - candidates[j]) + children_distance(node, candidates[j]));
      least_min = std::min(least_min, least.low);
      most_max = std::max(most_max, least.high);
    }
    if (dhi < plo) {
      low = dhi;
      high = std::max(dhi, most_max);
    } else if (dlo > phi) {
      low = std::min(dlo, least_min);
      high = dlo;
    } else {
      low = std::min(std::max(dlo, plo), least_min);
      high = std::max(std::min(dhi, phi), most_max);
    }
  }
  run.final_sets[node] = interval(static_cast<uint32_t>(low), static_cast<uint32_t>(high));
}

// Builds the visiting order and runs both passes; the minimum length.
int optimize_updn(const int* tree, bool continuous) {
  const int internal = mkoptlist(breadth, tree);
  int* order = const_cast<int*>(run.gamblist);
  int count = 0;
  for (int i = 0; i < internal; ++i) order[count++] = breadth[i];
  for (int t = 0; t < nt; ++t)
    if (tree[t]) order[count++] = t;
  run.gnumambs = count;
  std::fill_n(run.zero_length, run.nodes, 0);
  int length = 0;
  for (int i = internal - 1; i >= 0; --i)
    length += continuous ? continuous_down(breadth[i]) : discrete_down(breadth[i]);
  for (int i = 1; i < internal; ++i) {
    if (continuous)
      continuous_up(breadth[i]);
    else
      discrete_up(breadth[i]);
  }
  return length;
}

// ---------------------------------------------------------------------------
// Delivering a reconstruction
// ---------------------------------------------------------------------------

// The value of a node in the user's units (a difference to the ancestor
// with the difference option).
double user_value(int node, const double* row) {
  const int rootnode = nt;
  double v = row[node];
  if (run.gdoincdecs) v = node == rootnode ? 0 : v - row[run.tree[node]];
  return run.giscontin ? v / 1000 : v;
}

void run_body_or_callback() {
  if (run.callback) {
    if (!run.callback(dgscorlim, run.callback_context)) gkeep_reconstructing = 0;
    return;
  }
  fake_cmd_loop_allrecons(2);
}

// Writes a row of values into the array and runs the body once.
void output_one_recons(const double* row, int number) {
  for (int node = run.nodes - 1; node >= 0; --node) {
    if (node < nt && !run.tree[node]) continue;
    const double v = user_value(node, row);
    if (run.script_values)
      run.script_values[node] = v;
    else
      set_cell_value(run.gvarstart + node, v);
  }
  if (macroreport && !run.callback)
    myp_text(fmt("Reconstruction %i (char. %i, %i steps)", number, run.gcharnum, run.gscorlim));
  run_body_or_callback();
}

void save_the_reconstruction(double* row) {
  for (int node = 0; node < run.nodes; ++node) row[node] = run.chosen[node];
}

void rec_is_complete_now() {
  if (run.samplesize) {
    const int n = run.samplesize;
    const int k = ++run.gatsofar;
    int slot = -1;
    if (k <= n) {
      slot = run.gatsample++;
    } else {
      bool keep;
      if (k < 1000) {
        keep = static_cast<double>(n) / k * 1000 >= std::rand() % 1000;
      } else {
        const int r1 = std::rand() % 10000, r2 = std::rand() % 10000;
        keep = static_cast<double>(n) / k * 1000000 >= (r1 * 10000 + r2) % 1000000;
      }
      if (keep) slot = std::rand() % n;
    }
    if (slot >= 0) save_the_reconstruction(run.sample[slot]);
    return;
  }
  ArenaMark scratch;
  double* row = scratch.take<double>(run.nodes);
  save_the_reconstruction(row);
  output_one_recons(row, run.greconsnum++);
}

// ---------------------------------------------------------------------------
// Enumeration
// ---------------------------------------------------------------------------

void san_recs_curse_for_user(int at) {
  if (at == run.gnumambs) {
    rec_is_complete_now();
    return;
  }
  const int node = run.gamblist[at];
  const bool is_root = node == nt;
  const int f = is_root ? -1 : run.chosen[run.tree[node]];
  uint32_t candidates;
  if (is_root)
    candidates = run.final_sets[node];
  else if (run.down_sets[node] & (1u << f))
    candidates = 1u << f;
  else
    candidates = run.final_sets[node];
  for (int s = 0; s < run.states; ++s) {
    if (!(candidates & (1u << s))) continue;
    if (!gkeep_reconstructing) return;
    const int step = is_root || s == f ? 0 : run.gcosts[f][s];
    run.gatscore += step;
    if (run.gatscore <= run.gscorlim) {
      run.chosen[node] = s;
      san_recs_curse_for_user(at + 1);
    }
    run.gatscore -= step;
  }
}

void cont_recs_curse_for_user(int at) {
  if (at == run.gnumambs) {
    rec_is_complete_now();
    return;
  }
  const int node = run.gamblist[at];
  const bool is_root = node == nt;
  const int b = is_root ? 0 : run.chosen[run.tree[node]];
  const uint32_t fin = run.final_sets[node];
  auto try_value = [&](int v) {
    const int step = is_root ? 0 : std::abs(b - v);
    run.gatscore += step;
    if (run.gatscore <= run.gscorlim) {
      run.chosen[node] = v;
      cont_recs_curse_for_user(at + 1);
    }
    run.gatscore -= step;
  };
  if (lo_of(fin) == hi_of(fin)) {
    if (gkeep_reconstructing) try_value(static_cast<int>(lo_of(fin)));
    return;
  }
  if (!is_root && (run.zero_length[node] || distance(b, run.down_sets[node]) == 0)) {
    if (gkeep_reconstructing) try_value(b);
    return;
  }
  const long lo = lo_of(fin), hi = hi_of(fin);
  for (long v = lo; gkeep_reconstructing; v += run.gincrease) {
    if (v >= hi) {
      try_value(static_cast<int>(hi));
      break;
    }
    try_value(static_cast<int>(v));
  }
}

// ---------------------------------------------------------------------------
// Random resolutions
// ---------------------------------------------------------------------------

// Recomputes both passes under the constraints as they stand (discrete and
// continuous alike: a full pass gives what the incremental one would).
void randoptimize_updn() {
  const int internal = mkoptlist(breadth, run.tree);
  for (int i = internal - 1; i >= 0; --i) {
    if (run.giscontin)
      continuous_down(breadth[i]);
    else
      discrete_down(breadth[i]);
  }
  for (int i = 1; i < internal; ++i) {
    if (run.giscontin)
      continuous_up(breadth[i]);
    else
      discrete_up(breadth[i]);
  }
}

bool ambiguous(uint32_t v) { return run.giscontin ? lo_of(v) != hi_of(v) : (v & (v - 1)) != 0; }

void settle_terminals() {
  for (int t = nt - 1; t >= 0; --t) {
    if (!run.tree[t]) continue;
    const int u = run.chosen[run.tree[t]];
    const uint32_t cell = run.down_sets[t];
    if (run.giscontin) {
      const int lo = static_cast<int>(lo_of(cell)), hi = static_cast<int>(hi_of(cell));
      run.chosen[t] = lo == hi ? lo : u < lo ? lo : u > hi ? hi : u;
      continue;
    }
    if (cell == MISSING || (cell & (1u << u))) {
      run.chosen[t] = u;
      continue;
    }
    int best = INT32_MAX, tied = 0;
    for (int s = 0; s < run.states; ++s)
      if (cell & (1u << s)) {
        if (run.gcosts[u][s] < best) {
          best = run.gcosts[u][s];
          tied = 0;
        }
        if (run.gcosts[u][s] == best) ++tied;
      }
    int pick = tied > 1 ? std::rand() % tied : 0;
    for (int s = 0; s < run.states; ++s)
      if ((cell & (1u << s)) && run.gcosts[u][s] == best && pick-- == 0) {
        run.chosen[t] = s;
        break;
      }
  }
}

void recs_randop(int level) {
  const CurseRecsArrays& a = curse_recs_arrays;
  const int n = run.nodes;
  auto* backforce = static_cast<uint32_t*>(a.curse_recs_randop_backforce[level]);
  auto* base = static_cast<uint32_t*>(a.curse_recs_randop_base[level]);
  auto* basedn = static_cast<uint32_t*>(a.curse_recs_randop_basedn[level]);
  auto* list = static_cast<int*>(a.curse_recs_randop_list[level]);
  const bool was_forced = run.force;
  if (!run.force) std::fill_n(run.refst, n, run.giscontin ? CONT_FREE : ~0u);
  std::copy_n(run.refst, n, backforce);
  std::copy_n(run.final_sets, n, base);
  std::copy_n(run.down_sets, n, basedn);
  for (int made = 0; made < run.gdo_randop && gkeep_reconstructing; ++made) {
    run.force = true;
    std::copy_n(base, n, run.final_sets);
    std::copy_n(basedn, n, run.down_sets);
    std::copy_n(backforce, n, run.refst);
    for (;;) {
      int count = 0;
      for (int node = n - 1; node >= nt; --node)
        if (ambiguous(run.final_sets[node])) list[count++] = node;
      if (!count) break;
      const int node = list[std::rand() % count];
      const uint32_t v = run.final_sets[node];
      if (run.giscontin) {
        const int lo = static_cast<int>(lo_of(v)), hi = static_cast<int>(hi_of(v));
        int chosen;
        if (run.gincrease == NO_STEP)
          chosen = std::rand() % 2 ? lo : hi;
        else
          chosen = std::min(hi, lo + std::rand() % ((hi - lo) / run.gincrease + 1) * run.gincrease);
        run.refst[node] = static_cast<uint32_t>(chosen);
      } else {
        int pick = std::rand() % __builtin_popcount(v);
        for (int s = 0; s < run.states; ++s)
          if ((v & (1u << s)) && pick-- == 0) {
            run.refst[node] = 1u << s;
            break;
          }
      }
      randoptimize_updn();
    }
    for (int node = nt; node < n; ++node) {
      const uint32_t v = run.final_sets[node];
      run.chosen[node] = run.giscontin ? static_cast<int>(lo_of(v)) : __builtin_ctz(v);
    }
    settle_terminals();
    rec_is_complete_now();
  }
  run.force = was_forced;
  std::copy_n(backforce, n, run.refst);
}

// ---------------------------------------------------------------------------
// Setting up a level
// ---------------------------------------------------------------------------

int32_t cost_of(const CharCode& cc, int from, int to) {
  if (from == to) return 0;
  if (cc.sankoff && cc.costs) return cc.costs[from][to];
  return cc.additive ? std::abs(from - to) : 1;
}

uint32_t ancestral_set(int c) {
  if (celldim == 1) return ancstates1 ? ancstates1[c] : MISSING;
  if (celldim == 4) return ancstates4 ? ancstates4[c] : MISSING;
  return ancstates ? ancstates[c] : MISSING;
}

// Reads the node constraints of the internal nodes from the array.
void read_constraints() {
  for (int node = nt; node < run.nodes; ++node) {
    const double x = run.script_values ? run.script_values[node] : cell_value(run.gvarstart + node);
    if (run.giscontin) {
      if (x == static_cast<double>(MISSING)) {
        run.refst[node] = CONT_FREE;
        continue;
      }
      if (x < 0) myerr("Cannot force absences (as in node %i) for continuous characters", node);
      if (x > 65) myerr("Cannot force node %i to have state %.3f (maximum is 65)", node, x);
      run.refst[node] = static_cast<uint32_t>(x * 1000 + 0.5);
      continue;
    }
    if (x == static_cast<double>(MISSING)) {
      run.refst[node] = ~0u;
    } else if (x >= 0) {
      const int s = static_cast<int>(x);
      if (s >= run.states) myerr("Cannot force node %i to have state %i (maximum is %i)", node, s, run.states - 1);
      run.refst[node] = 1u << s;
    } else {
      // A negative value forbids the state of its magnitude; one past the
      // states names none and is refused like a forced one.
      const int s = static_cast<int>(-x);
      if (s >= run.states) myerr("Cannot force node %i to have state %i (maximum is %i)", node, -s, run.states - 1);
      run.refst[node] = ~(1u << s);
    }
  }
}

// Steps 4 to 9: one iteration on a prepared level.
void iterate_reconstructions_for_user(int level, const int* tree, int c) {
  const CharCode& cc = charcodes[c];
  std::copy_n(tree, run.nodes, run.tree);
  if (run.force) {
    read_constraints();
  } else if (!run.giscontin && cc.sankoff && cc.ancestral) {
    std::fill_n(run.refst, run.nodes, ~0u);
    run.refst[nt] = ancestral_set(c);
    run.force = true;
  }
  // Only the character's states count: a cell with none of them (an
  // inapplicable entry) is taken as missing, so that it bars no reconstruction.
  const uint32_t all_states = run.states >= 32 ? ~0u : (1u << run.states) - 1;
  for (int t = 0; t < nt; ++t) {
    uint32_t cell = matrix_cell(t, c);
    if (!run.giscontin && cell != MISSING && !(cell & all_states)) cell = MISSING;
    run.final_sets[t] = run.down_sets[t] = cell;
    if (!run.giscontin)
      for (int s = 0; s < run.states; ++s) run.cost_matrix[t][s] = (cell & (1u << s)) ? 0 : ABSENT;
  }
  run.gscorlim = optimize_updn(run.tree, run.giscontin != 0);
  dgscorlim = run.giscontin ? run.gscorlim / 1000.0 : run.gscorlim;
  run.gatscore = 0;
  if (!level) randinit();
  if (run.gdo_randop)
    recs_randop(level);
  else if (run.giscontin)
    cont_recs_curse_for_user(0);
  else
    san_recs_curse_for_user(0);
  if (run.samplesize)
    for (int slot = 0; slot < run.gatsample && gkeep_reconstructing; ++slot) output_one_recons(run.sample[slot], slot);
}

// A complex iteration cannot run inside another one.
void refuse_nested_nucrecs() {
  if (iterating_nuc_recs >= 0) errmsg("Cannot nest iternurecs");
}

// Copies the body from the raw input to the bottom of the macro memory and
// takes it; returns its start.
char* read_the_body() {
  return store_iterator_body({0, "iterrecs", "endrecs", "expecting \"endrecs\"", "Cannot nest iterrecs (change mxproc)",
                              "iternucrecs", refuse_nested_nucrecs});
}

// The report line, with the array's name or its first cell.
std::string doing_line(int t, int c, const std::string& name, int cell) {
  if (!name.empty()) return fmt("Doing tree %i, char. %i, and var. %s", t, c, name);
  return fmt("Doing tree %i, char. %i, and var. %i (unnamed)", t, c, cell);
}

}  // namespace

int effect_iterrecs(double* values, RecsCallback callback, void* context, int t, int c, int options, int first,
                    int second) {
  const bool command = !values;
  const Keep<RecsRun> keep_run(run);
  const Keep<int*> keep_breadth(breadth);
  run.gincrease = NO_STEP;
  run.gdo_randop = 0;
  run.gdoincdecs = 0;
  run.samplesize = 0;
  run.script_values = values;
  run.callback = callback;
  run.callback_context = context;
  bool force = false;
  if (command) {
    t = imacnu();
    isatree(t);
    c = imacnu();
    isachar(c);
  } else {
    isatree(t);
    isachar(c);
  }
  if (isinnuc && isinnuc[c] >= 0) {
    if (command)
      errmsg(
          "For handling or accessing multiple reconstructions for linked\ncharacters, use \"iternucrecs\" instead of "
          "\"iterrecs\"");
    banlinks("handling or accessing multiple reconstructions\nfor linked characters in scripts is");
  }
  const CharCode& cc = charcodes[c];
  if (cc.datatype & 16) myerr("Sorry, reconstructions for a landmark character (i.e. %i) cannot be iterated", c);
  const bool continuous = cc.continuous != 0;
  if (command) {
    for (int ch = peep(); ch && std::strchr("&*+/\\", ch); ch = peep()) {
      gtch();
      if (ch == '&') {
        force = true;
      } else if (ch == '+') {
        run.gdoincdecs = 1;
      } else if (ch == '*') {
        if (!continuous)
          mywarn(
              "Increase can be defined only for continuous characters\nCharacter %i is discrete (increase will be "
              "ignored)",
              c);
        const double d = macnu();
        if (continuous) {
          if (d <= 0) errmsg("Increase for reconstructions of continuous characters must be greater than 0");
          run.gincrease = std::max(1, static_cast<int>(d * 1000 + 0.5));
        }
      } else {
        const int n = imacnu();
        if (n < 1) errmsg("Must specify sample size...");
        (ch == '/' ? run.samplesize : run.gdo_randop) = n;
      }
    }
  } else {
    force = options & 1;
    if (options & 2) run.samplesize = first;
    if (options & 4) run.gdo_randop = first;
    if ((options & 6) && first < 1) errmsg("Must specify sample size...");
    if ((options & 8) && continuous) {
      const int step = (options & 6) ? second : first;
      if (step <= 0) errmsg("Increase for reconstructions of continuous characters must be greater than 0");
      run.gincrease = step;
    }
    run.gdoincdecs = (options & 16) != 0;
  }
  const int* tree = mem_tree[t];
  const int nodes = tree[nt];
  const int level = alloc_curse_recs_mem();
  CurseRecsArrays& a = curse_recs_arrays;
  a.curse_recs_force_states[level] = force;
  a.curse_recs_iscontin[level] = continuous;
  a.curse_recs_samplesize[level] = run.samplesize;
  std::string name;
  if (command) {
    run.gvarstart = read_iterator_variable(&name);
    isit_array(nodes, "Command \"iterrecs\" (iterate reconstructions) can't\nuse specified variable; iterrecs");
    a.curse_recs_varstart[level] = run.gvarstart;
  }
  run.gcharnum = c;
  run.giscontin = continuous;
  run.force = force;
  run.nodes = nodes;
  run.states = continuous ? 0 : std::clamp(cc.numstates, 1, 32);
  if (!continuous && cc.sankoff) run.states = std::clamp(std::max(cc.numstates, cc.allstates), 1, maxstate);
  run.tree = take<int>(nodes);
  run.final_sets = take<uint32_t>(nodes);
  run.down_sets = take<uint32_t>(nodes);
  run.chosen = take<int32_t>(nodes);
  run.refst = take<uint32_t>(nodes);
  std::fill_n(run.refst, nodes, continuous ? CONT_FREE : ~0u);
  run.zero_length = take<uint8_t>(nodes);
  breadth = take<int>(nodes);
  run.gamblist = take<int>(nodes);
  a.curse_recs_tree[level] = run.tree;
  a.curse_recs_states[level] = run.final_sets;
  a.curse_recs_sbufdn[level] = run.down_sets;
  a.curse_recs_sbuf[level] = run.chosen;
  a.curse_recs_refst[level] = run.refst;
  a.curse_recs_iszerolength[level] = run.zero_length;
  a.curse_recs_amblist[level] = const_cast<int*>(run.gamblist);
  if (!continuous) {
    run.gcosts = take_rows<int32_t>(run.states, run.states);
    for (int i = 0; i < run.states; ++i)
      for (int j = 0; j < run.states; ++j) run.gcosts[i][j] = cost_of(cc, i, j);
    run.cost_matrix = take_rows<int32_t>(nodes, run.states);
    a.curse_recs_costs[level] = run.gcosts;
    a.curse_recs_cost_matrix[level] = run.cost_matrix;
  }
  if (run.samplesize) {
    run.sample = take_rows<double>(run.samplesize, nodes);
    a.curse_recs_sample[level] = run.sample;
  }
  if (run.gdo_randop) {
    a.curse_recs_randop_backforce[level] = take<uint32_t>(nodes);
    a.curse_recs_randop_base[level] = take<uint32_t>(nodes);
    a.curse_recs_randop_basedn[level] = take<uint32_t>(nodes);
    a.curse_recs_randop_list[level] = take<int>(nodes);
    a.curse_recs_randop_xlist[level] = take<int>(nodes);
  }
  if (command) {
    cursinsts[level] = read_the_body();
    std::string line = doing_line(t, c, name, run.gvarstart);
    if (run.samplesize) line += fmt(" (sampling up to %i reconsts.)", run.samplesize);
    myp_text(line);
  }
  const Keep<double> keep_bound(dgscorlim);
  gkeep_reconstructing = 1;
  iterate_reconstructions_for_user(level, tree, c);
  const int seen = run.samplesize ? run.gatsofar : run.greconsnum;
  gkeep_reconstructing = userstop && userstop != 3 ? 0 : 1;
  give_back_curse_recs_level(level);
  return seen;
}

void iterrecscom() {
  macro_command_check();
  notime();
  if (doautowt) errmsg("Sorry, can't iterate reconstructions under auto-weighted optimization");
  if (gotc('=')) {
    if (peep() != ';') {
      if (curse_recs_level) errmsg("Maximum level of recursion for reconstructions can't be set while iterating!");
      const int n = imacnu();
      if (n < 1) errmsg("Maximum level of recursion for reconstructions must be >= 1 ");
      macro_settings.max_curse_recs_level = n;
    }
    myp_text(fmt("Maximum level of recursion for reconstructions is %i", macro_settings.max_curse_recs_level));
    return;
  }
  effect_iterrecs(nullptr, nullptr, nullptr, 0, 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Complexes of dependent characters
// ---------------------------------------------------------------------------

namespace {

// The running values of one iteration of a complex's reconstructions.
struct NucRecsRun {
  int complex = -1;                  // the complex
  int nodes = 0;                     // node slots in use of the tree
  const int* tree = nullptr;         // the tree's parent list
  int gvarstart = 0;                 // first cell of the user array (command form)
  double** script_rows = nullptr;    // one row per member (script form)
  RecsCallback callback = nullptr;   // the script's function (script form)
  void* callback_context = nullptr;  // what the callback is handed
};
NucRecsRun nucrun;

}  // namespace

int now_doing_iternucrecs = 0;

void output_nuc_recons(int, int number, const int* values, int k) {
  const NucleusRecord& x = xnuc[k];
  for (int node = nucrun.nodes - 1; node >= 0; --node) {
    if (node < nt && !nucrun.tree[node]) continue;
    // A node the reconstruction does not reach keeps its cells.
    if (!x.members || values[node] < 0 || values[node] >= x.combinations) continue;
    const int* comb = x.combs[values[node]];
    for (int m = 0; m < x.members; ++m) {
      // An inapplicable member (any negative entry) shows -1.
      const double v = comb[m] < 0 ? -1 : comb[m];
      if (nucrun.script_rows)
        nucrun.script_rows[m][node] = v;
      else
        set_cell_value(row_start(nucrun.gvarstart + m, nucrun.nodes) + node, v);
    }
  }
  // The complex's length on the tree, as its last down pass found it.
  dgscorlim = x.current_steps;
  if (macroreport && !nucrun.callback) myp_text(fmt("Reconstruction %i (complex %i)", number, k));
  const Keep<int> running(now_doing_iternucrecs, 1);
  if (nucrun.callback) {
    if (!nucrun.callback(dgscorlim, nucrun.callback_context)) gkeep_reconstructing = 0;
    return;
  }
  fake_cmd_loop_allrecons(2);
}

void effect_iternucrecs(double** rows, RecsCallback callback, void* context, int t, int n, int sample) {
  const bool command = !rows;
  if (iterating_nuc_recs >= 0) errmsg("Cannot nest iternurecs");
  if (!datatag) errmsg("Must read data before", "iterating reconstructions of complexes");
  // The complex is optimised from scratch.
  wipetag(&schtag);
  wipetag(&opttag);
  optmem();
  if (command) {
    t = imacnu();
    isatree(t);
    n = imacnu();
    isachar(n);
  } else {
    isatree(t);
  }
  find_nuclei();
  const int complexes = std::max(inappnucs, 0);
  if (n < 0 || n >= complexes)
    myerr("No complex %i --dataset contains only %i complexes of linked characters", n, complexes);
  if (command && gotc('\\')) {
    sample = imacnu();
    if (sample < 1) errmsg("Must specify sample size...");
  }
  if (sample < 0) errmsg("Must specify sample size...");
  const Keep<NucRecsRun> keep_run(nucrun);
  const int* tree = mem_tree[t];
  const int members = xnuc[n].members;
  nucrun = NucRecsRun{n, tree[nt], tree, 0, rows, callback, context};
  const int level = alloc_curse_recs_mem();
  if (command) {
    std::string name;
    nucrun.gvarstart = read_iterator_variable(&name);
    const char* label =
        "Command \"iternucrecs\" (to iterate complex reconstructions) can't\nuse specified variable; iternucrecs ";
    if (macprotmod)
      isit_double_array(members, nucrun.nodes, label);
    else {
      isit_array(members, label);
      // Unprotected, each cell of the variable is taken as the start of
      // one member's row: refuse before any cell is written.
      for (int m = 0; m < members; ++m) row_start(nucrun.gvarstart + m, nucrun.nodes);
    }
    curse_recs_arrays.curse_recs_varstart[level] = nucrun.gvarstart;
    cursinsts[level] = read_the_body();
    std::string line = name.empty() ? fmt("Doing tree %i, complex %i (%i chars.), and var. %i (unnamed)", t, n, members,
                                          nucrun.gvarstart)
                                    : fmt("Doing tree %i, complex %i (%i chars.), and var. %s", t, n, members, name);
    if (sample) line += fmt(" (up to %i reconsts. randomly chosen)", sample);
    myp_text(line);
  }
  const Keep<double> keep_bound(dgscorlim);
  const Keep<int> iterating(iterating_nuc_recs, n);
  gkeep_reconstructing = 1;
  iterate_a_nucleus_for_user(t, n, sample);
  gkeep_reconstructing = userstop && userstop != 3 ? 0 : 1;
  give_back_curse_recs_level(level);
}

void iternucrecscom() {
  macro_command_check();
  notime();
  if (doautowt) errmsg("Sorry, can't iterate reconstructions under auto-weighted optimization");
  effect_iternucrecs(nullptr, nullptr, nullptr, 0, 0, 0);
}
