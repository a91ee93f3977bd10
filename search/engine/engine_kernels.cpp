// The engine's inner loops over rows of bit-packed cells: plain 64-bit
// words, and AVX2 and AVX-512 vectors where the processor has them. The
// vector forms take 8 or 16 words of one field group at a time and finish
// each group with the plain form (AVX2) or with one vector of which only
// the group's words are read and written (AVX-512). The plain form is
// compiled twice: with the popcnt instruction, taken where the processor
// has it, and without.
#include "search/engine/engine_kernels.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers leave the pass-through operand of the masked
// forms undefined on purpose, which its -Wmaybe-uninitialized reports once
// inlined (later GCCs don't).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <bit>
#include <cstdint>

#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/engine/field_rules.h"
#include "search/search.h"

using field_rules::empty_flags;
using field_rules::field_mask;
using field_rules::filled_flags;
using field_rules::load2;
using field_rules::store2;

namespace {

// ---- plain 64-bit words ----------------------------------------------------
//
// Everything of the plain form is inlined into its entry points, so that
// the entry points compiled for popcnt count with the instruction.

// Empty fields of the words i .. e - 1 of one group, two words at a time;
// false once *steps passes t.
template <int W, class Word>
[[gnu::always_inline]] inline bool count_plain(int i, int e, long long t, long long* steps, Word&& word) {
  for (; i + 2 <= e; i += 2) {
    *steps += std::popcount(empty_flags<W>(word.template at<uint64_t>(i)));
    // On this early exit *steps is only a partial count that tells the caller t was passed. How
    // far it runs past t depends on the block size, which is 2 words here and 8 or 16 in the
    // vector forms. Starting from 9 with t = 10, a pair with 3 empty fields gives 12 and ends the
    // scan.
    if (*steps > t) return false;
  }
  // The odd last word is read at 32 bits, because a 64-bit read would take in word e, which
  // belongs to the next group with another field width or lies past the row.
  if (i < e) {
    *steps += std::popcount(empty_flags<W>(word.template at<uint32_t>(i)));
    if (*steps > t) return false;
  }
  // An empty range returns true without comparing the tally. The AVX2 forms reach this when a
  // group is a whole number of vectors, and by then their own loop has compared it.
  return true;
}

// Hands count_plain the AND of two rows, so a field comes out empty exactly where the two rows
// share no bit. Words are combined only when asked for, so a scan that stops early leaves the rest
// of both rows unread.
struct PairWord {
  const uint32_t *a, *b;
  template <class T>
  T at(int i) const {
    // The type asked for sets how much is read: words i and i + 1 for 64 bits, word i alone for 32
    // bits.
    if constexpr (sizeof(T) == 8)
      return load2(a + i) & load2(b + i);
    else
      return a[i] & b[i];
  }
};

// Row m against the union of x and y: a field is empty only if m shares no bit with either. With m
// = 0100, x = 0001 and y = 0110 the result is 0100 and nothing is counted; with y = 0010 it is
// 0000 and one step is counted.
struct ThreeWord {
  const uint32_t *m, *x, *y;
  template <class T>
  T at(int i) const {
    if constexpr (sizeof(T) == 8)
      return load2(m + i) & (load2(x + i) | load2(y + i));
    else
      return m[i] & (x[i] | y[i]);
  }
};

// Joins rows l and r into d and u over one group and returns the number of steps. down_word gives
// its result as flag bits, one for a field that costs a step, so a single popcount covers both
// words of a pair.
template <int W>
[[gnu::always_inline]] inline int down_plain(int i, int e, const uint32_t* l, const uint32_t* r, uint32_t* d,
                                             uint32_t* u) {
  int steps = 0;
  for (; i + 2 <= e; i += 2) {
    // The results pass through 64-bit locals because a 64-bit reference cannot bind to two 32-bit
    // words of a row. The odd last word below needs no such detour and is written straight into d
    // and u.
    uint64_t dd, uu;
    steps += std::popcount(field_rules::down_word<W>(load2(l + i), load2(r + i), dd, uu));
    store2(d + i, dd);
    store2(u + i, uu);
  }
  if (i < e) steps += std::popcount(field_rules::down_word<W>(l[i], r[i], d[i], u[i]));
  return steps;
}

// Derives the final row f and the branch row b of one group from p, d and u. The rows d and u must
// already hold the results of the down pass, since this pass only reads them.
template <int W>
[[gnu::always_inline]] inline void up_internal_plain(int i, int e, const uint32_t* p, const uint32_t* d,
                                                     const uint32_t* u, uint32_t* f, uint32_t* b) {
  for (; i + 2 <= e; i += 2) {
    uint64_t bb;
    store2(f + i, field_rules::up_word_internal<W>(load2(p + i), load2(d + i), load2(u + i), bb));
    store2(b + i, bb);
  }
  if (i < e) f[i] = field_rules::up_word_internal<W>(p[i], d[i], u[i], b[i]);
}

// A terminal needs neither a union row nor a final row of its own here: its branch words follow
// from p and d alone.
template <int W>
[[gnu::always_inline]] inline void up_terminal_plain(int i, int e, const uint32_t* p, const uint32_t* d, uint32_t* b) {
  for (; i + 2 <= e; i += 2) store2(b + i, field_rules::up_word_terminal<W>(load2(p + i), load2(d + i)));
  if (i < e) b[i] = field_rules::up_word_terminal<W>(p[i], d[i]);
}

// The masked forms (see EngineKernels): two words at a time as one 64-bit
// word, the last odd word of a group alone.

// Both 32-bit halves of a 64-bit word for the two bits of k.
inline uint64_t halves(uint32_t k) { return (k & 1 ? 0xFFFFFFFFull : 0) | (k & 2 ? 0xFFFFFFFF00000000ull : 0); }
// The bits of the halves of x that are not zero.
inline uint32_t nonzero_halves(uint64_t x) {
  // The shift happens before the comparison with zero, so bit 1 speaks for the upper half alone.
  // For x = 0x0000000500000000 the lower half is zero and the upper one is 5, which gives 2.
  return static_cast<uint32_t>(static_cast<uint32_t>(x) != 0) | static_cast<uint32_t>(x >> 32 != 0) << 1;
}

// One word w of branch row b ORed into the cluster's union row.
inline void widen_word(UnionWidening* t, const uint32_t* b, int w) {
  // Only bits the union row lacks matter. With row[w] = 0011 and b[w] = 0110 the new bits are 0100
  // and the row becomes 0111; a word that brings nothing new leaves the bounds and the flag alone.
  const uint32_t added = b[w] & ~t->row[w];
  if (!added) return;
  // Bits are only ever put into the row here, never taken out, so the union can grow too wide but
  // not too narrow as branch rows change. The bounds lo and hi likewise only move outwards, to
  // enclose the words that gained a bit.
  t->row[w] |= added;
  *t->lo = std::min(*t->lo, w);
  *t->hi = std::max(*t->hi, w);
  // The flag is raised and never lowered in the widening code, so it sums up all calls made with
  // this UnionWidening since it was last cleared elsewhere.
  t->added = true;
}
// The words i .. i + 1 of k (bit 0: word i).
inline void widen_pair(UnionWidening* t, const uint32_t* b, int i, uint32_t k) {
  // The words are read back from b, so a caller has to store the new branch words before it widens
  // with them.
  if (k & 1) widen_word(t, b, i);
  if (k & 2) widen_word(t, b, i + 1);
}
// Recomputes the masked words of one group, but writes and reports only those whose d or u word
// comes out different. The old contents of d and u must therefore be valid, as they are what the
// new words are compared with.
template <int W>
[[gnu::always_inline]] inline void down_masked_plain(int i, int e, const uint32_t* l, const uint32_t* r, uint32_t* d,
                                                     uint32_t* u, const uint64_t* mask, uint64_t* changed) {
  for (; i + 2 <= e; i += 2) {
    // Bit 0 of k stands for word i and bit 1 for word i + 1. Mask bits are numbered by word within
    // the whole row, not within the group, so the same mask serves all three groups.
    const uint32_t k = mask_bits(mask, i, 2);
    if (!k) continue;
    uint64_t dd, uu;
    field_rules::down_word<W>(load2(l + i), load2(r + i), dd, uu);
    const uint64_t od = load2(d + i), ou = load2(u + i);
    // A word counts as changed if either of its two results differs. Looking at d alone would miss
    // a word whose union changed while its intersection stayed, and the up pass reads both.
    const uint32_t ch = k & nonzero_halves((dd ^ od) | (uu ^ ou));
    if (!ch) continue;
    // With sel all ones in a half, od ^ (od ^ dd) gives the new word; with sel zero it gives the
    // old one back. Both words of the pair are stored, but an unselected one keeps its value.
    const uint64_t sel = halves(ch);
    store2(d + i, od ^ ((od ^ dd) & sel));
    store2(u + i, ou ^ ((ou ^ uu) & sel));
    // Unchanged words leave no trace in changed, so the row of bits has to be zeroed before the
    // first group. The entry points do that.
    set_mask_bits(changed, i, ch);
  }
  if (i < e && mask_bits(mask, i, 1)) {
    uint32_t dd, uu;
    field_rules::down_word<W>(l[i], r[i], dd, uu);
    if (dd != d[i] || uu != u[i]) {
      d[i] = dd;
      u[i] = uu;
      set_mask_bits(changed, i, 1);
    }
  }
}

// Recomputes the masked words of f and b and reports the words whose final value moved. Unlike the
// masked down pass it writes every masked word, because b also depends on p: the final word can
// stay the same while the branch word differs.
template <int W>
[[gnu::always_inline]] inline void up_internal_masked_plain(int i, int e, const uint32_t* p, const uint32_t* d,
                                                            const uint32_t* u, uint32_t* f, uint32_t* b,
                                                            const uint64_t* mask, uint64_t* changed, UnionWidening* t) {
  for (; i + 2 <= e; i += 2) {
    const uint32_t k = mask_bits(mask, i, 2);
    if (!k) continue;
    uint64_t bb;
    const uint64_t ff = field_rules::up_word_internal<W>(load2(p + i), load2(d + i), load2(u + i), bb);
    // The old words are loaded before the stores below, both to keep the unmasked half of the pair
    // and to have something to compare the new final word with.
    const uint64_t of = load2(f + i), ob = load2(b + i), sel = halves(k);
    store2(f + i, of ^ ((of ^ ff) & sel));
    store2(b + i, ob ^ ((ob ^ bb) & sel));
    // Only f decides what is reported; a word where b alone changed is not marked.
    set_mask_bits(changed, i, k & nonzero_halves(ff ^ of));
    // t may be null, in which case no union row is kept up to date. The widening follows the store
    // to b because it reads its words from there.
    if (t) widen_pair(t, b, i, k);
  }
  if (i < e && mask_bits(mask, i, 1)) {
    uint32_t bb;
    const uint32_t ff = field_rules::up_word_internal<W>(p[i], d[i], u[i], bb);
    // The comparison has to come before f[i] is overwritten in the next statement, or no change
    // would be seen.
    if (ff != f[i]) set_mask_bits(changed, i, 1);
    f[i] = ff;
    b[i] = bb;
    if (t) widen_word(t, b, i);
  }
}

// The masked terminal pass has no final row, so it reports no changes: it rewrites the masked
// branch words and, if asked, widens the union with them.
template <int W>
[[gnu::always_inline]] inline void up_terminal_masked_plain(int i, int e, const uint32_t* p, const uint32_t* d,
                                                            uint32_t* b, const uint64_t* mask, UnionWidening* t) {
  for (; i + 2 <= e; i += 2) {
    const uint32_t k = mask_bits(mask, i, 2);
    if (!k) continue;
    const uint64_t ob = load2(b + i);
    // The unmasked half of the pair gets its old value back, as ob ^ 0 is ob.
    store2(b + i, ob ^ ((ob ^ field_rules::up_word_terminal<W>(load2(p + i), load2(d + i))) & halves(k)));
    if (t) widen_pair(t, b, i, k);
  }
  if (i < e && mask_bits(mask, i, 1)) {
    b[i] = field_rules::up_word_terminal<W>(p[i], d[i]);
    if (t) widen_word(t, b, i);
  }
}

// The fresh forms: every word computed and written, the masked words
// compared with the final row before (fo, which may be f itself) and widened.
template <int W>
[[gnu::always_inline]] inline void up_internal_fresh_plain(int i, int e, const uint32_t* p, const uint32_t* d,
                                                           const uint32_t* u, const uint32_t* fo, uint32_t* f,
                                                           uint32_t* b, const uint64_t* mask, uint64_t* changed,
                                                           UnionWidening* t) {
  for (; i + 2 <= e; i += 2) {
    uint64_t bb;
    const uint64_t ff = field_rules::up_word_internal<W>(load2(p + i), load2(d + i), load2(u + i), bb);
    // The mask does not limit what is computed here. It only selects which words are compared with
    // the earlier row and which are widened into the union.
    const uint32_t k = mask_bits(mask, i, 2);
    // The comparison comes before the store to f. When fo is f itself, the other order would
    // compare each new word with itself and report nothing.
    set_mask_bits(changed, i, k & nonzero_halves(ff ^ load2(fo + i)));
    store2(f + i, ff);
    store2(b + i, bb);
    if (t && k) widen_pair(t, b, i, k);
  }
  if (i < e) {
    uint32_t bb;
    const uint32_t ff = field_rules::up_word_internal<W>(p[i], d[i], u[i], bb);
    const bool k = mask_bits(mask, i, 1);
    // A word outside the mask is written below even if it differs from fo, and that difference is
    // not reported. The mask must therefore name all the words whose changes the caller wants to
    // hear of.
    if (k && ff != fo[i]) set_mask_bits(changed, i, 1);
    f[i] = ff;
    b[i] = bb;
    if (t && k) widen_word(t, b, i);
  }
}

// Computes every word of d and u for the group and marks the masked words that differ from the
// rows dn and un. Those two rows are only read, and may hold the values of another buffer than the
// one written.
template <int W>
[[gnu::always_inline]] inline void down_fresh_plain(int i, int e, const uint32_t* l, const uint32_t* r,
                                                    const uint32_t* dn, const uint32_t* un, uint32_t* d, uint32_t* u,
                                                    const uint64_t* mask, uint64_t* changed) {
  for (; i + 2 <= e; i += 2) {
    uint64_t dd, uu;
    field_rules::down_word<W>(load2(l + i), load2(r + i), dd, uu);
    // One bit stands for a difference in either row. Since dn and un are read before d and u are
    // stored, the result also holds if they are the same rows.
    set_mask_bits(changed, i, mask_bits(mask, i, 2) & nonzero_halves((dd ^ load2(dn + i)) | (uu ^ load2(un + i))));
    store2(d + i, dd);
    store2(u + i, uu);
  }
  if (i < e) {
    uint32_t dd, uu;
    field_rules::down_word<W>(l[i], r[i], dd, uu);
    if (mask_bits(mask, i, 1) && (dd != dn[i] || uu != un[i])) set_mask_bits(changed, i, 1);
    d[i] = dd;
    u[i] = uu;
  }
}

template <int W>
[[gnu::always_inline]] inline void up_terminal_fresh_plain(int i, int e, const uint32_t* p, const uint32_t* d,
                                                           uint32_t* b, const uint64_t* mask, UnionWidening* t) {
  for (; i + 2 <= e; i += 2) {
    store2(b + i, field_rules::up_word_terminal<W>(load2(p + i), load2(d + i)));
    // With no mask bit set this does nothing, so the pair needs no test of its own.
    if (t) widen_pair(t, b, i, mask_bits(mask, i, 2));
  }
  if (i < e) {
    b[i] = field_rules::up_word_terminal<W>(p[i], d[i]);
    if (t && mask_bits(mask, i, 1)) widen_word(t, b, i);
  }
}

// Masked down pass over a whole row. The row holds words 0 .. nc2 - 1 of 2-bit fields, then 4-bit
// fields up to nc4 and 8-bit fields up to nc8, and each group must be handled with its own width.
void down_rows_masked_p64(const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u, const uint64_t* mask,
                          uint64_t* changed) {
  // The group loops only ever add bits to changed, so it is cleared once here, before the first
  // group, and not between groups, which would lose the earlier marks.
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  down_masked_plain<2>(0, nc2, l, r, d, u, mask, changed);
  down_masked_plain<4>(nc2, nc4, l, r, d, u, mask, changed);
  down_masked_plain<8>(nc4, nc8, l, r, d, u, mask, changed);
}
void up_internal_masked_p64(const uint32_t* p, const uint32_t* d, const uint32_t* u, uint32_t* f, uint32_t* b,
                            const uint64_t* mask, uint64_t* changed, UnionWidening* t) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  up_internal_masked_plain<2>(0, nc2, p, d, u, f, b, mask, changed, t);
  up_internal_masked_plain<4>(nc2, nc4, p, d, u, f, b, mask, changed, t);
  up_internal_masked_plain<8>(nc4, nc8, p, d, u, f, b, mask, changed, t);
}
void down_rows_fresh_p64(const uint32_t* l, const uint32_t* r, const uint32_t* dn, const uint32_t* un, uint32_t* d,
                         uint32_t* u, const uint64_t* mask, uint64_t* changed) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  down_fresh_plain<2>(0, nc2, l, r, dn, un, d, u, mask, changed);
  down_fresh_plain<4>(nc2, nc4, l, r, dn, un, d, u, mask, changed);
  down_fresh_plain<8>(nc4, nc8, l, r, dn, un, d, u, mask, changed);
}
// The order of arguments differs from the masked form: fo, the row compared with, comes before f,
// the row written.
void up_internal_fresh_p64(const uint32_t* p, const uint32_t* d, const uint32_t* u, const uint32_t* fo, uint32_t* f,
                           uint32_t* b, const uint64_t* mask, uint64_t* changed, UnionWidening* t) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  up_internal_fresh_plain<2>(0, nc2, p, d, u, fo, f, b, mask, changed, t);
  up_internal_fresh_plain<4>(nc2, nc4, p, d, u, fo, f, b, mask, changed, t);
  up_internal_fresh_plain<8>(nc4, nc8, p, d, u, fo, f, b, mask, changed, t);
}
void up_terminal_fresh_p64(const uint32_t* p, const uint32_t* d, uint32_t* b, const uint64_t* mask, UnionWidening* t) {
  up_terminal_fresh_plain<2>(0, nc2, p, d, b, mask, t);
  up_terminal_fresh_plain<4>(nc2, nc4, p, d, b, mask, t);
  up_terminal_fresh_plain<8>(nc4, nc8, p, d, b, mask, t);
}
// Copies a row and marks the words in which it differs from before. Whole words are compared, so
// field widths do not matter and the row is walked as one range rather than as three groups.
void copy_marking_changes_p64(const uint32_t* before, const uint32_t* src, uint32_t* dst, uint64_t* changed) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  int i = 0;
  for (; i + 2 <= nc8; i += 2) {
    const uint64_t v = load2(src + i);
    // before is read ahead of the store, so marking still works if dst is the same row as before.
    set_mask_bits(changed, i, nonzero_halves(v ^ load2(before + i)));
    store2(dst + i, v);
  }
  if (i < nc8) {
    if (src[i] != before[i]) set_mask_bits(changed, i, 1);
    dst[i] = src[i];
  }
}
void widen_union_masked_p64(UnionWidening* t, const uint32_t* b, const uint64_t* mask) {
  // Visits set bits only: bits & (bits - 1) drops the lowest one each round. Bit 2 of mask[1]
  // leads to word 64 + 2 = 66. There is no check against nc8, so the mask must not name words past
  // the row.
  for (int q = 0; q < mask_words(nc8); ++q)
    for (uint64_t bits = mask[q]; bits; bits &= bits - 1) widen_word(t, b, 64 * q + std::countr_zero(bits));
}

void up_terminal_masked_p64(const uint32_t* p, const uint32_t* d, uint32_t* b, const uint64_t* mask, UnionWidening* t) {
  up_terminal_masked_plain<2>(0, nc2, p, d, b, mask, t);
  up_terminal_masked_plain<4>(nc2, nc4, p, d, b, mask, t);
  up_terminal_masked_plain<8>(nc4, nc8, p, d, b, mask, t);
}

// Adds the empty fields of a & b over the whole row to *steps and tells whether the sum stayed
// within t. *steps is added to, never reset, so a caller can start from a count it already has.
[[gnu::always_inline]] inline bool pair_steps_plain(const uint32_t* a, const uint32_t* b, long long t,
                                                    long long* steps) {
  const PairWord w{a, b};
  // The && chain stops at the first group that passes t and leaves later groups unread. A group
  // without words is skipped; with nc4 == nc2, for example, no 4-bit code runs.
  return (nc2 <= 0 || count_plain<2>(0, nc2, t, steps, w)) && (nc4 <= nc2 || count_plain<4>(nc2, nc4, t, steps, w)) &&
         (nc8 <= nc4 || count_plain<8>(nc4, nc8, t, steps, w));
}

// Same walk as for a pair of rows, with the same rule for the tally and for t; only the word that
// is tested for empty fields differs.
[[gnu::always_inline]] inline bool three_steps_plain(const uint32_t* m, const uint32_t* x, const uint32_t* y,
                                                     long long t, long long* steps) {
  const ThreeWord w{m, x, y};
  return (nc2 <= 0 || count_plain<2>(0, nc2, t, steps, w)) && (nc4 <= nc2 || count_plain<4>(nc2, nc4, t, steps, w)) &&
         (nc8 <= nc4 || count_plain<8>(nc4, nc8, t, steps, w));
}

[[gnu::always_inline]] inline int down_rows_plain(const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u) {
  // The compiler may evaluate the three calls in any order. That is harmless, since the groups
  // cover separate words and each call returns its own count.
  return down_plain<2>(0, nc2, l, r, d, u) + down_plain<4>(nc2, nc4, l, r, d, u) + down_plain<8>(nc4, nc8, l, r, d, u);
}

// Words do not depend on one another in the up pass, so the order of the groups is free; what
// matters is that each range is paired with its own field width.
[[gnu::always_inline]] inline void up_internal_rows_plain(const uint32_t* p, const uint32_t* d, const uint32_t* u,
                                                          uint32_t* f, uint32_t* b) {
  up_internal_plain<2>(0, nc2, p, d, u, f, b);
  up_internal_plain<4>(nc2, nc4, p, d, u, f, b);
  up_internal_plain<8>(nc4, nc8, p, d, u, f, b);
}

[[gnu::always_inline]] inline void up_terminal_rows_plain(const uint32_t* p, const uint32_t* d, uint32_t* b) {
  up_terminal_plain<2>(0, nc2, p, d, b);
  up_terminal_plain<4>(nc2, nc4, p, d, b);
  up_terminal_plain<8>(nc4, nc8, p, d, b);
}

// The entry points, without and with popcnt.
bool pair_steps_p64(const uint32_t* a, const uint32_t* b, long long t, long long* steps) {
  return pair_steps_plain(a, b, t, steps);
}
bool three_steps_p64(const uint32_t* m, const uint32_t* x, const uint32_t* y, long long t, long long* steps) {
  return three_steps_plain(m, x, y, t, steps);
}
int down_rows_p64(const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u) {
  return down_rows_plain(l, r, d, u);
}
void up_internal_rows_p64(const uint32_t* p, const uint32_t* d, const uint32_t* u, uint32_t* f, uint32_t* b) {
  up_internal_rows_plain(p, d, u, f, b);
}
void up_terminal_rows_p64(const uint32_t* p, const uint32_t* d, uint32_t* b) { up_terminal_rows_plain(p, d, b); }

// The entries are matched to the members of EngineKernels by position. A new kernel needs an entry
// at the same place in all four tables of this file.
const EngineKernels plain_kernels{pair_steps_p64,          three_steps_p64,        down_rows_p64,
                                  up_internal_rows_p64,    up_terminal_rows_p64,   down_rows_masked_p64,
                                  up_internal_masked_p64,  up_terminal_masked_p64, widen_union_masked_p64,
                                  down_rows_fresh_p64,     up_internal_fresh_p64,  up_terminal_fresh_p64,
                                  copy_marking_changes_p64};

// Allows popcnt within a single function while the rest of the file stays at the build's base
// level. Functions marked so may run only where the processor has the instruction, which
// plain_form checks.
#define XOL_POPCNT __attribute__((target("popcnt")))

// The body is the same as in the p64 entry point. As the plain code is forced inline,
// std::popcount is compiled under this function's target and can become the single instruction.
XOL_POPCNT bool pair_steps_popcnt(const uint32_t* a, const uint32_t* b, long long t, long long* steps) {
  return pair_steps_plain(a, b, t, steps);
}
XOL_POPCNT bool three_steps_popcnt(const uint32_t* m, const uint32_t* x, const uint32_t* y, long long t,
                                   long long* steps) {
  return three_steps_plain(m, x, y, t, steps);
}
XOL_POPCNT int down_rows_popcnt(const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u) {
  return down_rows_plain(l, r, d, u);
}
XOL_POPCNT void up_internal_rows_popcnt(const uint32_t* p, const uint32_t* d, const uint32_t* u, uint32_t* f,
                                        uint32_t* b) {
  up_internal_rows_plain(p, d, u, f, b);
}
XOL_POPCNT void up_terminal_rows_popcnt(const uint32_t* p, const uint32_t* d, uint32_t* b) {
  up_terminal_rows_plain(p, d, b);
}

// (The masked forms count nothing: the same code serves both.)
const EngineKernels popcnt_kernels{pair_steps_popcnt,       three_steps_popcnt,      down_rows_popcnt,
                                   up_internal_rows_popcnt, up_terminal_rows_popcnt, down_rows_masked_p64,
                                   up_internal_masked_p64,  up_terminal_masked_p64,  widen_union_masked_p64,
                                   down_rows_fresh_p64,     up_internal_fresh_p64,   up_terminal_fresh_p64,
                                   copy_marking_changes_p64};

// ---- AVX2: 8 words at a time -------------------------------------------------
//
// Flags hold one bit per field; the counts take the top bit of every byte
// (movemask) after shifting each field's flag there: bit 7 of 8-bit fields,
// bits 3 and 7 of 4-bit fields, bits 0, 2, 4 and 6 of 2-bit fields.

#define XOL_AVX2 __attribute__((target("avx2,popcnt")))

// Gives one flag per empty field, at the field's lowest bit for 2-bit fields and at its highest
// for 4- and 8-bit ones. The two places matter: mask_avx2 and count_avx2 rely on them.
template <int W>
XOL_AVX2 inline __m256i empty_avx2(__m256i x) {
  if constexpr (W == 2) {
    // x | x >> 1 gathers both bits of a field in its low bit. The shift also brings the
    // neighbour's low bit into the high one, which the mask 0x55555555 discards. andnot inverts
    // its first argument, so set flags mean empty.
    return _mm256_andnot_si256(_mm256_or_si256(x, _mm256_srli_epi32(x, 1)), _mm256_set1_epi32(0x55555555));
  } else if constexpr (W == 4) {
    // Adding 0111 to the low three bits carries into bit 3 if one of them is set, and the OR with
    // x brings in bit 3 itself. Field 0010 gives 0010 + 0111 = 1001, so it is not empty; 0000
    // gives 0111, so it is. The largest sum, 0111 + 0111 = 1110, stays within the field.
    const __m256i low = _mm256_set1_epi32(0x77777777);
    return _mm256_andnot_si256(_mm256_or_si256(x, _mm256_add_epi32(_mm256_and_si256(x, low), low)),
                               _mm256_set1_epi32(static_cast<int>(0x88888888u)));
  } else {
    // The same carry trick with seven low bits: the largest sum is 0x7F + 0x7F = 0xFE, so no byte
    // spills into the next.
    const __m256i low = _mm256_set1_epi32(0x7F7F7F7F);
    return _mm256_andnot_si256(_mm256_or_si256(x, _mm256_add_epi32(_mm256_and_si256(x, low), low)),
                               _mm256_set1_epi32(static_cast<int>(0x80808080u)));
  }
}

// The complement of empty_avx2, with flags at the same bit positions. It uses and where the other
// uses andnot, so a flag is set if the field has a bit.
template <int W>
XOL_AVX2 inline __m256i filled_avx2(__m256i x) {
  if constexpr (W == 2) {
    return _mm256_and_si256(_mm256_or_si256(x, _mm256_srli_epi32(x, 1)), _mm256_set1_epi32(0x55555555));
  } else if constexpr (W == 4) {
    const __m256i low = _mm256_set1_epi32(0x77777777);
    return _mm256_and_si256(_mm256_or_si256(x, _mm256_add_epi32(_mm256_and_si256(x, low), low)),
                            _mm256_set1_epi32(static_cast<int>(0x88888888u)));
  } else {
    const __m256i low = _mm256_set1_epi32(0x7F7F7F7F);
    return _mm256_and_si256(_mm256_or_si256(x, _mm256_add_epi32(_mm256_and_si256(x, low), low)),
                            _mm256_set1_epi32(static_cast<int>(0x80808080u)));
  }
}

// Spreads each flag over its whole field. For 4-bit fields, flag 1000 minus 0001 is 0111, and the
// OR with 1000 gives 1111; a field without a flag stays 0000. The subtraction never borrows from a
// neighbour, as it takes 1 only from fields that hold the flag.
template <int W>
XOL_AVX2 inline __m256i mask_avx2(__m256i f) {
  if constexpr (W == 2)
    return _mm256_or_si256(f, _mm256_slli_epi32(f, 1));
  else
    return _mm256_or_si256(f, _mm256_sub_epi32(f, _mm256_srli_epi32(f, W - 1)));
}

XOL_AVX2 inline int top_avx2(__m256i v) { return __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(v))); }

// Counts the flags made by empty_avx2, so f must have no other bits set: the shifts would carry
// stray ones to the counted places as well.
template <int W>
XOL_AVX2 inline int count_avx2(__m256i f) {
  if constexpr (W == 8) {
    return top_avx2(f);
  } else if constexpr (W == 4) {
    // The first count takes the flags at bit 7, the second those moved there from bit 3. Shifting
    // in 16-bit units is enough: bits that cross into the upper byte land in its low half, which
    // movemask does not look at.
    return top_avx2(f) + top_avx2(_mm256_slli_epi16(f, 4));
  } else {
    // Shifts of 1, 3, 5 and 7 bring the flags at bits 6, 4, 2 and 0 to the top of their byte in
    // turn. No shift exceeds 7, so a top bit always comes from its own byte.
    return top_avx2(_mm256_slli_epi16(f, 1)) + top_avx2(_mm256_slli_epi16(f, 3)) + top_avx2(_mm256_slli_epi16(f, 5)) +
           top_avx2(_mm256_slli_epi16(f, 7));
  }
}

// Unaligned loads and stores are needed because a group can start at any word, and so a vector can
// start at an address that is not a multiple of 32 bytes.
XOL_AVX2 inline __m256i load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
XOL_AVX2 inline void store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

template <int W>
XOL_AVX2 bool pair_group_avx2(const uint32_t* a, const uint32_t* b, int i, int e, long long t, long long* steps) {
  for (; i + 8 <= e; i += 8) {
    *steps += count_avx2<W>(empty_avx2<W>(_mm256_and_si256(load8(a + i), load8(b + i))));
    // The tally is compared once for 8 words, so up to 128 two-bit fields can be added between two
    // checks. The check pays for itself by ending the scan of rows that are already too far apart.
    if (*steps > t) return false;
  }
  // i has moved past the full vectors, so the plain form takes up where they ended and handles 0
  // to 7 words, adding to the same tally.
  return count_plain<W>(i, e, t, steps, PairWord{a, b});
}

template <int W>
XOL_AVX2 bool three_group_avx2(const uint32_t* m, const uint32_t* x, const uint32_t* y, int i, int e, long long t,
                               long long* steps) {
  for (; i + 8 <= e; i += 8) {
    const __m256i v = _mm256_and_si256(load8(m + i), _mm256_or_si256(load8(x + i), load8(y + i)));
    *steps += count_avx2<W>(empty_avx2<W>(v));
    if (*steps > t) return false;
  }
  return count_plain<W>(i, e, t, steps, ThreeWord{m, x, y});
}

// Down pass of one group. A field of d is the intersection of l and r, or their union if the
// intersection is empty, which costs a step. With l = 0001 and r = 0010, d is 0011, u is 1111 and
// one step is counted; with l = 0011 and r = 0110, d is 0010, u is 0111 and no step is counted.
template <int W>
XOL_AVX2 int down_group_avx2(int i, int e, const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u) {
  int steps = 0;
  for (; i + 8 <= e; i += 8) {
    // Both inputs are loaded before anything is stored at these words, so the results do not
    // depend on whether d or u shares its row with l or r.
    const __m256i lv = load8(l + i), rv = load8(r + i);
    const __m256i x = _mm256_and_si256(lv, rv), lr = _mm256_or_si256(lv, rv);
    const __m256i ef = empty_avx2<W>(x);
    const __m256i m = mask_avx2<W>(ef);
    steps += count_avx2<W>(ef);
    // Two disjoint 2-bit fields that are not empty must be 01 and 10, whose union is 11. A full
    // field therefore is the union already, and lr needs no filling. This holds only if no field
    // of l and r is empty.
    if constexpr (W == 2) {
      store8(d + i, _mm256_or_si256(x, m));
      store8(u + i, lr);
    } else {
      // In fields with a step, u is set to all ones. The up pass then computes u & p there and
      // gets the whole of p, so that it can use one formula for fields with and without a step.
      store8(d + i, _mm256_or_si256(x, _mm256_and_si256(lr, m)));
      store8(u + i, _mm256_or_si256(lr, m));
    }
  }
  return steps + down_plain<W>(i, e, l, r, d, u);
}

// Up pass of one group. A field of f is p if p lies within d, and otherwise d plus those bits of p
// that are in u. With d = 0010, u = 0111 and p = 0100, bit 0100 is outside d, so f = 0010 | 0100 =
// 0110. With p = 1000, u has no such bit and f is 0010.
template <int W>
XOL_AVX2 void up_internal_group_avx2(int i, int e, const uint32_t* p, const uint32_t* d, const uint32_t* u, uint32_t* f,
                                     uint32_t* b) {
  for (; i + 8 <= e; i += 8) {
    const __m256i pv = load8(p + i), dv = load8(d + i), uv = load8(u + i);
    // andnot gives pv & ~dv, the bits of p that d lacks. A single such bit switches its whole
    // field to alt, so the flags must be widened to full fields first.
    const __m256i m = mask_avx2<W>(filled_avx2<W>(_mm256_andnot_si256(dv, pv)));
    const __m256i alt = _mm256_or_si256(dv, _mm256_and_si256(uv, pv));
    // Selects without a branch: pv ^ (pv ^ alt) is alt where m is ones, and pv where m is zero.
    const __m256i fv = _mm256_xor_si256(pv, _mm256_and_si256(_mm256_xor_si256(pv, alt), m));
    store8(f + i, fv);
    // The branch word is the union of the final sets at both ends. For f = 0010 and p = 1000 it is
    // 1010.
    store8(b + i, _mm256_or_si256(fv, pv));
  }
  up_internal_plain<W>(i, e, p, d, u, f, b);
}

// For a terminal the branch word is p alone if p lies within d, and p | d otherwise. With d = 0011
// and p = 0001 it is 0001; with d = 0010 and p = 0100 it is 0110.
template <int W>
XOL_AVX2 void up_terminal_group_avx2(int i, int e, const uint32_t* p, const uint32_t* d, uint32_t* b) {
  for (; i + 8 <= e; i += 8) {
    const __m256i pv = load8(p + i), dv = load8(d + i);
    const __m256i m = mask_avx2<W>(filled_avx2<W>(_mm256_andnot_si256(dv, pv)));
    store8(b + i, _mm256_or_si256(pv, _mm256_and_si256(dv, m)));
  }
  up_terminal_plain<W>(i, e, p, d, b);
}

XOL_AVX2 bool pair_steps_avx2(const uint32_t* a, const uint32_t* b, long long t, long long* steps) {
  // Every group finishes its own last words in the plain form before the next one starts, so no
  // vector spans two field widths.
  return (nc2 <= 0 || pair_group_avx2<2>(a, b, 0, nc2, t, steps)) &&
         (nc4 <= nc2 || pair_group_avx2<4>(a, b, nc2, nc4, t, steps)) &&
         (nc8 <= nc4 || pair_group_avx2<8>(a, b, nc4, nc8, t, steps));
}

XOL_AVX2 bool three_steps_avx2(const uint32_t* m, const uint32_t* x, const uint32_t* y, long long t, long long* steps) {
  return (nc2 <= 0 || three_group_avx2<2>(m, x, y, 0, nc2, t, steps)) &&
         (nc4 <= nc2 || three_group_avx2<4>(m, x, y, nc2, nc4, t, steps)) &&
         (nc8 <= nc4 || three_group_avx2<8>(m, x, y, nc4, nc8, t, steps));
}

// The counts do not stop at a bound as in pair_steps_avx2: the down pass has to write every word,
// so it runs to the end in any case.
XOL_AVX2 int down_rows_avx2(const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u) {
  return down_group_avx2<2>(0, nc2, l, r, d, u) + down_group_avx2<4>(nc2, nc4, l, r, d, u) +
         down_group_avx2<8>(nc4, nc8, l, r, d, u);
}

XOL_AVX2 void up_internal_rows_avx2(const uint32_t* p, const uint32_t* d, const uint32_t* u, uint32_t* f, uint32_t* b) {
  up_internal_group_avx2<2>(0, nc2, p, d, u, f, b);
  up_internal_group_avx2<4>(nc2, nc4, p, d, u, f, b);
  up_internal_group_avx2<8>(nc4, nc8, p, d, u, f, b);
}

XOL_AVX2 void up_terminal_rows_avx2(const uint32_t* p, const uint32_t* d, uint32_t* b) {
  up_terminal_group_avx2<2>(0, nc2, p, d, b);
  up_terminal_group_avx2<4>(nc2, nc4, p, d, b);
  up_terminal_group_avx2<8>(nc4, nc8, p, d, b);
}

// The masked forms: lanes of the words whose mask bits are set, and the
// lanes whose words differ.
XOL_AVX2 inline __m256i lanes_avx2(uint32_t k) {
  // Lane j holds the bit 1 << j. After the AND with k, copied to all lanes, a lane equals its bit
  // only if k has it: k = 5 selects lanes 0 and 2. Bits of k above the eighth have no effect.
  const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(k)), bit), bit);
}
XOL_AVX2 inline uint32_t differ_avx2(__m256i a, __m256i b) {
  // Equal lanes give ones, so the movemask has to be inverted to name the lanes that differ. The
  // AND with 0xFF drops the 24 upper bits that the inversion sets.
  return ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b)))) & 0xFFu;
}
XOL_AVX2 inline void store_lanes(uint32_t* p, uint32_t k, __m256i v) {
  // Lanes not in k are not written at all, rather than written back with their old value. With k =
  // 0 memory stays untouched.
  _mm256_maskstore_epi32(reinterpret_cast<int*>(p), lanes_avx2(k), v);
}
// The lanes k of branch words bv (words i ..) ORed into the cluster's union row.
// (Without a branch on whether a lane gained a bit, as in the AVX-512 form.)
XOL_AVX2 inline void widen_lanes_avx2(UnionWidening* t, int i, uint32_t k, __m256i bv) {
  // All 8 words are read from the union row whatever k is, so words i .. i + 7 must exist there.
  // The callers use this only while i + 8 is within their range.
  const __m256i uv = load8(t->row + i);
  // The bits of bv that uv lacks are compared with zero, so a lane differs exactly if it would
  // gain a bit. Lanes outside k are dropped afterwards, as bv may hold anything there.
  const uint32_t added = k & differ_avx2(_mm256_andnot_si256(uv, bv), _mm256_setzero_si256());
  store_lanes(t->row + i, added, _mm256_or_si256(uv, bv));
  // The lowest and highest set bits of added give the outermost lanes that gained something. With
  // i = 16 and added = 00100100 these are words 18 and 21. With added = 0 the bit positions mean
  // nothing, and the old bounds are written back.
  const int lo = *t->lo, hi = *t->hi;
  *t->lo = added ? std::min(lo, i + std::countr_zero(added)) : lo;
  *t->hi = added ? std::max(hi, i + 31 - std::countl_zero(added)) : hi;
  t->added = t->added || added != 0;
}

// Does for 8 words what down_masked_plain does for two. The mask is tested before the rows are
// loaded, so a stretch without mask bits costs one test, and the steps are not counted.
template <int W>
XOL_AVX2 void down_masked_group_avx2(int i, int e, const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u,
                                     const uint64_t* mask, uint64_t* changed) {
  for (; i + 8 <= e; i += 8) {
    const uint32_t k = mask_bits(mask, i, 8);
    if (!k) continue;
    const __m256i lv = load8(l + i), rv = load8(r + i);
    const __m256i x = _mm256_and_si256(lv, rv), lr = _mm256_or_si256(lv, rv);
    const __m256i m = mask_avx2<W>(empty_avx2<W>(x));
    __m256i dv, uv;
    // Same rule as in down_group_avx2: a 2-bit field with an empty intersection already has a full
    // union.
    if constexpr (W == 2) {
      dv = _mm256_or_si256(x, m);
      uv = lr;
    } else {
      dv = _mm256_or_si256(x, _mm256_and_si256(lr, m));
      uv = _mm256_or_si256(lr, m);
    }
    // The old words are compared while they are still in d and u, and k removes differences in
    // words the caller did not ask for.
    const uint32_t ch = k & (differ_avx2(dv, load8(d + i)) | differ_avx2(uv, load8(u + i)));
    if (!ch) continue;
    store_lanes(d + i, ch, dv);
    store_lanes(u + i, ch, uv);
    set_mask_bits(changed, i, ch);
  }
  down_masked_plain<W>(i, e, l, r, d, u, mask, changed);
}

template <int W>
XOL_AVX2 void up_internal_masked_group_avx2(int i, int e, const uint32_t* p, const uint32_t* d, const uint32_t* u,
                                            uint32_t* f, uint32_t* b, const uint64_t* mask, uint64_t* changed,
                                            UnionWidening* t) {
  for (; i + 8 <= e; i += 8) {
    const uint32_t k = mask_bits(mask, i, 8);
    if (!k) continue;
    const __m256i pv = load8(p + i), dv = load8(d + i), uv = load8(u + i);
    const __m256i m = mask_avx2<W>(filled_avx2<W>(_mm256_andnot_si256(dv, pv)));
    const __m256i alt = _mm256_or_si256(dv, _mm256_and_si256(uv, pv));
    const __m256i fv = _mm256_xor_si256(pv, _mm256_and_si256(_mm256_xor_si256(pv, alt), m));
    const __m256i bv = _mm256_or_si256(fv, pv);
    // The old final words have to be read before store_lanes replaces them in the next statement.
    set_mask_bits(changed, i, k & differ_avx2(fv, load8(f + i)));
    store_lanes(f + i, k, fv);
    store_lanes(b + i, k, bv);
    // The union is widened from bv directly and not from row b, as the plain form does. The lanes
    // outside k in bv were computed but never stored, so k must be passed on to keep them out.
    if (t) widen_lanes_avx2(t, i, k, bv);
  }
  up_internal_masked_plain<W>(i, e, p, d, u, f, b, mask, changed, t);
}

template <int W>
XOL_AVX2 void up_terminal_masked_group_avx2(int i, int e, const uint32_t* p, const uint32_t* d, uint32_t* b,
                                            const uint64_t* mask, UnionWidening* t) {
  for (; i + 8 <= e; i += 8) {
    const uint32_t k = mask_bits(mask, i, 8);
    if (!k) continue;
    const __m256i pv = load8(p + i), dv = load8(d + i);
    const __m256i m = mask_avx2<W>(filled_avx2<W>(_mm256_andnot_si256(dv, pv)));
    const __m256i bv = _mm256_or_si256(pv, _mm256_and_si256(dv, m));
    store_lanes(b + i, k, bv);
    if (t) widen_lanes_avx2(t, i, k, bv);
  }
  up_terminal_masked_plain<W>(i, e, p, d, b, mask, t);
}

// Writes whole vectors instead of chosen lanes, because every word of d and u is to be filled in.
// k only limits what is reported in changed.
template <int W>
XOL_AVX2 void down_fresh_group_avx2(int i, int e, const uint32_t* l, const uint32_t* r, const uint32_t* dn,
                                    const uint32_t* un, uint32_t* d, uint32_t* u, const uint64_t* mask,
                                    uint64_t* changed) {
  for (; i + 8 <= e; i += 8) {
    const __m256i lv = load8(l + i), rv = load8(r + i);
    const __m256i x = _mm256_and_si256(lv, rv), lr = _mm256_or_si256(lv, rv);
    const __m256i m = mask_avx2<W>(empty_avx2<W>(x));
    __m256i dv, uv;
    if constexpr (W == 2) {
      dv = _mm256_or_si256(x, m);
      uv = lr;
    } else {
      dv = _mm256_or_si256(x, _mm256_and_si256(lr, m));
      uv = _mm256_or_si256(lr, m);
    }
    set_mask_bits(changed, i,
                  mask_bits(mask, i, 8) & (differ_avx2(dv, load8(dn + i)) | differ_avx2(uv, load8(un + i))));
    store8(d + i, dv);
    store8(u + i, uv);
  }
  down_fresh_plain<W>(i, e, l, r, dn, un, d, u, mask, changed);
}

template <int W>
XOL_AVX2 void up_internal_fresh_group_avx2(int i, int e, const uint32_t* p, const uint32_t* d, const uint32_t* u,
                                           const uint32_t* fo, uint32_t* f, uint32_t* b, const uint64_t* mask,
                                           uint64_t* changed, UnionWidening* t) {
  for (; i + 8 <= e; i += 8) {
    const uint32_t k = mask_bits(mask, i, 8);
    const __m256i pv = load8(p + i), dv = load8(d + i), uv = load8(u + i);
    const __m256i m = mask_avx2<W>(filled_avx2<W>(_mm256_andnot_si256(dv, pv)));
    const __m256i alt = _mm256_or_si256(dv, _mm256_and_si256(uv, pv));
    const __m256i fv = _mm256_xor_si256(pv, _mm256_and_si256(_mm256_xor_si256(pv, alt), m));
    const __m256i bv = _mm256_or_si256(fv, pv);
    // fo is loaded and compared before the store to f, which keeps the result right when both are
    // the same row.
    set_mask_bits(changed, i, k & differ_avx2(fv, load8(fo + i)));
    store8(f + i, fv);
    store8(b + i, bv);
    // k is tested here because the computation above runs for all words; without mask bits there
    // is nothing to widen.
    if (t && k) widen_lanes_avx2(t, i, k, bv);
  }
  up_internal_fresh_plain<W>(i, e, p, d, u, fo, f, b, mask, changed, t);
}

template <int W>
XOL_AVX2 void up_terminal_fresh_group_avx2(int i, int e, const uint32_t* p, const uint32_t* d, uint32_t* b,
                                           const uint64_t* mask, UnionWidening* t) {
  for (; i + 8 <= e; i += 8) {
    const uint32_t k = mask_bits(mask, i, 8);
    const __m256i pv = load8(p + i), dv = load8(d + i);
    const __m256i m = mask_avx2<W>(filled_avx2<W>(_mm256_andnot_si256(dv, pv)));
    const __m256i bv = _mm256_or_si256(pv, _mm256_and_si256(dv, m));
    store8(b + i, bv);
    if (t && k) widen_lanes_avx2(t, i, k, bv);
  }
  up_terminal_fresh_plain<W>(i, e, p, d, b, mask, t);
}

XOL_AVX2 void down_rows_masked_avx2(const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u,
                                    const uint64_t* mask, uint64_t* changed) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  down_masked_group_avx2<2>(0, nc2, l, r, d, u, mask, changed);
  down_masked_group_avx2<4>(nc2, nc4, l, r, d, u, mask, changed);
  down_masked_group_avx2<8>(nc4, nc8, l, r, d, u, mask, changed);
}
XOL_AVX2 void up_internal_masked_avx2(const uint32_t* p, const uint32_t* d, const uint32_t* u, uint32_t* f, uint32_t* b,
                                      const uint64_t* mask, uint64_t* changed, UnionWidening* t) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  up_internal_masked_group_avx2<2>(0, nc2, p, d, u, f, b, mask, changed, t);
  up_internal_masked_group_avx2<4>(nc2, nc4, p, d, u, f, b, mask, changed, t);
  up_internal_masked_group_avx2<8>(nc4, nc8, p, d, u, f, b, mask, changed, t);
}
XOL_AVX2 void widen_union_masked_avx2(UnionWidening* t, const uint32_t* b, const uint64_t* mask) {
  int i = 0;
  // Groups do not matter for an OR of whole words, so the vectors run over the row from 0 to nc8,
  // and only the last 0 to 7 words are taken singly.
  for (; i + 8 <= nc8; i += 8) {
    const uint32_t k = mask_bits(mask, i, 8);
    if (k) widen_lanes_avx2(t, i, k, load8(b + i));
  }
  for (; i < nc8; ++i)
    if (mask_bits(mask, i, 1)) widen_word(t, b, i);
}

XOL_AVX2 void up_terminal_masked_avx2(const uint32_t* p, const uint32_t* d, uint32_t* b, const uint64_t* mask,
                                      UnionWidening* t) {
  up_terminal_masked_group_avx2<2>(0, nc2, p, d, b, mask, t);
  up_terminal_masked_group_avx2<4>(nc2, nc4, p, d, b, mask, t);
  up_terminal_masked_group_avx2<8>(nc4, nc8, p, d, b, mask, t);
}

XOL_AVX2 void down_rows_fresh_avx2(const uint32_t* l, const uint32_t* r, const uint32_t* dn, const uint32_t* un,
                                   uint32_t* d, uint32_t* u, const uint64_t* mask, uint64_t* changed) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  down_fresh_group_avx2<2>(0, nc2, l, r, dn, un, d, u, mask, changed);
  down_fresh_group_avx2<4>(nc2, nc4, l, r, dn, un, d, u, mask, changed);
  down_fresh_group_avx2<8>(nc4, nc8, l, r, dn, un, d, u, mask, changed);
}
XOL_AVX2 void up_internal_fresh_avx2(const uint32_t* p, const uint32_t* d, const uint32_t* u, const uint32_t* fo,
                                     uint32_t* f, uint32_t* b, const uint64_t* mask, uint64_t* changed,
                                     UnionWidening* t) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  up_internal_fresh_group_avx2<2>(0, nc2, p, d, u, fo, f, b, mask, changed, t);
  up_internal_fresh_group_avx2<4>(nc2, nc4, p, d, u, fo, f, b, mask, changed, t);
  up_internal_fresh_group_avx2<8>(nc4, nc8, p, d, u, fo, f, b, mask, changed, t);
}
XOL_AVX2 void up_terminal_fresh_avx2(const uint32_t* p, const uint32_t* d, uint32_t* b, const uint64_t* mask,
                                     UnionWidening* t) {
  up_terminal_fresh_group_avx2<2>(0, nc2, p, d, b, mask, t);
  up_terminal_fresh_group_avx2<4>(nc2, nc4, p, d, b, mask, t);
  up_terminal_fresh_group_avx2<8>(nc4, nc8, p, d, b, mask, t);
}
// The full vectors run across group borders, since only whole words are compared and copied.
XOL_AVX2 void copy_marking_changes_avx2(const uint32_t* before, const uint32_t* src, uint32_t* dst, uint64_t* changed) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  int i = 0;
  for (; i + 8 <= nc8; i += 8) {
    const __m256i v = load8(src + i);
    set_mask_bits(changed, i, differ_avx2(v, load8(before + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
  }
  for (; i < nc8; ++i) {
    if (src[i] != before[i]) set_mask_bits(changed, i, 1);
    dst[i] = src[i];
  }
}

// Filled by position, in the same order as the plain tables above.
const EngineKernels avx2_kernels{pair_steps_avx2,          three_steps_avx2,        down_rows_avx2,
                                 up_internal_rows_avx2,    up_terminal_rows_avx2,   down_rows_masked_avx2,
                                 up_internal_masked_avx2,  up_terminal_masked_avx2, widen_union_masked_avx2,
                                 down_rows_fresh_avx2,     up_internal_fresh_avx2,  up_terminal_fresh_avx2,
                                 copy_marking_changes_avx2};

// ---- AVX-512 (F and BW): 16 words at a time -------------------------------

#define XOL_AVX512 __attribute__((target("avx512f,avx512bw,popcnt")))

// The flags lie at the same places as in empty_avx2. The 4- and 8-bit cases are written for
// completeness of the template; the counting and the down pass here use byte tests for those
// widths and need only the 2-bit case.
template <int W>
XOL_AVX512 inline __m512i empty_avx512(__m512i x) {
  if constexpr (W == 2) {
    return _mm512_andnot_si512(_mm512_or_si512(x, _mm512_srli_epi32(x, 1)), _mm512_set1_epi32(0x55555555));
  } else if constexpr (W == 4) {
    const __m512i low = _mm512_set1_epi32(0x77777777);
    return _mm512_andnot_si512(_mm512_or_si512(x, _mm512_add_epi32(_mm512_and_si512(x, low), low)),
                               _mm512_set1_epi32(static_cast<int>(0x88888888u)));
  } else {
    const __m512i low = _mm512_set1_epi32(0x7F7F7F7F);
    return _mm512_andnot_si512(_mm512_or_si512(x, _mm512_add_epi32(_mm512_and_si512(x, low), low)),
                               _mm512_set1_epi32(static_cast<int>(0x80808080u)));
  }
}

template <int W>
XOL_AVX512 inline __m512i filled_avx512(__m512i x) {
  if constexpr (W == 2) {
    return _mm512_and_si512(_mm512_or_si512(x, _mm512_srli_epi32(x, 1)), _mm512_set1_epi32(0x55555555));
  } else if constexpr (W == 4) {
    const __m512i low = _mm512_set1_epi32(0x77777777);
    return _mm512_and_si512(_mm512_or_si512(x, _mm512_add_epi32(_mm512_and_si512(x, low), low)),
                            _mm512_set1_epi32(static_cast<int>(0x88888888u)));
  } else {
    const __m512i low = _mm512_set1_epi32(0x7F7F7F7F);
    return _mm512_and_si512(_mm512_or_si512(x, _mm512_add_epi32(_mm512_and_si512(x, low), low)),
                            _mm512_set1_epi32(static_cast<int>(0x80808080u)));
  }
}

// The flag minus the flag shifted to the field's lowest bit fills the bits below it: for 8-bit
// fields 0x80 - 0x01 = 0x7F, and with the flag itself 0xFF.
template <int W>
XOL_AVX512 inline __m512i mask_avx512(__m512i f) {
  if constexpr (W == 2)
    return _mm512_or_si512(f, _mm512_slli_epi32(f, 1));
  else
    return _mm512_or_si512(f, _mm512_sub_epi32(f, _mm512_srli_epi32(f, W - 1)));
}

XOL_AVX512 inline int top_avx512(__m512i v) { return __builtin_popcountll(_mm512_movepi8_mask(v)); }

// Works as count_avx2 does, with the top bits of 64 bytes collected in a 64-bit mask.
template <int W>
XOL_AVX512 inline int count_avx512(__m512i f) {
  if constexpr (W == 8) {
    return top_avx512(f);
  } else if constexpr (W == 4) {
    return top_avx512(f) + top_avx512(_mm512_slli_epi16(f, 4));
  } else {
    return top_avx512(_mm512_slli_epi16(f, 1)) + top_avx512(_mm512_slli_epi16(f, 3)) +
           top_avx512(_mm512_slli_epi16(f, 5)) + top_avx512(_mm512_slli_epi16(f, 7));
  }
}

XOL_AVX512 inline __m512i load16(const uint32_t* p) { return _mm512_loadu_si512(p); }
XOL_AVX512 inline void store16(uint32_t* p, __m512i v) { _mm512_storeu_si512(p, v); }

// The last words of a group, fewer than 16: lanes k of a vector, the others
// all ones, whose fields are never empty (and never read or written).
XOL_AVX512 inline __mmask16 tail_lanes(int n) { return static_cast<__mmask16>((1u << n) - 1); }
XOL_AVX512 inline __m512i load_tail(const uint32_t* p, __mmask16 k) {
  // The filler of all ones matters for counting. Lanes filled with zeros would look like empty
  // fields, and each unused word would add 16 false steps to a 2-bit group.
  return _mm512_mask_loadu_epi32(_mm512_set1_epi32(-1), k, p);
}

// The empty fields of x: 4- and 8-bit fields as byte masks, whose counts
// and whole fields need no carries.
template <int W>
XOL_AVX512 inline int empties_avx512(__m512i x) {
  if constexpr (W == 8) {
    // testn sets a mask bit for each byte whose AND is zero, so testing x against itself marks the
    // empty 8-bit fields.
    return __builtin_popcountll(_mm512_testn_epi8_mask(x, x));
  } else if constexpr (W == 4) {
    // Each byte holds two 4-bit fields. The halves are tested one after the other, so both fields
    // of a byte can be counted: 0x30 has an empty lower half only and adds 1, while 0x00 adds 2.
    return __builtin_popcountll(_mm512_testn_epi8_mask(x, _mm512_set1_epi8(0x0F))) +
           __builtin_popcountll(_mm512_testn_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(0xF0))));
  } else {
    return count_avx512<2>(empty_avx512<2>(x));
  }
}

// Down pass of one vector (see field_rules::down_word): the node's and the
// union's words; the steps.
template <int W>
XOL_AVX512 inline int down_avx512(__m512i lv, __m512i rv, __m512i& d, __m512i& u) {
  const __m512i x = _mm512_and_si512(lv, rv), lr = _mm512_or_si512(lv, rv);
  // The two-bit case keeps the flag arithmetic, because the byte tests below can tell apart at
  // most the halves of a byte. It leaves u as the plain union for the reason given for
  // down_group_avx2.
  if constexpr (W == 2) {
    const __m512i ef = empty_avx512<2>(x);
    d = _mm512_or_si512(x, mask_avx512<2>(ef));
    u = lr;
    return count_avx512<2>(ef);
  } else {
    __m512i m;
    int steps;
    if constexpr (W == 4) {
      const __mmask64 lo = _mm512_testn_epi8_mask(x, _mm512_set1_epi8(0x0F));
      const __mmask64 hi = _mm512_testn_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(0xF0)));
      // Turns the two byte masks back into full fields: 0x0F where the lower field is empty, 0xF0
      // where the upper one is, and 0xFF where both are.
      m = _mm512_or_si512(_mm512_maskz_mov_epi8(lo, _mm512_set1_epi8(0x0F)),
                          _mm512_maskz_mov_epi8(hi, _mm512_set1_epi8(static_cast<char>(0xF0))));
      steps = __builtin_popcountll(lo) + __builtin_popcountll(hi);
    } else {
      const __mmask64 k = _mm512_testn_epi8_mask(x, x);
      m = _mm512_maskz_mov_epi8(k, _mm512_set1_epi8(-1));
      steps = __builtin_popcountll(k);
    }
    // x | (lr & m), and lr | m.
    d = _mm512_ternarylogic_epi32(x, lr, m, 0xF8);
    // Fields with a step become all ones, so that the up pass can take any bit of p there.
    u = _mm512_or_si512(lr, m);
    return steps;
  }
}

template <int W>
XOL_AVX512 bool pair_group_avx512(const uint32_t* a, const uint32_t* b, int i, int e, long long t, long long* steps) {
  for (; i + 16 <= e; i += 16) {
    *steps += empties_avx512<W>(_mm512_and_si512(load16(a + i), load16(b + i)));
    if (*steps > t) return false;
  }
  // The last 1 to 15 words are read with a lane mask, so memory past word e is not touched. AND of
  // two all-ones lanes is all ones again, and the unused lanes add no steps.
  if (i < e) {
    const __mmask16 k = tail_lanes(e - i);
    *steps += empties_avx512<W>(_mm512_and_si512(load_tail(a + i, k), load_tail(b + i, k)));
  }
  // This return also covers the last partial vector, which has no check of its own.
  return *steps <= t;
}

template <int W>
XOL_AVX512 bool three_group_avx512(const uint32_t* m, const uint32_t* x, const uint32_t* y, int i, int e, long long t,
                                   long long* steps) {
  // The constant is the truth table of m & (x | y). With the operands standing for 0xF0, 0xCC and
  // 0xAA, it is 0xF0 & (0xCC | 0xAA) = 0xE0.
  for (; i + 16 <= e; i += 16) {
    *steps += empties_avx512<W>(_mm512_ternarylogic_epi32(load16(m + i), load16(x + i), load16(y + i), 0xE0));
    if (*steps > t) return false;
  }
  if (i < e) {
    const __mmask16 k = tail_lanes(e - i);
    *steps += empties_avx512<W>(
        _mm512_ternarylogic_epi32(load_tail(m + i, k), load_tail(x + i, k), load_tail(y + i, k), 0xE0));
  }
  return *steps <= t;
}

template <int W>
XOL_AVX512 int down_group_avx512(int i, int e, const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u) {
  int steps = 0;
  __m512i dv, uv;
  // Full vectors need no lane mask; only the remainder after this loop pays for masked loads and
  // stores.
  for (; i + 16 <= e; i += 16) {
    steps += down_avx512<W>(load16(l + i), load16(r + i), dv, uv);
    store16(d + i, dv);
    store16(u + i, uv);
  }
  if (i < e) {
    const __mmask16 k = tail_lanes(e - i);
    // Because unused lanes hold all ones, the count returned here covers the real words only and
    // can be added as it is.
    steps += down_avx512<W>(load_tail(l + i, k), load_tail(r + i, k), dv, uv);
    // A full store would write the filler lanes over the first words of the next group or past the
    // end of the row.
    _mm512_mask_storeu_epi32(d + i, k, dv);
    _mm512_mask_storeu_epi32(u + i, k, uv);
  }
  return steps;
}

// Up pass of one vector (see field_rules::up_word_internal and
// up_word_terminal): the final words fv and the branch words returned, resp.
// a terminal's branch words.
template <int W>
XOL_AVX512 inline __m512i up_internal_avx512(__m512i pv, __m512i dv, __m512i uv, __m512i& fv) {
  // m is all ones in the fields where p has a bit that d lacks, and these are the fields that take
  // alt. The branch words are returned and the final words go out through fv, so a caller has both
  // in registers for its stores and comparisons.
  const __m512i m = mask_avx512<W>(filled_avx512<W>(_mm512_andnot_si512(dv, pv)));
  const __m512i alt = _mm512_or_si512(dv, _mm512_and_si512(uv, pv));
  fv = _mm512_xor_si512(pv, _mm512_and_si512(_mm512_xor_si512(pv, alt), m));
  return _mm512_or_si512(fv, pv);
}
template <int W>
XOL_AVX512 inline __m512i up_terminal_avx512(__m512i pv, __m512i dv) {
  const __m512i m = mask_avx512<W>(filled_avx512<W>(_mm512_andnot_si512(dv, pv)));
  return _mm512_or_si512(pv, _mm512_and_si512(dv, m));
}

template <int W>
XOL_AVX512 void up_internal_group_avx512(int i, int e, const uint32_t* p, const uint32_t* d, const uint32_t* u,
                                         uint32_t* f, uint32_t* b) {
  __m512i fv;
  for (; i + 16 <= e; i += 16) {
    const __m512i bv = up_internal_avx512<W>(load16(p + i), load16(d + i), load16(u + i), fv);
    store16(f + i, fv);
    store16(b + i, bv);
  }
  if (i < e) {
    const __mmask16 k = tail_lanes(e - i);
    const __m512i bv = up_internal_avx512<W>(load_tail(p + i, k), load_tail(d + i, k), load_tail(u + i, k), fv);
    _mm512_mask_storeu_epi32(f + i, k, fv);
    _mm512_mask_storeu_epi32(b + i, k, bv);
  }
}

template <int W>
XOL_AVX512 void up_terminal_group_avx512(int i, int e, const uint32_t* p, const uint32_t* d, uint32_t* b) {
  for (; i + 16 <= e; i += 16) store16(b + i, up_terminal_avx512<W>(load16(p + i), load16(d + i)));
  if (i < e) {
    const __mmask16 k = tail_lanes(e - i);
    _mm512_mask_storeu_epi32(b + i, k, up_terminal_avx512<W>(load_tail(p + i, k), load_tail(d + i, k)));
  }
}

XOL_AVX512 bool pair_steps_avx512(const uint32_t* a, const uint32_t* b, long long t, long long* steps) {
  // A group runs only if it has words and the groups before it stayed within t.
  return (nc2 <= 0 || pair_group_avx512<2>(a, b, 0, nc2, t, steps)) &&
         (nc4 <= nc2 || pair_group_avx512<4>(a, b, nc2, nc4, t, steps)) &&
         (nc8 <= nc4 || pair_group_avx512<8>(a, b, nc4, nc8, t, steps));
}

XOL_AVX512 bool three_steps_avx512(const uint32_t* m, const uint32_t* x, const uint32_t* y, long long t,
                                   long long* steps) {
  return (nc2 <= 0 || three_group_avx512<2>(m, x, y, 0, nc2, t, steps)) &&
         (nc4 <= nc2 || three_group_avx512<4>(m, x, y, nc2, nc4, t, steps)) &&
         (nc8 <= nc4 || three_group_avx512<8>(m, x, y, nc4, nc8, t, steps));
}

XOL_AVX512 int down_rows_avx512(const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u) {
  return down_group_avx512<2>(0, nc2, l, r, d, u) + down_group_avx512<4>(nc2, nc4, l, r, d, u) +
         down_group_avx512<8>(nc4, nc8, l, r, d, u);
}

XOL_AVX512 void up_internal_rows_avx512(const uint32_t* p, const uint32_t* d, const uint32_t* u, uint32_t* f,
                                        uint32_t* b) {
  up_internal_group_avx512<2>(0, nc2, p, d, u, f, b);
  up_internal_group_avx512<4>(nc2, nc4, p, d, u, f, b);
  up_internal_group_avx512<8>(nc4, nc8, p, d, u, f, b);
}

XOL_AVX512 void up_terminal_rows_avx512(const uint32_t* p, const uint32_t* d, uint32_t* b) {
  up_terminal_group_avx512<2>(0, nc2, p, d, b);
  up_terminal_group_avx512<4>(nc2, nc4, p, d, b);
  up_terminal_group_avx512<8>(nc4, nc8, p, d, b);
}

// The masked forms: the words of a mask of up to 16 lanes read (the others
// read as zeros, never written), the lanes that differ compared.

// The lanes k of branch words bv (words i ..) ORed into the cluster's union row.
// (Without a branch on whether a lane gained a bit, which is too irregular
// to predict: the store of no lanes writes nothing, and the bounds stay.)
XOL_AVX512 inline void widen_lanes_avx512(UnionWidening* t, int i, __mmask16 k, __m512i bv) {
  // Reads only the lanes in k, so the vector may reach past the end of the union row as long as k
  // names no word there.
  const __m512i uv = _mm512_maskz_loadu_epi32(k, t->row + i);
  // The test against all ones marks the lanes in which bv has a bit that the row lacks, and the
  // mask k confines the result to the requested words.
  const __mmask16 added = _mm512_mask_test_epi32_mask(k, _mm512_andnot_si512(uv, bv), _mm512_set1_epi32(-1));
  _mm512_mask_storeu_epi32(t->row + i, added, _mm512_or_si512(uv, bv));
  const uint32_t a = added;
  // Bounds are found as in widen_lanes_avx2. For i = 32 and a = 0x8001 the lowest lane is 0 and
  // the highest is 31 - 16 = 15, so the words are 32 and 47.
  const int lo = *t->lo, hi = *t->hi;
  *t->lo = a ? std::min(lo, i + std::countr_zero(a)) : lo;
  *t->hi = a ? std::max(hi, i + 31 - std::countl_zero(a)) : hi;
  t->added = t->added || a != 0;
}

// The lanes of words i .. of a group ending at e named in the mask.
XOL_AVX512 inline __mmask16 lanes_of(const uint64_t* mask, int i, int e) {
  // At most 16 mask bits are taken, and fewer near the end of the group. Bits of words from e on
  // belong to the next group and must stay out, since their fields have another width.
  return static_cast<__mmask16>(mask_bits(mask, i, std::min(16, e - i)));
}

template <int W>
XOL_AVX512 void down_masked_group_avx512(int i, int e, const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u,
                                         const uint64_t* mask, uint64_t* changed) {
  // There is no separate remainder loop: the last round is an ordinary one whose k has no bits
  // past e. i may end up beyond e, which is harmless as it is not used again.
  for (; i < e; i += 16) {
    const __mmask16 k = lanes_of(mask, i, e);
    if (!k) continue;
    __m512i dv, uv;
    // The returned step count is dropped on purpose. Lanes outside k read as zeros, and their
    // fields would be counted as empty.
    down_avx512<W>(_mm512_maskz_loadu_epi32(k, l + i), _mm512_maskz_loadu_epi32(k, r + i), dv, uv);
    // The masked comparisons give zero for lanes outside k, so the OR of both needs no further
    // masking.
    const __mmask16 ch = _mm512_mask_cmpneq_epi32_mask(k, dv, _mm512_maskz_loadu_epi32(k, d + i)) |
                         _mm512_mask_cmpneq_epi32_mask(k, uv, _mm512_maskz_loadu_epi32(k, u + i));
    if (!ch) continue;
    _mm512_mask_storeu_epi32(d + i, ch, dv);
    _mm512_mask_storeu_epi32(u + i, ch, uv);
    set_mask_bits(changed, i, ch);
  }
}

template <int W>
XOL_AVX512 void up_internal_masked_group_avx512(int i, int e, const uint32_t* p, const uint32_t* d, const uint32_t* u,
                                                uint32_t* f, uint32_t* b, const uint64_t* mask, uint64_t* changed,
                                                UnionWidening* t) {
  __m512i fv;
  for (; i < e; i += 16) {
    const __mmask16 k = lanes_of(mask, i, e);
    if (!k) continue;
    const __m512i bv = up_internal_avx512<W>(_mm512_maskz_loadu_epi32(k, p + i), _mm512_maskz_loadu_epi32(k, d + i),
                                             _mm512_maskz_loadu_epi32(k, u + i), fv);
    // The comparison loads the old words of f, so it must stay ahead of the store below.
    set_mask_bits(changed, i, _mm512_mask_cmpneq_epi32_mask(k, fv, _mm512_maskz_loadu_epi32(k, f + i)));
    _mm512_mask_storeu_epi32(f + i, k, fv);
    _mm512_mask_storeu_epi32(b + i, k, bv);
    if (t) widen_lanes_avx512(t, i, k, bv);
  }
}

template <int W>
XOL_AVX512 void up_terminal_masked_group_avx512(int i, int e, const uint32_t* p, const uint32_t* d, uint32_t* b,
                                                const uint64_t* mask, UnionWidening* t) {
  for (; i < e; i += 16) {
    const __mmask16 k = lanes_of(mask, i, e);
    if (!k) continue;
    const __m512i bv = up_terminal_avx512<W>(_mm512_maskz_loadu_epi32(k, p + i), _mm512_maskz_loadu_epi32(k, d + i));
    _mm512_mask_storeu_epi32(b + i, k, bv);
    if (t) widen_lanes_avx512(t, i, k, bv);
  }
}

// The words i .. of a group ending at e, all lanes.
XOL_AVX512 inline __mmask16 group_lanes(int i, int e) { return e - i >= 16 ? __mmask16(0xFFFF) : tail_lanes(e - i); }

template <int W>
XOL_AVX512 void down_fresh_group_avx512(int i, int e, const uint32_t* l, const uint32_t* r, const uint32_t* dn,
                                        const uint32_t* un, uint32_t* d, uint32_t* u, const uint64_t* mask,
                                        uint64_t* changed) {
  for (; i < e; i += 16) {
    // Two lane sets are in play: all covers every word of the group within this vector and governs
    // loads and stores, while k names the masked words and governs reporting. k is always a subset
    // of all.
    const __mmask16 all = group_lanes(i, e), k = lanes_of(mask, i, e);
    __m512i dv, uv;
    // As in the masked form, the steps are not used: lanes past the group read as zeros and would
    // spoil the count.
    down_avx512<W>(_mm512_maskz_loadu_epi32(all, l + i), _mm512_maskz_loadu_epi32(all, r + i), dv, uv);
    set_mask_bits(changed, i,
                  _mm512_mask_cmpneq_epi32_mask(k, dv, _mm512_maskz_loadu_epi32(k, dn + i)) |
                      _mm512_mask_cmpneq_epi32_mask(k, uv, _mm512_maskz_loadu_epi32(k, un + i)));
    _mm512_mask_storeu_epi32(d + i, all, dv);
    _mm512_mask_storeu_epi32(u + i, all, uv);
  }
}

template <int W>
XOL_AVX512 void up_internal_fresh_group_avx512(int i, int e, const uint32_t* p, const uint32_t* d, const uint32_t* u,
                                               const uint32_t* fo, uint32_t* f, uint32_t* b, const uint64_t* mask,
                                               uint64_t* changed, UnionWidening* t) {
  __m512i fv;
  for (; i < e; i += 16) {
    const __mmask16 all = group_lanes(i, e), k = lanes_of(mask, i, e);
    const __m512i bv = up_internal_avx512<W>(_mm512_maskz_loadu_epi32(all, p + i), _mm512_maskz_loadu_epi32(all, d + i),
                                             _mm512_maskz_loadu_epi32(all, u + i), fv);
    // Only the lanes in k are loaded from fo, and this happens before f is written, so fo and f
    // may be one row.
    set_mask_bits(changed, i, _mm512_mask_cmpneq_epi32_mask(k, fv, _mm512_maskz_loadu_epi32(k, fo + i)));
    _mm512_mask_storeu_epi32(f + i, all, fv);
    _mm512_mask_storeu_epi32(b + i, all, bv);
    if (t && k) widen_lanes_avx512(t, i, k, bv);
  }
}

template <int W>
XOL_AVX512 void up_terminal_fresh_group_avx512(int i, int e, const uint32_t* p, const uint32_t* d, uint32_t* b,
                                               const uint64_t* mask, UnionWidening* t) {
  for (; i < e; i += 16) {
    const __mmask16 all = group_lanes(i, e), k = lanes_of(mask, i, e);
    const __m512i bv =
        up_terminal_avx512<W>(_mm512_maskz_loadu_epi32(all, p + i), _mm512_maskz_loadu_epi32(all, d + i));
    _mm512_mask_storeu_epi32(b + i, all, bv);
    // bv holds results for all words of the vector, so k is needed again to widen with the masked
    // ones only.
    if (t && k) widen_lanes_avx512(t, i, k, bv);
  }
}

XOL_AVX512 void down_rows_masked_avx512(const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u,
                                        const uint64_t* mask, uint64_t* changed) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  down_masked_group_avx512<2>(0, nc2, l, r, d, u, mask, changed);
  down_masked_group_avx512<4>(nc2, nc4, l, r, d, u, mask, changed);
  down_masked_group_avx512<8>(nc4, nc8, l, r, d, u, mask, changed);
}
XOL_AVX512 void up_internal_masked_avx512(const uint32_t* p, const uint32_t* d, const uint32_t* u, uint32_t* f,
                                          uint32_t* b, const uint64_t* mask, uint64_t* changed, UnionWidening* t) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  up_internal_masked_group_avx512<2>(0, nc2, p, d, u, f, b, mask, changed, t);
  up_internal_masked_group_avx512<4>(nc2, nc4, p, d, u, f, b, mask, changed, t);
  up_internal_masked_group_avx512<8>(nc4, nc8, p, d, u, f, b, mask, changed, t);
}
XOL_AVX512 void up_terminal_masked_avx512(const uint32_t* p, const uint32_t* d, uint32_t* b, const uint64_t* mask,
                                          UnionWidening* t) {
  up_terminal_masked_group_avx512<2>(0, nc2, p, d, b, mask, t);
  up_terminal_masked_group_avx512<4>(nc2, nc4, p, d, b, mask, t);
  up_terminal_masked_group_avx512<8>(nc4, nc8, p, d, b, mask, t);
}
XOL_AVX512 void widen_union_masked_avx512(UnionWidening* t, const uint32_t* b, const uint64_t* mask) {
  // Runs over the row without regard to groups, as the OR works on whole words; lanes_of cuts the
  // last vector at nc8.
  for (int i = 0; i < nc8; i += 16) {
    const __mmask16 k = lanes_of(mask, i, nc8);
    if (k) widen_lanes_avx512(t, i, k, _mm512_maskz_loadu_epi32(k, b + i));
  }
}

XOL_AVX512 void down_rows_fresh_avx512(const uint32_t* l, const uint32_t* r, const uint32_t* dn, const uint32_t* un,
                                       uint32_t* d, uint32_t* u, const uint64_t* mask, uint64_t* changed) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  down_fresh_group_avx512<2>(0, nc2, l, r, dn, un, d, u, mask, changed);
  down_fresh_group_avx512<4>(nc2, nc4, l, r, dn, un, d, u, mask, changed);
  down_fresh_group_avx512<8>(nc4, nc8, l, r, dn, un, d, u, mask, changed);
}
XOL_AVX512 void up_internal_fresh_avx512(const uint32_t* p, const uint32_t* d, const uint32_t* u, const uint32_t* fo,
                                         uint32_t* f, uint32_t* b, const uint64_t* mask, uint64_t* changed,
                                         UnionWidening* t) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  up_internal_fresh_group_avx512<2>(0, nc2, p, d, u, fo, f, b, mask, changed, t);
  up_internal_fresh_group_avx512<4>(nc2, nc4, p, d, u, fo, f, b, mask, changed, t);
  up_internal_fresh_group_avx512<8>(nc4, nc8, p, d, u, fo, f, b, mask, changed, t);
}
XOL_AVX512 void up_terminal_fresh_avx512(const uint32_t* p, const uint32_t* d, uint32_t* b, const uint64_t* mask,
                                         UnionWidening* t) {
  up_terminal_fresh_group_avx512<2>(0, nc2, p, d, b, mask, t);
  up_terminal_fresh_group_avx512<4>(nc2, nc4, p, d, b, mask, t);
  up_terminal_fresh_group_avx512<8>(nc4, nc8, p, d, b, mask, t);
}
XOL_AVX512 void copy_marking_changes_avx512(const uint32_t* before, const uint32_t* src, uint32_t* dst,
                                            uint64_t* changed) {
  std::fill(changed, changed + mask_words(nc8), uint64_t{0});
  // The group_lanes call makes the last round a partial one, so neither src nor before is read
  // past nc8 and dst is not written there.
  for (int i = 0; i < nc8; i += 16) {
    const __mmask16 all = group_lanes(i, nc8);
    const __m512i v = _mm512_maskz_loadu_epi32(all, src + i);
    set_mask_bits(changed, i, _mm512_mask_cmpneq_epi32_mask(all, v, _mm512_maskz_loadu_epi32(all, before + i)));
    _mm512_mask_storeu_epi32(dst + i, all, v);
  }
}

const EngineKernels avx512_kernels{pair_steps_avx512,          three_steps_avx512,        down_rows_avx512,
                                   up_internal_rows_avx512,    up_terminal_rows_avx512,   down_rows_masked_avx512,
                                   up_internal_masked_avx512,  up_terminal_masked_avx512, widen_union_masked_avx512,
                                   down_rows_fresh_avx512,     up_internal_fresh_avx512,  up_terminal_fresh_avx512,
                                   copy_marking_changes_avx512};

// The widest width the processor has.
int widest_width() {
  // This runs while static objects are initialised, so the processor data is set up explicitly
  // before it is asked for.
  __builtin_cpu_init();
  // Both parts are required: the byte tests and byte masks used above belong to BW, not to the F
  // base set.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return 2;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return 1;
  return 0;
}

// Must stay above engine_kernels and width_in_force: objects in one source file are initialised in
// the order of their definitions, and both take their first value from this one.
const int processor_width = widest_width();
// The width chosen at present, which set_engine_vector_width can lower and raise again, while
// processor_width stays as the upper limit.
int width_in_force = processor_width;

// The plain form: with popcnt where the processor has it.
bool has_popcnt() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt");
}
const EngineKernels& plain_form() {
  // The processor is asked on the first call only. A static inside the function is also ready
  // whenever the function is first called, even during the initialisation of other objects.
  static const bool popcnt = has_popcnt();
  return popcnt ? popcnt_kernels : plain_kernels;
}

}  // namespace

// A copy of the chosen table, not a reference to it, so that a call through it needs no further
// lookup and the tables themselves stay constant.
EngineKernels engine_kernels = processor_width == 2   ? avx512_kernels
                               : processor_width == 1 ? avx2_kernels
                                                      : plain_form();

const EngineKernels* kernels_of_width(int width) {
  // Null stands for a width the processor cannot run, so a caller has to test the result. Widths
  // of 0 or less give the plain form, and processor_width is at most 2, so no larger width gets
  // past this line.
  if (width > processor_width) return nullptr;
  return width == 2 ? &avx512_kernels : width == 1 ? &avx2_kernels : &plain_form();
}

// Gives access to the table that plain_form passes over on a processor with popcnt. Its functions
// need no special instruction and run at any width setting.
const EngineKernels* plain_kernels_without_popcnt() { return &plain_kernels; }

// Brings the request into the range 0 .. processor_width and returns the width really taken. On a
// processor with AVX2 only, 2 becomes 1, and -3 becomes 0.
int set_engine_vector_width(int width) {
  if (width < 0) width = 0;
  if (width > processor_width) width = processor_width;
  width_in_force = width;
  // The pointer cannot be null here, as width has just been limited to processor_width. The whole
  // table is overwritten by a plain assignment, so no other thread may be calling through
  // engine_kernels at that moment.
  engine_kernels = *kernels_of_width(width);
  return width;
}

// Returns 0 for both plain tables, so the result does not tell whether popcnt is in use.
int engine_vector_width() { return width_in_force; }
