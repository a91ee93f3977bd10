// What the taxon editor does to the working copy, without GTK: the states it
// offers for a character, the side ("with state(s)" or "without") on which
// each state stands for the taxon or the group shown, the common value of a
// group, and the moves of states between the two sides.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gui/editors/working_copy_model.h"

// The states offered for character c: with named states (character names
// loaded), those up to the first one without a name; otherwise those below
// the character's number of states, or all ten when it has none; never more
// than a cell of the matrix can hold.
int offered_states(int c);
// The label of state s of character c: its name, or its number.
std::string state_label(int c, int s);
// The common cell of the group's taxa (those marked in MarkedNod) for
// character c; 0 when they differ or the group is empty.
uint16_t group_common_value(int c);
// State s of character c stands in "with state(s)": for the taxon edtaxis,
// its cell has the state and is not missing; in group mode, the group's
// value is not 0 and has it.
bool state_is_with(int c, int s);
// Moves the states flagged in moved out of "with" (into_with false) or into
// it, for the taxon edtaxis or, in group mode, for every taxon of the group:
// the group's value changes, is marked written and goes into every group
// taxon's cell (also when no state moved: the group then takes the value
// shown). A taxon left with no state becomes missing; a missing taxon given a
// state has exactly that state.
void move_states(int c, const std::array<bool, EDIT_STATES>& moved, bool into_with);
