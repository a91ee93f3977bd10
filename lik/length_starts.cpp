// The search of branch lengths from a first guess and, where one search can
// end on a poorer maximum, from several starts (see lik/length_starts.h).
#include "lik/length_starts.h"

#include <algorithm>
#include <string>

#include "core/core.h"
#include "lik/lik.h"

namespace {

// Random starts where one search can mislead, unless the search says how
// many: as many as fit in a given work (the branches times the columns of
// one sweep, for each), within these bounds.
constexpr int FEWEST_STARTS = 7, MOST_STARTS = 47;
constexpr double STARTS_WORK = 100000;

std::string progress_blanks(int n) { return std::string(static_cast<size_t>(std::clamp(n, 0, 130)), ' '); }

// The progress lines of one search: a line for every pass of `per_pass`
// sweeps, the score before and after it and the largest change of a length
// in it.
struct PassLines {
  bool on = false;
  int per_pass = 1;
  int pass = 0;           // passes printed
  double from = 0;        // the score when the pass began
  double largest = 0;     // the largest change of a length in it
  double predicted = -1;  // the first pass's prediction (lik), when known
  void line(double to) {
    ++pass;
    if (!on) return;
    joinem(fmt("%sPass %i (%g) LN %f to %f ", progress_blanks(pass), pass, largest, from, to));
    if (pass == 1 && predicted >= 0) joinem(fmt("(predicted: %f)", predicted));
    newln();
    largest = 0;
    from = to;
  }
};

// One sweep of run R (its lengths in place, their vectors made).
void sweep_run(LengthSearch& S, LengthRun& R, int steps, double& gains, double& change) {
  const double s = S.sweep(steps, gains, change);
  ++R.sweeps;
  R.last_gain = R.score - s;
  R.stable = R.sweeps >= 2 && R.last_gain < lik_settings.ldelta;
  R.score = s;
}

// Run R, put aside, goes on until it has made `until` sweeps or stabilizes.
void continue_run(LengthSearch& S, LengthRun& R, int until, int steps) {
  if (R.stable || R.sweeps >= until) return;
  std::copy(R.lengths.begin(), R.lengths.end(), S.lengths);
  R.score = S.rescore();
  while (R.sweeps < until && !R.stable) {
    double gains = 0, change = 0;
    sweep_run(S, R, steps, gains, change);
  }
  R.lengths.assign(S.lengths, S.lengths + S.count);
}

}  // namespace

LengthRun search_lengths(LengthSearch& S) {
  const int per_pass = std::max(lik_settings.inpasses, 1);
  const int limit = per_pass * std::max(lik_settings.outpasses, 0);
  // Newton steps per branch and visit of the first search: ten for each
  // step of inpasses.
  const int exact = 10 * per_pass;
  const int first_round = std::max(S.first_round, 1);
  S.start(0);
  const std::vector<double> guess(S.lengths, S.lengths + S.count);
  LengthRun best;
  best.score = S.rescore();
  PassLines lines{S.report, per_pass, 0, best.score};
  // The first sweep is made in any case: it gives the prediction and shows
  // whether branches are left undetermined. No passes allowed: the first
  // guess as it is.
  bool several = false;
  while (best.sweeps < limit && !best.stable && !several) {
    double gains = 0, change = 0;
    const double before = best.score;
    sweep_run(S, best, exact, gains, change);
    lines.largest = std::max(lines.largest, change);
    if (best.sweeps == 1) {
      S.predicted = before - gains;
      if (S.predict) lines.predicted = S.predicted;
      several = S.several || S.undetermined();
    }
    if (best.sweeps % per_pass == 0 || best.stable || best.sweeps == limit || several) lines.line(best.score);
  }
  best.lengths.assign(S.lengths, S.lengths + S.count);
  if (several) {
    const int random_starts =
        S.starts > 0
            ? S.starts
            : static_cast<int>(std::clamp(STARTS_WORK / std::max(S.work, 1.0), 1.0 * FEWEST_STARTS, 1.0 * MOST_STARTS));
    std::vector<LengthRun> runs(static_cast<size_t>(random_starts) + 1);
    for (size_t i = 0; i < runs.size(); ++i) {
      if (i == 0)
        std::copy(guess.begin(), guess.end(), S.lengths);
      else
        S.start(static_cast<int>(i));
      runs[i].lengths.assign(S.lengths, S.lengths + S.count);
      continue_run(S, runs[i], std::min(first_round, limit), 1);
    }
    for (int round = std::min(first_round, limit); runs.size() > 1; round *= 2) {
      std::stable_sort(runs.begin(), runs.end(),
                       [](const LengthRun& a, const LengthRun& b) { return a.score < b.score; });
      if (S.report)
        joinem(fmt("%s%i searches from different starts, after up to %i sweeps: best LN %f\n", progress_blanks(1),
                   static_cast<int>(runs.size()), round, runs[0].score));
      runs.resize((runs.size() + 1) / 2);
      const int until = runs.size() == 1 ? limit : std::min(2 * round, limit);
      for (LengthRun& R : runs) continue_run(S, R, until, 1);
    }
    // One step per branch and sweep comes slowly to the top of the hill
    // (to a length of 0 by halving its logarithm): whole Newton searches of
    // every branch finish the climb.
    LengthRun& R = runs[0];
    if (R.stable && R.sweeps < limit) {
      R.stable = false;
      std::copy(R.lengths.begin(), R.lengths.end(), S.lengths);
      R.score = S.rescore();
      const int from = R.sweeps;
      while (R.sweeps < limit && !(R.stable && R.sweeps > from + 1)) {
        double gains = 0, change = 0;
        sweep_run(S, R, exact, gains, change);
      }
      R.lengths.assign(S.lengths, S.lengths + S.count);
    }
    if (S.report) joinem(fmt("%sThe best search: LN %f after %i sweeps\n", progress_blanks(1), R.score, R.sweeps));
    if (best.sweeps < 2 || runs[0].score < best.score) best = runs[0];
  }
  std::copy(best.lengths.begin(), best.lengths.end(), S.lengths);
  if (S.report) {
    const int passes = (best.sweeps + per_pass - 1) / per_pass;
    if (best.stable)
      myp("%sSTABILIZED - imprvd = %i , diff. %g!\n", progress_blanks(passes + 1), best.last_gain > 0 ? 1 : 0,
          best.last_gain);
    else
      myp("%sPASS LIMIT (%i) REACHED - not stabilized!\n", progress_blanks(lik_settings.outpasses + 1),
          lik_settings.outpasses);
  }
  return best;
}
