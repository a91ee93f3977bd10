// The resampling dialog's settings (remembered for the whole run, and the
// working copy that the dialog edits) and the command it composes, parallel
// form included. No GTK here.
#pragma once

#include <string>

struct ResampleSettings {
  int method = 0;        // 0 symmetric, 1 jackknife, 2 Poisson bootstrap, 3 standard bootstrap
  int replicates = 100;  // pseudoreplicates
  int removal = 36;      // jackknife removal probability, per cent
  int updown = 33;       // symmetric up/down probability, per cent
  int output = 2;        // bit 0 absolute frequencies, bit 1 GC, bit 2 slopes
  int save_trees = 0;    // the trees of the replicates are saved
  int cutoff = 1;        // groups below it are collapsed
  int plot_tree = -1;    // -1 collapse below the cut-off; else the tree the values go on
  int search_kind = 1;   // 0 implicit enumeration, 1 traditional search, 2 new technology
  std::string search = "mult1=hold1 nokeep tbr;";  // the search of each replicate (at most 600 characters)
  int exclude = 0;                                 // the taxa of taxscopelist are left out of the summary
  int halve = 0;                                   // symmetric resampling halves weights instead of zeroing them
  int parallel = -1;                               // -1 not possible, 0 off, 1 on
};

constexpr size_t RESAMPLE_SEARCH_MAX = 600;  // characters of a search kept for the replicates

// The working copy at an opening: plot tree -1, no exclusion, traditional
// search; slopes only become GC with no trees in memory.
ResampleSettings resample_working_copy(const ResampleSettings& remembered, int trees_in_mem);
// A search text composed by a search dialog, cut to what the replicates keep.
std::string resample_search_text(const std::string& composed);
// OK is possible only with some output or the trees saved.
bool resample_can_ok(const ResampleSettings& s);

// The composed command. In the parallel form the job's tail either follows
// in text or is kept as its post-processing (tail_kept); note holds what is
// printed before the command runs.
struct ResampleCommand {
  std::string text;
  std::string note;
  int job = 0;             // the job's number (parallel form)
  bool tail_kept = false;  // the tail went to the job's post-processing
};
// tasks: the number of tasks of the parallel form.
ResampleCommand resample_text(const ResampleSettings& s, int tasks);
