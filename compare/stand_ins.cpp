// Stand-ins for consensus and dataset comparison, at rest until they are built.
#include <cctype>
#include <string>

#include "compare/compare.h"
#include "core/core.h"

// The counters of the last dataset comparison, by key: the comparison itself
// is refused until it is built, so none has run and every counter is 0.
double get_data_comp_stats() {
  static constexpr const char* keys[] = {"taxa",     "chars", "missing", "states", "weights", "add",
                                         "sank",     "data",  "seq",     "ancst",  "scale",   "landmarks",
                                         "landmiss", "crit",  "scoradd", "scordel"};
  if (!gotc('[')) errmsg("Need opening brackets");
  std::string key;
  int c = gtnb();
  for (; std::isalpha(c) && key.size() < 16; c = gtch()) key += static_cast<char>(c);
  if (c >= 0) ungtch();
  if (!gotc(']')) errmsg("Need closing brackets");
  for (const char* k : keys)
    if (key == k) return 0;
  errmsg("No dataset-comparison counter called", key.empty() ? "\"\"" : key);
}
