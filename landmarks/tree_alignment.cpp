// The tree method of configuration alignment: the taxa's copies of one
// configuration moved as rigid bodies so that the configuration's landmark
// score on a reference tree becomes as small as the search finds. Cycles of
// improvement node by node (the Fermat node step), each but the first after
// a random perturbation of a few nodes; a cycle that does not lower the
// score is undone.
#include <algorithm>
#include <cstdlib>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment_methods.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "trees/trees.h"

int* myrandlist = nullptr;
int myrandlistsiz = 0;

namespace {

// The positions of every node that the last scoring left, per point (n
// points of nodz slots), and the node slots in use then.
struct NodePositions {
  LandCoord* at = nullptr;
  int slots = 0;
};

// The landmark score of configuration score_conf on the working tree, the
// taxa placed as in the working table; the positions that the optimisation
// leaves at every node are kept (the packing itself is scratch).
double score_tree(const int* tree, int n, NodePositions& kept) {
  return lmscore_on(tree, [&] {
    kept.slots = tree[nt];
    for (int i = 0; i < n && i < totpoints; ++i) {
      const LandCoord* from = landlist[i].positions;
      if (!from) continue;
      for (int node = 0; node < kept.slots; ++node) kept.at[static_cast<long long>(node) * n + i] = from[node];
    }
  });
}

// The node positions kept into the rows of the node slots in use.
void positions_into_rows(int n, const NodePositions& kept) {
  for (int node = 0; node < kept.slots; ++node) {
    LandCoord* row = tot_land_matrix[node].points;
    for (int i = 0; i < n; ++i) row[i] = kept.at[static_cast<long long>(node) * n + i];
  }
}

void copy_table(LandCell* to, const LandCell* from, int n) {
  for (int r = 0; r < nodz; ++r) std::copy_n(from[r].points, n, to[r].points);
}

LandCell* take_table(ArenaMark& memory, int n) {
  LandCell* table = memory.take<LandCell>(nodz);
  for (int r = 0; r < nodz; ++r) table[r] = LandCell{memory.take<LandCoord>(n), n};
  return table;
}

// Turns and shifts the taxa below the picked node (each with its own draws).
void perturb_taxa(int k, int node, int amplitude, double sx, double sy) {
  hijos = All_desc(node, todos_des);
  const int x_factor = node < nt ? 10 : 3;
  for (int j = 0; j < hijos; ++j) {
    const int taxon = todos_des[j];
    double angle = (std::rand() % 100) * amplitude / 10000.0;
    int way = std::rand() % 3;
    angle = way == 0 ? -angle : way == 1 ? angle : 0;
    double dy = (std::rand() % 10) * sx * amplitude / 20;
    way = std::rand() % 3;
    dy = way == 0 ? -dy : way == 1 ? dy : 0;
    double dx = (std::rand() % x_factor) * sy * amplitude / 20;
    way = std::rand() % 3;
    dx = way == 0 ? -dx : way == 1 ? dx : 0;
    gir_y_tras(taxon, k, dx, dy, angle);
  }
  hijos = 0;
}

}  // namespace

void tree_alignment_spreads(int k, const unsigned char* marks, int u, double* sx, double* sy) {
  const int n = gnumrecs[k];
  *sx = *sy = 0;
  // The spreads are measured against the first taxon that has the
  // configuration: a taxon that lacks it holds only missing markers.
  int base = -1;
  for (int t = 0; t < nt && base < 0; ++t)
    if (!marks[t] && land_matrix[t][k].points) base = t;
  if (base < 0 || u <= 0 || n <= 0) return;
  const LandCoord* b = land_matrix[base][k].points;
  for (int t = 0; t < nt; ++t) {
    if (marks[t] || !land_matrix[t][k].points) continue;
    const LandCoord* p = land_matrix[t][k].points;
    double x = 0, y = 0;
    for (int i = 0; i < n; ++i) {
      x += 2 * std::abs(p[i].x - b[i].x);
      y += 2 * std::abs(p[i].y - b[i].y);
    }
    *sx += x / n;
    *sy += y / n;
  }
  *sx /= u;
  *sy /= u;
}

void iter_shape(int* tree, int k) {
  // The node step's Fermat points work on unscaled coordinates (scoring the
  // tree sets the scale of the last point it scored).
  Keep<double> unscaled(fermat_scale, 1.0);
  ArenaMark memory;
  int* list = memory.take<int>(nodz);
  const int internal = mkoptlist(list, tree);
  for (int sweep = 0; sweep < iter_tree; ++sweep)
    for (int i = 0; i < internal; ++i) {
      const int node = list[i];
      if (node == nt) continue;
      const int a = lef[node];
      const int b = sis[a];
      min_multiple_fermat(a, b, tree[node], node, k);
    }
}

void randomize_alignments_nodes(int k, int* tree, int picks, int amplitude, double sx, double sy) {
  gcurconf = score_conf = k;
  // The descendants are listed on the working tree's links.
  ArenaMark memory;
  mkoptlist(memory.take<int>(nodz), tree);
  const int q = std::rand() % picks;
  for (int pick = 0; pick < q; ++pick) {
    const int node = myrandlist[std::rand() % myrandlistsiz];
    perturb_taxa(k, node, amplitude, sx, sy);
  }
}

int heuristic_on_a_tree(int t, int k) {
  int* reference = gettre(t);
  if (!isbintree(reference)) errmsg("Reference tree for tree-alignment must be binary!");
  for (int taxon = 0; taxon < nt; ++taxon)
    if ((reference[taxon] != 0) != (taxact[taxon] != 0))
      errmsg("For tree alignment, taxa in tree must match active taxa");
  const int n = gnumrecs[k];
  ArenaMark memory;
  unsigned char* marks = memory.take<unsigned char>(nt);
  bool some_marked = false;
  for (int taxon = 0; taxon < nt; ++taxon) {
    marks[taxon] = 0;
    const LandCoord* p = land_matrix[taxon][k].points;
    int present = 0;
    for (int i = 0; p && i < n; ++i) present += !land_missing(p[i]);
    if (present == n) continue;
    if (present == 0) {
      marks[taxon] = 1;
      some_marked = true;
      continue;
    }
    if (!warnd_4_missing)
      warnem(
          "Some terminals have missing landmarks in some configuration(s).\nThose cannot be aligned and will be "
          "skipped");
    warnd_4_missing = 1;
    return 0;
  }
  static const int settings[5][4] = {{0, 1, 1, 1}, {0, 2, 2, 2}, {0, 4, 4, 4}, {3, 5, 5, 5}, {5, 7, 7, 7}};
  const int* row = settings[std::clamp(level, 0, 4)];
  ferm_azar = row[0];
  pertu_cada = row[1];
  iter_tree = row[2];
  iter_trip = row[3];

  int slot = t, u = nt;
  if (some_marked) {
    if (trees_in_mem >= maxtrees)
      errmsg("To align configurations with some missing taxa,\nyou need to increase max. trees");
    slot = trees_in_mem;
    std::copy_n(reference, nodz, mem_tree[slot]);
    u = 0;
    for (int taxon = 0; taxon < nt; ++taxon) u += !marks[taxon] && reference[taxon] != 0;
    pruntaxa(mem_tree[slot], marks);
  }
  int* tree = mem_tree[slot];

  // The perturbation list: the taxa of the working tree, then its internal nodes.
  myrandlist = memory.take<int>(nodz);
  myrandlistsiz = 0;
  for (int node = 0; node < tree[nt]; ++node)
    if (node >= nt || tree[node] != 0) myrandlist[myrandlistsiz++] = node;

  Keep<LandCell*> keep_table(tot_land_matrix), keep_best(best_land_matrix), keep_two(two_land_matrix);
  Keep<LandCoord*> keep_centres(centerpts), keep_saved(bespoints);
  Keep<int*> keep_descendants(todos_des);
  tot_land_matrix = take_table(memory, n);
  best_land_matrix = take_table(memory, n);
  two_land_matrix = take_table(memory, n);
  bespoints = memory.take<LandCoord>(n);
  centerpts = memory.take<LandCoord>(nodz);
  for (int r = 0; r < nodz; ++r) centerpts[r] = LandCoord{};
  todos_des = memory.take<int>(nt);
  gcurconf = score_conf = k;
  NodePositions kept{memory.take<LandCoord>(static_cast<long long>(nodz) * n), 0};

  double sx = 0, sy = 0;
  tree_alignment_spreads(k, marks, u, &sx, &sy);

  for (int taxon = 0; taxon < nt; ++taxon)
    if (land_matrix[taxon][k].points) std::copy_n(land_matrix[taxon][k].points, n, tot_land_matrix[taxon].points);
  score_tree(tree, n, kept);
  positions_into_rows(n, kept);
  fillcenterpts(nodz, n);
  score_tree(tree, n, kept);

  for (int cycle = 0; cycle < ciclos; ++cycle) {
    if (alignment_must_stop()) break;
    ++workdone;
    fillcenterpts(nodz, n);
    copy_table(best_land_matrix, tot_land_matrix, n);
    const double s0 = score_tree(tree, n, kept);
    if (cycle > 0) {
      randomize_alignments_nodes(k, tree, 4, 20, sx, sy);
      score_tree(tree, n, kept);
    }
    for (int pass = 0; pass < pertu_cada; ++pass) {
      positions_into_rows(n, kept);
      fillcenterpts(nodz, n);
      iter_shape(tree, k);
      score_tree(tree, n, kept);
      positions_into_rows(n, kept);
    }
    const double s1 = score_tree(tree, n, kept);
    if (s0 <= s1) {
      copy_table(tot_land_matrix, best_land_matrix, n);
      score_tree(tree, n, kept);
    }
  }
  score_tree(tree, n, kept);
  positions_into_rows(n, kept);
  for (int taxon = 0; taxon < nt; ++taxon)
    if (tree[taxon] != 0 && land_matrix[taxon][k].points)
      std::copy_n(tot_land_matrix[taxon].points, n, land_matrix[taxon][k].points);
  return 1;
}
