// The controls of a script-defined dialog without GTK: which controls are
// active while the checks and choices they depend on change, and how a
// group's selection passes on when its selected choice goes inactive.
#pragma once

#include <vector>

#include "macro/macro.h"

// A choice is the selected one of its group (its number's last digit is
// the group's value, kept in the group's first choice).
bool choice_selected(const std::vector<DialogControl>& butt, int i);
// The index of the choice of group head whose number ends in n (-1: none).
int group_choice(const std::vector<DialogControl>& butt, int head, int n);

// What a pass over the controls changed.
struct ControlActivity {
  std::vector<int> sensitive;  // per control: 1 sensitive, 0 insensitive, -1 left as it is
  std::vector<int> selected;   // the choices that became selected
};

// Works out the active flag of every control of a level; clades_usable is
// false while no taxonomy is in use or no data are read.
ControlActivity set_active_ctrls(std::vector<DialogControl>& butt, bool clades_usable);
