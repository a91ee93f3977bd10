// The expressions of numbers, strings, statistics and the system: random
// numbers and random or sorted lists, combinations, differences of state
// sets, statistics over arrays (extremes, mean, sum, standard deviation,
// interpolation, Spearman's rank correlation with its permutation test),
// matrix exponentials of arrays, the similarity of words, the last
// regression, questions to the user and facts about the running system.
// The simplest ones of the family (neper, log, power, lenstring, ...) are
// answered by the evaluator's own table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "landmarks/landmarks.h"
#include "lik/lik.h"
#include "lik/numerics/numerics.h"
#include "macro/expression_families.h"
#include "macro/macro_state.h"
#include "optim/optim.h"
#include "output/output.h"

int macrand() {
  uint32_t& seed = macro_control.seed;
  seed = seed * 1103515245u + 12345u;
  return static_cast<int>((seed >> 16) & 32767);
}

long macrandinterval(unsigned long n) {
  if (n <= 32766) return n ? static_cast<long>(macrand() % n) : 0;
  // Blocks of at most 16383 values: first the block, then the place in it.
  const unsigned long k = (n + 16382) / 16383, b = n / k, r = n - k * b;
  const auto draw = [](unsigned long m) { return static_cast<unsigned long>(macrand()) % m; };
  if (r == 0) {
    const unsigned long e = draw(k);
    return static_cast<long>(b * e + draw(b));
  }
  if (r < (b >> 1)) {
    const unsigned long e = draw(k);
    return static_cast<long>(e < k - 1 ? b * e + draw(b) : b * e + draw(b + r));
  }
  const unsigned long e = draw(k + 1);
  return static_cast<long>(e < k ? b * e + draw(b) : b * k + draw(r));
}

namespace {

// The question of getresponse goes into a scratch buffer of 10000 characters.
constexpr size_t MAX_QUESTION = 9999;
// The starting points of the running minimum and maximum.
constexpr double FAR_ABOVE = 1e201;
// Flags of the window's question box: yes, no and cancel, titled "Please answer...".
constexpr int YES_NO_CANCEL = 0x10 | 0x20;

// A variable given by name (its cell) or by number (relative to the variable
// base of the input level): its cell, which must exist.
int variable_cell() {
  bool by_name;
  const double number = number_or_name(&by_name);
  if (number != std::trunc(number) && !macro_numbers.didparents) errmsg("Expected integral number");
  if (!(std::fabs(number) < 2147483648.0)) errmsg("Value out of range for an integer:", fmt("%g", number));
  const long long cell = static_cast<long long>(number) + (by_name ? 0 : addatvar);
  if (cell < 0 || cell >= Maxvars) errmsg("No variable", cell, "(only", Maxvars, "variables in use)");
  return static_cast<int>(cell);
}

// The name of a cell in messages: " (name)" when it has one.
std::string name_part(int cell) {
  const char* name = macro_vars.usvarname[cell];
  return name ? fmt("(%s) ", name) : std::string();
}

// The first n values from cell on, as doubles (the caller made sure they are cells).
std::vector<double> values_from(int cell, int n) {
  std::vector<double> v(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) v[i] = cell_value(cell + i);
  return v;
}

// n cells from V on must exist.
void check_values_of(int v, int n) {
  if (n < 0 || static_cast<long long>(v) + n >= Maxvars) errmsg("Variable", v, "can have only", Maxvars - v, "values");
}

// The sample standard deviation: the root of the sum of squared deviations over n - 1.
double do_stddev(const double* v, int n) {
  double mean = 0;
  for (int i = 0; i < n; ++i) mean += v[i];
  mean /= n;
  double squares = 0;
  for (int i = 0; i < n; ++i) squares += (v[i] - mean) * (v[i] - mean);
  return std::sqrt(squares / (n - 1));
}

// Dense ranks of the values: 0 for the smallest, equal values sharing a
// rank and the next different value taking the next one.
std::vector<double> dense_ranks(const std::vector<double>& values) {
  const int n = static_cast<int>(values.size());
  std::vector<int> order(values.size());
  mysorter(values.data(), order.data(), n);
  std::vector<double> rank(values.size());
  int r = 0;
  for (int i = 0; i < n; ++i) {
    if (i && values[order[i]] != values[order[i - 1]]) ++r;
    rank[order[i]] = r;
  }
  return rank;
}

double mean_of(const std::vector<double>& v) {
  double s = 0;
  for (const double x : v) s += x;
  return s / static_cast<double>(v.size());
}

// ---------------------------------------------------------------------------
// Random numbers and lists
// ---------------------------------------------------------------------------

double getrandom(const std::string&) {
  const int a = braknu();
  const int b = imacnu();
  matchbra();
  if (a < 0 || b < 0) errmsg("Give number");
  const int low = std::min(a, b), high = std::max(a, b);
  return low + static_cast<double>(macrandinterval(static_cast<unsigned long>(high - low) + 1));
}

double randomlist_value(const std::string&) {
  const int x = braknu();
  int first = -1;
  if (peep() != ']') {
    const double y = macnu();
    first = std::isfinite(y) && std::fabs(y) < 2147483648.0 ? static_cast<int>(y) : -1;
  }
  matchbra();
  if (x < 0) errmsg("Give number");
  // The target is checked before the list is drawn: a list it cannot hold is never made.
  isit_array(x, "Randomlist");
  ArenaMark scratch;
  int* list = scratch.take<int>(x);
  {
    // The permutation follows the macro seed: the program's seed is drawn from it for this list.
    const Keep<int> seed = keep_ranseed(macrand());
    randomlist(x, list, first, nullptr);
  }
  MacroListTarget& l = macro_list;
  l.listsize = x;
  for (int i = 0; i < x; ++i) set_cell_value(l.shifted_liststart + i, list[i]);
  return cell_value(l.liststart);
}

double sortlist(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  const int v = variable_cell();
  const int n = imacnu();
  matchbra();
  check_values_of(v, n);
  const std::vector<double> values = values_from(v, n);
  std::vector<int> order(static_cast<size_t>(n));
  mysorter(values.data(), order.data(), n);
  isit_array(n, "Sorted list");
  const MacroListTarget& l = macro_list;
  for (int i = 0; i < n; ++i) set_cell_value(l.shifted_liststart + i, order[i]);
  return cell_value(l.liststart);
}

// ---------------------------------------------------------------------------
// Combinations and state sets
// ---------------------------------------------------------------------------

// The number of ways of taking k of n things (0 <= k <= n): a product of
// ratios, each step an exact whole number while it stays below 2^53. The
// logarithm of the count is looked at first, so that a count beyond the
// largest double is refused at once, without a loop over a large argument
// (a count that fits has min(k, n - k) below 1100).
double combinations_of(int k, int n) {
  constexpr double LARGEST = std::numeric_limits<double>::max();
  const int taken = k;
  k = std::min(k, n - k);
  const double log_count = std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
  double count = log_count < std::log(LARGEST) + 1e-6 ? 1 : HUGE_VAL;
  for (int i = 1; i <= k && count <= LARGEST; ++i) {
    const double factor = static_cast<double>(n - k + i);
    count = count <= LARGEST / factor ? count * factor / i : count / i * factor;
  }
  if (!(count <= LARGEST))
    errmsg("Combinatorial:", fmt("%i taken from %i", taken, n), "is larger than the largest number (about 1.8e308);",
           "take fewer items or from fewer");
  return count;
}

double combin(const std::string&) {
  const int x = braknu();
  const int y = imacnu();
  matchbra();
  if (y < x || x < 0) myerr("Combinatorial: %i taken from %i ?", x, y);
  return combinations_of(x, y);
}

double statediff(const std::string&) {
  const int s1 = braknu();
  const int s2 = imacnu();
  const int k = imacnu();
  matchbra();
  if (s1 < 0 || s2 < 0 || k < 0) errmsg("Usage: statediff[S1 S2 0/1]");
  if (!s1 || !s2) errmsg("Both numbers must be greater than 0");
  const uint64_t a = static_cast<uint32_t>(s1), b = static_cast<uint32_t>(s2);
  if (a & b) return 0;
  if (!k) return 1;
  // The smaller set moved up state by state until it meets the larger.
  const uint64_t small = std::min(a, b), large = std::max(a, b);
  int shift = 1;
  while (!((small << shift) & large)) ++shift;
  return shift;
}

// ---------------------------------------------------------------------------
// Statistics over arrays
// ---------------------------------------------------------------------------

// The walk of maxval, minval, meanval and sumval over the values of an
// array: rows of a dimension that is not the last are entered through their
// row-pointer cells, down to the last dimension.
struct ValueWalk {
  char kind;            // 'x' maximum, 'n' minimum, 'm' mean, 's' sum
  double result;        // the running extreme or sum
  long long count = 0;  // values seen

  void visit(int start, int count_here, int level, const MacroVarDims* dims, int ndims) {
    for (int i = 0; i < count_here; ++i) {
      const int cell = start + i;
      // (A dimension record holds at most as many dimensions as its row of sizes.)
      if (level + 1 < ndims && level + 1 < static_cast<int>(std::size(dims->dims))) {
        const int size = dims->dims[level + 1];
        visit(row_start(cell, size), size, level + 1, dims, ndims);
        continue;
      }
      const double v = cell_value(cell);
      ++count;
      if (kind == 'x')
        result = std::max(result, v);
      else if (kind == 'n')
        result = std::min(result, v);
      else
        result += v;
    }
  }
};

double do_minmaxmean(const std::string& name) {
  if (!gotc('[')) errmsg("Need opening brackets");
  const int v = variable_cell();
  // A variable with a dimension record holds its first dimension; one
  // without (a single cell, or any cell under protection 0) counts as a
  // list that reaches the last cell.
  const int ndims = cell_dims(v);
  const MacroVarDims* dims = ndims > 0 ? &cell_dim_record(v) : nullptr;
  const int size = dims ? dims->dims[0] : Maxvars - v;
  int shift = 0;
  if (peep() == '+') {
    gtch();
    shift = imacnu();
    if (shift < 0 || shift >= size) {
      std::string m = fmt("Cannot shift %i values of variable %i ", shift, v) + name_part(v);
      errmsg(m + fmt("(only 1-%i are possible)", size - 1));
    }
  }
  int count = size - shift;
  if (peep() != ']') {
    if (peep() == '/') gtch();
    const int n = imacnu();
    if (n < 1) myerr("Cannot use %i values of variable %i", n, v);
    if (n > size - shift) {
      std::string m = fmt("Variable %i ", v) + name_part(v);
      errmsg(m + (shift ? fmt("shifted %i places has only %i entries left", shift, size - shift)
                        : fmt("has only %i entries", size)));
    }
    count = n;
  }
  matchbra();
  const char kind = name == "maxval" ? 'x' : name == "minval" ? 'n' : name == "meanval" ? 'm' : 's';
  ValueWalk walk{kind, kind == 'x' ? -FAR_ABOVE : kind == 'n' ? FAR_ABOVE : 0};
  walk.visit(v + shift, count, 0, dims, std::max(ndims, 1));
  if (kind == 'm') return walk.count ? walk.result / static_cast<double>(walk.count) : 0;
  return walk.result;
}

double stddev(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  const int v = variable_cell();
  int n;
  if (peep() == ']') {
    if (cell_dims(v) != 1) errmsg("Expression \"stddev\" takes 1-dim variaable as agument");
    n = cell_dim_record(v).dims[0];
  } else {
    n = imacnu();
    check_values_of(v, n);
  }
  matchbra();
  if (n < 2) errmsg("Standard deviation requires 2 or more values");
  const std::vector<double> values = values_from(v, n);
  return do_stddev(values.data(), n);
}

// The name of an array's first cell in reports: its name, or "variable N".
std::string array_label(int cell) {
  const char* name = macro_vars.usvarname[cell];
  return name ? std::string(name) : fmt("variable %i", cell);
}

double spearman_correlation(const std::string&) {
  if (!gotc('[')) errmsg("Expected variables to correlate, in brackets");
  int a, b, available;
  get_two_arrays(&a, &b, &available);
  if (b < 0) errmsg("Must give two variables to regress");
  int n = available;
  int c = peep();
  if (c != ']' && c != '*' && c != '>' && c != '<') {
    n = imacnu();
    if (n < 0) errmsg("Cannot regress a negative number of values");
    if (n > available) myerr("Cannot regress %i values (only %i available in the arrays)", n, available);
  }
  if (n < 2) errmsg("Spearman correlation must be done for 2 or more values!");
  c = peep();
  int test = 0, permutations = 0;
  if (c == '*' || c == '>' || c == '<') {
    test = gtnb();
    permutations = imacnu();
    if (permutations < 0) errmsg("Cannot do a negative number of permutations");
  }
  if (!gotc(']')) errmsg("Expected closing bracket");
  if (macroreport) {
    std::string line = "Correlation of " + array_label(a) + " and " + array_label(b);
    if (n < available) line += fmt(", using %i of %i values", n, available);
    myp("%s", line);
  }
  const std::vector<double> rank_a = dense_ranks(values_from(a, n));
  const std::vector<double> rank_b = dense_ranks(values_from(b, n));
  const double mean_a = mean_of(rank_a), mean_b = mean_of(rank_b);
  const double spread = do_stddev(rank_a.data(), n) * do_stddev(rank_b.data(), n);
  if (!(spread > 0))
    myerr("Spearman correlation undefined: all values of %s are equal",
          array_label(do_stddev(rank_a.data(), n) > 0 ? b : a));
  const auto correlation = [&](const std::vector<double>& ranks) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += (ranks[i] - mean_b) * (rank_a[i] - mean_a);
    return s / (n - 1) / spread;
  };
  const double rho = correlation(rank_b);
  double& r = macro_regression.last_correl_r;
  r = rho;
  if (!test) return rho;
  if (test == '*') r = std::fabs(rho);
  // The program's generator is seeded once; the permutations go on with its sequence.
  randinit();
  const Keep<int> sequence = keep_ranseed(-1);
  std::vector<int> order(static_cast<size_t>(n));
  std::vector<double> shuffled(static_cast<size_t>(n));
  int counted = 0;
  for (int p = 0; p < permutations; ++p) {
    dildit(p, permutations, "Permuting");
    randomlist(n, order.data(), -1, nullptr);
    for (int i = 0; i < n; ++i) shuffled[i] = cell_value(b + order[i]);
    const double h = correlation(dense_ranks(shuffled));
    if (test == '>' ? h >= rho : test == '<' ? h <= rho : std::fabs(h) >= std::fabs(rho)) ++counted;
  }
  erdil();
  r = (counted + 1.0) / (permutations + 1.0);
  return r;
}

double intpol(const std::string&) {
  if (nofloats) errmsg("Interpolation requires that floating point is enabled!");
  if (!gotc('[')) errmsg("Need opening brackets");
  int base;
  const int cell = read_var_reference(&base, nullptr);
  const int given = macro_vars.numdims;
  if (dims_left(base, given) != 1) errmsg("Expression \"intpol\" takes a one-dimensional array (or a row of one)");
  const int count = cell_dim_record(base).dims[given];
  const int start = given ? row_start(cell, count) : cell;
  const double x = macnu();
  matchbra();
  const std::vector<double> table = values_from(start, count);
  return interpolate_fit(table.data(), count, x);
}

// ---------------------------------------------------------------------------
// Matrix exponentials
// ---------------------------------------------------------------------------

double matrix_exponential(const std::string& name) {
  const bool eigen = name == "mateexp";
  if (!gotc('[')) errmsg("Need opening brackets");
  const int m = variable_cell();
  double t = 1;
  if (peep() != ']') t = macnu();
  matchbra();
  adjust_list_target();
  if (!macprotmod) errmsg("Matrix exponential available only with protection mode 1 or 2");
  const int dims = cell_dims(m);
  if (dims < 2 || (macprotmod == 2 && dims > 2)) errmsg("Matrix exponential requires 2-dimensional arrays");
  const int n = cell_dim_record(m).dims[0], columns = cell_dim_record(m).dims[1];
  // Only a square array has an exponential: rows shorter than the first
  // dimension would be read past their ends.
  if (columns != n) myerr("Matrix exponential requires a square array (array given is %ix%i)", n, columns);
  const MacroListTarget& l = macro_list;
  const int target = l.shifted_liststart;
  safevarnum(target);
  if (cell_dims(target) < 2 || cell_dim_record(target).dims[0] != n || cell_dim_record(target).dims[1] != n)
    errmsg("Both arrays must have same dimensions");
  macro_vars.dims_already_checked = 1;
  std::vector<std::vector<double>> in(n), out(n, std::vector<double>(n));
  std::vector<const double*> in_rows(n);
  std::vector<double*> out_rows(n);
  for (int i = 0; i < n; ++i) {
    in[i] = values_from(row_start(m + i, n), n);
    in_rows[i] = in[i].data();
    out_rows[i] = out[i].data();
  }
  if (eigen) {
    // regr tells whether the eigen system was real (1) or not (0: complex
    // eigenvalues, or eigenvectors that do not span and the Padé form).
    const EigenSystem found = ONE_Eigen_MatExp(n, in_rows.data(), out_rows.data(), t);
    macro_regression.last_correl_r = found == real_eigen_system ? 1 : 0;
  } else {
    MatExp(n, in_rows.data(), out_rows.data(), t);
  }
  for (int i = 0; i < n; ++i) {
    const int row = row_start(target + i, n);
    for (int j = 0; j < n; ++j) set_cell_value(row + j, out[i][j]);
  }
  return cell_value(l.liststart);
}

// ---------------------------------------------------------------------------
// Words, questions and files
// ---------------------------------------------------------------------------

double stringsim(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  const std::string a = input_word(), b = input_word();
  matchbra();
  alloc_needwunsch_mem(static_cast<int>(a.size()), static_cast<int>(b.size()));
  const double similarity = needwunsch_cmp(a.c_str(), b.c_str(), nullptr, nullptr, 0);
  free_needwunsch_mem();
  return similarity;
}

double getresponse(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  std::string question;
  int c = gtnb();
  for (; c != ']'; c = gtch()) {
    if (c <= 0) errmsg("Need closing brackets");
    if (question.size() == MAX_QUESTION) myerr("Text for getresponse too long (max. %i characters)", MAX_QUESTION);
    question += static_cast<char>(c);
  }
  return GTK_Message_Box("Please answer...", question.c_str(), YES_NO_CANCEL);
}

double isfile(const std::string&) {
  rdfilename();
  std::FILE* f = std::fopen(cmdname, "r");
  if (!f) return 0;
  std::fclose(f);
  return 1;
}

// ---------------------------------------------------------------------------
// The last regression and the system
// ---------------------------------------------------------------------------

double time_value(const std::string&) { return static_cast<double>(program_clock_seconds()); }
double cpus(const std::string&) { return give_nprocs(); }
double totcpus(const std::string&) { return parallel_hooks.cluster_cpus(); }

constexpr ExprEntry TABLE[] = {
    {"combin", combin},
    {"cpus", cpus},
    {"getrandom", getrandom},
    {"getresponse", getresponse},
    {"intpol", intpol},
    {"isfile", isfile},
    {"mateexp", matrix_exponential},
    {"matexp", matrix_exponential},
    {"maxval", do_minmaxmean},
    {"meanval", do_minmaxmean},
    {"minval", do_minmaxmean},
    {"randomlist", randomlist_value},
    {"sortlist", sortlist},
    {"spearman", spearman_correlation},
    {"statediff", statediff},
    {"stddev", stddev},
    {"stringsim", stringsim},
    {"sumval", do_minmaxmean},
    {"time", time_value},
    {"totcpus", totcpus},
};

}  // namespace

std::span<const ExprEntry> numeric_expressions() { return TABLE; }
