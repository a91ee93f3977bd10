// The xmult run: hits made of replication sets whose trees are hybridized
// and fused until they reach the target score, multiplied, filtered and
// tested for consensus stability; the wrappers that hand a hit's trees to
// fusing and hybridizing; and the release of the run's memory.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/commands/commands.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/newtech/fuse.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector_search.h"
#include "search/newtech/sectsch.h"
#include "search/newtech/xmult.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

// Runs a search as a series of hits until both the wanted number of hits and the wanted number of
// consensus stabilizations are reached. Each pass takes the trees of new replications, improves
// them by hybridization or fusing while their score is above the target, compacts the ones worth
// keeping into the rows from startsaveas on and, if asked, checks their consensus. A hit is the
// span of mem_tree rows from start up to trees_in_mem; the wrappers point a list at those rows,
// hand it on and then correct the tree count. The option command checks the settings before a run
// object is made, and set_up must come before any step that uses the list or the consensus
// vectors.
int startsaveas = 0;
XmultConsensusHooks xmult_consensus_hooks;

namespace {

// Tag under which set_up locks the memory of the run; wipe_xmulttag does nothing while it is zero.
unsigned xmulttag = 0;

// The state of one run.
int hitsdone = 0, gfusesdone = 0;
// Starts at 1e10 so that the first hit with an ordinary score counts as an improvement in run().
double bescore = 1e10;

// The consensus of stabilization (packed numbering, hinod ints each).
struct ConsensusState {
  // curcontree is the consensus of the newest batch of trees, prevcontree the running strict
  // consensus since the last stabilization, globcontree the strict consensus over the
  // stabilizations, and tmpcons the scratch result that is copied into one of the others.
  std::vector<int> curcontree, prevcontree, globcontree, tmpcons;
  std::vector<int> indnodz;
  std::vector<signed char> excluded;
  // conhitsdone counts hits since the last stabilization, unconshits those since the last check,
  // and nexcon is how many of the latter bring on a check. prevcon is the first row no check has
  // used yet; firstcontry is 1 when there is no earlier consensus to compare with.
  int conhitsdone = 0, unconshits = 0, nexcon = 0, prevcon = 0, firstcontry = 1;
  int stabilized_consensus = 0, have_cons_to_show = 0;

  // Without excluded taxa this gives null, which callers also use as the test for whether the tree
  // count has to be set for the consensus call.
  signed char* exclusions() { return excluded.empty() ? nullptr : excluded.data(); }
  // Back to the start of the count (at the start and after a better score).
  void restart() {
    // Only counters are reset: the vectors keep their size, which set_up gave them, and
    // prevcontree is replaced at the next check because firstcontry is 1 again.
    unconshits = conhitsdone = stabilized_consensus = have_cons_to_show = prevcon = 0;
    firstcontry = 1;
    nexcon = xmult_conbase;
  }
};
ConsensusState cons;

// The groups of a consensus tree.
int groups_of(const std::vector<int>& tree) { return tree[static_cast<size_t>(ntax)] - ntax - 1; }

// The strict consensus of two consensus trees into result, quietly.
void strict_of_pair(int* a, int* b, int* result) {
  // The settings changed for the consensus call are held by guards, so that the search finds its
  // own values again when this function ends, including the tree count that may be set to 2 below.
  const Keep<char> collapsing = keep_collapse_consensuses(0);
  const Keep<char> reports = keep_report_status(0);
  const Keep<char> breaks = keep_breakable(0);
  const Keep<int> jak = keep_jaking(2);
  const Keep<int> trees = keep_trees_in_mem(trees_in_mem);
  const Keep<int*> constraint = keep_hardconst(hardconst);
  if (cons.exclusions()) set_trees_in_mem(2);
  std::fill(issupp, issupp + nodz, 1);
  int* pair[2] = {a, b};
  xmult_consensus_hooks.strict(pair, result, 2, nullptr, cons.exclusions(), 1);
  // Keeps just the lowest bit of each mark, so that the next consensus call starts from plain 0 or
  // 1 marks.
  for (signed char& e : cons.excluded) e = static_cast<signed char>(e & 1);
  no_reports_yet = 0;
  mark_trees_packed(true);
}

// The score of the working tree, lowered by the tolerance of implied weights and landmarks.
double tolerant_score(double score) { return dopiwe || actlandnc ? score - 1e-9 : score; }

// Fills list with the rows of slots from start, up to count of them.
int list_rows(int** list, int start, int count) {
  int n = 0;
  // The list can come out shorter than count, because it ends at maxtrees; the return value tells
  // how many rows it really has.
  for (int slot = start; slot < maxtrees && n < count; ++slot) list[n++] = mem_tree[slot];
  return n;
}

// Clears the collapse marks of the trees of list.
void clear_marks(int** list, int n) {
  // The mask clears the top bit of each cell and leaves the other 31 bits as they are. Callers
  // pass the number of trees held, so the free rows at the end of a list are not touched.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < hinod; ++j) list[i][j] &= 0x7fffffff;
}

// Fuses the trees from start with the given rounds and stop score.
double fuse_hit(int start, int** list, double stop) {
  const int n = trees_in_mem - start;
  const int end = trees_in_mem + xmult_fuse_rounds;
  // Each fusing round gets one free row after the trees, and the last one must stay below
  // maxtrees. With maxtrees 100, 95 trees and 5 rounds, end is 100 and the fusing is refused; 1e10
  // then tells the callers to keep the score they had.
  if (end >= maxtrees) {
    setxmulfull();
    return 1e10;
  }
  list_rows(list, start, end - start);
  // Entry 0 of the list is the row of slot start, so the shift is what relates list positions to
  // tree slots.
  treechkshift = start;
  int count = n;
  const double result = dofuse(&count, list, xmult_fuse_rounds, stop);
  // dofuse changes count, and only the difference goes into the total. With 12 trees in memory and
  // start 8, n is 4; if count comes back as 6, the total becomes 14.
  set_trees_in_mem(trees_in_mem + count - n);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// The trees of a hit
// ---------------------------------------------------------------------------

double handle_fuser(int start, int** list, double score) {
  // One tree has nothing to exchange with, so the score passes through unchanged.
  if (trees_in_mem - start <= 1) return score;
  const int saved = trees_in_mem;
  const double result = fuse_hit(start, list, xmult_giveupscore);
  if (result == 1e10) return score;
  // Going back to the saved count gives up the rows added by a fusing that stayed above the
  // target, so that repeated rounds do not fill the memory with them.
  if (xmult_dumpfuse && tolerant_score(result) > xmult_targetscore) set_trees_in_mem(saved);
  return result;
}

// Fusing here is meant to collect more trees, so fusetakequals is switched on for this call and
// the stop score is 0 instead of the give-up score, which would otherwise end the rounds at once
// for a hit that has already reached it.
double handle_multiplication(int start, int** list, double score) {
  if (trees_in_mem - start <= 1) return score;
  Keep<int> equals(fusetakequals, 1);
  const double result = fuse_hit(start, list, 0);
  return result == 1e10 ? score : result;
}

double handle_hybridizer(int start, int** list, int H, double score) {
  const int n = trees_in_mem - start;
  if (n <= 1) return score;
  // H is the list size planned in set_up, not the number of trees at hand. When it does not fit
  // below maxtrees the memory is flagged as full and the trees stay unhybridized.
  if (H >= maxtrees) {
    setxmulfull();
    return score;
  }
  // The list holds the hit's trees and the free rows after them, at most H.
  const int taken = list_rows(list, start, H);
  // Only the first n rows hold trees of the hit, so only they have marks to clear; the remaining
  // rows of the list are room for results.
  clear_marks(list, n);
  const int saved = trees_in_mem;
  int count = n;
  const double result = hybridize_tree_set(&count, list, hyb_numinrounds, taken, 1, xmult_giveupscore);
  set_trees_in_mem(trees_in_mem + count - n);
  if (xmult_dumpfuse && tolerant_score(result) > xmult_targetscore) set_trees_in_mem(saved);
  return result;
}

// Returns -1 when there are fewer than two trees to compare. genetic_phase reads a negative value
// as "no choice made" and falls back on the methods set by the user.
double handle_prop_calculator(int start, int** list, int H) {
  const int n = std::min(trees_in_mem - start, H);
  if (n <= 1) return -1;
  list_rows(list, start, n);
  clear_marks(list, n);
  return calculate_fuse_props(list, n);
}

// Works on the trees of the hit one by one, putting each result back into its own row k, so the
// number of trees does not change. With no random sectors, ratchet or drift set it returns the
// score it was given.
double do_retouch(double score, int start) {
  const int saved = trees_in_mem;
  if (!xmult_rss && !xmult_ratchet && !xmult_drift) return score;
  double best = 1e10;
  bool stopped = false;
  const auto halt = [&](double s) {
    // Reaching the give-up score is turned into a stop with code 5, so that it ends the loops in
    // the same way as a stop by the user. A stop that is already pending is left alone, and code 5
    // is withdrawn after the loop.
    if (xmult_giveupscore >= 0 && s <= xmult_giveupscore && !userstop) stop_search_for(5);
    stopped = userstop != 0;
    return stopped;
  };
  for (int k = start; k < saved && !stopped; ++k) {
    const int seed = std::rand();
    schgettree(mem_tree[k]);
    double s = schoptimize(anx, 1);
    if (xmult_rss && halt(s = random_ss(anx))) break;
    if (xmult_xss && halt(s = serial_xss(anx))) break;
    if (xmult_ratchet) {
      // The iteration count of xmult replaces the general ratchet setting only for the length of
      // this block; drift does the same below.
      Keep<int> iterations(ratiters, xmult_ratchet);
      if (halt(s = ratatree(anx, seed, -1, nullptr, 0))) break;
    }
    if (xmult_drift) {
      Keep<int> iterations(drift_settings.dftiters, xmult_drift);
      if (halt(s = dftree(anx, seed, -1, nullptr, 0))) break;
    }
    force_store_tree(anx, k, s);
    best = std::min(best, s);
    if (overall_bestscore < 0 || s < overall_bestscore) overall_bestscore = s;
  }
  if (stopped) {
    // A stop leaves the loop before the tree in work was stored and counted, so its score is
    // worked out here to take part in the best score returned.
    const double s = schoptimize(anx, 1);
    if (saved < maxtrees) force_store_tree(anx, saved, s);
    withdraw_stop(5);
    best = std::min(best, s);
  }
  set_trees_in_mem(saved);
  return best;
}

// Compacts in place: k starts at startsaveas and moves only when a tree is kept, so it never
// passes i as long as startsaveas is not above start, and no row is overwritten before it was
// read. A tree stays when its tolerant score is not above the given one.
void effect_xmul_filter(double score, int start) {
  int k = startsaveas;
  const int end = trees_in_mem;
  for (int i = start; i < end; ++i) {
    schgettree(mem_tree[i]);
    const double s = tolerant_score(schoptimize(anx, 1));
    if (s > score) continue;
    if (k != i) {
      std::copy(mem_tree[i], mem_tree[i] + hinod, mem_tree[k]);
      treechk[k].score = treechk[i].score;
    }
    ++k;
  }
  set_trees_in_mem(k);
}

// Collapses the tree, takes its checksum and compares it with the rows below slot. The tree is
// written to slot even when it is a duplicate; the caller accepts it by moving on to the next
// slot, or lets the next candidate overwrite it.
int driver_isnew_tree(int* tree, int slot) {
  schoptimize(tree, 4);
  if (use_constraints) prepare_constraints(tree);
  std::fill(nodsuprt, nodsuprt + hinod, 0);
  schcollapser(tree, nodsuprt);
  if (use_constraints) constcollapser(tree, nodsuprt);
  // The comparison below needs the tree in its collapsed and renumbered form, so this has to
  // follow both collapsers.
  treechk[slot].checksum = nodreset(tree, nodsuprt);
  int fresh = 1;
  for (int i = 0; i < slot && fresh; ++i)
    if (equal_trees(tree, mem_tree[i])) fresh = 0;
  if (mem_tree[slot] != tree) std::copy(tree, tree + hinod, mem_tree[slot]);
  return fresh;
}

// ---------------------------------------------------------------------------
// Consensus stabilisation
// ---------------------------------------------------------------------------

int conisstable(int first, int start, int** list, int n, double cutoff) {
  (void)n;
  {
    const Keep<int> trees = keep_trees_in_mem(trees_in_mem);
    const Keep<char> reports = keep_report_status(report_status);
    const Keep<char> breaks = keep_breakable(breakable);
    Keep<int> xrep(search_settings.xreports);
    const Keep<unsigned char> quiet = keep_silent(silent);
    Keep<uint64_t> big(bigrearrangs), small(numrearrangs);
    if (start < trees_in_mem) {
      int count = 0;
      for (int i = start; i < trees_in_mem; ++i) {
        schgettree(mem_tree[i]);
        // Trees worse than the cutoff stay out of the list. When none is left the consensus call
        // is skipped, and curcontree keeps what it held before.
        if (schoptimize(anx, 1) > cutoff) continue;
        std::copy(anx, anx + hinod, mem_tree[i]);
        list[count++] = mem_tree[i];
      }
      const Keep<char> collapsing = keep_collapse_consensuses(1);
      const Keep<int> jak = keep_jaking(2);
      if (cons.exclusions()) set_trees_in_mem(count);
      if (count) xmult_consensus_hooks.stabilization(cons.curcontree.data(), list, count, cons.exclusions());
    }
  }
  no_reports_yet = 0;
  mark_trees_packed(true);
  // The first check of a count has nothing to compare with, so it only sets the starting point and
  // cannot report stability.
  if (first) {
    cons.prevcontree = cons.curcontree;
    return 0;
  }
  strict_of_pair(cons.prevcontree.data(), cons.curcontree.data(), cons.tmpcons.data());
  // The cell at ntax gives the group count. If the strict consensus has as many groups as
  // prevcontree, the new trees contradicted none of them. With ntax 10, a cell falling from 18 to
  // 16 means 7 groups became 5, so the smaller tree becomes the new prevcontree and the check goes
  // on.
  if (cons.tmpcons[static_cast<size_t>(ntax)] == cons.prevcontree[static_cast<size_t>(ntax)]) return 1;
  cons.prevcontree = cons.tmpcons;
  return 0;
}

// The first stabilization is copied as it is. Each later one can only take groups away, since
// globcontree becomes its strict consensus with the new tree.
void global_consense(int n) {
  if (n == 0) {
    cons.globcontree = cons.prevcontree;
    return;
  }
  strict_of_pair(cons.prevcontree.data(), cons.globcontree.data(), cons.tmpcons.data());
  cons.globcontree = cons.tmpcons;
}

namespace {

// The consensus check after a hit, when its turn has come.
void consensus_after_hit(int** list, double cutoff) {
  // Called once for each hit that gets through the run loop, after its trees were compacted, so
  // that the rows from prevcon up to trees_in_mem are those not yet used for a consensus.
  ++cons.conhitsdone;
  ++cons.unconshits;
  if (cons.unconshits < cons.nexcon) return;
  cons.have_cons_to_show = 1;
  const int stable = conisstable(cons.firstcontry, cons.prevcon, list, cons.stabilized_consensus, cutoff);
  cons.unconshits = 0;
  cons.prevcon = trees_in_mem;
  // The wait grows with the hits of this count but stays between conbase and conmax, where a
  // conmax of 0 means no upper limit. With factor 75 and base 3, a check after 6 hits gives 450 /
  // 100 = 4 more hits, and one after 10 hits gives 7, or 5 if conmax is 5.
  const int m = std::max(cons.conhitsdone * xmult_confactor / 100, xmult_conbase);
  cons.nexcon = xmult_conmax && xmult_conmax < m ? xmult_conmax : m;
  cons.firstcontry = 0;
  if (stable) {
    // The group count must be noted before the counter goes up, because the counter is the index
    // here and also tells global_consense whether this is the first stabilization.
    cons.indnodz[static_cast<size_t>(cons.stabilized_consensus)] = groups_of(cons.prevcontree);
    cons.conhitsdone = 0;
    global_consense(cons.stabilized_consensus);
    ++cons.stabilized_consensus;
    // Under consensus stabilization the replication number follows the stabilizations; the run
    // loop raises it for each hit only when no consensus is asked for.
    ++current_replication;
    cons.nexcon = xmult_conbase;
    cons.firstcontry = 1;
  }
  if (!xmult_verbose) return;
  std::string text =
      fmt("\n\n   Calculated consensus (%i nodes) (%s)\n", groups_of(cons.prevcontree), std::string(timestring()));
  if (!cons.stabilized_consensus)
    text += "   Consensus not yet stabilized";
  else
    text += fmt("   Consensus stabilized %i times", cons.stabilized_consensus);
  if (!stable) text += " (current is not yet stable)";
  if (cons.stabilized_consensus < xmult_consense)
    text += fmt("\n   Next consensus calculation: %i more hits", cons.nexcon - cons.unconshits);
  else
    text += "\n   No need to continue searching...";
  joinem(text, "\n\n");
}

// The checks before a run.
void check_run_settings() {
  nodaterror("doing a search");
  const bool some_sectors = xmult_css || xmult_rss || xmult_xss;
  if (xmult_ratchet && use_sectsch_priv_buf && some_sectors && dopiwe && data_kind(CharKind::links).find_units())
    errmsg(
        "Sorry, the use of ratchet with implied weighting, character\ndependences, sectorial searches, and "
        "independent matrix buffers\nis not allowed; either turn matrix buffer off (with \"sect:noxbu;\"),\nor one "
        "of the other options.");
  if (dopiwe && disable_tfusing) errmsg("Sorry, not enough RAM allocated for tree-fusing under implied weights");
  if (have_asymmetric && xmult_xss) errmsg("Some characters are Sankoff and asymmetric: can't run exclusive sectors");
  if (num_fuses_all_starts && xmult_retouch && some_sectors)
    errmsg(
        "Cannot retouch trees with sectorial searches that do fusing;\neither turn off retouch "
        "(\"xmult:noretouch\", or fusing (\"sectsch:nofuse\").");
  if (xmult_keepall && xmul_filter)
    errmsg("Options \"filter\" and \"keep\" are not valid together; use one or the other");
  // Both are compared with the same round counter, which goes back to 0 after filtering. With
  // filter 2 and retouch 2, fusing rounds that stay above the target would be retouched forever
  // and never reach new replications.
  if (xmul_filter && xmult_retouch && xmul_filter <= xmult_retouch)
    errmsg("Number for \"filter\" must be larger than for \"retouch\"");
  if (!xmult_autoconst && xmult_css && !use_treeconstraints)
    errmsg("Constraint-based sectorial searches require tree constraints");
  if (xmult_targetscore >= 0 && xmult_targetscore != 1e10 && !xmult_fuse_rounds && !dotreehyb && !driver_autoselect_ga)
    errmsg("To search for a target score, must use fusing or hybridization");
  // This conflict is settled by switching xmix on and telling the user, rather than by refusing
  // the run.
  if (xmul_wagstart && !xmult_xmix) {
    joinem(
        "P-XOL: Options \"pcoord *\" and \"noxmix\" are not meaningful\n       together; will use \"xmix\" (and "
        "retain \"pcoord *\")\n");
    xmult_xmix = 1;
  }
}

// The size of the hybridization list of a run.
int hybrid_list_size() {
  // With 5 replications and 10 hybridizations per round this is 100 + 20 + 1 = 121. A sample size
  // of 130 with 2 outer rounds is 30 above the 100, which adds 60 and gives 181.
  int H = 20 * xmult_replications + 2 * hyb_numinrounds + 1;
  if (hyb_samplesize > 20 * xmult_replications) H += (hyb_samplesize - 20 * xmult_replications) * hyb_outrounds;
  return H;
}

// One run of xmult, from set-up to its last line.
class XmultRun {
 public:
  XmultRun() : user_seed_(ranseed), user_target_(xmult_targetscore), user_suboptimal_(suboptimal) {}
  // Plain copy of the seed at construction, needed because next_seed changes the generator many
  // times and finish has to set the user's seed again while the object still exists.
  const int users_seed_ = ranseed;
  void run();

 private:
  Keep<int> user_seed_;
  Keep<double> user_target_;
  Keep<double> user_suboptimal_;
  double saved_suboptimal_ = suboptimal;
  std::vector<uint32_t> seedlist_, lowseedlist_;
  std::vector<int*> list_;
  std::vector<int> prevtsp_;
  int H_ = 0;
  uint32_t seed_ = 0;
  int h_ = 0, s_ = 0, g_ = 0;  // hits since the level check, slow rounds, hits since global hybridization
  int retouched_ = 0;
  bool level_changed_ = false;

  void set_up();
  bool genetic_phase(int start, double* S);
  void hybridization_loop(int start, double* S, double factor);
  void fusing_loop(int start, double* S);
  void level_check_step(int* j);
  void next_seed();
  double replications_or_retouch(int start, double S, int n);
  void keep_hit_trees(int start, double S);
  void finish();

  int** list() { return list_.data(); }
  int* prevtsp() { return prevtsp_.empty() ? nullptr : prevtsp_.data(); }
};

void XmultRun::set_up() {
  hitsdone = gfusesdone = 0;
  cons = ConsensusState{};
  xmult_saved_hardconst = hardconst;
  bescore = 1e10;
  if (contaxex) cons.excluded.assign(contaxex, contaxex + ntax);
  wipetag(&schtag);
  if (xmult_consense) {
    if (current_collapsing_rule() < 5) {
      warnem("To stabilize consensus, tree collapsing will be re-set to TBR");
      reset_collapsers(6);
      set_collapse_level();
    }
    const size_t nodes = static_cast<size_t>(hinod);
    cons.indnodz.assign(static_cast<size_t>(xmult_consense) + 1, 0);
    cons.curcontree.assign(nodes, 0);
    cons.prevcontree.assign(nodes, 0);
    cons.globcontree.assign(nodes, 0);
    cons.tmpcons.assign(nodes, 0);
  }
  seedlist_.assign(251, 0);
  if (dotreehyb || driver_autoselect_ga || xmult_hfuse) {
    H_ = hybrid_list_size();
    assign_memory_for_hybrid(H_);
  }
  if (num_rebuilds && (rebuild_samplesize || rebuild_numhybrid)) {
    allocate_list_of_scores();
    // A nonzero H_ means the hybridization memory was already assigned above, so it is not
    // assigned a second time.
    if (rebuild_numhybrid && !H_)
      assign_memory_for_hybrid((rebuild_samplesize ? rebuild_samplesize : num_rebuilds) + 2 * hyb_numinrounds +
                               hyb_outrounds * hyb_samplesize + 1);
  }
  prevtsp_.assign(static_cast<size_t>(hinod), 0);
  lowseedlist_.assign(100, 0);
  // Sized for the largest use: list_rows cannot deliver more than maxtrees rows, and H_ may be
  // larger than that.
  list_.assign(static_cast<size_t>(std::max(maxtrees, H_) + xmult_fuse_rounds + 2), nullptr);
  lockram(&xmulttag);
  {
    const Keep<char> quiet = keep_report_status(0);
    do_full_pack(1, 1);
  }
  lockram(&schtag);
  randinit();
  if (xmult_autoconst) make_space_for_temp_constraints();
  // 1e10 and negative values both stand for "no target". They are first brought to -1, then a
  // give-up score takes the place of the target, and without one it becomes 1e10, which an
  // ordinary score does not exceed, so the improvement loops are not entered.
  if (xmult_targetscore == 1e10) xmult_targetscore = -1;
  search_settings.xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
  curalg = 0;
  current_replication = current_treenum = 0;
  report_search_status(0, -1);
  if (xmult_giveupscore >= 0) {
    update_giveup_scores(xmult_giveupscore);
    if (xmult_targetscore < 0) xmult_targetscore = xmult_giveupscore;
  }
  // The search itself works with no suboptimal margin; the user's value was saved at construction
  // and returns in the consensus cutoff and in finish.
  suboptimal = 0;
  if (xmult_targetscore < 0) xmult_targetscore = 1e10;
  if (xmult_consense) cons.restart();
  if (data_kind(CharKind::links).find_units()) set_sector_buffer_size(0);
  seed_ = static_cast<uint32_t>(std::rand());
  seedlist_[0] = seed_;
}

void XmultRun::level_check_step(int* j) {
  if (!xmult_chklevel) return;
  // The first two rounds are free. With a check level of 4, round 3 only adds to s_, and round 4
  // adds again and resets the search parameters.
  if (++*j <= 2) return;
  ++s_;
  if (*j % xmult_chklevel == 0) {
    reset_search_parms(3, 1, 0);
    level_changed_ = true;
  }
}

void XmultRun::next_seed() {
  // The product is unsigned and wraps at 32 bits before the division, so large seeds are legal
  // input: 700 gives 70000 / 7 = 10000, while 50000000 wraps to 705032704 and gives 100718957.
  set_random_seed(static_cast<int>(seed_ * 100u / 7u));
  randinit();
  seed_ = static_cast<uint32_t>(std::rand());
}

double XmultRun::replications_or_retouch(int start, double S, int n) {
  // The counter goes up in both cases, so it counts rounds, not retouches. With retouch 2 and
  // filter 5, rounds 1 and 2 retouch, rounds 3 to 5 build new trees, and after the fifth
  // fusing_loop filters and sets it to 0, which makes retouching possible again.
  const double R = retouched_ < xmult_retouch ? do_retouch(S, start)
                                              : nreplics(n, static_cast<int>(seed_), lowseedlist_.data(), prevtsp());
  ++retouched_;
  return R;
}

void XmultRun::hybridization_loop(int start, double* S, double factor) {
  *S = handle_hybridizer(start, list(), H_, *S);
  retouched_ = 0;
  int j = 0;
  while (*S > xmult_targetscore) {
    if (*S <= xmult_giveupscore || userstop) break;
    level_check_step(&j);
    next_seed();
    const int n = static_cast<int>(xmult_replications * factor);
    // Cuts the hit back to at most n trees before the next round, so the input to hybridization
    // stays bounded. With 5 replications and factor 1.5, n is 7.
    set_trees_in_mem(std::min(trees_in_mem, start + n));
    const double R = replications_or_retouch(start, *S, n);
    // A completed round sets the score anew. After a stop the round may have been cut short, so
    // the lower of the old and new scores is kept and no further hybridization is started.
    if (!userstop) {
      *S = R;
      if (*S > xmult_giveupscore) *S = handle_hybridizer(start, list(), H_, *S);
    } else {
      *S = std::min(*S, R);
    }
  }
}

void XmultRun::fusing_loop(int start, double* S) {
  *S = handle_fuser(start, list(), *S);
  int j = 0;
  while (*S > xmult_targetscore && *S > xmult_giveupscore && !userstop) {
    level_check_step(&j);
    next_seed();
    const double R = replications_or_retouch(start, *S, xmult_replications / 2);
    if (!userstop) {
      *S = R;
      if (*S > xmult_giveupscore) *S = handle_fuser(start, list(), *S);
    } else {
      *S = std::min(*S, R);
    }
    if (*S > xmult_targetscore && xmul_filter && retouched_ >= xmul_filter) {
      retouched_ = 0;
      effect_xmul_filter(*S, start);
    }
  }
}

// The genetic phase of a hit; false when the hit failed.
bool XmultRun::genetic_phase(int start, double* S) {
  retouched_ = 0;
  level_changed_ = false;
  const bool fusing = xmult_fuse_rounds > 0;
  const int hit_trees = trees_in_mem - start;
  bool chosen = false;
  if (driver_autoselect_ga && hit_trees > 1) {
    const double p = handle_prop_calculator(start, list(), H_);
    // A negative proportion leaves chosen false, and the choice between the methods is then made
    // below from the user's settings.
    if (p >= 0) {
      chosen = true;
      const bool hybridize = p < driver_autoselect_limit;
      if (xmult_verbose)
        joinem("\n\n  NOTE: Picking ", hybridize ? "tree hybridization " : "tree fusing ",
               fmt("to improve the trees found (score %.3f)", p), "\n", hybridize ? "" : "\n\n");
      if (hybridize) {
        randinit();
        seed_ = static_cast<uint32_t>(std::rand());
        // The replications already done count towards the total: with 5 replications and factor 3,
        // total is 15 and 10 more are built.
        const int total = static_cast<int>(hybrid_extra_repls_factor * xmult_replications);
        if (xmult_verbose)
          joinem(fmt("  Will complete %i builds to input to hybridization (%i more needed) ", total,
                     total - xmult_replications),
                 "\n\n");
        nreplics(total - xmult_replications, static_cast<int>(seed_), lowseedlist_.data(), prevtsp());
        if (*S > xmult_giveupscore && !userstop) hybridization_loop(start, S, hybrid_extra_repls_factor);
      } else if (*S > xmult_giveupscore && !userstop) {
        fusing_loop(start, S);
      }
    }
  }
  if (!chosen && *S > xmult_giveupscore) {
    if (dotreehyb) {
      if (!userstop) hybridization_loop(start, S, 1);
      if (*S > xmult_giveupscore && fusing) fusing_loop(start, S);
    } else if (fusing) {
      fusing_loop(start, S);
    }
  }
  // A level change inside a loop restarts the counts between hits, so that run() does not judge
  // the new level by rounds done under the old one.
  if (level_changed_) h_ = s_ = 0;
  // With no improving method at work, a score above the target cannot get better, so the whole hit
  // is given up and run() starts another one.
  if (!chosen && !dotreehyb && !fusing && *S > xmult_targetscore) return false;
  return true;
}

// The trees of the hit kept: those within the target, duplicates dropped.
void XmultRun::keep_hit_trees(int start, double S) {
  // With keepall, trees are measured against the score of their own hit if several hits are wanted
  // and the score is not updated; in the other keepall cases nothing is dropped. Without keepall
  // the target decides.
  const bool by_hit_score = xmult_keepall && xmult_hits > 1 && !xmult_update;
  if (xmult_keepall && !by_hit_score) return;
  empty_treechklist();
  fill_constree_sizes();
  int k = startsaveas;
  const int end = trees_in_mem;
  // The best of the trees dropped, with the first cell of its row.
  int best_dropped = -1, best_first = 0;
  double best_dropped_score = 0;
  for (int i = start; i < end; ++i) {
    schgettree(mem_tree[i]);
    const double score = schoptimize(anx, 1);
    const bool drop = by_hit_score ? score_beyond(score, S) : score_beyond(tolerant_score(score), xmult_targetscore);
    if (drop) {
      if (best_dropped < 0 || score < best_dropped_score) {
        best_dropped = i;
        best_dropped_score = score;
        // The first cell is zeroed when a tree is dropped, so its value is saved here for the case
        // that this tree has to be brought back.
        best_first = mem_tree[i][0];
      }
      mem_tree[i][0] = 0;
      continue;
    }
    treechk[k].score = score;
    if (driver_isnew_tree(anx, k)) ++k;
  }
  // A hit whose trees all score a little above the hit's own score once
  // scored whole (fits summed in another order, landmark positions found
  // anew) keeps its best tree: a search that found trees never ends with none.
  if (k == startsaveas && best_dropped >= 0) {
    mem_tree[best_dropped][0] = best_first;
    schgettree(mem_tree[best_dropped]);
    treechk[k].score = schoptimize(anx, 1);
    if (driver_isnew_tree(anx, k)) ++k;
  }
  set_trees_in_mem(k);
}

void XmultRun::run() {
  set_up();
  int seeds_listed = 1;
  for (;;) {
    // Both goals must be met. With 1 hit and 3 stabilizations wanted, the loop goes on after the
    // first hit until the third stabilization; without consensus only the hits count.
    if (hitsdone >= xmult_hits && cons.stabilized_consensus >= xmult_consense) break;
    const int start = trees_in_mem;
    // Normally the kept trees of a hit start where its raw trees started. A better score under
    // update moves this to 0 further down.
    startsaveas = start;
    current_treenum = 0;
    overall_bestscore = -1;
    double S = nreplics(xmult_replications, static_cast<int>(seed_), lowseedlist_.data(), prevtsp());
    seed_ = static_cast<uint32_t>(std::rand());
    if (!xmult_consense && seeds_listed < 250) chkseed(seedlist_.data(), seeds_listed++, &seed_);
    if (xmult_chklevel && ++h_ > xmult_chklevel) {
      h_ = 0;
      reset_search_parms(s_, xmult_chklevel, 1);
      s_ = 0;
    }
    if (!genetic_phase(start, &S)) {
      // A failed hit leaves no trees and is not counted, so the loop simply tries again.
      set_trees_in_mem(start);
      if (userstop) break;
      continue;
    }
    if (xmult_multiply && !userstop) S = handle_multiplication(start, list(), S);
    // The counter is at least 1 when compared, so a setting of 0 never matches and switches this
    // off; the global fusing below works the same way. Start 0 makes both take the trees of
    // earlier hits as well.
    if (++g_ == xmult_hfuse && !userstop) {
      S = handle_hybridizer(0, list(), H_, S);
      g_ = 0;
    }
    if (++gfusesdone == xmult_gfuse && !userstop) {
      gfusesdone = 0;
      S = handle_fuser(0, list(), S);
    }
    if (S < bescore) {
      bescore = S;
      if (!xmult_consense && xmult_hits > 1) current_replication = 0;
      // A better score makes the earlier hits worthless: the count restarts and startsaveas
      // becomes 0, so the new trees are written over the old. If a hit of 210 is followed by one
      // of 205, hitsdone goes to 0 and then to 1.
      if (xmult_update) {
        xmult_targetscore = S;
        cons.restart();
        startsaveas = 0;
        gfusesdone = 0;
        hitsdone = 0;
      }
    }
    if (!userstop) ++hitsdone;
    if (!xmult_consense) ++current_replication;
    if (xreports && xreport_status_reps > 0 && !userstop && current_replication % xreport_status_reps == 0)
      report_search_status(1, S);
    // Has to come before the consensus check, which takes its trees from the compacted rows. It
    // also runs after a stop, so that the trees of an interrupted hit are still sorted out.
    keep_hit_trees(start, S);
    if (xmult_consense) consensus_after_hit(list(), saved_suboptimal_ + xmult_targetscore);
    if (userstop) break;
  }
  finish();
}

void XmultRun::finish() {
  report_search_status(1, -1);
  mark_search_running(false);
  set_random_seed(users_seed_);
  if (userstop) {
    newln();
    spewem("Search was interrupted...");
  } else {
    joinem("Completed search.\n");
  }
  show_numrearrangs();
  isaconstsch();
  // With keepall the margin is opened as wide as possible while the trees are cleaned; the user's
  // value is set again once the tree group has been made.
  suboptimal = xmult_keepall ? 1e10 : saved_suboptimal_;
  const double kept_best = trees_in_mem ? clean_mem_trees("resulting") : 1e10;
  int consensus_slot = -1;
  if (xmult_consense && cons.have_cons_to_show) {
    // The consensus goes into the first free row. When the memory is full it takes the last row
    // instead and replaces the tree there: with maxtrees 100 and 100 trees, that is slot 99.
    consensus_slot = trees_in_mem < maxtrees ? trees_in_mem : maxtrees - 1;
    const std::vector<int>& tree = cons.stabilized_consensus ? cons.globcontree : cons.prevcontree;
    std::copy(tree.begin(), tree.end(), mem_tree[consensus_slot]);
    set_trees_in_mem(consensus_slot + 1);
  }
  put_in_autotreegroups(0, trees_in_mem, "new_tech_sch");
  suboptimal = saved_suboptimal_;
  subcollawarn();
  macro_last_numhits = hitsdone;
  std::string text;
  if (xmult_targetscore == 1e10 || xmult_targetscore < 0)
    text = fmt("Target score %s hit %i times", std::string(treescoretxt(1e10)), hitsdone) + ".\n";
  else
    text = fmt("No target score defined.  Best score hit %i times.\n", hitsdone);
  // kept_best is 1e10 when no trees remain, so the best score of the hits is then reported.
  const double best = std::min(bescore, kept_best);
  text += "Best score:" + fmt(" %s.  %i trees retained.", std::string(treescoretxt(best)), trees_in_mem);
  if (consensus_slot >= 0) {
    const std::vector<int>& tree = cons.stabilized_consensus ? cons.globcontree : cons.prevcontree;
    text += fmt("\nConsensus (%i nodes, stabilized %i times) saved as tree %i", groups_of(tree),
                cons.stabilized_consensus, consensus_slot);
    if (cons.stabilized_consensus > 1) {
      text += "\nNumber of nodes in each stabilization: ";
      for (int i = 0; i < cons.stabilized_consensus; ++i)
        text += (i ? ", " : "") + fmt("%i", cons.indnodz[static_cast<size_t>(i)]);
    }
  }
  joinem(text, "\n");
  mark_search_running(true);
}

}  // namespace

bool wipe_xmulttag() {
  // The search memory is locked after xmult's own, unless an error stopped a
  // ratchet of the run while it had the search memory released.
  if (!xmulttag) return false;
  // The two tags are released in the opposite order to their locking in set_up, search memory
  // first.
  wipetag(&schtag);
  wipetag(&xmulttag);
  if (userstop) {
    const Keep<char> no_breaks = keep_breakable(0);
    const Keep<char> quiet = keep_report_status(0);
    do_full_pack(0, 1);
  } else {
    do_full_pack(1, 1);
  }
  return true;
}

// The character after the command decides what happens: ";" alone runs with the present settings,
// "=" sets options and runs, ":" only sets them, and either sign followed directly by ";" lists
// them.
void xmultcom() {
  const int c = gtnb();
  if (c != '=' && c != ':' && c != ';' && c != '/') myerr("Wrong search argument: %c", c);
  // Exclusions hold for one command only, so those of an earlier one are forgotten before the
  // options are read.
  contaxex = nullptr;
  use_user_ss_insts = 0;
  if (c != ';') {
    // The slash is put back because parse_xmult_options has to see it to know that a list of taxa
    // follows.
    if (c == '/') ungtch();
    if (peep() == ';') {
      gtnb();
      show_xmult_options();
      notime();
      return;
    }
    const int words = parse_xmult_options();
    if (!words || c == ':') {
      notime();
      return;
    }
  }
  check_run_settings();
  XmultRun run;
  run.run();
}
