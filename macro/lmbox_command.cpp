// lmbox: an SVG page of one landmark character on one tree, one labelled box
// per chosen node with the node's configuration; three-dimensional
// configurations get a row of boxes seen from a series of tilts and
// rotations. The elements drawn, black and white and both series stay in
// force for the next lmbox.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "macro/macro.h"
#include "macro/svg_drawing.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

constexpr int DEFAULT_BOX = 120;
constexpr int MOST_BOX = 10000;  // keeps every page coordinate within an int

// A series of view angles: first, last and the number of views.
struct AngleSeries {
  int first, last, count;
};
AngleSeries tilt_series{60, 60, 1};
AngleSeries rot_series{30, 30, 1};

struct LmboxOptions {
  int size = DEFAULT_BOX;
  int bigframe = 0;
};

// The word of an option: letters, in lower case.
std::string option_word() {
  std::string word;
  gtnb();
  ungtch();
  for (int c = gtch(); c != EOF; c = gtch()) {
    if (!std::isalpha(c)) {
      ungtch();
      break;
    }
    word += static_cast<char>(std::tolower(c));
  }
  return word;
}

// An angle of a series, held within 0 to 90 (a minus sign before it counts).
int series_angle(const char* option) {
  const bool negative = gotc('-');
  const int v = gtnu();
  if (v < 0) errmsg("Expected angle (0-90) after", option);
  return negative ? 0 : std::min(v, 90);
}

// F[-L][/N]: the last angle is the first unless given, the count kept unless given.
void read_series(AngleSeries& s, const char* option) {
  const int first = series_angle(option);
  int last = first;
  if (gotc('-')) last = series_angle(option);
  int count = s.count;
  if (gotc('/')) {
    count = gtnu();
    if (count < 0) errmsg("Expected number of views after", option);
  }
  s = {first, last, count};
}

LmboxOptions read_options() {
  static const char* const names[] = {"lines", "bw", "nobw", "bigframe", "color", "nocolor", "size", "tilt", "rot"};
  LmboxOptions o;
  while (std::isalpha(peep())) {
    const std::string word = option_word();
    int which = -1;
    for (int k = 0; k < 9 && which < 0; ++k)
      if (std::string(names[k]).starts_with(word)) which = k;
    switch (which) {
      case 0:
        read_display_lines(true);
        break;
      case 1:
      case 2:
        svg_drawing.black_and_white = word[0] != 'n';
        break;
      case 3:
        o.bigframe = 1;
        break;
      case 4:
      case 5:
        svg_drawing.black_and_white = word[0] == 'n';
        break;
      case 6: {
        const int n = gtnu();
        if (n < 0) errmsg("Box size must be > 0 ");
        if (n > MOST_BOX) errmsg("Box size must be at most", MOST_BOX);
        o.size = n ? n : DEFAULT_BOX;
        break;
      }
      case 7:
        read_series(tilt_series, "tilt");
        break;
      case 8:
        read_series(rot_series, "rot");
        break;
      default:
        myerr("Unrecognized option: %s", word);
    }
  }
  return o;
}

// The boxes of a three-dimensional node: box i has the angles first + i x
// step of each series; boxes are drawn until both angles pass their last
// values. Both counts become the larger one.
struct Views {
  int count = 0, tilt_step = 1, rot_step = 1;
  int tilt_of(int i) const { return tilt_series.first + i * tilt_step; }
  int rot_of(int i) const { return rot_series.first + i * rot_step; }
};
Views plan_views() {
  Views v;
  const int n = std::max(tilt_series.count, rot_series.count);
  tilt_series.count = rot_series.count = n;
  if (n > 1) {
    v.tilt_step = (tilt_series.last - tilt_series.first) / (n - 1);
    v.rot_step = (rot_series.last - rot_series.first) / (n - 1);
    if (!v.tilt_step) v.tilt_step = 1;
    if (!v.rot_step) v.rot_step = 1;
  }
  for (int i = 0; i < n; ++i) {
    if (v.tilt_of(i) > tilt_series.last && v.rot_of(i) > rot_series.last) break;
    ++v.count;
  }
  return v;
}

// The box around the present positions of the landmarks of the terminals in
// the tree. A range of no width is widened to one unit, so that no
// coordinate drawn is infinite or not a number.
void bounding_box(const LandmarkBoxData& data, const int* tree) {
  SvgDrawing& s = svg_drawing;
  s.gloxmin = s.gloymin = s.glozmin = 100000000;
  s.gloxmax = s.gloymax = s.glozmax = -100000000;
  for (int j = 0; j < data.points; ++j)
    for (int t = 0; t < nt; ++t) {
      if (!tree[t]) continue;
      const double* p = data.positions + 3 * (static_cast<size_t>(j) * data.nodes + t);
      if (svg_missing(p[0])) continue;
      s.gloxmin = std::min(s.gloxmin, p[0]);
      s.gloxmax = std::max(s.gloxmax, p[0]);
      s.gloymin = std::min(s.gloymin, p[1]);
      s.gloymax = std::max(s.gloymax, p[1]);
      s.glozmin = std::min(s.glozmin, p[2]);
      s.glozmax = std::max(s.glozmax, p[2]);
    }
  for (auto [lo, hi] : {std::pair{&s.gloxmin, &s.gloxmax}, {&s.gloymin, &s.gloymax}, {&s.glozmin, &s.glozmax}})
    if (*hi == *lo) *hi = *lo + 1;
}

}  // namespace

void lmboxcom() {
  nodaterror("drawing landmarks");
  notreeerror();
  if (peep() == ';' || !rdfilename()) errmsg("Must specify name of SVG file after \"&\"");
  const std::string name = cmdname;
  const int t = imacnu();
  isatree(t);
  const int c = imacnu();
  isachar(c);
  const int dims = land_dimension_of(c);
  if (dims < 2) myerr("Char. %i is not a landmark", c);
  const LmboxOptions o = read_options();
  int* tree = gettre(t);
  const int nodes_in_use = tree[nt];
  std::vector<signed char> mask(static_cast<size_t>(nodz), 1);
  if (gotc('=')) {
    std::vector<const char*> names(static_cast<size_t>(nodz), nullptr);
    for (int v = 0; v < nt; ++v) names[static_cast<size_t>(v)] = taxname[v];
    std::vector<signed char> listed(static_cast<size_t>(nodz), 0);
    if (read_scope(listed.data(), 0, nodz, "node", names.data()) &&
        std::any_of(listed.begin(), listed.end(), [](signed char v) { return v > 0; }))
      for (int v = 0; v < nodz; ++v) mask[static_cast<size_t>(v)] = listed[static_cast<size_t>(v)] > 0;
  }
  if (peep() != ';') errarg(peep());
  // Terminals left out of the tree have no box.
  for (int v = 0; v < nodz; ++v)
    if (v >= nodes_in_use || (v < nt && !tree[v])) mask[static_cast<size_t>(v)] = 0;

  // The positions of the internal nodes: the tree scored with the
  // character alone active; the buffers laid out for it go with the command.
  wipetag(&opttag);
  const ReleaseOptimBuffers release;
  {
    const OnlyCharacterActive only(c);
    optmem();
    packdownpass(tree);
  }
  const int g = goestoland[c];
  LandmarkBoxData data;
  data.points = gnumrecs[g];
  data.nodes = nodz;
  data.first_point = landstartpoint[g];
  data.three_d = dims == 3;
  std::vector<double> positions(3 * static_cast<size_t>(data.points) * static_cast<size_t>(nodz));
  for (int j = 0; j < data.points; ++j)
    for (int v = 0; v < nodz; ++v)
      for (int axis = 0; axis < 3; ++axis)
        positions[3 * (static_cast<size_t>(j) * nodz + v) + axis] = land_point_coordinate(g, j, v, axis);
  data.positions = positions.data();
  const std::vector<int> connections = land_user_connections();
  data.connections = connections.data();
  data.connection_count = static_cast<int>(connections.size()) / 2;
  data.landcells = land_grid_cells();
  data.bigframe = o.bigframe;

  const Views views = plan_views();
  bounding_box(data, tree);
  SvgDrawing& s = svg_drawing;
  const int size = o.size;
  s.lboxwid = s.lboxhei = size;

  // A tree-tag picture left open for additions is completed first, so that
  // this page does not take its place.
  if (close_tags_as_svg()) errmsg("Could not complete the open SVG file of tree tags");
  CheckedFile file;
  if (!file.open(name, "SVG file")) errmsg("Cannot open file", name);
  const Keep<CheckedFile*> slot(s.SVG_fp, &file);
  const int selected = static_cast<int>(std::count(mask.begin(), mask.end(), 1));
  const int rows = selected + 1;
  const int width = data.three_d ? (2 * size + size / 2 + 30) * (views.count + 1) + 10 : 2 * size + 20;
  const int height = data.three_d ? rows * (2 * size + 70) + 10 : rows * (size + 30) + 10;
  svg_write("<?xml version=\"1.0\"?>\n");
  svg_write(fmt("<svg width=\"%i\" height=\"%i\" xmlns=\"http://www.w3.org/2000/svg\">\n", width, height));
  svg_write(fmt("<g stroke-width=\"%i\" stroke=\"black\" font-family=\"Verdana\" font-size=\"%i\">\n", 2, 8));
  int y = 10;
  for (int v = 0; v < nodes_in_use; ++v) {
    if (!mask[static_cast<size_t>(v)]) continue;
    if (v < nt)
      svg_write(fmt("<text x=\"%i\" y=\"%i\" stroke-width=\"1\" font-family=\"Verdana\" font-size=\"12\">%s </text>\n",
                    25, y + size / 3, svg_escape(taxname[v])));
    else
      svg_write(
          fmt("<text x=\"%i\" y=\"%i\" stroke-width=\"1\" font-family=\"Verdana\" font-size=\"12\">HTU %i </text>\n",
              25, y + size / 3, v));
    if (!data.three_d) {
      s.curxpos = size + 20;
      s.curypos = y + size / 2 + 10;
      if (views.count > 0) {
        set_tiltrot(views.tilt_of(0), views.rot_of(0));
        SVG_fill_landmark_box(data, tree, v);
      }
      y += size / 2 + 10 + size / 2 + 20;
      if (o.bigframe && data.landcells > 0) y += size / data.landcells;
    } else {
      s.curypos = y + size / 2 + size + 10;
      for (int i = 0; i < views.count; ++i) {
        s.curxpos = (size + size / 2 + 30) * (i + 1);
        set_tiltrot(views.tilt_of(i), views.rot_of(i));
        change_tilt_rot(0);
        SVG_fill_landmark_box(data, tree, v);
      }
      y = s.curypos + size + 10;
    }
  }
  svg_write("</g>\n</svg>\n");
  file.finish_or_refuse();
  myp("Saved landmark boxes to %s\n", name);
}
