// The trees in memory turned into a data matrix (`mrp`): every group of every
// tree becomes a two-state character, state 1 for the taxa in the group, 0
// for the other taxa of the tree, missing for the taxa the tree lacks.
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "trees/trees.h"  // the trees are read from the tree buffer

namespace {

constexpr int NUMERIC = 1;

// The matrix built from the trees before the old data set goes.
struct Representation {
  std::vector<std::string> taxa;
  std::vector<std::string> names;           // per character "t%ig%i"
  std::vector<std::vector<uint8_t>> cells;  // per taxon, per character: 0 missing, 1 state 0, 2 state 1
};

Representation represent(bool with_root) {
  Representation r;
  const int shift = with_root ? 1 : 0;
  if (with_root) r.taxa.emplace_back("ROOT");
  for (int t = 0; t < nt; ++t) r.taxa.emplace_back(taxname[t]);
  r.cells.assign(r.taxa.size(), {});
  for (int i = 0; i < trees_in_mem; ++i) {
    const int* tree = mem_tree[i];
    const int end = tree[nt];
    // The groups kept: every non-root node, but with "-" not the root's
    // group children when the root has fewer than two of them.
    int group_children = 0;
    for (int v = nt + 1; v < end; ++v) group_children += tree[v] == nt ? 1 : 0;
    std::vector<int> character(static_cast<size_t>(end), -1);
    const int first = static_cast<int>(r.names.size());
    for (int v = nt + 1; v < end; ++v) {
      if (!with_root && group_children < 2 && tree[v] == nt) continue;
      character[static_cast<size_t>(v)] = static_cast<int>(r.names.size());
      r.names.push_back("t" + std::to_string(i) + "g" + std::to_string(v));
    }
    const int count = static_cast<int>(r.names.size());
    for (auto& row : r.cells) row.resize(static_cast<size_t>(count), 0);
    for (int t = 0; t < nt; ++t) {
      if (!tree[t]) continue;
      dildit(t, nt, "Creating MRP");
      std::vector<uint8_t>& row = r.cells[static_cast<size_t>(t + shift)];
      for (int c = first; c < count; ++c) row[static_cast<size_t>(c)] = 1;
      for (int v = tree[t]; v != nt; v = tree[v])
        if (character[static_cast<size_t>(v)] >= 0) row[static_cast<size_t>(character[static_cast<size_t>(v)])] = 2;
    }
  }
  erdil();
  if (with_root) r.cells[0].assign(r.names.size(), 1);
  return r;
}

}  // namespace

void mrpcom() {
  notreeerror();
  const int trees = trees_in_mem;
  const bool with_root = !gotc('-');
  hold_breaks(true);
  Representation r = represent(with_root);
  // Checked before the old data set goes, so that a refusal loses nothing.
  if (r.names.empty()) errmsg("No resolution can be achieved from current set of trees");

  // Taxa with only missing entries leave the matrix.
  int removed = 0;
  for (size_t t = r.taxa.size(); t-- > 0;) {
    bool any = false;
    for (uint8_t v : r.cells[t]) any |= v != 0;
    if (any) continue;
    r.taxa.erase(r.taxa.begin() + static_cast<long>(t));
    r.cells.erase(r.cells.begin() + static_cast<long>(t));
    ++removed;
  }
  if (r.taxa.size() < 4) errmsg("Must specify number of taxa (4 or more)");

  warnem("Data from:\n\n      ", dataname, "\n\nwill be replaced with data from:\n\n       MRP from", trees,
         "memory trees\n");
  const bool typos_on = admit_typos != 0;
  erase_data();
  if (datonlytag) wipe_dataset();
  const ErrorNote no_data(no_data_note(true));
  set_block_count(0);
  start_new_data_set();
  set_cell_format(NUMERIC, 1);
  initialize_mask();
  set_data_dimensions(static_cast<int>(r.taxa.size()), static_cast<int>(r.names.size()));
  lay_out_data_set();
  set_read_defaults(NUMERIC);
  for (int t = 0; t < nodz; ++t) taxact[t] = 1;
  for (int t = 0; t < nt; ++t) {
    std::snprintf(taxname[t], static_cast<size_t>(Namesize), "%s", r.taxa[static_cast<size_t>(t)].c_str());
    for (int c = 0; c < nc; ++c) {
      const uint8_t v = r.cells[static_cast<size_t>(t)][static_cast<size_t>(c)];
      set_matrix_cell(t, c, v ? uint32_t{v} : MISSING);
    }
  }
  for (int c = 0; c < nc; ++c) {
    charcodes[c].datatype = NUMERIC;
    charcodes[c].block = 0;
  }
  if (removed) {
    myp("Note: %i taxa with only missing entries --excluded from matrix", removed);
    newln();
  }
  set_types_read(NUMERIC);
  set_state_mask();
  on_cells_read.run();
  name_data_set(fmt("Matrix from %i trees", trees));
  finish_data_read(typos_on);
  name_characters(r.names);
}
