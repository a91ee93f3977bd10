// The commands bbreak and mult: their options, settings listings and
// refusals, each a row of commands and the lines they must print (settings
// made before an error stay made, so a row may go on after one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/search.h"
#include "tests/support/test_session.h"

namespace {

// Runs short command scripts through the interpreter and compares, line for line, what the last
// one printed with the lines its table row expects. Each row becomes one test: its scripts run in
// order in one session, so an early script can read data or change settings and a later one lists
// the result or draws the refusal. The listings a row starts from are held once, as shared
// constants, and the rows that end on unchanged or restored settings refer to them. Rows that need
// active taxa begin with the small matrix here.
const char* const four_taxa = "xread 2 4 a 00 b 01 c 11 d 10;";

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores, or GoogleTest refuses it.
struct SettingsCase {
  const char* name;
  std::vector<const char*> commands;  // each run in turn; errors end only their own run
  // Blank lines count and are written as "". An empty list means that the last run must print
  // nothing.
  std::vector<std::string> printed;   // the lines of the last run
};

// WithParamInterface is used rather than TestWithParam because the base is already a test fixture,
// and TestWithParam would bring in a second testing::Test.
class SearchCommandSettings : public QuietInterpreterTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SearchCommandSettings, PrintsWhatItShould) {
  const SettingsCase& c = GetParam();
  std::vector<std::string> lines;
  // Each pass overwrites the lines, so output of the earlier runs is never compared. If a setup
  // script fails, the row notices only through its effect on the last run.
  for (const char* commands : c.commands) lines = run(commands);
  std::vector<std::string> shown;
  for (const std::string& line : lines) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    // Stopping here, rather than skipping the one line, also drops everything printed after it, so
    // a row can't check that text.
    if (line.rfind("Error reading", 0) == 0) break;  // the excerpt of the input that follows an error
    // Reports that begin this way are left out wherever they come, so a row can't expect one.
    if (line.rfind("Matrix (", 0) != 0) shown.push_back(line);
  }
  // The whole lists must agree, in order and with their blank lines, so an extra message fails the
  // row too. The window's full text is added on failure and shows what the loop left out.
  EXPECT_EQ(shown, c.printed) << window.all();
}

// Must stay above the table: objects in one file are initialized in the order of their definition,
// and the rows copy this list while the table is being built.
const std::vector<std::string> start_swap_listing = {"",
                                                     "Branch-swapping settings:",
                                                     "     * swap trees with TBR (global, clustersize 15)",
                                                     "     * Mulpars is ON",
                                                     "     * Using quick unclip",
                                                     ""};
// This listing ends with two blank lines and has none in front, unlike the one for
// branch-swapping.
const std::vector<std::string> start_mult_listing = {"Settings for multiple random addition sequences:",
                                                     "     * 10 random sequences",
                                                     "     * saving up to 10 trees per replication",
                                                     "     * swapping trees with TBR",
                                                     "     * keeping only the best trees found",
                                                     "",
                                                     ""};

// Each row expects to begin from the start settings and can't build on another row. A colon with
// options prints nothing, so checking such a change takes a second run that lists. Refusals differ
// in what they leave: "bbreak=c 20;" is refused, yet the next listing shows clustersize 20, while
// "bbreak=inters;" leaves the listing as it was. The replication rows take 100001, one above the
// limit of 100000, and 2147483647, the largest 32-bit int; in "mult 100001=rep 5;" the leading
// number is refused although a valid one follows.
const SettingsCase settings_cases[] = {
    {"BbreakListsItsStartSettings", {"bbreak:;"}, start_swap_listing},
    {"BbreakColonWithOptionsPrintsNothing", {"bbreak:randclip;"}, {}},
    {"BbreakListsEveryOptionalLine",
     {"bbreak:randclip inters2 limit 5 xbits safe;", "bbreak:;"},
     {"", "Branch-swapping settings:", "     * swap trees with TBR (moving/rerooting within 5 nodes)",
      "     * Mulpars is ON", "     * Using safe unclip", "     * Randomizing clipping sequence",
      "     * Node clusters use union/intersection", "     * Using 64 bits when possible", ""}},
    {"BbreakSprWithoutMulpars",
     {"bbreak:s nomulpars;", "bbreak:;"},
     {"", "Branch-swapping settings:", "     * swap trees with SPR", "     * Mulpars is OFF",
      "     * Using quick unclip", ""}},
    {"BbreakSettingsComeBack",
     {"bbreak:spr nomulpars randclip inters limit 3 safe xbits;",
      "bbreak:tbr mulpars norandclip nointers nolimit nosafe noxbits;", "bbreak:;"},
     start_swap_listing},
    {"OneLetterWordsFollowTheOrder",
     {"bbreak:n l 4 s;", "bbreak:;"},
     {"", "Branch-swapping settings:", "     * swap trees with SPR", "     * Mulpars is ON",
      "     * Using quick unclip", ""}},
    {"ClusterSizeOutOfRange", {"bbreak=c 2;"}, {"Cannot set clustersize to 2 (must be 3-1000)"}},
    {"ClusterSizeChangedOnlyWithColon",
     {four_taxa, "bbreak=c 20;"},
     {"WARNING:", "A clustersize larger than number of active taxa (4) may be unsafe", "", "Clustersize: 20 nodes",
      "Clustersize can be changed only with the \":\" option"}},
    {"ClusterSizeStaysAfterTheRefusal",
     {four_taxa, "bbreak=c 20;", "bbreak:;"},
     {"", "Branch-swapping settings:", "     * swap trees with TBR (global, clustersize 20)", "     * Mulpars is ON",
      "     * Using quick unclip", ""}},
    {"IntersectionsChangedOnlyWithColon",
     {"bbreak=inters;", "bbreak:;"},
     {"", "Branch-swapping settings:", "     * swap trees with TBR (global, clustersize 15)", "     * Mulpars is ON",
      "     * Using quick unclip", ""}},
    {"BitUsageChangedOnlyWithColon",
     {"bbreak=xbits;"},
     {"Bit usage (32-64) can be changed only with the \":\" option"}},
    {"OneLetterZIsNoZapswap", {"bbreak=z;"}, {"Unidentified string in bbreak options: z"}},
    {"ZapswapOnlyInSlaves", {"bbreak:za;"}, {"The \"zapswap\" option is valid only within slaves"}},
    {"NegativeOrMissingLimit", {"bbreak:limit;"}, {"TBR move limit must be 0 (no limit) or greater"}},
    {"NoTreesToSwap", {four_taxa, "bbreak=;"}, {"No trees to swap"}},
    {"BbreakWithoutTrees", {four_taxa, "bbreak;"}, {"Tree(s) are required"}},
    {"MultListsItsStartSettings", {"mult:;"}, start_mult_listing},
    {"MultEqualsWithoutOptionsOnlyLists", {"mult=;"}, start_mult_listing},
    {"MultColonWithOptionsPrintsNothing", {"mult: hold 1;"}, {}},
    {"MultWithoutData", {"mult;"}, {"Must read data before doing searches"}},
    {"MultNumberBecomesTheDefault",
     {"mult 5: spr;", "mult:;"},
     {"Settings for multiple random addition sequences:", "     * 5 random sequences",
      "     * saving up to 10 trees per replication", "     * swapping trees with SPR",
      "     * keeping only the best trees found", "", ""}},
    {"MultInformativeSequences",
     {"mult: ias 5 wcluster 4 hold 3 keepall;", "mult:;"},
     {"Settings for multiple random addition sequences:", "     * 10 taxon sequences chosen for informativeness",
      "       (look ahead 5 active taxa)", "     * Using node-clusters for wagner trees of 4 taxa or more",
      "     * saving up to 3 trees per replication", "     * swapping trees with TBR",
      "     * keeping the trees from all replications", "", ""}},
    {"MultSelectedSequencesAndRatchet",
     {"mult: sas ratchet;", "mult:;"},
     {"Settings for multiple random addition sequences:",
      "     * 10 taxon sequences chosen for max. difference best/worst locations",
      "       (look ahead all active taxa)", "     * saving up to 10 trees per replication",
      "     * swapping trees with TBR", "     * doing 50 ratchet iterations per replication",
      "     * keeping only the best trees found", "", ""}},
    {"MultClosestAndFurthest",
     {"mult: cas 7;", "mult: fas 3 wagner ratchet;", "mult:;"},
     {"Settings for multiple random addition sequences:", "     * 10 taxon sequences - furthest taxa added first",
      "       (look ahead 3 active taxa)", "     * saving up to 10 trees per replication",
      "     * not swapping trees with TBR", "     * keeping only the best trees found", "", ""}},
    {"MultRandomSequencesAgain", {"mult: cas 7 ras noratchet nowcluster;", "mult:;"}, start_mult_listing},
    {"MultWrongArgument", {"mult x;"}, {"Wrong argument for mult: x"}},
    {"MultTooManyReplications", {"mult: r 100001;"}, {"Can't do 100001 random addition sequences (max=100000)"}},
    {"MultTooManyReplicationsGivenFirst",
     {"mult 2147483647;"},
     {"Can't do 2147483647 random addition sequences (max=100000)"}},
    {"MultTooManyReplicationsGivenFirstWithOptions",
     {"mult 100001=rep 5;"},
     {"Can't do 100001 random addition sequences (max=100000)"}},
    {"MultReplicationsWithoutNumber", {"mult: r;"}, {"Give number of mult replications"}},
    {"MultHoldWithoutNumber", {"mult: hold;"}, {"Give number of trees per replication"}},
    {"MultWclusterWithoutNumber",
     {"mult: wc;"},
     {"Expected number of taxa above which wagner trees use node-clusters"}},
    {"MultUnknownWord", {"mult: zz;"}, {"Unidentified string in mult options: zz"}},
    {"MultSettingsBeforeAnErrorStay",
     {"mult: hold 4 zz;", "mult:;"},
     {"Settings for multiple random addition sequences:", "     * 10 random sequences",
      "     * saving up to 4 trees per replication", "     * swapping trees with TBR",
      "     * keeping only the best trees found", "", ""}},
};

// The lambda puts the row's name in place of an index, giving
// Table/SearchCommandSettings.PrintsWhatItShould/MultWithoutData, so a single row can be picked
// with a filter and moving rows doesn't rename tests.
INSTANTIATE_TEST_SUITE_P(Table, SearchCommandSettings, ::testing::ValuesIn(settings_cases),
                         [](const ::testing::TestParamInfo<SettingsCase>& p) { return p.param.name; });

}  // namespace
