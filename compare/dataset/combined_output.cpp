// The combined dataset written into the output file (both datasets' rows,
// settings, trees, blocks and names, fetched by reading the data files
// again), the final merged dataset that overwrites it, and the name checks
// run on every dataset the comparison reads.
#include <string>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"

namespace {

const char* dataset_name(int k) { return k == 2 ? nam2pt() : nam1pt(); }

// The warning given before the first replacement of the run.
void warn_straightening(const std::string& text) {
  if (dcomp_run.warned_straightening) return;
  dcomp_run.warned_straightening = 1;
  const Keep<unsigned char> loud(silent, ussilent);
  const Keep<unsigned char> lines(tmpsilent, 0);
  warnem(text);
}

// Replaces every character that the test picks by "_"; true when some was.
template <class Test>
bool straighten(char* name, Test bad) {
  bool changed = false;
  for (char* p = name; p && *p; ++p)
    if (bad(static_cast<unsigned char>(*p))) {
      *p = '_';
      changed = true;
    }
  return changed;
}

bool high_code(unsigned char c) { return c > 127; }

bool bad_in_taxon_name(unsigned char c) { return c > 127 || c == '"' || c == '\'' || c == '<' || c == '>'; }

bool has(const char* name, bool (*bad)(unsigned char)) {
  for (const char* p = name; p && *p; ++p)
    if (bad(static_cast<unsigned char>(*p))) return true;
  return false;
}

// Shown whatever the output setting.
void dataset_error_line(int k) {
  const Keep<unsigned char> loud(silent, 0);
  const Keep<unsigned char> lines(tmpsilent, 0);
  joinem(fmt("Error reading dataset %i\n", k));
}

void straighten_names(char* name, int character, int k) {
  if (!has(name, high_code)) return;
  warn_straightening(
      fmt("Invalid symbols in taxon/char/state names\n(e.g. char. %i of %s,\ninvalid for an SVG file)\nwill be changed "
          "to \"_\"",
          character, dataset_name(k)));
  straighten(name, high_code);
}

}  // namespace

void unnamed_err(int character, int state, int k) {
  dataset_error_line(k);
  if (character < 0 && state < 0) errmsg("Cannot compare/combine matrices: all characters and states must be named");
  if (state < 0) errmsg("Cannot compare/combine matrices: character", character, "is not named");
  const char* name = charnames && charnames[character] ? charnames[character] : "";
  errmsg(fmt("Cannot compare/combine matrices: character %i (%s), state %i is unnamed", character, name, state));
}

void check_valid_taxon_names(int k) {
  for (int t = 0; t < nt; ++t) {
    char* name = taxname[t];
    if (!has(name, bad_in_taxon_name)) continue;
    warn_straightening(fmt(
        "Invalid symbols in taxon/char/state names\n(e.g. taxon %i of %s,\ninvalid for an SVG file)\nwill be changed "
        "to \"_\"",
        t, dataset_name(k)));
    straighten(name, bad_in_taxon_name);
  }
}

void check_all_chars_named(int k) {
  if (!charnames || !statenames) unnamed_err(-1, -1, k);
  for (int c = 0; c < nc; ++c) {
    if (!charnames[c] || !statenames[c]) unnamed_err(c, -1, k);
    const CharCode& code = charcodes[c];
    if (code.continuous || code.datatype == 16) continue;
    straighten_names(charnames[c], c, k);
    for (int s = 0; s < code.numstates; ++s) {
      if (!statenames[c][s]) unnamed_err(c, s, k);
      straighten_names(statenames[c][s], c, k);
    }
  }
}
