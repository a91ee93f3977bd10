// The traditional search dialog's settings and the command text it
// composes on OK: Wagner trees from random addition sequences swapped by
// SPR or TBR, or swapping of the trees in memory, optionally with
// constraints and optionally as a parallel job. No GTK here: the texts are
// tested without a display.
#pragma once

#include <string>

// Search settings that both search dialogs edit and keep between openings.
struct SearchDialogSettings {
  int replace_trees_on_search = 1;     // the search's trees replace those in memory
  int custom_enforce_constraints = 0;  // the search enforces the defined constraints
};
extern SearchDialogSettings search_dialog_settings;

// Bits of tradlev.
constexpr int TRADLEV_WAGNER = 1;  // start from Wagner trees (else from the trees in memory)
constexpr int TRADLEV_SWAP = 2;    // swap the trees
constexpr int TRADLEV_TBR = 4;     // swap by TBR (else SPR)

// The traditional search dialog's record, kept for the whole run.
struct TradSearchSettings {
  int tradlev = TRADLEV_WAGNER | TRADLEV_SWAP | TRADLEV_TBR;  // start and swapper
  int total_repls = 10;                                       // replications (random addition sequences)
  int trees_per_repl = 10;                                    // trees to save per replication
  int stop_when_full = 0;                                     // stop when maxtrees hit (trees-in-memory start)
  int keep_all = 0;                                           // keep all trees found
  int collapse_after = 0;                                     // collapse trees after the search
  int parallel_mode = -1;  // -1 not offered; 0 off; 1 divide the replications; 2 each task does them all
};
extern TradSearchSettings trad_search;

// What the composer reads of the interpreter and of the dialog's opener.
struct TradSearchContext {
  bool resampling = false;           // opened by the resampling dialog (no seed, no parallel job)
  bool script = false;               // opened by a script-defined dialog (no seed)
  bool constraints_defined = false;  // constraints are defined (consttag)
  int seed = 1;                      // the seed the dialog shows
  char warning = 0;                  // warnings are on: a delayed job is announced
  double suboptimal = 0;             // the suboptimal value (the best trees kept after a job)
  int cluster_wagner = 0;            // taxa at which Wagner builds form node clusters
  int clustersize = 15;              // size of those clusters
  int doautowt = 0;                  // self-weighting is on
  int landnc = 0;                    // landmark characters
};

// A composed command and the notes to print with it.
struct ComposedSearch {
  std::string text;   // the command text (the interpreter adds the final ";")
  std::string notes;  // lines to print before it runs
};

// The command of the settings s. A parallel job (parallel_mode above 0)
// takes the next job number (num_parallel_autoruns) and, when its tail is
// delayed, leaves the tail as the job's post-processing instructions.
ComposedSearch compose_traditional_search(const TradSearchSettings& s, const SearchDialogSettings& shared,
                                          const TradSearchContext& c);
