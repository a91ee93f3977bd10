// The inner loops of the engine over whole rows of bit-packed cells, in
// three forms (plain 64-bit words, AVX2, AVX-512) chosen when the program
// starts (private to the search folder). Every form gives the same results:
// the counts are those of the field rules, and a bound is tested after
// every block of words, which gives the same answer as testing it after
// every word because the counts never fall.
#pragma once

#include <cstdint>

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
};

// The kernels of the width in force (engine_vector_width).
extern EngineKernels engine_kernels;
// The kernels of each width (null entries where the processor lacks it).
const EngineKernels* kernels_of_width(int width);
// The plain form compiled without the popcnt instruction (width 0 is this
// form only where the processor lacks popcnt).
const EngineKernels* plain_kernels_without_popcnt();
