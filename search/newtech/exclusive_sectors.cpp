// Exclusive sectorial search: the whole tree divided into non-overlapping
// sectors of about even size that together cover it, each analysed in turn,
// in rounds whose number of sectors moves from a first to a last value.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/frame/frame.h"
#include "search/newtech/sector_search.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

namespace {

constexpr int MAX_SECTORS = MAX_XSS_DIVISIONS;

int sister_of(int x) {
  const int p = anx[x];
  return lef[p] == x ? rig[p] : lef[p];
}

// The number of sectors and the size window of a round.
struct Window {
  int N, S, lo, hi, max;
};

Window size_window() {
  int N = serial_xss_numchunks;
  if (serial_xss_use_even_sizes) {
    if (N == 64 && xss_addroot) N = 63;
    if (N < 2) errmsg("Tree must be divided in at least 2 chunks");
    if (N > MAX_SECTORS) errmsg("Can't divide in more than", MAX_SECTORS, "parts");
  } else {
    int w = std::max(N / 10, 1);
    if (N == 64) {
      w = 6;
      if (xss_addroot) N = 63;
    }
    const int unclamped = (std::rand() & 1) ? N + w : N - w;
    N = std::clamp(unclamped, 2, xss_addroot ? 63 : 64);
    if (ntax / N < 10 && unclamped > 2)
      while (ntax / N < 10 && N > 2) --N;
  }
  const int S = ntax / N;
  if (S < 10) errmsg("Can't divide tree in chunks of less than 10 nodes");
  int hi, lo;
  if (serial_xss_use_even_sizes) {
    hi = S * 110 / 100;
    lo = S * 90 / 100;
  } else {
    hi = S * (100 + std::rand() % 63) / 100;
    if (hi <= 20) {
      lo = hi * 8 / 10;
    } else {
      lo = S * (75 + std::rand() % 25) / 100;
      while (hi - lo <= 9) {
        const int was_hi = hi, was_lo = lo;
        if (hi < ntax / 2) ++hi;
        if (lo > 10) --lo;
        if (hi == was_hi && lo == was_lo) break;
      }
    }
  }
  return {N, S, lo, hi, std::min(hi, ntax / 2)};
}

// Grows sector i from its base and cuts it below max; its count.
int grow_sector(ExclusivePartition& p, int i, int base, int& lo, int max) {
  const uint64_t bit = uint64_t{1} << i;
  int q = 0, count = 1;
  p.queue[q++] = base;
  for (int k = 0; k < q; ++k) {
    const int x = p.queue[k];
    const bool other = p.marks[x] & ~bit;
    p.marks[x] |= bit;
    if (x < ntax || other) {
      ++count;
      continue;
    }
    p.queue[q++] = lef[x];
    p.queue[q++] = rig[x];
  }
  // The nodes entered carry this sector's bit alone, and so do their
  // children unless the node was cut (it then stays as one terminal).
  const auto entered = [&](int x) { return x >= ntax && p.marks[x] == bit && (p.marks[lef[x]] & bit); };
  while (count >= max) {
    bool cut = false;
    q = 0;
    p.queue[q++] = base;
    for (int k = 0; k < q && count >= max; ++k) {
      const int x = p.queue[k];
      if (!entered(x)) continue;
      if (x == base || count + 1 - p.htulist[x] < lo) {
        int a = lef[x], b = rig[x];
        if (std::rand() & 1) std::swap(a, b);
        p.queue[q++] = a;
        p.queue[q++] = b;
        continue;
      }
      // x stays as one terminal of the sector.
      const int from = q;
      p.queue[q++] = lef[x];
      p.queue[q++] = rig[x];
      for (int d = from; d < q; ++d) {
        const int y = p.queue[d];
        if (!(p.marks[y] & bit)) continue;
        p.marks[y] &= ~bit;
        if (y >= ntax && !(p.marks[y])) {
          p.queue[q++] = lef[y];
          p.queue[q++] = rig[y];
        }
      }
      q = from;
      count = count + 1 - p.htulist[x];
      cut = true;
    }
    // The lower bound gives way after a pass that left the sector at or above
    // it, and after a pass that could cut nothing (the bound may lie above
    // the cut threshold): each such pass lowers it, until nothing is left to
    // cut even without one.
    if (count >= lo || !cut) lo = lo * 90 / 100;
    if (!cut && lo == 0) break;
  }
  for (int a = anx[base]; base != 0 && a != ntax; a = anx[a]) p.htulist[a] -= p.htulist[base];
  return count;
}

}  // namespace

void lay_out_partition(ExclusivePartition& p, ArenaMark& arena) {
  p.marks = arena.take<uint64_t>(hinod);
  p.ladd = arena.take<int>(hinod);
  p.htulist = arena.take<int>(hinod);
  p.queue = arena.take<int>(4 * hinod);
  p.sectors = 0;
}

void divide_exclusive(ExclusivePartition& p, int N, int S, int& lo, int max, const int* order) {
  std::fill(p.marks, p.marks + hinod, 0);
  binmksis(anx);
  clade_terminal_counts(p.ladd);
  std::copy(p.ladd, p.ladd + hinod, p.htulist);
  const int internal = hinod - ntax;
  for (int i = 0; i < N; ++i) {
    // The unmarked internal node whose remaining clade is closest to S; the
    // first found wins a tie.
    int base = 0, best = 0;
    for (int k = 0; k < internal; ++k) {
      const int v = ntax + (order ? order[internal - 1 - k] : k);
      if (p.marks[v]) continue;
      const int d = std::abs(p.htulist[v] - S);
      if (!base || d < best) {
        base = v;
        best = d;
      }
    }
    p.base[i] = base;
    p.count[i] = grow_sector(p, i, base, lo, max);
  }
  p.sectors = N;
  if (xss_addroot) {
    const int base = lef[ntax] == 0 ? rig[ntax] : lef[ntax];
    const int count = grow_sector(p, N, base, lo, max);
    if (count <= 5) {
      const uint64_t bit = uint64_t{1} << N;
      for (int v = 0; v < hinod; ++v) p.marks[v] &= ~bit;
    } else {
      p.base[N] = base;
      p.count[N] = count;
      ++p.sectors;
    }
  }
}
double effect_serial_xss(int user, int* tree, int global) {
  sector_state.did_serial_changes = 0;
  Window w = size_window();
  if (tree != anx) schgettree(tree);
  double score = schoptimize(anx, 1);
  if (user && !ss_recurse_level) grand_overall_bestscore = score;
  if (tree != anx) std::copy(anx, anx + hinod, tree);

  ArenaMark arena;
  ExclusivePartition p;
  lay_out_partition(p, arena);
  binmksis(anx);
  const int internal = hinod - ntax;
  int* order = arena.take<int>(internal);
  {
    const Keep<int> seed = keep_ranseed(-1);
    randomlist(internal, order, -1, nullptr);
  }
  divide_exclusive(p, w.N, w.S, w.lo, w.max, order);
  w.N = p.sectors;

  // The analysis of the sectors, in order.
  ramwasat = lomark();
  int accepted = 0, recorded = -1;
  uint64_t recorded_mark = 0;
  std::vector<uint64_t> kept_marks;
  for (int l = 0; l < w.N; ++l) {
    if (p.count[l] >= ntax / 2) continue;
    binmksis(anx);
    if (recorded >= 0) p.marks[sister_of(recorded)] = recorded_mark;
    int R = 0, count = 0;
    const int n = list_exclusive_sector(p, l, &R, &count);
    ++count;  // the rest of the tree
    recorded = sister_of(R);
    recorded_mark = p.marks[recorded];
    if (count <= 4) continue;
    for (bool changed = true; count > ntax / 2 && changed;) {
      changed = false;
      for (int k = 1; k < n && count > ntax / 2; ++k) {
        const int x = waglist[k];
        if (deslist[x] != 2 || x == R) continue;
        const int s = sister_of(x), up = anx[x];
        if (deslist[s] != 2 || deslist[up] != 0) continue;
        deslist[up] = 2;
        deslist[x] = deslist[s] = 0;
        --count;
        changed = true;
      }
    }
    sector_state.expected_ntax = count;
    sector_user_insts = user;
    if (!make_small_matrix(R, n)) {
      loset(ramwasat);  // a refused sector leaves nothing behind
      continue;
    }
    // A sector analysed by user instructions becomes the data set for a
    // while, in the memory where the partition's marks lie: they are kept
    // aside and put back.
    if (user) kept_marks.assign(p.marks, p.marks + hinod);
    const int r = analyze_prepared_sector(9, user, 1, &score);
    if (user) std::copy(kept_marks.begin(), kept_marks.end(), p.marks);
    if (r < 0) {
      if (tree != anx) std::copy(anx, anx + hinod, tree);
      return score;
    }
    if (r == 1) {
      sector_state.did_serial_changes = 1;
      if (anx[below_was] != zert_to) std::swap(p.marks[below_was], p.marks[last_sector_base]);
      ++accepted;
    }
  }
  if (accepted && !userstop && global) {
    curalg = 2;
    score = tbrswap(anx, 0, 0);
    curalg = xcuralgtype + 3;
  }
  if (tree != anx) std::copy(anx, anx + hinod, tree);
  return score;
}

double serial_xss(int* tree) {
  if (ntax < 10) return schoptimize(tree, 1);
  const int user = use_user_ss_insts;
  Keep<int> user_insts(use_user_ss_insts);
  if (serial_xss_numrounds < 1 || userstop) return schoptimize(tree, 1);
  double x = serial_xss_chunkbeg + 0.5;
  const double step = static_cast<double>(serial_xss_chunkend - serial_xss_chunkbeg) / serial_xss_numrounds;
  int changed_rounds = 0;
  double score = 0;
  for (int r = 0;; ++r) {
    sector_state.serial_xss_numchunks = static_cast<int>(x);
    x += step;
    const bool may = ssglobaltbr || ss_large_globaltbr;
    const bool last = r == serial_xss_numrounds - 1;
    const bool global = may && (last || (changed_rounds && changed_rounds % serial_xss_tbr_freq == 0));
    score = effect_serial_xss(user, tree, global);
    changed_rounds += did_serial_changes;
    if (!(r + 1 < serial_xss_numrounds) || userstop) break;
  }
  return score;
}

int list_exclusive_sector(const ExclusivePartition& p, int i, int* base, int* terminals) {
  const uint64_t bit = uint64_t{1} << i;
  int R = p.base[i];
  if (R == ntax) R = sister_of(0);
  int n = 0;
  *terminals = 0;
  waglist[n++] = R;
  for (int k = 0; k < n; ++k) {
    const int x = waglist[k];
    deslist[x] = 0;
    if (x >= ntax && (p.marks[lef[x]] & bit)) {
      waglist[n++] = lef[x];
      waglist[n++] = rig[x];
    } else {
      deslist[x] = 2;
      ++*terminals;
    }
  }
  deslist[R] = 2;
  *base = R;
  return n;
}
