// State codes of characters split into binary variables for packing:
// additive characters and character-state trees.
#include <algorithm>
#include <array>

#include "core/core.h"
#include "data/data.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"

int con_cha[32];

void recode_cstree(CharCode* rec) {
  const uint32_t observed = static_cast<uint32_t>(rec->states);
  if (!observed) return;
  const int lo = __builtin_ctz(observed), hi = 31 - __builtin_clz(observed);
  for (int s = 0; s <= hi - lo; ++s) con_cha[s] = 0;
  for (int s = lo; s <= hi; ++s) con_cha[s] = 0;
  // Breadth-first from the lowest observed state along the changes of cost
  // 1; each state reached gets a new edge added to the edges of its path.
  std::array<bool, 32> reached{};
  std::array<int, 32> queue{};
  int queued = 0;
  reached[lo] = true;
  queue[queued++] = lo;
  uint32_t edge = 1;
  for (int at = 0; at < queued; ++at) {
    const int from = queue[at];
    for (int j = lo + 1; j <= hi; ++j) {
      if (reached[j]) continue;
      const int cost = rec->costs ? rec->costs[from][j] : 1;
      if (cost != 1) continue;
      reached[j] = true;
      queue[queued++] = j;
      con_cha[j] = static_cast<int>(edge | static_cast<uint32_t>(con_cha[from]));
      edge <<= 1;
    }
  }
}

int fill_con_cha(uint32_t states, int character, int fields) {
  CharCode& cc = charcodes[character];
  const int k = std::min(cc.numstates, 32);
  std::fill(std::begin(con_cha), std::end(con_cha), 0);
  if (cc.sankoff) {
    if (cc.cstree) {
      recode_cstree(&cc);
      const uint32_t observed = static_cast<uint32_t>(cc.states);
      return observed ? (31 - __builtin_clz(observed)) - __builtin_ctz(observed) : 0;
    }
    for (int i = 0; i < k; ++i) con_cha[i] = static_cast<int>(1u << i);
    return 1;
  }
  if (cc.additive) {
    // The counter runs from the first observed state: each observed state
    // is coded by how far it lies above the lowest one.
    int i = 0, last = 0;
    bool started = false;
    for (int s = 0; s < k; ++s) {
      if (started) ++i;
      if (!(states >> s & 1)) continue;
      started = true;
      con_cha[s] = fields - i;
      last = i;
    }
    return last;
  }
  uint32_t code = 1;
  for (int s = 0; s < k; ++s)
    if (states >> s & 1) {
      con_cha[s] = static_cast<int>(code);
      code <<= 1;
    }
  return 1;
}
