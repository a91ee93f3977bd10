// What the File, Data and Help menus share among their files: the handlers
// of the Data menu that the File menu's table binds to the window's template.
#pragma once

#include <gtk/gtk.h>

// Data menu (data_menu.cpp).
void on_data_outgroup_activate(GtkMenuItem* item, gpointer window);
// The handlers here need external linkage, because the table fileMenuCallbacks takes their
// addresses from another source file. Their names are part of the interface: the table turns each
// into the string by which the template finds it, so a rename has to be made in the template as
// well.
void on_data_SubTaxon_define_activate(GtkMenuItem* item, gpointer window);
void on_data_character_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterStatus_active_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterStatus_additive_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterStatus_sankoff_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterStatus_showChange_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterStatus_weights_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterStatus_steps_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterStatus_cont_activate(GtkMenuItem* item, gpointer window);
void on_data_show_landims_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterGroups_define_activate(GtkMenuItem* item, gpointer window);
void on_data_SubCharacterGroups_select_activate(GtkMenuItem* item, gpointer window);
// Both parameters must stay as they are even where a handler ignores one: GTK calls through an
// untyped pointer and passes the item, then the user data.
void on_data_LinkHomologs_activate(GtkMenuItem* item, gpointer window);
void on_data_Dependences_Save_activate(GtkMenuItem* item, gpointer window);
void on_data_define_activate(GtkMenuItem* item, gpointer window);
void on_data_savedata_activate(GtkMenuItem* item, gpointer window);
void on_data_SubExport_NEXUS_activate(GtkMenuItem* item, gpointer window);
void on_data_SubExport_TPS_activate(GtkMenuItem* item, gpointer window);
void on_data_SubExport_Fasta_activate(GtkMenuItem* item, gpointer window);
void on_data_showMatrix_activate(GtkMenuItem* item, gpointer window);
void on_data_SubEdit_merge_activate(GtkMenuItem* item, gpointer window);
void on_data_SubEdit_charnames_activate(GtkMenuItem* item, gpointer window);
void on_data_SubEdit_taxnames_activate(GtkMenuItem* item, gpointer window);
// A handler added to this list is not yet reachable from the template; it also needs its HANDLER
// line in fileMenuCallbacks.
void on_data_SubEdit_landmark_activate(GtkMenuItem* item, gpointer window);
