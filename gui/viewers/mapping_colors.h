// The colours-for-mapping dialog (Format > Graphic trees options > Colors
// for mapping): sliders for the colour and lightness of each state's entry
// of the mapping table, a bar that shows the colours OK would give, and the
// buttons that save and read mapping-colours files. OK sets the user colours
// from the table.
#pragma once

#include <gtk/gtk.h>

#include "gui/dialogs.h"

extern int mapping_entry;  // the entry of the mapping table being edited (0 to 9 states, 10 ambiguous)
// The dialog procedure: opens the dialog on its opening call and handles its
// controls on the others. exvalis is 1 after OK, else 0.
void MappingColorsFunc(DialogMsg msg, GtkWidget* parent);
// Sets the four sliders of the dialog built by builder from an entry of the
// mapping table.
void show_mapping_entry(int entry, GtkBuilder* builder);
// Draws the colour bar: on white, one line per entry in the colour OK would
// give it, State 0 at the top and Ambig at the bottom.
gboolean line_painter(GtkWidget* area, cairo_t* cr, gpointer data);
