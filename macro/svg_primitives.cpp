// The pens, drawing operations and projection shared by the SVG drawings of
// the macro language. A pen loads an element template with integer slots;
// the drawing operations print it with page coordinates into the open file.
#include <climits>
#include <cmath>
#include <string>

#include "core/core.h"
#include "landmarks/landmarks.h"
#include "macro/svg_charts.h"
#include "macro/svg_drawing.h"

// Turns world or page coordinates into SVG element text and writes it to whichever output is open.
// A pen or circle call first stores a printf-style template in the shared svg_drawing state, and
// the drawing calls then fill its slots, so the template must be chosen before drawing and must
// have the slot count that the call supplies. The three-dimensional calls project each point and
// convert it to integers before printing. Labels and polygons build their own element text and
// leave the stored template alone.
SvgDrawing svg_drawing;

namespace {

constexpr const char* LINE_HEAD = "<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" ";

// The style of each pen, colour and black-and-white variants; a pen whose
// style starts with "<" is a whole element.
struct PenStyle {
  const char* colour;
  const char* black_and_white;
};
// Indexed by pen number, so the size must match the bound in SVG_SetPen. Pens 4 to 6 are whole
// circles with two slots, for SVG_Circle; the others are line styles that get four slots from
// LINE_HEAD, for SVG_LineTo and SVG_line3d.
constexpr PenStyle PENS[13] = {
    {"stroke-width=\"2\" stroke=\"rgb(0,0,0)\"", "stroke-width=\"3\" stroke=\"rgb(0,0,0)\""},  // 0: as pen 1
    {"stroke-width=\"2\" stroke=\"rgb(0,0,0)\"", "stroke-width=\"3\" stroke=\"rgb(0,0,0)\""},
    {"stroke-width=\"1\" stroke=\"rgb(160,160,160)\"", "stroke-width=\"1\" stroke=\"rgb(160,160,160)\""},
    {"stroke-width=\"1\" stroke=\"rgb(0,0,0)\"", "stroke-width=\"1\" stroke=\"rgb(0,0,0)\""},
    {"<circle cx=\"%i\" cy=\"%i\" r=\"2\" stroke=\"red\" fill=\"red\" />",
     "<circle cx=\"%i\" cy=\"%i\" r=\"4\" stroke=\"black\" fill=\"black\" />"},
    {"<circle cx=\"%i\" cy=\"%i\" r=\"2\" stroke=\"gray\" fill=\"gray\" />",
     "<circle cx=\"%i\" cy=\"%i\" r=\"4\" stroke=\"gray\" fill=\"gray\" />"},
    {"<circle cx=\"%i\" cy=\"%i\" r=\"2\" stroke=\"gray\" fill=\"gray\" />",
     "<circle cx=\"%i\" cy=\"%i\" r=\"4\" stroke=\"gray\" fill=\"gray\" />"},
    {"stroke-width=\"1\" stroke=\"rgb(255,0,0)\"", "stroke-width=\"5\" stroke=\"rgb(100,100,100)\""},
    {"stroke-width=\"1\" stroke-dasharray=\"2,2\"  stroke=\"gray\"",
     "stroke-width=\"5\" stroke-dasharray=\"3,2\"  stroke=\"gray\""},
    {"stroke-width=\"1\" stroke-dasharray=\"2,2\"  stroke=\"gray\"",
     "stroke-width=\"5\" stroke-dasharray=\"3,2\"  stroke=\"gray\""},
    {"stroke-width=\"1\" stroke=\"rgb(0,0,255)\"", "stroke-width=\"3\" stroke=\"rgb(160,160,160)\""},
    {"stroke-width=\"2\" stroke=\"rgb(0,255,0)\"", "stroke-width=\"3\" stroke=\"rgb(160,160,160)\""},
    {"stroke-width=\"2\" stroke=\"rgb(100,100,100)\"", "stroke-width=\"2\" stroke=\"rgb(100,100,100)\""},
};

// The page point of a world point; missing points keep the x that marks them.
struct PagePoint {
  int x = 0, y = 0;
  bool missing = false;
};
PagePoint page_of(double x, double y, double z) {
  // Only x marks a point as missing. The y of 0 is a placeholder that line and polygon callers
  // replace with a neighbour's y.
  if (svg_missing(x)) return {static_cast<int>(SVG_MISSING), 0, true};
  const SvgProjected p = SVG_project_3d(x, y, z);
  return {svg_page(p.x), svg_page(p.y), false};
}

}  // namespace

int svg_page(double v) {
  // Tested first because NaN fails both range comparisons below and would reach the cast, which is
  // undefined for NaN and for values outside int.
  if (std::isnan(v)) return static_cast<int>(SVG_MISSING);
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

void svg_write(const std::string& text) {
  if (svg_drawing.SVG_fp)
    svg_drawing.SVG_fp->write(text);
  else if (svg_chart_file_open())
    svg_put(text);
}

void SVG_SetPen(int pen) {
  // An unknown pen falls back to entry 0, which draws like pen 1.
  if (pen < 0 || pen > 12) pen = 0;
  const char* style = svg_drawing.black_and_white ? PENS[pen].black_and_white : PENS[pen].colour;
  svg_drawing.svgline = style[0] == '<' ? std::string(style) : std::string(LINE_HEAD) + style + " />";
}

void SVG_SetCircle(int radius, int r, int g, int b) {
  // The doubled percent signs survive this formatting as the two centre slots that SVG_Circle
  // fills later; radius and colour are fixed now.
  svg_drawing.svgline = fmt("<circle cx=\"%%i\" cy=\"%%i\" r=\"%i\" fill=\"rgb(%i,%i,%i)\" />", radius, r, g, b);
}

void SVG_Circle(int x, int y) { svg_write(fmt(svg_drawing.svgline.c_str(), x, y) + "\n"); }

void SVG_MoveToEx(int x, int y) {
  svg_drawing.svg_curpoint[0] = x;
  svg_drawing.svg_curpoint[1] = y;
}

// Since the current point is not advanced, a connected path needs SVG_MoveToEx before each
// segment: after a move to (0,0), lines to (10,0) and (10,10) both start at (0,0).
void SVG_LineTo(int x, int y) {
  svg_write(fmt(svg_drawing.svgline.c_str(), svg_drawing.svg_curpoint[0], svg_drawing.svg_curpoint[1], x, y) + "\n");
}

void SVG_TextOut() {}

// Scales the offsets from the box limits, applies xrotmat and then yrotmat, both stored row by
// row, and adds the page shifts last so that they are not rotated. It does not test for missing
// values; page_of does that beforehand.
SvgProjected SVG_project_3d(double x, double y, double z) {
  const SvgDrawing& d = svg_drawing;
  const double a = (x - d.gloxmin) * d.gfactorx;
  // Measured down from the maximum because SVG y grows downwards: with gloymax 10 and gfactory 2,
  // y = 7 gives 6.
  const double b = (d.gloymax - y) * d.gfactory;
  const double c = (z - d.glozmin) * d.gfactorz;
  const double* X = xrotmat;
  const double* Y = yrotmat;
  const double g = X[0] * a + X[1] * b + X[2] * c;
  const double o = X[3] * a + X[4] * b + X[5] * c;
  const double r = X[6] * a + X[7] * b + X[8] * c;
  return {Y[0] * g + Y[1] * o + Y[2] * r + d.linexshif, Y[3] * g + Y[4] * o + Y[5] * r + d.lineyshif,
          -(Y[6] * g + Y[7] * o + Y[8] * r)};
}

void SVG_line3d(double x1, double y1, double z1, double x2, double y2, double z2) {
  const PagePoint a = page_of(x1, y1, z1);
  PagePoint b = page_of(x2, y2, z2);
  if (b.missing) b.y = a.y;
  // The line below prints both ends itself; this only leaves the first end as the start for a
  // later SVG_LineTo.
  SVG_MoveToEx(a.x, a.y);
  svg_write(fmt(svg_drawing.svgline.c_str(), a.x, a.y, b.x, b.y) + "\n");
}

void SVG_nodenum_3d(int number, double x, double y, double z) {
  const PagePoint p = page_of(x, y, z);
  SVG_MoveToEx(p.x, p.y);
  svg_write(fmt("<text x=\"%i\" y=\"%i\" stroke-width=\"1\" font-family=\"Verdana\" font-size=\"6\">%i </text>\n",
                p.x + 4, p.y + 4, number));
}

void SVG_color_polygon(const SvgPoint3* points, int count, int r, int g, int b) {
  std::string text = "<polygon points=\"";
  // Carries the last y across missing points: page y values 40, missing, missing print as 40, 40,
  // 40, while a missing first point gets 0.
  int last_y = 0;
  for (int i = 0; i < count; ++i) {
    PagePoint p = page_of(points[i].x, points[i].y, points[i].z);
    if (p.missing) p.y = last_y;
    last_y = p.y;
    if (i) text += ' ';
    text += fmt("%i,%i", p.x, p.y);
  }
  text += fmt("\" fill=\"rgb(%i,%i,%i)\" stroke=\"rgb(100,100,100)\" stroke-width=\"2\" />\n", r, g, b);
  svg_write(text);
}

void SVG_quad_3d(const SvgPoint3 points[4], int r, int g, int b) { SVG_color_polygon(points, 4, r, g, b); }
