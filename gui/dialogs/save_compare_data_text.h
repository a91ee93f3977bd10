// The save data dialog's choices and the command texts it runs while the
// output goes to the chosen file, with the report of what was saved; the
// rules of the compare data dialog's critical-difference criteria. No GTK
// here.
#pragma once

#include <string>

// What to save; every choice starts on and is remembered for the run.
struct SaveDataChoice {
  int data = 1;           // the matrix
  int all = 1;            // all characters and taxa (0: the active ones only)
  int char_settings = 1;  //
  int char_names = 1;     //
  int tax_settings = 1;   //
  int step_matrices = 1;  //
  int groups = 1;         // groups of characters and taxa
  int blocks = 1;         // block definitions
  int trees = 1;          //
  int constraints = 1;    // the constraint definition
};
// The first text: the matrix and the character settings. links_complexes:
// links are allowed and complexes exist; user_costs: user transformation
// costs are allowed. " " alone when there is nothing to write.
std::string save_data_first_text(const SaveDataChoice& c, bool links_complexes, bool user_costs);
// The second text: ancestral states, step matrices, groups, taxon settings, blocks.
std::string save_data_second_text(const SaveDataChoice& c);
// What the report after "Saved to file <name>: " lists.
std::string save_data_report(const SaveDataChoice& c);

// The criteria of critical differences in the comparison options: bit 0
// synapomorphies switched, bit 1 increasing score differences, bit 3 both
// ("and") rather than either ("or").
constexpr int CRITICAL_SYNAPOMORPHIES = 1, CRITICAL_SCORES = 2, CRITICAL_AND = 8;
// A criterion ticked or unticked.
inline int toggle_criterion(int mode, int bit) { return mode ^ bit; }
// The "and"/"or" choice is offered while both criteria are on.
inline bool and_or_offered(int mode) { return (mode & 3) == 3; }
// The answers of the seven rows of decisions: Yes 'y', No 'n', Query '?',
// Both 'b' (the row of the most recent entry only); the radio ids are the
// row times ten plus the answer's column.
char decision_of_column(int column);
int column_of_decision(char answer);
