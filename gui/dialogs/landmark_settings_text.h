// The settings of the two landmark dialogs (scoring and searching of
// landmark characters) and the commands they compose. No GTK here: the texts
// are tested without a display.
#pragma once

#include <string>

// The landmark search settings as the swapping dialog edits them.
struct LandSwapModel {
  int errperc = 15;    // error margin of the first estimates, per cent
  int depth = 5;       // refine: branching up to this many nodes from the union
  int iters = 2;       // refine: Fermat passes
  int report = 0;      // the observed error is reported after swapping
  int limit = 0;       // reconnection limit of swapping (0: none)
  int threads = 1;     // worker threads
  bool refine = true;  // near-to-acceptable trees are refined (else dumped)
};

// Refine is on when depth, iterations and error are all non-zero; when it is
// off, a depth of 0 becomes 5 and iterations of 0 become 2.
void derive_land_refine(LandSwapModel& m);
// The threads offered at opening: the user's choice, or 3/4 of the processors.
int offered_land_threads(int user_threads, int nprocs);
// "bb: lim ...; lm err ...refi ...;lm err+/-;lm thre N;"
std::string landmark_swapping_text(const LandSwapModel& m);

// The general landmark settings.
struct LandGeneralModel {
  int termmode = 1;   // 0 terminal points not added, 1 added to the grid, 2 terminals only
  int nest = 1;       // nested grid calculations
  int winperc = 100;  // window of the nested grids, per cent of the cell size
  int iterate = 1;    // iterative Fermat/geometric medians
  int inscale = 0;    // landmarks within a configuration equalised
  int cells = 6;      // grid cells
  int configs = 0;    // resampling takes whole configurations
  int factor = 1;     // each configuration weighs as a discrete character ("factor = * ")
  int minima = 1;     // minima under implied weights: 0 shown values, 1 Steiner length, 2 tree search
};

// How the resampling-units check box starts: with no characters, or with
// fewer than 2 active landmark characters and nothing else, configurations go
// off, checked and insensitive; with an active non-landmark character
// configurations go on, unchecked and insensitive; otherwise it stays
// sensitive, checked when configurations is off.
struct ResamplingUnits {
  bool checked;
  bool sensitive;
};
ResamplingUnits resampling_units(int total_chars, int active_landmarks, int active_others, int& configs);
// The lmark command of the general settings dialog.
std::string landmark_general_text(const LandGeneralModel& m);

// How the minima under implied weights are found (0 the values shown, 1
// Steiner length of the largest triplet, 2 tree search per landmark); only
// the general settings dialog uses it, and it is kept between openings.
extern int how_to_do_land_minima;
// The factor choice of the general settings dialog, kept between openings.
extern int land_factor_choice;
