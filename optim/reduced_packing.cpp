// Reduced packings of sectors: the packing of the whole data is set aside
// while a sector's small data set is packed on top of it, and given back
// afterwards; and the rule that decides which fields of the whole packing can
// change length within a sector.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/core.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

namespace {

// Every global of the whole packing that a reduced packing replaces.
struct SavedPacking {
  double continuous_step_lag;
  int user_wants_ands, is_float_constree;
  ContinuousNodeRows* contmat;
  int num_cont, true_num_cont;
  ContinuousRecord* contcodes;
  int numasym16, numasym32;
  int *asymlist16, *asymlist32;
  int step_lag;
  int nc2, nc4, nc8, nc2_64, nc4_64, nc8_64, nc16, nc32, ncsan16, ncsan32;
  int char_cells, num_packed_chars, non_sankoff_chars, num_sankoff_chars, totnc;
  int nc2cells, nc4cells, nc8cells, belowsan;
  int uniform_weights, store_individual_weights, have_unpacked;
  int* globwts;
  PackedCharRecord* indcc;
  int type32shift, san16shift, san32shift;
  int ntax, hinod;
  int do_constraints, cncpos, cncneg, numcneg, numcpos;
  int use_matconstraints, use_treeconstraints, use_constraints;
  int* hardconst;
  PackedNodeSets *cpempos, *cpemneg;
  int clustersize, maxclustnum;
  NodeCluster* clusmat;
  SankoffNodeCosts* wkcostmat;
  PackedNodeSets *pem, *spem16, *xpem32, *spemsan16, *xpemsan32;
  int have_asymmetric;
};

// Applies f to each saved value and its global, in the same order for saving
// and for restoring, so that the two can never disagree.
template <class F>
void each_saved(SavedPacking& s, F&& f) {
  f(s.continuous_step_lag, continuous_step_lag);
  f(s.user_wants_ands, user_wants_ands);
  f(s.is_float_constree, is_float_constree);
  f(s.contmat, contmat);
  f(s.num_cont, num_cont);
  f(s.true_num_cont, true_num_cont);
  f(s.contcodes, contcodes);
  f(s.numasym16, numasym16);
  f(s.numasym32, numasym32);
  f(s.asymlist16, asymlist16);
  f(s.asymlist32, asymlist32);
  f(s.step_lag, step_lag);
  f(s.nc2, nc2);
  f(s.nc4, nc4);
  f(s.nc8, nc8);
  f(s.nc2_64, nc2_64);
  f(s.nc4_64, nc4_64);
  f(s.nc8_64, nc8_64);
  f(s.nc16, nc16);
  f(s.nc32, nc32);
  f(s.ncsan16, ncsan16);
  f(s.ncsan32, ncsan32);
  f(s.char_cells, char_cells);
  f(s.num_packed_chars, num_packed_chars);
  f(s.non_sankoff_chars, non_sankoff_chars);
  f(s.num_sankoff_chars, num_sankoff_chars);
  f(s.totnc, totnc);
  f(s.nc2cells, nc2cells);
  f(s.nc4cells, nc4cells);
  f(s.nc8cells, nc8cells);
  f(s.belowsan, belowsan);
  f(s.uniform_weights, uniform_weights);
  f(s.store_individual_weights, store_individual_weights);
  f(s.have_unpacked, have_unpacked);
  f(s.globwts, globwts);
  f(s.indcc, indcc);
  f(s.type32shift, type32shift);
  f(s.san16shift, san16shift);
  f(s.san32shift, san32shift);
  f(s.ntax, ntax);
  f(s.hinod, hinod);
  f(s.do_constraints, do_constraints);
  f(s.cncpos, cncpos);
  f(s.cncneg, cncneg);
  f(s.numcneg, numcneg);
  f(s.numcpos, numcpos);
  f(s.use_matconstraints, use_matconstraints);
  f(s.use_treeconstraints, use_treeconstraints);
  f(s.use_constraints, use_constraints);
  f(s.hardconst, hardconst);
  f(s.cpempos, cpempos);
  f(s.cpemneg, cpemneg);
  f(s.clustersize, clustersize);
  f(s.maxclustnum, maxclustnum);
  f(s.clusmat, clusmat);
  f(s.wkcostmat, wkcostmat);
  f(s.pem, pem);
  f(s.spem16, spem16);
  f(s.xpem32, xpem32);
  f(s.spemsan16, spemsan16);
  f(s.xpemsan32, xpemsan32);
  f(s.have_asymmetric, have_asymmetric);
}

SavedPacking saved_packing{};

}  // namespace

int reduced_packing_saved = 0;

void debuf_reduced_data(int mode) {
  if (mode == 0) {
    each_saved(saved_packing, [](auto& kept, auto& global) { kept = global; });
    reduced_packing_saved = 1;
    return;
  }
  if (mode == 2) {
    reduced_packing_saved = 0;
    return;
  }
  if (!reduced_packing_saved) return;
  each_saved(saved_packing, [](auto& kept, auto& global) { global = kept; });
  reduced_packing_saved = 0;
  optim_hooks.set_score_checkers();
  if (have_unpacked) pem_layout();
}

ReducedField red_field_rule(const uint32_t* values, int count, int group) {
  const int bits = group <= 2 ? 2 << group : group == 3 ? 16 : 32;
  const uint32_t all = bits == 32 ? ~0u : (1u << bits) - 1;
  uint32_t once = 0, twice = 0, common = all;
  for (int j = 0; j < count; ++j) {
    const uint32_t v = values[j] & all;
    common &= v;
    if (v == all) continue;  // missing: adds nothing to the states seen
    twice |= once & v;
    once |= v;
  }
  ReducedField r;
  const int n = std::popcount(twice);
  if (group == 0) {
    if (twice == 3) r = {3, 0};
    return r;
  }
  if (common || n < 2) return r;
  r.kept = twice;
  if (group <= 2)
    r.group = n == 2 ? 0 : n <= 4 ? 1 : 2;
  else
    r.group = n >= 9 ? group : n >= 5 ? 2 : n == 2 ? 0 : 1;
  return r;
}

int red_continuous_kept(const uint32_t* values, int count) {
  constexpr uint32_t missing = 0xFFFF0000u;
  auto low = [](uint32_t v) { return static_cast<int64_t>(v & 0xFFFF); };
  auto high = [](uint32_t v) { return static_cast<int64_t>(v >> 16); };
  int64_t biggest_low = 0, smallest_high = 0xFFFF;
  bool any = false;
  for (int j = 0; j < count; ++j) {
    if (values[j] == missing) continue;
    any = true;
    biggest_low = std::max(biggest_low, low(values[j]));
    smallest_high = std::min(smallest_high, high(values[j]));
  }
  if (!any) return 0;
  // The length no tree can avoid: the gap between the highest lower end and
  // the lowest upper end (none when the ranges overlap).
  const int64_t least = std::max<int64_t>(0, biggest_low - smallest_high);
  // The length of a star: the sum of distances to the best common value,
  // which lies at one of the ends.
  int64_t star = INT64_MAX;
  for (int i = 0; i < count; ++i)
    for (const int64_t x : {low(values[i]), high(values[i])}) {
      if (values[i] == missing) break;
      int64_t sum = 0;
      for (int j = 0; j < count; ++j) {
        if (values[j] == missing) continue;
        sum += x < low(values[j]) ? low(values[j]) - x : x > high(values[j]) ? x - high(values[j]) : 0;
      }
      star = std::min(star, sum);
    }
  return least < star;
}
