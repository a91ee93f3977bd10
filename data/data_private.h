// What only the data layer uses across its own files. Private to the data
// layer; the face of the layer is data/data.h.
#pragma once

#include <cstdint>

#include "core/core.h"

// Lends, for its life, the scratch that the minima of set_charcodes and
// set_one_charcode read: san_state_coex and, with exact minima, dapost and a
// bush of the counted taxa laid in the working-tree arrays (every counted
// taxon, in ascending order, a child of the root nt). derived_values.cpp
class MinimaScratch {
 public:
  MinimaScratch();

 private:
  ArenaMark scratch_;
  Keep<int32_t*> coex_;
  Keep<int32_t*> post_;
};
