// Commands that edit the trees in memory as a whole: pruntax removes taxa
// from trees (or from the tag tree), condense collapses the branches that
// the collapsing rule in force does not support (or branches the user
// names), unique keeps one copy of each distinct tree and best keeps the
// trees within a distance of the best score; unique and best can also keep
// the trees that fulfil (or violate) the constraints, condensing first.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

namespace {

size_t sz(long long n) { return static_cast<size_t>(std::max(n, 0LL)); }

// Reads the text after "=" up to ";", which is consumed.
std::string text_to_semicolon() {
  peep();
  std::string text;
  for (int c = gtch(); c != ';' && c != EOF; c = gtch()) text.push_back(static_cast<char>(c));
  return text;
}

// Reads a list of trees; none listed means every tree.
std::vector<signed char> read_trees() {
  std::vector<signed char> mask(sz(trees_in_mem), 0);
  if (!read_scope(mask.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(mask.begin(), mask.end(), 1);
  return mask;
}

// Reads a list of taxa (by number or name); the number listed.
int read_taxa(std::vector<signed char>& mask) {
  mask.assign(sz(nodz), 0);
  return read_scope(mask.data(), 0, nt, "taxon", taxname);
}

// 1 for each item listed (a list's byte above 0), else 0.
std::vector<unsigned char> marks_of(const std::vector<signed char>& list) {
  std::vector<unsigned char> marks(list.size());
  for (size_t i = 0; i < list.size(); ++i) marks[i] = list[i] > 0;
  return marks;
}

bool listed(const std::vector<signed char>& mask, int i) { return mask[sz(i)] > 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Removing taxa from a tree
// ---------------------------------------------------------------------------

void pruntaxa(int* tree, const unsigned char* mask) {
  const int count = tree[nt];
  auto kept_taxon = [&](int t) { return tree[t] != 0 && mask[t] < 1; };
  int kept = 0;
  for (int t = 0; t < nt; ++t) kept += kept_taxon(t);
  if (kept < 2) errmsg("Tree must have two or more taxa");
  // Nodes with kept terminals below them, and how many of their children have some.
  std::vector<char> below(sz(count), 0);
  std::vector<int> with(sz(count), 0);
  for (int t = 0; t < nt; ++t) {
    if (!kept_taxon(t)) continue;
    below[sz(t)] = 1;
    for (int v = tree[t]; v != nt && !below[sz(v)]; v = tree[v]) below[sz(v)] = 1;
    below[sz(nt)] = 1;
  }
  for (int v = 0; v < count; ++v)
    if (v != nt && below[sz(v)]) ++with[sz(tree[v])];
  // The new root: the node closest to the old root with two or more such children.
  int first = 0;
  while (!kept_taxon(first)) ++first;
  int top = nt;
  for (int v = tree[first];; v = tree[v]) {
    if (with[sz(v)] >= 2) top = v;
    if (v == nt) break;
  }
  // Each kept terminal, in increasing order, hangs from the next kept node
  // above it; kept nodes are numbered as the walks reach them.
  std::vector<int> number(sz(count), -1), fresh(sz(nodz), 0);
  number[sz(top)] = nt;
  int next = nt + 1;
  for (int t = 0; t < nt; ++t) {
    if (!kept_taxon(t)) continue;
    int from = t;
    for (int v = tree[t];; v = tree[v]) {
      if (with[sz(v)] < 2) continue;
      const bool numbered = number[sz(v)] >= 0;
      if (!numbered) number[sz(v)] = next++;
      fresh[sz(from)] = number[sz(v)];
      if (numbered) break;
      from = number[sz(v)];
    }
  }
  fresh[sz(nt)] = next;
  std::copy(fresh.begin(), fresh.end(), tree);
  reset_nodz(tree, nullptr);
}

// ---------------------------------------------------------------------------
// The tag tree
// ---------------------------------------------------------------------------

void delnodz_from_tag(const unsigned char* mask) {
  const std::vector<int> old(txtr, txtr + nodz);
  const int old_count = old[sz(nt)];
  std::vector<std::string> text(sz(old_count));
  for (int v = nt; v < old_count; ++v) text[sz(v)] = txtrmsg[v];

  std::vector<int> flags(sz(nodz), 0);
  bool terminals = false;
  for (int v = 0; v < old_count; ++v) {
    if (!mask[v]) continue;
    if (v < nt)
      terminals = terminals || old[sz(v)];
    else if (v != nt)
      flags[sz(v)] = 1;
  }
  std::vector<int> fresh(old);
  delnodz(fresh.data(), flags.data());
  if (terminals)
    pruntaxa(fresh.data(), mask);
  else
    reset_nodz(fresh.data(), nullptr);

  // Terminals below each old node that are still in the tree (the old root
  // keeps its full count), and below each new node.
  std::vector<int> old_size(sz(nodz), 0), new_size(sz(nodz), 0);
  for (int t = 0; t < nt; ++t) {
    if (!old[sz(t)]) continue;
    const bool stays = fresh[sz(t)] != 0;
    for (int v = old[sz(t)];; v = old[sz(v)]) {
      if (stays || v == nt) ++old_size[sz(v)];
      if (v == nt) break;
    }
    if (!stays) continue;
    new_size[sz(t)] = 1;
    for (int v = fresh[sz(t)];; v = fresh[sz(v)]) {
      ++new_size[sz(v)];
      if (v == nt) break;
    }
  }
  // Each old node's text goes to the new node with the same terminals; the
  // deepest nodes come first, and an ancestor that became the same group
  // loses its text.
  const int new_count = fresh[sz(nt)];
  std::vector<std::string> moved(sz(nodz));
  std::vector<char> taken(sz(nodz), 0);
  int* const list = htulist;
  const int listed_nodes = mkoptlist(list, old.data());
  for (int at = listed_nodes - 1; at >= 0; --at) {
    const int v = list[at];
    if (flags[sz(v)] || !old_size[sz(v)]) continue;
    int t = 0;
    while (t < nt && (!fresh[sz(t)] || !is_below(old.data(), t, v))) ++t;
    if (t == nt) continue;
    int u = t;
    while (new_size[sz(u)] < old_size[sz(v)] && u != nt) u = fresh[sz(u)];
    if (u < nt || new_size[sz(u)] < old_size[sz(v)] || taken[sz(u)]) continue;
    taken[sz(u)] = 1;
    moved[sz(u)] = text[sz(v)];
  }
  set_tag_tree(fresh.data());
  for (int t = 0; t < nt; ++t)
    if (!fresh[sz(t)]) txtrmsg[t][0] = '\0';
  for (int v = nt; v < nodz; ++v) {
    const std::string& s = v < new_count ? moved[sz(v)] : std::string();
    std::snprintf(txtrmsg[v], sz(maxtxtsz), "%s", s.c_str());
  }
  recalctree = 1;
}

// ---------------------------------------------------------------------------
// pruntax
// ---------------------------------------------------------------------------

void pruntaxcom() {
  notreeerror();
  const bool tags = gotc('*');
  if (tags && !txtdatin) errmsg("No tag-tree to prune...");
  std::vector<signed char> trees;
  if (!tags) trees = read_trees();
  gotc('/');
  std::vector<signed char> taxa(sz(nodz), 0);
  if (gotc('!')) {
    for (int t = 0; t < nt; ++t) taxa[sz(t)] = !taxact[t];
  } else if (tags && gotc('=')) {
    const std::string label = text_to_semicolon();
    joinem("Prunning all terminals labeled \"", label, "\"\n");
    for (int t = 0; t < nt; ++t) taxa[sz(t)] = txtr[t] && label == txtrmsg[t];
  } else if (!read_taxa(taxa)) {
    return;
  }
  const std::vector<unsigned char> pruned = marks_of(taxa);
  if (tags) {
    delnodz_from_tag(pruned.data());
    return;
  }
  for (int i = 0; i < trees_in_mem; ++i) {
    if (!listed(trees, i)) continue;
    dildit(i, trees_in_mem, "Pruning");
    int* const tree = mem_tree[i];
    int left = 0;
    for (int t = 0; t < nt; ++t) left += tree[t] && !pruned[sz(t)];
    if (left < 2) errmsg("Can't prun tree", i, " - tree must have two or more taxa");
    pruntaxa(tree, pruned.data());
    recalctree = 1;
  }
  if (report_status) erdil();
}

// ---------------------------------------------------------------------------
// condense
// ---------------------------------------------------------------------------

namespace {

bool self_weighting() { return dopiwe && doautowt; }

// Rule 4 turns each tree into several: the last of the trees it appended
// takes the tree's place, and the others are kept unless they equal a tree
// that was in memory before. The trees produced.
int condense_under_rule_4(const std::vector<signed char>& trees) {
  int produced = 0;
  std::vector<int> no_marks(sz(nodz), 0);
  for (int i = trees_in_mem - 1; i >= 0; --i) {
    if (!listed(trees, i)) continue;
    dildit(trees_in_mem - 1 - i, trees_in_mem, "Condensing");
    const int before = trees_in_mem;
    tree_store_hooks.mark_supported(mem_tree[i], nullptr, nullptr);
    if (trees_in_mem > before) {
      const int last = trees_in_mem - 1;
      std::memcpy(mem_tree[i], mem_tree[last], sz(nodz) * sizeof(int));
      std::memcpy(treegroup[i], treegroup[last], sz(treegroupcells) * sizeof(uint32_t));
      deletree(last);
      for (int j = trees_in_mem - 1; j >= before; --j)
        for (int k = 0; k < before; ++k)
          if (equal_tree(mem_tree[j], mem_tree[k])) {
            deletree(j);
            break;
          }
    }
    produced += 1 + trees_in_mem - before;
  }
  return produced;
}

}  // namespace

void condensation(int keep_constrained) {
  const int rule = tree_store_hooks.collapse_rule();
  // With no trees there is nothing to condense, and maybe no data to pack
  // for it (unique * before any data is read).
  if (trees_in_mem > 0) {
    if (rule > 4)
      prepare_swap_collapse();
    else if (rule)
      tree_store_hooks.prepare_scores();
  }
  const std::vector<signed char> trees = read_trees();
  std::vector<signed char> ignored;
  const bool ignoring = gotc('/');
  if (ignoring) {
    if (rule == 4)
      errmsg("Cannot condense excluding taxa under rule 4\n(But condensing first and then pruning is equivalent!)");
    read_taxa(ignored);
  }
  const bool expanding = rule == 4 && !self_weighting();
  if (expanding && keep_constrained) errmsg("Sorry, cannot use expansive rule 4 together with constraints");
  int condensed = 0;
  for (signed char m : trees) condensed += m > 0;

  int produced = 0;
  if (expanding) {
    produced = condense_under_rule_4(trees);
  } else {
    if (keep_constrained) alloc_uppass_constmat();
    std::vector<int> marks(sz(nodz));
    const signed char* const skip = ignoring ? ignored.data() : nullptr;
    const std::vector<unsigned char> pruned = marks_of(ignored);
    for (int i = trees_in_mem - 1; i >= 0; --i) {
      if (!listed(trees, i)) continue;
      dildit(trees_in_mem - 1 - i, trees_in_mem, "Condensing");
      int* const tree = mem_tree[i];
      std::fill(marks.begin(), marks.end(), 0);
      mark_unsupported_for_condensing(tree, marks.data(), skip);
      if (keep_constrained) mark_constnodz_to_keep(tree, marks.data());
      delnodz(tree, marks.data());
      if (skip) pruntaxa(tree, pruned.data());
      reset_nodz(tree, nullptr);
    }
  }
  if (report_status) erdil();
  joinem(condensed, " trees condensed ");
  if (expanding) joinem("- producing ", produced, " trees ");
  tree_store_hooks.report_collapse_rule();
  newln();
  if (keep_constrained) spewem("Note: retained all constrained groups (even if unsupported)");
  recalctree = 1;
}

void user_condense_a_tree() {
  if (gotc('*')) {
    if (!txtdatin) errmsg("No tag-tree");
    const int count = txtr[nt];
    std::vector<signed char> nodes(sz(nodz), 0);
    auto inner = [&](int v) { return v > nt && v < count; };
    const int c = peep();
    if (c == '=') {
      gtch();
      const std::string label = text_to_semicolon();
      joinem("Condensing all nodes labeled \"", label, "\"\n");
      for (int v = nt + 1; v < count; ++v) nodes[sz(v)] = label == txtrmsg[v];
    } else if (c == '<' || c == '>') {
      gtch();
      const double limit = gtdouble();
      int chosen = 0, skipped = 0;
      for (int v = nt + 1; v < count; ++v) {
        const char* tag = txtrmsg[v];
        if (!std::isdigit(static_cast<unsigned char>(tag[0]))) {
          ++skipped;
          continue;
        }
        const double value = std::strtod(tag, nullptr);
        nodes[sz(v)] = c == '<' ? value < limit : value > limit;
        chosen += nodes[sz(v)];
      }
      joinem(fmt(c == '<' ? "Condensing %i nodes with tag less than %f" : "Condensing %i nodes with tag larger than %f",
                 chosen, limit));
      if (skipped) joinem(fmt("\nNote: skipped %i groups without numerical tag", skipped));
      newln();
    } else {
      if (!read_scope(nodes.data(), 0, count, "internal node", nullptr))
        errmsg("Must specify a set of nodes to condense");
      for (int v = 0; v < count; ++v)
        if (!inner(v)) nodes[sz(v)] = 0;
    }
    delnodz_from_tag(marks_of(nodes).data());
    return;
  }
  const int n = gtnu();
  isatree(n);
  int* const tree = mem_tree[n];
  const int count = tree[nt];
  std::vector<signed char> nodes(sz(nodz), 0);
  if (!read_scope(nodes.data(), 0, count, "internal node", nullptr)) errmsg("Must specify a set of nodes to condense");
  std::vector<int> flags(sz(nodz), 0);
  for (int v = nt + 1; v < count; ++v) flags[sz(v)] = nodes[sz(v)] > 0;
  delnodz(tree, flags.data());
  reset_nodz(tree, nullptr);
  recalctree = 1;
}

void condensecom() {
  notreeerror();
  const bool keep_constrained = gotc('[');
  if (keep_constrained && !consttag) errmsg("No constraints defined");
  if (gotc('/'))
    user_condense_a_tree();
  else
    condensation(keep_constrained);
}

// ---------------------------------------------------------------------------
// unique and best
// ---------------------------------------------------------------------------

namespace {

// What unique and best keep besides distinct trees: those that fulfil the
// constraints ('['), those that violate them (']'), or all (0); and whether
// the trees are condensed first.
struct Filter {
  int constraints = 0;
  bool condense = false;
};

// Marks for deletion (in gone) the trees that the constraint filter drops,
// condenses when asked, then marks every tree equal to an earlier one kept
// (its tree groups going to that one) and removes the marked trees. The
// trees kept.
int keep_distinct(const Filter& filter, std::vector<char>& gone) {
  if (filter.constraints) {
    for (int i = 0; i < trees_in_mem; ++i) {
      dildit(i, trees_in_mem, "Checking monophyly");
      const bool fulfils = mono_isok(mem_tree[i]) != 0;
      if (fulfils != (filter.constraints == '[')) gone[sz(i)] = 1;
    }
    erdil();
  }
  if (filter.condense) {
    // The marks follow the trees' rows through the condensing, which may
    // reorder the trees.
    std::vector<std::pair<int*, char>> by_row;
    for (int i = 0; i < trees_in_mem; ++i) by_row.emplace_back(mem_tree[i], gone[sz(i)]);
    condensation(filter.constraints == '[');
    gone.assign(sz(trees_in_mem), 0);
    for (int i = 0; i < trees_in_mem; ++i)
      for (const auto& [row, mark] : by_row)
        if (row == mem_tree[i]) gone[sz(i)] = mark;
  }
  for (int i = 0; i < trees_in_mem; ++i) {
    dildit(i, trees_in_mem, "Comparing");
    if (gone[sz(i)]) continue;
    for (int j = i + 1; j < trees_in_mem; ++j) {
      if (gone[sz(j)] || !equal_tree(mem_tree[i], mem_tree[j])) continue;
      gone[sz(j)] = 1;
      for (int w = 0; w < treegroupcells; ++w) treegroup[i][w] |= treegroup[j][w];
    }
  }
  std::vector<signed char> keep(sz(trees_in_mem));
  for (int i = 0; i < trees_in_mem; ++i) keep[sz(i)] = gone[sz(i)] ? 0 : 1;
  effect_tree_choice(keep.data());
  erdil();
  recalctree = 1;
  return trees_in_mem;
}

void constraint_note(const Filter& filter) {
  if (filter.constraints == '[') joinem(" (all fulfill constraints)");
  if (filter.constraints == ']') joinem(" (none fulfills constraints)");
}

// A score in the format of the data.
std::string score_text(double score) {
  if (dopiwe) return fmt("%f", score);
  if (actlandnc) return fmt("%.5f", score);
  if (num_continuous_chars) return fmt("%.3f", score);
  return fmt("%.0f", score);
}

}  // namespace

void uniquecom() {
  tree_store_hooks.release_search_memory();
  Filter filter;
  for (;;) {
    const int c = peep();
    if (c == '*')
      filter.condense = true;
    else if (c == '[' || c == ']')
      filter.constraints = c;
    else
      break;
    gtch();
  }
  if (filter.constraints && !consttag) errmsg("No constraints defined");
  std::vector<char> gone(sz(trees_in_mem), 0);
  const int kept = keep_distinct(filter, gone);
  joinem(kept, " trees retained");
  constraint_note(filter);
  newln();
}

void bestcom() {
  notreeerror();
  tree_store_hooks.prepare_scores();
  Filter filter;
  bool absolute = false;
  double margin = 0;
  for (;;) {
    const int c = peep();
    if (c == '*' || c == '-' || c == '[' || c == ']') {
      gtch();
      if (c == '*') filter.condense = true;
      if (c == '-') absolute = true;
      if (c == '[' || c == ']') filter.constraints = c;
    } else if (std::isdigit(c) || c == '.') {
      margin = gtdouble();
    } else {
      break;
    }
  }
  if (filter.constraints && !consttag) errmsg("No constraints defined");
  if (margin < 0) errmsg("Value of suboptimal must be >= 0");

  std::vector<double> score(sz(trees_in_mem));
  for (int i = trees_in_mem - 1; i >= 0; --i) {
    dildit(trees_in_mem - 1 - i, trees_in_mem, "Optimizing");
    score[sz(i)] = tree_store_hooks.score(mem_tree[i]);
  }
  erdil();
  const auto [low, high] = std::minmax_element(score.begin(), score.end());
  const double best = *low, worst = *high;
  // Scores of equally good trees may differ in their last bits under implied weighting.
  constexpr double SAME = 1e-8;
  std::vector<signed char> keep(sz(trees_in_mem));
  for (int i = 0; i < trees_in_mem; ++i) {
    const double s = score[sz(i)];
    keep[sz(i)] = absolute ? s >= margin - SAME : s <= best + margin + SAME;
  }
  effect_tree_choice(keep.data());

  const int rule = tree_store_hooks.collapse_rule();
  std::vector<char> gone(sz(trees_in_mem), 0);
  const int kept = keep_distinct(filter, gone);
  if (filter.condense && rule > 4) tree_store_hooks.release_search_memory();

  joinem(kept, " trees retained (score ");
  if (absolute) {
    joinem("over ", score_text(margin), ")");
  } else {
    joinem(score_text(best));
    if (margin != 0) joinem("-", score_text(std::min(best + margin, worst)));
    joinem(")");
  }
  constraint_note(filter);
  newln();
}
