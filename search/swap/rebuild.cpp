// Tree rebuilding: a walk over trees in which every cycle tears a random
// sample of clades out of the working tree, puts them back one by one at
// their cheapest places (the way a Wagner tree adds terminals) and swaps the
// result by TBR. The trees found are kept (only the best ones, or all within
// the suboptimal range); the walk may go back to the best tree after long
// runs without a matching score. Also the command rebuild and its settings.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/newtech/fuse.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

// Passes one tree, held as a parent array, down through three layers. rebuildcom reads the
// settings, sizes the buffers and calls rebuild_tree, which loops over do_the_rebuild, decides
// which results enter the tree set and starts the rounds of hybridization. do_the_rebuild picks
// and detaches the clades, lets rebuild_wagner put them back, and ends with tbrswap. The links
// lef, rig and sis are global and must be kept in step with the parent array, and global work
// arrays are borrowed as local lists. The settings are plain globals read during the run, so they
// must be in place before it begins.
int rebuild_cycles = 4000, rebuild_maxclip = 20, rebuild_abs_clips = 0, rebuild_abs_min = 0, rebuild_maxsz = 10,
    rebuild_abs_max = 1, rebuild_ancestors_first = 1, rebuild_reset = 500, rebuild_numhybrid = 6,
    rebuild_samplesize = 50, rebuild_keepalltrees = 0, rebuild_dumpexcess = 1;
double rebuild_giveupscore = 0, excess_to_reset = 5.0;
int rebuildsdone = 0, hybrid_cycles_done = 0;
// Runs parallel to the tree set: entry i is the score of set[i], so code that moves or swaps a row
// must do the same here. It has to be allocated before rebuild_tree runs with all trees kept or
// with hybridization on.
double* rebuild_score_list = nullptr;

namespace {

// The internal nodes of a tree whose clipped clades hang from nodes with
// parent 0, parents before children in every piece, into htulist (the root
// first).
void list_internal_nodes(const int* tree) {
  int n = 0;
  htulist[n++] = ntax;
  for (int depth = 0; n < hinod - ntax && depth < hinod; ++depth)
    for (int v = ntax + 1; v < hinod; ++v) {
      // d is the number of steps from v to the top of its piece. Hanging nodes have d = 0 and come
      // out in the first pass, the nodes just below them or below the root in the second. The
      // climb gives up once d exceeds depth, so deeper nodes wait for a later pass.
      int d = 0;
      for (int u = v; u != ntax && tree[u] != 0 && d <= depth; u = tree[u]) ++d;
      if (d == depth) htulist[n++] = v;
    }
}

// The child of p that is not c.
int other_child(int p, int c) { return lef[p] == c ? rig[p] : lef[p]; }

// Detaches clade t: its parent becomes its hanging node (parent 0, both
// children t); its sister takes the parent's place.
void detach(int* tree, int t) {
  // Needs a parent p that itself has a parent g; a child of the root or a clade already hanging
  // must not get here. All three nodes are read first because the steps below overwrite the links
  // they come from.
  const int p = tree[t], g = tree[p], s = other_child(p, t);
  if (lef[g] == p)
    lef[g] = s;
  else
    rig[g] = s;
  tree[s] = g;
  // g has a new child, so the sister links on both sides must be renewed.
  const int u = other_child(g, s);
  sis[s] = u;
  sis[u] = s;
  // p is not freed: it stays tied to t, and rebuild_wagner finds it again as tree[t] when it needs
  // a node to split a branch with.
  tree[p] = 0;
  lef[p] = rig[p] = t;
}

// The number of clades to clip in a cycle.
int clades_to_clip() {
  int c;
  if (rebuild_abs_clips == 0) {
    // With 100 taxa and 20 percent, c is 20. Half of the cycles use that; the others shift it by d
    // = max(3, 2) = 3, to 17 or 23.
    c = std::max(2, ntax * rebuild_maxclip / 100);
    if (std::rand() % 2 == 1) {
      const int d = std::max(3, ntax / 50);
      c = std::rand() % 2 == 1 ? std::max(2, c - d) : c + d;
    }
  } else {
    c = rebuild_abs_clips;
    // The range includes both ends: 5 to 8 gives 5 + rand % 4. With equal ends the fixed number
    // above stands.
    if (rebuild_abs_min < rebuild_abs_clips)
      c = rebuild_abs_min + std::rand() % (rebuild_abs_clips - rebuild_abs_min + 1);
  }
  // However the number was chosen, at most half as many clades as there are taxa are clipped.
  if (2 * c > ntax) c = ntax / 2;
  return c;
}

// Whether node a lies in the clade of b (a == b included).
bool inside(const int* tree, int a, int b) {
  // The climb ends at 0, the parent of a hanging node, so a clade in a detached piece is not
  // inside the root. Testing for b before testing for the root lets callers pass ntax as b to ask
  // whether a is still attached. The step count bounds the loop.
  for (int v = a, steps = 0; v != 0 && steps < hinod; v = tree[v], ++steps) {
    if (v == b) return true;
    if (v == ntax) return false;
  }
  return false;
}

}  // namespace

double* allocate_list_of_scores() {
  rebuild_score_list = static_cast<double*>(loram(sizeof(double) * static_cast<size_t>(std::max(maxtrees, 1))));
  return rebuild_score_list;
}

void rebuild_wagner(int* tree, const int* list, int count) {
  search_anc = tree;
  // The seed is noted before the optimization and set again after it, so the random choices of the
  // insertions start from the seed held on entry.
  const int remembered_seed = ranseed;
  list_internal_nodes(tree);
  schoptimize_for_rebuilding(tree);
  const bool random_insertion = xrandom_addseq != 0;
  set_random_seed(remembered_seed);
  if (dopiwe) use_implied_weights_set_pair_checker(xdopiwe_stat);
  plandsch_errmarg = 0.0;
  for (int j = 0; j < count; ++j) {
    // Long lists are polled for an interruption at every 25th clade after the first 150. Stopping
    // here leaves the remaining clades detached; do_the_rebuild then returns 1e10 and rebuild_tree
    // leaves its loop before it would store such a tree.
    if (j > 150 && j % 25 == 0) {
      report_search_status_noscore();
      if (userstop) return;
    }
    const int t = list[j];
    // Entries of -1 are clades that were dropped after the list was made; they are still in the
    // tree.
    if (t < 0) continue;
    const int n = list_wagner_branches(tree, t);
    if (random_insertion) {
      // Shuffles the branch indices 0 to n - 1 by swapping each position, from the last down, with
      // a random one at or before it.
      for (int k = 0; k < n; ++k) xrandseq[k] = k;
      for (int k = n; k > 1; --k) std::swap(xrandseq[k - 1], xrandseq[std::rand() % k]);
    }
    const int c = scan_wagner_branches(tree, t, waglist, n, random_insertion, false);
    // t goes back with its hanging node on the branch above c.
    const int p = tree[t], g = tree[c], s = sis[c];
    lef[p] = t;
    rig[p] = c;
    sis[t] = c;
    sis[c] = t;
    tree[c] = p;
    tree[p] = g;
    lef[g] = s;
    rig[g] = p;
    sis[p] = s;
    sis[s] = p;
    if (dopiwe) piwe_unclip_steps(t, c);
    // The next clade is priced against the tree that already holds this one, so the states must be
    // renewed before the loop goes on.
    reoptimize_after_move(t);
  }
  plandsch_errmarg = 0.0;
}

double do_the_rebuild(int* tree) {
  search_anc = tree;
  binmksis(tree);
  binoptlist(tree, nodlist);
  if (use_constraints) errmsg("Sorry, cannot rebuild trees with constraints");
  // A nonzero absolute size overrides the percentage. Otherwise 100 taxa at 10 percent allow
  // clades of up to 10 taxa, and small trees still allow single terminals.
  const int largest = rebuild_abs_max ? rebuild_abs_max : std::max(1, ntax * rebuild_maxsz / 100);
  const int wanted = clades_to_clip();

  // Candidates: terminals but taxon 0, and internal nodes neither the root
  // nor its child that hold at most the largest clade.
  int* candidates = nodfork;
  // These flags live in waglist, which rebuild_wagner uses for its branches, so they are of no use
  // after that call. The list of clips sits in another array and survives it.
  int* chosen = waglist;
  int* position = ladd;
  int* clips = issupp;
  int n = 0;
  for (int v = 1; v < hinod; ++v) {
    chosen[v] = 0;
    if (v == ntax) continue;
    if (v < ntax || (tree[v] != ntax && tnodsize[v] <= largest)) candidates[n++] = v;
  }
  chosen[0] = chosen[ntax] = 0;
  quick_randomlist(n, candidates, 1, -1);
  int picked = 0;
  // Clades of one taxon are terminals and cannot contain each other, so the first ones of the
  // shuffled list will do.
  if (largest == 1) {
    for (int i = 0; i < n && picked < wanted; ++i, ++picked) chosen[candidates[i]] = 1;
  } else {
    for (int i = 0; i < n && picked < wanted; ++i) {
      const int v = candidates[i];
      // Skips a clade directly below a chosen one. The opposite case, a parent chosen after its
      // child, gets past this test and is settled by the next loop.
      if (chosen[tree[v]]) continue;
      chosen[v] = 1;
      ++picked;
    }
    for (int i = 0; i < n; ++i) {
      const int v = candidates[i];
      if (!chosen[v] || !chosen[tree[v]]) continue;
      // The mark moves from the parent to the sister of v, so the number of clips is kept where
      // possible. It falls by one if the sister, or a child of an internal sister, is chosen
      // already.
      chosen[tree[v]] = 0;
      const int s = sis[v];
      if (!chosen[s] && (s < ntax || (!chosen[lef[s]] && !chosen[rig[s]]))) chosen[s] = 1;
    }
  }
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (chosen[candidates[i]]) clips[count++] = candidates[i];

  // Ancestors first: a clade that holds clades listed before it moves in
  // front of the first of them.
  if (rebuild_ancestors_first && largest > 3) {
    // Moving one clade can leave others out of order, so the list is gone through up to five
    // times. It stops early when under a twentieth of the clades moved: with 60 clades, 2 moves
    // end it (40 < 60) and 3 do not.
    for (int pass = 0; pass < 5; ++pass) {
      int moved = 0;
      for (int i = 1; i < count; ++i) {
        const int v = clips[i];
        int first = -1;
        for (int j = 0; j < i && first < 0; ++j)
          if (inside(tree, clips[j], v)) first = j;
        if (first < 0) continue;
        // If A lies in V, the list A, B, V becomes V, A, B; the others keep their order.
        for (int j = i; j > first; --j) clips[j] = clips[j - 1];
        clips[first] = v;
        ++moved;
      }
      if (!moved || 20 * moved < count) break;
    }
  }
  for (int v = 0; v < hinod; ++v) position[v] = -1;
  for (int i = 0; i < count; ++i) position[clips[i]] = i;
  // Dropping a clade only blanks its place in clips and leaves position alone, so both must agree
  // for a clade to count as listed.
  auto listed = [&](int v) { return v >= 0 && v < hinod && position[v] >= 0 && clips[position[v]] == v; };
  auto drop = [&](int v) { clips[position[v]] = -1; };
  if (largest > 2)
    for (int v = ntax + 1; v < hinod; ++v) {
      if (tree[v] == ntax || !listed(lef[v]) || !listed(rig[v]) || !listed(tree[v])) continue;
      // Detaching one child of v would lift the other to directly below the listed parent of v,
      // where it could no longer be clipped by itself. One of the three is therefore dropped at
      // random.
      const int r = std::rand() % 3;
      drop(r == 0 ? tree[v] : r == 1 ? lef[v] : rig[v]);
    }

  // Detaching, in list order; at least 4 taxa stay in the root part.
  int remaining = ntax;
  for (int i = 0; i < count; ++i) {
    const int t = clips[i];
    if (t < 0) continue;
    const int p = tree[t];
    // A clade whose parent was detached as a clade of its own stays with it.
    if (p == 0 || listed(p)) {
      clips[i] = -1;
      continue;
    }
    // Clades inside a detached piece take nothing from the root part, so the limit and the size
    // updates concern attached ones only. With 10 taxa, clipping 4 leaves 6; a further clade of 3
    // would leave 3 and is refused. A clade that has risen to just below the root is refused too,
    // since only taxon 0 would remain.
    const bool attached = inside(tree, t, ntax);
    if (attached && remaining - tnodsize[t] <= 3) {
      clips[i] = -1;
      continue;
    }
    // The same conflict as above, tested again because earlier detachments may have changed
    // parents and sisters. A coin decides which of the two sisters stays in the tree.
    if (largest > 2 && p != ntax && listed(sis[t]) && listed(tree[p])) {
      if (std::rand() % 2 == 1) {
        clips[i] = -1;
        continue;
      }
      drop(sis[t]);
    }
    if (attached) {
      remaining -= tnodsize[t];
      // Must come before detach, which cuts the path from p to the root.
      for (int v = p; v != ntax; v = tree[v]) tnodsize[v] -= tnodsize[t];
    }
    detach(tree, t);
  }
  rebuild_wagner(tree, clips, count);
  if (userstop) return 1e10;
  if (actlandnc && numstages_plandsch_errmarg) {
    at_stage_plandsch_errmarg = 0;
    plandsch_errmarg = 0;
  }
  return tbrswap(tree, 0, 0);
}

double rebuild_tree(int* tree, int** set, int* count, int cycles, double giveup) {
  // On entry count holds the number of trees in the set, on return the change in that number,
  // which may be negative: 3 trees replaced by a single better one give -2.
  const int K = *count;
  search_anc = tree;
  const double start = schoptimize(tree, 1);
  if (cycles < 1) {
    *count = 0;
    return start;
  }
  double best = start;
  const int remembered_seed = ranseed;
  int limit = maxtrees;
  if (rebuild_samplesize && rebuild_numhybrid) {
    // The sample size becomes the ceiling on kept trees, and the buffer must have at least two
    // places more: a sample of 50 needs maxtrees of 52 or above.
    limit = rebuild_samplesize;
    if (maxtrees - 2LL < rebuild_samplesize)
      myerr("Can't hybridize with samplesize %i and space for only %i additional trees\n", rebuild_samplesize,
            maxtrees - trees_in_mem);
  }
  overall_bestscore = overall_bestscore < 0 ? start : std::min(overall_bestscore, start);
  rebuildsdone = 0;
  hybrid_cycles_done = 0;
  randinit();
  continue_random_sequence();
  const bool with_scores = rebuild_keepalltrees || rebuild_numhybrid;
  // The trees already held count with the starting score.
  if (with_scores && rebuild_score_list) std::fill(rebuild_score_list, rebuild_score_list + std::max(K, 1), start);
  std::copy_n(tree, hinod, set[0]);
  int kept = std::max(K, 1);
  int best_at = 0, worst_at = 0;
  double worst = start;
  auto duplicate = [&](const int* row, double score) {
    for (int i = 0; i < kept; ++i) {
      if (set[i] == row) continue;
      // A different stored score rules out a match without comparing the trees.
      if (rebuild_numhybrid && rebuild_score_list && rebuild_score_list[i] != score) continue;
      if (equal_trees(row, set[i])) return true;
    }
    return false;
  };
  int m = 1;
  int cycles_done = 0;  // over every round of hybridization of the call
  for (int G = 1; G <= cycles; ++G) {
    if (!xmulting) current_treenum = rebuildsdone;
    ++rebuildsdone;
    ++cycles_done;
    double H = do_the_rebuild(tree);
    if (userstop) break;
    // m is one plus the current run of cycles that ended more than excess_to_reset above the best
    // score; one closer result sets it back to 1.
    m = H > best + excess_to_reset ? m + 1 : 1;
    search_anc = tree;
    if (!with_scores) {
      if (score_beyond(best, H)) {
        // A better score makes the whole set obsolete, so the new tree takes the first row and the
        // rest are forgotten.
        collapse_and_renumber(set[0]);
        kept = 1;
        best_at = 0;
      } else if (!score_beyond(H, best + suboptimal) && kept < limit) {
        collapse_and_renumber(set[kept]);
        if (!duplicate(set[kept], H)) {
          if (H == best) best_at = kept;
          ++kept;
        }
      }
    } else if (!score_beyond(H, best + suboptimal)) {
      if (kept < limit) {
        collapse_and_renumber(set[kept]);
        if (!duplicate(set[kept], H)) {
          rebuild_score_list[kept] = H;
          if (H < best) best_at = kept;
          if (H > worst) {
            worst = H;
            worst_at = kept;
          }
          ++kept;
        }
      } else if (H < worst) {
        // The set is full, so the tree is written to a spare buffer and replaces the worst row
        // only if it is not a duplicate.
        int* scratch = bufprvtree;
        collapse_and_renumber(scratch);
        if (!duplicate(scratch, H)) {
          std::copy_n(scratch, hinod, set[worst_at]);
          rebuild_score_list[worst_at] = H;
          if (H < best) best_at = worst_at;
          // Among equally bad trees the scan settles on the first it meets; the random direction
          // keeps that from always being the same end of the set.
          const bool forward = std::rand() % 2 == 1;
          worst = -1;
          for (int k = 0; k < kept; ++k) {
            const int i = forward ? k : kept - 1 - k;
            if (rebuild_score_list[i] > worst) {
              worst = rebuild_score_list[i];
              worst_at = i;
            }
          }
        }
      }
    }
    if (rebuild_numhybrid && G == cycles && H > giveup && hybrid_cycles_done < rebuild_numhybrid) {
      best = std::min(best, H);
      if (!xmulting && xreport_status_reps > 0) {
        overall_bestscore = std::min(overall_bestscore, best);
        if ((current_replication + 1) % xreport_status_reps == 0) report_search_status(1, best);
      }
      int pool = kept;
      double hybrid_best;
      {
        const Keep<int> no_reps = keep_xreport_status_reps(0);
        Keep<int> no_seeding(sector_state.skip_seed_nit, 1);
        // pool goes in as the number of trees to cross and comes back as the number of rows to
        // look through.
        hybrid_best = hybridize_tree_set(&pool, set, hyb_numinrounds, maxtrees, 1, giveup);
      }
      // Only the trees as good as the best hybrid stay, at the front.
      kept = 0;
      for (int i = 0; i < pool; ++i) {
        const double score = schoptimize(set[i], 1);
        if (score > hybrid_best) continue;
        // kept never exceeds i, so moving rows down cannot overwrite one that has yet to be
        // scored.
        if (kept != i) std::copy_n(set[i], hinod, set[kept]);
        if (rebuild_score_list) rebuild_score_list[kept] = score;
        ++kept;
      }
      ++hybrid_cycles_done;
      const bool more = hybrid_cycles_done < rebuild_numhybrid;
      if (rebuild_dumpexcess && more && rebuild_samplesize > 0 && 10 * kept > rebuild_samplesize) {
        // A random tenth of the sample goes on.
        const int keep = (rebuild_samplesize + 9) / 10;
        for (int i = 0; i < keep && i < kept; ++i) {
          const int j = i + std::rand() % (kept - i);
          if (j != i) {
            tree_exchg(set[i], set[j]);
            if (rebuild_score_list) std::swap(rebuild_score_list[i], rebuild_score_list[j]);
          }
        }
        kept = std::min(kept, keep);
      }
      worst = -1;
      for (int i = 0; i < kept; ++i)
        if (!rebuild_score_list || rebuild_score_list[i] > worst) {
          worst = rebuild_score_list ? rebuild_score_list[i] : hybrid_best;
          worst_at = i;
        }
      best_at = kept > 0 ? std::rand() % kept : 0;
      for (int i = 0; i < hinod; ++i) tree[i] = set[best_at][i] & 0x7fffffff;
      best = std::min(best, hybrid_best);
      H = hybrid_best;
      rebuildsdone = 0;
      m = 1;
      // The loop increment turns this into 1 and a full round of cycles follows. With 4000 cycles
      // and 6 hybridizations, up to 24000 cycles are run.
      if (more) G = 0;
    }
    // Since m starts at 1, a setting of 1 returns to the best tree after every cycle.
    if (rebuild_reset && m % rebuild_reset == 0) {
      schgettree(set[best_at]);
      std::copy_n(anx, hinod, tree);
      m = 1;
    }
    // Outside hybridization, best keeps its old value up to here because the storing steps above
    // compare the new score with it to place best_at.
    best = std::min(best, H);
    overall_bestscore = std::min(overall_bestscore, best);
    if (giveup > 0 && best <= giveup) break;
    // A round of hybridization restarted the status count; the count the
    // run reports is that of all its cycles.
    rebuildsdone = cycles_done;
    if (xreport_status_trees > 0) {
      if (rebuildsdone % xreport_status_trees == 0) report_search_status(1, xmulting ? best : H);
    } else {
      report_search_status(0, H);
    }
    if (userstop) break;
  }
  set_random_seed(remembered_seed);
  *count = kept - K;
  // If the starting score was not improved, tree is left wherever the walk ended. The mask removes
  // the top bit so that the entries are plain node numbers.
  if (best < start) {
    for (int i = 0; i < hinod; ++i) tree[i] = set[best_at][i] & 0x7fffffff;
  }
  return best;
}

int rebuild_settings() {
  int words = 0;
  // The closing semicolon is only looked at, not read. The number of words returned lets
  // rebuildcom tell an empty list from real settings.
  for (int c = peep(); c != ';'; c = peep()) {
    if (c == EOF) errmsg("Unexpected end of input in rebuild options");
    rdcmd();
    ++words;
    const std::string word = cmdname;
    const bool negated = word.size() > 2 && word.compare(0, 2, "no") == 0;
    const std::string rest = negated ? word.substr(2) : word;
    // Words that go through this test can also be given with "no" in front; those compared with
    // word directly cannot.
    auto is = [&](const char* name) { return brevcomp(rest.c_str(), name) == 0; };
    auto number = [](const char* message) {
      const int n = gtnu();
      if (n < 0) errmsg(message);
      return n;
    };
    if (word == "pclip") {
      const int n = gtnu();
      if (n < 0 || n > 50) errmsg("Give percentage of taxa to clip (0-50)");
      rebuild_maxclip = n;
    } else if (is("keep")) {
      rebuild_keepalltrees = !negated;
    } else if (is("dump")) {
      rebuild_dumpexcess = !negated;
    } else if (is("hybrid")) {
      rebuild_numhybrid = negated ? 0 : number("Give number of rounds of hybridization to do");
    } else if (is("reset")) {
      if (negated) {
        // The number is optional: "reset 300+4" sets both the run length and the excess, "reset
        // 300" keeps the old excess, and "reset" alone means 1.
        rebuild_reset = 0;
      } else if (std::isdigit(peep())) {
        const int n = gtnu();
        if (n < 1) errmsg("Give number of cycles of no-match to reset rebuild");
        rebuild_reset = n;
        if (peep() == '+') {
          gtch();
          const double x = gtdouble();
          if (x < 0) errmsg("Give score excess to count a cycle as no-match");
          excess_to_reset = x;
        }
      } else {
        rebuild_reset = 1;
      }
    } else if (is("findscore")) {
      if (negated) {
        rebuild_giveupscore = 0;
      } else {
        const double s = gtdouble();
        if (s < 0) errmsg("Give score to give up rebuilding");
        rebuild_giveupscore = s;
      }
    } else if (word == "sample") {
      const int n = gtnu();
      if (n < 2) errmsg("Give number of trees to use for hybridizations (2 or more!)");
      rebuild_samplesize = n;
    } else if (word == "psize") {
      const int n = gtnu();
      if (n < 0 || n > 100) errmsg("Give max. size of clades to clip (as percentage of tree size, 0-100)");
      rebuild_maxsz = n;
    } else if (word == "clip") {
      const int a = gtnu();
      if (a < 1 || a > 50) errmsg("Give absolute number of taxa to clip, as range (min-max)");
      int b = a;
      if (peep() == '-') {
        gtnb();
        b = gtnu();
        if (b < 1 || b > 50) errmsg("Give absolute number of taxa to clip, as range (min-max)");
      }
      // The ends may come in either order, so 8-5 is stored as 5 and 8. A single number fills
      // both, which makes clades_to_clip use it unchanged.
      rebuild_abs_min = std::min(a, b);
      rebuild_abs_clips = std::max(a, b);
    } else if (word == "size") {
      const int n = gtnu();
      if (n < 1 || n > 50) errmsg("Give absolute size of clade(s) to clip");
      rebuild_abs_max = n;
    } else if (word == "cycles") {
      const int n = gtnu();
      if (n < 1) errmsg("Give number of cycles of rebuilding");
      rebuild_cycles = n;
    } else if (is("ancfirst")) {
      rebuild_ancestors_first = !negated;
    } else {
      errmsg("Unidentified string in rebuild options:", word);
    }
  }
  return words;
}

void show_rebuild_settings() {
  std::string text = "\nSettings for tree-rebuilding:\n";
  text += fmt("    * %i cycles, clipping ", rebuild_cycles);
  if (rebuild_abs_clips) {
    text += fmt("%i-%i clades", rebuild_abs_min, rebuild_abs_clips);
  } else {
    // Repeats the arithmetic of clades_to_clip to show its range, so the two must be changed
    // together.
    const int c = ntax * rebuild_maxclip / 100, d = std::max(3, ntax / 50);
    int high = c + d;
    if (2 * high > ntax) high = ntax / 2;
    text += fmt("%i%% of clades", rebuild_maxclip) + fmt(" (i.e. %i-%i clades)", std::max(2, c - d), high);
  }
  text += ", with ";
  text += rebuild_abs_max ? fmt("%i ", rebuild_abs_max) : fmt("%i%% of ", rebuild_maxsz);
  text += "taxa";
  if (rebuild_abs_max > 1 || (rebuild_abs_max == 0 && rebuild_maxsz > 1)) {
    text += " (or less)\n";
    text += rebuild_ancestors_first ? "    * Clipped ancestors re-inserted before their clipped members\n"
                                    : "    * Clipped clades re-inserted in any sequence\n";
  } else {
    text += "\n";
  }
  if (rebuild_reset)
    text += fmt("    * After %i cycles without matching score, resetting to best tree\n", rebuild_reset);
  if (rebuild_numhybrid)
    text +=
        fmt("    * Hybridizing results %i times, with a sample size of %i\n", rebuild_numhybrid, rebuild_samplesize);
  if (rebuild_giveupscore > 0)
    text += fmt("    * Abandoning search as soon as score %s found\n", std::string(treescoretxt(rebuild_giveupscore)));
  text += "    * Keeping ";
  text += rebuild_keepalltrees ? "all the " : "only the best ";
  text += "trees found by rebuilding\n\n";
  joinem(text);
}

void rebuildcom() {
  const int c = peep();
  if (c == '=' || c == ':') {
    gtnb();
    // After "=" the run follows with the new settings. After ":" nothing is run, and the settings
    // are shown if no word was given.
    const int words = rebuild_settings();
    if (c == ':') {
      if (!words) show_rebuild_settings();
      return;
    }
  } else if (c != ';') {
    errmsg("Give rebuild options with \":\" or \"=\";\nor use \"rebuild;\" to run with current settings");
  }
  notreeerror();
  if (rebuild_samplesize || rebuild_numhybrid) allocate_list_of_scores();
  if (rebuild_numhybrid) {
    // Summed wide; a hybridization never holds more trees than the buffer,
    // so counts near the largest int neither wrap nor size beyond it.
    const long long wanted = static_cast<long long>(rebuild_samplesize ? rebuild_samplesize : rebuild_cycles) +
                             2LL * hyb_numinrounds + static_cast<long long>(hyb_outrounds) * hyb_samplesize + 1;
    assign_memory_for_hybrid(static_cast<int>(std::min(wanted, maxtrees + 1LL)));
  }
  current_treenum = current_replication = 0;
  curalg = 9;
  // A negative value means no score yet; rebuild_tree then takes the score of the starting tree.
  overall_bestscore = -1;
  search_settings.xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
  report_search_status(0, -1);
  // Loads the first tree into anx, which serves as the working tree of the whole run.
  schgettree(mem_tree[0]);
  int count = trees_in_mem;
  const double best = rebuild_tree(anx, mem_tree, &count, rebuild_cycles, rebuild_giveupscore);
  // count is now a difference, so adding it also covers a set that shrank.
  set_trees_in_mem(trees_in_mem + count);
  for (int i = 0; i < trees_in_mem; ++i) {
    treechk[i].score = best;
    // Trees kept with their own scores may differ from the best one, so the common value is
    // replaced.
    if (rebuild_score_list && (rebuild_keepalltrees || rebuild_numhybrid)) treechk[i].score = rebuild_score_list[i];
  }
  if (rebuild_keepalltrees) {
    // The kept trees are chained under their checksums, for later lookups.
    std::fill(tmpsuprt, tmpsuprt + hinod, 1);
    empty_treechklist();
    for (int i = 0; i < trees_in_mem; ++i) {
      treechk[i].checksum = nodreset(mem_tree[i], tmpsuprt);
      push_record(i);
    }
  }
  report_search_status(1, best);
  const Keep<int> reporting = keep_doing_a_search(0);
  if (userstop) myp("\nSearch was interrupted...");
  if (!rebuild_keepalltrees) clean_mem_trees("resulting");
  put_in_autotreegroups(0, trees_in_mem, "rebuild");
  if (rebuild_numhybrid)
    myp("Completed %i rounds of hybridization (%i rebuilding cycles)", hybrid_cycles_done, rebuildsdone);
  else
    myp("%i rebuilding cycles completed", rebuildsdone);
  myp("Total rearrangements examined: %s.", std::string(give_numrearrangs()));
  std::string text = fmt("Saved %i trees, best score %s", trees_in_mem, std::string(treescoretxt(best)));
  if (suboptimal != 0) text += fmt("-%s", std::string(treescoretxt(best + suboptimal)));
  myp_text(text);
}
