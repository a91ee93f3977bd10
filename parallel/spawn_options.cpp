// The spawn options of `pxol begin` and `pxol again` (task memory, parallel
// sectors, parallel TBR of one tree, the trees the tasks receive, tree groups,
// data from disk), and the division of the trees in memory among the tasks
// once they are spawned.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "search/newtech/sectsch.h"
#include "trees/trees.h"

namespace {

// The text of the range error in read_sectors_option spells this limit out, so the two must change
// together.
constexpr int MOST_SECTORS = 64;

// Clamps a negative trees_in_mem to 0, so the result can be used directly as a vector size or loop
// bound.
int tree_count() { return trees_in_mem > 0 ? trees_in_mem : 0; }

void exclusive_single_or_diameter_tree_error() {
  myerr("P-XOL: exclusive, single, and diameter sectors require\n       specification of a single tree");
}

// "ram N" (MB) or "ram xF" (F times the computed need).
void read_ram_option() {
  // The x form scales the ramneeded already computed and marks it with user_ram 1; the plain form
  // replaces it and marks it with 2.
  if (gotc('x')) {
    const double f = gtdouble();
    // Written as a negated comparison so that a NaN is rejected along with zero and negative
    // factors.
    if (!(f > 0)) errmsg("Must give proportion of default RAM to use in slaves");
    const double bytes = std::floor(f * static_cast<double>(ramneeded));
    // As a double this bound is 2^64, the first value a uint64_t cannot hold; casting a larger
    // product would be undefined behaviour.
    if (!(bytes < 18446744073709551615.0)) errmsg("P-XOL: RAM asked for slaves is too large");
    ramneeded = static_cast<uint64_t>(bytes);
    user_ram = 1;
    return;
  }
  const int mb = read_setting_number();
  if (mb < 1) errmsg("P-XOL: must give the RAM for slaves in MB (1 or more)");
  // Widened before the shift, as in a 32-bit int 2048 MB would already overflow. For example, 512
  // gives 536870912 bytes.
  ramneeded = static_cast<uint64_t>(mb) << 20;
  user_ram = 2;
}

// Any nonzero do_pswap means that a swap was asked for. The optional sign is consumed before the
// number, so "-5" is mode 1 on tree 5, not a negative tree. The upper bound of the tree number is
// checked later, in distribute_trees.
void read_swap_option() {
  if (select_sectors) errmsg("P-XOL: can't use \"swap\" and \"sector\" together");
  int mode = 2;
  if (gotc('-'))
    mode = 1;
  else if (gotc('+'))
    mode = 3;
  const int tree = gtnu();
  if (tree < 0) errmsg("P-XOL: must give the number of the tree to swap in parallel");
  do_pswap = mode;
  tree_to_pswap = tree;
  wipeslavetrees = 1;
}

// "trees N S", "trees . S" or "trees *".
void read_trees_option() {
  // Form 8, the diameter sector, is let through because it reads no tree list of its own: its one
  // tree comes from this option, before or after "sectors" on the line.
  if (select_sectors && select_sectors != 8) errmsg("P-XOL: can't select \"trees\" (already selected \"sector\")");
  if (distribute_tree_groups) errmsg("P-XOL: the option \"trees *\" must be used alone");
  if (numtreesels < 0) errmsg("P-XOL: can't use \"trees\" and \"notrees\" together");
  if (gotc('*')) {
    if (numtreesels > 0) errmsg("P-XOL: the option \"trees *\" must be used alone");
    distribute_tree_groups = 1;
    return;
  }
  // A count of -1 stands for an even split: distribute_trees divides the selection among the
  // tasks, rounding up.
  int wanted = -1;
  if (!gotc('.')) {
    wanted = read_setting_number();
    if (wanted < 1) errmsg("P-XOL: the number of trees to send to slaves must be greater than 0");
  }
  // A selection's index is also its bit in the bytes of srctrees, so MAX_TREESELS cannot go beyond
  // 8 without widening those masks.
  if (numtreesels >= MAX_TREESELS) myerr("P-XOL: cannot define more than %i different tree selections", MAX_TREESELS);
  // Stored before the list is read, because get_src_tree_list advances numtreesels.
  numtreesinsel[numtreesels] = wanted;
  get_src_tree_list(srctrees.data());
}

// The one tree of an exclusive or single-node sector, read as a tree list.
void read_sector_tree() {
  numtreesinsel[0] = -1;
  if (get_src_tree_list(srctrees.data()) != 1) exclusive_single_or_diameter_tree_error();
}

// The first character selects the form, stored in select_sectors: 2 for exclusive sectors (* or
// -), 8 for a diameter sector (d), 4 for a single node (!), and 1 for random sectors, where a
// plain size follows. sector_value holds the number of sectors, the node or the size accordingly;
// the diameter form has its own two variables.
void read_sectors_option() {
  if (actlandnc) errmsg("P-XOL: sorry, cannot do parallel sectorial searches for landmark data");
  banlinks("parallel sectorial searches are");
  const int form = peep();
  if (numtreesels > 0 && form != 'd') errmsg("P-XOL: can't do \"sectors\" (\"trees\" selected already)");
  if (do_pswap) errmsg("P-XOL: can't use \"swap\" and \"sector\" together");
  if (!tree_count()) errmsg("P-XOL: \"sectors\" requires specification\n       of a tree, but tree-buffer is empty");
  if (form == '*' || form == '-') {
    bool even = false, looser = false;
    // The two marks may come in any order or be repeated; when both are present "-" wins, since
    // even sizes need "*" alone.
    for (int c = peep(); c == '*' || c == '-'; c = peep()) {
      gtch();
      (c == '*' ? even : looser) = true;
    }
    const int n = gtnu();
    if (n < 2 || n > MOST_SECTORS) errmsg("P-XOL: must specify number of sectors to create (2-64)");
    set_xss_use_even_sizes(even && !looser ? 1 : 0);
    sector_value = n;
    select_sectors = 2;
    // Cleared first, so that a form without brackets means all n sectors; a nonzero
    // num_partial_sectors marks a restricted list.
    set_sector_list({});
    num_partial_sectors = 0;
    if (gotc('[')) {
      std::vector<signed char> mask(static_cast<size_t>(n), 0);
      read_scope(mask.data(), 0, n, "sector", nullptr);
      if (!gotc(']')) errmsg("P-XOL: missing closing bracket after sector list");
      std::vector<unsigned char> listed(static_cast<size_t>(n), 0);
      for (int i = 0; i < n; ++i)
        if (mask[static_cast<size_t>(i)] > 0) {
          listed[static_cast<size_t>(i)] = 1;
          ++num_partial_sectors;
        }
      set_sector_list(std::move(listed));
    }
    // With all sectors wanted and no root check, there is one task per sector, so the job count is
    // forced to n; a negative numjobs means none was given and is replaced without a warning. With
    // xss_addroot the number of sectors depends on the tree, and get_spawn_options compares it
    // once the options are read.
    if (!num_partial_sectors && !xss_addroot) {
      if (numjobs >= 0 && numjobs != n)
        mywarn(
            "P-XOL: %i tasks specified, but %i sector selections\n       requested; will reset number of tasks to %i",
            numjobs, n, n);
      numjobs = n;
    }
    read_sector_tree();
    return;
  }
  // Only the centre and the diameter are read here. That exactly one tree was selected is checked
  // at the end of get_spawn_options, since "trees" may still follow.
  if (form == 'd') {
    gtch();
    const int center = gtnu();
    const int diameter = gtnu();
    if (center < 0 || diameter < 0) errmsg("P-XOL: must give the node and the radius of a diameter sector");
    pxol_dss_center = center;
    pxol_dss_diameter = diameter;
    select_sectors = 8;
    if (numjobs >= 0 && numjobs != 1)
      mywarn(
          "P-XOL: %i tasks specified, but only one sector selection\n       requested; will reset number of tasks to 1",
          numjobs);
    numjobs = 1;
    return;
  }
  if (form == '!') {
    gtch();
    // Any number of size bounds may precede the node, each passed on as it is read.
    for (int c = peep(); c == '>' || c == '<'; c = peep()) {
      gtch();
      const int bound = gtnu();
      if (bound < 0) errmsg("P-XOL: must give a number after", c == '>' ? ">" : "<");
      set_single_sector_bound(c == '>', bound);
    }
    const int node = gtnu();
    if (node < 0) errmsg("P-XOL: must give the node of a single sector");
    sector_value = node;
    select_sectors = 4;
    if (numjobs >= 0 && numjobs != 1)
      mywarn(
          "P-XOL: %i tasks specified, but a single sector selection\n       requested; will reset number of tasks to 1",
          numjobs);
    numjobs = 1;
    // The tree must be read before the node is checked, because first_tree_read is set by reading
    // the list.
    read_sector_tree();
    isanod(node, first_tree_read);
    get_parcss(mem_tree[first_tree_read], node, 0);
    return;
  }
  const int size = gtnu();
  // With 100 taxa the sizes 6 to 50 pass; with fewer than 12 taxa nt / 2 is at most 5 and no size
  // does.
  if (size <= 5 || size > nt / 2) myerr("P-XOL: must specify size of random sector (5 < S <= %i)", nt / 2);
  sector_value = size;
  select_sectors = 1;
  // Unlike the exclusive and single forms, this list may name several trees; the -1 shares them
  // out among the tasks.
  numtreesinsel[0] = -1;
  get_src_tree_list(srctrees.data());
}

}  // namespace

// Reads keywords up to and including the "=". "ram", "sectors" and "dskdata" are accepted only
// when again is 0, "deltrees" only when it is not. Just the tree selections are reset here:
// select_sectors, do_pswap and the like enter with the values they have, and leftovers would set
// off the conflict errors.
void get_spawn_options(int again) {
  numtreesels = 0;
  srctrees.assign(static_cast<size_t>(tree_count()), 0);
  const std::string job = tmpjobname;
  for (;;) {
    const int c = peep();
    if (c == '=') {
      gtch();
      break;
    }
    if (c == '/') {
      gtch();
      continue;
    }
    if (c == ';' || c == EOF) myerr("P-XOL: expected '=' after spawn options of job %s", job);
    // rdcmd runs only when a letter comes next; otherwise the offending character is consumed and
    // quoted in the message.
    if (!std::isalpha(c) || !rdcmd()) {
      const char symbol[2] = {static_cast<char>(gtch()), '\0'};
      myerr("P-XOL: unrecognized keyword for spawn options of job %s: %s", job, symbol);
    }
    const std::string word = cmdname;
    const char* w = word.c_str();
    if (!again && !brevcomp(w, "ram"))
      read_ram_option();
    else if (!again && !brevcomp(w, "sectors"))
      read_sectors_option();
    else if (!brevcomp(w, "swap"))
      read_swap_option();
    else if (!brevcomp(w, "trees"))
      read_trees_option();
    else if (!brevcomp(w, "tgroups"))
      slaves_get_treegroups = 1;
    else if (!brevcomp(w, "notrees"))
      numtreesels = -1;
    else if (again && !brevcomp(w, "deltrees"))
      wipeslavetrees = 1;
    else if (!again && !brevcomp(w, "dskdata"))
      use_disk_data = 1;
    else
      myerr("P-XOL: unrecognized keyword for spawn options of job %s: %s", job, word);
  }
  // Checked after the loop because the options come in any order. treepoolzero is looked at only
  // when there is exactly one selection, so it is then the count of that selection.
  if (select_sectors == 8 && (numtreesels != 1 || treepoolzero != 1)) exclusive_single_or_diameter_tree_error();
  if (select_sectors == 2 && xss_addroot && !num_partial_sectors) {
    // The root check adds a sector or not, as the tree allows: the tasks
    // must match the sectors really made.
    const int tasks = numjobs >= 0 ? numjobs : numhosts == 1 ? 1 : numhosts - 1;
    // The tasks compared with are numjobs or, when that is negative, one for each host but one,
    // and at least one for a single host: 4 hosts give 3 tasks.
    const int made = calculate_sectors_to_launch(first_tree_read, sector_value, 1);
    if (made != tasks)
      myerr(
          "P-XOL: current settings will create %i sectors (not %i),\n       but %i tasks will be spawned.  Use "
          "\"treeparts\" to\n       know how many tasks to spawn (or set \"sec:nochkroot\")",
          made, sector_value, tasks);
  }
}

// Reads one tree list as selection number numtreesels and sets that bit in the mask of each listed
// tree: a tree in selections 0 and 2 ends with mask 5. Returns the number of trees listed and
// leaves the lowest one in first_tree_read. An empty buffer or list ends in the error below.
int get_src_tree_list(unsigned char* mask) {
  const int k = numtreesels;
  const int n = tree_count();
  std::vector<signed char> listed(static_cast<size_t>(n > 0 ? n : 1), 0);
  if (n) read_scope(listed.data(), 0, n, "tree", nullptr);
  int count = 0;
  first_tree_read = -1;
  for (int t = 0; t < n; ++t)
    if (listed[static_cast<size_t>(t)] > 0) {
      mask[t] = static_cast<unsigned char>(mask[t] | 1u << k);
      if (first_tree_read < 0) first_tree_read = t;
      ++count;
    }
  if (!count) errmsg("P-XOL: no set of source trees specified for selection");
  if (!k) treepoolzero = count;
  numtreesels = k + 1;
  return count;
}

// Fills list, which needs tree_count() slots, with a random order. As entries are only swapped,
// each tree number stays in it exactly once; with no trees the loops don't run and the modulo by
// zero is never reached.
void fill_treelist(int* list) {
  const int n = tree_count();
  for (int i = 0; i < n; ++i) list[i] = i;
  for (int i = 0; i < n; ++i) std::swap(list[i], list[std::rand() % n]);
}

namespace {

// Task i receives, in tree order, every tree of tree group i.
void distribute_tree_groups_to_tasks(int tasks) {
  // Having more groups than tasks is accepted; the groups numbered from tasks upward are then not
  // sent.
  if (tasks > num_treegroups) errmsg("P-XOL: \"trees *\" : more tasks than tree groups!");
  bool warned = false;
  for (int i = 0; i < tasks; ++i) {
    // Group membership is a bit set in 32-bit words: group 35 is bit 3 of word 1. A null entry
    // counts as a tree in no group.
    for (int t = 0; t < trees_in_mem; ++t)
      if (treegroup && treegroup[t] && (treegroup[t][i / 32] >> (i % 32) & 1u))
        treesintask[static_cast<size_t>(i)].push_back(t);
    numtreesintask[static_cast<size_t>(i)] = static_cast<int>(treesintask[static_cast<size_t>(i)].size());
    if (!numtreesintask[static_cast<size_t>(i)] && !warned) {
      warned = true;
      mywarn("P-XOL: \"trees*\": some tasks receive no trees");
    }
  }
  joinem("       Sending each slave task a group of trees\n");
}

}  // namespace

// Fills treesintask and numtreesintask, which must agree, for each task. The cases are tried in
// order: no trees wanted, one tree for parallel TBR, tree groups, then the random division by
// selections.
void distribute_trees(int tasks) {
  const size_t t_count = static_cast<size_t>(tasks > 0 ? tasks : 0);
  numtreesintask.assign(t_count, 0);
  treesintask.assign(t_count, {});
  if (numtreesels < 0 || !tasks) return;
  const int ntrees = tree_count();
  if (do_pswap) {
    if (tree_to_pswap >= ntrees) myerr("P-XOL: cannot swap tree %i (only %i trees in memory)", tree_to_pswap, ntrees);
    for (size_t i = 0; i < t_count; ++i) {
      treesintask[i].push_back(tree_to_pswap);
      numtreesintask[i] = 1;
    }
    myp("Sending tree %i to all tasks, for parallel TBR", tree_to_pswap);
    return;
  }
  if (!ntrees) {
    if (numtreesels > 0 || distribute_tree_groups) joinem("       No trees sent to tasks (no trees in memory)\n");
    return;
  }
  if (distribute_tree_groups) {
    distribute_tree_groups_to_tasks(tasks);
    return;
  }
  // Without a selection, or when the masks cover fewer trees than are now in memory, all trees
  // become selection 0, split evenly. The size test also keeps the loops below from reading past
  // srctrees.
  if (!numtreesels || static_cast<int>(srctrees.size()) < ntrees) {
    srctrees.assign(static_cast<size_t>(ntrees), 1);
    numtreesinsel[0] = -1;
    numtreesels = 1;
    treepoolzero = ntrees;
  }
  // The trees of each selection and what each task receives of it.
  int pool = 0;
  std::vector<int> in_selection(MAX_TREESELS, 0);
  for (int t = 0; t < ntrees; ++t) {
    // pool counts a tree once however many selections it is in, while in_selection counts it in
    // each of them.
    if (srctrees[static_cast<size_t>(t)]) ++pool;
    for (int k = 0; k < numtreesels; ++k)
      in_selection[static_cast<size_t>(k)] += srctrees[static_cast<size_t>(t)] >> k & 1;
  }
  std::vector<int> per_task(MAX_TREESELS, 0);
  long long wanted = 0;
  for (int k = 0; k < numtreesels; ++k) {
    const int n = numtreesinsel[k];
    // Rounded up so that the shares cover the whole selection: 10 trees for 4 tasks give 3 each,
    // 12 in all, so some trees go to two tasks.
    per_task[static_cast<size_t>(k)] = n < 0 ? (in_selection[static_cast<size_t>(k)] + tasks - 1) / tasks : n;
    wanted += per_task[static_cast<size_t>(k)];
  }
  // A task never holds the same tree twice, so its share cannot exceed the pool. The sum is kept
  // in 64 bits because the requested counts could overflow an int.
  const int each = static_cast<int>(std::min<long long>(pool, wanted));
  randinit();
  std::vector<int> order(static_cast<size_t>(ntrees));
  std::vector<bool> holds(t_count * static_cast<size_t>(ntrees), false);  // one bit per task and tree
  std::vector<int> got(t_count * MAX_TREESELS, 0);
  int complete = 0;
  for (size_t i = 0; i < t_count; ++i) treesintask[i].reserve(static_cast<size_t>(each));
  // Passes over the shuffled trees until every task holds its share; a pass
  // that gives no tree leaves nothing a later pass could give (the tasks whose
  // share overlapping selections put out of reach keep fewer trees).
  while (complete < tasks) {
    fill_treelist(order.data());
    bool gave = false;
    for (int pos = 0; pos < ntrees && complete < tasks; ++pos) {
      const int t = order[static_cast<size_t>(pos)];
      const unsigned sels = srctrees[static_cast<size_t>(t)];
      if (!sels) continue;
      // A tree goes to the first task that can take it, and to one task per pass. With 10 trees, 4
      // tasks and a share of 3, the first pass gives 3, 3, 3 and 1; the second, in a new order,
      // gives the last task two trees it does not hold yet.
      for (int task = 0; task < tasks; ++task) {
        const size_t ti = static_cast<size_t>(task);
        if (numtreesintask[ti] >= each || holds[ti * static_cast<size_t>(ntrees) + static_cast<size_t>(t)]) continue;
        // The task takes the tree if at least one of the tree's selections is still short there.
        bool room = false;
        for (int k = 0; k < numtreesels && !room; ++k)
          room = (sels >> k & 1) && got[ti * MAX_TREESELS + static_cast<size_t>(k)] < per_task[static_cast<size_t>(k)];
        if (!room) continue;
        holds[ti * static_cast<size_t>(ntrees) + static_cast<size_t>(t)] = true;
        treesintask[ti].push_back(t);
        // The tree counts towards all its selections, even full ones. If two selections of 2 name
        // the same four trees, each is 4, but two trees fill both and the task stops at 2.
        for (int k = 0; k < numtreesels; ++k)
          if (sels >> k & 1) ++got[ti * MAX_TREESELS + static_cast<size_t>(k)];
        if (++numtreesintask[ti] == each) ++complete;
        gave = true;
        break;
      }
    }
    if (!gave) break;
  }
  if (select_sectors == 1)
    myp("       Sending each slave task sectors from a pool of %i trees", each);
  else
    myp("       Sending %i trees to each slave task", each);
}
