// The nstates command: type and cell width of the next matrix, the reading
// table alone, the reading switches, and conversions of loaded characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "optim/optim.h"
#include "tests/support/test_session.h"

namespace {

using Lines = std::vector<std::string>;

// Checks how the nstates command sets the state type, cell width and symbol table for the next
// matrix, and how it treats a matrix already loaded. Each test starts with no data and 16 states,
// that is two-byte cells, so a celldim still at 2 shows that a command left the width alone.
// Commands within a test act on one session, so settings carry over from one to the next. The
// tests compare printed lines with globals such as celldim, data_type and tmpmask, and a nonzero
// datatag means that a matrix is still loaded.
class Nstates : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    xolpivot("xwipe; nstates 16;");
  }
};

// Cells hold one bit per state, so the number asked for is rounded up to 8, 16 or 32: 9 states
// give two bytes and room for 16. The rows run in order without a reset, and the bare "nstates;"
// expects the width left by the row before it.
TEST_F(Nstates, TypeAndCellWidth) {
  struct Case {
    const char* command;
    const char* type;
    int width, states, data_type;
  } cases[] = {
      {"nstates 8;", "alpha-numeric", 1, 8, 1},     {"nstates 9;", "alpha-numeric", 2, 16, 1},
      {"nstates 17;", "alpha-numeric", 4, 32, 1},   {"nstates 32;", "alpha-numeric", 4, 32, 1},
      {"nstates;", "alpha-numeric", 4, 32, 1},  // the width stays
      {"nstates num 3;", "alpha-numeric", 1, 8, 1}, {"nstates DNA;", "DNA", 1, 8, 2},
      {"nstates prot;", "amino-acid", 4, 32, 4},    {"nstates cont;", "continuous", 4, 32, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.command), (Lines{std::string("Matrices will be read as ") + c.type + " data",
                                     "Matrix space: allocate for up to " + std::to_string(c.states) + " states"}))
        << c.command;
    EXPECT_EQ(celldim, c.width) << c.command;
    EXPECT_EQ(maxstate, c.states) << c.command;
    EXPECT_EQ(data_type, c.data_type) << c.command;
  }
}

TEST_F(Nstates, WrongWordsAndNumbers) {
  const std::string expecting = " when expecting number or strings dna/prot/num/cont";
  struct Case {
    const char* command;
    std::string message;
  } cases[] = {
      {"nstates 0;", "Number of states must be 1-32"},      {"nstates 33;", "Number of states must be 1-32"},
      {"nstates num 40;", "Number of states must be 1-32"}, {"nstates dn;", "Found dn" + expecting},
      {"nstates conti;", "Found conti" + expecting},        {"nstates /gaps;", "Found gaps" + expecting},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_printed(c.command), c.message) << c.command;
    // The width from SetUp must survive each refusal, including "num 40", where the type word is
    // valid and only the number is out of range.
    EXPECT_EQ(celldim, 2) << c.command;
  }
}

TEST_F(Nstates, Switches) {
  EXPECT_EQ(run("nstates gaps;"), Lines{"Gaps will be read as fifth state"});
  // The flag has the opposite sense to the word: gaps clears it and nogaps sets it.
  EXPECT_EQ(read_gaps_as_missing, 0);
  EXPECT_EQ(run("nstates nogaps;"), Lines{"Gaps will be read as missing"});
  EXPECT_EQ(read_gaps_as_missing, 1);
  EXPECT_EQ(run("nstates exactmin;"), Lines{"Minima for non-additive polymorphic chars. calculated exactly"});
  EXPECT_EQ(use_exact_mincalc, 1);
  EXPECT_EQ(run("nstates noexactmin;"),
            Lines{"Minima for non-additive polymorphic characters calculated heuristically"});
  EXPECT_EQ(use_exact_mincalc, 0);
  EXPECT_EQ(run("nstates [;"), Lines{"Displaying continuous characters in original scale"});
  EXPECT_EQ(display_in_original_scale, 1);
  EXPECT_EQ(run("nstates ];"), Lines{"Not displaying continuous characters in original scale"});
  EXPECT_EQ(display_in_original_scale, 0);
}

TEST_F(Nstates, NewTypeDiscardsLoadedData) {
  run("xread 3 4 A 012 B 120 C 201 D 000;");
  // Without a loaded matrix here, the later check for a zero datatag would pass without testing
  // anything.
  ASSERT_NE(datatag, 0u);
  const Lines out = run("nstates dna;");
  EXPECT_EQ(out.back(), "Matrix space: allocate for up to 8 states");
  EXPECT_EQ(datatag, 0u);
  // With no number the data stay.
  run("nstates 16; xread 3 4 A 012 B 120 C 201 D 000;");
  run("nstates;");
  EXPECT_NE(datatag, 0u);
}

TEST_F(Nstates, ReadingTableOnlyKeepsTheData) {
  run("xread 3 4 A 012 B 120 C 201 D 000;");
  EXPECT_EQ(run("nstates / prot;"), Lines{"Reading states as amino-acid"});
  EXPECT_NE(datatag, 0u);
  // Without the slash, prot would give four-byte cells and type 4; with it, both stay as the
  // loaded matrix needs them.
  EXPECT_EQ(celldim, 2);
  EXPECT_EQ(data_type, 1);
  EXPECT_EQ(MISSING, 0xffffu);
  EXPECT_EQ(tmpmask[static_cast<int>('L')], 1u << 9);
  EXPECT_EQ(tmpmask[static_cast<int>('l')], 1u << 9);
  // Missing entries keep the value of the data's cells.
  EXPECT_EQ(tmpmask[static_cast<int>('-')], 0xffffu);
  EXPECT_EQ(tmpmask[static_cast<int>('?')], 0xffffu);
  EXPECT_EQ(tmpmask[static_cast<int>('X')], 0xffffu);
  EXPECT_EQ(run("nstates /dna;"), Lines{"Reading states as DNA"});
  // DNA reads a gap as the fifth state, bit 4, while the amino-acid table above read it as
  // missing.
  EXPECT_EQ(tmpmask[static_cast<int>('-')], 1u << 4);
  EXPECT_EQ(run("nstates /8;"), Lines{"Reading states as alpha-numeric"});
  EXPECT_EQ(celldim, 2);
}

TEST_F(Nstates, ConversionsOfLoadedCharacters) {
  // A character of six states cannot become DNA; nothing changes.
  run("xread 3 4 A 015 B 120 C 3?1 D 000;");
  // The count runs from 0 to the highest state: character 2 holds only 5, 0 and 1 but counts as
  // six states, one more than DNA with its gap can take.
  EXPECT_EQ(first_printed("nstates &;"), "Cannot convert data with 6 states (e.g. char. 2) into \"DNA\"");
  EXPECT_EQ(charcodes[0].datatype, 1);
  // States 0 to 4 become A, G, C, T and the gap.
  run("xread 3 4 A 014 B 120 C 3?1 D 000;");
  run("nstates &;");
  for (int c = 0; c < nc; ++c) EXPECT_EQ(charcodes[c].datatype, 2);
  const Lines dna = run("xread*;");
  // States map in the order A, G, C, T, gap, so 014 prints as AG-. In row C, 3?1 becomes T?G, the
  // missing entry staying missing.
  EXPECT_EQ(dna[4], "A                AG-");
  EXPECT_EQ(dna[6], "C                T?G");
  run("nstates *;");
  // Converting back restores the digits, so the round trip loses nothing in this row.
  EXPECT_EQ(run("xread*;")[6], "C                3?1");
  // Continuous characters stay continuous.
  run("nstates cont; xread 2 4 A 1 2 B 2 3 C 3 4 D 4 5;");
  EXPECT_EQ(first_printed("nstates *;"), "Cannot convert continuous/landmark characters into discrete");
  EXPECT_EQ(first_printed("nstates &;"), "Cannot convert continuous/landmark characters into \"DNA\"");
}

}  // namespace
