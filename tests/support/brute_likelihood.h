// Mk likelihoods of one character summed by brute force over every
// assignment of states to the internal nodes of a tree, for given branch
// lengths: the oracle of the likelihood passes and of the maps of state
// probabilities. The same sum taken by pruning, on logarithms, for trees
// too large for the brute force or for a double.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/core.h"
#include "data/data.h"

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

// The logarithm of the probability of the terminal sets under any model of
// k states: the root prior pi, and P(x, i, j) the probability of i -> j
// along the branch of node x; summed over all states of the internal nodes
// by pruning from the terminals up, each vector divided by its largest
// entry and the logarithm of that carried apart, so that trees of
// thousands of terminals stay within range. Terminals absent from the tree
// (entry 0) are left out.
inline double pruned_log_likelihood(const int* tree, int k, const std::vector<double>& pi,
                                    const std::function<double(int, int, int)>& P,
                                    const std::function<bool(int, int)>& allowed) {
  const int nodes = tree[nt];
  std::vector<std::vector<int>> children(static_cast<size_t>(nodes));
  for (int x = 0; x < nodes; ++x)
    if (x != nt && (x >= nt || tree[x])) children[static_cast<size_t>(tree[x])].push_back(x);
  std::vector<int> order, stack = {nt};
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    order.push_back(x);
    for (int c : children[static_cast<size_t>(x)]) stack.push_back(c);
  }
  std::vector<std::vector<double>> v(static_cast<size_t>(nodes), std::vector<double>(static_cast<size_t>(k), 1.0));
  std::vector<double> logs(static_cast<size_t>(nodes), 0.0);
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    const int x = *at;
    std::vector<double>& vx = v[static_cast<size_t>(x)];
    if (x < nt) {
      for (int s = 0; s < k; ++s) vx[static_cast<size_t>(s)] = allowed(x, s) ? 1 : 0;
      continue;
    }
    for (int c : children[static_cast<size_t>(x)]) {
      for (int s = 0; s < k; ++s) {
        double sum = 0;
        for (int u = 0; u < k; ++u) sum += P(c, s, u) * v[static_cast<size_t>(c)][static_cast<size_t>(u)];
        vx[static_cast<size_t>(s)] *= sum;
      }
      logs[static_cast<size_t>(x)] += logs[static_cast<size_t>(c)];
    }
    double largest = 0;
    for (double e : vx) largest = std::max(largest, e);
    if (largest > 0) {
      for (double& e : vx) e /= largest;
      logs[static_cast<size_t>(x)] += std::log(largest);
    }
  }
  double L = 0;
  for (int s = 0; s < k; ++s) L += pi[static_cast<size_t>(s)] * v[static_cast<size_t>(nt)][static_cast<size_t>(s)];
  return std::log(L) + logs[static_cast<size_t>(nt)];
}

// The same for character c of k states under equal priors when its
// probability of no change is 1/k + (k - 1)/k e^-a on every branch of the
// unrooted tree (the two at the root a/2 each).
inline double stasis_log_likelihood(const int* tree, int c, int k, double a) {
  return pruned_log_likelihood(
      tree, k, std::vector<double>(static_cast<size_t>(k), 1.0 / k),
      [&](int x, int i, int j) {
        const double same = 1.0 / k + (k - 1.0) / k * std::exp(tree[x] == nt ? -a / 2 : -a);
        return i == j ? same : (1 - same) / (k - 1);
      },
      [&](int t, int s) { return (matrix_cell(t, c) >> s) & 1; });
}
