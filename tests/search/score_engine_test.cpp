// The search scoring engine: the field-width rules against a field-by-field
// count, the inner loops of every vector width against each other, the
// whole-tree search passes against a character-by-character count on random
// data of every cell group and weighting, and every checker's price of a
// move against the score of the tree after the move less the score of the
// clipped tree, with the exact cut-off semantics at the bound.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/engine/engine_kernels.h"
#include "search/engine/field_rules.h"
#include "search/search.h"
#include "tests/search/hand_packing.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

// ---- the field-width rules -------------------------------------------------

template <int W, class T>
void check_rules_on(std::mt19937_64& rng) {
  constexpr int fields = static_cast<int>(sizeof(T) * 8) / W;
  const T fmask = static_cast<T>((1ull << W) - 1);
  for (int trial = 0; trial < 2000; ++trial) {
    // Sparse words, so that empty fields and disjoint children are common.
    auto sparse = [&] { return static_cast<T>(rng() & rng() & rng()); };
    const T l = sparse() | static_cast<T>(rng() & 0x0101010101010101ull), r = sparse(), p = sparse(), d0 = sparse();
    T d, u;
    const T e = field_rules::down_word<W>(l, r, d, u);
    int empties = 0;
    T fb;
    const T f = field_rules::up_word_internal<W>(p, d0, u, fb);
    const T tb = field_rules::up_word_terminal<W>(p, d0);
    for (int j = 0; j < fields; ++j) {
      const int at = j * W;
      const T lf = l >> at & fmask, rf = r >> at & fmask, x = lf & rf;
      const T flag = e >> at & fmask;
      ASSERT_EQ(flag != 0, x == 0);
      empties += x == 0;
      ASSERT_EQ(d >> at & fmask, x ? x : (W == 2 ? fmask : static_cast<T>(lf | rf)));
      ASSERT_EQ(u >> at & fmask, x || W == 2 ? static_cast<T>(lf | rf) : fmask);
      // Up pass: the parent's final set where it lies within the node's set,
      // else the node's set joined by the parent's states its children hold.
      const T pf = p >> at & fmask, df = d0 >> at & fmask, uf = u >> at & fmask;
      const T want_f = (pf & ~df) ? static_cast<T>(df | (uf & pf)) : pf;
      ASSERT_EQ(f >> at & fmask, want_f);
      ASSERT_EQ(fb >> at & fmask, static_cast<T>(want_f | pf));
      ASSERT_EQ(tb >> at & fmask, (pf & ~df) ? static_cast<T>(pf | df) : pf);
    }
    ASSERT_EQ(field_rules::count(e), empties);
    // The count equals the look-up of the folded flags in the bit-count table.
    if constexpr (sizeof(T) == 4) {
      const uint32_t folded = W == 2   ? (e | e >> 15) & 0xFFFF
                              : W == 4 ? (e | e >> 17) & 0xCCCC
                                       : (e | e >> 17) & 0xC0C0;
      ASSERT_EQ(tmems[folded], empties);
    }
  }
}

TEST(FieldRules, EveryFieldAsCountedOneByOne) {
  std::mt19937_64 rng(7);
  check_rules_on<2, uint32_t>(rng);
  check_rules_on<4, uint32_t>(rng);
  check_rules_on<8, uint32_t>(rng);
  check_rules_on<2, uint64_t>(rng);
  check_rules_on<4, uint64_t>(rng);
  check_rules_on<8, uint64_t>(rng);
}

// The cases the rules are described by.
TEST(FieldRules, HandCases) {
  // Field 0 as given, every other field of the words missing (all bits).
  auto w2 = [](uint32_t f) { return ~3u | f; };
  auto w4 = [](uint32_t f) { return ~15u | f; };
  uint32_t d, u, b;
  // 2-bit children {0} and {1}: both states, one step.
  EXPECT_EQ(field_rules::count(field_rules::down_word<2>(w2(1), w2(2), d, u)), 1);
  EXPECT_EQ(d & 3, 3u);
  // 4-bit children {1} and {2}: D = {1, 2}, U = all bits; under a parent's
  // final set {3} the final set is {1, 2, 3}, the branch set too.
  EXPECT_EQ(field_rules::count(field_rules::down_word<4>(w4(2), w4(4), d, u)), 1);
  EXPECT_EQ(d & 15, 6u);
  EXPECT_EQ(u & 15, 15u);
  EXPECT_EQ(field_rules::up_word_internal<4>(w4(8), d, u, b) & 15, 14u);
  EXPECT_EQ(b & 15, 14u);
  // A terminal whose set holds the parent's final set takes that set; {0}
  // under {1} takes {0, 1}.
  EXPECT_EQ(field_rules::up_word_terminal<4>(w4(2), w4(3)) & 15, 2u);
  EXPECT_EQ(field_rules::up_word_terminal<4>(w4(2), w4(1)) & 15, 3u);
}

// ---- the inner loops of every width (and the plain form without popcnt) ---

TEST(EngineKernels, EveryWidthGivesTheSameResults) {
  std::mt19937_64 rng(11);
  std::vector<const EngineKernels*> widths;
  for (int w = 0; w <= 2; ++w)
    if (kernels_of_width(w)) widths.push_back(kernels_of_width(w));
  widths.push_back(plain_kernels_without_popcnt());
  for (int trial = 0; trial < 300; ++trial) {
    nc2 = static_cast<int>(rng() % 40);
    nc4 = nc2 + static_cast<int>(rng() % 40);
    nc8 = nc4 + static_cast<int>(rng() % 40);
    auto row = [&] {
      std::vector<uint32_t> v(static_cast<size_t>(nc8) + 1);
      for (auto& x : v) x = static_cast<uint32_t>(rng() | rng() | (rng() & rng()));
      return v;
    };
    const auto a = row(), b = row(), c = row(), p = row();
    const long long t = static_cast<long long>(rng() % 200) - 2;
    std::vector<std::vector<uint32_t>> out(widths.size() * 4, std::vector<uint32_t>(static_cast<size_t>(nc8) + 1));
    std::vector<long long> pair(widths.size()), three(widths.size());
    std::vector<int> within_pair(widths.size()), within_three(widths.size()), down(widths.size());
    for (size_t k = 0; k < widths.size(); ++k) {
      long long s = 0;
      within_pair[k] = widths[k]->pair_steps(a.data(), b.data(), t, &s);
      pair[k] = within_pair[k] ? s : -1;
      s = 0;
      within_three[k] = widths[k]->three_steps(a.data(), b.data(), c.data(), t, &s);
      three[k] = within_three[k] ? s : -1;
      auto &d = out[4 * k], &u = out[4 * k + 1], &f = out[4 * k + 2], &br = out[4 * k + 3];
      down[k] = widths[k]->down_rows(a.data(), b.data(), d.data(), u.data());
      widths[k]->up_internal(p.data(), d.data(), u.data(), f.data(), br.data());
      std::vector<uint32_t> tb(static_cast<size_t>(nc8) + 1);
      widths[k]->up_terminal(p.data(), c.data(), tb.data());
      for (int i = 0; i < nc8; ++i) d[i] ^= tb[i] * 3;  // folded in, to compare one row less
    }
    for (size_t k = 1; k < widths.size(); ++k) {
      ASSERT_EQ(within_pair[k], within_pair[0]);
      ASSERT_EQ(pair[k], pair[0]);
      ASSERT_EQ(within_three[k], within_three[0]);
      ASSERT_EQ(three[k], three[0]);
      ASSERT_EQ(down[k], down[0]);
      for (int r = 0; r < 4; ++r)
        for (int i = 0; i < nc8; ++i) ASSERT_EQ(out[4 * k + r][i], out[r][i]) << "width " << k << " row " << r;
    }
    // The plain count against the field rules word by word.
    long long want = 0;
    for (int i = 0; i < nc8; ++i) {
      const uint32_t x = a[i] & b[i];
      want += i < nc2   ? field_rules::count(field_rules::empty_flags<2>(x))
              : i < nc4 ? field_rules::count(field_rules::empty_flags<4>(x))
                        : field_rules::count(field_rules::empty_flags<8>(x));
    }
    ASSERT_EQ(within_pair[0], nc8 == 0 || want <= t);
    if (within_pair[0]) {
      ASSERT_EQ(pair[0], want);
    }
  }
}

// A row copied with its changed words marked, in every width, against a
// word-by-word comparison; also with the row before being the row written.
TEST(EngineKernels, CopyMarksExactlyTheWordsThatDiffer) {
  std::mt19937_64 rng(12);
  std::vector<const EngineKernels*> widths;
  for (int w = 0; w <= 2; ++w)
    if (kernels_of_width(w)) widths.push_back(kernels_of_width(w));
  widths.push_back(plain_kernels_without_popcnt());
  for (int trial = 0; trial < 200; ++trial) {
    nc2 = nc4 = 0;
    nc8 = static_cast<int>(rng() % 150);
    const size_t cells = static_cast<size_t>(nc8) + 1;
    std::vector<uint32_t> before(cells), src(cells);
    for (size_t w = 0; w < cells; ++w) {
      before[w] = static_cast<uint32_t>(rng());
      // Some words equal, some differing in one bit, some anything.
      const unsigned kind = rng() % 3;
      src[w] = kind == 0 ? before[w] : kind == 1 ? before[w] ^ (1u << (rng() % 32)) : static_cast<uint32_t>(rng());
    }
    std::vector<uint64_t> want(static_cast<size_t>(mask_words(nc8)) + 1, 0);
    for (int w = 0; w < nc8; ++w)
      if (src[static_cast<size_t>(w)] != before[static_cast<size_t>(w)])
        want[static_cast<size_t>(w / 64)] |= uint64_t{1} << (w % 64);
    for (size_t k = 0; k < widths.size(); ++k)
      for (const bool in_place : {false, true}) {
        std::vector<uint32_t> dst = in_place ? before : std::vector<uint32_t>(cells, 0xA5A5A5A5u);
        const uint32_t guard = dst[static_cast<size_t>(nc8)];
        // Stale bits in the mask are cleared first.
        std::vector<uint64_t> changed(want.size(), ~uint64_t{0});
        changed.back() = 0;
        widths[k]->copy_marking_changes(in_place ? dst.data() : before.data(), src.data(), dst.data(), changed.data());
        for (int w = 0; w < nc8; ++w)
          ASSERT_EQ(dst[static_cast<size_t>(w)], src[static_cast<size_t>(w)]) << "width " << k;
        ASSERT_EQ(dst[static_cast<size_t>(nc8)], guard) << "width " << k << ": wrote past the row";
        for (int q = 0; q < mask_words(nc8); ++q)
          ASSERT_EQ(changed[static_cast<size_t>(q)], want[static_cast<size_t>(q)])
              << "width " << k << " in place " << in_place;
      }
  }
}

// ---- the packed checkers at the bound ----------------------------------------

class PackedCheckers : public InterpreterTest {
 protected:
  std::vector<uint32_t> a, b;
  std::vector<PackedCharRecord> recs;
  std::vector<int> weights;
  std::vector<double> increments;

  // One 2-bit word and one 4-bit word; `steps2` 2-bit fields and `steps4`
  // 4-bit fields of the two rows are disjoint.
  void rows(int steps2, int steps4) {
    nc2 = 1;
    nc4 = nc8 = 2;
    a.assign(2, 0xFFFFFFFFu);
    b.assign(2, 0xFFFFFFFFu);
    for (int j = 0; j < steps2; ++j) {
      a[0] &= ~(2u << 2 * j);
      b[0] &= ~(1u << 2 * j);
    }
    for (int j = 0; j < steps4; ++j) {
      a[1] &= ~(14u << 4 * j);
      b[1] &= ~(1u << 4 * j);
    }
    recs.assign(24, PackedCharRecord{});
    for (auto& r : recs) r.weight = 1;
    indcc = recs.data();
    weights = {1, 1};
    globwts = weights.data();
  }
  MoveCheck check(MoveCheck (*checker)(const uint32_t*, const uint32_t*, double), double bound) {
    return checker(a.data(), b.data(), bound);
  }
};

TEST_F(PackedCheckers, CutOffAtTheBound) {
  struct Case {
    int steps2, steps4;
    double bound;
    int within;
    double cost;  // uniform members; -77: cut off, no cost
    double indiv_cost;
  };
  const Case cases[] = {
      {0, 0, 2147483647, 1, 0, 0}, {2, 1, 2147483647, 1, 3, 3}, {2, 1, 3, 1, 3, 3},       {2, 2, 3, 0, -77, -77},
      {0, 0, -1, 0, -77, 0},       {2, 3, 5.5, 1, 5.5, 5},      {2, 4, 5.5, 0, -77, -77}, {1, 0, 0.9, 0, -77, -77},
      {0, 1, -0.5, 0, -77, -77},   {0, 0, -0.5, 1, -0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.steps2) + "+" + std::to_string(c.steps4) + " steps, bound " +
                 std::to_string(c.bound));
    rows(c.steps2, c.steps4);
    for (auto checker : {set_pair_checker_uniform, set_pair_checker_global_weights}) {
      const MoveCheck r = check(checker, c.bound);
      EXPECT_EQ(r.within, c.within != 0);
      if (r.within) {
        EXPECT_EQ(r.cost, c.cost);
      }
    }
    // Individual weights test after each field: a check without empty
    // fields completes whatever the bound, and the cost is the sum.
    const MoveCheck r = check(set_pair_checker_indiv_weights, c.bound);
    const bool indiv_within = c.steps2 + c.steps4 <= integer_bound(c.bound) || c.steps2 + c.steps4 == 0;
    EXPECT_EQ(r.within, indiv_within);
    if (r.within) {
      EXPECT_EQ(r.cost, c.indiv_cost);
    }
  }
  // With no words at all a check completes at once with cost 0, even under a negative bound.
  rows(0, 0);
  nc2 = nc4 = nc8 = 0;
  const MoveCheck r = check(set_pair_checker_uniform, -1);
  EXPECT_TRUE(r.within);
  EXPECT_EQ(r.cost, 0);
}

// Under implied weights a set-pair sum equal to the bound is cut off, a three-set sum equal to it is not.
TEST_F(PackedCheckers, ImpliedWeightsTies) {
  rows(1, 1);
  basic_steps_offset = 0;
  increments = {0.25, 0.15, 0.1, 0.1};
  fit_increments = increments.data();
  sch_globmaxh = 4;
  recs[0].steps = 0;   // 0.25
  recs[16].steps = 1;  // 0.15
  recs[16].weight = 2;
  const double bound = 0.25 + 2 * 0.15;
  EXPECT_FALSE(set_pair_checker_piwe(a.data(), b.data(), bound).within);
  const MoveCheck r = three_set_checker_piwe(b.data(), a.data(), a.data(), bound);
  EXPECT_TRUE(r.within);
  EXPECT_DOUBLE_EQ(r.cost, 0.55);
}

// ---- the choice of the checkers ----------------------------------------------

TEST_F(PackedCheckers, ChoiceOfTheSlots) {
  struct Case {
    int uniform, piwe, extended, indiv, ands, alt;
    MoveCheck (*pair)(const uint32_t*, const uint32_t*, double);
    int ands_in_use;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 0, 0, set_pair_checker_uniform, 0},        {1, 0, 0, 0, 1, 2, set_pair_checker_uniform_alt, 1},
      {1, 0, 0, 0, 1, 0, set_pair_checker_uniform, 1},        {0, 0, 0, 1, 1, 0, set_pair_checker_indiv_weights, 0},
      {0, 0, 0, 0, 1, 0, set_pair_checker_global_weights, 0}, {0, 1, 0, 1, 1, 0, set_pair_checker_piwe, 0},
  };
  nc8 = 1;
  for (const Case& c : cases) {
    uniform_weights = c.uniform;
    weighting_switches.dopiwe = c.piwe;
    xdopiwe_stat = static_cast<unsigned char>(c.extended);
    store_individual_weights = c.indiv;
    packing_settings.user_wants_ands = c.ands;
    use_alt_bit_searches = c.alt;
    set_score_checkers();
    EXPECT_EQ(score_checkers.set_pair, c.pair);
    EXPECT_EQ(ands_in_use, c.ands_in_use);
    EXPECT_EQ(score_checkers.unpacked, c.piwe ? unpacked_checker_piwe : unpacked_checker_standard);
  }
  weighting_switches.dopiwe = 0;
}

// ---- fit tables ----------------------------------------------------------------

TEST_F(PackedCheckers, FitTables) {
  recs.assign(2, PackedCharRecord{});
  indcc = recs.data();
  non_sankoff_chars = 2;
  packing_state.ntax = 6;
  weighting_settings.konk = 3;
  weighting_settings.userdef_weighting_func = 0;
  xdopiwe_stat = 0;
  init_weighting_stuff();
  EXPECT_EQ(basic_steps(), 0);
  EXPECT_DOUBLE_EQ(sch_fitf[1], 0.25);
  EXPECT_DOUBLE_EQ(sch_fitf[2], 0.4);
  EXPECT_DOUBLE_EQ(fit_increments[0], 0.25);
  EXPECT_DOUBLE_EQ(fit_increments[1], 0.15);
  // A steps base of 2: entries 0 to 2 are 0, entry 3 the fit of one extra step.
  recs[1].base_steps = 2;
  init_weighting_stuff();
  EXPECT_EQ(basic_steps(), 2);
  EXPECT_EQ(sch_fitf[2], 0);
  EXPECT_DOUBLE_EQ(sch_fitf[3], 0.25);
  // Past the table the fit goes on as the function does; below 0 it is 0.
  EXPECT_DOUBLE_EQ(search_fit_at(sch_globmaxh + 5), (sch_globmaxh + 3) / (3.0 + sch_globmaxh + 3));
  EXPECT_EQ(fit_increment_at(-4), 0);
  // Extended implied weighting with q = 0 and factor 1: one step costs 1 / (1 + k).
  xdopiwe_stat = 1;
  xdopiwe_eqsteps = 0;
  xdopiwe_user_factor = 1;
  init_weighting_stuff();
  EXPECT_DOUBLE_EQ(sch_xdopiwe_factor, 0.25);
  EXPECT_DOUBLE_EQ(xfitf[4], 2 * 0.25);
  xdopiwe_stat = 0;
  // A user function shorter than the table goes on with its last step cost
  // (its definition fills in entries 0 to userdef_fit_size).
  std::vector<double> user = {0, 1, 1.5, 1.75};
  weighting_settings.userdef_fitf = user.data();
  userdef_fit_size = 3;
  weighting_settings.userdef_weighting_func = 1;
  recs[1].base_steps = 0;
  init_weighting_stuff();
  EXPECT_DOUBLE_EQ(sch_fitf[3], 1.75);
  EXPECT_DOUBLE_EQ(sch_fitf[5], 2.25);
  EXPECT_DOUBLE_EQ(fit_increments[4], 0.25);
  weighting_settings.userdef_weighting_func = 0;
  weighting_settings.userdef_fitf = nullptr;
  // No packed weighting sets: no set fit.
  xdopiwe_numpacksets = 0;
  EXPECT_EQ(get_setscores(), 0);
}

TEST(EvaluationStamp, WrapsAtOneBillion) {
  xdopiwe_updated = 0;
  EXPECT_EQ(next_xdopiwe_stamp(), 1);
  xdopiwe_updated = 999999998;
  EXPECT_EQ(next_xdopiwe_stamp(), 999999999);
  EXPECT_EQ(next_xdopiwe_stamp(), 0);
  EXPECT_EQ(next_xdopiwe_stamp(), 1);
}

// ---- whole trees and moves on random data -------------------------------------

class SearchEngine : public TreeTest {
 protected:
  HandPacking pack;

  void SetUp() override {
    TreeTest::SetUp();
    quiet();
  }
  void TearDown() override {
    reset_data_records();
    xdopiwe_stat = 0;
    TreeTest::TearDown();
  }

  void data(int taxa, Weighting w, int scale = 1) {
    use(taxa);
    pack.make(rng, taxa, w, scale);
    pack.lay_out();
  }

  static std::string name(Weighting w) {
    const char* names[] = {"uniform", "classes", "individual", "implied", "extended"};
    return names[static_cast<int>(w)];
  }

  // The tree without the subtree of m (m's parent removed, its sister on the grandparent's branch).
  static std::vector<int> clipped(const std::vector<int>& tree, int m, const std::vector<bool>& below) {
    std::vector<int> t = tree;
    const int p = tree[m];
    int sister = -1;
    for (int v = 0; v < static_cast<int>(tree.size()); ++v)
      if (v != m && v != ntax && tree[v] == p && (v < ntax || v < tree[ntax])) sister = v;
    t[sister] = tree[p];
    t[p] = 0;
    for (int v = 0; v < static_cast<int>(tree.size()); ++v)
      if (below[v] && v != ntax) t[v] = 0;
    return t;
  }
  // The clipped tree with the subtree of m joined on the branch above d (through m's old parent p).
  static std::vector<int> moved(const std::vector<int>& cut, const std::vector<int>& tree, int m, int d,
                                const std::vector<bool>& below) {
    std::vector<int> t = cut;
    const int p = tree[m];
    for (int v = 0; v < static_cast<int>(tree.size()); ++v)
      if (below[v] && v != ntax) t[v] = tree[v];
    t[p] = cut[d];
    t[d] = p;
    t[m] = p;
    return t;
  }
  // The subtree's own steps added to the step counters (lef and rig of its
  // nodes as the whole tree's pass left them), children before parents.
  void add_subtree_steps(const std::vector<int>& tree, int v) {
    if (v < ntax) return;
    add_subtree_steps(tree, lef[v]);
    add_subtree_steps(tree, rig[v]);
    if (dopiwe) dodn_piwe(v);
    if (have_unpacked) xdodn(v);
  }
  std::vector<bool> subtree(const std::vector<int>& tree, int m) const {
    std::vector<bool> below(tree.size(), false);
    for (int v = 0; v < hinod; ++v) {
      if (v == ntax || (v < ntax && !tree[v])) continue;
      for (int x = v; x != ntax; x = tree[x])
        if (x == m) below[v] = true;
    }
    return below;
  }
};

// The search score of every tree equals the count character by character,
// under every weighting, on data of every cell group; every mode agrees.
TEST_F(SearchEngine, WholeTreeScores) {
  for (Weighting w :
       {Weighting::uniform, Weighting::classes, Weighting::individual, Weighting::implied, Weighting::extended})
    for (int rep = 0; rep < 6; ++rep) {
      SCOPED_TRACE(name(w) + " data " + std::to_string(rep));
      data(5 + pick(12), w);
      for (int k = 0; k < 8; ++k) {
        std::vector<int> tree = random_tree();
        const double want = pack.score(tree);
        const double got = schoptimize(tree.data(), 1);
        ASSERT_NEAR(got, want, 1e-9);
        ASSERT_NEAR(schoptimize(tree.data(), 3), want, 1e-9);
        ASSERT_EQ(optimize_for_limited_swapping(tree.data()), got);
      }
    }
}

// After a mode-1 pass, a mode-4 pass leaves the sets of a mode-2 pass.
TEST_F(SearchEngine, UpPassAloneAfterTheScore) {
  data(12, Weighting::uniform);
  std::vector<int> tree = random_tree();
  schoptimize(tree.data(), 2);
  const std::vector<uint32_t> full = pack.rows;
  schoptimize(tree.data(), 1);
  schoptimize(tree.data(), 4);
  for (int v = ntax; v < hinod; ++v)
    for (int r : {ROW_DOWN, ROW_FINAL, ROW_UNION, ROW_BRANCH})
      for (int i = 0; i < char_cells; ++i)
        ASSERT_EQ(pem[v].row[r][i], full[(static_cast<size_t>(v) * 5 + r) * char_cells + i]);
}

// For random trees and clips, the price of every move (bit-packed checker,
// then the unpacked checker) is the score of the tree after the move less
// the score of the clipped tree; a bound at the price admits the move, one
// below it cuts it off.
TEST_F(SearchEngine, CheckerPricesAreScoreDifferences) {
  for (Weighting w : {Weighting::uniform, Weighting::classes, Weighting::individual, Weighting::implied})
    for (int rep = 0; rep < 5; ++rep) {
      SCOPED_TRACE(name(w) + " data " + std::to_string(rep));
      data(6 + pick(10), w);
      for (int k = 0; k < 6; ++k) {
        const std::vector<int> tree = random_tree();
        // A clip whose parent is not the root.
        int m;
        do m = pick(hinod);
        while (m == ntax || tree[m] == ntax);
        const std::vector<bool> below = subtree(tree, m);
        std::vector<int> full = tree, cut = clipped(tree, m, below);
        // The clipped tree holds the rest of the tree and the subtree: the
        // whole tree's down pass gives the subtree its sets, the pass of the
        // rest its sets and counters, and the subtree's nodes add their steps
        // to the counters, as they stand after a clip.
        schoptimize(full.data(), 1);
        ASSERT_NEAR(schoptimize(cut.data(), 3), pack.score(cut), 1e-9);
        add_subtree_steps(full, m);
        const double clipped_score = pack.score(cut, &full, m);
        std::vector<int> dests;
        for (int d = 0; d < hinod; ++d)
          if (d != ntax && !below[d] && d != tree[m]) dests.push_back(d);
        std::vector<double> prices;
        for (int d : dests) {
          const uint32_t *a = pem[d].row[ROW_BRANCH], *b = pem[m].row[ROW_DOWN];
          MoveCheck c = score_checkers.set_pair(a, b, 2147483647);
          ASSERT_TRUE(c.within);
          if (have_unpacked) {
            c = score_checkers.unpacked(m, d, 0, c.cost, 2147483647);
            ASSERT_TRUE(c.within);
          }
          const double price = c.cost;
          prices.push_back(price);
          // The three-set check of the destination against itself and the
          // root's row prices the same move no higher.
          c = score_checkers.three_set(b, a, a, 2147483647);
          ASSERT_TRUE(c.within);
          if (have_unpacked) c = score_checkers.unpacked_double(m, d, d, c.cost, 2147483647);
          ASSERT_NEAR(c.cost, price, 1e-9) << "three-set check, destination " << d;
          // The bound: at the price (integer weights; with continuous
          // characters the callers add 0.999), or just above it.
          const double at = dopiwe ? price + 1e-9 : num_cont ? price + 0.999 : price;
          c = check_pair(a, b, m, d, 0, at);
          ASSERT_TRUE(c.within) << "destination " << d << " price " << price;
          ASSERT_NEAR(c.cost, price, 1e-9);
          const double under = dopiwe ? price * (1 - 1e-6) - 1e-9 : num_cont ? at - 0.001 : price - 1;
          if (price > 0) {
            ASSERT_FALSE(check_pair(a, b, m, d, 0, under).within) << "destination " << d << " price " << price;
          }
        }
        for (size_t i = 0; i < dests.size(); ++i) {
          std::vector<int> after = moved(cut, tree, m, dests[i], below);
          const double score = schoptimize(after.data(), 1);
          ASSERT_NEAR(score, pack.score(after), 1e-9);
          ASSERT_NEAR(prices[i], score - clipped_score, 1e-9) << "destination " << dests[i];
        }
      }
    }
}

// The three-set check against two nodes: its price is that of the moving
// set against the union of the two branch sets, never above either
// set-pair price alone.
TEST_F(SearchEngine, ThreeSetChecks) {
  for (Weighting w : {Weighting::uniform, Weighting::individual, Weighting::implied}) {
    data(14, w);
    const std::vector<int> tree = random_tree();
    schoptimize(const_cast<int*>(tree.data()), 3);
    for (int k = 0; k < 200; ++k) {
      const int m = pick(hinod), x = pick(hinod), y = pick(hinod);
      if (m == ntax || x == ntax || y == ntax) continue;
      auto pair_price = [&](int d) {
        return check_pair(pem[d].row[ROW_BRANCH], pem[m].row[ROW_DOWN], m, d, 0, 2147483647).cost;
      };
      const double px = pair_price(x), py = pair_price(y);
      const MoveCheck c =
          check_three(pem[m].row[ROW_DOWN], pem[x].row[ROW_BRANCH], pem[y].row[ROW_BRANCH], m, x, y, 2147483647);
      ASSERT_TRUE(c.within);
      ASSERT_LE(c.cost, std::min(px, py) + 1e-9);
    }
  }
}

// Every vector width scores the same trees the same way.
TEST_F(SearchEngine, EveryWidthScoresAlike) {
  data(20, Weighting::uniform, 8);
  const int widest = engine_vector_width();
  for (int k = 0; k < 20; ++k) {
    std::vector<int> tree = random_tree();
    std::vector<double> scores;
    std::vector<std::vector<uint32_t>> sets;
    for (int w = 0; w <= widest; ++w) {
      set_engine_vector_width(w);
      scores.push_back(schoptimize(tree.data(), 3));
      sets.push_back(pack.rows);
    }
    for (size_t w = 1; w < scores.size(); ++w) {
      ASSERT_EQ(scores[w], scores[0]);
      ASSERT_EQ(sets[w], sets[0]);
    }
  }
  set_engine_vector_width(widest);
}

// A partial tree in rebuilding: the absent internal slots end cleared.
TEST_F(SearchEngine, RebuildingClearsAbsentSlots) {
  data(10, Weighting::uniform);
  std::vector<int> tree = random_tree(60);
  std::vector<int> present;
  for (int v = 0; v < hinod; ++v)
    if (v == ntax || tree[v]) present.push_back(v);
  binmksis(tree.data());
  // Internal slots, each before its descendants (root first), absent ones after.
  const int n = binoptlist(tree.data(), htulist);
  int at = n;
  for (int v = ntax + 1; v < hinod; ++v)
    if (!tree[v]) htulist[at++] = v;
  ASSERT_EQ(at, ntax - 1);
  schoptimize_for_rebuilding(tree.data());
  for (int v = ntax + 1; v < hinod; ++v) {
    if (tree[v]) continue;
    for (int i = 0; i < char_cells; ++i) {
      ASSERT_EQ(pem[v].row[ROW_DOWN][i], 0u);
      ASSERT_EQ(pem[v].row[ROW_FINAL][i], 0u);
    }
    for (int k = 0; k < ncsan32; ++k) ASSERT_EQ(wkcostmat[v].vec[COST_DOWN][k][0], -1);
    for (int c = 0; c < num_cont; ++c) ASSERT_EQ(contmat[v].row[0][c], 0u);
  }
}

}  // namespace

namespace {

// The fit of a weighting set under a user function reads the set's own table
// at the whole part of its extra steps, kept inside the table (its entries
// run to the set's largest weighted extra steps); without a table, or
// without a user function, the set's concave fit.
TEST_F(PackedCheckers, SetFitsStayInsideTheirTables) {
  std::vector<WeightingSet> sets(2);
  std::vector<double> table = {0, 1, 1.5, 1.75};
  sets[0].total_weight = 2;
  sets[0].extra_range = 4;
  sets[0].fit_table = table.data();
  sets[1].total_weight = 2;
  xdopiwe_setlist = sets.data();
  xdopiwe_numpacksets = 2;
  weighting_settings.konk = 3;
  multik_is_on = 0;
  weighting_settings.userdef_weighting_func = 1;
  struct Case {
    double steps, fit0;
  };
  for (const Case& c : {Case{2.7, 1.5}, Case{40, 1.75}, Case{-3, 0}, Case{0, 0}}) {
    sets[0].current_steps = c.steps;
    sets[1].current_steps = 2;
    EXPECT_DOUBLE_EQ(get_setscores(), c.fit0 + 0.25 * 2) << c.steps;
    EXPECT_DOUBLE_EQ(sets[0].fit, c.fit0);
  }
  weighting_settings.userdef_weighting_func = 0;
  sets[0].current_steps = 2;
  EXPECT_DOUBLE_EQ(get_setscores(), 2 * (0.25 * 2));
  xdopiwe_numpacksets = 0;
  xdopiwe_setlist = nullptr;
}

class StepsBase : public QuietInterpreterTest {};

// The steps base of a character: 1 for additive ones, else its minimum
// steps (divided when a divisor is given; 1 for an undivided 2-bit field),
// less one for each terminal whose entry lies within the states seen in one
// terminal only; the offset keeps the largest.
TEST_F(StepsBase, LargestBaseOfTheCharacters) {
  run("piwe-; nstates 8;");
  run("xread 3 6\nA 001\nB 011\nC 112\nD 122\nE 023\nF 124\n;ccode + 2;");
  ASSERT_NE(datatag, 0u) << window.all();
  std::vector<int> rows = {0, 1, 2, 3, 4, 5};
  backfrompack = rows.data();
  packing_state.ntax = 6;
  struct Case {
    int character, group;
    uint32_t uninf;
    int divisor, base;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 1},        // 2-bit field, no divisor: 1
      {1, 1, 0, 0, 2},        // three states, minimum 2
      {1, 1, 1u << 3, 0, 2},  // no terminal holds only state 3
      {1, 1, 0, 2, 1},        // divided by 2
      {2, 1, 0, 0, 1},        // additive: 1
      {1, 1, 1u << 0, 0, 1},  // state 0 seen in A only: one less
  };
  for (const Case& c : cases) {
    init_bassteps();
    check_bassteps_against(c.character, c.group, c.uninf, c.divisor);
    EXPECT_EQ(basic_steps(), c.base) << "character " << c.character << " group " << c.group;
  }
  // The offset keeps the largest base.
  init_bassteps();
  check_bassteps_against(1, 1, 0, 0);
  check_bassteps_against(0, 0, 0, 0);
  EXPECT_EQ(basic_steps(), 2);
  backfrompack = nullptr;
}

}  // namespace
