// The parsimony ratchet: iterations that perturb the character weights at
// random, walk among the trees that are as good under the perturbed weights
// (or swap fully under them, in the traditional form), and search the tree
// again under the real weights. The command ratchet runs it on the first
// tree in memory; mult runs it on each replication's tree.
#include <algorithm>
#include <cstdlib>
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

int ratiters = 50;
int ratshift = 40;
int ratupfact = 4;
int ratdnfact = 4;
int ratequals = 1;
int ratgiveupperc = 99;
int ratfusefreq = 0;
int ratfuserounds = 3;
int ratfusedump = 1;
double ratstop = 0;
int rathard = 0;
int dotradrat = 0;

namespace {

// The weights of the characters as the run found them, given back however it ends.
class SavedWeights {
 public:
  SavedWeights() {
    weights_.reserve(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) weights_.push_back(charcodes[c].weight);
  }
  ~SavedWeights() { restore(); }
  SavedWeights(const SavedWeights&) = delete;
  SavedWeights& operator=(const SavedWeights&) = delete;
  void restore() const {
    for (int c = 0; c < nc; ++c) charcodes[c].weight = weights_[static_cast<size_t>(c)];
  }

 private:
  std::vector<int32_t> weights_;
};

// Characters whose weights the perturbation leaves alone: landmark
// characters, whose points would be weighted instead.
bool weighted_apart(int c) { return actlandnc && charcodes[c].datatype == 16; }

// The ratchet's iterations. The search memory is laid out anew for every
// change of weights, from one arena mark, so that its use stays flat.
class Ratchet : public PerturbedSearch {
 public:
  explicit Ratchet(int slot) : slot_(slot) {
    iterations_ = ratiters;
    autoconst_ = rathard;
    stop_ = ratstop;
    fusefreq_ = ratfusefreq;
    fuserounds_ = ratfuserounds;
    fusedump_ = ratfusedump;
    algorithm_ = 5;
    low_ = lomark();
    high_ = himark();
  }

 private:
  int slot_;
  SavedWeights weights_;
  char* low_;
  char* high_;

  void release() const {
    loset(low_);
    hiset(high_);
  }
  void repack() {
    const Keep<char> quiet = keep_report_status(0);
    do_full_pack(1, 1);
    room_for_autoconstraints();
  }
  int mode(int h) const {
    const int cycle = ratupfact && ratdnfact && ratequals ? 3 : 2;
    return h % cycle + (ratequals ? 0 : 1);
  }
  void prepare(int h) override {
    ratwts(mode(h));
    release();
    repack();
  }
  void perturb(int, int* tree) override {
    if (dotradrat) {
      Keep<int> no_score(emulating_tradrat, 1);
      tbrswap(tree, slot_, 0);
    } else {
      perttbrswap(tree, 0, ratshift, ratgiveupperc);
    }
    weights_.restore();
    release();
  }
  void settle() override { repack(); }
};

}  // namespace

void ratwts(int mode) {
  if (mode == 0 && ratequals) return;
  const bool up = ratupfact != 0 && (mode != 1 || ratdnfact == 0);
  const bool down = !up && ratdnfact != 0;
  if (!up && !down) return;
  for (int c = nc - 1; c >= 0; --c) {
    if (weighted_apart(c)) continue;
    if (up) {
      if (std::rand() % 100 < ratupfact) charcodes[c].weight *= 2;
    } else if (std::rand() % 100 < ratdnfact) {
      charcodes[c].weight = 0;
    }
  }
  optim_kind(CharKind::links).even_serial_weights();
}

double ratatree(int* tree, int, int first_slot, int* iterations_out, int report) {
  // Stored trees carry collapse marks: the engine works on a clean copy.
  std::vector<int> work = working_copy(tree);
  const double score = schoptimize(work.data(), 1);
  if (!ratupfact && !ratdnfact && !ratequals)
    errmsg("Ratchet must do at least one of equals, up, or down --all three are off!");
  // The packed data are made again with perturbed weights: the search
  // memory is given up for the run and locked again at its end.
  wipetag(&schtag);
  double best = 0;
  {
    Ratchet ratchet(first_slot);
    curalg = 5;
    best = ratchet.run(work.data(), score, first_slot, iterations_out, report);
  }
  if (first_slot < 0) std::copy(work.begin(), work.end(), tree);
  {
    const Keep<char> quiet = keep_report_status(0);
    do_full_pack(1, 1);
  }
  lockram(&schtag);
  return best;
}

void show_rat_options() {
  std::string text = "Ratchet settings:\n     * ";
  text += dotradrat ? std::string("Doing traditional ratchet\n     * ") : fmt("%i iterations\n     * ", ratiters);
  text += fmt("%i substitutions (no more than %i tree-rearrangements\n       accepted in perturbation phase)\n     * ",
              ratshift, ratshift);
  text += "equally weighted cycle:";
  text += ratequals ? " yes\n     * " : " no\n     * ";
  text += fmt("Probability of up-weighting: %i\n     * ", ratupfact);
  text += fmt("Probability of down-weighting: %i\n     * ", ratdnfact);
  text += fmt("Autoconstrained cycles: %i", rathard);
  if (ratstop != 0) text += fmt("\n     * Stopping when score %s found", std::string(treescoretxt(ratstop)));
  if (ratgiveupperc != 0 && !dotradrat)
    text += fmt("\n     * Stopping when %i%% of perturbation phase completed", ratgiveupperc);
  if (ratfusefreq) text += fmt("\n     * Doing %i rounds of fusing, every %i iterations", ratfuserounds, ratfusefreq);
  text += "\n\n";
  joinem(text);
  notime();
}

int set_rat_options() {
  if (peep() == ';') {
    gtnb();
    show_rat_options();
    return 0;
  }
  int words = 0;
  for (int c = peep(); c != ';'; c = peep()) {
    if (c == EOF) errmsg("Unexpected end of input in ratchet options");
    rdcmd();
    ++words;
    const auto is = [](const char* name) { return brevcomp(cmdname, name) == 0; };
    if (is("giveup")) {
      ratgiveupperc = read_percentage();
    } else if (is("nogiveup")) {
      ratgiveupperc = 0;
    } else if (is("iterations")) {
      ratiters = read_iterations("Give number of rat iterations", "Can't do %i ratchet iterations (max=100000)");
    } else if (is("nofusefreq")) {
      ratfusefreq = 0;
    } else if (is("fusefreq")) {
      read_fusing(&ratfusefreq, &ratfuserounds);
    } else if (is("notradrat")) {
      dotradrat = 0;
    } else if (is("tradrat")) {
      dotradrat = 1;
      ratequals = 0;
    } else if (is("nodumpfuse")) {
      ratfusedump = 0;
    } else if (is("dumpfuse")) {
      ratfusedump = 1;
    } else if (is("findscore")) {
      const double s = gtdouble();
      if (s < 0) errmsg("Give stopping score (0 = no stop)");
      ratstop = s;
    } else if (is("nofindscore")) {
      ratstop = 0;
    } else if (is("equals")) {
      ratequals = 1;
    } else if (is("noequals")) {
      ratequals = 0;
    } else if (is("numsubs")) {
      ratshift =
          read_substitutions("Give number of ratchet substitutions", "Can't do %i ratchet substitutions (max=1000000)");
    } else if (is("upfactor")) {
      const int n = gtnu();
      if (n < 0) errmsg("Give ratchet up factor");
      ratupfact = n;
    } else if (is("downfactor")) {
      const int n = gtnu();
      if (n < 0) errmsg("Give ratchet down factor");
      ratdnfact = n;
    } else if (is("noautoconst")) {
      rathard = 0;
    } else if (is("autoconst")) {
      const int n = gtnu();
      if (n < 0) errmsg("Give number of constrained ratchet cycles");
      rathard = n;
    } else {
      myerr("Unidentified string in ratchet options: %s", std::string(cmdname));
    }
  }
  gtnb();
  return words;
}

void ratchetcom() {
  if (!perturbed_command_runs("Wrong argument for ratchet: %c", &ratiters, "Give number of rat iterations",
                              "Can't do %i ratchet iterations (max=100000)", set_rat_options))
    return;
  notreeerror();
  const int done = run_perturbed_command(ratatree, 5);
  if (userstop) joinem("\nSearch was interrupted...\n");
  const double best = clean_mem_trees("resulting");
  put_in_autotreegroups(0, trees_in_mem, "ratchet");
  std::string text = fmt("%i ratchet iterations completed", done);
  if (rathard) text += " (autoconstrained)";
  report_perturbed_command(text + ".", best);
}
