// Tree hybridization: where two trees share no group exactly, a group of
// about half the taxa in each that share most of their taxa is chosen; the
// receiver's group is replaced by the donor's resolution of the shared
// taxa, the taxa left out are added back by Wagner addition and the hybrid
// is improved by TBR. New hybrids join the pool of trees, better ones
// replace their parents. Also the command hybrid.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/frame/frame.h"
#include "search/newtech/fuse.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

namespace {

// The work memory: taxon sets, terminal counts and child lists of the two
// parents, and the scores of the pool while it is sorted.
struct HybridMemory {
  std::vector<int> size_a, size_b, order_a, order_b, lef_a, rig_a, lef_b, rig_b;
  std::vector<uint32_t> bits_a, bits_b;
  std::vector<int> candidates, rep, freed, fresh;
  std::vector<double> scores;
  std::vector<int> sorted;
  std::vector<int> contents;
};

HybridMemory hyb;

int words() { return (ntax + 31) / 32; }

const uint32_t* set_of(const std::vector<uint32_t>& bits, int v) {
  return bits.data() + static_cast<size_t>(v) * static_cast<size_t>(words());
}

int count_common(const uint32_t* x, const uint32_t* y) {
  int n = 0;
  for (int k = 0; k < words(); ++k) n += std::popcount(x[k] & y[k]);
  return n;
}

// Taxon sets and child lists of both parents.
void group_sets(const int* a, const int* b) {
  clade_taxon_sets(a, hyb.size_a, hyb.bits_a, nullptr, hyb.order_a);
  hyb.lef_a.assign(lef, lef + hinod);
  hyb.rig_a.assign(rig, rig + hinod);
  clade_taxon_sets(b, hyb.size_b, hyb.bits_b, nullptr, hyb.order_b);
  hyb.lef_b.assign(lef, lef + hinod);
  hyb.rig_b.assign(rig, rig + hinod);
}

struct GroupPair {
  int x = -1, y = -1, shared = 0;
};

// The pair of groups of about half the taxa that share most: the size
// window widens by 3 percent up to 34, then the allowance d of unshared
// taxa grows by 2 and the window starts again at 10 percent.
GroupPair choose_groups(const int* a, const int* b, int d, bool progress) {
  const int n = ntax;
  int k = 5;
  auto widen = [&] {
    k += 3;
    if (k > 34) {
      d += 2;
      k = 10;
      if (progress) dildit(d, d + 1, fmt("selecting node (%i)", d).c_str());
    }
  };
  auto internal = [&](const int* tree, int v) { return v > ntax && v < hinod && (v == ntax || tree[v] != 0); };
  for (int guard = 0; guard < 100000; ++guard) {
    const int lo = n * (50 - k) / 100, hi = n * (50 + k) / 100;
    hyb.candidates.clear();
    for (int v = hinod - 1; v > ntax; --v)
      if (internal(a, v) && hyb.size_a[static_cast<size_t>(v)] >= lo - d &&
          hyb.size_a[static_cast<size_t>(v)] <= hi + d)
        hyb.candidates.push_back(v);
    if (hyb.candidates.empty()) {
      widen();
      continue;
    }
    // A random visiting order of the candidates.
    for (size_t i = hyb.candidates.size(); i > 1; --i)
      std::swap(hyb.candidates[i - 1], hyb.candidates[static_cast<size_t>(std::rand()) % i]);
    GroupPair best;
    for (const int x : hyb.candidates) {
      const int sx = hyb.size_a[static_cast<size_t>(x)];
      for (int y = hinod - 1; y > ntax; --y) {
        if (!internal(b, y)) continue;
        const int sy = hyb.size_b[static_cast<size_t>(y)];
        if (sy < lo - d || sy > hi + d) continue;
        const int shared = count_common(set_of(hyb.bits_a, x), set_of(hyb.bits_b, y));
        if (shared < 1 || shared < lo || shared > hi || sx - shared > d || sy - shared > d) continue;
        if (shared > best.shared) best = {x, y, shared};
      }
    }
    if (best.x >= 0) {
      if (progress) erdil();
      return best;
    }
    widen();
  }
  errmsg("Cannot find groups to exchange between these trees");
}

// Numbers the internal nodes of a tree that may lack taxa compactly,
// breadth-first from the root; the root's entry becomes the node count.
void compact(int* tree) {
  tree[ntax] = hinod;
  binmksis(tree);
  std::vector<int>& fresh = hyb.fresh;
  fresh.assign(static_cast<size_t>(hinod), -1);
  std::vector<int>& queue = hyb.freed;
  queue.assign(static_cast<size_t>(hinod), 0);
  int n = 0, next = ntax + 1;
  queue[static_cast<size_t>(n++)] = ntax;
  fresh[static_cast<size_t>(ntax)] = ntax;
  for (int at = 0; at < n; ++at) {
    const int v = queue[static_cast<size_t>(at)];
    if (v < ntax) continue;
    for (const int c : {lef[v], rig[v]}) {
      if (c >= ntax) fresh[static_cast<size_t>(c)] = next++;
      queue[static_cast<size_t>(n++)] = c;
    }
  }
  std::vector<int> out(static_cast<size_t>(hinod), 0);
  for (int at = 1; at < n; ++at) {
    const int v = queue[static_cast<size_t>(at)];
    const int mine = v < ntax ? v : fresh[static_cast<size_t>(v)];
    out[static_cast<size_t>(mine)] = fresh[static_cast<size_t>(tree[v])];
  }
  out[static_cast<size_t>(ntax)] = next;
  std::copy(out.begin(), out.end(), tree);
}

// Writes into dest the hybrid of receiver a (its group x, child lists la,
// ra) with donor b's resolution (child lists lb, rb) of the taxa of x that
// b's group y holds: the taxa of x outside y are left out.
void exchange_groups(const int* a, int x, const std::vector<int>& la, const std::vector<int>& ra,
                     const std::vector<uint32_t>& bits_a, int y, const std::vector<int>& lb, const std::vector<int>& rb,
                     int* dest) {
  std::vector<int> copy(a, a + hinod);
  // The receiver's group goes, its internal numbers freed.
  std::vector<int>& freed = hyb.candidates;
  freed.clear();
  std::vector<int> stack{x};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    if (v >= ntax) {
      freed.push_back(v);
      stack.push_back(la[static_cast<size_t>(v)]);
      stack.push_back(ra[static_cast<size_t>(v)]);
    }
    copy[static_cast<size_t>(v)] = 0;
  }
  const uint32_t* in_x = set_of(bits_a, x);
  // The donor's tree reduced to the shared taxa, from its tips down.
  std::vector<int> post;
  stack.assign(1, y);
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    post.push_back(v);
    if (v >= ntax) {
      stack.push_back(lb[static_cast<size_t>(v)]);
      stack.push_back(rb[static_cast<size_t>(v)]);
    }
  }
  std::vector<int>& rep = hyb.rep;
  rep.assign(static_cast<size_t>(hinod), -1);
  size_t used = 0;
  for (auto it = post.rbegin(); it != post.rend(); ++it) {
    const int v = *it;
    if (v < ntax) {
      if (in_x[v / 32] >> (v % 32) & 1) rep[static_cast<size_t>(v)] = v;
      continue;
    }
    const int l = rep[static_cast<size_t>(lb[static_cast<size_t>(v)])];
    const int r = rep[static_cast<size_t>(rb[static_cast<size_t>(v)])];
    if (l >= 0 && r >= 0) {
      const int node = freed[used++];
      copy[static_cast<size_t>(l)] = copy[static_cast<size_t>(r)] = node;
      rep[static_cast<size_t>(v)] = node;
    } else {
      rep[static_cast<size_t>(v)] = std::max(l, r);
    }
  }
  copy[static_cast<size_t>(rep[static_cast<size_t>(y)])] = a[x];
  std::copy(copy.begin(), copy.end(), dest);
  compact(dest);
}

// The two hybrids of a pair: b's group into a (first) or a's into b.
void hybrid_of(int first, const int* a, const int* b, const GroupPair& p, int* dest) {
  if (first)
    exchange_groups(a, p.x, hyb.lef_a, hyb.rig_a, hyb.bits_a, p.y, hyb.lef_b, hyb.rig_b, dest);
  else
    exchange_groups(b, p.y, hyb.lef_b, hyb.rig_b, hyb.bits_b, p.x, hyb.lef_a, hyb.rig_a, dest);
}

bool same_tree(const int* a, const int* b) { return std::equal(a + 1, a + hinod, b + 1); }

// Which parent a new hybrid of score s may replace: 1 the first, 2 the second, 0 neither.
int replacement_code(double s, double sa, double sb) {
  if (s < sa) return s < sb && sb > sa ? 2 : 1;
  if (sa <= s && s < sb) return 2;
  return 0;
}

}  // namespace

void assign_memory_for_hybrid(int n) {
  hyb.scores.assign(static_cast<size_t>(std::max(n, 0)), 0);
  hyb.sorted.assign(static_cast<size_t>(std::max(n, 0)), 0);
}

void tree_exchg(int* a, int* b) { std::swap_ranges(a, a + hinod, b); }

int tree_is_a_repeat(int i, int** list) {
  for (int k = 0; k < i; ++k)
    if (same_tree(list[i], list[k])) return 1;
  return 0;
}

void mini_sort(int n, int** list) {
  if (n < 2) return;
  for (int i = 0; i < n; ++i) {
    const int j = std::rand() % n;
    if (j != i) tree_exchg(list[i], list[j]);
  }
  std::vector<double>& score = hyb.scores;
  score.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) score[static_cast<size_t>(i)] = schoptimize(list[i], 1);
  const auto [lo, hi] = std::minmax_element(score.begin(), score.begin() + n);
  if (*lo == *hi) return;
  std::vector<int>& order = hyb.sorted;
  order.resize(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return score[static_cast<size_t>(a)] < score[static_cast<size_t>(b)]; });
  std::vector<int>& contents = hyb.contents;
  contents.resize(static_cast<size_t>(n) * static_cast<size_t>(hinod));
  for (int i = 0; i < n; ++i)
    std::copy_n(list[order[static_cast<size_t>(i)]], hinod, contents.begin() + static_cast<long>(i) * hinod);
  for (int i = 0; i < n; ++i) std::copy_n(contents.begin() + static_cast<long>(i) * hinod, hinod, list[i]);
}

double tree_completion(int* tree, int swap) {
  if (use_constraints) errmsg("Cannot complete trees under constraints");
  curalg = 8;
  bool partial = false;
  for (int t = 1; t < ntax && !partial; ++t) partial = tree[t] == 0;
  if (partial) complete_wagner(tree);
  double score;
  if (swap) {
    if (userstop) return 1e10;
    set_late_plandsch_errmarg();
    score = tbrswap(tree, 0, 0);
  } else {
    score = schoptimize(tree, 1);
  }
  nodreset(tree, nullptr);
  return score;
}

double hybridize_tree_set(int* count, int** list, int per_round, int length, int swap, double target) {
  if (!ram_room(24ULL * static_cast<uint64_t>(hinod))) errmsg("Sorry, memory is too low to perform tree-hybridization");
  if (!skip_seed_nit) randinit();
  Keep<int> xmult_flag(xmulting, 0);
  // The buffer's tree count stands for the hybridizations of a round while
  // they run; the trees it really holds are kept apart for an error's reset.
  const Keep<int> held = keep_change_trees_in_mem(change_trees_in_mem >= 0 ? change_trees_in_mem : trees_in_mem);
  const Keep<int> in_mem = keep_trees_in_mem(per_round);
  const Keep<int> seed = keep_ranseed(-1);
  const bool rebuilding = curalg == 9;
  const bool whole = ntax == realntax;
  int v = *count;
  double best = 1e10;
  for (int i = 0; i < v; ++i) {
    for (int e = 0; e < hinod; ++e) list[i][e] &= 0x7FFFFFFF;
    nodreset(list[i], nullptr);
    best = std::min(best, schoptimize(list[i], 1));
  }
  if (whole) overall_bestscore = best;
  fusesdone = 0;
  // Below four terminals no two trees differ.
  if (ntax < 4) return best;
  const int h = v;
  int last_better = 0;
  bool ended = false;
  for (int r = 0; r < hyb_outrounds && !ended; ++r) {
    fusesdone = r;
    if (!rebuilding) current_replication = r;
    if (r > 0) {
      mini_sort(v, list);
      v = hyb_samplesize > 0 && hyb_samplesize <= h ? hyb_samplesize : h;
    }
    bool round_cut = false;
    for (int t = 0; t < per_round && !ended && !round_cut; ++t) {
      current_treenum = t;
      if (v < 2 || v >= length) {
        round_cut = true;
        break;
      }
      const int i = std::rand() % v;
      int j;
      do j = std::rand() % v;
      while (j == i);
      int* A = list[i];
      int* B = list[j];
      const double sa = schoptimize(A, 1), sb = schoptimize(B, 1);
      group_sets(A, B);
      const GroupPair p = choose_groups(A, B, hyb_legperc, false);
      auto one = [&](int first, int* code, int* at) {
        hybrid_of(first, A, B, p, list[v]);
        const double s = tree_completion(list[v], swap);
        if (s < best) {
          best = s;
          last_better = r;
          if (whole && (overall_bestscore < 0 || s < overall_bestscore)) overall_bestscore = s;
        }
        *code = 0;
        *at = -1;
        if (!tree_is_a_repeat(v, list)) {
          *code = replacement_code(s, sa, sb);
          *at = v++;
        }
        return s;
      };
      int code1 = 0, at1 = -1, code2 = 0, at2 = -1;
      double s1 = one(1, &code1, &at1), s2 = 1e10;
      if (userstop) {
        round_cut = true;
        break;
      }
      if (v < length) {
        s2 = one(0, &code2, &at2);
      }
      if (hyb_replacetrees) {
        if (code1) {
          std::copy_n(list[at1], hinod, code1 == 1 ? A : B);
          if (at2 >= 0) {
            std::copy_n(list[at2], hinod, list[at1]);
            at2 = at1;
          }
          --v;
        }
        if (code2 && code2 != code1) {
          std::copy_n(list[at2], hinod, code2 == 1 ? A : B);
          if (at2 != v - 1) std::copy_n(list[v - 1], hinod, list[at2]);
          --v;
        }
        if (v >= length - 2 || (hybrid_prevent_clog && v > (hybrid_prevent_clog + 1) * h)) {
          mini_sort(v, list);
          v = hyb_samplesize < h ? h : std::min(v, hyb_samplesize);
        }
      }
      if (xreport_status_trees && t % xreport_status_trees == 0) report_search_status(1, std::min(s1, s2));
      if (target >= best) {
        ended = true;
        break;
      }
      if (userstop) {
        round_cut = true;
        break;
      }
      report_search_status(0, best);
    }
    if (xreport_status_reps && current_replication % xreport_status_reps == 0) report_search_status(1, best);
    if (target >= best || userstop || (hyb_autostop && r - last_better > hyb_autostop)) ended = true;
    if (!round_cut) fusesdone = r + 1;
  }
  *count = v;
  return best;
}

namespace {

// Completes tree n of the buffer by Wagner addition of its absent taxa;
// mode '*' then swaps it by TBR, '!' swaps only the taxa just added (and
// the clades made of them alone), '+' only completes it.
void complete_and_improve(int n, int mode) {
  if (doautowt || (dopiwe && xdopiwe_stat)) errmsg("Sorry, this option is not available for current weighting method");
  if (actlandnc) errmsg("Sorry, this option is not available for landmark data");
  wipetag(&opttag);
  wipetag(&schtag);
  int* tree = mem_tree[n];
  bool incomplete = false;
  for (int t = 0; t < nt; ++t) {
    if (tree[t] && !taxact[t]) errmsg("Tree to complete cannot have any inactive taxa");
    if (!tree[t] && taxact[t]) incomplete = true;
  }
  // Searches work on binary trees hanging from the outgroup: a tree as read
  // or hybridized may be rooted elsewhere.
  dichotomize_tree(tree, ranseed, 1, 1);
  {
    const Keep<int> in_mem = keep_trees_in_mem(trees_in_mem);
    precheck(ienumcom, ';');
  }
  if (use_constraints && (cncneg || use_treeconstraints))
    errmsg("Cannot complete trees under negative or tree constraints");
  no_reports_yet = 1;
  curalg = 0;
  current_replication = 0;
  current_treenum = n;
  std::string line = "Completing ";
  if (mode == '*') line += "and swapping ";
  line += fmt("tree %i", n);
  if (mode == '!') line += " and swapping newly added taxa";
  myp_text(line);
  report_search_status(0, -1);
  pack_one_tree(tree);
  // The taxa about to be added are the only clips of the swap in mode '!'.
  ArenaMark marks_memory;
  Keep<unsigned char*> clip_marks(skipcliplist);
  Keep<int> marked_clips(skipclips, 0);
  if (mode == '!') {
    skipcliplist = marks_memory.take<unsigned char>(hinod);
    std::fill(skipcliplist, skipcliplist + hinod, 0);
    for (int t = 0; t < ntax; ++t)
      if (!tree[t]) skipcliplist[t] = 1;
  }
  if (incomplete) complete_wagner(tree);
  const double score = schoptimize(tree, 1);
  double swapped = -1;
  if ((mode == '*' || mode == '!') && !userstop) {
    curalg = 2;
    skipclips = mode == '!';
    swapped = tbrswap(tree, n, 0);
  }
  report_search_status(1, -1);
  if (userstop) {
    newln();
    myp_text("Search was interrupted...");
    newln();
  }
  unpack_one_tree(tree, nullptr);
  reset_nodz(tree, nullptr);
  mark_trees_packed(false);
  mark_search_running(false);
  if (mode == '*') show_numrearrangs();
  std::string done = incomplete ? fmt("Completed tree (score %s)", std::string(treescoretxt(score)))
                                : fmt("Tree %i already complete (score %s)", n, std::string(treescoretxt(score)));
  if (swapped >= 0) done += fmt(", TBR score %s", std::string(treescoretxt(swapped)));
  myp_text(done);
}

}  // namespace

void hybridcom() {
  notreeerror();
  const int c = peep();
  if (c == '+' || c == '*' || c == '!') {
    gtnb();
    const int n = gtnu();
    isatree(n);
    if (!mem_tree[n][outgroup])
      myerr("Tree %i can't be processed --it doesn't include current outgroup (%s)", n, std::string(taxname[outgroup]));
    complete_and_improve(n, c);
    return;
  }
  const bool keep_partial = gotc('-') != 0;
  std::vector<signed char> listed(static_cast<size_t>(trees_in_mem), 0);
  read_scope(listed.data(), 0, trees_in_mem, "tree", nullptr);
  std::vector<int> chosen;
  for (int i = 0; i < trees_in_mem; ++i)
    if (listed[static_cast<size_t>(i)] > 0) chosen.push_back(i);
  if (chosen.size() > 2) errmsg("You can specify only TWO trees");
  if (chosen.size() < 2) errmsg("You must specify TWO trees for hybridization");
  int allowance = 5;
  if (gotc('/')) {
    allowance = gtnu();
    if (allowance < 0) allowance = 5;
  }
  const int X = chosen[0], Y = chosen[1];
  chkpolycomplete(X);
  chkpolycomplete(Y);
  if (maxtrees - trees_in_mem < 2)
    myerr("Can't run hybridization on %i trees with max.trees=%i.\nIncrease max. trees and retry...", trees_in_mem,
          maxtrees);
  GroupPair p;
  {
    const PackedSize packed = keep_packed_size(nt, nodz);
    // The groups come from copies hanging from the outgroup: then no group
    // holds the outgroup, and no hybrid loses it.
    std::vector<int> copy_a(mem_tree[X], mem_tree[X] + nodz), copy_b(mem_tree[Y], mem_tree[Y] + nodz);
    int* a = copy_a.data();
    int* b = copy_b.data();
    reroot(a, outgroup, nt);
    reroot(b, outgroup, nt);
    assign_memory_for_hybrid(0);
    group_sets(a, b);
    randinit();
    p = choose_groups(a, b, allowance, true);
    hybrid_of(1, a, b, p, mem_tree[trees_in_mem]);
    reset_nodz(mem_tree[trees_in_mem], nullptr);
    trinc(nullptr, 0);
    hybrid_of(0, a, b, p, mem_tree[trees_in_mem]);
    reset_nodz(mem_tree[trees_in_mem], nullptr);
    trinc(nullptr, 0);
  }
  myp("Exchanged piece of %i shared taxa (%i-%i unshared), trees %i-%i", p.shared,
      hyb.size_a[static_cast<size_t>(p.x)] - p.shared, hyb.size_b[static_cast<size_t>(p.y)] - p.shared, X, Y);
  if (keep_partial) return;
  complete_and_improve(trees_in_mem - 2, '*');
  if (!userstop) complete_and_improve(trees_in_mem - 1, '*');
}
