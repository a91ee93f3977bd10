// The expressions of tree tags: whether tags exist, and the lines and width
// of a node's tag. A tag is read only up to its end, whatever it holds. Also
// the exchange of tags with arrays: values of nodes written as tags, tags
// read back as numbers.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "macro/expression_families.h"
#include "macro/macro_state.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// "[N]": the tag of node N of the tag tree, or null without tags or for a node outside it.
const char* tag_argument() {
  const int n = braknu();
  matchbra();
  if (!txtdatin || !txtr || n < 0 || n >= txtr[nt] || n >= nodz) return nullptr;
  return txtrmsg[n];
}

size_t tag_length(const char* tag) { return strnlen(tag, static_cast<size_t>(std::max(maxtxtsz, 0))); }

double ttags_value(const std::string&) { return txtdatin ? 1 : 0; }

// Lines of the tag: one more than its backslashes.
double ttaghei(const std::string&) {
  const char* tag = tag_argument();
  if (!tag) return 0;
  const size_t length = tag_length(tag);
  if (!length) return 0;
  return 1 + static_cast<double>(std::count(tag, tag + length, '\\'));
}

// The longest line of the tag: a leading "(...)" (and a "/" after it) is
// not shown, a backslash starts a line, and "{...}" after a "/" or a
// backslash is a code that shows nothing and starts the line again.
double ttagwid(const std::string&) {
  const char* tag = tag_argument();
  if (!tag) return 0;
  const size_t length = tag_length(tag);
  size_t i = 0;
  if (length && tag[0] == '(') {
    while (i < length && tag[i] != ')') ++i;
    if (i < length) ++i;
    if (i < length && tag[i] == '/') ++i;
  }
  int line = 0, widest = 0;
  while (i < length) {
    const char c = tag[i++];
    if (c == '\\') {
      line = 0;
    } else if (c == '{' && i >= 2 && (tag[i - 2] == '/' || tag[i - 2] == '\\')) {
      while (i < length && tag[i] != '}') ++i;
      if (i < length) ++i;
      line = 0;
    } else {
      widest = std::max(widest, ++line);
    }
  }
  return widest;
}

constexpr ExprEntry TREE_TAG_EXPRESSIONS[] = {
    {"ttaghei", ttaghei},
    {"ttags", ttags_value},
    {"ttagwid", ttagwid},
};

// The tags that stand for the values -1 to -5.
constexpr const char* CODE_TAGS[] = {"-", "Y", "N", " ", "X"};

// The text of a state of a character as a tag.
std::string state_tag(int character, double value) {
  const int s = static_cast<int>(value);
  if (s < 0) return "[-]";
  char** names = statenames ? statenames[character] : nullptr;
  if (charnames && names) {
    if (s >= charcodes[character].allstates || s >= maxstate) return "[?]";
    if (names[s] && *names[s]) return names[s];
  }
  return fmt("%i", s);
}

// The array's name in reports, or its number when it has none.
std::string reported_name(int v, const char* named, const char* numbered) {
  const char* name = macro_vars.usvarname ? macro_vars.usvarname[v] : nullptr;
  return name ? fmt(named, name) : fmt(numbered, v);
}

}  // namespace

int user_variable_for_brlens(int n) {
  // The variables exist only while the language is on.
  if (!domacros) errmsg("This option is valid only when macros are enabled");
  const int cell = read_array_base();
  safevarnum(cell);
  // Without dimension records the array is taken as long enough when the cells reach.
  if (static_cast<long long>(cell) + n > Maxvars) errmsg("Number of cells in variable doesn't contain enough values");
  if (!macprotmod) return cell;
  if (cell_dims(cell) != 1) errmsg("Variable is not a 1-dim array");
  if (cell_dim_record(cell).dims[0] < n) errmsg("Number of cells in variable doesn't contain enough values");
  return cell;
}

void copy_array_to_tags(int v, int n, bool codes, bool clear, int character) {
  const std::string format = fmt("%%.%if", macro_settings.macfloat_precision);
  const int start = clear ? nt : 0;
  if (clear)
    for (int t = 0; t < nt; ++t) set_tag(t, "");
  for (int i = start; i < n; ++i) {
    const double x = cell_value(v + i);
    if (character >= 0) {
      set_tag(i, state_tag(character, x));
    } else if (codes && x < 0) {
      if (x != static_cast<int>(x) || x < -5) errmsg("Only integer values -1 to -5 translate into tags");
      set_tag(i, CODE_TAGS[-static_cast<int>(x) - 1]);
    } else {
      set_tag(i, fmt(format.c_str(), x));
    }
  }
  if (macroreport)
    joinem(reported_name(v, "Copied values from user-variable %s to tree-tags",
                         "Copied values from user-variable %i to tree-tags"),
           "\n");
}

void copy_tags_to_array(int v, int n, bool codes) {
  for (int i = 0; i < n; ++i) {
    double value = -1;
    const char* tag = txtrmsg[i];
    if (i < nt && !txtr[i]) {
      value = -1;
    } else if (std::isdigit(static_cast<unsigned char>(tag[0]))) {
      value = std::strtod(tag, nullptr);
    } else if (!codes) {
      if (tag[0] == '-')
        value = -std::strtod(tag + 1, nullptr);
      else if (i == nt)
        value = std::strtod(tag, nullptr);
      else
        myerr("Sorry, tag for node %i is not a proper number (tag=\"%s\")", i, tag);
    } else {
      const auto* code = std::find_if(std::begin(CODE_TAGS), std::end(CODE_TAGS),
                                      [tag](const char* letter) { return !std::strcmp(letter, tag); });
      if (code == std::end(CODE_TAGS)) errmsg("Wrong code in tags:", tag, "(can't convert into a number)");
      value = -1 - static_cast<double>(code - std::begin(CODE_TAGS));
    }
    set_cell_value(v + i, value);
  }
  if (macroreport)
    joinem(reported_name(v, "Copied values from tree-tags to user-variable %s",
                         "Copied values from tags to user-variable %i"),
           "\n");
}

void tags_with_array(int option, bool codes) {
  int character = -1;
  if (option == '<' && gotc('&')) {
    character = imacnu();
    if (character < 0 || character >= nc) errmsg("Character number required ( 0 -", nc - 1, ")");
  }
  const int n = txtr[nt];
  const int v = user_variable_for_brlens(n);
  if (option == '>')
    copy_tags_to_array(v, n, codes);
  else
    copy_array_to_tags(v, n, codes, option == '[', character);
}

std::span<const ExprEntry> tree_tag_expressions() { return TREE_TAG_EXPRESSIONS; }
