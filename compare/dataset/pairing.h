// The steps of character and state pairing, the settings comparison and the
// recoding of cells, as the files of those steps (and their tests) share
// them. The entry points that the command calls are in dataset.h.
#pragma once

#include <string>

#include "compare/dataset/dataset.h"

// ---------------------------------------------------------------------------
// Shared by the pairing files
// ---------------------------------------------------------------------------

// The first 45 characters of a name (none: an empty text), as the column
// lines of the reports show names.
std::string cut45(const char* name);
// The name of state k of column c; null when unnamed or beyond the table.
const char* state_name(int c, int k);
// Column c is a landmark configuration.
bool is_landmark_column(int c);
// Column c is discrete (neither continuous nor a landmark configuration).
bool is_discrete_column(int c);
// The number of the column within its own dataset.
int own_number(int c);

// ---------------------------------------------------------------------------
// Character matching (character_matching.cpp)
// ---------------------------------------------------------------------------

// Passes 1 (identical characters) and 2 (similar characters) over the pairs
// already in chartochar (forced pairs; an entry holding its own index is
// forced to stay unpaired), then such entries set back to -1.
void match_characters_by_name();
// Columns a (first dataset) and b (second) are the same character by the
// exact rules: names, and shape or states.
int truly_identical(int a, int b);
// Columns a and b are taken as the same character by name similarity and
// states, possibly after a question; prints the result line when it asks.
int charisident(const char* name1, int a, const char* name2, int b);
// Prints one result line of the character report: the two names cut to 45
// characters, "=" or "!" as mark, "*" after a question about states.
void talk(const char* name1, const char* name2, int mark, bool flag);
// Appends the state list of one character (its state-name table, or none)
// to a question.
void ouast(std::string& text, char* const* names, int count);
// Lists the unpaired characters and their best matches; fills the character
// lists of ":X".
void report_unmatched_characters();

// ---------------------------------------------------------------------------
// State matching (state_matching.cpp)
// ---------------------------------------------------------------------------

// States i of column a and j of column b are the same (similar names, or
// the user's answer).
int state_match_query(int a, int b, int i, int j);
// Lists the named states of a and b left unpaired by the last nitstatcorresp.
void report_unmatched_states(int a, int b);
// Stores the state translation of a (paired by the last nitstatcorresp)
// unless its states correspond by number.
void store_imperfect_matches(int a);

// ---------------------------------------------------------------------------
// Settings comparison (settings_comparison.cpp)
// ---------------------------------------------------------------------------

// A question about the settings of the pair whose question prefix is text:
// 1 keep the first dataset's setting, 0 take the second's. second may be
// null (no second value).
int settings_query(const char* what, const char* first, const char* second, const std::string& text);
int stateseq_query(const char* what, const char* first, const char* second, const std::string& text);
// 1 when the translation of a keeps the distances between states, else 2.
int check_add_dists(int a);
// Reorders the translation of a: states only in the second dataset, when its
// sequence is the first's shifted, are put before the first's.
void easy_add_reordering(int a);
// Reorders the translation of a by the states of the second dataset; states
// only in the first lose their combined state.
void hard_add_reordering(int a);
// The number of entries of a translation list.
int translation_size(const StateTranslation& list);

// ---------------------------------------------------------------------------
// State recoding (state_recoding.cpp)
// ---------------------------------------------------------------------------

// Recodes the cells of column a and of its partner into combined states.
void compatibilize_disc_states(int a);
// Marks column a (typeofdiff 0x40) when a and its partner differ in some
// cell of a taxon present in both datasets.
void mark_chars_with_cell_diffs(int a);
