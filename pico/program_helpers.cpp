// The program's small numeric and text tools for C scripts: angles, the
// statistics of an array, an index sort, interpolation in a fit table, bit
// counts, the number of trees, substring search, string similarity and the
// edit cost of two taxa's sequences, state-set differences, a random
// permutation from the macro seed and multidimensional scaling. Where the
// program has the tool, scripts use that one, so that scripts and commands
// give the same numbers.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/numerics/numerics.h"
#include "optim/optim.h"
#include "pico/pico.h"
#include "pico/program_library.h"

namespace pico {

namespace {

constexpr double PI = 3.141592653589793;
constexpr int MAX_STRINGSIM = 1024;  // longest text stringsim compares (exclusive)

// n doubles of a script array, the whole range checked.
std::vector<double> read_doubles(Interp& pc, Parser& p, Addr from, size_t n) {
  if (n == 0) return {};
  if (from == 0) library_fail(p, "NULL pointer given for a list");
  // The script's block is checked before anything is sized by its count.
  const void* block = pc.mem(p, from, n * 8);
  std::vector<double> v(n);
  std::memcpy(v.data(), block, n * 8);
  return v;
}

// The address held in slot i of a script array of pointers.
Addr pointer_at(Interp& pc, Parser& p, Addr base, size_t i) {
  if (base == 0) library_fail(p, "NULL pointer given for a list");
  Addr a = 0;
  std::memcpy(&a, pc.mem(p, base + i * 8, 8), 8);
  return a;
}

// An array and a count: the count of values to read (at least one, values[0]
// standing for an empty array in minval and maxval).
struct ValuesArg {
  std::vector<double> v;
  int n;
};
ValuesArg values_arg(Interp& pc, Parser& p, std::vector<Value>& a, size_t least) {
  const int n = num_arg(p, a[1]);
  const size_t count = std::max<size_t>(static_cast<size_t>(std::max(n, 0)), least);
  return {read_doubles(pc, p, addr_arg(p, a[0]), count), n};
}

double sum_of(const ValuesArg& x) {
  double s = 0;
  for (int i = 0; i < x.n; ++i) s += x.v[static_cast<size_t>(i)];
  return s;
}

}  // namespace

Value DegtoRadFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return double_value(pc, to_double(p, a[0]) * PI / 180);
}
Value RadtoDegFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return double_value(pc, to_double(p, a[0]) * 180 / PI);
}

Value MinValFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const ValuesArg x = values_arg(pc, p, a, 1);
  return double_value(pc, *std::min_element(x.v.begin(), x.v.end()));
}
Value MaxValFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const ValuesArg x = values_arg(pc, p, a, 1);
  return double_value(pc, *std::max_element(x.v.begin(), x.v.end()));
}
Value SumValFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return double_value(pc, sum_of(values_arg(pc, p, a, 0)));
}
Value MeanValFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const ValuesArg x = values_arg(pc, p, a, 0);
  return double_value(pc, sum_of(x) / x.n);
}

Value StdDevFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const ValuesArg x = values_arg(pc, p, a, 0);
  // No values have no deviation; one value gives 0 / 0.
  if (x.n < 1) return double_value(pc, std::nan(""));
  const double mean = sum_of(x) / x.n;
  double squares = 0;
  for (int i = 0; i < x.n; ++i) squares += (x.v[static_cast<size_t>(i)] - mean) * (x.v[static_cast<size_t>(i)] - mean);
  return double_value(pc, std::sqrt(squares / (x.n - 1)));
}

Value SortListFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int n = num_arg(p, a[2]);
  if (n < 0) library_fail(p, "number of values can't be negative!");
  pico_parse_state = &p;
  const std::vector<double> values = read_doubles(pc, p, addr_arg(p, a[1]), static_cast<size_t>(n));
  std::vector<int> order(static_cast<size_t>(n));
  if (n) mysorter(values.data(), order.data(), n);
  write_ints(pc, p, addr_arg(p, a[0]), order.data(), order.size());
  return void_value(pc);
}

Value IntpolFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const double x = to_double(p, a[1]);
  // The table holds the values at 0, 1, 2 ... and must reach past the point;
  // below -1 there is no table to read and the answer is 0.
  if (std::isnan(x) || x >= INT_MAX / 2) library_fail(p, fmt("cannot interpolate at %g", x));
  if (x <= -2) return double_value(pc, 0);
  const int n = static_cast<int>(std::ceil(x)) + 2;
  const std::vector<double> table = read_doubles(pc, p, addr_arg(p, a[0]), static_cast<size_t>(n));
  return double_value(pc, interpolate_fit(table.data(), n, x));
}

Value NumbitsFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  pico_parse_state = &p;
  return int_value(pc, fmems(static_cast<uint32_t>(num_arg(p, a[0]))));
}

Value NumcladsFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int n = num_arg(p, a[0]);
  if (n > 150) library_fail(p, "Cannot calculate number of cladograms for more than 150 taxa!");
  double count = 1;
  for (int k = 3; k <= 2 * n - 5; k += 2) count *= k;
  return double_value(pc, count);
}

Value IsinstringFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::string text = text_arg(pc, p, a[0]), part = text_arg(pc, p, a[1]);
  if (part.empty()) return int_value(pc, 0);
  const size_t at = text.find(part);
  return int_value(pc, at == std::string::npos ? 0 : static_cast<int64_t>(at + part.size()));
}

Value StringsimFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  pico_parse_state = &p;
  const std::string x = text_arg(pc, p, a[0]), y = text_arg(pc, p, a[1]);
  if (x.size() >= MAX_STRINGSIM || y.size() >= MAX_STRINGSIM)
    library_fail(p, fmt("String too long (max. %i)", MAX_STRINGSIM));
  // An empty text is like nothing else; two empty texts are equal.
  if (x.empty() || y.empty()) return double_value(pc, x.empty() && y.empty() ? 1 : 0);
  alloc_needwunsch_mem(static_cast<int>(x.size()), static_cast<int>(y.size()));
  const double similarity = needwunsch_cmp(x.c_str(), y.c_str(), nullptr, nullptr, 0);
  free_needwunsch_mem();
  return double_value(pc, similarity);
}

Value EditcostFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  CheckDataLoaded(p);
  const std::vector<int> more = CatchArgs(p, a, 2);
  if (more.size() > 4) library_fail(p, "too many arguments");
  const int t1 = num_arg(p, a[0]), t2 = num_arg(p, a[1]);
  CheckTaxNum(t1, p);
  CheckTaxNum(t2, p);
  // Substitution, gap opening, gap extension (1 each) and gaps only (0).
  int costs[4] = {1, 1, 1, 0};
  for (size_t i = 0; i < more.size(); ++i) costs[i] = more[i];
  pico_parse_state = &p;
  return double_value(pc, needwunsch_edit_cost(t1, t2, costs[3], costs[0], costs[1], costs[2]));
}

Value StatediffFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> more = CatchArgs(p, a, 2);
  if (more.size() > 1) library_fail(p, "too many arguments");
  const int s1 = num_arg(p, a[0]), s2 = num_arg(p, a[1]);
  if (s1 < 1 || s2 < 1) library_fail(p, "state-sets must be greater than 0 (i.e. non-empty sets)");
  if (!more.empty() && more[0] != 0 && more[0] != 1)
    library_fail(p, "expected 0 (=nonadditive) or 1 (=additive comparison)");
  const uint64_t x = static_cast<uint64_t>(s1), y = static_cast<uint64_t>(s2);
  if (x & y) return int_value(pc, 0);
  if (more.empty() || more[0] == 0) return int_value(pc, 1);
  // The smaller set moves up a state at a time until it meets the other; its
  // highest state reaches the other's highest at the latest.
  const uint64_t small = std::min(x, y), large = std::max(x, y);
  int shifts = 1;
  while (!((small << shifts) & large)) ++shifts;
  return int_value(pc, shifts);
}

Value RandomListFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> more = CatchArgs(p, a, 2);
  if (more.size() > 1) library_fail(p, "too many arguments");
  const int n = num_arg(p, a[1]);
  if (n < 0) library_fail(p, "number of values can't be negative!");
  pico_parse_state = &p;
  const int first = more.empty() ? -1 : more[0];
  if (first >= n) library_fail(p, fmt("value to place first must be below %i", n));
  const Addr save = addr_arg(p, a[0]);
  // The script's values are read (and the array checked) before anything is drawn.
  const std::vector<int> old = read_ints(pc, p, save, static_cast<size_t>(n));
  std::vector<int> order(static_cast<size_t>(n));
  if (n) {
    // The permutation follows the macro seed: the program's seed is drawn from it for this list.
    const Keep<int> seed = keep_ranseed(macro_hooks.random_draw());
    randomlist(n, order.data(), std::max(first, -1), nullptr);
  }
  if (!more.empty() && more[0] < 0) {
    // A negative value shuffles the script's own values.
    std::vector<int> shuffled(order.size());
    for (size_t i = 0; i < order.size(); ++i) shuffled[i] = old[static_cast<size_t>(order[i])];
    order = shuffled;
  }
  write_ints(pc, p, save, order.data(), order.size());
  return void_value(pc);
}

Value MDScalingFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  pico_parse_state = &p;
  const Addr coords = addr_arg(p, a[0]), dists = addr_arg(p, a[2]), weights = addr_arg(p, a[4]);
  const int dims = num_arg(p, a[1]), n = num_arg(p, a[3]), wtdims = num_arg(p, a[5]);
  if (!weights && wtdims != 0) library_fail(p, "\n    If weights is NULL, you must specify\n    0 as last argument");
  if (weights && wtdims != 1 && wtdims != 2)
    library_fail(p, "\n    If using weights, you must specify\n    either 1 (single array) or 2 (double array)");
  // The scaling needs more elements than dimensions, and at least one dimension.
  if (dims < 1 || n <= dims) library_fail(p, fmt("cannot scale %i elements in %i dimensions", n, dims));
  const size_t un = static_cast<size_t>(n), ud = static_cast<size_t>(dims);
  // Both arrays of rows must hold n pointers before anything is sized by n.
  pointer_at(pc, p, dists, un - 1);
  pointer_at(pc, p, coords, un - 1);
  std::vector<std::vector<double>> d(un);
  for (size_t i = 0; i < un; ++i) d[i] = read_doubles(pc, p, pointer_at(pc, p, dists, i), un);
  std::vector<Addr> rows(un);
  for (size_t i = 0; i < un; ++i) {
    rows[i] = pointer_at(pc, p, coords, i);
    if (!rows[i]) library_fail(p, "NULL pointer given for a list");
    pc.mem(p, rows[i], ud * 8, true);  // every row can take its coordinates
  }
  std::vector<std::vector<double>> w;
  if (wtdims == 1) {
    const std::vector<double> single = read_doubles(pc, p, weights, un);
    w.assign(un, std::vector<double>(un));
    for (size_t j = 0; j < un; ++j)
      for (size_t k = 0; k < un; ++k) w[j][k] = std::max(single[j], single[k]);
  } else if (wtdims == 2) {
    std::vector<Addr> wrows(un);
    for (size_t i = 0; i < un; ++i) {
      wrows[i] = pointer_at(pc, p, weights, i);
      w.push_back(read_doubles(pc, p, wrows[i], un));
    }
    for (const auto& row : w)
      if (std::any_of(row.begin(), row.end(), [](double v) { return v < 0; }))
        library_fail(p, "User weights can't be negative!");
    // The script's matrix is made symmetric, each pair taking the larger weight.
    for (size_t j = 0; j < un; ++j)
      for (size_t k = j + 1; k < un; ++k) w[j][k] = w[k][j] = std::max(w[j][k], w[k][j]);
    for (size_t i = 0; i < un; ++i) std::memcpy(pc.mem(p, wrows[i], un * 8, true), w[i].data(), un * 8);
  }
  std::vector<const double*> dp(un), wp(un);
  for (size_t i = 0; i < un; ++i) dp[i] = d[i].data();
  for (size_t i = 0; i < w.size(); ++i) wp[i] = w[i].data();
  std::vector<std::vector<double>> x(ud, std::vector<double>(un));
  std::vector<double*> xp(ud);
  for (size_t k = 0; k < ud; ++k) xp[k] = x[k].data();
  const double r = MD_Scaling(dp.data(), n, xp.data(), dims, w.empty() ? nullptr : wp.data());
  for (size_t i = 0; i < un; ++i) {
    std::vector<double> point(ud);
    for (size_t k = 0; k < ud; ++k) point[k] = x[k][i];
    write_doubles(pc, p, rows[i], point.data(), ud);
  }
  return double_value(pc, r);
}

}  // namespace pico
