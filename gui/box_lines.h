// The box-drawing characters drawn as lines that fill their cells
// (box_lines.cpp).
#pragma once

#include <cairo.h>
#include <glib.h>

bool is_box_line(gunichar c);  // a box-drawing character (U+2500 to U+257F)
// Draws the box-drawing character c over its cell (its left, top, width and
// height, in the units of cr) in the source colour of cr.
void draw_box_line(cairo_t* cr, gunichar c, double x, double y, double width, double height);
