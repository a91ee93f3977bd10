// How much the score of a tree worsens when one of its branches is
// collapsed, per internal node, and the suboptimal value chosen from those
// costs so that a requested proportion of the groups stays standing.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "trees/trees.h"

uint32_t node_cell(int v, int c) {
  if (celldim == 1) return matrix1[v][c];
  if (celldim == 2) return matrix[v][c];
  return matrix4[v][c];
}

int cheapest_change(const CharCode& cc, uint32_t from, uint32_t to) {
  int best = 32700;
  if (!cc.costs) return best;
  for (int p = 0; p < maxstate && p < 32; ++p) {
    if (!(from >> p & 1)) continue;
    for (int q = 0; q < maxstate && q < 32; ++q)
      if (q != p && (to >> q & 1)) best = std::min(best, cc.costs[p][q]);
  }
  return best;
}

int shifts_until_meeting(uint32_t a, uint32_t b) {
  int best = INT_MAX;
  for (int p = 0; p < 32; ++p) {
    if (!(a >> p & 1)) continue;
    for (int q = 0; q < 32; ++q)
      if (b >> q & 1) best = std::min(best, std::abs(p - q));
  }
  return best == INT_MAX ? 0 : best;
}

namespace {

// The weighted fit of a character with its steps raised by extra, less its
// weighted fit as it stands; the record is left as it was.
double fit_rise(CharCode& cc, int extra) {
  Keep<double> fit(cc.charfit);
  const double now = charfit_value(&cc);
  Keep<int32_t> steps(cc.cursteps, cc.cursteps + extra);
  return charfit_value(&cc) - now;
}

// The same for a continuous character, whose steps are in units.
double continuous_fit_rise(CharCode& cc, double extra) {
  Keep<double> fit(cc.charfit);
  const double now = charfit_value(&cc);
  Keep<double> steps(cc.auxsteps, cc.auxsteps + extra);
  return charfit_value(&cc) - now;
}

bool is_landmark_character(int c) {
  return (charcodes[c].datatype & 16) || output_kind(CharKind::landmarks).unit_of(c) >= 0;
}

// The rise of the score for character c when the branch between n and its
// parent p is collapsed (additive characters under implied weighting are
// left to the whole-tree step).
double character_cost(int c, int n, int p) {
  CharCode& cc = charcodes[c];
  const uint32_t below = node_cell(n, c), above = node_cell(p, c);
  if (cc.continuous) {
    const long long lo_n = below & 0xFFFF, hi_n = below >> 16, lo_p = above & 0xFFFF, hi_p = above >> 16;
    const long long gap = std::max({0LL, lo_n - hi_p, lo_p - hi_n});
    if (!dopiwe) return cc.weight * static_cast<double>(gap) / 1000;
    return continuous_fit_rise(cc, static_cast<double>(gap) / 1000);
  }
  if (below & above) return 0;
  if (cc.sankoff) {
    const int m = cheapest_change(cc, above, below);
    return dopiwe ? fit_rise(cc, m) : static_cast<double>(m) * cc.weight;
  }
  if (cc.additive) return dopiwe ? 0 : static_cast<double>(shifts_until_meeting(below, above)) * cc.weight;
  return dopiwe ? fit_rise(cc, 1) : cc.weight;
}

// Every internal node has at most two children.
bool dichotomous(const int* tree) {
  std::vector<int> children(static_cast<size_t>(nodz), 0);
  for (int v = 0; v < tree[nt]; ++v)
    if (v != nt && tree[v] >= nt && ++children[static_cast<size_t>(tree[v])] > 2) return false;
  return true;
}

}  // namespace

void save_min_collapsing_costs(int number, double* costs) {
  const Keep<unsigned char> extended = keep_xdopiwe_stat(0);
  if (number < 0 || number >= trees_in_mem) errmsg("Tree-buffer has", trees_in_mem, "trees");
  int* tree = mem_tree[number];
  {
    const Keep<int> linksteps = keep_must_allocate_linksteps(1);
    optmem();
    output_kind(CharKind::links).not_optimised();
    downpass(tree);
    uppass(tree);
  }
  const int count = tree[nt];
  bool additive_left = false;
  for (int n = nt + 1; n < count; ++n) {
    const int p = tree[n];
    if (p == 0) {
      costs[n] = -1;
      continue;
    }
    double cost = output_kind(CharKind::links).units() ? output_kind(CharKind::links).collapsing_cost(n, tree) : 0;
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      if (!cc.active || output_kind(CharKind::links).unit_of(c) >= 0 || is_landmark_character(c)) continue;
      if (dopiwe && cc.additive && !cc.sankoff && !cc.continuous) {
        additive_left = true;
        continue;
      }
      cost += character_cost(c, n, p);
    }
    if (actlandnc) cost += output_kind(CharKind::landmarks).collapsing_cost(n, tree);
    costs[n] = cost;
  }
  if (additive_left) {
    if (!dichotomous(tree)) {
      wipetag(&opttag);
      errmsg(
          "Sorry, to autocalculate value of suboptimal under piwe with additive\ncharacters, trees must be binary "
          "(use \"randtree *\" to dichotomize)\n");
    }
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      if (!cc.active || !cc.additive || cc.sankoff || cc.continuous || output_kind(CharKind::links).unit_of(c) >= 0 ||
          is_landmark_character(c))
        continue;
      piwe_additive_cost_of_loosing_branch(c, tree, costs);
    }
  }
  wipetag(&opttag);
}

double quick_auto_suboptimal(int* node) {
  const int number = gtnu();
  if (number < 0) errmsg("Must give", "tree", "number");
  if (number >= trees_in_mem) errmsg("Tree", "number", number, "?");
  double proportion = -1;
  if (peep() == '/') {
    gtnb();
    proportion = gtdouble_signed();
    if (proportion >= 1 || proportion < 0)
      myerr("Proportion %g of groups to leave standing must be 0 <= P < 1", proportion);
  }
  const int* tree = mem_tree[number];
  const int groups = tree[nt] - nt - 1;
  wipetag(&schtag);
  wipetag(&opttag);
  // Not from the arena: the optimisation memory is laid out above the costs
  // and released again, and a lock level gives back all that lies above the
  // level below it.
  std::vector<double> costs(static_cast<size_t>(nodz), -1);
  save_min_collapsing_costs(number, costs.data());
  time_commands();
  *node = -1;
  if (groups <= 0) return 0;
  std::vector<int> order(static_cast<size_t>(groups));
  mysorter(costs.data() + nt + 1, order.data(), groups);
  int at = groups - 1;
  if (proportion >= 0) at = std::max(groups - static_cast<int>(std::floor(proportion * groups)) - 1, 0);
  *node = nt + 1 + order[static_cast<size_t>(at)];
  return costs[static_cast<size_t>(*node)];
}
