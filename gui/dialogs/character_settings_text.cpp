/*
 * Turns the choices held in a CharSettingsChoice into button rules, a preselection property and
 * command texts. The functions keep no state and work only on what they are given. The dialog asks
 * char_settings_can_send after each change, char_preselection before the character list is shown,
 * and char_settings_commands when OK or APPLY is pressed. The typed tree and matrix name must be
 * stored in the choice before that last call.
 */
#include "gui/dialogs/character_settings_text.h"

#include <algorithm>
#include <cctype>

#include "core/core.h"

bool char_settings_can_send(const CharSettingsChoice& c) {
  const bool some = c.additivity || c.activity || c.root || c.kind || c.costs || c.weight || c.steps;
  return some && c.chosen > 0;
}

CharProperty char_preselection(const CharSettingsChoice& c, bool block_active) {
  if (c.steps || c.weight || block_active) return CharProperty::none;
  // Counts the settings made, not their values: additive with outgroup gives 2, hence no property,
  // since one list cannot be preset by two. Costs is not counted.
  const int set = (c.additivity != 0) + (c.activity != 0) + (c.root != 0) + (c.kind != 0);
  if (set != 1) return CharProperty::none;
  if (c.additivity) return c.additivity == 1 ? CharProperty::additive : CharProperty::nonadditive;
  if (c.activity) return c.activity == 1 ? CharProperty::active : CharProperty::inactive;
  if (c.root) return c.root == 1 ? CharProperty::ancestral : CharProperty::outgroup_rooted;
  if (c.kind == 1) return CharProperty::standard;
  if (c.kind == 2) return CharProperty::stepmatrix;
  // Only kind 3, the character-state tree, gets here; no property stands for it.
  return CharProperty::none;
}

const char* char_selection_caption(CharProperty p) {
  switch (p) {
    case CharProperty::additive:
      return "Additive characters";
    case CharProperty::nonadditive:
      return "Non-Additive characters";
    case CharProperty::active:
      return "Active characters";
    case CharProperty::inactive:
      return "Inactive characters";
    case CharProperty::ancestral:
      return "Ancestral characters";
    case CharProperty::outgroup_rooted:
      return "Outgroup characters";
    case CharProperty::standard:
      return "Standard characters";
    case CharProperty::stepmatrix:
      return "Step-matrix characters";
    case CharProperty::none:
      break;
  }
  return "Characters selected";
}

std::vector<std::string> char_settings_commands(const CharSettingsChoice& c) {
  std::vector<std::string> out;
  std::string text;
  if (c.additivity)
    text = c.additivity == 1 ? "ccode +" : "ccode -";
  else if (c.activity || c.steps || c.weight || c.kind)
    text = "ccode ";
  else
    return out;  // the root states alone send nothing
  // The marks are appended in a fixed order. Non-additive, active and weight 5 give "ccode -[/5 ;
  // ".
  if (c.activity) text += c.activity == 1 ? "[" : "]";
  if (c.weight) text += fmt("/%i ", c.weight_value);
  if (c.steps) text += fmt("=%i ", c.steps_value);
  if (c.kind == 1) text += ")";
  if (c.kind == 2 || c.kind == 3) text += "(";
  out.push_back(text + "; ");
  if (c.kind == 3) {
    // The tree is typed text: a ";" in it would end the command and run the
    // rest as commands of their own, so it stays inside as a blank.
    std::string tree = c.cstree;
    // For example, "(a b);quit" becomes "(a b) quit".
    std::replace(tree.begin(), tree.end(), ';', ' ');
    out.push_back(fmt("cstree  = \n%s\n;", tree));
  }
  if (c.kind == 2 && c.costs) {
    // The matrix is named by one word: the text up to its first blank or ";".
    const std::string& t = c.step_matrix;
    // Leading blanks are skipped first. For "  cost1 x" from is 2 and to is 7, which gives "smat
    // +cost1 ;". The casts matter because isspace is undefined for negative char values.
    size_t from = 0;
    while (from < t.size() && std::isspace(static_cast<unsigned char>(t[from]))) ++from;
    size_t to = from;
    while (to < t.size() && !std::isspace(static_cast<unsigned char>(t[to])) && t[to] != ';') ++to;
    // Empty or blank text leaves to equal to from, and no smat command is added.
    if (to > from) out.push_back(fmt("smat +%s ;", t.substr(from, to - from)));
  }
  return out;
}
