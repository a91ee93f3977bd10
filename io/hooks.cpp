// How the io layer answers the folders below it: the readers of other
// programs' files that `procedure` starts, xread's forms that write the
// matrix or simulate data, and the scores of trees that the group reader's
// conditions ask for.
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "optim/optim.h"
#include "trees/trees.h"

IoNeeds io_needs;

void install_io() {
  on_data_laid_out.add([] { shrinkthenod = zloram_of<int>(static_cast<uint64_t>(nodz)); });
  on_data_erased.add([] { shrinkthenod = nullptr; });
  DataHooks& h = data_hooks;
  h.read_fasta = read_fasta_file;
  h.read_nexus = importcom;
  h.read_newick = read_newick_trees;
  data_needs.write_matrix = savedatcom;
  data_needs.simulate_characters = [](int form) {
    if (form == '<')
      jc_chars_uniform_blen_dist();
    else if (form == '>')
      only_some_jc_chars();
    else
      only_some_expo_chars();
  };
  data_needs.tag_lengths_tree = read_tag_lengths;
  data_needs.generate_on_tree = [](const int* tree, int states, int stasis) {
    jc_generate_data(tree, states, stasis, nullptr);
  };
  data_needs.keep_model_tree = [](const std::vector<int>& tree, int stasis) {
    keep_model_tree(tree);
    if (stasis < 0) write_tag_lengths(tree.data());
  };
  data_needs.score_characters = [](int t, bool first) {
    if (first) optmem();
    const Keep<int> keep_linksteps = keep_must_allocate_linksteps(1);
    packdownpass(mem_tree[t]);
  };
  data_needs.drop_scores = [](bool unwinding) {
    if (unwinding)
      wipetag_held(&opttag);
    else
      wipetag(&opttag);
  };
}
