// The fixed-pivot search pfijo: its settings, their option words, their
// listing and the command.
#include <cctype>
#include <cmath>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/xmult.h"
#include "search/search.h"
#include "trees/trees.h"

// Reads the command's arguments into globals that keep their values from one command to the next.
// pinon_fijocom takes an optional tree number, lets set_ratss_options parse the words after '=' or
// ':', and starts run_pinon_fijo unless the settings were only listed or changed. Each word is
// stored as soon as it is read, so an error in a later word leaves the earlier ones in force.
int pf_chunksize = 500;
// Kept in the form the random draw uses, not as the user types it: 50 here is 95 in the phtus
// option.
double ratssconcav = 50.0;
int ratssminsels = 30;
int ratss_driftcycles = 4;
double ratss_fitd = 3.0, ratss_rfitd = 0.1;
int ratss_autofuse = 0;
int ratss_autofuse_fuses = 3;
int ratssgoback = 0;
int pf_keepall = 1;

namespace {

int bounded(int lo, int hi, const std::string& message) {
  const int n = gtnu();
  if (n < lo || n > hi) errmsg(message);
  return n;
}

}  // namespace

// Returns the number of option words read. A lone ';' after the sign lists the settings and gives
// 0, which tells pinon_fijocom to stop without searching. The first gtnb takes the '=' or ':' that
// the caller has only peeked at.
int set_ratss_options() {
  gtnb();
  if (peep() == ';') {
    gtnb();
    show_ratss_options();
    return 0;
  }
  int words = 0;
  for (int c = peep(); c >= 0 && c != ';'; c = peep()) {
    if (!std::isalpha(c)) {
      gtnb();
      myerr("Unidentified string in sectorial search options: %s", std::string(1, static_cast<char>(c)));
    }
    rdcmd();
    ++words;
    const auto is = [](const char* name) { return brevcomp(cmdname, name) == 0; };
    if (is("goback")) {
      ratssgoback = 1;
    } else if (is("nogoback")) {
      ratssgoback = 0;
    } else if (is("keepall")) {
      pf_keepall = 1;
    } else if (is("autofuse")) {
      const int n = gtnu();
      if (n < 0) errmsg("Must give number of cycles between autofuses (0=none)");
      ratss_autofuse = n;
      const int r = gtnu();
      // A second number of 0 or less keeps the former count of fuses.
      if (r > 0) ratss_autofuse_fuses = r;
    } else if (is("drift")) {
      const int n = gtnu();
      if (n < 0) errmsg("Expected number of drift cycles");
      ratss_driftcycles = n;
      const double f = gtdouble();
      // The relative difference is read only after an accepted fit difference: "drift 6 2.5 0.2"
      // sets all three values, while a negative result leaves the former one standing.
      if (f >= 0) {
        ratss_fitd = f;
        const double r = gtdouble();
        if (r >= 0) ratss_rfitd = r;
      }
    } else if (is("nokeepall")) {
      pf_keepall = 0;
    } else if (is("chunksize")) {
      // Half the taxa of the packed data when schtag is set, else of the whole matrix: 300 taxa
      // allow 10 to 150.
      const int half = (schtag ? ntax : nt) / 2;
      pf_chunksize = bounded(10, half, fmt("Expected chunk size (10-%i)", half));
    } else if (is("numsels")) {
      ratssminsels = bounded(1, 99999, "Set number of selections to 1 - 99999");
    } else if (is("slack")) {
      set_sector_slack(bounded(0, 100, "Extra memory must be a number between 0 and 100"));
    } else if (is("phtus")) {
      const double k = gtdouble();
      // Written as a negation so that a NaN is refused too.
      if (!(k > 0 && k <= 100)) errmsg("Give constant for prob. of basal htu's ( 0 < K <= 100)");
      // A larger K gives a smaller constant and so favours nodes nearer the terminal itself: 100
      // gives 0, 99.5 gives 5. The listing turns it back with (1000 - ratssconcav) / 10.
      ratssconcav = 1000 - 10 * k;
    } else {
      myerr("Unidentified string in sectorial search options: %s", std::string(cmdname));
    }
  }
  return words;
}

void show_ratss_options() {
  // How often a 100-node list is entered at the first to fourth level of
  // descendants, over the 100 values of the random draw.
  int levels[4] = {0, 0, 0, 0};
  // Positions above 15 are counted nowhere, so the four numbers need not add up to 100. A constant
  // of 5 gives 0, 0, 34 and 40, the other 26 draws going deeper.
  for (int R = 0; R < 100; ++R) {
    const int a = static_cast<int>(std::floor(ratssconcav / (R + ratssconcav + 1) * 100));
    if (a == 0)
      ++levels[0];
    else if (a <= 2)
      ++levels[1];
    else if (a <= 6)
      ++levels[2];
    else if (a <= 15)
      ++levels[3];
  }
  std::string text = "\nPinon fijo settings: \n     * ";
  text += fmt("Dividing tree in chunks of %i taxa approx.\n     * ", pf_chunksize);
  text += fmt("Constant for HTU probability is %.2f (approximmate\n       ", (1000 - ratssconcav) / 10);
  text += "probabilities for 1st to 4th level descendants,\n       in 50-taxon subtree: ";
  text += fmt("%i, %i, %i, %i", levels[0], levels[1], levels[2], levels[3]) + "%";
  text += fmt(")\n     * Search phase uses %i rounds of drifting\n       ", ratss_driftcycles);
  text += fmt("(with fit diff. %.3f and relative diff. %.3f)\n     * ", ratss_fitd, ratss_rfitd);
  text += ratss_autofuse ? fmt("Auto-fusing results every %i cycles", ratss_autofuse)
                         : std::string("Not auto-fusing results");
  if (ratssgoback) text += "\n     * If new tree is worse, go back to previous tree";
  joinem(text, "\n\n");
}

void pinon_fijocom() {
  // Remembered before any option is parsed, to tell afterwards whether the slack changed.
  const int slack = mem_slack_for_sectors;
  int c = peep();
  int tree = -1;
  if (c >= 0 && std::isdigit(c)) {
    tree = gtnu();
    isatree(tree);
    c = peep();
  }
  if (c != ':' && c != ';' && c != '=' && !(c >= 0 && std::isdigit(c))) {
    gtnb();
    myerr("Wrong argument for pinon fijo: %c", c);
  }
  // With '=' the options are set and the search runs; with ':' they are only set.
  if (c == '=' || c == ':') {
    if (!set_ratss_options()) {
      notime();
      return;
    }
    if (slack != mem_slack_for_sectors) {
      if (c == '=') {
        // The old slack goes back before the error is raised; other options of the same command
        // stay changed.
        set_sector_slack(slack);
        errmsg("Memory slack for sectors can't be changed with '=' --use ':' instead");
      }
      wipetag(&schtag);
    }
    if (c == ':') {
      notime();
      return;
    }
  }
  // The tree is still -1 here when the command named none.
  run_pinon_fijo(tree);
}
