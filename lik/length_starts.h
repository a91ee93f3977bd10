// The search of branch lengths that the nucleotide and the Mk likelihoods
// share. From a first guess of the lengths every branch in turn is given
// its best length with the rest of the tree as it is (Newton steps, or a
// search on its scores where complexes need matrices), sweep after sweep,
// until a sweep gains less than ldelta; a pass is inpasses sweeps, and a
// search makes outpasses passes at most. Where the data leave branches
// undetermined (lengths at 0 or without bound after the first sweep) or the
// tree has few taxa, the likelihood has many maxima and one search can end
// on a poor one: searches then start from the first guess and from many
// random starting lengths, moving each branch one step that improves per
// sweep, so that a search climbs the hill it starts on rather than leaping
// to another; after a few sweeps the better half of them goes on for twice
// as many sweeps, and so on until one is left, which goes on until it
// stabilizes and is finished by whole searches of every branch.
#pragma once

#include <functional>
#include <vector>

// One search of branch lengths.
struct LengthRun {
  double score = 0;             // minus the log-likelihood of its lengths
  int sweeps = 0;               // sweeps done
  double last_gain = 0;         // what its last sweep gained
  bool stable = false;          // its last sweep gained less than ldelta
  std::vector<double> lengths;  // per node slot, when it was put aside
};

// What a likelihood gives the search.
struct LengthSearch {
  double* lengths = nullptr;  // per node slot, the lengths that the operations below use
  int count = 0;              // node slots of lengths
  // The vectors for the lengths in place; returns their score.
  std::function<double()> rescore;
  // One sweep over every branch, each given `steps` Newton steps (1: one
  // step that improves, a shorter one when the Newton step does not);
  // returns the score after it, adds the gains of the single branches to
  // gains and puts the largest change of a length in change.
  std::function<double(int steps, double& gains, double& change)> sweep;
  // Puts the starting lengths of start i in place: 0 the first guess,
  // others random.
  std::function<void(int i)> start;
  // The lengths in place leave branches at 0 or without bound.
  std::function<bool()> undetermined;
  bool several = false;  // several starts whatever the lengths (few taxa)
  double work = 1;       // the work of one sweep: branches times columns of the Mk passes
  int starts = 0;        // random starts where they are made (0: as many as the work allows)
  int first_round = 3;   // sweeps of every start before the better half goes on
  bool report = false;   // progress lines
  bool predict = false;  // the first pass's line says what it predicted
  // The score expected after the first sweep if the gains of its single
  // branches simply added up (set by the search).
  double predicted = 0;
};

// Searches the lengths; leaves the best in place (their vectors are for the
// caller to make) and returns its run.
LengthRun search_lengths(LengthSearch& S);
