// Largest sets of mutually compatible binary characters (`kleex`): the
// characters' splits of the active taxa are merged into weighted unique
// splits, the heaviest cliques found by branch and bound, and each turned
// into a tree of the tree buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "trees/trees.h"  // the clique trees go into the tree buffer

// Depth of the running calls of CliqueSearch::branch, 0 outside a search. It decides which level
// reports progress, and kleexcom zeroes it before each search because an error raised inside a
// nested call skips the decrements.
int mylev = 0;

namespace {
constexpr int LANDMARK = 16;  // the data type of landmark configurations
}  // namespace

namespace {

// State of one branch and bound search. While branch runs, members holds the splits chosen so far,
// pairwise compatible, and current their summed weight; best is the weight to reach, and saved
// holds the cliques found with exactly that weight.
struct CliqueSearch {
  int ntax = 0, words = 0, count = 0;  // taxa, words per split, unique splits
  std::vector<uint64_t> bits;          // count splits of words words
  std::vector<int> weight, size;
  std::vector<unsigned char> compatible;  // count x count
  int best = 0, current = 0;
  std::vector<int> members;
  std::vector<std::vector<int>> saved;  // newest last
  std::vector<int> stack;

  const uint64_t* split(int s) const { return bits.data() + static_cast<size_t>(s) * static_cast<size_t>(words); }
  bool compat(int a, int b) const {
    return compatible[static_cast<size_t>(a) * static_cast<size_t>(count) + static_cast<size_t>(b)] != 0;
  }

  // A heavier clique discards those saved before it, while an equal one joins them, so all of
  // saved has weight best.
  void complete() {
    if (current > best) {
      best = current;
      saved.clear();
    }
    if (current >= best) saved.push_back(members);
  }

  // Extends members with the n candidates at stack[list], each compatible with all members; n must
  // be at least 1, and remaining must be their summed weight. The pivot, the last candidate, is
  // tried first, then only candidates incompatible with it: a clique made solely of splits
  // compatible with the pivot could take the pivot too and be heavier. Nested calls put their
  // candidates right after this list.
  void branch(size_t list, int n, int remaining) {
    const size_t next = list + static_cast<size_t>(n);
    // The stack is never resized during the search, so the pointers l and out stay valid across
    // the recursion.
    if (next + static_cast<size_t>(n) > stack.size()) errmsg("setstack overflow");
    int* l = stack.data() + list;
    int* out = stack.data() + next;
    const int pivot = l[n - 1];
    ++mylev;
    int c = pivot, pos = n - 1, open = n - 1;
    for (;;) {
      if (mylev == 2) dildit(n - open, n, "Finding cliques");
      members.push_back(c);
      current += weight[static_cast<size_t>(c)];
      remaining -= weight[static_cast<size_t>(c)];
      int h = remaining, m = 0;
      bool alive = true;
      for (int i = 0; i < open; ++i) {
        const int x = l[i];
        if (compat(c, x)) {
          // The bound h starts as the weight of the open candidates and loses each incompatible
          // one. With best 10, current 6 and h down to 3, at most 9 can be reached and the choice
          // is dropped; h of 4 goes on, because the test is strict and ties are wanted.
          out[m++] = x;
        } else if ((h -= weight[static_cast<size_t>(x)]) < best - current) {
          alive = false;
          break;
        }
      }
      if (alive) {
        if (m)
          branch(next, m, h);
        else
          complete();
      }
      members.pop_back();
      current -= weight[static_cast<size_t>(c)];
      int i = std::min(pos, open) - 1;
      while (i >= 0 && compat(pivot, l[i])) --i;
      if (i < 0) break;
      c = l[i];
      // The tried candidate leaves the open part for good, so no later choice at this level meets
      // it again. The entry moved into its place was already passed over as compatible with the
      // pivot, so the scan can go on below i.
      l[i] = l[open - 1];
      --open;
      pos = i;
    }
    if (mylev == 1) erdil();
    --mylev;
  }
};

}  // namespace

// Numbers the active taxa without gaps: waglist maps position to taxon and htulist maps back, with
// -1 for inactive taxa. With nt 6 and taxon 2 inactive, waglist starts 0 1 3 4 5, htulist[3] is 2,
// and node 6 follows at position 5.
int fill_backpack() {
  int ntax = 0;
  for (int t = 0; t < nt; ++t) {
    htulist[t] = -1;
    if (taxact[t]) {
      waglist[ntax] = t;
      htulist[t] = ntax++;
    }
  }
  if (ntax < nt)
    for (int v = nt; v < nodz; ++v) waglist[ntax + v - nt] = v;
  return ntax;
}

// Returns only when value lies between least and most, both included; a negative value gets a
// message of its own.
void gtcount(int value, const char* what, int least, int most) {
  if (value < 0) myerr("Expected number of %s", what);
  if (value < least) myerr("%d is too few %s -- at least %d required", value, what, least);
  if (value > most) myerr("%d is too many %s -- at most %d allowed", value, what, most);
}

void kleexcom() {
  nodaterror("finding cliques");
  if (trees_in_mem) warnem("Existing memory trees will be replaced by clique trees");
  on_characters_changed.run();
  // Inactive characters are tested as well, so a single continuous or landmark character stops the
  // command.
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].continuous || charcodes[c].datatype == LANDMARK)
      errmsg("Cannot do cliques for continuous/landmark data");
  std::vector<int> chars;
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active) chars.push_back(c);
  const int clnc = static_cast<int>(chars.size());
  gtcount(clnc, "active characters", 2, 10240);
  CliqueSearch s;
  s.ntax = fill_backpack();
  gtcount(s.ntax, "active taxa", 4, 1024);
  myp("Calculating clique(s) for %i taxa and %i active chars.", s.ntax, clnc);
  newln();
  const int ntax = s.ntax;
  s.words = (ntax + 63) / 64;
  // Covers the bits in use in the last word: 70 taxa take two words and the mask keeps 6 bits. A
  // multiple of 64 needs the full mask, since the shift would give 0.
  const uint64_t last_mask = ntax % 64 ? (uint64_t{1} << (ntax % 64)) - 1 : ~uint64_t{0};

  // The splits of the characters, the state-1 side as read.
  std::vector<uint64_t> all(static_cast<size_t>(clnc) * static_cast<size_t>(s.words), 0);
  for (int p = 0; p < ntax; ++p) {
    const int t = waglist[p];
    for (int k = 0; k < clnc; ++k) {
      const uint32_t cell = matrix_cell(t, chars[static_cast<size_t>(k)]);
      // A cell has one bit per state, so this is non-zero when two or more are set, as in 3 & 2.
      // An empty cell passes here and ends at the bad state message below.
      if (cell & (cell - 1)) errmsg("Sorry, cliques can be done only for data with no missing entries");
      if (cell == 2u)
        all[static_cast<size_t>(k) * static_cast<size_t>(s.words) + static_cast<size_t>(p / 64)] |= uint64_t{1}
                                                                                                    << (p % 64);
      else if (cell != 1u)
        myerr("Bad state for %s (taxon %i), position %i", taxname[t], t, chars[static_cast<size_t>(k)]);
    }
  }

  // Unique informative splits, each stored as its smaller side (of two halves, the one without taxon 0).
  const int half = ntax / 2;
  for (int k = 0; k < clnc; ++k) {
    uint64_t* b = all.data() + static_cast<size_t>(k) * static_cast<size_t>(s.words);
    int n = 0;
    for (int w = 0; w < s.words; ++w) n += __builtin_popcountll(b[w]);
    // A split with fewer than two taxa on one side says nothing about grouping and is left out.
    if (n < 2 || n > ntax - 2) continue;
    if (n > half || (n == half && (b[0] & 1u))) {
      for (int w = 0; w < s.words; ++w) b[w] = ~b[w];
      // Inverting also sets the unused high bits of the last word; they must be cleared, or memcmp
      // would see differences that are no taxa.
      b[s.words - 1] &= last_mask;
      n = ntax - n;
    }
    int found = -1;
    for (int u = 0; u < s.count && found < 0; ++u)
      if (s.size[static_cast<size_t>(u)] == n &&
          std::memcmp(s.split(u), b, static_cast<size_t>(s.words) * sizeof(uint64_t)) == 0)
        found = u;
    if (found >= 0) {
      ++s.weight[static_cast<size_t>(found)];
      continue;
    }
    s.bits.insert(s.bits.end(), b, b + s.words);
    s.weight.push_back(1);
    s.size.push_back(n);
    ++s.count;
  }

  const int S = s.count;
  s.compatible.assign(static_cast<size_t>(S) * static_cast<size_t>(S), 1);
  for (int a = 0; a < S; ++a) {
    dildit(a, S, "Compatibilities");
    for (int b = a + 1; b < S; ++b) {
      uint64_t both = 0, a_only = 0, b_only = 0;
      const uint64_t *x = s.split(a), *y = s.split(b);
      for (int w = 0; w < s.words; ++w) {
        both |= x[w] & y[w];
        a_only |= x[w] & ~y[w];
        b_only |= y[w] & ~x[w];
      }
      // Two groups fit on one tree when they are nested or disjoint: {1,2} goes with {1,2,3} but
      // not with {2,3}. Taxa in neither group need no test, as overlapping stored sides leave at
      // least one taxon outside both.
      const unsigned char ok = both && a_only && b_only ? 0 : 1;
      s.compatible[static_cast<size_t>(a) * static_cast<size_t>(S) + static_cast<size_t>(b)] = ok;
      s.compatible[static_cast<size_t>(b) * static_cast<size_t>(S) + static_cast<size_t>(a)] = ok;
    }
  }
  erdil();

  std::vector<std::vector<int>> cliques;
  if (S > 0) {
    // Candidates by decreasing bound (own weight and that of the splits compatible with it).
    std::vector<int> bound(static_cast<size_t>(S), 0), order(static_cast<size_t>(S));
    int total = 0;
    for (int a = 0; a < S; ++a) {
      order[static_cast<size_t>(a)] = a;
      total += s.weight[static_cast<size_t>(a)];
      for (int b = 0; b < S; ++b)
        if (s.compat(a, b)) bound[static_cast<size_t>(a)] += s.weight[static_cast<size_t>(b)];
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return bound[static_cast<size_t>(a)] > bound[static_cast<size_t>(b)]; });
    // A greedy clique gives the first bound.
    std::vector<int> open = order;
    // Only the weight is kept, not the clique itself; the search keeps ties, so it still finds a
    // clique at least this heavy.
    while (!open.empty()) {
      const int x = open.front();
      s.best += s.weight[static_cast<size_t>(x)];
      std::vector<int> rest;
      for (size_t i = 1; i < open.size(); ++i)
        if (s.compat(x, open[i])) rest.push_back(open[i]);
      open = rest;
    }
    s.stack.assign(static_cast<size_t>(std::min(S, ntax) + 4) * static_cast<size_t>(S + 4), 0);
    std::copy(order.begin(), order.end(), s.stack.begin());
    mylev = 0;
    s.branch(0, S, total);
    cliques = s.saved;
  } else {
    cliques.emplace_back();  // no informative character: one tree with every taxon on the root
  }

  // The trees, newest clique first.
  set_trees_in_mem(0);
  for (size_t q = cliques.size(); q-- > 0 && trees_in_mem < maxtrees;) {
    dildit(static_cast<long long>(cliques.size() - q), static_cast<long long>(cliques.size()), "Creating trees");
    std::vector<int> m = cliques[q];
    // Larger groups come first, so a group always stands before those nested in it and gets the
    // higher node number. With nt 10 and two groups, the larger is node 12, the smaller 11, and
    // tree[nt] is 13, one past the last node used.
    std::stable_sort(m.begin(), m.end(),
                     [&](int a, int b) { return s.size[static_cast<size_t>(a)] > s.size[static_cast<size_t>(b)]; });
    const int G = static_cast<int>(m.size());
    std::vector<int> tree(static_cast<size_t>(nodz), 0);
    tree[static_cast<size_t>(nt)] = nt + G + 1;
    auto node = [&](int k) { return nt + G - k; };
    // Each taxon climbs from its smallest group to its largest, setting ancestors on the way. Zero
    // means no ancestor yet; on meeting a node that has one, the climb stops, since an earlier
    // taxon already linked the rest of the path to the root.
    for (int p = 0; p < ntax; ++p) {
      int cur = waglist[p];
      bool stopped = false;
      for (int k = G - 1; k >= 0 && !stopped; --k) {
        const uint64_t* b = s.split(m[static_cast<size_t>(k)]);
        if (!(b[p / 64] >> (p % 64) & 1u)) continue;
        tree[static_cast<size_t>(cur)] = node(k);
        if (tree[static_cast<size_t>(node(k))]) stopped = true;
        cur = node(k);
      }
      if (!stopped) tree[static_cast<size_t>(cur)] = nt;
    }
    // The sides of the splits were chosen without regard to the outgroup, so the rooting is
    // settled only here.
    if (taxact[outgroup] && tree[static_cast<size_t>(outgroup)]) reroot(tree.data(), outgroup, nt);
    // Must come before the copy, which goes to the last slot counted by trees_in_mem.
    trinc(nullptr, 0);
    std::copy(tree.begin(), tree.end(), mem_tree[trees_in_mem - 1]);
  }
  erdil();
  assigntgroups("Cliques", 0, trees_in_mem);
  myp("Saved %i clique trees", trees_in_mem);
  // When maxtrees ends the loop early, the cliques left out are those found first.
  if (trees_in_mem < static_cast<int>(cliques.size())) myp(" (overflow)");
  newln();
}
