// The command combine: runs its body once for every combination of element
// numbers (of sizes lo to hi out of X), every permutation of X elements, or
// every row-wise permutation of a matrix, with the current item in an array.
#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "macro/macro_state.h"

namespace {

constexpr const char* TARGET_LABEL = "Command \"combine\" can't use specified variable;\nit";

// The counter of the permutations of n elements: digit i runs from 0 to
// n - 1 - i, the last digit fastest. Each state gives the permutation of the
// base list 1 .. n in which positions i and i + digit i are exchanged in turn.
class PermutationCounter {
 public:
  PermutationCounter(int32_t* perm, int32_t* poly, int n) : perm_(perm), poly_(poly), n_(n) {
    for (int i = 0; i < n_; ++i) poly_[i] = 0;
    build();
  }
  // Steps to the next permutation; false when the counter wrapped (back at the identity).
  bool advance() {
    for (int i = n_ - 2; i >= 0; --i) {
      if (++poly_[i] <= n_ - 1 - i) {
        build();
        return true;
      }
      poly_[i] = 0;
    }
    build();
    return false;
  }
  int at(int i) const { return perm_[i]; }  // 1 .. n

 private:
  void build() {
    for (int i = 0; i < n_; ++i) perm_[i] = i + 1;
    for (int i = 0; i + 1 < n_; ++i) std::swap(perm_[i], perm_[i + poly_[i]]);
  }
  int32_t* perm_;
  int32_t* poly_;
  int n_;
};

// Per-level permutation records, from the macro memory of the level.
PermutationCounter level_counter(int level, int n) {
  CurseRecsArrays& a = curse_recs_arrays;
  const long bytes = static_cast<long>(n + 1) * static_cast<long>(sizeof(int32_t));
  a.curse_recs_plen[level] = n;
  a.curse_recs_perm[level] = static_cast<int32_t*>(macloram(bytes));
  a.curse_recs_poly[level] = static_cast<int32_t*>(macloram(bytes));
  return PermutationCounter(a.curse_recs_perm[level], a.curse_recs_poly[level], n);
}

void run_body() { fake_cmd_loop_allrecons(3); }

void combinations(int elements, int lo, int hi, int first) {
  if (elements < 1) return;
  if (lo == 1 && hi == 1) {
    for (int e = 0; e < elements && gkeep_reconstructing; ++e) {
      set_cell_value(first, e);
      macro_list.listsize = 0;
      run_body();
    }
    return;
  }
  auto* list = static_cast<int32_t*>(macloram(static_cast<long>(hi) * static_cast<long>(sizeof(int32_t))));
  int j = 0, k = 0;
  // Depth first in lexicographic order: a shorter combination comes just
  // before its own extensions.
  for (;;) {
    list[j] = k;
    if (j + 1 >= lo) {
      for (int i = 0; i <= j; ++i) set_cell_value(first + i, list[i]);
      macro_list.listsize = j;
      run_body();
    }
    if (j + 1 < hi) {
      if (j == 0) {
        j = 1;
      } else if (k == elements - 1) {
        k = list[--j];
      } else {
        ++j;
      }
    }
    if (j + 1 >= hi && k == elements - 1) k = list[--j];
    if (++k >= elements || !gkeep_reconstructing) return;
  }
}

void permutations(int level, int elements, int first) {
  // Nothing to permute: one run with nothing written.
  if (elements < 1) {
    run_body();
    return;
  }
  PermutationCounter counter = level_counter(level, elements);
  do {
    for (int i = 0; i < elements; ++i) set_cell_value(first + i, counter.at(i) - 1);
    run_body();
  } while (gkeep_reconstructing && counter.advance());
}

// Row k shows values 1 .. limit as themselves minus one and the others as -1;
// those others must stand in increasing order, so that each matrix comes once.
bool row_is_canonical(const PermutationCounter& row, int columns, int limit) {
  int last = 0;
  for (int i = 0; i < columns; ++i) {
    const int v = row.at(i);
    if (v <= limit) continue;
    if (v < last) return false;
    last = v;
  }
  return true;
}

void matrix_permutations(int level, const std::vector<int>& limits, int target) {
  const int rows = static_cast<int>(limits.size());
  const int columns = limits[0];
  std::vector<int> row_cells(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) row_cells[static_cast<size_t>(r)] = static_cast<int>(cell_value(target + r));
  for (int c = 0; c < columns; ++c) set_cell_value(row_cells[0] + c, c);
  // Every row has a level of its own; the body runs at the deepest.
  for (int r = 1; r < rows; ++r) {
    cursinsts[level + r] = cursinsts[level];
    curse_recs_arrays.curse_recs_varstart[level + r] = curse_recs_arrays.curse_recs_varstart[level];
    curse_recs_arrays.cursinsts_start[level + r] = maclomark();
  }
  std::vector<PermutationCounter> counters;
  for (int r = 0; r < rows; ++r) counters.push_back(level_counter(level + r, columns));
  const Keep<int> deepest(curse_recs_level, level + rows - 1);
  // A single row has nothing to permute: one run.
  for (;;) {
    bool canonical = true;
    for (int r = 1; r < rows && canonical; ++r)
      canonical = row_is_canonical(counters[static_cast<size_t>(r)], columns, limits[static_cast<size_t>(r)]);
    if (canonical) {
      for (int r = 1; r < rows; ++r) {
        const int limit = limits[static_cast<size_t>(r)];
        for (int c = 0; c < columns; ++c) {
          const int v = counters[static_cast<size_t>(r)].at(c);
          set_cell_value(row_cells[static_cast<size_t>(r)] + c, v <= limit ? v - 1 : -1);
        }
      }
      run_body();
    }
    if (!gkeep_reconstructing) return;
    int r = rows - 1;
    while (r >= 1 && !counters[static_cast<size_t>(r)].advance()) --r;
    if (r < 1) return;
  }
}

// "(N0, N1, ...)": exactly rows whole numbers, none negative.
std::vector<int> read_row_limits(int rows) {
  if (!gotc('(')) errmsg("Expected number of cells to set, in parentheses");
  const Keep<int> commas = keep_doing_quotes(1);
  std::vector<int> limits;
  for (int r = 0; r < rows; ++r) {
    if (r && !gotc(',')) errmsg("Separate values with commas");
    const int n = imacnu();
    if (n < 0) errmsg("Expected as many dimensions as num. elements minus 1");
    limits.push_back(n);
  }
  if (!gotc(')')) errmsg("Expected closing parenthesis");
  return limits;
}

}  // namespace

void combinecom() {
  macro_command_check();
  if (gotc('=')) {
    set_max_iterator_level("combinations");
    return;
  }
  const int elements = imacnu();
  enum class Form { Combinations, Permutations, Matrix } form = Form::Combinations;
  int lo = 0, hi = 0;
  std::vector<int> limits;
  if (gotc('*')) {
    form = Form::Permutations;
  } else if (gotc('^')) {
    form = Form::Matrix;
    if (elements < 1) errmsg("A matrix of combinations needs one row or more");
    const int deepest = curse_recs_level + elements;
    if (deepest > macro_settings.max_curse_recs_level)
      myerr(
          "Cannot do matrices of %ix%i with maximum recursion level %i.\nChange maximum recursion with "
          "\"combine=%i;\"\n",
          elements, elements, macro_settings.max_curse_recs_level, deepest);
    limits = read_row_limits(elements);
  } else {
    lo = imacnu();
    hi = gotc('/') ? imacnu() : lo;
    chigra(&lo, &hi);
    lo = std::max(lo, 1);
    hi = std::max(hi, 1);
  }
  if (form != Form::Combinations && peep() == '/') errmsg("Unexpected symbol in options for \"combine\"");

  const int level = alloc_curse_recs_mem();
  std::string name;
  read_iterator_variable(&name);
  if (form == Form::Combinations) isit_array(hi, TARGET_LABEL);
  if (form == Form::Permutations) isit_array(std::max(elements, 0), TARGET_LABEL);
  if (form == Form::Matrix) isit_double_array(elements, limits[0], TARGET_LABEL);
  const int target = macro_list.shifted_liststart;
  curse_recs_arrays.curse_recs_varstart[level] = target;
  cursinsts[level] = store_iterator_body(
      {3, "combine", "endcomb", "expecting \"endcomb\"", "Cannot nest \"combine\" (change mxproc)"});
  gkeep_reconstructing = 1;
  switch (form) {
    case Form::Combinations:
      combinations(elements, lo, hi, target);
      break;
    case Form::Permutations:
      permutations(level, elements, target);
      break;
    case Form::Matrix:
      matrix_permutations(level, limits, target);
      break;
  }
  gkeep_reconstructing = userstop ? 0 : 1;
  give_back_curse_recs_level(level);
}
