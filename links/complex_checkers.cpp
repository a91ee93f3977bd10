// The move checkers of the complexes: the cost of joining a clipped subtree
// to a destination branch, complex by complex, added to the running sum (or
// fit) of the other characters until it passes the bound; and, under
// implied weighting, the complexes' steps kept in step with clips and
// re-insertions, and their exact share of the score of a move.
#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "core/core.h"
#include "links/complex_search.h"
#include "links/links.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

long long nuc_connection(const NucleusRecord& x, const uint32_t* cs, const int32_t* cc, const uint32_t* ds,
                         const int32_t* dd) {
  if (nuc_meet(cs, ds, x.set_width)) return 0;
  const int states = x.combinations;
  long long best = nuc_impossible;
  for (int a = 0; a < states; ++a) {
    if (dd[a] >= best) continue;
    const int* row = x.costs[a];
    for (int b = 0; b < states; ++b) best = std::min(best, static_cast<long long>(dd[a]) + row[b] + cc[b]);
  }
  return best;
}

namespace {

// The clipped side of complex k at node m: its down data, or while the
// subtree is rerooted its branch data (its rerooted data when some complex
// is asymmetric).
const uint32_t* moving_set(int m, int k, int rerooted) {
  const NucSetNode& v = nuc_search.nucpem[m];
  return !rerooted ? v.down[k] : have_asym_nuclei ? v.rerooted[k] : v.branch[k];
}
const int32_t* moving_costs(int m, int k, int rerooted) {
  const NucCostNode& v = nuc_search.nucwkcostmat[m];
  return !rerooted ? v.down[k] : have_asym_nuclei ? v.rerooted[k] : v.branch[k];
}

// The cost of complex k for a move of m to the branch above d.
long long single_cost(int m, int d, int k, int rerooted) {
  return nuc_connection(xnuc[k], moving_set(m, k, rerooted), moving_costs(m, k, rerooted),
                        nuc_search.nucpem[d].branch[k], nuc_search.nucwkcostmat[d].branch[k]);
}

// The union and minima of complex k in node cluster c (null: no such cluster).
const NucClusterSets* cluster_sets(int c) {
  const NucSearchTables& t = nuc_search;
  return t.nucclusmat && c >= 0 && c < t.clusters ? t.nucclusmat + c : nullptr;
}

// The cost of complex k in a check by mode: 0 node m against node d; 1
// cluster m against node d (the cluster's union on the clipped side and d's
// branch data on the other; with asymmetric complexes d's rerooted data as
// the clipped side and the cluster as the destination); 2 cluster m (the
// clipped side) against cluster d. A cluster's union and minima stand for
// all its members, so its cost is a lower bound of each member's.
long long mode_cost(int m, int d, int mode, int k, int rerooted) {
  if (mode == 0) return single_cost(m, d, k, rerooted);
  const NucleusRecord& x = xnuc[k];
  const NucSearchTables& t = nuc_search;
  const NucClusterSets* first = cluster_sets(m);
  if (!first) return 0;
  if (mode == 2) {
    const NucClusterSets* second = cluster_sets(d);
    if (!second) return 0;
    return nuc_connection(x, first->unionset[k], first->mincost[k], second->unionset[k], second->mincost[k]);
  }
  if (have_asym_nuclei)
    return nuc_connection(x, t.nucpem[d].rerooted[k], t.nucwkcostmat[d].rerooted[k], first->unionset[k],
                          first->mincost[k]);
  return nuc_connection(x, first->unionset[k], first->mincost[k], t.nucpem[d].branch[k], t.nucwkcostmat[d].branch[k]);
}

// The cost of complex k for a move of m against the branches above x and y
// at once: the union of their sets, per state the smaller of their costs.
long long double_cost(int m, int x, int y, int k) {
  const NucleusRecord& r = xnuc[k];
  const NucSearchTables& t = nuc_search;
  const uint32_t *ms = t.nucpem[m].down[k], *xs = t.nucpem[x].branch[k], *ys = t.nucpem[y].branch[k];
  for (int w = 0; w < r.set_width; ++w)
    if (ms[w] & (xs[w] | ys[w])) return 0;
  const int32_t *mc = t.nucwkcostmat[m].down[k], *xc = t.nucwkcostmat[x].branch[k], *yc = t.nucwkcostmat[y].branch[k];
  long long best = nuc_impossible;
  for (int a = 0; a < r.combinations; ++a) {
    const long long da = std::min(xc[a], yc[a]);
    const int* row = r.costs[a];
    for (int b = 0; b < r.combinations; ++b) best = std::min(best, da + row[b] + mc[b]);
  }
  return best;
}

// The steps of complex k the checkers start from.
double steps_of(int k, int rerooted) {
  if (rerooted && xnuc[k].asymmetry && nucnumpist) return nucnumpist[k];
  return xnuc[k].current_steps;
}

}  // namespace

double score_checker_standard_inapps(int m, int d, int mode, int rerooted, double cost, double bound) {
  for (int k = 0; k < nuc_search.complexes; ++k) {
    const long long c = mode_cost(m, d, mode, k, rerooted);
    if (!c) continue;
    cost += static_cast<double>(c);
    if (cost > bound) return cost;
  }
  return cost;
}

double double_score_checker_standard_inapps(int m, int x, int y, double cost, double bound) {
  for (int k = 0; k < nuc_search.complexes; ++k) {
    const long long c = double_cost(m, x, y, k);
    if (!c) continue;
    cost += static_cast<double>(c);
    if (cost > bound) return cost;
  }
  return cost;
}

double score_checker_piwe_inapps(int m, int d, int mode, int rerooted, double fit, double bound) {
  for (int k = 0; k < nuc_search.complexes; ++k) {
    const long long c = mode_cost(m, d, mode, k, rerooted);
    if (!c) continue;
    const double s = steps_of(k, rerooted);
    fit += nuc_weighted_fit(xnuc[k], s + static_cast<double>(c)) - nuc_weighted_fit(xnuc[k], s);
    if (fit > bound) return fit;
  }
  return fit;
}

double double_score_checker_piwe_inapps(int m, int x, int y, double fit, double bound) {
  for (int k = 0; k < nuc_search.complexes; ++k) {
    const long long c = double_cost(m, x, y, k);
    if (!c) continue;
    const double s = xnuc[k].current_steps;
    fit += nuc_weighted_fit(xnuc[k], s + static_cast<double>(c)) - nuc_weighted_fit(xnuc[k], s);
    if (fit > bound) return fit;
  }
  return fit;
}

double check_full_score_piwe_inapps(int m, int d, int rerooted) {
  double fit = 0;
  for (int k = 0; k < nuc_search.complexes; ++k)
    fit += nuc_weighted_fit(xnuc[k], steps_of(k, rerooted) + static_cast<double>(single_cost(m, d, k, rerooted)));
  return fit;
}

double check_piwe_clip_inapps(int x, int s, int rerooted, double fit) {
  const NucSearchTables& t = nuc_search;
  for (int k = 0; k < t.complexes; ++k) {
    NucleusRecord& r = xnuc[k];
    const long long c = single_cost(x, s, k, 0);
    if (c) {
      const double before = r.current_steps;
      r.current_steps -= static_cast<double>(c);
      fit += nuc_weighted_fit(r, before) - nuc_weighted_fit(r, r.current_steps);
    }
    if (r.asymmetry && rerooted && t.nucnumpistbas) t.nucnumpistbas[k] = static_cast<int>(r.current_steps);
  }
  return fit;
}

void check_piwe_unclip_inapps(int x, int t, int branch_set) {
  for (int k = 0; k < nuc_search.complexes; ++k) {
    const NucSetNode& v = nuc_search.nucpem[x];
    const NucCostNode& w = nuc_search.nucwkcostmat[x];
    const long long c =
        nuc_connection(xnuc[k], branch_set ? v.branch[k] : v.down[k], branch_set ? w.branch[k] : w.down[k],
                       nuc_search.nucpem[t].branch[k], nuc_search.nucwkcostmat[t].branch[k]);
    xnuc[k].current_steps += static_cast<double>(c);
  }
}

// ---------------------------------------------------------------------------
// Extended implied weighting
// ---------------------------------------------------------------------------

namespace {

// How a complex is weighted under extended implied weighting: constant
// weight when its first member has one, else as a member of the weighting
// set of its first member, else by its own fit.
enum class Weighting { own, constant, member };
Weighting weighting_of(const NucleusRecord& x) {
  if (xdopiwe_fixwt_user && x.members && xdopiwe_fixwt_user[x.chars[0]]) return Weighting::constant;
  if (x.weighting_set >= 0 && x.weighting_set < xdopiwe_numpacksets && xdopiwe_setlist) return Weighting::member;
  return Weighting::own;
}

// The extra steps of complex x with s steps (none below its minimum).
double extra_of(const NucleusRecord& x, double s) { return std::max(0.0, s - x.mincost); }

// A complex of constant weight counts its steps above the minimum linearly,
// below it too: the checkers and the clip charge each joining step at the
// factor, and the exact score must agree with them.
double constant_extra(const NucleusRecord& x, double s) { return s - x.mincost; }

// Adds x extra steps to the running steps of weighting set j for the check
// in progress (a set whose stamp is older starts from the tree's values)
// and the change of its fit to sum; false when sum passes the bound (the
// running fit is then left as it was).
bool charge_set(int j, double x, double& sum, double bound) {
  WeightingSet& set = xdopiwe_setlist[j];
  if (set.stamp != xdopiwe_updated) {
    set.stamp = xdopiwe_updated;
    set.running_steps = set.current_steps;
    set.running_fit = set.fit;
  }
  set.running_steps += x;
  const double fit = weighting_set_fit(set, set.running_steps);
  sum += fit - set.running_fit;
  if (sum > bound) return false;
  set.running_fit = fit;
  return true;
}

// The part of complex k in a check: t steps more at s steps; false at a cut-off.
bool charge_complex(int k, long long t, double s, double& sum, double bound) {
  const NucleusRecord& x = xnuc[k];
  switch (weighting_of(x)) {
    case Weighting::constant:
      sum += static_cast<double>(t) * xdopiwe_factor;
      break;
    case Weighting::member:
      return charge_set(x.weighting_set, static_cast<double>(t), sum, bound);
    case Weighting::own:
      sum += nuc_weighted_fit(x, s + static_cast<double>(t)) - nuc_weighted_fit(x, s);
      break;
  }
  return !(sum > bound);
}

}  // namespace

double score_checker_xxxpiwexxx_inapps(int m, int d, int mode, int rerooted, double cost, double bound) {
  for (int k = 0; k < nuc_search.complexes; ++k) {
    const long long c = mode_cost(m, d, mode, k, rerooted);
    if (c && !charge_complex(k, c, steps_of(k, rerooted), cost, bound)) return cost;
  }
  return cost;
}

double double_score_checker_xxxpiwexxx_inapps(int m, int x, int y, double cost, double bound) {
  for (int k = 0; k < nuc_search.complexes; ++k) {
    const long long c = double_cost(m, x, y, k);
    if (c && !charge_complex(k, c, xnuc[k].current_steps, cost, bound)) return cost;
  }
  return cost;
}

double check_xxxpiwexxx_clip_inapps(int x, int s, int rerooted, double saving) {
  const NucSearchTables& t = nuc_search;
  for (int k = 0; k < t.complexes; ++k) {
    NucleusRecord& r = xnuc[k];
    const long long c = single_cost(x, s, k, 0);
    if (c) {
      const double before = r.current_steps, after = before - static_cast<double>(c);
      switch (weighting_of(r)) {
        case Weighting::constant:
          saving += static_cast<double>(c) * xdopiwe_factor;
          break;
        case Weighting::member:
          xdopiwe_setlist[r.weighting_set].current_steps -= static_cast<double>(c);
          break;
        case Weighting::own:
          saving += nuc_weighted_fit(r, before) - nuc_weighted_fit(r, after);
          break;
      }
      r.current_steps = after;
    }
    if (r.asymmetry && rerooted && t.nucnumpistbas) t.nucnumpistbas[k] = static_cast<int>(r.current_steps);
  }
  return saving;
}

double check_full_score_xxxpiwexxx_inapps(int m, int d, int rerooted) {
  double sum = 0;
  for (int k = 0; k < nuc_search.complexes; ++k) {
    const NucleusRecord& x = xnuc[k];
    const double b = steps_of(k, rerooted);
    const double t = static_cast<double>(single_cost(m, d, k, rerooted));
    switch (weighting_of(x)) {
      case Weighting::constant:
        sum += constant_extra(x, b + t) * xdopiwe_factor;
        break;
      case Weighting::member:
        // The set counts the joining steps and the change of the rooting.
        xdopiwe_setlist[x.weighting_set].running_steps += t + (b - x.current_steps);
        break;
      case Weighting::own:
        sum += nuc_weighted_fit(x, b + t);
        break;
    }
  }
  return sum;
}

double add_nuclei_fits(double f, int extended) {
  for (int k = 0; k < nuc_search.complexes; ++k) {
    const NucleusRecord& x = xnuc[k];
    const Weighting w = extended ? weighting_of(x) : Weighting::own;
    if (w == Weighting::constant)
      f += constant_extra(x, x.current_steps) * xdopiwe_factor;
    else if (w == Weighting::member)
      xdopiwe_setlist[x.weighting_set].current_steps += extra_of(x, x.current_steps);
    else
      f += nuc_weighted_fit(x, x.current_steps);
  }
  return f;
}

void nuc_rooting_fits(int clip) {
  const NucSearchTables& t = nuc_search;
  if (!dopiwe || !t.nucnumasym || !t.nucnumpistbas || !t.nuclookup_indcost || !root_change_cost ||
      !cluster_root_change_cost)
    return;
  for (int i = 0; i < t.nucnumasym; ++i) {
    const int k = t.nucasymlist[i];
    t.nucnumpistbas[k] = static_cast<int>(xnuc[k].current_steps);
  }
  if (clip < ntax || !t.nuc_clade_size) return;
  // The steps of every asymmetric complex with the subtree rooted above
  // each of its nodes: the steps of the tree without the attachment, less
  // the subtree's own cost, plus its cost in that rooting. The clip itself
  // keeps the subtree's own rooting.
  for (int k = 0; k < maxclustnum; ++k) std::fill_n(t.nucnumpistclust[k], t.complexes, INT_MAX);
  std::fill(cluster_root_change_cost, cluster_root_change_cost + maxclustnum, static_cast<double>(nuc_impossible));
  std::vector<std::pair<int, double>> sets;
  for (int at = -1; at < t.nuc_clade_size; ++at) {
    const int v = at < 0 ? clip : t.nuc_clade_list[at];
    int* steps = t.nuclookup_indcost[v];
    int* least = t.nucnumpistclust[isinclu[v]];
    double change = 0;
    sets.clear();
    for (int i = 0; i < t.nucnumasym; ++i) {
      const int k = t.nucasymlist[i];
      const int base = t.nucnumpistbas[k];
      steps[k] = v == clip ? base : steps[k] - t.nuclookdn_indcost[clip][k] + base;
      least[k] = std::min(least[k], steps[k]);
      const NucleusRecord& x = xnuc[k];
      switch (xdopiwe_stat ? weighting_of(x) : Weighting::own) {
        case Weighting::constant:
          change += (constant_extra(x, steps[k]) - constant_extra(x, base)) * xdopiwe_factor;
          break;
        case Weighting::member:
          sets.emplace_back(x.weighting_set, steps[k] - base);
          break;
        case Weighting::own:
          change += nuc_weighted_fit(x, steps[k]) - nuc_weighted_fit(x, base);
          break;
      }
    }
    // A weighting set changes its fit by all its complexes' changes at once.
    std::sort(sets.begin(), sets.end());
    for (size_t i = 0; i < sets.size();) {
      const int j = sets[i].first;
      double delta = 0;
      for (; i < sets.size() && sets[i].first == j; ++i) delta += sets[i].second;
      const WeightingSet& set = xdopiwe_setlist[j];
      change += weighting_set_fit(set, set.current_steps + delta) - weighting_set_fit(set, set.current_steps);
    }
    // The asymmetric step matrices have priced their part of the rooting first.
    root_change_cost[v] = have_asymmetric ? root_change_cost[v] + change : change;
    double& cluster = cluster_root_change_cost[isinclu[v]];
    cluster = std::min(cluster, root_change_cost[v]);
  }
}

void nuc_rooting_steps(int kind, int at) {
  const NucSearchTables& t = nuc_search;
  if (!dopiwe || !t.nucnumasym || !t.nucnumpistbas) return;
  nucnumpist = kind == 0 ? t.nucnumpistbas : kind == 1 ? t.nucnumpistclust[at] : t.nuclookup_indcost[at];
}
