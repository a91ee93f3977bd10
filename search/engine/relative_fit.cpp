// Relative fit differences. A move takes the tree being swapped to a new
// tree; per character, F sums what fits the new tree worse (the characters
// favouring the old tree), C what fits it better (the characters
// contradicting it), and the move's value is (F - C) / F. At a clip the
// preparation records what each character had at the clip site and the
// total saving of the clip; every candidate is then judged from the cost of
// each character at its destination, without re-optimising the tree. The
// same value for two whole trees comes from scoring every character on both.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/check_sides.h"
#include "search/engine/engine.h"
#include "search/engine/field_rules.h"
#include "search/engine/xpiwe_classes.h"
#include "search/search.h"
#include "search/swap/swap.h"

double clip_saving = 0, clip_asym_saving = 0;
int rfd_clip_node = -1, rfd_reroot_node = -1;
double rfd_reroot_favour = 0, rfd_reroot_contra = 0;

namespace {

using field_rules::empty_flags;

// Calls f(record index) for every field of the 2-, 4- and 8-bit cells whose
// sets in rows a and b share no state, and word(first record, records) for
// every word first.
template <class Word, class F>
void each_disjoint_packed(const uint32_t* a, const uint32_t* b, Word&& word, F&& f) {
  field_rules::for_each_group([&]<int W>(int s, int e, int first) {
    constexpr int per_word = 32 / W;
    for (int w = s; w < e; ++w) {
      const int base = first + (w - s) * per_word;
      word(base, per_word);
      for (uint32_t flags = empty_flags<W>(a[w] & b[w]); flags; flags &= flags - 1) f(base + __builtin_ctz(flags) / W);
    }
  });
}

// Under equal weights: each bit-packed record's mark (1 where the sets in
// rows a and b share no state, else 0), written a word of fields at a time
// without branches; returns the number of records marked (each weighs 1).
long long mark_disjoint_packed_unit(const uint32_t* a, const uint32_t* b) {
  long long marked = 0;
  field_rules::for_each_group([&]<int W>(int s, int e, int first) {
    constexpr int per_word = 32 / W;
    constexpr uint32_t field = (1u << W) - 1;
    for (int w = s; w < e; ++w) {
      const uint32_t flags = empty_flags<W>(a[w] & b[w]);
      int* out = onclip_lendiff + first + (w - s) * per_word;
      for (int k = 0; k < per_word; ++k) {
        out[k] = (flags >> (k * W) & field) != 0;
        marked += out[k];
      }
    }
  });
  return marked;
}

// The same for the 16- and 32-bit characters (their records and their sets).
template <class F>
void each_wide(const uint32_t* mv, const uint32_t* ds, F&& f) {
  for (int i = 0; i < nc16; ++i) f(first_16_record() + i, !(field16(mv, i) & field16(ds, i)));
  for (int i = 0; i < nc32; ++i) f(first_32_record() + i, !(mv[type32shift + i] & ds[type32shift + i]));
}

// The k-th Sankoff character of the 32-bit group: its record index, word of
// a row and entry of the cost vectors and per-character step arrays.
struct Sankoff {
  int rec, word, vec;
};
inline Sankoff sankoff(int k) { return {first_sankoff32_record() + k, san32shift + k, ncsan16 + k}; }

// What joining the moving side to a place costs a Sankoff character: 0
// when their sets share a state, else the least destination cost of a
// state i + cost(i -> j) + moving cost of a state j (states whose
// destination cost already reaches the least found are passed over).
uint32_t sankoff_cost(const Sankoff& c, const Side& mv, const Side& place) {
  const PackedCharRecord& r = indcc[c.rec];
  const bool asym = mv.asym_row && r.asymmetric;
  const uint32_t* mrow = asym ? mv.asym_row : mv.row;
  if (mrow[c.word] & place.row[c.word]) return 0;
  const int32_t* dest = place.costs[c.vec];
  const int32_t* moving = (asym ? mv.asym_costs : mv.costs)[c.vec];
  uint32_t best = UINT32_MAX;
  for (int i = 0; i < r.states; ++i) {
    const uint32_t di = static_cast<uint32_t>(dest[i]);
    if (di >= best) continue;
    const int32_t* row = r.costs[i];
    for (int j = 0; j < r.states; ++j)
      best = std::min(best, di + static_cast<uint32_t>(row[j]) + static_cast<uint32_t>(moving[j]));
  }
  return best;
}

// The gap (thousandths) between the moving range and the place's range.
uint32_t range_gap(uint32_t mv, uint32_t place) {
  if (range_lo(mv) > range_hi(place)) return range_lo(mv) - range_hi(place);
  if (range_lo(place) > range_hi(mv)) return range_lo(place) - range_hi(mv);
  return 0;
}

// A step-matrix character's step divisor (codes of extended implied
// weighting hold none: 1).
constexpr int32_t OWN_FIT_LIMIT = 0x10000000;
inline double divisor(const PackedCharRecord& r) {
  return r.set_code > 0 && r.set_code <= OWN_FIT_LIMIT ? r.set_code : 1;
}
// Implied-weights fits of e extra steps: of a step-matrix character (its
// steps divided by its divisor) and of a continuous character (thousandths).
inline double sankoff_fit(const PackedCharRecord& r, double e) { return step_matrix_fit(r, e / divisor(r)); }
inline double fit_of(double e) { return e > 0 ? e / (konk + e) : 0; }
inline double continuous_fit(double thousandths) { return fit_of(thousandths / 1000); }

// The weighting schemes: weighted steps, implied weights, and extended
// implied weighting (each character by its class: own fit, constant weight
// or member of a weighting set).
enum class Scheme { standard, implied, extended };

inline bool in_set(Scheme s, int32_t code) { return s == Scheme::extended && xpiwe::is_member(code); }

// The fit one more step adds to a bit-packed, 16- or 32-bit character at
// its counter (unweighted).
template <Scheme S>
double step_increment(const PackedCharRecord& r) {
  if constexpr (S == Scheme::extended)
    return r.set_code ? xpiwe::constant_increment(r.steps) : xpiwe::own_increment(r, r.steps);
  else
    return fit_increment_at(r.steps);
}
// The unweighted fit of e steps of a step-matrix character outside the sets
// (a constant-weight one: its steps at the constant step cost).
template <Scheme S>
double matrix_fit(const PackedCharRecord& r, double e) {
  if constexpr (S == Scheme::extended) {
    if (!xpiwe::is_own_step_matrix(r.set_code)) return e * sch_xdopiwe_factor;
    return xpiwe::own_real_fit(e / xpiwe::step_divisor(r.set_code), r.k, r.k_ratio);
  } else {
    return sankoff_fit(r, e);
  }
}
// The same for a continuous character of s thousandths.
template <Scheme S>
double cont_fit(const ContinuousRecord& r, double s) {
  if constexpr (S == Scheme::extended) {
    if (r.set_code) return s / 1000 * sch_xdopiwe_factor;
    return xpiwe::own_real_fit(s / 1000, r.k, r.k_ratio);
  } else {
    return continuous_fit(s);
  }
}

// The step counter of a Sankoff character: under TBR an asymmetric one's
// steps for the rooting in use.
inline int sankoff_counter(const Sankoff& c) {
  const PackedCharRecord& r = indcc[c.rec];
  if (tbring && r.asymmetric && numpist) return numpist[c.vec];
  return r.steps;
}

inline bool inactive() { return relative_suboptimal >= 1 && swapcollapse < 2; }

// The result rule: (F - C) / F when the new tree fits worse; otherwise 0,
// or, where fits may fall between whole steps (implied weighting,
// continuous characters), -(C - F) / C for a tree that fits better. The
// sums start from the clip's saving and take back what each character
// keeps, so a character that costs the same at both places may leave a
// rounding residue: sums that differ by no more than that are equal.
double ratio(double favour, double contra, bool fractional) {
  const double margin = 1e-9 * (1 + std::max(std::fabs(favour), std::fabs(contra)));
  if (favour - contra > margin) return (favour - contra) / favour;
  if (!fractional || contra - favour <= margin) return 0;
  return -(contra - favour) / contra;
}

// The clip-site values of the characters, shared by all schemes: the
// bit-packed cells against the moving row, the other characters against the
// clipped node's down-pass data (the subtree at its clip-time rooting).
// Members of weighting sets get their steps marked and no fit: their fit
// entries hold their shares of the sets' fits before the clip.
template <Scheme S>
double fill_clip_site(int x, int s, const uint32_t* moving_row) {
  constexpr bool implied = S != Scheme::standard;
  const Side mv = node_down(x), place = node_branch(s);
  double saving = 0;
  auto packed_step = [&](int i) {
    const PackedCharRecord& r = indcc[i];
    onclip_lendiff[i] = 1;
    if (in_set(S, r.set_code)) return;
    if constexpr (implied) {
      onclip_fitdiff[i] = r.weight * step_increment<S>(r);
      saving += onclip_fitdiff[i];
    } else {
      saving += r.weight;
    }
  };
  auto clear_fit = [](int i) {
    if (!in_set(S, indcc[i].set_code)) onclip_fitdiff[i] = 0;
  };
  // With equal weights every bit-packed record weighs 1: the steps are
  // marked and counted without reading their records (those reads, a chain
  // of floating-point additions and a branch per step were most of this
  // walk); a whole count is the sum of its ones exactly.
  if (S == Scheme::standard && uniform_weights) {
    saving += static_cast<double>(mark_disjoint_packed_unit(moving_row, place.row));
  } else {
    each_disjoint_packed(
        moving_row, place.row,
        [&](int first, int n) {
          std::memset(onclip_lendiff + first, 0, sizeof(int) * static_cast<size_t>(n));
          if constexpr (S == Scheme::extended)
            for (int i = first; i < first + n; ++i) clear_fit(i);
          else if constexpr (implied)
            std::fill(onclip_fitdiff + first, onclip_fitdiff + first + n, 0.0);
        },
        packed_step);
  }
  if (!have_unpacked && !num_cont) return saving;
  each_wide(mv.row, place.row, [&](int i, bool step) {
    onclip_lendiff[i] = 0;
    if constexpr (implied) clear_fit(i);
    if (step) packed_step(i);
  });
  clip_asym_saving = 0;
  // The values of the clip-time rooting kept apart for the rerooting of
  // asymmetric step matrices (laid out only with such characters).
  const bool tracking = track_asym_indcosts && true_diffp && true_fitdiffp;
  for (int k = 0; k < ncsan32; ++k) {
    const Sankoff c = sankoff(k);
    const PackedCharRecord& r = indcc[c.rec];
    const bool member = in_set(S, r.set_code);
    onclip_lendiff[c.rec] = 0;
    if constexpr (implied) clear_fit(c.rec);
    if (tracking) {
      true_diffp[c.vec] = 0;
      if constexpr (implied) true_fitdiffp[c.vec] = 0;
    }
    if (r.states <= 0) continue;
    const uint32_t cost = sankoff_cost(c, mv, place);
    if (!cost) continue;
    const int L = static_cast<int>(cost);
    onclip_lendiff[c.rec] = L;
    if (tracking) true_diffp[c.vec] = L;
    if (member) continue;
    double value = static_cast<double>(L) * r.weight;
    if constexpr (implied) {
      const double e = sankoff_counter(c);
      value = r.weight * (matrix_fit<S>(r, e + L) - matrix_fit<S>(r, e));
      onclip_fitdiff[c.rec] = value;
      if (tracking) true_fitdiffp[c.vec] = value;
    }
    saving += value;
    if (r.asymmetric) clip_asym_saving += value;
  }
  for (int c = 0; c < num_cont; ++c) {
    const ContinuousRecord& r = contcodes[c];
    const uint32_t L = range_gap(mv.ranges[c], place.ranges[c]);
    contclip_lendiff[c] = static_cast<int>(L);
    if (in_set(S, r.set_code)) continue;
    const double w = static_cast<uint32_t>(r.weight);
    if constexpr (implied) {
      const double e = r.steps;
      contclip_fitdiff[c] = L ? w * (cont_fit<S>(r, e + L) - cont_fit<S>(r, e)) : 0;
      saving += contclip_fitdiff[c];
    } else {
      saving += L / 1000.0 * w;
    }
  }
  return saving;
}

// The clip-site values of the asymmetric step matrices (outside the
// weighting sets) when TBR roots the clipped subtree at m: the steps they
// had before the clip less their steps for this rooting (a negative
// difference favours the tree being swapped). Leaves the sums of the clip
// in contra and favour; the adjustment of the last rooting node is kept.
template <Scheme S>
void reroot_adjustment(int m, double& contra, double& favour) {
  constexpr bool implied = S != Scheme::standard;
  if (search_anc[m] == rfd_clip_node) {
    // The clip-time rooting: the values of the preparation come back.
    for (int k = 0; k < ncsan32; ++k) {
      const Sankoff c = sankoff(k);
      if (!indcc[c.rec].asymmetric || in_set(S, indcc[c.rec].set_code)) continue;
      onclip_lendiff[c.rec] = true_diffp[c.vec];
      if constexpr (implied) onclip_fitdiff[c.rec] = true_fitdiffp[c.vec];
    }
    return;
  }
  if (m == rfd_reroot_node) {
    contra = rfd_reroot_contra;
    favour = rfd_reroot_favour;
    return;
  }
  contra = clip_saving - clip_asym_saving;
  favour = 0;
  for (int k = 0; k < ncsan32; ++k) {
    const Sankoff c = sankoff(k);
    const PackedCharRecord& r = indcc[c.rec];
    if (!r.asymmetric || in_set(S, r.set_code)) continue;
    const int p = presplitsteps[c.vec], q = numpist[c.vec];
    onclip_lendiff[c.rec] = p - q;
    if constexpr (implied) {
      onclip_fitdiff[c.rec] = 0;
      if (p == q) continue;
      const double value =
          r.weight * (q > p ? matrix_fit<S>(r, q) - matrix_fit<S>(r, p) : matrix_fit<S>(r, p) - matrix_fit<S>(r, q));
      onclip_fitdiff[c.rec] = value;
      (q > p ? favour : contra) += value;
    } else {
      if (p > q) contra += static_cast<double>(p - q) * r.weight;
      if (p < q) favour += static_cast<double>(q - p) * r.weight;
    }
  }
  rfd_reroot_contra = contra;
  rfd_reroot_favour = favour;
  rfd_reroot_node = m;
}

// After the preparation: a destination that costs more than the clip's
// saving over 1 - r cannot be within the relative limit r; the bound
// returned is the lower of the two.
template <Scheme S>
double prepare(int x, int s, const uint32_t* moving_row, double bound) {
  if (inactive()) return bound;
  rfd_reroot_node = -1;
  rfd_clip_node = x;
  clip_asym_saving = 0;
  clip_saving = fill_clip_site<S>(x, s, moving_row);
  // With weighting sets the saving is the cost of the former place as the
  // set-aware checker priced it (the sets' part included).
  if (S == Scheme::extended && xdopiwe_numpacksets) clip_saving = best_move_cost;
  const double r = relative_suboptimal;
  if (r <= 0 || r >= 1) return bound;
  const double limit = clip_saving / (1 - r);
  // Integer checkers compare whole steps; with continuous characters the
  // checkers take 0.999 off the bound.
  const double tight = S != Scheme::standard   ? limit + 0.001
                       : num_cont || actlandnc ? limit + 0.999
                                               : static_cast<double>(static_cast<long long>(limit));
  return std::min(bound, tight);
}

// x more extra steps of a member of a set in the move being evaluated.
void add_to_set(int32_t code, double x) {
  double unused = 0;
  WeightingSet& set = xpiwe::set_of(code);
  set.running_fit = xpiwe::charge(set, x, unused);
}

template <Scheme S>
double evaluate(int m, int t) {
  constexpr bool implied = S != Scheme::standard;
  if (suboptimal == 0 || inactive()) return 0;
  const bool sets = S == Scheme::extended && xdopiwe_numpacksets;
  double contra = clip_saving, favour = 0;
  if (sets) {
    // The sets' part of the saving is compared through the members' shares.
    contra = std::max(0.0, clip_saving - xdopiwe_rfd_setdiff);
    next_xdopiwe_stamp();
  }
  if (have_asymmetric && track_asym_indcosts && tbring && rfd_clip_node >= ntax && numpist && presplitsteps &&
      true_diffp)
    reroot_adjustment<S>(m, contra, favour);
  const Side mv = moving_side(m), place = node_branch(t);
  // The weighted extra steps of a bit-packed member without a step at the
  // destination, and with one.
  auto member_extra = [](const PackedCharRecord& r) {
    return static_cast<double>(r.steps - basic_steps_offset) * r.weight;
  };
  auto packed_step = [&](int i) {
    const PackedCharRecord& r = indcc[i];
    if (sets && in_set(S, r.set_code)) {
      add_to_set(r.set_code, r.weight);
      xdopiwe_nufit[i] = member_extra(r) + r.weight;
      return;
    }
    if (onclip_lendiff[i]) {
      if constexpr (implied)
        contra -= onclip_fitdiff[i];
      else
        contra -= r.weight;
    } else {
      if constexpr (implied)
        favour += r.weight * step_increment<S>(r);
      else
        favour += r.weight;
    }
  };
  // Every member's unchanged extra steps first, so that the members
  // without a step at the destination keep theirs.
  auto unchanged = [&](int i) {
    if (in_set(S, indcc[i].set_code)) xdopiwe_nufit[i] = member_extra(indcc[i]);
  };
  each_disjoint_packed(
      mv.row, place.row,
      [&](int first, int n) {
        if (sets)
          for (int i = first; i < first + n; ++i) unchanged(i);
      },
      packed_step);
  if (have_unpacked || num_cont) {
    each_wide(mv.row, place.row, [&](int i, bool step) {
      if (sets) unchanged(i);
      if (step) packed_step(i);
    });
    for (int k = 0; k < ncsan32; ++k) {
      const Sankoff c = sankoff(k);
      const PackedCharRecord& r = indcc[c.rec];
      if (r.states <= 0) continue;
      const int cost = static_cast<int>(sankoff_cost(c, mv, place));
      if (sets && in_set(S, r.set_code)) {
        const double counter = sankoff_counter(c);
        if (cost) add_to_set(r.set_code, static_cast<double>(cost) * r.weight);
        xdopiwe_nufit[c.rec] = (counter + cost) * r.weight;
        continue;
      }
      if (!cost) continue;
      const int L = onclip_lendiff[c.rec];
      if constexpr (implied) {
        if (L > 0) contra -= onclip_fitdiff[c.rec];
        if (L < 0) favour -= onclip_fitdiff[c.rec];
        // The steps before the clip: for a symmetric character its clip-site
        // cost and its lowered counter; an asymmetric one under TBR has
        // them kept apart when its costs are tracked.
        const bool kept = track_asym_indcosts && presplitsteps && tbring && r.asymmetric;
        const int before = kept ? presplitsteps[c.vec] : L + sankoff_counter(c);
        const double fb = matrix_fit<S>(r, before), fa = matrix_fit<S>(r, before - L + cost);
        if (fa > fb)
          favour += r.weight * (fa - fb);
        else
          contra += r.weight * (fb - fa);
      } else if (L < 1) {
        favour += static_cast<double>(cost) * r.weight;
      } else if (L < cost) {
        contra -= static_cast<double>(L) * r.weight;
        favour += static_cast<double>(cost - L) * r.weight;
      } else {
        contra -= static_cast<double>(cost) * r.weight;
      }
    }
    for (int c = 0; c < num_cont; ++c) {
      const ContinuousRecord& r = contcodes[c];
      const int g = static_cast<int>(range_gap(mv.ranges[c], place.ranges[c]));
      const int L = contclip_lendiff[c];
      const double w = static_cast<uint32_t>(r.weight);
      if (sets && in_set(S, r.set_code)) {
        if (g) add_to_set(r.set_code, g / 1000.0 * w);
        xdopiwe_contnufit[c] = (r.steps + g) / 1000.0 * w;
        continue;
      }
      if constexpr (implied) {
        if (!g) continue;
        if (L) contra -= contclip_fitdiff[c];
        const double e = r.steps;
        const double fb = cont_fit<S>(r, L + e), fa = cont_fit<S>(r, g + e);
        if (fa > fb) favour += w * (fa - fb);
        if (fa < fb) contra += w * (fb - fa);
      } else {
        contra -= L / 1000.0 * w;
        if (g > L) favour += (g - L) / 1000.0 * w;
        if (g < L) contra += (L - g) / 1000.0 * w;
      }
    }
  }
  if (sets) do_post_clip_fits(&favour, &contra);
  return ratio(favour, contra, implied || num_cont || actlandnc);
}

}  // namespace

void do_post_clip_fits(double* favour, double* contra) {
  // A member's share: its weighted extra steps times its set's fit per
  // extra step, on the new tree (the running values when the move touched
  // the set, else the clipped tree's) and before the clip.
  auto compare = [&](const WeightingSet& set, double extra, double base) {
    const bool touched = set.stamp == xdopiwe_updated;
    const double steps = touched ? set.running_steps : set.current_steps;
    const double fit = touched ? set.running_fit : set.fit;
    const double now = steps > 0 ? extra * fit / steps : 0;
    if (std::fabs(now - base) < 1e-12) return;
    if (now > base) *favour += now - base;
    if (now < base) *contra += base - now;
  };
  for (int i = 0; i < totnc; ++i) {
    const PackedCharRecord& r = indcc[i];
    if (r.base_steps && xpiwe::is_member(r.set_code))
      compare(xpiwe::set_of(r.set_code), xdopiwe_nufit[i], xdopiwe_basfit[i]);
  }
  for (int c = 0; c < num_cont; ++c)
    if (xpiwe::is_member(contcodes[c].set_code))
      compare(xpiwe::set_of(contcodes[c].set_code), xdopiwe_contnufit[c], xdopiwe_contbasfit[c]);
}

double fill_onclip_diff_standard(int clip_node, int sister, const uint32_t* moving_row, double bound) {
  return prepare<Scheme::standard>(clip_node, sister, moving_row, bound);
}
double fill_onclip_diff_piwe(int clip_node, int sister, const uint32_t* moving_row, double bound) {
  return prepare<Scheme::implied>(clip_node, sister, moving_row, bound);
}
double fill_onclip_diff_xxxpiwexxx(int clip_node, int sister, const uint32_t* moving_row, double bound) {
  return prepare<Scheme::extended>(clip_node, sister, moving_row, bound);
}
double relative_fit_difference_standard(int moving, int destination) {
  return evaluate<Scheme::standard>(moving, destination);
}
double relative_fit_difference_piwe(int moving, int destination) {
  return evaluate<Scheme::implied>(moving, destination);
}
double relative_fit_difference_xxxpiwexxx(int moving, int destination) {
  return evaluate<Scheme::extended>(moving, destination);
}

void fill_afitbuf(int* tree, double* chars, double* conts) {
  const bool implied = dopiwe != 0;
  {
    // With the switch on, the passes leave every character's step counter
    // (outside implied weighting they count nothing for the bit-packed
    // cells). Outside implied weighting the fit tables of the packing are
    // not read: the fits of the pass are computed, and not used.
    const Keep<int> piwe = keep_dopiwe(1);
    const Keep<unsigned char> extended = keep_xdopiwe_stat(implied ? xdopiwe_stat : 0);
    const Keep<int> table = keep_search_fit_entries(implied ? sch_globmaxh : 0);
    const Keep<int> user_function = keep_userdef_weighting_func(implied ? userdef_weighting_func : 0);
    optimize_for_limited_swapping(tree);
  }
  for (int i = 0; i < non_sankoff_chars; ++i) {
    const PackedCharRecord& r = indcc[i];
    chars[i] = !implied       ? static_cast<double>(r.weight) * r.steps
               : r.base_steps ? r.weight * search_fit_at(r.steps)
                              : 0;
  }
  for (int i = non_sankoff_chars; i < totnc; ++i) {
    const PackedCharRecord& r = indcc[i];
    chars[i] = !implied       ? static_cast<double>(r.weight) * r.steps
               : r.base_steps ? r.weight * sankoff_fit(r, r.steps)
                              : 0;
  }
  for (int c = 0; c < num_cont; ++c) {
    const double w = static_cast<uint32_t>(contcodes[c].weight);
    conts[c] = implied ? w * continuous_fit(contcodes[c].steps) : contcodes[c].steps / 1000.0 * w;
  }
}

double RFD_from_scratch(int* first, int* second) {
  ArenaMark scratch;
  double* a = scratch.take<double>(totnc);
  double* ac = scratch.take<double>(num_cont);
  double* b = scratch.take<double>(totnc);
  double* bc = scratch.take<double>(num_cont);
  fill_afitbuf(first, a, ac);
  fill_afitbuf(second, b, bc);
  double favour = 0, contra = 0;
  auto add = [&](double x, double y) {
    if (x > y) favour += x - y;
    if (x < y) contra += y - x;
  };
  for (int i = 0; i < totnc; ++i) add(a[i], b[i]);
  for (int c = 0; c < num_cont; ++c) add(ac[c], bc[c]);
  return ratio(favour, contra, true);
}
