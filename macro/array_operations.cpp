// Whole-array operations: a target array receives, cell by cell, the result
// of an operation between two arrays, an array and a constant, or a constant
// alone (fills, copies, random fills, arithmetic, bit operations, minimum,
// maximum and comparisons). The walk follows the row-pointer cells of the
// arrays; every row it reaches is checked to lie inside the cells, whatever a
// script wrote into the row pointers. The same cell-level operations serve
// the values collected from parallel tasks and the dataset comparison.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "core/core.h"
#include "macro/macro_state.h"

WholeArrayOp whole_array_op;

namespace {

constexpr int MAX_RANDOM = 32767;  // the largest random number of a random fill

// Refuses a run of count cells from start that is not inside the cells.
void check_cells(int start, int count) {
  if (start < 0 || static_cast<long long>(start) + count > Maxvars)
    myerr("Cells %i to %i are not variables (only %i variables)", start, static_cast<long long>(start) + count - 1,
          Maxvars);
}

// The size of dimension k of the array whose record is at base.
int extent(int base, int k) { return cell_dim_record(base).dims[k]; }

// The next random number of the macro generator, from 0 to top.
int macro_random(int top) { return macrand() % (top + 1); }

// The cells the walk reads from an operand at this level: the constant, or
// count cells from start.
double operand(int use_constant, double constant, int start, int i) {
  return use_constant ? constant : cell_value(start + i);
}

// Runs the walk of whole_array_op from the first cells of the three arrays,
// with the depth and the operation given back afterwards.
void walk(int x, int y, int z) {
  WholeArrayOp& w = whole_array_op;
  const Keep<int> depth(w.dimdepth, 0);
  op_arrays(x, y, z);
}

// An operand Y or Z: a constant when it begins with a digit or "(" (unless
// an array is required), else a named array, whose dimensions must be those
// of the target.
void read_operand(const ArrayRef& x, bool array_only, int* use_constant, double* constant, int* base, int* depth,
                  int* start) {
  const int c = peep();
  if (!array_only && (std::isdigit(c) || c == '(')) {
    *use_constant = 1;
    *constant = macnu();
    return;
  }
  const ArrayRef a = read_array_operand();
  if (a.dims != x.dims) errmsg("Dimensions of arrays to operate do not match!");
  *use_constant = 0;
  *base = a.base;
  *depth = a.given;
  *start = a.start;
}

void read_y(const ArrayRef& x, bool array_only) {
  WholeArrayOp& w = whole_array_op;
  read_operand(x, array_only, &w.transuseconsty, &w.transconstisy, &w.transtarty, &w.transdepy, &w.raytransy);
}

void read_z(const ArrayRef& x) {
  WholeArrayOp& w = whole_array_op;
  read_operand(x, false, &w.transuseconstz, &w.transconstisz, &w.transtartz, &w.transdepz, &w.raytransz);
}

// The operation of one of the characters + - * / & | ^ (0 for any other).
int arithmetic_operation(int c) {
  switch (c) {
    case '+':
      return DAOP_ADD;
    case '-':
      return DAOP_SUB;
    case '*':
      return DAOP_MUL;
    case '/':
      return DAOP_DIV;
    case '&':
      return DAOP_AND;
    case '|':
      return DAOP_OR;
    case '^':
      return DAOP_XOR;
    default:
      return 0;
  }
}

// The operator between Y and Z.
int read_operator() {
  const int c = gtnb();
  if (const int op = arithmetic_operation(c)) return op;
  switch (c) {
    case '<':
      return DAOP_MIN;
    case '>':
      return DAOP_MAX;
    case '=':
      if (gtch() != '=') errmsg("Wrong symbol; did you mean \"==\"?");
      return DAOP_EQ;
    case '!':
      if (gtch() != '=') errmsg("Wrong symbol; did you mean \"!=\"?");
      return DAOP_NE;
    case '?': {
      const int second = gtch();
      if (second != '>' && second != '<') errmsg("Wrong symbol; did you mean \"?>\" or \"?<\"?");
      if (next_in_stream() == '=') {
        gtch();
        return second == '>' ? DAOP_GE : DAOP_LE;
      }
      return second == '>' ? DAOP_GT : DAOP_LT;
    }
    default:
      errmsg("Expected operator");
  }
}

// Makes the target its own first operand: X = X op Z.
void target_as_y(const ArrayRef& x) {
  WholeArrayOp& w = whole_array_op;
  w.transuseconsty = 0;
  w.transtarty = x.base;
  w.transdepy = x.given;
  w.raytransy = x.start;
}

// Fills every cell of the array at start with the operation in force.
void walk_whole_array(int start, int op, double y, double z, bool y_is_target) {
  WholeArrayOp& w = whole_array_op;
  const Keep<WholeArrayOp> kept(w);
  ArrayRef x;
  x.base = start;
  x.start = start;
  x.dims = dims_left(start, 0);
  w.daopis = op;
  w.transtartx = start;
  w.transdepx = 0;
  w.raytransx = start;
  w.transuseconsty = 1;
  w.transconstisy = y;
  if (y_is_target) target_as_y(x);
  w.transuseconstz = 1;
  w.transconstisz = z;
  walk(x.start, w.raytransy, 0);
}

}  // namespace

ArrayRef addressed(int base, int cell) {
  ArrayRef a;
  a.base = base;
  a.given = macro_vars.numdims;
  a.dims = dims_left(base, a.given);
  a.start = a.given && a.dims ? row_start(cell, 1) : cell;
  return a;
}

double number_or_name(bool* by_name) {
  MacroNumberSwitches& n = macro_numbers;
  n.show_matched_varname = 1;
  const double number = macnu();
  *by_name = n.show_matched_varname == 2 && n.matched_varname;
  n.show_matched_varname = 0;
  return number;
}

ArrayRef read_array_operand() {
  bool by_name;
  const double number = number_or_name(&by_name);
  if (!by_name) errmsg("Arrays must be specified with names, not numbers");
  const int base = static_cast<int>(number);
  const int cell = resolve_var_cell(base);
  return addressed(base, cell);
}

uint32_t bits_of(double v) {
  const double whole = std::trunc(v);
  if (!(whole >= INT32_MIN && whole <= UINT32_MAX)) errmsg("Value out of range for an integer:", fmt("%g", v));
  return whole < 0 ? static_cast<uint32_t>(static_cast<int32_t>(whole)) : static_cast<uint32_t>(whole);
}

int dims_left(int base, int given) {
  if (!macprotmod) return 0;
  return std::max(cell_dims(base) - given, 0);
}

int row_start(int pointer_cell, int count) {
  const double start = cell_value(pointer_cell);
  if (!(start >= 0 && start + count <= Maxvars))
    myerr("Var. %i leads to no row of the array (it holds %g)", pointer_cell, start);
  return static_cast<int>(start);
}

double operate_on(double a, double b) {
  const WholeArrayOp& w = whole_array_op;
  const int code = w.daopis & ~(DAOP_KEEP_OLD | DAOP_RANDOM);
  // The bit operations store their 32 bits as an unsigned number, or as the
  // integer of the same bits in cells of integers.
  const auto bits = [](uint32_t u) { return nofloats ? static_cast<double>(static_cast<int32_t>(u)) : u; };
  switch (code) {
    case DAOP_MUL:
      return a * b;
    case DAOP_DIV:
      return a / b;
    case DAOP_ADD:
      return a + b;
    case DAOP_SUB:
      return a - b;
    case DAOP_AND:
      return bits(bits_of(a) & bits_of(b));
    case DAOP_OR:
      return bits(bits_of(a) | bits_of(b));
    case DAOP_MAX:
      return a > b ? a : b;
    case DAOP_MIN:
      return a < b ? a : b;
    case DAOP_XOR:
      return bits(bits_of(a) ^ bits_of(b));
    case DAOP_CONST:
      if (w.daopis & DAOP_RANDOM) return macro_random(std::clamp(static_cast<int>(w.transconstisy), 0, MAX_RANDOM));
      return w.transconstisy;
    case DAOP_EQ:
      return a == b;
    case DAOP_NE:
      return a != b;
    case DAOP_GT:
      return a > b;
    case DAOP_LT:
      return a < b;
    case DAOP_GE:
      return a >= b;
    case DAOP_LE:
      return a <= b;
    default:
      return 0;
  }
}

void op_arrays(int x, int y, int z) {
  WholeArrayOp& w = whole_array_op;
  const int level = w.dimdepth;
  const int dims = dims_left(w.transtartx, w.transdepx);
  // Only the part the arrays share is walked; the rest of X stays.
  int count = 1;
  if (dims) {
    count = extent(w.transtartx, w.transdepx + level);
    if (!w.transuseconsty) count = std::min(count, extent(w.transtarty, w.transdepy + level));
    if (!w.transuseconstz) count = std::min(count, extent(w.transtartz, w.transdepz + level));
  }
  check_cells(x, count);
  if (!w.transuseconsty) check_cells(y, count);
  if (!w.transuseconstz) check_cells(z, count);
  ++w.dimdepth;
  if (w.dimdepth >= dims) {
    for (int i = 0; i < count; ++i) {
      const double f = operand(w.transuseconsty, w.transconstisy, y, i);
      const double g = operand(w.transuseconstz, w.transconstisz, z, i);
      set_cell_value(x + i, operate_on(f, g));
    }
  } else {
    for (int i = 0; i < count; ++i)
      op_arrays(row_start(x + i, 1), w.transuseconsty ? 0 : row_start(y + i, 1),
                w.transuseconstz ? 0 : row_start(z + i, 1));
  }
  --w.dimdepth;
}

void set_whole_rays() {
  WholeArrayOp& w = whole_array_op;
  if (!macprotmod) errmsg("Option is valid only with protection mode 1 or 2");
  int base;
  const int cell = read_var_reference(&base, nullptr);
  const ArrayRef x = addressed(base, cell);
  w.transtartx = x.base;
  w.transdepx = x.given;
  w.raytransx = x.start;
  w.transuseconsty = w.transuseconstz = 1;
  w.transconstisy = w.transconstisz = 0;
  const int c = gtnb();
  const int next = next_in_stream();
  if (c == ';') errmsg("Value or expression required");
  if (c == '*' && next != '=') {
    // A random fill.
    const int top = imacnu();
    if (top > MAX_RANDOM) errmsg("Maximum value for random numbers is 32767");
    if (top < 0) errmsg("Maximum value for random numbers must be 0 or more");
    w.daopis = DAOP_CONST | DAOP_RANDOM;
    w.transconstisy = top;
  } else if (arithmetic_operation(c)) {
    if (next == '=') {
      gtch();
      w.daopis = arithmetic_operation(c);
      target_as_y(x);
      read_z(x);
    } else if (c == '-' && next >= 0 && next <= ' ') {
      // A minus sign and a blank: Y - Z.
      gtch();
      w.daopis = DAOP_SUB;
      read_y(x, false);
      read_z(x);
    } else {
      errmsg("Invalid syntax in set command");
    }
  } else if (c == '<' || c == '>') {
    if (next == '=') myerr("Invalid operator: %c=", c);
    errmsg("Invalid syntax in set command");
  } else {
    const bool after_equals = c == '=';
    if (!after_equals) ungtch();
    read_y(x, after_equals);
    if (peep() == ';') {
      // A constant fills the target; an array is copied into it.
      w.daopis = w.transuseconsty ? DAOP_CONST : DAOP_ADD;
    } else {
      w.daopis = read_operator();
      read_z(x);
    }
  }
  walk(w.raytransx, w.raytransy, w.raytransz);
}

int element_cell(int base, const int* indices, int count) {
  if (count < 0 || count > MAX_DIMS) errmsg("Variables have at most", MAX_DIMS, "dimensions");
  safevarnum(base);
  int cell = base;
  for (int k = 0; k < count; ++k) {
    const int index = indices[k];
    if (k) cell = row_start(cell, 1);
    if (macprotmod && k < cell_dims(base)) {
      const int size = extent(base, k);
      if (index < 0 || index >= size)
        myerr("Variable %i has only %i values (0-%i) for dimension %i", base, size, size - 1, k);
    }
    if (index < 0) myerr("Index %i of variable %i for dimension %i is negative", index, base, k);
    check_cells(cell + index, 1);
    cell += index;
  }
  return cell;
}

void set_one_cell_in_array(int base, const int* indices, int count, double value) {
  const int cell = element_cell(base, indices, count);
  set_cell_value(cell, whole_array_op.daopis >= 1 ? operate_on(cell_value(cell), value) : value);
}

double give_one_cell_in_array(int base, const int* indices, int count) {
  return cell_value(element_cell(base, indices, count));
}

void make_an_array_constant(int start, double value) { walk_whole_array(start, DAOP_CONST, value, 0, false); }

void average_array_for_slaveget(int start, double divisor) { walk_whole_array(start, DAOP_DIV, 0, divisor, true); }

bool slaveget_starting_value(int op, double* value) {
  if (op & DAOP_KEEP_OLD) return false;
  if (op & (DAOP_MUL | DAOP_DIV))
    *value = 1;
  else if (op & (DAOP_ADD | DAOP_SUB | DAOP_OR | DAOP_XOR))
    *value = 0;
  else if (op & DAOP_AND)
    *value = 1073741823;
  else
    return false;
  return true;
}

void initialize_array_for_slaveget(int start) {
  double value = 0;
  if (slaveget_starting_value(whole_array_op.daopis, &value)) make_an_array_constant(start, value);
}
