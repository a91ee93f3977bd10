// The Bremer supports dialog's settings, the rule that keeps its OK button
// grey while TBR supports lack suboptimal values, and the bsupport command it
// composes. No GTK.
#pragma once

#include <string>

// Kept for the whole run.
struct BremerSettings {
  int type = 0;                 // 0 absolute, 1 relative, 2 combined supports
  int tbr = 0;                  // source: 0 existing suboptimal trees, 1 TBR from existing trees
  int within = 1;               // relative supports use only trees within the absolute supports
  int pdel = 36;                // P(del) of the combined supports, in percent
  int save = 0;                 // output: 0 show/save the diagram, 1 save to RAM
  int tbr_note_shown = 0;       // the suboptimal notes were shown (once per run)
  int combined_note_shown = 0;  // the extended-weights note was shown (once per run)
};
extern BremerSettings bremer_settings;

// OK is refused exactly when TBR is chosen without an automatic suboptimal
// setting and the suboptimal values it needs are 0.
bool bremer_ok_allowed(const BremerSettings& s, int autoset_sub, double suboptimal, double relative_suboptimal);

// What the command takes besides the settings.
struct BremerInputs {
  double cut = 0;        // collapse nodes with support below this
  int plot_tree = 0;     // the tree TBR supports are plotted on
  int all_taxa = 1;      // 0: the removed taxa come from the scope list ("/")
  int autoset_sub = 0;   // suboptimal set automatically from a reference tree
  int mysubref = 0;      // that reference tree
  double mysubperc = 0;  // and percentage
};
std::string bremer_command(const BremerSettings& s, const BremerInputs& in);
