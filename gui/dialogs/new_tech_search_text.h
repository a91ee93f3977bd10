// The command texts of the new-technology search dialog: option commands
// for the ratchet, drift, sectorial searches and tree fusing, then the
// search itself (a driven search, random addition sequences or the trees in
// memory), or the same search as a parallel job of tasks with its plan of
// how the work is divided. No GTK here: the texts are tested without a
// display.
#pragma once

#include <string>

#include "search/search.h"

// The dialog's own settings, kept between openings.
struct NewTechDialogSettings {
  int start = 1;                  // remembered start: 1 driven search, 2 random addition sequences, 3 trees in memory
  int keepallt = 0;               // keep all trees found
  int numofaddseqs = 10;          // random addition sequences of start 2
  int is_a_parallel_run = 0;      // 0 no job; 1 divide the work among tasks; 2 multiply it
  int my_share_xmult_scores = 0;  // tasks share information (best scores)
};
extern NewTechDialogSettings new_tech_dialog;

// The xmult settings the text names (those the dialog has written back).
struct XmultValues {
  int replications = 0, hits = 1, fuse = 0, drift = 0, ratchet = 0;
  int rss = 0, css = 0, xss = 0, multiply = 0, dumpfuse = 0;
  int consense = 0, confactor = 0, conbase = 0;
  double giveupscore = -1, targetscore = -1;
  int update = 0, autoconst = 0, chklevel = 0;
};
struct RatchetValues {
  int ratiters = 0, ratupfact = 0, ratdnfact = 0, rathard = 0, ratshift = 0, ratgiveupperc = 0, ratequals = 0;
};
struct SectorValues {
  int ssminsize = 0, ssmaxsize = 0, ssmaxsubfactor = 0, ssminfork = 0, ssgotodrift = 0, ssdriftcycles = 0;
  int ssglobaltbr = 0, ss_large_globaltbr = 0, ssnumrounds = 0, sstakequals = 0;
  int xss_initial = 0, xss_final = 0, xss_rounds = 0;  // exclusive sectors: initial and final selections, rounds
  int even_sizes = 0;                                  // exclusive sectors of even sizes
  int combination_size = 0;                            // sectors of this size or more are combined
  int sector_fuse = 0;                                 // fusings of the sector's starts
};
struct FuseValues {
  int fuserounds = 0, fuseminfork = 0, fusebeststart = 0, fusekeepall = 0, choose_bestonly = 0, fuseswapit = 0;
};

// Everything the builders read.
struct NewTechInput {
  NewTechDialogSettings dialog;
  int fusing_on = 0;     // the fusing rounds working value (non-zero: tree fusing on)
  int exclude_taxa = 0;  // taxa are excluded from the consensus (taxscopelist)
  int replace_trees_on_search = 1;
  int custom_enforce_constraints = 0;
  int jaking = 0;  // resampling or a script: no seed, never a job
  int ranseed = 1;
  int verbose = 0;  // some status report is on
  double curlevel = 1.5;
  int autosetit = 0;  // the level was set in the dialog
  XmultValues xm;
  RatchetValues rat;
  DriftSettings dft;  // the drift settings whole
  SectorValues sec;
  FuseValues fuse;
  // Read by the parallel builder only.
  int cluster_wagner = 0, clustersize = 15;
  int maxtrees = 100, have_vault = 0, max_vault_trees = 0, num_treegroups = 0;
  double suboptimal = 0;
};

// The option pieces that both builders write.
std::string ratchet_options(const RatchetValues& r);
std::string drift_options(const DriftSettings& d);
std::string sector_options(const SectorValues& s);
std::string fuse_options(const FuseValues& f);

// A composed search: its text, the notes to print, and what the opener
// must do around it.
struct NewTechText {
  std::string text;
  std::string notes;
  std::string error;                  // a refusal to show in a "Sorry" box (text then ";")
  bool sets_exclusion_group = false;  // taxon group 0 must hold the excluded and inactive taxa while the job runs
};

// The text of the search (hands over to the parallel builder when a job is
// asked for and jaking is clear).
NewTechText customized_search(const NewTechInput& in);
// The search as a parallel job named "NTSch" and the next job number
// (num_parallel_autoruns goes up, except when refused); its tail is
// appended or kept as the job's post-processing.
NewTechText parallel_customized_search(const NewTechInput& in);

// ---------------------------------------------------------------------------
// The dialog's working values and how they are loaded, changed by the
// controls, checked and written back on OK. The values of the algorithms
// that the sub-dialogs edit are in new_tech_work
// (gui/dialogs/new_tech_subdialogs_text.h); the rest are here.
// ---------------------------------------------------------------------------

struct NewTechSettings;
struct NewTechWork;
struct NewTechSubValues;

struct NewTechDialogWork {
  int start = 1;                        // 1 driven search, 2 random addition sequences, 3 trees in memory
  int sectorial = 0;                    // sectorial searches on
  int keepallt = 0;                     // keep all trees found
  int collapse = 0;                     // collapse trees after the search
  int enforce = 0;                      // enforce constraints
  int replace = 1;                      // the search's trees replace those in memory
  int autoconst = 0;                    // autoconstrain replications
  int update = 0;                       // the score bound follows every better score
  double giveup = -1, target = -1;      // give-up score and score bound (below 0: off)
  int replications = 0;                 // replications per hit
  int addseqs = 10;                     // random addition sequences (start 2)
  int hits = 1;                         // hits of the minimum length
  int consense = 0;                     // consensus stabilisations (0: find the minimum length)
  int confactor = 0, conbase = 0;       // factor and first hit of consensing
  int chklevel = 0;                     // hits between level checks (0: off)
  int seed = 1;                         // the random seed
  int fuserounds = 0, fuseminfork = 0;  // fusing settings no control shows, written back as read
  int fusekeepall = 0;
};

// What the opening reads of the interpreter besides the search settings.
struct NewTechOpening {
  int trees_in_mem = 0;
  int jaking = 0;  // resampling or a script-defined dialog
  int can_do_parallel = 0;
  int autocollapse_searches = 0;
  int constraints = 0;  // tree constraints are defined (consttag)
  int ranseed = 1;
};

// The values of the spin buttons as read when the dialog stores them.
struct NewTechSpins {
  int replications = 0;  // "108"
  int addseqs = 0;       // "116"
  int hits = 0;          // "112"
  int consense = 0;      // "113"
  int confactor = 0;     // "117"
  int conbase = 0;       // "345"
  int chklevel = 0;      // "131"
  double target = 0;     // "118"
  double giveup = 0;     // "136"
  int seed = 0;          // "119"
};

// Trees in memory can be the start: there are trees, not resampling, and no parallel job asked for.
bool new_tech_ram_available(int trees, int resampling, int tasks, int parallel_run);
// Loads the working values (the dialog's opening); the remembered RAM start
// becomes random addition sequences when RAM is not available; autosetit 0.
void load_new_tech(NewTechDialogWork& d, NewTechWork& w, const NewTechSettings& s, const NewTechOpening& o);
// After the search level changed: reloads what the level sets (kinds of
// sectors but XSS, cycles and rounds, autoconstrain, replications, the
// ratchet, drift and sector settings and fuserounds).
void reload_new_tech_level(NewTechDialogWork& d, NewTechWork& w, const NewTechSettings& s);
// Spin values typed into the dialog become working values (before a refresh);
// no_seed: the seed is not read (resampling and script-defined dialogs).
void store_new_tech_spins(NewTechDialogWork& d, const NewTechSpins& spins, int no_seed);
// A click on a control that changes working values only (the toggles, the
// start radios, the driver's options); s gives the values that a switched-on
// option takes. False for a number it does not handle.
bool new_tech_click(NewTechDialogWork& d, NewTechWork& w, int number, const NewTechSettings& s);
// The checks that keep OK insensitive: 0 none fails; 1 sectorial searches
// without a kind of sector; 2 constraint-based sectors on the trees in
// memory without enforced constraints.
int new_tech_check(const NewTechDialogWork& d, const NewTechWork& w);
extern const char* const new_tech_no_sector_warning;
extern const char* const new_tech_css_ram_warning;
// OK: writes the working values and the spins back to the settings (the
// search settings, the seed, autocollapse_searches, the dialog's own and
// those both search dialogs share).
void store_new_tech(const NewTechDialogWork& d, const NewTechWork& w, const NewTechSpins& spins, int no_seed);
// The composer's input from the settings in force (after store_new_tech)
// and the values only the sub-dialogs own; the caller adds the run's context.
NewTechInput new_tech_input(const NewTechSettings& s, const NewTechSubValues& sub);
