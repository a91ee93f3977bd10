// The view of three-dimensional landmark configurations and graphs: a tilt
// and a rotation in degrees, and the two matrices of the projection made
// from them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/core.h"
#include "landmarks/landmarks.h"

int tilt = 60, rot = 30;
double xrotmat[9], yrotmat[9];

namespace {

// Entries this small are taken as 0, so that right angles give exact zeros.
double cleaned(double v) { return std::fabs(v) < 1e-7 ? 0 : v; }

}  // namespace

void change_tilt_rot() {
  tilt = std::clamp(tilt, 0, 90);
  rot = std::clamp(rot, 0, 90);
  const double r = rot * std::numbers::pi / 180, t = tilt * std::numbers::pi / 180;
  const double x[9] = {std::cos(r), -std::sin(r), 0, std::sin(r), std::cos(r), 0, 0, 0, 1};
  const double y[9] = {1, 0, 0, 0, std::cos(t), -std::sin(t), 0, -std::sin(t), std::cos(t)};
  for (int k = 0; k < 9; ++k) {
    xrotmat[k] = cleaned(x[k]);
    yrotmat[k] = cleaned(y[k]);
  }
}

void set_tiltrot(int t, int r) {
  if (t >= 0) tilt = t;
  if (r >= 0) rot = r;
}
