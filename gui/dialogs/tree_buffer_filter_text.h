// The tree-buffer filter dialog: its kept choices and the unique or best
// command they make. No GTK here.
#pragma once

#include <string>

// Kept between openings (and after Cancel).
struct TreeFilterChoice {
  int D = 0;         // 1 or less: duplicates of any length; 2: by score
  double M = 0;      // not 0 while "more than" is chosen; after OK the steps entered
  double S = 0;      // not 0 while "shorter than" is chosen; after OK the steps entered
  double K = 0;      // the value shown in the more-than spin at opening
  int collapse = 0;  // collapse the trees first
  int C = 0;         // constraints: 0 ignore, 1 delete if not fulfilled, -1 delete if fulfilled
};

// The command, with the steps read from the more-than and shorter-than
// spins; M and S take those steps (when their choice is on).
std::string tree_filter_text(TreeFilterChoice& c, double more_steps, double shorter_steps);
// What the choice becomes at opening: "more than" shows the interpreter's
// suboptimal; without constraints they are ignored.
void tree_filter_opening(TreeFilterChoice& c, double suboptimal, bool have_constraints);
