// The landmark data copied out for the tasks of a parallel job, and laid
// out again in a task from what its master sent.
#include <algorithm>
#include <new>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"

namespace {

// The result has n entries even when the source table is null: the entries are then zeros. A
// negative n gives an empty vector, since the size is clamped at 0 and the loop does not run.
template <typename T, typename U>
std::vector<T> copy_out(const U* from, int n) {
  std::vector<T> to(static_cast<size_t>(std::max(n, 0)));
  if (from)
    for (int i = 0; i < n; ++i) to[static_cast<size_t>(i)] = static_cast<T>(from[i]);
  return to;
}

}  // namespace

LandmarkTransfer landmark_transfer() {
  LandmarkTransfer t;
  // Without a land_matrix the count sent is 0 whatever landnc holds, and put_landmark_transfer
  // returns at once on such a record, leaving the task's settings and tables untouched.
  t.landnc = land_matrix ? landnc : 0;
  if (!t.landnc) return t;
  t.totlands = totlands;
  t.rescale_big = rescale_big;
  t.shrink_frame = shrink_frame;
  t.landuserwts = copy_out<double>(landuserwts, totlands);
  t.landusermins = copy_out<double>(landusermins, totlands);
  t.landuserfactors = copy_out<double>(landuserfactors, totlands);
  t.landims = copy_out<unsigned char>(landims, nc);
  t.usambchoice = copy_out<uint32_t>(usambchoice, nc);
  t.landstartpoint = copy_out<int>(landstartpoint, landnc);
  // This table has one entry more than the other per-character tables, and the receiving side
  // allocates nc + 1 to match.
  t.goestoland = copy_out<int>(goestoland, nc + 1);
  t.gnumrecs = copy_out<int>(gnumrecs, nc);
  t.cumrecs = copy_out<int>(cumrecs, nc);
  t.landcells = landcells;
  t.divcells = divcells;
  t.skip_sankoff_cells = skip_sankoff_cells;
  t.iterate_landmarks = iterate_landmarks;
  t.maxiters = maxiters;
  t.itercut = itercut;
  t.numsankiters = numsankiters;
  t.sankiters_window = sankiters_window;
  t.min_coord_shif = min_coord_shif;
  t.shake_grid = shake_grid;
  t.use_low_mem_opt = use_low_mem_opt;
  t.max_refermat_depth = max_refermat_depth;
  t.max_refermat_iters = max_refermat_iters;
  // Cells lie taxon by taxon in one flat vector: with landnc 3, taxon 2 and configuration 1 land
  // at 2 * 3 + 1 = 7. Widening to size_t before multiplying keeps a large table from overflowing
  // int.
  t.cells.resize(static_cast<size_t>(nt) * landnc);
  for (int tx = 0; tx < nt; ++tx)
    for (int g = 0; g < landnc; ++g) {
      const LandCell& cell = land_matrix[tx][g];
      std::vector<double>& out = t.cells[static_cast<size_t>(tx) * landnc + g];
      // The vector stays empty here, and from that emptiness the receiver derives a count of 0.
      if (!cell.count || !cell.points) continue;
      for (int p = 0; p < cell.count; ++p) {
        out.push_back(cell.points[p].x);
        out.push_back(cell.points[p].y);
        out.push_back(cell.points[p].z);
      }
    }
  return t;
}

void put_landmark_transfer(const LandmarkTransfer& t) {
  if (!t.landnc) return;
  rescale_big = t.rescale_big;
  shrink_frame = t.shrink_frame;
  landcells = t.landcells;
  divcells = t.divcells;
  skip_sankoff_cells = t.skip_sankoff_cells;
  iterate_landmarks = t.iterate_landmarks;
  maxiters = t.maxiters;
  itercut = t.itercut;
  numsankiters = t.numsankiters;
  sankiters_window = t.sankiters_window;
  min_coord_shif = t.min_coord_shif;
  shake_grid = t.shake_grid;
  use_low_mem_opt = t.use_low_mem_opt;
  max_refermat_depth = t.max_refermat_depth;
  max_refermat_iters = t.max_refermat_iters;
  initialize_ma_rota();
  LandData& d = landdata;
  const uint64_t chars = static_cast<uint64_t>(nc);
  // The copies below run to the end of each vector without looking at the room allocated, so
  // goestoland may bring at most nc + 1 entries and the other per-character tables at most nc.
  goestoland = loram_of<int>(chars + 1);
  std::copy(t.goestoland.begin(), t.goestoland.end(), goestoland);
  gnumrecs = loram_of<int>(chars);
  std::copy(t.gnumrecs.begin(), t.gnumrecs.end(), gnumrecs);
  d.cumrecs = loram_of<int>(chars);
  std::copy(t.cumrecs.begin(), t.cumrecs.end(), d.cumrecs);
  landims = loram_of<unsigned char>(chars);
  std::copy(t.landims.begin(), t.landims.end(), landims);
  d.usambchoice = loram_of<int>(chars);
  // Converted entry by entry because the record holds uint32_t and the table int; the index runs
  // to nc - 1, so the vector needs nc entries.
  for (int c = 0; c < nc; ++c) d.usambchoice[c] = static_cast<int>(t.usambchoice[static_cast<size_t>(c)]);
  // User connections are not part of the record, so the task starts with a zeroed list and a count
  // of 0.
  d.connectlist = zloram_of<int>(2 * LAND_CONNECTIONS);
  d.numuserconnexs = 0;
  landnc = t.landnc;
  totlands = t.totlands;
  // Rounds up to a multiple of ten: 1 gives 10, 10 stays 10, 11 gives 20. Each taxon's row gets
  // that many cells, and those from landnc on stay zeroed.
  d.curmax_landchars = (landnc + 9) / 10 * 10;
  d.land_matrix = loram_of<LandCell*>(static_cast<uint64_t>(nt));
  for (int tx = 0; tx < nt; ++tx) {
    d.land_matrix[tx] = zloram_of<LandCell>(static_cast<uint64_t>(d.curmax_landchars));
    for (int g = 0; g < landnc; ++g) {
      LandCell& cell = d.land_matrix[tx][g];
      const std::vector<double>& in = t.cells[static_cast<size_t>(tx) * landnc + g];
      // Read from the table filled above, so gnumrecs has to be in place before the cells are laid
      // out.
      const int n = gnumrecs[g];
      // Three doubles make a point: 12 values give a count of 4.
      cell.count = static_cast<int32_t>(in.size() / 3);
      cell.points = loram_of<LandCoord>(static_cast<uint64_t>(n));
      // The loop runs over the configuration's n points, not over the values received, so a cell
      // that is not empty must hold 3 * n doubles. In an empty one count stays 0, yet its n points
      // can still be read, each as missing.
      for (int p = 0; p < n; ++p)
        cell.points[p] = cell.count ? LandCoord{in[3 * static_cast<size_t>(p)], in[3 * static_cast<size_t>(p) + 1],
                                                in[3 * static_cast<size_t>(p) + 2]}
                                    : LandCoord{LAND_MISSING, 0, 0};
    }
  }
  // The three user tables are indexed by flat point number across all configurations, hence
  // totlands entries and not landnc.
  const uint64_t points = static_cast<uint64_t>(totlands);
  d.landuserwts = loram_of<double>(points);
  d.landusermins = loram_of<double>(points);
  d.landuserfactors = loram_of<double>(points);
  std::copy(t.landuserwts.begin(), t.landuserwts.end(), d.landuserwts);
  std::copy(t.landusermins.begin(), t.landusermins.end(), d.landusermins);
  std::copy(t.landuserfactors.begin(), t.landuserfactors.end(), d.landuserfactors);
  landstartpoint = loram_of<int>(static_cast<uint64_t>(landnc));
  std::copy(t.landstartpoint.begin(), t.landstartpoint.end(), landstartpoint);
}
