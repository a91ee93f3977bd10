// Tree fusing: pairs of trees exchange the groups that both of them hold
// (the same taxa below a node in each), whenever the receiving tree gets
// shorter by it. A guide (the groups common to both trees) tells which
// groups can be exchanged; a trial exchange is scored without re-optimising
// the whole tree, by joining the donor's subtree data with the receiver's
// along the path from the exchanged node to the root.
#include "search/newtech/fuse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

int fusetakequals = 0;
int fuse_picktype = 0;
double autoselect_limit = 1.5;
int hyb_replacetrees = 1;
int hybrid_prevent_clog = 15;
int hyb_autostop = 3;
int fuse_hybridize = 0;
int hyb_numinrounds = 1000;
int hyb_outrounds = 1;
int hyb_samplesize = 50;
int fusebeststart = 1;
int choose_bestonly = 0;
int fuserepeat = 0;
int fuseswapit = 1;
int fuseminfork = 3;
int fusereroots = 0;
int fuserounds = 5;
int fusekeepall = 1;
int hyb_legperc = 5;
int fuse_base_steps = 0;
int fusesdone = 0;
int mark_source_trees = 0;
int treechkshift = -1;

namespace {

// What one fuse of a pair works with; the vectors keep their room between
// calls, so that fusing many pairs allocates nothing after the first.
struct PairScratch {
  int words = 0;                         // 32-bit words of a taxon set
  std::vector<int> size_a, size_b;       // terminals below each node
  std::vector<uint32_t> bits_a, bits_b;  // taxa below each node
  std::vector<int> left_a;               // a terminal below each node of the receiver (its leftmost)
  std::vector<int> order_a;              // internal nodes of the receiver, breadth-first
  std::vector<int> order_b;
  int count_a = 0;
  std::vector<int> match;                   // per receiver node: the donor node of the same group, or -1
  std::vector<int> guide_parent;            // per shared node: the nearest shared ancestor
  std::vector<int> top;                     // per receiver node: its nearest shared ancestor or itself
  std::vector<int> branches;                // per shared node: its branches in the guide (ladd)
  std::vector<int> accepted_t, accepted_g;  // the accepted exchanges
  std::vector<int> trial;                   // the trial tree of whole scoring
  std::vector<int> sizes;                   // terminal counts of the fusing passes
  std::vector<int> work;                    // new numbers of the donor's nodes in cladzert
  std::vector<int> freed;                   // lists of cladzert
};

PairScratch pair;

// Whole trees are scored for every trial when the path joins do not cover
// the data: auto-weighted optimisation, landmark characters, complexes of
// characters, or implied weights without the tables of the steps per
// character.
bool scores_whole_trees() {
  if (doautowt || actlandnc || engine_kind(CharKind::links).units()) return true;
  if (!fuse_steps_a || !fuse_steps_b) return true;
  if (dopiwe && (disable_tfusing || !fuse_indsteps_a || !fuse_indsteps_b)) return true;
  if (dopiwe && num_cont && (!contfuse_indsteps_a || !contfuse_indsteps_b)) return true;
  return false;
}

// The guide of receiver a and donor b: which groups of a are groups of b
// too (match), the nearest shared ancestor of every shared node, and the
// branches of every shared node once the groups not shared are collapsed.
// The child lists of a are current afterwards.
void build_guide(const int* a, const int* b) {
  pair.words = (ntax + 31) / 32;
  clade_taxon_sets(b, pair.size_b, pair.bits_b, nullptr, pair.order_b);
  pair.count_a = clade_taxon_sets(a, pair.size_a, pair.bits_a, &pair.left_a, pair.order_a);
  const size_t h = static_cast<size_t>(hinod), w = static_cast<size_t>(pair.words);
  pair.match.assign(h, -1);
  pair.guide_parent.assign(h, -1);
  pair.top.assign(h, 0);
  pair.branches.assign(h, 0);
  pair.match[static_cast<size_t>(ntax)] = ntax;
  pair.top[static_cast<size_t>(ntax)] = ntax;
  // Parents come before their children in the breadth-first order.
  for (int at = 1; at < pair.count_a; ++at) {
    const int v = pair.order_a[static_cast<size_t>(at)];
    const int need = pair.size_a[static_cast<size_t>(v)];
    int u = pair.left_a[static_cast<size_t>(v)];
    while (u != ntax && pair.size_b[static_cast<size_t>(u)] < need) u = b[u];
    const bool same = pair.size_b[static_cast<size_t>(u)] == need &&
                      std::equal(pair.bits_a.begin() + static_cast<long>(static_cast<size_t>(v) * w),
                                 pair.bits_a.begin() + static_cast<long>(static_cast<size_t>(v) * w + w),
                                 pair.bits_b.begin() + static_cast<long>(static_cast<size_t>(u) * w));
    const int up = pair.top[static_cast<size_t>(a[v])];
    if (same) {
      pair.match[static_cast<size_t>(v)] = u;
      pair.guide_parent[static_cast<size_t>(v)] = up;
      ++pair.branches[static_cast<size_t>(up)];
      pair.top[static_cast<size_t>(v)] = v;
    } else {
      pair.top[static_cast<size_t>(v)] = up;
    }
  }
  for (int t = 0; t < ntax; ++t)
    if (a[t]) ++pair.branches[static_cast<size_t>(pair.top[static_cast<size_t>(a[t])])];
}

// Walks the guide from the tips down, offering each shared group that the
// settings allow to try; try_it(x) says whether the exchange at x was
// accepted, in which case no group enclosing x is tried. The groups tried.
template <class Try>
int walk_guide(Try&& try_it) {
  int tried = 0;
  for (int at = pair.count_a - 1; at >= 1; --at) {
    const int x = pair.order_a[static_cast<size_t>(at)];
    if (pair.match[static_cast<size_t>(x)] < 0) continue;
    if (pair.branches[static_cast<size_t>(x)] < fuseminfork) continue;
    if (pair.guide_parent[static_cast<size_t>(x)] == ntax) continue;
    ++tried;
    if (!try_it(x)) continue;
    for (int y = pair.guide_parent[static_cast<size_t>(x)];; y = pair.guide_parent[static_cast<size_t>(y)]) {
      pair.branches[static_cast<size_t>(y)] = 0;
      if (y == ntax) break;
    }
  }
  return tried;
}

double whole_score(int* tree) { return schoptimize(tree, 1); }

void point_fusing_tables(bool donor) {
  fuse_steps = donor ? fuse_steps_b : fuse_steps_a;
  fuse_indsteps = donor ? fuse_indsteps_b : fuse_indsteps_a;
  contfuse_steps = donor ? contfuse_steps_b : contfuse_steps_a;
  contfuse_indsteps = donor ? contfuse_indsteps_b : contfuse_indsteps_a;
}

// The entries of the terminals in the tables of the steps below each node.
void zero_terminal_steps() {
  for (int t = 0; t < ntax; ++t) {
    if (fuse_steps_a) fuse_steps_a[t] = fuse_steps_b[t] = 0;
    if (contfuse_steps_a) contfuse_steps_a[t] = contfuse_steps_b[t] = 0;
    if (dopiwe && fuse_indsteps_a && fuse_indsteps_b) {
      std::fill(fuse_indsteps_a[t], fuse_indsteps_a[t] + totnc, 0);
      std::fill(fuse_indsteps_b[t], fuse_indsteps_b[t] + totnc, 0);
    }
    if (dopiwe && num_cont && contfuse_indsteps_a && contfuse_indsteps_b) {
      std::fill(contfuse_indsteps_a[t], contfuse_indsteps_a[t] + num_cont, 0);
      std::fill(contfuse_indsteps_b[t], contfuse_indsteps_b[t] + num_cont, 0);
    }
  }
}

void count_rearrangements(int n) {
  numrearrangs += static_cast<uint64_t>(n);
  if (numrearrangs > 999999999) {
    ++bigrearrangs;
    numrearrangs -= 1000000000;
  }
}

// Clears the collapse flags of a tree and numbers it canonically.
int canonical(int* tree) {
  for (int i = 0; i < hinod; ++i) tree[i] &= 0x7FFFFFFF;
  return nodreset(tree, nullptr);
}

}  // namespace

int clade_taxon_sets(const int* tree, std::vector<int>& size, std::vector<uint32_t>& bits, std::vector<int>* left,
                     std::vector<int>& order) {
  const size_t h = static_cast<size_t>(hinod), w = static_cast<size_t>((ntax + 31) / 32);
  size.assign(h, 0);
  bits.assign(h * w, 0);
  order.resize(h);
  binmksis(tree);
  for (int t = 0; t < ntax; ++t) {
    size[static_cast<size_t>(t)] = tree[t] ? 1 : 0;
    bits[static_cast<size_t>(t) * w + static_cast<size_t>(t / 32)] = 1u << (t % 32);
  }
  int n = 0;
  order[static_cast<size_t>(n++)] = ntax;
  for (int at = 0; at < n; ++at) {
    const int v = order[static_cast<size_t>(at)];
    if (lef[v] >= ntax) order[static_cast<size_t>(n++)] = lef[v];
    if (rig[v] >= ntax) order[static_cast<size_t>(n++)] = rig[v];
  }
  if (left) {
    left->assign(h, 0);
    for (int t = 0; t < ntax; ++t) (*left)[static_cast<size_t>(t)] = t;
  }
  for (int at = n - 1; at >= 0; --at) {
    const size_t v = static_cast<size_t>(order[static_cast<size_t>(at)]);
    const size_t l = static_cast<size_t>(lef[v]), r = static_cast<size_t>(rig[v]);
    size[v] = size[l] + size[r];
    for (size_t k = 0; k < w; ++k) bits[v * w + k] = bits[l * w + k] | bits[r * w + k];
    if (left) (*left)[v] = (*left)[l];
  }
  return n;
}

double fuseval(int m, int* receiver, int g, int* donor) {
  if (scores_whole_trees()) {
    std::vector<int>& trial = pair.trial;
    trial.assign(receiver, receiver + hinod);
    cladzert(g, donor, trial.data(), pair.size_b.data(), pair.left_a[static_cast<size_t>(m)]);
    return whole_score(trial.data());
  }
  putinup(m, g);
  if (dopiwe) {
    nitfuste(g);
    for (int a = m; a != ntax; a = receiver[a]) {
      if (nc8 > 0) cosblow_piwe(a, receiver);
      if (have_unpacked) xcosblow_piwe(a, receiver);
    }
    return calculate_tree_fits();
  }
  double (*packed)(int, const int*) = uniform_weights            ? cosblow_no_weights
                                      : store_individual_weights ? cosblow_individual_weights
                                                                 : cosblow_global_weights;
  long long steps = step_lag + fuse_steps_b[g];
  // Continuous extensions are summed in thousandths and divided once, as
  // the whole-tree pass does.
  long long cont = 0;
  if (num_cont && contfuse_steps_b) cont = std::llround(contfuse_steps_b[g] * 1000);
  for (int a = m; a != ntax; a = receiver[a]) {
    const int s = sis[a];
    steps += fuse_steps_a[s];
    if (nc8 > 0) steps += static_cast<long long>(packed(a, receiver));
    if (have_unpacked) steps += xcosblow_parts(a, receiver, &cont);
    if (num_cont && contfuse_steps_a) cont += std::llround(contfuse_steps_a[s] * 1000);
  }
  double score = static_cast<double>(steps);
  if (true_num_cont) score += static_cast<double>(cont) / 1000 + continuous_step_lag;
  return score;
}

int fusetwotrees(int* receiver, int* donor) {
  double S;
  const bool whole = scores_whole_trees();
  if (whole) {
    S = whole_score(receiver);
  } else {
    zero_terminal_steps();
    std::vector<int>& sizes = pair.sizes;
    sizes.assign(static_cast<size_t>(hinod), 0);
    for (int t = 0; t < ntax; ++t) tnodsize[t] = 1;
    point_fusing_tables(true);
    fusoptimize(donor, 1, sizes.data());
    point_fusing_tables(false);
    S = fusoptimize(receiver, 0, sizes.data());
  }
  build_guide(receiver, donor);
  pair.accepted_t.clear();
  pair.accepted_g.clear();
  int chosen = -1;
  const int tried = walk_guide([&](int x) {
    const int g = pair.match[static_cast<size_t>(x)];
    const double s = fuseval(x, receiver, g, donor);
    if (!(s < S || (s == S && fusetakequals))) return false;
    if (choose_bestonly) {
      S = s;
      chosen = static_cast<int>(pair.accepted_t.size());
    }
    pair.accepted_t.push_back(pair.left_a[static_cast<size_t>(x)]);
    pair.accepted_g.push_back(g);
    return true;
  });
  int made = 0;
  const std::vector<int> sizes_b = pair.size_b;
  if (choose_bestonly) {
    if (chosen >= 0) {
      cladzert(pair.accepted_g[static_cast<size_t>(chosen)], donor, receiver, sizes_b.data(),
               pair.accepted_t[static_cast<size_t>(chosen)]);
      made = 1;
    }
  } else {
    for (size_t i = 0; i < pair.accepted_t.size(); ++i)
      cladzert(pair.accepted_g[i], donor, receiver, sizes_b.data(), pair.accepted_t[i]);
    made = static_cast<int>(pair.accepted_t.size());
  }
  count_rearrangements(tried);
  return made;
}

void cladzert(int d, const int* donor, int* receiver, const int* dsizes, int t) {
  std::vector<int>& list = pair.freed;
  list.assign(static_cast<size_t>(hinod) * 2, 0);
  int* order = list.data();
  int* queue = list.data() + hinod;
  std::vector<int>& number = pair.work;
  number.assign(static_cast<size_t>(hinod), 0);
  // The receiver's group of the same taxa: the first node above t as large
  // (terminal counts in number meanwhile).
  binmksis(receiver);
  int n = 0;
  queue[n++] = ntax;
  for (int at = 0; at < n; ++at) {
    const int v = queue[at];
    if (v < ntax) continue;
    queue[n++] = lef[v];
    queue[n++] = rig[v];
  }
  for (int at = n - 1; at >= 0; --at) {
    const int v = queue[at];
    number[static_cast<size_t>(v)] =
        v < ntax ? 1 : number[static_cast<size_t>(lef[v])] + number[static_cast<size_t>(rig[v])];
  }
  int r = t;
  while (r != ntax && number[static_cast<size_t>(r)] < dsizes[d]) r = receiver[r];
  // Its internal nodes below it give their numbers to the donor's.
  int nfree = 0;
  n = 0;
  queue[n++] = r;
  for (int at = 0; at < n; ++at) {
    const int v = queue[at];
    if (v < ntax) continue;
    if (v != r) order[nfree++] = v;
    queue[n++] = lef[v];
    queue[n++] = rig[v];
  }
  binmksis(donor);
  number.assign(static_cast<size_t>(hinod), -1);
  number[static_cast<size_t>(d)] = r;
  n = 0;
  int used = 0;
  queue[n++] = d;
  for (int at = 0; at < n; ++at) {
    const int v = queue[at];
    if (v != d) {
      if (v >= ntax) number[static_cast<size_t>(v)] = order[used++];
      const int mine = v < ntax ? v : number[static_cast<size_t>(v)];
      receiver[mine] = number[static_cast<size_t>(donor[v])];
    }
    if (v < ntax) continue;
    queue[n++] = lef[v];
    queue[n++] = rig[v];
  }
  receiver[ntax] = hinod;
}

int test_number_of_fuses(int* a, int* b) {
  build_guide(a, b);
  return walk_guide([](int) { return true; });
}

double calculate_fuse_props(int** list, int n) {
  if (n < 2) return 0;
  const int most = std::min(n * n / 2, 15);
  double sum = 0;
  for (int k = 0; k < most; ++k) {
    const int a = std::rand() % n;
    int b;
    do b = std::rand() % n;
    while (b == a);
    sum += 100.0 * test_number_of_fuses(list[a], list[b]) / ntax;
  }
  return sum / most;
}

int fuse_isnewtree(int** list, int n) {
  for (int i = 0; i < n; ++i)
    if (std::equal(list[n] + 1, list[n] + hinod, list[i] + 1)) return 0;
  return 1;
}

void mark_the_source(const int* tree) {
  if (!mem_tree || !treegroup) return;
  for (int i = 0; i < maxtrees; ++i) {
    if (mem_tree[i] != tree) continue;
    const int g = nextautotreegroup;
    treegroup[i][g / 32] |= 1u << (g % 32);
    treegroupdef[g / 32] |= 1u << (g % 32);
    mark_source_trees = 2;
    return;
  }
}

namespace {

// Both trees rooted on the branch of terminal u (the data of slots 0 and u
// exchanged once), or back when called again with the same u.
void reroot_pair(int u, int* a, int* b) {
  setrootforfuse(u, a);
  setrootforfuse(u, b);
  switch_pems(u);
}

// One fuse of the work tree with a donor as the settings of repeating and
// rerooting say: the exchanges made (with repeating, the fuses that made any).
int fuse_pair(int* work, int* donor) {
  if (fusereroots <= 0) {
    if (!fuserepeat) return fusetwotrees(work, donor);
    int c = 0;
    while (fusetwotrees(work, donor) > 0) {
      ++c;
      if (userstop) break;
    }
    return c;
  }
  // Blocks of random rootings.
  auto block = [&]() {
    int c = 0;
    for (int k = 0; k < fusereroots; ++k) {
      // Any number of rootings may be asked for: the time-out and the
      // interrupt keys are looked at between them.
      search_checkpoint();
      if (userstop) break;
      const int u = std::rand() % ntax;
      reroot_pair(u, work, donor);
      c += fusetwotrees(work, donor);
      reroot_pair(u, work, donor);
    }
    return c;
  };
  if (!fuserepeat) return block();
  int c = fusetwotrees(work, donor);
  while (!userstop && block() > 0) ++c;
  return c;
}

}  // namespace

double dofuse(int* count, int** list, int rounds, double target) {
  int N = *count;
  Keep<int> treenum(current_treenum);
  const Keep<int> seed = keep_ranseed(ranseed);
  const Keep<int> in_mem = keep_trees_in_mem(trees_in_mem);
  const bool whole = ntax == realntax;
  auto lower_overall = [&](double s) {
    if (whole && (overall_bestscore < 0 || s < overall_bestscore)) overall_bestscore = s;
  };
  double best = 1e10;
  int start = 0;
  for (int i = 0; i < N; ++i) {
    canonical(list[i]);
    const double s = schoptimize(list[i], 1);
    if (s < best) {
      best = s;
      start = i;
      lower_overall(s);
    }
  }
  if (!skip_seed_nit) randinit();
  fuse_base_steps = basic_steps();
  if (!fusebeststart && N > 0) start = std::rand() % N;
  zero_terminal_steps();
  fusesdone = 0;
  if (rounds <= 0 || N < 2) {
    *count = N;
    return best;
  }
  if (whole) curalg = 6;
  std::vector<int> perm(static_cast<size_t>(N + rounds));
  bool ended = false;
  while (fusesdone < rounds && !ended) {
    current_treenum = fusesdone;
    set_trees_in_mem(N);
    set_random_seed(std::rand());
    randomlist(N, perm.data(), -1, nullptr);
    int* W = list[N];
    std::copy_n(list[start], hinod, W);
    double w = schoptimize(W, 1);
    int changed = 0;
    for (int at = 0; at < N && !ended; ++at) {
      const int j = perm[static_cast<size_t>(at)];
      if (j == start) continue;
      if (fuse_pair(W, list[j]) > 0) {
        if (mark_source_trees && !jaking && autotreegroups) {
          mark_the_source(list[j]);
          mark_the_source(list[start]);
        }
        ++changed;
        w = schoptimize(W, 1);
        if (w < best) {
          lower_overall(w);
          best = w;
          if (target > 0 && w <= target) {
            canonical(W);
            ++N;
            ended = true;
            break;
          }
        }
      }
      if (whole) report_search_status(0, w);
      if (userstop) {
        if (changed) {
          canonical(W);
          ++N;
        }
        ended = true;
      }
    }
    if (ended || (target > 0 && best <= target)) break;
    if (changed) {
      w = fuseswapit ? tbrswap(W, 0, 0) : schoptimize(W, 1);
      const int checksum = canonical(W);
      if (treechkshift >= 0 && treechk) {
        treechk[treechkshift + N].score = w;
        treechk[treechkshift + N].checksum = checksum;
      }
      if (w < best) {
        lower_overall(w);
        ++N;
        best = w;
      } else if (fuse_isnewtree(list, N)) {
        ++N;
      }
      if (whole) report_search_status(0, w);
    }
    if (userstop) break;
    if (whole && report_status && xreport_status_trees && (fusesdone + 1) % xreport_status_trees == 0)
      report_search_status(1, -1);
    const int previous = start;
    do start = std::rand() % N;
    while (start == previous && N >= 3);
    ++fusesdone;
  }
  *count = N;
  return best;
}
