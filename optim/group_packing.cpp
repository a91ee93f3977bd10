// The search data of binary group characters: every taxon in its own
// number, the characters in 2-bit fields with uniform weights, and the rest
// of the search memory laid out as for any packing, so that the engine's
// passes, incremental updates and checkers score trees against the groups.
#include <algorithm>
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

void pack_group_characters(const uint32_t* rows, int words) {
  // Every taxon is packed, numbered as it is; the root is nt.
  gotopack = loram_of<int>(static_cast<uint64_t>(nodz) + 1);
  backfrompack = loram_of<int>(static_cast<uint64_t>(nodz) + 1);
  for (int v = 0; v <= nodz; ++v) gotopack[v] = backfrompack[v] = v;
  packing_state.ntax = packing_state.realntax = nt;
  packing_state.hinod = 2 * nt - 1;
  // Only 2-bit cells: every other group and every other kind is empty.
  step_lag = nform = 0;
  continuous_step_lag = 0;
  num_cont = true_num_cont = 0;
  num_sankoff_chars = have_asymmetric = have_unpacked = 0;
  weight_classes_in_use = 0;
  xdopiwe_numpacksets = 0;
  nc16 = nc32 = ncsan16 = ncsan32 = 0;
  nc2cells = words;
  nc4cells = nc8cells = 0;
  nc2_64 = nc4_64 = nc8_64 = 0;
  nc2 = nc4 = nc8 = type32shift = san16shift = san32shift = words;
  char_cells = unslacked_char_cells = words;
  totnc = unslacked_totnc = non_sankoff_chars = num_packed_chars = belowsan = 16 * words;
  uniform_weights = 1;
  store_individual_weights = 0;
  optim_kind(CharKind::links).forget_search_tables();
  // The rows of the taxa; spare fields of the last word stay missing.
  pembas = loram_of<PackedNodeSets>(static_cast<uint64_t>(nodz));
  std::fill(pembas, pembas + nodz, PackedNodeSets{});
  for (int t = 0; t < nt; ++t) {
    uint32_t* row = static_cast<uint32_t*>(fulloram(4 * static_cast<uint64_t>(std::max(words, 1))));
    std::copy(rows + static_cast<size_t>(t) * words, rows + static_cast<size_t>(t + 1) * words, row);
    pembas[t].row[ROW_DOWN] = row;
  }
  // Each group character needs at least one step, and counts one step of
  // its own as its offset.
  indcc = loram_of<PackedCharRecord>(static_cast<uint64_t>(std::max(totnc, 1)));
  std::fill(indcc, indcc + std::max(totnc, 1), PackedCharRecord{});
  for (int k = 0; k < totnc; ++k) indcc[k].base_steps = indcc[k].internal_steps = 1;
  tbrbufsteps = zloram_of<int>(static_cast<uint64_t>(std::max(totnc, 1)));
  conttbrbufsteps = nullptr;
  globwts = zloram_of<int>(static_cast<uint64_t>(std::max(char_cells, 1)));
  costmat = nullptr;
  {
    // The user's constraints, sector slack and intersection clusters have no
    // part in these data.
    auto no_constraints = keep_enforce_constraints(0);
    Keep<int> no_slack(packing_settings.mem_slack_for_sectors, 0);
    Keep<int> no_ands(packing_settings.user_wants_ands, 0);
    final_search_mem();
  }
  Keep<int> plain_bits(use_alt_bit_searches, 0);
  optim_hooks.set_score_checkers();
}
