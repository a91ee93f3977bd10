// Benchmark of the search scoring engine: reads data files, packs them for a
// search, and prints whole-tree search passes per second (score only, and
// with the up pass and the branch sets) and candidate insertions priced per
// second by the set-pair checker (unbounded, and under the bound a swapper
// keeps), side by side with a minimal bit-parallel Fitch loop on the same
// packed rows (the practical limit of the machine), at each vector width.
//
//   bench_search_engine [file ...]   (default: the DNA sets of /work/shared/data)
#include <immintrin.h>

// GCC 12's AVX-512 headers leave the pass-through operand of the masked
// forms undefined on purpose, which its -Wmaybe-uninitialized reports once
// inlined (later GCCs don't).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "program/program.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A random binary tree of the active taxa (plain numbering, rooted on the outgroup).
std::vector<int> random_tree(std::mt19937& rng) {
  std::vector<int> taxa;
  for (int t = 0; t < nt; ++t)
    if (taxact[t] && t != outgroup) taxa.push_back(t);
  std::shuffle(taxa.begin(), taxa.end(), rng);
  std::vector<int> tree(static_cast<size_t>(nodz), 0);
  tree[static_cast<size_t>(outgroup)] = nt;
  int next = nt + 1;
  tree[static_cast<size_t>(taxa[0])] = nt;
  std::vector<int> placed = {taxa[0]};
  for (size_t k = 1; k < taxa.size(); ++k) {
    const int x = placed[std::uniform_int_distribution<size_t>(0, placed.size() - 1)(rng)];
    const int n = next++;
    tree[static_cast<size_t>(n)] = tree[static_cast<size_t>(x)];
    tree[static_cast<size_t>(x)] = n;
    tree[static_cast<size_t>(taxa[k])] = n;
    placed.push_back(n);
    placed.push_back(taxa[k]);
  }
  tree[static_cast<size_t>(nt)] = next;
  pack_one_tree(tree.data());
  tree.resize(static_cast<size_t>(hinod));
  return tree;
}

// ---- the reference: a minimal bit-parallel Fitch loop over the same rows ----

template <int W>
inline uint64_t empty64(uint64_t x) {
  constexpr uint64_t lo = W == 4 ? 0x7777777777777777ull : 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t hi = W == 4 ? 0x8888888888888888ull : 0x8080808080808080ull;
  if constexpr (W == 2)
    return ~(x | x >> 1) & 0x5555555555555555ull;
  else
    return ~(x | ((x & lo) + lo)) & hi;
}

// Steps of joining rows a and b, 64 bits at a time, no bound.
__attribute__((target("popcnt"))) long reference_pair(const uint32_t* a, const uint32_t* b) {
  long steps = 0;
  auto group = [&]<int W>(int s, int e) {
    int i = s;
    for (; i + 2 <= e; i += 2) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      steps += __builtin_popcountll(empty64<W>(x & y));
    }
    if (i < e) steps += __builtin_popcountll(empty64<W>(a[i] & b[i]) & 0xFFFFFFFFull);
  };
  group.template operator()<2>(0, nc2);
  group.template operator()<4>(nc2, nc4);
  group.template operator()<8>(nc4, nc8);
  return steps;
}

// The same with AVX-512 on the 4-bit group (DNA), for the machines that have it.
__attribute__((target("avx512f,avx512bw,popcnt"))) long reference_pair_avx512(const uint32_t* a, const uint32_t* b) {
  long steps = 0;
  int i = nc2;
  const __m512i lo = _mm512_set1_epi32(0x77777777), hi = _mm512_set1_epi32(static_cast<int>(0x88888888u));
  for (; i + 16 <= nc4; i += 16) {
    const __m512i x = _mm512_and_si512(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i));
    const __m512i e = _mm512_andnot_si512(_mm512_or_si512(x, _mm512_add_epi32(_mm512_and_si512(x, lo), lo)), hi);
    steps += __builtin_popcountll(_mm512_movepi8_mask(e)) +
             __builtin_popcountll(_mm512_movepi8_mask(_mm512_slli_epi16(e, 4)));
  }
  for (; i < nc4; ++i) steps += __builtin_popcountll(empty64<4>(a[i] & b[i]) & 0xFFFFFFFFull);
  // The 2- and 8-bit groups as the plain reference counts them.
  auto group = [&]<int W>(int s, int e) {
    for (int j = s; j < e; ++j) steps += __builtin_popcountll(empty64<W>(a[j] & b[j]) & 0xFFFFFFFFull);
  };
  group.template operator()<2>(0, nc2);
  group.template operator()<8>(nc4, nc8);
  return steps;
}

// A whole-tree Fitch down pass over the 2- and 4-bit rows (children before
// parents), with the same node list.
__attribute__((target("avx512f,avx512bw,popcnt"))) long reference_down_avx512(const int* list, int n) {
  long steps = 0;
  for (int at = n - 1; at >= 0; --at) {
    const int v = list[at];
    const uint32_t *l = pem[lef[v]].row[ROW_DOWN], *r = pem[rig[v]].row[ROW_DOWN];
    uint32_t* d = pem[v].row[ROW_DOWN];
    int i = nc2;
    const __m512i lo = _mm512_set1_epi32(0x77777777), hi = _mm512_set1_epi32(static_cast<int>(0x88888888u));
    for (; i + 16 <= nc4; i += 16) {
      const __m512i lv = _mm512_loadu_si512(l + i), rv = _mm512_loadu_si512(r + i);
      const __m512i x = _mm512_and_si512(lv, rv);
      const __m512i e = _mm512_andnot_si512(_mm512_or_si512(x, _mm512_add_epi32(_mm512_and_si512(x, lo), lo)), hi);
      const __m512i m = _mm512_or_si512(e, _mm512_sub_epi32(e, _mm512_srli_epi32(e, 3)));
      _mm512_storeu_si512(d + i, _mm512_or_si512(x, _mm512_and_si512(_mm512_or_si512(lv, rv), m)));
      steps += __builtin_popcountll(_mm512_movepi8_mask(e)) +
               __builtin_popcountll(_mm512_movepi8_mask(_mm512_slli_epi16(e, 4)));
    }
    for (; i < nc4; ++i) {
      const uint32_t x = l[i] & r[i];
      const uint32_t e = static_cast<uint32_t>(empty64<4>(x));
      const uint32_t m = e | (e - (e >> 3));
      d[i] = x | ((l[i] | r[i]) & m);
      steps += __builtin_popcount(e);
    }
    // Two-state characters, 64 bits at a time.
    for (i = 0; i < nc2; ++i) {
      const uint32_t x = l[i] & r[i];
      const uint32_t e = static_cast<uint32_t>(empty64<2>(x));
      d[i] = x | e | e << 1;
      steps += __builtin_popcount(e);
    }
  }
  return steps;
}

void run_file(const std::string& path) {
  gtkXol(("p " + path + ";").c_str());
  if (!datatag) {
    std::printf("%s: could not be read\n", path.c_str());
    return;
  }
  schpack();
  std::printf("\n%s: %d taxa, %d characters; packed words: %d of 2 bits, %d of 4 bits, %d of 8 bits, %d beyond\n",
              path.c_str(), nt, nc, nc2, nc4 - nc2, nc8 - nc4, char_cells - nc8);
  std::mt19937 rng(2024);
  std::vector<std::vector<int>> trees;
  for (int k = 0; k < 50; ++k) trees.push_back(random_tree(rng));
  const bool only_dna = nc8 == nc4 && !have_unpacked;
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  const int widest = engine_vector_width();
  for (int width = widest; width >= 0; --width) {
    set_engine_vector_width(width);
    const char* names[] = {"64-bit", "AVX2", "AVX-512"};
    // Whole-tree passes.
    long passes = 0;
    double sink = 0;
    auto start = Clock::now();
    while (seconds_since(start) < 0.5)
      for (auto& t : trees) {
        sink += schoptimize(t.data(), 1);
        ++passes;
      }
    const double score_rate = passes / seconds_since(start);
    passes = 0;
    start = Clock::now();
    while (seconds_since(start) < 0.5)
      for (auto& t : trees) {
        sink += schoptimize(t.data(), 3);
        ++passes;
      }
    const double full_rate = passes / seconds_since(start);
    // Insertions: every node's down-pass row against every branch row of a swapped tree.
    std::vector<int> tree = trees[0];
    optimize_for_swapping(tree.data());
    long priced = 0, within = 0;
    start = Clock::now();
    while (seconds_since(start) < 0.5)
      for (int m = 0; m < hinod; m += 7) {
        const uint32_t* moving = pem[m].row[ROW_DOWN];
        for (int d = 0; d < hinod; ++d) {
          if (d == ntax) continue;
          score_checkers.set_pair(pem[d].row[ROW_BRANCH], moving, 2147483647);
          ++priced;
        }
      }
    const double free_rate = priced / seconds_since(start);
    // Under a bound: the cost of the first destination tried, as a swapper
    // keeps it (most checks stop early).
    priced = 0;
    start = Clock::now();
    while (seconds_since(start) < 0.5)
      for (int m = 0; m < hinod; m += 7) {
        const uint32_t* moving = pem[m].row[ROW_DOWN];
        const double bound = score_checkers.set_pair(pem[m == 0 ? 1 : 0].row[ROW_BRANCH], moving, 2147483647).cost;
        for (int d = 0; d < hinod; ++d) {
          if (d == ntax) continue;
          within += score_checkers.set_pair(pem[d].row[ROW_BRANCH], moving, bound).within;
          ++priced;
        }
      }
    const double bound_rate = priced / seconds_since(start);
    std::printf(
        "  engine %-7s  passes/s: score %9.0f, with sets %9.0f   insertions/s: unbounded %11.0f, bounded %11.0f\n",
        names[width], score_rate, full_rate, free_rate, bound_rate);
    if (sink == 12345.678) std::printf("%ld\n", within);
  }
  set_engine_vector_width(widest);
  // The reference loop.
  long priced = 0, sink = 0;
  auto start = Clock::now();
  while (seconds_since(start) < 0.5)
    for (int m = 0; m < hinod; m += 7)
      for (int d = 0; d < hinod; ++d) {
        if (d == ntax) continue;
        sink += avx512 ? reference_pair_avx512(pem[m].row[ROW_DOWN], pem[d].row[ROW_BRANCH])
                       : reference_pair(pem[m].row[ROW_DOWN], pem[d].row[ROW_BRANCH]);
        ++priced;
      }
  const double ref_insert = priced / seconds_since(start);
  double ref_pass = 0;
  if (only_dna && avx512) {
    long passes = 0;
    start = Clock::now();
    while (seconds_since(start) < 0.5)
      for (auto& t : trees) {
        binmksis(t.data());
        const int n = binoptlist(t.data(), nodlist);
        sink += reference_down_avx512(nodlist, n);
        ++passes;
      }
    ref_pass = passes / seconds_since(start);
  }
  std::printf("  reference Fitch loop (%s)  passes/s: score %9.0f%s   insertions/s: unbounded %11.0f\n",
              avx512 ? "AVX-512" : "64-bit", ref_pass,
              only_dna && avx512 ? "" : " (2- and 4-bit cells with AVX-512 only)", ref_insert);
  if (sink == 42) std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.push_back(argv[i]);
  if (files.empty()) files = {"/work/shared/data/laurasiatherian-dna.nex", "/work/shared/data/sim200-dna.nex"};
  initialize_winbufsiz(250);
  clear_text_buffer();
  start_program();
  gtkXol(";");
  report_status = 0;
  gtkXol("mxram 500;");
  for (const std::string& f : files) run_file(f);
  return 0;
}
