// The assignment commands of the macro language: set gives one variable
// cell a value, alone or combined with the old value, stores text in
// variables, switches the blank after "$" conversions and hands its
// whole-array forms on; setarray reads the values of an array from the
// input. Every cell written is a variable, whatever the indices and the
// protection mode.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/core.h"
#include "macro/macro_state.h"

int add_dollar_space = 0;

namespace {

// Characters that cannot start a value of setarray: the values ran out.
bool ends_values(int c) { return c <= 0 || std::strchr("|!&)*+./;<=>@[]{}", c); }

// A value as the 32-bit integer of an operation on integer cells.
int64_t int_operand(double v) {
  const double whole = std::trunc(v);
  if (!(whole >= INT32_MIN && whole <= INT32_MAX)) errmsg("Value out of range for integer variables:", fmt("%g", v));
  return static_cast<int64_t>(whole);
}

// The value the cell gets when the expression's value is combined with the
// old one by op ("=" assigns).
double combined(int op, double old, double value) {
  if (op == '=') return value;
  if (nofloats) {
    const int64_t a = static_cast<int64_t>(old), b = int_operand(value);
    const auto bits = [](uint32_t u) { return static_cast<double>(static_cast<int32_t>(u)); };
    switch (op) {
      case '+':
        return static_cast<double>(a + b);
      case '-':
        return static_cast<double>(a - b);
      case '*':
        return static_cast<double>(a * b);
      case '/':
        if (!b) errmsg("Can't divide by zero");
        return static_cast<double>(a / b);
      case '&':
        return bits(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
      case '|':
        return bits(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
      default:
        return bits(static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b));
    }
  }
  switch (op) {
    case '+':
      return old + value;
    case '-':
      return old - value;
    case '*':
      return old * value;
    case '/':
      return old / value;
    case '&':
      return bits_of(old) & bits_of(value);
    case '|':
      return bits_of(old) | bits_of(value);
    default:
      return bits_of(old) ^ bits_of(value);
  }
}

// The expression of set, read to its end.
double set_value() {
  MacroNumberSwitches& n = macro_numbers;
  n.pares = 0;
  n.stop_on_balance = 0;
  return expresval();
}

// Scalar assignment and text (after the "=" that takes text literally, when given).
void assign(int literal) {
  int base, shown, c;
  int cell, given;
  {
    // The reference is read with "$" left alone: it may start the text.
    const Keep<int> dollars = keep_ignore_dollars(1);
    cell = read_var_reference(&base, &shown);
    // Its index count, before a quoted value expanded by the peek reads another reference.
    given = macro_vars.numdims;
    c = peep();
  }
  if (c == '$') {
    excep_raiser(base, given);
    set_as_string(shown, base, cell, literal);
    return;
  }
  if (c == ';') errmsg("Set requires a value or expression");
  int op = '=';
  switch (c) {
    case '+':
    case '-': {
      gtch();
      const int next = next_in_stream();
      if (next == c) {
        // "++" and "--".
        gtch();
        excep_raiser(base, given);
        set_cell_value(cell, cell_value(cell) + (c == '+' ? 1 : -1));
        if (macroreport) show_usvar(shown, base, cell, 0, 0);
        return;
      }
      if (next == '=') {
        gtch();
        op = c;
      } else if (c == '+') {
        errmsg("Invalid syntax in set command");
      } else if (next >= 0 && next <= ' ') {
        // A minus sign and a blank: the value that follows is subtracted.
        gtch();
        op = '-';
      } else {
        // A minus sign on the term: the negated term is assigned.
        ungtch();
      }
      break;
    }
    case '*':
    case '/':
    case '&':
    case '|':
    case '^':
      gtch();
      if (gtch() != '=') errmsg("Invalid syntax in set command");
      op = c;
      break;
    case '=':
      gtch();
      break;
    default:
      break;
  }
  // List-making expressions write into the target from the cell designated.
  macro_list.liststart = base;
  macro_list.shifted_liststart = cell;
  macro_vars.dims_already_checked = 0;
  const double value = set_value();
  excep_raiser(base, given);
  set_cell_value(cell, combined(op, cell_value(cell), value));
  if (macroreport) show_usvar(shown, base, cell, 0, 0);
}

// The name of a variable for reports: its name, or "var." and its number.
std::string variable_label(int base) {
  const char* name = macro_vars.usvarname[base];
  return name ? std::string(name) : fmt("var. %i", base);
}

std::string joined(const int* values, int count, const char* separator) {
  std::string text;
  for (int k = 0; k < count; ++k) text += (k ? separator : "") + std::to_string(values[k]);
  return text;
}

// Reads the values of an array in row order (the last index fastest) into
// the elements below the indices given.
void read_array_in(int base, const int* given_indices, int given, const int* sizes, int count) {
  int indices[MAX_DIMS] = {};
  for (int k = 0; k < given; ++k) indices[k] = given_indices[k];
  long long total = 1;
  for (int k = 0; k < count; ++k) total *= sizes[k];
  const InputLevel* const level = curproc;
  const Keep<int> plain(whole_array_op.daopis, 0);
  for (long long v = 0; v < total; ++v) {
    ask(("set " + joined(indices, given + count, ",")).c_str());
    const int c = peep();
    if (curproc != level || c == EOF) errmsg("End of file while reading array");
    if (ends_values(c)) errmsg("Not enough values specified in array");
    const double value = macnu();
    if (curproc != level) errmsg("End of file while reading array");
    set_one_cell_in_array(base, indices, given + count, value);
    for (int k = given + count - 1; k >= given; --k) {
      if (++indices[k] < sizes[k - given]) break;
      indices[k] = 0;
    }
  }
}

// Restores the command word of the running command when the guard goes.
class KeepCommandWord {
 public:
  explicit KeepCommandWord(const char* word) : saved_(cmdname), command_(current_command, word) {
    std::strncpy(cmdname, word, CMDNAME_SIZE - 1);
  }
  ~KeepCommandWord() {
    std::strncpy(cmdname, saved_.c_str(), CMDNAME_SIZE - 1);
    cmdname[CMDNAME_SIZE - 1] = 0;
  }
  KeepCommandWord(const KeepCommandWord&) = delete;
  KeepCommandWord& operator=(const KeepCommandWord&) = delete;

 private:
  std::string saved_;
  Keep<const char*> command_;
};

}  // namespace

int read_var_base(int* shown) {
  MacroNumberSwitches& n = macro_numbers;
  n.show_matched_varname = 1;
  const double number = macnu();
  const bool by_name = n.show_matched_varname == 2 && n.matched_varname;
  n.show_matched_varname = 0;
  if (number != std::trunc(number) && !n.didparents) errmsg("Expected integral number");
  if (!(std::fabs(number) < Maxvars + 1e6)) maxvarerr();
  if (shown) *shown = static_cast<int>(number);
  return by_name ? static_cast<int>(number) : static_cast<int>(number) + addatvar;
}

int read_var_reference(int* base, int* shown) {
  const int b = read_var_base(shown);
  if (b >= Maxvars) maxvarerr();
  const int cell = resolve_var_cell(b);
  if (base) *base = b;
  return cell;
}

void setcom() {
  macro_command_check();
  int c;
  {
    const Keep<int> dollars = keep_ignore_dollars(1);
    c = peep();
  }
  int literal = 0;
  switch (c) {
    case '+':
    case '-':
      gtch();
      add_dollar_space = c == '+';
      spewem(add_dollar_space ? "Adding space in string conversions" : "Not adding space in string conversions");
      return;
    case '*':
      gtch();
      set_whole_rays();
      return;
    case '!':
    case ')':
    case ':':
    case '^':
    case '~':
      gtch();
      array_utility_of_set(c);
      return;
    case '=':
      gtch();
      literal = 1;
      break;
    case ';':
      gtch();
      return;
    default:
      break;
  }
  assign(literal);
}

void sethere(const char* text) {
  // The reader writes the character that ends a word back into the text, so
  // it reads a copy of its own; the ";" ends set whatever the text holds.
  const TextAsInput input(text);
  const KeepCommandWord word("set");
  setcom();
}

void setarraycom() {
  macro_command_check();
  if (peep() == ';') {
    gtch();
    return;
  }
  int sizes[MAX_DIMS];
  int count = 0;
  for (;;) {
    const int size = imacnu();
    if (size < 1) errmsg("Must specify dimension", count);
    sizes[count++] = size;
    if (peep() != ',') break;
    gtch();
    if (count == MAX_DIMS) errmsg("Variables cannot have more than", MAX_DIMS, "dimensions");
  }
  int base;
  read_var_reference(&base, nullptr);
  const int given = macro_vars.numdims;
  int indices[MAX_DIMS];
  for (int k = 0; k < given; ++k) indices[k] = macro_vars.dimis[k];
  const int total = given + count;
  if (total > MAX_DIMS) errmsg("Variables cannot have more than", MAX_DIMS, "dimensions");
  if (macprotmod) {
    const int dims = cell_dims(base);
    if (dims < total) errmsg("Variable", base, "has", dims, "dimensions, not", total);
    if (macprotmod == 2 && total < dims)
      errmsg("Too few dimensions to set (under protection mode 2, cannot re-set arrays)");
    for (int k = 0; k < count; ++k) {
      const int cells = cell_dim_record(base).dims[given + k];
      if (sizes[k] > cells) errmsg("Dimension", given + k, "of variable", base, "has", cells, "cells, not", sizes[k]);
    }
  }
  if (macroreport) {
    std::string into = variable_label(base);
    if (given) into += "[" + joined(indices, given, ",") + "]";
    myp("Reading %i-dimensional array (%s values) into %s", count, joined(sizes, count, "x"), into);
  }
  read_array_in(base, indices, given, sizes, count);
  ask("set end");
  if (gtnb() != ';') errmsg("Setarray must end with a semicolon");
}

void get_comp_list(int* base, int* cell) { *cell = read_var_reference(base, nullptr); }

void chk_dcomp_array(int base, int cell, int n, const char* label) {
  macro_list.liststart = base;
  macro_list.shifted_liststart = cell;
  macro_vars.dims_already_checked = 0;
  isit_array(n, label);
}

void setvar_for_dcomp(int cell, int offset, int value) {
  safevarnum(cell);
  if (offset < 0 || offset >= Maxvars - cell) errmsg("No variable", fmt("%i + %i", cell, offset));
  set_cell_value(cell + offset, value);
}
