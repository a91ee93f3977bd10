// Script functions that read the settings and results of landmark
// characters: a point's scaling factor, largest distance and user weight,
// the landmark score of a tree (all configurations, one, or one point), the
// size of a point's grid cell along each axis, and the position of a point
// at a node as the last landmark optimisation left it.
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "trees/trees.h"

namespace pico {

namespace {

// Gives scripts the settings and results of landmark characters. A character number is first
// turned into a configuration through goestoland, then the point is checked against gnumrecs, and
// only then is the landmark code asked for the value. The exported functions for factors,
// distances, weights, cells and coordinates are thin wrappers that pass a selector or an axis to a
// shared helper. Scores take a path of their own, since character and point are optional there.
void need_landmarks(Parser& p) {
  if (!datatag || landnc <= 0) library_fail(p, "No landmarks were read!");
}

// The configuration of character c (already checked).
int configuration_arg(Parser& p, int c) {
  // With no landmarks read, or no goestoland table, g is -1 and the character is reported as
  // one-dimensional. Callers that skip need_landmarks depend on this, and c must already be in
  // range because it indexes the table.
  const int g = landnc > 0 && goestoland ? goestoland[c] : -1;
  if (g < 0) library_fail(p, fmt("Char. %i is one-dimensional", c));
  return g;
}

// Point l of configuration g of character c; points are numbered from 0.
void point_arg(Parser& p, int c, int g, int l) {
  // A configuration of 4 points accepts 0 to 3. g must come from configuration_arg, as it indexes
  // gnumrecs unchecked.
  if (l < 0 || l >= gnumrecs[g]) library_fail(p, fmt("Char. %i has only %i landmark points", c, gnumrecs[g]));
}

enum class PointValue { factor, maxdist, weight };

Value point_value(Interp& pc, Parser& p, std::vector<Value>& a, PointValue what) {
  const int c = num_arg(p, a[0]), l = num_arg(p, a[1]);
  pico_parse_state = &p;
  // The two orders differ only in which message a script sees when the character is wrong and no
  // landmarks are read either.
  if (what == PointValue::factor) {
    CheckCharNum(c, p);
    need_landmarks(p);
  } else {
    need_landmarks(p);
    CheckCharNum(c, p);
  }
  const int g = configuration_arg(p, c);
  point_arg(p, c, g, l);
  switch (what) {
    case PointValue::factor:
      return double_value(pc, giveme_a_land_factor(g, l));
    case PointValue::maxdist:
      return double_value(pc, giveme_a_land_maxptdist(g, l));
    // Leaves the switch for the return below it, so that every path out of the function has a
    // value.
    case PointValue::weight:
      break;
  }
  return double_value(pc, giveme_a_land_wt(g, l));
}

Value lmCell(Interp& pc, Parser& p, std::vector<Value>& a, int axis) {
  const int c = num_arg(p, a[0]), l = num_arg(p, a[1]);
  pico_parse_state = &p;
  CheckCharNum(c, p);
  const int g = configuration_arg(p, c);
  point_arg(p, c, g, l);
  return double_value(pc, land_cell_size(g, l, axis));
}

Value LmCoord(Interp& pc, Parser& p, std::vector<Value>& a, int axis) {
  const int c = num_arg(p, a[0]), l = num_arg(p, a[1]), t = num_arg(p, a[2]), n = num_arg(p, a[3]);
  pico_parse_state = &p;
  CheckCharNum(c, p);
  const int g = configuration_arg(p, c);
  if (l < 0 || l >= gnumrecs[g]) library_fail(p, fmt("Only %d in char %d", gnumrecs[g], c));
  // The tree serves only to check that n is one of its nodes. It is not passed on, so naming
  // another tree does not recompute the position.
  CheckTreeNod(t, n, p);
  return double_value(pc, land_point_coordinate(g, l, n, axis));
}

}  // namespace

Value LmfactorFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return point_value(pc, p, a, PointValue::factor); }

Value LmmaxdistFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return point_value(pc, p, a, PointValue::maxdist); }

Value LmwtFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return point_value(pc, p, a, PointValue::weight); }

Value LmscoreFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> more = CatchArgs(p, a, 1);
  const int t = num_arg(p, a[0]);
  pico_parse_state = &p;
  need_landmarks(p);
  if (more.size() > 2) library_fail(p, "too many arguments");
  CheckTreeNum(t, p);
  // With the tree alone, the score covers all configurations and the checks on a single character
  // are skipped.
  if (more.empty()) return double_value(pc, lmarkscore_all(t));
  const int c = more[0];
  CheckCharNum(c, p);
  // While this weighting is active, a character that belongs to a user set (number 0 or above) has
  // no score of its own here. The table pointer is tested before it is indexed.
  if (xdopiwe_stat && dopiwe && xdopiwe_isinset_user && xdopiwe_isinset_user[c] >= 0)
    library_fail(p, fmt("Cannot calculate score for character %d individually --it's part of a weight-set %d\nBut "
                        "note: you can stilll take the score value from a standard\n          table with "
                        "\"maketable\" and \"lmark lscore\"!",
                        c, xdopiwe_isinset_user[c]));
  const int g = configuration_arg(p, c);
  // The points scored run from first up to but not including end. The huge end stands for "through
  // the last point", and asking for point 3 narrows the range to 3 and 4, which is that point
  // alone.
  int first = 0, end = 2000000000;
  if (more.size() == 2) {
    first = more[1];
    point_arg(p, c, g, first);
    end = first + 1;
  }
  return double_value(pc, lmarkscore_choice(t, g, first, end));
}

// The last argument is the axis: 0 for x, 1 for y and 2 for z, in the cell and the coordinate
// functions alike.
Value LmxcellFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return lmCell(pc, p, a, 0); }
Value LmycellFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return lmCell(pc, p, a, 1); }
Value LmzcellFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return lmCell(pc, p, a, 2); }
Value LmxcoordFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return LmCoord(pc, p, a, 0); }
Value LmycoordFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return LmCoord(pc, p, a, 1); }
Value LmzcoordFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return LmCoord(pc, p, a, 2); }

}  // namespace pico
