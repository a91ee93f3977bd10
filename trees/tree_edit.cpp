// Editing trees by hand: the edit command moves nodes, collapses them,
// inserts absent terminals and reroots clades of one tree of the buffer,
// redrawing it after each change; the tree viewer makes the same kinds of
// changes one at a time. absincl decides where a tree read as text puts the
// terminals it does not name.
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

int send_to_base = 0;

void toggle_send_to_base() { send_to_base = !send_to_base; }

namespace {

// a is b or lies below it (a must be present in the tree).
bool below_or_at(const int* tree, int a, int b) {
  for (int v = a;; v = tree[v]) {
    if (v == b) return true;
    if (v == nt) return false;
  }
}

bool present(const int* tree, int v) { return v >= 0 && v < tree[nt] && (v >= nt || tree[v] != 0); }

// Moves F (with its subtree) onto the branch above D: a node joining F and D
// hangs where D hung (when D is the root, it takes every child of the root
// and F hangs from the root). A parent of F left with one child disappears and
// its slot holds the new node; when that parent is the root, the root's other
// child is dissolved into the root instead and its slot is used. Returns the
// new node, or -1 when F would only rejoin its single sibling (no change).
int move_node(int* tree, int F, int D) {
  const int count = tree[nt];
  const int from = tree[F];
  int others = 0, other = -1;
  for (int j = 0; j < count; ++j)
    if (j != nt && j != F && tree[j] == from) {
      ++others;
      other = j;
    }
  if (others == 1 && (D == other || (from == nt && other < nt))) return -1;
  int joint;
  if (others == 1) {
    if (from != nt) {
      tree[other] = tree[from];
      joint = from;
    } else {
      for (int j = 0; j < count; ++j)
        if (j != nt && tree[j] == other) tree[j] = nt;
      joint = other;
    }
  } else {
    joint = tree[nt]++;
  }
  if (D == nt) {
    for (int j = 0; j < tree[nt]; ++j)
      if (j != nt && j != F && j != joint && tree[j] == nt) tree[j] = joint;
    tree[joint] = nt;
    tree[F] = nt;
  } else {
    tree[joint] = tree[D];
    tree[D] = joint;
    tree[F] = joint;
  }
  return joint;
}

// Removes internal node F, its children going to its parent; every node
// number above F moves down by one, and so do the node labels.
void collapse_and_shift(int* tree, int F) {
  const int count = tree[nt];
  const int parent = tree[F];
  for (int j = 0; j < count; ++j)
    if (j != nt && tree[j] == F) tree[j] = parent;
  for (int j = F; j < count - 1; ++j) tree[j] = tree[j + 1];
  for (int j = 0; j < count - 1; ++j)
    if (j != nt && tree[j] > F) --tree[j];
  tree[nt] = count - 1;
  tree_store_hooks.drop_node_label(F, count);
}

// The clade of a node, kept through renumbering: a terminal below it and the
// number of terminals it holds.
struct CladeMark {
  int terminal = -1;
  int size = 0;
};

CladeMark mark_of(const int* tree, int node) {
  std::vector<int> sizes(static_cast<size_t>(nodz));
  sizenodz(tree, sizes.data());
  CladeMark mark;
  mark.size = sizes[node];
  for (int t = 0; t < nt && mark.terminal < 0; ++t)
    if (tree[t] && below_or_at(tree, t, node)) mark.terminal = t;
  return mark;
}

// The first node above the mark's terminal holding at least as many terminals.
int find_again(const int* tree, const CladeMark& mark) {
  if (mark.terminal < 0) return nt;
  std::vector<int> sizes(static_cast<size_t>(nodz));
  sizenodz(tree, sizes.data());
  int v = mark.terminal;
  while (v != nt && sizes[v] < mark.size) v = tree[v];
  return v;
}

std::string node_name(int v) { return v < nt ? std::string(taxname_out(v)) : std::string(intvert(v)); }

class TreeEditor {
 public:
  TreeEditor(int number, int* tree, int shown, bool quiet, bool with_score)
      : number_(number), tree_(tree), shown_(shown), quiet_(quiet), with_score_(with_score) {}

  void run() {
    std::vector<int> undo(tree_, tree_ + nodz);
    int undo_shown = shown_;
    for (;;) {
      if (quiet_) {
        mksis(tree_);
      } else {
        tree_store_hooks.draw(tree_, shown_);
        if (with_score_) print_score();
      }
      const int c = peep();
      if (c == ';') return;
      if (c == '<') {
        gtnb();
        movi(nodz, undo.data(), tree_);
        shown_ = undo_shown;
        continue;
      }
      movi(nodz, tree_, undo.data());
      undo_shown = shown_;
      if (!one_change()) return;
    }
  }

 private:
  int number_;
  int* tree_;
  int shown_;
  bool quiet_, with_score_;

  bool reporting() const { return quiet_ && report_status; }

  void print_score() {
    const double score = tree_store_hooks.score(tree_);
    if (dopiwe || actlandnc)
      myp("Score: %.5f\n", score);
    else if (num_continuous_chars)
      myp("Score: %.3f\n", score);
    else
      myp("Score: %.0f\n", score);
  }

  // A node number or a single taxon; -1 when nothing readable follows.
  static int read_node(const char* several) {
    if (std::isdigit(peep())) return gtnu();
    gtnb();
    const int taxon = rdtax();
    if (taxon >= 0 && read_multitaxa) errmsg(several);
    return taxon;
  }

  void check_belongs(int v) const {
    if (!below_or_at(tree_, v, shown_)) errmsg("Node", v, "does not belong to", shown_);
  }

  // Reads and makes one change; false when nothing readable ends the command.
  bool one_change() {
    if (peep() == '/') {
      gtnb();
      return delete_nodes();
    }
    const int F = read_node("Cannot specify multiple taxa to move...");
    if (F < 0) return false;
    const bool insertion = F < nt && !tree_[F];
    if (!insertion) {
      if (!present(tree_, F)) errmsg("No node", F, "in tree");
      check_belongs(F);
    }
    const int D = read_node("Cannot specify multiple taxa as destination...");
    if (D < 0) return false;
    if (!present(tree_, D)) myerr("No node %i in tree", D);
    check_belongs(D);
    if (!insertion && tree_[F] == D)
      myerr(
          "Cannot move %i to %i%s", F, D,
          F >= nt && D >= nt ? "\n(if you meant to collapse the node,\nuse the \"/\" option of the edit command)" : "");
    if (F == D) return true;
    if (insertion) {
      insert(F, D);
    } else if (below_or_at(tree_, D, F)) {
      reroot_clade(F, D);
    } else {
      move(F, D);
    }
    return true;
  }

  void insert(int taxon, int D) {
    const int joint = tree_[nt]++;
    if (D == nt) {
      for (int j = 0; j < joint; ++j)
        if (j != nt && tree_[j] == nt) tree_[j] = joint;
      tree_[joint] = nt;
      tree_[taxon] = nt;
    } else {
      tree_[joint] = tree_[D];
      tree_[D] = joint;
      tree_[taxon] = joint;
    }
    if (D == shown_ && D != nt) shown_ = joint;
  }

  void reroot_clade(int F, int D) {
    if (reporting()) joinem(fmt("Tree %i: rerooting clade %i on ", number_, F), node_name(D), "\n");
    const CladeMark mark = mark_of(tree_, shown_);
    reroot(tree_, D, F);
    if (shown_ != nt) shown_ = find_again(tree_, mark);
  }

  void move(int F, int D) {
    if (reporting()) joinem(fmt("Tree %i: moving ", number_), intvert(F), " to ", intvert(D), "\n");
    const CladeMark mark = mark_of(tree_, shown_);
    const int joint = move_node(tree_, F, D);
    if (joint < 0 || shown_ == nt) return;
    // The displayed clade keeps its terminals, though its slot may now hold
    // another node; the new node takes the place of a displayed destination.
    shown_ = D == shown_ ? joint : find_again(tree_, mark);
  }

  // "/" N ["+" M ...]: collapses the nodes listed.
  bool delete_nodes() {
    const int first = read_node("Cannot specify multiple taxa to move...");
    if (first < 0) return false;
    if (first < nt) errmsg("Cannot \"collapse\" a terminal taxon -", first);
    if (first >= tree_[nt]) errmsg("No node", first, "in tree");
    if (first == nt) errmsg("Node", first, "does not belong to", shown_);
    check_belongs(first);
    std::vector<int> marks(static_cast<size_t>(nodz), 0);
    std::vector<int> listed{first};
    marks[first] = 1;
    while (peep() == '+') {
      gtnb();
      const int v = read_node("Cannot specify multiple taxa as destination...");
      if (v < 0) break;
      if (v < nt) continue;  // terminals cannot be collapsed: ignored here
      if (v >= tree_[nt]) errmsg("No node", v, "in tree");
      if (v == nt) errmsg("Node", v, "does not belong to", shown_);
      check_belongs(v);
      marks[v] = 1;
      listed.push_back(v);
    }
    if (reporting()) {
      std::string text = fmt("Tree %i: deleting node(s) %i", number_, first);
      for (size_t i = 1; i < listed.size(); ++i) text += fmt(", %i", listed[i]);
      joinem(text, "\n");
    }
    CladeMark mark = mark_of(tree_, first);
    mark.size = mark_of(tree_, shown_).size;
    delnodz(tree_, marks.data());
    if (shown_ != nt) shown_ = find_again(tree_, mark);
    return true;
  }
};

}  // namespace

void editcom() {
  notreeerror();
  bool quiet = false, with_score = false;
  for (;;) {
    const int c = peep();
    if (c == ']') {
      gtnb();
      quiet = true;
    } else if (c == '*') {
      gtnb();
      with_score = true;
    } else {
      break;
    }
  }
  const int number = gtnu();
  if (number < 0) errmsg("Give number & node of tree to edit");
  if (number >= trees_in_mem) errmsg("Only", trees_in_mem, "trees in memory");
  int* tree = mem_tree[number];
  int shown = gtnu();
  if (shown >= 0) {
    if (!present(tree, shown)) errmsg("No node", shown, "in tree", number);
  } else if (peep() == '=') {
    gtnb();
    shown = nt;
  } else {
    errmsg("Give number/node of tree to edit");
  }
  if (with_score) tree_store_hooks.prepare_scores();
  tree_store_hooks.number_node_labels();
  ask("from[root]/to");
  // The tree is renumbered canonically however the editing ends. When an
  // error ends it, the guard renumbers it, and an error of the renumbering
  // itself (no memory left) is not let out while the first one unwinds.
  struct RenumberOnError {
    int* tree;
    const int unwinding = std::uncaught_exceptions();
    ~RenumberOnError() {
      if (std::uncaught_exceptions() > unwinding) with_trap_frame([this] { reset_nodz(tree, nullptr); });
    }
  };
  {
    RenumberOnError renumber{tree};
    TreeEditor(number, tree, shown, quiet, with_score).run();
  }
  reset_nodz(tree, nullptr);
}

void absinclcom() {
  const int c = peep();
  if (c == '=' || c == '-' || c == '/') {
    gtnb();
    send_to_base = c == '=' ? 1 : c == '-' ? 0 : !send_to_base;
  }
  spewem(send_to_base ? "Taxa ommitted from 'tread' placed at tree base"
                      : "Taxa ommitted from 'tread' excluded from tree");
  notime();
}

int internal_tree_editor(int F, int D, int* tree) {
  if (!present(tree, F) || !present(tree, D) || F == nt) return 0;
  if (tree[F] == D) {
    if (F < nt) return 0;
    collapse_and_shift(tree, F);
    mksis(tree);
    return 1;
  }
  if (F == D || below_or_at(tree, D, F)) return 0;
  if (move_node(tree, F, D) < 0) return 0;
  mksis(tree);
  return 1;
}
