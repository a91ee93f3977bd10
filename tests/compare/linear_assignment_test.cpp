// The linear assignment solver against the cheapest of all permutations
// (random costs, many ties, large costs where the row reduction treats
// close values as equal), with the dual prices checked for optimality, and
// the small cases whose assignments and prices are known by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "compare/compare.h"
#include "tests/support/test_session.h"

namespace {

using Costs = std::vector<std::vector<long long>>;

struct Solution {
  long long total;
  std::vector<int> rowcol, colrow;
  std::vector<long long> u, v;
};

Solution solve(Costs c) {
  const int n = static_cast<int>(c.size());
  std::vector<long long*> rows;
  for (auto& row : c) rows.push_back(row.data());
  Solution s;
  s.rowcol.assign(n, -2);
  s.colrow.assign(n, -2);
  s.u.assign(n, 0);
  s.v.assign(n, 0);
  s.total = lap(n, rows.data(), s.rowcol.data(), s.colrow.data(), s.u.data(), s.v.data());
  return s;
}

long long cheapest(const Costs& c) {
  std::vector<int> p(c.size());
  std::iota(p.begin(), p.end(), 0);
  long long best = -1;
  do {
    long long s = 0;
    for (size_t i = 0; i < c.size(); ++i) s += c[i][p[i]];
    if (best < 0 || s < best) best = s;
  } while (std::next_permutation(p.begin(), p.end()));
  return best;
}

class Assignment : public InterpreterTest {};

TEST_F(Assignment, AgreesWithEveryPermutationTried) {
  std::mt19937 rng(3);
  // Value ranges: wide, few values (many ties), large costs, all equal,
  // and one row far above the others (its reduced costs above 2^22).
  const long long ranges[][2] = {{0, 1000}, {0, 3}, {5000000, 5000020}, {0, 0}, {0, 20}};
  for (int round = 0; round < 175; ++round) {
    const int n = 1 + round % 7;
    const int kind = round / 7 % 5;
    std::uniform_int_distribution<long long> value(ranges[kind][0], ranges[kind][1]);
    Costs c(n, std::vector<long long>(n));
    for (auto& row : c)
      for (long long& x : row) x = value(rng);
    if (kind == 4)
      for (long long& x : c[0]) x += 10000000;
    const Solution s = solve(c);
    // Above 2^22 the row reduction takes reduced costs within 8 of each
    // other as equal, which may cost up to 8 per row.
    const long long slack = kind == 4 ? 8 * n : 0;
    EXPECT_GE(s.total, cheapest(c)) << "round " << round;
    EXPECT_LE(s.total, cheapest(c) + slack) << "round " << round;
    long long sum = 0;
    for (int i = 0; i < n; ++i) {
      ASSERT_GE(s.rowcol[i], 0);
      ASSERT_LT(s.rowcol[i], n);
      EXPECT_EQ(s.colrow[s.rowcol[i]], i);
      sum += c[i][s.rowcol[i]];
      EXPECT_EQ(s.u[i], c[i][s.rowcol[i]] - s.v[s.rowcol[i]]);
    }
    EXPECT_EQ(sum, s.total);
    // Optimal prices: no reduced cost is negative (n = 1 has prices near 2^55).
    if (n > 1) {
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) EXPECT_GE(c[i][j] - s.u[i] - s.v[j], -slack / n) << "round " << round;
    }
  }
}

TEST_F(Assignment, SmallCasesKnownByHand) {
  Solution s = solve({{7}});
  EXPECT_EQ(s.total, 7);
  EXPECT_EQ(s.rowcol[0], 0);
  EXPECT_EQ(s.v[0], 7 - 36028797018963967LL);
  EXPECT_EQ(s.u[0], 36028797018963967LL);
  s = solve({{4, 1, 3}, {2, 0, 5}, {3, 2, 2}});
  EXPECT_EQ(s.total, 5);
  EXPECT_EQ(s.rowcol, (std::vector<int>{1, 0, 2}));
  s = solve({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}});
  EXPECT_EQ(s.total, 15);
  EXPECT_EQ(s.rowcol, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(s.v, (std::vector<long long>{5, 5, 5}));
  EXPECT_EQ(s.u, (std::vector<long long>{0, 0, 0}));
  EXPECT_EQ(solve({}).total, 0);
}

TEST_F(Assignment, CloseLargeValuesCountAsEqual) {
  EXPECT_TRUE(nontrivially_less_than(4194304, 4194305));
  EXPECT_FALSE(nontrivially_less_than(4194305, 4194313));
  EXPECT_TRUE(nontrivially_less_than(4194305, 4194314));
  EXPECT_FALSE(nontrivially_less_than(3, 3));
}

}  // namespace
