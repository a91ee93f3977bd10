// The character names dialog's cleaning of names and its cname command, and
// the rules of the new matrix dialog's sizes. No GTK here.
#pragma once

#include <string>
#include <vector>

// Cleans a name (name_mode 1) or a list of state names, one per line
// (name_mode 0): trailing white space goes (unless the text is all white
// space), then every white space (but newlines and carriage returns in a
// list of states) and every ";" becomes "_".
void ridofblanks(std::string& text, int name_mode);
// The name a character without one is offered under.
std::string default_charname(int character);
// The text of the state view: the state names of states 0, 1, ... up to
// the first unnamed one (null ends the list), at most 32, one per line.
std::string state_names_text(const std::vector<const char*>& names);
// The text the state view shows for continuous and landmark characters.
extern const char* const NON_DISCRETE_STATES_TEXT;
// The cname command of one character: names_defined chooses "+" (names
// exist) or "{" (the first names); a non-discrete character takes no state
// names. Name and states are cleaned here.
std::string charname_command(int character, bool names_defined, std::string name, bool discrete, std::string states);
// The character after current, back to 0 after the last of count.
inline int next_character(int current, int count) { return count > 0 && current + 1 < count ? current + 1 : 0; }

// The new matrix dialog's sizes (remembered for the run but for the
// continuous count, and the cell size taken from the data at each opening).
struct NewMatrixChoice {
  int characters = 100;
  int taxa = 50;
  int continuous = 0;
  int cell_bytes = 1;  // 1, 2 or 4 (8, 16 or 32 states)
};
// The characters or the continuous count changed: the continuous count is
// at most the characters; continuous characters need 32 states.
void new_matrix_counts_changed(NewMatrixChoice& c);
// "8 states" (1) or "16 states" (2) chosen: continuous characters go;
// "32 states" (4) keeps them.
void new_matrix_cells_chosen(NewMatrixChoice& c, int cell_bytes);
// The cell size and the states of the new matrix.
inline int new_matrix_cell_bytes(const NewMatrixChoice& c) { return c.continuous ? 4 : c.cell_bytes; }
