// Step matrices, Sankoff minima and character-state trees, and the state
// codes of characters recoded into binary variables: what the optimisation
// folder shares of them beyond its face (step_matrices.cpp,
// sankoff_minima.cpp, recoding.cpp).
#pragma once

#include <cstdint>

struct CharCode;

// Costs written in the native syntax (0) or in VUK syntax (1).
extern int vukcostmode;
// Tables recognised as character-state trees are recoded (cstree + / -).
extern int replace_cstrees;
// Fill polymorphic Sankoff cells with the states on cheapest paths (fillsank).
extern char complete_san_polycells;

// State codes of one character, per state.
extern int con_cha[32];
// Fills con_cha for a character with the observed states given and returns
// the number of fields it needs.
int fill_con_cha(uint32_t states, int character, int fields);
// Gives each state of a character-state tree, in con_cha, the set of edges on
// its path from the lowest observed state.
void recode_cstree(CharCode* rec);

// Options of smatrix that change the step matrices (user_minima.cpp,
// inapplicable_recoding.cpp).
void ban_unobserved_states();  // smatrix <: changes to and from unobserved states forbidden
void auto_inappsank();         // smatrix &: inapplicables recoded as Sankoff characters
void undo_auto_inappsank();    // smatrix |: that recoding undone
