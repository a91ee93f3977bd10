// Tables and arrays: the command maketable prints a one-dimensional array, or
// two arrays side by side as pairs, with the program's own table printer,
// and switches on or off the capture of every printed table into an array;
// the capture itself, which the table printers call while it is on.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "macro/macro_state.h"

MacroTableCapture macro_table_capture;

namespace {

// The largest value that a pair table shows faithfully in either half: the
// printer reads the first half as a signed 16-bit number.
constexpr int PAIR_MAX = 32767;

// The capture target made the list target, checked to hold n values.
int capture_target(int n) {
  macro_list.liststart = macro_table_capture.array_for_tables_start;
  macro_list.shifted_liststart = macro_table_capture.array_for_tables_shifted_start;
  isit_array(n, "List of table values");
  return macro_list.shifted_liststart;
}

void report_capture(int n) {
  macro_list.listsize = n - 1;
  myp("Copied to array %i values from table (\"%s\")", n,
      std::string(tabletitle, strnlen(tabletitle, sizeof tabletitle)));
}

// An array to show as a table: the first cell of its values and their number.
struct TableArray {
  int start = 0;
  int count = 0;
};

TableArray table_array() {
  if (peep() == ';') errmsg("Expected name/number of the variable to show as table");
  int base = 0;
  const int cell = read_var_reference(&base, nullptr);
  const ArrayRef a = addressed(base, cell);
  if (a.dims != 1) errmsg("Scripting tables require one-dimensional arrays as input");
  TableArray t;
  t.start = a.start;
  t.count = cell_dim_record(base).dims[cell_dims(base) - 1];
  if (t.start < 0 || static_cast<long long>(t.start) + t.count > Maxvars)
    errmsg("Only", Maxvars, "variables available");
  return t;
}

// A value of a pair table: whole, and within what the printer shows.
int pair_value(int cell) {
  const double v = cell_value(cell);
  if (!(v >= 0 && v <= PAIR_MAX))
    errmsg("Values of double tables must be from 0 to", PAIR_MAX, "( var.", cell, "holds", value_text(v), ")");
  return static_cast<int>(v);
}

void print_table() {
  const bool pairs = gotc('*');
  if (pairs && !nofloats) errmsg("Double tables allowed only under integer mode");
  const TableArray first = table_array();
  const TableArray second = pairs ? table_array() : TableArray{};
  int width = 0;
  if (gotc('=')) {
    width = gtnu();
    if (width < 0) errmsg("Expected max. table width after '='");
  }
  std::string title;
  int c = gtnb();
  for (; c != ';' && c != EOF; c = gtch()) title += static_cast<char>(c);
  if (c == ';') ungtch();
  while (!title.empty() && static_cast<unsigned char>(title.back()) <= 32) title.pop_back();
  if (title.empty()) title = "Table";
  const int count = pairs ? std::max(first.count, second.count) : first.count;
  const int shown = width > 0 && width < count ? width : count;
  std::vector<int> ints;
  std::vector<double> doubles;
  if (pairs) {
    // The first array in the low half of each entry, the second in the high half.
    ints.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
      const int low = i < first.count ? pair_value(first.start + i) : 0;
      const int high = i < second.count ? pair_value(second.start + i) : 0;
      ints[static_cast<size_t>(i)] = low | high << 16;
    }
  } else if (nofloats) {
    for (int i = 0; i < count; ++i) ints.push_back(static_cast<int>(cell_value(first.start + i)));
  } else {
    for (int i = 0; i < count; ++i) doubles.push_back(cell_value(first.start + i));
  }
  std::strncpy(tabletitle, title.c_str(), sizeof tabletitle - 1);
  tabletitle[sizeof tabletitle - 1] = '\0';
  const auto held = keep_breakable(0);
  const auto keep_pairs = keep_print_double_table(pairs ? 1 : 0);
  if (nofloats || pairs) {
    printable(0, shown, ints.data());
  } else {
    Keep<int> keep_precision = keep_table_precision(macro_settings.macfloat_precision);
    printable_floats(0, shown, doubles.data());
  }
}

}  // namespace

void maketablecom() {
  macro_command_check();
  if (!macprotmod) errmsg("Scripting tables not allowed under macro protection 0");
  const int c = peep();
  if (c == '+') {
    gtch();
    int base = 0;
    const int cell = read_var_reference(&base, nullptr);
    macro_table_capture.array_for_tables_start = base;
    macro_table_capture.array_for_tables_shifted_start = cell;
    macro_vars.dims_already_checked = 0;
    write_tables_to_arrays = 1;
    spewem("Table values will be copied to array instead of written to screen");
    return;
  }
  if (c == '-') {
    gtch();
    write_tables_to_arrays = 0;
    return;
  }
  print_table();
}

// Without the language there are no arrays: a capture left on stores nothing.
void store_table_in_array_ints(int n, const int* values) {
  if (!domacros) return;
  const int cell = capture_target(n);
  for (int i = 0; i < n; ++i) set_cell_value(cell + i, values[i]);
  report_capture(n);
}

void store_table_in_array_doubles(int n, const double* values) {
  if (!domacros) return;
  const int cell = capture_target(n);
  for (int i = 0; i < n; ++i) set_cell_value(cell + i, values[i]);
  report_capture(n);
}
