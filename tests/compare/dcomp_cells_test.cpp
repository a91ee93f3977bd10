// The cells of two compared datasets merged: the rules for one cell pair
// (equal, differing, missing on one side, by the kind of taxon row and the
// presets), the report text of a difference, the answers that settle the
// rest of a character, the order by taxa, and the partners made inactive;
// continuous characters brought onto one scale before they are compared;
// landmark configurations compared as they are and once superimposed.
// Each test lays out a small combined dataset by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compare/dataset/dataset.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "tests/support/test_session.h"

namespace {

void set_bit(std::vector<uint32_t>& set, int t) {
  if (set.size() <= static_cast<std::size_t>(t / 32)) set.resize(static_cast<std::size_t>(t / 32 + 1));
  set[static_cast<std::size_t>(t / 32)] |= 1u << (t % 32);
}

class DcompCells : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the data set that a case reads goes
  // with it, and the settings it changes are given back.
  Keep<int> type_kept{data_type}, width_kept{celldim}, states_kept{maxstate};  // nstates, landmark blocks
  Keep<DatasetComparison> run_kept{dcomp_run};  // the layout of the datasets and the answers the cases set
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  // Reads the data text as the combined dataset; the first dataset's
  // characters pair with the second's in the order given.
  void load(const std::string& text, int first_taxa, const std::vector<int>& partners, int first_chars) {
    const std::string path = ::testing::TempDir() + "dcomp_cells_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << text << "\nproc/;\n";
    const std::vector<std::string> lines = run("proc " + path + ";");
    std::string said;
    for (const std::string& l : lines) said += l + "\n";
    ASSERT_EQ(nc, static_cast<int>(partners.size())) << said;
    reset_dcomp_settings();
    reset_dcomp_counters();
    dcomp_run.name1 = "one";
    dcomp_run.name2 = "two";
    firstax = first_taxa;
    firstnc = first_chars;
    secnc = nc - first_chars;
    chartochar = partners;
    typeofdiff.assign(static_cast<std::size_t>(nc), 0);
    gmatchst.assign(static_cast<std::size_t>(nc), std::nullopt);
    taxuniquetoa.clear();
    taxuniquetob.clear();
    inited_report = 0;
    ussilent = 0;
    window.shown.clear();
  }
  std::string printed() const { return window.all(); }
};

// Two characters in each dataset (columns 0 and 1 pair with 2 and 3); taxa 0
// and 1 are shared, 2 is only in the first dataset, 3 only in the second.
class DiscreteCells : public DcompCells {
 protected:
  void SetUp() override {
    DcompCells::SetUp();
    load(
        "xread\n4 4\nT0 0011\nT1 1001\nT2 01??\nT3 ??01\n;\n"
        "cnames\n{0 Wings absent present ;\n{1 Legs ;\n{2 Wings2 no yes ;\n{3 Legs2 ;\n;",
        3, {2, 3, 0, 1}, 2);
    set_bit(taxuniquetoa, 2);
    set_bit(taxuniquetob, 3);
  }
  static uint32_t cell(int code) { return code < 0 ? MISSING : static_cast<uint32_t>(code); }
};

constexpr int M = -1;  // a missing cell

struct CellCase {
  const char* name;
  int x, y;    // cells of character 0 and of its partner (state bits, M missing)
  int row;     // 0 shared, 2 only in the first dataset, 3 only in the second
  int mode;    // autoresponse_missing
  int preset;  // autoresponse_data
  int want;    // the merged cell
  int cells, missing, missing_add, missing_del;
  int diff_a, diff_b;  // typeofdiff of the two columns
  const char* line;    // the last line printed ("" nothing printed at all)
};

const CellCase cell_cases[] = {
    {"equal", 1, 1, 0, 'i', 'y', 1, 0, 0, 0, 0, 0, 0, ""},
    {"differ_keep_first", 1, 2, 0, 'i', 'y', 1, 1, 0, 0, 0, 1, 1, "        Left as in one"},
    {"differ_take_second", 1, 2, 0, 'i', 'n', 2, 1, 0, 0, 0, 1, 1, "        Left as in two"},
    {"differ_combine", 1, 2, 0, 'i', 'b', 3, 1, 0, 0, 0, 1, 1, "        Combining both state sets"},
    {"second_only_fills_silently", M, 2, 3, 'i', 'y', 2, 0, 0, 0, 0, 0, 0, ""},
    {"second_only_mode_y_takes_it_silently", M, 2, 3, 'y', 'y', 2, 0, 0, 0, 0, 0, 0, ""},
    {"second_only_mode_n_leaves_missing", M, 2, 3, 'n', 'y', M, 0, 0, 0, 0, 0, 0, "        Left as missing"},
    {"shared_missing_first_is_data", M, 2, 0, 'i', 'y', M, 1, 1, 0, 1, 0x11, 1, "        Left as in one"},
    {"shared_missing_first_mode_y", M, 2, 0, 'y', 'y', 2, 0, 1, 0, 1, 0x10, 0, "        Retained observed state(s)"},
    {"first_only_missing_first", M, 2, 2, 'i', 'n', 2, 1, 0, 0, 1, 0x11, 1, "        Left as in two"},
    {"second_only_missing_second", 1, M, 3, 'i', 'y', 1, 1, 0, 0, 0, 1, 1, "        Left as in one"},
    {"first_only_keeps_silently", 1, M, 2, 'i', 'n', 1, 0, 0, 0, 0, 0, 0x10, ""},
    {"first_only_mode_y_keeps_silently", 1, M, 2, 'y', 'n', 1, 0, 0, 0, 0, 0, 0x10, ""},
    {"first_only_mode_n_leaves_missing", 1, M, 2, 'n', 'y', M, 0, 0, 0, 0, 0, 0x10, "        Left as missing"},
    {"shared_missing_second_combined", 1, M, 0, 'i', 'b', M, 1, 1, 1, 0, 1, 0x11, "        Combining both state sets"},
    {"shared_missing_second_mode_y", 1, M, 0, 'y', 'n', 1, 0, 1, 1, 0, 0, 0x10, "        Retained observed state(s)"},
};

class CellRules : public DiscreteCells, public ::testing::WithParamInterface<CellCase> {};

// One cell pair settled by the rules of its kind of row, missing mode and preset.
TEST_P(CellRules, OneCellPair) {
  const CellCase& c = GetParam();
  set_matrix_cell(c.row, 0, cell(c.x));
  set_matrix_cell(c.row, 2, cell(c.y));
  autoresponse_missing = c.mode;
  autoresponse_data = c.preset;
  inited_report = 3;  // the headings are out
  merge_cell(c.row, 0, 2);
  EXPECT_EQ(matrix_cell(c.row, 0), cell(c.want));
  EXPECT_EQ(matrix_cell(c.row, 2), cell(c.y)) << "the partner's cell is not changed";
  EXPECT_EQ(dcomp_run.comp_cells, c.cells);
  EXPECT_EQ(dcomp_run.comp_missing, c.missing);
  EXPECT_EQ(dcomp_run.comp_missing_add, c.missing_add);
  EXPECT_EQ(dcomp_run.comp_missing_del, c.missing_del);
  EXPECT_EQ(typeofdiff[0], c.diff_a);
  EXPECT_EQ(typeofdiff[2], c.diff_b);
  const std::vector<std::string> lines = window.lines();
  std::string last;
  for (const std::string& l : lines)
    if (!l.empty()) last = l;
  EXPECT_EQ(last, c.line) << printed();
}

INSTANTIATE_TEST_SUITE_P(Table, CellRules, ::testing::ValuesIn(cell_cases),
                         [](const ::testing::TestParamInfo<CellCase>& i) { return std::string(i.param.name); });

// The report of a character's differences: the heading once, then each taxon
// with its two entries named through the pair's state translation list.
TEST_F(DiscreteCells, ReportOfACharacter) {
  StateTranslation list;
  list.fill({255, 255});
  list[0] = {1, 0};  // combined state 0: "present" of the first, "no" of the second
  list[1] = {0, 1};  // combined state 1: "absent" and "yes"
  gmatchst[0] = list;
  const uint32_t cells[4][2] = {{1, 2}, {2, 1}, {MISSING, MISSING}, {MISSING, MISSING}};
  for (int t = 0; t < 4; ++t) {
    set_matrix_cell(t, 0, cells[t][0]);
    set_matrix_cell(t, 2, cells[t][1]);
  }
  char_merge_cells(0);
  const std::string partner = std::to_string(curtoorb(2));
  EXPECT_EQ(printed(),
            "\nDifferences in matrix cells:\n\n"
            "\n  Char. Wings, 0 of one\n  (=Wings2, " +
                partner +
                " of two)\n\n"
                "     Taxon 0 (T0)\n        present --> in one\n        yes --> in two\n"
                "        Left as in one\n\n"
                "\n     Taxon 1 (T1)\n        absent --> in one\n        no --> in two\n"
                "        Left as in one\n\n");
  EXPECT_EQ(charcodes[2].active, 0);
  EXPECT_EQ(charcodes[0].active, 1);
  EXPECT_EQ(dcomp_run.comp_cells, 2);
}

// "a" settles the rest of the character as the first dataset's entries and
// "r" as the second's; the preset they set lasts only to the end of the
// character. (Questions are answered here through the preset.)
TEST_F(DiscreteCells, AcceptAndRejectLastForOneCharacter) {
  for (int t = 0; t < 3; ++t) {
    set_matrix_cell(t, 0, 1);
    set_matrix_cell(t, 2, 2);
  }
  autoresponse_data = 'a';
  char_merge_cells(0);
  EXPECT_EQ(autoresponse_data, 'y');
  EXPECT_EQ(numdifsnow, 1);  // counted down with each question while more than one was left
  for (int t = 0; t < 3; ++t) EXPECT_EQ(matrix_cell(t, 0), 1u) << t;

  for (int t = 0; t < 3; ++t) set_matrix_cell(t, 0, 1);
  autoresponse_data = 'r';
  do_matrix_cell_merge();
  EXPECT_EQ(autoresponse_data, 'r');
  for (int t = 0; t < 3; ++t) EXPECT_EQ(matrix_cell(t, 0), 2u) << t;
}

// The count offered with "(A)ccept for all" is that of the questions to
// come: entries that a taxon of one dataset only keeps or takes silently are
// not asked about.
TEST_F(DiscreteCells, AcceptAllCountsOnlyTheQuestions) {
  set_matrix_cell(1, 0, 1);
  set_matrix_cell(1, 2, 1);  // T1 agrees; T0 differs; T2 and T3 are settled silently
  autoresponse_data = 'y';
  char_merge_cells(0);
  EXPECT_EQ(numdifsnow, 1);
  EXPECT_EQ(dcomp_run.comp_cells, 1);
  use_taxorder = 1;
  inited_report = 0;
  set_matrix_cell(3, 0, MISSING);
  set_matrix_cell(3, 1, MISSING);
  tax_merge_cells(3);  // T3, only in the second dataset: both entries taken silently
  EXPECT_EQ(numdifsnow, 0);
}

// Taxon by taxon ("*"): each taxon's heading, then its characters; every
// partner ends inactive, and the entries of taxa in one dataset only are counted.
TEST_F(DiscreteCells, TaxonOrderAndUnsharedTaxa) {
  use_taxorder = 1;
  do_matrix_cell_merge();
  const std::vector<std::string> lines = window.lines();
  EXPECT_TRUE(has(lines, "  Taxon T0")) << printed();
  EXPECT_TRUE(has(lines, "  Taxon T1")) << printed();
  EXPECT_TRUE(has(lines, "     Char. Legs, 1 of one")) << printed();
  EXPECT_FALSE(mentions(lines, "Taxon T2")) << printed();  // first dataset only: kept silently
  // T0 and T1 differ in both characters; the first dataset's entries stay.
  EXPECT_EQ(dcomp_run.comp_cells, 4);
  EXPECT_EQ(matrix_cell(0, 0), 1u);
  EXPECT_EQ(matrix_cell(3, 0), 1u);  // second dataset only: taken over
  EXPECT_EQ(charcodes[2].active + charcodes[3].active, 0);
  EXPECT_EQ(charcodes[0].active + charcodes[1].active, 2);
  EXPECT_EQ(dcomp_run.comp_addtax_scored, 2);
  EXPECT_EQ(dcomp_run.comp_deltax_scored, 2);
}

// ---------------------------------------------------------------------------
// Continuous characters
// ---------------------------------------------------------------------------

class ContinuousCells : public DcompCells {
 protected:
  // One continuous character in each dataset, with the values given per
  // taxon ("?" missing); every taxon in both datasets.
  void read(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    std::ostringstream text;
    text << "nstates 32;\nxread\n2 " << first.size() << "\n&[cont]\n";
    for (std::size_t t = 0; t < first.size(); ++t) text << "T" << t << " " << first[t] << " " << second[t] << "\n";
    text << ";\ncnames\n{0 Size ;\n{1 Size2 ;\n;";
    load(text.str(), static_cast<int>(first.size()), {1, 0}, 1);
    firstcont = seccont = 1;
    totcont = 2;
  }
  static std::vector<std::string> values(int n, double step, double from = 0) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) {
      std::ostringstream s;
      s << from + i * step;
      v.push_back(s.str());
    }
    return v;
  }
  std::vector<uint32_t> column(int c) const {
    std::vector<uint32_t> v;
    for (int t = 0; t < nt; ++t) v.push_back(matrix_cell(t, c));
    return v;
  }
  static uint32_t range(int low, int high) { return static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16; }
};

// Values stored at half the scale agree once rescaled: no question, nothing
// printed, the scale difference counted and the first dataset's values kept.
TEST_F(ContinuousCells, ScaleDifferenceAlone) {
  read(values(12, 2), values(12, 1));
  const std::vector<uint32_t> before = column(0);
  process_continuous_comparisons(0);
  EXPECT_EQ(dcomp_run.comp_scales, 1);
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(column(0), before);
  EXPECT_EQ(typeofdiff[0] | typeofdiff[1], 0);
}

// One taxon in twelve differs after rescaling: the question, then the
// first dataset's values kept (default) or the union range taken ("b").
TEST_F(ContinuousCells, FewDifferences) {
  for (int preset : {'y', 'b'}) {
    std::vector<std::string> second = values(12, 1);
    second[5] = "7";  // rescaled: 14 against the first's 10
    read(values(12, 2), second);
    autoresponse_contin = preset;
    process_continuous_comparisons(0);
    EXPECT_TRUE(mentions(window.lines(), "  Continuous char. Size of one")) << printed();
    if (preset == 'y') {
      EXPECT_TRUE(has(window.lines(), "    Values of one preserved when in conflict")) << printed();
      EXPECT_EQ(matrix_cell(5, 0), range(10000, 10000));
    } else {
      EXPECT_TRUE(has(window.lines(), "    Values of both files combined when in conflict")) << printed();
      EXPECT_EQ(matrix_cell(5, 0), range(10000, 14000));
    }
    EXPECT_EQ(matrix_cell(11, 0), range(22000, 22000));
    // Marked as differing where the second dataset's values were merged in.
    EXPECT_EQ(typeofdiff[0], preset == 'b' ? DIFF_CELLS : 0);
    EXPECT_EQ(typeofdiff[1], preset == 'b' ? DIFF_CELLS : 0);
    // The cell reported counts with the cells of different states.
    EXPECT_EQ(dcomp_run.comp_cells, 1);
  }
}

// The second dataset's values taken ("n"): a taxon missing in the first
// receives its rescaled value, kept within what a cell holds.
TEST_F(ContinuousCells, SecondTakenAndClampedToTheCell) {
  std::vector<std::string> first = values(12, 0.1), second = values(12, 0.001);
  first[10] = "0.5";
  second[10] = "0.003";  // rescaled 0.3: differs
  first[11] = "?";
  second[11] = "1";  // rescaled by 100: 100, past what a cell holds
  read(first, second);
  autoresponse_contin = 'n';
  process_continuous_comparisons(0);
  EXPECT_TRUE(has(window.lines(), "    Values of two preserved when in conflict")) << printed();
  EXPECT_EQ(matrix_cell(10, 0), range(300, 300));
  EXPECT_EQ(matrix_cell(11, 0), range(0xfffd, 0xfffd));
  EXPECT_EQ(matrix_cell(9, 0), range(900, 900));
  EXPECT_EQ(typeofdiff[0], DIFF_MISSING | DIFF_CELLS);
}

// Too many differences (two in seven), or a second dataset whose reference
// taxa do not differ (a gap of zero): no combination, the first dataset's
// cells untouched, missing ones included.
TEST_F(ContinuousCells, NoMeaningfulCombination) {
  const std::vector<std::vector<std::string>> seconds = {
      {"0", "1", "2", "9", "9", "9", "6", "7"},  // two of the seven taxa with values differ
      {"3", "3", "3", "3", "3", "3", "3", "3"},  // no gap between the reference taxa
  };
  // The cells reported count with the cells of different states: two, and
  // six once the second dataset's values are all set to the first reference's.
  const int differing[] = {2, 6};
  for (size_t k = 0; k < seconds.size(); ++k) {
    const std::vector<std::string>& second = seconds[k];
    std::vector<std::string> first = values(8, 1);
    first[3] = "?";
    read(first, second);
    const std::vector<uint32_t> before = column(0);
    process_continuous_comparisons(0);
    EXPECT_EQ(column(0), before);
    EXPECT_TRUE(has(window.lines(), "    No meaningful combination of values is possible")) << printed();
    EXPECT_TRUE(has(window.lines(), "    (missing entries of one will be retained as such)")) << printed();
    EXPECT_EQ(dcomp_run.comp_cells, differing[k]);
  }
  EXPECT_EQ(dcomp_run.comp_scales, 0);
}

// A single taxon with a value in the first dataset: no reference pair.
TEST_F(ContinuousCells, SinglePresentTaxon) {
  read({"1", "?", "?", "?"}, {"2", "3", "4", "5"});
  process_continuous_comparisons(0);
  EXPECT_EQ(printed(), "    Values of one preserved when in conflict\n");
  EXPECT_EQ(matrix_cell(1, 0), 0xffff0000u);
}

// ---------------------------------------------------------------------------
// Landmark configurations
// ---------------------------------------------------------------------------

struct Pt {
  double x, y;
};
using Shape = std::vector<Pt>;
const Shape shape = {{0, 0}, {1.2, 0.1}, {0.9, 1.1}, {-0.3, 0.8}, {0.4, -0.6}};

Shape turned(const Shape& s, double angle, double dx, double dy) {
  Shape out;
  for (const Pt& p : s)
    out.push_back(
        {p.x * std::cos(angle) - p.y * std::sin(angle) + dx, p.x * std::sin(angle) + p.y * std::cos(angle) + dy});
  return out;
}

std::string row(const Shape& s) {
  std::ostringstream out;
  out.precision(17);
  for (const Pt& p : s) out << ' ' << p.x << ',' << p.y;
  return out.str();
}

class LandmarkCells : public DcompCells {
 protected:
  // Configuration 0 is the first dataset's, 1 the second's.
  void read(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    std::ostringstream text;
    text << "xread\n2 " << first.size() << "\n&[landmark 2D]\n";
    for (std::size_t t = 0; t < first.size(); ++t) text << "T" << t << " " << first[t] << "\n";
    text << "&[landmark 2D]\n";
    for (std::size_t t = 0; t < second.size(); ++t) text << "T" << t << " " << second[t] << "\n";
    text << ";\ncnames\n{0 Skull ;\n{1 Skull2 ;\n;";
    load(text.str(), static_cast<int>(first.size()), {1, 0}, 1);
    ASSERT_EQ(landnc, 2);
  }
  static double coord(int t, int conf, int i) { return land_matrix[t][conf].points[i].x; }
};

// Equal copies, a copy turned and shifted, copies that differ, a copy missing
// in the first dataset: one question for the character, the counters, and
// the diagram's three-way comparison of the same pairs.
TEST_F(LandmarkCells, EqualAlignedDifferentMissing) {
  Shape other = shape;
  other[4] = {2.0, 2.0};
  read({row(shape), row(shape), row(shape), "? ? ? ? ?", row(shape)},
       {row(shape), row(turned(shape, 0.5, 3, -2)), row(other), row(shape), row(turned(other, 1, 1, 1))});
  const double turned_x = coord(1, 1, 0);
  EXPECT_EQ(dcomp_needs.landisdiff(0, 0, 1), 0);
  EXPECT_EQ(dcomp_needs.landisdiff(1, 0, 1), 2);
  EXPECT_EQ(dcomp_needs.landisdiff(2, 0, 1), 1);
  EXPECT_EQ(coord(1, 1, 0), turned_x) << "the diagram's comparison changes nothing";
  EXPECT_EQ(nt, 5);

  autoresponse_landmarks = 'n';
  dcomp_needs.process_landmark_comparisons(0);
  EXPECT_EQ(dcomp_run.comp_landmark, 3);  // taxa 1, 2 and 4 differ as read
  EXPECT_EQ(dcomp_run.unsolvable_landiffs, 2);
  EXPECT_EQ(dcomp_run.comp_landmiss, 1);
  EXPECT_EQ(dcomp_run.comp_landmiss_add, 1);
  EXPECT_EQ(typeofdiff[0], DIFF_MISSING | DIFF_CELLS);
  EXPECT_EQ(typeofdiff[1], DIFF_CELLS);
  // One question for the character, one line per unsolvable taxon.
  int questions = 0, taken = 0;
  for (const std::string& l : window.lines()) {
    questions += l == "  Landmark char. Skull of one" ? 1 : 0;
    taken += l == "    Left as in two" ? 1 : 0;
  }
  EXPECT_EQ(questions, 1) << printed();
  EXPECT_EQ(taken, 2) << printed();
  // The missing copy is filled from the second dataset; the differing ones
  // take the second's copy aligned onto the first's.
  EXPECT_EQ(coord(3, 0, 2), shape[2].x);
  EXPECT_NEAR(coord(4, 0, 0), 0.0, 1e-3);  // turned back from (1, 1)
  EXPECT_NEAR(coord(4, 0, 4), 2.0, 1e-3);
  EXPECT_EQ(coord(0, 0, 1), shape[1].x);
  EXPECT_EQ(coord(1, 0, 1), shape[1].x) << "a copy equal once aligned is left alone";
  EXPECT_EQ(nt, 5);
  EXPECT_EQ(gnumrecs[0], 5);
  EXPECT_EQ(dcomp_run.advise_realignment, 2);
}

// The first dataset's copies are kept with the default answer; a missing
// whole configuration of the first dataset takes the second's points.
TEST_F(LandmarkCells, KeptByDefaultAndMissingConfigurationShared) {
  Shape other = shape;
  other[4] = {2.0, 2.0};
  read({row(shape), row(shape), row(shape), row(shape)}, {row(other), row(shape), row(shape), row(shape)});
  LandCell& missing = landdata.land_matrix[1][0];
  missing.points = nullptr;
  dcomp_needs.process_landmark_comparisons(0);
  EXPECT_TRUE(has(window.lines(), "    Left as in one")) << printed();
  EXPECT_EQ(coord(0, 0, 4), shape[4].x);
  EXPECT_EQ(landdata.land_matrix[1][0].points, landdata.land_matrix[1][1].points);
  EXPECT_EQ(dcomp_run.comp_landmiss_del, 1);
}

// Configurations of different sizes in the two datasets: the scratch rows
// hold the larger one, the first dataset's points are the ones compared.
TEST_F(LandmarkCells, ConfigurationsOfDifferentSizes) {
  const Shape small(shape.begin(), shape.begin() + 3);
  for (bool first_larger : {false, true}) {
    const Shape& a = first_larger ? shape : small;
    const Shape& b = first_larger ? small : shape;
    read({row(a), row(a), row(a), row(a)}, {row(b), row(turned(b, 0.3, 1, 0)), row(b), row(b)});
    EXPECT_EQ(dcomp_needs.landisdiff(0, 0, 1), first_larger ? 1 : 0);
    EXPECT_EQ(dcomp_needs.landisdiff(1, 0, 1), first_larger ? 1 : 2);
    autoresponse_landmarks = 'n';
    dcomp_needs.process_landmark_comparisons(0);
    EXPECT_EQ(dcomp_run.comp_landmark, 1);
    EXPECT_EQ(gnumrecs[0], static_cast<int>(a.size()));
    EXPECT_NEAR(coord(1, 0, 2), shape[2].x, 1e-3);
  }
}

// A difference with many long state names is printed whole, although it is
// longer than an output line holds.
TEST_F(DiscreteCells, LongStateNamesPrintedWhole) {
  std::string names;
  for (int s = 0; s < 32; ++s) names += " state_" + std::to_string(s) + std::string(40, 'x');
  load("nstates 32;\nxread\n4 4\nT0 0011\nT1 1001\nT2 01??\nT3 ??01\n;\ncnames\n{0 Wings" + names + " ;\n{2 Wings2" +
           names + " ;\n;",
       3, {2, 3, 0, 1}, 2);
  set_matrix_cell(0, 0, 0x7fffffff);  // states 0 to 30
  set_matrix_cell(0, 2, 0x3fffffff);  // states 0 to 29
  inited_report = 3;
  merge_cell(0, 0, 2);
  const std::vector<std::string> lines = window.lines();
  EXPECT_TRUE(mentions(lines, "state_30")) << printed();
  EXPECT_TRUE(has(lines, "        state_29" + std::string(37, 'x') + " --> in two")) << printed();  // cut to 45
}

}  // namespace
