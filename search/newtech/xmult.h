// The xmult driver of new-technology searches: its settings, the automatic
// search levels, the replication sets of a hit, the fusing and hybridizing of
// a hit's trees, the consensus stabilisation, the run itself; and the
// fixed-pivot search pfijo.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// The xmult settings (xmult_settings.cpp); kept between commands
// ---------------------------------------------------------------------------

struct XmultSettings {
  int xmult_hits = 1;             // hits to the best score to produce
  int xmult_replications = 4;     // replications that start each hit
  int xmult_hold = 1;             // trees kept per replication by ratchet, drift or rebuilding
  double xmult_targetscore = -1;  // score every hit must reach (below 0: none)
  double xmult_giveupscore = -1;  // a hit ends as soon as a score at or below it is found (below 0: none)
  int xmult_update = 1;           // the target follows every better score found
  int xmult_multiply = 1;         // after each hit, fuse its trees with equal-score trees accepted
  int xmult_css = 1, xmult_rss = 1, xmult_xss = 0;  // constraint-based, random and exclusive sectors
  int xmult_ratchet = 0;                            // ratchet iterations per replication
  int xmult_drift = 5;                              // drift iterations per replication
  int xmult_fuse_rounds = 1;                        // rounds of tree fusing (0: none)
  int xmult_autoconst = 1;                          // stage after which replications are autoconstrained
  int xmult_xmix = 0;                               // later replication sets autoconstrained from the first on
  int xmult_prvmix = 0;                             // a tree in memory autoconstrains the first replication
  int xmult_keepall = 0;                            // keep the trees of all replications
  int xmult_dumpfuse = 0;                           // drop fused trees that miss the target
  int xmult_gfuse = 0, xmult_hfuse = 0;             // every N hits, fuse (hybridize) all trees
  int xmult_consense = 0;                           // consensus stabilizations to reach
  int xmult_conbase = 10, xmult_confactor = 75, xmult_conmax = 12;  // schedule of consensus checks
  int xmult_retouch = 0;                                            // rounds of retouching a hit's trees
  int xmult_chklevel = 0, xmult_chklevel_whole = 0;                 // hits between level checks; whole level
  double level_change_val = 0.25;                                   // step of the whole-level change
  int xmult_verbose = 0;                                            // verbose reports
  int xmul_filter = 0;                                 // unsuccessful fusing rounds before filtering (0: off)
  int dotreehyb = 0;                                   // use tree hybridization
  double hybrid_extra_repls_factor = 5.0;              // extra replications when hybridization is picked
  int driver_autoselect_ga = 0;                        // choose fusing or hybridization automatically
  double driver_autoselect_limit = 1.5;                // threshold of that choice
  int num_rebuilds = 0;                                // rebuilding cycles per replication
  int xmul_wagstart = 0, prest_builders_on_xmult = 0;  // flags of the parallel coordination syntax
};
extern XmultSettings xmult_settings;
inline int& xmult_hits = xmult_settings.xmult_hits;
inline int& xmult_replications = xmult_settings.xmult_replications;
inline int& xmult_hold = xmult_settings.xmult_hold;
inline double& xmult_targetscore = xmult_settings.xmult_targetscore;
inline double& xmult_giveupscore = xmult_settings.xmult_giveupscore;
inline int& xmult_update = xmult_settings.xmult_update;
inline int& xmult_multiply = xmult_settings.xmult_multiply;
inline int& xmult_css = xmult_settings.xmult_css;
inline int& xmult_rss = xmult_settings.xmult_rss;
inline int& xmult_xss = xmult_settings.xmult_xss;
inline int& xmult_ratchet = xmult_settings.xmult_ratchet;
inline int& xmult_drift = xmult_settings.xmult_drift;
inline int& xmult_fuse_rounds = xmult_settings.xmult_fuse_rounds;
inline int& xmult_autoconst = xmult_settings.xmult_autoconst;
inline int& xmult_xmix = xmult_settings.xmult_xmix;
inline int& xmult_prvmix = xmult_settings.xmult_prvmix;
inline int& xmult_keepall = xmult_settings.xmult_keepall;
inline int& xmult_dumpfuse = xmult_settings.xmult_dumpfuse;
inline int& xmult_gfuse = xmult_settings.xmult_gfuse;
inline int& xmult_hfuse = xmult_settings.xmult_hfuse;
inline int& xmult_consense = xmult_settings.xmult_consense;
inline int& xmult_conbase = xmult_settings.xmult_conbase;
inline int& xmult_confactor = xmult_settings.xmult_confactor;
inline int& xmult_conmax = xmult_settings.xmult_conmax;
inline int& xmult_retouch = xmult_settings.xmult_retouch;
inline int& xmult_chklevel = xmult_settings.xmult_chklevel;
inline int& xmult_chklevel_whole = xmult_settings.xmult_chklevel_whole;
inline double& level_change_val = xmult_settings.level_change_val;
inline int& xmult_verbose = xmult_settings.xmult_verbose;
inline int& xmul_filter = xmult_settings.xmul_filter;
inline int& dotreehyb = xmult_settings.dotreehyb;
inline double& hybrid_extra_repls_factor = xmult_settings.hybrid_extra_repls_factor;
inline int& driver_autoselect_ga = xmult_settings.driver_autoselect_ga;
inline double& driver_autoselect_limit = xmult_settings.driver_autoselect_limit;
inline int& num_rebuilds = xmult_settings.num_rebuilds;
inline int& xmul_wagstart = xmult_settings.xmul_wagstart;
inline int& prest_builders_on_xmult = xmult_settings.prest_builders_on_xmult;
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
