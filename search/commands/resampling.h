// What resample, resample sibyl and qnelsen share (private to the search
// folder): the stored search command, the taxa left out of the consensus,
// the replicate seeds, and the guards that give back what a run changes,
// however it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"

// Reads the items of a run's command up to ";": "/" and a taxon list into
// left_out, "[" text "]" as the search command, each word (in cmdname) by
// word with the number of items before it, which reads what follows the
// word and returns false when the command is done; any other character by symbol when given, which returns false for a
// character it does not know. Returns false when a word ended the command.
bool read_run_items(std::vector<signed char>& left_out, int& default_pending, const std::function<bool(int)>& word,
                    const std::function<bool(int)>& symbol = {});
// The closing lines of a run: the note when constraints are in force, and
// with command timing the seconds since started (timing: the format).
void closing_notes(const char* constraints_note, const char* timing, time_t started);
// The number of replicates after the option word (1 to 100000).
int replications_option();
// Reads the search command given in brackets (the "[" already read) into
// resample_command and clears the pending default of the caller.
void read_search_command(int& default_pending);
// Installs the default search command when the caller's default is pending.
void install_default_command(int& default_pending, const char* text);
// The refusal of a new run while a replicate search runs, unless allowed.
void refuse_while_replicating();
// Stops when fewer than 4 taxa remain outside the list of left-out taxa.
void check_left_out(const std::vector<signed char>& left_out);
// The left-out list as the consensus of replicate trees reads it: in the
// numbering of the search when the trees are compared in that numbering.
std::vector<signed char> left_out_for_consensus(const std::vector<signed char>& left_out);
// Taxa not left out (the list may be empty: none is).
int taxa_not_left_out(const std::vector<signed char>& left_out);

// The seeds of the replicates: the first drawn from the user's seed; the
// seed of replicate r (from 1) reseeds the generator, which then draws the
// seed of the next replicate (checked against all earlier ones).
class ReplicateSeeds {
 public:
  explicit ReplicateSeeds(int replicates);
  // Reseeds the generator for replicate r; its seed, left in ranseed.
  uint32_t start(int r);

 private:
  std::vector<uint32_t> seeds_;
};

// The character weights as the user set them, for the life of the guard:
// given back when it ends, and by end_of_jak after an error.
class SavedWeights {
 public:
  SavedWeights();
  ~SavedWeights();
  SavedWeights(const SavedWeights&) = delete;
  SavedWeights& operator=(const SavedWeights&) = delete;
};

// What every replicate run changes for its whole length and gives back at
// its end, also after an error or an interruption: the score tolerances
// (0 while replicates run), warnings (off), output silence, the random seed,
// the resampling flag, the trees offered to autosave; the search and
// optimisation memory are released.
class ReplicateRunScope {
 public:
  ReplicateRunScope();
  ~ReplicateRunScope();
  ReplicateRunScope(const ReplicateRunScope&) = delete;
  ReplicateRunScope& operator=(const ReplicateRunScope&) = delete;
  // The user's tolerances, for the consensus of a replicate.
  double user_suboptimal() const { return user_suboptimal_; }
  double user_relative_suboptimal() const { return user_relative_; }
  // Puts the macro reader back where the command left it, unless the user broke off.
  void end_normally();

 private:
  double user_suboptimal_, user_relative_;
  Keep<double> suboptimal_, relative_;
  Keep<char> warning_;
  Keep<unsigned char> silent_;
  Keep<int> seed_, jaking_;
  Keep<int**> autosave_trees_;
  Keep<int> autosave_count_;
  char* macro_position_ = nullptr;
};

// The progress report before a replicate (text, done of total), which polls
// for interruptions; true when the run must stop.
bool replicate_interrupted(const std::string& text, int done, int total);
// The strict consensus of the trees a replicate search left in memory, with
// the user's tolerances in force, into result.
void replicate_consensus(const ReplicateRunScope& run, int* result, const std::vector<signed char>& left_out);

// The replicates of qnelsen chosen by score: the first selection keeps a
// replicate when at least select percent of the replicates score no better
// than it (the best-scoring ones when none reaches that), into kept; of
// those, the strict part takes the ones that fewer than strictperc percent
// of the others kept match or beat, and when ties leave none, the
// best-scoring replicates kept: it always summarises at least one. Returns
// the strict part.
std::vector<int> qnelsen_selection(const std::vector<double>& scores, std::vector<int>& kept);
