// The most parsimonious reconstructions of a complex on a tree: every
// assignment of one recoded state per node that reaches the complex's
// optimal cost, enumerated depth first from the root (or one drawn at
// random), each drawn as a text tree whose labels give the state of every
// member at every node (all members on one tree, or one tree per member).
#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// One enumeration: the complex, the tree, the internal nodes from the root
// down, per internal node (by its place in that list) the cost of each
// recoded state given the choice at its ancestor, and the counter of
// reconstructions.
struct Enumeration {
  int globnuc = 0, globtreenum = 0;
  const int* globan = nullptr;
  int globlargs = 0;
  int curreclevel = 0, maxreclevel = 0;
  std::vector<int> order;
  std::vector<long long> xcostfine;
  std::vector<int> list;
  std::vector<int> values;  // the recoded state chosen at each internal node so far
  int counter = 0;
  bool recisforscripts = false;  // reconstructions go to the iterator of scripts, not to the display
  bool random = false;           // one reconstruction drawn at random instead of all
  unsigned generation = 0;       // the layout of the buffers the walk reads
};
Enumeration en;
// The iterator of scripts asked for reconstructions drawn at random.
bool random_for_scripts = false;

long long* fine_costs(int level) { return en.xcostfine.data() + static_cast<size_t>(level) * en.globlargs; }

bool present(const int* tree, int v) { return v >= nt || (v < nt && tree[v] >= nt); }

// The nodes of the tree in node-number order: present terminals, the root,
// the other internal nodes.
std::vector<int> nodes_by_number(const int* tree) {
  std::vector<int> all;
  for (int t = 0; t < nt; ++t)
    if (present(tree, t)) all.push_back(t);
  std::vector<int> internal = en.order;
  std::sort(internal.begin(), internal.end());
  all.insert(all.end(), internal.begin(), internal.end());
  return all;
}

// Text cut to a width (0: whole).
std::string cut(const char* text, int width) {
  std::string s = text ? text : "";
  if (width > 0 && static_cast<int>(s.size()) > width) s.resize(static_cast<size_t>(width));
  return s;
}

// The entry of member m of the complex at node v of the reconstruction
// (a new state when no recoded state was chosen there).
int entry_at(int m, int v) {
  const int s = nuc_nod_values[v];
  return s >= 0 ? xnuc[en.globnuc].combs[s][m] : new_state_mark;
}

// The terminal's own cell of the member is missing or inapplicable.
bool unknown_in_terminal(int v, int c) {
  if (v >= nt) return false;
  const uint32_t cell = matrix_cell(v, c);
  return cell == MISSING || (cell & static_cast<uint32_t>(INAPPSET)) == 0;
}

// The text of state e of character c: its name cut to width when names
// are used and it has one, else its symbol.
std::string state_text(int c, int e, int width) {
  if (use_charnames && statenames && statenames[c] && e < states_of(c) && statenames[c][e] && *statenames[c][e])
    return cut(statenames[c][e], width);
  std::string symbol;
  copystates(c, 1u << e, symbol);
  return symbol;
}

// The labels drawn with the tree: per node its text, and the pointers the
// drawing reads (nodz + 1 of them, empty for nodes without a label).
struct Labels {
  std::vector<std::string> text;
  std::vector<char*> pointers;
  std::string none;
  Labels() : text(static_cast<size_t>(nodz) + 1) {}
  void draw(const int* tree) {
    pointers.assign(static_cast<size_t>(nodz) + 1, nullptr);
    for (size_t v = 0; v < text.size(); ++v) pointers[v] = text[v].data();
    const Keep<char**> labels = keep_nodmsg(pointers.data());
    drawtree(tree, nt);
  }
};

void title(const std::string& text) { snprintf(treetitle, sizeof treetitle, "%s", text.c_str()); }

void map_all_nucleus() {
  const Keep<char> no_breaks = keep_breakable(0);
  const Keep<int> own_lines = keep_new_line_for_tags(1);
  const int k = en.globnuc;
  const NucleusRecord& x = xnuc[k];
  if (en.random)
    title(fmt("Tree %i, Complex %i (a randomly chosen reconstruction)", en.globtreenum, k));
  else
    title(fmt("Tree %i, Complex %i, reconstruction %i:", en.globtreenum, k, en.counter++));
  fill_character_steps_for_nucleus(en.globan, k);
  Labels labels;
  const bool names = use_charnames != 0;
  for (int v : nodes_by_number(en.globan)) {
    std::string& label = labels.text[static_cast<size_t>(v)];
    for (int m = 0; m < x.members; ++m) {
      const int c = x.chars[m];
      const int e = entry_at(m, v);
      if (skip_inapplicables && e == -1) continue;
      if (!label.empty()) label += "\\";
      if (names && charnames && charnames[c] && *charnames[c])
        label += cut(charnames[c], lab_nam_wid) + ":";
      else if (names)
        label += fmt("Char. %i:", c);
      else
        label += fmt("%i:", c);
      if (e >= new_state_mark || e >= states_of(c) || unknown_in_terminal(v, c))
        label += "?";
      else if (e < 0)
        label += names ? "***" : "*";
      else
        label += state_text(c, e, lab_stat_wid);
    }
  }
  labels.draw(en.globan);
}

void map_split_nucleus() {
  const Keep<char> no_breaks = keep_breakable(0);
  const Keep<int> own_lines = keep_new_line_for_tags(1);
  const int k = en.globnuc;
  const NucleusRecord& x = xnuc[k];
  const int width = lab_stat_wid > 0 ? std::min(lab_stat_wid, 2 * Namesize) : 2 * Namesize;
  fill_character_steps_for_nucleus(en.globan, k);
  const std::vector<int> nodes = nodes_by_number(en.globan);
  for (int m = 0; m < x.members; ++m) {
    const int c = x.chars[m];
    const bool named = use_charnames && charnames && charnames[c] && *charnames[c];
    const std::string tag = named ? fmt("%i: %s", c, charnames[c]) : fmt("%i", c);
    const CharCode& cc = charcodes[c];
    title(fmt("Rec. %i, Tree %i, Complex %i (char. %s, homoplasy=%i)", en.counter, en.globtreenum, k, tag,
              cc.cursteps - cc.minsteps));
    Labels labels;
    for (int v : nodes) {
      const int e = entry_at(m, v);
      std::string& label = labels.text[static_cast<size_t>(v)];
      if (e >= new_state_mark || e >= states_of(c) || unknown_in_terminal(v, c))
        label = "?";
      else if (e < 0)
        label = "[-]";
      else
        label = state_text(c, e, width);
    }
    labels.draw(en.globan);
  }
  ++en.counter;
}

// Every terminal takes its best recoded state given its ancestor's; the
// reconstruction is then printed.
void show_reconstruction() {
  const int* tree = en.globan;
  for (int v : en.order) nuc_nod_values[v] = en.values[static_cast<size_t>(v)];
  for (int t = 0; t < nt; ++t)
    if (present(tree, t)) nuc_nod_values[t] = select_best_state_of_desc(en.globnuc, t, tree[t]);
  if (en.recisforscripts) {
    links_needs.hand_reconstruction(en.globtreenum, en.counter++, nuc_nod_values, en.globnuc);
    // The body runs commands of its own: the walk goes on only over the
    // buffers it started with.
    if (!complexes_laid_out() || nuc_layout_generation != en.generation)
      errmsg("The complexes were laid out anew while their reconstructions were iterated");
    return;
  }
  if (all_nuc_together)
    map_all_nucleus();
  else
    map_split_nucleus();
  intrupt(0);
}

}  // namespace

void curse_uppass() {
  const int level = en.curreclevel++;
  if (level >= en.maxreclevel) {
    show_reconstruction();
    --en.curreclevel;
    return;
  }
  const int k = en.globnuc;
  const NucleusRecord& x = xnuc[k];
  const int node = en.order[static_cast<size_t>(level)];
  const int states = en.globlargs;
  long long* cost = fine_costs(level);
  const long long* down = nuc_costs_at(k, node);
  const int above = node == nt ? -1 : en.values[static_cast<size_t>(en.globan[node])];
  for (int j = 0; j < states; ++j) cost[j] = std::min(nuc_no_way, down[j] + (above >= 0 ? x.costs[above][j] : 0));
  if (en.random) {
    en.values[static_cast<size_t>(node)] = select_a_nuc_minimum(cost, states, en.list.data());
    curse_uppass();
  } else {
    long long least = nuc_no_way;
    for (int j = 0; j < states; ++j) least = std::min(least, cost[j]);
    // The costs are read afresh after each step down: a script's body may
    // have run an enumeration of its own meanwhile, and the walk's state was
    // given back to it in new storage.
    for (int j = 0; j < states && !userstop; ++j) {
      if (fine_costs(level)[j] != least) continue;
      en.values[static_cast<size_t>(node)] = j;
      curse_uppass();
      // An impossible complex has one (impossible) reconstruction only.
      if (least >= nuc_no_way) break;
    }
  }
  --en.curreclevel;
}

void donucrecons(int k, int treenum) {
  if (auto_correct_unobs_applics && en.recisforscripts)
    errmsg(
        "Sorry, when considering unobserved applicables\nas a new state, cannot iterate reconstructions\n(hint: you "
        "can set \"xlinks|0\" and try again)");
  if (!complexes_laid_out() || k < 0 || k >= inappnucs) errmsg("No complex", k);
  int* tree = gettre(treenum);
  mkoptlist(nodlist, tree);
  {
    const Keep<int> no_piwe = keep_dopiwe(0);
    const Keep<int> no_steps = keep_must_allocate_linksteps(0);
    nucleus_downpass(tree, k);
  }
  const bool scripts = en.recisforscripts;
  // An enumeration started from the body of an iterated one gives the outer
  // one its state back when it ends.
  const Keep<Enumeration> outer(en);
  en = Enumeration{};
  en.recisforscripts = scripts;
  en.random = choose_a_random_rec || random_for_scripts;
  en.generation = nuc_layout_generation;
  en.globnuc = k;
  en.globtreenum = treenum;
  en.globan = tree;
  en.globlargs = xnuc[k].combinations;
  en.order = nuc_internal_nodes();
  en.maxreclevel = static_cast<int>(en.order.size());
  en.xcostfine.assign(static_cast<size_t>(en.maxreclevel) * static_cast<size_t>(std::max(en.globlargs, 1)), 0);
  en.list.assign(static_cast<size_t>(std::max(en.globlargs, 1)), 0);
  en.values.assign(static_cast<size_t>(nodz) + 1, -1);
  if (en.globlargs <= 0) return;
  curse_uppass();
}

void all_recons_for_nuclei(const signed char* trees, const signed char* chars) {
  const Keep<bool> printing(en.recisforscripts, false);
  find_nuclei();
  for (int i = 0; i < trees_in_mem; ++i) {
    if (trees[i] <= 0) continue;
    for (int k = 0; k < inappnucs; ++k) {
      const NucleusRecord& x = xnuc[k];
      bool chosen = false;
      for (int m = 0; m < x.members; ++m) chosen = chosen || chars[x.chars[m]] > 0;
      if (!chosen) continue;
      std::string head = fmt("\nReconstructions for Complex %i (chars. ", k);
      for (int m = 0; m < x.members; ++m) head += (m ? ", " : "") + std::to_string(x.chars[m]);
      joinem(head + "):\n");
      randinit();
      donucrecons(k, i);
    }
  }
}

void iterate_a_nucleus_for_user(int treenum, int k, int n) {
  const Keep<bool> scripts(en.recisforscripts, true);
  if (n > 0) {
    const Keep<bool> random(random_for_scripts, true);
    randinit();
    for (int i = 0; i < n && !userstop; ++i) donucrecons(k, treenum);
  } else {
    donucrecons(k, treenum);
  }
}

int nucleus_being_iterated() {
  if (!en.recisforscripts || !links_needs.running_reconstruction_loop() || !complexes_laid_out() ||
      nuc_layout_generation != en.generation)
    return -1;
  return en.globnuc;
}

double cost_of_this_nuc_iteration(int m) {
  if (!en.recisforscripts || !links_needs.running_reconstruction_loop() || !complexes_laid_out() ||
      nuc_layout_generation != en.generation)
    errmsg("No reconstruction of a complex is being iterated");
  const NucleusRecord& x = xnuc[en.globnuc];
  if (m < 0 || m >= x.members) myerr("Complex %i has only %i members", en.globnuc, x.members);
  fill_character_steps_for_nucleus(en.globan, en.globnuc);
  return charcodes[x.chars[m]].cursteps;
}
