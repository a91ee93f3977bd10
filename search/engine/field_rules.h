// The field-width rules of the bit-packed cells, in one place for the
// whole-tree passes, the move checkers and the incremental updates of the
// working tree (private to the search folder).
//
// A node row holds 2-bit fields (16 a 32-bit word), then 4-bit fields (8 a
// word), then 8-bit fields (4 a word); bit s of a field stands for state s,
// the first field of a word lies in its lowest bits. Every rule below works
// on a word of 32 or 64 bits (two neighbouring 32-bit words of one group read
// together: the first word in the low half), field by field without a loop.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "optim/optim.h"

namespace field_rules {

// Bit pattern b repeated over a word of type T.
template <class T>
constexpr T rep(uint32_t b) {
  return static_cast<T>(static_cast<uint64_t>(b) | static_cast<uint64_t>(b) << 32);
}

// Empty-field flags of a word x: one bit per field whose bits are all 0 (the
// lowest bit of a 2-bit field, the highest bit of a 4- or 8-bit field).
template <int W, class T>
inline T empty_flags(T x) {
  if constexpr (W == 2) {
    return static_cast<T>(~(x | x >> 1) & rep<T>(0x55555555u));
  } else if constexpr (W == 4) {
    return static_cast<T>(~(x | ((x & rep<T>(0x77777777u)) + rep<T>(0x77777777u))) & rep<T>(0x88888888u));
  } else {
    return static_cast<T>(~(x | ((x & rep<T>(0x7F7F7F7Fu)) + rep<T>(0x7F7F7F7Fu))) & rep<T>(0x80808080u));
  }
}

// Non-empty-field flags of a word x (the same bit per field as empty_flags).
template <int W, class T>
inline T filled_flags(T x) {
  if constexpr (W == 2) {
    return static_cast<T>((x | x >> 1) & rep<T>(0x55555555u));
  } else if constexpr (W == 4) {
    return static_cast<T>((x | ((x & rep<T>(0x77777777u)) + rep<T>(0x77777777u))) & rep<T>(0x88888888u));
  } else {
    return static_cast<T>((x | ((x & rep<T>(0x7F7F7F7Fu)) + rep<T>(0x7F7F7F7Fu))) & rep<T>(0x80808080u));
  }
}

// Every bit of the fields whose flag is set.
template <int W, class T>
inline T field_mask(T flags) {
  if constexpr (W == 2) {
    return static_cast<T>(flags | flags << 1);
  } else {
    return static_cast<T>(flags | (flags - (flags >> (W - 1))));
  }
}

// The fields flagged (popcount: the same counts as the 16-bit table).
template <class T>
inline int count(T flags) {
  return std::popcount(flags);
}

// The field of the flag at bit b (flags from the lowest bit up).
template <int W>
inline int field_of_bit(int b) {
  return b / W;
}

// Fitch down pass of one word from the children's down-pass words l and r:
// the node's down-pass word d, its children's union u (a 4- or 8-bit field
// whose children are disjoint takes all its bits) and the empty-field flags.
template <int W, class T>
inline T down_word(T l, T r, T& d, T& u) {
  const T x = l & r;
  const T e = empty_flags<W>(x);
  const T m = field_mask<W>(e);
  if constexpr (W == 2) {
    d = x | m;
    u = l | r;
  } else {
    d = x | ((l | r) & m);
    u = l | r | m;
  }
  return e;
}

// Up pass of one word of an internal node: its final word from the parent's
// final word p and its own down-pass and union words; b gets the branch word.
template <int W, class T>
inline T up_word_internal(T p, T d, T u, T& b) {
  const T m = field_mask<W>(filled_flags<W>(static_cast<T>(p & ~d)));
  const T f = p ^ ((p ^ (d | (u & p))) & m);
  b = f | p;
  return f;
}

// Branch word of a terminal with down-pass word d under the parent's final word p.
template <int W, class T>
inline T up_word_terminal(T p, T d) {
  const T m = field_mask<W>(filled_flags<W>(static_cast<T>(p & ~d)));
  return p | (d & m);
}

// Loads and stores of two neighbouring 32-bit words as one 64-bit word.
inline uint64_t load2(const uint32_t* w) {
  uint64_t v;
  std::memcpy(&v, w, sizeof v);
  return v;
}
inline void store2(uint32_t* w, uint64_t v) { std::memcpy(w, &v, sizeof v); }

// Bits per field of the groups, and the fields of a 32-bit word.
constexpr int width_of_group[3] = {2, 4, 8};
constexpr int fields_of_group[3] = {16, 8, 4};

// The word range of group g (0: 2-bit, 1: 4-bit, 2: 8-bit) in a node row,
// from the cumulative ends nc2, nc4, nc8 of the packing.
inline int group_start(int g) { return g == 0 ? 0 : g == 1 ? nc2 : nc4; }
inline int group_end(int g) { return g == 0 ? nc2 : g == 1 ? nc4 : nc8; }
// The first character record of group g (records in field order).
inline int group_first_record(int g) { return g == 0 ? 0 : g == 1 ? 16 * nc2 : 16 * nc2 + 8 * (nc4 - nc2); }
// The record of field j of word w of group g.
inline int record_of(int g, int w, int j) {
  return group_first_record(g) + (w - group_start(g)) * fields_of_group[g] + j;
}

// Calls f.template operator()<W>(start, end, first_record) for each group
// with words, in the order 2-bit, 4-bit, 8-bit.
template <class F>
inline void for_each_group(F&& f) {
  if (nc2 > 0) f.template operator()<2>(0, nc2, 0);
  if (nc4 > nc2) f.template operator()<4>(nc2, nc4, 16 * nc2);
  if (nc8 > nc4) f.template operator()<8>(nc4, nc8, 16 * nc2 + 8 * (nc4 - nc2));
}

}  // namespace field_rules
