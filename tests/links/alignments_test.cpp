// Sets of ambiguous homology and serial homologs: the least cost of the
// alignments of random small sets against a brute force over every
// alignment, a set that admits no alignment, what a refused definition
// leaves, and the automatic limit of serial homologs without weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "optim/optim.h"
#include "tests/support/test_session.h"

namespace {

// A random set: parts per level, part size, homology masks, origination
// costs, and rows of cells ('0'-'2' or '?') where the outgroup (taxon 0)
// is scored in every base part and every other taxon in one level only.
struct RandomSet {
  int kind = 1;
  int size = 1;
  std::vector<int> parts;                           // per level
  std::vector<std::vector<uint32_t>> masks;         // per level from 1, per part
  std::vector<int> base_cost;                       // per base part
  std::vector<std::vector<std::vector<int>>> cost;  // per level, part, base part (-1 none)
  std::vector<std::string> rows;

  int first_char(int level, int part) const {
    int c = 0;
    for (int l = 0; l < level; ++l) c += parts[static_cast<size_t>(l)] * size;
    return c + part * size;
  }
  int chars() const { return first_char(static_cast<int>(parts.size()), 0); }

  std::string definition() const {
    std::string text = "xlinks == ";
    if (kind == 0) text += "> ";
    for (size_t l = 0; l < parts.size(); ++l) {
      if (l) text += "= ";
      for (int p = 0; p < parts[l]; ++p) {
        if (p) text += "/ ";
        if (l == 0) {
          text += "[" + std::to_string(base_cost[static_cast<size_t>(p)]) + "] ";
        } else {
          std::string pairs;
          for (int b = 0; b < parts[0]; ++b)
            if (cost[l][static_cast<size_t>(p)][static_cast<size_t>(b)] >= 0)
              pairs += std::to_string(cost[l][static_cast<size_t>(p)][static_cast<size_t>(b)]) + ":" +
                       std::to_string(b) + " ";
          if (!pairs.empty()) text += "[" + pairs + "] ";
        }
        for (int k = 0; k < size; ++k) text += std::to_string(first_char(static_cast<int>(l), p) + k) + " ";
        if (l) {
          std::string banned;
          for (int b = 0; b < parts[0]; ++b)
            if (!((masks[l][static_cast<size_t>(p)] >> b) & 1u)) banned += std::to_string(b) + " ";
          if (!banned.empty()) text += "! " + banned;
        }
      }
    }
    return text + ";";
  }
};

RandomSet random_set(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (;;) {
    RandomSet s;
    s.kind = pick(0, 1);
    s.size = pick(1, 2);
    const int bases = pick(2, 4);
    s.parts = {bases};
    const int levels = pick(2, 3);
    for (int l = 1; l < levels; ++l) {
      const int most = std::min(s.parts.back(), s.kind == 0 ? bases - 1 : bases);
      s.parts.push_back(pick(1, most));
    }
    s.base_cost.resize(static_cast<size_t>(bases));
    for (int& c : s.base_cost) c = pick(1, 4);
    const int cheapest = *std::min_element(s.base_cost.begin(), s.base_cost.end());
    s.masks.resize(static_cast<size_t>(levels));
    s.cost.resize(static_cast<size_t>(levels));
    uint32_t covered = 0;
    for (int l = 1; l < levels; ++l)
      for (int p = 0; p < s.parts[static_cast<size_t>(l)]; ++p) {
        uint32_t mask = (1u << bases) - 1;
        for (int b = 0; b < bases; ++b)
          if (pick(0, 3) == 0 && std::popcount(mask) > 2) mask &= ~(1u << b);
        s.masks[static_cast<size_t>(l)].push_back(mask);
        covered |= mask;
        std::vector<int> costs(static_cast<size_t>(bases), -1);
        for (int b = 0; b < bases; ++b)
          if (pick(0, 2) == 0) costs[static_cast<size_t>(b)] = pick(0, cheapest);
        s.cost[static_cast<size_t>(l)].push_back(costs);
      }
    if (covered != (1u << bases) - 1) continue;
    const int taxa = 6;
    for (int t = 0; t < taxa; ++t) {
      std::string row(static_cast<size_t>(s.chars()), '?');
      const int level = t == 0 ? 0 : pick(0, levels - 1);
      // Taxa of higher levels may have their base cells inapplicable.
      if (level > 0 && pick(0, 1)) std::fill(row.begin(), row.begin() + s.first_char(1, 0), '-');
      for (int p = 0; p < s.parts[static_cast<size_t>(level)]; ++p) {
        if (t && pick(0, 4) == 0) continue;
        for (int k = 0; k < s.size; ++k)
          row[static_cast<size_t>(s.first_char(level, p) + k)] = static_cast<char>('0' + pick(0, 2));
      }
      s.rows.push_back(row);
    }
    return s;
  }
}

bool has_state(char cell) { return cell != '?' && cell != '-'; }

// The least character steps plus the least origination costs over every
// alignment, worked out from the rows; 0 when there is no alignment.
int brute_minimum(const RandomSet& s) {
  const int levels = static_cast<int>(s.parts.size()), bases = s.parts[0];
  std::vector<std::vector<int>> frame(static_cast<size_t>(levels), std::vector<int>(static_cast<size_t>(bases), -1));
  long long best_chars = LLONG_MAX, best_origins = LLONG_MAX;
  auto evaluate = [&] {
    std::vector<std::string> rows = s.rows;
    for (std::string& row : rows)
      for (int b = 0; b < bases; ++b) {
        bool own = false;
        for (int k = 0; k < s.size; ++k) own = own || has_state(row[static_cast<size_t>(s.first_char(0, b) + k)]);
        if (own) continue;
        for (int l = 1; l < levels; ++l) {
          const int p = frame[static_cast<size_t>(l)][static_cast<size_t>(b)];
          if (p < 0) continue;
          bool some = false;
          for (int k = 0; k < s.size; ++k) some = some || has_state(row[static_cast<size_t>(s.first_char(l, p) + k)]);
          if (!some) continue;
          for (int k = 0; k < s.size; ++k)
            row[static_cast<size_t>(s.first_char(0, b) + k)] = row[static_cast<size_t>(s.first_char(l, p) + k)];
          break;
        }
      }
    long long steps = 0;
    for (int c = 0; c < bases * s.size; ++c) {
      std::set<char> states;
      for (const std::string& row : rows)
        if (has_state(row[static_cast<size_t>(c)])) states.insert(row[static_cast<size_t>(c)]);
      if (!states.empty()) steps += static_cast<long long>(states.size()) - 1;
    }
    // Each base part pays once: the least cost of the parts standing for it
    // at the levels, or its own cost at a level where none does.
    long long origins = 0;
    for (int b = 0; b < bases; ++b) {
      long long least = LLONG_MAX;
      for (int l = 1; l < levels; ++l) {
        const int p = frame[static_cast<size_t>(l)][static_cast<size_t>(b)];
        const int c = p >= 0 ? s.cost[static_cast<size_t>(l)][static_cast<size_t>(p)][static_cast<size_t>(b)]
                             : s.base_cost[static_cast<size_t>(b)];
        least = std::min<long long>(least, c < 0 ? 1 : c);
      }
      origins += least;
    }
    best_chars = std::min(best_chars, steps);
    best_origins = std::min(best_origins, origins);
  };
  // Every way of giving each part of each level its own base part.
  auto fill = [&](auto&& self, int level, int part) -> void {
    if (level == levels) return evaluate();
    if (part == s.parts[static_cast<size_t>(level)]) return self(self, level + 1, 0);
    for (int b = 0; b < bases; ++b) {
      std::vector<int>& f = frame[static_cast<size_t>(level)];
      if (f[static_cast<size_t>(b)] >= 0 ||
          !((s.masks[static_cast<size_t>(level)][static_cast<size_t>(part)] >> b) & 1u))
        continue;
      f[static_cast<size_t>(b)] = part;
      // Non-invertible sets keep the parts in the order of the base parts.
      bool ordered = true;
      if (s.kind == 0) {
        int last = -1;
        for (int e = 0; e < bases; ++e)
          if (f[static_cast<size_t>(e)] >= 0) {
            if (f[static_cast<size_t>(e)] < last) ordered = false;
            last = f[static_cast<size_t>(e)];
          }
      }
      if (ordered) self(self, level, part + 1);
      f[static_cast<size_t>(b)] = -1;
    }
  };
  fill(fill, 1, 0);
  if (best_chars == LLONG_MAX) return 0;
  return static_cast<int>(best_chars + best_origins);
}

std::string xread_text(const std::vector<std::string>& rows) {
  std::string text = "xread " + std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + " ";
  for (size_t t = 0; t < rows.size(); ++t) text += "T" + std::to_string(t) + " " + rows[t] + " ";
  return text + ";";
}

class AlignmentMinimum : public QuietInterpreterTest {};

TEST_F(AlignmentMinimum, EqualsTheBestOfEveryAlignment) {
  std::mt19937 rng(2046);
  for (int round = 0; round < 60; ++round) {
    const RandomSet s = random_set(rng);
    run("xwipe; xlinks=4+; " + xread_text(s.rows));
    const std::vector<std::string> lines = run(s.definition());
    ASSERT_NE(giveme_ambaln_set(0), nullptr);
    const std::string context = s.definition() + "\n" + xread_text(s.rows);
    ASSERT_EQ(giveme_ambaln_set(0)->levels, static_cast<int>(s.parts.size())) << context;
    // Cells "-" hold inapplicable (the reader may keep them as missing).
    for (int t = 0; t < nt; ++t)
      for (int c = 0; c < nc; ++c)
        if (s.rows[static_cast<size_t>(t)][static_cast<size_t>(c)] == '-')
          set_matrix_cell(t, c, static_cast<uint32_t>(INAPPSET));
    EXPECT_EQ(aln_minimum_of_set(*giveme_ambaln_set(0)), brute_minimum(s)) << context;
    // The cells are as they were (what received data has its own entry again).
    for (int t = 0; t < nt; ++t)
      for (int c = 0; c < nc; ++c)
        if (s.rows[static_cast<size_t>(t)][static_cast<size_t>(c)] == '?')
          EXPECT_EQ(matrix_cell(t, c), MISSING) << context;
        else if (s.rows[static_cast<size_t>(t)][static_cast<size_t>(c)] == '-')
          EXPECT_EQ(matrix_cell(t, c), static_cast<uint32_t>(INAPPSET)) << context;
        else
          EXPECT_EQ(matrix_cell(t, c), 1u << (s.rows[static_cast<size_t>(t)][static_cast<size_t>(c)] - '0')) << context;
  }
}

TEST_F(AlignmentMinimum, NoAlignmentAndTaxaScoredTwice) {
  // Ordered parts: the first may go to base part 1 or 2, the second to 0
  // or 1, and none lies before the other.
  run("xwipe; xlinks=3+; xread 5 4 A 000?? B 111?? C ???01 D ???10 ;");
  run("xlinks == > 0 / 1 / 2 = 3 ! 0 / 4 ! 2 ;");
  EXPECT_EQ(aln_minimum_of_set(*giveme_ambaln_set(0)), 0);
  // Scored in a base part and at the same position of level 1.
  run("xwipe; xlinks=3+; xread 3 4 A 00? B 11? C 0?1 D ??0 ;");
  run("xlinks == 0 / 1 = 2 ;");
  EXPECT_EQ(aln_minimum_of_set(*giveme_ambaln_set(0)), 0);
}

class AmbalnDefinitions : public QuietInterpreterTest {};

TEST_F(AmbalnDefinitions, RefusedDefinitionsLeaveNoTrace) {
  run("xwipe; xlinks=3+; xread 6 4 A 00???? B 11???? C ??01?? D ????10 ;");
  for (const char* refused : {"xlinks == 0 1 / 2 3 ;", "xlinks == 0 / 2 = 3 4 ;", "xlinks == 0 / 2 = 3 ! 1 ;"})
    EXPECT_NE(run(refused), std::vector<std::string>{}) << refused;
  EXPECT_EQ(error_of([] { giveme_ambaln_set(0); }).rfind("No set 0 of ambiguous homology", 0), 0u);
  run("xlinks == 0 / 2 = 3 ;");
  const AmbalnSet* s = giveme_ambaln_set(0);
  EXPECT_EQ(s->name, "ALSET0");
  EXPECT_EQ(s->chars[0], (std::vector<int>{0, 2}));
  EXPECT_EQ(s->part_names[1][0], "C0");
  // The refused ones were not counted in the default names.
  run("xlinks == (limbs) 1 / 4 = 5 ;");
  EXPECT_EQ(giveme_ambaln_set(1)->part_names[0][1], "B1");
}

class SerialLimits : public QuietInterpreterTest {};

TEST_F(SerialLimits, WeightlessMembersStopTheAutomaticLimit) {
  for (const char* kind : {"ccode + .;", "ccode - .;"}) {
    run(std::string("xwipe; xlinks=3; xread 3 4 A 000 B 000 C 111 D 112 ;") + kind + "xlinks * 0 1 2 ;");
    const LinkRecord& r = LinkList[0].records[0];
    ASSERT_EQ(r.kind, 8u);
    for (int c = 0; c < 3; ++c) charcodes[c].weight = 0;
    // Additive members without weight keep the limit; non-additive ones
    // have no variable member and give the first member's weight.
    EXPECT_EQ(find_max_serial_penalty(r), kind[6] == '+' ? -1 : 0) << kind;
    for (int c = 0; c < 3; ++c) charcodes[c].weight = 10;
    EXPECT_LT(find_max_serial_penalty(r), -2) << kind;
  }
}

TEST_F(SerialLimits, ResampledMembersShareOneWeight) {
  run("xwipe; xlinks=3; xread 4 4 A 0000 B 0000 C 1111 D 1112 ; xlinks * 0 2 3 ;");
  for (int round = 0; round < 20; ++round) {
    for (int c = 0; c < 4; ++c) charcodes[c].weight = 1 + c;
    optim_kind(CharKind::links).even_serial_weights();
    const int w = charcodes[0].weight;
    EXPECT_TRUE(w == 1 || w == 3 || w == 4);
    EXPECT_EQ(charcodes[2].weight, w);
    EXPECT_EQ(charcodes[3].weight, w);
    EXPECT_EQ(charcodes[1].weight, 2);
  }
}

}  // namespace
