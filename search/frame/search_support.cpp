// Small pieces that every search command shares: the seeds of replications,
// the text of a score, the closing lines of search reports, the copy of a
// stored tree into the working tree, automatic tree groups, the limit of the
// scores kept, and the command subopt.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "trees/trees.h"

// Keeps the seed step and the suboptimal settings that searches share, with helpers that change,
// apply and print them. The step read by get_slopy_seeds decides whether chkseed counts upwards or
// compares a seed with the earlier ones. The suboptimal value enters the score limit only when
// set_suboptimal_limit runs, so a later change of the value leaves the limit as it was until the
// next call.
int seed_increment = 0;
double suboptimal = 0.0, relative_suboptimal = 0.0, suboptimal_limit = 1e10;
SearchSupportHooks search_support_hooks;

void set_suboptimal(double absolute, double relative) {
  suboptimal = absolute;
  relative_suboptimal = relative;
}

SuboptimalKept keep_suboptimal() { return {Keep<double>(suboptimal), Keep<double>(relative_suboptimal)}; }

void get_slopy_seeds() {
  // A negative number counts as 0, which selects the duplicate check in chkseed.
  seed_increment = std::max(gtnu(), 0);
  if (seed_increment)
    joinem(fmt("In multiple randomizations, seed increases %u per replication", static_cast<unsigned>(seed_increment)));
  else
    joinem("Checking random seed for each randomization");
  newln();
}

// Appends the next seed at list[n], so the list needs room for n + 1 entries. With a step of 3 and
// the seeds 5, 8 it stores 11, whatever *seed held.
void chkseed(uint32_t* list, int n, uint32_t* seed) {
  uint32_t s = *seed;
  if (seed_increment && n > 0) {
    s = list[n - 1] + static_cast<uint32_t>(seed_increment);
  } else {
    for (int i = 0; i < n; ++i) {
      if (list[i] != s) continue;
      uint32_t a;
      // Zero is drawn again because a divides below.
      do a = static_cast<uint32_t>(std::rand());
      while (!a);
      const uint32_t b = static_cast<uint32_t>(std::rand());
      s = b * s / a;
      if (!s) s = 1;
      i = -1;  // compare the new seed with every entry again
    }
  }
  list[n] = *seed = s;
}

const char* treescoretxt(double score) {
  // One static buffer serves every call: copy the text before asking for another score.
  static char text[30];
  search_support_hooks.offer_best_score(score);
  if (score < 0)
    std::snprintf(text, sizeof text, "------  ");
  else if (score == 1e10)
    std::snprintf(text, sizeof text, "(none)");
  else if (dopiwe || actlandnc)
    std::snprintf(text, sizeof text, "%.5f", score);
  else if (num_cont)
    std::snprintf(text, sizeof text, "%.3f", score);
  else
    std::snprintf(text, sizeof text, "%lli", static_cast<long long>(score));
  return text;
}

void show_numrearrangs() {
  joinem(fmt("Total rearrangements examined: %s.", give_numrearrangs()));
  newln();
}

void dodot() { joinem("."); }

void isaconstsch() {
  if (!use_constraints) return;
  joinem("Constraints enforced during search.");
  newln();
}

void subcollawarn() {
  if (!autocollapse_searches && collapse_level > 2 && suboptimal > 0)
    joinem("Note: some trees of different length may become identical if collapsed.\n");
}

int* schgettree(const int* tree) {
  if (tree == anx) errmsg("Internal error (schsup): called schgettree to get anx!");
  // The mask drops the top bit of each entry, leaving the plain ancestor number.
  for (int i = 0; i < hinod; ++i) anx[i] = tree[i] & 0x7fffffff;
  return anx;
}

void add_to_auto_tree_group(int first, int end, const char* name) {
  if (num_treegroups <= 0 || !treegroup || !treegroupdef || !treegroupname) return;
  int g = nextautotreegroup;
  // The stored next group may equal num_treegroups after the last one was filled; numbering then
  // restarts at 0.
  if (g >= num_treegroups) g = 0;
  // Groups are packed 32 to a word: group 37 is bit 5 of word 1.
  const uint32_t bit = uint32_t{1} << (g % 32);
  const int word = g / 32;
  // The group may be in reuse, so its old members leave it first.
  for (int i = 0; i < trees_in_mem; ++i) treegroup[i][word] &= ~bit;
  // Members keep the other groups they belong to: only the bit of g is set.
  for (int i = std::max(first, 0); i < end && i < trees_in_mem; ++i) treegroup[i][word] |= bit;
  std::snprintf(treegroupname[g], static_cast<size_t>(Namesize), "%s", name);
  treegroupdef[word] |= bit;
  set_next_auto_treegroup(g + 1);
}

void put_in_autotreegroups(int first, int end, const char* name) {
  if (autotreegroups && !jaking) add_to_auto_tree_group(first, end, name);
}

void lower_suboptimal_limit(double limit) {
  if (limit < suboptimal_limit) suboptimal_limit = limit;
}

double set_suboptimal_limit(double score) {
  suboptimal_limit = score + suboptimal;
  // The small slack applies under implied weights only: score 12.5 with suboptimal 0.1 gives
  // 12.601.
  if (dopiwe) suboptimal_limit += 0.001;
  return suboptimal_limit;
}

void suboptcom() {
  const int c = peep();
  if (c == ':') {
    gtnb();
    int node = 0;
    suboptimal = quick_auto_suboptimal(&node);
    relative_suboptimal = 1.0;
  } else if (std::isdigit(c) || c == '.' || c == 'x') {
    // Both values are read before either is set: a refused one changes nothing.
    const double value = gtdouble();
    // Stays negative when no factor follows, which keeps the old one below.
    double relative = -1;
    if (std::tolower(peep()) == 'x') {
      gtnb();
      relative = gtdouble();
    }
    if (value >= 0) suboptimal = value;
    // A factor above 1 is cut to 1: "2x3" sets 2 and 1.
    if (relative >= 0) relative_suboptimal = std::min(relative, 1.0);
  }
  joinem(fmt("Suboptimal %.3f x %.3f", suboptimal, relative_suboptimal));
  newln();
}

void errimpl(const char* text) { errmsg("Error:", text, "- NOT YET IMPLEMENTED"); }
