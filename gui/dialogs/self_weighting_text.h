// The self-weighting parameters dialog: the settings its controls make, and
// the commands of its button that reports the settings. No GTK here.
#pragma once

#include <string>
#include <vector>

#include "optim/optim.h"

// What the dialog shows when OK is pressed: its spins and the copies of
// its switches.
struct SlfwtDialogValues {
  int exops = 0, setlim = 0, maxdist_above = 0, maxdist_below = 0, maxrepeat = 0, maxtbr = 0, timeout = 0;
  double errmargin = 0;
  int time_limit = 0;  // "Use no more than" ticked
  int useminset = 0, quickrat = 0, verbose = 0, nopolymorphisms = 0, autotune = 0;
};
// The settings after OK: the distance limits stay as they were while the
// state sets of prior costs are chosen; no time limit is a timeout of 0.
SlfwtSettings slfwt_after_ok(const SlfwtSettings& now, const SlfwtDialogValues& v);
// The commands that report the settings in force (each restates a setting
// and changes nothing), and the line printed after them.
std::vector<std::string> slfwt_report_commands(const SlfwtSettings& s);
std::string slfwt_quickrat_line(const SlfwtSettings& s);
