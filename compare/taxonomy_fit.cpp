// The taxonomy command, and how well the trees in memory match each
// taxonomic group: the closest group of a tree by degree of recovery, the
// taxa to add or remove to make the taxonomic group monophyletic, labelled
// on the trees or listed group by group.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/taxonomy.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

// Every call of find_similar_group overwrites these. Both counts are 0 for an exact match and also
// when no group was found, so test the returned node before reading them.
int taxadded = 0, taxsubtr = 0, taxtotal = 0;

namespace {

// State kept from a preparing search to the searches that follow it on the
// same pair of trees: taxa missing from either tree, and the child lists of
// the reference tree.
std::vector<signed char> exlist;
// Copies are needed because each search refills lef/sis with the child lists of the compared tree,
// while the members of the group must be gathered from the reference tree.
std::vector<int> bufdalef, bufdasis;

}  // namespace

std::vector<signed char> chosen_taxo_nodes() {
  std::vector<signed char> selected;
  bool chosen = false;
  if (use_menuscopes) {
    selected.assign(static_cast<size_t>(nodz) + 1, 0);
    if (MarkedNod)
      for (int v = 0; v < nodz; ++v) selected[static_cast<size_t>(v)] = MarkedNod[v] ? 1 : 0;
    // The menus count as having chosen even with nothing marked, and then no node is selected.
    // Only the typed form falls back to all nodes.
    chosen = true;
  } else {
    chosen = get_full_taxo_list(selected);
  }
  if (!chosen) selected.assign(static_cast<size_t>(nodz) + 1, 1);
  return selected;
}

int find_similar_group(const int* reference, int g, const int* tree, int prepare) {
  // Without prepare the search reuses exlist, numtaxintree, bufprvtree and the child lists, so the
  // caller must pass the same two trees as in the last preparing call. A change in the number of
  // taxa forces preparation.
  if (prepare || exlist.size() != static_cast<size_t>(nt)) {
    exlist.assign(static_cast<size_t>(nt), 0);
    numtaxintree = 0;
    for (int t = 0; t < nt; ++t) {
      // A taxon missing from either tree can't tell the groups apart, so it is left out of all
      // sizes below.
      if (reference[t] && tree[t])
        ++numtaxintree;
      else
        exlist[static_cast<size_t>(t)] = 1;
    }
    std::vector<int> reps(static_cast<size_t>(nodz) + 1);
    calcusizes(reference, bufprvtree, reps.data(), exlist.data());
    bufdalef.assign(lef, lef + nodz);
    bufdasis.assign(sis, sis + nodz);
  }
  // N is the number of taxa in both trees and T the number of those in group g.
  const int N = numtaxintree, T = bufprvtree[g];
  // The limits on misplaced taxa, as shares of the group and of the rest, rounded down. If
  // maxgpprop were 0.5, then N = 20 and T = 5 would give a = 2 and b = 7, and at most 2 taxa could
  // be added and 2 subtracted.
  const int a = static_cast<int>(T * maxgpprop), b = static_cast<int>((N - T) * maxgpprop);
  std::vector<char> member(static_cast<size_t>(nt), 0);
  std::vector<int> stack{g};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    if (v < nt) {
      // Excluded taxa of the group don't become members, so that the member counts agree with T.
      member[static_cast<size_t>(v)] = !exlist[static_cast<size_t>(v)];
      continue;
    }
    for (int k = bufdalef[static_cast<size_t>(v)]; k >= 0; k = bufdasis[static_cast<size_t>(k)]) stack.push_back(k);
  }
  // Taxa and members below every node of the compared tree, children first.
  std::vector<int> list(static_cast<size_t>(nodz) + 1), grpsiz(static_cast<size_t>(nodz) + 1, 0),
      nummembers(static_cast<size_t>(nodz) + 1, 0);
  // From here on lef/sis belong to the compared tree, and callers make use of that after the
  // search.
  const int internal = mkoptlist(list.data(), tree);
  for (int t = 0; t < nt; ++t) {
    grpsiz[static_cast<size_t>(t)] = tree[t] && !exlist[static_cast<size_t>(t)];
    nummembers[static_cast<size_t>(t)] = member[static_cast<size_t>(t)] && tree[t];
  }
  for (int i = internal - 1; i >= 0; --i) {
    const int v = list[static_cast<size_t>(i)];
    int fs = 0, ms = 0;
    for (int k = lef[v]; k >= 0; k = sis[k]) {
      fs += grpsiz[static_cast<size_t>(k)];
      ms += nummembers[static_cast<size_t>(k)];
    }
    grpsiz[static_cast<size_t>(v)] = fs;
    nummembers[static_cast<size_t>(v)] = ms;
  }
  double best = 0;
  int found = 0;
  taxadded = taxsubtr = 0;
  taxtotal = T;
  const int count = tree[nt];
  // Starts behind the root, so the whole tree is never the answer and 0 is free to mean not found.
  // The search ends early at similarity 1, which can't be beaten.
  for (int v = nt + 1; v < count && best < 1; ++v) {
    const int fv = grpsiz[static_cast<size_t>(v)], m = nummembers[static_cast<size_t>(v)];
    // The sizes alone rule out many nodes: with T = 5 and a = 2, a node holding 2 taxa lacks at
    // least 3 and is passed over.
    if ((fv > T && fv - T > b) || (fv < T && T - fv > a)) continue;
    const int added = fv - m, subtracted = T - m;
    if (m <= 0 || added > std::min(a, b) || subtracted > std::min(a, b)) continue;
    // o counts the taxa outside both groups, and k is the smaller of the shared inside and the
    // shared outside. With N = 20, T = 5, fv = 6 and m = 5, one taxon is added, o is 14 and k is
    // 5; if wtoutside were 1, the similarity would be 5 / 6.
    const int o = N - (T + fv - m), k = std::min(m, o);
    const double denominator = k + static_cast<double>(wtinside) * subtracted + static_cast<double>(wtoutside) * added;
    // An exact match gives 1 as long as k is above 0. A group that holds all N taxa leaves none
    // outside, so k is 0 and it is never found.
    const double similarity = denominator > 0 ? k / denominator : 0;
    // On equal similarity the node with the lower number is kept.
    if (similarity > best) {
      best = similarity;
      found = v;
      taxadded = added;
      taxsubtr = subtracted;
    }
  }
  return found;
}

namespace {

// The selected trees: those of the list read (all when none is given).
std::vector<signed char> read_tree_list() {
  std::vector<signed char> trees(static_cast<size_t>(trees_in_mem), 0);
  if (!read_scope(trees.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(trees.begin(), trees.end(), 1);
  return trees;
}

// The groups of the taxonomy (internal nodes but the root) in breadth-first order.
std::vector<int> groups_breadth_first() {
  std::vector<int> list(static_cast<size_t>(nodz) + 1);
  const int n = mkoptlist(list.data(), taxonomy_tree);
  std::vector<int> groups;
  for (int i = 0; i < n; ++i)
    if (list[static_cast<size_t>(i)] != nt) groups.push_back(list[static_cast<size_t>(i)]);
  return groups;
}

// The taxa below node v of a tree (child lists lef/sis of that tree).
void taxa_below(int v, std::vector<char>& inside) {
  // Only sets entries, so the caller must pass one zeroed entry per taxon.
  if (v < nt) {
    inside[static_cast<size_t>(v)] = 1;
    return;
  }
  for (int k = lef[v]; k >= 0; k = sis[k]) taxa_below(k, inside);
}

// Taxon groups that collect the misplaced taxa of "&" and "|" ("> A S").
struct FugatoGroups {
  // -1 means that no groups collect the misplaced taxa. Otherwise these are bit numbers in
  // tmptaxgrp, which has one word per taxon.
  int added = -1, subtracted = -1;
  std::vector<uint32_t> tmptaxgrp;
};

// The taxa subtracted from and added to taxonomic group g by the tree node
// found: listed with "&", their group bits collected with "> A S".
void show_fugatos(const int* tree, int g, int node, FugatoGroups& groups, int option) {
  std::vector<char> inside(static_cast<size_t>(nt), 0);
  // taxa_below follows lef/sis, so they must be those of this tree.
  mksis(tree);
  taxa_below(node, inside);
  std::vector<int> subtracted, added;
  for (int t = 0; t < nt; ++t) {
    // Taxa not in the tree are neither added nor subtracted, though the taxonomy may place them in
    // the group.
    if (!tree[t]) continue;
    const bool in_group = taxon_in_category(t, g), in_node = inside[static_cast<size_t>(t)] != 0;
    if (in_group && !in_node) subtracted.push_back(t);
    if (in_node && !in_group) added.push_back(t);
  }
  auto list = [option](const char* heading, const std::vector<int>& taxa) {
    if (option != '&' || taxa.empty()) return;
    joinem(heading);
    for (size_t i = 0; i < taxa.size(); ++i) {
      if (i) joinem(", ");
      joinem("\n         ", taxname_out(taxa[i]));
    }
    newln();
  };
  list("      subtracted: ", subtracted);
  list("      added: ", added);
  if (groups.added < 0) return;
  // The bits are only gathered here, over all trees; show_specific_groups decides whether they
  // reach taxgroup.
  for (int t : subtracted) groups.tmptaxgrp[static_cast<size_t>(t)] |= 1u << groups.subtracted;
  for (int t : added) groups.tmptaxgrp[static_cast<size_t>(t)] |= 1u << groups.added;
  mark_taxon_group_defined(groups.added);
  mark_taxon_group_defined(groups.subtracted);
}

}  // namespace

void display_taxonomy_on_trees() {
  // Picks the label form. For a group X of 5 taxa with 1 added and none subtracted, mode 0 writes
  // "X(5+1-0)", "*" writes "X+1" and "-" writes "X".
  int mode = 0;
  if (peep() == '*') {
    gtch();
    mode = 1;
  } else if (peep() == '-') {
    gtch();
    mode = 2;
  }
  const std::vector<signed char> trees = read_tree_list();
  std::vector<signed char> selected;
  // When the menus choose, nothing is read and all nodes count as selected; the marks are not
  // looked at here.
  const bool chosen = !use_menuscopes && get_full_taxo_list(selected);
  if (!chosen) selected.assign(static_cast<size_t>(nodz) + 1, 1);
  const std::vector<int> groups = groups_breadth_first();
  for (int n = 0; n < trees_in_mem; ++n) {
    if (trees[static_cast<size_t>(n)] <= 0) continue;
    const int* tree = mem_tree[n];
    tplotmem();
    int recovered = 0;
    // Prepared once for each tree, because the excluded taxa depend on the tree compared.
    bool prepare = true;
    for (int g : groups) {
      dildit(0, 0, fmt("Tree %i", n).c_str());
      if (selected[static_cast<size_t>(g)] <= 0) continue;
      const int node = find_similar_group(taxonomy_tree, g, tree, prepare);
      prepare = false;
      if (!node) continue;
      ++recovered;
      std::string label = taxo_name(g);
      if (mode == 0) label += fmt("(%i+%i-%i)", taxtotal, taxadded, taxsubtr);
      if (mode == 1) {
        if (taxadded) label += fmt("+%i", taxadded);
        if (taxsubtr) label += fmt("-%i", taxsubtr);
      }
      append_label(nodmsg[node], 2 * Namesize, label);
    }
    for (int t = 0; t < nt; ++t)
      if (selected[static_cast<size_t>(t)] > 0 && *taxo_name(t)) copy_cut(nodmsg[t], 2 * Namesize, taxo_name(t));
    erdil();
    // The first count covers selected groups only, while the second is every group of the
    // taxonomy, so a narrow selection shows a low share even when all of it was recovered.
    std::snprintf(treetitle, sizeof treetitle, "Taxonomy on tree %i (with %i of %i groups recovered)", n, recovered,
                  taxonomy_groups());
    drawtree(tree, nt);
    newln();
  }
}

void show_specific_groups(int option) {
  // The arguments are read in a fixed order: "?", the trees, the categories, then ">" with its two
  // numbers.
  const bool ask = gotc('?');
  const std::vector<signed char> trees = read_tree_list();
  std::vector<int> used;
  for (int n = 0; n < trees_in_mem; ++n)
    if (trees[static_cast<size_t>(n)] > 0) used.push_back(n);
  // Each tree is compared with the first one. The group size is printed from the first tree alone
  // and would not hold for the others if their taxa differed.
  for (size_t i = 1; i < used.size(); ++i)
    for (int t = 0; t < nt; ++t)
      if ((mem_tree[used[0]][t] != 0) != (mem_tree[used[i]][t] != 0))
        myerr(
            "All the trees to use for the list must have the same taxon sets\nTrees %i and %i differ in "
            "including/excluding taxon %i",
            used[0], used[i], t);
  const std::vector<signed char> selected = chosen_taxo_nodes();
  FugatoGroups groups;
  if (gotc('>')) {
    const int a = gtnu(), s = gtnu();
    // Each taxon's groups are bits of one 32-bit word, hence the range 0-31.
    if (a < 0 || a > 31 || s < 0 || s > 31) errmsg("Must specify TWO numbers of taxon groups, 0-31");
    groups.added = a;
    groups.subtracted = s;
    copy_cut(taxgroupname[a], Namesize, "intruders");
    copy_cut(taxgroupname[s], Namesize, "outsiders");
    mark_taxon_group_defined(a);
    mark_taxon_group_defined(s);
  }
  make_taxo_list();
  nodsizes(taxonomy_tree, htulist);
  // Entry 0 is the root, which is no group. The list has each group before its descendants, and
  // the indented table of "|" depends on that order.
  for (int e = 1; e < num_of_taxonomic_categs; ++e) {
    const int g = list_of_taxonomic_categs[e];
    if (g < nt || selected[static_cast<size_t>(g)] <= 0) continue;
    if (option == '|')
      for (int v = taxonomy_tree[g];; v = taxonomy_tree[v]) {
        if (selected[static_cast<size_t>(v)] != 0) joinem("   ");
        if (v == nt) break;
      }
    joinem(taxo_name(g));
    if (groups.added >= 0) groups.tmptaxgrp.assign(static_cast<size_t>(nt), 0);
    int searched = 0, missing = 0, found_count = 0, present = 0;
    bool some_exact = false, all_exact = true, some_misplaced = false;
    // The minima start at values that the first inexact match can lower, and the maxima at 0.
    int min_added = nt, max_added = 0, min_sub = nt, max_sub = 0;
    double min_fraction = 100, max_fraction = 0;
    for (size_t i = 0; i < used.size(); ++i) {
      const int* tree = mem_tree[used[i]];
      dildit(0, 0, taxo_name(g));
      // Every call prepares, since the compared tree changes from one call to the next.
      const int node = find_similar_group(taxonomy_tree, g, tree, 1);
      ++searched;
      if (i == 0) {
        present = taxtotal;
        joinem(fmt(" (%i taxa):", present));
        if (option == '&') newln();
      }
      if (option == '&') joinem(fmt("   Tree %i: ", used[i]));
      if (!node) {
        // One tree without a match sets the lowest fraction to 0 and rules out "(MONO)" for the
        // worst case.
        ++missing;
        all_exact = false;
        min_fraction = 0;
        if (option == '&') joinem("not found\n");
        continue;
      }
      ++found_count;
      if (!taxadded && !taxsubtr) {
        some_exact = true;
        max_fraction = 1;
        if (option == '&') joinem("monophyletic\n");
        continue;
      }
      all_exact = false;
      some_misplaced = true;
      min_added = std::min(min_added, taxadded);
      max_added = std::max(max_added, taxadded);
      min_sub = std::min(min_sub, taxsubtr);
      max_sub = std::max(max_sub, taxsubtr);
      // The share of the group left after its misplaced taxa are taken off, without the weights of
      // the search: 5 taxa with 1 added and none subtracted give 0.8.
      const double fraction = taxtotal ? static_cast<double>(taxtotal - taxadded - taxsubtr) / taxtotal : 0;
      min_fraction = std::min(min_fraction, fraction);
      max_fraction = std::max(max_fraction, fraction);
      if (option == '&') joinem(fmt("%i taxa added, %i subtracted\n", taxadded, taxsubtr));
      show_fugatos(tree, g, node, groups, option);
    }
    if (option == '|') {
      joinem(" ");
      // The first bracket is the best case over the trees and the second the worst. The counts are
      // taken separately and may come from different trees: +1-3 and +2-0 give +1-0 as the best
      // and +2-3 as the worst.
      if (some_exact)
        joinem("(MONO)");
      else if (!found_count)
        joinem(present < 2 ? "(irrelevant)" : "(none)");
      else
        joinem(fmt("(+%i-%i,%.4f)", min_added, min_sub, max_fraction));
      if (used.size() > 1) {
        if (present > 1) joinem(" - ");
        if (all_exact)
          joinem("(MONO)");
        else if (missing) {
          if (present > 1) joinem("(none)");
        } else
          joinem(fmt("(+%i-%i,%.4f)", max_added, max_sub, min_fraction));
      }
      newln();
    }
    (void)searched;
    // Without groups to fill, or with no tree matching, there are no bits to store.
    if (groups.added < 0 || !found_count) continue;
    bool store = true;
    if (ask) {
      store = false;
      if (some_misplaced) {
        int fresh = 0;
        // Counts bits not yet in taxgroup, so a taxon added in one tree and subtracted in another
        // can count twice.
        for (int t = 0; t < nt; ++t) fresh += std::popcount(groups.tmptaxgrp[static_cast<size_t>(t)] & ~taxgroup[t]);
        if (fresh) {
          const std::string text =
              missing ? fmt("%s, %i taxa:\n\n\r     +%i-%i to make monophyletic in %i of the trees.\n\n\r        %i of "
                            "those not yet stored in groups\n\n\rStore cut in groups?",
                            taxo_name(g), present, max_added, max_sub, found_count, fresh)
                      : fmt("%s, %i taxa:\n\n\r     +%i-%i to make monophyletic in all trees.\n\n\r        %i of those "
                            "not yet stored in groups\n\n\rStore cut in groups?",
                            taxo_name(g), present, max_added, max_sub, fresh);
          // An answer of 0 leaves this group's taxa out and goes on with the next group, 2 ends
          // the command, and other answers store.
          const int answer = GTK_Message_Box("Please confirm", text.c_str(), 16);
          if (answer == 2) errmsg("Calculations were interrupted...");
          store = answer != 0;
        }
      }
    }
    if (store)
      for (int t = 0; t < nt; ++t) taxgroup[t] |= groups.tmptaxgrp[static_cast<size_t>(t)];
  }
  newln();
  erdil();
  if (groups.added >= 0) {
    newln();
    joinem(fmt("Added misplaced taxa to groups %i (\"intruders\") and %i (\"outsiders\")", groups.added,
               groups.subtracted));
    newln();
  }
}

void taxonomycom() {
  int c = gtnb();
  // The end of the input is taken as a plain ";", which draws the taxonomy.
  if (c < 0) c = ';';
  if (c == '=' || c == '-') {
    const int want = c == '=';
    // Once data are in memory the setting can't change, but repeating the present one is accepted.
    if (datatag && want != allow_taxonomy) errmsg("Handling of taxonomy must be changed before reading data");
    allow_taxonomy = want;
    return;
  }
  nodaterror("displaying taxonomy tree");
  if (!allow_taxonomy || !taxonomy_tree)
    errmsg("To process taxonomy, switch it on with \"taxonomy=;\" and read the data again");
  // A zero character needs its own test, since strchr finds the terminator of the option list and
  // would let it through.
  if (!std::strchr(";/]+*&|!:<", c) || c == 0) myerr("Unrecognized option for \"taxonomy\": %c", c);
  wipetag(&schtag);
  wipetag(&opttag);
  // These options compare the taxonomy with trees in memory, so they need at least one; the others
  // work on the taxonomy alone.
  if (std::strchr("*&|!:<", c)) notreeerror();
  switch (c) {
    case ';':
      // Puts the ";" back, so that the end of the command is still there for whatever reads next.
      ungtch();
      draw_taxonomy();
      break;
    case '/':
      list_taxonomy();
      break;
    case ']':
      contract_taxonomy();
      break;
    case '+':
      store_taxonomy_as_tree();
      break;
    case '*':
      display_taxonomy_on_trees();
      break;
    case '&':
    case '|':
      show_specific_groups(c);
      break;
    case '!':
      describe_taxonomy();
      break;
    case ':':
      color_taxonomic_groups();
      break;
    case '<':
      create_taxonomic_shrinks();
      break;
  }
}
