// Rooting: the outgroup (a taxon, or a category of the taxonomy carried in
// the taxon names), rerooting stored trees and the tag tree, and rerooting
// trees so that the taxonomic outgroup forms a group at their base.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

int taxonomic_outgroup = -1, automate_taxonomic_rooting = 0;

namespace {

// The taxonomy tree (compare's), read through the tree store's hooks.
const int* taxonomy_tree() { return tree_store_hooks.taxonomy(); }

// Terminals below every node of the taxonomy tree (its own node count).
std::vector<int> taxonomy_sizes() {
  const int* const taxonomy = taxonomy_tree();
  const int count = taxonomy[nt];
  std::vector<int> sizes(static_cast<size_t>(count), 0);
  for (int t = 0; t < nt; ++t) {
    if (!taxonomy[t]) continue;
    sizes[t] = 1;
    for (int v = taxonomy[t];; v = taxonomy[v]) {
      ++sizes[v];
      if (v == nt) break;
    }
  }
  return sizes;
}

// Taxon t lies inside category c of the taxonomy (a taxon outside the taxonomy lies in none).
bool inside_category(int t, int c) {
  const int* const taxonomy = taxonomy_tree();
  if (!taxonomy[t]) return false;
  for (int v = taxonomy[t];; v = taxonomy[v]) {
    if (v == c) return true;
    if (v == nt) return false;
  }
}

const char* category_name(int node) { return tree_store_hooks.category_name(node); }

// A changed outgroup makes the packed data and, with character links, the
// optimisation memory obsolete; complexes of dependent characters depend on it.
void change_outgroup(int taxon) {
  if (taxon == outgroup) return;
  tree_store_hooks.release_search_memory();
  set_outgroup(taxon);
  on_outgroup_changed.run();
}

void taxonomic_rooting_off() {
  taxonomic_outgroup = -1;
  automate_taxonomic_rooting = 0;
}

// The "[" form of outgroup: the outgroup from a category of the taxonomy.
void taxonomic_outgroup_choice() {
  gtnb();
  const bool automatic = peep() == '!';
  if (automatic) gtnb();
  if (!tree_store_hooks.taxonomy_defined())
    errmsg("The \"[\" option is valid only when taxonomic categories have been defined");
  if (automatic) automate_taxonomic_rooting = 1;
  int chosen;
  if (peep() == ';') {
    chosen = find_taxonomic_outgroup();
  } else {
    const int count = taxonomy_tree()[nt];
    std::vector<unsigned char> mask(static_cast<size_t>(count), 0);
    tree_store_hooks.read_categories(mask.data());
    chosen = -1;
    int marked = 0;
    for (int v = 0; v < count; ++v)
      if (mask[v] > 0) {
        chosen = v;
        ++marked;
      }
    if (marked != 1) {
      taxonomic_outgroup = -1;
      errmsg("The \"[\" option requires a single taxonomic category as outgroup");
    }
  }
  if (*category_name(chosen))
    spewem("Taxonomic outgroup is", category_name(chosen));
  else
    spewem("Taxonomic outgroup is taxon", chosen);
  int taxon = chosen;
  if (chosen < nt) {
    taxonomic_rooting_off();
  } else {
    taxonomic_outgroup = chosen;
    taxon = -1;
    for (int t = 0; t < nt && taxon < 0; ++t)
      if (taxact[t] && inside_category(t, chosen)) taxon = t;
    if (taxon < 0) errmsg("No currently active taxa belong to taxonomic outgroup!");
  }
  change_outgroup(taxon);
  joinem("Outgroup (", taxname_out(taxon), ") established from taxonomic outgroup\n");
}

void report_outgroup() {
  spewem("Outgroup is taxon", outgroup, "-", taxname_out(outgroup));
  if (taxonomic_outgroup < 0) return;
  if (*category_name(taxonomic_outgroup))
    spewem("Taxonomic outgroup is", category_name(taxonomic_outgroup));
  else
    spewem("Taxonomic outgroup is taxon", taxonomic_outgroup, ":", taxname_out(taxonomic_outgroup));
}

// The name of a node for reports: a taxon's name, or "node N".
std::string node_text(int node) { return node < nt ? std::string(taxname_out(node)) : fmt("node %i", node); }

}  // namespace

void outgroupcom() {
  nodaterror("re-setting outgroup");
  search_hooks.refuse_while_resampling();
  const int c = peep();
  if (c == ']') {
    gtnb();
    taxonomic_rooting_off();
  } else if (c == '[') {
    taxonomic_outgroup_choice();
  } else {
    if (c != ';') {
      int taxon;
      if (std::isdigit(c)) {
        taxon = gtnu();
        if (taxon >= nt) errmsg("Outgroup taxon must be 0 -", nt - 1);
      } else {
        gtnb();
        taxon = rdtax();
      }
      if (taxon >= 0) {
        if (!taxact[taxon]) errmsg("Cannot use an inactive taxon as outgroup -", taxname[taxon]);
        change_outgroup(taxon);
        taxonomic_rooting_off();
      }
    }
    report_outgroup();
  }
  set_ancstates_ptrs();
}

int find_taxonomic_outgroup() {
  const std::vector<int> sizes = taxonomy_sizes();
  const int* const taxonomy = taxonomy_tree();
  const int count = taxonomy[nt];
  // Among the named children of the root that hold terminals, the smallest;
  // on ties the first in child order, i.e. the one with the highest terminal.
  std::vector<int> highest(static_cast<size_t>(count), -1);
  for (int t = 0; t < nt; ++t)
    if (taxonomy[t])
      for (int v = t; v != nt; v = taxonomy[v]) highest[v] = t;
  int best = -1;
  for (int v = 0; v < count; ++v) {
    if (v == nt || taxonomy[v] != nt || sizes[v] == 0 || !*category_name(v)) continue;
    if (v < nt && !taxact[v]) continue;
    if (best < 0 || sizes[v] < sizes[best] || (sizes[v] == sizes[best] && highest[v] > highest[best])) best = v;
  }
  return best < 0 ? outgroup : best;
}

void rearrange_trees_to_fit_taxonomy(const unsigned char* selection) {
  const int category = taxonomic_outgroup;
  int rerooted = 0, skipped = 0;
  for (int i = 0; i < trees_in_mem; ++i) {
    if (selection && !selection[i]) continue;
    int* tree = mem_tree[i];
    bool exact = false;
    const int node = tree_store_hooks.similar_group(taxonomy_tree(), category, tree, &exact);
    if (exact && node > nt) {
      reroot(tree, node, nt);
      ++rerooted;
      continue;
    }
    bool done = false;
    if (category != nt)
      for (int t = 0; t < nt && !done; ++t) {
        if (!taxact[t] || inside_category(t, category) || !reroot(tree, t, nt)) continue;
        const int match = tree_store_hooks.similar_group(taxonomy_tree(), category, tree, &exact);
        if (match <= 0) continue;
        // A match with the whole tree fits whatever the rooting.
        if (match != nt) reroot(tree, match, nt);
        done = true;
      }
    if (done)
      ++rerooted;
    else
      ++skipped;
  }
  myp("Re-rooted %i trees so as to fit taxonomic outgroup", rerooted);
  if (skipped) {
    joinem("\n", "Note: ");
    myp("skipped %i trees where outgroup could not be identified", skipped);
  }
  joinem("\n");
}

void rerootcom() {
  notreeerror();
  bool tags = false, sister = false, taxonomic = false;
  int node = outgroup;
  for (;;) {
    const int c = peep();
    if (c == '*') {
      gtnb();
      tags = true;
    } else if (c == '!') {
      gtnb();
      sister = true;
    } else if (c == '[') {
      gtnb();
      taxonomic = true;
    } else if (c == '=') {
      gtnb();
      if (std::isdigit(peep())) {
        node = gtnu();
      } else {
        gtnb();
        node = rdtax();
      }
    } else {
      break;
    }
  }
  if (tags) {
    if (!txtdatin) errmsg("No tags to reroot");
    if (node >= txtr[nt]) myerr("Indicate node to reroot tags (0-%i)", txtr[nt] - 1);
    if (node >= 0 && node < nt && !txtr[node])
      myerr("Taxon %i (%s) is not included in tag-tree --can't reroot", node, taxname[node]);
    if (taxonomic)
      errmsg(
          "Sorry, cannot reroot tree-tags according to taxonomic outgroup\nNote: you may try to calculate the tags on "
          "already rooted trees.");
    if (node >= 0) reroot_tags(node);
  }
  if (node < 0) errmsg("Indicate node for rerooting");
  std::vector<signed char> listed(static_cast<size_t>(trees_in_mem), 0);
  if (!read_scope(listed.data(), 0, trees_in_mem, "tree", nullptr))
    for (signed char& t : listed) t = 1;
  if (taxonomic && taxonomic_outgroup >= nt) {
    std::vector<unsigned char> selection(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) selection[i] = listed[i] > 0;
    rearrange_trees_to_fit_taxonomy(selection.data());
    recalctree = 1;
    return;
  }
  int rerooted = 0, skipped = 0;
  for (int i = 0; i < trees_in_mem; ++i) {
    if (listed[i] <= 0) continue;
    int* tree = mem_tree[i];
    if (node >= tree[nt]) {
      ++skipped;
      continue;
    }
    if (sister && node != nt && tree[node] == nt) {
      // The node becomes the sole sister of all the other children of the root.
      int children = 0;
      for (int v = 0; v < tree[nt]; ++v)
        if (v != nt && tree[v] == nt) ++children;
      if (children >= 3) {
        const int joined = tree[nt];
        for (int v = 0; v < joined; ++v)
          if (v != nt && v != node && tree[v] == nt) tree[v] = joined;
        tree[joined] = nt;
        tree[nt] = joined + 1;
      }
      reset_nodz(tree, nullptr);
      ++rerooted;
    } else if (reroot(tree, node, nt)) {
      ++rerooted;
    } else {
      ++skipped;
    }
  }
  recalctree = 1;
  std::string text = fmt("%i trees re-rooted on %s", rerooted, node_text(node));
  if (skipped) text += fmt(" (%i trees skipped - couldn't reroot on %s)", skipped, node_text(node));
  joinem(text, "\n");
}

void reroot_tags(int node) {
  if (!txtdatin) {
    joinem("No tags to reroot...\n");
    return;
  }
  if (node == nt) return;
  if (node < nt && !txtr[node]) {
    myp("Tag-tree does not include taxon %s and can't be rerooted\n", taxname[node]);
    return;
  }
  if (node >= txtr[nt]) {
    myp("Tag-tree does not have a node %i and can't be rerooted\n", node);
    return;
  }
  if (txtr[node] != nt) {
    const int old_count = txtr[nt];
    mksis(txtr);
    // A locator that survives rerooting: a terminal and the steps up from it.
    std::vector<int> terminal(static_cast<size_t>(old_count), -1), steps(static_cast<size_t>(old_count), 0);
    for (int v = nt + 1; v < old_count; ++v) {
      int t = v, s = 0;
      while (t >= nt) {
        t = lef[t];
        ++s;
      }
      terminal[v] = t;
      steps[v] = s;
    }
    // Nodes strictly between node and the root's child on its path point, through a
    // sibling, at their old parent: that node carries their branch after rerooting.
    int on_path = txtr[node];
    while (txtr[on_path] != nt) {
      const int sibling = sis[on_path] >= 0 ? sis[on_path] : lef[txtr[on_path]];
      terminal[on_path] = sibling < nt ? sibling : terminal[sibling];
      steps[on_path] = (sibling < nt ? 0 : steps[sibling]) + 1;
      on_path = txtr[on_path];
    }
    const int root_child = on_path;
    int old_root_children = 0, other_root_child = -1;
    for (int v = lef[nt]; v >= 0; v = sis[v]) {
      ++old_root_children;
      if (v != root_child && other_root_child < 0) other_root_child = v;
    }
    std::vector<std::string> texts(static_cast<size_t>(old_count));
    for (int v = 0; v < old_count; ++v) texts[v] = txtrmsg[v];

    reroot(txtr, node, nt);

    const int new_count = txtr[nt];
    auto located = [&](int t, int s) {
      int v = t;
      while (s-- > 0 && v != nt) v = txtr[v];
      return v;
    };
    std::vector<int> position(static_cast<size_t>(old_count), -1);
    for (int v = 0; v < nt; ++v) position[v] = v;
    for (int v = nt + 1; v < old_count; ++v)
      if (v != root_child) position[v] = located(terminal[v], steps[v]);
    // The number the node itself has after the renumbering.
    const int new_node = position[node];
    if (old_root_children >= 3) {
      // The old root's place: the parent, after rerooting, of another of its children.
      const int t = other_root_child < nt ? other_root_child : terminal[other_root_child];
      position[root_child] = located(t, other_root_child < nt ? 1 : steps[other_root_child] + 1);
    } else {
      for (int v = 0; v < new_count; ++v)
        if (v != nt && v != new_node && txtr[v] == nt) position[root_child] = v;
    }
    for (int v = 0; v < nodz; ++v)
      if (v != nt) txtrmsg[v][0] = 0;
    for (int v = 0; v < old_count; ++v) {
      const int to = position[v];
      if (to < 0 || to == nt || (txtr[to] == nt && to != new_node)) continue;
      std::snprintf(txtrmsg[to], static_cast<size_t>(maxtxtsz), "%s", texts[v].c_str());
    }
    if (txtrsz) {
      nodsizes(txtr, txtrsz);
      if (lastax) {
        for (int v = nt; v < new_count; ++v) lastax[v] = nt;
        for (int t = nt - 1; t >= 0; --t) {
          lastax[t] = t;
          if (txtr[t])
            for (int v = txtr[t];; v = txtr[v]) {
              lastax[v] = t;
              if (v == nt) break;
            }
        }
      }
    }
  }
  joinem("Re-rooted tag-tree on ", node_text(node), "\n");
}

void dodistoroot(const int* tree, int* depth) {
  mksis(tree);
  std::vector<int> queue{nt};
  depth[nt] = 0;
  for (size_t i = 0; i < queue.size(); ++i)
    for (int c = lef[queue[i]]; c >= 0; c = sis[c]) {
      depth[c] = depth[queue[i]] + 1;
      if (c >= nt) queue.push_back(c);
    }
}
