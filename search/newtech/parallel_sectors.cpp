// Sectors of a tree sent to the tasks of a parallel job: the master does not
// analyse them itself, but cuts each sector out of the tree as the sectorial
// searches do, builds its reduced data and hands it to a task with two
// scores; then it gives the whole data back before the next sector. One
// launcher per kind of sector (random, diameter, single node, exclusive),
// and the count of exclusive sectors a tree yields, for the task count of a
// job.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/frame/frame.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector_search.h"
#include "search/search.h"
#include "trees/trees.h"

ParallelSectorSettings parallel_sector_settings;

void set_xss_use_even_sizes(int even) { parallel_sector_settings.xss_use_even_sizes = even; }
void set_single_sector_bound(bool lower, int bound) {
  (lower ? parallel_sector_settings.addtopsectmin : parallel_sector_settings.addtopsectmax) = bound;
}
void set_sector_list(std::vector<unsigned char> list) { parallel_sector_settings.sectorlist = std::move(list); }

namespace {

constexpr int RANDOM_TRIES = 20;  // draws of a random sector for one task

// The single-node sector of the last get_parcss: its nodes in the given
// tree (the node first, then the sector's terminals), each with its active
// taxa, and the resolved tree in packed numbering (with a score only).
struct ParcssSector {
  std::vector<int> nodes;
  std::vector<int> sizes;
  std::vector<int> first_taxon;  // an active taxon below each node
  std::vector<int> resolved;
};
ParcssSector parcss;

int active_taxa() {
  int n = 0;
  for (int t = 0; t < nt; ++t) n += taxact[t] ? 1 : 0;
  return n;
}

void need_data() {
  if (!datatag) errmsg("Must read data before");
}

// The whole data packed for searching as before a mult, without the trees in
// memory and without interrupts; no search is marked as running.
void prepare_as_for_mult() {
  {
    const Keep<int> stored = keep_trees_in_mem(0);
    const Keep<char> interrupts = keep_breakable(0);
    precheck(multcom, ';');
  }
  mark_search_running(false);
}

// The same as before a sectsch: the trees in memory are packed with the data
// (end_of_search turns them back).
void prepare_as_for_sectsch() {
  const Keep<char> interrupts = keep_breakable(0);
  precheck(sectschcom, ';');
}

// A copy of a tree of the user's numbering as searches take it: without the
// inactive taxa, rooted on the outgroup and binary (polytomies resolved at
// random when resolve is set, or when there are any).
std::vector<int> searchable_copy(const int* tree, bool resolve) {
  std::vector<int> copy(tree, tree + nodz);
  copy.resize(static_cast<size_t>(std::max(nodz, hinod) + 1), 0);
  std::vector<unsigned char> inactive(static_cast<size_t>(nodz), 0);
  bool prune = false;
  for (int t = 0; t < nt; ++t) {
    if (taxact[t] && !tree[t]) myerr("P-XOL: the tree given lacks the active taxon %i", t);
    if (taxact[t] || !tree[t]) continue;
    inactive[static_cast<size_t>(t)] = 1;
    prune = true;
  }
  if (prune) pruntaxa(copy.data(), inactive.data());
  if (resolve) randinit();
  if (resolve || copy[static_cast<size_t>(outgroup)] != nt || !isbintree(copy.data()))
    dichotomize_tree(copy.data(), std::rand(), 0, 1);
  return copy;
}

// A tree of the user's numbering loaded into anx through a packed copy; its score.
double load_user_tree(const int* tree) {
  std::vector<int> packed = searchable_copy(tree, false);
  pack_one_tree(packed.data());
  schgettree(packed.data());
  return schoptimize(anx, 1);
}

// The reduced data of the sector just prepared go to task, with the score of
// the whole tree (whole) less the sector's and the sector's own score; the
// whole data come back (after an error on the way, the end of the search
// that the error trap makes gives back the whole packing).
void send_sector(int task, double whole) {
  const double own = schoptimize(sectree, 1);
  const double outside = xdopiwe_stat && dopiwe ? whole : whole - own;
  parallel_hooks.send_this_reduction(task, outside, own);
  restore_full_data_after_sector();
}

// A sector that the preparation refused (nothing in it can change length,
// or it is too large): nothing can be sent for it.
[[noreturn]] void refused(int task) {
  loset(ramwasat);
  myerr("P-XOL: the sector for task %i has no characters that can change length; nothing was sent", task);
}

// The settings a sector for a task is prepared with: no private buffer, the
// tracking chart filled, and the expected size that leaves the full
// preparation in force.
void before_selection() {
  set_tracking_buffers_for_slaves = 1;
  sector_state.expected_ntax = nodz;
}

// The checks of an exclusive division in parts, made before anything changes.
void check_parts(int parts) {
  if (parts < 2) errmsg("Tree must be divided in at least 2 chunks");
  if (parts > MAX_XSS_DIVISIONS) errmsg("Can't divide in more than", MAX_XSS_DIVISIONS, "parts");
  const int P = parts == MAX_XSS_DIVISIONS && xss_addroot ? parts - 1 : parts;
  if (active_taxa() / P < 10) errmsg("Can't divide tree in chunks of less than 10 nodes");
}

// The exclusive division of the tree in anx for tasks: parts sectors of
// about the same size (even, or within bounds drawn after reseeding), their
// bases taken in node order.
void divide_for_tasks(ExclusivePartition& p, int parts) {
  const int P = parts == MAX_XSS_DIVISIONS && xss_addroot ? parts - 1 : parts;
  const int c = ntax / P;
  int upper, lower;
  if (xss_use_even_sizes) {
    upper = c * 110 / 100;
    lower = c * 90 / 100;
  } else {
    randinit();
    upper = c * (std::rand() % 31 + 100) / 100;
    if (upper < 21) {
      lower = upper * 8 / 10;
    } else {
      lower = c * (std::rand() % 25 + 75) / 100;
      while (upper - lower < 10) {
        const bool down = lower > 10, up = upper < ntax / 2;
        if (!down && !up) break;
        if (down) --lower;
        if (up) ++upper;
      }
    }
  }
  divide_exclusive(p, P, c, lower, std::min(upper, ntax / 2), nullptr);
}

bool launchable(const ExclusivePartition& p, int i) { return p.count[i] < ntax / 2; }

}  // namespace

void parallel_rss(int* tree, int count, int task, int size) {
  need_data();
  if (active_taxa() < 8) errmsg("P-XOL: cannot spawn parallel sectorial searches for less than 8 taxa");
  const std::vector<int> user(tree, tree + nodz);
  prepare_as_for_mult();
  const double whole = load_user_tree(user.data());
  const int target = std::min(size, ntax / 2);
  ArenaMark arena;
  const Keep<unsigned char*> selected(sector_state.nodwaselected_at, arena.take<unsigned char>(hinod));
  std::fill(nodwaselected_at, nodwaselected_at + hinod, 0);
  const Keep<char*> mark(ramwasat, lomark());
  const Keep<int> private_buffer = keep_sector_buffer_allowed(0);
  for (int i = 0; i < count; ++i) {
    const int to = task >= 0 ? task : i;
    // A random sector in which nothing can change length is drawn again, a
    // few times.
    int made = 0;
    for (int tries = 0; tries < RANDOM_TRIES && !made; ++tries) {
      before_selection();
      made = arandsel(target);
      if (!made) loset(ramwasat);
    }
    if (!made) refused(to);
    send_sector(to, whole);
  }
}

void parallel_dss(int* tree, int center, int diameter) {
  need_data();
  if (active_taxa() <= 6) errmsg("P-XOL: cannot run diameter SS for 6 taxa or less");
  const std::vector<int> user(tree, tree + nodz);
  prepare_as_for_sectsch();
  {
    ArenaMark arena;
    const Keep<char*> mark(ramwasat, lomark());
    const double whole = load_user_tree(user.data());
    const Keep<int> private_buffer = keep_sector_buffer_allowed(0);
    const Keep<int> centre(sector_settings.dss_center, center), levels(sector_settings.dss_diameter, diameter);
    before_selection();
    if (!make_diameter_selection()) {
      loset(ramwasat);
      myerr("P-XOL: selected sector is uninformative; nothing was sent");
    }
    send_sector(0, whole);
    dss_sizewas = 0;
  }
  end_of_search();
  // The trees in memory were packed and turned back, which may renumber
  // their internal nodes: the tree given is put back exactly.
  std::copy(user.begin(), user.end(), tree);
}

int get_parcss(const int* tree, int node, int score_flag) {
  need_data();
  const int slots = tree[nt];
  if (node < 0 || node >= slots || node >= nodz) errmsg("No node", node, "in tree");
  if (node < nt) myerr("P-XOL: node %i is a terminal; a single-node sector needs an internal node", node);
  // The tree resolved at random.
  std::vector<int> resolved = searchable_copy(tree, true);
  parcss.resolved.clear();
  if (score_flag) {
    pack_one_tree(resolved.data());
    parcss.resolved.assign(resolved.begin(), resolved.begin() + resolved[static_cast<size_t>(ntax)]);
    parallel_sector_settings.parcss_nitscore = schoptimize(resolved.data(), 1);
  }
  // Active taxa below each node of the given tree, and its children.
  std::vector<int> size(static_cast<size_t>(nodz), 0), taxon(static_cast<size_t>(nodz), -1);
  std::vector<std::vector<int>> children(static_cast<size_t>(nodz));
  for (int v = 0; v < slots && v < nodz; ++v)
    if (v != nt && tree[v] > 0 && tree[v] < nodz) children[static_cast<size_t>(tree[v])].push_back(v);
  for (int t = 0; t < nt; ++t) {
    if (!taxact[t] || tree[t] <= 0) continue;
    for (int a = t, steps = 0; a >= 0 && a < nodz && steps < nodz; a = tree[a], ++steps) {
      ++size[static_cast<size_t>(a)];
      if (taxon[static_cast<size_t>(a)] < 0) taxon[static_cast<size_t>(a)] = t;
      if (a == nt) break;
    }
  }
  if (node != nt && tree[node] <= 0) errmsg("No node", node, "in tree");
  // Its terminals: the taxa below it and the nodes whose branch count lies
  // outside the bounds; the nodes inside them are opened.
  parcss.nodes.assign(1, node);
  std::vector<int> queue = children[static_cast<size_t>(node)];
  for (size_t at = 0; at < queue.size(); ++at) {
    const int c = queue[at];
    if (!size[static_cast<size_t>(c)]) continue;
    const int branches = static_cast<int>(children[static_cast<size_t>(c)].size());
    if (c < nt || branches < addtopsectmin || branches > addtopsectmax) {
      parcss.nodes.push_back(c);
      continue;
    }
    for (const int d : children[static_cast<size_t>(c)]) queue.push_back(d);
  }
  parcss.sizes.clear();
  parcss.first_taxon.clear();
  for (const int v : parcss.nodes) {
    parcss.sizes.push_back(size[static_cast<size_t>(v)]);
    parcss.first_taxon.push_back(taxon[static_cast<size_t>(v)]);
  }
  const int k = static_cast<int>(parcss.nodes.size());
  if (k >= active_taxa() / 2) myerr("P-XOL: reduced data set is too big (%i taxa)...", k);
  // A node with two terminals below it leaves a sector of one possible
  // tree, which a task would refuse: it is refused here, before any task
  // is spawned.
  if (k < 4) myerr("P-XOL: reduced data set is too small (%i taxa)...", k);
  return k;
}

void parallel_css(int* tree, int node) {
  need_data();
  const std::vector<int> user(tree, tree + nodz);
  prepare_as_for_mult();
  const int k = get_parcss(user.data(), node, 1);
  std::copy(parcss.resolved.begin(), parcss.resolved.end(), anx);
  binmksis(anx);
  ArenaMark arena;
  int* sizes = arena.take<int>(hinod);
  int* packed_of = arena.take<int>(nodz);
  loc_nodsizes(anx, sizes);
  for (int p = 0; p < ntax; ++p) packed_of[backfrompack[p]] = p;
  // Each node of the sector is the first node of the resolved tree above one
  // of its taxa whose clade is as large as its own.
  std::fill(deslist, deslist + hinod, 0);
  int base = -1;
  for (int i = 0; i < k; ++i) {
    int x = packed_of[parcss.first_taxon[static_cast<size_t>(i)]];
    while (x != ntax && sizes[x] < parcss.sizes[static_cast<size_t>(i)]) x = anx[x];
    deslist[x] = 2;
    if (base < 0) base = x;
  }
  if (base == ntax) base = lef[ntax] == 0 ? rig[ntax] : lef[ntax];
  deslist[base] = 2;
  const Keep<char*> mark(ramwasat, lomark());
  int n = 0;
  waglist[n++] = base;
  for (int at = 0; at < n; ++at) {
    const int x = waglist[at];
    if (x < ntax || (x != base && deslist[x] == 2)) continue;
    waglist[n++] = lef[x];
    waglist[n++] = rig[x];
  }
  const Keep<int> private_buffer = keep_sector_buffer_allowed(0);
  before_selection();
  if (!make_small_matrix(base, n)) refused(0);
  send_sector(0, parcss_nitscore);
}

int calculate_sectors_to_launch(int tree_number, int parts, int keep) {
  need_data();
  if (tree_number < 0 || tree_number >= trees_in_mem) errmsg("No tree", tree_number, "in memory");
  check_parts(parts);
  const Keep<int> even(parallel_sector_settings.xss_use_even_sizes);
  if (!keep) set_xss_use_even_sizes(serial_xss_use_even_sizes);
  const std::vector<int> user(mem_tree[tree_number], mem_tree[tree_number] + nodz);
  int launched = 0;
  prepare_as_for_sectsch();
  {
    ArenaMark arena;
    schgettree(mem_tree[tree_number]);
    ExclusivePartition p;
    lay_out_partition(p, arena);
    divide_for_tasks(p, parts);
    for (int i = 0; i < p.sectors; ++i) {
      if (!launchable(p, i)) continue;
      int base, terminals;
      binmksis(anx);
      list_exclusive_sector(p, i, &base, &terminals);
      ++launched;
    }
  }
  end_of_search();
  std::copy(user.begin(), user.end(), mem_tree[tree_number]);
  return launched;
}

void parallel_xss(int* tree, int parts) {
  need_data();
  check_parts(parts);
  const std::vector<int> user(tree, tree + nodz);
  prepare_as_for_mult();
  const double whole = load_user_tree(user.data());
  ArenaMark arena;
  ExclusivePartition p;
  lay_out_partition(p, arena);
  divide_for_tasks(p, parts);
  const Keep<char*> mark(ramwasat, lomark());
  const Keep<int> private_buffer = keep_sector_buffer_allowed(0);
  int task = 0;
  for (int i = 0; i < p.sectors; ++i) {
    if (!launchable(p, i)) continue;
    if (!sectorlist.empty() && (i >= static_cast<int>(sectorlist.size()) || !sectorlist[static_cast<size_t>(i)]))
      continue;
    int base, terminals;
    binmksis(anx);
    const int n = list_exclusive_sector(p, i, &base, &terminals);
    before_selection();
    if (!make_small_matrix(base, n)) refused(task);
    send_sector(task++, whole);
  }
}
