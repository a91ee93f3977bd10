// Values derived from the cells of each character: observed states, minimum
// and maximum possible steps, informativeness; compression of states and the
// commands info, minmax and xinact. Minima and maxima are checked against
// lengths counted on every tree of five taxa.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "optim/optim.h"
#include "parallel/parallel.h"
#include "search/search.h"
#include "tests/support/brute_lengths.h"
#include "tests/support/test_files.h"

namespace {

class DerivedValues : public LetteredMatrixTest {
 protected:
  void SetUp() override {
    LetteredMatrixTest::SetUp();
    use_exact_mincalc = 0;
  }
};

std::string random_cell(std::mt19937& rng, bool poly) {
  const int roll = static_cast<int>(rng() % 10);
  if (roll == 0) return "?";
  const int a = static_cast<int>(rng() % 4);
  if (!poly || roll > 2) return std::to_string(a);
  int b = static_cast<int>(rng() % 4);
  if (b == a) b = (a + 2) % 4;
  return "[" + std::to_string(std::min(a, b)) + std::to_string(std::max(a, b)) + "]";
}

TEST_F(DerivedValues, DoneWhenMatrix) {
  read({"0000", "0010", "1100", "1110", "2111"}, 4);
  const auto lines = run("minmax;");
  EXPECT_TRUE(has(lines, "Minimum possible steps (total = 5)"));
  EXPECT_TRUE(has(lines, "Maximum possible steps (total = 8)"));
  EXPECT_TRUE(has(run("xinact;"), "1 uninformative characters are inactive"));
  EXPECT_EQ(charcodes[3].active, 0);
  EXPECT_EQ(charcodes[0].active, 1);
}

TEST_F(DerivedValues, SmallCharacters) {
  struct Case {
    const char* what;
    std::vector<std::string> column;  // one cell per taxon
    bool additive;
    int min, max;
  } cases[] = {
      {"one observed state", {"1", "1", "1", "?", "1"}, false, 0, 0},
      {"scored in one taxon", {"2", "?", "?", "?", "?"}, false, 0, 0},
      {"non-additive 0 0 1 1 2", {"0", "0", "1", "1", "2"}, false, 2, 3},
      {"additive 0 and 3 once each", {"0", "?", "?", "3", "?"}, true, 3, 3},
      {"additive 0 0 1 3 3", {"0", "0", "1", "3", "3"}, true, 3, 6},
      {"additive ranges only", {"[01]", "[23]", "[12]", "?", "?"}, true, 1, 1},
      {"additive ranges only, apart", {"[01]", "[01]", "[34]", "[34]", "?"}, true, 2, 4},
      {"additive ranges sharing a state", {"[01]", "[12]", "[13]", "?", "?"}, true, 0, 0},
      {"non-additive polymorphic", {"0", "0", "[12]", "1", "2"}, false, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> rows(c.column.size());
    for (size_t t = 0; t < rows.size(); ++t) rows[t] = c.column[t];
    read(rows, 1);
    if (c.additive) run("ccode + 0;");
    set_charcodes();
    EXPECT_EQ(charcodes[0].minsteps, c.min);
    EXPECT_EQ(charcodes[0].maxsteps, c.max);
    EXPECT_EQ(charcodes[0].informative, c.min != c.max);
  }
}

// Minima are the shortest length over all trees and maxima the length on the
// bush. Non-additive minima with polymorphic cells are a lower bound, exact
// when asked for.
TEST_F(DerivedValues, AgreeWithEveryTreeOfFiveTaxa) {
  std::mt19937 rng(12345);
  constexpr int kChars = 80;
  std::vector<std::string> rows(5);
  for (int ch = 0; ch < kChars; ++ch) {
    const bool poly = ch % 2 == 1;
    for (auto& row : rows) row += random_cell(rng, poly);
  }
  read(rows, kChars);
  run("ccode + 40.;");  // the second half additive
  set_charcodes();
  const Costs unit = [](int s, int t) { return s == t ? 0 : 1; };
  const Costs linear = [](int s, int t) { return s > t ? s - t : t - s; };
  auto check = [&](bool exact) {
    for (int ch = 0; ch < kChars; ++ch) {
      SCOPED_TRACE("character " + std::to_string(ch));
      const CharCode& cc = charcodes[ch];
      const bool additive = ch >= kChars / 2;
      const Costs& cost = additive ? linear : unit;
      std::vector<StateCosts> leaves;
      for (int t = 0; t < nt; ++t) leaves.push_back(leaf(matrix_cell(t, ch), maxstate));
      int shortest = INF, longest = -1;
      over_all_trees(leaves, cost, shortest, longest);
      EXPECT_EQ(cc.maxsteps, root_length(join(leaves, cost))) << "bush";
      if (additive || !cc.haspoly || exact) {
        EXPECT_EQ(cc.minsteps, shortest);
      } else {
        EXPECT_LE(cc.minsteps, shortest);
      }
      if (!cc.haspoly) {
        EXPECT_EQ(cc.maxsteps, longest);
      }
      EXPECT_EQ(cc.informative, cc.minsteps != cc.maxsteps);
    }
  };
  check(false);
  use_exact_mincalc = 1;
  for (int ch = 0; ch < nc; ++ch) charcodes[ch].changed = 1;
  data_set.ccodetag = 0;
  set_charcodes();
  check(true);
}

TEST_F(DerivedValues, ObservedStates) {
  read({"0", "[13]", "1", "?", "4"}, 1);
  taxact[4] = 0;
  check_only_active_taxa = 1;
  do_sets(0);
  check_only_active_taxa = 0;
  const CharCode& cc = charcodes[0];
  EXPECT_EQ(cc.states, 0b1011);
  EXPECT_EQ(cc.shared_states, 0b0010);
  EXPECT_EQ(cc.numstates, 4);
  EXPECT_EQ(cc.allstates, 5);  // the inactive taxon's state counts here
  EXPECT_EQ(cc.fewstates, 0);
}

TEST_F(DerivedValues, AdditivePolymorphismBecomesARange) {
  read({"0", "[02]", "1", "1"}, 1);
  const auto lines = run("ccode + 0;");
  EXPECT_EQ(matrix_cell(1, 0), 0b111u);
  bool warned = false;
  for (const auto& l : lines) warned = warned || l.find("converted to range") != std::string::npos;
  EXPECT_TRUE(warned) << window.all();
}

// A pass over many characters reads them column by column, laid out a block
// of characters at a time (fewer characters a block the more taxa there
// are); a cell that the pass widens to a range is read widened by the rest
// of the pass, as when each character is computed alone.
TEST_F(DerivedValues, APassOverManyCharactersAgreesWithOneCharacterAtATime) {
  struct Case {
    int taxa;
    bool additive;
    bool some_inactive;
  };
  for (const Case& k : {Case{6, true, false}, Case{6, false, false}, Case{1500, true, false}, Case{1500, false, true},
                        Case{5000, false, false}}) {
    SCOPED_TRACE(std::to_string(k.taxa) + " taxa" + (k.additive ? ", additive" : "") +
                 (k.some_inactive ? ", some taxa inactive" : ""));
    std::mt19937 rng(777);
    constexpr int kChars = 90;
    std::string text = "xread " + std::to_string(kChars) + " " + std::to_string(k.taxa) + "\n";
    for (int t = 0; t < k.taxa; ++t) {
      text += "t" + std::to_string(t) + " ";
      for (int ch = 0; ch < kChars; ++ch) text += random_cell(rng, ch % 3 != 0);
      text += "\n";
    }
    const ScratchDir scratch;
    run("procedure " + scratch.write("matrix.run", text + ";\nproc/;\n") + ";");
    ASSERT_EQ(nc, kChars);
    ASSERT_EQ(nt, k.taxa) << window.all();
    if (k.some_inactive) {
      run("taxcode - 3 17 400 1499;");
      check_only_active_taxa = 1;  // the inactive taxa are not counted
    }
    run(k.additive ? "ccode + .;" : "ccode - .;");
    // Every character computed again, in one pass.
    for (int ch = 0; ch < nc; ++ch) charcodes[ch].changed = 1;
    derived_values_out_of_date();
    set_charcodes();
    std::vector<CharCode> pass(charcodes, charcodes + nc);
    std::vector<uint32_t> cells;
    for (int t = 0; t < nt; ++t)
      for (int ch = 0; ch < nc; ++ch) cells.push_back(matrix_cell(t, ch));
    for (int ch = 0; ch < nc; ++ch) {
      SCOPED_TRACE("character " + std::to_string(ch));
      set_one_charcode(ch);
      const CharCode& alone = charcodes[ch];
      for (int t = 0; t < nt; ++t) {
        const uint32_t cell = cells[static_cast<size_t>(t) * nc + ch];
        EXPECT_EQ(matrix_cell(t, ch), cell);
        // Widened: no gap between the lowest and the highest state.
        if (k.additive && cell && cell != MISSING) {
          EXPECT_EQ(cell >> std::countr_zero(cell), (1u << std::popcount(cell)) - 1);
        }
      }
      EXPECT_EQ(pass[ch].states, alone.states);
      EXPECT_EQ(pass[ch].shared_states, alone.shared_states);
      EXPECT_EQ(pass[ch].numstates, alone.numstates);
      EXPECT_EQ(pass[ch].minsteps, alone.minsteps);
      EXPECT_EQ(pass[ch].maxsteps, alone.maxsteps);
      EXPECT_EQ(pass[ch].informative, alone.informative);
      EXPECT_EQ(pass[ch].haspoly, alone.haspoly);
    }
    check_only_active_taxa = 0;
  }
}

// The non-additive minimum with polymorphic cells counts them in the order
// of a scan from the last taxon to the first, whether the pass reads the
// column laid out or the rows: a column where that order gives another
// count than the reverse one (the first taxa 0, [12], [34], [23] read last
// to first count one step, first to last two), in every character of a
// matrix wide enough for the pass to lay columns out, with missing and
// inactive taxa in between.
TEST_F(DerivedValues, APassCountsPolymorphicCellsInTheOrderOfOneCharacterAtATime) {
  constexpr int kChars = 70;
  auto repeated = [](const std::string& cell) {
    std::string row;
    for (int c = 0; c < kChars; ++c) row += cell;
    return row;
  };
  for (const bool some_inactive : {false, true}) {
    SCOPED_TRACE(some_inactive ? "a taxon inactive" : "all taxa active");
    read({repeated("0"), repeated("[12]"), repeated("?"), repeated("[34]"), repeated("[23]"), repeated("0")}, kChars);
    if (some_inactive) {
      run("taxcode - 5;");
      check_only_active_taxa = 1;
    }
    for (int ch = 0; ch < nc; ++ch) charcodes[ch].changed = 1;
    derived_values_out_of_date();
    set_charcodes();
    const std::vector<CharCode> pass(charcodes, charcodes + nc);
    for (int ch = 0; ch < nc; ++ch) {
      SCOPED_TRACE("character " + std::to_string(ch));
      set_one_charcode(ch);
      EXPECT_EQ(pass[ch].minsteps, charcodes[ch].minsteps);
      EXPECT_EQ(pass[ch].minsteps, 1);
      EXPECT_EQ(pass[ch].maxsteps, charcodes[ch].maxsteps);
      EXPECT_EQ(pass[ch].shared_states, charcodes[ch].shared_states);
      EXPECT_EQ(pass[ch].haspoly, 1);
    }
    check_only_active_taxa = 0;
  }
}

TEST_F(DerivedValues, SemiadditiveCountsTheStepMatrix) {
  read({"0", "0", "2", "2", "1"}, 1);
  run("ccode ~ 0;");
  const CharCode& cc = charcodes[0];
  ASSERT_EQ(cc.sankoff, 1);
  EXPECT_EQ(cc.costs[0][2], 2);
  EXPECT_EQ(cc.costs[2][1], 1);
  // On the bush the root state 1 costs one step per taxon with 0 or 2.
  EXPECT_EQ(cc.maxsteps, 4);
  EXPECT_EQ(have_sankoff, 1);
}

TEST_F(DerivedValues, CompressStates) {
  read({"0", "0", "5", "5", "3"}, 1);
  const auto lines = run("nstates min;");
  EXPECT_TRUE(has(lines, "Compressed data - max. state is 1")) << window.all();
  EXPECT_EQ(matrix_cell(0, 0), 1u);
  EXPECT_EQ(matrix_cell(2, 0), 2u);
  EXPECT_EQ(matrix_cell(4, 0), MISSING);
  EXPECT_EQ(charcodes[0].numstates, 2);
  run("ccode + 0;");
  EXPECT_TRUE(has(run("nstates min;"), "Data cannot be compressed anymore"));
}

TEST_F(DerivedValues, InfoAndXinactAgree) {
  read({"00010", "00010", "01120", "01130", "01141"}, 5);
  const auto lines = run("info -;");
  ASSERT_TRUE(has(lines, "Uninformative characters")) << window.all();
  std::vector<int> listed;
  for (int i = 0; i < nc; ++i)
    if (charcodes[i].minsteps == charcodes[i].maxsteps) listed.push_back(i);
  EXPECT_EQ(listed, (std::vector<int>{0, 3, 4}));
  EXPECT_TRUE(has(run("xinact;"), "3 uninformative characters are inactive"));
  for (int i = 0; i < nc; ++i) EXPECT_EQ(charcodes[i].active, i == 1 || i == 2) << i;
}

TEST_F(DerivedValues, XinactStarRemovesSingleStates) {
  read({"0", "0", "1", "1", "[12]", "3"}, 1);
  const auto lines = run("xinact *;");
  EXPECT_TRUE(has(lines, "Removed 2 uninformative states (from 1 chars.)")) << window.all();
  EXPECT_EQ(matrix_cell(4, 0), 0b10u);
  EXPECT_EQ(matrix_cell(5, 0), MISSING);
  // The derived values follow the new cells.
  EXPECT_EQ(ccodetag, 1);
  EXPECT_EQ(charcodes[0].states, 0b11);
  EXPECT_EQ(charcodes[0].maxsteps, 2);
}

TEST_F(DerivedValues, MinmaxOverActiveTaxa) {
  read({"0", "0", "1", "1", "2"}, 1);
  taxact[4] = 0;
  const auto lines = run("minmax -*;");
  EXPECT_TRUE(has(lines, "Minimum/Maximum numbers of steps, for 4 active taxa (total = 1/2)")) << window.all();
  EXPECT_EQ(check_only_active_taxa, 0);
  // The next user gets the values over all taxa again.
  EXPECT_EQ(ccodetag, 0);
  set_charcodes();
  EXPECT_EQ(charcodes[0].minsteps, 2);
  EXPECT_EQ(charcodes[0].maxsteps, 3);
  const auto max_only = run("minmax >;");
  EXPECT_TRUE(has(max_only, "Maximum possible steps (total = 3)"));
  EXPECT_FALSE(has(max_only, "Minimum possible steps (total = 2)"));
}

TEST_F(DerivedValues, SectorTaskKeepsTheFullDataMinimum) {
  read({"0", "0", "1", "1", "2"}, 1);
  ASSERT_EQ(charcodes[0].minsteps, 2);
  ss_recurse_level = 1;
  charcodes[0].changed = 1;
  data_set.ccodetag = 0;
  set_charcodes();
  ss_recurse_level = 0;
  EXPECT_EQ(charcodes[0].minsteps, 2);
  EXPECT_EQ(charcodes[0].maxsteps, 3);
  EXPECT_EQ(charcodes[0].informative, 1);
}

// The values a pass derives for each character.
struct Derived {
  int32_t states, shared, allstates, numstates, minsteps, maxsteps;
  int fewstates, informative, haspoly;
  bool operator==(const Derived&) const = default;
};
std::vector<Derived> derived_now() {
  std::vector<Derived> v;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    v.push_back({cc.states, cc.shared_states, cc.allstates, cc.numstates, cc.minsteps, cc.maxsteps, cc.fewstates,
                 cc.informative, cc.haspoly});
  }
  return v;
}
// A pass over every character, over all taxa or over the active ones only
// (as the search packing makes it).
void pass_over_all(bool active_only) {
  if (active_only) {
    set_all_charcodes();
    return;
  }
  for (int c = 0; c < nc; ++c) charcodes[c].changed = 1;
  derived_values_out_of_date();
  set_charcodes();
}

// Between passes the values of a character are kept; the next pass serves
// them when nothing they are computed from has changed, and computes the
// character again when something has: what it serves is what a computation
// from scratch gives.
TEST_F(DerivedValues, KeptValuesAreNeverStale) {
  struct Case {
    const char* what;
    std::function<void()> change;  // between the two passes
    bool active_only;              // the second pass counts the active taxa only
    bool served;                   // the second pass computes nothing
  } cases[] = {
      {"nothing changed", [] {}, false, true},
      {"nothing changed, then over the active taxa, all active", [] {}, true, true},
      {"a cell changed", [] { set_matrix_cell(2, 5, 0b100); }, false, false},
      {"a cell became missing", [] { set_matrix_cell(0, 70, MISSING); }, false, false},
      {"a taxon made inactive, active taxa counted", [] { taxact[3] = 0; }, true, false},
      {"characters made additive", [this] { run("ccode + 0.79;"); }, false, false},
      {"values overwritten meanwhile",
       [] {
         for (int c = 0; c < nc; ++c) charcodes[c].minsteps = charcodes[c].maxsteps = 99;
       },
       false, true},
  };
  std::mt19937 rng(4242);
  std::vector<std::string> rows(8);
  constexpr int kChars = 80;  // enough for a pass by columns
  for (int ch = 0; ch < kChars; ++ch)
    for (auto& row : rows) row += random_cell(rng, ch % 2 == 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    read(rows, kChars);
    forget_derived_values();
    pass_over_all(false);
    c.change();
    const long before = characters_derived();
    pass_over_all(c.active_only);
    const long computed = characters_derived() - before;
    const std::vector<Derived> served = derived_now();
    if (c.served) {
      EXPECT_EQ(computed, 0);
    } else {
      EXPECT_GT(computed, 0);
    }
    forget_derived_values();
    pass_over_all(c.active_only);
    EXPECT_EQ(characters_derived() - before - computed, nc);
    EXPECT_TRUE(served == derived_now());
    // A pass over all taxa after one over the active taxa.
    pass_over_all(false);
    const std::vector<Derived> again = derived_now();
    forget_derived_values();
    pass_over_all(false);
    EXPECT_TRUE(again == derived_now());
  }
}

// On a task analysing a sector the characters keep the minimum steps sent
// with them: a pass serves their states from the memo while the steps follow
// the minimum in place at that pass, as a computation gives them.
TEST_F(DerivedValues, SectorTaskServesStatesAndFollowsTheMinimumGiven) {
  std::mt19937 rng(77);
  std::vector<std::string> rows(8);
  constexpr int kChars = 80;
  for (int ch = 0; ch < kChars; ++ch)
    for (auto& row : rows) row += random_cell(rng, ch % 3 == 0);
  read(rows, kChars);
  const Keep<int> sector(slave_running_a_sector, 1);
  auto give_minima = [](int shift) {
    for (int c = 0; c < nc; ++c) charcodes[c].minsteps = (c + shift) % 4;
  };
  forget_derived_values();
  give_minima(0);
  pass_over_all(false);
  for (int shift : {0, 1, 2}) {
    SCOPED_TRACE(shift);
    give_minima(shift);
    const long before = characters_derived();
    pass_over_all(true);
    EXPECT_EQ(characters_derived() - before, 0);
    const std::vector<Derived> served = derived_now();
    forget_derived_values();
    give_minima(shift);
    pass_over_all(true);
    EXPECT_TRUE(served == derived_now());
  }
  // Once the task is no longer a sector's, steps kept from a whole data set
  // are not served as the characters' own.
  const long before = characters_derived();
  slave_running_a_sector = 0;
  pass_over_all(false);
  EXPECT_EQ(characters_derived() - before, nc);
}

TEST_F(DerivedValues, NoData) {
  run("xwipe;");
  ASSERT_EQ(datatag, 0u);
  EXPECT_TRUE(has(run("minmax;"), "Must read data before displaying min/max steps"));
  EXPECT_TRUE(has(run("info;"), "Must read data before displaying info/uninfo chars."));
  EXPECT_TRUE(has(run("xinact;"), "Must read data before deactivating uninformative characters/states"));
}

}  // namespace
