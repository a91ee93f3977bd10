// Taxa by name. A reference to a taxon by name means the first taxon (the
// lowest number) whose name begins with the typed text, capitals and small
// letters alike (namediff). Readers of many names (the trees of tread, taxon
// lists) look the names up in an index while a TaxonNameIndexUse lives: the
// case-folded names in order, each with its taxon, and the least taxon of
// every run of them, found in a table of minima over runs of 2^k names. The
// index is built at the first lookups that find it missing or made for
// another table of names, and dropped when the last use ends, so that names
// changed between two commands are never looked up in a stale index.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"

namespace {

struct NameIndex {
  int users = 0;    // TaxonNameIndexUse alive
  int lookups = 0;  // lookups since the first use began
  bool built = false;
  char** names = nullptr;  // the table it was built from, and its taxa
  int taxa = 0;
  std::vector<std::pair<std::string, int>> sorted;  // folded names with their taxa, in order
  std::vector<std::vector<int>> least;              // least[k][i]: least taxon of sorted[i .. i + 2^k)
};

NameIndex name_index;

// A few names are found faster by going through the table.
constexpr int lookups_before_index = 8;

std::string folded_name(const char* s) {
  std::string f;
  for (; *s; ++s) f.push_back(static_cast<char>(lowc(*s)));
  return f;
}

void build_name_index(char** names, int taxa) {
  NameIndex& x = name_index;
  x.sorted.clear();
  for (int t = 0; t < taxa; ++t)
    if (names[t]) x.sorted.emplace_back(folded_name(names[t]), t);
  std::sort(x.sorted.begin(), x.sorted.end());
  const size_t n = x.sorted.size();
  x.least.assign(1, std::vector<int>(n));
  for (size_t i = 0; i < n; ++i) x.least[0][i] = x.sorted[i].second;
  for (size_t k = 1; (size_t{1} << k) <= n; ++k) {
    const size_t half = size_t{1} << (k - 1);
    const std::vector<int>& below = x.least[k - 1];
    std::vector<int> row(n - 2 * half + 1);
    for (size_t i = 0; i < row.size(); ++i) row[i] = std::min(below[i], below[i + half]);
    x.least.push_back(std::move(row));
  }
  x.names = names;
  x.taxa = taxa;
  x.built = true;
}

// The index, when a reader of many names is at work and the index pays.
const NameIndex* usable_index(char** names, int taxa) {
  NameIndex& x = name_index;
  if (!x.users || !names || ++x.lookups <= lookups_before_index) return nullptr;
  if (!x.built || x.names != names || x.taxa != taxa) build_name_index(names, taxa);
  return &x;
}

// The run of sorted names that begin with the folded text.
std::pair<size_t, size_t> run_of(const NameIndex& x, const std::string& f) {
  auto lo = std::lower_bound(x.sorted.begin(), x.sorted.end(), f,
                             [](const std::pair<std::string, int>& e, const std::string& s) { return e.first < s; });
  auto hi = std::partition_point(
      lo, x.sorted.end(), [&](const std::pair<std::string, int>& e) { return e.first.compare(0, f.size(), f) == 0; });
  return {static_cast<size_t>(lo - x.sorted.begin()), static_cast<size_t>(hi - x.sorted.begin())};
}

}  // namespace

TaxonNameIndexUse::TaxonNameIndexUse() {
  if (!name_index.users++) name_index.lookups = 0;
}

TaxonNameIndexUse::~TaxonNameIndexUse() {
  if (--name_index.users) return;
  name_index.built = false;
  name_index.sorted = {};
  name_index.least = {};
}

int taxon_by_name(const char* typed) {
  char** names = data_hooks.taxon_names();
  const int taxa = data_hooks.taxa();
  const NameIndex* x = usable_index(names, taxa);
  if (!x) {
    for (int t = 0; names && t < taxa; ++t)
      if (names[t] && !namediff(typed, names[t])) return t;
    return -1;
  }
  const auto [lo, hi] = run_of(*x, folded_name(typed));
  if (lo == hi) return -1;
  size_t k = 0;
  while ((size_t{2} << k) <= hi - lo) ++k;
  return std::min(x->least[k][lo], x->least[k][hi - (size_t{1} << k)]);
}

void taxa_by_name(const char* typed, std::vector<int>& found) {
  found.clear();
  char** names = data_hooks.taxon_names();
  const int taxa = data_hooks.taxa();
  const NameIndex* x = usable_index(names, taxa);
  if (!x) {
    for (int t = 0; names && t < taxa; ++t)
      if (names[t] && !namediff(typed, names[t])) found.push_back(t);
    return;
  }
  const auto [lo, hi] = run_of(*x, folded_name(typed));
  for (size_t i = lo; i < hi; ++i) found.push_back(x->sorted[i].second);
  std::sort(found.begin(), found.end());
}
