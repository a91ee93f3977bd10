// Pairs of one-dimensional arrays X and Y read from the command input, each
// cut by its limits to a stretch of its values, and the number of pairs
// they give: the data of correlations and regressions.
#include <algorithm>
#include <string>

#include "core/core.h"
#include "macro/macro_state.h"

namespace {

// One array of a pair with its limits: its first cell and its count of values.
struct Stretch {
  int start = 0;
  int size = 0;   // the values the array holds
  int count = 0;  // the values used
  int skip = 0;   // the values skipped at its start
  bool limited = false;
};

// The messages of X and of Y.
struct ArrayWords {
  char axis;
  const char* dimension_message;
};

Stretch read_stretch(const ArrayWords& w) {
  int base;
  const int cell = read_var_reference(&base, nullptr);
  const int given = macro_vars.numdims;
  if (dims_left(base, given) != 1) errmsg(w.dimension_message);
  Stretch s;
  s.size = cell_dim_record(base).dims[cell_dims(base) - 1];
  s.start = given ? row_start(cell, s.size) : cell;
  int skip = 0, drop = 0, take = 0;
  for (int c = peep(); c == '+' || c == '-' || c == '/'; c = peep()) {
    gtch();
    const int next = peep();
    const int n = next == ';' || next == ']' ? -1 : imacnu();
    if (n < 0) myerr("%c limit (%c) must be followed by a positive number", w.axis, c);
    if ((c == '-' && take) || (c == '/' && drop)) myerr("Can't indicate %c limit with - and /", w.axis);
    (c == '+' ? skip : c == '-' ? drop : take) = n;
    s.limited = true;
  }
  s.count = s.size;
  if (s.limited) {
    s.count = s.size - skip - drop;
    if (take) {
      if (s.count < take) myerr("As limited, array %c does not have %i values", w.axis, take);
      s.count = take;
    }
    if (s.count < 1) myerr("No values to use in array %c as limited", w.axis);
    s.start += skip;
    s.skip = skip;
  }
  return s;
}

}  // namespace

void get_two_arrays(int* x_start, int* y_start, int* count) {
  const Stretch x = read_stretch({'X', "X-Y data for graphs must be one-dimensional arrays"});
  *x_start = x.start;
  macro_regression.SVG_x_ray_shift = x.skip;
  *y_start = -1;
  *count = x.count;
  if (const int c = peep(); c == ';' || c == ']') return;
  const Stretch y = read_stretch({'Y', "X-Y data for graphs/correlations must be one-dimensional arrays"});
  *y_start = y.start;
  if (x.count == y.count) return;
  *count = std::min(x.count, y.count);
  std::string text = fmt("%i values will be used (X-Y have dimensions %i-%i)", *count, x.size, y.size);
  if (x.limited || y.limited) text += fmt(",\nand they have been relimited to %i-%i values", x.count, y.count);
  warnem(text);
}
