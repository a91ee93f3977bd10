// Likelihood of trees of DNA data under the Jukes-Cantor model (four bases,
// one rate, equal base frequencies), every branch length estimated by a
// stochastic coordinate search: the command lik and the expression lik[T C].
// Scores are minus the natural logarithm of the likelihood.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

constexpr int BASES = 4;
constexpr uint32_t BASE_BITS = 15;       // the four bases: bit values 1, 2, 4, 8
constexpr int DNA_TYPE = 2;              // the data type of DNA characters
constexpr double E = 2.718281828459045;  // the length of a branch is the exponent of this
// Step factors of the branch-length search: the first pass steps by
// adjust / adjust_factor, and each pass divides it by adjust_factor again.
constexpr double adjust = 2.0;
constexpr double adjust_factor = 1.2;
constexpr int SEPA = 130;  // most blanks that indent the progress lines

// What outlasts a command: the initial error of the last tree scored, in percent.
struct NucleotideResults {
  double initial_error = 0;
};
NucleotideResults nucleotide_results;

// The work of one command or expression: the characters included, the
// vectors of every node and the branch lengths of the tree being scored.
struct NucLik {
  const signed char* lcharlist = nullptr;  // per character, > 0 included; null: every character
  int lnc = 0;                             // characters included
  int* included = nullptr;                 // their numbers, in increasing order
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
    score -= std::log(site) + scale[c] * LN2;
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

// The up vectors of node x, whose ancestor is not the root.
void doupp(NucLik& L, int x) {
  const int p = L.tree[x], s = sis[x];
  set_ptrx(L, s, L.lptrx);
  set_ptrx(L, p, L.rptrx);
  join_branches(L, L.lptrx, L.dnp[s], L.dnscale[s], L.rptrx, L.upp[p], L.upscale[p], L.upp[x], L.upscale[x]);
}

// The down pass, then the up pass; the score.
double updnprobs(NucLik& L) {
  const double score = doprobs(L);
  // The two root branches act as one branch, of their summed length.
  const int a = lef[nt], b = rig[nt];
  std::copy(L.dnp[b], L.dnp[b] + BASES * L.lnc, L.upp[a]);
  std::copy(L.dnp[a], L.dnp[a] + BASES * L.lnc, L.upp[b]);
  std::copy(L.dnscale[b], L.dnscale[b] + L.lnc, L.upscale[a]);
  std::copy(L.dnscale[a], L.dnscale[a] + L.lnc, L.upscale[b]);
  const double la = L.blen[a], lb = L.blen[b];
  L.blen[a] = L.blen[b] = la + lb;
  for (int i = 0; i < L.nint; ++i)
    if (L.list[i] != nt && L.tree[L.list[i]] != nt) doupp(L, L.list[i]);
  for (int x = nt - 1; x >= 0; --x)
    if (L.tree[x] != nt) doupp(L, x);
  L.blen[a] = la;
  L.blen[b] = lb;
  return score;
}

// The score from the vectors on the branch of x, whose ancestor is not the root.
double probs_between(NucLik& L, int x) {
  set_ptrx(L, x, L.lptrx);
  const double* d = L.dnp[x];
  const double* u = L.upp[x];
  double score = 0, v[BASES];
  for (int c = 0; c < L.lnc; ++c, d += BASES, u += BASES) {
    times(L.lptrx, u, v);
    double site = 0;
    for (int k = 0; k < BASES; ++k) site += L.pprob[k] * d[k] * v[k];
    score -= std::log(site) + (L.dnscale[x][c] + L.upscale[x][c]) * LN2;
  }
  return score;
}

// The score for a branch that hangs from the root: the root's vector
// again from its two children (into the root's scratch up slot).
double probs_below(NucLik& L) {
  set_ptrx(L, lef[nt], L.lptrx);
  set_ptrx(L, rig[nt], L.rptrx);
  join_branches(L, L.lptrx, L.dnp[lef[nt]], L.dnscale[lef[nt]], L.rptrx, L.dnp[rig[nt]], L.dnscale[rig[nt]], L.upp[nt],
                L.upscale[nt]);
  return root_score(L, L.upp[nt], L.upscale[nt]);
}

double branch_score(NucLik& L, int x) { return L.tree[x] == nt ? probs_below(L) : probs_between(L, x); }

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
  fillpprobs(L);
}

// The vectors of the terminals: 1 for each base of the cell. A missing
// cell, and a cell that holds no base (a gap read as a fifth state), give 1
// for every base: the taxon tells nothing about that site.
void termprobs(NucLik& L) {
  for (int t = 0; t < nt; ++t) {
    double* v = L.dnp[t];
    for (int c = 0; c < L.lnc; ++c, v += BASES) {
      const uint32_t cell = matrix_cell(t, L.included[c]);
      const uint32_t bases = cell & BASE_BITS;
      for (int k = 0; k < BASES; ++k) v[k] = (cell == MISSING || !bases || (bases >> k) & 1) ? 1.0 : 0.0;
    }
  }
}

// The characters to include: those of the list (null: all). Refuses a list
// that names none, and characters that are not DNA.
void choose_characters(NucLik& L, const signed char* listed) {
  L.lcharlist = listed;
  L.lnc = 0;
  for (int c = 0; c < nc; ++c)
    if (!listed || listed[c] > 0) ++L.lnc;
  if (!L.lnc) errmsg("No characters to evaluate");
  L.included = loram_of<int>(static_cast<uint64_t>(L.lnc));
  int n = 0;
  for (int c = 0; c < nc; ++c) {
    if (listed && listed[c] <= 0) continue;
    if (charcodes[c].datatype != DNA_TYPE)
      errmsg("Likelihood under the Jukes-Cantor model needs DNA data; character", c, "is not DNA");
    L.included[n++] = c;
  }
}

std::string blanks(int n) { return std::string(static_cast<size_t>(std::clamp(n, 0, SEPA)), ' '); }

// Estimates the branch lengths of tree (tree number t, for messages) and
// returns its score; sets the initial error. Progress lines while status
// reports are on.
double dolik(NucLik& L, int* tree, int t) {
  const LikSettings& ls = lik_settings;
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

  // Starting lengths: the parsimony rate of change of each branch, times
  // or divided by 1, 2 or 3 at random.
  for (int x = L.tbas - 1; x >= 0; --x) {
    double m = std::rand() % 3 + 1;
    if (std::rand() % 2 == 0) m = 1 / m;
    if (x == nt) continue;
    int changes = 0;
    for (int c = 0; c < L.lnc; ++c)
      if (!(node_row_cell(x, L.included[c]) & node_row_cell(tree[x], L.included[c]))) ++changes;
    L.blen[x] = changes ? m * changes / L.lnc : m / (3.0 * L.lnc);
  }

  double e = updnprobs(L);
  double f = adjust, sum = 0, predicted = e;
  for (int i = 1; i <= ls.outpasses; ++i) {
    f /= adjust_factor;
    if (report) joinem(fmt("%sPass %i (%g) LN %f to", blanks(i), i, f, e));
    double h = 0;  // the best single-branch gain, on branch m
    int m = -1;
    bool improved = false, reverted = false;
    int first_steps = ls.inpasses - 5;
    if (first_steps < 0)
      first_steps = 2;
    else if (first_steps > 10)
      first_steps = 10;
    for (int at = L.tbas - 1; at >= 0; --at) {
      const int x = L.brali[at];
      L.storlen[x] = L.blen[x];
      if (x == nt) continue;
      double o = branch_score(L, x);
      int k = i >= 5 ? 0 : first_steps;
      double step = f;
      bool branch_improved = false;
      while (k < ls.inpasses && std::fabs(step) > ls.delta) {
        const double u = L.blen[x];
        L.blen[x] = u + step * u;
        if (L.blen[x] == 0) L.blen[x] = 1e-6;
        const double v = branch_score(L, x);
        if (v < o) {
          o = v;
          branch_improved = improved = true;
          if (e - v > h) {
            h = e - v;
            m = x;
          }
        } else {
          L.blen[x] = u;
          if (v - e < ls.delta) break;
          step = -step / 2;
        }
        ++k;
        if (i >= 11 && branch_improved) updnprobs(L);
      }
      if (i == 1) sum += e - o;
    }
    if (i == 1) predicted = e - sum;
    double s = e;
    if (improved) {
      s = updnprobs(L);
      if (s > e) {
        // The changes together made the tree worse: only the best one stays.
        for (int x = 0; x < L.tbas; ++x)
          if (x != m) L.blen[x] = L.storlen[x];
        s = e - h;
        reverted = true;
      }
    }
    if (report) {
      joinem(fmt(" %f ", s));
      if (i == 1) joinem(fmt("(predicted: %f)", predicted));
      newln();
    }
    if (i >= 7 && !reverted && (!improved || e - s < ls.ldelta)) {
      if (report) joinem(fmt("%sSTABILIZED - imprvd = %i , diff. %g!\n", blanks(i + 1), improved ? 1 : 0, e - s));
      break;
    }
    e = s;
  }
  const double final_score = doprobs(L);
  if (!std::isfinite(final_score))
    errmsg("The likelihood of tree", t, "is too small to be represented (too many taxa or characters)");
  nucleotide_results.initial_error = 100 * (predicted - final_score) / final_score;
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
