// The expressions of the tree iterators: how far a move iteration or a user
// branch-and-bound has come, the size of the current bandb tree, and the
// last tree that bbreak swapped.
#include <span>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "macro/expression_families.h"
#include "macro/macro_state.h"
#include "search/search.h"

namespace {

double percswap(const std::string&) {
  const TreeIteration& it = tree_iteration;
  if (!macroswapping || !it.sap) return 0;
  if (it.thisisalltrees) return it.atcli * 100 / 15;
  return it.atcli * 100 / it.sap[nt];
}

double cutswap(const std::string&) { return cutswapis; }

double bbtax(const std::string&) { return macroswapping ? tree_iteration.bandbnum : nt; }

double bbfull(const std::string&) {
  return macroswapping && tree_iteration.bandbnum == tree_iteration.bandbmax ? 1 : 0;
}

constexpr ExprEntry TABLE[] = {
    {"bbfull", bbfull},
    {"bbtax", bbtax},
    {"cutswap", cutswap},
    {"percswap", percswap},
};

}  // namespace

std::span<const ExprEntry> iterator_expressions() { return TABLE; }
