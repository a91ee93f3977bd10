// Starting positions of the internal nodes of a tree for one landmark point:
// a Sankoff optimisation over candidate positions (the nodes of a grid laid
// over the taxa's box and, by default, the taxa's own positions). The down
// pass finds for every node and candidate the least length of the subtree
// below; the up pass chooses one candidate per node from the root, ties
// broken by the user's letters and then at random; nested windows around the
// chosen positions refine them.
//
// The passes run on a given tree of the data set (taxa 0 .. nt - 1, nodes in
// nodlist, the interpreter's tables) and, during searches, on the search's
// binary trees in packed numbering (terminals 0 .. ntax - 1, nodes in
// landnodlist), where each worker thread works in tables of its own: the same
// code serves both, so that a worker gives exactly what the serial scorer
// gives.
#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "trees/trees.h"

int numsankiters = 1;
double sankiters_window = 1.0;
int shake_grid = 0;
double min_coord_shif = 0;
unsigned landrandseed = 1;
LandThreadScratch* land_thread_scratch = nullptr;
int land_thread_slots = 0;
int* landnodlist = nullptr;
int num_termpoints = 0;

namespace {

constexpr double FAR = LAND_UNREACHABLE;  // the cost of a candidate that cannot be reached

std::vector<LandCoord> cand;  // the candidates' positions of the interpreter's own scorings

// One run of the passes: the tree, its numbering and node list, and the
// tables of the scorer.
struct Run {
  const int* tree = nullptr;
  int terms = 0;              // terminals; the root is the node of this number
  int slots = 0;              // node slots
  const int* list = nullptr;  // internal nodes, parents first
  int count = 0;              // entries of list
  int kids = INT_MAX;         // children walked per node (two in search trees)
  bool search = false;        // terminal candidates from the data set's table
  int termcands = 0;          // taxa that give terminal candidates
  GridTables g;
};

// Internal nodes of the listed tree, counted from its root down.
int count_listed(const int* list, int terms, int kids) {
  int n = 1;
  for (int at = 0; at < n; ++at) {
    int k = 0;
    for (int ch = lef[list[at]]; ch >= 0 && k < kids; ch = sis[ch], ++k)
      if (ch >= terms) ++n;
  }
  return n;
}

Run plain_run(const int* tree) {
  Run r;
  r.tree = tree;
  r.terms = nt;
  r.slots = nodz;
  r.list = nodlist;
  if (tree) r.count = listed_land_nodes();
  r.termcands = nt;
  r.g = grid_tables(-1);
  return r;
}

Run search_run(const int* tree, int w) {
  Run r;
  r.tree = tree;
  r.terms = ntax;
  r.slots = hinod;
  r.list = landnodlist;
  r.kids = 2;
  if (tree) r.count = count_listed(landnodlist, ntax, 2);
  r.search = true;
  r.termcands = num_termpoints;
  r.g = grid_tables(w);
  return r;
}

double d_of(const LandPoint* p, const LandCoord& a, const LandCoord& b) {
  return p->dims == 3 ? land_distance(a, b) : Distanciero_2d(a.x, a.y, b.x, b.y);
}

double** costs_of(const LandPoint* p, const GridTables& g) { return p->cellcosts ? p->cellcosts : g.gtcosts; }

int window_side() { return landcells % 2 ? landcells - 1 : landcells; }
int window_size(const LandPoint* p) {
  const int e = window_side();
  return p->dims == 3 ? e * e * e : e * e;
}

int candidates_of(const Run& r, const LandPoint* p) { return p->ncells + add_termpoints * r.termcands; }

// Taxon t's position of the point in the data set's table (missing when the
// taxon's cell has no points).
LandCoord matrix_position(const LandPoint* p, int t) {
  const LandCell& cell = land_matrix[t][p->config];
  if (!cell.points) return LandCoord{LAND_MISSING, 0, 0};
  LandCoord q = cell.points[p->landmark];
  if (p->dims == 2) q.z = 0;
  return q;
}

// Candidate c of a point under the run's steps.
LandCoord candidate_at(const Run& r, const LandPoint* p, int c) {
  if (c >= p->ncells) return r.search ? matrix_position(p, c - p->ncells) : p->positions[c - p->ncells];
  const int l = landcells;
  const int i = c % l, j = (c % (l * l)) / l, k = c / (l * l);
  return {p->xmin + i * *r.g.xshif, p->ymin + j * *r.g.yshif, p->dims == 3 ? p->zmin + k * *r.g.zshif : p->zmin};
}

// The candidates' positions, where the passes read them.
void take_candidates(Run& r, const LandPoint* p) {
  const int s = candidates_of(r, p);
  if (!r.g.candpos) {
    cand.resize(static_cast<size_t>(std::max(s, 1)));
    r.g.candpos = cand.data();
  }
  for (int c = 0; c < s; ++c) r.g.candpos[c] = candidate_at(r, p, c);
}

int next_random(const Run& r) {
  unsigned& s = *r.g.seed;
  s = s * 1103515245u + 12345u;
  return static_cast<int>((s / 65536u) % 32768u);
}

int narrow(const Run& r, int count, int letter, const LandPoint* p, const LandCoord* positions) {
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
  int* list = r.g.optcelllist;
  const bool largest = letter >= 'A' && letter <= 'Z';
  double best = largest ? -LAND_UNREACHABLE : LAND_UNREACHABLE;
  for (int i = 0; i < count; ++i) {
    const double v = positions[list[i]].*axis;
    if (largest ? v > best : v < best) best = v;
  }
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (positions[list[i]].*axis == best) r.g.trsfcelllist[kept++] = list[i];
  std::copy(r.g.trsfcelllist, r.g.trsfcelllist + kept, list);
  return kept ? kept : count;
}

// Narrows the list of tied candidates by each tie-break letter of the
// point's character, while more than one is left.
int apply_letters(const Run& r, int count, const LandPoint* p, const LandCoord* positions) {
  const int letters = usambchoice ? usambchoice[p->character] : 0;
  for (int shift = 0; shift < 24 && count > 1; shift += 8) {
    const int letter = (letters >> shift) & 0xFF;
    if (!letter) break;
    count = narrow(r, count, letter, p, positions);
  }
  return count;
}

// One of the first listed cells of optcelllist (fallback when none is
// listed), narrowed by the tie-break letters and drawn by the scorer's
// generator.
int draw_listed_cell(const Run& r, int listed, int fallback, const LandPoint* p, const LandCoord* positions) {
  if (!listed) r.g.optcelllist[listed++] = fallback;
  listed = apply_letters(r, listed, p, positions);
  return r.g.optcelllist[next_random(r) % listed];
}

// The root's cell: one of the n cells of exactly the least cost in row
// (listed from the last cell down).
int least_cost_cell(const Run& r, const double* row, int n, const LandPoint* p, const LandCoord* positions) {
  double least = FAR;
  int listed = 0;
  for (int c = n - 1; c >= 0; --c) {
    if (row[c] < least) {
      least = row[c];
      listed = 0;
    }
    if (row[c] == least) r.g.optcelllist[listed++] = c;
  }
  return draw_listed_cell(r, listed, 0, p, positions);
}

// A node's cell: one of the n cells whose cost lies within 1e-14 of the
// least (listed from the last cell down; fallback when none does).
int near_least_cell(const Run& r, const double* costs, int n, double least, int fallback, const LandPoint* p,
                    const LandCoord* positions) {
  int listed = 0;
  for (int c = n - 1; c >= 0; --c)
    if (costs[c] - least < 1e-14) r.g.optcelllist[listed++] = c;
  return draw_listed_cell(r, listed, fallback, p, positions);
}

// Cost of a terminal child at candidate c: the distance between them.
double terminal_cost(const Run& r, const LandPoint* p, double** cc, int c, int child) {
  if (r.search) return d_of(p, r.g.candpos[c], p->positions[child]);
  return cc[c][p->ncells + child];
}

void termpoints_down(Run r, LandPoint* p) {
  const int s = candidates_of(r, p);
  double** cc = costs_of(p, r.g);
  take_candidates(r, p);
  for (int at = r.count - 1; at >= 0; --at) {
    const int n = r.list[at];
    double* row = r.g.gsank[n - r.terms];
    for (int c = s - 1; c >= 0; --c) {
      if (c >= p->ncells && land_missing(r.g.candpos[c])) {
        row[c] = FAR;
        continue;
      }
      double cost = 0;
      int k = 0;
      for (int ch = lef[n]; ch >= 0 && k < r.kids; ch = sis[ch], ++k) {
        if (ch < r.terms) {
          if (!land_missing(p->positions[ch])) cost += terminal_cost(r, p, cc, c, ch);
          continue;
        }
        const double* below = r.g.gsank[ch - r.terms];
        double best = FAR;
        for (int c2 = 0; c2 < s; ++c2)
          if (cc[c][c2] >= 0) best = std::min(best, below[c2] + cc[c][c2]);
        cost += best;
      }
      row[c] = cost;
    }
    const double least = *std::min_element(row, row + s);
    for (int c = 0; c < s; ++c) row[c] -= std::min(least, FAR);
  }
}

void no_skip_down(Run r, LandPoint* p) {
  const int s = p->ncells;
  double** cc = costs_of(p, r.g);
  take_candidates(r, p);
  for (int at = r.count - 1; at >= 0; --at) {
    const int n = r.list[at];
    double* row = r.g.gsank[n - r.terms];
    for (int c = s - 1; c >= 0; --c) {
      double cost = 0;
      int k = 0;
      for (int ch = lef[n]; ch >= 0 && k < r.kids; ch = sis[ch], ++k) {
        if (ch < r.terms) {
          if (!land_missing(p->positions[ch])) cost += d_of(p, r.g.candpos[c], p->positions[ch]);
          continue;
        }
        const double* below = r.g.gsank[ch - r.terms];
        double best = FAR;
        for (int c2 = 0; c2 < s; ++c2) best = std::min(best, below[c2] + cc[c][c2]);
        cost += best;
      }
      row[c] = cost;
    }
    const double least = *std::min_element(row, row + s);
    for (int c = 0; c < s; ++c) row[c] -= least;
  }
}

void clade_boxes(const Run& r, const LandPoint* p) {
  const int l = landcells;
  auto index = [](double v, double lo, double step) {
    // Positions outside the frame (a shrunk one) keep to the byte's range.
    const double at = step > 0 ? std::clamp((v - lo) / step, 0.0, 254.0) : 0;
    return static_cast<unsigned char>(at);
  };
  for (int i = 0; i < r.terms; ++i) {
    if (!r.tree[i]) continue;
    CellBox& b = r.g.clademaxs[i];
    const LandCoord& q = p->positions[i];
    if (land_missing(q)) {
      b = CellBox{0, 255, 0, 255, 0, 255, 2000000000, 0};
      continue;
    }
    const unsigned char a = index(q.x, p->xmin, *r.g.xshif), bb = index(q.y, p->ymin, *r.g.yshif),
                        g = p->dims == 3 ? index(q.z, p->zmin, *r.g.zshif) : 0;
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

void skip_down(Run r, LandPoint* p) {
  const int s = p->ncells, l = landcells;
  double** cc = costs_of(p, r.g);
  take_candidates(r, p);
  clade_boxes(r, p);
  CellBox* boxes = r.g.clademaxs;
  for (int at = r.count - 1; at >= 0; --at) {
    const int n = r.list[at];
    CellBox box{0, 255, 0, 255, 0, 255, 2000000000, 0};
    int kid = 0;
    for (int ch = lef[n]; ch >= 0 && kid < r.kids; ch = sis[ch], ++kid) {
      const CellBox& b = boxes[ch];
      box.xhi = std::max(box.xhi, b.xhi), box.yhi = std::max(box.yhi, b.yhi), box.zhi = std::max(box.zhi, b.zhi);
      box.xlo = std::min(box.xlo, b.xlo), box.ylo = std::min(box.ylo, b.ylo), box.zlo = std::min(box.zlo, b.zlo);
      box.first = std::min(box.first, b.first), box.end = std::max(box.end, b.end);
    }
    double* row = r.g.gsank[n - r.terms];
    if (box.first > box.end) {  // no taxon below has the point
      boxes[n] = CellBox{0, 255, 0, 255, 0, 255, 2000000000, 0};
      std::fill(row, row + s, 0.0);
      continue;
    }
    box.end = std::min(box.end, s);
    boxes[n] = box;
    std::fill(row, row + s, FAR);
    double least = FAR;
    for (int c = box.end - 1; c >= box.first; --c) {
      const int i = c % l, j = (c % (l * l)) / l, k = c / (l * l);
      if (i < box.xlo || i > box.xhi || j < box.ylo || j > box.yhi || k < box.zlo || k > box.zhi) continue;
      double cost = 0;
      kid = 0;
      for (int ch = lef[n]; ch >= 0 && kid < r.kids; ch = sis[ch], ++kid) {
        if (ch < r.terms) {
          if (!land_missing(p->positions[ch])) cost += d_of(p, r.g.candpos[c], p->positions[ch]);
          continue;
        }
        const double* below = r.g.gsank[ch - r.terms];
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

void up(Run r, LandPoint* p) {
  const int s = candidates_of(r, p);
  double** cc = costs_of(p, r.g);
  take_candidates(r, p);
  const LandCoord* positions = r.g.candpos;
  r.g.optisinanc[r.terms] = least_cost_cell(r, r.g.gsank[0], s, p, positions);
  for (int at = 1; at < r.count; ++at) {
    const int n = r.list[at], from = r.g.optisinanc[r.tree[n]];
    const double* row = r.g.gsank[n - r.terms];
    double* end = r.g.endcellcosts;
    double least = FAR;
    for (int c = 0; c < s; ++c) {
      const double step = cc[from][c];
      end[c] = add_termpoints && step < 0 ? FAR : step + row[c];
      if (end[c] < least) least = end[c];
    }
    r.g.optisinanc[n] = near_least_cell(r, end, s, least, from, p, positions);
  }
}

// The root's position from one of its two children.
void root_from_child(int root, LandPoint* p) {
  const int c1 = lef[root];
  if (c1 < 0) return;
  const int c2 = sis[c1];
  int chosen = c1;
  if (c1 >= root && c2 >= 0 && c2 < c1) chosen = c2;
  if (chosen < root && land_missing(p->positions[chosen]) && c2 >= 0) chosen = std::max(c1, c2);
  p->positions[root] = p->positions[chosen];
}

void port(Run r, LandPoint* p) {
  take_candidates(r, p);
  for (int at = 0; at < r.count; ++at) {
    const int n = r.list[at];
    p->positions[n] = r.g.candpos[r.g.optisinanc[n]];
  }
  root_from_child(r.terms, p);
}

void nested_down(const Run& r, LandPoint* p) {
  const int e = window_side(), w = window_size(p);
  const double xs = *r.g.xshif, ys = *r.g.yshif, zs = *r.g.zshif;
  for (int at = 0; at < r.count; ++at) {
    const int n = r.list[at];
    const LandCoord o = p->positions[n];
    LandCoord* grid = r.g.ltmpgrid[n - r.terms];
    for (int c = 0; c < w; ++c) {
      const int a = c % e, b = (c / e) % e, g = c / (e * e);
      grid[c] = {o.x - e * xs * 0.5 + a * xs, o.y - e * ys * 0.5 + b * ys,
                 p->dims == 3 ? o.z - e * zs * 0.5 + g * zs : o.z};
    }
  }
  for (int at = r.count - 1; at >= 0; --at) {
    const int n = r.list[at];
    const LandCoord* grid = r.g.ltmpgrid[n - r.terms];
    double* row = r.g.ltmpsank[n - r.terms];
    for (int c = w - 1; c >= 0; --c) {
      double cost = 0;
      int kid = 0;
      for (int ch = lef[n]; ch >= 0 && kid < r.kids; ch = sis[ch], ++kid) {
        if (ch < r.terms) {
          if (!land_missing(p->positions[ch])) cost += d_of(p, grid[c], p->positions[ch]);
          continue;
        }
        const LandCoord* below_grid = r.g.ltmpgrid[ch - r.terms];
        const double* below = r.g.ltmpsank[ch - r.terms];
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

void nested_up(const Run& r, LandPoint* p) {
  const int w = window_size(p);
  r.g.optisinanc[r.terms] = least_cost_cell(r, r.g.ltmpsank[0], w, p, r.g.ltmpgrid[0]);
  for (int at = 1; at < r.count; ++at) {
    const int n = r.list[at], parent = r.tree[n];
    const LandCoord from = r.g.ltmpgrid[parent - r.terms][r.g.optisinanc[parent]];
    const LandCoord* grid = r.g.ltmpgrid[n - r.terms];
    const double* row = r.g.ltmpsank[n - r.terms];
    double* end = r.g.endcellcosts;
    double least = FAR;
    for (int c = 0; c < w; ++c) {
      end[c] = d_of(p, from, grid[c]) + row[c];
      least = std::min(least, end[c]);
    }
    r.g.optisinanc[n] = near_least_cell(r, end, w, least, 0, p, grid);
  }
}

void port_nested(const Run& r, LandPoint* p) {
  for (int at = 0; at < r.count; ++at) {
    const int n = r.list[at];
    p->positions[n] = r.g.ltmpgrid[n - r.terms][r.g.optisinanc[n]];
  }
  root_from_child(r.terms, p);
}

// Distance between candidates c1 and c2 under the run's steps (-1 when one
// is a missing taxon position, 0 when they coincide).
double candidate_distance(const Run& r, const LandPoint* p, int c1, int c2) {
  const LandCoord a = candidate_at(r, p, c1), b = candidate_at(r, p, c2);
  if ((c1 >= p->ncells && land_missing(a)) || (c2 >= p->ncells && land_missing(b))) return -1;
  if (a.x == b.x && a.y == b.y && (p->dims == 2 || a.z == b.z)) return 0;
  return d_of(p, a, b);
}

}  // namespace

GridTables grid_tables(int w) {
  GridTables g;
  if (w < 0) {
    g.gsank = gsank;
    g.optisinanc = optisinanc;
    g.optcelllist = optcelllist;
    g.trsfcelllist = trsfcelllist;
    g.tmpcellcosts = tmpcellcosts;
    g.endcellcosts = endcellcosts;
    g.ltmpgrid = ltmpgrid;
    g.ltmpsank = ltmpsank;
    g.clademaxs = clademaxs;
    g.bestartpoints = bestartpoints;
    g.gtcosts = gtcosts;
    g.xshif = &xshif;
    g.yshif = &yshif;
    g.zshif = &zshif;
    g.seed = &landrandseed;
    return g;
  }
  LandThreadScratch& t = land_thread_scratch[w];
  g.gsank = t.thread_gsank;
  g.optisinanc = t.thread_optisinanc;
  g.optcelllist = t.thread_optcelllist;
  g.trsfcelllist = t.thread_trsfcelllist;
  g.tmpcellcosts = t.thread_tmpcellcosts;
  g.endcellcosts = t.thread_endcellcosts;
  g.ltmpgrid = t.thread_ltmpgrid;
  g.ltmpsank = t.thread_ltmpsank;
  g.clademaxs = t.thread_clademaxs;
  g.bestartpoints = t.thread_bestartpoints;
  g.gtcosts = t.thread_gtcosts;
  g.candpos = t.thread_candpos;
  g.xshif = &t.thread_xshif;
  g.yshif = &t.thread_yshif;
  g.zshif = &t.thread_zshif;
  g.seed = &thread_ranseed_list[w];
  return g;
}

int landrand() {
  landrandseed = landrandseed * 1103515245u + 12345u;
  return static_cast<int>((landrandseed / 65536u) % 32768u);
}

void reset_landrandseed() {
  landrandseed = base_landrandseed ? static_cast<unsigned>(base_landrandseed) : static_cast<unsigned>(time(nullptr));
}

int listed_land_nodes() { return count_listed(nodlist, nt, INT_MAX); }

int reset_optcellist(int count, int letter, const LandPoint* p, const LandCoord* positions) {
  return narrow(plain_run(nullptr), count, letter, p, positions);
}

void termpoints_sankdown(const int* tree, LandPoint* p) { termpoints_down(plain_run(tree), p); }
void no_skip_sankdown(const int* tree, LandPoint* p) { no_skip_down(plain_run(tree), p); }
void set_clademaxs(LandPoint* p, const int* tree) { clade_boxes(plain_run(tree), p); }
void skip_sankdown(const int* tree, LandPoint* p) { skip_down(plain_run(tree), p); }
void sankup(const int* tree, LandPoint* p) { up(plain_run(tree), p); }
void set_rootlandmark(LandPoint* p) { root_from_child(nt, p); }
void port_points(const int* tree, LandPoint* p) { port(plain_run(tree), p); }
void nested_sankdown(const int* tree, LandPoint* p) { nested_down(plain_run(tree), p); }
void nested_sankup(const int* tree, LandPoint* p) { nested_up(plain_run(tree), p); }
void port_nested_points(const int* tree, LandPoint* p) { port_nested(plain_run(tree), p); }

void store_best_points(LandPoint* p) { std::copy(p->positions + nt, p->positions + nodz, bestartpoints + nt); }
void restore_best_points(LandPoint* p) { std::copy(bestartpoints + nt, bestartpoints + nodz, p->positions + nt); }

void nopolyinroot() {
  if (nodfork[nt] > 2) errmsg("To optimize landmarks, trees must have a basal dichotomy");
}

double indprec(double extent) { return extent * std::pow(sankiters_window / landcells, numsankiters) / landcells; }

// --- the copies of searches: packed numbering, the scorer's own tables ---

void sch_no_skip_sankdown(const int* tree, LandPoint* point, int w) { no_skip_down(search_run(tree, w), point); }
void sch_termpoints_sankdown(const int* tree, LandPoint* point, int w) { termpoints_down(search_run(tree, w), point); }
void sch_skip_sankdown(const int* tree, LandPoint* point, int w) { skip_down(search_run(tree, w), point); }
void sch_set_clademaxs(LandPoint* point, const int* tree, int w) { clade_boxes(search_run(tree, w), point); }
void sch_sankup(const int* tree, LandPoint* point, int w) { up(search_run(tree, w), point); }
int sch_reset_optcellist(int count, int letter, LandPoint* point, int w) {
  Run r = search_run(nullptr, w);
  take_candidates(r, point);
  return narrow(r, count, letter, point, r.g.candpos);
}
void sch_port_points(const int* tree, LandPoint* point, int w) { port(search_run(tree, w), point); }
void sch_nested_sankdown(const int* tree, LandPoint* point, int w) { nested_down(search_run(tree, w), point); }
void sch_nested_sankup(const int* tree, LandPoint* point, int w) { nested_up(search_run(tree, w), point); }
void sch_port_nested_points(const int* tree, LandPoint* point, int w) { port_nested(search_run(tree, w), point); }
void sch_set_rootlandmark(LandPoint* point) { root_from_child(ntax, point); }

double sch_triangulate_grid(LandPoint* point, int c1, int c2, int w) {
  return candidate_distance(search_run(nullptr, w), point, c1, c2);
}

void sch_retriangulate(LandPoint* point, int w) {
  const Run r = search_run(nullptr, w);
  const int s = candidates_of(r, point);
  double** table = point->cellcosts;
  for (int i = 0; i < s; ++i) {
    table[i][i] = 0;
    for (int j = i + 1; j < s; ++j) table[i][j] = table[j][i] = candidate_distance(r, point, i, j);
  }
}

// The positions of the best shaken grid, in the serial table or worker w's.
void sch_store_best_points(LandPoint* point, int w) {
  LandCoord* best = w < 0 ? bestartpoints : land_thread_scratch[w].thread_bestartpoints;
  std::copy(point->positions + ntax, point->positions + hinod, best + ntax);
}
void sch_restore_best_points(LandPoint* point, int w) {
  const LandCoord* best = w < 0 ? bestartpoints : land_thread_scratch[w].thread_bestartpoints;
  std::copy(best + ntax, best + hinod, point->positions + ntax);
}

double sch_sumpointscore(const int* tree, LandPoint* point) {
  const LandCoord* pos = point->positions;
  const int top = ntax, c1 = lef[top], c2 = c1 >= 0 ? sis[c1] : -1;
  double total = 0;
  for (int i = hinod - 1; i >= 1; --i) {
    if (i == top || land_missing(pos[i])) continue;
    const int parent = tree[i];
    if (parent <= 0) continue;
    if (parent == top) {
      if (i < top || c1 < 0 || c2 < 0) continue;
      if (!land_missing(pos[c1]) && !land_missing(pos[c2])) total += land_step(point, pos[c1], pos[c2]);
      continue;
    }
    if (parent >= hinod || land_missing(pos[parent])) continue;
    total += land_step(point, pos[i], pos[parent]);
  }
  return total;
}
