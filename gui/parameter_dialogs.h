// The parameter dialogs and the menu handlers of the parameter dialogs, the
// dependence dialogs and the matrix editors that the window's menus open.
// Each dialog procedure follows the dialog protocol (gui/dialogs.h): opened
// with a title and its parent, it leaves its result in exvalis.
#pragma once

#include <gtk/gtk.h>

#include "gui/dialogs.h"

// --- Dialog procedures -------------------------------------------------------
void NewMatrixFunc(DialogMsg msg, GtkWidget* parent);          // a new empty matrix
void CompareDataFunc(DialogMsg msg, GtkWidget* parent);        // options of comparing data sets (compare_data)
void OutgroupFunc(DialogMsg msg, GtkWidget* parent);           // the outgroup taxon
void CcodeFunc(DialogMsg msg, GtkWidget* parent);              // character settings
void SelectFromBlockFunc(DialogMsg msg, GtkWidget* parent);    // character selections from a block
void DefineConstraintsFunc(DialogMsg msg, GtkWidget* parent);  // constraints picked on the box tree
void SaveDataFunc(DialogMsg msg, GtkWidget* parent);           // the data set saved as a command file
void EditCharnamesFunc(DialogMsg msg, GtkWidget* parent);      // character and state names
void EditTaxnamesFunc(DialogMsg msg, GtkWidget* parent);       // taxon names
void LandmarkAlignmentFunc(DialogMsg msg, GtkWidget* parent);  // alignment of landmark configurations
// The landmark configuration of a TPS export, into dalandis; exvalis
// negative when cancelled.
void TpsConfigFunc(DialogMsg msg, GtkWidget* parent);

// --- Menu handlers ------------------------------------------------------------
// Data > Character blocks-groups > Active block(s).
void gtk_menuset_active_blocks(GtkMenuItem* item, gpointer window);
// Data > Character dependences.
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
// Data > Edit data > Taxon edit... and Character edit...: the matrix editors.
void handle_TaxDataEdit(GtkMenuItem* item, gpointer window);
void handle_CharDataEdit(GtkMenuItem* item, gpointer window);
