// The number reader of the macro language and of every command argument
// that may be written as a macro value: a literal, a negated number, a
// parenthesised expression, a bit set in braces, a user variable's name (its
// cell number), an internal expression, or a taxon, taxonomic group or
// character name. Also the readers of bracketed tree, node and character
// arguments.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "macro/macro_state.h"
#include "trees/trees.h"

MacroNumberSwitches macro_numbers;

namespace {

constexpr int MAX_TOKEN = 500;  // characters of a word read as a number or name
constexpr int MAX_BITS = 30;    // bits a cell holds as a set

bool is_blank(int c) { return c >= 0 && c <= 32; }

// Characters that cannot start a number.
bool bad_start(int c) { return c > 0 && std::strchr("|!&)*+-/@]}.;<=>[", c); }

// Characters that end a word.
bool ends_word(int c) { return c > 0 && std::strchr("|!&()*+-/@;<=>[]{},:\"'", c); }

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_alnum(int c) { return c > 0 && c < 128 && std::isalnum(c); }

// Puts the character that ended a word back before the reading position.
void put_back(int c) {
  if (c <= 0) return;
  if (!domacros) {
    ungtch();
    return;
  }
  char* p = giveme_macro_getnext() - 1;
  *p = static_cast<char>(c);
  set_macro_getnext(p);
  if (c == '\n' && giveme_atloop() < 0 && curproc->line > 1) count_input_lines(-1);
}

// Collects a word that starts with first into str_space.
void read_token(int first) {
  char* out = str_space;
  int n = 0;
  out[n++] = static_cast<char>(first);
  const bool number = is_digit(first);
  bool point = first == '.';
  for (;;) {
    if (n == MAX_TOKEN) break;
    int c;
    {
      const Keep<int> quotes = keep_ignore_quotes(1);
      c = gtch();
    }
    const bool second_point = c == '.' && point;
    if (c <= 0 || is_blank(c) || ends_word(c) || second_point || (number && !is_alnum(c) && c != '.')) {
      put_back(c);
      break;
    }
    if (c == '.') point = true;
    out[n++] = static_cast<char>(c);
  }
  out[n] = '\0';
}

// A bit set after "{".
double read_bit_set() {
  unsigned set = 0;
  for (;;) {
    if (peep() == '}') {
      gtch();
      return set;
    }
    const double element = macnu();
    if (element != std::trunc(element) && !macro_numbers.didparents) errmsg("Expected integral number");
    if (element < 0) errmsg("Cannot set negative bits: -", fmt("%g", -element));
    if (!(element < MAX_BITS)) errmsg("Can't store more than 30 bits (0-29) in variables");
    set |= 1u << static_cast<int>(element);
  }
}

bool same_ci(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// A taxon, taxonomic group or character named by the word; -1 when none.
int data_name(const char* word) {
  if (!datatag) return -1;
  for (int t = 0; t < nt; ++t)
    if (same_ci(taxname[t], word)) return t;
  if (allow_taxonomy) {
    for (int t = 0; t < nt; ++t)
      if (same_ci(taxname_no_taxonomy(t), word)) return t;
    if (*word && taxonomy_tree && taxonomy_names)
      for (int g = nt; g < taxonomy_tree[nt]; ++g)
        if (taxonomy_names[g] && *taxonomy_names[g] && same_ci(taxonomy_names[g], word)) return g;
  }
  if (cnamestag && charnames)
    for (int c = 0; c < nc; ++c)
      if (charnames[c] && same_ci(charnames[c], word)) return c;
  return -1;
}

// The name in str_space as a number: a variable, an internal expression or a name of the data.
double named_number() {
  MacroNumberSwitches& n = macro_numbers;
  if (domacros) {
    const int cell = find_varname(str_space);
    if (cell >= 0) {
      if (n.show_matched_varname == 2) n.matched_varname = 1;
      return cell;
    }
    int recognized = 1;
    // An internal expression is a level: its arguments may hold further ones.
    const ExpressionLevel level;
    const double value = internal_variable(&recognized);
    if (recognized) return value;
  }
  if (read_taxcharnames) {
    const int item = data_name(str_space);
    if (item >= 0) return item;
  }
  if (n.is_for_dollars) return -1;
  errmsg("Unrecognized variable:", str_space);
}

}  // namespace

double macnu() {
  const ExpressionNesting nested;
  MacroNumberSwitches& n = macro_numbers;
  const int pares_at_entry = n.pares;
  const bool for_dollars = n.is_for_dollars != 0;
  n.is_for_dollars = 0;
  if (++n.show_matched_varname == 2)
    n.matched_varname = 0;
  else
    n.show_matched_varname = 0;
  n.didparents = 0;
  int c = gtnb();
  double sign = 1;
  if (c == '-') {
    c = gtnb();
    sign = -1;
  }
  if (c == ';') return -1;
  if (c == '(') {
    const int shown = n.show_matched_varname;
    double value;
    {
      // One term at depth 1; the caller's own way of ending (an enclosing
      // set expression reads on past this number) comes back with it.
      const Keep<int> balance(n.stop_on_balance, 1);
      // The parenthesis opens a term of a condition too (that of if).
      echo_condition(" (");
      const ExpressionLevel level;
      n.pares = 1;
      value = expresval();
    }
    n.show_matched_varname = shown;
    n.pares = pares_at_entry;
    n.didparents = 1;
    return value * sign;
  }
  if (c == '{') return read_bit_set() * sign;
  if (c < 0 || (!is_digit(c) && bad_start(c)))
    errmsg("Symbol", fmt("'%c'", c < 0 ? ' ' : c), "found when expecting number or expression");
  read_token(c);
  if (is_digit(c)) return std::strtod(str_space, nullptr) * sign;
  Keep<int> dollars(n.is_for_dollars, for_dollars);
  // The arguments of an internal expression are no terms of a condition:
  // only the value the caller reads is echoed.
  const Keep<int> quiet(macro_expressions.doingif, 0);
  return named_number() * sign;
}

int imacnu() {
  const bool for_dollars = macro_numbers.is_for_dollars != 0;
  const double value = macnu();
  if (for_dollars && value == -1) return -1;
  if (value != std::trunc(value) && !macro_numbers.didparents) errmsg("Expected integral number");
  if (!(std::fabs(value) < 2147483648.0)) errmsg("Value out of range for an integer:", fmt("%g", value));
  return static_cast<int>(value);
}

namespace {

void opening_bracket() {
  if (!gotc('[')) errmsg("Need opening brackets");
}
void closing_bracket() {
  if (!gotc(']')) errmsg("Need closing brackets");
}

int tree_number() {
  const int tree = imacnu();
  if (tree < 0) errmsg("Give number");
  if (tree >= trees_in_mem) errmsg("Only", trees_in_mem, "trees in memory");
  return tree;
}

int node_of(int tree) {
  const double value = macnu();
  if (value != std::trunc(value) && !macro_numbers.didparents) errmsg("Expected integral number");
  const int* anc = mem_tree[tree];
  if (!(value >= 0 && value < anc[nt]) || !anc[static_cast<int>(value)]) errmsg("Tree doesn't have such node");
  return static_cast<int>(value);
}

}  // namespace

int getcharnu() {
  opening_bracket();
  const int c = imacnu();
  closing_bracket();
  if (c < 0 || c >= nc) errmsg("Character number required ( 0 -", nc - 1, ")");
  return c;
}

int get_treenu() {
  opening_bracket();
  const int tree = tree_number();
  closing_bracket();
  return tree;
}

void get_treenod(int* tree, int* node) {
  opening_bracket();
  *tree = tree_number();
  *node = node_of(*tree);
  closing_bracket();
}

void get_treenodnod(int* tree, int* node1, int* node2) {
  opening_bracket();
  *tree = tree_number();
  *node1 = node_of(*tree);
  *node2 = node_of(*tree);
  closing_bracket();
}

const char* taxname_no_taxonomy(int taxon) {
  std::string name = taxname[taxon];
  const size_t cut = std::min(name.find('@'), name.find("____"));
  if (cut != std::string::npos) name.resize(cut);
  static std::string shown;
  shown = name;
  return shown.c_str();
}
