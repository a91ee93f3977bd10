// The length of a tree for a landmark point: the grid passes give every
// internal node a starting position, nested windows refine it, and
// iterative passes move each node to the Fermat point of its neighbours
// until none moves; the score of a landmark character is the weighted sum
// over its points (or their fits under implied weighting).
#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "trees/trees.h"

// Finds positions for the internal nodes that make a point's length on a tree short, and turns the
// lengths into character scores. optlandconfig calls landoptimize for each point of a character;
// that fills the internal slots of the record's positions from grid passes, lets landiterpass
// improve them, and sumpointscore adds up the branches. Steps, scale and the Fermat routine are
// shared variables that landoptimize sets for its point before any pass runs. The child arrays lef
// and sis have to describe the same tree as the ancestor array passed in.
int iterate_landmarks = 1;
int maxiters = 100000;
int showing_multi_points = 0;
int land_setinddiv = 0;
LandPoint* curland = nullptr;

namespace {

// Every internal node slot at one position (missing when there is none).
void all_internal_at(LandPoint* p, const LandCoord* where) {
  for (int n = nt; n < nodz; ++n) {
    if (where)
      p->positions[n] = *where;
    else
      p->positions[n].x = LAND_MISSING;
  }
}

// The weighting factor of a point's length.
double weighting_factor(const LandPoint* p) {
  // Under implied weighting the length must stay unscaled, because optlandconfig turns it into a
  // fit and applies the weights there. Otherwise a factor of 0.1, a character weight of 2 and a
  // user weight of 3 give 0.6.
  if (showing_multi_points) return p->factor;
  if (dopiwe || avoid_all_wt_factors) return 1;
  double b = p->factor * charcodes[p->character].weight;
  const double user = landuserwts ? landuserwts[landstartpoint[p->config] + p->landmark] : -1;
  if (user >= 0) b *= user;
  return b;
}

// The grid passes with randomly stretched steps, n times; the best
// positions and steps are kept (the plain grid's when none scores at all).
void shaken_grids(const int* tree, LandPoint* p, int n, void (*down)(const int*, LandPoint*)) {
  const double sx = xshif, sy = yshif, sz = zshif;
  double best = LAND_UNREACHABLE, bx = sx, by = sy, bz = sz;
  bool saved = false;
  for (int i = 0; i < n; ++i) {
    const int r1 = landrand(), r2 = landrand(), r3 = landrand();
    // A remainder of 45 stretches a step of 2 to 2.2. Steps are only spread from the lower corner,
    // so the nodes shift relative to the taxa and the passes can find other starting points.
    xshif = (r1 % 100) * sx / 450 + sx;
    yshif = (r2 % 100) * sy / 450 + sy;
    zshif = (r3 % 100) * sz / 450 + sz;
    // The passes read distances from the table, which must match the new steps.
    retriangulate(p);
    down(tree, p);
    sankup(tree, p);
    port_points(tree, p);
    const double length = iterate_landmarks ? landiterpass(tree, p) : sumpointscore(tree, p);
    // On a tie the earlier grid is kept.
    if (length < best) {
      best = length;
      store_best_points(p);
      bx = xshif, by = yshif, bz = zshif;
      saved = true;
    }
  }
  if (saved) {
    restore_best_points(p);
  } else {
    xshif = sx, yshif = sy, zshif = sz;
    retriangulate(p);
    down(tree, p);
    sankup(tree, p);
    port_points(tree, p);
  }
  // The table holds the plain grid's distances again for later scorings.
  xshif = sx, yshif = sy, zshif = sz;
  // landoptimize reuses the table on the next tree without refilling it unless memory is short, so
  // it must not keep stretched distances. The steps of the best grid are then put back, because
  // the nested windows start from them.
  retriangulate(p);
  if (saved) xshif = bx, yshif = by, zshif = bz;
}

}  // namespace

double land_step(const LandPoint* p, const LandCoord& a, const LandCoord& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = p->dims == 3 ? a.z - b.z : 0;
  return std::pow(dx * dx + dy * dy + dz * dz, 0.5);
}

// Sums each branch from its lower node to its parent. The root has no position of its own: its two
// children are joined by one direct step. Branches with a missing end add nothing, and parent 0
// marks a node that is not in the tree.
double sumpointscore(const int* tree, LandPoint* p) {
  const LandCoord* pos = p->positions;
  const int c1 = lef[nt], c2 = c1 >= 0 ? sis[c1] : -1;
  double total = 0;
  for (int i = nodz - 1; i >= 0; --i) {
    if (i == nt || land_missing(pos[i])) continue;
    const int parent = tree[i];
    if (i < nt) {
      if (parent == nt || parent == 0) continue;
    } else if (parent == 0) {
      continue;
    } else if (parent == nt) {
      if (c1 < 0 || c2 < 0) continue;
      // With two internal children of the root, such as 12 and 15, the joining step would be met
      // twice; it is counted only at c1. If one is a taxon, the taxon was skipped above and the
      // internal one counts it.
      if (c1 >= nt && c2 >= nt && i != c1) continue;
      if (!land_missing(pos[c1]) && !land_missing(pos[c2])) total += land_step(p, pos[c1], pos[c2]);
      continue;
    }
    if (parent < 0 || parent >= nodz || land_missing(pos[parent])) continue;
    total += land_step(p, pos[i], pos[parent]);
  }
  return total;
}

double landiterpass(const int* tree, LandPoint* p) {
  gloxmin = p->xmin, gloxmax = p->xmax, gloymin = p->ymin, gloymax = p->ymax, glozmin = p->zmin, glozmax = p->zmax;
  LandCoord* pos = p->positions;
  const int count = listed_land_nodes();
  auto* flagged = static_cast<unsigned char*>(loram(static_cast<uint64_t>(nodz)));
  std::fill(flagged, flagged + nodz, 1);
  const int c1 = lef[nt], c2 = c1 >= 0 ? sis[c1] : -1;
  // Bounds the work if positions keep shifting: at most maxiters - 1 passes are made.
  for (int passes = 1; passes < maxiters; ++passes) {
    bool changed = false;
    // Reads the list backwards, so that descendants move before the nodes above them, and leaves
    // out entry 0, the root.
    for (int at = count - 1; at >= 1; --at) {
      const int n = nodlist[at], parent = tree[n];
      if (!parent || !flagged[n]) continue;
      const LandCoord old = pos[n];
      bool moved = false;
      if (nodfork[n] > 2) {
        dofermat_for_polytomies(p, n, parent, &pos[n]);
        double magnitude = land_magnitude(pos[parent]);
        for (int ch = lef[n]; ch >= 0; ch = sis[ch]) magnitude = std::max(magnitude, land_magnitude(pos[ch]));
        moved = land_node_settled(&pos[n], old, magnitude);
      } else {
        const int a = lef[n], b = sis[a];
        // A binary node has three neighbours: two children and its parent. Below the root the
        // parent has no position, so the other child of the root takes its place.
        const int c = parent == nt ? (n == c1 ? c2 : c1) : parent;
        dofermatpoint(&pos[n], pos[a], pos[b], pos[c]);
        // The result is used as true when the node has moved.
        moved = land_node_settled(&pos[n], old, pos[a], pos[b], pos[c]);
      }
      if (moved) {
        // A move changes the best place of the neighbours, so they are looked at again; a node
        // that stays put is skipped until a neighbour moves.
        flagged[parent] = flagged[n] = 1;
        for (int ch = lef[n]; ch >= 0; ch = sis[ch]) flagged[ch] = 1;
        changed = true;
      } else {
        flagged[n] = 0;
      }
    }
    if (!changed) break;
  }
  loset(flagged);
  return sumpointscore(tree, p);
}

double landoptimize(const int* tree, LandPoint* p) {
  if (p->xmin > 10000000 && p->xmax < -10000000) {
    all_internal_at(p, nullptr);
    return 0;
  }
  // All counted taxa share one position, so placing every internal node there gives length 0
  // without any pass.
  if (p->maxdist == 0) {
    for (int t = nt - 1; t >= 0; --t)
      if (taxact[t] && !land_missing(p->positions[t])) {
        const LandCoord at = p->positions[t];
        all_internal_at(p, &at);
        return 0;
      }
    all_internal_at(p, nullptr);
    return 0;
  }
  curland = p;
  const double b = weighting_factor(p);
  // The score is 0 whatever the positions, so the passes are skipped, but the nodes still get a
  // real position.
  if (b == 0) {
    for (int t = 0; t < nt; ++t)
      if (!land_missing(p->positions[t])) {
        const LandCoord at = p->positions[t];
        all_internal_at(p, &at);
        break;
      }
    return 0;
  }
  // Terminal candidates alone mean no stretched grids and no nested windows.
  const Keep<int> keep_shake(shake_grid, use_terms_only && add_termpoints ? 0 : shake_grid);
  // The shared setting is changed for this call only and restored on each way out.
  const Keep<int> keep_nest(numsankiters, use_terms_only && add_termpoints ? 0 : numsankiters);
  void (*down)(const int*, LandPoint*) = add_termpoints       ? termpoints_sankdown
                                         : skip_sankoff_cells ? skip_sankdown
                                                              : no_skip_sankdown;
  dofermatpoint = p->dims == 3 ? dofermatpoint_3d : dofermatpoint_2d;
  fermat_scale = p->maxdist;
  if (use_low_mem_opt) p->cellcosts = gtcosts;
  const double div = divcells > 0 ? divcells : 1;
  // The shared steps may still belong to another point, so they are derived afresh from the frame.
  xshif = (p->xmax - p->xmin) / div;
  yshif = (p->ymax - p->ymin) / div;
  zshif = (p->zmax - p->zmin) / div;

  double score;
  const double extent = std::max({p->xmax - p->xmin, p->ymax - p->ymin, p->dims == 3 ? p->zmax - p->zmin : 0.0});
  // For a frame under half the smallest useful step a grid gains nothing: with min_coord_shif 0.01
  // and extent 0.004 the ratio is 0.4. All nodes start at one taxon's position instead.
  if (min_coord_shif > 0 && extent / min_coord_shif < 0.5) {
    int t = 0;
    while (t < nt && (!tree[t] || land_missing(p->positions[t]))) ++t;
    if (t == nt) return 0;
    const int count = listed_land_nodes();
    for (int at = 0; at < count; ++at) p->positions[nodlist[at]] = p->positions[t];
    score = iterate_landmarks ? landiterpass(tree, p) : sumpointscore(tree, p);
    return score * b;
  }
  if (shake_grid > 0) {
    shaken_grids(tree, p, shake_grid, down);
  } else {
    // The one shared table holds the distances of the last point scored, so it is refilled for
    // this one.
    if (use_low_mem_opt) retriangulate(p);
    down(tree, p);
    sankup(tree, p);
    port_points(tree, p);
  }
  for (int i = 0; i < numsankiters; ++i) {
    // Each round narrows the window around the last positions: with a window of 2 and 5 divisions,
    // a step of 10 becomes 4, then 1.6.
    xshif *= sankiters_window / div;
    yshif *= sankiters_window / div;
    zshif *= sankiters_window / div;
    if (min_coord_shif > 0 &&
        (xshif < min_coord_shif || yshif < min_coord_shif || (p->dims == 3 && zshif < min_coord_shif)))
      break;
    nested_sankdown(tree, p);
    nested_sankup(tree, p);
    port_nested_points(tree, p);
  }
  score = iterate_landmarks ? landiterpass(tree, p) : sumpointscore(tree, p);
  return score * b;
}

// Sums a character's points in one of several ways: lengths times user weights for fixed weights,
// plain lengths for a weighting set, weighted lengths without implied weighting, or fits. Set
// membership wins over a fixed weight.
double optlandconfig(const int* tree, int character) {
  int root_children = 0;
  for (int ch = lef[nt]; ch >= 0; ch = sis[ch]) ++root_children;
  if (root_children > 2) errmsg("To optimize landmarks, trees must have a basal dichotomy");
  CharCode& cc = charcodes[character];
  cc.auxsteps = cc.charfit = 0;
  // Restarting the random sequence gives every tree the same stretched grids, so scores can be
  // compared.
  reset_landrandseed();
  if (!landlist || !goestoland || goestoland[character] < 0) return 0;
  double k = konk, g = 1;
  int mode = 0;
  if (xdopiwe_stat) {
    if (dopiwe && multik_is_on && multik_userk && multik_userk[character] >= 0) {
      k = multik_userk[character];
      g = multik_equal_factor(character);
    }
    if (xdopiwe_isinset_user && xdopiwe_isinset_user[character] >= 0)
      mode = 2;
    else if (xdopiwe_fixwt_user && xdopiwe_fixwt_user[character])
      mode = 1;
  }
  const int conf = goestoland[character];
  double sum = 0;
  for (int i = 0; i < gnumrecs[conf]; ++i) {
    LandPoint& p = landlist[landstartpoint[conf] + i];
    if (!p.positions) continue;
    if (threads_to_use) reset_landrandseed();
    const double o = landoptimize(tree, &p);
    if (land_setinddiv) p.divscore = o;
    if (mode == 1) {
      sum += o * p.userwt;
    } else if (mode == 2) {
      sum += o;
      p.score = o - p.minscore;
    } else if (!dopiwe) {
      sum += o;
      p.score = o;
    } else {
      // A tree shorter than the minimum would make the excess negative, so the minimum drops to
      // the new length. The warning waits for a gap above 0.1 percent: a minimum of 5 against a
      // length of 4 gives 0.25 and warns.
      if (o < p.minscore) {
        if (o > 0 && (p.minscore - o) / o > 0.001)
          mywarn(
              "Ch. %i, landmark %i, user min. set to %6f, but found a tree with %6f\nMinimum will be updated (this "
              "may affect previous calculations).",
              character, i, p.minscore, o);
        lower_landmark_minimum(conf, p.minscore - o);
        p.minscore = o;
      }
      const double e = o - p.minscore;
      // An excess of 3 with k = 3 gives 0.5; a point holding a quarter of the character's weight
      // then adds 0.125 when g is 1. A character of weight 0 adds nothing.
      const double fit = e / (k + e) * (cc.weight ? p.weight / cc.weight : 0) * g;
      sum += fit;
      p.score = fit;
    }
  }
  cc.auxsteps = cc.charfit = sum;
  // The request to record divscore lasts for one call and must be made again.
  land_setinddiv = 0;
  return sum;
}
