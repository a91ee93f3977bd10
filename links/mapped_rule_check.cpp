// The check of trees mapped without dependences ("vlinks \"): each tree is
// optimised with every member of a complex as an independent character, and
// the states its internal nodes receive are tested against the rules of
// each complex. The offending trees are drawn with the complexes they break
// at each offending node, or marked in one table, and may be put in a tree
// group.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// The optimisation memory built here ignores the links, so it goes when the
// check ends, also when an error stops it: the next scoring builds it again
// with the user's settings.
struct ReleaseOptimisationMemory {
  ReleaseOptimisationMemory() = default;
  ReleaseOptimisationMemory(const ReleaseOptimisationMemory&) = delete;
  ReleaseOptimisationMemory& operator=(const ReleaseOptimisationMemory&) = delete;
  ~ReleaseOptimisationMemory() {
    wipetag(&opttag);
    // The complexes pointed at tables under that memory.
    inappnucs = 0;
    xnuc = nullptr;
  }
};

// The complexes recoded (without checking their terminals, which this check
// does not need), and above them the memory for optimising trees with the
// members as independent characters; the number of complexes.
int lay_out_without_dependences() {
  wipetag(&opttag);
  int complexes = 0;
  NucleusRecord* table = nullptr;
  {
    const Keep<int> on(link_settings.disable_existing_links, 0);
    const Keep<int> trian(skip_trian_check, 1);
    alloc_xinapp_optmem();
    complexes = inappnucs;
    table = xnuc;
  }
  {
    const Keep<int> off(link_settings.disable_existing_links, 1);
    optmem();
  }
  // With the links switched off the grouping forgot the complexes; they are
  // the ones just recoded, whose tables lie under the new lock.
  inappnucs = complexes;
  xnuc = table;
  return complexes;
}

// Puts tree t in tree group g.
void add_to_tree_group(int t, int g) { treegroup[t][g / 32] |= uint32_t{1} << (g % 32); }

}  // namespace

void test_ind_ancestors() {
  const Keep<int> links_off(link_settings.disable_existing_links);
  const Keep<int> logical(link_data.have_logical_rules);
  const bool as_table = gotc('\\') != 0;
  const ReleaseOptimisationMemory release;
  const int complexes = lay_out_without_dependences();

  std::vector<signed char> selected(static_cast<size_t>(trees_in_mem), 0);
  if (!read_scope(selected.data(), 0, trees_in_mem, "tree", nullptr))
    for (auto& s : selected) s = 1;
  int group = -1;
  if (gotc('>')) {
    group = gtnu();
    if (group < 0) errmsg("Expected a tree-group number after \">\"");
    if (group >= num_treegroups) errmsg("Cannot define more than", intvert(num_treegroups), "tree-groups");
  }
  if (!complexes) {
    joinem("No rules for character dependences established!\n");
    return;
  }
  if (group >= 0) treegroupdef[group / 32] |= uint32_t{1} << (group % 32);

  // Labels of this check's own, so that the labels of drawings stay as they were.
  static char empty_label[1] = "";
  char* const empty = empty_label;
  std::vector<char*> labels(static_cast<size_t>(nodz), empty);
  const Keep<char**> own_labels = keep_nodmsg(labels.data());
  std::vector<int> marks(static_cast<size_t>(trees_in_mem), 0);
  for (int t = 0; t < trees_in_mem; ++t) {
    if (selected[static_cast<size_t>(t)] <= 0) continue;
    {
      const Keep<int> independent(inappnucs, 0);
      optimize(mem_tree[t]);
    }
    std::fill(labels.begin(), labels.end(), empty);
    int fine = 0;
    for (int k = 0; k < complexes; ++k) fine += check_HTU_legality(k, mem_tree[t]);
    if (fine < complexes && group >= 0) add_to_tree_group(t, group);
    if (as_table) {
      marks[static_cast<size_t>(t)] = fine == complexes ? -4 : -5;
    } else if (fine == complexes) {
      joinem(fmt("Tree %i: all HTUs OK!\n", t));
    } else {
      std::snprintf(treetitle, sizeof treetitle, "Tree %i, rule violations with independent mapping:", t);
      drawtree(mem_tree[t], nt);
    }
  }
  if (as_table) {
    std::snprintf(tabletitle, sizeof tabletitle, "%s", "Trees violating rules of character dependence:");
    printable(0, trees_in_mem, marks.data());
  }
}
