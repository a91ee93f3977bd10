// The command texts of the new-technology search dialog: option commands
// for the ratchet, drift, sectorial searches and tree fusing, then the
// search itself (a driven search, random addition sequences or the trees in
// memory), or the same search as a parallel job of tasks with its plan of
// how the work is divided. No GTK here: the texts are tested without a
// display.
#pragma once

#include <string>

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
struct DriftValues {
  int dftiters = 0;
  double dftmaxabs = 0, dftmaxrel = 0;
  int dfthard = 0, dftshift = 0, dftgiveupperc = 0;
  double dftxfactor = 0;
  int dfttakequals = 0;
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
  DriftValues dft;
  SectorValues sec;
  FuseValues fuse;
  // Read by the parallel builder only.
  int cluster_wagner = 0, clustersize = 15;
  int maxtrees = 100, have_vault = 0, max_vault_trees = 0, num_treegroups = 0;
  double suboptimal = 0;
};

// The option pieces that both builders write.
std::string ratchet_options(const RatchetValues& r);
std::string drift_options(const DriftValues& d);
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
