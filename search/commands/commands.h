// The search commands: mult, bbreak, ratchet, drift, implicit enumeration,
// resampling and the supports and stability figures built on it, the
// per-character minima searches (private to the search folder).
#pragma once

#include "search/search.h"

// ---------------------------------------------------------------------------
// What the engine asks of the folders above it (hooks filled in their hooks.cpp)
// ---------------------------------------------------------------------------

// The strict consensus of the two trees of pair into result with little
// memory (three arrays of node slots).
void a_tight_strict(int** pair, int* result);

// ---------------------------------------------------------------------------

// Stores a swapped tree into slot of the buffer with its score: the last
// slot (or a new one) through the store with its checksum, an earlier one in
// place, the buffer keeping its size.
void store_swapped_tree(const int* tree, int slot, double score);

// The minimum steps of every active Sankoff character found by a search of
// that character alone (mult with one replication, TBR), kept as its user
// minimum; the trees in memory, the settings and the activity of characters
// and taxa as they were.
void autosearch_all_sank_minima();

// ---------------------------------------------------------------------------
// The ratchet and tree drifting (ratchet.cpp, drift.cpp, perturbed_search.cpp)
// ---------------------------------------------------------------------------

// The ratchet and drifting of one tree (tree in packed numbering, seed (not
// read), first buffer slot (-1: the best tree comes back in tree), iterations
// done out (may be null), report: the engine owns the status line) -> best score.
double ratatree(int* tree, int seed, int first_slot, int* iterations, int report);
double dftree(int* tree, int seed, int first_slot, int* iterations, int report);

// The ratchet's weight perturbation: mode 0 the equally weighted cycle, 1
// down-weighting, 2 up-weighting (as the settings allow).
void ratwts(int mode);

// The stop scores of drifting and of the ratchet both set to score; returns it.
double update_giveup_scores(double score);

// ---------------------------------------------------------------------------
// Resampling, stability indices and consensus estimation (resampling.cpp,
// stability_indices.cpp, consensus_estimation.cpp)
// ---------------------------------------------------------------------------

// Undoes what a resampling, stability or estimation run left set (runs on every error).
void end_of_jak();

// Refuses a command that would change data or trees while a replicate search runs.
void notinjak();

// Gives the characters back the weights saved at the start of the run.
void out_of_bufcharwts();

// Stops when some character weight is above 250.
void chk_notgotozero();

// The average support: sum / (taxa not excluded - 2), printed without a reference tree.
double show_avg_sup(int reference, const signed char* excluded, double sum);

// The addition-sequence words of mult and xmult (ias, sas, ras, cas, fas),
// matched against the word as typed; false for any other word.
bool addition_sequence_option(const char* word);

// ---------------------------------------------------------------------------
// Intersection clusters and and-lists (intersection_clusters.cpp)
// ---------------------------------------------------------------------------

// Implicit enumeration (implicit_enumeration.cpp): adds the taxon of the
// current level at every admissible position of the working tree and
// descends, complete trees going to move_checker; returns with the tree as
// it found it. Per level the node lists of the partial tree.
void ienum_add_taxon();
extern int** ielist;

// The lower bounds of the taxa not yet added (with useadmins), and the
// weighted steps that the states seen in one taxon only force on the active
// taxa (states the packing drops).
void fill_sbeyond();
void set_steps_in_uninfstates();
extern int steps_in_uninfstates;

// ---------------------------------------------------------------------------
// Declared beside the settings and state they work on (search.h)
// ---------------------------------------------------------------------------

// Temporary tree constraints of perturbed searches (temporary_constraints.cpp):
// room made for the temporary constraint tree perthardconst (the switches in
// force kept; while an automatic xmult runs, only when the room it made went
// with an earlier layout of the search memory); the strict consensus of
// trees a and b imposed as constraint tree; the permanent constraints back.
void make_space_for_temp_constraints();
void create_temporary_constraints(int* a, int* b);
void reset_constraints();

// The option reader of mult (the number of words read; none: the settings
// listed), the listing, and the save (1) and restore (0) of the replication,
// hold, swapper, ratchet, drift and selected-sequence settings.
int set_mult_options();
void show_mult_options();
void collect_and_reset_mult_options(int flag);

// The option readers of ratchet and drift (the words read; none: the
// settings listed) and their listings.
int set_rat_options();
void show_rat_options();
int set_dft_options();
void show_dft_options();

// The four resamplers: change the weights of the characters (probability in
// percent, read by the symmetric and jackknife ones), counting the characters
// kept and changed in resampled_kept and resampled_changed.
void sym_resampler(int probability);
void jak_resampler(int probability);
void boot_resampler(int probability);
void poisson_resampler(int probability);

// The resampling run; with query non-zero, only the average support of the last summary.
double do_the_resample(int query);

// Handler of resample sibyl: query 0 runs it, 1 to 10 give the averages of
// the last run (supported, compatible, both normalized, the two distortions,
// wrong, wrong and incompatible, missed, missed and incompatible).
double sibylcom(int query);
