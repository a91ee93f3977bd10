// The dcomp expression: the counters of the last dataset comparison, read by
// key from the command input (the macro language's dcomp[...] and the
// C-script function that hands it " [ key ] ;").
#include <cctype>
#include <string>

#include "compare/compare.h"
#include "compare/dataset/dataset.h"
#include "core/core.h"

namespace {

// The counters selected by a key: without a suffix, with "+" (only in the
// first dataset), with "-" (only in the second) and with "=" (shared).
struct CounterKey {
  const char* word;
  int DatasetComparison::*plain;
  int DatasetComparison::*added;
  int DatasetComparison::*deleted;
  int DatasetComparison::*shared;
};

using D = DatasetComparison;
constexpr CounterKey counter_keys[] = {
    {"taxa", &D::comp_taxa, &D::comp_taxa_add, &D::comp_taxa_del, &D::sharedt},
    {"chars", &D::comp_chars, &D::comp_chars_add, &D::comp_chars_del, &D::sharedc},
    {"missing", &D::comp_missing, &D::comp_missing_add, &D::comp_missing_del, &D::comp_missing},
    {"states", &D::comp_states, &D::comp_states, &D::comp_states, &D::comp_states},
    {"weights", &D::comp_weights, &D::comp_weights, &D::comp_weights, &D::comp_weights},
    {"add", &D::comp_add, &D::comp_add, &D::comp_add, &D::comp_add},
    {"sank", &D::comp_sank, &D::comp_sank, &D::comp_sank, &D::comp_sank},
    {"data", &D::comp_cells, &D::comp_cells, &D::comp_cells, &D::comp_cells},
    {"seq", &D::comp_stateseq, &D::comp_stateseq, &D::comp_stateseq, &D::comp_stateseq},
    {"ancst", &D::comp_ancstate, &D::comp_ancstate, &D::comp_ancstate, &D::comp_ancstate},
    {"scale", &D::comp_scales, &D::comp_scales, &D::comp_scales, &D::comp_scales},
    {"landmarks", &D::comp_landmark, &D::comp_landmark, &D::comp_landmark, &D::comp_landmark},
    {"landmiss", &D::comp_landmiss, &D::comp_landmiss, &D::comp_landmiss, &D::comp_landmiss},
    {"crit", &D::comp_critical_cells, &D::comp_critical_cells, &D::comp_critical_cells, &D::comp_critical_cells},
    {"scoradd", &D::comp_addtax_scored, &D::comp_addtax_scored, &D::comp_addtax_scored, &D::comp_addtax_scored},
    {"scordel", &D::comp_deltax_scored, &D::comp_deltax_scored, &D::comp_deltax_scored, &D::comp_deltax_scored},
};

// A word of letters, lower-cased; the first character that is no letter is
// left in the input. Letters past the longest key are read but not kept
// beyond what the error message needs.
std::string read_key_word() {
  constexpr size_t kept = 64;
  std::string word;
  int c = gtnb();
  while (c != EOF && std::isalpha(c)) {
    if (word.size() < kept) word += static_cast<char>(std::tolower(c));
    c = gtch();
  }
  if (c != EOF) ungtch();
  return word;
}

}  // namespace

double get_data_comp_stats() {
  if (!gotc('[')) errmsg("Expected opening brackets");
  const std::string key = read_key_word();
  int suffix = gtnb();
  int closing = suffix;
  if (suffix == '-' || suffix == '+' || suffix == '=')
    closing = gtnb();
  else
    suffix = 0;
  if (closing != ']') errmsg("Expected closing brackets");
  for (const CounterKey& k : counter_keys) {
    if (key != k.word) continue;
    switch (suffix) {
      case '+':
        return dcomp_run.*k.added;
      case '-':
        return dcomp_run.*k.deleted;
      case '=':
        return dcomp_run.*k.shared;
      default:
        return dcomp_run.*k.plain;
    }
  }
  errmsg(fmt("Unrecognized option for \"dcomp\":%s", key));
}
