/*
 * Turns the dialog's endings mask and the block marks into command texts. The endings list is
 * built first and then placed in the group and label commands, which add the tree number.
 */
#include "gui/dialogs/taxonomy_groups_text.h"

#include <cctype>

#include "core/core.h"

// The fixed endings come out in the table's order, not bit order: mask 5 (idae and morpha) gives
// "=morpha_ =idae_ ".
std::string taxonomy_endings_list(int mask, const std::string& other) {
  static const struct {
    int bit;
    const char* text;
  } order[] = {
      {ENDING_MORPHA, "=morpha_ "}, {ENDING_FORMIA, "=formia_ "}, {ENDING_OIDEA, "=oidea_ "},
      {ENDING_IDAE, "=idae_ "},     {ENDING_INAE, "=inae_ "},     {ENDING_ALES, "=ales_ "},
      {ENDING_ACEAE, "=aceae_ "},   {ENDING_IDEAE, "=ideae_ "},
  };
  std::string text;
  for (const auto& e : order)
    if (mask & e.bit) text += e.text;
  if (mask & ENDING_OTHER) {
    std::string words;
    bool gap = false;
    for (const char ch : other) {
      if (std::isspace(static_cast<unsigned char>(ch))) {
        // A gap is noted only after a word has begun and written only when another follows, so
        // outer white space adds nothing: " foo  bar " gives " =foo =bar".
        gap = !words.empty();
        continue;
      }
      if (gap) words += " =";
      gap = false;
      words += ch;
    }
    if (!words.empty()) text += " =" + words;
  }
  return text;
}

bool has_words(const std::string& text) {
  for (const char ch : text)
    if (!std::isspace(static_cast<unsigned char>(ch))) return true;
  return false;
}

std::string taxonomy_groups_command(int colour, int tree, const std::string& endings) {
  return fmt(colour ? "taxon : %i " : "taxon < %i", tree) + endings + " ;";
}

std::string taxonomy_labels_command(int tree, const std::string& endings) {
  return fmt("ttag=; taxon*%i ", tree) + endings + " ; ttag:; ";
}

std::string active_blocks_command(std::vector<int> marks, int shared, bool* error) {
  *error = false;
  bool any = false;
  for (const int m : marks) any = any || m;
  if (!any) {
    *error = true;
    return "";
  }
  // Item 0 overrides the single marks. Marks {1, 0, 0} with shared set give "block = &1 2 ;". The
  // marks are a copy, so the caller's list is unchanged.
  if (marks[0]) {
    if (!shared) return "";
    for (size_t k = 1; k < marks.size(); ++k) marks[k] = 1;
  }
  std::string text = "block = ";
  if (shared) text += "&";
  for (size_t k = 1; k < marks.size(); ++k)
    if (marks[k] == 1) text += fmt("%i ", static_cast<int>(k));
  return text + ";";
}
