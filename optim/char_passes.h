// The per-character down and up passes and the fits of characters: what the
// optimisation folder shares of them (char_downpass.cpp, char_uppass.cpp,
// light_packing.cpp, soft_polytomies.cpp), and the helpers the passes share.
// The passes are written once over the cell type of the matrix (uint8_t,
// uint16_t or uint32_t for celldim 1, 2 or 4).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "trees/trees.h"

// Down pass of character c over a parent-array tree whose node lists
// mkoptlist has just built: writes the down-pass sets of the internal nodes
// into column c of the matrix (and the cost rows of a step-matrix
// character), the character's steps and fit (continuous: its length), and
// returns its share of the tree score.
extern double (*chardownpass)(const int* tree, int c);
// Up pass of character c after its down pass on the same tree: replaces the
// down-pass set of every internal node but the root by its final set (the
// states of the node in some most-parsimonious reconstruction). The cost
// rows of step-matrix characters are only read: they keep the down-pass costs.
// While the branch-length report wants them, the bounds of the branches of
// continuous characters are written too.
extern void (*charuppass)(const int* tree, int c);
// The down-pass sets that chardownpass writes for a constant, two-state or
// non-additive character, without touching its record; returns its steps
// (other kinds: -1, nothing written).
extern int (*chardownsets)(const int* tree, int c);
// While a whole-tree pass holds the node lists of its tree, the number of
// entries mkoptlist wrote into nodlist, so that the per-character passes do
// not count them again for every character (-1: they count them).
extern int charpass_listed;
// Under implied weighting with a user weighting function, stops when an
// active character is continuous, a landmark configuration or a step-matrix
// character that is no character-state tree.
void check_validity_of_weighting_func();
// Self-weighted down pass of one character: its weighted fit on tree
// (self_weighting.cpp).
double unichar_uniselfo(const int* tree, int c);

namespace charpass {

// The matrix rows seen with cells of type Cell, and the outgroup's row.
template <class Cell>
Cell** rows();
template <>
inline uint8_t** rows<uint8_t>() {
  return matrix1;
}
template <>
inline uint16_t** rows<uint16_t>() {
  return matrix;
}
template <>
inline uint32_t** rows<uint32_t>() {
  return matrix4;
}
template <class Cell>
Cell* outgroup_row();
template <>
inline uint8_t* outgroup_row<uint8_t>() {
  return ancstates1;
}
template <>
inline uint16_t* outgroup_row<uint16_t>() {
  return ancstates;
}
template <>
inline uint32_t* outgroup_row<uint32_t>() {
  return ancstates4;
}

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
  if (charpass_listed >= 0) return charpass_listed;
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
