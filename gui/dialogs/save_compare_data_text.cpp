/*
 * Turns the choices of the save dialog into command texts and a report, and maps decision answers
 * to radio columns and back. The two command texts and the report are built separately from the
 * same choice record, so a new choice has to be handled in each of them. Nothing here keeps state
 * between calls.
 */
#include "gui/dialogs/save_compare_data_text.h"

std::string save_data_first_text(const SaveDataChoice& c, bool links_complexes, bool user_costs) {
  std::string tail;
  if (links_complexes) tail += "vlink**;";
  if (user_costs) tail += "cost >>;";
  if (c.data) {
    std::string text = " ";
    if (c.char_settings) text += "cost[;";
    text += "xread ";
    text += c.all ? "*" : "-";
    // The tail goes out only with the character settings. With data, all and char_settings on and
    // links_complexes alone, the result is " cost[;xread **;; quote ., ;vlink**;".
    text += c.char_settings ? "*;; quote ., ;" + tail : "; quote ., ;";
    return text;
  }
  return c.char_settings ? " cost[;cc ; cost * ; " + tail : " ";
}

std::string save_data_second_text(const SaveDataChoice& c) {
  std::string text = " ";
  if (c.char_settings) text += c.all ? "ancs;" : "ancs -; ";
  if (c.step_matrices) text += "smatrix * ; ";
  if (c.all) {
    if (c.groups) text += "xgroup * ; agroup * ; ";
    if (c.tax_settings) text += "taxco ; ";
    if (c.blocks) text += "blocks *; ";
  } else if (c.groups) {
    text += "xgroup ! ; agroup ! ; ";
  }
  return text;
}

std::string save_data_report(const SaveDataChoice& c) {
  std::string list;
  if (c.data) {
    list = "data";
    if (c.blocks) list += ", block definitions";
    if (c.step_matrices) list += ", step matrices";
  } else if (c.blocks) {
    list = "block definitions";
    if (c.step_matrices) list += ", step matrices";
  } else if (c.step_matrices) {
    list = "step matrices";
  }
  std::string groups;
  if (c.groups) {
    if (c.all)
      groups = "groups";
    else if (c.tax_settings && c.char_settings)
      groups = "taxon groups, character groups";
    else if (c.char_settings)
      groups = "character groups";
    else if (c.tax_settings)
      groups = "taxon groups";
  }
  // The separator depends on whether something is listed already, so groups alone give no leading
  // comma.
  if (!groups.empty()) list += list.empty() ? groups : ", " + groups;
  if (c.trees) list += list.empty() ? "trees" : ", and trees";
  return list;
}

char decision_of_column(int column) {
  static const char answers[] = {'y', 'n', '?', 'b'};
  // A column outside 0 to 3 falls back on 'y', just as column_of_decision sends an unknown letter
  // to column 0.
  return column >= 0 && column < 4 ? answers[column] : 'y';
}

int column_of_decision(char answer) {
  switch (answer) {
    case 'n':
      return 1;
    case '?':
      return 2;
    case 'b':
      return 3;
    default:
      return 0;
  }
}
