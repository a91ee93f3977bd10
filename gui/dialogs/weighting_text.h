// The settings of the implied weighting and extended implied weighting
// dialogs and the commands they compose (piwe, xpiwe). No GTK here: the
// texts and the rules of the block kinds are tested without a display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the implied weighting dialog holds when OK is pressed.
struct ImpliedWeightingChoice {
  int weighting = 0;      // weighting on (implied weights or auto-weighted)
  int autoweighted = 0;   // weighting state transformations (auto-weighted optimisation)
  int user_function = 0;  // a user-defined function, read from file_name
  int k_from_ratio = 0;   // K chosen so that the weights stand in the given ratio
  std::string file_name;  // the weights file, ready for a command
  double k = 3;           // the concavity K
  double ratio = 10;      // the weight ratio
};
// The commands of the implied weighting dialog's OK.
std::string implied_weighting_command(const ImpliedWeightingChoice& c);

// The kinds of per-block weighting of the extended implied weighting dialog,
// in the order of their controls (116 to 120); each is one bit of a block's
// kind byte.
enum XWeightKind { XW_CONSTANT, XW_AVERAGE, XW_123, XW_12_3, XW_INDIVIDUAL, XW_KINDS };
constexpr int XW_FIRST_CONTROL = 116;
// The kind bit of a block-kind byte for a kind control (116 to 120).
constexpr uint8_t xweight_kind_bit(int control) { return static_cast<uint8_t>(1u << (control - XW_FIRST_CONTROL)); }
// Captions of the block selection of one kind (chosen, not chosen).
const char* xweight_chosen_caption(int control);
const char* xweight_other_caption(int control);

// What the extended implied weighting dialog holds.
struct XWeightsChoice {
  int missing = 0;              // missing entries downweighted faster
  int percent = 50;             // missing entries taken as this percentage of the homoplasy
  double strength = 5;          // limit of the weighting strength
  int constant_steps = 3;       // the constant weight: that of a character with these steps of homoplasy
  int kind_on[XW_KINDS] = {};   // the kinds in force
  std::vector<uint8_t> blocks;  // per block 0..nblocks its kind bit (0: none)
  int kinds_in_use() const;     // how many kinds are in force
};
// A block selection of one kind made: the chosen blocks take that kind
// (leaving any other), blocks of that kind not chosen lose it; block 0 never
// takes a kind.
void apply_block_selection(std::vector<uint8_t>& blocks, int control, const std::vector<uint8_t>& chosen);
// The kinds in force after a selection: a kind is on exactly when some block carries it.
void recompute_kinds(XWeightsChoice& c);
// The commands of the extended weighting dialog's OK, in the order they
// run: start, then per_block (run silently; empty when none), then end.
// With neither the missing-entry weighting nor a kind, only start
// ("xpiwe-; ") is given.
struct XWeightsCommands {
  std::string start, per_block, end;
};
XWeightsCommands xweights_commands(const XWeightsChoice& c);
