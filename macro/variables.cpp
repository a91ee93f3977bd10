// User variables and arrays: the cells carved from the macro memory block,
// arrays of up to five dimensions laid out with row-pointer cells, the
// references that turn 'name[i j]' or 5[2] into a cell, text held in cells,
// and the protection-mode checks. Every access stays inside the cells,
// whatever the protection mode.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/core.h"
#include "macro/macro_state.h"

// Stores the numbers of macro variables, turns references in the input into cell numbers, and
// builds the row pointers that references later follow. All of it works on macro_vars, where a
// cell is a double in usvar or, when nofloats is set, an int32 in iusvar. set_dimensions writes
// the row pointers from numdims and dimis, and read_index_list walks them again for each
// reference. That walk also reports through numdims, dimis and dim_range_is, so a caller must use
// or copy these before another reference is read.
MacroVars macro_vars;

// No range check is made here; the callers run safevarnum first.
unsigned char* cell_bytes(int cell) {
  return nofloats ? reinterpret_cast<unsigned char*>(macro_vars.iusvar + cell)
                  : reinterpret_cast<unsigned char*>(macro_vars.usvar + cell);
}
long bytes_from(int cell) { return static_cast<long>(Maxvars - cell) * (nofloats ? 4 : 8); }

namespace {

// The cell a row-pointer cell leads to; a value that is no cell (the cell
// was written over by a scalar) is refused.
int follow_row_pointer(int cell) {
  const double target = cell_value(cell);
  // Written as a negated test so that a NaN is refused as well.
  if (!(target >= 0 && target < Maxvars)) errmsg("Variable does not exist");
  return static_cast<int>(target);
}

[[noreturn]] void dimension_count_error(int base) {
  errmsg("Variable", base, "has only", cell_dims(base), "dimensions");
}

// Reads an index (a whole number, or a parenthesised expression truncated).
int read_index(int base, int k) {
  const int index = imacnu();
  if (index < 0) myerr("Index %i of variable %i for dimension %i is negative", index, base, k);
  return index;
}

// The range that may follow the k-th index: refused unless it stands on the
// last dimension under protection 1 or 2 and ends inside it.
void read_range(int base, int k, int first) {
  MacroVars& v = macro_vars;
  gtch();
  if (!macprotmod) errmsg("Ranges valid only under macro protected mode");
  if (cell_dims(base) != k + 1) errmsg("Ranges are valid only for the last dimension");
  const int last = imacnu();
  const int size = cell_dim_record(base).dims[k];
  if (last < first || last >= size)
    myerr("Range %i-%i of variable %i is outside its values (0-%i) for dimension %i", first, last, base, size - 1, k);
  // The last index is kept and the first is already in the cell found; read_index_list sets
  // dim_range_is to 0 before each reference, so 0 reads as no range.
  v.dim_range_is = last;
  v.separator_is = ' ';
  if (peep() == '&') {
    gtch();
    v.separator_is = imacnu();
  }
}

// The index list after a base cell; ends is the character that closes the
// reference (0: the end of the text).
int read_index_list(int base, int closing) {
  // Each index is added to the current cell, and a further index first follows the row pointer
  // found there. For a 3x4 array at cell 0, cells 0-2 hold 3, 7 and 11; [1 2] goes to cell 1,
  // reads 7 and ends at cell 9. With fewer indices than dimensions the result is a row-pointer
  // cell, and numdims tells the caller how many were given.
  MacroVars& v = macro_vars;
  if (base >= Maxvars) errmsg("No variable number", base);
  if (base < 0) errmsg("No variable", base, "!");
  v.dim_range_is = 0;
  int c;
  {
    const Keep<int> quotes = keep_ignore_quotes(1);
    c = peep();
  }
  if (c == closing) {
    // The closing quote is taken as it stands: what follows it is no reference.
    const Keep<int> quotes = keep_ignore_quotes(1);
    gtch();
    v.numdims = 0;
    return base;
  }
  if (c != '[') {
    v.numdims = 0;
    return base;
  }
  gtch();
  // An array of no recorded dimensions has no sizes to check against, so under protection any
  // subscript on it is refused.
  if (macprotmod && !cell_dims(base)) dimension_count_error(base);
  int cell = base;
  for (int k = 0;; ++k) {
    if (k == MAX_DIMS) errmsg("Variables have at most", MAX_DIMS, "dimensions");
    const int index = read_index(base, k);
    // The sum is made in long long because an index near the int limit would overflow before the
    // comparison.
    if (static_cast<long long>(cell) + index >= Maxvars) errmsg("Variable does not exist");
    cell += index;
    if (macprotmod) {
      const int size = cell_dim_record(base).dims[k];
      if (index >= size) myerr("Variable %i has only %i values (0-%i) for dimension %i", base, size, size - 1, k);
    }
    v.dimis[k] = index;
    c = peep();
    if (c == '-') {
      read_range(base, k, index);
      c = peep();
    }
    if (c == ',') {
      gtch();
      if (peep() == ']') errmsg("Unexpected closing bracket, ]");
    } else if (c == ']') {
      gtch();
      v.numdims = k + 1;
      return cell;
    }
    // This must come before the pointer is followed: one index too many would otherwise take an
    // array value for a cell number.
    if (macprotmod && cell_dims(base) <= k + 1) dimension_count_error(base);
    if (v.dim_range_is) errmsg("Ranges are valid only for the last dimension");
    cell = follow_row_pointer(cell);
  }
}

// The conversion words of "$" and their kinds, in the order they are compared.
struct DollarWord {
  const char* word;
  int kind;
};
constexpr DollarWord dollar_words[] = {
    {"taxon", 1},   {"taxonomy", 13},  {"alnset", 19},     {"alngrp", 20},  {"ttag", 6},
    {"dataset", 5}, {"character", 2},  {"state", 3},       {"block", 7},    {"hifstring", 8},
    {"agroup", 9},  {"tgroup", 10},    {"xgroup", 11},     {"curfile", 14}, {"curwd", 15},
    {"bitset", 16}, {"dnabitset", 17}, {"protbitset", 18}, {"hgroup", 12},  {"host", 4},
};

// Gives the sub-arrays that start at the row pointers of start their
// dimension records, level by level.
void spread_dim_records(int start, int dims, const int32_t* sizes) {
  // The row pointers must already be in place, since the recursion finds the sub-arrays through
  // them. For a 3x4 array at cell 0, cell 0 records two dimensions (3, 4), and cells 3, 7 and 11
  // record one dimension (4) each.
  MacroVars& v = macro_vars;
  v.varnumdims[start] = static_cast<signed char>(dims);
  std::copy(sizes, sizes + dims, v.vardimis[start]->dims);
  if (dims < 2) return;
  for (int i = 0; i < sizes[0]; ++i) spread_dim_records(static_cast<int>(cell_value(start + i)), dims - 1, sizes + 1);
}

[[noreturn]] void dimension_error(int base, long long cells) {
  const MacroVars& v = macro_vars;
  std::string sizes;
  for (int k = 0; k < v.numdims; ++k) sizes += (k ? "x" : "") + std::to_string(v.dimis[k]);
  myp("\nA [%s] array uses %i cells (%i of %i available)", sizes, cells, Maxvars - base, Maxvars);
  // Only the name is taken away; an entry left in defdvarnames does no harm to lookups, as
  // find_varname passes over null names.
  macro_vars.usvarname[base] = nullptr;
  errmsg("The array does not fit and is refused: give it fewer cells, or switch macros off (\"macro-\") and",
         "raise the number of variables with \"macro* L V\" (L loop levels, V variables)");
}

}  // namespace

double cell_value(int cell) {
  safevarnum(cell);
  return nofloats ? macro_vars.iusvar[cell] : macro_vars.usvar[cell];
}

// Integer cells drop the fraction towards zero, so -2.7 is stored as -2; a NaN or a value beyond
// 32 bits is refused, because converting it would be undefined.
void set_cell_value(int cell, double v) {
  safevarnum(cell);
  if (!nofloats) {
    macro_vars.usvar[cell] = v;
    return;
  }
  const double whole = std::trunc(v);
  if (!(whole >= INT32_MIN && whole <= INT32_MAX)) errmsg("Value out of range for integer variables:", fmt("%g", v));
  macro_vars.iusvar[cell] = static_cast<int32_t>(whole);
}

// Gives 0 for every cell when protection is off, so callers cannot tell an array from a scalar
// then.
int cell_dims(int cell) { return macprotmod ? macro_vars.varnumdims[cell] : 0; }

const MacroVarDims& cell_dim_record(int cell) { return *macro_vars.vardimis[cell]; }

void safevarnum(int c) {
  if (c < 0 || c >= Maxvars) errmsg("No variable", c, "(only", Maxvars, "variables in use)");
}

void maxvarerr() { errmsg("Only", Maxvars, "variables available"); }

// The copy is not yet a variable's name: attach_varname links it to a cell. The extra byte holds
// the terminating zero.
char* store_varname(const std::string& name) {
  if (macvailram() < static_cast<long>(name.size()) + 1) errmsg("Not enough RAM available to continue macros... ");
  char* copy = static_cast<char*>(macloram(static_cast<long>(name.size()) + 1));
  std::memcpy(copy, name.c_str(), name.size() + 1);
  return copy;
}

// Keeps defdvarnames in ascending order of cells, which drop_names_from and find_varname rely on.
// With 2, 5, 9 listed, cell 7 moves 9 up one place and gives 2, 5, 7, 9. A cell that already has a
// name keeps its entry and only the text pointer changes.
void attach_varname(int cell, char* stored) {
  safevarnum(cell);
  MacroVars& v = macro_vars;
  if (!v.usvarname[cell]) {
    if (v.num_defdvarnames >= Maxvars) maxvarerr();
    int at = v.num_defdvarnames;
    while (at > 0 && v.defdvarnames[at - 1] > cell) --at;
    std::copy_backward(v.defdvarnames + at, v.defdvarnames + v.num_defdvarnames,
                       v.defdvarnames + v.num_defdvarnames + 1);
    v.defdvarnames[at] = cell;
    ++v.num_defdvarnames;
  }
  v.usvarname[cell] = stored;
}

void define_varname(int cell, const char* name) {
  safevarnum(cell);
  attach_varname(cell, store_varname(name));
}

// Searches from the highest cell down, so a name of the current level is found before the same
// name of a calling level. Returns -1 when nothing matches.
int find_varname(const char* name) {
  const MacroVars& v = macro_vars;
  for (int i = v.num_defdvarnames - 1; i >= 0; --i) {
    const int cell = v.defdvarnames[i];
    if (v.usvarname[cell] && !std::strcmp(v.usvarname[cell], name)) return cell;
  }
  return -1;
}

int check_dims(int base, int closing) {
  // -2 stands for no closing character; 0 would match the end of the text, as resolve_var_cell
  // intends.
  const int cell = read_index_list(base, closing > 0 ? closing : -2);
  // Without indices read_index_list has already taken the closing character; after a "]" it is
  // still waiting here.
  if (closing > 0 && macro_vars.numdims) {
    const Keep<int> quotes = keep_ignore_quotes(1);
    if (gtch() != closing) errmsg("Expression must end and start with the same symbol");
  }
  return cell;
}

int resolve_var_cell(int base) { return read_index_list(base, 0); }

int get_varnum(int closing) {
  MacroNumberSwitches& n = macro_numbers;
  MacroVars& v = macro_vars;
  const bool for_dollars = n.is_for_dollars != 0;
  // Set to 1 before the number is read; a 2 afterwards means that it came from a variable name.
  n.show_matched_varname = 1;
  const double value = macnu();
  const bool by_name = n.show_matched_varname == 2 && n.matched_varname;
  n.show_matched_varname = 0;
  if (for_dollars && value == -1 && !by_name) {
    for (const DollarWord& w : dollar_words)
      if (!std::strcmp(str_space, w.word)) {
        // The -1 returned here is no cell: the kind of conversion is left in makedollars for the
        // caller.
        v.makedollars = w.kind;
        return -1;
      }
    // A word that is no conversion word is refused, rather than read as the
    // cell just below the variable base.
    if (!n.didparents && !(str_space[0] >= '0' && str_space[0] <= '9')) errmsg("Unrecognized variable:", str_space);
  }
  if (value != std::trunc(value) && !n.didparents) errmsg("Expected integral number");
  // Also refuses NaN, and keeps the value small enough for the cast to int.
  if (!(std::fabs(value) < 1e9)) errmsg("No variable number", fmt("%g", value));
  int cell = static_cast<int>(value);
  // A name already gives the absolute cell, while a plain number counts from the level's base:
  // with addatvar at 100, 5 means cell 105, but a name attached to cell 103 stays 103.
  if (!by_name) cell += addatvar;
  if (cell < 0) errmsg("No variable", cell, "!");
  const char noted = static_cast<char>(peek_ahead());
  const int found = check_dims(cell, closing);
  if (noted == ' ' && !v.numdims) ungtch();
  // The start noted is the base cell of the array, not the first element of the range.
  if (v.dim_range_is > 0) v.dim_range_start = cell;
  return found;
}

// A leading digit makes the text a number relative to the variable base, and no range check is
// made on it. Otherwise the name must run right up to the quote; a blank or the end of the text
// before it is an error.
int get_varnum_from(const char* text, int quote) {
  if (*text >= '0' && *text <= '9') return addatvar + std::atoi(text);
  std::string name;
  const char* p = text;
  while (*p && !(static_cast<unsigned char>(*p) <= 32) && *p != quote && name.size() < 2047) name += *p++;
  if (*p != quote) errmsg("Each quote or single quote must be matched");
  const int cell = find_varname(name.c_str());
  if (cell < 0) errmsg("Unrecognized variable:", p);
  return cell;
}

long long read_reference_cell() {
  MacroNumberSwitches& sw = macro_numbers;
  sw.show_matched_varname = 1;
  const int number = imacnu();
  const bool by_name = sw.show_matched_varname == 2 && sw.matched_varname;
  sw.show_matched_varname = 0;
  // Widened before adding, so a large number plus the base cannot overflow an int.
  return by_name ? number : static_cast<long long>(number) + addatvar;
}

int read_array_base() { return static_cast<int>(read_reference_cell()); }

int get_one_array(int* cell, int n) {
  const int base = read_array_base();
  const int found = resolve_var_cell(base);
  if (!macprotmod || cell_dims(found) - 1 != macro_vars.numdims)
    errmsg("Name/number of one-dimensional array expected");
  // A negative n asks for no particular length. With n at 3, a vector of 5 passes with a warning
  // and one of 2 is refused.
  const int m = cell_dim_record(base).dims[std::max(cell_dims(base) - 1, 0)];
  if (n >= 0 && n < m) mywarn("%i values will be used (vector has %i values)", n, m);
  if (m < n) myerr("At least %i values expected, vector has %i", n, m);
  *cell = found;
  return found;
}

// Returns the cells used, row pointers included, by which declare_one moves the highest variable
// on. A 2x3x4 array takes 2 + 6 + 24 = 32 cells, and a scalar takes 1.
int set_dimensions(int base) {
  MacroVars& v = macro_vars;
  safevarnum(base);
  const int dims = v.numdims;
  if (!dims) return 1;
  long long cells = 0, level = 1;
  for (int k = 0; k < dims; ++k) {
    if (v.dimis[k] < 1) myerr("Dimension %i of an array must have 1 value or more (found %i)", k, v.dimis[k]);
    level *= v.dimis[k];
    // Testing inside the loop keeps the product below Maxvars before the next multiplication, so
    // it cannot overflow.
    if (level >= Maxvars) dimension_error(base, level);
    cells += level;
  }
  if (base + cells >= Maxvars) dimension_error(base, cells);
  // Row pointers: each level's cells lead to the first cells of the next.
  long long var_to_set = base, level_cells = v.dimis[0], nexadress = base + v.dimis[0];
  // The last dimension holds values and gets no pointers. For 2x3x4 at cell 0, cells 0-1 receive 2
  // and 5, then cells 2-7 receive 8, 12, 16, 20, 24 and 28. The pointers are absolute cell
  // numbers.
  for (int k = 1; k < dims; ++k) {
    for (long long j = 0; j < level_cells; ++j) {
      set_cell_value(static_cast<int>(var_to_set + j), static_cast<double>(nexadress));
      nexadress += v.dimis[k];
    }
    var_to_set += level_cells;
    level_cells *= v.dimis[k];
  }
  // Has to follow the loop above, because the records are spread along the pointers it wrote.
  if (macprotmod) spread_dim_records(base, dims, v.dimis);
  return static_cast<int>(cells);
}

void assemble_dim_details(int base) {
  // Rebuilds the sub-array records from the base's own record; a one-dimensional array has no
  // others.
  if (macprotmod && cell_dims(base) >= 2) spread_dim_records(base, cell_dims(base), cell_dim_record(base).dims);
}

// Acts only in protection mode 2, and only when fewer indices than dimensions are given: for a 3x4
// array one index is refused and two pass.
void excep_raiser(int cell, int given) {
  if (macprotmod != 2 || macro_vars.dims_already_checked) return;
  const int dims = cell_dims(cell);
  if (dims < 2 || given >= dims) return;
  spewem("Cannot re-set array under protection mode 2");
  std::string who = fmt("Var. %i", cell);
  if (macro_vars.usvarname[cell]) who += fmt(" (%s)", macro_vars.usvarname[cell]);
  errmsg(who, "has", dims, "dimensions, not", given);
}

void set_as_string(int shown, int base, int cell, int raw) {
  (void)base;
  safevarnum(cell);
  {
    const Keep<int> dollars = keep_ignore_dollars(1);
    if (gtnb() != '$') ungtch();
  }
  unsigned char* bytes = cell_bytes(cell);
  // The limit counts 4-byte words, one for each remaining cell, whichever cell width is in use.
  const long words_allowed = Maxvars - cell;
  long words = 0;
  int in_word = 0;
  std::memset(bytes, 0, 4);
  bool after_blank = false;
  for (;;) {
    int c = raw ? truly_clean_gtch() : gtch();
    if (c == ';' || c == EOF || c == 0) break;
    const bool blank = c >= 0 && c <= 32;
    // A run of blanks is stored as its first one; a blank written as a code after "&" is not
    // counted in the run.
    if (blank && after_blank) continue;
    after_blank = blank;
    if (c == '&') {
      // The number after "&" is stored as a character code, so &65 stores "A".
      c = raw ? gtnu() : imacnu();
    } else if (c == '.' && next_in_stream() == ',') {
      truly_clean_gtch();
      // A plain ";" ends the string, so ".," is the spelling that stores one.
      c = ';';
    }
    bytes[words * 4 + in_word] = static_cast<unsigned char>(c);
    if (++in_word == 4) {
      in_word = 0;
      if (++words >= words_allowed) errmsg("String too long (it exceeds variable", Maxvars - 1, ")");
      // Clearing each word before it is filled keeps the text zero-terminated: "abcd" fills one
      // word and the next supplies the zero. The limit is tested first so that this write stays
      // inside the cells.
      std::memset(bytes + words * 4, 0, 4);
    }
  }
  if (macroreport) myp("Copied string into user vars. %i-%i (%i cells)", shown, shown + words, words + 1);
}

std::string cell_string(int cell) {
  safevarnum(cell);
  const unsigned char* bytes = cell_bytes(cell);
  // Stops at the last cell when the bytes hold no zero, as can happen with cells that contain
  // numbers.
  const long limit = bytes_from(cell);
  std::string text;
  for (long i = 0; i < limit && bytes[i]; ++i) text += static_cast<char>(bytes[i]);
  return text;
}

void clear_variables() {
  MacroVars& v = macro_vars;
  for (int c = 0; c < Maxvars; ++c) {
    if (nofloats)
      v.iusvar[c] = 0;
    else
      v.usvar[c] = 0;
    v.usvarname[c] = nullptr;
    // A count of 0 is enough to retire an array; the sizes in its record are left as they are.
    if (macprotmod) v.varnumdims[c] = 0;
  }
  v.num_defdvarnames = 0;
  v.highest_varname = 0;
  v.numdims = 0;
  v.dim_range_is = 0;
}
