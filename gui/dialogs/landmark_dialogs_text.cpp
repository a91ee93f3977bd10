/*
 * Checks whether the chosen alignment method suits the characters at hand and composes the lmr and
 * lmbox command texts. The check writes marks into the settings it is given, while the composers
 * only read their arguments.
 */
#include "gui/dialogs/landmark_dialogs_text.h"

#include "core/core.h"

// A mark silences the warning, not the refusal. With method 2, no marks, no 3D and three 2D
// characters, *warn is 2 on the first call and 0 on the second, yet both return false.
bool landmark_alignment_valid(LandmarkAlignment* s, int count_3d, int count_2d, int* warn) {
  *warn = 0;
  bool valid = true;
  if (s->method == 1 && count_3d) {
    if (!(s->warnings & LM_WARN_RFTRA)) *warn |= LM_WARN_RFTRA;
    s->warnings |= LM_WARN_RFTRA;
    valid = false;
  } else if (s->method == 2) {
    if (count_3d && !(s->warnings & LM_WARN_BASELINE_3D)) *warn |= LM_WARN_BASELINE_3D;
    if (count_2d > 1 && !(s->warnings & LM_WARN_BASELINE_MANY)) *warn |= LM_WARN_BASELINE_MANY;
    s->warnings |= LM_WARN_BASELINE_3D | LM_WARN_BASELINE_MANY;
    valid = !count_3d && count_2d <= 1;
  }
  return valid;
}

std::string lmrealign_command(const LandmarkAlignment& s) {
  std::string text = "lmr ";
  // Realignment on a tree comes first: method, size, reference and points are then ignored.
  if (s.phylogenetic) {
    text += fmt(" tree %i cycles %i level %i ", s.tree, s.cycles, s.strength);
  } else if (s.method == 0) {
    text += fmt(s.size ? "!pair [%i] " : "pair [%i] ", s.reference);
  } else if (s.method == 1) {
    text += s.size ? "  !rftra " : " rftra ";
  } else {
    text += fmt("twop (%i %i) ", s.point_a, s.point_b);
  }
  return text + " / ;";
}

std::string lmbox_command(const std::string& file, int tree, int character) {
  return fmt("lmbox %s %i %i = . ;", file, tree, character);
}
