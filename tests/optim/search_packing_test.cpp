// The search packing: the classification of small data sets whose groups,
// cells and records can be counted by hand, the coding of the fields, the
// node numbering and the memory layout, and a randomised check that the
// packed terminal rows, scored field by field with plain Fitch and Sankoff
// passes, give the score of the light packing once step_lag is added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "search/search.h"
#include "tests/optim/optim_settings_kept.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

class SearchPacking : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the data set that a case reads goes
  // with it, and the settings it changes are given back.
  OptimSettingsKept settings_kept;
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  std::mt19937 rng{771};

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
  static char symbol(int s) { return static_cast<char>(s < 10 ? '0' + s : 'A' + s - 10); }

  // Reads rows of symbols (one string per taxon) with the settings given.
  void read(const std::vector<std::string>& rows, const std::string& settings = "", int states = 8) {
    run("piwe-; nstates " + std::to_string(states) + ";");
    std::string text = "xread " + std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + "\n";
    for (size_t t = 0; t < rows.size(); ++t) text += "T" + std::to_string(t) + " " + rows[t] + "\n";
    run(text + ";\n" + settings);
    ASSERT_NE(datatag, 0u) << window.all();
  }

  // The field of a terminal row for record r (groups 0 to 4).
  static uint32_t field(const uint32_t* row, int r) {
    if (r < 16 * nc2) return row[r / 16] >> (2 * (r % 16)) & 3;
    r -= 16 * nc2;
    if (r < 8 * (nc4 - nc2)) return row[nc2 + r / 8] >> (4 * (r % 8)) & 15;
    r -= 8 * (nc4 - nc2);
    if (r < 4 * (nc8 - nc4)) return row[nc4 + r / 4] >> (8 * (r % 4)) & 255;
    r -= 4 * (nc8 - nc4);
    if (r < nc16 + nc16 % 2) return row[nc8 + r / 2] >> (16 * (r % 2)) & 65535;
    r -= nc16 + nc16 % 2;
    return row[type32shift + r];
  }
  static uint32_t terminal_field(int taxon, int r) { return field(pem[gotopack[taxon]].row[ROW_DOWN], r); }
};

// ---------------------------------------------------------------------------
// Classification, weight classes and balancing
// ---------------------------------------------------------------------------

struct ClassCase {
  const char* name;
  std::vector<std::string> rows;
  std::string settings;
  int states;
  int nc2cells, nc4cells, nc8cells, nc32, char_cells, step_lag, uniform, individual;
};

class Classification : public SearchPacking, public ::testing::WithParamInterface<ClassCase> {};

// n binary characters, each varying (half of the taxa in each state).
std::vector<std::string> binary_rows(int n, int taxa = 4) {
  std::vector<std::string> rows;
  for (int t = 0; t < taxa; ++t) rows.push_back(std::string(static_cast<size_t>(n), t < taxa / 2 ? '0' : '1'));
  return rows;
}

std::vector<std::string> append(std::vector<std::string> a, const std::vector<std::string>& b) {
  for (size_t t = 0; t < a.size(); ++t) a[t] += b[t];
  return a;
}

std::string weights_from(int first, int count, int w0) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "ccode /" + std::to_string(w0 + i) + " " + std::to_string(first + i) + ";";
  return s;
}

const ClassCase kClassCases[] = {
    // Constant characters only: nothing is packed, the steps are the lag.
    {"AllConstant", {"0011", "0012", "0013", "0014"}, "ccode /3 3;", 8, 0, 0, 0, 0, 0, 3 * 3, 1, 0},
    // 17 observed states go to the 32-bit group, never the 16-bit one.
    {"SeventeenStates",
     {"0", "0", "1", "1", "2", "2", "3", "3", "4", "4", "5", "5", "6", "6", "7", "7", "8",
      "8", "9", "9", "A", "A", "B", "B", "C", "C", "D", "D", "E", "E", "F", "F", "G", "G"},
     "",
     32,
     0,
     0,
     0,
     1,
     1,
     0,
     1,
     0},
    // 17 binary characters and 3 four-state ones: the last binary one moves
    // into the partial 4-bit cell, saving a cell.
    {"BalancingTwoToFour", append(binary_rows(17, 8), {"012", "012", "123", "123", "230", "230", "301", "301"}), "", 8,
     1, 1, 0, 0, 2, 0, 1, 0},
    // Weights 17 to 33 on 17 binary characters: 17 cells with classes, 2
    // without; 200 / 17 <= 65, so every field keeps its own weight.
    {"ClassesGivenUp", binary_rows(17), weights_from(0, 17, 17), 8, 2, 0, 0, 0, 2, 0, 0, 1},
    // 16 binary characters of weight 1 and one of weight 2: the heavy one
    // is written twice in the weight-1 class, which then needs 2 cells.
    {"ClassesKept", binary_rows(17), "ccode /2 16;", 8, 2, 0, 0, 0, 2, 0, 0, 0},
    // A step matrix of cost 2 whose estimated minimum (two changes, for the
    // three states seen) reaches its maximum, while a tree that joins [02]
    // and 2 needs one change: packed (three states, the 4-bit group; weight
    // 2 from its cost), not taken as constant.
    {"PolymorphicStepMatrix",
     {"1", "[02]", "[01]", "2", "1", "1", "1"},
     "ccode ( 0; costs 0 = 0/1 2 0/2 2 1/2 2;",
     8,
     0,
     1,
     0,
     0,
     1,
     0,
     0,
     1},
    // All of weight 3: uniform, but not 1, so each field carries its weight.
    {"UniformThree", binary_rows(3), weights_from(0, 3, 3).replace(0, 0, ""), 8, 1, 0, 0, 0, 1, 0, 0, 1},
};

TEST_P(Classification, CountsCellsAndWeights) {
  const ClassCase& c = GetParam();
  read(c.rows, c.settings, c.states);
  schpack();
  EXPECT_EQ(nc2cells, c.nc2cells);
  EXPECT_EQ(nc4cells, c.nc4cells);
  EXPECT_EQ(nc8cells, c.nc8cells);
  EXPECT_EQ(nc16, 0);
  EXPECT_EQ(ncsan16, 0);
  EXPECT_EQ(nc32, c.nc32);
  EXPECT_EQ(char_cells, c.char_cells);
  EXPECT_EQ(step_lag, c.step_lag);
  EXPECT_EQ(uniform_weights, c.uniform);
  EXPECT_EQ(store_individual_weights, c.individual);
  EXPECT_NE(schtag, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Classification, ::testing::ValuesIn(kClassCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Finding the complexes of dependent characters takes a pass over every
// character: the packing finds them once per pass over the characters, not
// once for each character (which made a search of 3000 characters with
// links allowed wait minutes before it began).
TEST_F(SearchPacking, ComplexesFoundOncePerPassOverTheCharacters) {
  read(binary_rows(40), "xlinks=1;");
  static int calls;
  static int (*found)();
  calls = 0;
  found = data_kind(CharKind::links).find_units;
  const Keep<int (*)()> counted(data_kind(CharKind::links).find_units, [] {
    ++calls;
    return found();
  });
  schpack();
  EXPECT_LE(calls, 8);
}

TEST_F(SearchPacking, WeightClassCopiesShareTheLightClass) {
  read(binary_rows(17), "ccode /2 16;");
  schpack();
  // The weight-2 character (the last) is written in slots 16 and 17, with
  // weight 1 each; both cells weigh 1.
  for (int t = 0; t < 4; ++t) {
    const uint32_t want = t < 2 ? 1 : 2;
    EXPECT_EQ(terminal_field(t, 15), want);
    EXPECT_EQ(terminal_field(t, 16), want);
    EXPECT_EQ(terminal_field(t, 17), want);
  }
  EXPECT_EQ(indcc[16].weight, 1);
  EXPECT_EQ(indcc[17].weight, 1);
  EXPECT_EQ(indcc[18].weight, 0);
  EXPECT_EQ(globwts[0], 1);
  EXPECT_EQ(globwts[1], 1);
  EXPECT_EQ(charcodes[16].weight, 2);
}

TEST_F(SearchPacking, FitchLikeStepMatrixIsPackedWithItsCost) {
  // Costs 2 between every pair of states: a Fitch character of weight 2.
  read({"0", "0", "1", "1", "2", "2"}, "ccode ( 0; costs 0 = 0/1 2 0/2 2 1/2 2;");
  schpack();
  EXPECT_EQ(nc4cells, 1);
  EXPECT_EQ(ncsan32, 0);
  EXPECT_EQ(indcc[num_packed_chars - 8].weight, 2);
  EXPECT_EQ(charcodes[0].weight, 1);  // the weight is given back after packing
  EXPECT_EQ(charcodes[0].sankoff, 2);
}

TEST_F(SearchPacking, StepMatrixWithCheaperDetourIsSankoff) {
  read({"0", "0", "1", "1", "2", "2"}, "ccode ( 0; costs 0 = 0/1 1 0/2 3 1/2 1;");
  schpack();
  EXPECT_EQ(ncsan32, 1);
  EXPECT_EQ(num_sankoff_chars, 1);
  ASSERT_NE(wkcostmat, nullptr);
  // Every internal node has three cost vectors of the character's states.
  for (int v = ntax; v < hinod; ++v)
    for (int s = 0; s < 3; ++s) ASSERT_NE(wkcostmat[v].vec[s], nullptr) << v << " " << s;
  EXPECT_EQ(wkcostmat[ntax].vec[COST_ASYM], nullptr);
  const int32_t* t4 = costmat[gotopack[4]].vec[COST_DOWN][0];
  EXPECT_EQ(t4[0], IMPOSSIBLE_COST);
  EXPECT_EQ(t4[1], IMPOSSIBLE_COST);
  EXPECT_EQ(t4[2], 0);
  EXPECT_EQ(indcc[belowsan].set_code, 1);  // the cost unit
}

TEST_F(SearchPacking, ImpliedWeightingDropsTheLag) {
  read({"00", "01", "12", "13"});
  run("piwe=;");
  schpack();
  EXPECT_EQ(step_lag, 0);
  EXPECT_EQ(store_individual_weights, 1);
  EXPECT_EQ(uniform_weights, 0);
}

// ---------------------------------------------------------------------------
// Field coding and uninformative states
// ---------------------------------------------------------------------------

TEST_F(SearchPacking, NonAdditiveStatesRenumbered) {
  // States 0, 2 and 5 (twice each) in a 4-bit field: 5 -> bit 2, {0 2} -> 3.
  read({"0", "0", "2", "2", "5", "5", "[02]", "?"});
  schpack();
  EXPECT_EQ(nc4cells, 1);
  const int r = 0;  // the first 4-bit record
  EXPECT_EQ(terminal_field(4, 16 * nc2 + r), 4u);
  EXPECT_EQ(terminal_field(6, 16 * nc2 + r), 3u);
  EXPECT_EQ(terminal_field(7, 16 * nc2 + r), 15u);
}

TEST_F(SearchPacking, AdditiveFieldsAreThresholds) {
  read({"0", "0", "1", "1", "2", "2", "3", "3", "[03]"}, "ccode + 0;");
  schpack();
  ASSERT_EQ(nc2cells, 1);
  const std::vector<std::vector<uint32_t>> want = {{1, 1, 1}, {1, 1, 2}, {1, 2, 2}, {2, 2, 2}};
  for (int t = 0; t < 8; ++t)
    for (int f = 0; f < 3; ++f)
      EXPECT_EQ(terminal_field(t, f), want[static_cast<size_t>(t / 2)][static_cast<size_t>(f)]);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(terminal_field(8, f), 3u);
  EXPECT_EQ(indcc[3].weight, 0);  // an unused slot
}

TEST_F(SearchPacking, AdditiveFieldsSpanUnobservedStates) {
  // Observed 1, 2 and 5: four fields, none dropped.
  read({"1", "1", "2", "2", "5", "5"}, "ccode + 0;");
  schpack();
  EXPECT_EQ(indcc[3].weight, 1);
  EXPECT_EQ(indcc[4].weight, 0);
  EXPECT_EQ(terminal_field(2, 0), 1u);
  EXPECT_EQ(terminal_field(2, 2), 1u);
  EXPECT_EQ(terminal_field(2, 3), 2u);
  EXPECT_EQ(terminal_field(4, 0), 2u);
}

// Where a character goes: binary columns or one field of its states.
TEST_F(SearchPacking, ColumnsOrOneField) {
  const std::string cstree = "cstree 0 =\n0-1-2-3\n  |\n  4\n\n;";
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::string settings;
    int nc2cells, ncsan32;
  };
  const Case cases[] = {
      // Additive of two adjacent states: one two-state field.
      {"AdditiveAdjacent", {"0", "0", "1", "1"}, "ccode + 0;", 1, 0},
      // Additive of two states 2 apart: two columns, or under implied
      // weighting one step-matrix field fitted on its whole extra steps.
      {"AdditiveApart", {"0", "0", "2", "2"}, "ccode + 0;", 1, 0},
      {"AdditiveApartImplied", {"0", "0", "2", "2"}, "ccode + 0; piwe=;", 0, 1},
      // A character-state tree whose state 4 is reached only through state
      // 1, below the observed ones: one step-matrix field, or under implied
      // weighting the columns the passes of given trees fit.
      {"TreeNotCoded", {"2", "2", "3", "3", "4", "4"}, cstree, 0, 1},
      {"TreeNotCodedImplied", {"2", "2", "3", "3", "4", "4"}, cstree + "piwe=;", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    read(c.rows, c.settings);
    schpack();
    EXPECT_EQ(nc2cells, c.nc2cells);
    EXPECT_EQ(ncsan32, c.ncsan32);
    if (c.nc2cells) {
      // The taxa of the higher state read 2 in every column.
      EXPECT_EQ(terminal_field(2, 0), 2u);
      EXPECT_EQ(terminal_field(0, 0), 1u);
    } else {
      const PackedCharRecord& r = indcc[belowsan];
      EXPECT_EQ(r.base_steps, charcodes[0].minsteps);
      if (charcodes[0].additive) {
        // Two states, a change costing their distance, counted undivided.
        ASSERT_EQ(r.states, 2);
        EXPECT_EQ(r.costs[0][1], 2);
        EXPECT_EQ(r.costs[1][0], 2);
        EXPECT_EQ(r.set_code, 1);
        EXPECT_EQ(costmat[2].vec[COST_DOWN][0][0], IMPOSSIBLE_COST);
        EXPECT_EQ(costmat[2].vec[COST_DOWN][0][1], 0);
      }
    }
    reset_interpreter();
  }
}

TEST_F(SearchPacking, StateSeenInOneTaxonReadsAsMissing) {
  // State 3 only in taxon 6: dropped; taxon 6 is missing, one step to the lag,
  // and the base steps count one step less.
  read({"0", "0", "1", "1", "2", "2", "3"});
  schpack();
  EXPECT_EQ(uninf_states[0], 8u);
  EXPECT_EQ(step_lag, 1);
  EXPECT_EQ(nc4cells, 1);
  EXPECT_EQ(terminal_field(6, 16 * nc2), 15u);
  EXPECT_EQ(indcc[16 * nc2].base_steps, 2);
}

TEST_F(SearchPacking, AdditiveEndStateDroppedAndRecoded) {
  // Additive 0..3 with 3 only in taxon 6: taxon 6 becomes state 2, one step to the lag.
  read({"0", "0", "1", "1", "2", "2", "3"}, "ccode + 0;");
  schpack();
  EXPECT_EQ(uninf_states[0], 8u);
  EXPECT_EQ(step_lag, 1);
  EXPECT_EQ(terminal_field(6, 0), 2u);
  EXPECT_EQ(terminal_field(6, 1), 2u);
  EXPECT_EQ(indcc[2].weight, 0);
}

// ---------------------------------------------------------------------------
// Node numbering, memory layout
// ---------------------------------------------------------------------------

TEST_F(SearchPacking, NumberingSkipsInactiveTaxa) {
  read({"0", "0", "1", "1", "1"}, "taxcode - 1;");
  schpack();
  EXPECT_EQ(ntax, 4);
  EXPECT_EQ(hinod, 7);
  EXPECT_EQ(gotopack[1], -1);
  EXPECT_EQ(backfrompack[0], 0);
  EXPECT_EQ(backfrompack[1], 2);
  EXPECT_EQ(backfrompack[2], 3);
  EXPECT_EQ(backfrompack[4], nt);  // the root
  EXPECT_EQ(gotopack[nt], ntax);
}

TEST_F(SearchPacking, OutgroupComesFirst) {
  read({"0", "0", "1", "1", "1"}, "outgroup 3;");
  schpack();
  const std::vector<int> want = {1, 2, 3, 0, 4};
  for (int t = 0; t < 5; ++t) EXPECT_EQ(gotopack[t], want[static_cast<size_t>(t)]);
}

TEST_F(SearchPacking, ClusterCounts) {
  struct Case {
    int taxa, size, want;
  };
  for (const Case& c : {Case{10, 10, 15}, Case{100, 15, 28}, Case{400, 40, 53}}) {
    packing_state.ntax = c.taxa;
    packing_state.hinod = 2 * c.taxa - 1;
    packing_settings.clustersize = c.size;
    EXPECT_EQ(cluster_count(), c.want) << c.taxa;
  }
}

TEST_F(SearchPacking, IntersectionsRefuseContinuousCharacters) {
  run("piwe-; nstates 32;");
  run("xread 2 4\n&[cont]\nA 1\nB 2\nC 3\nD 4\n&[num]\nA 0\nB 0\nC 1\nD 1\n;\n");
  packing_settings.user_wants_ands = 1;
  EXPECT_NE(error_of([] { schpack(); }).find("Cannot use intersections/unions with sankoff/continuous characters"),
            std::string::npos);
  EXPECT_EQ(schtag, 0u);
}

TEST_F(SearchPacking, SectorSlackLengthensRowsOnly) {
  read(binary_rows(40));
  packing_settings.mem_slack_for_sectors = 50;
  schpack();
  EXPECT_EQ(char_cells, 3);
  EXPECT_EQ(totnc, 48);
  EXPECT_EQ(slacked_char_cells, 4);
  EXPECT_EQ(slacked_totnc, 72);
}

TEST_F(SearchPacking, SecondPackOnlyRenumbersTrees) {
  read({"0", "0", "1", "1", "1"}, "outgroup 4;");
  run("tread (4 (1 (2 (3 0))));");
  schpack();
  ASSERT_EQ(trees_are_packed, 1);
  EXPECT_EQ(mem_tree[0][0], ntax);  // the outgroup (packed 0) hangs from the root
  unpack_trees();
  EXPECT_EQ(trees_are_packed, 0);
  const std::vector<int> plain(mem_tree[0], mem_tree[0] + nodz);
  uint32_t* const rows = pem[0].row[ROW_DOWN];
  schpack();
  EXPECT_EQ(pem[0].row[ROW_DOWN], rows);
  EXPECT_EQ(trees_are_packed, 1);
  unpack_trees();
  EXPECT_EQ(std::vector<int>(mem_tree[0], mem_tree[0] + nodz), plain);
}

// ---------------------------------------------------------------------------
// Randomised: the packed fields score what the light packing scores
// ---------------------------------------------------------------------------

enum class Kind { binary, nonadditive, many, additive, cstree, sankoff, fitch, continuous };

class RandomPacking : public SearchPacking {
 protected:
  std::vector<Kind> kinds;

  std::string cell(Kind k) {
    std::vector<int> pool;
    switch (k) {
      case Kind::binary:
        pool = {0, 1};
        break;
      case Kind::nonadditive:
        for (int s = 0; s < 2 + pick(7); ++s) pool.push_back(s + pick(2));
        break;
      case Kind::many:
        for (int s = 0; s < 9 + pick(10); ++s) pool.push_back(s);
        break;
      case Kind::additive:
        pool = {0, 1, 2, 3, 5};
        break;
      case Kind::cstree:
        pool = {0, 1, 2, 3, 4};
        break;
      default:
        pool = {0, 1, 2};
    }
    if (chance(0.1)) return "?";
    const int a = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
    if (chance(0.1)) {
      const int b = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
      if (b != a) return std::string("[") + symbol(std::min(a, b)) + symbol(std::max(a, b)) + "]";
    }
    return std::string(1, symbol(a));
  }

  // A random data set: continuous characters first, then the others.
  void random_data(int taxa, int chars, bool piwe) {
    kinds.clear();
    const int conts = pick(3);
    for (int c = 0; c < conts; ++c) kinds.push_back(Kind::continuous);
    const std::vector<Kind> pool = piwe ? std::vector<Kind>{Kind::binary,   Kind::nonadditive, Kind::many,
                                                            Kind::additive, Kind::cstree,      Kind::sankoff}
                                        : std::vector<Kind>{Kind::binary, Kind::nonadditive, Kind::many, Kind::additive,
                                                            Kind::cstree, Kind::sankoff,     Kind::fitch};
    for (int c = conts; c < chars; ++c) kinds.push_back(pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))]);
    run("piwe-; nstates 32;");
    std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    if (conts) {
      text += "&[cont]\n";
      for (int t = 0; t < taxa; ++t) {
        text += "T" + std::to_string(t);
        for (int c = 0; c < conts; ++c)
          text += chance(0.1) ? std::string(" ?") : " " + std::to_string(pick(chance(0.2) ? 1 : 5000) / 1000.0);
        text += "\n";
      }
      text += "&[num]\n";
    }
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = conts; c < chars; ++c) text += cell(kinds[static_cast<size_t>(c)]);
      text += "\n";
    }
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    std::string settings;
    const bool weighted = chance(0.6);
    for (int c = 0; c < chars; ++c) {
      const std::string n = std::to_string(c);
      switch (kinds[static_cast<size_t>(c)]) {
        case Kind::additive:
          settings += "ccode + " + n + ";";
          break;
        case Kind::cstree:
          settings += "cstree " + n + " =\n0-1-2-3\n  |\n  4\n\n;";
          break;
        case Kind::sankoff:
          settings += "ccode ( " + n + "; costs " + n + " = 0>1 2 1>0 1 0/2 3 1/2 1;";
          break;
        case Kind::fitch:
          settings += "ccode ( " + n + "; costs " + n + " = 0/1 2 0/2 2 1/2 2;";
          break;
        default:
          break;
      }
      if (weighted && chance(0.5)) settings += "ccode /" + std::to_string(1 + pick(4)) + " " + n + ";";
      if (chance(0.08)) settings += "ccode ] " + n + ";";
    }
    if (chance(0.3)) settings += "taxcode - " + std::to_string(1 + pick(taxa - 1)) + ";";
    if (chance(0.3)) settings += "outgroup " + std::to_string(pick(taxa)) + ";";
    run(settings);
  }

  std::vector<int> random_tree() { return random_active_tree(rng); }

  // The score of the packed tree field by field: Fitch for groups 0 to 4,
  // Sankoff with the terminal cost rows for the Sankoff fields.
  double packed_fields_score(const std::vector<int>& tree, double* lag_identity) {
    std::vector<std::vector<int>> children(static_cast<size_t>(hinod));
    for (int v = 0; v < hinod; ++v)
      if (v != ntax) children[static_cast<size_t>(tree[static_cast<size_t>(v)])].push_back(v);
    std::vector<int> order;  // post-order
    std::function<void(int)> walk = [&](int v) {
      for (int c : children[static_cast<size_t>(v)]) walk(c);
      order.push_back(v);
    };
    walk(ntax);
    double score = 0, bases = 0;
    std::vector<uint32_t> set(static_cast<size_t>(hinod));
    for (int r = 0; r < belowsan; ++r) {
      const PackedCharRecord& rec = indcc[r];
      if (!rec.weight) continue;
      bases += static_cast<double>(rec.weight) * rec.base_steps;
      long steps = 0;
      for (int v : order) {
        if (v < ntax) {
          set[static_cast<size_t>(v)] = field(pem[v].row[ROW_DOWN], r);
          continue;
        }
        uint32_t meet = ~0u, join = 0;
        for (int c : children[static_cast<size_t>(v)]) {
          meet &= set[static_cast<size_t>(c)];
          join |= set[static_cast<size_t>(c)];
        }
        if (meet) {
          set[static_cast<size_t>(v)] = meet;
        } else {
          set[static_cast<size_t>(v)] = join;
          ++steps;
        }
      }
      score += static_cast<double>(rec.weight) * steps;
    }
    for (int k = 0; k < num_sankoff_chars; ++k) {
      const int r = belowsan + k + (k >= ncsan16 ? ncsan16 % 2 : 0);
      const PackedCharRecord& rec = indcc[r];
      bases += static_cast<double>(rec.weight) * rec.base_steps;
      const int n = rec.states;
      std::vector<std::vector<long>> cost(static_cast<size_t>(hinod), std::vector<long>(static_cast<size_t>(n), 0));
      for (int v : order) {
        auto& here = cost[static_cast<size_t>(v)];
        if (v < ntax) {
          for (int s = 0; s < n; ++s) here[static_cast<size_t>(s)] = costmat[v].vec[COST_DOWN][k][s];
          continue;
        }
        for (int s = 0; s < n; ++s) {
          long total = 0;
          for (int c : children[static_cast<size_t>(v)]) {
            long best = 1L << 40;
            for (int t = 0; t < n; ++t)
              best = std::min(
                  best, static_cast<long>(rec.costs[s][t]) + cost[static_cast<size_t>(c)][static_cast<size_t>(t)]);
            total += best;
          }
          here[static_cast<size_t>(s)] = total;
        }
      }
      const auto& root_costs = cost[static_cast<size_t>(ntax)];
      score += static_cast<double>(rec.weight) * *std::min_element(root_costs.begin(), root_costs.end());
    }
    *lag_identity = bases;
    return score;
  }
};

TEST_F(RandomPacking, FieldsScoreAsTheLightPacking) {
  for (int round = 0; round < 60; ++round) {
    const bool piwe = round % 3 == 2;
    random_data(5 + pick(20), 2 + pick(40), piwe);
    std::vector<int> tree = random_tree();
    // The reference: the light packing, always without implied weighting,
    // and the steps of the non-constant continuous characters.
    double reference = 0, minima = 0, whole = 0;
    {
      Keep<int> plain(weighting_switches.dopiwe, 0);
      wipetag(&opttag);
      optmem();
      reference = whole = packdownpass(tree.data());
      for (int c = 0; c < nc; ++c) {
        const CharCode& cc = charcodes[c];
        if (cc.active && cc.continuous) reference -= cc.weight * cc.auxsteps;
      }
    }
    if (piwe) run("piwe=;");
    schpack();
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      if (!cc.active || !cc.weight) continue;
      if (cc.continuous) continue;
      minima += static_cast<double>(cc.weight) * cc.minsteps;
    }
    std::vector<int> packed = tree;
    pack_one_tree(packed.data());
    double bases = 0;
    const double fields = packed_fields_score(packed, &bases);
    SCOPED_TRACE("round " + std::to_string(round) + (piwe ? " piwe" : ""));
    if (!piwe) {
      EXPECT_NEAR(fields + step_lag, reference, 1e-6);
      // The engine's whole-tree pass on the packed data scores the same.
      EXPECT_NEAR(schoptimize(packed.data(), 1), whole, 1e-6);
      EXPECT_NEAR(bases + step_lag, minima, 1e-6);
    } else {
      EXPECT_EQ(step_lag, 0);
      EXPECT_NEAR(fields + (minima - bases), reference, 1e-6);
      // Under implied weighting the engine's fit is that of the light packing.
      const double searched = schoptimize(packed.data(), 1);
      optmem();
      EXPECT_NEAR(searched, packdownpass(tree.data()), 1e-6);
    }
    EXPECT_EQ(charcodes[0].weight, charcodes[0].savedweight);
    reset_interpreter();
  }
}

}  // namespace
