// Implied weighting tables: the table of the concavity and of a user
// function, its reading and display, lookups past the table, the
// interpolation of tabulated functions, per-character tables and the guards
// of extended implied weighting.
#include "optim/fit_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/optim/optim_settings_kept.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Eight taxa, three binary characters (largest extra steps 3) read with
// implied weighting on, so that the user-function table exists (7 entries).
const char* const kEightTaxa = "piwe = ; xread 3 8\nA 000\nB 000\nC 001\nD 010\nE 110\nF 111\nG 111\nH 111\n;\n";

class FitTables : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the data set that a case reads goes
  // with it, and the settings it changes are given back.
  OptimSettingsKept settings_kept;
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  std::vector<double> table() const { return std::vector<double>(fitf, fitf + globmaxh + 1); }
};

TEST_F(FitTables, TableOfTheConcavity) {
  // Ten taxa, binary characters, no user-function table: the bound is (nt + 1) / 2.
  run("piwe - ; xread 2 10\nA 00\nB 00\nC 00\nD 00\nE 01\nF 11\nG 11\nH 11\nI 11\nJ 11\n;\n");
  ASSERT_NE(datatag, 0u) << window.all();
  ASSERT_EQ(userdef_fitf, nullptr);
  EXPECT_EQ(piwe_init(1), 5);
  const std::vector<double> want = {0, 1 / 4., 2 / 5., 3 / 6., 4 / 7., 5 / 8.};
  ASSERT_EQ(table().size(), want.size());
  for (size_t e = 0; e < want.size(); ++e) EXPECT_DOUBLE_EQ(table()[e], want[e]) << e;
  EXPECT_EQ(userdef_fit_size, 6);
  // Past the table the concavity's curve goes on.
  EXPECT_DOUBLE_EQ(fitf_at(40), 40 / 43.);
  EXPECT_DOUBLE_EQ(fitf_at(-2), 0);
}

TEST_F(FitTables, UserFunctionRepeatsTheLastValue) {
  run(kEightTaxa);
  ASSERT_NE(userdef_fitf, nullptr);
  auto lines = run("piwe [ 1 2 3 ;");
  EXPECT_NE(window.all().find("Data can have up to 5 extra-steps; only 3 values defined\nValues for 4-5 extra steps "
                              "will be set as for 3 extra steps"),
            std::string::npos)
      << window.all();
  EXPECT_EQ(userdef_weighting_func, 1);
  EXPECT_EQ(userdef_fit_size, 6);
  EXPECT_EQ(piwe_init(1), 6);
  const std::vector<double> want = {0, 1, 3, 6, 9, 12};
  for (size_t e = 0; e < want.size(); ++e) EXPECT_DOUBLE_EQ(fitf[e], want[e]) << e;
  // The entry for N extra steps, and lookups past the table, keep the last step cost.
  EXPECT_DOUBLE_EQ(fitf[6], 15);
  EXPECT_DOUBLE_EQ(fitf_at(10), 27);
}

TEST_F(FitTables, UserFunctionValues) {
  const char* negative = "Value of weight must be >= 0 (weighting function unchanged)";
  struct Case {
    const char* values;
    bool warns;
    const char* error;  // null: defined
    double third;       // table entry for 3 extra steps when defined
  } cases[] = {
      {"1 1 1 1 1", false, nullptr, 3},                      // exactly N - 1 values
      {"2 1 1 1 1 1 1 1 5", false, nullptr, 2},              // values beyond N are read, not used
      {"1 0.5 -1", false, negative, 0},                      // a negative value stops
      {"1 0.5 0.5 0.5 0.5 0.5 0.5 -2", false, negative, 0},  // also one beyond N
      {"0 1 1", false, "Value of weight for the first extra step must be > 0 (weighting function unchanged)", 0},
  };
  for (const Case& c : cases) {
    run(kEightTaxa);
    run("piwe [ 1 2 ;");  // the function in force before
    window.shown.clear();
    run(std::string("piwe [ ") + c.values + " ;");
    const std::string text = window.all();
    EXPECT_EQ(text.find("WARNING") != std::string::npos, c.warns) << c.values << "\n" << text;
    piwe_init(1);
    if (!c.error) {
      EXPECT_DOUBLE_EQ(fitf[3], c.third) << c.values;
    } else {
      EXPECT_NE(text.find(c.error), std::string::npos) << c.values << "\n" << text;
      EXPECT_DOUBLE_EQ(fitf[3], 5) << c.values << ": the previous function stays\n" << text;
    }
  }
}

TEST_F(FitTables, UserFunctionRefusals) {
  run("piwe - ; xread 2 4\nA 00\nB 01\nC 11\nD 11\n;\n");
  auto lines = run("piwe [ 1 2 ;");
  EXPECT_TRUE(has(lines, "To define a user weighting function, data must be read with implied weighting ON"))
      << window.all();
  EXPECT_EQ(userdef_weighting_func, 0);
}

TEST_F(FitTables, InternalStepsBeyondTheUserTable) {
  // Internal steps push the bound past the floor(3 nt / 4) + 1 entries of the
  // user table; the table must not be read past its end.
  run(kEightTaxa);
  run("piwe [ 1 1 1 1 1 ;");
  run("ccode =20 0 ;");
  const int bound = piwe_init(0);
  EXPECT_GE(bound, 21);
  for (int e = 0; e <= bound; ++e) EXPECT_DOUBLE_EQ(fitf[e], e) << e;
}

TEST_F(FitTables, RelativeWeightsDisplay) {
  run(kEightTaxa);
  auto plain = run("piwe [ ;");
  EXPECT_TRUE(has(plain, "Relative implied weights")) << window.all();
  run("piwe [ 1 2 3 ;");
  auto user = run("piwe [ ;");
  EXPECT_TRUE(has(user, "Relative implied weights (user defined)")) << window.all();
  // Rows e = 0 .. N - 2: the weight of step e + 1 relative to the first.
  EXPECT_NE(window.all().find("3.00"), std::string::npos);
  auto banned = run("piwe ] ; piwe ;");
  EXPECT_EQ(userdef_weighting_func, 0);
  EXPECT_TRUE(has(banned, "Weighting strength is 3.00000")) << window.all();
}

TEST_F(FitTables, NewDataDropTheUserFunction) {
  run(kEightTaxa);
  run("piwe [ 1 2 ;");
  auto lines = run(kEightTaxa);
  EXPECT_TRUE(has(lines, "Note: weighting function re-set to default (k=3.00000)")) << window.all();
  EXPECT_EQ(userdef_weighting_func, 0);
}

TEST(Interpolation, Cases) {
  std::vector<double> k3(12);
  for (int e = 0; e < 12; ++e) k3[e] = e / (3.0 + e);
  const std::vector<double> user = {0, 1, 3, 6, 9, 12};
  const std::vector<double> tiny = {0, 0.0001, 0.0002, 0.0004, 0.0008, 0.0009};
  struct Case {
    const std::vector<double>* table;
    double x;
    double want;
    double tolerance;
  } cases[] = {
      {&k3, 2.5, 0.4528, 0.0002},      // between the chord (0.45) and e/(k+e) (0.4545)
      {&user, 1.5, 1.925, 0.002},      // below the chord's 2.0
      {&user, 2.5, 4.5, 1e-12},        // a linear fallback
      {&user, 2.0000000000001, 3, 0},  // a whole number of steps
      {&user, 0.5, 0.5, 1e-12},        // linear below 1
      {&user, 5, 12, 1e-12},           // linear from n - 1 on
      {&user, 7.5, 19.5, 1e-12},       // extended past the table
      {&tiny, 2.5, 0.0003, 1e-12},     // all four neighbours below 0.001
  };
  for (const Case& c : cases) {
    const double got = interpolate_fit(c.table->data(), static_cast<int>(c.table->size()), c.x);
    EXPECT_NEAR(got, c.want, c.tolerance) << "x = " << c.x;
  }
  EXPECT_GT(interpolate_fit(k3.data(), 12, 2.5), 0.45);
  EXPECT_LT(interpolate_fit(k3.data(), 12, 2.5), 2.5 / 5.5);
  // Tables too short for a chord are read within their entries.
  const double one = 7;
  EXPECT_DOUBLE_EQ(interpolate_fit(&one, 1, 3.5), 7);
  EXPECT_DOUBLE_EQ(interpolate_fit(nullptr, 0, 3.5), 0);
}

TEST(Interpolation, FollowsConcaveTablesAtManyPoints) {
  // Over the table of a concavity the curve lies above the chord, nearer the
  // exact function than the chord, and grows with x.
  std::vector<double> k(30);
  for (int e = 0; e < 30; ++e) k[e] = e / (5.0 + e);
  double last = 0;
  for (double x = 0.05; x < 29; x += 0.37) {
    const double got = interpolate_fit(k.data(), 30, x);
    const int i = static_cast<int>(x);
    const double chord = k[i] + (x - i) * (k[i + 1] - k[i]);
    const double exact = x / (5 + x);
    EXPECT_GE(got, chord - 1e-9) << x;
    EXPECT_LE(std::fabs(got - exact), std::fabs(chord - exact) + 1e-12) << x;
    EXPECT_GT(got, last) << x;
    last = got;
  }
}

TEST(Interpolation, RotationAndLines) {
  double x = 1, y = 0;
  rotapt(&x, &y, M_PI / 2);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);
  rotapt(&x, &y, -M_PI / 4);
  EXPECT_NEAR(x, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(y, std::sqrt(0.5), 1e-12);
  double zx = 1e-30, zy = -1e-30;
  rotapt(&zx, &zy, 1.0);
  EXPECT_EQ(zx, 1e-30);
  double slope, intercept;
  get_line_equat(1, 3, 3, 7, &slope, &intercept);
  EXPECT_DOUBLE_EQ(slope, 2);
  EXPECT_DOUBLE_EQ(intercept, 1);
}

class CharacterTables : public FitTables {
 protected:
  void SetUp() override {
    FitTables::SetUp();
    run(kEightTaxa);
    ASSERT_NE(multik_userk, nullptr);
  }
};

TEST_F(CharacterTables, OwnConcavity) {
  set_charcodes();
  const CharCode& cc = charcodes[2];
  const int n = cc.maxsteps + cc.internal + 1;
  multik_userk[2] = 7;
  double* t = nullptr;
  multik_fitalloc(&t, 2, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_DOUBLE_EQ(t[0], 0);
  EXPECT_DOUBLE_EQ(t[1], 1 / 4.);  // the first step costs as under the global k
  for (int j = 2; j < n; ++j) EXPECT_DOUBLE_EQ(t[j], j / (7.0 + j) * 8 / 4) << j;
  // The search form: leading zeros, then the same entries, and the increments.
  double* inc = nullptr;
  double* s = nullptr;
  multik_fitalloc(&s, 2, &inc);
  const int b = basic_steps();
  for (int j = 0; j < n; ++j) EXPECT_DOUBLE_EQ(s[b + j], t[j]);
  for (int j = 0; j + 1 < b + n; ++j) EXPECT_DOUBLE_EQ(inc[j], s[j + 1] - s[j]);
}

TEST_F(CharacterTables, UserFunctionWithoutOwnConcavityIsTheFunction) {
  run("piwe [ 1 0.5 0.25 0.25 ;");
  set_charcodes();
  multik_userk[0] = -1;
  double* t = nullptr;
  multik_fitalloc(&t, 0, nullptr);
  ASSERT_NE(t, nullptr);
  const int n = charcodes[0].maxsteps + charcodes[0].internal + 1;
  piwe_init(1);
  for (int j = 0; j < n; ++j) EXPECT_NEAR(t[j], fitf[j], 1e-12) << j;
}

TEST_F(CharacterTables, LeftAloneOutsideTheirCases) {
  set_charcodes();
  run("ccode ] 0 ;");
  double* t = nullptr;
  multik_fitalloc(&t, 0, nullptr);
  EXPECT_EQ(t, nullptr);  // inactive
  xdopiwe_fixwt_user[1] = 1;
  multik_fitalloc(&t, 1, nullptr);
  EXPECT_EQ(t, nullptr);  // constant weight
  xdopiwe_fixwt_user[1] = 0;
  xdopiwe_isinset_user[1] = 0;
  multik_fitalloc(&t, 1, nullptr);
  EXPECT_EQ(t, nullptr);  // in a weighting set
  xdopiwe_isinset_user[1] = -1;
}

TEST_F(FitTables, ExtendedWeightingGuards) {
  struct Case {
    int a, b, c;
    int piwe, autowt, extended;
    bool table;
    const char* error;  // null: accepted
  } cases[] = {
      {1, 0, 0, 1, 1, 0, false, "To use extended implied weighting, must read the data with implied weighting ON"},
      {1, 0, 0, 1, 0, 1, true, nullptr},
      {0, 1, 0, 1, 1, 1, true, "Sorry, can't use both extended implied weighting and auto-weighted optimization"},
      {0, 1, 0, 1, 0, 1, true, nullptr},
      {0, 0, 1, 1, 0, 1, true, "Sorry, can't use both extended implied weighting and auto-weighted optimization"},
      {0, 0, 1, 1, 0, 0, true, nullptr},
      {0, 0, 0, 1, 1, 1, true, nullptr},
  };
  run(kEightTaxa);
  double* const table = userdef_fitf;
  for (const Case& c : cases) {
    weighting_settings.userdef_fitf = c.table ? table : nullptr;
    weighting_switches.dopiwe = c.piwe;
    weighting_switches.doautowt = c.autowt;
    xdopiwe_stat = static_cast<unsigned char>(c.extended);
    window.shown.clear();
    const int returned = with_trap_frame([&] { check_xpiwe_applicability(c.a, c.b, c.c); });
    EXPECT_EQ(returned, c.error == nullptr) << c.a << c.b << c.c;
    if (c.error) {
      EXPECT_NE(window.all().find(c.error), std::string::npos) << window.all();
    }
  }
  weighting_settings.userdef_fitf = table;
}

TEST_F(FitTables, ConstantWeightStepCost) {
  run(kEightTaxa);
  xdopiwe_stat = 1;
  xdopiwe_eqsteps = 0;
  xdopiwe_user_factor = 1;
  piwe_init(0);
  EXPECT_DOUBLE_EQ(xdopiwe_factor, 1 / 4.);
  // With a user function the step is read inside the table, at whole steps.
  run("piwe [ 1 2 3 ;");
  xdopiwe_stat = 1;
  xdopiwe_eqsteps = 1.5;
  xdopiwe_user_factor = 2;
  window.shown.clear();
  piwe_init(0);
  EXPECT_NE(window.all().find("Weighting function defined only for integer steps --will round factor between 1-2"),
            std::string::npos)
      << window.all();
  EXPECT_DOUBLE_EQ(xdopiwe_factor, (3 - 1) * 2.0);
  xdopiwe_eqsteps = 50;  // past the table: taken at its last step
  piwe_init(0);
  EXPECT_DOUBLE_EQ(xdopiwe_eqsteps, globmaxh - 2);
  xdopiwe_eqsteps = 0;
  xdopiwe_user_factor = 1;
}

TEST_F(FitTables, FitOfAScoredTree) {
  // Light-packed binary and three-state characters, a five-state character
  // scored on its own, an uninformative one (left out), and a binary one of
  // weight 2 with 2 internal steps. Counted by hand on the tree, k = 3:
  // 0, 2, 1, -, 2 + 2 extra steps.
  run("piwe = ; xread 5 7\nA 00000\nB 01101\nC 12200\nD 10301\nE 11400\nF 12401\nG 12010\n;\n"
      "ccode /2 4 =2 4 ; tread (A (B (C (D (E (F G)))))) ;");
  ASSERT_EQ(trees_in_mem, 1) << window.all();
  optmem();
  packdownpass(mem_tree[0]);
  EXPECT_NEAR(antipiwe(), 1 + (1 - 2 / 5.0) + (1 - 1 / 4.0) + 2 * (1 - 4 / 7.0), 1e-12);
  xdopiwe_stat = 1;
  EXPECT_NE(error_of([] { antipiwe(); }).find("Sorry, cannot calculate fit with extended implied weighting"),
            std::string::npos);
  xdopiwe_stat = 0;
  wipetag(&opttag);
}

}  // namespace
