// The cost of joining two subtrees while a trial exchange of tree fusing is
// scored: from the exchanged node up to the root, each node's new sets (its
// path sets, kept in the rows of its final sets) are joined with the
// unchanged down-pass sets of its sister into the parent's path sets, and
// the steps that the join takes are added. The bit-packed cells are joined
// a whole 32-bit word at a time (Fitch's rule on every field at once); the
// other characters as the down pass of the search treats them.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/engine/field_rules.h"
#include "search/newtech/fuse.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

constexpr uint32_t IMPOSSIBLE = IMPOSSIBLE_COST;

// Joins the bit-packed words of a's path row and s's down-pass row into
// p's path row, calling flagged.template operator()<W>(first record of the
// word, empty-field flags, word) for each word with an empty field.
template <class Flagged>
inline void join_packed(int a, const int* tree, Flagged&& flagged) {
  const uint32_t* x = pem[a].row[ROW_FINAL];
  const uint32_t* y = pem[sis[a]].row[ROW_DOWN];
  uint32_t* p = pem[tree[a]].row[ROW_FINAL];
  field_rules::for_each_group([&]<int W>(int s, int e, int first) {
    constexpr int per_word = 32 / W;
    for (int i = s; i < e; ++i) {
      uint32_t d, u;
      const uint32_t f = field_rules::down_word<W>(x[i], y[i], d, u);
      p[i] = d;
      if (f) flagged.template operator()<W>(first + (i - s) * per_word, f, i);
    }
  });
}

// The 16-bit field i of a row (two to a word from word nc8).
inline uint32_t field16(const uint32_t* row, int i) { return row[nc8 + i / 2] >> (16 * (i & 1)) & 0xFFFF; }
inline void set_field16(uint32_t* row, int i, uint32_t v) {
  uint32_t& w = row[nc8 + i / 2];
  const int shift = 16 * (i & 1);
  w = (w & ~(0xFFFFu << shift)) | v << shift;
}

// What a join of the unpacked characters adds: weighted steps (and the
// continuous extension in thousandths), or the raw steps of each record
// into the step counters.
template <bool Piwe>
long long join_unpacked(int a, const int* tree, long long* cont) {
  const int s = sis[a], p = tree[a];
  const uint32_t* x = pem[a].row[ROW_FINAL];
  const uint32_t* y = pem[s].row[ROW_DOWN];
  uint32_t* out = pem[p].row[ROW_FINAL];
  long long steps = 0;
  const int* below = Piwe ? fuse_indsteps_a[s] : nullptr;
  if constexpr (Piwe)
    for (int k = num_packed_chars; k < totnc; ++k) indcc[k].steps += below[k];
  // 16- and 32-bit fields: intersection, or the union and a step.
  const int first16 = first_16_record(), first32 = first_32_record();
  for (int i = 0; i < nc16; ++i) {
    const uint32_t l = field16(x, i), r = field16(y, i);
    const uint32_t both = l & r;
    set_field16(out, i, both ? both : l | r);
    if (both) continue;
    if constexpr (Piwe)
      ++indcc[first16 + i].steps;
    else
      steps += indcc[first16 + i].weight;
  }
  for (int i = 0; i < nc32; ++i) {
    const int w = type32shift + i;
    const uint32_t both = x[w] & y[w];
    out[w] = both ? both : x[w] | y[w];
    if (both) continue;
    if constexpr (Piwe)
      ++indcc[first32 + i].steps;
    else
      steps += indcc[first32 + i].weight;
  }
  // Step matrices: the cost rows kept normalised to a least value of 0,
  // the states at 0 as the cell's bits.
  const int firstsan = first_sankoff32_record();
  const uint32_t* term0 = pem[0].row[ROW_DOWN];
  for (int k = 0; k < ncsan32; ++k) {
    PackedCharRecord& r = indcc[firstsan + k];
    const int n = r.states;
    if (n <= 0) continue;
    const int v = ncsan16 + k, word = san32shift + k;
    const uint32_t* ra = reinterpret_cast<const uint32_t*>(wkcostmat[a].vec[COST_FINAL][v]);
    const uint32_t* rs = reinterpret_cast<const uint32_t*>(wkcostmat[s].vec[COST_DOWN][v]);
    uint32_t* rp = reinterpret_cast<uint32_t*>(wkcostmat[p].vec[COST_FINAL][v]);
    const uint32_t w = x[word] & y[word];
    uint32_t set = w;
    uint32_t h = w ? 0 : IMPOSSIBLE;
    for (int j = n - 1; j >= 0; --j) {
      if (w >> j & 1) {
        rp[j] = 0;
        continue;
      }
      const uint32_t* row = reinterpret_cast<const uint32_t*>(r.costs[j]);
      uint32_t m1 = IMPOSSIBLE, m2 = IMPOSSIBLE;
      for (int t = 0; t < n; ++t) {
        m1 = std::min(m1, row[t] + ra[t]);
        m2 = std::min(m2, row[t] + rs[t]);
      }
      rp[j] = m1 + m2;
      h = std::min(h, rp[j]);
    }
    if (h)
      for (int j = 0; j < n; ++j)
        if ((rp[j] -= h) == 0) set |= 1u << j;
    if (p == ntax && r.ancestral) {
      // The root takes only the outgroup's states.
      const uint32_t allowed = term0[word];
      const uint32_t kept = set & allowed;
      for (int j = 0; j < n; ++j)
        if (!(allowed >> j & 1)) rp[j] = IMPOSSIBLE;
      if (kept) {
        set = kept;
      } else {
        uint32_t g = IMPOSSIBLE;
        for (int j = 0; j < n; ++j)
          if (allowed >> j & 1) g = std::min(g, rp[j]);
        h += g;
        set = 0;
        for (int j = 0; j < n; ++j)
          if (allowed >> j & 1 && (rp[j] -= g) == 0) set |= 1u << j;
      }
    }
    out[word] = set;
    if constexpr (Piwe)
      r.steps += static_cast<int>(h);
    else
      steps += static_cast<long long>(h) * r.weight;
  }
  // Continuous characters: the ranges meet, or the gap between them is
  // bridged.
  if (num_cont) {
    const uint32_t* ca = contmat[a].row[1];
    const uint32_t* cs = contmat[s].row[0];
    uint32_t* cp = contmat[p].row[1];
    const int* cbelow = Piwe ? contfuse_indsteps_a[s] : nullptr;
    for (int c = 0; c < num_cont; ++c) {
      const uint32_t lw = ca[c], rw = cs[c];
      uint32_t gap = 0;
      if (range_lo(lw) > range_hi(rw)) {
        cp[c] = make_range(range_hi(rw), range_lo(lw));
        gap = range_lo(lw) - range_hi(rw);
      } else if (range_lo(rw) > range_hi(lw)) {
        cp[c] = make_range(range_hi(lw), range_lo(rw));
        gap = range_lo(rw) - range_hi(lw);
      } else {
        cp[c] = make_range(std::max(range_lo(lw), range_lo(rw)), std::min(range_hi(lw), range_hi(rw)));
      }
      if constexpr (Piwe)
        contcodes[c].steps += static_cast<int>(gap) + cbelow[c];
      else
        *cont += static_cast<long long>(gap) * static_cast<uint32_t>(contcodes[c].weight);
    }
  }
  return steps;
}

}  // namespace

double cosblow_no_weights(int a, const int* tree) {
  long long n = 0;
  join_packed(a, tree, [&]<int W>(int, uint32_t f, int) { n += std::popcount(f); });
  return static_cast<double>(n);
}

double cosblow_global_weights(int a, const int* tree) {
  long long n = 0;
  join_packed(a, tree, [&]<int W>(int, uint32_t f, int word) { n += std::popcount(f) * globwts[word]; });
  return static_cast<double>(n);
}

double cosblow_individual_weights(int a, const int* tree) {
  long long n = 0;
  join_packed(a, tree, [&]<int W>(int first, uint32_t f, int) {
    for (; f; f &= f - 1) n += indcc[first + std::countr_zero(f) / W].weight;
  });
  return static_cast<double>(n);
}

double cosblow_piwe(int a, const int* tree) {
  const int* below = fuse_indsteps_a[sis[a]];
  for (int k = 0; k < num_packed_chars; ++k) indcc[k].steps += below[k];
  join_packed(a, tree, [&]<int W>(int first, uint32_t f, int) {
    for (; f; f &= f - 1) ++indcc[first + std::countr_zero(f) / W].steps;
  });
  return 0;
}

long long xcosblow_parts(int a, const int* tree, long long* cont) { return join_unpacked<false>(a, tree, cont); }

double xcosblow_standard(int a, const int* tree) {
  long long cont = 0;
  const long long steps = join_unpacked<false>(a, tree, &cont);
  return static_cast<double>(steps) + static_cast<double>(cont) / 1000;
}

double xcosblow_piwe(int a, const int* tree) {
  join_unpacked<true>(a, tree, nullptr);
  return 0;
}

void putinup(int m, int g) {
  if (m < ntax) return;
  std::memcpy(pem[m].row[ROW_FINAL], pem[g].row[ROW_BRANCH], sizeof(uint32_t) * static_cast<size_t>(char_cells));
  if (!have_unpacked) return;
  const int first = first_sankoff32_record();
  for (int k = 0; k < ncsan32; ++k) {
    const int v = ncsan16 + k;
    std::memcpy(wkcostmat[m].vec[COST_FINAL][v], wkcostmat[g].vec[COST_BRANCH][v],
                sizeof(int32_t) * static_cast<size_t>(std::max<int>(indcc[first + k].states, 0)));
  }
  if (num_cont) std::memcpy(contmat[m].row[1], contmat[g].row[2], sizeof(uint32_t) * static_cast<size_t>(num_cont));
}

void nitfuste(int g) {
  const int* below = fuse_indsteps_b[g];
  for (int k = 0; k < non_sankoff_chars; ++k)
    indcc[k].steps = fuse_base_steps + below[k] + indcc[k].internal_steps - indcc[k].base_steps;
  for (int k = non_sankoff_chars; k < totnc; ++k)
    indcc[k].steps = below[k] + indcc[k].internal_steps - indcc[k].base_steps;
  for (int c = 0; c < num_cont; ++c)
    contcodes[c].steps = contfuse_indsteps_b[g][c] + contcodes[c].internal_steps - contcodes[c].min_steps;
}
