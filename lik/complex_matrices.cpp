// Transition-probability matrices of the complexes, P(t) = e^(Qt): computed
// exactly through the eigen decomposition of Q (or by Padé approximation
// when Q has none), or, with buffering on, interpolated between matrices
// computed once for a grid of branch lengths that is densest at short ones.
#include <cstring>

#include "core/core.h"
#include "lik/complex_state.h"
#include "lik/lik.h"
#include "lik/numerics/numerics.h"

namespace {

// The relative position of slot i of a buffer of B + 1 slots.
double slot_position(int i, int B) {
  const double a = (B + 10.0) / B;
  return 1 - a * (B - i) / (B - i + 10.0);
}

void copy_matrix(int n, double** from, double** to) {
  for (int i = 0; i < n; ++i) std::memcpy(to[i], from[i], sizeof(double) * n);
}

// The exact matrix into xprob[N].
void exact(int N, double t) {
  const int n = comb_count(N);
  if (xlt.exp_with_eigens[N])
    Eigen_MatExp(n, xlt.xl_cijk[N], xlt.xl_evals[N], xlt.xprob[N], t);
  else
    MatExp(n, xlt.xlqmat[N], xlt.xprob[N], t);
}

}  // namespace

double buffer_length(int i, int B) { return slot_position(i, B) * lik_settings.buffer_probmat_max; }

void fill_xprobmat(int N, double** out, double t) {
  const int n = comb_count(N);
  const int B = lik_settings.buffer_probmat;
  const double X = lik_settings.buffer_probmat_max;
  double** P = out ? out : xlt.xprob[N];
  if (B == 0 || !xlt.xprob_buffer[N] || xlt.buffer_slots != B || t > X) {
    exact(N, t);
    if (out && out != xlt.xprob[N]) copy_matrix(n, xlt.xprob[N], out);
    return;
  }
  double*** buf = xlt.xprob_buffer[N];
  if (t >= X - 1e-7) {
    copy_matrix(n, buf[B], P);
    return;
  }
  const double x = t / X;
  const double y = (1 - x) * B / (B + 10.0);
  int e = static_cast<int>(B - 10 * y / (1 - y));
  if (e < 0) e = 0;
  if (e > B - 1) e = B - 1;
  const double g = slot_position(e, B), h = slot_position(e + 1, B);
  const double l = (x - g) / (h - g);
  double** p0 = buf[e];
  double** p1 = buf[e + 1];
  const bool three = lik_settings.xprecision && e >= 1 && e < B - 1;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double lin = p0[i][j] + (p1[i][j] - p0[i][j]) * l;
      double v = lin;
      if (three) {
        if (l >= 0.45) {
          const double m = slot_position(e + 2, B);
          const double p2 = buf[e + 2][i][j];
          v = (5 * lin + (p1[i][j] - (p2 - p1[i][j]) * (h - x) / (m - h))) / 6;
        } else {
          const double m = slot_position(e - 1, B);
          const double pm = buf[e - 1][i][j];
          v = (5 * lin + (p0[i][j] + (p0[i][j] - pm) * (x - g) / (g - m))) / 6;
        }
        if (v <= 0) v = 1e-99;
      } else if (v == 0) {
        v = 1e-99;
      }
      P[i][j] = v;
    }
}

void nuc_probmat(int N, double t) { fill_xprobmat(N, nullptr, t); }

void fill_probmat_buffer() {
  const int B = lik_settings.buffer_probmat;
  xlt.buffer_slots = 0;
  if (B <= 0) return;
  for (int N = 0; N < complex_count(); ++N) {
    const int n = comb_count(N);
    for (int i = B; i >= 0; --i) {
      exact(N, buffer_length(i, B));
      copy_matrix(n, xlt.xprob[N], xlt.xprob_buffer[N][i]);
    }
  }
  xlt.buffer_slots = B;
}
