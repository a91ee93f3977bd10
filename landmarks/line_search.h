// The bracketed line search of the alignment adjusters: one degree of
// freedom (an angle or a distance along one axis) searched from the state a
// configuration has when the search starts. Private to landmarks/.
#pragma once

#include "landmarks/alignment.h"

// Searches the move m(t) of least score, starting from score s0 at t = 0.
// The callbacks score a move and give the starting state back afterwards:
// probe(+1 / -1) the probes either way, trial(t) any move, check(+1 / -1)
// the check move one tolerance either way; widths(g, h) sets the stride and
// the tolerance (asked for only when a probe improves). False when neither
// probe improves (nothing was moved); otherwise *where receives the move to
// make. The downward direction wins when both probes improve. A score that
// is not a number ends the stepping as a worse one would; so do the bound
// on the trials and a stop of the alignment (an interrupt or the time-out),
// the move then being the best bracket reached.
template <class Probe, class Trial, class Check, class Widths>
bool bracketed_line_search(double s0, Probe probe, Trial trial, Check check, Widths widths, double* where) {
  int trials = 0;
  auto enough = [&trials] { return ++trials > MOST_ALIGNMENT_TRIALS || alignment_must_stop(); };
  const double up = probe(+1), down = probe(-1);
  if (!(up < s0) && !(down < s0)) return false;
  double g = 0, h = 0;
  widths(g, h);
  double lo = 0, hi = 0;
  if (down < s0) {
    hi = -h;
    double t = -h, prev = down;
    for (;;) {
      t -= g;
      const double s = trial(t);
      if (!(s < prev)) {
        lo = t;
        break;
      }
      if (s > check(+1) || enough()) {
        lo = t + h;
        break;
      }
      prev = s;
    }
  } else {
    lo = h;
    double t = h, prev = up;
    for (;;) {
      t += g;
      const double s = trial(t);
      if (!(s < prev)) {
        hi = t;
        break;
      }
      if (s > check(-1) || enough()) {
        hi = t - h;
        break;
      }
      prev = s;
    }
  }
  double mid = lo;
  for (;;) {
    mid = lo + 0.5 * (hi - lo);
    if (!(hi - lo >= h) || enough()) break;
    const double left = trial(mid - h), right = trial(mid + h);
    if (left < right)
      hi = mid - h;
    else
      lo = mid + h;
  }
  *where = mid;
  return true;
}
