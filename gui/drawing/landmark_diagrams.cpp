// The landmark boxes of the landmark viewer, drawn with cairo: the scaling
// of the coordinates into a box, the projection of three-dimensional points,
// frames, grids, points, the lines joining them, the ancestral silhouette,
// trajectories, user connections, numbers and the depth order of 3-D boxes.
#include "gui/drawing/landmark_diagrams.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/core.h"
#include "data/data.h"
#include "gui/drawing/drawing_text.h"
#include "landmarks/landmarks.h"

// Shared state that the drawing functions pass to each other. fill_landmark_box_gtk sets the scale
// gfactor before a box is drawn, and drawcube sets the target linedc and the origin linexshif,
// lineyshif. box_point, project_box_point and line3d read these, so they give the places of the
// current box only after that.
LandDrawing landdraw;
LandmarkScene landscene;

// Colours are kept on a scale of 0 to 255; select_pen divides them by 255 for cairo.
LandPen CreateLandPen(double width, int red, int green, int blue) {
  return LandPen{1, width, red * 1.0, green * 1.0, blue * 1.0};
}

namespace {

// Puts a pen into the context: its colour and width, lines solid.
void select_pen(cairo_t* cr, const LandPen& pen) {
  cairo_set_source_rgb(cr, pen.red / 255, pen.green / 255, pen.blue / 255);
  cairo_set_line_width(cr, pen.width);
  cairo_set_dash(cr, nullptr, 0, 0);
}
// Has to come after select_pen, which resets the context to solid lines. One pattern entry makes
// the dashes and the gaps equally long.
void dashed(cairo_t* cr) { cairo_set_dash(cr, landdraw.dashpattern, 1, 0); }

// Fills the current path white and gives back the colour in force before.
void fill_white(cairo_t* cr) {
  // The extra reference keeps the old source alive: setting white makes the context drop its own
  // reference to it.
  cairo_pattern_t* before = cairo_pattern_reference(cairo_get_source(cr));
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  cairo_set_source(cr, before);
  cairo_pattern_destroy(before);
}

// A pixel coordinate from a scaled value, truncated towards zero. Values
// beyond any drawing (a position far outside the bounding box) are held
// within a range that an int holds; a value that is not a number is 0.
int pixel(double v) {
  // Tested before the clamp, because NaN passes through std::clamp and its conversion to int is
  // undefined.
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -1e7, 1e7));
}

// A text with its baseline one pixel above (x, y), in the font size given;
// the colour becomes black afterwards.
void text_out(cairo_t* cr, double x, double y, const std::string& text, int size) {
  if (text.empty()) return;
  show_drawing_text(cr, x, y - 1, text.c_str(), size);
  cairo_set_source_rgb(cr, 0, 0, 0);
}

// A disc of the pen in force: its outline stroked, filled and stroked again.
void disc(cairo_t* cr, double x, double y, double radius) {
  // Starts a new sub-path so that cairo does not join the arc to a current point with a straight
  // line. The stroke adds half the line width outside the radius.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
  cairo_stroke_preserve(cr);
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
}

bool in_tree(const LandmarkTree& t, int node) {
  // The root's entry holds the node count, so it bounds the node numbers and is itself not zero;
  // an entry of 0 marks a node that is not in the tree.
  return t.tree && node >= 0 && node < t.tree[t.nt] && t.tree[node] != 0;
}
bool is_terminal(const LandmarkTree& t, int node) { return node < t.nt; }

// The position of point i at a node as it is drawn: at a terminal that
// lacks it, the ancestor's position, which counts as substituted. Null when
// even that is missing (then nothing of the point is drawn there).
struct Placed {
  const double* p = nullptr;
  bool substituted = false;
};
Placed place(const LandmarkScene& s, int i, int node) {
  const LandmarkPoints& pts = s.points;
  if (node < 0 || node >= pts.nodes) return {};
  const double* p = pts.at(i, node);
  if (!land_point_missing(p)) return {p, false};
  // Inner nodes and the root get no substitute. For the root this also keeps its entry, the node
  // count, from being taken for an ancestor.
  if (!is_terminal(s.tree, node)) return {};
  const int anc = s.tree.tree[node];
  if (anc < 0 || anc >= pts.nodes) return {};
  const double* q = pts.at(i, anc);
  if (land_point_missing(q)) return {};
  return {q, true};
}
// The position of point i at a node itself, null when missing there.
const double* own(const LandmarkScene& s, int i, int node) {
  // Callers pass -1 as the ancestor of the root and rely on getting null for it, so they need no
  // test of their own.
  if (node < 0 || node >= s.points.nodes) return nullptr;
  const double* p = s.points.at(i, node);
  return land_point_missing(p) ? nullptr : p;
}
// With config {0, 0, 0, 1, 1} the first points are 0 and 3 and the last ones 2 and 4. The line
// drawing uses this to keep points of different configurations unconnected.
bool first_of_config(const LandmarkPoints& pts, int i) { return i == 0 || pts.config[i - 1] != pts.config[i]; }
bool last_of_config(const LandmarkPoints& pts, int i) {
  return i + 1 >= pts.charsize || pts.config[i + 1] != pts.config[i];
}
// The point index of a flat point number, -1 when it is not among those shown.
int shown_index(const LandmarkPoints& pts, int flat) {
  // With first_point 20 and 5 points shown, flat number 22 gives 2 and 25 gives -1.
  const int i = flat - pts.first_point;
  return i >= 0 && i < pts.charsize ? i : -1;
}

// The scale of a box: the smaller of the scales of the axes that have a
// range (an axis whose coordinates are all equal has none); 0 when no axis
// has one, so that every point lies at the box's origin.
double box_scale(bool three_d) {
  const LandDrawing& d = landdraw;
  double g = std::numeric_limits<double>::infinity();
  auto lower = [&g](double side, double lo, double hi) {
    // One common scale keeps the proportions of the shape. A box of 60 by 60 with an x range of 3
    // and a y range of 2 offers 20 and 30; 20 is taken, so both axes fit.
    if (hi - lo > 0 && std::isfinite(hi - lo)) g = std::min(g, side / (hi - lo));
  };
  lower(d.lboxwid, d.gloxmin, d.gloxmax);
  lower(d.lboxhei, d.gloymin, d.gloymax);
  if (three_d) lower(d.lboxhei, d.glozmin, d.glozmax);
  return std::isfinite(g) ? g : 0;
}

// ---------------------------------------------------------------------------
// Two-dimensional boxes
// ---------------------------------------------------------------------------

struct Box2d {
  int x0 = 0, yb = 0;  // left edge and bottom of the box
  double px(const double* p) const { return x0 + pixel((p[0] - landdraw.gloxmin) * landdraw.gfactor); }
  // Subtracted from the bottom edge because cairo's y grows downwards while the data's y is to
  // grow upwards.
  double py(const double* p) const { return yb - pixel((p[1] - landdraw.gloymin) * landdraw.gfactor); }
};

// Adds to the path only; the caller strokes it, after choosing the pen.
void segment(cairo_t* cr, const Box2d& b, const double* from, const double* to) {
  cairo_move_to(cr, b.px(from), b.py(from));
  cairo_line_to(cr, b.px(to), b.py(to));
}

void grid_2d(cairo_t* cr, const Box2d& b, int cells) {
  const LandDrawing& d = landdraw;
  select_pen(cr, d.gridpen);
  // Horizontal lines from the bottom up; with one cell only the bottom line.
  const double step = cells > 1 ? static_cast<double>(d.lboxhei) / (cells - 1) : d.lboxhei;
  int sum = 0;
  double y = b.yb;
  for (int n = 0; n < cells; ++n) {
    cairo_move_to(cr, b.x0, pixel(y));
    cairo_line_to(cr, b.x0 + d.lboxwid, pixel(y));
    // The truncated sum decides when the top is reached. A height of 100 with 5 cells steps by 25
    // and stops after the lines at 0, 25, 50 and 75, leaving out the one on the top edge; with 4
    // cells the sums are 33, 66 and 99, so the fourth line is drawn.
    sum = pixel(sum + step);
    if (sum >= d.lboxhei) break;
    y -= step;
  }
  // Vertical lines from the left edge; with one cell only the left line.
  const int xstep = cells > 1 ? d.lboxwid / (cells - 1) : d.lboxwid;
  // The step is a whole number of pixels: a width of 100 with 4 cells gives lines at 0, 33, 66 and
  // 99.
  for (int n = 0, off = 0; n < cells && off < d.lboxwid; ++n, off += std::max(xstep, 1)) {
    cairo_move_to(cr, b.x0 + off, b.yb);
    cairo_line_to(cr, b.x0 + off, b.yb - d.lboxhei);
    // A width smaller than the number of gaps gives a step of 0; the left line is then the only
    // one.
    if (xstep <= 0) break;
  }
  cairo_stroke(cr);
}

void user_connections_2d(cairo_t* cr, const LandmarkScene& s, const Box2d& b, int node) {
  const LandDrawing& d = landdraw;
  const std::vector<int>& cl = s.points.connectlist;
  // The list holds pairs of flat point numbers, and an odd number left at the end is ignored. A
  // pair is skipped when either point is not shown or has no position at this node. Each line is
  // stroked by itself because its pen depends on its two ends.
  for (size_t k = 0; k + 1 < cl.size(); k += 2) {
    const int i = shown_index(s.points, cl[k]), j = shown_index(s.points, cl[k + 1]);
    if (i < 0 || j < 0) continue;
    const Placed p = place(s, i, node), q = place(s, j, node);
    if (!p.p || !q.p) continue;
    if (p.substituted || q.substituted) {
      select_pen(cr, d.substlinepen);
      dashed(cr);
    } else {
      select_pen(cr, d.linepen);
    }
    segment(cr, b, p.p, q.p);
    cairo_stroke(cr);
  }
}

// Paints from back to front: white ground with frame, grid, ancestor's configuration, user
// connections, points with their lines, and the numbers on top. A change of this order changes
// what covers what. The scale in landdraw must already be that of this box.
void fill_box_2d(const LandmarkScene& s, int node, cairo_t* cr, int shift) {
  LandDrawing& d = landdraw;
  const LandmarkTree& t = s.tree;
  const LandmarkPoints& pts = s.points;
  Box2d b;
  // The box is centred on the node: xpos 200 and a width of 60 put its left edge at 170.
  b.x0 = shift + t.xpos[node] - d.lboxwid / 2;
  const int top = t.ypos[node] - d.lboxhei / 2;
  b.yb = t.ypos[node] + d.lboxhei / 2;
  // Without a frame the outline is still stroked, in white, so whatever lay under the edge is
  // covered too.
  select_pen(cr, display_the_frame ? d.framepen : d.whitepen);
  cairo_rectangle(cr, b.x0, top, d.lboxwid, d.lboxhei);
  // The path is kept because fill_white needs it for the inside of the box.
  cairo_stroke_preserve(cr);
  fill_white(cr);
  select_pen(cr, d.framepen);

  const int cells = pts.landcells;
  if (display_the_grid && cells >= 1) grid_2d(cr, b, cells);

  const bool at_root = node == t.nt;
  // The root's tree entry is the node count, so -1 stands for its missing ancestor and own returns
  // null for it.
  const int anc = at_root ? -1 : t.tree[node];
  // The ancestor's configuration behind the node's, in grey.
  if (show_ances_config && !root) {
    select_pen(cr, d.sillinepen);
    const double* prev = nullptr;
    for (int i = 0; i < pts.charsize; ++i) {
      const double* p = own(s, i, anc);
      if (p) disc(cr, b.px(p), b.py(p), d.hpointpensz);
      if (showlines && !first_of_config(pts, i) && p && prev) {
        segment(cr, b, prev, p);
        cairo_stroke(cr);
      }
      // Set even when p is null: a missing point breaks the line. If point 1 of 0, 1, 2 is
      // missing, no line joins 0 to 2.
      prev = p;
    }
    if (show_user_connectors) {
      const std::vector<int>& cl = pts.connectlist;
      for (size_t k = 0; k + 1 < cl.size(); k += 2) {
        const int i = shown_index(pts, cl[k]), j = shown_index(pts, cl[k + 1]);
        if (i < 0 || j < 0) continue;
        const double *p = own(s, i, anc), *q = own(s, j, anc);
        if (!p || !q) continue;
        select_pen(cr, d.sillinepen);
        segment(cr, b, p, q);
        cairo_stroke(cr);
      }
    }
  }
  if (show_user_connectors) user_connections_2d(cr, s, b, node);

  // The points, their trajectories and the lines between them. A line that
  // touches a point taken from the ancestor is dashed.
  Placed prev;
  for (int i = 0; i < pts.charsize; ++i) {
    const Placed here = place(s, i, node);
    if (!here.p) {
      // Remembers the gap, so that the next point is not joined across it.
      prev = here;
      continue;
    }
    const double* p = here.p;
    // A substituted point lies exactly on the ancestor's, so a trajectory for it would have no
    // length.
    if (show_apolines && !at_root && !here.substituted) {
      if (const double* a = own(s, i, anc)) {
        select_pen(cr, d.apopen);
        segment(cr, b, p, a);
        cairo_stroke(cr);
      }
    }
    if (show_descendant_states && !is_terminal(t, node) && t.lef) {
      select_pen(cr, d.descpen);
      // Walks the descendants: lef gives the first, sis the next one, and a negative number ends
      // the chain. A descendant that lacks the point gets no line, since own makes no
      // substitution.
      for (int c = t.lef[node]; c >= 0; c = t.sis[c])
        if (const double* q = own(s, i, c)) {
          segment(cr, b, p, q);
          cairo_stroke(cr);
        }
    }
    select_pen(cr, here.substituted ? d.misspen : d.pointpen);
    // The disc is drawn before the line that reaches it from the previous point, so the connecting
    // line runs over both discs.
    disc(cr, b.px(p), b.py(p), d.hpointpensz);
    if (showlines && !first_of_config(pts, i) && prev.p) {
      if (here.substituted || prev.substituted) {
        select_pen(cr, d.substlinepen);
        dashed(cr);
      } else {
        select_pen(cr, d.linepen);
      }
      segment(cr, b, prev.p, p);
      cairo_stroke(cr);
    }
    prev = here;
  }

  if (show_numbers) {
    select_pen(cr, d.numberpen);
    for (int i = 0; i < pts.charsize; ++i) {
      const Placed here = place(s, i, node);
      if (!here.p) continue;
      // The number is the index among the points shown, counted from 0, not the flat point number.
      // It stands to the upper right of the disc, clear of it by the disc's radius and 2 pixels.
      text_out(cr, b.px(here.p) + d.hpointpensz + 2, b.py(here.p) - d.hpointpensz - 2, fmt("%i ", i), t.tfont_size);
    }
    cairo_stroke(cr);
  }
  select_pen(cr, d.gridpen);
}

// ---------------------------------------------------------------------------
// Three-dimensional boxes
// ---------------------------------------------------------------------------

// The box point (a, b, c) of a data point of the current cube.
struct BoxPoint {
  int a = 0, b = 0, c = 0;
};
// The first coordinate is mirrored here and mirrored back in project_box_point, which takes w - a:
// in a box 60 wide a scaled x of 20 becomes a = 40 and is then read as 20 again. The second is not
// mirrored here, so the same subtraction there turns the data's y upwards on the screen.
BoxPoint box_point(const double* p) {
  const LandDrawing& d = landdraw;
  return {d.lboxwid - pixel((p[0] - d.gloxmin) * d.gfactor), pixel((p[1] - d.gloymin) * d.gfactor),
          pixel((p[2] - d.glozmin) * d.gfactor)};
}
// Draws into landdraw.linedc rather than into a context handed in, so drawcube must have set it.
// The caller strokes the path.
void segment3d(const BoxPoint& u, const BoxPoint& v) { line3d(u.a, u.b, u.c, v.a, v.b, v.c); }

// The range of projected x, projected y and depth of the bounding box, for the shading.
struct DepthRanges {
  // The limits start reversed, so the first call of widen replaces them all.
  double xlo = 1e8, xhi = -1e8, ylo = 1e8, yhi = -1e8, dlo = 1e8, dhi = -1e8;
  void widen(double x, double y, double dep) {
    xlo = std::min(xlo, x), xhi = std::max(xhi, x);
    ylo = std::min(ylo, y), yhi = std::max(yhi, y);
    dlo = std::min(dlo, dep), dhi = std::max(dhi, dep);
  }
};
// 15 times the place of v between lo and hi; 0 when the range is empty.
double share15(double v, double lo, double hi) { return hi > lo ? 15 * (v - lo) / (hi - lo) : 0; }

// The depth keys of a node's entries and their order, nearest last.
DepthRanges depth_order(const LandmarkScene& s, int node, int entries) {
  LandDrawing& d = landdraw;
  DepthRanges r;
  double x = 0, y = 0, dep = 0;
  // The eight corners of the bounding box set the ranges first, so the shades relate to the whole
  // box and not just to where this node's points happen to lie.
  for (double cx : {d.gloxmin, d.gloxmax})
    for (double cy : {d.gloymin, d.gloymax})
      for (double cz : {d.glozmin, d.glozmax}) {
        land_convert_to_3d(&x, &y, &dep, cx, cy, cz);
        r.widen(x, y, dep);
      }
  const int n = s.points.charsize;
  const int anc = node == s.tree.nt ? -1 : s.tree.tree[node];
  for (int e = 0; e < entries; ++e) {
    // Entries below n are the node's own points, those from n on the ancestor's: with n = 5, entry
    // 7 is point 2 of the ancestor. drawcube decodes the numbers in the same way.
    const double* p = own(s, e % n, e < n ? node : anc);
    if (p) {
      land_convert_to_3d(&x, &y, &dep, p[0], p[1], p[2]);
      r.widen(x, y, dep);
    }
    d.landdepths[e] = dep;
  }
  // Restarts from the natural order for every box, so the order left by the previous box has no
  // influence on equal depths.
  std::iota(d.landorder.begin(), d.landorder.begin() + entries, 0);
  // The sort is stable: at equal depth the node's point comes before the ancestor's, and points
  // keep their index order.
  std::stable_sort(d.landorder.begin(), d.landorder.begin() + entries,
                   [&d](int u, int v) { return d.landdepths[u] < d.landdepths[v]; });
  return r;
}

// The shade of an entry drawn in depth order: the further right, the higher
// (the smaller its projected y) and the nearer it lies in the box, the
// lighter.
void shade(const DepthRanges& r, const double* p, bool silhouette) {
  LandDrawing& d = landdraw;
  double x = 0, y = 0, dep = 0;
  land_convert_to_3d(&x, &y, &dep, p[0], p[1], p[2]);
  const double l = share15(x, r.xlo, r.xhi), k = share15(r.yhi - y, 0, r.yhi - r.ylo), u = share15(dep, r.dlo, r.dhi);
  // Held at 0 or above because a negative number raised to 1.5 is not a number. The three shares
  // sum to at most 45. A sum of 9 or less gives v 0 and red 50; a sum of 22.5 gives base 3, v 5
  // and the colour 175, 25, 25, or grey 175 for the silhouette.
  const double base = std::max(0.0, (l + k + u) / 4.5 - 2);
  const int v = pixel(std::pow(base, 1.5));
  if (silhouette) {
    const int grey = std::min(235, 50 + 25 * v);
    d.shadepen = CreateLandPen(d.hpointpensz + 4, grey, grey, grey);
  } else {
    d.shadepen = CreateLandPen(d.hpointpensz, std::min(255, 50 + 25 * v), 5 * v, 5 * v);
  }
}

// The three edges that meet in the corner (w, w, 0). They are drawn before the points, the other
// nine by frame_front after them, so the points appear inside the cube.
void frame_back(cairo_t* cr) {
  const int w = landdraw.lboxwid;
  select_pen(cr, landdraw.backframepen);
  line3d(w, w, 0, w, w, w);
  line3d(0, w, 0, w, w, 0);
  line3d(w, 0, 0, w, w, 0);
  cairo_stroke(cr);
}
void frame_front(cairo_t* cr) {
  const int w = landdraw.lboxwid;
  select_pen(cr, landdraw.gridpen);
  // Each row holds the two ends of one edge, as a, b, c and a, b, c. Together with the three of
  // frame_back they make the twelve edges of the cube.
  const int e[9][6] = {{0, 0, 0, w, 0, 0}, {0, 0, w, w, 0, w}, {0, 0, 0, 0, 0, w},
                       {w, 0, 0, w, 0, w}, {0, w, w, w, w, w}, {0, w, 0, 0, w, w},
                       {0, 0, w, 0, w, w}, {w, 0, w, w, w, w}, {0, 0, 0, 0, w, 0}};
  for (const auto& s : e) line3d(s[0], s[1], s[2], s[3], s[4], s[5]);
  cairo_stroke(cr);
}
void grid_3d(cairo_t* cr, int cells) {
  const int w = landdraw.lboxwid;
  select_pen(cr, landdraw.gridpen);
  // At least 1, since a step of 0, from more cells than pixels, would never end the loops below. A
  // width of 60 with 4 cells gives lines at 0, 15, 30 and 45 both ways, on the plane c = 0; the
  // edge at 60 is left to the frame.
  const int step = std::max(1, cells > 0 ? w / cells : w);
  for (int k = 0; k < w; k += step) line3d(k, 0, 0, k, w, 0);
  for (int k = 0; k < w; k += step) line3d(0, k, 0, w, k, 0);
  cairo_stroke(cr);
}

}  // namespace

void prepare_landmark_order(int count) {
  // Room for the node's points and as many of its ancestor, whether or not the ancestor is shown.
  const size_t n = 2 * static_cast<size_t>(std::max(count, 0));
  landdraw.landdepths.assign(n, 0);
  landdraw.landorder.resize(n);
  std::iota(landdraw.landorder.begin(), landdraw.landorder.end(), 0);
}

void project_box_point(double a, double b, double c, double* x, double* y) {
  const LandDrawing& d = landdraw;
  const int w = d.lboxwid, h = w / 2;
  // Brings the box point to coordinates that start at the corner (w, w, 0), which is therefore the
  // centre of the rotation.
  const double v[3] = {w - a, w - b, c};
  double p[3], q[3];
  // xrotmat is applied first and yrotmat to its result; the order matters, because rotations about
  // different axes do not commute. q[2] is not used, so the projection is parallel: distance does
  // not make anything smaller. If both matrices were the identity, a box 60 wide would put the
  // point a = 60, b = 0 at linexshif - 30, lineyshif + 30.
  for (int r = 0; r < 3; ++r) p[r] = xrotmat[3 * r] * v[0] + xrotmat[3 * r + 1] * v[1] + xrotmat[3 * r + 2] * v[2];
  for (int r = 0; r < 3; ++r) q[r] = yrotmat[3 * r] * p[0] + yrotmat[3 * r + 1] * p[1] + yrotmat[3 * r + 2] * p[2];
  *x = d.linexshif - h + q[0];
  *y = d.lineyshif - h + q[1];
}

void line3d(double a1, double b1, double c1, double a2, double b2, double c2) {
  cairo_t* cr = landdraw.linedc;
  // Without a target nothing is drawn. With one, the line is only added to the path, so several
  // lines can share one stroke, as those of the frame and the grid do.
  if (!cr) return;
  double x = 0, y = 0;
  project_box_point(a1, b1, c1, &x, &y);
  cairo_move_to(cr, x, y);
  project_box_point(a2, b2, c2, &x, &y);
  cairo_line_to(cr, x, y);
}

void land_convert_to_3d(double* x, double* y, double* depth, double px, double py, double pz) {
  const LandDrawing& d = landdraw;
  // A coordinate this far down marks a missing point: only *x is written, and y and depth keep
  // what the caller had in them.
  if (px < -1000000) {
    *x = LAND_POINT_MISSING;
    return;
  }
  // Works in data units with neither scale nor box origin, so the results serve for ordering and
  // shading, not for drawing. The y is mirrored within its range: with limits 2 and 6, a value of
  // 3 becomes 5.
  const double v[3] = {px - d.gloxmin, d.gloymax + d.gloymin - py, pz - d.glozmin};
  double p[3], q[3];
  for (int r = 0; r < 3; ++r) p[r] = xrotmat[3 * r] * v[0] + xrotmat[3 * r + 1] * v[1] + xrotmat[3 * r + 2] * v[2];
  for (int r = 0; r < 3; ++r) q[r] = yrotmat[3 * r] * p[0] + yrotmat[3 * r + 1] * p[1] + yrotmat[3 * r + 2] * p[2];
  *x = q[0];
  *y = q[1];
  *depth = -q[2];
}

void drawpoint3d(cairo_t* cr, double a, double b, double c, double radius) {
  cairo_pattern_t* colour = cairo_pattern_reference(cairo_get_source(cr));
  const double width = cairo_get_line_width(cr);
  double x = 0, y = 0;
  project_box_point(a, b, c, &x, &y);
  // Leaves a thin white ring around the point: the outline is stroked 2 wide in white, then the
  // fill in the pen's colour covers its inner half. The ring keeps overlapping points apart.
  // Colour and line width are put back, so the pen chosen by the caller stays in force.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
  cairo_stroke_preserve(cr);
  cairo_set_source(cr, colour);
  cairo_fill(cr);
  cairo_set_line_width(cr, width);
  cairo_pattern_destroy(colour);
}

// Draws one cube from back to front: white ground, back edges, grid, points, user connections,
// numbers, front edges. With draw_frontal_landmarks_last set, the points of the node and of its
// ancestor go through one loop sorted by depth; otherwise the ancestor's configuration is drawn
// whole before the node's. The scale must have been set by the caller.
void drawcube(const LandmarkScene& s, int node, cairo_t* cr, int shift) {
  LandDrawing& d = landdraw;
  const LandmarkTree& t = s.tree;
  const LandmarkPoints& pts = s.points;
  const int w = d.lboxwid;
  // line3d takes its target from here, so this has to precede the frame, the grid and the lines.
  d.linedc = cr;
  d.whitepen = CreateLandPen(3, 255, 255, 255);
  select_pen(cr, d.whitepen);
  // Clears more than the cube's own square, since a turned cube reaches beyond it. With width and
  // height 60 at (200, 100) the area runs from 105 to 235 across and from 30 to 180 down.
  cairo_rectangle(cr, shift + t.xpos[node] - w - w / 2 - 5, t.ypos[node] - d.lboxhei - 10, 2 * w + 10,
                  5 * d.lboxhei / 2);
  cairo_stroke_preserve(cr);
  fill_white(cr);
  d.linexshif = shift + t.xpos[node];
  d.lineyshif = t.ypos[node] + d.lboxhei / 2;

  const bool at_root = node == t.nt;
  const int anc = at_root ? -1 : t.tree[node];
  const int n = pts.charsize;
  const bool in_depth = draw_frontal_landmarks_last != 0;
  // The ancestor's points join the list only when they are to be sorted among the node's; in the
  // plain order the loop further down sees the node's points alone.
  const int entries = in_depth && show_ances_config && !at_root ? 2 * n : n;
  // Must come before depth_order, which writes by index into these arrays and does not enlarge
  // them.
  if (in_depth && static_cast<int>(d.landorder.size()) < entries) prepare_landmark_order(n);
  DepthRanges ranges;
  if (in_depth) ranges = depth_order(s, node, entries);

  if (display_the_frame) frame_back(cr);
  if (display_the_grid) grid_3d(cr, pts.landcells);

  if (show_ances_config && !at_root && !in_depth) {
    const double* prev = nullptr;
    for (int i = 0; i < n; ++i) {
      const double* p = own(s, i, anc);
      if (p) {
        select_pen(cr, d.silpointpen);
        const BoxPoint u = box_point(p);
        drawpoint3d(cr, u.a, u.b, u.c, d.hpointpensz);
        if (showlines && !first_of_config(pts, i) && prev) {
          select_pen(cr, d.sillinepen);
          segment3d(box_point(prev), u);
        }
        cairo_stroke(cr);
      }
      prev = p;
    }
    select_pen(cr, d.framepen);
  }

  for (int k = 0; k < entries; ++k) {
    // Turns the place in the drawing order into an entry, and the entry into a point index and its
    // owner. An ancestor's point is taken by own, so nothing is substituted for one it lacks.
    const int e = in_depth ? d.landorder[k] : k;
    const bool silhouette = e >= n;
    const int i = silhouette ? e - n : e;
    const Placed here = silhouette ? Placed{own(s, i, anc), false} : place(s, i, node);
    if (!here.p) continue;
    const BoxPoint u = box_point(here.p);
    if (show_connectors) {
      select_pen(cr, d.framepen);
      // A line from the point to its foot on the plane c = 0, where the grid lies; it shows the
      // third coordinate.
      line3d(u.a, u.b, 0, u.a, u.b, u.c);
      cairo_stroke(cr);
    }
    // Sets shadepen for this point, so it has to run before the pen is selected. A substituted
    // point still gets misspen instead.
    if (in_depth) shade(ranges, here.p, silhouette);
    select_pen(cr, here.substituted ? d.misspen : in_depth ? d.shadepen : d.pointpen);
    drawpoint3d(cr, u.a, u.b, u.c, d.hpointpensz);
    if (show_apolines && !at_root && !silhouette && !here.substituted) {
      if (const double* a = own(s, i, anc)) {
        select_pen(cr, d.apopen);
        segment3d(u, box_point(a));
        cairo_stroke(cr);
      }
    }
    if (show_descendant_states && !silhouette && !is_terminal(t, node) && t.lef) {
      select_pen(cr, d.descpen);
      for (int c = t.lef[node]; c >= 0; c = t.sis[c])
        if (const double* q = own(s, i, c)) {
          segment3d(u, box_point(q));
          cairo_stroke(cr);
        }
    }
    // Joins the point to the next index rather than to the one drawn before, because in depth
    // order neighbours in the drawing are not neighbours in the configuration. The test also keeps
    // i + 1 within the points shown.
    if (showlines && !last_of_config(pts, i)) {
      const double* next = silhouette ? own(s, i + 1, anc) : place(s, i + 1, node).p;
      if (next) {
        select_pen(cr, here.substituted ? d.substlinepen : silhouette ? d.sillinepen : d.linepen);
        segment3d(box_point(next), u);
        cairo_stroke(cr);
      }
    }
  }

  if (show_user_connectors && !pts.connectlist.empty()) {
    const std::vector<int>& cl = pts.connectlist;
    // Pass 0 draws the ancestor's connections, pass 1 the node's over them. Pass 0 is skipped when
    // the ancestor is not shown or the node is the root.
    for (int pass = show_ances_config && !at_root ? 0 : 1; pass < 2; ++pass)
      for (size_t k = 0; k + 1 < cl.size(); k += 2) {
        const int i = shown_index(pts, cl[k]), j = shown_index(pts, cl[k + 1]);
        if (i < 0 || j < 0) continue;
        const Placed p = pass == 0 ? Placed{own(s, i, anc), false} : place(s, i, node);
        const Placed q = pass == 0 ? Placed{own(s, j, anc), false} : place(s, j, node);
        if (!p.p || !q.p) continue;
        select_pen(cr, pass == 0 ? d.sillinepen : p.substituted || q.substituted ? d.substlinepen : d.linepen);
        segment3d(box_point(p.p), box_point(q.p));
        cairo_stroke(cr);
      }
  }

  if (show_numbers) {
    select_pen(cr, d.numberpen);
    for (int i = 0; i < n; ++i) {
      const Placed here = place(s, i, node);
      if (!here.p) continue;
      const BoxPoint u = box_point(here.p);
      double x = 0, y = 0;
      // The text is placed in pixels on the screen, so the numbers stay upright however the cube
      // is turned.
      project_box_point(u.a, u.b, u.c, &x, &y);
      text_out(cr, x + d.hpointpensz, y - d.hpointpensz, fmt("%i ", i), t.tfont_size);
    }
    cairo_stroke(cr);
  }
  // Comes last, so that the nearer edges pass over points and lines.
  if (display_the_frame) frame_front(cr);
}

void fill_landmark_box_gtk(const LandmarkScene& s, int node, cairo_t* cr, int shift) {
  LandDrawing& d = landdraw;
  if (!in_tree(s.tree, node)) return;
  // The scale is worked out anew for each box, from the box size and the coordinate limits in
  // landdraw.
  d.gfactor = d.gfactorx = d.gfactory = box_scale(false);
  d.gfactorz = 0;
  if (d.landtree3d) {
    // The third axis can only lower the scale or leave it as it is, unless x and y have no range;
    // then it alone sets it.
    d.gfactor = box_scale(true);
    drawcube(s, node, cr, shift);
    return;
  }
  fill_box_2d(s, node, cr, shift);
}

void draw_landmark_boxes(const LandmarkScene& s, cairo_t* cr) {
  const LandmarkTree& t = s.tree;
  if (!t.tree || !t.xpos || !t.ypos) return;
  if (landdraw.landtree3d) text_out(cr, 600, t.text_height + 10, fmt("Tilt %i, rot %i", tilt, rot), t.font_size);
  const int last = t.tree[t.nt] - 1;
  // A node is hidden when it or one of its ancestors lies inside a shrunk clade.
  auto hidden = [&t](int node) {
    if (!t.allow_shrinkings || !t.shrinkthenod) return false;
    const int count = t.tree[t.nt];
    // Climbs from the node towards the root. The count of steps ends the climb even if the
    // ancestor entries should form a loop.
    for (int v = node, steps = 0; v >= 0 && v < count && steps <= count; v = t.tree[v], ++steps) {
      if (t.shrinkthenod[v] == -2) return true;
      if (v == t.nt) break;
    }
    return false;
  };
  // Goes down from the highest number, so where boxes overlap the terminals, which have the lowest
  // numbers, lie on top.
  for (int node = last; node >= 0; --node) {
    // A null show_the_landmarks means that no node is switched off.
    if (!in_tree(t, node) || (t.show_the_landmarks && !t.show_the_landmarks[node])) continue;
    if (hidden(node)) continue;
    fill_landmark_box_gtk(s, node, cr, 0);
  }
}

void gtkLandraw(const DiagramWindow&, cairo_t* cr) { draw_landmark_boxes(landscene, cr); }

int landmark_name_clearance(int node) {
  const LandmarkTree& t = landscene.tree;
  if (!t.tree || !in_tree(t, node) || (t.show_the_landmarks && !t.show_the_landmarks[node])) return 0;
  // A box spans half its width right of the node, a cube 5 pixels more.
  const int half = landdraw.lboxwid / 2 + (landdraw.landtree3d ? 5 : 0);
  // With a box 60 wide this gives 34, with a cube 39; a node without a box gets 0 from the test
  // above.
  return half + 4;
}

void change_brush_size(int step) {
  LandDrawing& d = landdraw;
  // A step of 0 changes no size and just builds the pens from the present ones. Going down stops
  // at 1, 2 and 1.
  if (step > 0) {
    ++d.hpointpensz, ++d.hmisspensz, ++d.hconnectpensz;
  } else if (step < 0) {
    d.hpointpensz = std::max(1, d.hpointpensz - 1);
    d.hmisspensz = std::max(2, d.hmisspensz - 1);
    d.hconnectpensz = std::max(1, d.hconnectpensz - 1);
  }
  // The pens hold copies of the widths, so they must be built again whenever a size changes.
  d.pointpen = CreateLandPen(d.hpointpensz, 255, 0, 0);
  d.silpointpen = CreateLandPen(d.hpointpensz, 120, 120, 120);
  d.misspen = CreateLandPen(d.hmisspensz, 120, 120, 120);
  d.linepen = CreateLandPen(d.hconnectpensz, 255, 0, 0);
  d.sillinepen = CreateLandPen(d.hconnectpensz, 120, 120, 120);
  d.whitepen = CreateLandPen(d.hpointpensz + 2, 255, 255, 255);
  d.numberpen = CreateLandPen(2, 0, 0, 0);
}

namespace {
// Equals what landmark_name_clearance gives for a cube, half the width and 9, so the room also
// suffices for flat boxes, which need 5 less.
int landmark_name_clearance_room() { return landdraw.lboxwid / 2 + 9; }
}  // namespace

int minorgs(int landtree3d, int lboxwid, int text_height) {
  // A width of 60 gives 100 for cubes and 90 for flat boxes; two text lines win when they are
  // higher, and the result is never below 25.
  int orgy = landtree3d ? 5 * lboxwid / 3 : 3 * lboxwid / 2;
  orgy = std::max(orgy, 2 * text_height);
  return orgy <= 24 ? 25 : orgy;
}

// The order matters: the rows are laid out first, then the boxes below the new top margin, then
// the area is widened, the terminals are shifted and the whole is redrawn. Callbacks that are not
// set are skipped.
void redo_diagram(const LandmarkScene& s, int* xpos, const DiagramRelayout& r) {
  const LandDrawing& d = landdraw;
  if (r.lay_out_rows) r.lay_out_rows();
  const int orgy = minorgs(d.landtree3d, d.lboxwid, s.tree.text_height);
  if (r.tree_orgy) *r.tree_orgy = orgy;
  if (r.lay_out_boxes) r.lay_out_boxes(orgy);
  // The room of the boxes, and of the names that start right of them.
  if (r.widen_box) r.widen_box(d.lboxwid + r.bleng + 10 + landmark_name_clearance_room(), 2 * d.lboxhei);
  const LandmarkTree& t = s.tree;
  // Boxes are centred on xpos, so half a width to the right puts a terminal's left edge where its
  // branch ends. The shift adds to xpos and therefore counts on the callbacks having laid the
  // positions out afresh; on old ones it would pile up.
  for (int v = 0; v < t.nt; ++v)
    if (in_tree(t, v) && (!t.show_the_landmarks || t.show_the_landmarks[v])) xpos[v] += d.lboxwid / 2;
  if (r.redraw) r.redraw();
}

void gtk_change_boxtree_parms(int key, BoxTreeShape& shape, const LandmarkScene& s, int* xpos,
                              const std::function<void()>& redo) {
  const LandmarkTree& t = s.tree;
  // Redraws keeping the leftmost node (the smallest positive x) where it was.
  auto anchored = [&] {
    int anchor = -1;
    for (int v = t.tree[t.nt] - 1; v >= 0; --v)
      if (in_tree(t, v) && xpos[v] > 0 && (anchor < 0 || xpos[v] < xpos[anchor])) anchor = v;
    const int before = anchor < 0 ? 0 : xpos[anchor];
    if (redo) redo();
    if (anchor < 0) return;
    // If the anchor stood at 40 and the new layout puts it at 55, all nodes move by -15. The
    // anchor keeps its place on the screen while the rest of the tree stretches or shrinks around
    // it.
    const int dx = before - xpos[anchor];
    for (int v = 0; v < t.tree[t.nt]; ++v) xpos[v] += dx;
  };
  // The keys come in pairs, one to decrease and one to increase: F1 and F2 the thickness, F3 and
  // F4 the branch length, F5 and F6 the span. While the tree is fitted to the screen, F3 and F4
  // change the width factor instead of bleng.
  switch (key - LANDKEY_F1) {
    case 0:
      if (*shape.bthick != 0) *shape.bthick -= 1;
      break;
    case 1:
      *shape.bthick += 1;
      break;
    case 2:
      if (!shape.fit_tree_to_screen) {
        *shape.bleng = std::max(1, *shape.bleng - 1);
        if (redo) redo();
      } else {
        *shape.fitwidthfact = std::max(0.0005, *shape.fitwidthfact * 0.75);
        anchored();
      }
      break;
    case 3:
      if (!shape.fit_tree_to_screen) {
        *shape.bleng += 1;
        if (redo) redo();
      } else {
        *shape.fitwidthfact += 0.333333 * *shape.fitwidthfact;
        // Growth by a third nearly undoes the 0.75 of the case before: 1.5 goes to 1.125 and back
        // to about 1.5.
        anchored();
      }
      break;
    case 4:
      *shape.bspan -= 1;
      // Large spans move faster while fitting: 40 first becomes 39, then loses 3 more and ends at
      // 36. At 29 or below the step stays 1.
      if (shape.fit_tree_to_screen && *shape.bspan > 29) *shape.bspan -= static_cast<int>(*shape.bspan * 0.1);
      if (redo) redo();
      break;
    case 5:
      *shape.bspan += 1;
      // The counterpart upwards: 40 becomes 41 and gains 4 more, giving 45.
      if (shape.fit_tree_to_screen && *shape.bspan > 30) *shape.bspan += static_cast<int>(*shape.bspan * 0.1);
      if (redo) redo();
      break;
    default:
      break;
  }
}

std::string landtree_help_text() {
  static const char* const lines[] = {"Legal keys for tree-viewer are:",
                                      "",
                                      "     T \t        display boxes for terminal Taxa",
                                      "     A\t        display boxes for Ancestors",
                                      "     N\t        display No boxes",
                                      "     L \t        toggle default connector Lines",
                                      "     S \t        toggle Series of user defined lines",
                                      "     P \t        display trajectories from",
                                      "      \t                ancestors (=aPomorphies)",
                                      "     D\t        display trajectories leading",
                                      "      \t                to Descendants",
                                      "     C\t        toggle display of Connectors (3D only)",
                                      "     F \t        toggle display of Frame",
                                      "     G\t        toggle display of Grid",
                                      "   +/-\t        increase/decrease box size",
                                      "      \t                (you can also use 1/2 keys)",
                                      " F1-F2\t        change box tilt (3D only)",
                                      "F11-12\t        rotate box (3D only). If your keyboard",
                                      "      \t                doesn't recognize F11-F12, you",
                                      "      \t                can use F9-F10 instead.",
                                      "     O\t        overlap ancestor with each node",
                                      "     U\t        toggle display of nUmbers",
                                      "Ctrl-S\t        save tree diagram as SVG",
                                      "Ctrl-T\t        toggle display of landmark toolbox"};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\n";
  return text;
}

namespace {
cairo_status_t write_to_checked(void* closure, const unsigned char* data, unsigned int length) {
  auto* file = static_cast<CheckedFile*>(closure);
  // cairo keeps the error as the status of the surface, where write_land_diagram_svg finds it
  // after the surface is finished.
  return file->write(std::string_view(reinterpret_cast<const char*>(data), length)) ? CAIRO_STATUS_SUCCESS
                                                                                    : CAIRO_STATUS_WRITE_ERROR;
}
}  // namespace

bool write_land_diagram_svg(const std::string& file, int width, int height, const SvgMargins& m,
                            const std::function<void(cairo_t*)>& paint, std::string* error) {
  CheckedFile out;
  if (!out.open(file, "SVG file")) {
    if (error) *error = out.failure();
    return false;
  }
  cairo_surface_t* surface =
      cairo_svg_surface_create_for_stream(write_to_checked, &out, width + m.left + m.right, height + m.top + m.bottom);
  cairo_t* cr = cairo_create(surface);
  // Moves the origin inside the margins, so paint can use the same coordinates as in the window.
  cairo_translate(cr, m.left, m.top);
  // line3d draws into linedc, so it points to the SVG context while paint runs. It is put back
  // afterwards, as this context is destroyed below.
  cairo_t* before = landdraw.linedc;
  landdraw.linedc = cr;
  if (paint) paint(cr);
  landdraw.linedc = before;
  // Read before cairo_destroy, since the context and its status are gone after it.
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // cairo may hand over the rest of the document only now, so the status of the surface and the
  // end of the file are checked after this call.
  cairo_surface_finish(surface);
  const bool written = drawn && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (written && out.finish()) return true;
  // A failure of the file has its own message; the general one is used when the file reports none.
  if (error) *error = out.failed() ? out.failure() : "Could not draw the landmark diagram";
  out.give_up();
  return false;
}

int save_land_diagram_as_svg(const std::function<std::string()>& ask, const DiagramWindow& window,
                             const SvgMargins& margins, const std::function<void(cairo_t*)>& paint,
                             std::string* error) {
  if (error) error->clear();
  const std::string file = autosvg ? autosvg_file : ask ? ask() : std::string();
  // No name, for instance from a dialog that was cancelled, gives 0 with the error text left
  // empty; a failed write also gives 0, but with a text. With autosvg set, nobody is asked.
  if (file.empty()) return 0;
  return write_land_diagram_svg(file, window.width, window.height, margins, paint, error) ? 1 : 0;
}

LandmarkPoints landmark_points_shown(int first_point, int count) {
  LandmarkPoints pts;
  pts.first_point = first_point;
  pts.nodes = nodz;
  pts.connectlist = land_user_connections();
  pts.landcells = land_grid_cells();
  for (int k = 0; k < count; ++k) {
    const int flat = first_point + k;
    int g = -1;
    // Finds the configuration whose range holds the flat number. With starts 0 and 5 and sizes 5
    // and 4, number 6 belongs to configuration 1 and is its point 1.
    for (int c = 0; c < landnc; ++c)
      if (flat >= landstartpoint[c] && flat < landstartpoint[c] + gnumrecs[c]) g = c;
    // The first number outside all configurations ends the list, so charsize can be smaller than
    // count.
    if (g < 0) break;
    pts.config.push_back(g);
    // The coordinates are stored point by point, within a point node by node, three axes each:
    // with 10 nodes, axis 1 of node 4 of point 2 is at 2 * 30 + 4 * 3 + 1 = 73.
    for (int v = 0; v < nodz; ++v)
      for (int axis = 0; axis < 3; ++axis)
        pts.positions.push_back(land_point_coordinate(g, flat - landstartpoint[g], v, axis));
    // Counted together with the entries in config and positions, so the three stay in step.
    ++pts.charsize;
  }
  return pts;
}
