// Likelihood of trees of DNA data under the Jukes-Cantor model (four bases,
// one rate, equal base frequencies), every branch length estimated by a
// stochastic coordinate search: the command lik and the expression lik[T C].
// Scores are minus the natural logarithm of the likelihood.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/length_starts.h"
#include "lik/lik.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

constexpr int BASES = 4;
constexpr uint32_t BASE_BITS = 15;       // the four bases: bit values 1, 2, 4, 8
constexpr int DNA_TYPE = 2;              // the data type of DNA characters
constexpr double E = 2.718281828459045;  // the length of a branch is the exponent of this

// What outlasts a command: the initial error of the last tree scored, in percent.
struct NucleotideResults {
  double initial_error = 0;
};
NucleotideResults nucleotide_results;

// The work of one command or expression: the characters included, the
// vectors of every node and the branch lengths of the tree being scored.
struct NucLik {
  const signed char* lcharlist = nullptr;  // per character, > 0 included; null: every character
  int lnc = 0;                             // site patterns: included characters with the same cells count once
  int* included = nullptr;                 // per pattern, its first character
  double* weight = nullptr;                // per pattern, the characters that show it
  double nsites = 0;                       // characters included
  double pprob[BASES] = {};                // base frequencies
  double** dnp = nullptr;                  // per node, lnc x 4: the likelihood of the subtree below it
  double** upp = nullptr;                  // per node, lnc x 4: the rest of the tree, seen from its ancestor
  // Per node and character, the power of 2 by which the vectors of dnp and
  // upp were divided: on large trees a site's likelihood is smaller than a
  // double can hold, and the vectors are kept in range by exact powers of 2.
  int** dnscale = nullptr;
  int** upscale = nullptr;
  double* blen = nullptr;           // per node, the length of the branch to its ancestor
  double* storlen = nullptr;        // blen as it was when the pass started
  int* brali = nullptr;             // the order in which branches are visited
  int* list = nullptr;              // the internal nodes, breadth-first from the root
  int nint = 0;                     // entries of list
  double lptrx[BASES][BASES] = {};  // transition matrices (scratch)
  double rptrx[BASES][BASES] = {};
  const int* tree = nullptr;  // the tree being scored
  int tbas = 0;               // its nodes in use
  // The branch search: per pattern the two terms of its likelihood on one
  // branch (see branch_terms), a vector of ones with scale 0 (what lies
  // beyond the root), and whether the last search stopped at the pass limit.
  double* alpha = nullptr;
  double* beta = nullptr;
  double* ones = nullptr;
  int* zeros = nullptr;
  bool capped = false;
};

using Matrix = double[BASES][BASES];

void fillpprobs(NucLik& L) { std::fill(L.pprob, L.pprob + BASES, 0.25); }

// The transition matrix of the branch of node x.
void set_ptrx(const NucLik& L, int x, Matrix& m) {
  const double decay = std::pow(E, -L.blen[x]);
  const double same = 0.25 + 0.75 * decay, other = 0.25 - 0.25 * decay;
  for (int k = 0; k < BASES; ++k)
    for (int l = 0; l < BASES; ++l) m[k][l] = k == l ? same : other;
}

// v = m w, for one character's four entries.
inline void times(const Matrix& m, const double* w, double* v) {
  for (int k = 0; k < BASES; ++k) v[k] = m[k][0] * w[0] + m[k][1] * w[1] + m[k][2] * w[2] + m[k][3] * w[3];
}

constexpr double LN2 = 0.6931471805599453;
// Vectors whose largest entry falls below this are scaled back up.
constexpr double SMALL = 0x1p-500;

// out = (Ma a) x (Mb b) for every included character, with the scale of
// out the sum of those of a and b (and of the scaling done here).
void join_branches(const NucLik& L, const Matrix& ma, const double* a, const int* sa, const Matrix& mb, const double* b,
                   const int* sb, double* out, int* sout) {
  double va[BASES], vb[BASES];
  for (int c = 0; c < L.lnc; ++c, a += BASES, b += BASES, out += BASES) {
    times(ma, a, va);
    times(mb, b, vb);
    double largest = 0;
    for (int k = 0; k < BASES; ++k) {
      out[k] = va[k] * vb[k];
      largest = std::max(largest, out[k]);
    }
    sout[c] = sa[c] + sb[c];
    if (largest < SMALL && largest > 0) {
      int e;
      std::frexp(largest, &e);
      for (int k = 0; k < BASES; ++k) out[k] = std::ldexp(out[k], -e);
      sout[c] += e;
    }
  }
}

// -sum of the logarithms of the site likelihoods of vectors at the root.
double root_score(const NucLik& L, const double* v, const int* scale) {
  double score = 0;
  for (int c = 0; c < L.lnc; ++c, v += BASES) {
    double site = 0;
    for (int k = 0; k < BASES; ++k) site += L.pprob[k] * v[k];
    score -= L.weight[c] * (std::log(site) + scale[c] * LN2);
  }
  return score;
}

// The down vectors of internal node x from its two children.
void dosingle(NucLik& L, int x) {
  set_ptrx(L, lef[x], L.lptrx);
  set_ptrx(L, rig[x], L.rptrx);
  join_branches(L, L.lptrx, L.dnp[lef[x]], L.dnscale[lef[x]], L.rptrx, L.dnp[rig[x]], L.dnscale[rig[x]], L.dnp[x],
                L.dnscale[x]);
}

// The whole down pass, children before parents; the score.
double doprobs(NucLik& L) {
  for (int i = L.nint - 1; i >= 0; --i) dosingle(L, L.list[i]);
  return root_score(L, L.dnp[nt], L.dnscale[nt]);
}

// The up vectors of node c: its sister's down vectors across the sister's
// branch, times (below the root's children) the up vectors of its ancestor
// across the ancestor's branch.
void up_of(NucLik& L, int c) {
  const int x = L.tree[c], s = sis[c];
  set_ptrx(L, s, L.lptrx);
  if (x == nt) {
    Matrix same{};
    for (int k = 0; k < BASES; ++k) same[k][k] = 1;
    join_branches(L, L.lptrx, L.dnp[s], L.dnscale[s], same, L.ones, L.zeros, L.upp[c], L.upscale[c]);
    return;
  }
  set_ptrx(L, x, L.rptrx);
  join_branches(L, L.lptrx, L.dnp[s], L.dnscale[s], L.rptrx, L.upp[x], L.upscale[x], L.upp[c], L.upscale[c]);
}

// Shortest and longest branch the search gives.
constexpr double SHORTEST = 1e-8, LONGEST = 30;

// On the branch of c a site's likelihood is alpha + beta e^-t (t the
// length): with d and u the vectors at the two ends, D and U their sums,
// alpha = D U / 16 and beta = (sum of d_k u_k) / 4 - D U / 16. Fills both
// per pattern; returns the log of the powers of 2 the vectors carry.
double branch_terms(NucLik& L, int c) {
  const double* d = L.dnp[c];
  const double* u = L.upp[c];
  double scaled = 0;
  for (int i = 0; i < L.lnc; ++i, d += BASES, u += BASES) {
    const double D = d[0] + d[1] + d[2] + d[3], U = u[0] + u[1] + u[2] + u[3];
    const double du = d[0] * u[0] + d[1] * u[1] + d[2] * u[2] + d[3] * u[3];
    L.alpha[i] = D * U / 16;
    L.beta[i] = du / 4 - D * U / 16;
    scaled += L.weight[i] * (L.dnscale[c][i] + L.upscale[c][i]);
  }
  return scaled * LN2;
}

// The log-likelihood of the tree as a function of y = e^-t on the branch
// whose terms are filled (without the powers of 2), and its first two
// derivatives in y. It is concave in y: a log of a linear function per site.
double log_of(const NucLik& L, double y) {
  double sum = 0;
  for (int i = 0; i < L.lnc; ++i) sum += L.weight[i] * std::log(L.alpha[i] + L.beta[i] * y);
  return sum;
}

void slopes(const NucLik& L, double y, double& first, double& second) {
  first = second = 0;
  for (int i = 0; i < L.lnc; ++i) {
    const double r = L.beta[i] / (L.alpha[i] + L.beta[i] * y);
    first += L.weight[i] * r;
    second -= L.weight[i] * r * r;
  }
}

// One step on the length of the branch of c, its terms filled: a Newton
// step on the length, or, where the curve is not concave or the step would
// leave the range, halfway (on the scale of the logarithm) to the end of the
// range it points to; a step that does not improve is shortened towards the
// length, halving its logarithm, until one does. Returns the gain of
// log-likelihood; the largest change of a length goes to change.
double step_length(NucLik& L, int c, double& change) {
  const double t = std::clamp(L.blen[c], SHORTEST, LONGEST);
  const double y = std::exp(-t), now = log_of(L, y);
  double first, second;
  slopes(L, y, first, second);
  // The derivatives in t from those in y = e^-t.
  const double d1 = -y * first, d2 = y * first + y * y * second;
  if (d1 == 0) return 0;
  const double lo = d1 > 0 ? t : SHORTEST, hi = d1 > 0 ? LONGEST : t;
  double next = d2 < 0 ? t - d1 / d2 : std::sqrt(lo * hi);
  if (!(next > lo && next < hi)) next = std::sqrt(lo * hi);
  for (int k = 0; k < 40 && std::fabs(next - t) > 1e-10 * t; ++k, next = std::sqrt(t * next)) {
    const double gain = log_of(L, std::exp(-next)) - now;
    if (gain > 0) {
      change = std::max(change, std::fabs(next - L.blen[c]));
      L.blen[c] = next;
      return gain;
    }
  }
  return 0;
}

// The best length of the branch of c with everything else as it is: Newton
// steps on y = e^-t, kept within a bracket of the maximum (halving it when a
// step would leave it), at most `steps` of them; one step that improves when
// `steps` is 1. Returns the gain of log-likelihood; the largest change of a
// length goes to change.
double best_length(NucLik& L, int c, int steps, double& change) {
  branch_terms(L, c);
  if (steps == 1) return step_length(L, c, change);
  const double lo_end = std::exp(-LONGEST), hi_end = std::exp(-SHORTEST);
  const double y0 = std::clamp(std::exp(-L.blen[c]), lo_end, hi_end);
  double lo = lo_end, hi = hi_end, y = y0, first, second;
  slopes(L, hi, first, second);
  if (first >= 0) {
    y = hi;
  } else {
    slopes(L, lo, first, second);
    if (first <= 0) {
      y = lo;
    } else {
      for (int k = 0; k < steps; ++k) {
        slopes(L, y, first, second);
        if (first > 0)
          lo = y;
        else
          hi = y;
        double next = second < 0 ? y - first / second : (lo + hi) / 2;
        if (!(next > lo && next < hi)) next = (lo + hi) / 2;
        const bool done = std::fabs(next - y) <= 1e-12 * y;
        y = next;
        if (done) break;
      }
    }
  }
  const double gain = log_of(L, y) - log_of(L, y0);
  if (!(gain > 0)) return 0;  // no better (or a rounding of the same)
  const double t = std::clamp(-std::log(y), SHORTEST, LONGEST);
  change = std::max(change, std::fabs(t - L.blen[c]));
  L.blen[c] = t;
  return gain;
}

// One pass over every branch, each given its best length with the vectors
// of the rest of the tree as they are then: a walk down from the root that
// makes the up vectors of a node before its subtree is visited, gives the
// node's branch its length when the subtree is done, and makes the node's
// down vectors again on the way back. The root's second child stays at
// length 0: the first child's branch is the whole root branch. Returns the
// score; the gains of the single branches go to gains.
double branch_pass(NucLik& L, int steps, double& gains, double& change) {
  struct Visit {
    int x, stage;
  };
  std::vector<Visit> walk{{nt, 0}};
  gains = 0;
  while (!walk.empty()) {
    const int x = walk.back().x;
    const int stage = walk.back().stage++;
    if (stage == 2) {
      const int b = rig[x];
      if (x != nt) gains += best_length(L, b, steps, change);
      dosingle(L, x);
      walk.pop_back();
      continue;
    }
    if (stage == 1) gains += best_length(L, lef[x], steps, change);
    const int c = stage == 0 ? lef[x] : rig[x];
    up_of(L, c);
    if (c >= nt) walk.push_back({c, 0});
  }
  return root_score(L, L.dnp[nt], L.dnscale[nt]);
}

// Takes from the low end of the arena what scoring needs, for the included characters.
void initlikspace(NucLik& L) {
  const long long width = static_cast<long long>(BASES) * L.lnc;
  L.dnp = reinterpret_cast<double**>(loray(nodz, width, sizeof(double)));
  L.upp = reinterpret_cast<double**>(loray(nodz, width, sizeof(double)));
  L.dnscale = reinterpret_cast<int**>(zloray(nodz, L.lnc, sizeof(int)));
  L.upscale = reinterpret_cast<int**>(zloray(nodz, L.lnc, sizeof(int)));
  L.blen = zloram_of<double>(static_cast<uint64_t>(nodz));
  L.storlen = zloram_of<double>(static_cast<uint64_t>(nodz));
  L.brali = zloram_of<int>(static_cast<uint64_t>(nodz));
  L.list = zloram_of<int>(static_cast<uint64_t>(nodz));
  L.alpha = loram_of<double>(static_cast<uint64_t>(L.lnc));
  L.beta = loram_of<double>(static_cast<uint64_t>(L.lnc));
  L.ones = loram_of<double>(static_cast<uint64_t>(width));
  std::fill(L.ones, L.ones + width, 1.0);
  L.zeros = zloram_of<int>(static_cast<uint64_t>(L.lnc));
  fillpprobs(L);
}

// The bases a cell gives a terminal: a missing cell, and one that holds no
// base (a gap read as a fifth state), give all four.
uint32_t bases_of(int t, int c) {
  const uint32_t cell = matrix_cell(t, c);
  return cell == MISSING || !(cell & BASE_BITS) ? BASE_BITS : cell & BASE_BITS;
}

// The vectors of the terminals: 1 for each base of the cell. A missing
// cell, and a cell that holds no base (a gap read as a fifth state), give 1
// for every base: the taxon tells nothing about that site.
void termprobs(NucLik& L) {
  for (int t = 0; t < nt; ++t) {
    double* v = L.dnp[t];
    for (int c = 0; c < L.lnc; ++c, v += BASES) {
      const uint32_t bases = bases_of(t, L.included[c]);
      for (int k = 0; k < BASES; ++k) v[k] = (bases >> k) & 1 ? 1.0 : 0.0;
    }
  }
}

// The characters to include: those of the list (null: all). Refuses a list
// that names none, and characters that are not DNA. Characters whose cells
// give the same bases in every taxon have the same likelihood on any tree:
// they are scored once, as one pattern weighed by their number.
void choose_characters(NucLik& L, const signed char* listed) {
  L.lcharlist = listed;
  int n = 0;
  for (int c = 0; c < nc; ++c)
    if (!listed || listed[c] > 0) ++n;
  if (!n) errmsg("No characters to evaluate");
  L.nsites = n;
  L.included = loram_of<int>(static_cast<uint64_t>(n));
  L.weight = loram_of<double>(static_cast<uint64_t>(n));
  std::unordered_map<std::string, int> seen;
  std::string column(static_cast<size_t>(nt), '\0');
  L.lnc = 0;
  for (int c = 0; c < nc; ++c) {
    if (listed && listed[c] <= 0) continue;
    if (charcodes[c].datatype != DNA_TYPE)
      errmsg("Likelihood under the Jukes-Cantor model needs DNA data; character", c, "is not DNA");
    for (int t = 0; t < nt; ++t) column[static_cast<size_t>(t)] = static_cast<char>(bases_of(t, c));
    const auto [at, fresh] = seen.try_emplace(column, L.lnc);
    if (fresh) {
      L.included[L.lnc] = c;
      L.weight[L.lnc++] = 0;
    }
    L.weight[at->second] += 1;
  }
}

// Starting lengths. The first guess: the parsimony rate of change of each
// branch made a length of the model (the rate of a branch without change a
// third of a change in all sites), which saturated branches would make
// endless: their rate counts as 0.7 at most. Other starts: the rate times
// or divided by 1, 2 or 3 at random. Only the sum of the two root branches
// counts, and the first takes it all.
void starting_lengths(NucLik& L, const int* tree, bool first_guess) {
  for (int x = L.tbas - 1; x >= 0; --x) {
    double m = std::rand() % 3 + 1;
    if (std::rand() % 2 == 0) m = 1 / m;
    if (x == nt) continue;
    double changes = 0;
    for (int c = 0; c < L.lnc; ++c)
      if (!(node_row_cell(x, L.included[c]) & node_row_cell(tree[x], L.included[c]))) changes += L.weight[c];
    const double rate = (changes > 0 ? changes : 1.0 / 3) / L.nsites;
    L.blen[x] = first_guess ? -std::log(1 - 4.0 / 3 * std::min(rate, 0.7)) : m * rate;
  }
  L.blen[lef[nt]] += L.blen[rig[nt]];
  L.blen[rig[nt]] = 0;
}

// Trees of at most FEW_TAXA taxa are searched from several starts.
constexpr int FEW_TAXA = 20;

// The lengths leave branches undetermined: at least two, and 2% of all,
// at 0 or as long as the data no longer tell.
bool undetermined(const NucLik& L) {
  int branches = 0, open = 0;
  for (int x = 0; x < L.tbas; ++x) {
    if (x == nt || x == rig[nt]) continue;
    ++branches;
    if (L.blen[x] < 1e-6 || L.blen[x] > 5) ++open;
  }
  return open >= std::max(2.0, 0.02 * branches);
}

// Estimates the branch lengths of tree (tree number t, for messages) and
// returns its score; sets the initial error. Progress lines while status
// reports are on.
double dolik(NucLik& L, int* tree, int t) {
  const bool report = report_status != 0;
  for (int x = 0; x < nt; ++x)
    if (!tree[x])
      errmsg("Can't evaluate incomplete trees (taxon", x, "is absent from tree", t,
             "); likelihood needs every taxon in the tree");
  L.tree = tree;
  L.tbas = tree[nt];
  {
    // The order continues the random sequence: trees of one command start differently.
    const Keep<int> sequence = keep_ranseed(-1);
    randomlist(L.tbas, L.brali, -1, nullptr);
  }
  optimize(tree);
  L.nint = mkoptlist(L.list, tree);
  for (int x = L.tbas - 1; x >= nt; --x) {
    if (nodfork[x] > 2) errmsg("Can't evaluate polytomous trees (node", x, "of tree", t, "is a polytomy)");
    if (nodfork[x] < 2) errmsg("Can't evaluate trees with nodes of a single descendant (node", x, "of tree", t, ")");
  }
  {
    const PackedSize whole = keep_packed_size(nt, nodz);
    binmksis(tree);
  }
  LengthSearch S;
  S.lengths = L.blen;
  S.count = L.tbas;
  S.rescore = [&] { return doprobs(L); };
  S.sweep = [&](int steps, double& gains, double& change) { return branch_pass(L, steps, gains, change); };
  S.start = [&](int i) { starting_lengths(L, tree, i == 0); };
  S.undetermined = [&] { return undetermined(L); };
  S.several = nt <= FEW_TAXA;
  // Four bases on every branch and site pattern cost about 0.4 of what
  // the Mk passes spend on a branch and column.
  S.work = 0.4 * L.tbas * L.lnc;
  S.report = report;
  S.predict = true;
  const LengthRun best = search_lengths(S);
  L.capped = !best.stable;
  const double final_score = doprobs(L);
  if (!std::isfinite(final_score))
    errmsg("The likelihood of tree", t, "is too small to be represented (too many taxa or characters)");
  nucleotide_results.initial_error = 100 * (S.predicted - final_score) / final_score;
  return final_score;
}

}  // namespace

void likcom() {
  notreeerror();
  optmem();
  signed char* trees = zloram_of<signed char>(static_cast<uint64_t>(trees_in_mem));
  if (!read_scope(trees, 0, trees_in_mem, "tree", nullptr)) std::fill(trees, trees + trees_in_mem, 1);
  NucLik L;
  signed char* listed = nullptr;
  if (peep() == '/') {
    gtnb();
    listed = zloram_of<signed char>(static_cast<uint64_t>(nc));
    if (!read_scope(listed, 0, nc, "character", charnames)) listed = nullptr;
  }
  choose_characters(L, listed);
  initlikspace(L);
  termprobs(L);
  randinit();
  for (int t = 0; t < trees_in_mem; ++t) {
    if (trees[t] <= 0) continue;
    const double score = dolik(L, mem_tree[t], t);
    joinem(fmt("Ln lik (tree %i) = %f (initial error = %.2f", t, score, nucleotide_results.initial_error), "%)");
    newln();
    if (L.capped)
      joinem(fmt("(tree %i: the limit of %i passes was reached before the score stabilized; see \"lset passes\")\n", t,
                 lik_settings.outpasses));
  }
}

double lik4scripts(int tree) {
  optmem();
  NucLik L;
  signed char* listed = nullptr;
  if (peep() != ']') {
    listed = zloram_of<signed char>(static_cast<uint64_t>(nc));
    if (!read_scope(listed, 0, nc, "character", charnames)) listed = nullptr;
  }
  if (gtnb() != ']') errmsg("need closing brackets!");
  // The scoring memory goes back at once; the character mask stays until the command ends.
  const ArenaMark scratch;
  choose_characters(L, listed);
  initlikspace(L);
  termprobs(L);
  return dolik(L, mem_tree[tree], tree);
}
