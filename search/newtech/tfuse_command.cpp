// The command tfuse: the settings of tree fusing and hybridization, a run
// of either on trees in memory, and the fuse of one clade of a tree into
// the same place of another tree.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/frame/frame.h"
#include "search/newtech/fuse.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

void set_flag(int* flag, bool on) { *flag = on ? 1 : 0; }

// The format has a single %s, filled with the word as the user typed it. It serves the options
// that refuse a leading "no".
[[noreturn]] void wrong_option(const char* word) { myerr("Wrong option for tree fusing: %s", word); }

// The hybridization option: [N][*R[/S]].
void read_hybridize(bool on) {
  // The switch is set before the numbers are read, and "nohybridize" still goes on to read a
  // "*R/S" part, so the round settings can change while hybridization is off.
  fuse_hybridize = on ? 1 : 0;
  if (on) {
    const int n = gtcount();
    if (n == 0) errmsg("Give number of hybridizations to do (1 or more)");
    // A negative count leaves hyb_numinrounds as it was; zero is refused above.
    if (n > 0) hyb_numinrounds = n;
  }
  if (!gotc('*')) return;
  const int r = gtcount();
  if (r == 0) errmsg("Number of rounds for tree-hybridization must be 1 or more");
  if (r > 0) hyb_outrounds = r;
  if (!gotc('/')) return;
  const int s = gtcount();
  // Zero is accepted here, unlike N and R: show_fuse_options reports a sample size of 0 or less as
  // each round using as many trees as the previous one was given.
  if (s >= 0) hyb_samplesize = s;
}

// The user's choice of fusing or hybridization for one run.
bool choose_hybridization(int** list, int n) {
  // Without picktype the stored flag decides and no score is computed.
  if (!fuse_picktype) return fuse_hybridize != 0;
  const double score = calculate_fuse_props(list, n);
  myp_text(std::string(autoselect_limit > score ? "NOTE: picking hybridization algorithm"
                                                : "NOTE: Picking tree-fusing algorithm") +
           fmt(" (score %.3f)", score));
  // The comparison is strict: with a limit of 1.5, a score of 1.2 picks hybridization and a score
  // of 1.5 picks fusing. The text of show_fuse_options states the same boundary, so both must
  // change together.
  return autoselect_limit > score;
}

// Clears the automatic group that the source trees may join.
void prepare_source_group() {
  if (num_treegroups <= 0 || !treegroup) return;
  // The counter may stand one past the last group, because name_source_group stores g + 1
  // unchecked. It wraps to 0 here before it is used as an index.
  int g = nextautotreegroup;
  if (g >= num_treegroups) {
    set_next_auto_treegroup(0);
    g = 0;
  }
  // Membership is one bit per group, 32 groups to a word: group 37 is bit 5 of word 1. The rows of
  // empty slots are cleared too, since the run will write new trees into them.
  for (int i = 0; i < maxtrees; ++i) treegroup[i][g / 32] &= ~(1u << (g % 32));
}

// Gives the group its name and moves the counter on, so the next automatic group does not reuse
// this one. It must therefore run after the fusing, while the counter still points at the group
// that prepare_source_group cleared.
void name_source_group() {
  if (num_treegroups <= 0 || !treegroupname) return;
  int g = nextautotreegroup;
  if (g >= num_treegroups) g = 0;
  std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "%s", "source_trees");
  set_next_auto_treegroup(g + 1);
}

// Builds one list of tree pointers, the chosen source trees first and free buffer slots after
// them, and hands it to hybridize_tree_set or dofuse. The results are then counted, grouped and
// reported. With any false, listed is ignored and all trees in memory are sources.
void run_tfuse(std::vector<signed char>& listed, bool any) {
  notreeerror();
  if (dopiwe && disable_tfusing) errmsg("Sorry, not enough RAM allocated for tree-fusing under implied weights");
  std::vector<int*> list;
  for (int i = 0; i < trees_in_mem; ++i)
    if (!any || listed[static_cast<size_t>(i)] > 0) list.push_back(mem_tree[i]);
  const int selected = static_cast<int>(list.size());
  if (selected == 1) {
    myp_text("Fusing a tree with itself produces nothing!");
    return;
  }
  // The choice is made before free slots are added to the list, so the measure sees the source
  // trees alone.
  const bool hybridize = choose_hybridization(list.data(), selected);
  int length = selected;
  if (hybridize) {
    if (maxtrees - trees_in_mem < 2)
      myerr("Can't run hybridization on %i trees with max.trees=%i.\nIncrease max. trees and retry...", trees_in_mem,
            maxtrees);
    // Two slots per hybridization and one spare, beyond the trees in memory: 10 trees and 50
    // hybridizations need 10 + 100 + 1 = 111. If the sample size is above the number of sources,
    // the difference is added for each round: a sample of 15 from 10 sources over 3 rounds adds
    // 15, giving 126.
    long long need = trees_in_mem + 2LL * hyb_numinrounds + 1;
    if (hyb_samplesize > selected) need += static_cast<long long>(hyb_samplesize - selected) * hyb_outrounds;
    if (maxtrees < need) {
      // Too small a buffer is an error when autostop is 0. With autostop on, the run goes ahead
      // after a warning, and need is cut down to the slots that exist.
      if (!hyb_autostop)
        myerr("%i rounds of %i hybridizations with %i trees in memory requires max.trees %i or more", hyb_outrounds,
              hyb_numinrounds, trees_in_mem, need);
      mywarn("%i rounds of %i hybridizations with %i trees (max. %i) may overflow tree-buffer", hyb_outrounds,
             hyb_numinrounds, trees_in_mem, maxtrees);
      need = maxtrees;
    }
    for (int k = trees_in_mem; k < maxtrees && k < need; ++k) list.push_back(mem_tree[k]);
    length = static_cast<int>(list.size());
    curalg = 8;
  } else {
    // Summed wide: a count near the largest int does not wrap past the check.
    const long long need = static_cast<long long>(trees_in_mem) + fuserounds;
    if (need > maxtrees)
      myerr("%i fusing rounds with %i trees in memory require max.trees %i or more", fuserounds, trees_in_mem, need);
    // Fusing takes one free slot per round, starting after the last tree in memory even when the
    // sources are a subset. The check above guarantees that these indexes stay below maxtrees.
    for (int k = 0; k < fuserounds; ++k) list.push_back(mem_tree[trees_in_mem + k]);
    curalg = 6;
  }
  current_replication = -1;
  current_treenum = 0;
  overall_bestscore = -1;
  search_settings.xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
  report_search_status(0, -1);
  overall_bestscore = 1e10;
  treechkshift = -1;
  // Saved now because trees_in_mem grows after the run; with keepall, this is where the new trees
  // begin.
  const int first_new = trees_in_mem;
  // Goes in as the number of sources and is updated through its address by the fusing or
  // hybridizing call, so count - selected is the change in the number of trees.
  int count = selected;
  double best;
  {
    // The block limits the lifetime of marking to the run itself, so the tests of
    // mark_source_trees that depend on it have to stay inside the braces.
    Keep<int> marking(mark_source_trees, fusekeepall ? 1 : 0);
    if (mark_source_trees) prepare_source_group();
    if (hybridize) {
      // The memory is sized by the full list, free slots included, and must be assigned before
      // hybridize_tree_set gets the same length.
      assign_memory_for_hybrid(length);
      best = hybridize_tree_set(&count, list.data(), hyb_numinrounds, length, fuseswapit, -1);
    } else {
      best = dofuse(&count, list.data(), fuserounds, 0);
    }
    // The block starts mark_source_trees at 0 or 1, so a value of 2 was set since then. The group
    // is named in that case alone.
    if (mark_source_trees == 2 && !hybridize) name_source_group();
  }
  // With 10 trees in memory, 4 of them selected, and count back at 7, the buffer now holds 10 + 7
  // - 4 = 13.
  set_trees_in_mem(trees_in_mem + count - selected);
  report_search_status(1, -1);
  mark_search_running(false);
  // An interruption does not discard anything: the trees found so far are still grouped and
  // reported below.
  if (userstop) {
    newln();
    myp_text("Search was interrupted...");
  }
  if (hybridize) {
    // All trees enter the group first, and those outside the final set are taken out again in the
    // loop below.
    put_in_autotreegroups(0, trees_in_mem, "hybrid");
    // Only the trees of the final set stay in the group.
    for (int k = 0; k < count; ++k) list[static_cast<size_t>(k)][0] |= 0x40000000;
    const bool grouped = autotreegroups && !jaking && treegroup && num_treegroups > 0;
    // The group just filled is taken to be the one before the counter, with wraparound: of 30
    // groups, counter 8 gives group 7 and counter 0 gives group 29.
    const int g = nextautotreegroup == 0 ? num_treegroups - 1 : nextautotreegroup - 1;
    for (int i = 0; i < trees_in_mem; ++i) {
      const bool member = (mem_tree[i][0] & 0x40000000) != 0;
      // The mark is removed whether or not groups are in use; only the change to treegroup depends
      // on grouped.
      mem_tree[i][0] &= ~0x40000000;
      if (grouped && !member) treegroup[i][g / 32] &= ~(1u << (g % 32));
    }
    // Clears the mark on list entries that lie beyond trees_in_mem, which the loop over the buffer
    // does not reach.
    for (int k = 0; k < count; ++k) list[static_cast<size_t>(k)][0] &= ~0x40000000;
    myp("%i rounds of hybridization completed.", fusesdone);
  } else {
    if (!fusekeepall) {
      clean_mem_trees("resulting");
      // trees_in_mem is read after the cleaning, so the group covers the trees that remain. With
      // keepall there is no cleaning, and the group takes just the slots from first_new on.
      put_in_autotreegroups(0, trees_in_mem, "tree_fusing");
    } else {
      put_in_autotreegroups(first_new, trees_in_mem, "tree_fusing");
    }
    myp("%i rounds of fusing completed.", fusesdone);
  }
  show_numrearrangs();
  isaconstsch();
  myp("%i trees retained, best score %s.", trees_in_mem, std::string(treescoretxt(best)));
  mark_search_running(true);
}

}  // namespace

// Consumes the ":" or "=" in front, then reads option words up to the ";" and returns how many it
// read. A bare ";" lists the settings and returns 0, which tells tfusecom not to start a run.
int set_fuse_options() {
  gtnb();
  if (peep() == ';') {
    show_fuse_options();
    return 0;
  }
  // The position of a word here is its case number in the switch below, and the search loop has
  // the length 14 written in. A new word needs all three changed.
  static const char* const words[] = {"equals", "picktype", "replace", "clog",    "autostop", "hybridize", "beststart",
                                      "choose", "repeat",   "swap",    "minfork", "xroot",    "rounds",    "keepall"};
  int read = 0;
  while (peep() != ';' && peep() >= 0) {
    if (!rdcmd()) myerr("Wrong option for tree fusing: %c", gtnb());
    ++read;
    const std::string typed = cmdname;
    bool on = true;
    std::string word = typed;
    // "noswap" becomes the word "swap" with on false. The length test keeps a bare "no" from
    // turning into an empty word.
    if (typed.size() > 2 && typed.compare(0, 2, "no") == 0) {
      on = false;
      word = typed.substr(2);
    }
    int which = -1;
    // The first word in table order that brevcomp matches wins, so reordering the table could
    // change which option a short form selects.
    for (int k = 0; k < 14 && which < 0; ++k)
      if (!brevcomp(word.c_str(), words[k])) which = k;
    switch (which) {
      case 0:
        set_flag(&fusetakequals, on);
        break;
      case 1:
        fuse_picktype = on ? 1 : 0;
        if (on) {
          const double x = gtdouble();
          if (x > 100) errmsg("Give proportion of exchanges (0-100)");
          // A negative value keeps the present limit, and "nopicktype" leaves it untouched, so the
          // limit survives switching the choice off and on.
          if (x >= 0) autoselect_limit = x;
        }
        break;
      case 2:
        set_flag(&hyb_replacetrees, on);
        break;
      case 3:
        if (on) {
          const int n = gtcount();
          if (n < 0) errmsg("Give increase of tree set to consider as a clog");
          hybrid_prevent_clog = n;
        } else {
          // Zero means no clog control; show_fuse_options then leaves the line out.
          hybrid_prevent_clog = 0;
        }
        break;
      case 4:
        if (on) {
          const int n = gtcount();
          // Zero is accepted and equals "noautostop". Besides the early stop, this setting decides
          // whether a short tree buffer is an error or a warning in run_tfuse.
          if (n >= 0) hyb_autostop = n;
        } else {
          hyb_autostop = 0;
        }
        break;
      case 5:
        read_hybridize(on);
        break;
      case 6:
        set_flag(&fusebeststart, on);
        break;
      case 7:
        set_flag(&choose_bestonly, on);
        break;
      case 8:
        set_flag(&fuserepeat, on);
        break;
      case 9:
        set_flag(&fuseswapit, on);
        break;
      case 10: {
        // A minimum fork has no off state, so "nominfork" is refused, as is "norounds" below.
        if (!on) wrong_option(typed.c_str());
        const int n = gtcount();
        if (n <= 1) errmsg("Minimum fork must be 2 or more");
        fuseminfork = n;
        break;
      }
      case 11: {
        const int n = gtcount();
        if (n < 0) errmsg("Indicate number of rerootings");
        fusereroots = n;
        break;
      }
      case 12: {
        if (!on) wrong_option(typed.c_str());
        const int n = gtcount();
        if (n < 1) errmsg("Give number of fusing rounds to do");
        fuserounds = n;
        break;
      }
      case 13:
        set_flag(&fusekeepall, on);
        break;
      default:
        myerr("Unidentified string in %s options: %s", "tree-fusing", typed);
    }
  }
  return read;
}

// Collects the whole listing in one string and prints it at the end. Several lines share a stem
// after a varying start: "A" or "Not a" is followed by "ccepting".
void show_fuse_options() {
  std::string t = "\nTree-fusing settings:\n     * ";
  t += fusetakequals ? "A" : "Not a";
  t += "ccepting exchanges of equal score\n     * ";
  t += fmt("Using %i rounds of fusing\n     * ", fuserounds);
  t += fusebeststart ? "S" : "Not s";
  t += "tarting from best tree";
  t += fusekeepall ? "\n     * Keeping all the trees" : "\n     * Keeping only the best trees found";
  t += choose_bestonly ? "\n     * Choosing exchanges that improve current score"
                       : "\n     * Accepting all exchanges that improve initial score";
  t += std::string(" (") + (fuserepeat ? "" : "not ") + "repeating)";
  if (fusereroots) t += fmt("\n     * Attempting exchanges with %i random rootings", fusereroots);
  t += fuseswapit ? "\n     * S" : "\n     * Not s";
  t += "wapping trees with TBR after fusion\n";
  t += fmt("\nTree-hybridization settings:\n     * %i rounds of %i hybridizations each\n", hyb_outrounds,
           hyb_numinrounds);
  // Shown when the stop can come before the last round: 2 of 3 rounds is listed, 3 of 3 is not.
  if (hyb_autostop > 0 && hyb_autostop < hyb_outrounds)
    t += fmt("       (stopping after %i rounds without improvement)\n", hyb_autostop);
  if (hyb_outrounds > 1)
    t += hyb_samplesize <= 0 ? std::string("     * Each round uses as many trees as input to previous\n")
                             : fmt("     * Each round uses the best %i trees from previous\n", hyb_samplesize);
  t += hyb_replacetrees ? "     * Replacing original tree(s) if hybrids are better\n"
                        : "     * Retaining original tree(s) even if worse than hybrids\n";
  if (hybrid_prevent_clog)
    t +=
        fmt("     * If initial tree set increased to contain %i times more \n       trees than input, retain best "
            "1/%i trees\n",
            hybrid_prevent_clog, hybrid_prevent_clog);
  t += "\n";
  if (fuse_picktype)
    t += "Picking genetic algorithm based on score F\n" +
         fmt("   if F < %.3f: hybrid\n   if F >= %.3f: fusing\n", autoselect_limit, autoselect_limit);
  else
    t += std::string("Genetic algorithm in effect: ") + (fuse_hybridize ? "tree-hybridization\n" : "tree-fusing \n");
  joinem(t);
  newln();
}

// A tree is an array of ancestors, so a zero entry for a taxon means it is absent. The root's
// entry has no ancestor to hold and is compared with nodz instead; a tree that resolves fewer
// nodes fails. do_user_fuse relies on both checks for its climbs.
void chkpolycomplete(int tree) {
  const int* t = mem_tree[tree];
  for (int i = 0; i < nt; ++i)
    if (!t[i]) myerr("Tree %i is not complete (taxon %i missing)", tree, i);
  if (t[nt] != nodz) myerr("Tree %i has polytomies -- trees to fuse must be dichotomous", tree);
}

// Reads source tree S, node C and target tree T, finds the node of T with exactly the taxa of C,
// and puts the arrangement from S there in a copy of T. Neither input tree is modified.
void do_user_fuse() {
  fullerr();
  gtnb();
  const int S = gtnu();
  isatree(S);
  chkpolycomplete(S);
  const int C = gtnu();
  isanod(C, S);
  // Numbers below nt are terminals, which have no arrangement inside them to transfer.
  if (C < nt) errmsg("Only internal nodes can be switched");
  const int T = gtnu();
  isatree(T);
  chkpolycomplete(T);
  if (S == T) myerr("Cannot fuse tree %i with itself", S);
  wipetag(&schtag);
  // Naming the result keeps this object alive until the function returns; a temporary would end
  // here, before cladzert and reset_nodz run.
  const PackedSize packed = keep_packed_size(nt, nodz);
  const int* source = mem_tree[S];
  const int* target = mem_tree[T];
  std::vector<int> sizes(static_cast<size_t>(nodz) + 1, 0), tsizes(static_cast<size_t>(nodz) + 1, 0);
  nodsizes(source, sizes.data());
  nodsizes(target, tsizes.data());
  // The taxa below a node, by climbing from every terminal.
  auto below = [](const int* tree, int node) {
    std::vector<char> in(static_cast<size_t>(nt), 0);
    for (int t = 0; t < nt; ++t)
      for (int v = t; v != nt && v >= 0; v = tree[v])
        if (v == node) in[static_cast<size_t>(t)] = 1;
    return in;
  };
  const std::vector<char> group = below(source, C);
  const int terminal = static_cast<int>(std::find(group.begin(), group.end(), 1) - group.begin());
  // Climbs in the target from the lowest-numbered taxon of the clade until a node is at least as
  // large as C. Sizes grow on the way up, so one node at most can fit: for a clade of 3, sizes 1,
  // 2, 3 stop at a candidate, while 1, 2, 4 stop at a node that is refused.
  int match = terminal;
  while (match != nt && tsizes[static_cast<size_t>(match)] < sizes[static_cast<size_t>(C)]) match = target[match];
  // Equal size is not enough, as other taxa could make up the same number, so the sets are
  // compared as well. The root test comes first and also ends the case of an empty group, where
  // terminal and match are both nt.
  if (match == nt || tsizes[static_cast<size_t>(match)] != sizes[static_cast<size_t>(C)] ||
      below(target, match) != group)
    myerr("Node %i of tree %i does not exist in tree %i", C, S, T);
  const int slot = trees_in_mem;
  // The graft is done on this copy in the first free slot; reset_nodz must follow cladzert, since
  // it works on the changed tree.
  std::copy_n(mem_tree[T], nodz, mem_tree[slot]);
  cladzert(C, source, mem_tree[slot], sizes.data(), terminal);
  reset_nodz(mem_tree[slot], nullptr);
  myp("Fused node %i of tree %i into tree %i (saved as tree %i)", C, S, T, slot);
  trinc("User-fuse", 0);
}

// The next character picks the action: ":" only changes or lists settings, "/" fuses one clade,
// and "=", ";" or a tree list leads to a run. It is peeked at, so each branch still finds it in
// the input.
void tfusecom() {
  const int c = peep();
  if (c == ':') {
    set_fuse_options();
    return;
  }
  if (c == '/') {
    notreeerror();
    do_user_fuse();
    return;
  }
  // At least one entry is allocated, so the vector is not empty when no trees are in memory.
  std::vector<signed char> listed(static_cast<size_t>(std::max(trees_in_mem, 1)), 0);
  bool any = false;
  if (c == '=' || c == ';') {
    // no list
  } else if (c >= 0 && (std::isdigit(c) || c == '.' || c == '{')) {
    notreeerror();
    // The list ends where the options begin, after ":" or "=".
    any = read_scope(listed.data(), 0, trees_in_mem, "tree", nullptr, ":") != 0;
  } else {
    myerr("Wrong argument for tree fusing: %c", gtnb());
  }
  const int after = peep();
  if (after == '=' || after == ':') {
    const int words = set_fuse_options();
    // After "=" the run uses the options just read, as in "tfuse = rounds 3;". After ":" they are
    // stored without a run, and "=" directly before ";" just lists them.
    if (!words || after == ':') return;
  } else if (after != ';') {
    myerr("Wrong argument for tree fusing: %c", gtnb());
  }
  run_tfuse(listed, any);
}
