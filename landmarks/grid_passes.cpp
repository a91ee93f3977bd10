// Starting positions of the internal nodes of a tree for one landmark point:
// a Sankoff optimisation over candidate positions (the nodes of a grid laid
// over the taxa's box and, by default, the taxa's own positions). The down
// pass finds for every node and candidate the least length of the subtree
// below; the up pass chooses one candidate per node from the root, ties
// broken by the user's letters and then at random; nested windows around the
// chosen positions refine them.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "trees/trees.h"

int numsankiters = 1;
double sankiters_window = 1.0;
int shake_grid = 0;
double min_coord_shif = 0;
unsigned landrandseed = 1;

namespace {

constexpr double FAR = 1e10;  // the cost of a candidate that cannot be reached

std::vector<LandCoord> cand;  // the candidates' positions of the point being optimised

double d_of(const LandPoint* p, const LandCoord& a, const LandCoord& b) {
  return p->dims == 3 ? land_distance(a, b) : Distanciero_2d(a.x, a.y, b.x, b.y);
}

double** costs_of(const LandPoint* p) { return p->cellcosts ? p->cellcosts : gtcosts; }

int window_side() { return landcells % 2 ? landcells - 1 : landcells; }
int window_size(const LandPoint* p) {
  const int e = window_side();
  return p->dims == 3 ? e * e * e : e * e;
}

// Narrows the list of tied candidates by each tie-break letter of the
// point's character, while more than one is left.
int apply_letters(int count, const LandPoint* p, const LandCoord* positions) {
  const int letters = usambchoice ? usambchoice[p->character] : 0;
  for (int shift = 0; shift < 24 && count > 1; shift += 8) {
    const int letter = (letters >> shift) & 0xFF;
    if (!letter) break;
    count = reset_optcellist(count, letter, p, positions);
  }
  return count;
}

// One of the first listed cells of optcelllist (fallback when none is
// listed), narrowed by the tie-break letters and drawn by the landmark
// generator.
int draw_listed_cell(int listed, int fallback, const LandPoint* p, const LandCoord* positions) {
  if (!listed) optcelllist[listed++] = fallback;
  listed = apply_letters(listed, p, positions);
  return optcelllist[landrand() % listed];
}

// The root's cell: one of the n cells of exactly the least cost in row
// (listed from the last cell down).
int least_cost_cell(const double* row, int n, const LandPoint* p, const LandCoord* positions) {
  double least = FAR;
  int listed = 0;
  for (int c = n - 1; c >= 0; --c) {
    if (row[c] < least) {
      least = row[c];
      listed = 0;
    }
    if (row[c] == least) optcelllist[listed++] = c;
  }
  return draw_listed_cell(listed, 0, p, positions);
}

// A node's cell: one of the n cells whose cost lies within 1e-14 of the
// least (listed from the last cell down; fallback when none does).
int near_least_cell(const double* costs, int n, double least, int fallback, const LandPoint* p,
                    const LandCoord* positions) {
  int listed = 0;
  for (int c = n - 1; c >= 0; --c)
    if (costs[c] - least < 1e-14) optcelllist[listed++] = c;
  return draw_listed_cell(listed, fallback, p, positions);
}

void take_candidates(const LandPoint* p) {
  const int s = p->ncells + add_termpoints * nt;
  cand.resize(static_cast<size_t>(std::max(s, 1)));
  for (int c = 0; c < s; ++c) cand[static_cast<size_t>(c)] = candidate_position(p, c);
}

}  // namespace

int landrand() {
  landrandseed = landrandseed * 1103515245u + 12345u;
  return static_cast<int>((landrandseed / 65536u) % 32768u);
}

void reset_landrandseed() {
  landrandseed = base_landrandseed ? static_cast<unsigned>(base_landrandseed) : static_cast<unsigned>(time(nullptr));
}

int listed_land_nodes() {
  int n = 1;
  for (int at = 0; at < n; ++at)
    for (int ch = lef[nodlist[at]]; ch >= 0; ch = sis[ch])
      if (ch >= nt) ++n;
  return n;
}

int reset_optcellist(int count, int letter, const LandPoint* p, const LandCoord* positions) {
  double LandCoord::*axis = nullptr;
  switch (letter) {
    case 'X':
    case 'x':
      axis = &LandCoord::x;
      break;
    case 'Y':
    case 'y':
      axis = &LandCoord::y;
      break;
    case 'Z':
    case 'z':
      if (p->dims == 2) return count;
      axis = &LandCoord::z;
      break;
    default:
      return count;
  }
  const bool largest = letter >= 'A' && letter <= 'Z';
  double best = largest ? -1000001 : 1e10;
  for (int i = 0; i < count; ++i) {
    const double v = positions[optcelllist[i]].*axis;
    if (largest ? v > best : v < best) best = v;
  }
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (positions[optcelllist[i]].*axis == best) trsfcelllist[kept++] = optcelllist[i];
  std::copy(trsfcelllist, trsfcelllist + kept, optcelllist);
  return kept ? kept : count;
}

void termpoints_sankdown(const int*, LandPoint* p) {
  const int s = p->ncells + add_termpoints * nt, count = listed_land_nodes();
  double** cc = costs_of(p);
  take_candidates(p);
  for (int at = count - 1; at >= 0; --at) {
    const int n = nodlist[at];
    double* row = gsank[n - nt];
    for (int c = s - 1; c >= 0; --c) {
      if (c >= p->ncells && land_missing(p->positions[c - p->ncells])) {
        row[c] = FAR;
        continue;
      }
      double cost = 0;
      for (int ch = lef[n]; ch >= 0; ch = sis[ch]) {
        if (ch < nt) {
          if (!land_missing(p->positions[ch])) cost += cc[c][p->ncells + ch];
          continue;
        }
        const double* below = gsank[ch - nt];
        double best = FAR;
        for (int k = 0; k < s; ++k)
          if (cc[c][k] >= 0) best = std::min(best, below[k] + cc[c][k]);
        cost += best;
      }
      row[c] = cost;
    }
    const double least = *std::min_element(row, row + s);
    for (int c = 0; c < s; ++c) row[c] -= std::min(least, FAR);
  }
}

void no_skip_sankdown(const int*, LandPoint* p) {
  const int s = p->ncells, count = listed_land_nodes();
  double** cc = costs_of(p);
  take_candidates(p);
  for (int at = count - 1; at >= 0; --at) {
    const int n = nodlist[at];
    double* row = gsank[n - nt];
    for (int c = s - 1; c >= 0; --c) {
      double cost = 0;
      for (int ch = lef[n]; ch >= 0; ch = sis[ch]) {
        if (ch < nt) {
          if (!land_missing(p->positions[ch])) cost += d_of(p, cand[static_cast<size_t>(c)], p->positions[ch]);
          continue;
        }
        const double* below = gsank[ch - nt];
        double best = FAR;
        for (int k = 0; k < s; ++k) best = std::min(best, below[k] + cc[c][k]);
        cost += best;
      }
      row[c] = cost;
    }
    const double least = *std::min_element(row, row + s);
    for (int c = 0; c < s; ++c) row[c] -= least;
  }
}

void set_clademaxs(LandPoint* p, const int* tree) {
  const int l = landcells;
  auto index = [](double v, double lo, double step) {
    // Positions outside the frame (a shrunk one) keep to the byte's range.
    const double at = step > 0 ? std::clamp((v - lo) / step, 0.0, 254.0) : 0;
    return static_cast<unsigned char>(at);
  };
  for (int i = 0; i < nt; ++i) {
    if (!tree[i]) continue;
    CellBox& b = clademaxs[i];
    const LandCoord& q = p->positions[i];
    if (land_missing(q)) {
      b = CellBox{0, 255, 0, 255, 0, 255, 2000000000, 0};
      continue;
    }
    const unsigned char a = index(q.x, p->xmin, xshif), bb = index(q.y, p->ymin, yshif),
                        g = p->dims == 3 ? index(q.z, p->zmin, zshif) : 0;
    auto around = [](unsigned char v, unsigned char& hi, unsigned char& lo) {
      hi = static_cast<unsigned char>(v + 1);
      lo = v ? static_cast<unsigned char>(v - 1) : 0;
    };
    around(a, b.xhi, b.xlo);
    around(bb, b.yhi, b.ylo);
    around(g, b.zhi, b.zlo);
    if (p->dims == 3) {
      b.end = b.zhi < l ? (b.zhi + 1) * l * l : l * l * l;
      b.first = b.zlo ? (b.zlo - 1) * l * l : 0;
    } else {
      b.end = b.yhi < l ? (b.yhi + 1) * l : l * l;
      b.first = b.ylo ? (b.ylo - 1) * l : 0;
    }
  }
}

void skip_sankdown(const int* tree, LandPoint* p) {
  const int s = p->ncells, count = listed_land_nodes(), l = landcells;
  double** cc = costs_of(p);
  take_candidates(p);
  set_clademaxs(p, tree);
  for (int at = count - 1; at >= 0; --at) {
    const int n = nodlist[at];
    CellBox box{0, 255, 0, 255, 0, 255, 2000000000, 0};
    for (int ch = lef[n]; ch >= 0; ch = sis[ch]) {
      const CellBox& b = clademaxs[ch];
      box.xhi = std::max(box.xhi, b.xhi), box.yhi = std::max(box.yhi, b.yhi), box.zhi = std::max(box.zhi, b.zhi);
      box.xlo = std::min(box.xlo, b.xlo), box.ylo = std::min(box.ylo, b.ylo), box.zlo = std::min(box.zlo, b.zlo);
      box.first = std::min(box.first, b.first), box.end = std::max(box.end, b.end);
    }
    double* row = gsank[n - nt];
    if (box.first > box.end) {  // no taxon below has the point
      clademaxs[n] = CellBox{0, 255, 0, 255, 0, 255, 2000000000, 0};
      std::fill(row, row + s, 0.0);
      continue;
    }
    box.end = std::min(box.end, s);
    clademaxs[n] = box;
    std::fill(row, row + s, FAR);
    double least = FAR;
    for (int c = box.end - 1; c >= box.first; --c) {
      const int i = c % l, j = (c % (l * l)) / l, k = c / (l * l);
      if (i < box.xlo || i > box.xhi || j < box.ylo || j > box.yhi || k < box.zlo || k > box.zhi) continue;
      double cost = 0;
      for (int ch = lef[n]; ch >= 0; ch = sis[ch]) {
        if (ch < nt) {
          if (!land_missing(p->positions[ch])) cost += d_of(p, cand[static_cast<size_t>(c)], p->positions[ch]);
          continue;
        }
        const double* below = gsank[ch - nt];
        double best = FAR;
        for (int k2 = box.first; k2 < box.end; ++k2) best = std::min(best, below[k2] + cc[c][k2]);
        cost += best;
      }
      row[c] = cost;
      least = std::min(least, cost);
    }
    for (int c = box.first; c < box.end; ++c) row[c] -= least;
  }
}

void sankup(const int* tree, LandPoint* p) {
  const int s = p->ncells + add_termpoints * nt, count = listed_land_nodes();
  double** cc = costs_of(p);
  take_candidates(p);
  const LandCoord* positions = cand.data();
  // The root: the candidates of exactly the least cost.
  {
    const double* row = gsank[0];
    optisinanc[nt] = least_cost_cell(row, s, p, positions);
  }
  for (int at = 1; at < count; ++at) {
    const int n = nodlist[at], from = optisinanc[tree[n]];
    const double* row = gsank[n - nt];
    double least = FAR;
    for (int c = 0; c < s; ++c) {
      const double step = cc[from][c];
      endcellcosts[c] = add_termpoints && step < 0 ? FAR : step + row[c];
      if (endcellcosts[c] < least) least = endcellcosts[c];
    }
    optisinanc[n] = near_least_cell(endcellcosts, s, least, from, p, positions);
  }
}

void set_rootlandmark(LandPoint* p) {
  const int c1 = lef[nt];
  if (c1 < 0) return;
  const int c2 = sis[c1];
  int chosen = c1;
  if (c1 >= nt && c2 >= 0 && c2 < c1) chosen = c2;
  if (chosen < nt && land_missing(p->positions[chosen]) && c2 >= 0) chosen = std::max(c1, c2);
  p->positions[nt] = p->positions[chosen];
}

void port_points(const int*, LandPoint* p) {
  const int count = listed_land_nodes();
  take_candidates(p);
  for (int at = 0; at < count; ++at) {
    const int n = nodlist[at];
    p->positions[n] = cand[static_cast<size_t>(optisinanc[n])];
  }
  set_rootlandmark(p);
}

void nested_sankdown(const int*, LandPoint* p) {
  const int e = window_side(), w = window_size(p), count = listed_land_nodes();
  for (int at = 0; at < count; ++at) {
    const int n = nodlist[at];
    const LandCoord o = p->positions[n];
    LandCoord* grid = ltmpgrid[n - nt];
    for (int c = 0; c < w; ++c) {
      const int a = c % e, b = (c / e) % e, g = c / (e * e);
      grid[c] = {o.x - e * xshif * 0.5 + a * xshif, o.y - e * yshif * 0.5 + b * yshif,
                 p->dims == 3 ? o.z - e * zshif * 0.5 + g * zshif : o.z};
    }
  }
  for (int at = count - 1; at >= 0; --at) {
    const int n = nodlist[at];
    const LandCoord* grid = ltmpgrid[n - nt];
    double* row = ltmpsank[n - nt];
    for (int c = w - 1; c >= 0; --c) {
      double cost = 0;
      for (int ch = lef[n]; ch >= 0; ch = sis[ch]) {
        if (ch < nt) {
          if (!land_missing(p->positions[ch])) cost += d_of(p, grid[c], p->positions[ch]);
          continue;
        }
        const LandCoord* below_grid = ltmpgrid[ch - nt];
        const double* below = ltmpsank[ch - nt];
        double best = FAR;
        for (int k = 0; k < w; ++k) {
          const double dx = grid[c].x - below_grid[k].x, dy = grid[c].y - below_grid[k].y,
                       dz = p->dims == 3 ? grid[c].z - below_grid[k].z : 0;
          const double squared = dx * dx + dy * dy + dz * dz;
          if (squared > best * best) continue;
          best = std::min(best, std::sqrt(squared) + below[k]);
        }
        cost += best;
      }
      row[c] = cost;
    }
    const double least = *std::min_element(row, row + w);
    for (int c = 0; c < w; ++c) row[c] -= least;
  }
}

void nested_sankup(const int* tree, LandPoint* p) {
  const int w = window_size(p), count = listed_land_nodes();
  {
    const double* row = ltmpsank[0];
    optisinanc[nt] = least_cost_cell(row, w, p, ltmpgrid[0]);
  }
  for (int at = 1; at < count; ++at) {
    const int n = nodlist[at];
    const LandCoord from = ltmpgrid[tree[n] - nt][optisinanc[tree[n]]];
    const LandCoord* grid = ltmpgrid[n - nt];
    const double* row = ltmpsank[n - nt];
    double least = FAR;
    for (int c = 0; c < w; ++c) {
      endcellcosts[c] = d_of(p, from, grid[c]) + row[c];
      least = std::min(least, endcellcosts[c]);
    }
    optisinanc[n] = near_least_cell(endcellcosts, w, least, 0, p, grid);
  }
}

void port_nested_points(const int*, LandPoint* p) {
  const int count = listed_land_nodes();
  for (int at = 0; at < count; ++at) {
    const int n = nodlist[at];
    p->positions[n] = ltmpgrid[n - nt][optisinanc[n]];
  }
  set_rootlandmark(p);
}

void store_best_points(LandPoint* p) { std::copy(p->positions + nt, p->positions + nodz, bestartpoints + nt); }
void restore_best_points(LandPoint* p) { std::copy(bestartpoints + nt, bestartpoints + nodz, p->positions + nt); }

void nopolyinroot() {
  if (nodfork[nt] > 2) errmsg("To optimize landmarks, trees must have a basal dichotomy");
}

double indprec(double extent) { return extent * std::pow(sankiters_window / landcells, numsankiters) / landcells; }
