// Landmark positions of the partial trees of Wagner builds: the first
// internal node of the start tree of three taxa on their Fermat point, quick
// Fermat passes over the tree built so far, and (for slower, more accurate
// builds) a full rescoring of the partial tree. The working positions that
// the estimates of each insertion read follow the positions placed here.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "trees/trees.h"

namespace {

// The internal nodes' positions become the working ones of the estimates.
void positions_to_working(LandPoint& p, int end) {
  std::copy(p.positions + ntax, p.positions + std::min(end, hinod), p.tmppositions + ntax);
}

std::vector<unsigned char> flags;

}  // namespace

void land_netnit(int a, int b, int c) {
  for (int i = 0; i < totpoints; ++i) {
    LandPoint& p = landlist[i];
    if (!p.positions) continue;
    fermatpoint = p.dims == 3 ? dofermatpoint_3d : dofermatpoint_2d;
    fermat_scale = p.maxdist;
    p.positions[ntax] = p.positions[a];
    fermatpoint(&p.positions[ntax + 1], p.positions[a], p.positions[b], p.positions[c]);
    positions_to_working(p, ntax + 2);
  }
}

void wagner_landiterpass(int* tree) {
  const int end = std::min(tree[ntax], hinod);
  for (int i = 0; i < totpoints; ++i) {
    LandPoint& p = landlist[i];
    if (!takes_part(p)) continue;
    flags.assign(static_cast<size_t>(hinod), 0);
    std::fill(flags.begin() + ntax, flags.end(), 1);
    fermatpoint = p.dims == 3 ? dofermatpoint_3d : dofermatpoint_2d;
    fermat_scale = p.maxdist;
    LandCoord* pos = p.positions;
    for (int pass = 2; pass < maxiters; ++pass) {
      bool any = false;
      for (int n = end - 1; n > ntax; --n) {
        if (!tree[n] || !flags[static_cast<size_t>(n)]) continue;
        const int parent = tree[n], l = lef[n], r = rig[n];
        const int third = parent == ntax ? (lef[ntax] < ntax ? lef[ntax] : sis[lef[ntax]]) : parent;
        const LandCoord old = pos[n];
        fermatpoint(&pos[n], pos[l], pos[r], pos[third]);
        if (land_node_settled(&pos[n], old, pos[l], pos[r], pos[third])) {
          for (int k : {parent, n, l, r}) flags[static_cast<size_t>(k)] = 1;
          any = true;
        } else {
          flags[static_cast<size_t>(n)] = 0;
        }
      }
      if (!any) break;
    }
    positions_to_working(p, end);
  }
}

void recalculate_points_for_wagner(int, int* list, int* tree) {
  binmksis(tree);
  binoptlist(tree, list);
  // Taxa not yet added count as present, each its own parent, for this scoring.
  std::vector<int> marked;
  for (int t = 1; t < ntax; ++t)
    if (!tree[t]) {
      tree[t] = t;
      marked.push_back(t);
    }
  sch_landoptimize(list, tree, 0, 0);
  for (int t : marked)
    if (tree[t] == t) tree[t] = 0;
  const int in_use = std::min(tree[ntax], hinod) - ntax;
  for (int k = in_use - 1; k >= 0; --k) {
    const int n = list[k];
    for (int i = 0; i < totpoints; ++i)
      if (landlist[i].positions) landlist[i].tmppositions[n] = landlist[i].positions[n];
  }
}
