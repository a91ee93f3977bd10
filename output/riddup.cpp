// Duplicate taxa: taxa whose cells are identical in every active character.
// All but one (or all but two) of each group are deactivated and pruned from
// the trees in memory; later they can be put back next to their
// representative, in the trees of the buffer and in the tag tree.
//
// Rows are compared only within a bucket of a 16-bit key and only after
// their 64-bit hashes match; both are built with XOR and shifts in one pass
// over the matrix.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "output/mapping_support.h"
#include "trees/trees.h"

namespace {

// Per taxon: its own number, or in a group of identical taxa the number of
// the group's second taxon (for the representative, the lowest number) and
// the representative's number (for every other member).
std::vector<int> taxeqlist;

// The last deactivation kept two taxa of each group.
int kept_two_per_group = 0;

// Hash shift, hash field and key spread for a character of s states.
struct Spread {
  int o, m, g;
};
Spread spread_for(int s) {
  if (s <= 2) return {32, 2, 2};
  if (s <= 7) return {16, 4, 4};
  if (s <= 12) return {4, 8, 2};
  return {3, 10, 2};
}

bool same_rows(int i, int k) {
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active && node_row_cell(i, c) != node_row_cell(k, c)) return false;
  return true;
}

void wide_fill_hashlist(bool active_only) {
  std::vector<uint64_t> hmem(static_cast<size_t>(nt), 0);
  std::vector<uint16_t> hshor(static_cast<size_t>(nt), 0);
  taxeqlist.resize(static_cast<size_t>(nt));
  for (int t = 0; t < nt; ++t) taxeqlist[t] = t;
  auto counted = [active_only](int t) { return !active_only || taxact[t]; };
  for (int f = 0; f < nc; ++f) {
    dildit(f, nc, "Hashing");
    if (!charcodes[f].active) continue;
    const int s = charcodes[f].numstates;
    const Spread sp = spread_for(s);
    for (int t = 0; t < nt; ++t) {
      if (!counted(t)) continue;
      const uint64_t c = node_row_cell(t, f);
      hmem[t] ^= c << ((f % sp.o) * sp.m);
      if (s > 16)
        hshor[t] ^= static_cast<uint16_t>(c);
      else
        hshor[t] ^= static_cast<uint16_t>(c << (sp.m * (f % sp.g)));
    }
  }
  // Taxa listed per bucket key, each bucket in increasing taxon order.
  std::vector<int> start(65537, 0), listed(static_cast<size_t>(nt));
  for (int t = 0; t < nt; ++t)
    if (counted(t)) ++start[hshor[t] + 1];
  for (int b = 0; b < 65536; ++b) start[b + 1] += start[b];
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int t = 0; t < nt; ++t)
    if (counted(t)) listed[fill[hshor[t]]++] = t;
  for (int b = 0; b < 65536; ++b) {
    if (start[b + 1] - start[b] < 2) continue;
    dildit(b, 65535, "Finding dupes");
    for (int x = start[b]; x < start[b + 1]; ++x) {
      const int i = listed[x];
      if (taxeqlist[i] != i) continue;
      for (int y = x + 1; y < start[b + 1]; ++y) {
        const int k = listed[y];
        if (taxeqlist[k] < k || hmem[k] != hmem[i]) continue;
        if (!same_rows(i, k)) continue;
        taxeqlist[k] = i;
        if (taxeqlist[i] == i) taxeqlist[i] = k;
      }
    }
  }
  erdil();
}

void wide_ridofdups(bool keep_two) {
  wide_fill_hashlist(true);
  std::vector<unsigned char> marked(static_cast<size_t>(nodz), 0);
  int removed = 0;
  for (int i = 0; i < nt; ++i) {
    if (!taxact[i]) continue;
    const int r = taxeqlist[i];
    const bool later = keep_two ? r < i && taxeqlist[r] != i : r < i;
    if (!later) continue;
    taxact[i] = 0;
    marked[i] = 1;
    ++removed;
  }
  int active = 0;
  for (int t = 0; t < nt; ++t) active += taxact[t];
  if (active > 3) {
    joinem(fmt("%i duplicate taxa deactivated", removed));
  } else {
    for (int t : {0, 1, 2, 3, outgroup}) {
      if (t < 0 || t >= nt) continue;
      taxact[t] = 1;
      marked[t] = 0;
    }
    active = 0;
    for (int t = 0; t < nt; ++t) active += taxact[t];
    joinem(fmt("%i duplicate taxa; %i left as active", removed, active));
  }
  data_kind(CharKind::landmarks).taxon_activity_changed();
  on_taxa_activity_changed.run();
  for (int i = trees_in_mem - 1; i >= 0; --i) pruntaxa(mem_tree[i], marked.data());
  newln();
}

void wide_rezertdups(int* tree, char** labels) {
  for (int j = 0; j < nt - 1; ++j) {
    if (!tree[j]) continue;
    if (!(j < taxeqlist[j] || !taxact[j])) continue;
    bool first = true;
    for (int k = j + 1; k < nt; ++k) {
      if (tree[k] || taxeqlist[k] != j) continue;
      if (first && tree[j] != nt && !kept_two_per_group) {
        const int fresh = tree[nt]++;
        tree[fresh] = tree[j];
        tree[j] = fresh;
      }
      first = false;
      tree[k] = tree[j];
      taxact[k] = 1;
    }
  }
  if (labels)
    reset_nodz_keep_ptrs(tree, labels);
  else
    reset_nodz(tree, nullptr);
}

}  // namespace

void riddupcom() {
  nodaterror("checking duplicate taxa");
  for (int c = 0; c < nc; ++c)
    if (is_landmark_char(c)) errmsg("Sorry, checking of duplicates not implemented for landmark data");
  wipetag(&schtag);
  wipetag(&opttag);
  bool back = false, tags = false, two = false;
  for (int c = peep(); c == '-' || c == '/' || c == '*'; c = peep()) {
    gtnb();
    if (c == '-') back = true;
    if (c == '/') tags = true;
    if (c == '*') two = true;
  }
  if (!back && !tags) {
    kept_two_per_group = two ? 1 : 0;
    wide_ridofdups(two);
    return;
  }
  auto inactive = [] {
    int n = 0;
    for (int t = 0; t < nt; ++t) n += !taxact[t];
    return n;
  };
  const int before = inactive();
  wide_fill_hashlist(false);
  if (tags) {
    if (txtdatin) {
      wide_rezertdups(txtr, txtrmsg);
      std::vector<int> copy(txtr, txtr + nodz);
      set_tag_tree(copy.data());
      joinem("Inserting duplicates into tag-tree");
    } else {
      joinem("Note: no tags have been written to tag-tree; request to insert duplicates ignored");
    }
    newln();
    if (!back) {
      newln();
      if (inactive() != before) {
        data_kind(CharKind::landmarks).taxon_activity_changed();
        on_taxa_activity_changed.run();
      }
      return;
    }
  }
  for (int i = trees_in_mem - 1; i >= 0; --i) wide_rezertdups(mem_tree[i], nullptr);
  data_kind(CharKind::landmarks).taxon_activity_changed();
  on_taxa_activity_changed.run();
  mark_trees_changed();
  joinem(fmt("%i inactive taxa activated and re-inserted", before - inactive()));
  newln();
}
