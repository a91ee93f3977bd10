// User branch-and-bound: bandb adds the active taxa one at a time on every
// branch of the growing tree and shows each tree it forms, partial or
// complete, to a block of commands as the last tree in memory. The body
// prunes the search below the current tree (cutbranch) or stops it
// (endbranch), so that a script can write its own exact search.
#include <algorithm>

#include "core/core.h"
#include "data/data.h"
#include "macro/macro_state.h"
#include "trees/trees.h"

namespace {

// The working tree with its first and second children, the taxon sequence
// and the destination list of each tree size.
struct Enumeration {
  int* sap;
  int* first;
  int* second;
  int* sequence;
  int** dests;
  const char* body;
  int* slot;
};

// The tree count raised by one for the current tree, given back when an
// error abandons the command.
class RaisedTreeCount {
 public:
  explicit RaisedTreeCount(int slot) : slot_(slot) { take_next_tree_slot(); }
  ~RaisedTreeCount() {
    if (!kept_) truncate_tree_buffer(slot_);
  }
  RaisedTreeCount(const RaisedTreeCount&) = delete;
  RaisedTreeCount& operator=(const RaisedTreeCount&) = delete;
  void keep() { kept_ = true; }

 private:
  int slot_;
  bool kept_ = false;
};

void enumerate_level(const Enumeration& e) {
  TreeIteration& it = tree_iteration;
  int* const sap = e.sap;
  const int taxon = e.sequence[it.bandbnum];
  const int node = sap[nt];
  int* const list = e.dests[it.bandbnum];
  int listed = 0;
  list[listed++] = e.second[nt];
  for (int k = 0; k < listed; ++k)
    if (list[k] > nt) {
      list[listed++] = e.first[list[k]];
      list[listed++] = e.second[list[k]];
    }
  ++it.bandbnum;
  ++sap[nt];
  for (int k = 0; k < listed; ++k) {
    const int d = list[k];
    if (it.bandbnum == 5) ++it.atcli;
    const int p = sap[d];
    const int s = e.first[p] == d ? e.second[p] : e.first[p];
    sap[d] = sap[taxon] = node;
    sap[node] = p;
    e.first[node] = d;
    e.second[node] = taxon;
    e.first[p] = s;
    e.second[p] = node;
    std::copy(sap, sap + nodz, e.slot);
    reset_nodz(e.slot, nullptr);
    it.cut = 0;
    it.thisisalltrees = 1;
    run_tree_iteration_body(e.body);
    // A user stop (or endswap) ends the enumeration as endbranch does.
    if (iterator_run.ended) it.cut = 2;
    if (it.bandbnum < it.bandbmax) {
      if (!it.cut)
        enumerate_level(e);
      else if (it.bandbnum == 4)
        it.atcli += 5;
    }
    sap[d] = p;
    sap[taxon] = sap[node] = 0;
    e.first[p] = s;
    e.second[p] = d;
    if (it.cut == 2) break;
  }
  --it.bandbnum;
  --sap[nt];
}

}  // namespace

void bandbcom() {
  macro_command_check();
  nodaterror("running bandb");
  if (trees_in_mem >= maxtrees) errmsg("Increase maxtrees to branch-and-bound on tree", trees_in_mem);
  const int slot = trees_in_mem;
  TreeIterationScope scope(2, slot);
  char* const body = store_stop_body(StopBody::bandb);
  scope.release_from(body);
  TreeIteration& it = tree_iteration;
  auto ints = [](int n) { return static_cast<int*>(macloram(static_cast<long>(n) * 4)); };
  Enumeration e{ints(nodz), ints(nodz), ints(nodz), ints(nodz), nullptr, body, tree_memory.mem_tree[slot]};
  int taxa = 0;
  e.sequence[taxa++] = outgroup;
  for (int t = 0; t < nt; ++t)
    if (taxact[t] && t != outgroup) e.sequence[taxa++] = t;
  if (taxa < 3) errmsg("Branch-and-bound needs at least 3 active taxa (outgroup included)");
  it.bandbmax = taxa;
  e.dests = static_cast<int**>(macloram(static_cast<long>(taxa) * static_cast<long>(sizeof(int*))));
  for (int j = 3; j < taxa; ++j) e.dests[j] = ints(2 * j - 3);
  std::fill(e.sap, e.sap + nodz, 0);
  e.sap[nt] = nt + 2;
  e.first[nt] = e.sequence[0];
  e.second[nt] = nt + 1;
  e.sap[e.sequence[0]] = nt;
  e.sap[nt + 1] = nt;
  e.first[nt + 1] = e.sequence[1];
  e.second[nt + 1] = e.sequence[2];
  e.sap[e.sequence[1]] = e.sap[e.sequence[2]] = nt + 1;
  it.sap = e.sap;
  spewem("Start generating trees...");
  it.atcli = 0;
  it.bandbnum = 3;
  RaisedTreeCount raised(slot);
  // With three taxa the first tree is the only one: no tree is formed.
  if (taxa > 3) enumerate_level(e);
  // The last tree in memory becomes the bush of the taxa.
  std::fill(e.slot, e.slot + nodz, 0);
  for (int k = 0; k < taxa; ++k) e.slot[e.sequence[k]] = nt;
  e.slot[nt] = nt + 1;
  raised.keep();
  {
    const auto held = keep_user_progress(0);
    erdil();
  }
  spewem("Finished generating trees");
}

void cutbranchcom() {
  notime();
  if (tree_iteration.running == 2) tree_iteration.cut = 1;
}

void endbranchcom() {
  notime();
  if (tree_iteration.running == 2) tree_iteration.cut = 2;
}
