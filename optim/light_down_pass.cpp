// The bit-parallel down pass of the light packing over whole vectors.
//
// The tree's internal nodes are listed once, children first, with their
// rows and their children's. The rows are then taken a chunk of one to four
// vectors at a time (two, eight or sixteen 32-bit words a vector: plain
// 64-bit words, AVX2 or AVX-512, the widest the machine has unless lpsimd
// asks for a narrower one), and every node is passed over a chunk before the
// next chunk is taken, so that the step counters of the chunk stay in
// registers. Every field width is handled by the same code: a field is empty
// when neither its top bit nor the carry of its other bits into the top bit
// is set, and a marked top bit becomes a whole field by subtracting the mark
// shifted to the field's bottom. Neither ever carries across a field, so
// 64-bit words and vectors of 32-bit lanes give the same results.
//
// Steps are counted per field at the field's top bit: spread to the bottom
// of four-bit counters (two-bit and four-bit fields), which are emptied into
// byte counters every fifteen marks, or straight into byte counters
// (eight-bit fields) or 32-bit counters (32-bit fields); the byte counters
// go to lpfieldsteps before they can overflow and when the chunk is done.
// With AVX-512 on a tree whose internal nodes all have two children, the
// 4-, 8- and 32-bit fields take a shorter pass (binary_chunk512) that finds
// the empty fields as masks of bytes or lanes.
//
// The 4-bit words are taken in vectors from their first word, which the
// rows put on 64 bytes, and the 2-bit words in vectors that end there: the
// first of these starts in the padding before the row (what it writes there
// is never read, and its fields before the first count nothing). The last
// vector of a group may run into the next group's words or the padding
// after the row: what it writes there is written again by the next group's
// pass, and the steps of its fields past the group are dropped.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "optim/packing.h"
#include "trees/trees.h"

int lpsimd = -1;

// The vector types pass between inlined functions only; the warning that
// their calling convention differs without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// The vector types: 32-bit lanes, 256 and 512 bits; the plain path works on
// uint64_t.
typedef uint32_t Lanes8 __attribute__((vector_size(32)));
typedef uint32_t Lanes16 __attribute__((vector_size(64)));

template <class V>
struct Vec;
template <>
struct Vec<uint64_t> {
  static constexpr int words = 2;
  template <uint32_t X>
  static constexpr uint64_t splat = static_cast<uint64_t>(X) << 32 | X;
};
template <>
struct Vec<Lanes8> {
  static constexpr int words = 8;
  template <uint32_t X>
  static constexpr Lanes8 splat = {X, X, X, X, X, X, X, X};
};
template <>
struct Vec<Lanes16> {
  static constexpr int words = 16;
  template <uint32_t X>
  static constexpr Lanes16 splat = {X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X};
};

// Loads and stores at any word of a row: through the vector types of
// alignment 4 (plain words through memcpy).
typedef uint32_t Lanes8u __attribute__((vector_size(32), aligned(4)));
typedef uint32_t Lanes16u __attribute__((vector_size(64), aligned(4)));
template <class V>
struct Unaligned;
template <>
struct Unaligned<Lanes8> {
  using type = Lanes8u;
};
template <>
struct Unaligned<Lanes16> {
  using type = Lanes16u;
};

template <class V>
[[gnu::always_inline]] inline V load(const uint32_t* p) {
  if constexpr (sizeof(V) == 8) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    return *reinterpret_cast<const typename Unaligned<V>::type*>(p);
  }
}
template <class V>
[[gnu::always_inline]] inline void store(uint32_t* p, V v) {
  if constexpr (sizeof(V) == 8)
    std::memcpy(p, &v, sizeof v);
  else
    *reinterpret_cast<typename Unaligned<V>::type*>(p) = v;
}

// True when some bit of v is set.
template <class V>
[[gnu::always_inline]] inline bool any_bit(V v) {
  if constexpr (sizeof(V) == 8) {
    return v != 0;
  } else {
    uint32_t acc = 0;
    for (int i = 0; i < Vec<V>::words; ++i) acc |= v[i];
    return acc != 0;
  }
}

// The masks of a field width: every bit but the top one of each field, and
// the top bits.
template <int W>
constexpr uint32_t low_bits = W == 2   ? 0x55555555u
                              : W == 4 ? 0x77777777u
                              : W == 8 ? 0x7F7F7F7Fu
                                       : 0x7FFFFFFFu;
template <int W>
constexpr uint32_t top_bits = ~low_bits<W>;

// The top bit of every empty field, resp. of every field with a bit set.
template <int W, class V>
[[gnu::always_inline]] inline V empty_fields(V x) {
  constexpr V low = Vec<V>::template splat<low_bits<W>>;
  return ~(x | ((x & low) + low)) & Vec<V>::template splat<top_bits<W>>;
}
template <int W, class V>
[[gnu::always_inline]] inline V filled_fields(V x) {
  constexpr V low = Vec<V>::template splat<low_bits<W>>;
  return (x | ((x & low) + low)) & Vec<V>::template splat<top_bits<W>>;
}
// Every field whose top bit is marked made all ones.
template <int W, class V>
[[gnu::always_inline]] inline V whole_fields(V m) {
  return m | (m - (m >> (W - 1)));
}

// Counts to steps: adds the count of field f of one vector of V to
// steps[first + f] for the fields with lo <= first + f < hi. The counts are
// held in byte counters (W = 2: four of them, the low and high nibbles of the
// even and of the odd fields' four-bit counters; W = 4: two, the low and the
// high nibbles; W = 8: one, a byte per field) or in 32-bit counters (W = 32).
template <class Count>
[[gnu::always_inline]] inline void add_in_order(int* steps, int first, int lo, int hi, const Count* counts, int n) {
  const int from = lo - first > 0 ? lo - first : 0;
  const int to = hi - first < n ? hi - first : n;
  for (int f = from; f < to; ++f) steps[first + f] += static_cast<int>(counts[f]);
}

template <int W, class V>
void add_counts(int* steps, int first, int lo, int hi, const uint8_t (*bytes)[sizeof(V)]) {
  constexpr int fields = 32 / W * Vec<V>::words;
  if constexpr (W == 32) {
    uint32_t counts[fields];
    std::memcpy(counts, bytes[0], sizeof counts);
    add_in_order(steps, first, lo, hi, counts, fields);
  } else {
    uint8_t order[fields];
    for (int f = 0; f < fields; ++f) {
      if constexpr (W == 2)
        order[f] = bytes[(f & 1) * 2 + (f >> 1 & 1)][f >> 2];
      else if constexpr (W == 4)
        order[f] = bytes[f & 1][f >> 1];
      else
        order[f] = bytes[0][f];
    }
    add_in_order(steps, first, lo, hi, order, fields);
  }
}

// The same with SIMD: the byte counters are interleaved into field order
// within each 128-bit lane.
template <int W>
[[gnu::target("avx2")]] void add_counts256(int* steps, int first, int lo, int hi, const uint8_t (*bytes)[32]) {
  if constexpr (W == 32) {
    add_counts<32, Lanes8>(steps, first, lo, hi, bytes);
  } else {
    alignas(32) uint8_t order[W == 2 ? 128 : W == 4 ? 64 : 32];
    if constexpr (W == 2) {
      const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes[0]));
      const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes[1]));
      const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes[2]));
      const __m256i b3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes[3]));
      const __m256i p = _mm256_unpacklo_epi8(b0, b2), q = _mm256_unpacklo_epi8(b1, b3);
      const __m256i ph = _mm256_unpackhi_epi8(b0, b2), qh = _mm256_unpackhi_epi8(b1, b3);
      const __m256i part[4] = {_mm256_unpacklo_epi16(p, q), _mm256_unpackhi_epi16(p, q), _mm256_unpacklo_epi16(ph, qh),
                               _mm256_unpackhi_epi16(ph, qh)};
      // Lane k of part i holds fields 64 k + 16 i .. 64 k + 16 i + 15.
      for (int i = 0; i < 4; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(order + 16 * i), _mm256_castsi256_si128(part[i]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(order + 64 + 16 * i), _mm256_extracti128_si256(part[i], 1));
      }
    } else if constexpr (W == 4) {
      const __m256i lo4 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes[0]));
      const __m256i hi4 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes[1]));
      const __m256i a = _mm256_unpacklo_epi8(lo4, hi4), b = _mm256_unpackhi_epi8(lo4, hi4);
      // Lane k of a: fields 32 k .. 32 k + 15; of b: 32 k + 16 .. 32 k + 31.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(order), _mm256_castsi256_si128(a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(order + 16), _mm256_castsi256_si128(b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(order + 32), _mm256_extracti128_si256(a, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(order + 48), _mm256_extracti128_si256(b, 1));
    } else {
      std::memcpy(order, bytes[0], 32);
    }
    add_in_order(steps, first, lo, hi, order, static_cast<int>(sizeof order));
  }
}

template <int W>
[[gnu::target("avx512f,avx512bw")]] void add_counts512(int* steps, int first, int lo, int hi,
                                                       const uint8_t (*bytes)[64]) {
  if constexpr (W == 32) {
    add_counts<32, Lanes16>(steps, first, lo, hi, bytes);
  } else {
    alignas(64) uint8_t order[W == 2 ? 256 : W == 4 ? 128 : 64];
    if constexpr (W == 2) {
      const __m512i b0 = _mm512_loadu_si512(bytes[0]), b1 = _mm512_loadu_si512(bytes[1]);
      const __m512i b2 = _mm512_loadu_si512(bytes[2]), b3 = _mm512_loadu_si512(bytes[3]);
      const __m512i p = _mm512_unpacklo_epi8(b0, b2), q = _mm512_unpacklo_epi8(b1, b3);
      const __m512i ph = _mm512_unpackhi_epi8(b0, b2), qh = _mm512_unpackhi_epi8(b1, b3);
      // Lane k of part i holds fields 64 k + 16 i .. 64 k + 16 i + 15.
      alignas(64) uint8_t part[4][64];
      _mm512_store_si512(part[0], _mm512_unpacklo_epi16(p, q));
      _mm512_store_si512(part[1], _mm512_unpackhi_epi16(p, q));
      _mm512_store_si512(part[2], _mm512_unpacklo_epi16(ph, qh));
      _mm512_store_si512(part[3], _mm512_unpackhi_epi16(ph, qh));
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) std::memcpy(order + 64 * k + 16 * i, part[i] + 16 * k, 16);
    } else if constexpr (W == 4) {
      const __m512i lo4 = _mm512_loadu_si512(bytes[0]), hi4 = _mm512_loadu_si512(bytes[1]);
      alignas(64) uint8_t part[2][64];
      _mm512_store_si512(part[0], _mm512_unpacklo_epi8(lo4, hi4));
      _mm512_store_si512(part[1], _mm512_unpackhi_epi8(lo4, hi4));
      // Lane k of the first: fields 32 k .. 32 k + 15; of the second: 32 k + 16 .. 32 k + 31.
      for (int k = 0; k < 4; ++k) {
        std::memcpy(order + 32 * k, part[0] + 16 * k, 16);
        std::memcpy(order + 32 * k + 16, part[1] + 16 * k, 16);
      }
    } else {
      std::memcpy(order, bytes[0], 64);
    }
    add_in_order(steps, first, lo, hi, order, static_cast<int>(sizeof order));
  }
}

template <int W, class V>
void add_byte_counts(int* steps, int first, int lo, int hi, const uint8_t (*bytes)[sizeof(V)]) {
  if constexpr (sizeof(V) == 64)
    add_counts512<W>(steps, first, lo, hi, bytes);
  else if constexpr (sizeof(V) == 32)
    add_counts256<W>(steps, first, lo, hi, bytes);
  else
    add_counts<W, V>(steps, first, lo, hi, bytes);
}

// The step counters of a chunk of C vectors of one field width (see the
// head of the file): field f of the chunk is field first + f of
// lpfieldsteps, counted when lo <= first + f < hi.
template <int W, class V, int C>
class Counters {
 public:
  static constexpr int SMALL = W == 2 ? 2 : 1;               // small counter vectors per data vector
  static constexpr int BYTES = W == 2 ? 4 : W == 4 ? 2 : 0;  // byte counter vectors per data vector
  static constexpr int SMALL_CAP = W == 8 ? 255 : W == 32 ? 0x7FFFFFFF : 15;
  static constexpr int FIELDS = 32 / W * Vec<V>::words;  // fields per vector

  [[gnu::always_inline]] Counters(int first, int lo, int hi) : first_(first), lo_(lo), hi_(hi) {
    for (int j = 0; j < C; ++j) {
      for (int k = 0; k < SMALL; ++k) small_[j][k] = V{};
      for (int k = 0; k < BYTES; ++k) bytes_[j][k] = V{};
    }
  }

  // One step for every field of vector j marked at its top bit in m.
  [[gnu::always_inline]] void add(int j, V m) {
    if constexpr (W == 2) {
      constexpr V nib = Vec<V>::template splat<0x11111111u>;
      small_[j][0] += (m >> 1) & nib;  // fields 0, 2, 4 ... of a word
      small_[j][1] += (m >> 3) & nib;  // fields 1, 3, 5 ...
    } else {
      small_[j][0] += m >> (W - 1);
    }
  }
  // Called once after every round of adds (at most one add per vector).
  [[gnu::always_inline]] void tick() {
    if (++pending_ < SMALL_CAP) return;
    spill();
  }
  // Everything counted goes to the steps.
  [[gnu::always_inline]] void finish() {
    if (pending_) spill();
    if constexpr (BYTES > 0) flush_bytes();
  }

 private:
  [[gnu::always_inline]] void spill() {
    pending_ = 0;
    if constexpr (W == 8 || W == 32) {
      flush(small_);
    } else {
      constexpr V lo = Vec<V>::template splat<0x0F0F0F0Fu>;
      for (int j = 0; j < C; ++j)
        for (int k = 0; k < SMALL; ++k) {
          bytes_[j][2 * k] += small_[j][k] & lo;
          bytes_[j][2 * k + 1] += (small_[j][k] >> 4) & lo;
          small_[j][k] = V{};
        }
      spilled_ += SMALL_CAP;
      if (spilled_ > 255 - SMALL_CAP) flush_bytes();
    }
  }

  [[gnu::always_inline]] void flush_bytes() {
    spilled_ = 0;
    flush(bytes_);
  }

  template <int K>
  [[gnu::always_inline]] void flush(V (&counts)[C][K]) {
    for (int j = 0; j < C; ++j) {
      uint8_t b[K][sizeof(V)];
      for (int k = 0; k < K; ++k) {
        // Through a copy: the counters themselves stay in registers.
        const V count = counts[j][k];
        std::memcpy(b[k], &count, sizeof(V));
        counts[j][k] = V{};
      }
      add_byte_counts<W, V>(lpfieldsteps, first_ + j * FIELDS, lo_, hi_, b);
    }
  }

  int first_, lo_, hi_;
  int pending_ = 0, spilled_ = 0;
  V small_[C][SMALL];
  V bytes_[C][BYTES > 0 ? BYTES : 1];
};

// Two children: their common states, else (a step) all their states.
template <int W, class V, int C>
[[gnu::always_inline]] inline void down_two(Counters<W, V, C>& counters, uint32_t* node, uint32_t* unions,
                                            const uint32_t* a, const uint32_t* b) {
  for (int j = 0; j < C; ++j) {
    const int o = j * Vec<V>::words;
    const V A = load<V>(a + o), B = load<V>(b + o);
    const V x = A & B;
    const V m = empty_fields<W>(x);
    const V full = whole_fields<W>(m);
    const V any = A | B;
    store(node + o, x | (any & full));
    store(unions + o, any | full);
    counters.add(j, m);
  }
  counters.tick();
}

// Three children: states in all of them, else in two of them (one step),
// else in one of them (two steps).
template <int W, class V, int C>
[[gnu::always_inline]] inline void down_three(Counters<W, V, C>& counters, uint32_t* node, uint32_t* unions,
                                              const uint32_t* a, const uint32_t* b, const uint32_t* c) {
  V second[C];
  for (int j = 0; j < C; ++j) {
    const int o = j * Vec<V>::words;
    const V A = load<V>(a + o), B = load<V>(b + o), Cc = load<V>(c + o);
    const V any = A | B | Cc;
    const V x = A & B & Cc;
    const V m = empty_fields<W>(x);
    const V two = (Cc & B) | (A & (Cc | B));
    second[j] = empty_fields<W>(two);
    const V full = whole_fields<W>(m), fullt = whole_fields<W>(second[j]);
    store(node + o, x | (two & full) | (any & fullt));
    store(unions + o, two | (full & any) | fullt);
    counters.add(j, m);
  }
  counters.tick();
  for (int j = 0; j < C; ++j) counters.add(j, second[j]);
  counters.tick();
}

// Any number of children: slices counts, bit-sliced, how many children lack
// each state; every field gets the states lacked by the fewest children and
// as many steps as that number. The union is, for a field resolved at level
// h, the states of levels h and h + 1.
template <int W, class V, int C>
[[gnu::always_inline]] inline void down_many(Counters<W, V, C>& counters, uint32_t* node, uint32_t* unions, int first,
                                             int w, int children, V* slices) {
  const V ones = ~V{};
  for (int j = 0; j < C; ++j) {
    V* slice = slices + j * (children + 1);
    slice[0] = ones;
    for (int h = 1; h <= children; ++h) slice[h] = V{};
    int i = 0;
    for (int ch = first; ch >= 0; ch = sis[ch]) {
      const V lacks = ~load<V>(lpsets[ch] + w + j * Vec<V>::words);
      ++i;
      for (int h = i - 1; h >= 0; --h) slice[h + 1] |= slice[h] & lacks;
    }
    for (int h = 0; h < children; ++h) slice[h] &= ~slice[h + 1];
  }
  V open[C], set[C], uni[C];
  for (int j = 0; j < C; ++j) {
    open[j] = Vec<V>::template splat<top_bits<W>>;
    set[j] = uni[j] = V{};
  }
  for (int h = 0; h <= children; ++h) {
    bool left = false;
    for (int j = 0; j < C; ++j) left = left || any_bit(open[j]);
    if (!left) break;
    for (int j = 0; j < C; ++j) {
      const V* slice = slices + j * (children + 1);
      if (h > 0) counters.add(j, open[j]);
      const V level = slice[h];
      const V done = filled_fields<W>(level) & open[j];
      const V full = whole_fields<W>(done);
      const V next = h < children ? slice[h + 1] : V{};
      set[j] |= level & full;
      uni[j] |= (level | next) & full;
      open[j] &= ~done;
    }
    if (h > 0) counters.tick();
  }
  for (int j = 0; j < C; ++j) {
    store(node + w + j * Vec<V>::words, set[j]);
    store(unions + w + j * Vec<V>::words, uni[j]);
  }
}

// One internal node of the tree, children first: its rows and its
// children's (a third child or null), and for more than three children the
// node itself, whose child lists the pass follows.
struct NodeStep {
  uint32_t* node;
  uint32_t* unions;
  const uint32_t* a;
  const uint32_t* b;
  const uint32_t* c;
  int many;  // the node when it has more than three children, else -1
};

// The scratch that lpslices points at: the node steps of the tree, then the
// bit-sliced counts of polytomies (per vector of a chunk, one slice per
// child and one more).
constexpr int MAX_CHUNK = 4;
uint64_t steps_bytes() { return (static_cast<uint64_t>(nt) * sizeof(NodeStep) + 63) / 64 * 64; }
NodeStep* node_steps() { return reinterpret_cast<NodeStep*>(lpslices); }
uint32_t* slice_scratch() { return lpslices + steps_bytes() / 4; }

// One chunk of C vectors from row word w over the count node steps; the
// counters' fields as for Counters.
template <int W, class V, int C>
[[gnu::always_inline]] inline void chunk_pass(const NodeStep* program, int count, int w, int first, int lo, int hi) {
  Counters<W, V, C> counters(first, lo, hi);
  for (const NodeStep* step = program; step < program + count; ++step) {
    if (step->c) {
      down_three(counters, step->node + w, step->unions + w, step->a + w, step->b + w, step->c + w);
    } else if (step->many < 0) {
      down_two(counters, step->node + w, step->unions + w, step->a + w, step->b + w);
    } else {
      const int v = step->many;
      down_many(counters, step->node, step->unions, lef[v], w, nodfork[v], reinterpret_cast<V*>(slice_scratch()));
    }
  }
  counters.finish();
}

// AVX-512 on a binary tree, for the fields of four, eight and 32 bits: the
// empty fields of a vector come as a mask of bytes or 32-bit lanes, which
// makes the whole fields and counts the steps in byte counters (32-bit
// counters for 32-bit fields) without the carry arithmetic of the general
// pass; same results.
template <int W, int C>
[[gnu::target("avx512f,avx512bw")]] void binary_chunk512(const NodeStep* program, int count, int w, int first, int lo,
                                                         int hi) {
  constexpr int FIELDS = 32 / W * 16;
  __m512i low[C], high[C];  // W = 4: the counts of the low and high nibbles' fields; else in low
  for (int j = 0; j < C; ++j) low[j] = high[j] = _mm512_setzero_si512();
  const __m512i ones = _mm512_set1_epi32(-1);
  const __m512i nib_lo = _mm512_set1_epi8(0x0F), nib_hi = _mm512_set1_epi8(static_cast<char>(0xF0));
  // Blocks of at most 255 nodes, after which the byte counters go to the steps.
  for (int from = 0; from < count; from += 255) {
    const int to = count - from > 255 ? from + 255 : count;
    for (const NodeStep* step = program + from; step < program + to; ++step) {
      for (int j = 0; j < C; ++j) {
        const int o = w + 16 * j;
        const __m512i A = _mm512_loadu_si512(step->a + o), B = _mm512_loadu_si512(step->b + o);
        const __m512i x = _mm512_and_si512(A, B);
        __m512i full;
        if constexpr (W == 4) {
          const __mmask64 empty_lo = _mm512_testn_epi8_mask(x, nib_lo), empty_hi = _mm512_testn_epi8_mask(x, nib_hi);
          const __m512i upper = _mm512_maskz_mov_epi8(empty_hi, nib_hi);
          full = _mm512_mask_add_epi8(upper, empty_lo, upper, nib_lo);
          low[j] = _mm512_mask_sub_epi8(low[j], empty_lo, low[j], ones);
          high[j] = _mm512_mask_sub_epi8(high[j], empty_hi, high[j], ones);
        } else if constexpr (W == 8) {
          const __mmask64 empty = _mm512_testn_epi8_mask(x, x);
          full = _mm512_maskz_mov_epi8(empty, ones);
          low[j] = _mm512_mask_sub_epi8(low[j], empty, low[j], ones);
        } else {
          const __mmask16 empty = _mm512_testn_epi32_mask(x, x);
          full = _mm512_maskz_mov_epi32(empty, ones);
          low[j] = _mm512_mask_sub_epi32(low[j], empty, low[j], ones);
        }
        // The common states, else both children's: the majority of A, B
        // and full; the union row: any of them.
        _mm512_storeu_si512(step->node + o, _mm512_ternarylogic_epi32(A, B, full, 0xE8));
        _mm512_storeu_si512(step->unions + o, _mm512_ternarylogic_epi32(A, B, full, 0xFE));
      }
    }
    for (int j = 0; j < C; ++j) {
      alignas(64) uint8_t bytes[2][64];
      _mm512_store_si512(bytes[0], low[j]);
      _mm512_store_si512(bytes[1], high[j]);
      low[j] = high[j] = _mm512_setzero_si512();
      add_counts512<W>(lpfieldsteps, first + j * FIELDS, lo, hi, bytes);
    }
  }
}

// Vectors a chunk takes: as many as the registers hold the counters of.
template <int W, class V>
constexpr int chunk_vectors = sizeof(V) == 64 ? (W == 2 ? 2 : MAX_CHUNK)
                              : W == 2        ? 1
                                              : 2;

// One field group: words first .. first + words - 1 of the rows, whose
// fields are numbered from base, taken in vectors from word start (at most
// first; the vectors before first read and write the rows' padding and
// count no field).
template <int W, class V>
[[gnu::always_inline]] inline void group_pass(const NodeStep* program, int count, bool binary_tree, int start,
                                              int first, int words, int base) {
  constexpr int L = Vec<V>::words;
  constexpr int PER_WORD = 32 / W;
  constexpr int CMAX = chunk_vectors<W, V>;
  const int end = first + words;
  for (int w = start; w < end; w += CMAX * L) {
    const int fields = base + (w - first) * PER_WORD;
    const int vectors = (end - w + L - 1) / L;
    if constexpr (sizeof(V) == 64 && W > 2) {
      if (binary_tree) {
        if (vectors >= CMAX)
          binary_chunk512<W, CMAX>(program, count, w, fields, base, base + words * PER_WORD);
        else if (vectors == 1)
          binary_chunk512<W, 1>(program, count, w, fields, base, base + words * PER_WORD);
        else if (vectors == 2)
          binary_chunk512<W, 2>(program, count, w, fields, base, base + words * PER_WORD);
        else
          binary_chunk512<W, 3>(program, count, w, fields, base, base + words * PER_WORD);
        continue;
      }
    }
    if (vectors >= CMAX) {
      chunk_pass<W, V, CMAX>(program, count, w, fields, base, base + words * PER_WORD);
    } else if constexpr (CMAX > 1) {
      if (vectors == 1) {
        chunk_pass<W, V, 1>(program, count, w, fields, base, base + words * PER_WORD);
      } else if constexpr (CMAX > 2) {
        if (vectors == 2)
          chunk_pass<W, V, 2>(program, count, w, fields, base, base + words * PER_WORD);
        else
          chunk_pass<W, V, 3>(program, count, w, fields, base, base + words * PER_WORD);
      }
    }
  }
}

// The groups in turn. The 4-bit group is taken in vectors from its first
// word, which the rows align (lp_lay_out_rows), and the 2-bit group in
// vectors that end there; a group's last vector may run into the next
// group, whose pass writes those words again.
template <class V>
[[gnu::always_inline]] inline void whole_pass(int count, bool binary_tree) {
  constexpr int L = Vec<V>::words;
  const NodeStep* program = node_steps();
  const int first4 = lpwords2, first8 = first4 + lpwords4, first32 = first8 + lpwords8;
  const int base4 = 16 * lpwords2, base8 = base4 + 8 * lpwords4, base32 = base8 + 4 * lpwords8;
  if (lpwords2) group_pass<2, V>(program, count, binary_tree, lpwords2 - (lpwords2 + L - 1) / L * L, 0, lpwords2, 0);
  if (lpwords4) group_pass<4, V>(program, count, binary_tree, first4, first4, lpwords4, base4);
  if (lpwords8) group_pass<8, V>(program, count, binary_tree, first8, first8, lpwords8, base8);
  if (lpwords32) group_pass<32, V>(program, count, binary_tree, first32, first32, lpwords32, base32);
}

// binary_tree: every internal node has two children.
void pass64(int count, bool binary_tree) { whole_pass<uint64_t>(count, binary_tree); }
[[gnu::target("avx2")]] void pass256(int count, bool binary_tree) { whole_pass<Lanes8>(count, binary_tree); }
[[gnu::target("avx512f,avx512bw")]] void pass512(int count, bool binary_tree) {
  whole_pass<Lanes16>(count, binary_tree);
}

int widest_simd() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return 2;
  if (__builtin_cpu_supports("avx2")) return 1;
  return 0;
}

}  // namespace

int lp_simd_in_use() {
  static const int widest = widest_simd();
  return lpsimd < 0 || lpsimd > widest ? widest : lpsimd;
}

void lp_lay_out_rows(uint32_t** rows, int first, int end, int words, int aligned) {
  if (end <= first) return;
  // A row: 16 words of padding, up to 15 more so that word `aligned` falls
  // on 64 bytes, the words, at least 16 words of padding (the stride holds
  // 47 words beside the row's, rounded up to whole vectors).
  const uint64_t stride = (static_cast<uint64_t>(words > 0 ? words : 0) + 47 + 15) / 16 * 16;
  const uint64_t lead = 16 + static_cast<uint64_t>((16 - (aligned > 0 ? aligned : 0) % 16) % 16);
  const uint64_t bytes = stride * 4 * static_cast<uint64_t>(end - first);
  char* block = static_cast<char*>(zloram(bytes + 64));
  uint32_t* base = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t{63});
  for (int v = first; v < end; ++v) rows[v] = base + stride * static_cast<uint64_t>(v - first) + lead;
}

uint32_t* lp_lay_out_slices() {
  const uint64_t bytes = steps_bytes() + (static_cast<uint64_t>(nt) + 2) * MAX_CHUNK * 64;
  char* block = static_cast<char*>(zloram(bytes + 64));
  return reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t{63});
}

void light_down_pass(int count) {
  // The node steps of the tree, listed once for every chunk of every group.
  NodeStep* program = node_steps();
  bool binary_tree = true;
  for (int i = count - 1, k = 0; i >= 0; --i, ++k) {
    const int v = nodlist[i];
    const int first = lef[v];
    NodeStep& step = program[k];
    step.node = lpsets[v];
    step.unions = lpunions[v];
    step.a = step.b = step.c = nullptr;
    step.many = -1;
    if (nodfork[v] == 2 || nodfork[v] == 3) {
      const int second = sis[first];
      step.a = lpsets[first];
      step.b = lpsets[second];
      if (nodfork[v] == 3) step.c = lpsets[sis[second]];
    } else {
      step.many = v;
    }
    binary_tree = binary_tree && nodfork[v] == 2;
  }
  switch (lp_simd_in_use()) {
    case 2:
      pass512(count, binary_tree);
      break;
    case 1:
      pass256(count, binary_tree);
      break;
    default:
      pass64(count, binary_tree);
  }
}
