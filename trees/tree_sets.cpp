// Commands on the set of trees in the buffer as a whole: tchoose keeps a
// selection, sort orders the trees, tequal lists identical ones, randtrees
// makes random trees (or a random order), alltrees makes every tree of the
// active taxa. Also the markers of unsupported branches used to condense.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

namespace {

size_t sz(long long n) { return static_cast<size_t>(std::max(n, 0LL)); }

}  // namespace

// ---------------------------------------------------------------------------
// Markers of unsupported branches
// ---------------------------------------------------------------------------

void mark_every_node_supported(int* tree, int* marks, const signed char*) {
  if (!marks) return;
  for (int v = nt; v < tree[nt]; ++v) marks[v] = 1;
}

void mark_unsupported_for_condensing(int* tree, int* marks, const signed char* ignored) {
  tree_store_hooks.mark_supported(tree, marks, ignored);
  for (int v = tree[nt] - 1; v >= nt; --v) marks[v] = 1 - marks[v];
}

void mark_unsupported(int* tree, int* marks) { mark_unsupported_for_condensing(tree, marks, nullptr); }

// ---------------------------------------------------------------------------
// tchoose
// ---------------------------------------------------------------------------

void tchoosecom() {
  if (!trees_in_mem) errmsg("No trees to choose from");
  std::vector<signed char> mask(sz(trees_in_mem), 0);
  const int c = peep();
  if (c == '\\') {
    gtch();
    std::fill(mask.begin(), mask.end() - 1, 1);
  } else if (c == '/') {
    gtch();
    mask.back() = 1;
  } else {
    read_scope(mask.data(), 0, trees_in_mem, "tree", nullptr);
    if (std::none_of(mask.begin(), mask.end(), [](signed char m) { return m > 0; })) return;
  }
  tojoin("Selecting tree(s) ");
  for (int i = 0; i < trees_in_mem; ++i) {
    if (mask[sz(i)] <= 0) continue;
    tojoin(intvert(i));
    tojoin(", ");
  }
  joinem(" \n");
  effect_tree_choice(mask.data());
  spewem(trees_in_mem, "trees selected");
}

// ---------------------------------------------------------------------------
// sort
// ---------------------------------------------------------------------------

namespace {

enum class SortKey { Score, Nodes, Size, Mono };

SortKey read_sort_key() {
  if (peep() != '=') return SortKey::Score;
  gtch();
  if (!std::isalpha(peep())) errmsg("Please, specify \"score\", \"nodes\", \"size\", or \"mono\"");
  rdcmd();
  if (namtrun(cmdname, "score")) return SortKey::Score;
  if (namtrun(cmdname, "nodes")) return SortKey::Nodes;
  if (namtrun(cmdname, "size")) return SortKey::Size;
  if (namtrun(cmdname, "mono")) return SortKey::Mono;
  errmsg("Wrong argument for \"sort = \":", cmdname);
}

}  // namespace

// The trees in order of increasing value, trees of equal value in the
// reverse of their former order, through at most 100 buckets. Each tree's
// bucket is worked out from its value, so that no bucket can be empty of
// width: values that differ by less than the number of buckets (a width
// that rounds to zero) fall in the same or neighbouring buckets.
std::vector<int> bucket_order(const std::vector<double>& value) {
  const int n = static_cast<int>(value.size());
  std::vector<int> order;
  if (!n) return order;
  const auto [lo, hi] = std::minmax_element(value.begin(), value.end());
  const double b = *lo, e = *hi;
  const int f = std::clamp(n / 10000, 2, 100);
  std::vector<std::vector<int>> bucket(sz(f));
  for (int i = 0; i < n; ++i) {
    int k = 0;
    if (e > b) k = std::clamp(static_cast<int>((value[sz(i)] - b) / (e - b) * f), 0, f - 1);
    bucket[sz(k)].push_back(i);
  }
  order.reserve(sz(n));
  for (int k = 0; k < f; ++k) {
    dildit(k, f, "Sorting");
    std::vector<int>& in = bucket[sz(k)];
    std::sort(in.begin(), in.end(), [&](int x, int y) {
      if (value[sz(x)] != value[sz(y)]) return value[sz(x)] < value[sz(y)];
      return x > y;
    });
    order.insert(order.end(), in.begin(), in.end());
  }
  return order;
}

void sortcom() {
  notreeerror();
  const SortKey key = read_sort_key();
  tree_store_hooks.prepare_scores();
  const int n = trees_in_mem;
  std::vector<double> value(sz(n));
  for (int i = 0; i < n; ++i) {
    int* const tree = mem_tree[i];
    switch (key) {
      case SortKey::Score:
        dildit(i, n, "Optimizing");
        value[sz(i)] = tree_store_hooks.score(tree);
        break;
      case SortKey::Nodes:
        dildit(i, n, "Counting");
        value[sz(i)] = tree[nt];
        break;
      case SortKey::Size:
        dildit(i, n, "Counting");
        value[sz(i)] = terminals_in(tree);
        break;
      case SortKey::Mono:
        dildit(i, n, "Counting");
        value[sz(i)] = num_failed_constraints(tree);
        break;
    }
  }
  erdil();
  const auto [lo, hi] = std::minmax_element(value.begin(), value.end());
  if (*lo == *hi) {
    static const char* const same[] = {"trees have the same score", "trees have the same number of nodes",
                                       "trees have the same number of taxa",
                                       "trees violate the same number of constraints"};
    spewem("All", n, same[static_cast<int>(key)]);
    return;
  }
  const std::vector<int> order = bucket_order(value);
  erdil();

  // The trees and their tree groups go to scratch rows in the new order, and back.
  ArenaMark scratch;
  int* const rows = scratch.take<int>(static_cast<long long>(n) * nodz);
  uint32_t* const sets = scratch.take<uint32_t>(static_cast<long long>(n) * treegroupcells);
  const size_t row_bytes = sz(nodz) * sizeof(int), set_bytes = sz(treegroupcells) * sizeof(uint32_t);
  for (int k = 0; k < n; ++k) {
    dildit(k, 2LL * n, "Copying");
    const int from = order[sz(k)];
    std::memcpy(rows + static_cast<ptrdiff_t>(k) * nodz, mem_tree[from], row_bytes);
    std::memcpy(sets + static_cast<ptrdiff_t>(k) * treegroupcells, treegroup[from], set_bytes);
  }
  for (int k = 0; k < n; ++k) {
    dildit(n + k, 2LL * n, "Copying");
    std::memcpy(mem_tree[k], rows + static_cast<ptrdiff_t>(k) * nodz, row_bytes);
    std::memcpy(treegroup[k], sets + static_cast<ptrdiff_t>(k) * treegroupcells, set_bytes);
  }
  erdil();
  recalctree = 1;
  static const char* const basis[] = {"score", "number of nodes", "number of taxa", "number of violated constraints"};
  joinem("Sorted ", n, " trees, based on ");
  spewem(basis[static_cast<int>(key)]);
}

// ---------------------------------------------------------------------------
// tequal
// ---------------------------------------------------------------------------

int equal_tree(const int* a, const int* b) {
  const int count = a[nt];
  if (b[nt] != count) return 0;
  return std::equal(a, a + count, b) ? 1 : 0;
}

void tequalcom() {
  const int n = trees_in_mem;
  std::vector<int> mark(sz(n), -4);
  const bool framed = printable == printable_default;
  for (int i = 0; i < n; ++i) {
    dildit(i, n, "Comparing");
    if (mark[sz(i)] >= 0) continue;
    for (int a = i + 1; a < n; ++a) {
      if (mark[sz(a)] >= 0 || !equal_tree(mem_tree[i], mem_tree[a])) continue;
      mark[sz(a)] = i;
      if (framed) mark[sz(i)] = -5;
    }
  }
  erdil();
  std::snprintf(tabletitle, sizeof tabletitle, "%s",
                framed ? "Non-unique tree(s)" : "Non-unique tree(s) (duplicate/first occurence)");
  printable(0, n, mark.data());
}

// ---------------------------------------------------------------------------
// Random order of the trees
// ---------------------------------------------------------------------------

void randomize_tree_order(int seed) {
  reset_tree_order();
  const Keep<int> keep_seed = keep_ranseed(seed);
  if (seed != -1) randinit();
  const int n = trees_in_mem;
  std::vector<int> q(sz(n));
  for (int i = 0; i < n; ++i) q[sz(i)] = i;
  if (quick_randomization) {
    for (int p = 0; p < n; ++p) std::swap(q[sz(p)], q[sz(std::rand() % n)]);
  } else {
    for (int i = n - 1; i >= 0; --i) std::swap(q[sz(i)], q[sz(std::rand() % (i + 1))]);
  }
  bool groups = false;
  for (int w = 0; treegroupdef && w < treegroupcells; ++w) groups = groups || treegroupdef[w];
  if (groups) {
    const uint64_t need = 4 * static_cast<uint64_t>(treegroupcells + 2) * sz(n);
    if (vailram() > need) {
      ArenaMark scratch;
      uint32_t* const sets = scratch.take<uint32_t>(static_cast<long long>(n) * treegroupcells);
      const size_t bytes = sz(treegroupcells) * sizeof(uint32_t);
      for (int i = 0; i < n; ++i) std::memcpy(sets + static_cast<ptrdiff_t>(i) * treegroupcells, treegroup[i], bytes);
      for (int i = 0; i < n; ++i)
        std::memcpy(treegroup[i], sets + static_cast<ptrdiff_t>(q[sz(i)]) * treegroupcells, bytes);
    } else {
      warnem("\nNote: tree-groups will become invalid\n(not enough memory to keep them)\n");
      std::memset(treegroupdef, 0, sz(treegroupcells) * sizeof(uint32_t));
    }
  }
  std::vector<int*> rows(mem_tree, mem_tree + n);
  for (int i = 0; i < n; ++i) {
    mem_tree[i] = rows[sz(q[sz(i)])];
    treechk[i].tree = mem_tree[i];
  }
  recalctree = 1;
  spewem("Randomized order of", n, "trees");
}

// ---------------------------------------------------------------------------
// randtrees
// ---------------------------------------------------------------------------

namespace {

int active_taxa() {
  int n = 0;
  for (int t = 0; t < nt; ++t) n += taxact[t] != 0;
  return n;
}

// The trees of randtrees and alltrees start from a three-taxon tree.
void need_three_active_taxa() {
  if (active_taxa() < 3) errmsg("Need at least three active taxa to generate trees");
}

// Room for n more trees: the buffer grows to the next multiple of 100 that
// holds them; when it cannot, to the largest multiple of 100 below that the
// arena as it is holds (found by halving the range, as a size that fails
// makes every larger one fail), and only the free slots are filled. The
// number of trees to make.
int room_for_random_trees(int n) {
  const long long want = static_cast<long long>(trees_in_mem) + n;
  if (want <= maxtrees) return n;
  long long w = maxtrees / 100 * 100;
  while (w < want) w += 100;
  auto grows_to = [](long long size) { return size <= INT32_MAX && reset_maxtrees(static_cast<int>(size), 0); };
  if (grows_to(w)) return n;
  // What does not fit in what the machine can give is made as far as the
  // arena as it is holds: filling the machine's memory with random trees
  // helps no one.
  const Keep<int> fixed = keep_arena_size();
  // Candidate sizes w - 100 k for k = 1 .. steps, all above the present
  // size. Each size that fits leaves the buffer at that size and only larger
  // ones are tried after it, so the buffer ends at the largest that fits.
  long long low = 1, high = (w - maxtrees - 1) / 100;
  while (low <= high) {
    const long long k = low + (high - low) / 2;
    if (grows_to(w - 100 * k))
      high = k - 1;
    else
      low = k + 1;
  }
  const int possible = maxtrees - trees_in_mem;
  mywarn("Not enough RAM to store %i trees; only %i will be created", n, possible);
  return possible;
}

}  // namespace

void randtreescom() {
  nodaterror("generating random trees");
  const int c = peep();
  if (c == '/') {
    gtch();
    randomize_tree_order(ranseed);
    return;
  }
  if (c == '*') {
    gtch();
    if (ranseed != -1) randinit();
    for (int i = 0; i < trees_in_mem; ++i) dichotomize_tree(mem_tree[i], std::rand(), 0, 1);
    recalctree = 1;
    spewem("Dichotomized non-binary trees");
    return;
  }
  // Everything is read and checked before the tree groups change.
  int group = -1;
  bool replace = true;
  if (c == '=' || c == '>') {
    gtch();
    replace = c == '=';
    group = gtnu();
    if (group < 0 || group >= num_treegroups) myerr("Can store trees only as groups 0-%i", num_treegroups - 1);
  } else if (autotreegroups && num_treegroups > 0) {
    group = nextautotreegroup;
  }
  int n = gtnu();
  if (n < 0) errmsg("Give number of random trees to create");
  int poly = gtnu(), most = nt;
  if (poly > 100) errmsg("Probability of polytomy must be 0 - 100");
  if (poly >= 0) {
    most = gtnu();
    if (most < 0) most = nt;
    most = std::max(most, 3);
  } else {
    poly = 0;
  }
  need_three_active_taxa();
  n = room_for_random_trees(n);

  const uint32_t bit = group >= 0 ? 1u << (group % 32) : 0;
  const int word = group >= 0 ? group / 32 : 0;
  if (group >= 0) {
    if (c != '=' && c != '>' && ++tree_memory.nextautotreegroup >= num_treegroups) tree_memory.nextautotreegroup = 0;
    std::snprintf(treegroupname[group], sz(Namesize), "%s", "Random_trees");
    if (replace)
      for (int i = 0; i < trees_in_mem; ++i) treegroup[i][word] &= ~bit;
  }

  randomlist(nt, ladd, outgroup, taxact);
  std::vector<int> tree(sz(nodz)), kids(sz(nodz)), attach;
  attach.reserve(sz(nodz));
  for (int made = 0; made < n; ++made) {
    dildit(made, n, "Random trees");
    std::fill(tree.begin(), tree.end(), 0);
    std::fill(kids.begin(), kids.end(), 0);
    tree[sz(ladd[0])] = nt;
    tree[sz(nt + 1)] = nt;
    tree[sz(ladd[1])] = tree[sz(ladd[2])] = nt + 1;
    kids[sz(nt)] = kids[sz(nt + 1)] = 2;
    int count = nt + 2;
    attach.assign({ladd[1], ladd[2], nt + 1});
    for (int m = 3; m < nt; ++m) {
      const int x = ladd[m];
      if (!taxact[x]) continue;
      auto random_attachable = [&] { return attach[sz(std::rand() % static_cast<int>(attach.size()))]; };
      if (std::rand() % 100 < poly) {
        const int p = tree[sz(random_attachable())];
        if (kids[sz(p)] < most) {
          tree[sz(x)] = p;
          ++kids[sz(p)];
          attach.push_back(x);
          continue;
        }
      }
      const int t = random_attachable();
      const int fresh = count++;
      tree[sz(fresh)] = tree[sz(t)];
      tree[sz(t)] = tree[sz(x)] = fresh;
      kids[sz(fresh)] = 2;
      attach.push_back(x);
      attach.push_back(fresh);
    }
    tree[sz(nt)] = count;
    reset_nodz(tree.data(), nullptr);
    stortree(tree.data());
    if (group >= 0) treegroup[trees_in_mem - 1][word] |= bit;
  }
  erdil();
  if (group >= 0) treegroupdef[word] |= bit;
  recalctree = 1;
  if (poly > 0)
    joinem(n, " random trees created", ", p(poly)=", poly, ", max. poly=", most, " \n");
  else
    joinem(n, " random trees created", " \n");
}

// ---------------------------------------------------------------------------
// alltrees
// ---------------------------------------------------------------------------

namespace {

// The state of alltrees while it places the taxa: the working tree, its node
// count, the nodes a taxon can be placed on, the taxa in order of placing.
struct AllTrees {
  std::vector<int> tree, attach, order;
  int count = 0;
  bool polytomies = false;
};
AllTrees* all = nullptr;

void store_complete_tree() {
  if (trees_in_mem >= maxtrees) errmsg("Can't continue generating trees (", trees_in_mem, "already in memory )");
  all->tree[sz(nt)] = all->count;
  int* const slot = mem_tree[trees_in_mem];
  std::memcpy(slot, all->tree.data(), sz(nodz) * sizeof(int));
  reset_nodz(slot, nullptr);
  std::memset(treegroup[trees_in_mem], 0, sz(treegroupcells) * sizeof(uint32_t));
  ++tree_memory.trees_in_mem;
}

}  // namespace

// Places the taxon at position `at` of the order in every possible way: on
// the branch above each node it can go on, then (with polytomies) as one
// more child of each internal node; each placement is undone after the
// positions that follow have been placed.
void callyou(int at) {
  if (at == static_cast<int>(all->order.size())) {
    store_complete_tree();
    return;
  }
  std::vector<int>& tree = all->tree;
  std::vector<int>& attach = all->attach;
  const int x = all->order[sz(at)];
  const int places = static_cast<int>(attach.size());
  for (int k = places - 1; k >= 0; --k) {
    const int t = attach[sz(k)];
    const int fresh = all->count++;
    tree[sz(fresh)] = tree[sz(t)];
    tree[sz(t)] = tree[sz(x)] = fresh;
    attach.push_back(x);
    attach.push_back(fresh);
    callyou(at + 1);
    attach.resize(sz(places));
    tree[sz(t)] = tree[sz(fresh)];
    tree[sz(fresh)] = tree[sz(x)] = 0;
    --all->count;
  }
  if (!all->polytomies) return;
  for (int k = places - 1; k >= 0; --k) {
    const int t = attach[sz(k)];
    if (t < nt) continue;
    tree[sz(x)] = t;
    attach.push_back(x);
    callyou(at + 1);
    attach.resize(sz(places));
    tree[sz(x)] = 0;
  }
}

void alltreescom() {
  nodaterror("generating trees");
  if (peep() == '*') {
    gtch();
    tree_store_hooks.generate_tree_shapes();
    return;
  }
  AllTrees state;
  state.polytomies = gotc('&');
  need_three_active_taxa();
  for (int t = 0; t < nt; ++t)
    if (taxact[t]) state.order.push_back(t);
  state.tree.assign(sz(nodz), 0);
  const int a = state.order[0], b = state.order[1], c = state.order[2];
  state.tree[sz(a)] = nt;
  state.tree[sz(nt + 1)] = nt;
  state.tree[sz(b)] = state.tree[sz(c)] = nt + 1;
  state.count = nt + 2;
  state.attach = {b, c, nt + 1};
  state.order.erase(state.order.begin(), state.order.begin() + 3);

  tree_memory.trees_in_mem = 0;
  recalctree = 1;
  Keep<AllTrees*> current(all, &state);
  callyou(0);
  spewem("Generated", trees_in_mem, "trees");
}
