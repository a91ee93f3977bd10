// Branch swapping under self-weighted optimisation. Scoring a whole tree is
// a branch-and-bound search per character, so the swapper avoids it: every
// clip re-optimises only the characters the clip can change and gives the
// clipped tree a base score; every destination of the clipped clade gets a
// cheap estimate from per-node state images, and only destinations whose
// estimate lies within an error margin of the best score are scored more
// closely, re-optimising only the characters whose states do not fit the
// destination. Those scores are not exact, so a move is made only when the
// optimisation of the whole moved tree confirms it, and trees are kept with
// the score of their own optimisation. Constraints are followed through the
// search engine's own bookkeeping: a clade stays inside its constraint group
// and enters no other, and a position that breaks a positive or negative
// constraint is no candidate. Under swap collapsing no move is made: the
// good candidates go to the engine's collapsing callbacks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

void sl_schcollapser(int* tree, int* supported) {
  const int rule = collapse_level;
  supported[ntax] = 1;
  const int T = slmem.taxa;
  for (int v = T + 1; v < slmem.slots; ++v) {
    // Without a collapsing rule every node stays, as the trees of the
    // candidates are kept (search_collapser_for_sl).
    if (!rule) {
      supported[v] = 1;
      continue;
    }
    const int p = tree[v];
    if (p == T) {
      supported[v] = 1;
      continue;
    }
    int mark = 0;
    for (int r = 0; r < slmem.records && !mark; ++r) {
      const uint32_t a = slmem.cur[r][v], b = slmem.cur[r][p];
      mark = rule < 3 ? a != b : !(a & b);
    }
    supported[v] = mark;
  }
  if (use_constraints) constcollapser(tree, supported);
}

double sl_relative_fit_difference() { return 0; }

namespace {

constexpr int NS = 16;       // states in a row of images or counts
constexpr int NN = NS * NS;  // cells of a count table
constexpr double NO_MOVE = 1e12;
constexpr double IMAGE_CAP = 100000;
constexpr double TERMINAL_MISFIT = 1e8;

// A destination kept for closer scoring: its estimate, then its score.
struct Candidate {
  double estimate = 0, score = 0;
  int dest = -1;  // -1: dropped
};

// One swapping run: the working tree with its children, the clip, the lists,
// the per-character data of the estimates and their saved copies.
struct SelfSwap {
  int* tree = nullptr;
  int T = 0, S = 0, C = 0;
  int *L = nullptr, *R = nullptr;  // the children of every node
  int* inclade = nullptr;          // 1 inside the clipped clade
  int* path = nullptr;             // scratch of rerootings
  int *reroots = nullptr, nre = 0;
  int *dests = nullptr, nd = 0;
  Candidate* cand = nullptr;
  int ncand = 0;
  int* before = nullptr;                   // the tree as it was when the clip began
  int* copy = nullptr;                     // a tree handed to the store or the back buffer
  uint32_t* candbits = nullptr;            // per internal node: the candidates whose tree supports it
  int candwords = 0;                       // words of candidate bits per node
  bool marks_wanted = false;               // collapsing marks of the candidates are kept
  unsigned char* snapshot = nullptr;       // the constraint sets of the clip, kept around the store
  double *img = nullptr, *simg = nullptr;  // C x S x NS: state images, saved
  uint32_t *up = nullptr, *sup = nullptr;  // C x S: up-image sets, saved
  uint32_t* below = nullptr;               // C x S: terminal states below each node (whole tree)
  uint32_t *cladeset = nullptr, *cladeobs = nullptr;
  int *smin = nullptr, *smax = nullptr;  // C x NN: saved minimum and maximum counts
  int *xmin = nullptr, *xmax = nullptr;  // C x NN: the counts of trial optimisations
  uint32_t** savedrows = nullptr;        // the final sets of the whole tree
  // The clip: clipped node, its former parent and sister; the clade is
  // whole tree but terminal 0 when the former parent is the root.
  int v = -1, p = -1, sister = -1;
  int moving = -1;  // the node at which the clade is rooted, as the constraint sets name it
  bool special = false, clipped = false;
  bool constraint_clip = false;  // the constraint sets follow the clip
  double best = 0, bound = 0, filter = 0, tuned = 0, base = 0;
  bool tbr = false, perturb = false;
  int drift = 0;
  int treenum = 0;     // the tree's slot in the tree buffer
  bool quick = false;  // the supported nodes of the tree are in nodsuprt (quick collapsing)
  // Swap collapsing: no move is made, the candidates go to this callback.
  int (*judge)(CandidateMove*, CandidateMove*, int, int, int) = nullptr;
  // Back buffer of trees against cycling.
  int* back = nullptr;
  double* backscore = nullptr;
  int nback = 0, backpos = 0, refound = 0;
};
SelfSwap sw;

// The destination list of the clip being swapped.
const int* destination_list = nullptr;
// The root from which node_size_calculator counts.
int nut_root = 0;

int size_below(int v, int* sizes) {
  sizes[v] = v < ntax ? 1 : size_below(lef[v], sizes) + size_below(rig[v], sizes);
  return sizes[v];
}

}  // namespace

void crack_nut(int node) { nut_root = node; }

void node_size_calculator(int* sizes) { size_below(nut_root, sizes); }

void sl_reset_numrearrangs(const int* end) {
  numrearrangs += static_cast<uint64_t>(end - destination_list);
  bigrearrangs += numrearrangs / 1000000000ull;
  numrearrangs %= 1000000000ull;
}

namespace {

uint32_t all_of(int n) { return n >= 32 ? 0xffffffffu : ((1u << n) - 1); }
bool single(uint32_t s) { return s && !(s & (s - 1)); }

int32_t** costs_of(const SlfwtCharRecord& rec) {
  return rec.sankoff && rec.costs ? rec.costs : rec.additive ? slmem.additive : slmem.unit;
}

double* image_row(double* base, int r, int x) {
  return base + (static_cast<size_t>(r) * sw.S + static_cast<size_t>(x)) * NS;
}
uint32_t& up_of(int r, int x) { return sw.up[static_cast<size_t>(r) * sw.S + static_cast<size_t>(x)]; }
uint32_t& below_of(int r, int x) { return sw.below[static_cast<size_t>(r) * sw.S + static_cast<size_t>(x)]; }

// The cost of one more transformation i -> j after count of them.
double step_at(int count) { return trans_cost_step[std::clamp(count, 0, sw.S)]; }

// ---------------------------------------------------------------------------
// The working tree: children from the parent array, lists for optimising
// ---------------------------------------------------------------------------

void rebuild_children() {
  std::fill(sw.L, sw.L + sw.S, -1);
  std::fill(sw.R, sw.R + sw.S, -1);
  for (int u = 0; u < sw.S; ++u) {
    if (u == sw.T || (sw.clipped && u == sw.p)) continue;
    const int a = sw.tree[u];
    if (a < 0 || a >= sw.S) continue;
    (sw.L[a] < 0 ? sw.L[a] : sw.R[a]) = u;
  }
}

// The breadth-first list of internal nodes (root first, then, with a clip,
// the clade root and the nodes below it) into the optimiser's list, with
// lef, rig and sis of every listed node; the number listed.
int resortnodz() {
  int* list = slmem.bflist;
  int n = 0, at = 0;
  const auto walk = [&] {
    for (; at < n; ++at)
      for (const int c : {sw.L[list[at]], sw.R[list[at]]})
        if (c > sw.T) list[n++] = c;
  };
  list[n++] = sw.T;
  walk();
  if (sw.clipped && sw.v > sw.T) {
    list[n++] = sw.v;
    walk();
  }
  for (int i = 0; i < n; ++i) {
    const int x = list[i];
    const int a = sw.L[x], b = sw.R[x];
    lef[x] = a;
    rig[x] = b;
    sis[a] = b;
    sis[b] = a;
  }
  if (sw.clipped) sis[sw.v] = sw.p;
  return n;
}

// The optimisation of one record on the listed tree, weighted; into the trial
// rows (the current sets and counts of the swapper untouched) when asked.
double optimize_record(int r, int nint, bool trial) {
  SlfwtCharRecord& rec = mycharcodes[r];
  if (sw.clipped) {
    slmem.cur[r][sw.p] = all_of(rec.states);
    slmem.wobs[sw.p] = 0;
  }
  if (trial) std::swap(slmem.cur[r], slmem.trial[r]);
  int* keepmin = slmem.mincounts[r];
  int* keepmax = slmem.maxcounts[r];
  if (trial) {
    slmem.mincounts[r] = sw.xmin + static_cast<size_t>(r) * NN;
    slmem.maxcounts[r] = sw.xmax + static_cast<size_t>(r) * NN;
  }
  const double score = rec.weight * sl_optimize_char(sw.tree, r, nint);
  if (trial) {
    slmem.mincounts[r] = keepmin;
    slmem.maxcounts[r] = keepmax;
    std::swap(slmem.cur[r], slmem.trial[r]);
  }
  return score;
}

// ---------------------------------------------------------------------------
// State images
// ---------------------------------------------------------------------------

// The set a node shows its parent: an internal node's final set; a
// terminal's, or its parent's final set when that lies within it.
uint32_t node_set(int r, int x, uint32_t all) {
  const uint32_t f = slmem.cur[r][x] & all;
  if (x >= sw.T) return f;
  const int a = sw.tree[x];
  const uint32_t pf = (a >= 0 && a < sw.S) ? slmem.cur[r][a] & all : 0;
  return pf && (pf & f) == pf ? pf : f;
}

// The up-image sets and the state images of one character after its
// optimisation on the listed tree; with save, also their saved copies, the
// final sets, the counts and the terminal states below every node.
void fill_upimgs(int r, int nint, bool save) {
  const SlfwtCharRecord& rec = mycharcodes[r];
  const int n = std::max(rec.states, 1);
  const uint32_t all = all_of(n);
  int32_t** c = costs_of(rec);
  const int* mn = slmem.mincounts[r];
  const int* mx = slmem.maxcounts[r];
  const int* list = slmem.bflist;
  uint32_t* fin = slmem.cur[r];
  const auto tc = [&](int i, int j) { return i == j ? 0.0 : c[i][j] * step_at(mx[i * NS + j]); };
  const auto parent_final = [&](int x) {
    if (x == sw.T) return all;
    if (sw.clipped && x == sw.v) return all;
    return fin[sw.tree[x]] & all;
  };
  if (save) std::memcpy(sw.savedrows[r], fin, sizeof(uint32_t) * static_cast<size_t>(sw.S));
  for (int t = 0; t < sw.T; ++t) {
    up_of(r, t) = node_set(r, t, all) | parent_final(t);
    if (save) below_of(r, t) = slmem.obs[r][t];
  }
  for (int k = nint - 1; k >= 0; --k) {
    const int x = list[k];
    const uint32_t R = fin[x] & all;
    up_of(r, x) = x == sw.T ? R : R | parent_final(x);
    const int kids[2] = {sw.L[x], sw.R[x]};
    if (save) below_of(r, x) = below_of(r, kids[0]) | below_of(r, kids[1]);
    uint32_t ks[2];
    for (int s = 0; s < 2; ++s) ks[s] = node_set(r, kids[s], all);
    // The largest saving a change of state at this node could bring.
    double w = 0;
    for (int a = 0; a < n; ++a) {
      if (!(R >> a & 1)) continue;
      double sum = 0;
      for (int s = 0; s < 2; ++s) {
        if (ks[s] >> a & 1) continue;
        double most = 0;
        for (int j = 0; j < n; ++j) {
          if (!(ks[s] >> j & 1) || j == a) continue;
          const int least = mn[a * NS + j];
          most = std::max(most, least == 0 ? static_cast<double>(c[a][j]) : c[a][j] * step_at(least - 1));
        }
        sum += most;
      }
      w = std::max(w, sum);
    }
    const uint32_t P = parent_final(x);
    double* im = image_row(sw.img, r, x);
    for (int i = 0; i < n; ++i) {
      if (R >> i & 1) {
        im[i] = 0;
        continue;
      }
      double sum = 0;
      for (int s = 0; s < 2; ++s) {
        const int ch = kids[s];
        if (ks[s] >> i & 1) continue;
        double least = 1e30;
        if (ch < sw.T) {
          for (int j = 0; j < n; ++j)
            if (ks[s] >> j & 1) least = std::min(least, tc(i, j));
        } else {
          const double* cim = image_row(sw.img, r, ch);
          for (int j = 0; j < n; ++j) least = std::min(least, tc(i, j) + ((ks[s] >> j & 1) ? 0 : cim[j]));
        }
        sum += least < 1e30 ? least : 0;
      }
      if (!(P >> i & 1)) {
        double least = 1e30;
        for (int j = 0; j < n; ++j)
          if (P >> j & 1) least = std::min(least, tc(j, i));
        sum += least < 1e30 ? least : 0;
      }
      im[i] = std::max(0.0, sum - w);
    }
  }
  if (!save) return;
  const size_t row = static_cast<size_t>(r) * sw.S;
  std::memcpy(sw.sup + row, sw.up + row, sizeof(uint32_t) * static_cast<size_t>(sw.S));
  std::memcpy(sw.simg + row * NS, sw.img + row * NS, sizeof(double) * static_cast<size_t>(sw.S) * NS);
  std::memcpy(sw.smin + static_cast<size_t>(r) * NN, mn, sizeof(int) * NN);
  std::memcpy(sw.smax + static_cast<size_t>(r) * NN, mx, sizeof(int) * NN);
}

// Gives a character back what the whole tree had before the clip.
void sl_restore_chars() {
  for (int r = 0; r < sw.C; ++r) {
    SlfwtCharRecord& rec = mycharcodes[r];
    if (!rec.changed) continue;
    const size_t row = static_cast<size_t>(r) * sw.S;
    std::memcpy(slmem.cur[r], sw.savedrows[r], sizeof(uint32_t) * static_cast<size_t>(sw.S));
    std::memcpy(sw.up + row, sw.sup + row, sizeof(uint32_t) * static_cast<size_t>(sw.S));
    std::memcpy(sw.img + row * NS, sw.simg + row * NS, sizeof(double) * static_cast<size_t>(sw.S) * NS);
    std::memcpy(slmem.mincounts[r], sw.smin + static_cast<size_t>(r) * NN, sizeof(int) * NN);
    std::memcpy(slmem.maxcounts[r], sw.smax + static_cast<size_t>(r) * NN, sizeof(int) * NN);
    rec.score = rec.full_score;
    rec.changed = 0;
  }
}

// The whole tree optimised, with images: its score. Stops early on userstop.
double sl_full_optimize() {
  sw.clipped = false;
  rebuild_children();
  const int nint = resortnodz();
  if (tnodsize) {
    for (int t = 0; t < sw.T; ++t) tnodsize[t] = 1;
    for (int i = nint - 1; i >= 0; --i) {
      const int x = slmem.bflist[i];
      tnodsize[x] = tnodsize[sw.L[x]] + tnodsize[sw.R[x]];
    }
  }
  slrun.clip_node = slrun.clip_parent = -1;
  double total = 0;
  for (int r = 0; r < sw.C && !userstop; ++r) {
    SlfwtCharRecord& rec = mycharcodes[r];
    rec.score = rec.full_score = optimize_record(r, nint, false);
    rec.changed = 0;
    fill_upimgs(r, nint, true);
    total += rec.score;
  }
  return total;
}

// The score of the whole tree as it stands (clade in place), optimised into
// the trial rows so that the swapper's sets and counts stay as they are.
double whole_tree_in_trial() {
  const bool was = sw.clipped;
  sw.clipped = false;
  rebuild_children();
  const int nint = resortnodz();
  const SlfwtClip unclipped = keep_clip_point(-1, -1);
  double total = 0;
  for (int r = 0; r < sw.C && !userstop; ++r) total += optimize_record(r, nint, true);
  sw.clipped = was;
  rebuild_children();
  return total;
}

// ---------------------------------------------------------------------------
// Tree operations
// ---------------------------------------------------------------------------

// Removes v's clade with its parent node; the sister takes the parent's place.
void sl_clip(int v) {
  sw.v = v;
  sw.p = sw.tree[v];
  sw.sister = sw.L[sw.p] == v ? sw.R[sw.p] : sw.L[sw.p];
  sw.special = sw.p == sw.T;
  if (!sw.special) {
    sw.tree[sw.sister] = sw.tree[sw.p];
    // The detached parent points at the root, so that walks up from the clade
    // end there; it is no child of it.
    sw.tree[sw.p] = sw.T;
    sw.clipped = true;
  }
  rebuild_children();
}

// Puts the clade back on the branch above d, reusing the removed parent node.
void sl_insert(int d) {
  if (sw.special) return;
  sw.tree[sw.p] = sw.tree[d];
  sw.tree[d] = sw.p;
  sw.tree[sw.v] = sw.p;
  sw.clipped = false;
  rebuild_children();
}

// Takes the clade off the branch above d again.
void sl_unclip(int d) {
  if (sw.special) return;
  sw.tree[d] = sw.tree[sw.p];
  sw.tree[sw.p] = sw.T;
  sw.clipped = true;
  rebuild_children();
}

// Reroots the clipped clade (its root keeping its number) on the branch above x.
void sl_reroot_clade(int x, int v) {
  if (x == v || sw.tree[x] == v) return;
  int k = 0;
  for (int u = x; u != v && k < sw.S; u = sw.tree[u]) sw.path[k++] = u;
  sw.path[k] = v;
  const int below = sw.path[k - 1];
  const int w = sw.L[v] == below ? sw.R[v] : sw.L[v];
  sw.tree[w] = below;
  for (int i = k - 1; i >= 2; --i) sw.tree[sw.path[i]] = sw.path[i - 1];
  sw.tree[sw.path[1]] = v;
  sw.tree[x] = v;
  rebuild_children();
}

// ---------------------------------------------------------------------------
// Constraints: the pseudo-characters and closed nodes of the search engine
// follow the clips of this swapper through the engine's own links
// ---------------------------------------------------------------------------

// A base of a constrained group of the tree (internal node).
bool fixed_base(int x) { return use_treeconstraints && nodeisfix && x > sw.T && nodeisfix[x]; }
bool fixed_node(int x) { return use_treeconstraints && nodeisfix && nodeisfix[x]; }

// lef, rig and sis of every node of the tree (and of the clade) as the
// engine's edits of a clipped or whole tree leave them.
void sync_engine_links() {
  for (int u = sw.T; u < sw.S; ++u) {
    const int a = sw.L[u], b = sw.R[u];
    if (a < 0 || b < 0) continue;  // the clipped clade's detached parent
    lef[u] = a;
    rig[u] = b;
    sis[a] = b;
    sis[b] = a;
  }
  if (sw.clipped) sis[sw.v] = sw.sister;
}

// The constraint bookkeeping of the clip of v beside its former sister: the
// pseudo-characters of the two parts. Under SPR (a refusal slot given) the
// clip is refused (0, refusal set) when the clade has nowhere to go that
// keeps the constraint tree.
int do_constraints_on_clip_for_sl(int sister, int v, int* refusal) {
  sync_engine_links();
  if (refusal) {
    int excluded = 0;
    *refusal = float_constraint_on_clip(sister, v, &excluded) == 0;
    return *refusal ? 0 : 1;
  }
  constraint_chars_on_clip(sister, v);
  return 1;
}

// The constraint bookkeeping of the clade put back above pos; with remark
// the closed nodes are marked again.
void do_constraints_on_unclip_for_sl(int pos, int v, int remark) {
  sync_engine_links();
  constraint_chars_on_unclip(pos, v, remark);
}

// Every constraint set and counter, the clade sizes and the closed nodes,
// handed block by block to f (pointer, count).
template <class F>
void constraint_blocks(F&& f) {
  const struct {
    int cells;
    PackedNodeSets* rows;
    int32_t* steps;
  } kinds[2] = {{cncpos, cpempos, cpossteps}, {cncneg, cpemneg, cnegsteps}};
  for (const auto& k : kinds) {
    if (!k.cells || !k.rows) continue;
    for (int v = 0; v < hinod; ++v)
      for (int slot = 0; slot < 4; ++slot)
        if (k.rows[v].row[slot]) f(k.rows[v].row[slot], k.cells);
    if (k.steps) f(k.steps, 16 * k.cells);
  }
  if (cncneg && cneginfomsk) f(cneginfomsk, cncneg);
  if (cncneg && cnegsets) f(cnegsets, cncneg);
  if (tnodsize) f(tnodsize, hinod);
  if (nodeisfix) f(nodeisfix, hinod);
}

size_t constraint_snapshot_size() {
  size_t n = 0;
  constraint_blocks([&](auto* p, int count) { n += sizeof(*p) * static_cast<size_t>(count); });
  return n;
}

void keep_constraint_state() {
  unsigned char* at = sw.snapshot;
  constraint_blocks([&](auto* p, int count) {
    const size_t n = sizeof(*p) * static_cast<size_t>(count);
    std::memcpy(at, p, n);
    at += n;
  });
}

void give_back_constraint_state() {
  const unsigned char* at = sw.snapshot;
  constraint_blocks([&](auto* p, int count) {
    const size_t n = sizeof(*p) * static_cast<size_t>(count);
    std::memcpy(p, at, n);
    at += n;
  });
}

// The clade back in the rooting (and numbering) it had when clipped: the
// rerootings are named by the branches of that rooting.
void own_rooting() {
  for (int u = 0; u < sw.S; ++u)
    if (sw.inclade[u] && u != sw.v) sw.tree[u] = sw.before[u];
  rebuild_children();
}

// The rootings of the clade: its own (its root's first child), then, with
// TBR and more than two terminals, breadth-first the nodes of both sides up
// to maxtbr branches from its root; the end of the list.
int fill_reroot_list(int v, bool tbr) {
  int n = 0;
  if (v < sw.T) {
    sw.reroots[n++] = v;
    return n;
  }
  sw.reroots[n++] = sw.L[v];
  const bool small = sw.L[v] < sw.T && sw.R[v] < sw.T;
  if (!tbr || small) return n;
  // path doubles as the distance of each listed node from the clade root.
  int queue_start = 0;
  int* depth = sw.path;
  int* queue = sw.dests;  // filled later; free now
  int nq = 0;
  for (const int c : {sw.L[v], sw.R[v]}) {
    queue[nq++] = c;
    depth[c] = 0;
  }
  while (queue_start < nq) {
    const int x = queue[queue_start++];
    // A rooting inside a constrained group of the clade would break it.
    if (x < sw.T || depth[x] >= sl_maxtbr || fixed_base(x)) continue;
    for (const int c : {sw.L[x], sw.R[x]}) {
      depth[c] = depth[x] + 1;
      sw.reroots[n++] = c;
      queue[nq++] = c;
    }
  }
  return n;
}

// The destinations of the clade: every node of the remaining tree but
// terminal 0, breadth-first from the root's second child, each meaning the
// branch above it; under SPR not the former sister (the clade's own place).
// With the clade being the whole tree but terminal 0, only destination 0.
int fill_dest_list(bool tbr) {
  int n = 0;
  if (sw.special) {
    sw.dests[n++] = 0;
    return n;
  }
  int start = sw.L[sw.T] == 0 ? sw.R[sw.T] : sw.L[sw.T];
  // Under a constraint tree the clade stays inside its smallest group and
  // enters no other group: the walk starts at the group's base and does not
  // go below the bases it meets.
  bool enter_start = true;
  const bool groups = use_treeconstraints && nodeisfix;
  if (groups) {
    sync_engine_links();
    start = constree_walk_start(sw.v, sw.sister, &enter_start);
  }
  sw.dests[n++] = start;
  for (int at = 0; at < n; ++at) {
    const int x = sw.dests[at];
    if (x < sw.T) continue;
    if (groups && fixed_base(x) && !(enter_start && x == start)) continue;
    for (const int c : {sw.L[x], sw.R[x]}) sw.dests[n++] = c;
  }
  if (!tbr) n = static_cast<int>(std::remove(sw.dests, sw.dests + n, sw.sister) - sw.dests);
  return n;
}

// ---------------------------------------------------------------------------
// Clips and estimates
// ---------------------------------------------------------------------------

// The base score of the clipped tree with the clade rooted at reroot entry
// e: the characters the clip can change re-optimised, the others kept.
double sl_clip_score(int e) {
  if (sw.special) {
    if (e == 0) return 1e30;
    const int nint = resortnodz();
    double base = 0;
    for (int r = 0; r < sw.C && !userstop; ++r) {
      SlfwtCharRecord& rec = mycharcodes[r];
      rec.score = optimize_record(r, nint, false);
      rec.changed = 1;
      sw.cladeset[r] = 0;
      base += rec.score;
    }
    return base;
  }
  const int nint = resortnodz();
  const SlfwtClip clipped = keep_clip_point(sw.v, sw.p);
  double base = 0;
  for (int r = 0; r < sw.C && !userstop; ++r) {
    SlfwtCharRecord& rec = mycharcodes[r];
    const uint32_t all = all_of(std::max(rec.states, 1));
    const uint32_t s = sw.cladeobs[r];
    // The states below the former sister, or below the nearest sister further up.
    uint32_t g = below_of(r, sw.sister);
    for (int x = sw.sister; !g && x != sw.T;) {
      const int a = sw.tree[x];
      const int other = sw.L[a] == x ? sw.R[a] : sw.L[a];
      if (other >= 0) g = below_of(r, other);
      x = a;
    }
    bool reopt = false;
    if (!s) {
      sw.cladeset[r] = all;
    } else if (!g) {
      if (e == 0)
        sw.cladeset[r] = all;
      else if (single(s))
        sw.cladeset[r] = s;
      else
        reopt = true;
    } else if (single(s) && (s == g || e > 0)) {
      sw.cladeset[r] = s;
    } else {
      reopt = true;
    }
    if (reopt) {
      rec.score = optimize_record(r, nint, false);
      rec.changed = 1;
      fill_upimgs(r, nint, false);
      sw.cladeset[r] = g ? slmem.cur[r][sw.v] & all : all;
    }
    base += rec.score;
  }
  return base;
}

// The estimate of the clade on the branch above d, abandoned (1e30) once it
// passes the bound or when the position breaks a positive or negative
// constraint.
double estimate_of(int d);
double update_globals(int d) {
  const double estimate = estimate_of(d);
  if (estimate > sw.bound) return 1e30;
  if (use_matconstraints && !isavalidpos(sw.moving, d)) return 1e30;
  return estimate;
}

double estimate_of(int d) {
  if (d == 0) return sw.base;
  double estimate = sw.base;
  const int P = sw.tree[d];
  for (int r = 0; r < sw.C; ++r) {
    if (sw.cladeset[r] & up_of(r, d)) continue;
    const SlfwtCharRecord& rec = mycharcodes[r];
    const int n = std::max(rec.states, 1);
    int32_t** c = costs_of(rec);
    const int* mx = slmem.maxcounts[r];
    const auto tc = [&](int i, int j) { return i == j ? 0.0 : c[i][j] * step_at(mx[i * NS + j]); };
    const double* pim = image_row(sw.img, r, P);
    const double* dim = d >= sw.T ? image_row(sw.img, r, d) : nullptr;
    const double* vim = sw.v >= sw.T ? image_row(sw.img, r, sw.v) : nullptr;
    const uint32_t cset = sw.cladeset[r];
    const uint32_t dobs = d < sw.T ? slmem.obs[r][d] : 0;
    double least = IMAGE_CAP;
    for (int j = 0; j < n; ++j) {
      double join = 1e30;
      for (int k = 0; k < n; ++k) {
        if (vim)
          join = std::min(join, tc(j, k) + ((cset >> k & 1) ? 0 : vim[k]));
        else if (cset >> k & 1)
          join = std::min(join, tc(j, k));
      }
      const double side = dim ? dim[j] : ((dobs >> j & 1) ? 0 : TERMINAL_MISFIT);
      least = std::min(least, join + std::min(pim[j], side));
    }
    estimate += rec.weight * std::min(least, IMAGE_CAP);
    if (estimate > sw.bound) return 1e30;
  }
  return estimate;
}

// The closer score of the clade on the branch above d: the characters whose
// clade set meets the destination keep their score, the others are
// optimised on the moved tree.
double sl_move_score(int d) {
  if (sw.special) return sw.base;
  sl_insert(d);
  const int nint = resortnodz();
  const SlfwtClip unclipped = keep_clip_point(-1, -1);
  double total = 0;
  for (int r = 0; r < sw.C && !userstop; ++r) {
    SlfwtCharRecord& rec = mycharcodes[r];
    rec.move_score = (sw.cladeset[r] & up_of(r, d)) ? rec.score : optimize_record(r, nint, true);
    total += rec.move_score;
  }
  if (userstop) total = 1e30;
  sl_unclip(d);
  return total;
}

// Scores the candidates closely: the chosen one (lowest, below the running
// threshold) or -1; the others keep their scores for the store.
int sl_best_candidate() {
  double threshold = sw.perturb ? sw.best + sl_tolerance : sw.best;
  if (suboptimal != 0) threshold = sw.perturb ? sw.best + suboptimal + 1e-8 : 1e10;
  int chosen = -1;
  for (int k = 0; k < sw.ncand && !userstop; ++k) {
    Candidate& m = sw.cand[k];
    if (m.estimate > sw.best + sw.filter) {
      m.dest = -1;
      continue;
    }
    m.score = sl_move_score(m.dest);
    if (m.score >= 1e30) {
      m.dest = -1;
      continue;
    }
    if (sl_autotune && m.estimate - m.score > sw.tuned) sw.tuned = m.estimate - m.score;
    if (sw.drift && m.score > sw.best) {
      const double diff = m.score - sw.best;
      if ((rand() % 100) / 100.0 >= 1 / (1 + diff * (1 + dftxfactor))) m.score = NO_MOVE;
    }
    if (m.score < threshold) {
      chosen = k;
      threshold = m.score + (sw.perturb ? sl_tolerance : 0);
    }
  }
  return chosen;
}

// ---------------------------------------------------------------------------
// Trees kept while swapping
// ---------------------------------------------------------------------------

// Stores the tree as it stands with its score; the sets its collapser reads
// are those of its own optimisation (in the current rows). 0: a duplicate.
int store_current(double score) {
  if (trees_in_mem >= maxtrees) return 1;
  std::copy_n(sw.tree, hinod, sw.copy);
  set_ref_sl_score(score);
  const int fresh = full_store_tree(sw.copy, trees_in_mem);
  set_ref_sl_score(-1);
  return fresh;
}

// Writes the tree as it stands (its sets those of its own optimisation, in
// the current rows) over the tree being swapped: 1 when a held tree equals
// it.
int replace_swapped(double score) {
  std::copy_n(sw.tree, hinod, sw.copy);
  std::fill(tmpsuprt, tmpsuprt + hinod, 0);
  sl_schcollapser(sw.copy, tmpsuprt);
  const int k = nodreset(sw.copy, tmpsuprt);
  return overwrite_swapped_tree(sw.copy, k, score, true);
}

bool candidate_bit(int v, int k) {
  return sw.candbits[static_cast<size_t>(v - sw.T) * static_cast<size_t>(sw.candwords) + static_cast<size_t>(k / 32)] >>
             (k % 32) &
         1u;
}

// The collapsing marks of candidate k, from the sets of its tree's own
// optimisation (rows): a node is supported when some character's set
// differs from its parent's (rules below 3) or is disjoint from it.
void mark_candidate(int k, uint32_t* const* rows) {
  const int rule = collapse_level;
  for (int v = sw.T + 1; v < sw.S; ++v) {
    uint32_t& word =
        sw.candbits[static_cast<size_t>(v - sw.T) * static_cast<size_t>(sw.candwords) + static_cast<size_t>(k / 32)];
    word &= ~(1u << (k % 32));
    const int p = sw.tree[v];
    bool mark = false;
    for (int r = 0; r < sw.C && !mark; ++r) {
      const uint32_t a = rows[r][v], b = rows[r][p];
      mark = rule < 3 ? a != b : !(a & b);
    }
    if (mark) word |= 1u << (k % 32);
  }
}

// Stores the tree of candidate k as it stands, collapsed by its marks: 0
// when a stored tree no worse than score + 1e-7 equals it.
int store_candidate(int k, double score) {
  const int n = trees_in_mem;
  int* row = mem_tree[n];
  std::copy_n(sw.tree, hinod, row);
  std::fill(tmpsuprt, tmpsuprt + hinod, 0);
  search_collapser_for_sl(row, tmpsuprt, k);
  const int sum = nodreset(row, tmpsuprt);
  ChainTwins twins(row, sum);
  while (const TreeCheck* r = twins.next())
    if (r->score <= score + 1e-7 && equal_trees(row, r->tree)) return 0;
  treechk[n].score = score;
  treechk[n].checksum = sum;
  push_record(n);
  set_trees_in_mem(trees_in_mem + 1);
  return 1;
}

// Whether the candidates of this rooting may be judged by the supported
// nodes of the whole tree: not when a supported node lies between the
// clade's new root and its own root (the rerooting changes its groups).
bool quick_filter_allowed(int entry) {
  if (!sw.quick) return false;
  if (entry == 0) return true;
  for (int u = sw.before[sw.reroots[entry]], steps = 0; u != sw.v && steps < sw.S; u = sw.before[u], ++steps)
    if (nodsuprt[u]) return false;
  return true;
}

}  // namespace

void search_collapser_for_sl(int* tree, int* supported, int k) {
  const int T = slmem.taxa;
  if (!collapse_level) {
    for (int v = T; v < slmem.slots; ++v) supported[v] = 1;
    return;
  }
  for (int v = T + 1; v < slmem.slots; ++v) supported[v] = tree[v] == T || candidate_bit(v, k) ? 1 : 0;
  if (use_constraints) constcollapser(tree, supported);
  supported[T] = 1;
}

namespace {

// A tree found while storing that is better than the current one.
struct Found {
  bool better = false;
  int dest = -1;
  double score = 0;
};

// The score of the tree with the clade above d by the optimisation of the
// whole tree (its sets left in rows); the clade is left there.
double confirmed_score(int d, uint32_t* const** rows) {
  sl_insert(d);
  if (sw.special) {
    *rows = slmem.cur;
    return sw.base;  // the whole tree was optimised for the base score
  }
  *rows = slmem.trial;
  return whole_tree_in_trial();
}

// The candidates as good as the best (or within the suboptimal allowance)
// go to the tree buffer, each scored by the optimisation of its whole tree;
// stops at a tree better than the current one (returned) or when the
// buffer fills.
Found sl_check_good_moves_multiple_trees(int entry) {
  Found found;
  const double limit = sw.best + (suboptimal != 0 ? suboptimal : 0) + 1e-7;
  const bool quick = quick_filter_allowed(entry);
  // Under constraints the closed nodes and constraint sets of each stored
  // tree are its own: those of the clip come back afterwards.
  const bool constrained = use_constraints && sw.snapshot;
  if (constrained) keep_constraint_state();
  for (int k = 0; k < sw.ncand && trees_in_mem < maxtrees && !userstop; ++k) {
    const Candidate& m = sw.cand[k];
    if (m.dest < 0 || m.score > limit) continue;
    // In its own rooting the clade beside its former sister, or beside that
    // sister's new sister, gives the tree or a tree another clip gives.
    if (entry == 0 && !sw.special && sw.tree[m.dest] == sw.tree[sw.sister]) continue;
    if (quick && !sw.special && same_collapsed_tree(m.dest, sw.sister)) continue;
    uint32_t* const* rows = nullptr;
    const double score = confirmed_score(m.dest, &rows);
    if (userstop) {
      sl_unclip(m.dest);
      break;
    }
    if (score < sw.best - 1e-9) {
      found = {true, m.dest, score};
      sl_unclip(m.dest);
      break;
    }
    if (score <= limit) {
      if (constrained) prepare_constraints(sw.tree);
      if (sw.marks_wanted) mark_candidate(k, rows);
      store_candidate(k, score);
      ++acceprearrangs;
    }
    sl_unclip(m.dest);
  }
  if (constrained) give_back_constraint_state();
  if (trees_in_mem >= maxtrees) sw.filter = sw.tuned;
  return found;
}

// Swap collapsing: the candidates of this rooting within the acceptance
// limit, each confirmed by the optimisation of its whole tree, go to the
// collapsing (or Bremer, or floater) callback with the clade in its own
// rooting, as the engine's callbacks read the tree.
void judge_candidates(int entry) {
  const double limit = sw.best + (suboptimal != 0 ? suboptimal : 0) + 1e-7;
  CandidateMove* end = gooddest;
  for (int k = 0; k < sw.ncand && !userstop; ++k) {
    const Candidate& m = sw.cand[k];
    if (m.dest < 0 || m.score > limit) continue;
    uint32_t* const* rows = nullptr;
    const double score = confirmed_score(m.dest, &rows);
    sl_unclip(m.dest);
    if (userstop || score > limit) continue;
    end->score = score;
    end->destination = m.dest;
    ++end;
  }
  if (end == gooddest || userstop) return;
  if (entry > 0) own_rooting();
  sync_engine_links();
  const int a = sw.reroots[entry];
  sw.judge(end, nullptr, sw.v, a, sw.sister);
  // The engine takes a clade beside terminal 0 off the root by pointing it
  // at itself: here it stays below the root.
  if (sw.special) sw.tree[sw.v] = sw.T;
  rebuild_children();
  if (entry > 0) sl_reroot_clade(sw.reroots[entry], sw.v);
}

// The back buffer: whether the tree, canonically numbered, was buffered
// before; it is buffered in the ring (oldest replaced).
bool seen_in_back_buffer(double score) {
  if (!numbackbuf || !sw.back) return false;
  std::copy_n(sw.tree, hinod, sw.copy);
  nodreset(sw.copy, nullptr);
  bool seen = false;
  for (int k = 0; k < sw.nback && !seen; ++k)
    seen = equal_trees(sw.copy, sw.back + static_cast<size_t>(k) * hinod) != 0;
  std::copy_n(sw.copy, hinod, sw.back + static_cast<size_t>(sw.backpos) * hinod);
  sw.backscore[sw.backpos] = score;
  sw.backpos = (sw.backpos + 1) % numbackbuf;
  sw.nback = std::min(sw.nback + 1, numbackbuf);
  return seen;
}

// ---------------------------------------------------------------------------
// The swapper
// ---------------------------------------------------------------------------

struct Pending {
  int entry = -1, dest = -1;
  double score = 0;
};

// Swaps the clade of v; true when a move was made. mode as in sl_swapper.
// The tree as it was before the clip, with its constraint sets.
void put_back(int v) {
  std::copy_n(sw.before, sw.S, sw.tree);
  sw.clipped = false;
  rebuild_children();
  if (sw.constraint_clip) do_constraints_on_unclip_for_sl(sw.sister, v, 0);
  sw.constraint_clip = false;
}

// After a move (or a move taken back) the constraint sets and the supported
// nodes of the quick collapsing are those of the whole tree again.
void prepare_whole_tree() {
  sw.constraint_clip = false;
  if (use_constraints) prepare_constraints(sw.tree);
  if (sw.quick) {
    binmksis(sw.tree);
    filldistoroot();
    schcollapser(sw.tree, nodsuprt);
  }
}

bool swap_clip(int v, int mode, bool first_moves_only, bool& stop) {
  std::copy_n(sw.tree, sw.S, sw.before);
  const double start_best = sw.best;
  sl_clip(v);
  if (use_constraints && !(sw.special && !sw.tbr)) {
    int refused = 0;
    do_constraints_on_clip_for_sl(sw.sister, v, sw.tbr ? nullptr : &refused);
    sw.constraint_clip = !refused;
    if (refused) {
      put_back(v);
      return false;
    }
  }
  std::fill(sw.inclade, sw.inclade + sw.S, 0);
  for (int u = 0; u < sw.S; ++u) {
    if (u == sw.T) continue;
    int x = u;
    for (int steps = 0; x != v && x != sw.T && x >= 0 && steps < sw.S; ++steps) x = sw.tree[x];
    if (x == v) sw.inclade[u] = 1;
  }
  for (int r = 0; r < sw.C; ++r) {
    uint32_t s = 0;
    for (int t = 0; t < sw.T; ++t)
      if (sw.inclade[t]) s |= slmem.obs[r][t];
    sw.cladeobs[r] = s;
  }
  sw.nre = fill_reroot_list(v, sw.tbr);
  sw.nd = fill_dest_list(sw.tbr);
  destination_list = sw.dests;
  Pending pending;
  double bound = sw.bound;
  for (int e = first_moves_only ? 1 : 0; e < sw.nre && !userstop; ++e) {
    if (e > 0) sl_reroot_clade(sw.reroots[e], v);
    sw.moving = sw.tbr ? sw.reroots[e] : v;
    if (sw.tbr && sw.nre > 4 && e % 4 == 0) report_search_status(0, sw.best);
    sw.bound = bound;
    sw.base = sl_clip_score(e);
    sl_reset_numrearrangs(sw.dests + sw.nd);
    sw.ncand = 0;
    if (sw.base < sw.bound) {
      const bool backwards = sw.perturb && (rand() & 1);
      for (int k = 0; k < sw.nd; ++k) {
        const int d = backwards ? sw.dests[sw.nd - 1 - k] : sw.dests[k];
        if (e == 0 && d == sw.sister && !sw.special) continue;
        const double estimate = update_globals(d);
        if (estimate <= sw.bound) sw.cand[sw.ncand++] = {estimate, 0, d};
      }
    }
    const int chosen = sl_best_candidate();
    if (sw.judge) {
      // Swap collapsing makes no move: every acceptable candidate is judged.
      judge_candidates(e);
      if (e > 0) own_rooting();
      continue;
    }
    const double target = pending.entry >= 0 ? pending.score : sw.best;
    const bool beats =
        chosen >= 0 && (sw.perturb ? sw.cand[chosen].score < bound : sw.cand[chosen].score < target - 1e-9);
    if (beats) {
      pending = {e, sw.cand[chosen].dest, sw.cand[chosen].score};
      bound = pending.score + sw.filter;
    } else if (mode > 0 && !sw.perturb && pending.entry < 0) {
      const Found f = sl_check_good_moves_multiple_trees(e);
      if (f.better) {
        pending = {e, f.dest, f.score};
        bound = pending.score + sw.filter;
      }
    }
    if (e > 0) own_rooting();
  }
  sw.bound = bound;
  if (pending.entry < 0 || userstop) {
    sl_restore_chars();
    put_back(v);
    sw.bound = start_best + sw.filter;
    return false;
  }
  if (pending.entry > 0) sl_reroot_clade(sw.reroots[pending.entry], v);
  sl_insert(pending.dest);
  sw.clipped = false;
  // The move stands only when the whole moved tree confirms it.
  const double score = sl_full_optimize();
  if (userstop) {
    // An interrupted optimisation gives no score: the tree goes back as it was.
    std::copy_n(sw.before, sw.S, sw.tree);
    rebuild_children();
    prepare_whole_tree();
    sw.best = start_best;
    return false;
  }
  const bool taken = sw.perturb ? score <= start_best + sw.filter + 1e-9 : score < start_best - 1e-9;
  if (!taken) {
    std::copy_n(sw.before, sw.S, sw.tree);
    sw.best = sl_full_optimize();
    sw.bound = sw.best + sw.filter;
    prepare_whole_tree();
    return false;
  }
  sw.best = score;
  sw.bound = score + sw.filter;
  prepare_whole_tree();
  if (mode != 0 && !sw.perturb) {
    reorganize_treechklist(sw.treenum, score);
    if (mode > 0) {
      // A suboptimal tree being swapped that the better one makes obsolete
      // (or that no room is left beside) is replaced by it; a duplicate ends
      // the swapping of this tree.
      const int held = now_being_swapped;
      const bool replace = held >= 0 && held < trees_in_mem &&
                           (trees_in_mem >= maxtrees || score_beyond(treechk[held].score, score + suboptimal));
      if (replace ? replace_swapped(score) != 0 : !store_current(score) && suboptimal == 0) stop = true;
    }
  }
  return true;
}

}  // namespace

namespace {

double run_swapper(int* tree, int treenum, int mode, bool tbr, bool perturb, int drift, int moves, int percentage) {
  ArenaMark scratch;
  sw = SelfSwap{};
  sw.tree = tree;
  sw.T = slmem.taxa;
  sw.S = slmem.slots;
  sw.C = slmem.records;
  const size_t S = static_cast<size_t>(sw.S), C = static_cast<size_t>(std::max(sw.C, 1));
  sw.L = scratch.take<int>(sw.S + 1);
  sw.R = scratch.take<int>(sw.S + 1);
  sw.inclade = scratch.take<int>(sw.S + 1);
  sw.path = scratch.take<int>(sw.S + 1);
  sw.reroots = scratch.take<int>(sw.S + 1);
  sw.dests = scratch.take<int>(2 * sw.S + 2);
  sw.cand = scratch.take<Candidate>(2 * sw.S + 2);
  sw.before = scratch.take<int>(std::max(sw.S, hinod) + 1);
  sw.copy = scratch.take<int>(std::max(sw.S, std::max(hinod, nodz)) + 1);
  sw.candwords = (2 * sw.S + 2 + 31) / 32;
  sw.candbits = scratch.take<uint32_t>(static_cast<long long>(S) * sw.candwords);
  sw.img = scratch.take<double>(static_cast<long long>(C * S * NS));
  sw.simg = scratch.take<double>(static_cast<long long>(C * S * NS));
  sw.up = scratch.take<uint32_t>(static_cast<long long>(C * S));
  sw.sup = scratch.take<uint32_t>(static_cast<long long>(C * S));
  sw.below = scratch.take<uint32_t>(static_cast<long long>(C * S));
  sw.cladeset = scratch.take<uint32_t>(static_cast<long long>(C));
  sw.cladeobs = scratch.take<uint32_t>(static_cast<long long>(C));
  sw.smin = scratch.take<int>(static_cast<long long>(C * NN));
  sw.smax = scratch.take<int>(static_cast<long long>(C * NN));
  sw.xmin = scratch.take<int>(static_cast<long long>(C * NN));
  sw.xmax = scratch.take<int>(static_cast<long long>(C * NN));
  sw.savedrows = scratch.take<uint32_t*>(static_cast<long long>(C));
  for (size_t r = 0; r < C; ++r) sw.savedrows[r] = scratch.take<uint32_t>(sw.S);
  int* order = scratch.take<int>(sw.S + 1);
  if (numbackbuf > 0 && !perturb) {
    sw.back = scratch.take<int>(static_cast<long long>(numbackbuf) * hinod);
    sw.backscore = scratch.take<double>(numbackbuf);
  }
  sw.perturb = perturb;
  sw.drift = drift;
  sw.treenum = treenum;
  Keep<double> kept_suboptimal(suboptimal);
  if (mode == 0 && !perturb) suboptimal = 0;
  if (perturb && !(drift && suboptimal != 0)) suboptimal = 0;
  const SlfwtSearchRun run = keep_search_run();
  search_anc = tree;
  sl_check_binary(tree);
  sw.tbr = tbr && sl_maxtbr > 0;
  Keep<int> rerooting(tbring, sw.tbr ? 1 : 0);
  sw.best = sl_full_optimize();
  if (userstop) return sw.best;
  if (use_constraints) {
    if (use_treeconstraints) fill_constree_sizes();
    prepare_constraints(tree);
    sw.snapshot = scratch.take<unsigned char>(static_cast<long long>(constraint_snapshot_size()) + 1);
  }
  const bool collapsing = swapcollapse && !perturb;
  if (collapsing) {
    // The groups that equally good moves break are judged, no move is made.
    set_exlist_for_htus();
    binmksis(tree);
    filldistoroot();
    sw.judge = swapcollapse == 2 ? check_good_moves_for_bremer : check_good_moves_for_collapsing;
    if (swapcollapse == 2) bremer_compval = sw.best;
    if (mark_the_floaters) {
      mark_the_floaters = 0;
      sw.judge = check_good_moves_for_floaters;
    }
  }
  const bool keeping = mode > 0 && !perturb && !collapsing;
  sw.marks_wanted = keeping && collapse_level;
  sw.quick = keeping && quick_collapse && collapse_level;
  if (sw.quick) prepare_whole_tree();
  if (keeping) store_current(sw.best);
  sw.tuned = SLERRMARGIN;
  if (perturb) {
    sw.filter = drift && suboptimal != 0 ? suboptimal : sl_tolerance;
  } else {
    sw.filter = SLERRMARGIN;
    if (suboptimal != 0 && (collapsing || (mode != 0 && trees_in_mem < maxtrees))) {
      suboptimal_limit = std::min(suboptimal_limit, sw.best + suboptimal);
      sw.filter += suboptimal_limit - sw.best;
    }
  }
  sw.bound = sw.best + sw.filter;
  // The clipping order: node slots from 1 (from the first internal node in a
  // negative mode), or a random permutation.
  for (int i = 0; i < sw.S; ++i) order[i] = i;
  if (perturb || randomize_clipping_sequence) quick_randomlist(sw.S, order, 0, 0);
  int at = !perturb && !randomize_clipping_sequence && mode < 0 ? sw.T + 1 : 1;
  int accepted = 0, unsuccessful = 0, clips = 0;
  bool stop = false;
  while (!userstop && !stop && unsuccessful < sw.S) {
    const int v = order[at % sw.S];
    at = at + 1 >= sw.S ? 1 : at + 1;
    ++unsuccessful;
    ++clips;
    if (perturb && percentage && clips * 100 / sw.S > percentage) break;
    if (v == sw.T || v == 0) continue;
    // A child of the root is clipped only beside terminal 0 (the clade is
    // then the whole tree but terminal 0, and only its rootings are tried).
    if (tree[v] == sw.T && sw.L[sw.T] != 0 && sw.R[sw.T] != 0) continue;
    const bool first_moves_only = mode < 0 && !accepted;
    if (first_moves_only && (v < sw.T || (sw.L[v] < sw.T && sw.R[v] < sw.T))) continue;
    // Clades of taxa that swap collapsing leaves out are not clipped.
    if (collapsing && swapcollapse_exlist && swapcollapse_exlist[v] > 1) continue;
    // Between closed groups a node has nowhere else to go.
    if (fixed_node(tree[v]) && fixed_node(sw.L[tree[v]] == v ? sw.R[tree[v]] : sw.L[tree[v]]) &&
        (v < sw.T || (fixed_node(sw.L[v]) && fixed_node(sw.R[v]))))
      continue;
    if (!perturb) report_search_status(0, sw.best);
    if (!swap_clip(v, mode, first_moves_only, stop)) continue;
    ++accepted;
    ++acceprearrangs;
    if (perturb) {
      if (accepted >= moves) break;
      if (!percentage) unsuccessful = 0;
      continue;
    }
    if (seen_in_back_buffer(sw.best)) {
      if (sw.refound) break;
      sw.refound = 1;
    }
    unsuccessful = 0;
  }
  if (sl_autotune == 2) widen_sl_error_margin(sw.tuned);
  if (userstop) return sw.best;
  return perturb ? sw.best : selfoptimize(tree, 1);
}

}  // namespace

double sl_swapper(int* tree, int treenum, int mode, int tbr) {
  return run_swapper(tree, treenum, mode, tbr != 0, false, 0, 0, 0);
}

double sl_perttbrswap(int* tree, int drift, int moves, int percentage) {
  return run_swapper(tree, 0, 0, sl_maxtbr >= 1, true, drift, moves, percentage);
}
