// The progress-report, time-out and memory dialogs: their command texts and
// the carrying of minutes and seconds in the time-out. No GTK here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The progress report: on or off, and each interval with its switch (an
// interval whose switch is off is sent as 0).
struct ReportChoice {
  int report = 1;
  int time_on = 0, time = 0;
  int reps_on = 0, reps = 0;
  int trees_on = 0, trees = 0;
};
std::string report_options_text(const ReportChoice& c);

// The time-out as the dialog shows it.
struct TimeoutChoice {
  int on = 0;
  int hours = 0, minutes = 0, seconds = 0;
};
TimeoutChoice timeout_from_seconds(int seconds);  // on when seconds is not 0
int timeout_seconds(const TimeoutChoice& c);      // 0 when off
std::string timeout_text(const TimeoutChoice& c);
// The minutes typed reach 60: whole hours go to the hours.
void carry_minutes(TimeoutChoice& c);
// The seconds typed reach 60: whole minutes go to the minutes, and from
// there whole hours to the hours.
void carry_seconds(TimeoutChoice& c);

// The memory dialog's values and the interpreter's settings they change.
struct MemoryChoice {
  double mbytes = 0;     // arena size in MBytes
  int percent = 100;     // percentage of expected memory before reading data
  int step_allowed = 1;  // step-matrix characters allowed
  int no_shrink = 0;     // no memory to shrink trees
  int xlinks = 0;        // dependences per character
  int treegroups = 32;   // tree groups
  int namesize = 32;     // longest name
  int maxtrees = 100;    // trees held
  int vault = 0;         // size of the tree vault
};
struct MemorySettings {
  uint64_t Minram = 0;
  double ram_x_proportion = 0;
  int allow_sankoff = 1, allow_shrinkings = 1, xlinks_allowed = 0, num_treegroups = 32, Namesize = 32;
  int maxtrees = 100, max_vault_trees = 0, have_vault = 0;
  int data_loaded = 0;
};
// The dialog's values as loaded from the settings.
MemoryChoice memory_choice(const MemorySettings& s);
// The commands that OK sends, each run by itself in this order: with data
// loaded, the hold command when the trees or vault change; without data,
// one command for each value that differs from the interpreter's.
std::vector<std::string> memory_commands(const MemoryChoice& c, const MemorySettings& s);
