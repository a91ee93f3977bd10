// The settings and command text of the count-specific-changes dialog. No
// GTK here: the texts are tested without a display.
#pragma once

#include <optional>
#include <string>

// Kept between openings, also after Cancel.
struct CountChangesSettings {
  int all_trees = 1;  // 1 all trees in memory; 0 the trees marked in treescopelist
  int all_chars = 1;  // 1 all characters; 0 the characters marked in charscopelist
  int display = 0;    // 0 global values for each tree, 1 values for each character, 2 for each tree and character
};
extern CountChangesSettings count_changes;

// "Ok" may be pressed: both texts hold something that is not white space.
bool count_changes_ready(const std::string& from, const std::string& to);
// "change" over the trees and characters of the scope lists ("//"), the
// display kind after "change", and the two texts whole, as typed; none when
// either text is empty (the dialog then says that no "from" states are
// defined).
std::optional<std::string> count_changes_text(int display, const std::string& from, const std::string& to);
