// The xmult driver of new-technology searches: its settings, the automatic
// search levels, the replication sets of a hit, the fusing and hybridizing of
// a hit's trees, the consensus stabilisation, the run itself; and the
// fixed-pivot search pfijo.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// The xmult settings (xmult_settings.cpp); kept between commands
// ---------------------------------------------------------------------------

extern int xmult_hits;                       // hits to the best score to produce
extern int xmult_replications;               // replications that start each hit
extern int xmult_hold;                       // trees kept per replication by ratchet, drift or rebuilding
extern double xmult_targetscore;             // score every hit must reach (below 0: none)
extern double xmult_giveupscore;             // a hit ends as soon as a score at or below it is found (below 0: none)
extern int xmult_update;                     // the target follows every better score found
extern int xmult_multiply;                   // after each hit, fuse its trees with equal-score trees accepted
extern int xmult_css, xmult_rss, xmult_xss;  // constraint-based, random and exclusive sectors
extern int xmult_ratchet;                    // ratchet iterations per replication
extern int xmult_drift;                      // drift iterations per replication
extern int xmult_fuse_rounds;                // rounds of tree fusing (0: none)
extern int xmult_autoconst;                  // stage after which replications are autoconstrained
extern int xmult_xmix;                       // later replication sets autoconstrained from the first on
extern int xmult_prvmix;                     // a tree in memory autoconstrains the first replication
extern int xmult_keepall;                    // keep the trees of all replications
extern int xmult_dumpfuse;                   // drop fused trees that miss the target
extern int xmult_gfuse, xmult_hfuse;         // every N hits, fuse (hybridize) all trees
extern int xmult_consense;                   // consensus stabilizations to reach
extern int xmult_conbase, xmult_confactor, xmult_conmax;  // schedule of consensus checks
extern int xmult_retouch;                                 // rounds of retouching a hit's trees
extern int xmult_chklevel, xmult_chklevel_whole;          // hits between level checks; whole level
extern double level_change_val;                           // step of the whole-level change
extern int xmult_verbose;                                 // verbose reports
extern int xmul_filter;                                   // unsuccessful fusing rounds before filtering (0: off)
extern int dotreehyb;                                     // use tree hybridization
extern double hybrid_extra_repls_factor;                  // extra replications when hybridization is picked
extern int driver_autoselect_ga;                          // choose fusing or hybridization automatically
extern double driver_autoselect_limit;                    // threshold of that choice
extern int num_rebuilds;                                  // rebuilding cycles per replication
extern int xmul_wagstart, prest_builders_on_xmult;        // flags of the parallel coordination syntax
// Taxa (packed numbering) left out of the consensus of stabilization; null:
// none. Set by a trailing "/" list of the options, for the next run only.
extern signed char* contaxex;

// Reads option words up to the end of the command; the number read (the
// trailing taxon list counts as one).
int parse_xmult_options();
// ";" next: the settings listed; otherwise the options read.
void set_xmult_options();
// Lists the settings.
void show_xmult_options();
// The error "Unidentified string in <command> options: <word>".
[[noreturn]] void schargerr(const char* command, const char* word);

// ---------------------------------------------------------------------------
// Automatic search levels (xmult_levels.cpp)
// ---------------------------------------------------------------------------

// The level in force (1.5 after every data read). The interpreter's input
// depth already answers to the plain name, so the level takes this one.
extern double search_curlevel;
// Sets the parameters of level L for T taxa.
void calculate_search_parms(double L, double T);
// Reads a level and an optional taxon count after the option word "level".
void autoset_level();
// The level check of a run: s slow rounds over a period of p hits; a:
// replications adjusted too.
void reset_search_parms(int s, int p, int a);
// initialize_autoset (the level-1.5 parameters for the data just read) is
// declared with the search layer, which calls it at every data read.
// Sets the sector sizes and global-TBR intervals directly.
void auto_set_sect_parms(double min, double max, double global, double large_global, double subfactor);

// ---------------------------------------------------------------------------
// Replication sets (replication_sets.cpp)
// ---------------------------------------------------------------------------

// The hard constraint in force when the run began.
extern int* xmult_saved_hardconst;
// Runs n replications (0 counts as 1) from seed; their trees go into the
// buffer from trees_in_mem on. Returns their best score (1e10: none).
double nreplics(int n, int seed, uint32_t* seedlist, int* prevtree);
// Stores the search tree in slot with its score, collapsed and checksummed,
// without a duplicate test; trees_in_mem = slot + 1.
void force_store_tree(const int* tree, int slot, double score);

// ---------------------------------------------------------------------------
// The trees of a hit (xmult_run.cpp)
// ---------------------------------------------------------------------------

extern int startsaveas;  // slot where the trees kept by the current hit begin
// Fuses the trees from slot start (list: room for maxtrees pointers).
double handle_fuser(int start, int** list, double score);
// The same with equally good exchanges accepted.
double handle_multiplication(int start, int** list, double score);
// Hybridizes the trees from slot start (H: the list length).
double handle_hybridizer(int start, int** list, int H, double score);
// The fusing-versus-hybridization measure of the trees from slot start (-1: a single tree).
double handle_prop_calculator(int start, int** list, int H);
// Sectors, ratchet and drift again on each tree from slot start.
double do_retouch(double score, int start);
// Drops the trees from slot start worse than score.
void effect_xmul_filter(double score, int start);
// 1 when no tree of slots 0 .. slot - 1 equals tree; the tree is copied into the slot.
int driver_isnew_tree(int* tree, int slot);

// Consensus stabilisation: 1 when the check is stable.
int conisstable(int first, int start, int** list, int n, double cutoff);
void global_consense(int n);

// The command xmult. The memory of a run is released by wipe_xmulttag
// (declared with the search layer, called at the end of every search).
void xmultcom();

// What the consensus of stabilization asks of the consensus subsystem
// (compare/ fills it in): the strict consensus of the trees of a running
// search, collapsed under the rule in force; and dostrict.
struct XmultConsensusHooks {
  void (*stabilization)(int* result, int** trees, int n, signed char* excluded) = [](int*, int**, int, signed char*) {};
  void (*strict)(int** trees, int* result, int n, const signed char* mask, signed char* excluded,
                 int search_numbering) = [](int**, int*, int, const signed char*, signed char*, int) {};
};
extern XmultConsensusHooks xmult_consensus_hooks;

// ---------------------------------------------------------------------------
// Fixed-pivot search (pfijo.cpp)
// ---------------------------------------------------------------------------

extern int pf_chunksize, ratssminsels, ratss_driftcycles, ratss_autofuse, ratss_autofuse_fuses, ratssgoback, pf_keepall;
extern double ratssconcav, ratss_fitd, ratss_rfitd;
int set_ratss_options();
void show_ratss_options();
void pinon_fijocom();

// (pfijo_search.cpp) The cycles on one tree p whose row is slot of the
// buffer: the trees found are stored as new trees; p is left as the
// starting tree, or with goback as the tree the cycles ended on. The best
// score of the cycles (1e13: none).
double pinon_fijo(int* p, int slot);
// The search on tree number tree of the buffer (-1: every tree), with its
// closing report.
void run_pinon_fijo(int tree);

// (pfijo_chunks.cpp) One perturbation of p (packed numbering), in place.
void effect_pinon_fijo(int* p);
// The small data set of the chunk at base listed in the first count entries
// of waglist, with the distorted sets of the fixed-pivot search; 0 when it
// cannot be packed.
int pinon_fijo_make_small_matrix(int base, int count);
