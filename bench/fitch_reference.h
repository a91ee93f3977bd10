// The reference of the benchmarks: a minimal hand-written bit-parallel Fitch
// loop, the practical limit of the machine for scoring trees on unweighted,
// unordered data. It is never used by the program.
//
// The data are held as bit planes: for every state one plane with a bit per
// site, sites taken 64 (plain 64-bit words), 256 (AVX2) or 512 (AVX-512) at a
// time as a group; a node row is, group after group, its K planes. The down
// pass of a binary tree visits the internal nodes children first; for every
// group the states the two children share are kept, the sites where they
// share none take the union and one step each, counted with popcount. The
// widest vectors the machine has are chosen at run time.
//
// It scores every site of the data (informative or not), as such a loop
// would, and prices the insertion of a subtree on a branch as the steps of
// joining two sets (the subtree's down-pass set and the branch's set).
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

class FitchReference {
 public:
  enum class Isa { plain64, avx2, avx512 };

  // cells[t][s]: the state set (bit k = state k, k < states) of taxon t at
  // site s; an empty set counts as every state. isa is the widest the
  // machine has unless a narrower one is asked for.
  FitchReference(const std::vector<std::vector<uint32_t>>& cells, int states, Isa wanted = best_isa())
      : isa_(std::min(wanted, best_isa())), taxa_(static_cast<int>(cells.size())), states_(states) {
    if (states < 1 || states > 32) throw std::invalid_argument("states must be 1 to 32");
    sites_ = taxa_ ? static_cast<int>(cells[0].size()) : 0;
    lanes_ = isa_ == Isa::avx512 ? 8 : isa_ == Isa::avx2 ? 4 : 1;  // 64-bit words per plane of a group
    groups_ = (sites_ + 64 * lanes_ - 1) / (64 * lanes_);
    row_words_ = static_cast<size_t>(groups_) * static_cast<size_t>(states_) * static_cast<size_t>(lanes_);
    const size_t nodes = static_cast<size_t>(2 * taxa_);
    void* p = std::aligned_alloc(64, std::max<size_t>(64, (nodes * row_words_ * 8 + 63) / 64 * 64));
    if (!p) throw std::bad_alloc();
    rows_ = static_cast<uint64_t*>(p);
    std::memset(rows_, 0, nodes * row_words_ * 8);
    const uint32_t all = states_ >= 32 ? ~0u : (1u << states_) - 1;
    for (int t = 0; t < taxa_; ++t) {
      uint64_t* row = this->row(t);
      for (int s = 0; s < groups_ * 64 * lanes_; ++s) {
        uint32_t set = s < sites_ ? cells[static_cast<size_t>(t)][static_cast<size_t>(s)] & all : all;
        if (!set) set = all;
        const int g = s / (64 * lanes_), lane = s % (64 * lanes_) / 64, bit = s % 64;
        for (int k = 0; k < states_; ++k)
          if (set >> k & 1) row[(static_cast<size_t>(g) * states_ + k) * lanes_ + lane] |= 1ull << bit;
      }
    }
  }
  ~FitchReference() { std::free(rows_); }
  FitchReference(const FitchReference&) = delete;
  FitchReference& operator=(const FitchReference&) = delete;

  static Isa best_isa() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return Isa::avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return Isa::avx2;
    return Isa::plain64;
  }
  static const char* isa_name(Isa isa) { return isa == Isa::avx512 ? "AVX-512" : isa == Isa::avx2 ? "AVX2" : "64-bit"; }
  Isa isa() const { return isa_; }
  int sites() const { return sites_; }

  // Internal node slots: taxa_ .. 2 taxa_ - 2. A tree is a parent array over
  // them (root taxa_, tree[taxa_] unused), binary, every taxon in it. Its
  // post-order (children first) pairs are listed once per tree.
  void list_tree(const int* tree) {
    const int nodes = 2 * taxa_ - 1;
    first_.assign(static_cast<size_t>(nodes), -1);
    second_.assign(static_cast<size_t>(nodes), -1);
    for (int v = 0; v < nodes; ++v) {
      if (v == taxa_) continue;
      const int p = tree[v];
      if (first_[static_cast<size_t>(p)] < 0)
        first_[static_cast<size_t>(p)] = v;
      else
        second_[static_cast<size_t>(p)] = v;
    }
    order_.clear();
    // Breadth-first from the root, read backwards: children before parents.
    order_.push_back(taxa_);
    for (size_t at = 0; at < order_.size(); ++at) {
      const int v = order_[at];
      for (int ch : {first_[static_cast<size_t>(v)], second_[static_cast<size_t>(v)]})
        if (ch >= taxa_) order_.push_back(ch);
    }
    std::reverse(order_.begin(), order_.end());
  }

  // Steps of the tree last listed; leaves the down-pass sets in the rows.
  long long score() {
    switch (states_) {
      case 4:
        return score_k<4>();
      case 5:
        return score_k<5>();
      case 20:
        return score_k<20>();
      case 21:
        return score_k<21>();
      default:
        return score_k<0>();
    }
  }

  // The price of joining the down-pass set of node a to the set of node b
  // (the steps a subtree adds when inserted on a branch whose set b holds).
  long long join_price(int a, int b) const {
    switch (states_) {
      case 4:
        return join_k<4>(a, b);
      case 5:
        return join_k<5>(a, b);
      case 20:
        return join_k<20>(a, b);
      case 21:
        return join_k<21>(a, b);
      default:
        return join_k<0>(a, b);
    }
  }

  int first_child(int v) const { return first_[static_cast<size_t>(v)]; }
  int second_child(int v) const { return second_[static_cast<size_t>(v)]; }

 private:
  // The loops are written once for a state count known when compiling (K)
  // and once for any (K = 0).
  template <int K>
  long long score_k() {
    switch (isa_) {
      case Isa::avx512:
        return vpopcnt_ ? score512<K, true>() : score512<K, false>();
      case Isa::avx2:
        return score256<K>();
      default:
        return score64<K>();
    }
  }
  template <int K>
  long long join_k(int a, int b) const {
    switch (isa_) {
      case Isa::avx512:
        return vpopcnt_ ? join512<K, true>(a, b) : join512<K, false>(a, b);
      case Isa::avx2:
        return join256<K>(a, b);
      default:
        return join64<K>(a, b);
    }
  }
  template <int K>
  int states() const {
    return K ? K : states_;
  }

  uint64_t* row(int v) const { return rows_ + static_cast<size_t>(v) * row_words_; }

  template <int K>
  long long score64() {
    const int nk = states<K>();
    long long steps = 0;
    uint64_t inter[32];
    for (int v : order_) {
      const uint64_t* a = row(first_[static_cast<size_t>(v)]);
      const uint64_t* b = row(second_[static_cast<size_t>(v)]);
      uint64_t* n = row(v);
      for (int g = 0; g < groups_; ++g, a += nk, b += nk, n += nk) {
        uint64_t any = 0;
        for (int k = 0; k < nk; ++k) any |= inter[k] = a[k] & b[k];
        const uint64_t empty = ~any;
        for (int k = 0; k < nk; ++k) n[k] = inter[k] | (empty & (a[k] | b[k]));
        steps += __builtin_popcountll(empty);
      }
    }
    return steps;
  }

  template <int K>
  long long join64(int x, int y) const {
    const int nk = states<K>();
    const uint64_t* a = row(x);
    const uint64_t* b = row(y);
    long long steps = 0;
    for (int g = 0; g < groups_; ++g, a += nk, b += nk) {
      uint64_t any = 0;
      for (int k = 0; k < nk; ++k) any |= a[k] & b[k];
      steps += __builtin_popcountll(~any);
    }
    return steps;
  }

  [[gnu::target("avx2,popcnt")]] static long long popcount256(__m256i x) {
    return __builtin_popcountll(static_cast<uint64_t>(_mm256_extract_epi64(x, 0))) +
           __builtin_popcountll(static_cast<uint64_t>(_mm256_extract_epi64(x, 1))) +
           __builtin_popcountll(static_cast<uint64_t>(_mm256_extract_epi64(x, 2))) +
           __builtin_popcountll(static_cast<uint64_t>(_mm256_extract_epi64(x, 3)));
  }

  template <int K>
  [[gnu::target("avx2,popcnt")]] long long score256() {
    const int nk = states<K>();
    long long steps = 0;
    __m256i inter[32];
    const __m256i ones = _mm256_set1_epi64x(-1);
    for (int v : order_) {
      const __m256i* a = reinterpret_cast<const __m256i*>(row(first_[static_cast<size_t>(v)]));
      const __m256i* b = reinterpret_cast<const __m256i*>(row(second_[static_cast<size_t>(v)]));
      __m256i* n = reinterpret_cast<__m256i*>(row(v));
      for (int g = 0; g < groups_; ++g, a += nk, b += nk, n += nk) {
        __m256i any = _mm256_setzero_si256();
        for (int k = 0; k < nk; ++k) {
          inter[k] = _mm256_and_si256(_mm256_load_si256(a + k), _mm256_load_si256(b + k));
          any = _mm256_or_si256(any, inter[k]);
        }
        const __m256i empty = _mm256_xor_si256(any, ones);
        for (int k = 0; k < nk; ++k) {
          const __m256i u = _mm256_or_si256(_mm256_load_si256(a + k), _mm256_load_si256(b + k));
          _mm256_store_si256(n + k, _mm256_or_si256(inter[k], _mm256_and_si256(empty, u)));
        }
        steps += popcount256(empty);
      }
    }
    return steps;
  }

  template <int K>
  [[gnu::target("avx2,popcnt")]] long long join256(int x, int y) const {
    const int nk = states<K>();
    const __m256i* a = reinterpret_cast<const __m256i*>(row(x));
    const __m256i* b = reinterpret_cast<const __m256i*>(row(y));
    const __m256i ones = _mm256_set1_epi64x(-1);
    long long steps = 0;
    for (int g = 0; g < groups_; ++g, a += nk, b += nk) {
      __m256i any = _mm256_setzero_si256();
      for (int k = 0; k < nk; ++k)
        any = _mm256_or_si256(any, _mm256_and_si256(_mm256_load_si256(a + k), _mm256_load_si256(b + k)));
      steps += popcount256(_mm256_xor_si256(any, ones));
    }
    return steps;
  }

  // Population count of the 64-bit lanes: the instruction where the machine
  // has it, else nibble look-ups summed per lane.
  template <bool Vpopcnt>
  [[gnu::target("avx512f,avx512bw,avx512vpopcntdq")]] static __m512i lane_popcount(__m512i x) {
    if constexpr (Vpopcnt) {
      return _mm512_popcnt_epi64(x);
    } else {
      const __m512i table = _mm512_set4_epi32(0x04030302, 0x03020201, 0x03020201, 0x02010100);
      const __m512i low = _mm512_set1_epi8(0x0F);
      const __m512i lo = _mm512_shuffle_epi8(table, _mm512_and_si512(x, low));
      const __m512i hi = _mm512_shuffle_epi8(table, _mm512_and_si512(shift_right4(x), low));
      return _mm512_sad_epu8(_mm512_add_epi8(lo, hi), _mm512_setzero_si512());
    }
  }

  // Helpers that avoid the intrinsics GCC 12 warns about.
  [[gnu::target("avx512f")]] static __m512i shift_right4(__m512i x) {
    typedef unsigned long long Lanes __attribute__((vector_size(64)));
    return reinterpret_cast<__m512i>(reinterpret_cast<Lanes>(x) >> 4);
  }
  [[gnu::target("avx512f")]] static long long lane_sum(__m512i x) {
    alignas(64) long long lanes[8];
    _mm512_store_si512(lanes, x);
    long long sum = 0;
    for (long long v : lanes) sum += v;
    return sum;
  }

  template <int K, bool Vpopcnt>
  [[gnu::target("avx512f,avx512bw,avx512vpopcntdq")]] long long score512() {
    const int nk = states<K>();
    __m512i count = _mm512_setzero_si512();
    __m512i inter[32];
    for (int v : order_) {
      const __m512i* a = reinterpret_cast<const __m512i*>(row(first_[static_cast<size_t>(v)]));
      const __m512i* b = reinterpret_cast<const __m512i*>(row(second_[static_cast<size_t>(v)]));
      __m512i* n = reinterpret_cast<__m512i*>(row(v));
      for (int g = 0; g < groups_; ++g, a += nk, b += nk, n += nk) {
        __m512i any = _mm512_setzero_si512();
        for (int k = 0; k < nk; ++k) {
          inter[k] = _mm512_and_si512(_mm512_load_si512(a + k), _mm512_load_si512(b + k));
          any = _mm512_or_si512(any, inter[k]);
        }
        const __m512i empty = _mm512_ternarylogic_epi64(any, any, any, 0x01);  // ~any
        // Majority of a, b and empty: the shared states, or the union where none is shared.
        for (int k = 0; k < nk; ++k)
          _mm512_store_si512(
              n + k, _mm512_ternarylogic_epi64(_mm512_load_si512(a + k), _mm512_load_si512(b + k), empty, 0xE8));
        count = _mm512_add_epi64(count, lane_popcount<Vpopcnt>(empty));
      }
    }
    return lane_sum(count);
  }

  template <int K, bool Vpopcnt>
  [[gnu::target("avx512f,avx512bw,avx512vpopcntdq")]] long long join512(int x, int y) const {
    const int nk = states<K>();
    const __m512i* a = reinterpret_cast<const __m512i*>(row(x));
    const __m512i* b = reinterpret_cast<const __m512i*>(row(y));
    __m512i count = _mm512_setzero_si512();
    for (int g = 0; g < groups_; ++g, a += nk, b += nk) {
      __m512i any = _mm512_setzero_si512();
      for (int k = 0; k < nk; ++k)
        any = _mm512_or_si512(any, _mm512_and_si512(_mm512_load_si512(a + k), _mm512_load_si512(b + k)));
      count = _mm512_add_epi64(count, lane_popcount<Vpopcnt>(_mm512_ternarylogic_epi64(any, any, any, 0x01)));
    }
    return lane_sum(count);
  }

  Isa isa_;
  bool vpopcnt_ = __builtin_cpu_supports("avx512vpopcntdq");
  int taxa_, states_, sites_ = 0, lanes_ = 1, groups_ = 0;
  size_t row_words_ = 0;
  uint64_t* rows_ = nullptr;
  std::vector<int> first_, second_, order_;
};

}  // namespace bench
