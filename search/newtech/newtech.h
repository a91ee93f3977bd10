// New-technology searches: sectorial searches and the pieces they are built of.
#pragma once

#include <vector>

#include "core/core.h"
#include "search/search.h"

// Lists the clade of start breadth-first in list (start first), the two
// children of each internal node in random order, and writes mark into marks
// for every node listed; returns the number of nodes listed. The working
// tree's child lists must be filled (binmksis).
int marknodz(int* list, int start, int mark, int* marks);

// The command sectsch (sectsch_command.cpp).
void sectschcom();

// Starts the status reports of a search that goes tree by tree (sectsch,
// pfijo): no replication or tree yet, every report column on, the header
// shown, the random generator seeded (sectsch_command.cpp).
void start_tree_by_tree_search();

// What the frame of every search asks of the new-technology searches.
// Restores the state saved before the current level of a recursive sectorial
// search; 1 when the best tree it left differs from the sector's tree.
int reset_pre_recurse_status();
// After an error inside a recursive sectorial search (or while its first
// level is entered or left): the state saved before its first level comes
// back and every deeper level is dropped with its memory; the trees of the
// abandoned levels are not looked at.
void abandon_sector_recursion();

// Sets the default new-technology search parameters; runs at every data read.
void initialize_autoset();

// Lays out the per-level memory of recursive sectorial searches for a new
// data set (newtech/sector_recursion.cpp).
void prepare_ss_recursive_mem();

// The trees of the whole data set while a recursive sectorial search runs
// (those of its level 0); gives their number of taxa and their number.
int** giveme_tmpmemtree(int* taxa, int* count);

// Releases the memory of an xmult search, when one is held, and packs the
// data again (unlocked) to turn the trees back; false when none was held.
bool wipe_xmulttag();

// Refuses, inside a recursive sectorial search, the commands that change the
// data (newtech/sectsch_settings.cpp).
void ban_commands_from_ss_recursion(CommandHandler handler);

// Instructions for sectors are being read from the input: the readers keep
// their commas as commas, where the bottom input level would otherwise end a
// command at each (sectsch_settings.cpp).
bool reading_sector_instructions();

// What scripts ask of sectorial searches: the taxa of the whole data set,
// also inside a sector's recursion ("bigntax", sector_drivers.cpp), and the
// best score of the outermost search while a recursion runs, else -1
// (sector_recursion.cpp).
int give_true_real_actual_nt();
double give_grand_overall_bestscore();

// What scripts ask of a tracked sector: inside the first level of a tracked
// sectorial search, the chart from each node of the whole tree to its node
// in the sector (-1 outside), its number of entries, and the sector's tree as
// the level started (in the sector's numbering); all null or 0 elsewhere
// (sector_recursion.cpp).
struct TrackedSector {
  const int* chart = nullptr;
  int limit = 0;
  const int* tree = nullptr;
};
TrackedSector tracked_sector();

// Sectors of a tree sent to the tasks of a parallel job (parallel_sectors.cpp).
// Each launcher prepares the search data as a search command would, builds
// each sector's reduced data as the sectorial searches do and hands it to
// the task through the parallel hook send_this_reduction, with the score of
// the whole tree less the sector's (the whole tree's score under extended
// implied weights) and the sector's score; the whole data, the arena and
// the given tree (a tree of the user's numbering) are as before afterwards.
// count random sectors of at most size terminals (and half the taxa), each
// to task, or the i-th to task i when task is negative.
void parallel_rss(int* tree, int count, int task, int size);
// The sector of the nodes within diameter levels of node center, to task 0.
void parallel_dss(int* tree, int center, int diameter);
// The sector of node (user numbering) and its descendants down to nodes
// whose branch count lies outside [addtopsectmin, addtopsectmax] (taxa are
// always its terminals): its terminals plus one for the rest of the tree;
// with score_flag the score of the tree resolved at random goes to
// parcss_nitscore (the search data must be packed). Error when it has half
// the active taxa or more.
int get_parcss(const int* tree, int node, int score_flag);
// The sector of get_parcss on the tree resolved at random, to task 0.
void parallel_css(int* tree, int node);
// The exclusive sectors of the tree divided in parts: each that can be sent
// and that sectorlist allows goes to the next task, from task 0.
void parallel_xss(int* tree, int parts);
// The sector settings of the parallel job being launched.
struct ParallelSectorSettings {
  int xss_use_even_sizes = 0;             // exclusive sectors of even sizes
  int addtopsectmin = 0;                  // a single-node sector opens the nodes of at least
  int addtopsectmax = 0;                  // addtopsectmin and at most addtopsectmax branches
  std::vector<unsigned char> sectorlist;  // per exclusive sector, non-zero to send it (empty: all)
  double parcss_nitscore = 0;             // score of the tree a single-node sector was resolved in
};
extern ParallelSectorSettings parallel_sector_settings;
inline const int& xss_use_even_sizes = parallel_sector_settings.xss_use_even_sizes;
inline const int& addtopsectmin = parallel_sector_settings.addtopsectmin;
inline const int& addtopsectmax = parallel_sector_settings.addtopsectmax;
inline const std::vector<unsigned char>& sectorlist = parallel_sector_settings.sectorlist;
inline const double& parcss_nitscore = parallel_sector_settings.parcss_nitscore;
void set_xss_use_even_sizes(int even);                  // xss_use_even_sizes
void set_single_sector_bound(bool lower, int bound);    // addtopsectmin (lower) or addtopsectmax
void set_sector_list(std::vector<unsigned char> list);  // sectorlist

constexpr int MAX_USER_SELECTIONS = 30;  // numbers of selections the user may give for successive sizes
// The settings of sectorial searches (the command sectsch and the options of
// xmult set them; sectsch_settings.cpp).
struct SectorSettings {
  int ss_type = 1;                            // 1 random, 2 constraint-based, 3 exclusive, 4 diameter sectors
  int ssminsize = 45;                         // smallest random sector
  int ssmaxsize = 45;                         // largest random sector
  int sscursize = 0;                          // the random driver's current size
  int ssmaxsels = 0;                          // the random driver's selections
  int ssgrowfactor = 100;                     // percent by which the random sector size grows
  int ssmaxsubfactor = 50;                    // divisor of the number of selections per size
  int maxnumusersels = 0;                     // numbers of selections given by the user (0: none)
  int numusersels[MAX_USER_SELECTIONS] = {};  // the selections given per size
  int ssmaxfailure = 0;                       // failed selections after which the size moves on (0: off)
  int ssminfork = 10;                         // smallest constraint-based sector
  int ssmaxfork = 1000;                       // largest constraint-based sector
  int ssnumrounds = 3;                        // cycles over the groups for constraint-based sectors
  int serial_xss_chunkbeg = 8;                // first number of exclusive divisions
  int serial_xss_chunkend = 12;               // last number of exclusive divisions
  int serial_xss_numrounds = 2;               // rounds over the whole tree for exclusive sectors
  int serial_xss_tbr_freq = 4;                // global TBR every that many exclusive rounds
  int serial_xss_use_even_sizes = 0;          // exclusive sectors of sizes as even as possible
  int xss_addroot = 0;                        // exclusive sectors always include the base of the tree
  int dss_center = 0;                         // node of the diameter sector
  int dss_diameter = 0;                       // diameter of the diameter sector
  int ssgotodrift = 75;                       // sectors of this size or more are drifted
  int ssgotocomb = 0;                         // sectors of this size or more get combined analyses (0: never)
  int ssnumstarts = 3;                        // random addition sequences plus TBR for small sectors
  int sscombstarts = 4;                       // starts for sectors of combined analyses
  int ssdriftcycles = 6;                      // drift cycles for drifted sectors
  int num_fuses_all_starts = 0;               // rounds of fusing the starts of small sectors (0: none)
  int ssglobaltbr = 10;                       // global TBR every that many substitutions (0: never)
  int ss_large_globaltbr = 10;                // global TBR every that many substitutions of large sectors (0: never)
  double ssstopscore = 0;                     // drifting a tree stops at this score (0: no stop)
  int sstakequals = 0;                        // equally good sub-trees are accepted
  int ss_keepall = 1;                         // trees stay as the searches left them (0: cleaned)
  int ss_dosingle_tree = -1;                  // the tree to search (-1: all); for one command
};

// ---------------------------------------------------------------------------
// The settings the window's new-technology search dialog shows and writes
// back on OK (newtech_settings.cpp): the xmult options it offers and the
// settings of ratchet, drifting, sectorial searches and tree fusing, read and
// written as one record.
// ---------------------------------------------------------------------------
struct NewTechSettings {
  // The xmult options (named by their option words).
  int hits = 1, replications = 0, update = 0, autoconst = 0, chklevel = 0;
  double targetscore = -1, giveupscore = -1;  // below 0: none
  int rss = 0, css = 0, xss = 0;              // kinds of sectors
  int ratchet = 0, drift = 0, fuse = 0;       // cycles and rounds per replication
  int consense = 0, confactor = 0, conbase = 0;
  int multiply = 0, dumpfuse = 0, gfuse = 0;
  // The ratchet.
  int ratiters = 0, ratshift = 0, ratequals = 0, ratupfact = 0, ratdnfact = 0, rathard = 0, ratgiveupperc = 0;
  DriftSettings dft;   // tree drifting
  SectorSettings sec;  // sectorial searches
  // Tree fusing.
  int fusetakequals = 0, fuserounds = 0, fusebeststart = 0, fusekeepall = 0, fuseminfork = 0, choose_bestonly = 0;
  int fuseswapit = 0;
};
NewTechSettings new_tech_settings();                   // the settings in force
void set_new_tech_settings(const NewTechSettings& s);  // all of them at once
// The parameters of search level `level` for `taxa` taxa (as the option "level" sets them).
void apply_search_level(double level, double taxa);
