// The var command: declaring, removing, showing and saving variables, the
// list of defined names, the layout of SVG graphs, and the hand-over of the
// graph and regression forms; also the printing of one value and the format
// of values that are not whole.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "core/core.h"
#include "macro/macro_state.h"

SvgGraphLayout svg_layout;

namespace {

// How a listing or saving goes on: the array, its dimensions, the indices
// fixed so far and the flags of the values.
struct ArrayWalk {
  int base = 0;
  int dims = 0;
  int indices[MAX_DIMS] = {};
  int bits = 0;
  int string = 0;
};
int dimdepth = 0;  // dimensions fixed while an array is listed or saved

std::string indices_text(const int* indices, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += (k ? "," : "") + std::to_string(indices[k]);
  return text;
}

// The cell of the element whose indices are all fixed.
int element_cell(const ArrayWalk& w) {
  int cell = w.base;
  for (int k = 0; k < w.dims; ++k) {
    if (k) {
      const double row = cell_value(cell);
      if (!(row >= 0 && row < Maxvars)) errmsg("Variable does not exist");
      cell = static_cast<int>(row);
    }
    cell += w.indices[k];
    safevarnum(cell);
  }
  return cell;
}

std::string indentation(int depth) { return std::string(3 * static_cast<size_t>(depth), ' '); }

// One element line of a listing: its name (or number) and indices, and the value.
void show_one_var(const ArrayWalk& w, int cell) {
  const char* name = macro_vars.usvarname[w.base];
  tojoin(name ? std::string(" ") + name : fmt(" Var. %i", cell));
  tojoin("[" + indices_text(w.indices, w.dims) + "]: ");
  display_varval(cell, w.bits, w.string);
  spewout();
}

// Lists the part of the array below the k indices fixed.
void show_all_vals(ArrayWalk& w, int k) {
  const int size = cell_dim_record(w.base).dims[k];
  const int depth = ++dimdepth;
  for (int i = 0; i < size; ++i) {
    tojoin(indentation(depth));
    w.indices[k] = i;
    if (depth == w.dims) {
      show_one_var(w, element_cell(w));
    } else {
      tojoin(indices_text(w.indices, k + 1));
      spewout();
      show_all_vals(w, k + 1);
    }
  }
  --dimdepth;
}

// The line being saved: a value that would not fit on the output line
// starts a new one, so that every value is written.
constexpr size_t SAVED_LINE = 1000;
size_t saved_line_length = 0;
void save_text(const std::string& text) {
  if (saved_line_length + text.size() > SAVED_LINE) {
    spewout();
    saved_line_length = 0;
  }
  tojoin(text);
  saved_line_length += text.size();
}
void end_saved_line() {
  spewout();
  saved_line_length = 0;
}

// Writes the values below the k indices fixed, as setarray reads them.
void save_all_array_vals(ArrayWalk& w, int k) {
  const int size = cell_dim_record(w.base).dims[k];
  const int depth = ++dimdepth;
  for (int i = 0; i < size; ++i) {
    w.indices[k] = i;
    if (depth == w.dims) {
      save_text(indentation(depth) + fmt(macro_settings.float_format, cell_value(element_cell(w))) + " ");
    } else {
      save_text(indentation(depth));
      end_saved_line();
      save_all_array_vals(w, k + 1);
    }
  }
  --dimdepth;
}

// The "*" form: the part of the array below the indices given as a setarray command.
void save_array(ArrayWalk& w, int given) {
  gtnb();
  if (w.bits) errmsg("Cannot save in matrix form using bits");
  const MacroVarDims& record = cell_dim_record(w.base);
  std::string sizes;
  for (int k = given; k < w.dims; ++k) sizes += (k > given ? "," : "") + std::to_string(record.dims[k]);
  const char* name = macro_vars.usvarname[w.base];
  std::string head = "Setarray " + sizes + " " + (name ? std::string(name) : std::to_string(w.base));
  if (given) head += "[" + indices_text(w.indices, given) + "]";
  saved_line_length = 0;
  save_text(head);
  if (w.dims - given == 1) end_saved_line();
  dimdepth = given;
  save_all_array_vals(w, given);
  end_saved_line();
  myp_text(";");
}

// "var" and a backslash: the size of the plots in SVG graphs and their grid.
void svg_layout_option() {
  gtnb();
  SvgGraphLayout& l = svg_layout;
  if (l.have_svg_file) errmsg("Cannot change dimensions with an open SVG file");
  const int width = peep() == ';' ? 0 : imacnu();
  const int height = peep() == ';' ? 0 : imacnu();
  if (width < 1 || height < 1) errmsg("Var\\ must be followed by width and height of SVG graph");
  const auto whole_after = [](const char* refusal) {
    const int n = peep() == ';' ? 0 : imacnu();
    if (n < 1) errmsg(refusal);
    return n;
  };
  int sep = l.svg_graphsep, columns = 1, rows = 1;
  if (gotc('/')) sep = whole_after("Size of separators must be >= 1");
  if (gotc('x')) {
    columns = whole_after("Number of SVG columns must be >= 1");
    if (gotc('x')) rows = whole_after("Number of SVG rows must be >= 1");
  }
  l.svg_plot_width = width;
  l.svg_plot_height = height;
  l.svg_graphsep = sep;
  l.svg_num_columns = columns;
  l.svg_num_rows = rows;
}

// A reference shown, listed or saved.
void show_reference(int bits, int string) {
  MacroNumberSwitches& sw = macro_numbers;
  sw.show_matched_varname = 1;
  const int number = imacnu();
  const bool by_name = sw.show_matched_varname == 2 && sw.matched_varname;
  sw.show_matched_varname = 0;
  const long long base = by_name ? number : static_cast<long long>(number) + addatvar;
  if (base >= Maxvars) maxvarerr();
  if (base < 0) errmsg("No variable", base, "!");
  const int cell = resolve_var_cell(static_cast<int>(base));
  const int given = macro_vars.numdims;
  const int dims = cell_dims(static_cast<int>(base));
  if (!macprotmod || given >= dims) {
    show_usvar(number, static_cast<int>(base), cell, bits, string);
    return;
  }
  ArrayWalk w;
  w.base = static_cast<int>(base);
  w.dims = dims;
  w.bits = bits;
  w.string = string;
  for (int k = 0; k < given; ++k) w.indices[k] = macro_vars.dimis[k];
  if (peep() == '*') {
    save_array(w, given);
    return;
  }
  show_usvar(number, w.base, cell, bits, string);
  dimdepth = given;
  show_all_vals(w, given);
}

}  // namespace

void set_macfloat_format(int n) {
  MacroSettings& s = macro_settings;
  const std::string format = n < 0 ? std::string("%f") : fmt("%%.%if", n);
  const size_t len = std::min(format.size(), sizeof s.float_format - 1);
  format.copy(s.float_format, len);
  s.float_format[len] = '\0';
  s.macfloat_precision = n < 0 ? 6 : n;
}

void display_varval(int cell, int bits, int string) {
  if (string) {
    tojoin("[string] ");
    for (const char c : cell_string(cell)) spewch(static_cast<unsigned char>(c));
    return;
  }
  const double value = cell_value(cell);
  if (bits) {
    const unsigned set = value >= INT_MIN && value <= INT_MAX ? static_cast<unsigned>(static_cast<int>(value)) : 0;
    std::string text = "{";
    for (int b = 0; b < 30; ++b)
      if (set & (1u << b)) text += " " + std::to_string(b);
    tojoin(text + "}");
  } else if (nofloats || (value >= 0 && value <= INT_MAX && value == std::trunc(value))) {
    tojoin(std::to_string(static_cast<long long>(value)));
  } else {
    tojoin(fmt(macro_settings.float_format, value));
  }
}

void show_usvar(int shown, int base, int cell, int bits, int string) {
  const MacroVars& v = macro_vars;
  std::string line = fmt("Var. %i", shown);
  if (base >= 0 && base < Maxvars && v.usvarname[base]) line += std::string(" ") + v.usvarname[base];
  if (v.numdims) line += "[" + indices_text(v.dimis, std::min(v.numdims, MAX_DIMS)) + "]";
  if (shown != cell || base != cell) line += fmt(" (=%i)", cell);
  tojoin(line + ": ");
  display_varval(cell, bits, string);
  spewout();
}

void show_named_vars() {
  const MacroVars& v = macro_vars;
  myp("%i variables defined%s", v.num_defdvarnames, v.num_defdvarnames ? ":" : "");
  for (int i = 0; i < v.num_defdvarnames; ++i) {
    const int cell = v.defdvarnames[i];
    if (!v.usvarname[cell]) continue;
    std::string line = fmt("Var. %4i %12s ", cell, v.usvarname[cell]);
    if (cell_dims(cell) > 0) {
      const MacroVarDims& record = cell_dim_record(cell);
      line += "[";
      for (int k = 0; k < cell_dims(cell); ++k) line += (k ? "x" : "") + std::to_string(record.dims[k]);
      line += "]";
    }
    myp_text(line);
  }
}

std::string variable_reference_text(int cell, int from, int to, const int* indices) {
  const char* name = cell >= 0 && cell < Maxvars ? macro_vars.usvarname[cell] : nullptr;
  std::string text = name ? std::string(name) : std::to_string(cell);
  if (from >= to) return text;
  text += "[";
  for (int k = from; k < to; ++k) text += fmt(" %i", indices[k]);
  return text + "]";
}

void spewvar(int cell, int from, int to, const int* indices) {
  tojoin(variable_reference_text(cell, from, to, indices));
}

void varcom() {
  macro_command_check();
  int bits = 0, string = 0, c;
  {
    // "$" is read as it stands here, not as a conversion.
    const Keep<int> dollars = keep_ignore_dollars(1);
    c = peep();
    if (c == '/') {
      gtnb();
      bits = 1;
      c = peep();
    }
    if (c == '$') {
      gtnb();
      string = 1;
      c = peep();
      if (c == ';') errmsg("Must specify number of variable to display as string");
    }
  }
  if (!bits && !string) switch (c) {
      case '\\':
        svg_layout_option();
        return;
      case ';':
        gtnb();
        show_named_vars();
        return;
      case '+':
      case '!':
        plot_variables();
        return;
      case '|':
        plot_variables_3d();
        return;
      case '-':
        gtnb();
        dename_vars();
        return;
      case '=':
        define_varnames();
        return;
      case ':':
        define_easy_varnames();
        return;
      default:
        break;
    }
  if (c == '&') {
    gtnb();
    correlate_variables();
    return;
  }
  show_reference(bits, string);
}
