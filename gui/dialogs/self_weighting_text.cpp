/*
 * Merges the dialog's values into a settings record and words the report on them, without touching
 * the settings in force.
 */
#include "gui/dialogs/self_weighting_text.h"

SlfwtSettings slfwt_after_ok(const SlfwtSettings& now, const SlfwtDialogValues& v) {
  SlfwtSettings s = now;
  s.exops = v.exops;
  // With useminset on, stored limits of 5 and 3 stay 5 and 3, whatever the spins held.
  if (!v.useminset) {
    s.maxdist_above = v.maxdist_above;
    s.maxdist_below = v.maxdist_below;
  }
  s.maxrepeat = v.maxrepeat;
  s.useminset = v.useminset;
  s.setlim = v.setlim;
  s.quickrat = v.quickrat;
  s.nopolymorphisms = v.nopolymorphisms;
  s.verbose = v.verbose;
  s.maxtbr = v.maxtbr;
  // An unticked limit with 30 in the spin stores 0, which the next opening shows as unticked.
  s.timeout = v.time_limit ? v.timeout : 0;
  s.errmargin = v.errmargin;
  s.autotune = v.autotune;
  return s;
}

std::vector<std::string> slfwt_report_commands(const SlfwtSettings& s) {
  return {"slf exop time errm maxtb setlim maxdi maxre;", s.autotune ? "slf autotu;" : "slf noautotu;",
          s.nopolymorphisms ? "slf nopoly;" : "slf poly;", s.useminset ? "slf usemin;" : "slf nousemin;"};
}

std::string slfwt_quickrat_line(const SlfwtSettings& s) {
  return s.quickrat ? "Skipping swapping of trees of the same score during ratchet/drifting.\n\n"
                    : "Not skipping swapping of trees of the same score during ratchet/drifting.\n\n";
}
