// Texts of the tree and landmark drawings, laid out by Pango so that a name
// in any script finds a font that has its letters (cairo's own text calls
// know one face and draw a missing letter as an empty box). The same calls
// draw into the window, PNG images and SVG files.
#pragma once

#include <pango/pangocairo.h>

#include <string>

// The layout of a text of a drawing in the drawings' face at size pixels;
// text is UTF-8 or bytes of a single-byte code page (read as WINDOWS-1252).
// The caller releases it (g_object_unref).
PangoLayout* drawing_text_layout(cairo_t* cr, const char* text, int size);
// The extents of the letters of such a text as drawn, in pixels.
struct DrawingTextExtents {
  double width = 0, height = 0;
};
DrawingTextExtents drawing_text_extents(cairo_t* cr, const char* text, int size);
// Draws the text with its baseline starting at (x, y), in the current colour;
// the current path is left empty.
void show_drawing_text(cairo_t* cr, double x, double y, const char* text, int size);
