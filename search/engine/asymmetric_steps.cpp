// Step values of asymmetric step-matrix characters for the move checkers:
// with asymmetric costs a move's cost depends on where the clipped subtree
// is rooted, so the checkers read each such character's steps through
// numpist, which the TBR swappers point at the baseline of the whole tree,
// at the least values over a rerooting cluster, or at the values of one
// rerooting point.
#include <algorithm>
#include <climits>

#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

int* numpist = nullptr;

namespace {

// The step counters of the Sankoff characters into the baseline (and the
// copy kept for exact relative fit differences while those are tracked).
void copy_step_counters() {
  if (!numpistbas) return;
  const PackedCharRecord* rec = indcc + belowsan;
  for (int k = 0; k < ncsan16; ++k) numpistbas[k] = rec[k].steps;
  rec = indcc + first_sankoff32_record();
  for (int k = 0; k < ncsan32; ++k) numpistbas[ncsan16 + k] = rec[k].steps;
  if (track_asym_indcosts && presplitsteps) std::copy(numpistbas, numpistbas + ncsan16 + ncsan32, presplitsteps);
}

// The implied-weights fit of x steps of a Sankoff character (none below 0).
double sankoff_fit(const PackedCharRecord& r, int x) {
  const double q = r.set_code > 0 ? r.set_code : 1;
  return step_matrix_fit(r, std::max(x, 0) / q);
}

// The clipped clade listed breadth-first from the clip, into cliclalist; its length.
int list_clade(int clip) {
  int n = 0;
  cliclalist[n++] = clip;
  for (int at = 0; at < n; ++at) {
    const int v = cliclalist[at];
    if (v > ntax) {
      cliclalist[n++] = lef[v];
      cliclalist[n++] = rig[v];
    }
  }
  return n;
}

}  // namespace

void set_sankoff_base_steps() {
  copy_step_counters();
  numpist = numpistbas;
}

void asym_cluster_cost_minima(int clip) {
  const PackedCharRecord* rec = indcc + first_sankoff32_record();
  if (!dopiwe && clip > ntax && numpistclust && lookup_indcost) {
    const int n = list_clade(clip);
    for (int k = 0; k < maxclustnum; ++k) std::fill(numpistclust[k], numpistclust[k] + num_sankoff_chars, INT_MAX);
    for (int at = 0; at < n; ++at) {
      const int a = cliclalist[at];
      int* steps = numpistclust[isinclu[a]];
      for (int i = 0; i < numasym32; ++i) {
        const int v = ncsan16 + asymlist32[i];
        lookup_indcost[a][v] -= onclip_lendiff[first_sankoff32_record() + asymlist32[i]];
        steps[v] = std::min(steps[v], lookup_indcost[a][v]);
      }
      double& least = cluster_root_change_cost[isinclu[a]];
      least = std::min(least, root_change_cost[a]);
    }
  }
  copy_step_counters();
  if (clip < ntax || !numpistclust || !lookup_indcost || !lookdn_indcost) return;
  const int n = list_clade(clip);
  for (int k = 0; k < maxclustnum; ++k) std::fill(numpistclust[k], numpistclust[k] + num_sankoff_chars, INT_MAX);
  // The clip itself is no rerooting point: the pricing of the rootings
  // leaves its row as an earlier clip left it, so it is given its own rooting.
  std::copy(lookdn_indcost[clip], lookdn_indcost[clip] + num_sankoff_chars, lookup_indcost[clip]);
  for (int at = 0; at < n; ++at) {
    const int b = cliclalist[at];
    if (dopiwe) root_change_cost[b] = 0;
    int* steps = numpistclust[isinclu[b]];
    for (int i = 0; i < numasym32; ++i) {
      const int k = asymlist32[i], v = ncsan16 + k;
      const PackedCharRecord& r = rec[k];
      const int now = lookup_indcost[b][v] - lookdn_indcost[clip][v] + r.steps;
      lookup_indcost[b][v] = now;
      steps[v] = std::min(steps[v], now);
      if (dopiwe) root_change_cost[b] += r.weight * (sankoff_fit(r, now) - sankoff_fit(r, r.steps));
    }
    double& least = cluster_root_change_cost[isinclu[b]];
    least = std::min(least, root_change_cost[b]);
  }
}
