// Recursion levels of sectorial searches run by the user's own commands: the
// save slot of each level, laid out with the data set; the whole analysis
// state kept before a sector becomes the data set and given back when its
// commands end or an error unwinds; and the views of the outer analysis
// from inside a level.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/newtech/fuse.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector_search.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"
#include "trees/tree_store.h"
#include "trees/trees.h"

int ss_recurse_level = 0;
int* sectsch_tracking_chart = nullptr;
int sectsch_tracking_limit = 0;
// A sector about to be sent to a task fills the tracking chart whatever the
// settings: a task always tracks.
int set_tracking_buffers_for_slaves = 0;
double minianal_score_gain = 0;
int original_report_status = 0;
int *___rec_nt = nullptr, *___rec_ntax = nullptr, *___rec_clustersize = nullptr;

namespace {

// A count as the arena takes it (never negative).
uint64_t node_count(long long n) { return static_cast<uint64_t>(std::max(n, 0LL)); }

// The records a level keeps whole: the data set and what is laid out or
// sized with it, the tree buffer, the constraints, the weighting, the
// settings of searches, sectors and drifting, and the state of the sector
// being searched. A sector's commands may change any of them; the level
// above goes on with its own, so that a sector's data, sizes and settings
// never leak out. Pointers keep only the pointer: the arrays stay where they
// are in the arena, below the level's marks.
struct KeptRecords {
  DataSet data;
  WeightingSwitches switches;
  NodeArrays nodes;
  TreeMemory trees;
  ConstraintSet constraints;
  WeightingSettings weighting;
  PackingState packing;
  PackingSettings packing_choices;
  DrawingArrays drawing;
  DriftSettings drift;
  SearchSettings search;
  SectorSettings sectors;
  SectorState sector;
  // The silence of the output, which the user's commands run under and
  // which an error inside them would otherwise leave in force.
  unsigned char quiet = 0;
  // The buffer limit the running search gives back when it ends: an error
  // inside ends the outermost search with the limit it found.
  int search_buffer_limit = 0;

  // Calls f(copy, record in force) for every record kept.
  template <class F>
  void pair_up(F&& f) {
    f(data, data_set);
    f(switches, weighting_switches);
    f(nodes, node_arrays);
    f(trees, tree_memory);
    f(constraints, constraint_set);
    f(weighting, weighting_settings);
    f(packing, packing_state);
    f(packing_choices, packing_settings);
    f(drawing, drawing_arrays);
    f(drift, drift_settings);
    f(search, search_settings);
    f(sectors, sector_settings);
    f(sector, sector_state);
    f(quiet, silent);
    f(search_buffer_limit, real_maxtrees);
  }
  void take() {
    pair_up([](auto& copy, const auto& live) { copy = live; });
  }
  void give_back() {
    pair_up([](const auto& copy, auto& live) { live = copy; });
  }
};

// The sector maps, copied element by element for the nodes of the packed
// whole tree.
struct NodeRow {
  int** at;
};
const NodeRow node_rows[] = {{&sectree}, {&nodtosect}, {&sectonod},   {&wholetree},
                             {&cladsz},  {&deslist},   {&nodzx32bits}};

// The save slot of one level.
struct LevelSlot {
  int seed = 0;
  char* ramwasat = nullptr;
  DataTags data_tags{};
  unsigned constraint_tag = 0;
  // The first arena lock of the nested level (its data set's): the level
  // holds it and every lock after it, however deep its own levels went.
  unsigned first_inner_lock = 0;
  std::optional<KeptRecords> kept;         // the records as the level found them (none: slot free)
  std::vector<std::vector<int>> rows;      // the sector maps, in node_rows order
  std::vector<uint64_t> row64;             // nodzx64bits
  std::vector<unsigned char> selected;     // the node-selection marks of random sectors
  std::vector<int> constsect[3];           // the constraint-sector arrays
  std::vector<double> outside_steps;       // per weighting set: steps outside the sector
  AndOrderBucket* and_ord_list = nullptr;  // the ordering of intersection clusters
  int clustersize = 0;                     // the Wagner cluster size kept by sectsch
};

std::vector<LevelSlot> slots;
std::vector<int> level_nt, level_ntax, level_clustersize;
std::vector<std::vector<char>> instruction_rows;
std::vector<char*> instruction_pointers;

// Level-0-only saves.
int saved_nblocks = 0, original_outgroup = 0, had_treevault = 0;
// The whole tree of level 0 in the data set's numbering, for the views from inside.
std::vector<int> outermost_tree;

// The whole tree (packed numbering, hinod entries, the root holding the node
// count) in the data set's numbering: nodz entries, the root slot holding the
// node count. The search's parent mark on collapsed nodes is dropped.
std::vector<int> whole_tree_unpacked(const int* packed) {
  constexpr uint32_t collapsed = 0x80000000u;
  std::vector<int> plain(static_cast<size_t>(std::max(nodz, 0)), 0);
  if (!packed || !backfrompack || nt >= nodz) return plain;
  const int nodes = std::min(2 * realntax - 1, nodz);
  for (int k = 0; k < nodes; ++k) {
    if (k == realntax) continue;
    const int entry = static_cast<int>(static_cast<uint32_t>(packed[k]) & ~collapsed);
    if (entry <= 0) continue;
    const int v = backfrompack[k];
    if (v < 0 || v >= nodz) continue;
    plain[static_cast<size_t>(v)] = backfrompack[std::min(entry, nodz)];
  }
  plain[static_cast<size_t>(nt)] = backfrompack[std::clamp(packed[realntax], 0, nodz)];
  return plain;
}

// Copies n entries of a node row that may not exist; a row goes back at the
// size it was kept with, into the array it was kept from.
template <class T>
void copy_row_out(const T* from, int n, std::vector<T>& to) {
  if (from)
    to.assign(from, from + n);
  else
    to.clear();
}
template <class T>
void copy_row_in(const std::vector<T>& from, T* to) {
  if (to) std::copy(from.begin(), from.end(), to);
}

// The weighting sets of extended implied weighting that hold steps outside a sector.
int weighting_sets() { return xdopiwe_setlist ? std::min(xdopiwe_numsets, nc) : 0; }

// Step 7 of a level's entry: under packed weighting sets the steps outside
// the sector are carried by the sets; the sector's tree is scored under the
// new data set.
double score_sector_with_weighting_sets() {
  if (!xdopiwe_numpacksets || !xdopiwe_setlist) return 0;
  const int sets = weighting_sets();
  for (int i = 0; i < sets; ++i) xdopiwe_setlist[i].reduced_base = 0;
  for (int c = 0; c < nc; ++c)
    if (xdopiwe_isinset_user && xdopiwe_isinset_user[c] >= 0) charcodes[c].internal = 0;
  double score;
  {
    Keep<int> deeper(ss_recurse_level, ss_recurse_level + 1);
    derived_values_out_of_date();
    wipetag(&opttag);
    const Keep<char> quiet = keep_report_status(0);
    optmem();
    score = packdownpass(mem_tree[0]);
  }
  wipetag(&opttag);
  const LevelSlot& s = slots[static_cast<size_t>(ss_recurse_level)];
  for (int i = 0; i < sets && i < static_cast<int>(s.outside_steps.size()); ++i) {
    const double outside = s.outside_steps[static_cast<size_t>(i)] - xdopiwe_setlist[i].current_steps;
    xdopiwe_setlist[i].outside_sector = xdopiwe_setlist[i].reduced_base = outside;
  }
  return score;
}

// The sector's data set may end with taxa made inactive by the commands run
// on it, and their trees then leave those taxa out; the sector's result must
// hold every terminal of the sector. All taxa become active again (as the
// data set was made) and only the trees that hold every terminal stay, in
// their order. The data set goes right after.
void keep_trees_of_whole_sector() {
  activate_all_taxa();
  std::vector<signed char> whole(static_cast<size_t>(trees_in_mem));
  for (int t = 0; t < trees_in_mem; ++t)
    whole[static_cast<size_t>(t)] = std::all_of(mem_tree[t], mem_tree[t] + nt, [](int parent) { return parent != 0; });
  if (std::find(whole.begin(), whole.end(), 0) != whole.end()) effect_tree_choice(whole.data());
}

// As a level ends, the best of the trees left by the nested analysis (among equal scores the highest-numbered one)
// becomes the level's sector tree; 1 when it differs from the sector's tree. The trees are those of the sector's data
// set, nodz entries each.
int best_tree_of_level(LevelSlot& s) {
  keep_trees_of_whole_sector();
  if (trees_in_mem <= 0) return 0;
  {
    const Keep<char> unbreakable = keep_breakable(0);
    const Keep<int> master = keep_iamslave(0);
    chk_tree_status();
    schpack();
  }
  if (trees_in_mem <= 0) return 0;
  double best = 1e13;
  int best_tree = 0;
  for (int t = trees_in_mem - 1; t >= 0; --t) {
    const double score = schoptimize(schgettree(mem_tree[t]), 0);
    if (score < best) {
      best = score;
      best_tree = t;
    }
  }
  minianal_score_gain = best;
  std::vector<int>& sector_tree = s.rows[0];
  if (sector_tree.size() < static_cast<size_t>(nodz)) return 0;
  std::vector<int> tree(mem_tree[best_tree], mem_tree[best_tree] + nodz);
  for (int& entry : tree) entry &= 0x7fffffff;
  reset_nodz(tree.data(), nullptr);
  std::vector<int> old(sector_tree.begin(), sector_tree.begin() + nodz);
  reset_nodz(old.data(), nullptr);
  std::copy(tree.begin(), tree.end(), sector_tree.begin());
  return !equal_tree(tree.data(), old.data());
}

}  // namespace

void prepare_ss_recursive_mem() {
  if (ss_recurse_level) return;
  sectsch_tracking_chart = zloram_of<int>(node_count(nodz));
  sectsch_tracking_limit = nodz;
  slots.assign(static_cast<size_t>(std::max(ss_maxrecurse, 0)), LevelSlot());
  level_nt.assign(slots.size() + 1, 0);
  level_ntax.assign(slots.size() + 1, 0);
  level_clustersize.assign(slots.size() + 1, 0);
  ___rec_nt = level_nt.data();
  ___rec_ntax = level_ntax.data();
  ___rec_clustersize = level_clustersize.data();
  instruction_rows.assign(slots.size(), std::vector<char>(SS_INSTRUCTION_LIMIT + 3, '\0'));
  instruction_pointers.clear();
  for (std::vector<char>& row : instruction_rows) instruction_pointers.push_back(row.data());
  if (slots.empty()) {
    user_ss_insts = nullptr;
    return;
  }
  user_ss_insts = instruction_pointers.data();
  std::strcpy(user_ss_insts[0], "mult5 = ho1;\x01");
}

double store_pre_recurse_status() {
  const int level = ss_recurse_level;
  if (level >= static_cast<int>(slots.size())) maxrecurserr();
  LevelSlot& s = slots[static_cast<size_t>(level)];
  debuf_reduced_data(2);
  if (!level) saved_nblocks = nblocks;
  s.seed = ranseed;
  set_random_seed(std::rand());
  if (!level) {
    had_treevault = have_vault;
    set_vault_in_use(0);
  }
  ___rec_nt[level] = nt;
  ___rec_ntax[level] = ntax;
  s.ramwasat = ramwasat;
  s.data_tags = data_tags();
  s.constraint_tag = consttag;
  s.kept.emplace().take();
  s.and_ord_list = get_and_ord_list();
  const int nodes = 2 * realntax - 1;
  s.rows.resize(std::size(node_rows));
  for (size_t r = 0; r < std::size(node_rows); ++r) copy_row_out(*node_rows[r].at, nodes, s.rows[r]);
  copy_row_out(nodzx64bits, nodes, s.row64);
  if (!level) outermost_tree = whole_tree_unpacked(wholetree);
  copy_row_out(nodwaselected_at, nodes, s.selected);
  // The constraint-sector arrays are in use while constsectsize_at is set.
  const bool constraint_sectors = constsectsize_at != nullptr;
  copy_row_out(constsectsize_at, sector_state.constsect_nodes, s.constsect[0]);
  copy_row_out(constraint_sectors ? constsectlast_at : nullptr, sector_state.constsect_nodes, s.constsect[1]);
  copy_row_out(constraint_sectors ? constsectlist_at : nullptr, sector_state.constsect_groups, s.constsect[2]);
  s.outside_steps.clear();
  for (int i = 0; i < weighting_sets(); ++i) s.outside_steps.push_back(xdopiwe_setlist[i].outside_sector);
  // The sector's data set takes the place of the search memory, which it
  // releases first: its locks start where that memory's did.
  s.first_inner_lock = schtag ? schtag : static_cast<unsigned>(numramlocks) + 1;
  reinvent_data();
  const double score = score_sector_with_weighting_sets();
  if (!level) original_outgroup = outgroup;
  set_outgroup(0);
  set_ancstates_ptrs();
  return score;
}

namespace {

// Gives back the state kept in the slot of the current level; with
// pick_result, the best tree of the nested analysis first becomes the
// sector's tree (the result of reset_pre_recurse_status).
int restore_level(bool pick_result) {
  const int level = ss_recurse_level;
  if (level >= static_cast<int>(slots.size()) || !slots[static_cast<size_t>(level)].kept) return 0;
  LevelSlot& s = slots[static_cast<size_t>(level)];
  const int result = pick_result ? best_tree_of_level(s) : 0;
  if (!level) {
    set_outgroup(original_outgroup);
    set_block_count(saved_nblocks);
    set_status_reports(original_report_status);
  }
  randinit();
  set_random_seed(s.seed);
  if (!level) set_vault_in_use(had_treevault);
  // The nested level's memory goes: its data set and all locked after it,
  // also by deeper levels that an error left behind.
  release_levels_down_to(s.first_inner_lock);
  s.kept->give_back();
  size_trees_for_taxa();
  set_cluster_size(___rec_clustersize[level]);
  ramwasat = s.ramwasat;
  reset_taxname_reset();
  restore_data_tags(s.data_tags);
  set_constraint_tag(s.constraint_tag);
  set_and_ord_list(s.and_ord_list);
  for (int i = 0; i < weighting_sets() && i < static_cast<int>(s.outside_steps.size()); ++i)
    xdopiwe_setlist[i].outside_sector = xdopiwe_setlist[i].reduced_base = s.outside_steps[static_cast<size_t>(i)];
  set_ancstates_ptrs();
  {
    const Keep<char> quiet = keep_report_status(0);
    const Keep<char> unbreakable = keep_breakable(0);
    const Keep<int> master = keep_iamslave(0);
    do_full_pack(1, 0);
  }
  lockram(&schtag);
  // The driver's own memory below its mark (the node-selection marks of
  // random sectors, the constraint-sector arrays) is allocated again as it
  // was, so that the next sector, or a refused one, gives the arena back to
  // the mark again.
  if (ramwasat > losegis() && ramwasat <= hisegis()) loram(static_cast<uint64_t>(ramwasat - losegis()));
  for (size_t r = 0; r < std::size(node_rows); ++r) copy_row_in(s.rows[r], *node_rows[r].at);
  copy_row_in(s.row64, nodzx64bits);
  copy_row_in(s.selected, nodwaselected_at);
  copy_row_in(s.constsect[0], constsectsize_at);
  copy_row_in(s.constsect[1], constsectlast_at);
  copy_row_in(s.constsect[2], constsectlist_at);
  if (constsectsize_at && realtreesize_at) nodsizes(anx, realtreesize_at);
  forget_reference_tree();
  if (!level) outermost_tree.clear();
  // The slot is used up; after level 0 every deeper one is dropped too.
  for (size_t l = static_cast<size_t>(level); l < slots.size(); ++l)
    if (!level || l == static_cast<size_t>(level)) slots[l].kept.reset();
  return result;
}

}  // namespace

int reset_pre_recurse_status() { return restore_level(true); }

void abandon_sector_recursion() {
  // A level is open from the moment its slot is kept until the slot is given
  // back: also while the sector becomes the data set and while the level's
  // result is picked, when the recursion level reads 0.
  if (!ss_recurse_level && (slots.empty() || !slots[0].kept)) return;
  ss_recurse_level = 0;
  restore_level(false);
}

TrackedSector tracked_sector() {
  // The level-0 slot keeps the sector's tree as it was when level 1 started.
  if (ss_recurse_level != 1 || !is_tracked_sectsch || slots.empty() || !slots[0].kept || slots[0].rows.empty() ||
      slots[0].rows[0].empty())
    return {};
  return {sectsch_tracking_chart, sectsch_tracking_limit, slots[0].rows[0].data()};
}

std::vector<int> outermost_search_tree() {
  if (ss_recurse_level <= 0 || slots.empty() || !slots[0].kept) return {};
  return outermost_tree;
}

double give_grand_overall_bestscore() { return ss_recurse_level ? grand_overall_bestscore : -1; }

int** giveme_tmpmemtree(int* taxa, int* trees) {
  if (slots.empty() || !slots[0].kept) {
    *taxa = nt;
    *trees = trees_in_mem;
    return mem_tree;
  }
  // The level-0 values sit in the slot's copy of the records.
  const KeptRecords& outer = *slots[0].kept;
  *taxa = outer.data.nt;
  *trees = outer.trees.trees_in_mem;
  return outer.trees.mem_tree;
}
