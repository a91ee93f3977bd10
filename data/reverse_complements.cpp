// DNA sequences entered in the opposite direction (`rcompl`): per data block,
// taxa are compared pairwise by the edit cost of their sequences as they are
// and with one reversed and complemented; the taxa of the smaller direction
// are reported, and optionally put in a taxon group.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

namespace {

constexpr uint32_t GAP = 16;
constexpr int IMPOSSIBLE = 10000000;

// The complement of every set of A, G, C, T (bits 1, 2, 4, 8): A<->T, G<->C.
uint32_t rcompmask[32];

void build_rcompmask() {
  for (uint32_t v = 0; v < 32; ++v)
    rcompmask[v] = v < 16 ? ((v & 1u) << 3) | ((v & 8u) >> 3) | ((v & 2u) << 1) | ((v & 4u) >> 1) : 0;
}

// The sequence of a taxon over first..end-1 (a negative taxon: reversed and
// complemented), gaps and missing cells left out.
std::vector<uint32_t> sequence(int taxon, int first, int end) {
  const bool reversed = taxon < 0;
  const int t = reversed ? -taxon : taxon;
  std::vector<uint32_t> s;
  for (int i = first; i < end; ++i) {
    const int c = reversed ? end - 1 - (i - first) : i;
    const uint32_t v = matrix_cell(t, c);
    if (v == MISSING || (v & GAP)) continue;
    s.push_back(reversed ? rcompmask[v & 31u] : v);
  }
  return s;
}

}  // namespace

int rev_compl_check(int ref, int other, int first, int end, int test) {
  const std::vector<uint32_t> a = sequence(ref, first, end), b = sequence(other, first, end);
  if (a.empty()) return -1;
  if (b.empty()) return -2;
  if (test) {
    int differ = 0;
    for (int c = first; c < end; ++c) {
      const uint32_t x = matrix_cell(ref < 0 ? -ref : ref, c), y = matrix_cell(other < 0 ? -other : other, c);
      if ((x & GAP) || (y & GAP) || !(x & y)) ++differ;
    }
    if (end > first && static_cast<double>(differ) / (end - first) < 0.333) return -3;
  }
  // Edit cost with unit insertions, deletions and substitutions (0 when the sets share a state).
  const size_t n = a.size(), m = b.size();
  std::vector<int> prev(m + 1), cur(m + 1);
  for (size_t j = 0; j <= m; ++j) prev[j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    cur[0] = static_cast<int>(i);
    for (size_t j = 1; j <= m; ++j) {
      const int sub = prev[j - 1] + ((a[i - 1] & b[j - 1]) ? 0 : 1);
      cur[j] = std::min({sub, prev[j] + 1, cur[j - 1] + 1, IMPOSSIBLE});
    }
    std::swap(prev, cur);
  }
  const int forced = static_cast<int>(n > m ? n - m : m - n);
  return prev[m] - forced;
}

int rev_compl_cost(int ref, int other, int first, int end) { return rev_compl_check(ref, other, first, end, 0); }

void rcomplcom() {
  nodaterror("checking reverse complements");
  std::vector<signed char> blocks(static_cast<size_t>(nblocks) + 1, 0);
  if (!read_scope(blocks.data(), 0, nblocks + 1, "block", blockname)) std::fill(blocks.begin(), blocks.end(), 1);
  bool some_block = false;
  for (int b = 1; b <= nblocks; ++b) some_block |= blocks[static_cast<size_t>(b)] > 0;
  if (some_block) blocks[0] = 0;
  int group = -1;
  if (gotc('>')) {
    group = gtnu();
    if (group < 0 || group > 31) errmsg("Indicate taxon-group, 0-31");
  }
  build_rcompmask();
  const int unassigned = nodz;
  std::vector<int> mark(static_cast<size_t>(nt));
  for (int b = 0; b <= nblocks; ++b) {
    if (blocks[static_cast<size_t>(b)] <= 0) continue;
    int first = 0, end = nc;
    if (b > 0) {
      first = 0;
      while (first < nc && charcodes[first].block != b) ++first;
      end = first;
      while (end < nc && charcodes[end].block == b) ++end;
      if (first >= nc) continue;
    }
    myp("Checking reverse complement for block %i (chars. %i-%i)...\n", b, first, end - 1);
    std::fill(mark.begin(), mark.end(), unassigned);
    int same = 0, reversed = 0;
    for (int m = 0; m < nt; ++m) {
      dildit(m, nt, fmt("Checking block %i", b).c_str());
      if (mark[static_cast<size_t>(m)] != unassigned && mark[static_cast<size_t>(m)] != m) continue;
      for (int n = m + 1; n < nt; ++n) {
        if (mark[static_cast<size_t>(n)] != unassigned) continue;
        int a = rev_compl_check(m, n, first, end, 1);
        if (a == -1) break;
        if (a == -2) continue;
        bool with_m = a == -3, against_m = false;
        if (!with_m) {
          int r = m ? rev_compl_cost(-m, n, first, end) : rev_compl_cost(0, -n, first, end);
          if (a == 0 || r == 0) {
            ++a;
            ++r;
          }
          if (a < r)
            with_m = static_cast<double>(r - a) / a >= 0.2;
          else if (r < a)
            against_m = static_cast<double>(a - r) / r >= 0.2;
        }
        if (!with_m && !against_m) continue;
        const bool m_new = mark[static_cast<size_t>(m)] == unassigned;
        if (m_new) mark[static_cast<size_t>(m)] = m;
        if (with_m) {
          same += m_new ? 2 : 1;
          mark[static_cast<size_t>(n)] = m;
        } else {
          same += m_new ? 1 : 0;
          mark[static_cast<size_t>(n)] = nodz + m + 1;
          ++reversed;
        }
      }
    }
    erdil();
    if (!reversed) {
      myp("No taxon seems to be reverse-complemented");
    } else {
      // The smaller side is reported: the forward taxa when the reversed ones are more.
      const bool list_forward = reversed > same;
      myp("\nThe following %i taxa seem reverse-complemented:\n    ", list_forward ? same : reversed);
      for (int t = 0; t < nt; ++t) {
        const int k = mark[static_cast<size_t>(t)];
        const bool forward = k<nt, back = k> nodz;
        if (!(list_forward ? forward : back)) continue;
        myp("   %i %s\n    ", t, taxname_out(t));
        if (group >= 0) {
          taxgroup[t] |= uint32_t{1} << group;
          data_set.taxgroupdef |= uint32_t{1} << group;
        }
      }
    }
    myp(" \n");
  }
}
