// The taxonomic groups dialog and the active blocks choice without GTK:
// the endings of the group names chosen, and the commands composed.
#pragma once

#include <string>
#include <vector>

// Bits of the endings mask, one per check button of the dialog.
enum : int {
  ENDING_IDAE = 1 << 0,
  ENDING_INAE = 1 << 1,
  ENDING_MORPHA = 1 << 2,
  ENDING_FORMIA = 1 << 3,
  ENDING_ALES = 1 << 4,
  ENDING_ACEAE = 1 << 5,
  ENDING_IDEAE = 1 << 6,
  ENDING_OIDEA = 1 << 7,
  ENDING_OTHER = 1 << 8,  // endings typed in the text box
};

// The endings as the taxonomy command takes them; the typed ones (bit 8)
// with every run of white space between words as " =". Empty when there
// is none.
std::string taxonomy_endings_list(int mask, const std::string& other);
// The text holds something else than white space.
bool has_words(const std::string& text);
// The command that colours (colour 1) or shrinks (colour 0) the groups of
// the endings on a tree.
std::string taxonomy_groups_command(int colour, int tree, const std::string& endings);
// The command that labels the groups on a tree.
std::string taxonomy_labels_command(int tree, const std::string& endings);

// The active blocks chosen: marks of items 0 (all characters) to nblocks.
// Sets *error when no item is marked; empty text when nothing is to be sent
// (item 0 alone, without "shared taxa only").
std::string active_blocks_command(std::vector<int> marks, int shared, bool* error);
