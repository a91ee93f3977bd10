// Automatic saving of the trees found so far during long computations: at
// most once per interval, the trees are written as a tread command,
// alternately to the base name followed by -1 and by -2.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

int autosave_results = 0;
std::string autosave_filename;
int did_some_autosave = 0;
time_t last_autosave = 0;
FILE* autosave_fp = nullptr;
int* autost = nullptr;

namespace {

constexpr int NODE_BITS = 0x7fffffff;  // a parent entry without the search store's flag

// Terminals are written as taxon numbers of the data set: during a search
// through the packed-to-taxon table, otherwise as stored (null table).
const int* packed_to_taxon = nullptr;

void write_tree(int* tree) {
  autost = tree;
  effect_autosave(nt);
}

// Writes the trees in the list, separated by "*" and a line end.
void write_trees(int* const* trees, int count) {
  for (int t = 0; t < count; ++t) {
    if (t) std::fputs("*\n", autosave_fp);
    write_tree(trees[t]);
  }
}

// Trees of the running resampling: the header says how many replications are done.
void write_resampling_trees() {
  int reps = 0, count = 0, taxa = nt;
  int** trees = tree_store_hooks.resampling_trees(&reps, &count, &taxa);
  if (!trees || count <= 0) return;
  std::fprintf(autosave_fp, "tread\n'partial results for resampling (%d reps.)'\n", reps);
  // nt and nodz are those of trees of that many taxa while they are written.
  const TaxaInForce taxa_in_force = keep_taxa_in_force(taxa);
  packed_to_taxon = nullptr;
  write_trees(trees, count);
}

// Trees of the buffer and, during a TBR search, its working tree.
void write_buffer_trees(time_t now) {
  const int kept_trees = trees_in_mem;
  bool leave_out = false;
  int taxa = nt;
  if (doing_a_search) {
    taxa = tree_store_hooks.search_data_taxa();
    // With taxa left out of the search, the tree being worked on is not complete.
    leave_out = tree_store_hooks.search_taxa() != taxa;
  }
  const TaxaInForce taxa_in_force = keep_taxa_in_force(taxa);
  int count = kept_trees;
  if (leave_out && count) --count;
  int* working = leave_out ? nullptr : tree_store_hooks.working_tree();
  packed_to_taxon = doing_a_search ? tree_store_hooks.packed_to_taxon() : nullptr;
  if (count || working)
    std::fprintf(autosave_fp, "tread\n'trees saved at %.0f secs.'\n", difftime(now, tree_store_hooks.program_start()));
  write_trees(mem_tree, count);
  if (working) {
    if (count) std::fputs("*\n", autosave_fp);
    write_tree(working);
  }
}

// Reports a file that could not be opened or written (a file not written
// whole is left as it was) and turns auto-saving off. The search goes on,
// and the failure counts with the errors.
void give_up_autosaving(const std::string& name, const char* what) {
  const std::string dashes(24, '-');
  error_without_unwinding(fmt("\n%s\nNOTE: cannot %s file %s for auto-saving; \n      auto-saving turned off!\n%s",
                              dashes, what, name, dashes));
  autosave_results = 0;
}

}  // namespace

void autosave_the_results() {
  if (!autosave_results) return;
  const time_t now = progress_now();
  const time_t since = did_some_autosave ? last_autosave : tree_store_hooks.program_start();
  if (now - since < autosave_results) return;
  ++did_some_autosave;
  last_autosave = now;
  const std::string name = autosave_filename + (did_some_autosave % 2 ? "-1" : "-2");
  // Each file replaces the older one only once it is written whole.
  CheckedFile file;
  if (!file.open(name, "auto-save file")) {
    give_up_autosaving(name, "open");
    return;
  }
  {
    const Keep<FILE*> writing(autosave_fp, file.stream());
    if (jaking)
      write_resampling_trees();
    else
      write_buffer_trees(now);
    std::fputs(";\n", autosave_fp);
    tree_store_hooks.autosave_tasks(autosave_fp);
  }
  if (!file.finish()) give_up_autosaving(name, "write");
}

void write_autosave_tree(FILE* file, const int* tree) {
  const Keep<FILE*> writing(autosave_fp, file);
  const Keep<const int*> own_numbers(packed_to_taxon, nullptr);
  const Keep<int*> written(autost, const_cast<int*>(tree));
  effect_autosave(nt);
}

void effect_autosave(int node) {
  // Child chains in increasing slot order over the node slots in use.
  const int count = std::min(autost[nt] & NODE_BITS, nodz);
  std::vector<int> first(static_cast<size_t>(count), -1), last(static_cast<size_t>(count), -1),
      next(static_cast<size_t>(count), -1);
  for (int j = 0; j < count; ++j) {
    if (j == nt) continue;
    const int p = autost[j] & NODE_BITS;
    if (p < nt || p >= count) continue;  // an absent terminal, or not a node in use
    if (first[p] < 0)
      first[p] = j;
    else
      next[last[p]] = j;
    last[p] = j;
  }
  std::fputc('(', autosave_fp);
  std::vector<int> pending{node >= nt && node < count ? first[node] : -1};
  while (!pending.empty()) {
    const int child = pending.back();
    if (child < 0) {
      std::fputc(')', autosave_fp);
      pending.pop_back();
      continue;
    }
    pending.back() = next[child];
    if (child < nt) {
      std::fprintf(autosave_fp, "%d ", packed_to_taxon ? packed_to_taxon[child] : child);
    } else {
      std::fputc('(', autosave_fp);
      pending.push_back(first[child]);
    }
  }
}
