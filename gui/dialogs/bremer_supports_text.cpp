/*
 * Composes the bsup command from the settings and inputs, and decides when OK is allowed. TBR
 * needs suboptimal values, unless they come from branch lengths.
 */
#include "gui/dialogs/bremer_supports_text.h"

#include "core/core.h"

BremerSettings bremer_settings;

bool bremer_ok_allowed(const BremerSettings& s, int autoset_sub, double suboptimal, double relative_suboptimal) {
  if (!s.tbr || autoset_sub) return true;
  return !(suboptimal == 0 || (relative_suboptimal == 0 && s.type != 0));
}

std::string bremer_command(const BremerSettings& s, const BremerInputs& in) {
  std::string text;
  if (s.tbr && in.autoset_sub) text = fmt("sub:%i/%f;", in.mysubref, in.mysubperc / 100);
  // Type 2 sends pdel as a fraction: 36 with cut 0 gives "bsup |0.36 =0.000000".
  if (s.type == 0)
    text += fmt("bsup =%f ", in.cut);
  else if (s.type == 1)
    text += fmt(s.within ? "bsup ] =%f" : "bsup [ =%f", in.cut);
  else
    text += fmt("bsup |%.2f =%f", s.pdel / 100.0, in.cut);
  if (s.save) text += " * ";
  if (s.tbr) text += fmt(" ! %i ", in.plot_tree);
  if (!in.all_taxa) text += "/";
  return text + ";";
}
