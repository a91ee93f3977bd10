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
constexpr double SCORE_ROUNDING = 1e-11;  // relative rounding of a score's sum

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

// The key of a renumbered search tree's shape under the collapsing level in
// force: the entries as they stand at level 0; otherwise, per node, whether
// it is collapsed and, if not, its nearest supported ancestor. Trees that
// equal_trees takes as equal get the same key.
uint32_t shape_key(const int* t) {
  const int taxon_count = taxa(), node_count = nodes();
  const bool plain = tree_store_hooks.collapse_level() == 0;
  uint64_t h = 0xcbf29ce484222325ull;
  for (int i = 1; i < node_count; ++i) {
    uint32_t v;
    if (plain) {
      v = static_cast<uint32_t>(t[i]);
    } else {
      if (i == taxon_count) continue;
      const int x = t[i];
      if (flagged(x) || x == 0)
        v = COLLAPSED;
      else if (x == taxon_count)
        v = static_cast<uint32_t>(x);
      else
        v = static_cast<uint32_t>(supported_ancestor(t, x, node_count));
    }
    h = (h ^ v) * 0x100000001b3ull;
  }
  // The low bits pick the bucket: every bit of h goes into them.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return static_cast<uint32_t>(h ^ (h >> 33));
}

int slot_of(const TreeCheck& rec) { return static_cast<int>(&rec - treechk); }
bool twin_chained(const TreeCheck& rec) { return rec.chained == tree_memory.twin_generation; }

TwinBucket& twin_bucket(uint32_t key) {
  TwinBucket& b = tree_memory.twin_buckets[key & tree_memory.twin_mask];
  if (b.generation != tree_memory.twin_generation) b = TwinBucket{-1, tree_memory.twin_generation};
  return b;
}

void put_twin(TreeCheck& rec, uint32_t key) {
  TwinBucket& b = twin_bucket(key);
  rec.shape = key;
  rec.twin_prev = -1;
  rec.twin_next = b.first;
  if (b.first >= 0) treechk[b.first].twin_prev = slot_of(rec);
  b.first = slot_of(rec);
}

void take_twin(TreeCheck& rec) {
  if (rec.twin_prev >= 0)
    treechk[rec.twin_prev].twin_next = rec.twin_next;
  else
    twin_bucket(rec.shape).first = rec.twin_next;
  if (rec.twin_next >= 0) treechk[rec.twin_next].twin_prev = rec.twin_prev;
  rec.twin_next = rec.twin_prev = -1;
}

// The keys made anew when the collapsing level has changed since they were made.
void keep_twin_level() {
  const int level = tree_memory.twin_level;
  if (tree_store_hooks.collapse_level() == level) return;
  tree_memory.twin_level = tree_store_hooks.collapse_level();
  int all = -1;
  for (uint32_t i = 0; i <= tree_memory.twin_mask; ++i) {
    TwinBucket& b = tree_memory.twin_buckets[i];
    if (b.generation != tree_memory.twin_generation) continue;
    while (b.first >= 0) {
      TreeCheck& r = treechk[b.first];
      b.first = r.twin_next;
      r.twin_next = all;
      all = slot_of(r);
    }
  }
  while (all >= 0) {
    TreeCheck& r = treechk[all];
    all = r.twin_next;
    put_twin(r, shape_key(r.tree));
  }
}

// No record chained, none out of order: the chains have been emptied. When
// the generations wrap round, the marks of every record and bucket go.
void new_chain_generation() {
  tree_memory.ledger = ChainLedger{};
  if (++tree_memory.twin_generation) return;
  tree_memory.twin_generation = 1;
  if (tree_memory.twin_buckets)
    for (uint32_t i = 0; i <= tree_memory.twin_mask; ++i) tree_memory.twin_buckets[i].generation = 0;
  TreeCheck* const records = have_vault && prevault_treechk ? prevault_treechk : treechk;
  if (!records) return;
  for (int i = 0; i < realmaxtrees; ++i) records[i].chained = records[i].out_of_order = 0;
}

// Takes a record the ledger holds out of its chain's list.
void unlink(TreeCheck& rec) {
  TreeCheck& head = treechklist[rec.chain];
  if (rec.prev)
    rec.prev->next = rec.next;
  else
    head.next = rec.next;
  if (rec.next) rec.next->prev = rec.prev;
  rec.next = rec.prev = nullptr;
}

// Takes a record the ledger holds out of its chain and its bucket.
void unchain(TreeCheck& rec) {
  unlink(rec);
  take_twin(rec);
  rec.chained = 0;
  --tree_memory.ledger.chained;
}

// Links rec into its chain between prev (null: the head) and next (null: the end).
void link_between(TreeCheck& rec, TreeCheck* prev, TreeCheck* next) {
  rec.prev = prev;
  rec.next = next;
  if (prev)
    prev->next = &rec;
  else
    treechklist[rec.chain].next = &rec;
  if (next) next->prev = &rec;
}

// Puts a record that was taken out of its chain's list back at its place by
// slot: after the nearest record of the chain above it, or before the
// nearest one below it, whichever is found first.
void place_by_slot(TreeCheck& rec, int count) {
  const uint32_t generation = tree_memory.twin_generation;
  const int n = slot_of(rec), chain = rec.chain;
  auto listed = [&](int slot) {
    const TreeCheck& r = treechk[slot];
    return r.chained == generation && r.chain == chain && r.out_of_order != generation;
  };
  for (int up = n + 1, down = n - 1;; ++up, --down) {
    if (up >= count) {
      link_between(rec, nullptr, treechklist[chain].next);
      return;
    }
    if (listed(up)) {
      link_between(rec, &treechk[up], treechk[up].next);
      return;
    }
    if (down >= 0 && listed(down)) {
      link_between(rec, treechk[down].prev, &treechk[down]);
      return;
    }
  }
}

// With records 0 .. count - 1 chained and no other: the records put in out
// of slot order leave their chains' lists and go back at their places, so
// that every chain runs from its highest slot to its lowest.
void restore_slot_order(int count) {
  ChainLedger& book = tree_memory.ledger;
  const uint32_t generation = tree_memory.twin_generation;
  int loose = -1;
  for (int at = book.out_of_order; at >= 0;) {
    TreeCheck& r = treechk[at];
    at = r.next_out;
    if (r.out_of_order == generation && r.chained == generation) {
      unlink(r);
      r.next_out = loose;
      loose = slot_of(r);
    } else {
      r.out_of_order = 0;
    }
  }
  book.out_of_order = -1;
  while (loose >= 0) {
    TreeCheck& r = treechk[loose];
    loose = r.next_out;
    place_by_slot(r, count);
    r.out_of_order = 0;
  }
  for (int k = 0; k < TREECHK_HEADS; ++k) {
    book.in_order_above[k] = std::min(book.in_order_above[k], count);
    TreeCheck& head = treechklist[k];
    if (!head.next) continue;
    head.tree = head.next->tree;
    head.score = head.next->score;
  }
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

bool score_beyond(double score, double limit) {
  return score > limit + SCORE_ROUNDING * std::max(1.0, std::fabs(limit));
}

void push_record(int n) {
  TreeCheck& rec = treechk[n];
  // A record lies in one chain at most: put in again, it leaves the one it is in.
  if (tree_memory.twin_buckets && twin_chained(rec)) unchain(rec);
  const int k = rec.checksum & (TREECHK_HEADS - 1);
  TreeCheck& head = treechklist[k];
  rec.tree = mem_tree[n];
  rec.prev = nullptr;
  rec.next = head.next;
  if (head.next) head.next->prev = &rec;
  head.next = &rec;
  head.tree = rec.tree;
  head.score = rec.score;
  if (!tree_memory.twin_buckets) return;
  ChainLedger& book = tree_memory.ledger;
  keep_twin_level();
  ++book.chained;
  rec.chain = k;
  rec.chained = tree_memory.twin_generation;
  put_twin(rec, shape_key(rec.tree));
  book.chained_above = std::max(book.chained_above, n + 1);
  book.top_score = std::max(book.top_score, rec.score);
  if (n >= book.in_order_above[k]) {
    book.in_order_above[k] = n + 1;
  } else if (rec.out_of_order != tree_memory.twin_generation) {
    rec.out_of_order = tree_memory.twin_generation;
    rec.next_out = book.out_of_order;
    book.out_of_order = n;
  }
}

void unchain_record(int n) {
  TreeCheck& rec = treechk[n];
  if (rec.checksum < 0 || rec.checksum >= TREECHK_HEADS) return;
  if (tree_memory.twin_buckets && twin_chained(rec)) {
    unchain(rec);
    return;
  }
  // Every chained record is in the ledger: one it does not hold lies in no
  // chain. Without the buckets (and their ledger) the chain is searched.
  if (!tree_memory.twin_buckets) {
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
  }
  rec.next = rec.prev = nullptr;
}

uint64_t twin_bucket_count(int n) {
  uint64_t b = 64;
  while (b < static_cast<uint64_t>(std::max(n, 1)) && b < (uint64_t{1} << 30)) b <<= 1;
  return b;
}

void rechain_in_slot_order(int count) {
  ChainLedger& book = tree_memory.ledger;
  if (tree_memory.twin_buckets) {
    for (int n = count; n < book.chained_above; ++n)
      if (twin_chained(treechk[n])) unchain(treechk[n]);
    book.chained_above = std::min(book.chained_above, count);
    if (book.chained == count) {
      restore_slot_order(count);
      return;
    }
  }
  empty_treechklist();
  for (int i = 0; i < count; ++i) push_record(i);
}

bool chained_scores_within(int count, double limit) {
  const ChainLedger& book = tree_memory.ledger;
  return tree_memory.twin_buckets && book.chained == count && book.chained_above <= count && book.top_score <= limit;
}

ChainTwins::ChainTwins(const int* tree, int k) : chain_(k) {
  if (!tree_memory.twin_buckets) {
    at_ = treechklist[k].next;
    return;
  }
  by_shape_ = true;
  keep_twin_level();
  key_ = shape_key(tree);
  twin_ = twin_bucket(key_).first;
}

const TreeCheck* ChainTwins::next() {
  if (!by_shape_) {
    const TreeCheck* r = at_;
    if (r) at_ = r->next;
    return r;
  }
  while (twin_ >= 0) {
    const TreeCheck& r = treechk[twin_];
    twin_ = r.twin_next;
    if (r.shape == key_ && r.chain == chain_) return &r;
  }
  return nullptr;
}

void point_records(TreeCheck* records, int** rows, int n) {
  for (int i = 0; i < n; ++i) {
    records[i].tree = rows[i];
    records[i].next = records[i].prev = nullptr;
  }
  new_chain_generation();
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
  ChainTwins twins(rec.tree, rec.checksum);
  while (const TreeCheck* r = twins.next()) {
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
  ChainTwins twins(rec.tree, rec.checksum);
  while (const TreeCheck* r = twins.next())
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
  new_chain_generation();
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
    if (score_beyond(rec.score, best + subopt)) {
      rec.checksum = TREECHK_DISCARD;
      continue;
    }
    tree_store_hooks.search_score(row, 4);
    tree_store_hooks.prepare_constraints(row);
    rec.checksum = nodreset(row, tree_store_hooks.support_marks(row, 0));
    best = std::min(best, rec.score);
  }
  for (int i = 0; i < n; ++i)
    if (score_beyond(treechk[i].score, best + subopt)) treechk[i].checksum = TREECHK_DISCARD;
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
        if (r->checksum == TREECHK_DISCARD || score_beyond(r->score, limit)) {
          r->checksum = TREECHK_DISCARD;
          continue;
        }
        for (TreeCheck* q = r->next; q; q = q->next) {
          if (q->checksum == TREECHK_DISCARD) continue;
          if (score_beyond(q->score, limit)) {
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
      if (score_beyond(treechk[i].score, limit)) treechk[i].checksum = TREECHK_DISCARD;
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
