// The frame of every search: the check before each command and the end of
// each search, the status line, the search-support helpers and the nested
// command loops of user-defined sectors (private to the search folder).
#pragma once

#include "core/core.h"
#include "search/search.h"

// Runs the commands given for a sector of a user-defined sectorial search
// (nested_loops.cpp).
void fake_cmd_loop_for_ss(const char* text);

// ---------------------------------------------------------------------------
// What the engine asks of the folders above it (hooks filled in their hooks.cpp)
// ---------------------------------------------------------------------------

// Undoes what a search left set; runs after every command and after errors.
void end_of_search();

// Reads and reports the seed increase per replication ("rseed :").
void get_slopy_seeds();

// ---------------------------------------------------------------------------
// The status line of searches, its checkpoint and the end of every search (search_status.cpp)
// ---------------------------------------------------------------------------
//
// Searches show their progress as one status line that the window rewrites
// in place, under a column header printed once per search command; a final
// line stays as a record in the output. The same call is the search's
// checkpoint: at most about once a second it saves trees when due, checks the
// time-out and polls the interrupt keys, also when no line is shown.

// Shows the status line (score negative: none to show); final forces the line
// now and keeps it in the output.
void report_search_status(int final, double score);

// The same with no score, never final (Wagner builders, perturbation drivers).
void report_search_status_noscore();

// The rearrangements examined by the running search, with thousands separators.
const char* give_numrearrangs();
// A count of rearrangements kept as billions and the rest below a billion,
// written in full with thousands separators.
std::string rearrangements_text(unsigned long long billions, unsigned long long below);

// The replication column: "---" for a negative replication, else its number, whole.
const char* give_numreplication();

// The percentage of taxa the running Wagner build has added, as "N%".
const char* wagpercstring();

// The rearrangements of the last search, billions included.
double give_last_rearrangs();

// A score as the status line and summaries show it ("------  " for a negative one).
const char* treescoretxt(double score);

// ---------------------------------------------------------------------------
// The search-command frame (search_frame.cpp)
// ---------------------------------------------------------------------------

// With landmark characters and stages defined: the first stage, margin 0.
void set_late_plandsch_errmarg();

// The step of the staged margin before each clip of a landmark swapper:
// failures is the count of consecutive clips without a move; the result
// replaces it (1 when a new stage began, so that a whole new pass is made).
int handle_late_plandsch_errmarg(int failures);

// float_nodsize of the internal nodes of the working tree from their two
// descendants (nodlist children last, as binoptlist leaves it).
void recalculate_nodsizes_no_floaters();

// Writes the subtree of node of the working tree as parenthetical text
// (from the root ntax: a "tread" command), for diagnostics.
void gosave(int node);

// Refuses the search (what: the kind of search) when tree constraints with
// floating taxa are in force.
void ban_float_constrees(const char* what);

// ---------------------------------------------------------------------------
// Search-support helpers and the command subopt (search_support.cpp)
// ---------------------------------------------------------------------------

// The seed rule for entry n of a seed list: seed is the candidate drawn from
// the current replication's random stream; it becomes entry n (changed
// until it differs from entries 0 .. n - 1, or the previous entry plus
// seed_increment).
void chkseed(uint32_t* list, int n, uint32_t* seed);

// "Total rearrangements examined: N." and a line end.
void show_numrearrangs();

// A progress dot (implicit enumeration).
void dodot();

// "Constraints enforced during search." when constraints are in use.
void isaconstsch();

// The note that trees of different scores may become equal once collapsed,
// when searches do not collapse them, the rule collapses more than zero-length
// branches and suboptimal trees are kept.
void subcollawarn();

// Copies the hinod entries of a stored search tree into anx, collapse marks
// cleared; returns anx.
int* schgettree(const int* tree);

// suboptimal_limit = score + suboptimal (+ 0.001 under implied weighting); returns it.
double set_suboptimal_limit(double score);

// Stops the command: "Error:" text "- NOT YET IMPLEMENTED".
[[noreturn]] void errimpl(const char* text);

// ---------------------------------------------------------------------------
// Declared beside the settings and state they work on (search.h)
// ---------------------------------------------------------------------------

// Trees first .. end - 1 added to the automatic tree group named name.
void add_to_auto_tree_group(int first, int end, const char* name);
