// The store of search trees. While a search runs the trees in the buffer are
// in packed numbering and every tree a search keeps must be unique: as a
// binary tree without collapsing, once its unsupported nodes are collapsed
// otherwise. A stored tree is scored, its supported nodes marked by the
// search collapser, renumbered canonically (collapsed nodes numbered from
// the top, their entries flagged with bit 31) and given a 7-bit checksum
// that picks one of 128 chains in which equal trees are looked for.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"
#include "trees/trees.h"

namespace {

constexpr uint32_t COLLAPSED = 0x80000000u;

bool flagged(int entry) { return static_cast<uint32_t>(entry) & COLLAPSED; }
int parent_of(int entry) { return static_cast<int>(static_cast<uint32_t>(entry) & ~COLLAPSED); }

int taxa() { return tree_store_hooks.packed_taxa(); }
int nodes() { return std::min(tree_store_hooks.packed_nodes(), nodz); }

// Per-node scratch of the search memory, or the working tree's when the
// data are not packed.
int* scratch() {
  int* s = tree_store_hooks.packed_scratch();
  return s ? s : bufprvtree;
}

// Follows a node of a renumbered tree up through its collapsed ancestors
// (bounded, so that a damaged tree cannot make it loop).
int supported_ancestor(const int* t, int v, int hinod) {
  for (int steps = 0; steps < hinod && v >= 0 && v < hinod && flagged(t[v]); ++steps) v = parent_of(t[v]);
  return v;
}

// Scores and canonicalises the tree in slot n (the first steps of both stores).
void score_and_renumber(int n, bool storing) {
  int* row = mem_tree[n];
  double score;
  const double held = storing ? tree_store_hooks.take_self_weighted_score() : -1;
  if (storing && doautowt && held >= 0)
    score = held;
  else
    score = tree_store_hooks.search_score(row, 2);
  treechk[n].score = score;
  treechk[n].tree = row;
  const int* marks = tree_store_hooks.support_marks(row, storing ? 1 : 2);
  treechk[n].checksum = nodreset(row, marks);
}

// Scores within 1e-8 count as equal under implied weighting or with landmarks.
bool close_scores(double a, double b) { return (dopiwe || actlandnc) && std::fabs(a - b) < 1e-8; }

// Keeps, in order, the rows of the slots not marked for discarding (with
// their records when records is set); the number kept.
int compact(bool records) {
  const int node_count = nodz;
  int kept = 0;
  for (int i = 0; i < trees_in_mem; ++i) {
    if (treechk[i].checksum == TREECHK_DISCARD) continue;
    if (kept != i) {
      movi(node_count, mem_tree[i], mem_tree[kept]);
      if (records) {
        treechk[kept].score = treechk[i].score;
        treechk[kept].checksum = treechk[i].checksum;
      }
    }
    ++kept;
  }
  tree_memory.trees_in_mem = kept;
  return kept;
}

}  // namespace

void push_record(int n) {
  TreeCheck& rec = treechk[n];
  TreeCheck& head = treechklist[rec.checksum & (TREECHK_HEADS - 1)];
  rec.tree = mem_tree[n];
  rec.prev = nullptr;
  rec.next = head.next;
  if (head.next) head.next->prev = &rec;
  head.next = &rec;
  head.tree = rec.tree;
  head.score = rec.score;
}

void unchain_record(int n) {
  TreeCheck& rec = treechk[n];
  if (rec.checksum < 0 || rec.checksum >= TREECHK_HEADS) return;
  TreeCheck& head = treechklist[rec.checksum];
  for (TreeCheck* r = head.next; r; r = r->next) {
    if (r != &rec) continue;
    if (r->prev)
      r->prev->next = r->next;
    else
      head.next = r->next;
    if (r->next) r->next->prev = r->prev;
    break;
  }
  rec.next = rec.prev = nullptr;
}

int nodreset(int* tree, const int* support) {
  const int taxon_count = taxa(), node_count = nodes();
  if (taxon_count < 1 || node_count < taxon_count + 1) return 0;
  int* fresh = scratch();
  int* number = nodlist;
  std::fill(number, number + node_count, 0);
  number[taxon_count] = taxon_count;
  fresh[0] = taxon_count;
  int next_supported = taxon_count + 1, next_collapsed = node_count - 1;
  for (int t = 1; t < taxon_count; ++t) {
    int last = t;  // its new number: terminals keep theirs
    for (int steps = 0; steps < node_count; ++steps) {
      const int x = parent_of(tree[last < taxon_count ? last : last]);
      if (x < taxon_count || x >= node_count) break;  // a damaged entry: the walk stops
      const int here = last < taxon_count ? last : number[last];
      if (number[x]) {
        fresh[here] = number[x];
        break;
      }
      number[x] = support && !support[x] ? next_collapsed-- : next_supported++;
      fresh[here] = number[x];
      last = x;
    }
  }
  for (int v = next_collapsed + 1; v < node_count; ++v)
    fresh[v] = static_cast<int>(static_cast<uint32_t>(fresh[v]) | COLLAPSED);
  movi(node_count, fresh, tree);
  tree[taxon_count] = node_count;
  uint32_t e = 0;
  for (int k = 1; k < next_supported; ++k) {
    if (k == taxon_count) continue;
    e ^= static_cast<uint32_t>(supported_ancestor(tree, parent_of(tree[k]), node_count));
  }
  return static_cast<int>(((e >> 8) ^ e) & 127);
}

int equal_trees(const int* a, const int* b) {
  const int taxon_count = taxa(), node_count = nodes();
  if (tree_store_hooks.collapse_level() == 0) return std::equal(a + 1, a + node_count, b + 1) ? 1 : 0;
  for (int i = 1; i < node_count; ++i) {
    if (i == taxon_count) continue;
    int x = a[i], y = b[i];
    if (flagged(x)) {
      if (y > 0) return 0;
      continue;
    }
    if (flagged(y)) return 0;
    if (x == taxon_count || y == taxon_count) {
      if (x != y) return 0;
      continue;
    }
    if (supported_ancestor(a, x, node_count) != supported_ancestor(b, y, node_count)) return 0;
  }
  return 1;
}

int full_store_tree(const int* tree, int n) {
  movi(nodes(), tree, mem_tree[n]);
  score_and_renumber(n, true);
  const int level = tree_store_hooks.collapse_level();
  const TreeCheck& rec = treechk[n];
  for (const TreeCheck* r = treechklist[rec.checksum].next; r; r = r->next) {
    if (r == &rec || !equal_trees(rec.tree, r->tree)) continue;
    if (level < 3 || rec.score == r->score || close_scores(rec.score, r->score)) return 0;
  }
  push_record(n);
  tree_memory.trees_in_mem = n + 1;
  return 1;
}

int check_if_nutree(const int* tree, int n) {
  movi(nodes(), tree, mem_tree[n]);
  score_and_renumber(n, false);
  const TreeCheck& rec = treechk[n];
  for (const TreeCheck* r = treechklist[rec.checksum].next; r; r = r->next)
    if (r != &rec && equal_trees(rec.tree, r->tree)) return 0;
  return 1;
}

void just_store_tree(const int* tree, int n) { movi(nodes(), tree, mem_tree[n]); }

void treecopy(const int* source, int* destination) { movi(nodes(), source, destination); }

void wipe_tree_marks(int* tree) {
  const int node_count = nodes();
  for (int i = 0; i < node_count; ++i) tree[i] = parent_of(tree[i]);
}

void empty_treechklist() {
  for (int k = 0; k < TREECHK_HEADS; ++k) treechklist[k].next = nullptr;
}

double clean_mem_trees(const char* name) {
  double& subopt = *tree_store_hooks.suboptimal();
  const bool widen = actlandnc != 0;
  Keep<double> widened(subopt, widen ? subopt + 1e-6 : subopt);
  tree_store_hooks.constraint_sizes();
  const int n = trees_in_mem;
  const std::string label = fmt("Checking %s trees...", name ? name : "");
  double best = 1e10;
  for (int i = 0; i < n; ++i) {
    dildit(i, 2LL * n, label.c_str());
    int* row = mem_tree[i];
    TreeCheck& rec = treechk[i];
    rec.tree = row;
    wipe_tree_marks(row);
    rec.score = tree_store_hooks.search_score(row, 1);
    if (rec.score > best + subopt) {
      rec.checksum = TREECHK_DISCARD;
      continue;
    }
    tree_store_hooks.search_score(row, 4);
    tree_store_hooks.prepare_constraints(row);
    rec.checksum = nodreset(row, tree_store_hooks.support_marks(row, 0));
    best = std::min(best, rec.score);
  }
  for (int i = 0; i < n; ++i)
    if (treechk[i].score > best + subopt) treechk[i].checksum = TREECHK_DISCARD;
  for (int j = 0; j < n; ++j) {
    dildit(n + j, 2LL * n, label.c_str());
    if (treechk[j].checksum == TREECHK_DISCARD) continue;
    for (int k = j + 1; k < n; ++k) {
      if (treechk[k].checksum != treechk[j].checksum) continue;
      if (equal_trees(mem_tree[j], mem_tree[k])) treechk[k].checksum = TREECHK_DISCARD;
    }
  }
  const int kept = compact(true);
  empty_treechklist();
  for (int i = 0; i < kept; ++i) push_record(i);
  erdil();
  tree_store_hooks.set_start_score(best);
  return best;
}

void quick_clean_mem_trees(double best) {
  double& subopt = *tree_store_hooks.suboptimal();
  const bool widen = actlandnc || num_continuous_chars;
  Keep<double> widened(subopt, widen ? subopt + 1e-6 : subopt);
  const double limit = best + subopt;
  bool noted = false;
  if (tree_store_hooks.collapse_searches() && tree_store_hooks.collapse_level() == 3) {
    for (int h = TREECHK_HEADS - 1; h >= 0; --h)
      for (TreeCheck* r = treechklist[h].next; r; r = r->next) {
        if (r->checksum == TREECHK_DISCARD || r->score > limit) {
          r->checksum = TREECHK_DISCARD;
          continue;
        }
        for (TreeCheck* q = r->next; q; q = q->next) {
          if (q->checksum == TREECHK_DISCARD) continue;
          if (q->score > limit) {
            q->checksum = TREECHK_DISCARD;
            continue;
          }
          if (!equal_trees(r->tree, q->tree)) continue;
          if (q->score == r->score) errmsg("OOps , two times the same tree!!!\n");
          q->checksum = TREECHK_DISCARD;
          noted = true;
        }
      }
  } else {
    for (int i = 0; i < trees_in_mem; ++i)
      if (treechk[i].score > limit) treechk[i].checksum = TREECHK_DISCARD;
  }
  compact(false);
  if (noted) {
    joinem("Note: some trees of different length are identical as collapsed. Discarded.");
    newln();
  }
}

void prepare_swap_collapse() {
  tree_store_hooks.reset_swap_state();
  tree_store_hooks.choose_search_collapser();
  tree_store_hooks.check_trees_before_search();
  tree_store_hooks.pack_search_data();
  Keep<int> rooting(automate_taxonomic_rooting, 0);
  tree_store_hooks.unpack_search_trees();
}
