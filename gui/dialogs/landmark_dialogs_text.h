// The landmark alignment and landmarks-as-SVG dialogs without GTK: the
// check of the characters against the method of alignment, and the
// commands composed.
#pragma once

#include <string>

// The alignment settings (the statics of the dialog).
struct LandmarkAlignment {
  int phylogenetic = 1;          // realigned on a tree ("using tree ")
  int tree = 0;                  // the guide tree
  int cycles = 1;                // cycles on the tree
  int strength = 1;              // strength, sent as the level
  int method = 0;                // 0 minimising lineal differences, 1 RFTRA, 2 baseline registration
  int size = 0;                  // also adjust size heuristically
  int point_a = 0, point_b = 1;  // the baseline points
  int reference = 0;             // the reference taxon of pairwise comparisons
  int warnings = 0;              // warnings given this opening: 1 baseline 3D, 2 baseline multiple, 4 RFTRA
};

enum : int { LM_WARN_BASELINE_3D = 1, LM_WARN_BASELINE_MANY = 2, LM_WARN_RFTRA = 4 };

// The characters considered (3D and 2D counts) against the method: true
// when they can be realigned so; *warn gets the warnings to show now (each
// at most once an opening: those already in s.warnings are left out), and
// s.warnings gains the marks of the method's check.
bool landmark_alignment_valid(LandmarkAlignment* s, int count_3d, int count_2d, int* warn);
std::string lmrealign_command(const LandmarkAlignment& s);
// The SVG of a landmark character mapped on a tree.
std::string lmbox_command(const std::string& file, int tree, int character);
