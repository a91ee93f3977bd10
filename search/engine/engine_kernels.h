// The inner loops of the engine over whole rows of bit-packed cells, in
// three forms (plain 64-bit words, AVX2, AVX-512) chosen when the program
// starts (private to the search folder). Every form gives the same results:
// the counts are those of the field rules, and a bound is tested after
// every block of words, which gives the same answer as testing it after
// every word because the counts never fall.
#pragma once

#include <cstdint>

// The union row of a node cluster that branch words are ORed into: `added`
// is set, and *lo and *hi widened to the first and last word, where a word
// gains a bit.
struct UnionWidening {
  uint32_t* row;
  int32_t *lo, *hi;
  bool added = false;
};

struct EngineKernels {
  // Adds to *steps the empty fields of the intersections of rows a and b
  // over the bit-packed words; false as soon as *steps passes t (then *steps
  // is above t and means nothing more), true when the rows end within t.
  bool (*pair_steps)(const uint32_t* a, const uint32_t* b, long long t, long long* steps);
  // The same for m AND (x OR y).
  bool (*three_steps)(const uint32_t* m, const uint32_t* x, const uint32_t* y, long long t, long long* steps);
  // Fitch down pass of the bit-packed words of one node: its down-pass row
  // d and children's union u from the children's rows l and r; the steps.
  int (*down_rows)(const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u);
  // Up pass of an internal node: final row f and branch row b from the
  // parent's final row p and the node's rows d and u.
  void (*up_internal)(const uint32_t* p, const uint32_t* d, const uint32_t* u, uint32_t* f, uint32_t* b);
  // Branch row b of a terminal with row d under the parent's final row p.
  void (*up_terminal)(const uint32_t* p, const uint32_t* d, uint32_t* b);

  // The same three passes for the incremental updates, over the words of
  // the bit-packed cells whose bits are set in a word mask (bit w of
  // mask[w / 64] for word w); the other words are neither read into the
  // result nor written. `changed` (cleared first) gets the masked words
  // whose down-pass or union word, resp. final word, differs from what the
  // rows held before. The branch words written are also ORed into the
  // union row of `cluster` unless it is null.
  void (*down_rows_masked)(const uint32_t* l, const uint32_t* r, uint32_t* d, uint32_t* u, const uint64_t* mask,
                           uint64_t* changed);
  void (*up_internal_masked)(const uint32_t* p, const uint32_t* d, const uint32_t* u, uint32_t* f, uint32_t* b,
                             const uint64_t* mask, uint64_t* changed, UnionWidening* cluster);
  void (*up_terminal_masked)(const uint32_t* p, const uint32_t* d, uint32_t* b, const uint64_t* mask,
                             UnionWidening* cluster);
  // The words of branch row b named in the mask ORed into a cluster's
  // union row.
  void (*widen_union_masked)(UnionWidening* cluster, const uint32_t* b, const uint64_t* mask);
  // The three passes for rows that hold nothing yet (a copy not made):
  // every word of the rows written computed and written, the words outside
  // the mask giving what they held before, since their inputs are those of
  // the last pass. `changed` and the widening as in the masked forms, the
  // masked words compared with those of the rows before (dn and un, resp.
  // fo, which may be the rows written themselves).
  void (*down_rows_fresh)(const uint32_t* l, const uint32_t* r, const uint32_t* dn, const uint32_t* un, uint32_t* d,
                          uint32_t* u, const uint64_t* mask, uint64_t* changed);
  void (*up_internal_fresh)(const uint32_t* p, const uint32_t* d, const uint32_t* u, const uint32_t* fo, uint32_t* f,
                            uint32_t* b, const uint64_t* mask, uint64_t* changed, UnionWidening* cluster);
  void (*up_terminal_fresh)(const uint32_t* p, const uint32_t* d, uint32_t* b, const uint64_t* mask,
                            UnionWidening* cluster);
  // Row src copied into row dst over the bit-packed words; `changed`
  // (cleared first) gets the words where src differs from row `before`
  // (which may be dst itself).
  void (*copy_marking_changes)(const uint32_t* before, const uint32_t* src, uint32_t* dst, uint64_t* changed);
};

// The bits of words i .. i + n - 1 (n at most 32) of a word mask, word i in
// the lowest bit.
inline uint32_t mask_bits(const uint64_t* m, int i, int n) {
  const int q = i >> 6, s = i & 63;
  uint64_t v = m[q] >> s;
  if (s != 0 && s + n > 64) v |= m[q + 1] << (64 - s);
  return static_cast<uint32_t>(v & ((uint64_t{1} << n) - 1));
}
// Sets the bits of words i .. of a word mask from `bits` (at most 32 words).
// (No test of bits for zero: the kernels call this for every block, and
// whether a block changed is too irregular a branch to predict.)
inline void set_mask_bits(uint64_t* m, int i, uint32_t bits) {
  const int q = i >> 6, s = i & 63;
  m[q] |= static_cast<uint64_t>(bits) << s;
  if (s > 32) {
    const uint64_t over = static_cast<uint64_t>(bits) >> (64 - s);
    if (over) m[q + 1] |= over;
  }
}
// 64-bit words of a word mask over n words.
inline int mask_words(int n) { return (n + 63) >> 6; }

// The kernels of the width in force (engine_vector_width).
extern EngineKernels engine_kernels;
// The kernels of each width (null entries where the processor lacks it).
const EngineKernels* kernels_of_width(int width);
// The plain form compiled without the popcnt instruction (width 0 is this
// form only where the processor lacks popcnt).
const EngineKernels* plain_kernels_without_popcnt();
