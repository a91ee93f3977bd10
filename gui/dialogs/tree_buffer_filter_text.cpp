/*
 * Builds the filter command from the kept choices and adjusts those choices when the dialog opens.
 */
#include "gui/dialogs/tree_buffer_filter_text.h"

#include "core/core.h"

std::string tree_filter_text(TreeFilterChoice& c, double more_steps, double shorter_steps) {
  std::string text = c.D <= 1 ? "unique" : "best";
  if (c.collapse) text += "*";
  if (c.C == 1) text += "[";
  if (c.C == -1) text += "]";
  // With collapse on, C 1 and 3 more steps the result is "best*[3.00000;".
  if (c.D == 2) {
    if (c.M != 0) {
      c.M = more_steps;
      text += fmt("%.5f", c.M);
    }
    if (c.S != 0) {
      c.S = shorter_steps;
      text += fmt("-%.5f", c.S);
    }
  }
  return text + ";";
}

void tree_filter_opening(TreeFilterChoice& c, double suboptimal, bool have_constraints) {
  if (c.D == 2 && c.M != 0) {
    c.K = suboptimal;
    c.M = 1;
    c.S = 0;
  }
  if (!have_constraints) c.C = 0;
}
