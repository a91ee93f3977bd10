// The landmark block of the data message: the landmark configurations of
// every taxon with the grid settings that score them. The task reads the
// block whole and checks every count against the data set's characters and
// against its own sums before anything is laid out from it.
#include <algorithm>
#include <cmath>

#include "landmarks/landmarks.h"
#include "parallel/data_message.h"
#include "search/search.h"

namespace {

// Throws, so the checks below need no return after it. The exception leaves receive_landata with t
// and m partly filled, and neither may be used after it.
void refuse(const char* why) { throw BadMessage{std::string("landmark block: ") + why}; }

// Infinities are refused here as well as NaN.
double finite(InMessage& in) {
  const double v = in.get_double();
  if (!std::isfinite(v)) refuse("a value that is not a number");
  return v;
}

}  // namespace

// The order of the items is the format: receive_landata reads them in this same order with nothing
// between them to mark which is which, so a change here needs the same change there. Without
// landmark characters the block is the single count 0.
void send_landata(OutMessage& out, const LandmarkTransfer& t, const LandmarkMargins& m, int chars) {
  out.add_int(t.landnc);
  if (!t.landnc) return;
  out.add_int(t.totlands).add_int(t.rescale_big);
  out.add_doubles(t.landuserwts.data(), t.totlands);
  out.add_doubles(t.landusermins.data(), t.totlands);
  out.add_doubles(t.landuserfactors.data(), t.totlands);
  out.add_bytes(t.landims.data(), chars).add_int(t.shrink_frame);
  out.add_uints(t.usambchoice.data(), chars);
  out.add_ints(t.landstartpoint.data(), t.landnc);
  // One entry more than there are characters: the last is the end mark, which the receiver
  // requires to be -1.
  out.add_ints(t.goestoland.data(), chars + 1);
  out.add_int(t.landcells).add_int(t.divcells);
  out.add_ints(t.gnumrecs.data(), chars).add_ints(t.cumrecs.data(), chars);
  out.add_int(t.skip_sankoff_cells).add_int(t.iterate_landmarks).add_int(t.maxiters);
  out.add_double(t.itercut).add_int(t.numsankiters).add_double(t.sankiters_window).add_double(t.min_coord_shif);
  out.add_int(t.shake_grid).add_int(t.use_low_mem_opt).add_int(t.max_refermat_depth).add_int(t.max_refermat_iters);
  out.add_double(m.plandsch_errmarg).add_int(m.sample_configs);
  out.add_ints(m.late, ERRMARG_STAGES).add_doubles(m.stage, ERRMARG_STAGES).add_int(m.numstages);
  // The number of taxa is not sent. It is worked out from the table, 12 cells with 3
  // configurations being 4 taxa, and must equal the count that the receiver is given as an
  // argument.
  const int taxa = t.landnc ? static_cast<int>(t.cells.size()) / t.landnc : 0;
  for (int tx = 0; tx < taxa; ++tx)
    for (int g = 0; g < t.landnc; ++g) {
      const std::vector<double>& cell = t.cells[static_cast<size_t>(tx) * t.landnc + g];
      // A cell holds three doubles a point, so 30 doubles are sent as 10 points. An empty cell is
      // sent as the count 0 alone.
      const int points = static_cast<int>(cell.size() / 3);
      out.add_int(points).add_doubles(cell.data(), 3 * points);
    }
}

void receive_landata(InMessage& in, int taxa, int chars, LandmarkTransfer& t, LandmarkMargins& m) {
  // Whatever an earlier block left in t is dropped, also when this one turns out to hold no
  // landmarks.
  t = LandmarkTransfer();
  t.landnc = in.get_int(0, chars, "landmark characters");
  if (!t.landnc) return;
  const int n = t.landnc;
  // Each configuration has at least one point, hence the lower bound n. The upper bound keeps
  // three times the count within an int, as the coordinate counts below need.
  t.totlands = in.get_int(n, 1 << 28, "landmark points");
  // Asked before the three tables are given memory, so that a false count is refused instead of
  // allocated: 1000 points need a message of at least 24000 bytes.
  in.can_hold(3 * static_cast<int64_t>(t.totlands), 8, "landmark points");
  t.rescale_big = in.get_int();
  for (std::vector<double>* v : {&t.landuserwts, &t.landusermins, &t.landuserfactors}) {
    v->resize(static_cast<size_t>(t.totlands));
    in.get_doubles(v->data(), t.totlands);
    for (double x : *v)
      if (!std::isfinite(x)) refuse("a point setting that is not a number");
  }
  // For each character, one byte of dimensions and four tables of 4-byte integers: 1 + 4 * 4 = 17.
  in.can_hold(static_cast<int64_t>(chars) * 17, 1, "landmark tables");
  t.landims.resize(static_cast<size_t>(chars));
  in.get_bytes(t.landims.data(), chars);
  t.shrink_frame = in.get_int(0, 1, "frame shrinking");
  t.usambchoice.resize(static_cast<size_t>(chars));
  in.get_uints(t.usambchoice.data(), chars);
  t.landstartpoint.resize(static_cast<size_t>(n));
  in.get_ints(t.landstartpoint.data(), n);
  t.goestoland.resize(static_cast<size_t>(chars) + 1);
  in.get_ints(t.goestoland.data(), chars + 1);
  t.landcells = in.get_int(2, 1 << 16, "grid cells");
  t.divcells = in.get_int(1, 1 << 16, "grid divisions");
  t.gnumrecs.resize(static_cast<size_t>(chars));
  t.cumrecs.resize(static_cast<size_t>(chars));
  in.get_ints(t.gnumrecs.data(), chars);
  in.get_ints(t.cumrecs.data(), chars);
  // Each configuration has one character, its dimensions and its points,
  // laid out one after another to the total.
  std::vector<int> owner(static_cast<size_t>(n), -1);
  // Turns goestoland round: owner[g] becomes the character of configuration g. The range check
  // must come first, as g is then used as an index.
  for (int c = 0; c < chars; ++c) {
    const int g = t.goestoland[static_cast<size_t>(c)];
    if (g < -1 || g >= n) refuse("a character with a configuration that does not exist");
    if (g < 0) continue;
    if (owner[static_cast<size_t>(g)] >= 0) refuse("a configuration given to two characters");
    owner[static_cast<size_t>(g)] = c;
  }
  if (t.goestoland[static_cast<size_t>(chars)] != -1) refuse("the end mark of the configurations is wrong");
  // The points before configuration g. With counts 4, 6 and 5 the first points must be 0, 4 and
  // 10, and the total 15.
  int sum = 0;
  for (int g = 0; g < n; ++g) {
    if (owner[static_cast<size_t>(g)] < 0) refuse("a configuration of no character");
    if (t.landims[static_cast<size_t>(g)] != 2 && t.landims[static_cast<size_t>(g)] != 3)
      refuse("dimensions other than 2 or 3");
    const int points = t.gnumrecs[static_cast<size_t>(g)];
    // Compared with what is left of the total, so that sum can neither pass totlands nor overflow.
    if (points < 1 || points > t.totlands - sum) refuse("points of a configuration out of range");
    if (t.cumrecs[static_cast<size_t>(g)] != sum || t.landstartpoint[static_cast<size_t>(g)] != sum)
      refuse("first points that do not follow the counts");
    sum += points;
  }
  if (sum != t.totlands) refuse("points that do not add up to the total");
  t.skip_sankoff_cells = in.get_int(0, 1, "cell skipping");
  t.iterate_landmarks = in.get_int(0, 1, "iterations");
  t.maxiters = in.get_int(0, 1 << 30, "most iterations");
  t.itercut = finite(in);
  t.numsankiters = in.get_int(0, 64, "nested refinements");
  t.sankiters_window = finite(in);
  t.min_coord_shif = finite(in);
  t.shake_grid = in.get_int(0, 1 << 16, "grid shakes");
  t.use_low_mem_opt = in.get_int(0, 1, "low-memory mode");
  t.max_refermat_depth = in.get_int(0, 1 << 16, "recalculation depth");
  t.max_refermat_iters = in.get_int(0, 1 << 16, "recalculation passes");
  m.plandsch_errmarg = finite(in);
  m.sample_configs = in.get_int(0, 1, "configuration sampling");
  in.get_ints(m.late, ERRMARG_STAGES);
  in.get_doubles(m.stage, ERRMARG_STAGES);
  // All the stages are sent and checked, also those beyond numstages, which is read only after
  // them.
  for (int s = 0; s < ERRMARG_STAGES; ++s)
    if (!std::isfinite(m.stage[s]) || m.late[s] < 0 || m.late[s] > 100) refuse("an error-margin stage out of range");
  m.numstages = in.get_int(0, ERRMARG_STAGES, "error-margin stages");
  // Even an empty cell takes four bytes for its count, which bounds the table before it is
  // allocated.
  in.can_hold(static_cast<int64_t>(taxa) * n, 4, "landmark cells");
  t.cells.resize(static_cast<size_t>(taxa) * n);
  for (int tx = 0; tx < taxa; ++tx)
    for (int g = 0; g < n; ++g) {
      // A taxon has either no points in a configuration or exactly as many as the configuration.
      // This check also bounds the resize below, as gnumrecs was checked against the total.
      const int points = in.get_int();
      if (points != 0 && points != t.gnumrecs[static_cast<size_t>(g)])
        refuse("a taxon with another number of points than its configuration");
      std::vector<double>& cell = t.cells[static_cast<size_t>(tx) * n + g];
      cell.resize(3 * static_cast<size_t>(points));
      in.get_doubles(cell.data(), 3 * points);
      for (double x : cell)
        if (!std::isfinite(x)) refuse("a coordinate that is not a number");
    }
}
