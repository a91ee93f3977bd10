// One landmark box: the configuration of one node of a tree drawn in a
// square, with the parent's configuration faintly behind it, the lines that
// show how each landmark moved from the parent or moves on to the children,
// the user's connections, numbers, a frame and a grid. Two-dimensional
// configurations are drawn flat, three-dimensional ones as a projected cube.
//
// A terminal that lacks a landmark shows it at its parent's position, in grey,
// and every line that touches such a replaced landmark is dashed.
#include <algorithm>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "macro/svg_drawing.h"

namespace {

// Pens of the elements of a box.
enum BoxPen {
  // The values reach SVG_SetPen as plain ints, so renumbering one here changes which pen is
  // chosen.
  FRAME = 1,
  BACK_EDGES = 2,
  GRID = 3,
  LANDMARK = 4,
  GREY_LANDMARK = 5,
  LINE = 7,
  DASHED = 8,
  APOMORPHY = 10,
  TO_CHILD = 11,
};

// p points into the caller's position buffer and owns nothing. When replaced is set, p is the
// parent's triple, and the drawing code turns that into a grey point and dashed lines. Only x is
// tested for a missing position.
struct Where {
  const double* p = nullptr;  // x, y, z
  bool replaced = false;
  bool missing() const { return svg_missing(p[0]); }
};

// Holds data by reference and anc by pointer, so both must outlive the box. The children are
// gathered once, for internal nodes only, because a terminal has none.
class Box {
 public:
  Box(const LandmarkBoxData& data, const int* anc, int node) : d_(data), anc_(anc), node_(node) {
    // Nodes in use run to the root's entry; the root has no parent.
    if (node >= nt)
      for (int v = 0; v < std::min(anc[nt], d_.nodes); ++v)
        if (v != nt && anc[v] == node) children_.push_back(v);
  }

  // Triples are grouped by landmark, then by node: with 10 nodes, landmark 2 of node 4 starts at 3
  // * (2 * 10 + 4) = 72. The cast keeps the product from being computed in int.
  const double* at(int j, int v) const { return d_.positions + 3 * (static_cast<size_t>(j) * d_.nodes + v); }
  bool is_root() const { return node_ == nt; }
  int parent() const { return anc_[node_]; }
  bool internal() const { return node_ >= nt; }
  bool parent_shown() const { return show_ances_config && !is_root(); }
  // The landmark as drawn at the node: a terminal's missing landmark is
  // taken from the parent.
  Where drawn(int j) const {
    // The parent's position is returned without a test of its own, so a replaced landmark can
    // still be missing.
    const double* p = at(j, node_);
    if (node_ < nt && svg_missing(p[0]) && !is_root()) return {at(j, parent()), true};
    return {p, false};
  }
  // The line to the parent is drawn for internal nodes and for terminals
  // whose own position is present.
  bool shows_apomorphy(int j) const {
    return show_apolines && !is_root() && (internal() || !svg_missing(at(j, node_)[0]));
  }
  // The connections of this configuration, as landmark indices.
  template <class F>
  void each_connection(F f) const {
    // Connections are stored as pairs of point numbers, and subtracting first_point gives landmark
    // indices. With first_point 20 and 5 points, the pair 21, 23 becomes 1, 3, while 19, 22 gives
    // -1, 2 and is skipped, as is any pair with an end outside this character.
    for (int k = 0; k < d_.connection_count; ++k) {
      const int a = d_.connections[2 * k] - d_.first_point, b = d_.connections[2 * k + 1] - d_.first_point;
      if (a >= 0 && a < d_.points && b >= 0 && b < d_.points) f(a, b);
    }
  }

  const LandmarkBoxData& d_;
  const int* anc_;
  int node_;
  std::vector<int> children_;
};

// --- two-dimensional boxes ---

int sx(double x) {
  // curxpos is the middle of the box, so half the width is taken off to measure from the left
  // edge.
  const SvgDrawing& s = svg_drawing;
  return s.curxpos + svg_page((x - s.gloxmin) * s.gfactor) - s.lboxwid / 2;
}
int sy(double y) {
  // Page y grows downwards while data y grows upwards, so the scaled distance is subtracted from
  // the bottom edge.
  const SvgDrawing& s = svg_drawing;
  return s.lboxhei / 2 + s.curypos - svg_page((y - s.gloymin) * s.gfactor);
}
void line_2d(int pen, const double* a, const double* b) {
  SVG_SetPen(pen);
  SVG_MoveToEx(sx(a[0]), sy(a[1]));
  SVG_LineTo(sx(b[0]), sy(b[1]));
}
void point_2d(int pen, const double* a) {
  SVG_SetPen(pen);
  SVG_Circle(sx(a[0]), sy(a[1]));
}

void frame_and_grid_2d(const LandmarkBoxData& data) {
  SvgDrawing& s = svg_drawing;
  // These are the four fields the bigframe branch alters; sx and sy read curxpos, curypos and both
  // sizes too, so landmark placement depends on them.
  const Keep<int> wid(s.lboxwid), hei(s.lboxhei), cx(s.curxpos), cy(s.curypos);
  // The frame grows by one cell, and its centre moves half a cell left and down. With 10 cells and
  // data filling a box of 120, the side becomes 132 and the centre shifts by 6, so the top and
  // right edges stay put and the extra 12 lies at the left and below. The test on landcells also
  // prevents a division by zero.
  if (data.bigframe && data.landcells > 0) {
    const int e = s.lboxwid / data.landcells;
    s.lboxwid += e;
    s.lboxhei += e;
    s.curypos += svg_page((s.gloymax - s.gloymin) / data.landcells * s.gfactor * 0.5);
    s.curxpos -= svg_page((s.gloxmax - s.gloxmin) / data.landcells * s.gfactor * 0.5);
  }
  const int L = s.curxpos - s.lboxwid / 2, R = s.curxpos + s.lboxwid / 2;
  const int T = s.curypos - s.lboxhei / 2, B = s.curypos + s.lboxhei / 2;
  if (display_the_frame) {
    SVG_SetPen(FRAME);
    // The top and left sides both start from the corner L, T, and the right and bottom ones from
    // R, B. This relies on SVG_LineTo leaving the starting point where SVG_MoveToEx put it.
    SVG_MoveToEx(L, T);
    SVG_LineTo(R, T);
    SVG_LineTo(L, B);
    SVG_MoveToEx(R, B);
    SVG_LineTo(R, T);
    SVG_LineTo(L, B);
  }
  // landcells - 1 cells per side; the top and right lines are the frame's.
  if (display_the_grid && data.landcells > 1) {
    SVG_SetPen(GRID);
    // With 5 landcells and a side of 120 the step is 30, giving lines at 0, 30, 60 and 90. If the
    // box is smaller than the number of cells the step is 0, and only the bound on k ends the
    // loops.
    const int h = s.lboxhei / (data.landcells - 1), w = s.lboxwid / (data.landcells - 1);
    for (int k = 0; k * h < s.lboxhei && k < data.landcells; ++k) {
      SVG_MoveToEx(L, B - k * h);
      SVG_LineTo(L + s.lboxwid, B - k * h);
    }
    for (int k = 0; k * w < s.lboxwid && k < data.landcells; ++k) {
      SVG_MoveToEx(L + k * w, B);
      SVG_LineTo(L + k * w, B - s.lboxhei);
    }
  }
}

// Later elements cover earlier ones, so the order matters: frame and grid, the parent's
// configuration, the user's connections, the landmarks, and the numbers last.
void fill_box_2d(const LandmarkBoxData& data, const Box& box) {
  frame_and_grid_2d(data);
  if (box.parent_shown())
    for (int j = 0; j < data.points; ++j) {
      point_2d(GREY_LANDMARK, box.at(j, box.parent()));
      if (showlines && j) line_2d(DASHED, box.at(j - 1, box.parent()), box.at(j, box.parent()));
    }
  if (show_user_connectors) {
    if (box.parent_shown())
      box.each_connection([&](int a, int b) { line_2d(DASHED, box.at(a, box.parent()), box.at(b, box.parent())); });
    box.each_connection([&](int a, int b) {
      const Where p = box.drawn(a), q = box.drawn(b);
      line_2d(p.replaced || q.replaced ? DASHED : LINE, p.p, q.p);
    });
  }
  for (int j = 0; j < data.points; ++j) {
    const Where p = box.drawn(j);
    // Drawn before the landmark's point, so that the circle lies over the line ends.
    if (box.shows_apomorphy(j)) line_2d(APOMORPHY, p.p, box.at(j, box.parent()));
    if (show_descendant_states && box.internal())
      for (const int child : box.children_) {
        const double* c = box.at(j, child);
        // A child's own position is used, not its replacement: a missing one would be replaced by
        // this node's position, leaving a line of no length.
        if (!svg_missing(c[0])) line_2d(TO_CHILD, p.p, c);
      }
    point_2d(p.replaced ? GREY_LANDMARK : LANDMARK, p.p);
    if (showlines && j) {
      const Where q = box.drawn(j - 1);
      line_2d(p.replaced || q.replaced ? DASHED : LINE, q.p, p.p);
    }
  }
  if (show_numbers)
    for (int j = 0; j < data.points; ++j) {
      const Where p = box.drawn(j);
      // The number is the index within the character, counted from 0, without first_point.
      svg_write(fmt("<text x=\"%i\" y=\"%i\" stroke-width=\"1\" font-family=\"Verdana\" font-size=\"8\">%i </text>\n",
                    sx(p.p[0]), sy(p.p[1]), j));
    }
  SVG_SetPen(FRAME);
}

// --- three-dimensional boxes ---

void line_3d(int pen, const double* a, const double* b) {
  SVG_SetPen(pen);
  SVG_line3d(a[0], a[1], a[2], b[0], b[1], b[2]);
}
void point_3d(int pen, const double* a) {
  SVG_SetPen(pen);
  // The missing marker bypasses the projection, which would mix it with the other coordinates.
  if (svg_missing(a[0])) {
    SVG_Circle(static_cast<int>(SVG_MISSING), 0);
    return;
  }
  const SvgProjected p = SVG_project_3d(a[0], a[1], a[2]);
  SVG_Circle(svg_page(p.x), svg_page(p.y));
}
void edge(double x1, double y1, double z1, double x2, double y2, double z2) { SVG_line3d(x1, y1, z1, x2, y2, z2); }

}  // namespace

// The box size, its centre and the coordinate ranges in svg_drawing must be set beforehand, and no
// range used may be zero, since each is a divisor. The smaller factor serves both flat axes, which
// keeps the shape undistorted: a side of 120 with ranges 10 and 20 gives min(6, 12) = 6.
void SVG_fill_landmark_box(const LandmarkBoxData& data, const int* anc, int node) {
  SvgDrawing& s = svg_drawing;
  s.gfactor = std::min(s.lboxwid / (s.gloymax - s.gloymin), s.lboxhei / (s.gloxmax - s.gloxmin));
  if (data.three_d) {
    s.gfactor = std::min(s.gfactor, s.lboxhei / (s.glozmax - s.glozmin));
    SVG_drawcube(data, node, anc);
    return;
  }
  fill_box_2d(data, Box(data, anc, node));
}

void SVG_drawcube(const LandmarkBoxData& data, int node, const int* anc) {
  SvgDrawing& s = svg_drawing;
  const Box box(data, anc, node);
  s.linexshif = s.curxpos - (s.lboxwid / 2 + 15);
  s.lineyshif = s.curypos;
  // Each axis has its own factor here, so unequal ranges are stretched to the box: at a side of
  // 120, a range of 10 gets 12 and a range of 20 gets 6.
  s.gfactorx = s.lboxwid / (s.gloxmax - s.gloxmin);
  s.gfactory = s.lboxhei / (s.gloymax - s.gloymin);
  s.gfactorz = s.lboxhei / (s.glozmax - s.glozmin);
  const double x0 = s.gloxmin, x1 = s.gloxmax, y0 = s.gloymin, y1 = s.gloymax, z0 = s.glozmin, z1 = s.glozmax;
  if (display_the_frame) {
    // These three edges meet at the corner x0, y1, z0 and are drawn first, so that the
    // configuration covers them. The other nine follow at the end, over it.
    SVG_SetPen(BACK_EDGES);
    edge(x0, y1, z0, x0, y1, z1);
    edge(x0, y0, z0, x0, y1, z0);
    edge(x0, y1, z0, x1, y1, z0);
  }
  // landcells cells per side, both borders included.
  if (display_the_grid && data.landcells > 0) {
    SVG_SetPen(GRID);
    // The grid lies on the floor, at z0. Four cells over x from 0 to 10 give five lines: 0, 2.5,
    // 5, 7.5 and 10.
    for (int k = 0; k <= data.landcells; ++k) {
      const double x = x0 + (x1 - x0) * k / data.landcells;
      edge(x, y0, z0, x, y1, z0);
    }
    for (int k = 0; k <= data.landcells; ++k) {
      const double y = y0 + (y1 - y0) * k / data.landcells;
      edge(x0, y, z0, x1, y, z0);
    }
  }
  if (box.parent_shown())
    for (int j = 0; j < data.points; ++j) {
      point_3d(GREY_LANDMARK, box.at(j, box.parent()));
      if (showlines && j) line_3d(DASHED, box.at(j - 1, box.parent()), box.at(j, box.parent()));
    }
  for (int j = 0; j < data.points; ++j) {
    const Where p = box.drawn(j);
    if (show_connectors) {
      // The connector is a vertical line dropped from the landmark to the floor, showing its
      // height and its place on the grid.
      const double floor[3] = {p.p[0], p.p[1], z0};
      line_3d(GRID, floor, p.p);
    }
    point_3d(p.replaced ? GREY_LANDMARK : LANDMARK, p.p);
    if (box.shows_apomorphy(j)) line_3d(APOMORPHY, p.p, box.at(j, box.parent()));
    if (show_descendant_states && box.internal())
      for (const int child : box.children_) {
        const double* c = box.at(j, child);
        // Only terminals are tested for a missing position; the line to an internal child is
        // passed on regardless.
        if (child >= nt || !svg_missing(c[0])) line_3d(TO_CHILD, p.p, c);
      }
    if (showlines && j) {
      const Where q = box.drawn(j - 1);
      line_3d(p.replaced || q.replaced ? DASHED : LINE, q.p, p.p);
    }
  }
  if (show_user_connectors) {
    if (box.parent_shown())
      box.each_connection([&](int a, int b) { line_3d(DASHED, box.at(a, box.parent()), box.at(b, box.parent())); });
    // Unlike in the flat box, these come after the landmarks and so lie over them.
    box.each_connection([&](int a, int b) {
      const Where p = box.drawn(a), q = box.drawn(b);
      line_3d(p.replaced || q.replaced ? DASHED : LINE, p.p, q.p);
    });
  }
  if (show_numbers)
    for (int j = 0; j < data.points; ++j) {
      const Where p = box.drawn(j);
      SVG_nodenum_3d(j, p.p[0], p.p[1], p.p[2]);
    }
  if (display_the_frame) {
    SVG_SetPen(FRAME);
    edge(x0, y0, z0, x1, y0, z0);
    edge(x0, y0, z1, x1, y0, z1);
    edge(x0, y0, z0, x0, y0, z1);
    edge(x1, y1, z0, x1, y1, z1);
    edge(x0, y0, z1, x0, y1, z1);
    edge(x0, y1, z1, x1, y1, z1);
    edge(x1, y0, z0, x1, y0, z1);
    edge(x1, y0, z1, x1, y1, z1);
    edge(x1, y0, z0, x1, y1, z0);
  }
}
