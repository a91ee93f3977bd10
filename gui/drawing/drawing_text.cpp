// Texts of the drawings through Pango: one face, its size in pixels, and the
// fonts that Pango finds for letters the face lacks.
#include "gui/drawing/drawing_text.h"

#include "core/core.h"

PangoLayout* drawing_text_layout(cairo_t* cr, const char* text, int size) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* face = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(face, static_cast<double>(size > 0 ? size : 1) * PANGO_SCALE);
  pango_layout_set_font_description(layout, face);
  pango_font_description_free(face);
  // Names read from files in a single-byte code page become UTF-8 as the text
  // view shows them.
  const std::string utf8 = text_utf8(text ? text : "", nullptr);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  return layout;
}

DrawingTextExtents drawing_text_extents(cairo_t* cr, const char* text, int size) {
  PangoLayout* layout = drawing_text_layout(cr, text, size);
  PangoRectangle ink;
  pango_layout_get_extents(layout, &ink, nullptr);
  g_object_unref(layout);
  return {static_cast<double>(ink.width) / PANGO_SCALE, static_cast<double>(ink.height) / PANGO_SCALE};
}

void show_drawing_text(cairo_t* cr, double x, double y, const char* text, int size) {
  PangoLayout* layout = drawing_text_layout(cr, text, size);
  const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  cairo_move_to(cr, x, y - baseline);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_new_path(cr);
}
