// The lmrealign command: superimposes the configurations of chosen landmark
// characters by one of five methods and writes the moved coordinates over
// the landmark matrix, so that later scores compare shapes, not positions.
#include <cctype>
#include <cmath>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "trees/trees.h"

namespace {

// One bit per method.
enum Method : unsigned { TwoPoint = 1, OnTree = 2, PairLin = 4, Rftra = 8, RandomMoves = 16 };

// What the options of one run ask for.
struct Run {
  unsigned methods = 0;
  int reference = 0;
  int p1 = -1, p2 = -1;  // registration landmarks (none given: -1)
  int tree = 0;
  bool tree_named = false;  // "tree" came with its number
  int cycles = 0;           // cycles of random moves
  bool list = false;        // a character list was given
};

// Reads the registration landmarks "(p1 p2)", the "(" read already.
void read_registration_points(Run& run) {
  run.methods |= TwoPoint;
  run.p1 = gtnu();
  if (run.p1 < 0) errmsg("Expected first landmark for 2-point registration ...");
  run.p2 = gtnu();
  if (run.p2 < 0) errmsg("Expected second landmark for 2-point registration ...");
  if (peep() != ')') errmsg("Expected closing parenthesis...");
  gtnb();
}

// Reads the reference taxon "[taxon]", the "[" read already.
void read_reference(Run& run) {
  if (peep() == ']') errmsg("Reference taxon expected within brackets");
  gtnb();
  run.reference = rdtax();
  if (peep() != ']') errmsg("Closing brackets expected");
  gtnb();
}

// A number of cycles, refused above the bound before any work starts, as
// the counts of the searches are.
constexpr int MOST_CYCLES = 100000;
int bounded_cycles(int n, const char* refusal) {
  if (n > MOST_CYCLES) myerr(refusal, n, MOST_CYCLES);
  return n;
}

// Acts on an option word just read into cmdname; a word that names no option is passed over.
void read_option_word(Run& run) {
  if (!brevcomp(cmdname, "cycles")) {
    run.methods |= OnTree;
    const int n = gtnu();
    if (n < 0) errmsg("Must give number of cycles of improvement/perturbation for tree-alignment");
    ciclos = bounded_cycles(n, "Can't do %i cycles of tree-alignment (max=%i)");
  } else if (!brevcomp(cmdname, "level")) {
    run.methods |= OnTree;
    const int n = gtnu();
    if (n < 0 || n > 4) errmsg("Must give level of throughness for tree-alignment (0-4)");
    level = n;
  } else if (!brevcomp(cmdname, "rftra")) {
    run.methods |= Rftra;
  } else if (!brevcomp(cmdname, "twopoint")) {
    run.methods |= TwoPoint;
  } else if (!brevcomp(cmdname, "tree")) {
    run.methods |= OnTree;
    run.tree = gtnu();
    isatree(run.tree);
    run.tree_named = true;
  } else if (!brevcomp(cmdname, "pairlin")) {
    run.methods |= PairLin;
  } else if (!brevcomp(cmdname, "random")) {
    run.methods |= RandomMoves;
    run.cycles = gtnu();
    if (run.cycles < 0) errmsg("Must give number of cycles of random moves!");
    bounded_cycles(run.cycles, "Can't do %i cycles of random moves (max=%i)");
  }
}

// Reads the options up to the end of the command (or the character list after "/").
void read_options(Run& run, signed char* mask) {
  for (;;) {
    const int c = peep();
    if (c == ';') return;
    if (c == '/') {
      gtnb();
      read_scope(mask, 0, nc, "character", charnames);
      run.list = true;
      return;
    }
    if (c == '!') {
      gtnb();
      sizing_on = 1;
    } else if (c == '=') {
      gtnb();
      skip_angling = 1;
    } else if (c == '[') {
      gtnb();
      read_reference(run);
    } else if (c == '(') {
      gtnb();
      read_registration_points(run);
    } else if (std::isalpha(c)) {
      rdcmd();
      read_option_word(run);
    } else {
      myerr("Uknown option for realigning: %c", static_cast<char>(c));
    }
  }
}

// Refuses combinations of options that make no run.
void check_options(Run& run) {
  if (!run.methods) {
    if (sizing_on) errmsg("Must specify some type of alignment: rftra or pairmin");
    errmsg("Must specify some type of alignment: rftra, twopoint, pairlin, tree, or random");
  }
  if (tmems[run.methods] > 1) errmsg("You cannot specify several types of alignment together!");
  if (sizing_on && run.methods != PairLin && run.methods != Rftra)
    errmsg("You can change the size of configurations only in pairlin and rftra superimposition ");
  if (skip_angling && run.methods != PairLin) errmsg("Rotations can be skipped only with \"pairlin\" option");
  if (run.methods == TwoPoint) {
    // Without its landmarks (or with one landmark twice) there is nothing to register on.
    if (run.p1 < 0 || run.p2 < 0) errmsg("Must give the two landmarks for 2-point registration, as (p1 p2)");
    if (run.p1 == run.p2) errmsg("The two landmarks for 2-point registration must differ");
  }
  // "cycles" and "level" alone choose tree 0, which must exist as a named tree must.
  if (run.methods == OnTree && !run.tree_named) isatree(run.tree);
}

// Drops from the mask what is no configuration and configurations of two
// landmarks or fewer, warning once of each; the number left.
int select_configurations(signed char* mask) {
  bool warned_kind = false, warned_size = false;
  int selected = 0;
  for (int c = 0; c < nc; ++c) {
    if (mask[c] <= 0) continue;
    if (goestoland[c] < 0) {
      if (!warned_kind) mywarn("Some characters (e.g. %i) are not landmark configurations; they will be skipped", c);
      warned_kind = true;
      mask[c] = 0;
      continue;
    }
    const int points = gnumrecs[goestoland[c]];
    if (points <= 2) {
      if (!warned_size)
        mywarn("Some characters (e.g. %i) are configurations with only %i landmarks; they will be skipped", c, points);
      warned_size = true;
      mask[c] = 0;
      continue;
    }
    ++selected;
  }
  return selected;
}

void warn_of_sizing() {
  warnem(
      "The size of the configurations will be modified (resulting\nscores will not be comparable to those from the "
      "original matrix)");
}

}  // namespace

int check_wts(int k) {
  double sum = 0;
  for (int i = 0; i < gnumrecs[k]; ++i) sum += landuserwts[landstartpoint[k] + i];
  if (sum != 0 || std::isnan(sum)) return 1;
  joinem(fmt("\nConfiguration %i skipped. Weight for every landmark equal to zero\n", k));
  return 0;
}

void set_sizing_to(int flag) { sizing_on = flag; }

void lmrealigncom() {
  nodaterror("realigning landmarks");
  if (!landnc) errmsg("No landmark characters in matrix");
  wipetag(&schtag);
  wipetag(&opttag);
  randinit();
  warnd_4_missing = 0;
  sizing_on = 0;
  signed char* mask = zloram_of<signed char>(static_cast<uint64_t>(nc));
  centerpts = nullptr;
  skip_angling = 0;
  Run run;
  run.reference = outgroup;
  read_options(run, mask);
  check_options(run);
  if (!run.list)
    for (int c = 0; c < nc; ++c) mask[c] = goestoland[c] >= 0 ? 1 : 0;
  fermat_scale = 1.0;
  const int selected = select_configurations(mask);
  int skipped = 0;
  workdone = 0;
  switch (run.methods) {
    case OnTree:
      worktodo = static_cast<long long>(selected) * ciclos;
      for (int c = 0; c < nc; ++c) {
        if (mask[c] <= 0) continue;
        const int k = goestoland[c];
        global_conf = k;
        randinit();
        if (!check_wts(k)) {
          mask[c] = 0;
        } else if (!heuristic_on_a_tree(run.tree, k)) {
          mask[c] = 0;
          ++skipped;
        }
      }
      erdil();
      {
        const int* tree = gettre(run.tree);
        for (int t = 0; t < nt; ++t)
          if (tree[t] == 0) {
            joinem(fmt("Note: only taxa included in tree %i were aligned\n", run.tree));
            break;
          }
      }
      break;
    case RandomMoves:
      randinit();
      worktodo = static_cast<long long>(selected) * run.cycles;
      for (int c = 0; c < nc; ++c)
        if (mask[c] > 0) randomize_alignments(goestoland[c], run.cycles, 1, 0.1, 0.1, 3.0);
      erdil();
      break;
    case PairLin: {
      worktodo = selected;
      bool warned = false;
      for (int c = 0; c < nc; ++c) {
        if (mask[c] <= 0) continue;
        const int k = goestoland[c];
        global_conf = k;
        if (sizing_on && !warned) {
          warn_of_sizing();
          warned = true;
        }
        dildit(workdone, worktodo, "Aligning");
        ++workdone;
        if (!check_wts(k))
          mask[c] = 0;
        else
          heuristic_alignment(run.reference, k);
      }
      erdil();
      break;
    }
    case TwoPoint:
      for (int c = 0; c < nc; ++c) {
        if (mask[c] <= 0) continue;
        const int k = goestoland[c];
        if (landims[k] == 3)
          myerr("Sorry, 2-point registration can only handle 2D landmark data; character %i is 3D", c);
        if (run.p1 >= gnumrecs[k]) myerr("No landmark  %i in character %i", run.p1, c);
        if (run.p2 >= gnumrecs[k]) myerr("No landmark  %i in character %i", run.p2, c);
        baseline_realign(run.reference, k, run.p1, run.p2);
      }
      break;
    case Rftra:
      worktodo = selected;
      if (sizing_on && selected) warn_of_sizing();
      for (int c = 0; c < nc; ++c) {
        if (mask[c] <= 0) continue;
        const int k = goestoland[c];
        if (landims[k] == 3) myerr("RFTRA can only handle 2D landmark data; character %i is 3D", c);
        dildit(workdone, worktodo, "Aligning");
        ++workdone;
        pairwise_realign(run.reference, k);
      }
      erdil();
      break;
  }
  int aligned = 0;
  for (int c = 0; c < nc; ++c) aligned += mask[c] > 0;
  joinem(fmt("Landmark matrix modified for %i configuration(s) ", aligned));
  switch (run.methods) {
    case OnTree:
      joinem(fmt("by reference to tree %i\n", run.tree));
      if (skipped) joinem(fmt("Note: %i configs. were skipped due to missing entries in some landmarks\n", skipped));
      break;
    case RandomMoves:
      joinem(fmt("by %i cycles of random moves\n", run.cycles));
      break;
    case PairLin:
      joinem(fmt("\nminimizing linear distances against taxon %s\n", taxname[run.reference]));
      break;
    case TwoPoint:
      joinem(fmt("by two point registration on landmarks %i and %i\n", run.p1, run.p2));
      break;
    case Rftra:
      joinem("with RFTRA against a reference taxon\n");
      break;
  }
}
