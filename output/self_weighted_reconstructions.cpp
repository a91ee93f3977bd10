// The optimal reconstructions of a character under self-weighted
// optimisation, each printed with its counts of transformations and drawn on
// the tree.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// The tree and character being listed, and the number of the next reconstruction.
const int* listed_tree = nullptr;
int listed_character = 0;
int reconstruction_number = 0;

// A random draw: the reconstructions are counted first; the enumeration is
// then run again and shows only the one drawn.
long long reconstructions_seen = 0, reconstruction_drawn = -1;
void count_reconstruction(double) { ++reconstructions_seen; }
void show_if_drawn(double score) {
  if (reconstructions_seen++ != reconstruction_drawn) return;
  reconstruction_number = static_cast<int>(reconstruction_drawn);
  show_this_reconst(score);
}

char symbol_of(int c, int s) {
  const int type = charcodes[c].datatype;
  if (type == 2 && s < 5) return dna_mask[s];
  if (type == 4 && s < 22) return prot_mask[s];
  return state_mask[s];
}

}  // namespace

void show_this_reconst(double score) {
  const int c = listed_character;
  const int* tree = listed_tree;
  ArenaMark scratch;
  const int slots = slmem.slots;
  uint32_t* states = scratch.take<uint32_t>(slots);
  sl_reconstruction_states(states);
  tplotmem();
  const size_t label_size = 2 * static_cast<size_t>(Namesize);
  for (int v = 0; v < slots; ++v) {
    if (v < nt && !tree[v]) continue;
    std::string text;
    copystates(c, states[v], text);
    std::snprintf(nodmsg[v], label_size, "%s", text.c_str());
  }
  std::string report = fmt("\nCharacter %i, reconstruction %i:", c, reconstruction_number);
  const int n = sl_states_of_current();
  int steps = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int count = sl_transformation_count(i, j);
      if (i == j || count < 1 || count > 100000000) continue;
      report += fmt("\n    %c -> %c: %i changes", symbol_of(c, i), symbol_of(c, j), count);
      steps += count * sl_cost_of_current(i, j);
    }
  report += fmt("\n    score: %.6f (steps: %i)", score, steps);
  myp_text(report);
  std::snprintf(treetitle, sizeof(treetitle), "    Mapping of char. %i, rec. %i", c, reconstruction_number);
  ++reconstruction_number;
  drawtree(tree, nt);
  tplotmem();
  // The drawing builds node lists of its own: the search goes on with its lists.
  sl_prepare_tree(tree);
}

int slfwt_allrecons(int treenum, int c, bool random) {
  optmem();
  isatree(treenum);
  int* tree = mem_tree[treenum];
  const int n = sl_prepare_tree(tree);
  const SlfwtWholeTree whole_tree = keep_whole_tree_run();
  const double score = sl_optimize_char(tree, c, n);
  charcodes[mycharcodes[c].character].charfit = score;
  mycharcodes[c].score = score;
  const Keep<void (*)(double)> show = keep_reconstruction_hook(show_this_reconst);
  Keep<const int*> kept_tree(listed_tree, tree);
  Keep<int> kept_char(listed_character, c);
  reconstruction_number = 0;
  if (random) {
    reconstructions_seen = 0;
    slrun.show_hook = count_reconstruction;
    sl_enumerate_again();
    if (!reconstructions_seen) return 1;
    // Two draws of the generator, so that large counts are reached too.
    const unsigned long long r =
        static_cast<unsigned long long>(std::rand()) * (static_cast<unsigned long long>(RAND_MAX) + 1) +
        static_cast<unsigned long long>(std::rand());
    reconstruction_drawn = static_cast<long long>(r % static_cast<unsigned long long>(reconstructions_seen));
    reconstructions_seen = 0;
    slrun.show_hook = show_if_drawn;
  }
  sl_enumerate_again();
  return 1;
}
