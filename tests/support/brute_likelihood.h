// Mk likelihoods of one character summed by brute force over every
// assignment of states to the internal nodes of a tree, for given branch
// lengths: the oracle of the likelihood passes and of the maps of state
// probabilities.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "core/core.h"

// P(i -> j) along a branch of length t with k states (priors pi, or equal),
// scaled as the engine scales: by k under equal priors, by the largest space
// G under other priors. A length of 0 or less counts as 1e-9.
inline double brute_transition(int i, int j, int k, int G, double t, const std::vector<double>* pi) {
  if (t <= 0) t = 1e-9;
  if (k <= 1) return 1;
  if (!pi) {
    const double e = std::exp(-t * k / (k - 1));
    return i == j ? (k - 1.0) / k * e + 1.0 / k : 1.0 / k - e / k;
  }
  const double e = std::exp(-(G > 1 ? t * G / (G - 1) : t));
  const double p = (*pi)[static_cast<size_t>(j)];
  return i == j ? p + (1 - p) * e : p - p * e;
}

// The probability of the terminal sets (allowed(t, s): terminal t may be in
// state s) given the root prior pi (equal when null), summed over all states
// of the internal nodes; with held >= 0, node held stays in state fixed.
// Terminals absent from the tree (entry 0) are left out.
inline double brute_likelihood(const int* tree, const std::vector<double>& len, int k, int G,
                               const std::vector<double>* pi, const std::function<bool(int, int)>& allowed,
                               int held = -1, int fixed = 0) {
  std::vector<int> internal;
  for (int x = nt; x < tree[nt]; ++x)
    if (x != held) internal.push_back(x);
  std::vector<int> state(static_cast<size_t>(nodz), 0);
  if (held >= 0) state[static_cast<size_t>(held)] = fixed;
  long combos = 1;
  for (size_t i = 0; i < internal.size(); ++i) combos *= k;
  double total = 0;
  for (long code = 0; code < combos; ++code) {
    long rest = code;
    for (int x : internal) {
      state[static_cast<size_t>(x)] = static_cast<int>(rest % k);
      rest /= k;
    }
    const int r = state[static_cast<size_t>(nt)];
    double p = pi ? (*pi)[static_cast<size_t>(r)] : 1.0 / k;
    for (int x = nt + 1; x < tree[nt]; ++x)
      p *= brute_transition(state[static_cast<size_t>(tree[x])], state[static_cast<size_t>(x)], k, G,
                            len[static_cast<size_t>(x)], pi);
    for (int t = 0; t < nt; ++t) {
      if (!tree[t]) continue;
      double sum = 0;
      for (int s = 0; s < k; ++s)
        if (allowed(t, s))
          sum += brute_transition(state[static_cast<size_t>(tree[t])], s, k, G, len[static_cast<size_t>(t)], pi);
      p *= sum;
    }
    total += p;
  }
  return total;
}
