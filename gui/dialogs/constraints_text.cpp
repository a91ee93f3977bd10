/*
 * Decides from the settings of the two sides whether both can be built, and writes the force
 * command for them; nothing is stored here.
 */
#include "gui/dialogs/constraints_text.h"

#include "core/core.h"

bool constraints_need_room(const ConstraintSettings& s, int trees_in_mem, int maxtrees) {
  return s.positive_on && s.negative_on && s.positive_tree == s.negative_tree && trees_in_mem >= maxtrees;
}

bool constraints_ok_allowed(const ConstraintSettings& s, int trees_in_mem, int maxtrees) {
  return (s.positive_on || s.negative_on) && !constraints_need_room(s, trees_in_mem, maxtrees);
}

std::string constraints_command(const ConstraintSettings& s, int negative_tree) {
  // With both sides on, no floaters, positive tree 2 and negative_tree 3, the result is "force =
  // &2 : &3  ; ".
  std::string text = "force ";
  if (s.positive_on) text += fmt(s.floaters ? "/ &%i > " : "= &%i ", s.positive_tree);
  if (s.negative_on) text += fmt(s.floaters ? ": &%i < " : ": &%i ", negative_tree);
  text += " ; ";
  return text;
}
