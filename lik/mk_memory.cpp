// Preparation of the Mk-type likelihoods: the optimisation memory for
// likelihood, the state space of every character and the maps between matrix
// states and likelihood states, the tables of conditional likelihoods, their
// terminal rows with the choice between the Mk and Mkv forms, and the prior
// state probabilities.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "optim/optim.h"

MkLikState mkl;

// The scores read these after a calculation: the ascertainment correction
// applied (1 one shared invariant column, 2 one per state of every
// character), the optimisation memory left as it is for the next tree, and
// rates of complexes integrated exactly.
int without_invariants = 1;
int no_lik_repacking = 0;
int dotararates = 1;

namespace {

constexpr int LANDMARK_TYPE = 16;
// Terminal values of data with more than 40 terminals: e^0.2, so that the
// products over many nodes stay representable.
constexpr double SCALED_ONE = 1.2214027581601699;

bool warned_continuous = false, warned_additive = false, warned_unobserved = false;

bool is_landmark(int c) { return charcodes[c].datatype == LANDMARK_TYPE; }

// All state bits below n (every bit from 32 states on).
int32_t all_below(int n) { return n >= 32 ? -1 : static_cast<int32_t>((1u << n) - 1); }

// Makes the maps the identity over n positions (the others stay as they are).
void identity_maps(int n) {
  for (int s = 0; s < std::min(n, LIK_MAXSTATES); ++s) mkl.statbecs[s] = mkl.becstats[s] = s;
}

// The unobserved-state test of likelihood with links: warns once when some
// state below a character's highest one occurs in no terminal.
void warn_nstates() {
  if (warned_unobserved || lik_settings.global_morphospace) return;
  for (int c = 0; c < nc; ++c) {
    if (!is_discrete(c) || in_complex(c)) continue;
    if (charcodes[c].states == all_below(char_states(c))) continue;
    warned_unobserved = true;
    warnem(
        "To calculate likelihoods without links (\"xlinks\" command)\nstates smaller than the observed maximum but "
        "not present in any\nterminal will be considered.\n   If you want to remove unobserved states from the "
        "calculations\n(so as to produce likelihood values identical to those with links)\nyou can use the "
        "\"nstates min;\" option to compress the states\nand reduce the numerical state codes.");
    return;
  }
}

}  // namespace

int complexes() { return data_kind(CharKind::links).units(); }
int find_complexes() { return data_kind(CharKind::links).find_units(); }
bool in_complex(int c) { return complexes() > 0 && data_kind(CharKind::links).unit_of(c) >= 0; }
bool links_allowed() { return data_kind(CharKind::links).allowed() != 0; }

bool is_discrete(int c) { return !charcodes[c].continuous && !is_landmark(c); }

bool takes_part(int c) {
  const CharCode& cc = charcodes[c];
  return cc.active && cc.weight > 0 && is_discrete(c) && !in_complex(c);
}

int char_states(int c) { return charcodes[c].numstates; }

bool equal_priors() { return lik_settings.use_empifreq == 0; }

const double* priors_of(int c) {
  switch (lik_settings.use_empifreq) {
    case 0:
      return nullptr;
    case 1:
      return mkl.empifreq;
    default:
      return mkl.ind_empifreq[c];
  }
}

const double* column_priors(int c) { return equal_priors() ? nullptr : mkl.colpi[c]; }

void too_many_states(double n) {
  errmsg(fmt("Likelihood calculations handle at most %i states (data need %.0f)", LIK_MAXSTATES, n));
}

void check_discrete_and_add() {
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (!cc.active) continue;
    if (!is_discrete(c)) {
      if (warned_continuous) continue;
      warned_continuous = true;
      warnem(
          "Likelihood calculations apply ony to discrete characters.\nContinuous/landmark characters will be "
          "ignored.");
    } else if (cc.additive || cc.sankoff) {
      if (warned_additive) continue;
      warned_additive = true;
      warnem(
          "Likelihood calculations apply ony to nonadditive characters.\nAdditive/Sankoff characters will be "
          "considered as non-additive.");
    }
  }
}

void optmem_for_lik(int force) {
  bool rebuild = false;
  if (no_lik_repacking) {
    if (equal_priors()) {
      no_lik_repacking = 0;
      return;
    }
    if (!force && !links_allowed()) return;
    wipetag(&opttag);
    rebuild = true;
  }
  if (!rebuild) {
    if (!force && !links_allowed()) return;
    if (!equal_priors()) wipetag(&opttag);
  }
  if (opttag) {
    if (!links_allowed()) return;
    if (other_hooks.packed_for_likelihood()) {
      data_kind(CharKind::links).find_units();
      warn_nstates();
      // The tables of the complexes live in the memory of the command.
      if (complexes() > 0) {
        prepare_complex_tables();
        check_whether_lik_is_approx();
      }
      return;
    }
  }
  wipetag(&opttag);
  optmem_packed_for_likelihood();
  if (links_allowed()) {
    data_kind(CharKind::links).find_units();
    warn_nstates();
  }
  if (complexes() > 0) {
    prepare_complex_tables();
    check_whether_lik_is_approx();
  } else if (!equal_priors()) {
    calculate_state_frequencies();
  }
}

void set_state_spaces() {
  set_charcodes();
  if (user_maxstate) {
    for (int c = 0; c < nc; ++c) {
      CharCode& cc = charcodes[c];
      if (!is_discrete(c)) continue;
      const int most = static_cast<int>(cc.usermaxstate);
      if (most <= cc.numstates) continue;
      cc.numstates = most;
      cc.states = all_below(most);
    }
  }
  int most = 0;
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active && charcodes[c].weight && is_discrete(c)) most = std::max(most, char_states(c));
  mkl.gtotsmax = most;
  const int fixed = lik_settings.global_morphospace;
  if (fixed > 1) {
    if (mkl.gtotsmax > fixed)
      errmsg(fmt("Sorry, user-defined morphospace must be greater\nthan or equal to maximum matrix state (%.0f)",
                 mkl.gtotsmax));
    mkl.gtotsmax = fixed;
  }
  if (mkl.gtotsmax > LIK_MAXSTATES) too_many_states(mkl.gtotsmax);
  if (mkl.gtotsmax < 1) errmsg("No active discrete characters to calculate likelihoods");
  if (fixed) useallstates();
}

void useallstates() { identity_maps(static_cast<int>(mkl.gtotsmax)); }

int ridofemptystates(int c) {
  const int G = static_cast<int>(mkl.gtotsmax);
  if (!equal_priors()) {
    identity_maps(G);
    mkl.smax = G;
    return G;
  }
  uint32_t seen = 0;
  for (int t = 0; t < nt; ++t) {
    const uint32_t v = matrix_cell(t, c);
    if (v != MISSING) seen |= v;
  }
  int next = 0, top = G - 1;
  for (int s = 0; s < G; ++s) {
    const int at = (s < 32 && ((seen >> s) & 1)) ? next++ : top--;
    mkl.statbecs[s] = at;
    mkl.becstats[at] = s;
  }
  mkl.smax = next;
  return next;
}

void mk_initlikspace() {
  const int G = static_cast<int>(mkl.gtotsmax);
  const bool per_character = lik_settings.global_morphospace == 0;
  // The invariant columns are read only by the Mkv correction, so they are
  // laid out only when it is asked for.
  int extra = 0;
  if (lik_settings.use_mkv) extra = (per_character || !equal_priors()) ? nc * G : 1;
  mkl.ncols = nc + extra;
  mkl.brali = loram_of<int>(nodz);
  mkl.localsmax = zloram_of<int>(mkl.ncols);
  if (lik_settings.use_mkv) mkl.localsmax[nc] = G;
  mkl.invcol = loram_of<int>(std::max(nc, 1));
  mkl.proc = loram_of<int>(mkl.ncols);
  mkl.colchar = loram_of<int>(mkl.ncols);
  const long long rows = static_cast<long long>(nodz) * mkl.ncols;
  double** dn_rows = reinterpret_cast<double**>(zloray(rows, G, sizeof(double)));
  double** up_rows = reinterpret_cast<double**>(zloray(rows, G, sizeof(double)));
  mkl.dnp = loram_of<double**>(nodz);
  mkl.upp = loram_of<double**>(nodz);
  for (int x = nodz - 1; x >= 0; --x) {
    mkl.dnp[x] = dn_rows + static_cast<long long>(x) * mkl.ncols;
    mkl.upp[x] = up_rows + static_cast<long long>(x) * mkl.ncols;
  }
  mkl.dnis = mkl.dnp;
  mkl.upis = mkl.upp;
  mkl.dnsc = reinterpret_cast<int**>(zloray(nodz, mkl.ncols, sizeof(int)));
  mkl.upsc = reinterpret_cast<int**>(zloray(nodz, mkl.ncols, sizeof(int)));
  mkl.blen = zloram_of<double>(nodz);
  mkl.lanx = zloram_of<int>(nodz);
  mkl.storlen = zloram_of<double>(nodz);
  mkl.uplist = zloram_of<int>(nodz);
  mkl.a_branch_to_do = zloram_of<unsigned char>(nodz);
}

void mk_termprobs() {
  const int G = static_cast<int>(mkl.gtotsmax);
  const bool global = lik_settings.global_morphospace != 0;
  const double one = nt > 40 ? SCALED_ONE : 1.0;
  mkl.lnc = 0;
  without_invariants = 1;
  for (int c = 0; c < nc; ++c) {
    mkl.invcol[c] = -1;
    if (!takes_part(c)) continue;
    if (global) {
      mkl.localsmax[c] = G;
    } else {
      ridofemptystates(c);
      mkl.localsmax[c] = char_states(c);
    }
    uint32_t seen = 0;
    bool some_data = false;
    for (int t = 0; t < nt; ++t) {
      const uint32_t v = matrix_cell(t, c);
      if (v != MISSING) {
        some_data = true;
        seen |= v;
      }
      double* row = mkl.dnp[t][c];
      for (int k = 0; k < G; ++k) row[mkl.statbecs[k]] = (k < 32 && ((v >> k) & 1)) ? one : 0.0;
    }
    if (!some_data) {
      charcodes[c].active = 0;
      continue;
    }
    mkl.lnc += charcodes[c].weight;
    if (__builtin_popcount(seen) == 1) without_invariants = 0;
  }
  // Frequencies over all states (or with polymorphic cells counted in each
  // state) need not add up to 1 over a character's own states; the rows of
  // its transition matrices then would not either.
  if (!equal_priors()) {
    mkl.colpi = reinterpret_cast<double**>(zloray(std::max(nc, 1), G, sizeof(double)));
    for (int c = 0; c < nc; ++c) {
      if (!takes_part(c)) continue;
      const int n = std::min(mkl.localsmax[c], G);
      const double* pi = priors_of(c);
      double sum = 0;
      for (int s = 0; s < n; ++s) sum += pi[s];
      for (int s = 0; s < n; ++s) mkl.colpi[c][s] = sum > 0 ? pi[s] / sum : 1.0 / n;
    }
  }
  if (complexes() > 0 && complex_count() > 0) {
    complex_termprobs();
    for (int N = 0; N < complex_count(); ++N) mkl.lnc += charcodes[member_char(N, 0)].weight;
  }
  mkl.nproc = 0;
  for (int c = 0; c < nc; ++c)
    if (takes_part(c)) {
      mkl.colchar[c] = c;
      mkl.proc[mkl.nproc++] = c;
    }
  if (!lik_settings.use_mkv) {
    without_invariants = 0;
    return;
  }
  if (!without_invariants) return;
  if (global && equal_priors()) {
    for (int t = 0; t < nt; ++t) {
      double* row = mkl.dnp[t][nc];
      for (int k = 0; k < G; ++k) row[k] = k == 0 ? 1.0 : 0.0;
    }
    mkl.colchar[nc] = -1;
    mkl.proc[mkl.nproc++] = nc;
    return;
  }
  without_invariants = 2;
  int next = nc;
  for (int c = 0; c < nc; ++c) {
    if (!takes_part(c)) continue;
    mkl.invcol[c] = next;
    for (int s = 0; s < mkl.localsmax[c]; ++s, ++next) {
      mkl.localsmax[next] = mkl.localsmax[c];
      mkl.colchar[next] = c;
      mkl.proc[mkl.nproc++] = next;
      for (int t = 0; t < nt; ++t) {
        double* row = mkl.dnp[t][next];
        for (int k = 0; k < G; ++k) row[k] = k == s ? 1.0 : 0.0;
      }
    }
  }
}

void mk_start_tables() {
  mkl.underflowed = false;
  mk_initlikspace();
  mk_termprobs();
  if (!mkl.lnc) errmsg("No active discrete characters to calculate likelihoods");
  mkl.botnod = -1;
  mkl.optimize_but_only_some = 0;
  mkl.last_correl_a = 1e51;
  mkl.last_correl_b = 0;
}

void calculate_state_frequencies() {
  if (equal_priors()) return;
  int G = 0;
  for (int c = 0; c < nc; ++c)
    if (is_discrete(c)) G = std::max(G, char_states(c));
  const int fixed = lik_settings.global_morphospace;
  if (fixed > 1) {
    if (G > fixed)
      errmsg(fmt("Sorry, user-defined morphospace must be greater\nthan or equal to maximum matrix state (%.0f)",
                 static_cast<double>(G)));
    G = fixed;
  }
  if (G > LIK_MAXSTATES) too_many_states(G);
  G = std::max(G, 1);
  mkl.mkef_size = G;
  mkl.empifreq = zloram_of<double>(G);
  mkl.mkef_lptrx = reinterpret_cast<double**>(zloray(G, G, sizeof(double)));
  mkl.mkef_rptrx = reinterpret_cast<double**>(zloray(G, G, sizeof(double)));
  mkl.mkef_mptrx = reinterpret_cast<double**>(zloray(G, G, sizeof(double)));
  const int mode = lik_settings.use_empifreq;
  if (mode >= 2) mkl.ind_empifreq = reinterpret_cast<double**>(zloray(nc + 1, G, sizeof(double)));
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active && !is_discrete(c))
      errmsg("Likelihood (Mk model) can't be done on continuous/landmark chars.");
  // Counts of the cells of active taxa with data, and of each state in them.
  auto count = [&](int c, double* states) {
    long cells = 0;
    for (int t = 0; t < nt; ++t) {
      if (taxact[t] <= 0) continue;
      const uint32_t v = matrix_cell(t, c);
      if (v == MISSING) continue;
      ++cells;
      for (int s = 0; s < std::min(G, 32); ++s)
        if ((v >> s) & 1) states[s] += 1;
    }
    return cells;
  };
  // Equal priors over the character's states, where nothing else gives them.
  auto equal_row = [&](int c, double* row) {
    const int n = std::clamp(char_states(c), 1, G);
    for (int s = 0; s < G; ++s) row[s] = s < n ? 1.0 / n : 0.0;
  };
  if (mode == 1) {
    long cells = 0;
    for (int c = 0; c < nc; ++c)
      if (charcodes[c].active) cells += count(c, mkl.empifreq);
    for (int s = 0; s < G; ++s) mkl.empifreq[s] = cells ? mkl.empifreq[s] / cells : 1.0 / G;
    return;
  }
  for (int c = 0; c < nc; ++c) {
    double* row = mkl.ind_empifreq[c];
    const CharCode* stored = oldccodes ? &oldccodes[c] : nullptr;
    if (mode == 3 && stored && stored->costs && stored->costs[0] && stored->costs[0][0]) {
      for (int s = 0; s < std::min(char_states(c), G); ++s) row[s] = stored->costs[0][s] / 10000.0;
      continue;
    }
    // Individual priors, also for a character without user priors under
    // "sprior user", as the setting's report says.
    const long cells = is_discrete(c) ? count(c, row) : 0;
    if (!cells) {
      equal_row(c, row);
      continue;
    }
    for (int s = 0; s < G; ++s) row[s] /= cells;
  }
}

void set_likconstadd(const int* tree) {
  mkl.lik_constadd = 0;
  if (nt <= 40) return;
  for (int t = 0; t < nt; ++t)
    if (tree[t]) mkl.lik_constadd += 0.2;
}
