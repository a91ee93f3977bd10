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
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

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
    if (*steps > t) return false;
  }
  if (i < e) {
    *steps += std::popcount(empty_flags<W>(word.template at<uint32_t>(i)));
    if (*steps > t) return false;
  }
  return true;
}

struct PairWord {
  const uint32_t *a, *b;
  template <class T>
  T at(int i) const {
    if constexpr (sizeof(T) == 8)
      return load2(a + i) & load2(b + i);
    else
      return a[i] & b[i];
  }
};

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

template <int W>
[[gnu::always_inline]] inline int down_plain(int i, int e, const uint32_t* l, const uint32_t* r, uint32_t* d,
                                             uint32_t* u) {
  int steps = 0;
  for (; i + 2 <= e; i += 2) {
    uint64_t dd, uu;
    steps += std::popcount(field_rules::down_word<W>(load2(l + i), load2(r + i), dd, uu));
    store2(d + i, dd);
    store2(u + i, uu);
  }
  if (i < e) steps += std::popcount(field_rules::down_word<W>(l[i], r[i], d[i], u[i]));
  return steps;
}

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

template <int W>
[[gnu::always_inline]] inline void up_terminal_plain(int i, int e, const uint32_t* p, const uint32_t* d, uint32_t* b) {
  for (; i + 2 <= e; i += 2) store2(b + i, field_rules::up_word_terminal<W>(load2(p + i), load2(d + i)));
  if (i < e) b[i] = field_rules::up_word_terminal<W>(p[i], d[i]);
}

[[gnu::always_inline]] inline bool pair_steps_plain(const uint32_t* a, const uint32_t* b, long long t,
                                                    long long* steps) {
  const PairWord w{a, b};
  return (nc2 <= 0 || count_plain<2>(0, nc2, t, steps, w)) && (nc4 <= nc2 || count_plain<4>(nc2, nc4, t, steps, w)) &&
         (nc8 <= nc4 || count_plain<8>(nc4, nc8, t, steps, w));
}

[[gnu::always_inline]] inline bool three_steps_plain(const uint32_t* m, const uint32_t* x, const uint32_t* y,
                                                     long long t, long long* steps) {
  const ThreeWord w{m, x, y};
  return (nc2 <= 0 || count_plain<2>(0, nc2, t, steps, w)) && (nc4 <= nc2 || count_plain<4>(nc2, nc4, t, steps, w)) &&
         (nc8 <= nc4 || count_plain<8>(nc4, nc8, t, steps, w));
}

[[gnu::always_inline]] inline int down_rows_plain(const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u) {
  return down_plain<2>(0, nc2, l, r, d, u) + down_plain<4>(nc2, nc4, l, r, d, u) + down_plain<8>(nc4, nc8, l, r, d, u);
}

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

const EngineKernels plain_kernels{pair_steps_p64, three_steps_p64, down_rows_p64, up_internal_rows_p64,
                                  up_terminal_rows_p64};

#define XOL_POPCNT __attribute__((target("popcnt")))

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

const EngineKernels popcnt_kernels{pair_steps_popcnt, three_steps_popcnt, down_rows_popcnt, up_internal_rows_popcnt,
                                   up_terminal_rows_popcnt};

// ---- AVX2: 8 words at a time -------------------------------------------------
//
// Flags hold one bit per field; the counts take the top bit of every byte
// (movemask) after shifting each field's flag there: bit 7 of 8-bit fields,
// bits 3 and 7 of 4-bit fields, bits 0, 2, 4 and 6 of 2-bit fields.

#define XOL_AVX2 __attribute__((target("avx2,popcnt")))

template <int W>
XOL_AVX2 inline __m256i empty_avx2(__m256i x) {
  if constexpr (W == 2) {
    return _mm256_andnot_si256(_mm256_or_si256(x, _mm256_srli_epi32(x, 1)), _mm256_set1_epi32(0x55555555));
  } else if constexpr (W == 4) {
    const __m256i low = _mm256_set1_epi32(0x77777777);
    return _mm256_andnot_si256(_mm256_or_si256(x, _mm256_add_epi32(_mm256_and_si256(x, low), low)),
                               _mm256_set1_epi32(static_cast<int>(0x88888888u)));
  } else {
    const __m256i low = _mm256_set1_epi32(0x7F7F7F7F);
    return _mm256_andnot_si256(_mm256_or_si256(x, _mm256_add_epi32(_mm256_and_si256(x, low), low)),
                               _mm256_set1_epi32(static_cast<int>(0x80808080u)));
  }
}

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

template <int W>
XOL_AVX2 inline __m256i mask_avx2(__m256i f) {
  if constexpr (W == 2)
    return _mm256_or_si256(f, _mm256_slli_epi32(f, 1));
  else
    return _mm256_or_si256(f, _mm256_sub_epi32(f, _mm256_srli_epi32(f, W - 1)));
}

XOL_AVX2 inline int top_avx2(__m256i v) { return __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(v))); }

template <int W>
XOL_AVX2 inline int count_avx2(__m256i f) {
  if constexpr (W == 8) {
    return top_avx2(f);
  } else if constexpr (W == 4) {
    return top_avx2(f) + top_avx2(_mm256_slli_epi16(f, 4));
  } else {
    return top_avx2(_mm256_slli_epi16(f, 1)) + top_avx2(_mm256_slli_epi16(f, 3)) + top_avx2(_mm256_slli_epi16(f, 5)) +
           top_avx2(_mm256_slli_epi16(f, 7));
  }
}

XOL_AVX2 inline __m256i load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
XOL_AVX2 inline void store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

template <int W>
XOL_AVX2 bool pair_group_avx2(const uint32_t* a, const uint32_t* b, int i, int e, long long t, long long* steps) {
  for (; i + 8 <= e; i += 8) {
    *steps += count_avx2<W>(empty_avx2<W>(_mm256_and_si256(load8(a + i), load8(b + i))));
    if (*steps > t) return false;
  }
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

template <int W>
XOL_AVX2 int down_group_avx2(int i, int e, const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u) {
  int steps = 0;
  for (; i + 8 <= e; i += 8) {
    const __m256i lv = load8(l + i), rv = load8(r + i);
    const __m256i x = _mm256_and_si256(lv, rv), lr = _mm256_or_si256(lv, rv);
    const __m256i ef = empty_avx2<W>(x);
    const __m256i m = mask_avx2<W>(ef);
    steps += count_avx2<W>(ef);
    if constexpr (W == 2) {
      store8(d + i, _mm256_or_si256(x, m));
      store8(u + i, lr);
    } else {
      store8(d + i, _mm256_or_si256(x, _mm256_and_si256(lr, m)));
      store8(u + i, _mm256_or_si256(lr, m));
    }
  }
  return steps + down_plain<W>(i, e, l, r, d, u);
}

template <int W>
XOL_AVX2 void up_internal_group_avx2(int i, int e, const uint32_t* p, const uint32_t* d, const uint32_t* u, uint32_t* f,
                                     uint32_t* b) {
  for (; i + 8 <= e; i += 8) {
    const __m256i pv = load8(p + i), dv = load8(d + i), uv = load8(u + i);
    const __m256i m = mask_avx2<W>(filled_avx2<W>(_mm256_andnot_si256(dv, pv)));
    const __m256i alt = _mm256_or_si256(dv, _mm256_and_si256(uv, pv));
    const __m256i fv = _mm256_xor_si256(pv, _mm256_and_si256(_mm256_xor_si256(pv, alt), m));
    store8(f + i, fv);
    store8(b + i, _mm256_or_si256(fv, pv));
  }
  up_internal_plain<W>(i, e, p, d, u, f, b);
}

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
  return (nc2 <= 0 || pair_group_avx2<2>(a, b, 0, nc2, t, steps)) &&
         (nc4 <= nc2 || pair_group_avx2<4>(a, b, nc2, nc4, t, steps)) &&
         (nc8 <= nc4 || pair_group_avx2<8>(a, b, nc4, nc8, t, steps));
}

XOL_AVX2 bool three_steps_avx2(const uint32_t* m, const uint32_t* x, const uint32_t* y, long long t, long long* steps) {
  return (nc2 <= 0 || three_group_avx2<2>(m, x, y, 0, nc2, t, steps)) &&
         (nc4 <= nc2 || three_group_avx2<4>(m, x, y, nc2, nc4, t, steps)) &&
         (nc8 <= nc4 || three_group_avx2<8>(m, x, y, nc4, nc8, t, steps));
}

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

const EngineKernels avx2_kernels{pair_steps_avx2, three_steps_avx2, down_rows_avx2, up_internal_rows_avx2,
                                 up_terminal_rows_avx2};

// ---- AVX-512 (F and BW): 16 words at a time -------------------------------

#define XOL_AVX512 __attribute__((target("avx512f,avx512bw,popcnt")))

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

template <int W>
XOL_AVX512 inline __m512i mask_avx512(__m512i f) {
  if constexpr (W == 2)
    return _mm512_or_si512(f, _mm512_slli_epi32(f, 1));
  else
    return _mm512_or_si512(f, _mm512_sub_epi32(f, _mm512_srli_epi32(f, W - 1)));
}

XOL_AVX512 inline int top_avx512(__m512i v) { return __builtin_popcountll(_mm512_movepi8_mask(v)); }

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
  return _mm512_mask_loadu_epi32(_mm512_set1_epi32(-1), k, p);
}

// The empty fields of x: 4- and 8-bit fields as byte masks, whose counts
// and whole fields need no carries.
template <int W>
XOL_AVX512 inline int empties_avx512(__m512i x) {
  if constexpr (W == 8) {
    return __builtin_popcountll(_mm512_testn_epi8_mask(x, x));
  } else if constexpr (W == 4) {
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
  if (i < e) {
    const __mmask16 k = tail_lanes(e - i);
    *steps += empties_avx512<W>(_mm512_and_si512(load_tail(a + i, k), load_tail(b + i, k)));
  }
  return *steps <= t;
}

template <int W>
XOL_AVX512 bool three_group_avx512(const uint32_t* m, const uint32_t* x, const uint32_t* y, int i, int e, long long t,
                                   long long* steps) {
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
  for (; i + 16 <= e; i += 16) {
    steps += down_avx512<W>(load16(l + i), load16(r + i), dv, uv);
    store16(d + i, dv);
    store16(u + i, uv);
  }
  if (i < e) {
    const __mmask16 k = tail_lanes(e - i);
    steps += down_avx512<W>(load_tail(l + i, k), load_tail(r + i, k), dv, uv);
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

const EngineKernels avx512_kernels{pair_steps_avx512, three_steps_avx512, down_rows_avx512, up_internal_rows_avx512,
                                   up_terminal_rows_avx512};

// The widest width the processor has.
int widest_width() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return 2;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return 1;
  return 0;
}

const int processor_width = widest_width();
int width_in_force = processor_width;

// The plain form: with popcnt where the processor has it.
bool has_popcnt() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt");
}
const EngineKernels& plain_form() {
  static const bool popcnt = has_popcnt();
  return popcnt ? popcnt_kernels : plain_kernels;
}

}  // namespace

EngineKernels engine_kernels = processor_width == 2   ? avx512_kernels
                               : processor_width == 1 ? avx2_kernels
                                                      : plain_form();

const EngineKernels* kernels_of_width(int width) {
  if (width > processor_width) return nullptr;
  return width == 2 ? &avx512_kernels : width == 1 ? &avx2_kernels : &plain_form();
}

const EngineKernels* plain_kernels_without_popcnt() { return &plain_kernels; }

int set_engine_vector_width(int width) {
  if (width < 0) width = 0;
  if (width > processor_width) width = processor_width;
  width_in_force = width;
  engine_kernels = *kernels_of_width(width);
  return width;
}

int engine_vector_width() { return width_in_force; }
