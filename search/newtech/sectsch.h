// Sectorial searches: their settings and option words, the recursion levels
// of sectors analysed by the user's own commands, a sector turned into a data
// set of its own, and the analysis of one sector.
#pragma once

#include "core/core.h"
#include "search/newtech/newtech.h"
#include "search/search.h"

// Declared in search/search.h, defined here: ss_recurse_level, use_user_ss_insts,
// ban_commands_from_ss_recursion, prepare_ss_recursive_mem,
// reset_pre_recurse_status, giveme_tmpmemtree.

// ---------------------------------------------------------------------------
// Settings (sectsch_settings.cpp): kept between commands.
// ---------------------------------------------------------------------------

constexpr int MAX_XSS_DIVISIONS = 64;       // most exclusive divisions of a tree
constexpr int SS_INSTRUCTION_LIMIT = 1024;  // characters of one level's user instructions

// The settings of sectorial searches: SectorSettings (search/newtech/newtech.h).
extern SectorSettings sector_settings;
inline const int& ss_type = sector_settings.ss_type;  // 1 random, 2 constraint-based, 3 exclusive, 4 diameter sectors
inline const int& ssminsize = sector_settings.ssminsize;
inline const int& ssmaxsize = sector_settings.ssmaxsize;  // smallest and largest random sector
inline const int& sscursize = sector_settings.sscursize;
inline const int& ssmaxsels = sector_settings.ssmaxsels;        // the random driver's current size and its selections
inline const int& ssgrowfactor = sector_settings.ssgrowfactor;  // percent by which the random sector size grows
inline const int& ssmaxsubfactor = sector_settings.ssmaxsubfactor;  // divisor of the number of selections per size
inline const int& maxnumusersels = sector_settings.maxnumusersels;  // numbers of selections given by the user (0: none)
inline const int (&numusersels)[MAX_USER_SELECTIONS] = sector_settings.numusersels;
inline const int& ssmaxfailure =
    sector_settings.ssmaxfailure;  // failed selections after which the size moves on (0: off)
inline const int& ssminfork = sector_settings.ssminfork;
inline const int& ssmaxfork = sector_settings.ssmaxfork;      // smallest and largest constraint-based sector
inline const int& ssnumrounds = sector_settings.ssnumrounds;  // cycles over the groups for constraint-based sectors
inline const int& serial_xss_chunkbeg = sector_settings.serial_xss_chunkbeg;
inline const int& serial_xss_chunkend =
    sector_settings.serial_xss_chunkend;  // first and last number of exclusive divisions
inline const int& serial_xss_numrounds =
    sector_settings.serial_xss_numrounds;  // rounds over the whole tree for exclusive sectors
inline const int& serial_xss_tbr_freq =
    sector_settings.serial_xss_tbr_freq;  // global TBR every that many exclusive rounds
inline const int& serial_xss_use_even_sizes =
    sector_settings.serial_xss_use_even_sizes;                // exclusive sectors of sizes as even as possible
inline const int& xss_addroot = sector_settings.xss_addroot;  // exclusive sectors always include the base of the tree
inline const int& dss_center = sector_settings.dss_center;
inline const int& dss_diameter = sector_settings.dss_diameter;  // node and diameter of the diameter sector
inline const int& ssgotodrift = sector_settings.ssgotodrift;    // sectors of this size or more are drifted
inline const int& ssgotocomb =
    sector_settings.ssgotocomb;  // sectors of this size or more get combined analyses (0: never)
inline const int& ssnumstarts = sector_settings.ssnumstarts;    // random addition sequences plus TBR for small sectors
inline const int& sscombstarts = sector_settings.sscombstarts;  // starts for sectors of combined analyses
inline const int& ssdriftcycles = sector_settings.ssdriftcycles;  // drift cycles for drifted sectors
inline const int& num_fuses_all_starts =
    sector_settings.num_fuses_all_starts;  // rounds of fusing the starts of small sectors (0: none)
inline const int& ssglobaltbr = sector_settings.ssglobaltbr;
inline const int& ss_large_globaltbr =
    sector_settings.ss_large_globaltbr;                          // global TBR every that many substitutions (0: never)
inline const double& ssstopscore = sector_settings.ssstopscore;  // drifting a tree stops at this score (0: no stop)
inline const int& sstakequals = sector_settings.sstakequals;     // equally good sub-trees are accepted
inline const int& ss_keepall = sector_settings.ss_keepall;       // trees stay as the searches left them (0: cleaned)
extern int is_tracked_sectsch;  // nodes are tracked between the whole tree and the sector
inline const int& ss_dosingle_tree = sector_settings.ss_dosingle_tree;  // the tree to search (-1: all); for one command
extern char** user_ss_insts;                                            // the instructions of each recursion level
extern int reading_sectsch_insts;                                       // 1 while instructions are read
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
