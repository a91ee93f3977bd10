// The settings of the character settings dialog, the rules that enable its
// buttons and choose the preselection of characters, and the commands it
// composes (ccode, cstree, smat). No GTK here.
#pragma once

#include <string>
#include <vector>

// The working settings: every field starts at 0 (unchanged) at each opening.
struct CharSettingsChoice {
  int additivity = 0;       // 1 additive, 2 non-additive
  int activity = 0;         // 1 active, 2 inactive
  int root = 0;             // 1 ancestral (root states forced), 2 outgroup
  int kind = 0;             // 1 standard, 2 step-matrix, 3 character-state tree
  int costs = 0;            // apply the step matrix named in step_matrix
  int weight = 0;           // set the weight to weight_value
  int weight_value = 1;     //
  int steps = 0;            // set the internal steps to steps_value
  int steps_value = 1;      //
  int chosen = 0;           // characters chosen
  std::string cstree;       // the character-state tree typed
  std::string step_matrix;  // the combo's text
};

// A click on one button of a pair of settings (additive and non-additive,
// and the like): the setting becomes mine, or unchanged when it was mine.
inline int pair_click(int setting, int mine) { return setting == mine ? 0 : mine; }
// OK and APPLY: some setting made and some character chosen.
bool char_settings_can_send(const CharSettingsChoice& c);

// The property by which the character selection is preset, when one
// setting alone is made (see char_preselection); none otherwise.
enum class CharProperty {
  none,
  additive,
  nonadditive,
  active,
  inactive,
  ancestral,
  outgroup_rooted,
  standard,
  stepmatrix
};
// The property to preset by: none when the weight or the steps are set, a
// block is active, no setting or several are made, or the kind is a
// character-state tree.
CharProperty char_preselection(const CharSettingsChoice& c, bool block_active);
// The caption of the chosen list for that property ("Characters selected" for none).
const char* char_selection_caption(CharProperty p);

// The commands of OK and APPLY, in the order they run (each with the
// window's character scope): none when no ccode setting is made.
std::vector<std::string> char_settings_commands(const CharSettingsChoice& c);
