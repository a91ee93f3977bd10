// The parameter dialogs of searches, weighting, comparisons and parallel
// jobs that the menu items open, and the menu handlers they bring. Every
// dialog follows the protocol of DialogFunc (gui/dialogs.h): opened with a
// title and the main window as parent; after OK exvalis is 1 and the dialog
// has run the commands it composed (unless said otherwise below).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "gui/dialogs.h"

// --- Trees menu ---------------------------------------------------------------
void ConsensusFunc(DialogMsg msg, GtkWidget* parent);         // strict, majority, ... consensus
void SupertreesFunc(DialogMsg msg, GtkWidget* parent);        // supertrees
void GroupFreqsFunc(DialogMsg msg, GtkWidget* parent);        // group frequencies
void CompareGroupsFunc(DialogMsg msg, GtkWidget* parent);     // groups of one tree against another
void SprDistsFunc(DialogMsg msg, GtkWidget* parent);          // SPR distances
void PrunedTreesFunc(DialogMsg msg, GtkWidget* parent);       // pruned trees
void IterPcrFunc(DialogMsg msg, GtkWidget* parent);           // iterative PCR
void QuickPrunesFunc(DialogMsg msg, GtkWidget* parent);       // quick pruning heuristic
void OptimizePrunsetsFunc(DialogMsg msg, GtkWidget* parent);  // optimised prune sets
void AgreementFunc(DialogMsg msg, GtkWidget* parent);         // agreement subtrees
void ResolutionsFunc(DialogMsg msg, GtkWidget* parent);       // resolutions
void BremerFunc(DialogMsg msg, GtkWidget* parent);            // Bremer supports
void SwapAndRecordFunc(DialogMsg msg, GtkWidget* parent);     // swaps trees and records the moves
void TreeBufferFilterFunc(DialogMsg msg, GtkWidget* parent);  // tree-buffer filter
void ShowGroupsOnTreeFunc(DialogMsg msg, GtkWidget* parent);  // taxonomic groups on a tree
void TaxonomyFitFunc(DialogMsg msg, GtkWidget* parent);       // fit of taxonomic groups

// --- Optimize menu --------------------------------------------------------------
void ReferenceTreeFunc(DialogMsg msg, GtkWidget* parent);  // the reference tree of xcomp
// The tree the tree viewer shows (Control+G): sets currtree and redraws
// the viewer (its parent) when it changed.
void Just_Get_a_Tree_Number(DialogMsg msg, GtkWidget* parent);
void CountChangesFunc(DialogMsg msg, GtkWidget* parent);  // counts of specific changes
void LandmarksSvgFunc(DialogMsg msg, GtkWidget* parent);  // landmark configurations as SVG
extern int landmarks_svg_state;                           // its state word (0 closed, 2 shown)

// --- Analyze menu ---------------------------------------------------------------
void IenumFunc(DialogMsg msg, GtkWidget* parent);  // implicit enumeration
extern int ienum_state;                            // its state word (0 closed, 2 shown)
// The traditional search: after OK the search it composed is left in
// junkstr for the caller to run (or to keep, for the resampling dialog and
// script-defined dialogs, which open it with jaking set).
void TraditionalSearchFun(DialogMsg msg, GtkWidget* parent);
// A script-defined dialog runs an embedded search dialog (its text is kept, not run).
extern int is_for_user_dlg;
// The suboptimal values: after OK the values below, which the caller turns
// into a subopt command.
void SuboptimalFunc(DialogMsg msg, GtkWidget* parent);
extern int autoset_sub;                                  // suboptimal set from a reference and a percentage
extern int mysubref;                                     // that reference
extern double mysubperc;                                 // that percentage
void SearchLevelFunc(DialogMsg msg, GtkWidget* parent);  // search level
// The sub-dialogs of the new-technology search: its level (sets the level
// like SearchLevelFunc, silently), and the settings of ratchet, drift, tree
// fusing, sectorial searches and their random, constraint-based and
// exclusive sectors. They run no command: they edit the working values of
// the new-technology search dialog (new_tech_work, gui/dialogs/new_tech_subdialogs_text.h).
void NTSetLevelFunc(DialogMsg msg, GtkWidget* parent);
void RatchetOptionsFunc(DialogMsg msg, GtkWidget* parent);
void DriftOptionsFunc(DialogMsg msg, GtkWidget* parent);
void FusingOptionsFunc(DialogMsg msg, GtkWidget* parent);
void SectorialOptionsFunc(DialogMsg msg, GtkWidget* parent);
void RssParamsFunc(DialogMsg msg, GtkWidget* parent);
void CssParamsFunc(DialogMsg msg, GtkWidget* parent);
void XssParamsFunc(DialogMsg msg, GtkWidget* parent);
extern int ratchet_options_state, drift_options_state;         // their state words (0 closed, 2 shown)
void TimeoutFunc(DialogMsg msg, GtkWidget* parent);            // time-outs of searches
void ResampleFunc(DialogMsg msg, GtkWidget* parent);           // resampling
void EstimateConsensusFunc(DialogMsg msg, GtkWidget* parent);  // consensus estimation
// The new-technology search: after OK the search it composed is left in
// junkstr (setNewTechSearchFunc opens it and returns exvalis; the
// resampling and script-defined dialogs keep the text).
void NewTechSearchFunc(DialogMsg msg, GtkWidget* parent);
int setNewTechSearchFunc(const char* title, GtkWidget* parent);
// The menu handlers of the new-technology search and of the parallel runs.
void gtk_new_tech_search(GtkMenuItem* item, gpointer window);
void parallel_enabler(GtkMenuItem* item, gpointer window);
void parallel_num_tasker(GtkMenuItem* item, gpointer window);
void parallel_delayer(GtkMenuItem* item, gpointer window);
void parallel_get_with_exclamation(GtkMenuItem* item, gpointer window);
void parallel_host_selecter(GtkMenuItem* item, gpointer window);
void parallel_extra_mem(GtkMenuItem* item, gpointer window);
void parallel_host_status_checker(GtkMenuItem* item, gpointer window);
void parallel_job_shower(GtkMenuItem* item, gpointer window);
void parallel_killer(GtkMenuItem* item, gpointer window);
void parallel_locator(GtkMenuItem* item, gpointer window);
// The dialogs those items open: the number of tasks (into can_do_parallel),
// the task memory factor (into parallel_xmem), and the table of running
// jobs, in which the user marks jobs to kill, or to get, report on or spy
// (the marks stay in jobinfo for the item's handler).
void ParallelTasksFunc(DialogMsg msg, GtkWidget* parent);
void ParallelXmemFunc(DialogMsg msg, GtkWidget* parent);
void KillJobsFunc(DialogMsg msg, GtkWidget* parent);
void PendingJobsFunc(DialogMsg msg, GtkWidget* parent);
// Parallel runs are off for the window's analyses (can_do_parallel 0).
void disable_parallel_mode();
// Writes how jobs are retrieved now, and ends the line.
void report_parallel_delay();
// Hide or show the widget "<prefix><n>" of a builder; connect its "clicked"
// to the dialogs' button handler with the number n + offset.
void invisi(const char* prefix, int n, GtkBuilder* builder);
void dovisi(const char* prefix, int n, GtkBuilder* builder);
void dodasig(const char* prefix, int n, int offset, GtkBuilder* builder);

// --- Settings and Format menus ------------------------------------------------
void ReportOptionsFunc(DialogMsg msg, GtkWidget* parent);     // progress-report options
void MemoryFunc(DialogMsg msg, GtkWidget* parent);            // memory settings
void ConsenseOptionsFunc(DialogMsg msg, GtkWidget* parent);   // consensus options
extern int consense_options_state;                            // its state word (0 closed, 2 shown)
void CollapseRulesFunc(DialogMsg msg, GtkWidget* parent);     // collapsing rules
extern int collapse_rules_state;                              // its state word (0 closed, 2 shown)
void ImpliedWeightingFunc(DialogMsg msg, GtkWidget* parent);  // implied weighting
// The parameters of auto-weighted optimization (opened by the implied
// weighting dialog): OK writes them directly; no command is run.
void SlfwtParamsFunc(DialogMsg msg, GtkWidget* parent);
void XWeightsFunc(DialogMsg msg, GtkWidget* parent);          // extended implied weighting
void LandSettingsFunc(DialogMsg msg, GtkWidget* parent);      // landmark general settings
void LandmarkSwappingFunc(DialogMsg msg, GtkWidget* parent);  // landmark searches
void RandomSeedFunc(DialogMsg msg, GtkWidget* parent);        // random seed
void UserDialogRatioFunc(DialogMsg msg, GtkWidget* parent);   // size of script-defined dialogs
// Script-defined dialogs and getfname go through the window (once, when the
// window is built).
void install_user_dialogs();
void SignificantDigitsFunc(DialogMsg msg, GtkWidget* parent);  // significant digits of tables

// --- File and Data menus ------------------------------------------------------
void NewMatrixFunc(DialogMsg msg, GtkWidget* parent);  // a new empty matrix
// The options of comparing two data sets: after OK the settings in
// compare_data (gui/menus.h), which the caller turns into a dcomp command.
void CompareDataFunc(DialogMsg msg, GtkWidget* parent);
void OutgroupFunc(DialogMsg msg, GtkWidget* parent);  // the outgroup taxon
void CcodeFunc(DialogMsg msg, GtkWidget* parent);     // character settings
// The character-state tree typed for the character settings dialog: after
// OK the text in cstree_text, which that dialog sends.
void CstreeTextFunc(DialogMsg msg, GtkWidget* parent);
extern std::string cstree_text;
void SelectFromBlockFunc(DialogMsg msg, GtkWidget* parent);    // character selections from a block
extern int select_from_block_state;                            // its state word (0 closed, 2 shown)
void DefineConstraintsFunc(DialogMsg msg, GtkWidget* parent);  // constraints picked on the box tree
void SaveDataFunc(DialogMsg msg, GtkWidget* parent);           // the data set saved as a command file
void EditCharnamesFunc(DialogMsg msg, GtkWidget* parent);      // character and state names
void EditTaxnamesFunc(DialogMsg msg, GtkWidget* parent);       // taxon names
void LandmarkAlignmentFunc(DialogMsg msg, GtkWidget* parent);  // alignment of landmark configurations
// The landmark configuration of a TPS export, into dalandis and exvalis
// (both -1 when cancelled).
void TpsConfigFunc(DialogMsg msg, GtkWidget* parent);
extern int dalandis;             // the configuration chosen for a TPS export
int first_landmark_character();  // the first landmark configuration of the data (-1: none)
// The two taxon groups of the taxonomy fit, as typed, into anotherstring
// ("0 1" at every opening; at most 127 characters).
void TwoTaxonGroupsFunc(DialogMsg msg, GtkWidget* parent);
extern std::string anotherstring;
extern int two_taxon_groups_mode;  // the mode it is opened in (0 query, 1 store)
// The note that with a full tree buffer positive and negative constraints
// must refer to different trees; shown once a run (with treerefwarn).
void show_treerefwarn();
// The menu handlers of the active blocks, the character dependences and the
// matrix editors.
void gtk_menuset_active_blocks(GtkMenuItem* item, gpointer window);
// The choice of the active blocks under the caller's title.
void ActiveBlocksFunc(DialogMsg msg, GtkWidget* parent);
void on_data_SubCharacterDependences_enable_activate(GtkMenuItem* item, gpointer window);
void on_data_Link_options(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterDependences_define_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterDependences_undefine_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterDependences_get_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterDependences_show_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterDependences_showState_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterDependences_CountStates_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterDependences_showTransformations_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterDependences_current_activate(GtkMenuItem* item, gpointer window);
void handle_TaxDataEdit(GtkMenuItem* item, gpointer window);
void handle_CharDataEdit(GtkMenuItem* item, gpointer window);

// --- Dialogs and viewer operations of neighbouring parts that the comparison
// dialogs open ---------------------------------------------------------------------
// Shows the taxonomy tree in the box-tree viewer, for the user to mark the
// taxonomic groups to test.
void gtk_color_taxonomic_groups();
// The same for the taxonomic groups to show on a tree.
void GTK_color_taxonomic_groups();
