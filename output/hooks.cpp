// How the output layer answers the core and the tree store: node labels given
// back when a command is abandoned, the tree-tag SVG file closed when the
// program ends, and the drawings and node labels of the edit command. It
// also gives optimisation the rows of the branch-length report's bounds, and
// the data layer its arrays laid out with a data set, the tag store and the
// reference tree of a new data set, and the settings that data commands change.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "trees/trees.h"

OutputHooks output_hooks;
std::array<OutputKind, char_kinds> output_kinds;

namespace {

// Every node labelled with its number, for the drawings of the edit command.
void number_node_labels() {
  tplotmem();
  const size_t label_size = 2 * static_cast<size_t>(Namesize);
  for (int v = 0; v < nodz; ++v) std::snprintf(nodmsg[v], label_size, "%d", v);
}

// Node v of a tree of count nodes is gone: the labels above it move down one.
void drop_node_label(int v, int count) {
  if (!nodmsg) return;
  const size_t size = 2 * static_cast<size_t>(Namesize);
  for (int j = v; j < count - 1; ++j) std::snprintf(nodmsg[j], size, "%s", nodmsg[j + 1]);
  nodmsg[count - 1][0] = 0;
}

// Draws the whole tree under title, each node labelled with its text.
void draw_labelled(const int* tree, const char* title, const std::vector<std::string>& labels) {
  tplotmem();
  const size_t label_size = 2 * static_cast<size_t>(Namesize);
  for (size_t v = 0; v < labels.size() && v < static_cast<size_t>(nodz); ++v)
    std::snprintf(nodmsg[v], label_size, "%s", labels[v].c_str());
  std::snprintf(treetitle, sizeof(treetitle), "%s", title);
  drawtree(tree, nt);
  tplotmem();
}

// Draws the model tree with each branch labelled by its length (the root's
// label empty); the drawing leaves the tree tags alone.
void draw_branch_lengths(const int* tree, const std::vector<int>& list, const std::vector<double>& length) {
  if (!nodmsg) return;
  tplotmem();
  for (size_t i = 1; i < list.size(); ++i) {
    const int v = list[i];
    std::snprintf(nodmsg[v], static_cast<size_t>(2 * Namesize), "%g", length[static_cast<size_t>(v)]);
  }
  std::snprintf(treetitle, sizeof treetitle, "Branch lengths of model tree");
  Keep<int> no_tags(drawing_arrays.store_treemsg, 0);
  drawtree(tree, nt);
}

}  // namespace

namespace {

// nodz entries of a new data set, zeroed.
int* node_ints() { return zloram_of<int>(static_cast<uint64_t>(std::max(nodz, 0))); }

// The drawing and tag arrays that the data set sizes, laid out with it.
void lay_out_with_data() {
  set_value_for_inapps_as_sankoff(0);
  avgtermvals = zloram_of<double>(static_cast<uint64_t>(std::max(nodz, 0)));
  drawing_arrays.taxnum = node_ints();
  drawing_arrays.lineof = node_ints();
  drawing_arrays.doat = node_ints();
  drawing_arrays.drawat = zloram_of<int>(static_cast<uint64_t>(std::max(nt, 0)));
  drawing_arrays.branchlen = node_ints();
  drawing_arrays.tmpspace = node_ints();
  nodmsg = reinterpret_cast<char**>(zloray(nodz, 2LL * Namesize, 1));
  xpos = node_ints();
  ypos = node_ints();
  initmultvaltree();
  record_nodmsg_defaults();
}

// The data set goes: so do the arrays laid out with it (a command that runs
// without data finds them as before the first data set), the tag store and
// the node labels among them.
void forget_data_arrays() {
  avgtermvals = nullptr;
  drawing_arrays.taxnum = drawing_arrays.lineof = drawing_arrays.doat = drawing_arrays.drawat =
      drawing_arrays.branchlen = drawing_arrays.tmpspace = xpos = ypos = nullptr;
  nodmsg = default_nodmsg = nullptr;
  forget_tag_store();
}

}  // namespace

void lay_out_drawing_arrays(int entries) {
  for (int** a : {&drawing_arrays.taxnum, &drawing_arrays.lineof, &drawing_arrays.doat, &drawing_arrays.drawat,
                  &drawing_arrays.branchlen, &drawing_arrays.tmpspace})
    *a = zloram_of<int>(static_cast<uint64_t>(std::max(entries, 0)));
}

// The program's start (the window sets it again when it is built; resettime
// restarts it).
time_t progstartime = std::time(nullptr);
// Command recall of the console, on while lintrees * or the wait for parallel
// jobs reads keys.
int recall_commands = 0;
Keep<int> keep_recall_commands(int on) { return Keep<int>(recall_commands, on); }

void restart_program_clock() { timeset(&progstartime); }

long program_clock_seconds() { return lapsed(progstartime); }

void install_output() {
  // A command that pointed the node labels elsewhere gives them back.
  on_abandon.add([] {
    if (default_nodmsg) nodmsg = default_nodmsg;
  });
  on_quit.add([] { close_tags_as_svg(); });
  io_needs.cell_text = copystates;
  io_needs.optimise = optimize;
  io_needs.draw_branch_lengths = draw_branch_lengths;
  TreeStoreHooks& t = tree_store_hooks;
  t.draw = [](const int* tree, int node) { drawtree(tree, node); };
  t.number_node_labels = number_node_labels;
  t.drop_node_label = drop_node_label;
  t.draw_labelled = draw_labelled;
  t.program_start = [] { return progstartime; };
  // The up pass of continuous characters fills the branch-length report's bounds.
  optim_hooks.branch_bounds = [] {
    return calcmaxincrdecr && maxblenincr && maxblendecr ? BranchBounds{maxblenincr, maxblendecr} : BranchBounds{};
  };
  on_data_laid_out.add(lay_out_with_data);
  on_data_read.add([] { defined_ref = 0; });
  on_data_erased.add(forget_data_arrays);
  data_needs.tag_text_size = [] { return maxtxtsz; };
  data_needs.set_reference_defined = [](bool on) { defined_ref = on ? 1 : 0; };
  data_needs.inapplicables_as_sankoff = set_value_for_inapps_as_sankoff;
}
