// What only the files of links/ share.
#pragma once

#include <algorithm>
#include <cstdint>

#include "data/data.h"
#include "links/links.h"

// Data types of characters that take no part in links.
inline constexpr uint8_t continuous_type = 8, landmark_type = 16;
// Continuous and landmark characters take no part in links.
inline bool is_discrete(int c) {
  return !charcodes[c].continuous && charcodes[c].datatype != continuous_type && charcodes[c].datatype != landmark_type;
}
// The states character c has (the highest observed state + 1).
inline int states_of(int c) { return charcodes[c].numstates; }
// The mask of all states of character c (states 0 to 31).
inline uint32_t all_states_of(int c) {
  const int n = states_of(c);
  return n >= 32 ? 0xffffffffu : n <= 0 ? 0u : (1u << n) - 1;
}
// The characters that have link slots (those of the data set the slots
// were laid out for, while it is in force).
inline int linked_characters() { return link_data.LinkList ? std::min(nc, link_data.slots) : 0; }
// The optimisation and search memory go: the next scoring groups and recodes again.
void release_link_buffers();
