// Resolutions of the polytomies of the strict consensus: for each polytomy,
// the different ways in which the trees arrange its children (each internal
// child standing as one representative taxon), drawn or counted, and for a
// single node the trees put into one tree group per resolution.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/pruning.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// The consensus with, per listed tree, the node matching each of its nodes.
struct Resolutions {
  // The consensus, its sizes and kids must be set before fillincons, which derives rep and
  // node_map from them; the two const methods then only read.
  std::vector<int> consensus, sizes, rep;
  std::vector<std::vector<int>> kids;
  std::vector<std::vector<int>> node_map;  // per tree slot: the matching node of each consensus node

  // Fills rep (first terminal of each node) and node_map for the listed trees.
  void fillincons(const std::vector<signed char>& listed, const std::vector<signed char>& excluded) {
    fill_reduced_maps(consensus.data(), kids, sizes, listed.data(), trees_in_mem, excluded.data(), rep, node_map);
  }

  // The arrangement that tree i gives to the children of consensus node v
  // (one representative per internal child), canonically numbered, into out.
  void node_resolution(int i, int v, std::vector<int>& out) const {
    const int* t = mem_tree[i];
    out.assign(static_cast<size_t>(nodz), 0);
    std::vector<int> id(static_cast<size_t>(nodz), -1);
    const int m = node_map[static_cast<size_t>(i)][static_cast<size_t>(v)];
    // The node matching v becomes the root of the small tree, so the climbs below have a numbered
    // node to stop at.
    id[static_cast<size_t>(m)] = nt;
    int next = nt + 1;
    for (int c : kids[static_cast<size_t>(v)]) {
      const int x = c < nt ? c : node_map[static_cast<size_t>(i)][static_cast<size_t>(c)];
      int child = rep[static_cast<size_t>(c)];
      if (x == m) continue;
      // Each child climbs until it meets the root or a path already laid, and new nodes are
      // numbered in order of first visit. If a and b join below m while c hangs from m, a creates
      // nt+1 under nt, b stops at nt+1 and c goes straight to nt. The children come in the same
      // order for each tree, so equal arrangements get equal numbers.
      for (int y = t[x];; y = t[y]) {
        const bool fresh = id[static_cast<size_t>(y)] < 0;
        if (fresh) id[static_cast<size_t>(y)] = next++;
        out[static_cast<size_t>(child)] = id[static_cast<size_t>(y)];
        if (y == m || !fresh) break;
        child = id[static_cast<size_t>(y)];
      }
    }
    // The root slot holds the first free node number instead of an ancestor, which is why the
    // count of children below leaves it out.
    out[nt] = next;
    // Nodes holding a single child (taxa set aside below them) go.
    std::vector<int> forks(static_cast<size_t>(nodz), 0), marks(static_cast<size_t>(nodz), 0);
    for (int u = 0; u < next; ++u)
      if (u != nt && out[static_cast<size_t>(u)]) ++forks[static_cast<size_t>(out[static_cast<size_t>(u)])];
    bool unary = false;
    for (int u = nt + 1; u < next; ++u)
      if (forks[static_cast<size_t>(u)] == 1) marks[static_cast<size_t>(u)] = 1, unary = true;
    if (unary) delnodz(out.data(), marks.data());
    reset_nodz(out.data(), nullptr);
    // Deleting nodes lowers the node count, so the slots past it are cleared to keep old ancestors
    // from lingering there.
    std::fill(out.begin() + out[nt], out.end(), 0);
  }

  // Taxon names for drawing a resolution of v: internal children by their
  // representative, named after the node (or its clade shrink).
  std::vector<std::string> renamini(int v) const {
    std::vector<std::string> names;
    for (int i = 0; i <= nodz; ++i) names.emplace_back(i < nt ? taxname[i] : "");
    for (int c : kids[static_cast<size_t>(v)])
      if (c >= nt) names[static_cast<size_t>(rep[static_cast<size_t>(c)])] = clade_label(consensus.data(), kids, c);
    return names;
  }
};

}  // namespace

void resolscom() {
  notreeerror();
  no_temp_colla_warn("To find resolutions, ");
  int mode = 1, node = 0, unused = -1;
  // The options may come in either order and be repeated; the first other character ends the loop
  // and is left for the scopes read below.
  for (;;) {
    const int c = peep();
    if (c == '&') {
      gtnb();
      mode = 2;
    } else if (c == '[') {
      node = prugetops(&unused);
    } else if (c == '=') {
      errmsg("Invalid option for resols");
    } else {
      break;
    }
  }
  tplotmem();
  std::vector<signed char> listed(static_cast<size_t>(trees_in_mem), 0);
  if (!read_scope(listed.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(listed.begin(), listed.end(), 1);
  std::vector<signed char> excluded(static_cast<size_t>(nodz), 0);
  if (gotc('/')) read_scope(excluded.data(), 0, nt, "taxon", taxname);
  for (auto& e : excluded) e = e > 0;
  int direction = 0, g0 = 0;
  const int gc = peep();
  if (gc == '>' || gc == '<') {
    gtnb();
    // A group stands for one resolution of one node, so a group number is accepted only after a
    // node was given in brackets.
    if (!node) errmsg("Trees can be put in groups only when doing a single node");
    g0 = gtnu();
    if (g0 < 0 || g0 >= num_treegroups) errmsg("Only", num_treegroups, "can be defined");
    direction = gc == '>' ? 1 : -1;
  }
  excluding_taxa = 0;
  Resolutions r;
  r.consensus.assign(static_cast<size_t>(nodz), 0);
  {
    // The consensus works on a copy of the exclusions, and what it leaves there is read back, so
    // that the node maps use the same set of taxa as the consensus.
    std::vector<signed char> ex = excluded;
    shortset(issupp, nodz, 1);
    dostrict(mem_tree, r.consensus.data(), trees_in_mem, listed.data(), ex.data(), 0);
    erdil();
    for (int t = 0; t < nt; ++t) excluded[static_cast<size_t>(t)] = ex[static_cast<size_t>(t)] > 0;
  }
  r.kids = children_of(r.consensus.data());
  const auto& base = r.kids[nt];
  bool terminal_first = false;
  for (int c : base) terminal_first = terminal_first || c < nt;
  // With at most two children at the root, the test for three or more children below always passes
  // over it.
  if (base.size() > 2 || !terminal_first)
    errmsg("To display resolutions, strict consensus must have\na basal dichotomy, with a terminal as first split");
  const int count = r.consensus[nt];
  if (node >= count) errmsg("[N] must refer to an internal node in consensus");
  if (mode == 1 && !node && !draw_numbered_consensus(r.consensus.data(), "Consensus tree")) return;
  // The sizes and kids have to be ready here, since fillincons passes both on to build the node
  // maps.
  r.sizes.assign(static_cast<size_t>(nodz), 0);
  nodsizes(r.consensus.data(), r.sizes.data());
  r.fillincons(listed, excluded);
  if (mode == 2) {
    newln();
    spewem("     Node        Polytomy        Resolutions");
    spewem("    ------      -----------     ------------");
  }
  int group = g0, used_groups = 0;
  // Puts tree i into the current group (or takes it out).
  auto join_group = [&](int i) {
    // This reads the current value of group at each call, and does nothing once the groups have
    // run out. Group 37 is bit 5 of word 1.
    if (!direction || group >= num_treegroups) return;
    const uint32_t bit = 1u << (group % 32);
    uint32_t& word = treegroup[i][group / 32];
    word = direction > 0 ? (word | bit) : (word & ~bit);
  };
  std::vector<int> res, other;
  std::vector<char> done(static_cast<size_t>(trees_in_mem), 0);
  for (int v = count - 1; v >= nt; --v) {
    if (node && v != node) continue;
    const int k = static_cast<int>(r.kids[static_cast<size_t>(v)].size());
    // Two children can be arranged in only one way, so only nodes with three or more are
    // polytomies to resolve.
    if (k < 3) continue;
    std::fill(done.begin(), done.end(), 0);
    int found = 0;
    bool first = true;
    // The first tree not yet done stands for its arrangement, and the inner loop marks all later
    // trees that share it. Each distinct arrangement is thus drawn or counted once per node.
    for (int i = 0; i < trees_in_mem; ++i) {
      if (listed[static_cast<size_t>(i)] != 1 || done[static_cast<size_t>(i)]) continue;
      if (mode == 2 && first) joinem(" ", wintvert(8, v), "   ", wintvert(8, k), "-tomy");
      first = false;
      r.node_resolution(i, v, res);
      // A count of nt+1 means that the root is the only internal node: this tree leaves the
      // polytomy as it is in the consensus, and it does not add to the number found.
      const bool resolves = res[nt] > nt + 1;
      if (resolves) ++found;
      if (mode == 1) {
        // Leaving here comes before the grouping, so when drawing, a tree that does not resolve
        // the node takes up no group.
        if (!resolves) continue;
        std::snprintf(treetitle, sizeof treetitle, "Node %i, resolution %i:", v, found);
        // The flag is read before breaking is switched off for the drawing, because the test after
        // the block needs the earlier setting.
        const char was_breakable = breakable;
        int shown;
        {
          const Keep<char> no_breaks = keep_breakable(0);
          NamesForDrawing drawing(r.renamini(v));
          shown = drawtree(res.data(), nt);
        }
        if (!shown && was_breakable) intrupt(2);
        if (pausing && logfile == stderr) intrupt(1);
      }
      done[static_cast<size_t>(i)] = 1;
      // Decided once for the whole arrangement, so its later trees follow the first. When the
      // groups run out, further resolutions are still drawn or counted but change no group.
      const bool grouping = direction && group < num_treegroups;
      if (grouping) {
        join_group(i);
        // Group names count from 0 while the drawn titles count from 1: with g0 at 5, the first
        // resolution drawn goes into group 5 as number 0.
        std::snprintf(treegroupname[group], static_cast<size_t>(Namesize),
                      direction > 0 ? "Resol_%i_nd_%i" : "Not_Resol_%i_nd_%i", group - g0, node);
        treegroupdef[group / 32] |= 1u << (group % 32);
        ++used_groups;
      }
      for (int j = i + 1; j < trees_in_mem; ++j) {
        if (listed[static_cast<size_t>(j)] != 1 || done[static_cast<size_t>(j)]) continue;
        r.node_resolution(j, v, other);
        if (!equal_tree(res.data(), other.data())) continue;
        done[static_cast<size_t>(j)] = 1;
        if (grouping) join_group(j);
      }
      // The group advances only after all trees with this arrangement have been handled, since
      // join_group uses the same variable.
      if (grouping) ++group;
    }
    // This completes the row begun at the first listed tree, as the number of resolutions is known
    // only after all trees were compared.
    if (mode == 2) spewem(std::string("      ") + wintvert(7, found));
  }
  if (mode == 2) newln();
  if (direction) {
    joinem(fmt(direction > 0 ? "Added trees resolving node %i to %i groups (starting at %i)"
                             : "Removed trees resolving node %i from %i groups (starting at %i)",
               node, used_groups, g0));
    newln();
    // By now group is g0 plus the number of groups used, the first one after those handled here.
    set_next_auto_treegroup(group);
    set_accepted_rearrangements(used_groups);
    macro_hooks.set_listsize(used_groups);
  }
}
