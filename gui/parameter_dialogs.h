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
void CountChangesFunc(DialogMsg msg, GtkWidget* parent);   // counts of specific changes
void LandmarksSvgFunc(DialogMsg msg, GtkWidget* parent);   // landmark configurations as SVG
extern int landmarks_svg_state;                            // its state word (0 closed, 2 shown)

// --- Analyze menu ---------------------------------------------------------------
void IenumFunc(DialogMsg msg, GtkWidget* parent);  // implicit enumeration
extern int ienum_state;                            // its state word (0 closed, 2 shown)
// The traditional search: after OK the rseed and mult commands it composed
// are left in junkstr for the caller to run.
void TraditionalSearchFun(DialogMsg msg, GtkWidget* parent);
// The suboptimal values: after OK the values below, which the caller turns
// into a subopt command.
void SuboptimalFunc(DialogMsg msg, GtkWidget* parent);
extern int autoset_sub;                                        // suboptimal set from a reference and a percentage
extern int mysubref;                                           // that reference
extern double mysubperc;                                       // that percentage
void SearchLevelFunc(DialogMsg msg, GtkWidget* parent);        // search level
void TimeoutFunc(DialogMsg msg, GtkWidget* parent);            // time-outs of searches
void ResampleFunc(DialogMsg msg, GtkWidget* parent);           // resampling
void EstimateConsensusFunc(DialogMsg msg, GtkWidget* parent);  // consensus estimation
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

// --- Settings and Format menus ------------------------------------------------
void ReportOptionsFunc(DialogMsg msg, GtkWidget* parent);      // progress-report options
void MemoryFunc(DialogMsg msg, GtkWidget* parent);             // memory settings
void ConsenseOptionsFunc(DialogMsg msg, GtkWidget* parent);    // consensus options
extern int consense_options_state;                             // its state word (0 closed, 2 shown)
void CollapseRulesFunc(DialogMsg msg, GtkWidget* parent);      // collapsing rules
extern int collapse_rules_state;                               // its state word (0 closed, 2 shown)
void ImpliedWeightingFunc(DialogMsg msg, GtkWidget* parent);   // implied weighting
void XWeightsFunc(DialogMsg msg, GtkWidget* parent);           // extended implied weighting
void LandSettingsFunc(DialogMsg msg, GtkWidget* parent);       // landmark general settings
void LandmarkSwappingFunc(DialogMsg msg, GtkWidget* parent);   // landmark searches
void RandomSeedFunc(DialogMsg msg, GtkWidget* parent);         // random seed
void UserDialogRatioFunc(DialogMsg msg, GtkWidget* parent);    // size of script-defined dialogs
void SignificantDigitsFunc(DialogMsg msg, GtkWidget* parent);  // significant digits of tables

// --- File and Data menus ------------------------------------------------------
void NewMatrixFunc(DialogMsg msg, GtkWidget* parent);  // a new empty matrix
// The options of comparing two data sets: after OK the settings in
// compare_data (gui/menus.h), which the caller turns into a dcomp command.
void CompareDataFunc(DialogMsg msg, GtkWidget* parent);
void OutgroupFunc(DialogMsg msg, GtkWidget* parent);           // the outgroup taxon
void CcodeFunc(DialogMsg msg, GtkWidget* parent);              // character settings
void SelectFromBlockFunc(DialogMsg msg, GtkWidget* parent);    // character selections from a block
extern int select_from_block_state;                            // its state word (0 closed, 2 shown)
void DefineConstraintsFunc(DialogMsg msg, GtkWidget* parent);  // constraints picked on the box tree
void SaveDataFunc(DialogMsg msg, GtkWidget* parent);           // the data set saved as a command file
void EditCharnamesFunc(DialogMsg msg, GtkWidget* parent);      // character and state names
void EditTaxnamesFunc(DialogMsg msg, GtkWidget* parent);       // taxon names
void LandmarkAlignmentFunc(DialogMsg msg, GtkWidget* parent);  // alignment of landmark configurations
// The landmark configuration of a TPS export, into dalandis; exvalis
// negative when cancelled.
void TpsConfigFunc(DialogMsg msg, GtkWidget* parent);
// The menu handlers of the active blocks, the character dependences and the
// matrix editors.
void gtk_menuset_active_blocks(GtkMenuItem* item, gpointer window);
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

// --- Dialogs that other dialogs open or embed -----------------------------------
// The typed definition of a character-state tree: after OK (exvalis 1) the
// text is in cstree_text, from which the character-settings dialog builds its
// command; nothing is run.
void CstreeTextFunc(DialogMsg msg, GtkWidget* parent);
extern std::string cstree_text;  // the last character-state tree accepted
// The new-technology search dialog as the resampling and script-defined
// dialogs embed it: non-zero after OK, with the search composed in junkstr.
int setNewTechSearchFunc(const char* title, GtkWidget* parent);
// A script-defined dialog runs an embedded dialog now (some choices are not
// offered there).
extern int is_for_user_dlg;
