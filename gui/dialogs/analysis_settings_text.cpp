/*
 * Holds the parts of the settings dialogs that need no controls: it composes command texts,
 * converts the search level for its spin and sorts a typed outgroup into empty, number or name.
 * The functions work from their arguments alone, so callers pass in the values in force.
 */
#include "gui/dialogs/analysis_settings_text.h"

#include <cctype>
#include <cstdlib>

#include "core/core.h"

int autoset_nt = 0, autosetit = 0;

std::string ienum_text(bool collapse, bool constraints) {
  std::string text;
  if (collapse) text += "coll auto;";
  if (constraints) text += "constr=;";
  return text + "ie;";
}

std::string collapse_rule_text(int rule) { return fmt("collap %i;", rule); }

std::string consense_options_text(int collapse, int exclude) {
  return std::string(collapse ? "colla +;" : "colla -;") + " " + (exclude ? "unsha=;" : "unsha-;");
}

// Adding 0.5 rounds to the nearest tenth: level 3.7 gives 37.5, cut to 37. Without it, a product
// just under 37 would show as 36.
int search_level_spin(double level) { return static_cast<int>(10 * level + 0.5); }

std::string search_level_note(int spin, double level, int taxa) {
  return fmt("Setting search level at %i (=%.1f with commands), for %i taxa\n", spin, level, taxa);
}

std::string outgroup_text(int taxon) { return fmt("outg %i;", taxon); }

std::string suboptimal_text(int autoset, int reference, double percent, double steps, double relative) {
  // The percentage is sent as a fraction: reference 2 with 15 percent gives "sub: 2/0.150000;".
  if (autoset) return fmt("sub: %i/%f;", reference, percent / 100);
  return fmt("sub %f x %f; ", steps, relative);
}

TypedTaxon read_typed_taxon(const std::string& typed) {
  TypedTaxon t;
  size_t a = 0, b = typed.size();
  while (a < b && std::isspace(static_cast<unsigned char>(typed[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(typed[b - 1]))) --b;
  t.text = typed.substr(a, b - a);
  if (t.text.empty()) return t;
  // The first character decides, so "12abc" is read as number 12.
  if (std::isdigit(static_cast<unsigned char>(t.text[0]))) {
    t.kind = TypedTaxon::Number;
    // A number too long for an int names no taxon.
    const long long n = t.text.size() > 10 ? -1 : std::atoll(t.text.c_str());
    // Ten digits can still exceed an int: 2147483648 passes the length test and becomes -1 here.
    t.number = (n < 0 || n > 2147483647LL) ? -1 : static_cast<int>(n);
  } else {
    t.kind = TypedTaxon::Name;
  }
  return t;
}
