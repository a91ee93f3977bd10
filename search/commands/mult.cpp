// The command mult: replications of a Wagner tree built from its own random
// seed and improved by branch swapping, the best trees of all replications
// kept in the tree buffer; and its settings.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/commands/commands.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

int mult_replications = 10;
int mult_hold = 10;
// A null swapper stands for Wagner trees without branch swapping: the word wagner sets it, and
// replicate, the warnings and the closing report all test for it.
Swapper mult_swapper = tbrswap;
int mult_ratchet_iterations = 0;
int mult_drift = 0;
int mult_keepall = 0;
int user_cuts_for_report = 0;
// Written once at the end of multcom with the hits of that run, so it keeps its old value when the
// command only sets or lists options.
int macro_last_numhits = 0;

namespace {

// The copy of the settings that collect_and_reset_mult_options keeps.
struct SavedMultOptions {
  // The field order matters: collect_and_reset_mult_options fills the struct by position, and five
  // of the fields are plain ints that could be swapped without a complaint. The defaults are what
  // a restore gives when nothing has been saved yet.
  Swapper swapper = tbrswap;
  int ratchet_iterations = 0, drift = 0, hold = 10, selected = 0, replications = 10;
};
SavedMultOptions saved_mult_options;

// The number after an option word; -1 when none follows.
// A number of random addition sequences, refused above the bound before any
// list of seeds is made for it.
int bounded_replications(int n) {
  if (n > 100000) myerr("Can't do %i random addition sequences (max=100000)", n);
  return n;
}

// A null prompt skips the call to ask. Callers that need a number refuse a negative result
// themselves.
int option_number(const char* prompt) {
  if (prompt) ask(prompt);
  return gtcount();
}

// An optional look-ahead: the number, or all active taxa.
int look_ahead() {
  // 1000000000 is the mark for no limit, and addition_sequence_text compares against this exact
  // value to word its listing, so the two must change together.
  const int n = gtcount();
  return n < 0 ? 1000000000 : n;
}

// The addition-sequence line of the listing.
std::string addition_sequence_text() {
  const auto look = [](int n) {
    return n == 1000000000 ? std::string("\n       (look ahead all active taxa)")
                           : fmt("\n       (look ahead %i active taxa)", n);
  };
  // The informative setting is tested first and would hide a selected one;
  // addition_sequence_option keeps them apart by zeroing the others whenever it sets one.
  if (informative_addseqs)
    return fmt("%i taxon sequences chosen for informativeness", mult_replications) + look(informative_addseqs);
  if (selected_addseqs) {
    const char* kind = use_minimum_addseq == 1   ? "%i taxon sequences - closest taxa added first"
                       : use_minimum_addseq == 2 ? "%i taxon sequences - furthest taxa added first"
                                                 : "%i taxon sequences chosen for max. difference best/worst locations";
    return fmt(kind, mult_replications) + look(selected_addseqs);
  }
  return fmt("%i random sequences", mult_replications);
}

// The run state of one mult.
struct MultRun {
  // Starts above the scores expected, so the first lower score becomes the record and sets hits to
  // 1.
  double best = 1e10;
  int hits = 0;
  int done = 0;
  bool overflow = false;
  int reported_trees = 0;
};

// Offers the score of one replication to the run's record.
void count_hit(MultRun& run, double score) {
  // Under these two settings scores closer than 1e-8 count as ties. With a best of 12.5, a score
  // of 12.499999999 adds a hit and leaves the best at 12.5.
  const bool tolerant = dopiwe || actlandnc;
  if (score == run.best || (tolerant && std::fabs(score - run.best) < 1e-8)) {
    ++run.hits;
    if (trees_in_mem == maxtrees) run.overflow = true;
  } else if (score < run.best) {
    run.best = score;
    overall_bestscore = score;
    run.hits = 1;
    // A new best drops the overflow mark of the worse replications before it, whereas a tie can
    // only add the mark.
    run.overflow = trees_in_mem == maxtrees;
  }
}

// Counts a swapped tree (or replication) for the status line.
void count_report(MultRun& run) {
  // The first test guards the modulo against a zero interval and also stops the counting while
  // tree reports are off. With an interval of 5, reports come at counts 5, 10, 15.
  if (xreport_status_trees > 0 && ++run.reported_trees % xreport_status_trees == 0) report_search_status(1, -1);
}

// One replication from slot S; its score.
double replicate(MultRun& run, int k, uint32_t seed, std::vector<uint32_t>& seeds) {
  // S is the first free slot, so the caller must make sure that the buffer has room. Trees of
  // earlier replications lie below it.
  const int S = trees_in_mem;
  set_random_seed(static_cast<int>(seed));
  randinit();
  curalg = 0;
  current_treenum = S;
  wagner(mem_tree[S], static_cast<int>(seed));
  // The generator is seeded again after the Wagner tree so that the draw for the next seed starts
  // from this replication's seed, not from wherever wagner left the stream. The caller picks up
  // the next seed from seeds[k] after chkseed.
  set_random_seed(static_cast<int>(seed));
  randinit();
  uint32_t next = static_cast<uint32_t>(std::rand());
  chkseed(seeds.data(), k, &next);
  continue_random_sequence();
  // The 1e10 is never scored, because multcom leaves its loop on userstop before count_hit.
  if (userstop) return 1e10;
  // Each replication gets room for mult_hold more trees, capped by the whole buffer: with 40 trees
  // stored and a hold of 10 the limit is 50. The sum is made in long long because a large hold
  // could overflow an int.
  set_maxtrees(static_cast<int>(std::min<long long>(static_cast<long long>(trees_in_mem) + mult_hold, real_maxtrees)));
  if (!mult_swapper && !mult_ratchet_iterations) {
    schgettree(mem_tree[S]);
    const double score = schoptimize(anx, 1);
    report_search_status(0, score);
    full_store_tree(anx, S);
    ++run.done;
    return score;
  }
  // With a hold above 1 the SPR phase runs whatever skip_spr_phase says; with a hold of 1 and TBR
  // that setting can drop it. Under actlandnc it is left out in every case.
  const bool spr_phase =
      !actlandnc && (mult_hold > 1 || !skip_spr_phase || (mult_swapper == sprswap && mult_hold == 1));
  double score = 1e10;
  schgettree(mem_tree[S]);
  if (spr_phase) {
    curalg = 1;
    score = sprswap(anx, S, 0);
  }
  if (mult_ratchet_iterations || mult_drift) {
    curalg = 2;
    set_late_plandsch_errmarg();
    score = tbrswap(anx, S, 0);
    set_ref_sl_score(score);
    // The swapped tree must be in slot S before the next steps, since the ratchet and drifting
    // both start from mem_tree[S].
    full_store_tree(anx, S);
    if (userstop) return score;
    ++run.done;
    if (mult_ratchet_iterations) score = ratatree(mem_tree[S], 0, S, nullptr, 0);
    if (mult_drift) score = dftree(mem_tree[S], 0, S, nullptr, 0);
    return score;
  }
  const bool single_tbr = mult_hold <= 1 && mult_swapper != sprswap;
  const int fresh = single_tbr ? check_if_nutree(anx, S) : full_store_tree(anx, S);
  // Counted before the stop test, so a replication interrupted from here on is in run.done
  // although its score never reaches count_hit.
  ++run.done;
  // A search stopped meanwhile (its time out) keeps the Wagner tree just
  // stored, with the score it was stored with, and scores nothing more.
  if (userstop) return treechk[S].score;
  // A tree that was not new is not swapped again, but its score is still returned and can count as
  // a hit.
  if (!fresh) return schoptimize(anx, 1);
  if (mult_hold > 1) {
    curalg = mult_swapper == tbrswap ? 2 : 1;
    double replication_best = score;
    suboptimal_limit = replication_best < 1e10 ? set_suboptimal_limit(replication_best) : 1e10;
    // The bound is read anew on each pass, so trees that the swapper adds are swapped in their
    // turn. A better score sends the loop back to S: with S at 40, an improvement found from slot
    // 41 restarts at 40. The loop ends when the last slot brings no improvement.
    for (int slot = S; slot < trees_in_mem && !userstop;) {
      if (dopiwe && suboptimal != 0) suboptimal_limit = 1e10;
      current_treenum = slot;
      if (slot == S) set_late_plandsch_errmarg();
      schgettree(mem_tree[slot]);
      const double swapped = mult_swapper(anx, S, maxtrees);
      count_report(run);
      if (swapped < replication_best) {
        suboptimal_limit = set_suboptimal_limit(swapped);
        replication_best = swapped;
        slot = S;
      } else {
        ++slot;
      }
    }
    return replication_best;
  }
  // With a hold of at most 1 and SPR chosen, the SPR phase above was the whole search.
  if (mult_swapper == sprswap) return score;
  curalg = 2;
  set_late_plandsch_errmarg();
  if (spr_phase) {
    score = tbrswap(anx, S, -1);
  } else {
    // Raised to 2 only when TBR starts straight from the Wagner tree, without an SPR phase before
    // it.
    if (use_prearrangs) use_prearrangs = 2;
    score = tbrswap(anx, S, 0);
  }
  set_ref_sl_score(score);
  full_store_tree(anx, S);
  return score;
}

}  // namespace

// The addition-sequence words of mult and xmult (ias, sas, ras, cas, fas),
// matched against the word as typed; false for any other word.
bool addition_sequence_option(const char* word) {
  const auto is = [word](const char* name) { return brevcomp(word, name) == 0; };
  if (is("ias")) {
    informative_addseqs = look_ahead();
    use_minimum_addseq = selected_addseqs = 0;
  } else if (is("sas")) {
    selected_addseqs = look_ahead();
    informative_addseqs = use_minimum_addseq = 0;
  } else if (is("ras")) {
    informative_addseqs = selected_addseqs = use_minimum_addseq = 0;
  } else if (is("cas") || is("fas")) {
    // Taken from word before look_ahead reads further input, because word may be cmdname itself
    // and should not be relied on after that read.
    const int criterion = word[0] == 'c' ? 1 : 2;
    selected_addseqs = look_ahead();
    use_minimum_addseq = criterion;
    informative_addseqs = 0;
  } else {
    return false;
  }
  return true;
}

void show_mult_options() {
  std::string text = "Settings for multiple random addition sequences:\n     * " + addition_sequence_text();
  if (cluster_wagner) text += fmt("\n     * Using node-clusters for wagner trees of %i taxa or more", cluster_wagner);
  text += fmt("\n     * saving up to %i trees per replication", mult_hold);
  text += "\n     * ";
  if (!mult_swapper) text += "not ";
  text += "swapping trees ";
  text += mult_swapper == sprswap ? "with SPR" : "with TBR";
  if (mult_ratchet_iterations && mult_swapper)
    text += fmt("\n     * doing %i ratchet iterations per replication", mult_ratchet_iterations);
  text +=
      mult_keepall ? "\n     * keeping the trees from all replications" : "\n     * keeping only the best trees found";
  text += "\n\n\n";
  joinem(text);
  notime();
}

// Reads words up to the semicolon and consumes it. The returned count lets multcom tell an empty
// list, which only shows the settings, from one that changes them.
int set_mult_options() {
  int words = 0;
  for (int c = peep(); c != ';'; c = peep()) {
    if (c == EOF) errmsg("Unexpected end of input in mult options");
    rdcmd();
    ++words;
    const auto is = [](const char* name) { return brevcomp(cmdname, name) == 0; };
    if (is("replications")) {
      const int n = option_number("reps");
      if (n < 0) errmsg("Give number of mult replications");
      mult_replications = bounded_replications(n);
    } else if (is("spr")) {
      mult_swapper = sprswap;
    } else if (is("tbr")) {
      mult_swapper = tbrswap;
    } else if (is("wagner")) {
      mult_swapper = nullptr;
    } else if (is("noratchet")) {
      mult_ratchet_iterations = 0;
    } else if (is("ratchet")) {
      // Copies ratiters as it is now; a later change to it does not reach mult until this word is
      // given again.
      mult_ratchet_iterations = ratiters;
    } else if (is("nodrift")) {
      // The empty body is intended: the call in the condition has already applied the word and
      // read its number.
      mult_drift = 0;
    } else if (addition_sequence_option(cmdname)) {
    } else if (is("outfreq")) {
      user_cuts_for_report = option_number(nullptr);
    } else if (is("nowcluster")) {
      search_settings.cluster_wagner = 0;
    } else if (is("wcluster")) {
      const int n = option_number("number of taxa");
      if (n < 0) errmsg("Expected number of taxa above which wagner trees use node-clusters");
      search_settings.cluster_wagner = n;
    } else if (is("drift")) {
      mult_drift = 1;
    } else if (is("hold")) {
      const int n = option_number("hold");
      if (n < 0) errmsg("Give number of trees per replication");
      mult_hold = n;
    } else if (is("keepall")) {
      mult_keepall = 1;
    } else if (is("nokeepall")) {
      mult_keepall = 0;
    } else {
      myerr("Unidentified string in mult options: %s", std::string(cmdname));
    }
  }
  gtnb();
  if (!words) show_mult_options();
  return words;
}

// A nonzero flag saves the settings and zero puts them back. There is one copy, so a second save
// overwrites the first.
void collect_and_reset_mult_options(int flag) {
  SavedMultOptions& s = saved_mult_options;
  if (flag) {
    s = {mult_swapper, mult_ratchet_iterations, mult_drift, mult_hold, selected_addseqs, mult_replications};
  } else {
    mult_swapper = s.swapper;
    mult_ratchet_iterations = s.ratchet_iterations;
    mult_drift = s.drift;
    mult_hold = s.hold;
    selected_addseqs = s.selected;
    mult_replications = s.replications;
  }
}

// "mult 20;" runs 20 replications, "mult = words;" sets options and runs, "mult : words;" only
// sets them, and "mult =;" only lists them.
void multcom() {
  int c = gtnb();
  int given = -1;
  // The sign test keeps an end-of-input value away from isdigit, which is not defined for other
  // negative values.
  if (c >= 0 && std::isdigit(c)) {
    ungtch();
    given = bounded_replications(gtcount());
    c = gtnb();
  }
  if (c != ';' && c != '=' && c != ':') myerr("Wrong argument for mult: %c", c);
  if (c != ';') {
    const int words = set_mult_options();
    // A count before the sign wins over the word replications: "mult 20 = replications 5;" leaves
    // 20.
    if (given >= 0) mult_replications = given;
    if (c == ':' || !words) return;
  }
  const int N = given >= 0 ? given : mult_replications;
  nodaterror("doing searches");
  const int free_slots = maxtrees - trees_in_mem;
  // The product is made in long long, since 100000 replications with a hold of 30000 would not fit
  // in an int. This only warns; the loop below stops when the buffer is full.
  if (mult_swapper && trees_in_mem + static_cast<long long>(N) * mult_hold > maxtrees)
    mywarn(
        "%i reps. with %i trees each exceeds available treespace (%i)\nSearch may have to be interrupted if "
        "tree-buffer is filled",
        N, mult_hold, free_slots);
  if (!mult_swapper && trees_in_mem + N > maxtrees)
    mywarn("Doing %i wagner trees may fill memory (available treespace is %i)", N, free_slots);
  // The count given for this run also becomes the setting for later ones.
  mult_replications = N;

  // The run changes these for its replications and gives them back however it ends.
  const int limit = real_maxtrees > 0 ? real_maxtrees : maxtrees;
  const int users_seed = ranseed;
  const Keep<int> user_seed = keep_ranseed(ranseed);
  const Keep<int> buffer_limit = keep_maxtrees(limit);
  Keep<int> limit_of_search(real_maxtrees, limit);
  const bool extended = xdopiwe_stat && dopiwe;
  Keep<double> widened(suboptimal, extended ? suboptimal + 1e-8 : suboptimal);

  // One entry more than N keeps the list nonempty even for zero replications.
  std::vector<uint32_t> seeds(static_cast<size_t>(N) + 1, 0);
  randinit();
  uint32_t seed = static_cast<uint32_t>(std::rand());
  current_treenum = current_replication = curalg = 0;
  overall_bestscore = -1;
  search_settings.xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
  report_search_status(0, -1);

  MultRun run;
  const int first_new = trees_in_mem;
  bool buffer_full_note = false;
  if (N > 0 && trees_in_mem >= real_maxtrees) {
    current_replication = -1;
    buffer_full_note = true;
  }
  for (int k = 0; k < N && !buffer_full_note; ++k) {
    current_replication = k;
    const double score = replicate(run, k, seed, seeds);
    if (userstop) break;
    // With a larger hold, the swapping loop in replicate counts each swapped tree itself, so
    // counting here too would do it twice.
    if (mult_hold <= 1 && mult_swapper) count_report(run);
    count_hit(run, score);
    if (xreport_status_reps > 0 && (k + 1) % xreport_status_reps == 0) {
      report_search_status(1, -1);
      if (userstop) break;
    }
    // A buffer filled by the last replication is not an early end, hence the test on k + 1.
    if (k + 1 < N && trees_in_mem >= real_maxtrees) {
      buffer_full_note = true;
      current_replication = k;
    }
    seed = seeds[static_cast<size_t>(k)];
  }

  set_random_seed(users_seed);
  // Lifts the narrow limit of the last replication before the cleaning and the final report.
  set_maxtrees(limit);
  report_search_status(1, -1);
  if (buffer_full_note) myp("\nNOTE: Search terminated after replication %i (tree buffer full)\n", current_replication);
  // From here on the replication count is that of the replications done, which
  // the end of the search adds to a task's run totals.
  current_replication = run.done;
  if (userstop)
    myp("Search was interrupted...");
  else if (!buffer_full_note)
    myp("Completed %i random addition sequences.", run.done);
  if (mult_swapper) myp("Total rearrangements examined: %s.", std::string(give_numrearrangs()));
  if (use_constraints) myp("Constraints enforced during search.");
  if (mult_swapper == tbrswap && tbr_distlim)
    myp("Note: TBR limited to moves within %i nodes of original position.", tbr_distlim);
  if (!mult_keepall) {
    if (mult_ratchet_iterations || doautowt)
      clean_mem_trees("resulting");
    else
      quick_clean_mem_trees(run.best);
    // Without keepall the cleaning covers the whole buffer, so the group starts at 0; with keepall
    // it holds just the trees from first_new on.
    put_in_autotreegroups(0, trees_in_mem, "random_addseqs");
  } else {
    put_in_autotreegroups(first_new, trees_in_mem, "random_addseqs");
  }
  if (!autocollapse_searches && collapse_level > 2 && suboptimal > 0)
    joinem("Note: some trees of different length may become identical if collapsed.\n");
  macro_last_numhits = run.hits;
  std::string text = fmt("Best score hit %i times out of %i", run.hits, run.done);
  if (run.overflow) text += " (some replications overflowed)";
  text += ".\nBest score";
  text += !mult_swapper ? ":" : mult_swapper == sprswap ? " (SPR):" : " (TBR):";
  text += fmt(" %s.  %i trees retained.", std::string(treescoretxt(run.best)), trees_in_mem);
  myp_text(text);
  if (actlandnc) engine_kind(CharKind::landmarks).error_report();
}
