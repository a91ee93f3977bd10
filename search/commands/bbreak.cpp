// The command bbreak: branch swapping of every tree in memory by TBR or SPR,
// and the swap settings that every search reads.
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/commands/commands.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

// 1 makes the swap call tbrswap, 0 sprswap; the choice also sets curalg and the wording of the
// reports.
int bbreak_tbr = 1;
int bbreak_mulpars = 1;
int bbreak_fillonly = 0;
// 0 is off and 1 is what the option word sets. A run without mulpars raises a nonzero value to 2
// before each tree, so test it for nonzero rather than for 1.
int use_prearrangs = 0;
int use_safe_unclip = 0;
int skip_spr_phase = 1;
int zapswap = 0;
int use_late_plandsch_errmarg = 0;
// The largest move distance in nodes for TBR; 0 means no limit, so "limit 0" and "nolimit" leave
// the same state.
int tbr_distlim = 0;
int randomize_clipping_sequence = 0;
int use_ordering = 0;
// The loop index at which the last swap ended: the tree being swapped when fillonly stopped it,
// otherwise one past the last tree visited.
int cutswapis = 0;

namespace {

// Drops the search packing, so that the next search packs the data again
// with the settings now in force. The trees in memory are in its numbering
// once the search check has run ("bbreak=" options): they are turned back
// first, while the tables that do it are still there.
void drop_search_packing() {
  if (!schtag) return;
  unpack_trees();
  wipetag(&schtag);
}

// The settings listing of bbreak.
void show_swap_settings() {
  std::string text = "\nBranch-swapping settings:\n     * swap trees with ";
  if (!bbreak_tbr)
    text += "SPR";
  else if (tbr_distlim)
    text += fmt("TBR (moving/rerooting within %i nodes)", tbr_distlim);
  else
    text += fmt("TBR (global, clustersize %i)", clustersize);
  text += "\n";
  text += bbreak_mulpars ? "     * Mulpars is ON" : "     * Mulpars is OFF";
  text += use_safe_unclip ? "\n     * Using safe unclip" : "\n     * Using quick unclip";
  if (randomize_clipping_sequence) text += "\n     * Randomizing clipping sequence";
  if (user_wants_ands) text += "\n     * Node clusters use union/intersection";
  if (use_alt_bit_searches) text += "\n     * Using 64 bits when possible";
  text += "\n\n";
  joinem(text);
}

// What the option words of one bbreak command changed.
struct SwapOptionChanges {
  // Set only when the size really differs from the one in force, so repeating the current size
  // under "=" is accepted.
  bool cluster_size = false;
  bool bit_usage = false;
  int words = 0;
};

// Reads the option words up to ";" (mode '=' or ':'), setting each as it
// comes, so that settings made before an error stay made.
SwapOptionChanges read_swap_options(int mode) {
  SwapOptionChanges changes;
  // Compared with the value after the last word, so words that cancel each other out within one
  // command do not count as a change.
  const int old_bits = use_alt_bit_searches;
  // The ";" is only peeked at here and is consumed after the loop. The end-of-input test keeps a
  // truncated script from looping forever.
  for (int c = peep(); c != ';'; c = peep()) {
    if (c == EOF) errmsg("Unexpected end of input in bbreak options");
    const int length = rdcmd();
    ++changes.words;
    // A result of 0 from brevcomp counts as a match and the first match wins, so the order of
    // these tests decides whenever a word fits more than one name.
    const auto is = [](const char* name) { return brevcomp(cmdname, name) == 0; };
    if (is("spr")) {
      bbreak_tbr = 0;
    } else if (is("tbr")) {
      bbreak_tbr = 1;
    } else if (is("fillonly")) {
      bbreak_fillonly = 1;
    } else if (is("nofillonly")) {
      bbreak_fillonly = 0;
    } else if (is("mulpars")) {
      bbreak_mulpars = 1;
    } else if (is("nomulpars")) {
      bbreak_mulpars = 0;
    } else if (is("preproc")) {
      use_prearrangs = 1;
    } else if (is("nopreproc")) {
      use_prearrangs = 0;
    } else if (is("safe")) {
      use_safe_unclip = 1;
    } else if (is("nosafe")) {
      use_safe_unclip = 0;
    } else if (is("skipspr")) {
      skip_spr_phase = 1;
    } else if (is("xbits")) {
      use_alternative_bit_searches(2);
    } else if (length >= 2 && is("zapswap")) {
      if (!iamslave) errmsg("The \"zapswap\" option is valid only within slaves");
      zapswap = 1;
    } else if (is("nozapswap")) {
      zapswap = 0;
    } else if (is("noxbits")) {
      use_alternative_bit_searches(0);
    } else if (is("noskipspr")) {
      skip_spr_phase = 0;
    } else if (is("stratswap")) {
      use_late_plandsch_errmarg = 1;
    } else if (is("nostratswap")) {
      use_late_plandsch_errmarg = 0;
    } else if (is("nolimit")) {
      tbr_distlim = 0;
    } else if (is("limit")) {
      ask("limit");
      const int n = gtnu();
      if (n < 0) errmsg("TBR move limit must be 0 (no limit) or greater");
      tbr_distlim = n;
    } else if (is("norandclip")) {
      randomize_clipping_sequence = 0;
    } else if (is("randclip")) {
      randomize_clipping_sequence = 1;
    } else if (is("nointers") || is("inters")) {
      // Both words share this branch, and the first letter tells them apart: "inters" gives 1,
      // "nointers" gives 0.
      const int wanted = cmdname[0] == 'i' ? 1 : 0;
      // Under "=" only a real change is refused; naming the setting already in force passes.
      if (wanted != user_wants_ands) {
        if (mode == '=') errmsg("Node cluster usage can be changed only with the \":\" option");
        use_intersection_clusters(wanted);
        drop_search_packing();
      }
      if (wanted) {
        // An optional digit right after the word picks the ordering: "1" stores 0 and "2" stores
        // 1. Any other character is put back for the next read, and use_ordering keeps its value.
        const int digit = gtch();
        if (digit == '1' || digit == '2')
          use_ordering = digit - '1';
        else
          ungtch();
      }
    } else if (is("clustersize")) {
      ask("clustersize");
      const int n = gtnu();
      if (n < 3 || n > 1000) myerr("Cannot set clustersize to %i (must be 3-1000)", n);
      // Exceeding the active taxa only warns; the size is still set.
      int active = 0;
      for (int t = 0; t < nt; ++t) active += taxact[t] ? 1 : 0;
      if (n > active) mywarn("A clustersize larger than number of active taxa (%i) may be unsafe", active);
      if (n != clustersize) {
        // The packing is dropped while the old size is still in force, before set_cluster_size
        // changes it.
        drop_search_packing();
        changes.cluster_size = true;
      }
      set_cluster_size(n);
      myp("Clustersize: %i nodes", n);
    } else {
      myerr("Unidentified string in bbreak options: %s", std::string(cmdname));
    }
  }
  gtnb();
  changes.bit_usage = use_alt_bit_searches != old_bits;
  return changes;
}

// The swap of every tree in memory and its report.
void swap_trees_in_memory() {
  notreeerror();
  const int tbr = bbreak_tbr;
  curalg = tbr ? 2 : 1;
  double best = startscore;
  current_replication = -1;
  current_treenum = 0;
  search_settings.xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
  if (xreports) {
    std::string text = fmt("Start swapping from %i trees (score %s", trees_in_mem, std::string(treescoretxt(best)));
    text += suboptimal > 1e-9 ? fmt("-%s)...", std::string(treescoretxt(best + suboptimal))) : ")...";
    myp_text(text);
  }
  report_search_status(0, -1);
  const bool extended = xdopiwe_stat && dopiwe;
  // Under extended weighting the margin grows by 1e-8 while this function runs, so the tests of
  // suboptimal against zero below take the nonzero path even when 0 was asked for.
  Keep<double> widened(suboptimal, extended ? suboptimal + 1e-8 : suboptimal);
  if (extended)
    suboptimal_limit = suboptimal + best + 0.001;
  else
    suboptimal_limit = best + suboptimal + (dopiwe ? 0.001 : 0);
  const Keep<int> seed = keep_ranseed(ranseed);
  if (randomize_clipping_sequence) randinit();
  const int mode = bbreak_mulpars ? maxtrees : 0;
  int k = 0;
  int last_reported = -1;
  int swapped = 0;
  // trees_in_mem is read again on each round, so trees added to the buffer during the swapping get
  // their turn too.
  for (k = 0; k < trees_in_mem && !userstop; ++k) {
    current_treenum = k;
    if (!bbreak_mulpars && use_prearrangs) use_prearrangs = 2;
    if (suboptimal != 0) now_being_swapped = k;
    if (k == 0 && use_late_plandsch_errmarg) set_late_plandsch_errmarg();
    schgettree(mem_tree[k]);
    const double score = tbr ? tbrswap(anx, 0, mode) : sprswap(anx, 0, mode);
    continue_random_sequence();
    // The index was published in now_being_swapped before the swap; reading it back makes the loop
    // follow any change made to it meanwhile.
    if (suboptimal != 0) k = now_being_swapped;
    if (score < best) {
      if (overall_bestscore < 0 || score < overall_bestscore) overall_bestscore = score;
      suboptimal_limit = suboptimal + score + (dopiwe ? 0.001 : 0);
      best = score;
      // The loop's ++k follows, so after an improvement at tree 4 the next one swapped is tree 1,
      // not tree 0.
      if (suboptimal == 0) k = 0;
    }
    if (!bbreak_mulpars) {
      set_ref_sl_score(score);
      store_swapped_tree(anx, k, score);
    }
    ++swapped;
    // The interval is tested for being positive first, which also keeps the remainder from
    // dividing by zero.
    if (xreport_status_trees > 0 && report_status && !userstop && swapped % xreport_status_trees == 0) {
      report_search_status(1, -1);
      last_reported = swapped;
    }
    now_being_swapped = -1;
    if (bbreak_fillonly && trees_in_mem >= maxtrees) break;
  }
  // Skipped only when the periodic report already covered the last tree swapped; the start value
  // -1 ensures a report even if no tree was swapped.
  if (last_reported != swapped) report_search_status(1, -1);
  if (userstop) {
    joinem("\nSearch was interrupted...\n");
  } else {
    myp("Completed %s branch-swapping.", tbr ? "TBR" : "SPR");
    if (tbr && tbr_distlim) myp("Note: TBR limited to moves within %i nodes of original position.", tbr_distlim);
    if (tbr && dopiwe && doautowt) sl_report_tbr_params();
  }
  mark_search_running(false);
  myp("Total rearrangements examined: %s.", std::string(give_numrearrangs()));
  cutswapis = k;
  if (bbreak_fillonly && trees_in_mem >= maxtrees) {
    // Stopping at tree 3 with 10 trees in memory reports trees 4-9 as not swapped; with 5 trees it
    // names just 4.
    std::string text = fmt("Maxtrees was reached when swapping tree %i.  Didn't swap tree(s) %i", k, k + 1);
    if (k + 1 < trees_in_mem - 1) text += fmt("-%i", trees_in_mem - 1);
    myp_text(text + ".");
  }
  if (use_constraints) myp("Constraints enforced during search.");
  if (autotreegroups && !jaking) put_in_autotreegroups(0, trees_in_mem, tbr ? "tbr_swapping" : "spr_swapping");
  if (collapse_level > 2 && suboptimal > 0) {
    if (autocollapse_searches)
      quick_clean_mem_trees(best);
    else
      joinem("Note: some trees of different length may become identical if collapsed.\n");
  }
  std::string text = fmt("Best score %s %s", tbr ? "(TBR):" : "(SPR):", std::string(treescoretxt(best)));
  if (suboptimal != 0) text += fmt("-%s", std::string(treescoretxt(best + suboptimal)));
  text += fmt(".  %i trees found", trees_in_mem);
  if (!bbreak_mulpars)
    text += " (mulpars off)";
  else if (trees_in_mem >= maxtrees)
    text += " (overflow)";
  myp_text(text + ".");
  if (actlandnc) engine_kind(CharKind::landmarks).error_report();
  mark_search_running(true);
}

}  // namespace

// With 5 trees in memory, slots 0 to 3 are overwritten in place and slot 4 takes the full store.
// The in-place store is given no score, so the score is written to treechk separately.
void store_swapped_tree(const int* tree, int slot, double score) {
  // The last tree of the buffer goes through the store with its checksum;
  // an earlier slot keeps its place in the buffer (the store would end the
  // buffer at it) and only takes the swapped tree and its score.
  if (slot >= trees_in_mem - 1) {
    full_store_tree(tree, slot);
  } else {
    just_store_tree(tree, slot);
    treechk[slot].score = score;
  }
}

// A bare ";" swaps at once, "=" reads options and then swaps, and ":" only changes settings, or
// lists them when no option word follows.
void bbreakcom() {
  const int c = gtnb();
  if (c == ';') {
    swap_trees_in_memory();
    return;
  }
  if (c != '=' && c != ':') errarg(c);
  const SwapOptionChanges changes = read_swap_options(c);
  if (c == ':') {
    if (!changes.words) show_swap_settings();
    notime();
    if (changes.bit_usage) drop_search_packing();
    return;
  }
  // The new size is already in force when this error is raised, and the old packing is gone, so
  // the next search uses the new size.
  if (changes.cluster_size) errmsg("Clustersize can be changed only with the \":\" option");
  if (changes.bit_usage) {
    // This must come before the error, which ends the command: the new bit setting stays, and data
    // packed under the old one must not outlive it.
    drop_search_packing();
    errmsg("Bit usage (32-64) can be changed only with the \":\" option");
  }
  if (!trees_in_mem) errmsg("No trees to swap");
  swap_trees_in_memory();
}
