// The state sets of the working tree kept current after every clip,
// insertion and move without optimising the tree whole: for each word of
// bit-packed fields (then each 16- and 32-bit field, each step-matrix
// character, each continuous character) the down-pass sets are redone from
// the edit towards the root until a node's sets no longer change, and the
// final and branch sets are redone downwards from the highest changed node
// only where a parent's final set changed. While TBR runs, every branch set
// redone is also added to its node cluster, so that the clusters stay
// conservative until they are refreshed.
//
// The words of bit-packed fields are walked all at once, with the vector
// kernels of the engine: one pass per node over its whole rows, each word
// carried only as far as its own walk would go (a mask of words per node),
// so that rows and clusters end exactly as with one walk per word. Only
// with intersection clusters, whose exact marks depend on the order in
// which a cluster's members are visited, is each word walked by itself.
#include "search/engine/incremental.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/core.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/engine/engine_kernels.h"
#include "search/engine/field_rules.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// ---- the sets of one word or field ----------------------------------------
//
// Each kind of field gives the walk the same operations: read and write its
// value in a node row, the down-pass and up-pass rules, and where its value
// lies in a cluster row (cell and bits).

// A word of 2-, 4- or 8-bit fields, bit-parallel.
template <int W>
struct PackedWord {
  int cell;
  uint32_t get(const uint32_t* row) const { return row[cell]; }
  void put(uint32_t* row, uint32_t v) const { row[cell] = v; }
  void down(uint32_t l, uint32_t r, uint32_t& d, uint32_t& u) const { field_rules::down_word<W>(l, r, d, u); }
  uint32_t up_internal(uint32_t a, uint32_t d, uint32_t u, uint32_t& b) const {
    return field_rules::up_word_internal<W>(a, d, u, b);
  }
  uint32_t up_terminal(uint32_t a, uint32_t d) const { return field_rules::up_word_terminal<W>(a, d); }
  uint32_t placed(uint32_t v) const { return v; }
  uint32_t bits() const { return 0xFFFFFFFFu; }
};

// The Fitch rules of one whole field with all bits `all`.
struct WholeField {
  uint32_t all;
  void down(uint32_t l, uint32_t r, uint32_t& d, uint32_t& u) const {
    const uint32_t x = l & r;
    d = x ? x : l | r;
    u = x ? l | r : all;
  }
  uint32_t up_internal(uint32_t a, uint32_t d, uint32_t u, uint32_t& b) const {
    const uint32_t f = (a & ~d) ? d | (a & u) : a;
    b = f | a;
    return f;
  }
  uint32_t up_terminal(uint32_t a, uint32_t d) const { return (a & ~d) ? a | d : a; }
};

// A 16-bit field: slot i of the cells from nc8, two to a cell.
struct Field16 : WholeField {
  int cell, shift;
  explicit Field16(int i) : WholeField{0xFFFFu}, cell(nc8 + i / 2), shift(16 * (i & 1)) {}
  uint32_t get(const uint32_t* row) const { return row[cell] >> shift & 0xFFFFu; }
  void put(uint32_t* row, uint32_t v) const { row[cell] = (row[cell] & ~(0xFFFFu << shift)) | v << shift; }
  uint32_t placed(uint32_t v) const { return v << shift; }
  uint32_t bits() const { return 0xFFFFu << shift; }
};

// A 32-bit field: cell type32shift + i.
struct Field32 : WholeField {
  int cell;
  explicit Field32(int i) : WholeField{0xFFFFFFFFu}, cell(type32shift + i) {}
  uint32_t get(const uint32_t* row) const { return row[cell]; }
  void put(uint32_t* row, uint32_t v) const { row[cell] = v; }
  uint32_t placed(uint32_t v) const { return v; }
  uint32_t bits() const { return 0xFFFFFFFFu; }
};

// ---- the undo log of a clip -----------------------------------------------
//
// While a clip is open, the first write to a row of a node (down-pass,
// final, union or branch row) turns the node's pointer to a copy of the row
// from a pool, and every later write goes to the copy; the rows of the tree
// before the clip stay where they were. Putting the subtree back turns the
// pointers back; anything else copies the rows into place first.

struct UndoLog {
  struct Entry {
    int node, which;
    uint32_t* original;
  };
  bool recording = false;
  // Room for two copies of a row per node. Left unwritten when laid out: a
  // clip turns few rows, and only the pages it writes are ever touched.
  std::unique_ptr<uint32_t[]> pool;
  size_t pool_size = 0;
  std::vector<uint8_t> turned;  // per node: bit k set while row k points into the pool
  std::vector<Entry> entries;

  bool spoiled = false;  // out of room: the rows not turned are written in place
  size_t limit = 0;

  // Row `which` of node v turned to a copy before it is written, the cells
  // from `from` on copied (those before it are about to be written whole);
  // true when the row was turned now. Out of room, the log stops turning
  // rows (those turned stay turned until it closes) and gives nothing back:
  // a large update costs no more copies.
  bool turn(int v, int which, int from = 0) {
    if (spoiled || (turned[v] >> which & 1)) return false;
    if (entries.size() == limit) {
      spoiled = true;
      return false;
    }
    uint32_t*& row = pem[v].row[which];
    uint32_t* copy = pool.get() + entries.size() * static_cast<size_t>(char_cells);
    std::copy(row + from, row + char_cells, copy + from);
    entries.push_back({v, which, row});
    turned[v] |= static_cast<uint8_t>(1u << which);
    row = copy;
    return true;
  }
  // The pointers turned back; with keep the rows as they stand copied into
  // place first. Recording stops.
  void settle(bool keep) {
    for (const Entry& e : entries) {
      uint32_t*& row = pem[e.node].row[e.which];
      if (keep) std::copy_n(row, char_cells, e.original);
      row = e.original;
      turned[e.node] = 0;
    }
    entries.clear();
    recording = false;
    spoiled = false;
  }
};

UndoLog undo_log;

inline void turn_row(int v, int which) {
  if (undo_log.recording) undo_log.turn(v, which);
}

// Row `which` of node v turned before its bit-packed words are all written:
// only the cells after them copied. True when the row was turned now (its
// bit-packed words then hold nothing yet).
inline bool turn_row_blank(int v, int which) { return undo_log.recording && undo_log.turn(v, which, nc8); }

// ---- cluster bookkeeping ----------------------------------------------------

// The branch value b of a node, placed in its cell, ORed into the union row
// of the node's cluster.
void widen_union(NodeCluster& k, int cell, uint32_t b) {
  const uint32_t added = b & ~k.unionrow[cell];
  if (!added) return;
  k.unionrow[cell] |= added;
  k.unionlo = std::min(k.unionlo, cell);
  k.unionhi = std::max(k.unionhi, cell);
  k.refresh = 1;
}

// With intersection clusters: the exact marks of the cell cleared where the
// cluster's rows no longer tell the truth (unless the cell holds only
// missing entries below the cluster), the intersection row narrowed to b,
// then the union row widened. bits: the bits of the cell the field holds.
void narrow_intersection(NodeCluster& k, int cell, uint32_t b, uint32_t bits) {
  const uint32_t inter = k.interrow[cell] & bits, uni = k.unionrow[cell] & bits;
  if (!(k.missmask[cell >> 5] >> (cell & 31) & 1)) {
    if (uni & ~b) k.unionexact[cell] = 0;
    if (b & ~inter) k.interexact[cell] = 0;
  }
  if (inter & ~b) {
    k.interrow[cell] &= b | ~bits;
    k.interlo = std::min(k.interlo, cell);
    k.interhi = std::max(k.interhi, cell);
    k.refresh = 1;
  }
  widen_union(k, cell, b);
}

// ---- the walk of one word or field ----------------------------------------

template <class R>
void add_to_cluster(const R& r, const EditUpdate& e, int node, uint32_t b) {
  NodeCluster& k = clusmat[isinclu[node]];
  if (e.intersections)
    narrow_intersection(k, r.cell, r.placed(b), r.bits());
  else
    widen_union(k, r.cell, r.placed(b));
}

inline uint32_t* row_of(int node, int which) { return pem[node].row[which]; }

// The value v put in the cell of row `which` of node that r names, the row
// turned first.
template <class R>
void put_at(const R& r, int node, int which, uint32_t v) {
  turn_row(node, which);
  r.put(row_of(node, which), v);
}

template <class R>
void redo_sets(const R& r, const EditUpdate& e) {
  const int* anc = search_anc;
  int n = 0;
  if (e.root_start) {
    // Only taxon 0 stays under the root: its branch set is its own set.
    const uint32_t b = r.get(row_of(0, ROW_DOWN));
    put_at(r, 0, ROW_BRANCH, b);
    if (e.clusters) add_to_cluster(r, e, 0, b);
  } else {
    // Up from the edit while the down-pass sets change; l ends at the
    // highest node that changed (the root's child when the root was redone).
    int l = e.start;
    bool root_done = false;
    for (;;) {
      const int p = anc[l];
      uint32_t d, u;
      r.down(r.get(row_of(lef[p], ROW_DOWN)), r.get(row_of(rig[p], ROW_DOWN)), d, u);
      const bool same = d == r.get(row_of(p, ROW_DOWN)) && u == r.get(row_of(p, ROW_UNION));
      if (p == ntax) root_done = true;
      if (same) break;
      put_at(r, p, ROW_DOWN, d);
      put_at(r, p, ROW_UNION, u);
      if (p == ntax) break;
      put_at(r, p, ROW_FINAL, 0);
      l = p;
    }
    reoplist[n++] = l;
    if (root_done) {
      put_at(r, ntax, ROW_FINAL, r.get(row_of(ntax, ROW_DOWN)));
      if (l != 0) reoplist[n++] = 0;
    }
    if (e.start == 0 && e.clipped < 0) reoplist[n++] = sis[0];
  }
  // The clipped subtree is rooted at its own node.
  const int c = e.clipped;
  if (c > ntax) {
    const uint32_t d = r.get(row_of(c, ROW_DOWN));
    if (r.get(row_of(c, ROW_FINAL)) != d) {
      put_at(r, c, ROW_FINAL, d);
      reoplist[n++] = lef[c];
      reoplist[n++] = rig[c];
    }
  } else if (c >= 0 && e.own_branch) {
    const uint32_t d = r.get(row_of(c, ROW_DOWN));
    put_at(r, c, ROW_BRANCH, d);
    if (e.clusters) add_to_cluster(r, e, c, d);
  }
  // Down the list (growing while it is read), final and branch sets from
  // each parent's final set.
  for (int at = 0; at < n; ++at) {
    const int m = reoplist[at];
    const uint32_t a = r.get(row_of(anc[m], ROW_FINAL));
    const uint32_t d = r.get(row_of(m, ROW_DOWN));
    uint32_t b;
    if (m < ntax) {
      b = r.up_terminal(a, d);
    } else {
      const uint32_t f = r.up_internal(a, d, r.get(row_of(m, ROW_UNION)), b);
      if (f != r.get(row_of(m, ROW_FINAL))) {
        put_at(r, m, ROW_FINAL, f);
        reoplist[n++] = lef[m];
        reoplist[n++] = rig[m];
      }
    }
    put_at(r, m, ROW_BRANCH, b);
    if (e.clusters) add_to_cluster(r, e, m, b);
  }
}

// ---- all words of bit-packed fields at once --------------------------------

// The scratch of the walk: per node a mask of the words the node is listed
// for, a mask of the words whose final sets must count as changed (its
// down-pass sets changed) and a flag for a node queued, side by side in one
// block (the walk meets nodes far apart: one cache line each, not three);
// all zero between walks.
struct PackedWalk {
  std::vector<uint64_t> blocks;
  std::vector<uint64_t> active, changed, root;
  std::vector<int> path;
  uint64_t* base = nullptr;  // the first block, on a cache line's start
  int words = 0;             // mask words per node
  int stride = 0;            // 64-bit words per node block: two masks and the flag, to a power of two

  // Grown (zero-filled) when a packing needs more; nothing is allocated
  // while the sizes stay. (All zero between walks, any stride reads zeros.)
  void fit(int nodes, int w) {
    words = w;
    stride = static_cast<int>(std::bit_ceil(static_cast<unsigned>(2 * w + 1)));
    const size_t need = static_cast<size_t>(nodes) * static_cast<size_t>(stride) + 8;
    if (blocks.size() < need) blocks.assign(need, 0);
    const auto at = reinterpret_cast<uintptr_t>(blocks.data());
    base = blocks.data() + (((at + 63) & ~uintptr_t{63}) - at) / sizeof(uint64_t);
    if (active.size() < static_cast<size_t>(w)) {
      active.assign(static_cast<size_t>(w), 0);
      changed.assign(static_cast<size_t>(w), 0);
      root.assign(static_cast<size_t>(w), 0);
    }
    if (path.size() < static_cast<size_t>(nodes)) path.assign(static_cast<size_t>(nodes), 0);
  }
  uint64_t* block_of(int v) { return base + static_cast<size_t>(v) * static_cast<size_t>(stride); }
  uint64_t* listed_of(int v) { return block_of(v); }
  uint64_t* forced_of(int v) { return block_of(v) + words; }
  uint64_t& queued(int v) { return block_of(v)[2 * words]; }
};

PackedWalk packed_walk;

// Every word of the bit-packed cells in mask m.
void all_words(uint64_t* m, int words) {
  std::fill(m, m + words, ~uint64_t{0});
  if (nc8 & 63) m[words - 1] = (uint64_t{1} << (nc8 & 63)) - 1;
}

bool any_word(const uint64_t* m, int words) {
  for (int q = 0; q < words; ++q)
    if (m[q]) return true;
  return false;
}

// The union row of node v's cluster for the kernels; null without clusters.
struct ClusterOf {
  UnionWidening widening;
  NodeCluster* k = nullptr;
  ClusterOf(bool clusters, int v) : widening{nullptr, nullptr, nullptr} {
    if (!clusters) return;
    k = &clusmat[isinclu[v]];
    widening = UnionWidening{k->unionrow, &k->unionlo, &k->unionhi};
  }
  UnionWidening* target() { return k ? &widening : nullptr; }
  // The refresh flag set where a word gained a bit.
  ~ClusterOf() {
    if (k && widening.added) k->refresh = 1;
  }
};

// The branch words of node v named in mask m added to its node cluster.
void widen_cluster_words(int v, const uint64_t* m) {
  ClusterOf k(true, v);
  engine_kernels.widen_union_masked(k.target(), row_of(v, ROW_BRANCH), m);
}

// dst |= src, word mask by word mask.
void or_words(uint64_t* dst, const uint64_t* src, int words) {
  for (int q = 0; q < words; ++q) dst[q] |= src[q];
}

// The walk of redo_sets for all words of bit-packed fields together.
void redo_packed_rows(const EditUpdate& e) {
  const int words = mask_words(nc8);
  packed_walk.fit(hinod, words);
  const EngineKernels& kern = engine_kernels;
  const int* anc = search_anc;
  uint64_t *active = packed_walk.active.data(), *changed = packed_walk.changed.data(), *root = packed_walk.root.data();
  int n = 0;
  auto queue = [&](int v) {
    uint64_t& queued = packed_walk.queued(v);
    if (queued) return;
    queued = 1;
    reoplist[n++] = v;
  };
  if (e.root_start) {
    turn_row_blank(0, ROW_BRANCH);
    std::copy(row_of(0, ROW_DOWN), row_of(0, ROW_DOWN) + nc8, row_of(0, ROW_BRANCH));
    if (e.clusters) {
      all_words(active, words);
      widen_cluster_words(0, active);
    }
  } else {
    // Up from the edit while any word's down-pass sets change. The words
    // that stop at p are listed at l, the node below p; the words that
    // changed at p have their final sets redone, with their children.
    all_words(active, words);
    int l = e.start, np = 0;
    bool root_done = false;
    packed_walk.path[np++] = l;
    for (;;) {
      const int p = anc[l];
      // Rows turned now are not copied (as for the up passes below).
      const uint32_t *d_before = row_of(p, ROW_DOWN), *u_before = row_of(p, ROW_UNION);
      const bool fresh_down = turn_row_blank(p, ROW_DOWN), fresh_union = turn_row_blank(p, ROW_UNION);
      const bool fresh = fresh_down || fresh_union;
      if (fresh)
        kern.down_rows_fresh(row_of(lef[p], ROW_DOWN), row_of(rig[p], ROW_DOWN), d_before, u_before,
                             row_of(p, ROW_DOWN), row_of(p, ROW_UNION), active, changed);
      else
        kern.down_rows_masked(row_of(lef[p], ROW_DOWN), row_of(rig[p], ROW_DOWN), row_of(p, ROW_DOWN),
                              row_of(p, ROW_UNION), active, changed);
      uint64_t* at_l = packed_walk.listed_of(l);
      if (p == ntax) {
        // Every word still walking reached the root.
        root_done = true;
        or_words(at_l, active, words);
        std::copy(active, active + words, root);
        break;
      }
      bool more = false;
      for (int q = 0; q < words; ++q) {
        at_l[q] |= active[q] & ~changed[q];
        active[q] &= changed[q];
        more = more || active[q];
      }
      if (!more) break;
      std::copy(active, active + words, packed_walk.forced_of(p));
      l = p;
      packed_walk.path[np++] = l;
    }
    // The path top down, so that every node comes after its parent.
    while (np > 0) queue(packed_walk.path[--np]);
    if (root_done) {
      turn_row(ntax, ROW_FINAL);
      const uint32_t* d = row_of(ntax, ROW_DOWN);
      uint32_t* f = row_of(ntax, ROW_FINAL);
      for (int q = 0; q < words; ++q)
        for (uint64_t bits = root[q]; bits; bits &= bits - 1) {
          const int w = 64 * q + std::countr_zero(bits);
          f[w] = d[w];
        }
      if (l != 0) {
        or_words(packed_walk.listed_of(0), root, words);
        queue(0);
      }
    }
    if (e.start == 0 && e.clipped < 0) {
      all_words(packed_walk.listed_of(sis[0]), words);
      queue(sis[0]);
    }
  }
  // The clipped subtree is rooted at its own node.
  const int c = e.clipped;
  if (c > ntax) {
    // The final words compared with those before, then all written.
    const uint32_t* before = row_of(c, ROW_FINAL);
    turn_row_blank(c, ROW_FINAL);
    kern.copy_marking_changes(before, row_of(c, ROW_DOWN), row_of(c, ROW_FINAL), changed);
    if (any_word(changed, words)) {
      or_words(packed_walk.listed_of(lef[c]), changed, words);
      or_words(packed_walk.listed_of(rig[c]), changed, words);
      queue(lef[c]);
      queue(rig[c]);
    }
  } else if (c >= 0 && e.own_branch) {
    turn_row_blank(c, ROW_BRANCH);
    std::copy(row_of(c, ROW_DOWN), row_of(c, ROW_DOWN) + nc8, row_of(c, ROW_BRANCH));
    if (e.clusters) {
      all_words(active, words);
      widen_cluster_words(c, active);
    }
  }
  // Down the list (growing while it is read): each node's final and branch
  // sets for the words it is listed for, from its parent's final sets; its
  // children listed for the words whose final sets changed.
  for (int at = 0; at < n; ++at) {
    const int m = reoplist[at];
    const uint64_t* mask = packed_walk.listed_of(m);
    if (!any_word(mask, words)) continue;
    const uint32_t *a = row_of(anc[m], ROW_FINAL), *d = row_of(m, ROW_DOWN);
    ClusterOf cluster(e.clusters, m);
    // A row turned now is not copied: the fresh passes write all its words,
    // those outside the mask as they were (their inputs have not changed),
    // which costs less than copying the row first. Rows written in place
    // or turned before take the masked passes.
    const uint32_t* f_before = row_of(m, ROW_FINAL);
    bool fresh = turn_row_blank(m, ROW_BRANCH);
    if (m > ntax) fresh = turn_row_blank(m, ROW_FINAL) || fresh;
    if (m < ntax) {
      if (fresh)
        kern.up_terminal_fresh(a, d, row_of(m, ROW_BRANCH), mask, cluster.target());
      else
        kern.up_terminal_masked(a, d, row_of(m, ROW_BRANCH), mask, cluster.target());
    } else if (fresh) {
      kern.up_internal_fresh(a, d, row_of(m, ROW_UNION), f_before, row_of(m, ROW_FINAL), row_of(m, ROW_BRANCH), mask,
                             changed, cluster.target());
    } else {
      kern.up_internal_masked(a, d, row_of(m, ROW_UNION), row_of(m, ROW_FINAL), row_of(m, ROW_BRANCH), mask, changed,
                              cluster.target());
    }
    if (m > ntax) {
      const uint64_t* forced = packed_walk.forced_of(m);
      bool push = false;
      for (int q = 0; q < words; ++q) {
        changed[q] = mask[q] & (changed[q] | forced[q]);
        push = push || changed[q];
      }
      if (push) {
        or_words(packed_walk.listed_of(lef[m]), changed, words);
        or_words(packed_walk.listed_of(rig[m]), changed, words);
        queue(lef[m]);
        queue(rig[m]);
      }
    }
  }
  // The scratch back to zeros.
  for (int at = 0; at < n; ++at) {
    const int v = reoplist[at];
    uint64_t* block = packed_walk.block_of(v);
    for (int q = 0; q < packed_walk.stride; ++q) block[q] = 0;
  }
}

// ---- continuous characters ------------------------------------------------

// The final range of a node with down range d (children's span lo..hi for
// an internal node) under its parent's final range a.
uint32_t final_range(uint32_t a, uint32_t d, bool terminal, uint32_t lo, uint32_t hi) {
  if (range_lo(d) <= range_lo(a) && range_hi(a) <= range_hi(d)) return a;
  if (terminal) {
    if (range_hi(d) < range_lo(a)) return make_range(range_hi(d), range_hi(d));
    if (range_hi(a) < range_lo(d)) return make_range(range_lo(d), range_lo(d));
    return make_range(std::min(std::max(range_lo(d), range_lo(a)), range_hi(d)),
                      std::max(range_lo(d), std::min(range_hi(a), range_hi(d))));
  }
  if (hi < range_lo(a)) return make_range(range_hi(d), hi);
  if (lo > range_hi(a)) return make_range(lo, range_lo(d));
  return make_range(std::min(range_hi(d), std::max(lo, range_lo(a))), std::max(range_lo(d), std::min(range_hi(a), hi)));
}

uint32_t down_range(uint32_t l, uint32_t r) {
  if (range_hi(r) < range_lo(l)) return make_range(range_hi(r), range_lo(l));
  if (range_hi(l) < range_lo(r)) return make_range(range_hi(l), range_lo(r));
  return make_range(std::max(range_lo(l), range_lo(r)), std::min(range_hi(l), range_hi(r)));
}

// A branch range outside the span of its cluster's ranges asks for a refresh.
void check_cluster_span(int node, int i, uint32_t b) {
  NodeCluster& k = clusmat[isinclu[node]];
  const uint32_t span = k.contrange[i];
  if (range_lo(b) < range_lo(span) || range_hi(b) > range_hi(span)) k.refresh = 1;
}

// The final marker of a range still to be computed (lower bound 1, upper 0).
constexpr uint32_t RANGE_TO_REDO = 1;

void redo_ranges(int i, const EditUpdate& e) {
  const int* anc = search_anc;
  auto row = [i](int v, int which) -> uint32_t& { return contmat[v].row[which][i]; };
  int n = 0;
  if (e.root_start) {
    row(0, 2) = row(0, 0);
    if (e.clusters) check_cluster_span(0, i, row(0, 2));
  } else {
    // Unlike the sets, a range that does not change ends the walk only at
    // the third such node: the final ranges of the two above the last
    // change depend on the changed ranges below them.
    int l = e.start, unchanged = 0;
    bool root_done = false;
    for (;;) {
      const int p = anc[l];
      const uint32_t d = down_range(row(lef[p], 0), row(rig[p], 0));
      if (p == ntax) root_done = true;
      if (d == row(p, 0)) {
        if (unchanged == 2) break;
        ++unchanged;
      }
      row(p, 0) = d;
      if (p == ntax) break;
      row(p, 1) = RANGE_TO_REDO;
      l = p;
    }
    reoplist[n++] = l;
    if (root_done) {
      row(ntax, 1) = row(ntax, 0);
      if (l != 0) reoplist[n++] = 0;
    }
    if (e.start == 0 && e.clipped < 0) reoplist[n++] = sis[0];
  }
  const int c = e.clipped;
  if (c > ntax) {
    const uint32_t d = row(c, 0);
    row(c, 2) = d;
    if (row(c, 1) != d) {
      row(c, 1) = d;
      reoplist[n++] = lef[c];
      reoplist[n++] = rig[c];
    }
  } else if (c >= 0 && e.own_branch) {
    row(c, 2) = row(c, 0);
    if (e.clusters) check_cluster_span(c, i, row(c, 2));
  }
  for (int at = 0; at < n; ++at) {
    const int m = reoplist[at];
    const uint32_t a = row(anc[m], 1), d = row(m, 0);
    uint32_t f;
    if (m < ntax) {
      f = final_range(a, d, true, 0, 0);
    } else {
      const uint32_t l = row(lef[m], 0), r = row(rig[m], 0);
      f = final_range(a, d, false, std::min(range_lo(l), range_lo(r)), std::max(range_hi(l), range_hi(r)));
      if (f != row(m, 1)) {
        row(m, 1) = f;
        reoplist[n++] = lef[m];
        reoplist[n++] = rig[m];
      }
    }
    const uint32_t b = make_range(std::min(range_lo(f), range_lo(a)), std::max(range_hi(f), range_hi(a)));
    row(m, 2) = b;
    if (e.clusters) check_cluster_span(m, i, b);
  }
}

// ---- the members ------------------------------------------------------------

enum class Clusters { union_rows, none, intersections };

// word_by_word: the bit-packed words walked one by one even without
// intersection clusters.
void reoptimize(int s, int c, Clusters kind, bool word_by_word = false) {
  EditUpdate e;
  e.clipped = c;
  e.start = s;
  e.root_start = s == 0 && c >= 1;
  if (e.root_start) e.start = ntax;
  e.intersections = kind == Clusters::intersections;
  e.clusters = e.intersections || (kind == Clusters::union_rows && tbring);
  e.own_branch = e.intersections || tbring;
  // After an insertion the new internal node must count as changed, even
  // where its new sets happen to equal what its rows held.
  if (s != 0 && c < 0) {
    const int p = search_anc[s];
    if (p > ntax) {
      turn_row(p, ROW_DOWN);
      std::fill(pem[p].row[ROW_DOWN], pem[p].row[ROW_DOWN] + char_cells, 0u);
    }
  }
  // While a clip is priced with intersection clusters, the clipped node's
  // cluster has its only-missing mask cleared.
  std::optional<Keep<uint32_t*>> mask;
  if (e.intersections && c >= 1)
    mask.emplace(clusmat[isinclu[c]].missmask, reinterpret_cast<uint32_t*>(onlymiss_skip_division));
  if (e.intersections || word_by_word)
    field_rules::for_each_group([&]<int W>(int first, int end, int) {
      for (int h = first; h < end; ++h) redo_sets(PackedWord<W>{h}, e);
    });
  else if (nc8 > 0)
    redo_packed_rows(e);
  for (int i = 0; i < nc16; ++i) redo_sets(Field16(i), e);
  for (int i = 0; i < nc32; ++i) redo_sets(Field32(i), e);
  if (e.intersections) return;
  if (ncsan32) reoptimize_sankoff_sets(e);
  for (int i = 0; i < num_cont; ++i) redo_ranges(i, e);
  const EngineKind& links = engine_kind(CharKind::links);
  if (links.units()) links.reoptimize(e.start, c, tbring, search_anc, making_move);
}

}  // namespace

void reoptimize_after_clip(int s, int c) { reoptimize(s, c, Clusters::union_rows); }
void reoptimize_after_move(int x) { reoptimize(x, -1, Clusters::union_rows); }
void reoptimize_after_clip_noclusters(int s, int c) { reoptimize(s, c, Clusters::none); }
void reoptimize_after_move_noclusters(int x) { reoptimize(x, -1, Clusters::none); }
void reoptimize_after_clip_inters(int s, int c) { reoptimize(s, c, Clusters::intersections); }
void reoptimize_word_by_word(int s, int c, bool clusters) {
  reoptimize(s, c, clusters ? Clusters::union_rows : Clusters::none, true);
}

void keep_rows_before_down_pass(int v) {
  for (int which : {ROW_DOWN, ROW_UNION, ROW_FINAL}) turn_row(v, which);
}

void ClipUndo::open() {
  drop();
  if (undo_log.recording) return;
  // The rows of fields kept in node rows only: other kinds keep sets
  // elsewhere, and intersection clusters keep exact marks that turning rows
  // back does not give back.
  if (num_sankoff_chars || num_cont || ands_in_use || engine_kind(CharKind::links).units()) return;
  owner_ = true;
  undo_log.recording = true;
  undo_log.limit = 2 * static_cast<size_t>(hinod);
  const size_t room = undo_log.limit * static_cast<size_t>(char_cells);
  if (undo_log.pool_size < room) {
    undo_log.pool.reset(new uint32_t[room]);
    undo_log.pool_size = room;
  }
  if (undo_log.turned.size() < static_cast<size_t>(hinod)) undo_log.turned.resize(static_cast<size_t>(hinod));
}

void close_clip_undo() {
  if (undo_log.recording) undo_log.settle(true);
}

bool ClipUndo::restore() {
  if (!owner_) return false;
  owner_ = false;
  // A log closed by a writer outside it, or out of room, gives nothing back.
  const bool usable = undo_log.recording && !undo_log.spoiled;
  undo_log.settle(!usable);
  return usable;
}

void ClipUndo::drop() {
  if (!owner_) return;
  owner_ = false;
  undo_log.settle(true);
}
