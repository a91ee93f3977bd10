// The settings of the xmult search, the option words that change them and
// their listing.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/commands/commands.h"
#include "search/frame/frame.h"
#include "search/newtech/fuse.h"
#include "search/newtech/sector_search.h"
#include "search/newtech/sectsch.h"
#include "search/newtech/xmult.h"
#include "search/search.h"

// Holds the xmult settings, reads the words that change them and prints them in sentences.
// parse_xmult_options takes one word at a time, strips a leading "no" into a flag and passes both
// to xmult_option, which reads any number that belongs to the word; words it does not accept go to
// the addition sequence options, and what is still unknown is an error. A slash ends the words and
// starts a list of taxa to leave out of the consensus. The values stay in force from one command
// to the next, and most limits are tested as each option is read, while conflicts between options
// are left to the checks made before a run.
XmultSettings xmult_settings;
// Null means no taxa are left out. Otherwise there is one mark per taxon, indexed by packed
// number, which the run copies when it is set up.
signed char* contaxex = nullptr;

namespace {

constexpr const char* pcoord_message =
    "Value for pccord must be either: \n      0     none\n      1     share scores among slaves; they all\n"
    "            will wait for each other to finish\n      2:N   one independent fuser (optional, :N\n"
    "            indicates a fuser every N-1 builders,\n            and an asterisk that a RAS Wagner tree\n"
    "            is built before first replication (to\n            allow for autoconstraints from start)\n"
    "      4     centralize consensus stabilization\nNote 4 uses 1 as well; use 3 to indicate both\n"
    "1 and 2 (and then, a subsequent \"&\" indicates\nbuilders sleep once their work done)\n";

// An integer option within lo .. hi.
int bounded(int lo, int hi, const char* message) {
  const int n = gtnu();
  if (n < lo || n > hi) errmsg(message);
  return n;
}

// The most a count of hits, replications, trees or iterations may be: the
// limit of the addition sequences of mult and of the ratchet and drift
// iterations, refused before the run lays anything out for it.
constexpr int MAX_XMULT_COUNT = 100000;

// A count of at least lo: missing names the count when it is missing or too
// low, too_many (with the count) when it is above the limit.
int count_option(int lo, const char* missing, const char* too_many) {
  // The count itself is passed on to too_many, so that text needs a %i for it.
  const int n = gtnu();
  if (n < lo) errmsg(missing);
  if (n > MAX_XMULT_COUNT) myerr(too_many, n);
  return n;
}

// The parallel coordination word: parsed and ignored here.
void read_pcoord() {
  joinem("\nN.B.: option \"pcoord\" is invalid in this context; it will be ignored\n\n");
  const int n = gtnu();
  if (n < 0 || n > 4) errmsg(pcoord_message);
  // Both marks are cleared first, so each pcoord word replaces the earlier one entirely. The "*"
  // mark does have an effect later: it makes the checks before a run switch xmix on.
  xmul_wagstart = prest_builders_on_xmult = 0;
  if (n == 2 || n == 3) {
    // The number after the colon is read only to get past it; the value is dropped.
    if (gotc(':')) gtnu();
    // Accepts "*" and "&" in either order, and repeated, until some other character comes.
    for (;;) {
      if (gotc('*'))
        xmul_wagstart = 1;
      else if (gotc('&'))
        prest_builders_on_xmult = 1;
      else
        break;
    }
  }
}

void read_chklevel(int flag) {
  if (!flag) {
    xmult_chklevel = 0;
    return;
  }
  // A plus sign brings a factor before the count: "+1.5 3" sets level_change_val to 1.5 and the
  // check to every 3 hits. Without it the factor is left alone and a minus sign, if present, is
  // just skipped.
  if (gotc('+')) {
    const double c = gtdouble();
    // Written as a negated test, so that a value that is not a number is refused too.
    if (!(c > 0 && c < 2)) errmsg("Change of level (C) must 0 < C < 2 ");
    xmult_chklevel_whole = 1;
    level_change_val = c;
  } else {
    xmult_chklevel_whole = 0;
    gotc('-');
  }
  // A count of 0 is accepted and has the same effect as the negated word: the run then makes no
  // level checks.
  xmult_chklevel = bounded(0, 10, "Give number of hits to re-check search level");
}

// The taxa after "/" become the taxa left out of the consensus of stabilization.
void read_consensus_exclusions() {
  // Takes the slash that the caller has only peeked at.
  gtnb();
  // At least one element is reserved, so that there is a valid array to point to even with no
  // taxa.
  std::vector<signed char> listed(static_cast<size_t>(std::max(nt, 1)), 0);
  read_scope(listed.data(), 0, nt, "taxon", taxname);
  contaxex = static_cast<signed char*>(zloram(static_cast<uint64_t>(std::max(nt, 1))));
  for (int i = 0; i < nt; ++i) {
    if (!listed[static_cast<size_t>(i)]) continue;
    // The user's list is in the original numbering but the consensus works on packed trees. If
    // gotopack[7] is 5, naming taxon 7 marks entry 5; a negative entry has no packed place and is
    // passed over.
    const int packed = gotopack ? gotopack[i] : i;
    if (packed >= 0) contaxex[packed] = 1;
  }
}

// One option word (already in cmdname, without its "no"); false when unknown.
bool xmult_option(const char* word, int flag) {
  // The names are tried from top to bottom and the first match wins, so the order of the chain
  // matters for any word that could match more than one name.
  const auto is = [word](const char* name) { return brevcomp(word, name) == 0; };
  if (is("pcoord")) {
    read_pcoord();
  } else if (is("rss")) {
    xmult_rss = flag;
  } else if (is("css")) {
    xmult_css = flag;
  } else if (is("xss")) {
    xmult_xss = flag;
  } else if (is("xmix")) {
    xmult_xmix = flag;
  } else if (is("prvmix")) {
    xmult_prvmix = flag;
  } else if (is("keepall")) {
    xmult_keepall = flag;
  } else if (is("level")) {
    // The flag is not looked at here, nor for confactor, conbase and replications, so a "no"
    // before these words changes nothing.
    autoset_level();
  } else if (is("chklevel")) {
    read_chklevel(flag);
  } else if (is("autoconst")) {
    xmult_autoconst = flag ? bounded(0, 4, "Give mix level (1=after wagner, 2=spr, 3=tbr)") : 0;
  } else if (is("dumpfuse")) {
    xmult_dumpfuse = flag;
  } else if (is("multiply")) {
    xmult_multiply = flag;
  } else if (is("fuse")) {
    xmult_fuse_rounds = flag ? bounded(0, 100, "Give number of fuses to do (1-100)") : 0;
  } else if (is("filter")) {
    xmul_filter = flag ? count_option(0, "Give number of unsuccessful fuses to do filters",
                                      "Can't do filters after %i unsuccessful fuses (max=100000)")
                       : 0;
  } else if (is("gfuse")) {
    // The limits apply to a number that is given; 0, which switches global fusing off, can be set
    // only with the negated word. The same holds for hfuse and conmax.
    xmult_gfuse = flag ? bounded(2, 100, "Give number of hits to do global fusing (2-100)") : 0;
  } else if (is("hfuse")) {
    xmult_hfuse = flag ? bounded(5, 100, "Give number of hits to do global hybridization (5-100)") : 0;
  } else if (is("hybrid")) {
    dotreehyb = flag;
    if (flag && gotc('x')) {
      const double f = gtdouble();
      if (f < 1) errmsg("Factor for extra initial builds under hybridization must be 1 or more");
      if (f > 100) myerr("Can't do %.2f times the initial builds under hybridization (max=100)", f);
      // The factor takes effect only when picktype chooses hybridization during a run;
      // hybridization asked for directly works with a factor of 1.
      hybrid_extra_repls_factor = f;
    }
  } else if (is("verbose")) {
    xmult_verbose = flag;
  } else if (is("consense")) {
    xmult_consense = flag ? count_option(1, "Give number of times to stabilize consensus",
                                         "Can't stabilize consensus %i times (max=100000)")
                          : 0;
  } else if (is("conmax")) {
    xmult_conmax = flag ? bounded(5, 100, "Give max. consensus hits (5-100)") : 0;
  } else if (is("confactor")) {
    xmult_confactor = bounded(10, 100, "Give consensus factor (10-100)");
  } else if (is("conbase")) {
    xmult_conbase = bounded(1, 100, "Give base for consensus calculations (1-100)");
  } else if (is("hits")) {
    // Has no negated form. Returning false lets the caller try the whole typed word, "no"
    // included, as an addition sequence option before it reports an error.
    if (!flag) return false;
    xmult_hits = count_option(1, "Give number of hits to do", "Can't do %i hits (max=100000)");
  } else if (is("hold")) {
    if (!flag) return false;
    xmult_hold = count_option(1, "Give number of trees to save per replication",
                              "Can't save %i trees per replication (max=100000)");
  } else if (is("targetscore")) {
    if (flag) {
      const double s = gtdouble();
      if (s < 0) errmsg("Give target score (0 = no initial target)");
      xmult_targetscore = s;
    } else {
      // A negative target means none was given; at the start of a run it is replaced by the
      // give-up score if there is one, or else by 1e10.
      xmult_targetscore = -1;
    }
  } else if (is("giveupscore")) {
    if (flag) {
      const double s = gtdouble();
      if (s < 0) errmsg("Give score to give up (0 = no give up score)");
      xmult_giveupscore = s;
    } else {
      // Scores above -1 never fall to this limit, so the give-up tests of the run have no effect.
      xmult_giveupscore = -1;
    }
  } else if (is("picktype")) {
    if (flag) {
      driver_autoselect_ga = 1;
      const double p = gtdouble();
      if (p > 100) errmsg("Give proportion of exchanges (0-100)");
      // A negative number turns the automatic choice on but keeps the limit set before.
      if (p >= 0) driver_autoselect_limit = p;
    } else {
      driver_autoselect_ga = 0;
    }
  } else if (is("update")) {
    xmult_update = flag;
  } else if (is("rebuild")) {
    num_rebuilds =
        flag ? count_option(0, "Give number of rebuild cycles to do", "Can't do %i rebuild cycles (max=100000)") : 0;
  } else if (is("ratchet")) {
    xmult_ratchet =
        flag ? count_option(0, "Give number of ratchet iterations to do", "Can't do %i ratchet iterations (max=100000)")
             : 0;
  } else if (is("drift")) {
    xmult_drift =
        flag ? count_option(0, "Give number of drift iterations to do", "Can't do %i drift cycles (max=100000)") : 0;
  } else if (is("replications")) {
    xmult_replications =
        count_option(0, "Give initial number of replications", "Can't do %i replications (max=100000)");
  } else if (is("retouch")) {
    xmult_retouch = flag ? count_option(0, "Give number of times to retouch trees before new search",
                                        "Can't retouch trees %i times (max=100000)")
                         : 0;
  } else {
    return false;
  }
  return true;
}

// The sectorial searches of each replication, in words.
std::string sector_kinds_text() {
  // Kinds are joined by their number: two give "random and exclusive", three give "constraint,
  // random and exclusive", each followed by "sectorial searches".
  std::vector<const char*> kinds;
  if (xmult_css) kinds.push_back("constraint");
  if (xmult_rss) kinds.push_back("random");
  if (xmult_xss) kinds.push_back("exclusive");
  if (kinds.empty()) return "no sectorial searches";
  std::string text = kinds[0];
  if (kinds.size() == 2) text += std::string(" and ") + kinds[1];
  if (kinds.size() == 3) text += std::string(", ") + kinds[1] + " and " + kinds[2];
  return text + " sectorial searches";
}

// The consensus check points: the first and the five after it.
std::string consensus_schedule_text() {
  std::string text = xmult_conmax ? fmt("\n       max. %i; check at hits %i", xmult_conmax, xmult_conbase)
                                  : fmt("\n       no max.; check at hits %i", xmult_conbase);
  // Follows the arithmetic of the run for the case that nothing stabilizes on the way. With base
  // 3, factor 75 and no maximum, the steps 3, 4, 7, 12 and 21 give checks at hits 3, 6, 10, 17, 29
  // and 50; with a maximum of 5 they are at 3, 6, 10, 15, 20 and 25.
  int c = xmult_conbase;
  for (int i = 0; i < 5; ++i) {
    int step = std::max(xmult_confactor * c / 100, xmult_conbase);
    if (xmult_conmax > 0 && step > xmult_conmax) step = xmult_conmax;
    c += step;
    text += fmt(", %i", c);
  }
  return text + ", etc.)";
}

}  // namespace

void schargerr(const char* command, const char* word) {
  myerr("Unidentified string in %s options: %s", std::string(command), std::string(word));
}

int parse_xmult_options() {
  int words = 0;
  for (;;) {
    const int c = peep();
    if (c == '/') {
      read_consensus_exclusions();
      // The list of taxa counts as one word, so a command that has nothing else is not taken for
      // one without options. Nothing is parsed after it.
      return words + 1;
    }
    if (c < 0 || c == ';') break;
    if (!std::isalpha(c)) {
      gtnb();
      schargerr("search", std::string(1, static_cast<char>(c)).c_str());
    }
    rdcmd();
    ++words;
    const std::string typed = cmdname;
    // More than two letters are required, so a bare "no" is looked up as a word of its own instead
    // of becoming an empty one.
    const bool negated = typed.size() > 2 && typed.compare(0, 2, "no") == 0;
    const std::string word = negated ? typed.substr(2) : typed;
    if (xmult_option(word.c_str(), negated ? 0 : 1)) continue;
    // Gets the word as typed, since a leading "no" may be a real part of it or be handled there.
    if (addition_sequence_option(typed.c_str())) continue;
    schargerr("search", typed.c_str());
  }
  return words;
}

void set_xmult_options() {
  // Drops the character that follows the command name, so that the next one shows whether options
  // were given. Unlike the search command, this never starts a run.
  gtnb();
  if (peep() == ';') {
    gtnb();
    show_xmult_options();
    return;
  }
  parse_xmult_options();
}

void show_xmult_options() {
  std::string text = "\nExtra search settings: \n     * ";
  text += fmt("Using %i replications as starting point for each hit\n     * ", xmult_replications);
  // The range test also keeps the index into stage valid: 1 picks "wagner)" and 3 picks "TBR)".
  // Other values print no line about constraints.
  if (xmult_autoconst >= 1 && xmult_autoconst <= 3) {
    static const char* const stage[] = {"wagner)", "SPR)", "TBR)"};
    text += "Each replication initially autoconstrained (previous and ";
    text += stage[xmult_autoconst - 1];
  }
  text += "\n     * Each replication with " + sector_kinds_text();
  text += ",\n       with ";
  text += xmult_ratchet ? fmt("ratchet (%i iters.)", xmult_ratchet) : std::string("no ratchet");
  text += ", with ";
  text += xmult_drift ? fmt("drifting (%i iters.)", xmult_drift) : std::string("no drifting");
  if (num_rebuilds) text += fmt(", %i cycles of rebuilding", num_rebuilds);
  text += dotreehyb ? fmt(", %i rounds of %i hybridizations\n       and ", hyb_outrounds, hyb_numinrounds)
                    : std::string(", no hybridization, and\n       ");
  if (!xmult_fuse_rounds) {
    text += "no fusing";
  } else {
    text += fmt("fusing (%i rounds", xmult_fuse_rounds);
    if (xmult_dumpfuse) text += ";\n       dumping fused suboptimal trees to prevent clogging";
    text += ")";
  }
  text += "\n";
  if (driver_autoselect_ga)
    text += fmt("     * Selecting either tree fusing or hybridization automatically (%.3f)\n", driver_autoselect_limit);
  if (!xmult_consense) {
    text += "     * Finding best score";
    // The score is shown only when it is above 0, so neither -1 nor 0 is printed as a target.
    if (xmult_targetscore > 0) text += fmt(" (%s)", std::string(treescoretxt(xmult_targetscore)));
    text += fmt(" %i times (=hits)\n     * ", xmult_hits);
    text += "Not consensing trees during search\n     * ";
  } else {
    text += fmt("     * Consensing trees (until stabilized %i times", xmult_consense);
    text += fmt(", safety factor %i, base %i,", xmult_confactor, xmult_conbase);
    text += consensus_schedule_text();
    text += "\n     * ";
  }
  if (xmult_giveupscore >= 0)
    text += fmt("Giving up a hit as soon as score %s is found\n     * ", std::string(treescoretxt(xmult_giveupscore)));
  if (!xmult_update) text += "Not updating score if better trees found\n     * ";
  text += xmult_multiply ? "M" : "Not m";
  text += "ultiplying trees by fusing after hitting best score\n     * ";
  text += fmt("Saving no more than %i trees per replication", xmult_hold);
  if (xmult_chklevel) {
    text += fmt("\n     * Checking search parameters every %i hits (increasing/decreasing", xmult_chklevel);
    text += xmult_chklevel_whole
                ? fmt("\n       search level in %.2f; current level is %.2f)", level_change_val, search_curlevel)
                : std::string("\n       parameters set by user)");
  }
  text += "\n\n";
  joinem(text);
}
