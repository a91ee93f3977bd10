// The table printers. Commands that end with one value per item (trees,
// taxa, characters, pairs) print it through `printable` (ints) or
// `printable_floats` (doubles). Two layouts exist: a grid of ten values per
// row labelled by the index of its first item, framed with code-page-437 box
// characters (or plain with `linux_trees`), and the optional layout with item
// labels (numbers or names) over the values. A table can be copied into the
// macro array chosen for tables, or into a running C script's array, instead.
// Also the command tables, which chooses the layout and the decimals.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/core_private.h"

IntTablePrinter printable = printable_default;
FloatTablePrinter printable_floats = printable_default_floats;

char tabletitle[256] = "";
int print_double_table = 0;
int istaxtable = 0;
int ischartable = 0;
int islandtable = -1;
int table_precision = 5;
char linux_trees = 0;

void next_table_holds_pairs() { print_double_table = 1; }
void label_tables_by_characters(bool on) { ischartable = on ? 1 : 0; }
void label_tables_by_taxa(bool on) { istaxtable = on ? 1 : 0; }
Keep<int> keep_ischartable(int value) { return Keep<int>(ischartable, value); }
Keep<int> keep_istaxtable(int value) { return Keep<int>(istaxtable, value); }
Keep<int> keep_islandtable(int value) { return Keep<int>(islandtable, value); }
Keep<int> keep_table_precision(int decimals) { return Keep<int>(table_precision, decimals); }
void set_table_precision(int decimals) { table_precision = decimals; }
Keep<int> keep_print_double_table(int value) { return Keep<int>(print_double_table, value); }

namespace {

// Code-page-437 box characters, emitted as single bytes that the drawing
// marks as box characters (DrawnText).
constexpr const char* BOX_TOP_LEFT = "\xDA";
constexpr const char* BOX_TOP_RIGHT = "\xBF";
constexpr const char* BOX_BOTTOM_LEFT = "\xC0";
constexpr const char* BOX_BOTTOM_RIGHT = "\xD9";
constexpr const char* BOX_HORIZONTAL = "\xC4";
constexpr const char* BOX_VERTICAL = "\xB3";
constexpr const char* BOX_TEE_DOWN = "\xC2";
constexpr const char* BOX_TEE_UP = "\xC1";
constexpr const char* BOX_CROSS = "\xC5";
constexpr const char* BOX_TEE_LEFT = "\xB4";

constexpr int MARK_WIDTH = 6;  // marks and the narrowest cells are six wide
constexpr int ROW_ITEMS = 10;
constexpr int MAX_PRECISION = 10;
constexpr int LANDMARK_TYPE = 16;

// The box character glyph n times.
DrawnText boxes(const char* glyph, int n = 1) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return DrawnText::boxes(s);
}

std::string blanks(int n) { return std::string(n > 0 ? static_cast<size_t>(n) : 0, ' '); }

void print_title() { spewem(std::string_view(tabletitle, strnlen(tabletitle, sizeof tabletitle))); }

// The six-character cell of an entry that is a mark, not a number.
const char* mark_text(long long code, bool pairs) {
  switch (code) {
    case -1:
      return pairs ? "  --- " : "    --";
    case -2:
      return "    Y ";
    case -3:
      return "    N ";
    case -4:
      return "      ";
    case -5:
      return "    X ";
    default:
      return "  ??? ";
  }
}

// The mark code of a float entry: -1 to -5 for the marks, -6 for any other
// negative value or a value that is not a number, 0 for a number to print.
int float_mark(double v) {
  if (std::isnan(v)) return -6;
  if (v >= 0) return 0;
  for (int code = -1; code >= -5; --code)
    if (v == code) return code;
  return -6;
}

int text_length(long long v) { return static_cast<int>(std::to_string(v).size()); }

// In a pair table an entry is shown as a pair unless its first half, read as
// a signed 16-bit number, is negative; then it is shown as a plain entry.
bool shown_as_pair(int v) { return static_cast<int16_t>(static_cast<uint32_t>(v) & 0xFFFF) >= 0; }
int low_half(int v) { return static_cast<int>(static_cast<uint32_t>(v) & 0xFFFF); }
int high_half(int v) { return static_cast<int>(static_cast<uint32_t>(v) >> 16); }

void refuse_pairs_in_arrays() {
  if (print_double_table) errmsg("Sorry, cannot copy tables with double values to arrays");
}

// Copies the values for a running C script and into the macro array chosen
// for tables. Returns true when the table went to the macro array, which
// replaces printing.
bool copy_table(int end, const int* values) {
  if (pico_hooks.takes_tables()) {
    refuse_pairs_in_arrays();
    pico_hooks.store_int_table(end, values);
  }
  if (macro_hooks.takes_tables()) {
    refuse_pairs_in_arrays();
    macro_hooks.store_int_table(end, values);
    return true;
  }
  return false;
}

bool copy_table(int end, const double* values) {
  if (pico_hooks.takes_tables()) {
    refuse_pairs_in_arrays();
    pico_hooks.store_float_table(end, values);
  }
  if (macro_hooks.takes_tables()) {
    refuse_pairs_in_arrays();
    macro_hooks.store_float_table(end, values);
    return true;
  }
  if (print_double_table) errmsg("Can't print double table with floats! - called by", current_command);
  return false;
}

// Decimals of the float entry of item i. In character tables without implied
// weighting, continuous characters get 3, landmark characters the table
// precision, and all others none (the value is cut to a whole number).
int decimals_of(int i, bool& cut) {
  cut = false;
  if (!ischartable || data_hooks.implied_weighting()) return table_precision;
  if (i < data_hooks.continuous_characters()) return 3;
  if (i < data_hooks.characters() && data_hooks.character_type(i) == LANDMARK_TYPE) return table_precision;
  cut = true;
  return 0;
}

const char* float_text(int width, int i, double v) {
  bool cut = false;
  const int decimals = decimals_of(i, cut);
  return floatvert(width, decimals, cut ? std::trunc(v) : v);
}

// The framed (or plain) grid: ten cells of width cw per row, rows labelled
// by the index of their first entry. Entries before first in the first row
// are blank; cell(i) gives the text of entry i (without its separator).
template <class Cell>
void print_grid(int first, int end, int cw, Cell&& cell) {
  const bool plain = linux_trees != 0;
  const int extra = cw - MARK_WIDTH;
  const int cols = std::min(end, ROW_ITEMS);
  const DrawnText bar = plain ? DrawnText() + " " : boxes(BOX_VERTICAL);
  const DrawnText hline = boxes(BOX_HORIZONTAL, cw);
  print_title();
  if (plain) {
    joinem(" \n");
    joinem("       ");
    for (int i = 0; i < cols; ++i) joinem("      ", i, blanks(extra));
    joinem(" \n");
    joinem("       ", blanks(cols * (cw + 1)));
  } else {
    joinem("       ", boxes(BOX_TOP_LEFT), hline);
    for (int i = 1; i < cols; ++i) joinem(boxes(BOX_TEE_DOWN), hline);
    joinem(boxes(BOX_TOP_RIGHT), "\n", "       ");
    for (int i = 0; i < cols; ++i) joinem(boxes(BOX_VERTICAL), "    +", i, blanks(extra));
    joinem(boxes(BOX_VERTICAL), "\n");
    joinem(boxes(BOX_TOP_LEFT), boxes(BOX_HORIZONTAL, MARK_WIDTH));
    for (int i = 0; i < cols; ++i) joinem(boxes(BOX_CROSS), hline);
    joinem(boxes(BOX_TEE_LEFT));
  }
  for (int row = first - first % ROW_ITEMS; row < end; row += ROW_ITEMS) {
    joinem("\n", bar, wintvert(MARK_WIDTH, row));
    const int stop = std::min(row + ROW_ITEMS, end);
    for (int i = row; i < stop; ++i) {
      if (i < first)
        joinem(bar, blanks(cw));
      else
        joinem(bar, cell(i));
    }
    if (stop == end)
      for (int k = stop - row; k < cols; ++k) joinem(bar, blanks(cw));
    joinem(bar);
  }
  joinem("\n");
  if (!plain) {
    joinem(boxes(BOX_BOTTOM_LEFT), boxes(BOX_HORIZONTAL, MARK_WIDTH));
    for (int i = 0; i < cols; ++i) joinem(boxes(BOX_TEE_UP), hline);
    joinem(boxes(BOX_BOTTOM_RIGHT));
  }
  joinem(" \n");
}

// Where the labels of the optional layout come from: names (count of them
// known, or -1 when the caller vouches for every item) or item numbers.
struct LabelSource {
  char** names = nullptr;
  int count = 0;
  bool by_name() const { return names != nullptr; }
};

LabelSource char_or_taxon_names(bool taxa_need_data) {
  LabelSource src;
  if (ischartable && data_hooks.character_names()) {
    src.names = data_hooks.character_names();
    src.count = data_hooks.characters();
  } else if (istaxtable && data_hooks.taxon_names_on() && data_hooks.taxon_names() &&
             (!taxa_need_data || data_hooks.loaded())) {
    src.names = data_hooks.taxon_names();
    src.count = data_hooks.taxa();
  }
  return src;
}

std::string label_text(const LabelSource& src, int i, int width, bool pairs) {
  if (src.by_name()) {
    const char* name = (src.count < 0 || i < src.count) ? src.names[i] : nullptr;
    if (!name) return wintvert(-14, i);
    std::string text(name, strnlen(name, 10));
    return text + blanks(10 - static_cast<int>(text.size())) + "    ";
  }
  if (pairs) return std::string(wintvert(8, i)) + blanks(6);
  return wintvert(width, i);
}

// The value cell of a mark in the optional layout (only -2, -3 and -5 are
// shown; -5 gets an X, as in the grid).
std::string optional_mark(long long code, int width) {
  const char* letter = code == -2 ? "Y" : code == -3 ? "N" : "X";
  if (width == 7) return std::string("      ") + letter;
  return letter + blanks(13);
}

// The optional layout: for each line's worth of shown items, a line of labels
// and a line of values.
template <class Shown, class Value>
void print_optional(int first, int end, const LabelSource& src, int width, bool pairs, Shown&& shown, Value&& value) {
  const int per_line = width == 7 ? 10 : 5;
  const char* indent = src.by_name() ? "   " : "";
  std::vector<int> items;
  for (int i = first; i < end; ++i)
    if (shown(i)) items.push_back(i);
  print_title();
  joinem(blanks(47), " \n");
  for (size_t at = 0; at < items.size(); at += per_line) {
    const size_t stop = std::min(items.size(), at + per_line);
    joinem(indent);
    for (size_t k = at; k < stop; ++k) joinem(label_text(src, items[k], width, pairs));
    joinem(" \n");
    joinem(indent);
    for (size_t k = at; k < stop; ++k) joinem(value(items[k]));
    joinem(" \n");
    joinem(" \n");
  }
  joinem(" \n");
}

bool optional_int_shown(int v) { return v >= 0 || v == -2 || v == -3 || v == -5; }

}  // namespace

// ---------------------------------------------------------------------------
// The printers
// ---------------------------------------------------------------------------

int printable_default(int first, int end, const int* values) {
  first = std::max(first, 0);
  if (copy_table(end, values)) return 1;
  Keep<char> hold(breakable, 0);  // no interrupts meanwhile
  const bool pairs = print_double_table != 0;
  print_double_table = 0;
  int w = 0;
  for (int i = first; i < end; ++i) {
    const int v = values[i];
    if (pairs && shown_as_pair(v)) {
      for (int half : {low_half(v), high_half(v)})
        if (half != 0xFFFF) w = std::max(w, 2 * (text_length(half) - 2));
    } else if (v >= 0) {
      w = std::max(w, text_length(v) - MARK_WIDTH);
    }
  }
  if (end <= first) {
    print_title();
    joinem(" \n");
    return 1;
  }
  print_grid(first, end, w + MARK_WIDTH, [&](int i) -> std::string {
    const int v = values[i];
    if (pairs && shown_as_pair(v))
      return std::string(" ") + wintvert(w / 2 + 2, low_half(v)) + "-" + wintvert(-(w / 2 + 2), high_half(v));
    if (v >= 0) return wintvert(w + MARK_WIDTH, v);
    return blanks(w / 2) + mark_text(v, pairs) + blanks(w - w / 2);
  });
  return 1;
}

int printable_default_floats(int first, int end, const double* values) {
  first = std::max(first, 0);
  // The landmark labels belong to the table they were set for only.
  islandtable = -1;
  if (copy_table(end, values)) return 1;
  Keep<char> hold(breakable, 0);  // no interrupts meanwhile
  int cw = MARK_WIDTH;
  for (int i = first; i < end; ++i) {
    if (float_mark(values[i])) continue;
    const int len = static_cast<int>(std::strlen(floatvert(0, table_precision, values[i])));
    reset_intvert();
    if (len >= MARK_WIDTH) cw = std::max(cw, len + 1);
  }
  if (end <= first) {
    print_title();
    joinem(" \n");
    return 1;
  }
  print_grid(first, end, cw, [&](int i) -> std::string {
    const int code = float_mark(values[i]);
    if (code) return mark_text(code, false) + blanks(cw - MARK_WIDTH);
    return float_text(cw, i, values[i]);
  });
  return 1;
}

int printable_optional(int first, int end, const int* values) {
  first = std::max(first, 0);
  if (copy_table(end, values)) return 1;
  Keep<char> hold(breakable, 0);  // no interrupts meanwhile
  const bool pairs = print_double_table != 0;
  print_double_table = 0;
  const LabelSource src = char_or_taxon_names(false);
  const int width = (pairs || src.by_name()) ? 14 : 7;
  print_optional(
      first, end, src, width, pairs, [&](int i) { return optional_int_shown(values[i]); },
      [&](int i) -> std::string {
        const int v = values[i];
        if (pairs && shown_as_pair(v)) return std::string(wintvert(6, low_half(v))) + "-" + wintvert(-7, high_half(v));
        if (v < 0) return optional_mark(v, width);
        return src.by_name() ? wintvert(-14, v) : wintvert(width, v);
      });
  return 1;
}

int printable_optional_floats(int first, int end, const double* values) {
  first = std::max(first, 0);
  LabelSource src;
  if (islandtable >= 0 && islandtable < data_hooks.characters() && data_hooks.state_names(islandtable)) {
    src.names = data_hooks.state_names(islandtable);
    src.count = -1;  // one point name per entry
  }
  islandtable = -1;
  if (copy_table(end, values)) return 1;
  Keep<char> hold(breakable, 0);  // no interrupts meanwhile
  if (!src.by_name()) src = char_or_taxon_names(true);
  const int width = (table_precision < 4 && !src.by_name()) ? 7 : 14;
  print_optional(
      first, end, src, width, false,
      [&](int i) {
        const int code = float_mark(values[i]);
        return code == 0 || code == -2 || code == -3 || code == -5;
      },
      [&](int i) -> std::string {
        const int code = float_mark(values[i]);
        if (code) return optional_mark(code, width);
        return float_text(src.by_name() ? -14 : width, i, values[i]);
      });
  return 1;
}

void set_table_pointers(int mode) {
  if (mode) {
    printable = printable_optional;
    printable_floats = printable_optional_floats;
  } else {
    printable = printable_default;
    printable_floats = printable_default_floats;
  }
}

// ---------------------------------------------------------------------------
// The command tables
// ---------------------------------------------------------------------------

void tablescom() {
  notime();
  const int c = gtnb();
  if (c == '/') {
    const int next = peep();
    if (next == ';' || next == EOF) {
      myp("Floating point precision is %i\n", table_precision);
      return;
    }
    const int n = gtnu();
    if (n > MAX_PRECISION) myerr("Can't set precision to %i (maximum is 10)", n);
    table_precision = std::max(n, 0);
    other_hooks.table_precision_changed(data_hooks.implied_weighting() ? table_precision : 0);
    return;
  }
  if (c == '=')
    set_table_pointers(1);
  else if (c == '-')
    set_table_pointers(0);
  else if (c != EOF)
    ungtch();
  if (report_status) spewem("Optional tables", printable == printable_optional ? "is ON" : "is OFF");
}
