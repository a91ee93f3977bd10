// The analysis of one sector: by the user's own commands, with the sector as
// a data set of its own one recursion level deeper, or by the built-in
// analysis, whose kind depends on the sector's size (random starts with TBR
// for small sectors, drifting for medium ones, starts, drifting and fusing
// for large ones). The best tree found is left in sectree.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/commands/commands.h"
#include "search/frame/frame.h"
#include "search/newtech/fuse.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector.h"
#include "search/newtech/sector_search.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/tree_store.h"
#include "trees/trees.h"

namespace {

// What a sector analysis changes for its own time and gives back at its end.
struct AnalysisFrame {
  const Keep<int> seed = keep_ranseed(ranseed);
  const Keep<char> reports = keep_report_status(0);
  Keep<int> hard{drift_settings.dfthard};
  int realntax_kept = realntax;
  bool whole_tree = doautowt || actlandnc;
  AnalysisFrame() {
    if (whole_tree) set_real_packed_taxa(ntax + 1);
  }
  ~AnalysisFrame() {
    if (whole_tree) set_real_packed_taxa(realntax_kept);
  }
  AnalysisFrame(const AnalysisFrame&) = delete;
  AnalysisFrame& operator=(const AnalysisFrame&) = delete;
};

// The trees of one call's fusing: free slots of the tree buffer, or new
// trees from the arena; none when memory is short (fusing is then switched
// off for the rest of the run).
// count is wide: the starts asked for may be any int, and twice that.
std::vector<int*> fuse_storage(long long count, bool buffer_allowed) {
  std::vector<int*> trees;
  if (buffer_allowed && maxtrees - trees_in_mem > count) {
    for (long long i = 0; i < count; ++i) trees.push_back(mem_tree[trees_in_mem + i]);
    return trees;
  }
  const uint64_t need = 4ull * static_cast<uint64_t>(count) * static_cast<uint64_t>(2 * ntax + 2);
  if (ram_room(need)) {
    for (long long i = 0; i < count; ++i) trees.push_back(zloram_of<int>(static_cast<uint64_t>(2 * ntax)));
    return trees;
  }
  newln();
  warnem("Not enough memory to fuse trees for sectors\nNo fusing will be done");
  newln();
  sector_settings.num_fuses_all_starts = 0;
  return trees;
}

// A tree of score t replaces the sector's best (score *best) when better, or
// equal under sstakequals; 1 when it did.
int take_if_better(const int* tree, double t, double* best) {
  if (t < *best || (t == *best && sstakequals)) {
    std::copy(tree, tree + hinod, sectree);
    *best = t;
    return 1;
  }
  return 0;
}

// Fuses the stored trees (slot 0 and the starts); the fused trees that are
// better (or equal under sstakequals) become the sector's tree.
int fuse_stored(std::vector<int*>& storage, int stored, int rounds, double* best) {
  if (storage.empty() || userstop) return 0;
  int count = stored;
  {
    Keep<int> no_reseed(sector_state.skip_seed_nit, 1);
    dofuse(&count, storage.data(), rounds, 0);
  }
  int result = 0;
  for (int i = stored; i < count; ++i)
    result |= take_if_better(storage[static_cast<size_t>(i)], schoptimize(storage[static_cast<size_t>(i)], 1), best);
  return result;
}

// The analysis by the user's instructions, one recursion level deeper.
int analysis_by_instructions() {
  if (ss_recurse_level >= ss_maxrecurse) maxrecurserr();
  store_pre_recurse_status();
  fake_cmd_loop_for_ss(user_ss_insts[ss_recurse_level]);
  if (is_tracked_sectsch && !ss_recurse_level) set_trees_in_mem(0);
  const int result = reset_pre_recurse_status();
  set_sector_buffer_size(0);
  use_user_ss_insts = 0;
  return result;
}

// Wagner tree from a new seed and TBR: its score.
double random_start() {
  wagner(anx, std::rand());
  if (userstop) return 1e10;
  return tbrswap(anx, 0, 0);
}

// Drifts the tree in anx in a borrowed slot of the tree buffer; its score.
double drift_in_free_slot() {
  const Keep<int> slots = keep_trees_in_mem(trees_in_mem + 1);
  Keep<int> iterations(drift_settings.dftiters, ssdriftcycles);
  Keep<int> treenum(current_treenum);
  Keep<int> algorithm(curalg);
  drift_settings.dfthard = 0;
  suboptimal = 0;
  std::copy(anx, anx + hinod, mem_tree[trees_in_mem - 1]);
  const int seed_before = std::rand();
  set_random_seed(seed_before);
  const double score = dftree(anx, std::rand(), -1, nullptr, 0);
  set_random_seed(seed_before);
  return score;
}

}  // namespace

void setxmulfull() {
  {
    const Keep<unsigned char> loud = keep_silent(0);
    joinem("\n\nNo space to store more trees! Increase max.trees and retry.\n\n");
  }
  stop_search_for(2);
  if (jaking) errmsg();
}

int minianal(int instructions) {
  const char report_kept = report_status;
  AnalysisFrame frame;
  const int size = frame.whole_tree ? ntax_for_sl_n_lands : ntax;
  if (instructions) {
    const int result = analysis_by_instructions();
    curalg = xcuralgtype + 3;
    return result;
  }
  const double start = schoptimize(sectree, 1);
  double best = start;
  int result = 0;
  curalg = xcuralgtype + 3;
  std::vector<int*> storage;
  char* const low_mark = lomark();
  const auto end = [&](int r) {
    loset(low_mark);
    search_settings.xreports = xreport_status_trees | xreport_status_reps | xreport_status_time | report_kept;
    minianal_score_gain = start - best;
    return r;
  };

  if (size < ssgotodrift) {
    // Small sector: random starts with TBR, then fusing.
    if (num_fuses_all_starts) {
      storage = fuse_storage(num_fuses_all_starts + 2LL * ssnumstarts + 1, true);
      if (!storage.empty()) std::copy(sectree, sectree + hinod, storage[0]);
    }
    int made = 0;
    bool all_at_start = true;
    const long long starts = 2LL * ssnumstarts;
    for (long long s = 1; s <= starts; ++s) {
      const double t = random_start();
      if (userstop) break;
      ++made;
      if (!storage.empty()) std::copy(anx, anx + hinod, storage[static_cast<size_t>(s)]);
      if (t != start) all_at_start = false;
      if (t <= best) result |= take_if_better(anx, t, &best);
      if (userstop) break;
      if (s == ssnumstarts && all_at_start) break;
    }
    if (num_fuses_all_starts) result |= fuse_stored(storage, made + 1, num_fuses_all_starts, &best);
    return end(result);
  }

  if (ssgotocomb && size >= ssgotocomb) {
    // Large sector: starts, each drifted, then fusing.
    const int rounds = num_fuses_all_starts ? num_fuses_all_starts : 3;
    storage = fuse_storage(rounds + static_cast<long long>(sscombstarts) + 2, false);
    if (!storage.empty()) std::copy(sectree, sectree + hinod, storage[0]);
    int made = 0;
    for (long long s = 1; s <= sscombstarts; ++s) {
      random_start();
      if (userstop) return end(result);
      if (trees_in_mem >= realmaxtrees) {
        setxmulfull();
        return end(0);
      }
      const double t = drift_in_free_slot();
      ++made;
      if (!storage.empty()) std::copy(anx, anx + hinod, storage[static_cast<size_t>(s)]);
      result |= take_if_better(anx, t, &best);
      if (userstop) return end(result);
    }
    result |= fuse_stored(storage, made + 1, rounds, &best);
    return end(result);
  }

  // Medium sector: the sector's tree drifted.
  if (trees_in_mem >= realmaxtrees) {
    setxmulfull();
    return end(0);
  }
  {
    Keep<double> tolerance(suboptimal);
    std::copy(sectree, sectree + hinod, anx);
    const double d = drift_in_free_slot();
    curalg = xcuralgtype + 3;
    result = take_if_better(anx, d, &best);
  }
  return end(result);
}
