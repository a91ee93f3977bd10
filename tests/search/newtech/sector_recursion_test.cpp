// Recursion levels of user-instructed sectors: a sector's data set replaces
// the whole one for a nested command loop, and everything (data, trees,
// settings) comes back when the loop ends or an error unwinds. The sector
// here is the whole packed data set, whose reduced packing is the packing
// itself, so that what the sector's data set must hold is known exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/frame/frame.h"
#include "search/newtech/fuse.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector.h"
#include "search/newtech/sector_search.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"
#include "tests/support/search_results.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// The whole analysis state as a user sees it, and the globals behind it.
struct Snapshot {
  int nt, nc, nodz, outgroup, ranseed, trees, maxtrees, ssminsize, ss_keepall, sstakequals;
  unsigned datatag, datonlytag;
  std::vector<std::string> names;
  std::vector<uint32_t> cells;
  std::vector<int> weights;
  std::vector<std::vector<int>> tree_rows;
  std::vector<std::string> printed;  // the lengths, the settings listing and the taxa
  std::vector<double> driver_state;  // what the sector drivers leave behind them
  bool operator==(const Snapshot&) const = default;
};

// The globals that the sector drivers leave behind them, with values no
// search of the fixture leaves.
struct DriverGlobal {
  int* at;
  int odd_value;
};
const DriverGlobal driver_globals[] = {
    {&sector_state.zert_to, 13},           {&sector_state.below_was, 14},
    {&sector_state.expected_ntax, 15},     {&sector_settings.sscursize, 16},
    {&sector_settings.ssmaxsels, 17},      {&sector_state.serial_xss_numchunks, 18},
    {&sector_state.did_serial_changes, 3}, {&packing_state.wiped_some_sankoff, 4},
    {&sector_state.skip_seed_nit, 5},
};

class SectorRecursion : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    admit_inner_typos = 0;
  }

  // Ten taxa with sixteen characters of a few states (some additive), read
  // with the recursion levels allowed; a few trees from a search.
  void load(int levels = 1) {
    ss_maxrecurse = levels;
    const char* rows[] = {"0000000000000000", "0000011111000000", "0001011111000110", "1001011111010110",
                          "1101100010010111", "1101100010110111", "2102100012110120", "2112100012110121",
                          "2112122012110121", "2212122212111121"};
    std::string text = "xread 16 10\n";
    for (int t = 0; t < 10; ++t) text += "Taxon_" + std::to_string(t) + " " + rows[t] + "\n";
    run(text + "; ccode + 0 3; hold 20; rseed 7; mult 4;");
    ASSERT_GE(trees_in_mem, 1);
  }

  Snapshot snapshot() {
    // The echo an error turns on for the next command is no part of the state.
    std::vector<std::string> printed;
    for (const std::string& line : run("length; sectsch:;"))
      if (line.rfind("COMMAND:", 0) != 0 && !(printed.empty() && line.empty())) printed.push_back(line);
    Snapshot s{nt,          nc,      nodz,       outgroup, ranseed, trees_in_mem, maxtrees, ssminsize, ss_keepall,
               sstakequals, datatag, datonlytag, {},       {},      {},           {},       printed,   {}};
    for (int t = 0; t < nt; ++t) s.names.emplace_back(taxname[t]);
    for (int t = 0; t < nt; ++t)
      for (int c = 0; c < nc; ++c) s.cells.push_back(matrix_cell(t, c));
    for (int c = 0; c < nc; ++c) s.weights.push_back(charcodes[c].weight * 2 + charcodes[c].active);
    for (int i = 0; i < trees_in_mem; ++i) s.tree_rows.emplace_back(mem_tree[i], mem_tree[i] + nodz);
    for (const DriverGlobal& g : driver_globals) s.driver_state.push_back(*g.at);
    s.driver_state.push_back(ssstopscore);
    return s;
  }

  // Packs the data and makes the packed first tree the sector's tree: the
  // whole data set stands for the sector.
  void whole_data_as_sector() {
    schpack();
    int* tree = schgettree(mem_tree[0]);
    std::copy(tree, tree + hinod, sectree);
    for (int v = 0; v < hinod; ++v) sectonod[v] = v;
  }
  // The length of the packed data: without the steps of the characters left
  // out of the packing.
  static double packed_length(const std::vector<std::string>& printed) {
    return reported_lengths(printed)[0] - step_lag;
  }
};

TEST_F(SectorRecursion, TheSectorIsTheDataSetInsideAndEverythingComesBackAfter) {
  load();
  for (const DriverGlobal& g : driver_globals) *g.at = g.odd_value;
  sector_settings.ssstopscore = 2.5;
  const Snapshot before = snapshot();
  whole_data_as_sector();
  const int packed_taxa = ntax;
  store_pre_recurse_status();
  // Inside: the sector's terminals are the taxa, taxon 0 stands for the rest
  // of the tree, and the sector's tree is the one tree in memory.
  EXPECT_EQ(nt, packed_taxa);
  EXPECT_STREQ(taxname[0], "ROOT");
  EXPECT_STREQ(taxname[1], "Taxon_1");
  EXPECT_EQ(trees_in_mem, 1);
  EXPECT_EQ(maxtrees, 100);
  EXPECT_EQ(outgroup, 0);
  // Every packed field is a character: the sector's length is the whole one.
  const std::vector<std::string> inside = run("length;");
  EXPECT_EQ(reported_lengths(inside), std::vector<double>{packed_length(before.printed)}) << window.all();
  // The user's commands change the data set's trees and settings, and the
  // sector search among them the drivers' globals.
  fake_cmd_loop_for_ss(
      "sectsch: minsize 5 nokeepall equals findscore 1; rseed 99; hold 40; mult 3; keep 1; sectsch = rss minsize 5 "
      "maxsize 5;\x01");
  EXPECT_EQ(ss_recurse_level, 0);
  EXPECT_EQ(sstakequals, 1);
  // The random sectors' own globals (the first five) changed inside.
  for (int i = 0; i < 5; ++i) EXPECT_NE(*driver_globals[i].at, driver_globals[i].odd_value) << i;
  reset_pre_recurse_status();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(ss_recurse_level, 0);
}

TEST_F(SectorRecursion, AnErrorInsideGivesBackTheWholeState) {
  load();
  const Snapshot before = snapshot();
  whole_data_as_sector();
  const std::string error = error_of([] {
    store_pre_recurse_status();
    fake_cmd_loop_for_ss("sectsch: minsize 12; hold 33; mult 2; mxram;\x01");
    reset_pre_recurse_status();
  });
  EXPECT_NE(error.find("Command mxram is not valid within sectorial searches"), std::string::npos) << error;
  EXPECT_EQ(ss_recurse_level, 0);
  const Snapshot after = snapshot();
  EXPECT_EQ(after.printed, before.printed);
  EXPECT_EQ(after.tree_rows, before.tree_rows);
  EXPECT_EQ(after.names, before.names);
  EXPECT_EQ(after.cells, before.cells);
  EXPECT_EQ(after.weights, before.weights);
  EXPECT_EQ(after, before);
}

// The best tree the commands leave decides: the highest-numbered of the best
// ones, compared with the sector's tree after canonical renumbering.
TEST_F(SectorRecursion, TheBestTreeLeftInsideBecomesTheSectorsTree) {
  load();
  whole_data_as_sector();
  const std::vector<int> sector_tree(sectree, sectree + hinod);
  store_pre_recurse_status();
  fake_cmd_loop_for_ss("length;\x01");
  EXPECT_EQ(reset_pre_recurse_status(), 0);
  EXPECT_DOUBLE_EQ(minianal_score_gain, packed_length(run("length 0;")));
  whole_data_as_sector();
  store_pre_recurse_status();
  // The commands leave only a scrambled tree, which is not the sector's tree.
  fake_cmd_loop_for_ss(
      "keep 0; tread (ROOT (Taxon_5 (Taxon_1 (Taxon_9 (Taxon_3 (Taxon_7 (Taxon_2 (Taxon_8 (Taxon_4 "
      "Taxon_6)))))))));\x01");
  const int changed = reset_pre_recurse_status();
  EXPECT_EQ(changed, 1);
}

// Commands that make taxa inactive leave trees without them; the sector's
// result holds every one of its terminals, so only the trees that hold them
// all are looked at, and the whole state comes back as before.
TEST_F(SectorRecursion, TreesWithoutSomeOfTheSectorsTerminalsAreNotTaken) {
  struct Case {
    const char* commands;
    int changed;  // a tree holding every terminal, other than the sector's, is left
  };
  const Case cases[] = {
      {"taxcode - 3;", 0},
      {"taxcode - 3; mult 2;", 0},
      {"taxcode - 3 5; mult 2; taxcode + 3 5; tread (ROOT (Taxon_5 (Taxon_1 (Taxon_9 (Taxon_3 (Taxon_7 (Taxon_2 "
       "(Taxon_8 (Taxon_4 Taxon_6)))))))));",
       1},
  };
  load();
  const Snapshot before = snapshot();
  for (const Case& c : cases) {
    whole_data_as_sector();
    const std::vector<int> sector_tree(sectree, sectree + hinod);
    store_pre_recurse_status();
    fake_cmd_loop_for_ss((std::string(c.commands) + "\x01").c_str());
    EXPECT_EQ(reset_pre_recurse_status(), c.changed) << c.commands;
    if (!c.changed) {
      EXPECT_EQ(std::vector<int>(sectree, sectree + hinod), sector_tree) << c.commands;
    }
    EXPECT_EQ(snapshot(), before) << c.commands;
  }
}

// An error two levels down gives back the state of the outermost level,
// the buffer limit of the search that runs there included.
TEST_F(SectorRecursion, AnErrorTwoLevelsDownGivesBackEveryLevel) {
  load(2);
  const Snapshot before = snapshot();
  whole_data_as_sector();
  const std::string error = error_of([] {
    store_pre_recurse_status();
    fake_cmd_loop_for_ss("mult 1; sectsch = rss minsize 4 maxsize 4 [ hold 30; mult 1; nosuchcommand; ];\x01");
    reset_pre_recurse_status();
  });
  EXPECT_NE(error.find("nosuchcommand"), std::string::npos) << error;
  EXPECT_EQ(ss_recurse_level, 0);
  EXPECT_EQ(snapshot(), before);
}

// An error after the state was kept and before the commands run (while the
// sector becomes the data set, say, out of memory) gives the state back too.
TEST_F(SectorRecursion, AnErrorWhileALevelIsEnteredGivesBackTheWholeState) {
  load();
  const Snapshot before = snapshot();
  whole_data_as_sector();
  const std::string error = error_of([] {
    store_pre_recurse_status();
    errmsg("Sorry, not enough memory to continue");
  });
  EXPECT_NE(error.find("Sorry, not enough memory to continue"), std::string::npos) << error;
  EXPECT_EQ(ss_recurse_level, 0);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(SectorRecursion, OutsideAnyLevelTheViewsAnswerTheWholeData) {
  load();
  EXPECT_EQ(give_grand_overall_bestscore(), -1);
  int taxa = 0, trees = 0;
  int** rows = giveme_tmpmemtree(&taxa, &trees);
  EXPECT_EQ(rows, mem_tree);
  EXPECT_EQ(taxa, nt);
  EXPECT_EQ(trees, trees_in_mem);
  // Inside a level: the trees of the whole data set.
  const int whole_trees = trees_in_mem, whole_taxa = nt;
  int** whole_rows = mem_tree;
  whole_data_as_sector();
  store_pre_recurse_status();
  rows = giveme_tmpmemtree(&taxa, &trees);
  EXPECT_EQ(rows, whole_rows);
  EXPECT_EQ(taxa, whole_taxa);
  EXPECT_EQ(trees, whole_trees);
  reset_pre_recurse_status();
}

}  // namespace
