/*
 * Builds the texts of the character names dialog and keeps the new matrix sizes consistent.
 * charname_command passes the name and the states through ridofblanks before joining them, as a
 * blank or ";" inside a name would break up the command.
 */
#include "gui/dialogs/names_and_matrix_text.h"

#include <cctype>

#include "core/core.h"

const char* const NON_DISCRETE_STATES_TEXT =
    "\n\n    (cannot name\n     states for\n     non-discrete\n     characters)";

void ridofblanks(std::string& text, int name_mode) {
  const auto white = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
  size_t end = text.size();
  while (end > 0 && white(text[end - 1])) --end;
  if (end > 0) text.resize(end);
  for (char& ch : text)
    if (ch == ';' || (white(ch) && (name_mode || (ch != '\n' && ch != '\r')))) ch = '_';
}

std::string default_charname(int character) { return fmt("Char_%i_", character); }

std::string state_names_text(const std::vector<const char*>& names) {
  std::string text;
  for (size_t s = 0; s < names.size() && s < 32 && names[s]; ++s) {
    // Tests the index, not the text, so an empty first name still gets its own line and later
    // names stay level with their states.
    if (s) text += '\n';
    text += names[s];
  }
  return text;
}

std::string charname_command(int character, bool names_defined, std::string name, bool discrete, std::string states) {
  ridofblanks(name, 1);
  std::string text = fmt(names_defined ? "cname +%i " : "cname {%i ", character) + name + " ";
  if (!discrete) return text + ";";
  ridofblanks(states, 0);
  return text + states + ";";
}

void new_matrix_counts_changed(NewMatrixChoice& c) {
  // The cut comes first: with 0 characters the continuous count drops to 0 and the cell size stays
  // as chosen.
  if (c.characters < c.continuous) c.continuous = c.characters;
  if (c.continuous) c.cell_bytes = 4;
}

void new_matrix_cells_chosen(NewMatrixChoice& c, int cell_bytes) {
  c.cell_bytes = cell_bytes;
  if (cell_bytes != 4) c.continuous = 0;
}
