// The Mk likelihood engine made ready for tree 0 of the tree buffer as mklik
// makes it, with random branch lengths, for tests that compare its passes
// with an oracle.
#pragma once

#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "trees/trees.h"

// Prepares the engine for tree 0, gives every branch the length
// 0.05 + (rand() % 100) / spread from rand() seeded with seed (copied into
// len, entries of nodz nodes), and returns the likelihood of the down pass.
inline double mk_ready_on_tree0(std::vector<double>& len, unsigned seed, double spread) {
  check_discrete_and_add();
  optmem_for_lik(1);
  set_state_spaces();
  mk_initlikspace();
  mk_termprobs();
  mkl.botnod = -1;
  mkl.optimize_but_only_some = 0;
  prepbintree(mem_tree[0], 0);
  set_likconstadd(mem_tree[0]);
  len.assign(static_cast<size_t>(nodz), 0.0);
  std::srand(seed);
  for (int x = 0; x < mem_tree[0][nt]; ++x)
    if (x != nt) len[static_cast<size_t>(x)] = mkl.blen[x] = 0.05 + (std::rand() % 100) / spread;
  return mk_updnprobs();
}
