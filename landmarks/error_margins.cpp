// How far the estimates of landmark move scores fall from the exact scores:
// the errors, in whole percent of the estimated increase, are counted for
// the report at the end of a search command and, apart, for the dynamic
// error margin of one swapping phase, which follows the errors observed.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "search/search.h"

// Scored estimates flow from process_error_margin into two pairs of histograms, slot i holding
// errors of i percent and the neg tables those where the exact increase exceeded the estimate.
// stats_of turns a pair into mean, spread and extremes, which set_dyno_errmarg uses to move the
// margin and calculate_curlanderror to print or return figures. Each pair has its own reset, so
// clearing the dynamic counts leaves the report's intact.
unsigned landerrmonitor[101] = {}, negerrmonitor[101] = {}, dynomonitor[101] = {}, negdynomonitor[101] = {};
double twodimdiv = 0;

namespace {

// Mean, standard deviation (root of the sum of squares over cases - 1) and
// extremes of two counter tables.
struct ErrorStats {
  double cases = 0, mean = 0, spread = 0;
  int least = 100, most = -100;
};
// Slot i of neg enters as the value -i. With no cases the extremes keep their starting values,
// least 100 and most -100, so callers test cases first.
ErrorStats stats_of(const unsigned* pos, const unsigned* neg) {
  ErrorStats r;
  double total = 0;
  for (int i = 0; i <= 100; ++i) {
    r.cases += pos[i] + neg[i];
    total += static_cast<double>(i) * pos[i] - static_cast<double>(i) * neg[i];
    if (pos[i]) {
      r.least = std::min(r.least, i);
      r.most = std::max(r.most, i);
    }
    if (neg[i]) {
      r.least = std::min(r.least, -i);
      r.most = std::max(r.most, -i);
    }
  }
  if (r.cases == 0) return r;
  r.mean = total / r.cases;
  // A single case would divide by zero below, so its spread stays 0.
  if (r.cases < 2) return r;
  double squares = 0;
  for (int i = 0; i <= 100; ++i) squares += pos[i] * (r.mean - i) * (r.mean - i) + neg[i] * (r.mean + i) * (r.mean + i);
  r.spread = std::sqrt(squares / (r.cases - 1));
  return r;
}

}  // namespace

void initialize_landerrmonitor() {
  if (jaking == 1) return;
  if (plandsch_errmarg >= 1 && numstages_plandsch_errmarg <= 0 && report_curlanderrors)
    errmsg("With tolerance 100%, error margins can't be calculated");
  std::fill(landerrmonitor, landerrmonitor + 101, 0u);
  std::fill(negerrmonitor, negerrmonitor + 101, 0u);
}

void initialize_dyno_errmarg() {
  std::fill(dynomonitor, dynomonitor + 101, 0u);
  std::fill(negdynomonitor, negdynomonitor + 101, 0u);
}

void process_error_margin(double estimate, double exact) {
  if (plandsch_errmarg >= 1) return;
  // Undoes the margin already taken off the estimate: with a margin of 0.2 and twodimdiv 0, an
  // estimate of 40 becomes 50, and an exact 45 then counts as an error of 10 percent.
  const double a = (estimate - twodimdiv) / (1 - plandsch_errmarg);
  if (a == 0) {
    ++landerrmonitor[0];
    return;
  }
  const double d = (a - (exact - twodimdiv)) * 100 / a;
  if (d < 0) {
    // Errors beyond 100 percent share the last slot, which keeps the index inside the tables.
    const int i = d < -100 ? 100 : static_cast<int>(-d);
    ++negerrmonitor[i];
    ++negdynomonitor[i];
  } else {
    const int i = d + 0.5 > 100 ? 100 : static_cast<int>(d + 0.5);
    ++landerrmonitor[i];
    ++dynomonitor[i];
  }
}

void set_dyno_errmarg() {
  const ErrorStats s = stats_of(dynomonitor, negdynomonitor);
  if (s.cases < 2) return;
  // For example, dyno_errmarg 200, spread 5 and mean 3 give (10 + 3) / 100 = 0.13.
  const double e = std::max(0.0, (std::fabs(dyno_errmarg / 100.0 * s.spread) + s.mean) / 100);
  // A positive dyno_errmarg can only raise the margin; otherwise it can only fall.
  if (dyno_errmarg > 0 ? e > plandsch_errmarg : e < plandsch_errmarg) set_current_landmark_error_margin(e);
}

// A nonzero report prints and returns 0; otherwise kind selects the figure returned.
double calculate_curlanderror(int report, int kind) {
  if (!actlandnc || (report && !report_curlanderrors) || plandsch_errmarg >= 1) return 0;
  ErrorStats s = stats_of(landerrmonitor, negerrmonitor);
  if (s.cases == 0) {
    if (report) joinem("Landmark approximation: error not evaluated (no cases)\n");
    return 0;
  }
  if (s.cases == 1) {
    const int whole = static_cast<int>(s.mean);
    if (report) {
      joinem(fmt("Landmark approximation: error %.1f percent (single case)\n", static_cast<double>(whole)));
      return 0;
    }
    s.least = s.most = whole;
    s.mean = whole;
    // One case has no measurable spread, so callers asking for it get 100 instead of 0.
    s.spread = 100;
  } else if (report) {
    joinem(fmt("Landmark approximation: error %.1f", s.mean) + std::string("% ") + static_cast<char>(177) + " " +
           fmt("%.1f", s.spread) + fmt(" (min=%i, max=%i, %i cases)\n", s.least, s.most, static_cast<int>(s.cases)));
    return 0;
  }
  switch (kind) {
    case 0:
      return s.mean;
    case 1:
      return s.spread;
    case 2:
      return s.least;
    case 3:
      return s.most;
    case 4:
      return s.cases;
    default:
      return -1;
  }
}
