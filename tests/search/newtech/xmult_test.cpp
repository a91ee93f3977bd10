// The xmult search judged by its results and its settings: on random
// weighted matrices small enough for alltrees it finds the least length of
// all trees, every tree it keeps has that length in the length report, and
// the same seed gives the same trees; on the 47 mammals shipped with the
// examples it reaches length 9713. The option words are refused with their
// messages, and the automatic levels set the parameters their formulas give.
// Sectors that need more room than the slack for sectors leaves get it, and
// a finished run leaves no memory taken.
#include "search/newtech/xmult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"
#include "tests/search/least_length_search.h"
#include "tests/support/search_options_kept.h"
#include "tests/support/search_results.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class Xmult : public LeastLengthSearchTest {
 protected:
  Xmult() : LeastLengthSearchTest(4711) {}
  // Each case starts as a fresh program: the search options, rebuild's
  // hybridization and the reading of DNA that the cases set are given back
  // after each, and the data set goes.
  SearchOptionsKept options_kept;
  Keep<int> hybrid_rounds_kept{rebuild_numhybrid};
  Keep<int> type_kept{data_type}, width_kept{celldim}, states_kept{maxstate};
  void TearDown() override {
    data_hooks.discard();
    LeastLengthSearchTest::TearDown();
  }
};

// Each run ends with trees of the least length of all trees only.
TEST_F(Xmult, FindsTheLeastLengthOfAllTrees) {
  const char* searches[] = {"xmult;", "xmult=hits 3 drift 2;", "xmult=hits 2 ratchet 2 norss nocss;",
                            "xmult=level 3 keepall;", "rebuild:nohybrid; xmult=hits 3 noupdate rebuild 2;"};
  for (int round = 0; round < 10; ++round) {
    const char* search = searches[round % 5];
    SCOPED_TRACE(std::string(search) + " round " + std::to_string(round));
    const int taxa = 6 + round % 3, chars = 6 + pick(10);
    double least = 0;
    ASSERT_NO_FATAL_FAILURE(read_weighted_random(taxa, chars, least));
    run("keep 0; rseed " + std::to_string(1 + round) + ";");
    const std::vector<std::string> lines = run(search);
    EXPECT_TRUE(mentions(lines, "Best score: " + std::to_string(static_cast<int>(least)) + ".")) << window.all();
    const std::vector<double> kept = lengths();
    ASSERT_FALSE(kept.empty()) << window.all();
    // keepall keeps the trees of every replication, the others only the best.
    if (std::string(search).find("keepall") != std::string::npos)
      EXPECT_EQ(*std::min_element(kept.begin(), kept.end()), least) << window.all();
    else
      for (const double length : kept) EXPECT_EQ(length, least) << window.all();
  }
}

// A give-up score that no tree reaches keeps the run going in its fusing
// loop, through replication sets after ratchets that laid the search memory
// out again (and the room of the temporary constraints with it); the run
// ends when the tree buffer is full, with the least length of all trees.
TEST_F(Xmult, GiveUpScoreOutOfReachAfterRatchets) {
  const char* searches[] = {"xmult=giveupscore 1 ratchet 1;", "xmult=giveupscore 1 ratchet 2;",
                            "xmult=giveupscore 1 hold 1 ratchet 1;"};
  for (int round = 0; round < 6; ++round) {
    const char* search = searches[round % 3];
    SCOPED_TRACE(std::string(search) + " round " + std::to_string(round));
    double least = 0;
    ASSERT_NO_FATAL_FAILURE(read_weighted_random(5 + round % 4, 5 + pick(8), least));
    run("hold 100; keep 0; rseed " + std::to_string(1 + round) + ";");
    const std::vector<std::string> lines = run(search);
    EXPECT_TRUE(mentions(lines, "Best score: " + std::to_string(static_cast<int>(least)) + ".")) << window.all();
    const std::vector<double> kept = lengths();
    ASSERT_FALSE(kept.empty()) << window.all();
    EXPECT_EQ(*std::min_element(kept.begin(), kept.end()), least) << window.all();
  }
}

// The same seed gives the same trees.
TEST_F(Xmult, TheSameSeedGivesTheSameTrees) {
  ASSERT_NO_FATAL_FAILURE(read_random(18, 30));
  // Narrower fields in sectors can take more records than the whole packing
  // holds for them (rounding to whole cells): room is set aside.
  run("sectsch: slack 50;");
  const std::string text = "keep 0; rseed 11; xmult=hits 2 drift 2;";
  run(text);
  const std::vector<std::vector<int>> first = trees();
  ASSERT_FALSE(first.empty());
  run(text);
  EXPECT_EQ(trees(), first);
}

// The 47 mammals of the example: a few hits reach 9713.
TEST_F(Xmult, FindsTheShortestTreesOfTheMammals) {
  const std::string data = std::string(XOL_SOURCE_DIR) + "/examples/laurasiatherian-dna.nex";
  run("procedure " + data + "; hold 1000; rseed 1;");
  ASSERT_EQ(nt, 47) << window.all();
  const std::vector<std::string> lines = run("xmult=level 5;");
  EXPECT_TRUE(mentions(lines, "Best score: 9713.")) << window.all();
  const std::vector<double> kept = lengths();
  ASSERT_EQ(static_cast<int>(kept.size()), trees_in_mem);
  for (const double length : kept) EXPECT_EQ(length, 9713);
}

// Wrong option words and numbers are refused with their messages.
TEST_F(Xmult, OptionsOutOfBoundsAreRefused) {
  struct Case {
    const char* options;
    const char* message;
  };
  const Case cases[] = {
      {"hits 0", "Give number of hits to do"},
      {"nohits", "Unidentified string in search options: nohits"},
      {"nohold", "Unidentified string in search options: nohold"},
      {"hold", "Give number of trees to save per replication"},
      {"consense 0", "Give number of times to stabilize consensus"},
      {"fuse 101", "Give number of fuses to do (1-100)"},
      {"level .5", "Give search level"},
      {"level 10.5", "Can't set search level to 10.50 (level must be 0-10)"},
      {"chklevel +2 3", "Change of level (C) must 0 < C < 2"},
      {"chklevel 11", "Give number of hits to re-check search level"},
      {"autoconst 5", "Give mix level (1=after wagner, 2=spr, 3=tbr)"},
      {"gfuse 1", "Give number of hits to do global fusing (2-100)"},
      {"hfuse 4", "Give number of hits to do global hybridization (5-100)"},
      {"hybrid x0.5", "Factor for extra initial builds under hybridization must be 1 or more"},
      {"conmax 4", "Give max. consensus hits (5-100)"},
      {"noconfactor 9", "Give consensus factor (10-100)"},
      {"conbase 0", "Give base for consensus calculations (1-100)"},
      {"targetscore", "Give target score (0 = no initial target)"},
      {"giveupscore", "Give score to give up (0 = no give up score)"},
      {"picktype 101", "Give proportion of exchanges (0-100)"},
      {"filter", "Give number of unsuccessful fuses to do filters"},
      {"replications", "Give initial number of replications"},
      // Counts are refused above their limit before anything is laid out for them.
      {"ratchet 2147483647", "Can't do 2147483647 ratchet iterations (max=100000)"},
      {"drift 100001", "Can't do 100001 drift cycles (max=100000)"},
      {"consense 2147483647", "Can't stabilize consensus 2147483647 times (max=100000)"},
      {"hits 100001", "Can't do 100001 hits (max=100000)"},
      {"hold 100001", "Can't save 100001 trees per replication (max=100000)"},
      {"replications 100001", "Can't do 100001 replications (max=100000)"},
      {"rebuild 100001", "Can't do 100001 rebuild cycles (max=100000)"},
      {"retouch 100001", "Can't retouch trees 100001 times (max=100000)"},
      {"filter 100001", "Can't do filters after 100001 unsuccessful fuses (max=100000)"},
      {"hybrid x101", "Can't do 101.00 times the initial builds under hybridization (max=100)"},
      {"pcoord 5", "Value for pccord must be either:"},
      {"foo", "Unidentified string in search options: foo"},
      {"7", "Unidentified string in search options: 7"},
  };
  run("xread 2 4 a 00 b 01 c 10 d 11;");
  for (const Case& c : cases) {
    const std::vector<std::string> lines = run(std::string("xmult:") + c.options + ";");
    EXPECT_TRUE(mentions(lines, c.message)) << c.options << "\n" << window.all();
  }
  run("xmult:nohits;");
  EXPECT_EQ(xmult_hits, 1);
}

// The no forms: replications still reads its number, filter is cleared
// without touching fusing, 0 rounds of fusing turn it off.
TEST_F(Xmult, NoFormsOfTheOptions) {
  run("xread 2 4 a 00 b 01 c 10 d 11;");
  run("xmult:filter 4 fuse 7 noreplications 6;");
  EXPECT_EQ(xmul_filter, 4);
  EXPECT_EQ(xmult_replications, 6);
  run("xmult:nofilter;");
  EXPECT_EQ(xmul_filter, 0);
  EXPECT_EQ(xmult_fuse_rounds, 7);
  run("xmult:fuse 0;");
  EXPECT_EQ(xmult_fuse_rounds, 0);
  run("xmult:c co 3 h 5 re 2 f 4 d;");
  EXPECT_EQ(xmult_css, 1);
  EXPECT_EQ(xmult_consense, 3);
  EXPECT_EQ(xmult_hfuse, 5);
  EXPECT_EQ(num_rebuilds, 2);
  EXPECT_EQ(xmult_fuse_rounds, 4);
  EXPECT_EQ(xmult_dumpfuse, 1);
  run("xmult:cas 7;");
  EXPECT_EQ(selected_addseqs, 7);
  EXPECT_EQ(use_minimum_addseq, 1);
  run("xmult:ias;");
  EXPECT_EQ(informative_addseqs, 1000000000);
  EXPECT_EQ(selected_addseqs, 0);
}

// The parameters of a level for 200 taxa, as the formulas give them.
TEST_F(Xmult, LevelsSetTheirParameters) {
  struct Case {
    const char* level;
    int min, max, global, replications, fuse, drift, subfactor;
  };
  const Case cases[] = {
      {"0", 45, 45, 3, 4, 3, 0, 100},
      {"2", 45, 45, 3, 6, 3, 0, 50},
      {"5", 45, 83, 3, 9, 5, 4, 28},
      {"10", 45, 100, 3, 14, 10, 36, 16},
  };
  for (const Case& c : cases) {
    run(std::string("xmult:level ") + c.level + " 200;");
    EXPECT_EQ(ssminsize, c.min) << c.level;
    EXPECT_EQ(ssmaxsize, c.max) << c.level;
    EXPECT_EQ(ssglobaltbr, c.global) << c.level;
    EXPECT_EQ(xmult_replications, c.replications) << c.level;
    EXPECT_EQ(xmult_fuse_rounds, c.fuse) << c.level;
    EXPECT_EQ(xmult_drift, c.drift) << c.level;
    EXPECT_EQ(ssmaxsubfactor, c.subfactor) << c.level;
  }
  // Fewer than 90 taxa: sectors of half the taxa at every level.
  for (const char* level : {"0", "4", "10"}) {
    run(std::string("xmult:level ") + level + " 60;");
    EXPECT_EQ(ssminsize, 30);
    EXPECT_EQ(ssmaxsize, 30);
    EXPECT_EQ(ssglobaltbr, 2);
  }
  // Without data a level needs its number of taxa.
  EXPECT_TRUE(mentions(run("xmult:level 3;"), "Must read data before setting level without specifying taxon number"))
      << window.all();
}

// A level check with 3 slow rounds over a period of 1 raises the parameters
// by 1.25 and leaves the replications; drift cycles of 0 grow to 1.
TEST_F(Xmult, LevelChecksScaleTheParameters) {
  run("xread 2 4 a 00 b 01 c 10 d 11;");
  Keep<int> taxa(packing_state.ntax, 200);
  sector_settings.ssminsize = 45;
  sector_settings.ssmaxsize = 60;
  sector_settings.ssmaxsubfactor = 50;
  xmult_replications = 7;
  xmult_fuse_rounds = 4;
  xmult_drift = 0;
  xmult_rss = xmult_xss = 0;
  reset_search_parms(3, 1, 0);
  EXPECT_EQ(ssmaxsize, 75);
  EXPECT_EQ(ssminsize, 45);
  EXPECT_EQ(ssglobaltbr, 3);
  EXPECT_EQ(ssmaxsubfactor, 40);
  EXPECT_EQ(xmult_replications, 7);
  EXPECT_EQ(xmult_fuse_rounds, 5);
  EXPECT_EQ(xmult_drift, 1);
  EXPECT_EQ(xmult_rss, 1);
  // A check within the period's bounds changes nothing.
  reset_search_parms(3, 4, 1);
  EXPECT_EQ(ssmaxsize, 75);
  EXPECT_EQ(xmult_replications, 7);
  // Fast hits lower the parameters; the replications follow when asked.
  reset_search_parms(0, 4, 1);
  EXPECT_EQ(xmult_replications, 5);
  EXPECT_EQ(ssmaxsize, 56);
}

// Consensing runs until the consensus has been stable, and saves it as an
// extra tree that holds only groups of every optimal tree.
TEST_F(Xmult, ConsensusStabilizationSavesTheConsensus) {
  ASSERT_NO_FATAL_FAILURE(read_random(8, 12));
  run("alltrees; nelsen *;");
  const int strict_nodes = gettre(trees_in_mem - 1)[nt] - nt - 1;
  run("keep 0; rseed 3;");
  const std::vector<std::string> lines = run("xmult=consense 1 conbase 2;");
  ASSERT_TRUE(mentions(lines, "Consensus (")) << window.all();
  EXPECT_TRUE(mentions(lines, "stabilized 1 times) saved as tree")) << window.all();
  const int* consensus = gettre(trees_in_mem - 1);
  EXPECT_GE(consensus[nt] - nt - 1, strict_nodes) << window.all();
}

// The sectors of DNA evolved on a random tree need more records than the
// search memory sets aside for them at the default slack of 0 (sites that
// vary in a sector fall into narrower fields): they get room of their own,
// and the searches find what they find with the room set aside by a slack.
// Every tree kept has the length reported as the best.
TEST_F(Xmult, SectorsNeedingMoreRoomThanTheSlackLeaves) {
  const std::string data = "rseed 1; nstates dna; xread / 10 60 4; randtrees 1; xread + 0 90 50 4; hold 1000;";
  const char* searches[] = {"xmult;", "mult 1; sectsch;", "mult 1; keep 1; pfijo;", "xmult=xss;"};
  for (const char* search : searches) {
    SCOPED_TRACE(search);
    std::vector<std::vector<int>> found[2];
    for (const int slack : {0, 100}) {
      run(data + "sectsch: slack " + std::to_string(slack) + "; rseed 7;");
      ASSERT_EQ(nt, 60) << window.all();
      const std::vector<std::string> lines = run(search);
      ASSERT_FALSE(mentions(lines, "Out of memory re-packing")) << window.all();
      found[slack ? 1 : 0] = trees();
      if (std::string(search) != "xmult;") continue;
      const double best = reported_best_score(lines);
      const std::vector<double> kept = lengths();
      ASSERT_FALSE(kept.empty()) << window.all();
      for (const double length : kept) EXPECT_EQ(length, best) << window.all();
    }
    EXPECT_EQ(found[0], found[1]);
  }
}

// Twelve taxa and one DNA site: a sector needs twice the records of the
// whole packing. The search finds the least length, 3, also in each
// replicate of a resampling.
TEST_F(Xmult, OneSiteOfTwelveTaxa) {
  run("nstates dna; xread 1 12 T0 C T1 A T2 T T3 A T4 T T5 T T6 A T7 T T8 G T9 C T10 A T11 G; hold 100;");
  ASSERT_EQ(nt, 12) << window.all();
  run("rseed 1;");
  const std::vector<std::string> lines = run("xmult;");
  EXPECT_TRUE(mentions(lines, "Best score: 3.")) << window.all();
  for (const double length : lengths()) EXPECT_EQ(length, 3);
  const std::vector<std::string> resampled = run("resample rep 4 [xmult;];");
  EXPECT_TRUE(mentions(resampled, "Average group support")) << window.all();
}

// What the end of a search lays out to turn the trees back goes with the
// command: the next command has the whole free arena.
TEST_F(Xmult, LeavesNoMemoryTakenAfterTheCommand) {
  ASSERT_NO_FATAL_FAILURE(read_random(20, 30));
  run("sectsch: slack 50; rseed 2;");
  run("xmult;");
  EXPECT_EQ(losegis(), minseg);
  EXPECT_EQ(hisegis(), maxeg);
}

}  // namespace
