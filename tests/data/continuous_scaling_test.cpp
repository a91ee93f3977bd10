// Continuous values: mapping stored thousandths back to the values as read,
// the rescaling of characters read with large values, and the text of a
// continuous cell in a written matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "io/io.h"
#include "io/io_private.h"
#include "tests/support/test_session.h"

namespace {

class ContinuousValues : public InterpreterTest {
 protected:
  std::vector<CharCode> codes;
  std::vector<std::vector<uint32_t>> cells;
  std::vector<uint32_t*> rows;

  void SetUp() override {
    InterpreterTest::SetUp();
    Minram = 0x1000000;
    ramset();
    current_command = "testcmd";
    display_in_original_scale = 0;
    table_precision = 3;
  }
  // The data made in the test's own arrays go with them.
  void TearDown() override {
    reset_data_records();
    InterpreterTest::TearDown();
  }

  // A matrix of taxa x characters of 4-byte cells, the first `continuous`
  // characters continuous.
  void make_data(int taxa, int characters, int continuous) {
    data_set.nt = taxa;
    data_set.nc = characters;
    celldim = 4;
    MISSING = 0xffffffff;
    codes.assign(characters, CharCode{});
    for (int c = 0; c < continuous; ++c) codes[c].continuous = 1;
    data_set.charcodes = codes.data();
    cells.assign(taxa, std::vector<uint32_t>(characters, 0));
    rows.clear();
    for (auto& row : cells) rows.push_back(row.data());
    data_set.matrix4 = rows.data();
  }

  // Per-character arrays of the reader in the low arena (null: not rescaled).
  double** arrays(const std::vector<std::vector<double>>& values) {
    auto** list = static_cast<double**>(zloram(sizeof(double*) * nc));
    for (int c = 0; c < static_cast<int>(values.size()); ++c) {
      if (values[c].empty()) continue;
      list[c] = static_cast<double*>(loram(sizeof(double) * nt));
      for (int t = 0; t < nt; ++t) list[c][t] = values[c][t];
    }
    return list;
  }
};

TEST_F(ContinuousValues, MappingBackFollowsTheRecord) {
  make_data(1, 3, 3);
  ContScale records[3];
  records[1].scale = 0.65;
  records[1].shift = 10;
  records[2].logscale = 0.001;
  records[2].logshift = 1;
  data_set.cont_scale_back = records;
  EXPECT_DOUBLE_EQ(give_cont_scale_back(0, 1500), 1.5);
  EXPECT_DOUBLE_EQ(give_cont_scale_back(1, 65000), 110);
  EXPECT_DOUBLE_EQ(give_cont_scale_back(1, 0), 10);
  EXPECT_DOUBLE_EQ(give_cont_scale_back(2, 1000), std::exp(2.0));
}

TEST_F(ContinuousValues, RescalingAtReading) {
  const double M = 1e10;
  make_data(4, 3, 3);
  for (auto& row : cells) row[2] = 1234 | (1234u << 16);
  char* const mark = lomark();
  double** minima = arrays({{10000, 110000, -M, 0}, {70000, 70000, 70000, -M}, {}});
  double** maxima = arrays({{10000, 110000, M, M}, {70000, 70000, 70000, M}, {}});
  rescale_large_continuous(3, minima, maxima);
  ASSERT_NE(cont_scale_back, nullptr);
  // The arrays went back to the arena; only the records stayed.
  EXPECT_EQ(lomark(), reinterpret_cast<char*>(cont_scale_back) + ((sizeof(ContScale) * 3 + 7) / 8) * 8);
  EXPECT_GE(reinterpret_cast<char*>(cont_scale_back), mark);
  // 10 and 110 take the range 0 to 65000 and map back exactly.
  EXPECT_EQ(cells[0][0], 0u);
  EXPECT_EQ(cells[1][0], 65000u | (65000u << 16));
  EXPECT_EQ(cells[2][0], 0xffff0000u);
  EXPECT_EQ(cells[3][0], 0xfffe0000u);
  EXPECT_DOUBLE_EQ(cont_scale_back[0].shift, 10);
  EXPECT_DOUBLE_EQ(cont_scale_back[0].scale, 0.65);
  EXPECT_NEAR(give_cont_scale_back(0, 65000), 110, 1e-9);
  // A constant character keeps stored 0 and its value through the shift.
  EXPECT_EQ(cells[0][1], 0u);
  EXPECT_EQ(cells[2][1], 0u);
  EXPECT_EQ(cells[3][1], 0xffff0000u);
  EXPECT_DOUBLE_EQ(give_cont_scale_back(1, 0), 70);
  // A character that needed no rescaling keeps its cells and a plain record.
  EXPECT_EQ(cells[0][2], 1234u | (1234u << 16));
  EXPECT_DOUBLE_EQ(cont_scale_back[2].scale, 1);
  EXPECT_DOUBLE_EQ(cont_scale_back[2].shift, 0);
  EXPECT_DOUBLE_EQ(cont_scale_back[2].logscale, 0);
}

TEST_F(ContinuousValues, CellTextInAWrittenMatrix) {
  make_data(1, 1, 1);
  ContScale record;
  record.scale = 0.65;
  record.shift = 10;
  struct Case {
    uint32_t cell;
    int original;
    const char* text;
  } cases[] = {
      {0xffffffffu, 0, "   ?    "},
      {0xffffffffu, 1, "   ?    "},
      {0xffff0000u, 0, "   ?   "},
      {0xffff0000u, 1, "   ?  "},
      {0xfffe0000u, 0, "   *   "},
      {0xfffe0000u, 1, "   *  "},
      {1500u | (1500u << 16), 0, "  1.500"},
      {1500u | (2500u << 16), 0, "  1.500-2.500 "},
      {0u | (65000u << 16), 1, " 10.000-110.000"},
      {65000u | (65000u << 16), 1, " 110.000"},
  };
  for (const Case& c : cases) {
    display_in_original_scale = c.original;
    data_set.cont_scale_back = &record;
    std::string text;
    mycontcopystates(0, c.cell, text);
    EXPECT_EQ(text, c.text) << std::hex << c.cell << " original " << c.original;
  }
}

}  // namespace

namespace {

using Lines = std::vector<std::string>;

// Six taxa: character 0 has overlapping ranges (minimum steps 7, values 1 to
// 10), character 1 single values with one taxon missing and one at 0.
const char* const DATA = "nstates cont; xread 2 6 A 1-5 ? B 2 1 C 3 3 D 4-10 0 E 8 4 F 1 2;";

class ScalingCommands : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run(DATA);
    ASSERT_NE(datatag, 0u) << window.all();
  }

  static double low(int t, int c) { return give_cont_scale_back(c, matrix4[t][c] & 0xffff); }
  static double high(int t, int c) { return give_cont_scale_back(c, matrix4[t][c] >> 16); }
  static std::vector<uint32_t> column(int c) {
    std::vector<uint32_t> cells;
    for (int t = 0; t < nt; ++t) cells.push_back(matrix4[t][c]);
    return cells;
  }
};

TEST_F(ScalingCommands, ShiftMovesTheOriginalScaleOnly) {
  // Missing cells are not taken into account: taxon 3 holds the 0.
  EXPECT_EQ(first_printed("nstates shift -1 1;"),
            "Cannot shift character 1 by -1.00000 --some taxa (e.g. 3) turn negative!");
  const std::vector<uint32_t> before = column(1);
  EXPECT_EQ(run("nstates shift +2 1;"), Lines{"Shifted original scale of 1 characters"});
  EXPECT_EQ(column(1), before);
  EXPECT_DOUBLE_EQ(low(3, 1), 2);
  EXPECT_DOUBLE_EQ(high(4, 1), 6);
}

TEST_F(ScalingCommands, StandardisingKeepsTheOriginalValues) {
  // A shifted scale: the original values are 6 to 15.
  run("nstates shift 5 0;");
  EXPECT_EQ(run("nstates stand 1 0;"), Lines{"Standardized 1 continuous characters so that minimum steps is 1.000"});
  EXPECT_DOUBLE_EQ(charcodes[0].contmin, 1);
  uint32_t lowest = 0xffff;
  for (int t = 0; t < nt; ++t) lowest = std::min(lowest, matrix4[t][0] & 0xffff);
  EXPECT_EQ(lowest, 0u);
  EXPECT_NEAR(low(0, 0), 6, 1e-9);
  EXPECT_NEAR(high(3, 0), 15, 0.01);
  // Once more on a character that no longer is stored in thousandths.
  run("nstates stand 2 0;");
  EXPECT_DOUBLE_EQ(charcodes[0].contmin, 2);
  EXPECT_NEAR(low(0, 0), 6, 0.01);
  EXPECT_NEAR(low(4, 0), 13, 0.01);
  EXPECT_NEAR(high(3, 0), 15, 0.01);
}

TEST_F(ScalingCommands, FailedStandardisingChangesNothing) {
  const std::vector<uint32_t> before = column(0);
  // Over the active taxa the minimum steps are 3, over all taxa 7.
  taxact[4] = 0;
  EXPECT_EQ(first_printed("nstates stand 30 0;"), "Cannot standardize character 0 so that minimum is 30.000");
  EXPECT_EQ(column(0), before);
  EXPECT_NE(ccodetag, 0);
  EXPECT_DOUBLE_EQ(charcodes[0].contmin, 7);
  taxact[4] = 1;
  EXPECT_EQ(first_printed("nstates lstand 65 0;"), "Cannot standardize character 0 so that minimum is 65.000");
  EXPECT_EQ(column(0), before);
  EXPECT_DOUBLE_EQ(cont_scale_back[0].logscale, 0);
  EXPECT_DOUBLE_EQ(charcodes[0].contmin, 7);
}

TEST_F(ScalingCommands, LogForm) {
  EXPECT_EQ(first_printed("nstates lstand;"), "Cannot convert 0 values into logarithms (char. 1, taxon 3)");
  run("nstates shift 1 1;");
  EXPECT_EQ(run("nstates lstand 1;"),
            (Lines{"Made into log 2 continuous characters and standardized (minimum = 1.000)"}));
  EXPECT_GT(cont_scale_back[0].logscale, 0);
  EXPECT_DOUBLE_EQ(charcodes[0].contmin, 1);
  // Logging again keeps the way back to the values as read.
  run("nstates lstand 2;");
  const double lows[] = {1, 2, 3, 4, 8, 1};
  for (int t = 0; t < 6; ++t) EXPECT_NEAR(low(t, 0), lows[t], 0.01) << t;
  EXPECT_NEAR(high(3, 0), 10, 0.01);
  EXPECT_EQ(first_printed("nstates shift 1;"), "Cannot shift characters in log form;");
  EXPECT_EQ(first_printed("nstates stand;"), "Cannot standardize log-converted characters (e.g. 0; deconvert first)");
  EXPECT_EQ(run("nstates lstand -;"), Lines{"Changed 2 characters in log form into original"});
  EXPECT_DOUBLE_EQ(cont_scale_back[0].logscale, 0);
  EXPECT_NEAR(low(2, 0), 3, 0.01);
  EXPECT_NEAR(high(3, 0), 10, 0.01);
  EXPECT_EQ(run("nstates lstand -;"), Lines{"Changed 0 characters in log form into original"});
}

TEST_F(ScalingCommands, FixAndIgnoredCharacters) {
  run("nstates stand 1 0;");
  EXPECT_EQ(run("nstates fix;"), Lines{"Fixed scale to current value for 2 continuous characters"});
  EXPECT_DOUBLE_EQ(low(3, 0), (matrix4[3][0] & 0xffff) / 1000.0);
  run("nstates cont; xread 2 4 A 1 5 B 2 5 C 3 5 D 4 5;");
  EXPECT_EQ(run("nstates stand;"), (Lines{"Standardized 1 continuous characters so that minimum steps is 1.000",
                                          "   N.B.: ignored 1 non-informative continuous characters"}));
  EXPECT_EQ(first_printed("nstates stand 0;"), "Factor to standardize must be > 0");
  EXPECT_EQ(first_printed("nstates stand 66;"), "Cannot standardize characters so that minimum is 66.000");
}

}  // namespace
