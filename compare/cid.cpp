// The clustering information distance of two trees: the entropy of their
// splits less twice the information the best one-to-one matching of splits
// shares, normalised by the entropy of both trees or of two pectinate trees.
// Splits are bit rows over the taxa; the reals are single precision and the
// matching is an assignment problem on 64-bit integer scores.
#include "compare/cid.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "compare/compare.h"
#include "compare/group_table.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

int abscid = 0;
void set_abscid(int rescaled) { abscid = rescaled; }

namespace {

constexpr long long PadScore = 10000000000LL;
constexpr double ScoreScale = -1e8;

int bits_in(uint32_t w) { return fmems(w); }

// The entropy of a split of size taxa among T.
float split_entropy(int size, int T) {
  const float x = static_cast<float>(size) / static_cast<float>(T);
  const float y = static_cast<float>(T - size) / static_cast<float>(T);
  float h = 0;
  if (x > 0) h -= x * std::log2(x);
  if (y > 0) h -= y * std::log2(y);
  return h;
}

// Restricts every split to the taxon mask.
void restrict_splits(uint32_t** splits, int n, int words, const uint32_t* mask) {
  for (int r = 0; r < n; ++r)
    for (int w = 0; w < words; ++w) splits[r][w] &= mask[w];
}

int split_size(const uint32_t* split, int words) {
  int n = 0;
  for (int w = 0; w < words; ++w) n += bits_in(split[w]);
  return n;
}

}  // namespace

void setNotPrunedTaxa(uint32_t* set, int taxon) { set[taxon / 32] |= 1u << (taxon % 32); }

void getSplitPartitions(uint32_t word, uint32_t* out, int count, uint32_t mask_word) {
  if (count == nt) {
    out[0] = word;
    out[1] = ~word;
  } else {
    out[0] = word & mask_word;
    out[1] = mask_word & ~out[0];
  }
}

int allDescTerminals(int node, int reset) {
  static int listed = 0;
  if (reset) listed = 0;
  for (int c = lef[node]; c >= 0; c = sis[c]) {
    if (c < nt)
      nodlist[listed++] = c;
    else
      allDescTerminals(c, 0);
  }
  return listed;
}

uint32_t** getSplits(const int* tree, int* count, int words, int T) {
  uint32_t** rows = reinterpret_cast<uint32_t**>(zloray(nt > 1 ? nt - 1 : 1, words, sizeof(uint32_t)));
  mksis(tree);
  int n = 0;
  for (int v = tree[nt] - 1; v > nt && n < nt - 1; --v) {
    const int c = allDescTerminals(v, 1);
    if (c < 1 || c >= T - 1) continue;
    for (int k = 0; k < c; ++k) setNotPrunedTaxa(rows[n], nodlist[k]);
    ++n;
  }
  *count = n;
  return rows;
}

float iCTerm(int a, int b, int c, int T) {
  if (!a || !b || !c) return 0;
  if (a == b && b == c && 2 * a == T) return static_cast<float>(a);
  // 64-bit products: a * T passes 2^31 only with very large trees.
  const long long at = static_cast<long long>(a) * T, bc = static_cast<long long>(b) * c;
  if (at == bc) return 0;
  return static_cast<float>(a) * (std::log2(static_cast<float>(at)) - std::log2(static_cast<float>(bc)));
}

float iCEntropySum(uint32_t** splits, int n, int T, const uint32_t* mask) {
  const int words = (nt + 31) / 32;
  if (T < nt) restrict_splits(splits, n, words, mask);
  float sum = 0;
  for (int r = 0; r < n; ++r) sum += split_entropy(split_size(splits[r], words), T);
  return sum;
}

long long** iClScores(uint32_t** s1, int m, uint32_t** s2, int k, int words, int size, int* identical,
                      const uint32_t* mask, int T) {
  if (T < nt) {
    restrict_splits(s1, m, words, mask);
    restrict_splits(s2, k, words, mask);
  }
  long long** score = reinterpret_cast<long long**>(loray(size, size, sizeof(long long)));
  // Complements are taken within the mask, or within the nt taxa when all are in use.
  uint32_t* all = loram_of<uint32_t>(static_cast<uint64_t>(words));
  for (int w = 0; w < words; ++w) all[w] = T < nt ? mask[w] : ~0u;
  if (nt % 32 && T >= nt) all[words - 1] = (1u << (nt % 32)) - 1;
  *identical = 0;
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) {
      if (r >= m || c >= k) {
        score[r][c] = PadScore;
        continue;
      }
      const uint32_t *x = s1[r], *y = s2[c];
      int nx = 0, ny = 0, xy = 0;
      bool same = true, complement = true;
      for (int w = 0; w < words; ++w) {
        nx += bits_in(x[w]);
        ny += bits_in(y[w]);
        xy += bits_in(x[w] & y[w]);
        same = same && x[w] == y[w];
        complement = complement && x[w] == (all[w] & ~y[w]);
      }
      if (same || complement) {
        ++*identical;
        score[r][c] = static_cast<long long>(ScoreScale * split_entropy(nx, T));
        continue;
      }
      const int nx_ = T - nx, ny_ = T - ny;
      const float mi = (iCTerm(xy, nx, ny, T) + iCTerm(nx - xy, nx, ny_, T) + iCTerm(ny - xy, nx_, ny, T) +
                        iCTerm(T - nx - ny + xy, nx_, ny_, T)) /
                       static_cast<float>(T);
      score[r][c] = static_cast<long long>(ScoreScale * mi);
    }
  return score;
}

float iCMutualInfo(const int* assignment, int n, int limit, long long* const* scores) {
  long long sum = 0;
  for (int r = 0; r < n; ++r)
    if (assignment[r] < limit) sum += scores[r][assignment[r]];
  return static_cast<float>(static_cast<double>(sum) / ScoreScale);
}

float GetNormalFactor(int T) {
  float sum = -0.0f;
  for (int i = 2; i <= T - 2; ++i) sum += split_entropy(i, T);
  return 2 * sum;
}

double cluster_info_pair(int i, int j, const uint32_t* mask, int T) {
  cons_set_words = (nt + 31) / 32;
  cons_cur_tree = mem_tree[i];
  ArenaMark scratch;
  const int words = cons_set_words;
  int m = 0, k = 0;
  uint32_t** s1 = getSplits(mem_tree[i], &m, words, T);
  uint32_t** s2 = getSplits(mem_tree[j], &k, words, T);
  const int size = m > k ? m : k;
  int identical = 0;
  long long** score = iClScores(s1, m, s2, k, words, size, &identical, mask, T);
  if (m == k && m == identical) return 0;
  int* rowcol = scratch.take<int>(size);
  int* colrow = scratch.take<int>(size);
  long long* u = scratch.take<long long>(size);
  long long* v = scratch.take<long long>(size);
  lap(size, score, rowcol, colrow, u, v);
  const float mci = iCMutualInfo(rowcol, m, k, score);
  const float h1 = iCEntropySum(s1, m, T, mask), h2 = iCEntropySum(s2, k, T, mask);
  const float d = h1 + h2 - 2 * mci;
  const float norm = abscid ? GetNormalFactor(T) : h1 + h2;
  // With three taxa or fewer no split exists, so a zero normaliser only
  // comes with two trees of no splits: nothing tells them apart.
  if (!(norm > 0)) return 0;
  return static_cast<double>(d / norm);
}

double clusterInfo(int i, int j, const uint32_t* mask, int T) {
  std::snprintf(tabletitle, sizeof tabletitle, "Clustering Information Distance (normalized)");
  if (i == j) return 0;
  return cluster_info_pair(i, j, mask, T);
}
