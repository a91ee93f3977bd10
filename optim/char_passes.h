// Helpers shared by the per-character down passes (char_downpass.cpp) and up
// passes (char_uppass.cpp). The passes are written once over the cell type of
// the matrix (uint8_t, uint16_t or uint32_t for celldim 1, 2 or 4).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

namespace charpass {

// The matrix rows seen with cells of type Cell, and the outgroup's row.
template <class Cell>
Cell** rows();
template <>
inline uint8_t** rows<uint8_t>() { return matrix1; }
template <>
inline uint16_t** rows<uint16_t>() { return matrix; }
template <>
inline uint32_t** rows<uint32_t>() { return matrix4; }
template <class Cell>
Cell* outgroup_row();
template <>
inline uint8_t* outgroup_row<uint8_t>() { return ancstates1; }
template <>
inline uint16_t* outgroup_row<uint16_t>() { return ancstates; }
template <>
inline uint32_t* outgroup_row<uint32_t>() { return ancstates4; }

// One column of the matrix, cells widened to 32 bits.
template <class Cell>
struct Column {
  Cell** m;
  int c;
  uint32_t operator[](int v) const { return m[v][c]; }
  void set(int v, uint32_t x) const { m[v][c] = static_cast<Cell>(x); }
};

// Number of entries that mkoptlist wrote into nodlist, counted again from the
// child lists in the same breadth-first order (the list itself does not say).
inline int listed_nodes() {
  int n = 1;
  for (int at = 0; at < n; ++at)
    for (int ch = lef[nodlist[at]]; ch >= 0; ch = sis[ch])
      if (ch >= nt) ++n;
  return n;
}

inline int lowest(uint32_t set) { return __builtin_ctz(set); }
inline int highest(uint32_t set) { return 31 - __builtin_clz(set); }
// The states 0 .. n - 1.
inline uint32_t first_states(int n) { return n >= 32 ? ~0u : (1u << n) - 1; }

// Distance from state s to the nearest state of a set (0 when the set holds
// s; an empty set is taken as missing).
inline int state_distance(int s, uint32_t set) {
  if (!set || (set >> s & 1)) return 0;
  int d = INT_MAX;
  const uint32_t below = set & ((1u << s) - 1);
  const uint32_t above = s < 31 ? set >> (s + 1) : 0;
  if (below) d = s - highest(below);
  if (above) d = std::min(d, lowest(above) + 1);
  return d;
}

// Continuous cells: an interval in thousandths, lower end in the low 16 bits.
inline long long low_end(uint32_t cell) { return cell & 0xFFFF; }
inline long long high_end(uint32_t cell) { return cell >> 16; }
inline uint32_t interval(long long lo, long long hi) {
  return static_cast<uint32_t>(lo) | static_cast<uint32_t>(hi) << 16;
}
// Distance from x to an interval (0 inside).
inline long long interval_distance(long long x, uint32_t cell) {
  if (x < low_end(cell)) return low_end(cell) - x;
  if (x > high_end(cell)) return x - high_end(cell);
  return 0;
}

}  // namespace charpass

// The up pass over cells of type Cell (char_uppass.cpp), for set_chardownup.
template <class Cell>
void charuppass_cells(const int* tree, int c);
