// Tree drifting: iterations that perturb a tree by accepting worse
// rearrangements within absolute and relative fit-difference limits (every
// other iteration only equally good ones) and then search it by TBR. The
// command drift runs it on the first tree in memory; mult runs it on each
// replication's tree.
#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/commands/commands.h"
#include "search/commands/perturbed_search.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

// Runs tree drifting by giving a general perturbation loop the choices that are particular to
// drift. The option reader writes drift_settings; dftree then builds a Drift, which copies the
// loop settings as it is constructed, and hands it a working copy of the tree. The loop's hooks
// choose the limits and length of each perturbation and may end the run early. The command reads
// its options, checks that there are trees, runs dftree and then tidies, groups and reports the
// resulting trees.
DriftSettings drift_settings;  // the settings of tree drifting
// Raised by ends_at and read by driftcom after the run, since the hook itself prints nothing.
int display_island_message = 0;

namespace {

class Drift : public PerturbedSearch {
 public:
  Drift() {
    iterations_ = dftiters;
    autoconst_ = dfthard;
    stop_ = dftstop;
    fusefreq_ = dftfusefreq;
    fuserounds_ = dftfuserounds;
    fusedump_ = dftfusedump;
    algorithm_ = 4;
  }

 private:
  // False when the search covers a reduced set of terminals; the flat iterations are then
  // disabled.
  bool whole_ = ntax == realntax;

  // Iterations count from 0, so with dftnumflat 3 the flat ones are 0, 1 and 2.
  bool flat(int h) const { return h < dftnumflat && whole_; }
  void prepare(int) override {}
  void perturb(int h, int* tree) override {
    const int substitutions = flat(h) ? dftflatshift : dftshift;
    // With dfttakequals set and actlandnc zero, iterations 0, 2 and 4 take only equally good trees
    // while 1 and 3 may take worse ones. If either condition fails, every iteration may take worse
    // trees, unless dft_skippert rules them out altogether.
    const bool worse = !dft_skippert && !(h % 2 == 0 && dfttakequals && !actlandnc);
    // Both limits are globals, so they are saved here and come back when perturb returns; the
    // wider limits must not reach the search that follows.
    Keep<double> absolute(suboptimal);
    Keep<double> relative(relative_suboptimal);
    if (worse) {
      suboptimal = dftmaxabs;
      relative_suboptimal = flat(h) ? dftrflat : dftmaxrel;
    }
    perttbrswap(tree, worse ? 1 : 0, substitutions, dftgiveupperc);
  }
  // Wandering among equally good trees stops once a pass finds none to go to.
  bool ends_at(int h) override {
    // Iteration 0 never ends the run, and with perturbation on this test never does.
    if (!dft_skippert || h == 0 || !single_tree_island) return false;
    display_island_message = 1;
    return true;
  }
};

}  // namespace

double update_giveup_scores(double score) {
  drift_settings.dftstop = ratstop = score;
  return score;
}

// The seed is ignored. With a negative first_slot the result is copied back into tree; otherwise
// the caller's array stays as it was.
double dftree(int* tree, int, int first_slot, int* iterations_out, int report) {
  // Stored trees carry collapse marks: the engine works on a clean copy.
  std::vector<int> work = working_copy(tree);
  const double score = schoptimize(work.data(), 1);
  // Restores the user's number of substitutions on return, because the sector branch below
  // overwrites the setting.
  Keep<int> shift(drift_settings.dftshift);
  ArenaMark scratch;
  Drift drift;
  if (ntax == realntax) {
    curalg = 4;
  } else {
    // A sector: about half its terminals, but not fewer than 25.
    if (dftshift > ntax / 2) drift_settings.dftshift = ntax / 2;
    // The floor comes after the cap and wins over it: 100 substitutions become 40 for 80
    // terminals, but 25 for 30 terminals, where half would be 15. A setting of 30 with 80
    // terminals stays 30. Only dftshift needs adjusting, as sectors have no flat iterations.
    if (dftshift < 25) drift_settings.dftshift = 25;
  }
  // Room for the temporary constraint tree must exist before the loop starts, and the run begins
  // under the permanent constraints.
  if (dfthard) {
    make_space_for_temp_constraints();
    reset_constraints();
  }
  const double best = drift.run(work.data(), score, first_slot, iterations_out, report);
  if (first_slot < 0) std::copy(work.begin(), work.end(), tree);
  return best;
}

void show_dft_options() {
  std::string text = "Settings for tree-drifting:\n     * ";
  text += fmt("%i iterations\n     * ", dftiters);
  text += fmt("%i substitutions (no more than %i tree-rearrangements\n       accepted in perturbation phase)\n     * ",
              dftshift, dftshift);
  // The fit limits and the flat iterations have no effect in this mode, so they are not listed.
  if (dft_skippert) {
    text += "Accepting only optimal trees in perturbation phase (=wander around)\n     * ";
  } else {
    text += fmt("Max. absolute fit diff.: %s\n     * ", std::string(treescoretxt(dftmaxabs)));
    text += fmt("Max. relative fit diff.: %.2f\n     * ", dftmaxrel);
    if (dftnumflat > 0) {
      text += fmt("First %i iterations only accept trees within RFD %.2f\n       ", dftnumflat, dftrflat);
      text += fmt("and realize %i substitutions (instead of %i)\n     * ", dftflatshift, dftshift);
    }
    text += fmt("Rejection factor for suboptimal trees: %.2f\n     * ", dftxfactor);
  }
  text += fmt("Autoconstrained cycles: %i", dfthard);
  if (dftstop != 0) text += fmt("\n     * Stopping when score %s found", std::string(treescoretxt(dftstop)));
  if (dftgiveupperc != 0) text += fmt("\n     * Stopping when %i%% of perturbation phase completed\n", dftgiveupperc);
  if (dftfusefreq) text += fmt("     * Doing %i dounds of fusing, every %i iterations\n", dftfuserounds, dftfusefreq);
  text += "\n";
  joinem(text);
  notime();
}

// Each word is stored as soon as it is read, so settings given before a bad word have already
// changed. The tests run in order, and the first name that matches wins.
int set_dft_options() {
  if (peep() == ';') {
    gtnb();
    show_dft_options();
    return 0;
  }
  int words = 0;
  for (int c = peep(); c != ';'; c = peep()) {
    // Without this check, input lacking the closing semicolon would never end the loop.
    if (c == EOF) errmsg("Unexpected end of input in drift options");
    rdcmd();
    ++words;
    const auto is = [](const char* name) { return brevcomp(cmdname, name) == 0; };
    if (is("giveup")) {
      drift_settings.dftgiveupperc = read_percentage();
    } else if (is("xfactor")) {
      drift_settings.dftxfactor = read_positive("Give maximum factor");
    } else if (is("nofusefreq")) {
      // Only the interval is cleared; the number of rounds keeps its value.
      drift_settings.dftfusefreq = 0;
    } else if (is("fusefreq")) {
      read_fusing(&drift_settings.dftfusefreq, &drift_settings.dftfuserounds);
    } else if (is("nodumpfuse")) {
      drift_settings.dftfusedump = 0;
    } else if (is("dumpfuse")) {
      drift_settings.dftfusedump = 1;
    } else if (is("pert")) {
      drift_settings.dft_skippert = 0;
    } else if (is("nopert")) {
      drift_settings.dft_skippert = 1;
    } else if (is("fitdiff")) {
      drift_settings.dftmaxabs = read_positive("Give maximum fit difference");
    } else if (is("rfitdiff")) {
      drift_settings.dftmaxrel = read_positive("Give maximum relative fit difference");
    } else if (is("flat")) {
      const int n = gtnu();
      // Zero is accepted and means no flat iterations.
      if (n < 0) errmsg("Give number of \"flat\" iterations");
      drift_settings.dftnumflat = n;
    } else if (is("flatnumsubs")) {
      drift_settings.dftflatshift =
          read_substitutions("Give number of drift substitutions", "Can't do %i drift substitutions (max=1000000)");
    } else if (is("rflat")) {
      const double x = gtdouble();
      if (x < 0) errmsg("Give relative fit difference for \"flat\" iterations");
      drift_settings.dftrflat = x;
    } else if (is("nogiveup")) {
      drift_settings.dftgiveupperc = 0;
    } else if (is("equals")) {
      drift_settings.dfttakequals = 1;
    } else if (is("noequals")) {
      drift_settings.dfttakequals = 0;
    } else if (is("iterations")) {
      drift_settings.dftiters =
          read_iterations("Give number of drift iterations", "Can't do %i drift cycles (max=100000)");
    } else if (is("findscore")) {
      const double s = gtdouble();
      if (s < 0) errmsg("Give stopping score (0 = no stop)");
      drift_settings.dftstop = s;
    } else if (is("nofindscore")) {
      drift_settings.dftstop = 0;
    } else if (is("numsubs")) {
      drift_settings.dftshift =
          read_substitutions("Give number of drift substitutions", "Can't do %i drift substitutions (max=1000000)");
    } else if (is("noautoconst")) {
      drift_settings.dfthard = 0;
    } else if (is("autoconst")) {
      const int n = gtnu();
      if (n < 0) errmsg("Give number of constrained drift cycles");
      // Zero switches the constrained cycles off, just as noautoconst does.
      drift_settings.dfthard = n;
    } else {
      myerr("Unidentified string in drift options: %s", std::string(cmdname));
    }
  }
  // The loop only peeked at the semicolon, so it is consumed here.
  gtnb();
  return words;
}

void driftcom() {
  if (!perturbed_command_runs("Wrong argument for drift: %c", &drift_settings.dftiters,
                              "Give number of drift iterations", "Can't do %i drift cycles (max=100000)",
                              set_dft_options))
    return;
  notreeerror();
  // Cleared first because a drift run started by another command may have left it set.
  display_island_message = 0;
  const int done = run_perturbed_command(dftree, 4);
  if (display_island_message)
    joinem("\nNOTE: Island has a single tree (no need to continue unperturbated drift)\n", "\n");
  if (userstop) joinem("\nSearch was interrupted...\n");
  const double best = clean_mem_trees("resulting");
  // Grouping follows the cleaning so that trees_in_mem is the count of trees that remain.
  put_in_autotreegroups(0, trees_in_mem, "drifting");
  std::string text = fmt("%i drift cycles completed", done);
  if (dfthard) text += " (autoconstrained)";
  report_perturbed_command(text + ".", best);
}
