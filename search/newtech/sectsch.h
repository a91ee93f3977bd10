// Sectorial searches: their settings and option words, the recursion levels
// of sectors analysed by the user's own commands, a sector turned into a data
// set of its own, and the analysis of one sector.
#pragma once

#include "core/core.h"
#include "search/search.h"

// Declared in search/search.h, defined here: ss_recurse_level, use_user_ss_insts,
// ban_commands_from_ss_recursion, prepare_ss_recursive_mem,
// reset_pre_recurse_status, giveme_tmpmemtree.

// ---------------------------------------------------------------------------
// Settings (sectsch_settings.cpp): kept between commands.
// ---------------------------------------------------------------------------

constexpr int MAX_USER_SELECTIONS = 30;     // numbers of selections the user may give for successive sizes
constexpr int MAX_XSS_DIVISIONS = 64;       // most exclusive divisions of a tree
constexpr int SS_INSTRUCTION_LIMIT = 1024;  // characters of one level's user instructions

extern int ss_type;               // 1 random, 2 constraint-based, 3 exclusive, 4 diameter sectors
extern int ssminsize, ssmaxsize;  // smallest and largest random sector
extern int sscursize, ssmaxsels;  // the random driver's current size and its selections
extern int ssgrowfactor;          // percent by which the random sector size grows
extern int ssmaxsubfactor;        // divisor of the number of selections per size
extern int maxnumusersels;        // numbers of selections given by the user (0: none)
extern int numusersels[MAX_USER_SELECTIONS];
extern int ssmaxfailure;                              // failed selections after which the size moves on (0: off)
extern int ssminfork, ssmaxfork;                      // smallest and largest constraint-based sector
extern int ssnumrounds;                               // cycles over the groups for constraint-based sectors
extern int serial_xss_chunkbeg, serial_xss_chunkend;  // first and last number of exclusive divisions
extern int serial_xss_numrounds;                      // rounds over the whole tree for exclusive sectors
extern int serial_xss_tbr_freq;                       // global TBR every that many exclusive rounds
extern int serial_xss_use_even_sizes;                 // exclusive sectors of sizes as even as possible
extern int xss_addroot;                               // exclusive sectors always include the base of the tree
extern int dss_center, dss_diameter;                  // node and diameter of the diameter sector
extern int ssgotodrift;                               // sectors of this size or more are drifted
extern int ssgotocomb;                                // sectors of this size or more get combined analyses (0: never)
extern int ssnumstarts;                               // random addition sequences plus TBR for small sectors
extern int sscombstarts;                              // starts for sectors of combined analyses
extern int ssdriftcycles;                             // drift cycles for drifted sectors
extern int num_fuses_all_starts;                      // rounds of fusing the starts of small sectors (0: none)
extern int ssglobaltbr, ss_large_globaltbr;           // global TBR every that many substitutions (0: never)
extern double ssstopscore;                            // drifting a tree stops at this score (0: no stop)
extern int sstakequals;                               // equally good sub-trees are accepted
extern int ss_keepall;                                // trees stay as the searches left them (0: cleaned)
extern int ss_maxrecurse;                             // most recursion levels of user-instructed sectors
extern int is_tracked_sectsch;                        // nodes are tracked between the whole tree and the sector
extern int ss_dosingle_tree;                          // the tree to search (-1: all); for one command
extern char** user_ss_insts;                          // the instructions of each recursion level
extern int reading_sectsch_insts;                     // 1 while instructions are read
// The sector driver chosen by the last command (null: the random driver).
extern double (*ss_driver)(int* tree);

// Reads option words and bracketed instructions until no word follows; the
// number of words and bracket blocks read.
int parse_ss_options();
// Prints the settings.
void show_ss_options();
// Takes one character, then shows the settings when ";" follows, else reads options.
void set_ss_options();
// The error of a recursion deeper than the save slots allow.
[[noreturn]] void maxrecurserr();

// ---------------------------------------------------------------------------
// Recursion levels (sector_recursion.cpp)
// ---------------------------------------------------------------------------

extern int* sectsch_tracking_chart;  // nodz ints, filled by the sector code
extern double minianal_score_gain;   // score gain of the last sector analysis
extern int original_report_status;   // the report switch kept by sectsch at level 0
extern int sectsch_tracking_limit;   // nodes the tracking chart covers
// Per recursion level: the taxa of the data set, the sector's terminals, and
// the cluster size of Wagner trees (written by sectsch).
extern int *___rec_nt, *___rec_ntax, *___rec_clustersize;

// Saves the state into the slot of the current level and makes the sector
// the data set; the score of the sector's tree under extended implied
// weighting with packed weighting sets, else 0.
double store_pre_recurse_status();
// The tree buffer of a sector data set, with the sector's tree (nodes
// entries) as its one tree; tracked sectors keep the outer number of slots.
void assign_space_for_small_trees(const int* sector_tree, int nodes, int outer_maxtrees);
// The best score of the outermost search while a recursion runs, else -1.
double give_grand_overall_bestscore();

// ---------------------------------------------------------------------------
// A sector as a data set (sector_recursion.cpp)
// ---------------------------------------------------------------------------

// Turns the sector's reduced packing into the current data set, with the
// sector's tree as the one tree in memory.
void reinvent_data();

// ---------------------------------------------------------------------------
// Analysis of one sector (sector_analysis.cpp)
// ---------------------------------------------------------------------------

// Searches the sector's reduced data for a better tree of the sector (by
// the user's instructions when instructions is non-zero); 1 when a tree
// found replaced the sector's tree in sectree.
int minianal(int instructions);
// The tree buffer is full: says so and stops the search.
void setxmulfull();
