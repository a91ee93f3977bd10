// One perturbation of the fixed-pivot search: the tree cut into large
// exclusive chunks, each chunk turned into a small data set whose internal
// terminals carry the sets of a descendant and whose outside terminal
// carries the sets of a node found by a short random walk, each small data
// set analysed by Wagner trees, TBR and fusing, and the best resolution put
// back into the tree.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/frame/frame.h"
#include "search/newtech/fuse.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector.h"
#include "search/newtech/xmult.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

namespace {

constexpr int MAX_CHUNKS = 32;
constexpr int SCRATCH_TREES = 8;

int sister_of(int x) {
  const int p = anx[x];
  return lef[p] == x ? rig[p] : lef[p];
}

// The number of chunks and the bounds of their sizes in sector terminals.
struct ChunkSizes {
  int count, target, lo, hi;
};

ChunkSizes chunk_sizes() {
  const int k = std::clamp(ntax / pf_chunksize - 2 + std::rand() % 5, 3, MAX_CHUNKS);
  const int c = ntax / k;
  if (c < 10) errmsg("Can't divide tree in chunks of less than 10 nodes");
  int hi = (105 + std::rand() % 35) * c / 100;
  int lo = (65 + std::rand() % 30) * c / 100;
  while (hi - lo < 10) {
    const int was_hi = hi, was_lo = lo;
    if (hi < ntax / 2) ++hi;
    if (lo > 10) --lo;
    if (hi == was_hi && lo == was_lo) break;
  }
  return {k, c, lo, std::min(hi, ntax / 2)};
}

// The working data of the division into chunks: per node its terminals
// not yet given to a chunk, the sector terminals below it within the chunk
// being built, and a queue.
struct Division {
  int* remaining;
  int* terminals;
  int* queue;
};

// A node of chunk bit is one of its terminals: a taxon, or a node whose
// children are not in the chunk (a node of an earlier chunk, or one cut
// off while shrinking).
bool chunk_terminal(int x, uint32_t bit) { return x < ntax || !(static_cast<uint32_t>(nodzx32bits[lef[x]]) & bit); }

// Grows chunk bit from base over every node below it down to the taxa and
// the nodes of earlier chunks; the number of its sector terminals.
int grow_chunk(Division& d, int base, uint32_t bit) {
  int n = 0, count = 0;
  d.queue[n++] = base;
  for (int at = 0; at < n; ++at) {
    const int x = d.queue[at];
    const bool earlier = nodzx32bits[x] != 0;
    nodzx32bits[x] = static_cast<int>(static_cast<uint32_t>(nodzx32bits[x]) | bit);
    if (x != base && (x < ntax || earlier)) {
      ++count;
      continue;
    }
    d.queue[n++] = lef[x];
    d.queue[n++] = rig[x];
  }
  for (int at = n - 1; at >= 0; --at) {
    const int x = d.queue[at];
    d.terminals[x] = x != base && chunk_terminal(x, bit) ? 1 : d.terminals[lef[x]] + d.terminals[rig[x]];
  }
  return count;
}

// Makes x a single terminal of chunk bit: its descendants leave the chunk.
void cut_chunk_at(Division& d, int x, int base, uint32_t bit) {
  int n = 0;
  d.queue[n++] = lef[x];
  d.queue[n++] = rig[x];
  for (int at = 0; at < n; ++at) {
    const int y = d.queue[at];
    if (!(static_cast<uint32_t>(nodzx32bits[y]) & bit)) continue;
    const bool opened = !chunk_terminal(y, bit);
    nodzx32bits[y] = static_cast<int>(static_cast<uint32_t>(nodzx32bits[y]) & ~bit);
    if (opened) {
      d.queue[n++] = lef[y];
      d.queue[n++] = rig[y];
    }
  }
  const int removed = d.terminals[x] - 1;
  for (int a = anx[x];; a = anx[a]) {
    d.terminals[a] -= removed;
    if (a == base) break;
  }
  d.terminals[x] = 1;
}

// Shrinks chunk bit until it has fewer than hi sector terminals: walking
// down from the base, children in random order, every node whose cut keeps
// at least lo terminals is cut; when a walk leaves the chunk too large, lo
// goes down to 75 percent.
void shrink_chunk(Division& d, int base, uint32_t bit, int count, int lo, int hi) {
  while (count >= hi) {
    bool cut = false;
    int n = 0;
    d.queue[n++] = base;
    for (int at = 0; at < n && count >= hi; ++at) {
      const int x = d.queue[at];
      if (x != base && chunk_terminal(x, bit)) continue;
      if (x != base && count - d.terminals[x] + 1 >= lo) {
        count -= d.terminals[x] - 1;
        cut_chunk_at(d, x, base, bit);
        cut = true;
        continue;
      }
      int a = lef[x], b = rig[x];
      if (std::rand() & 1) std::swap(a, b);
      d.queue[n++] = a;
      d.queue[n++] = b;
    }
    if (count < hi) break;
    if (!cut && lo == 0) break;
    lo = lo * 75 / 100;
  }
}

// Divides the working tree into chunks; the bases of the chunks (0 when
// no node was left to start one).
int divide_in_chunks(const ChunkSizes& z, int* bases) {
  ArenaMark arena;
  Division d{arena.take<int>(hinod), arena.take<int>(hinod), arena.take<int>(2 * hinod)};
  std::fill(d.remaining, d.remaining + hinod, 0);
  std::fill(d.terminals, d.terminals + hinod, 0);
  std::fill(nodzx32bits, nodzx32bits + hinod, 0);
  for (int t = 0; t < ntax; ++t)
    for (int v = t;; v = anx[v]) {
      ++d.remaining[v];
      if (v == ntax) break;
    }
  for (int k = 0; k < z.count; ++k) {
    int base = 0, distance = 0;
    for (int v = ntax + 1; v < hinod; ++v) {
      if (nodzx32bits[v]) continue;
      const int e = std::abs(d.remaining[v] - z.target);
      if (!base || e < distance) {
        base = v;
        distance = e;
      }
    }
    bases[k] = base;
    if (!base) continue;
    const uint32_t bit = uint32_t{1} << k;
    const int count = grow_chunk(d, base, bit);
    shrink_chunk(d, base, bit, count, z.lo, z.hi);
    for (int a = anx[base];; a = anx[a]) {
      d.remaining[a] -= d.remaining[base];
      if (a == ntax) break;
    }
  }
  return z.count;
}

// Lists chunk bit from its base for the sector code: waglist breadth-first,
// deslist 2 for its terminals and the base; the number of nodes listed. The
// count of sector terminals (the outside one included) goes into expected_ntax.
int list_chunk(int base, uint32_t bit) {
  int n = 0, count = 1;
  waglist[n++] = base;
  for (int at = 0; at < n; ++at) {
    const int x = waglist[at];
    deslist[x] = 0;
    if (x == base || !chunk_terminal(x, bit)) {
      waglist[n++] = lef[x];
      waglist[n++] = rig[x];
    } else {
      deslist[x] = 2;
      ++count;
    }
  }
  deslist[base] = 2;
  sector_state.expected_ntax = count;
  return n;
}

// The analysis of a chunk's small data set: three Wagner trees with TBR and
// the chunk's own resolution, fused; the best of them becomes the sector's tree.
void analyse_chunk(int** scratch) {
  // The small data set's scores are no scores of the whole tree: no
  // status line shows them (interruptions are still polled).
  Keep<int> quiet(search_settings.xreports, 0);
  const double s0 = schoptimize(sectree, 1);
  double scores[SCRATCH_TREES];
  int made = 1;
  for (int i = 1; i <= 3 && !userstop; ++i) {
    wagner(anx, std::rand());
    if (userstop) break;
    scores[i] = tbrswap(anx, 0, 0);
    std::copy(anx, anx + hinod, scratch[i]);
    ++made;
  }
  if (userstop) return;
  std::copy(sectree, sectree + hinod, scratch[0]);
  scores[0] = std::min(s0, 1e12);
  int count = made;
  {
    Keep<int> no_reseed(sector_state.skip_seed_nit, 1), no_records(treechkshift, -1);
    dofuse(&count, scratch, 3, 0);
  }
  for (int i = made; i < count; ++i) scores[i] = schoptimize(scratch[i], 1);
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (scores[i] < scores[best]) best = i;
  if (best) std::copy(scratch[best], scratch[best] + hinod, sectree);
}

}  // namespace

void pinon_fijo_terminal_states(int terminals) {
  const int base = sectonod[0];
  ArenaMark arena;
  int* list = arena.take<int>(hinod);
  int* marks = arena.take<int>(hinod);
  // An internal terminal takes the sets of a node of its clade, listed
  // breadth-first: a small constant favours the node itself, a large one
  // deeper nodes.
  for (int i = 1; i < terminals; ++i) {
    const int v = sectonod[i];
    if (v < ntax) continue;
    const int listed = marknodz(list, v, 0, marks);
    const int r = std::rand() % 100;
    const double share = ratssconcav / (ratssconcav + r + 1);
    const int at = std::min(static_cast<int>(share * listed), listed - 1);
    if (at > 0) copydownstates(list[at], v);
  }
  // The outside terminal: the sister of the base or of one of its first
  // four ancestors below the root, then a few random steps down.
  const int r = std::rand() % 8;
  int x = base;
  for (int up = r <= 3 ? 0 : r - 3; up > 0 && anx[x] != ntax; --up) x = anx[x];
  x = sister_of(x);
  for (int down = std::rand() % 8 - 3; down > 0 && x > ntax; --down) x = (std::rand() & 1) ? lef[x] : rig[x];
  copydownstates(x, base);
}

int pinon_fijo_make_small_matrix(int base, int count) {
  // The distorted sets are written over the whole tree's rows, which the
  // full preparation computes afresh for every sector; the private buffer
  // would keep them.
  const Keep<int> private_buffer = keep_sector_buffer_allowed(0);
  Keep<int> distorted(sector_state.doing_pinon_fijo, 1);
  return make_small_matrix(base, count);
}

void effect_pinon_fijo(int* p) {
  if (maxtrees - trees_in_mem < SCRATCH_TREES) myerr("Must increase max. trees to %i or more", trees_in_mem + 8);
  int* scratch[SCRATCH_TREES];
  for (int i = 0; i < SCRATCH_TREES; ++i) scratch[i] = mem_tree[trees_in_mem + i];
  const ChunkSizes sizes = chunk_sizes();

  {
    // The whole data packed as for a search, without the trees in memory.
    const Keep<int> stored = keep_trees_in_mem(0);
    const Keep<char> interrupts = keep_breakable(0);
    chk_tree_status();
    schpack();
  }
  schgettree(p);
  schoptimize(anx, 1);
  binmksis(anx);
  int bases[MAX_CHUNKS];
  const int chunks = divide_in_chunks(sizes, bases);

  Keep<char*> mark(ramwasat, lomark());
  for (int k = 0; k < chunks && !userstop; ++k) {
    const int base = bases[k];
    if (!base) continue;
    binmksis(anx);
    const int listed = list_chunk(base, uint32_t{1} << k);
    if (!pinon_fijo_make_small_matrix(base, listed)) {
      loset(ramwasat);
      continue;
    }
    analyse_chunk(scratch);
    restore_full_data_after_sector();
    touch_base_of_sector(nodzx32bits);
    std::copy(anx, anx + hinod, p);
  }
}
