// Complexes of linked characters: the length of a complex on every tree of
// a few small data sets, against a brute force over the member states of
// every node that obey the rules, with the fit under implied weighting and
// the steps of the members on a drawn reconstruction that follow from it;
// the minimum cost of the complex against the best of those lengths; and
// the limits of the recoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "optim/optim.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// A rule: when every term holds (character in one of its states; -1
// stands for inapplicable), the dependent must be inapplicable (allowed
// empty) or in one of the allowed states.
struct Term {
  int c;
  std::vector<int> states;
};
struct Rule {
  int dependent;
  std::vector<Term> terms;
  std::vector<int> allowed;
  int equal_a = -1, equal_b = -1;  // the condition: these two characters are equal (no terms)
};

struct ComplexCase {
  const char* name;
  std::vector<std::string> rows;  // one string of cells per taxon ('-' inapplicable, '?' missing, 'a' = [01])
  std::vector<Rule> rules;
  std::string settings;  // ccode commands run before the links
  std::vector<int> weight, additive;
  bool new_states = false;  // unobserved applicables read as new states ("xlinks |1")
  // A set of ambiguous homology over every character (parts of one
  // character, invertible), given as its levels: the characters of each
  // level in part order (level 0 the base parts).
  std::vector<std::vector<int>> set_levels = {};
  // Its origination costs, per level and part (none: all 1): for a base
  // part its own, for a part of a higher level one per base part (-1: 1).
  std::vector<std::vector<std::vector<int>>> set_costs = {};
  // The set may lack every part in a taxon (listed after "xlinks =*").
  bool all_inapplicable = false;
  // Costs of changing from the part of one character to that of another
  // (both of higher levels), with costs between parts enabled; given or not,
  // a total below 1 then counts 1.
  bool part_costs_on = false;
  std::vector<std::array<int, 3>> part_costs = {};
};

// The set definition of a case: "xlinks == 0 / 1 = 2 ;".
std::string set_text(const ComplexCase& c) {
  std::string text = "xlinks ==";
  for (size_t l = 0; l < c.set_levels.size(); ++l) {
    if (l) text += " =";
    for (size_t p = 0; p < c.set_levels[l].size(); ++p) {
      text += p ? " / " : " ";
      if (!c.set_costs.empty()) {
        const std::vector<int>& costs = c.set_costs[l][p];
        if (l == 0) text += "[" + std::to_string(costs[0]) + "] ";
        std::string pairs;
        for (size_t b = 0; l > 0 && b < costs.size(); ++b)
          if (costs[b] >= 0) pairs += std::to_string(costs[b]) + ":" + std::to_string(b) + " ";
        if (!pairs.empty()) text += "[" + pairs + "] ";
      }
      text += std::to_string(c.set_levels[l][p]);
    }
  }
  text += " ;";
  if (c.all_inapplicable) text += " xlinks =* ALSET0 ;";
  // Parts named by default: base parts A0, B0, ..., then the parts of the
  // higher levels in order.
  auto part_name = [&](int ch) {
    int at = 0;
    for (const std::vector<int>& level : c.set_levels)
      for (int x : level) {
        if (x == ch) return std::string(1, static_cast<char>('A' + at)) + "0";
        ++at;
      }
    return std::string("?");
  };
  if (!c.part_costs.empty()) {
    text += " cost >> ALSET0";
    for (const std::array<int, 3>& pc : c.part_costs)
      text += " " + part_name(pc[0]) + " " + part_name(pc[1]) + " " + std::to_string(pc[2]);
    text += " ;";
  }
  return text;
}

std::string xlinks_text(const Rule& r) {
  if (r.equal_a >= 0)
    return "xlinks = " + std::to_string(r.equal_a) + " = " + std::to_string(r.equal_b) + " < " +
           std::to_string(r.dependent) + " - >;";
  std::string text = "xlinks";
  for (size_t i = 0; i < r.terms.size(); ++i) {
    text += i ? " & " : " ";
    text += std::to_string(r.terms[i].c) + " :";
    for (int s : r.terms[i].states) text += s < 0 ? " -" : " " + std::to_string(s);
  }
  text += " < " + std::to_string(r.dependent);
  if (r.allowed.empty()) text += " -";
  for (int s : r.allowed) text += " " + std::to_string(s);
  return text + " >;";
}

// The states a cell holds (bit s), or every state and inapplicable (-1).
long long cell_set(char ch) {
  if (ch == '?' || ch == '-') return -1;
  if (ch == 'a') return 3;
  return 1LL << (ch - '0');
}

class Oracle {
 public:
  explicit Oracle(const ComplexCase& c) : c_(c) {
    if (!c.set_levels.empty()) {
      set_tuples();
      return;
    }
    const int chars = static_cast<int>(c.rows[0].size());
    std::vector<bool> in(static_cast<size_t>(chars), false);
    for (const Rule& r : c.rules) {
      in[static_cast<size_t>(r.dependent)] = true;
      for (const Term& t : r.terms) in[static_cast<size_t>(t.c)] = true;
      if (r.equal_a >= 0) in[static_cast<size_t>(r.equal_a)] = in[static_cast<size_t>(r.equal_b)] = true;
    }
    for (int ch = 0; ch < chars; ++ch)
      if (in[static_cast<size_t>(ch)]) members_.push_back(ch);
    // Each member's values: inapplicable when it has an inapplicability
    // rule, then the states from its lowest observed to its highest.
    std::vector<std::vector<int>> domain;
    for (int m : members_) {
      int lo = 99, hi = -1;
      for (const std::string& row : c.rows) {
        const long long s = cell_set(row[static_cast<size_t>(m)]);
        if (s < 0) continue;
        for (int b = 0; b < 8; ++b)
          if ((s >> b) & 1) lo = std::min(lo, b), hi = std::max(hi, b);
      }
      lo_.push_back(lo), hi_.push_back(hi);
      std::vector<int> d;
      for (const Rule& r : c.rules)
        if (r.dependent == m && r.allowed.empty()) {
          d.push_back(-1);
          break;
        }
      for (int s = lo; s <= hi; ++s) d.push_back(s);
      domain.push_back(d);
    }
    std::vector<int> tuple(members_.size());
    std::function<void(size_t)> all = [&](size_t k) {
      if (k == members_.size()) {
        if (valid(tuple)) tuples_.push_back(tuple);
        return;
      }
      for (int v : domain[k]) tuple[k] = v, all(k + 1);
    };
    all(0);
    if (!c.new_states) return;
    // An unscored entry of a dependent that the taxon could have applicable
    // (in its lowest state) gets a new state of its own (100 + the taxon).
    const size_t general = tuples_.size();
    news_.assign(c.rows.size(), std::vector<int>(members_.size(), -1));
    for (size_t t = 0; t < c.rows.size(); ++t)
      for (size_t k = 0; k < members_.size(); ++k) {
        const char cell = c.rows[t][static_cast<size_t>(members_[k])];
        if ((cell != '-' && cell != '?') || domain[k].empty() || domain[k][0] != -1) continue;
        for (size_t i = 0; i < general; ++i) {
          std::vector<int> x = tuples_[i];
          if (x[k] != lo_[k]) continue;
          x[k] = -5;  // fits whatever the cell
          if (fits(static_cast<int>(t), x)) {
            news_[t][k] = 100 + static_cast<int>(t);
            break;
          }
        }
      }
    // Each such taxon adds the combinations with its new states.
    for (size_t t = 0; t < c.rows.size(); ++t) {
      if (std::all_of(news_[t].begin(), news_[t].end(), [](int v) { return v < 0; })) continue;
      std::function<void(size_t)> with = [&](size_t k) {
        if (k == members_.size()) {
          if (valid(tuple)) tuples_.push_back(tuple);
          return;
        }
        if (news_[t][k] >= 0) {
          tuple[k] = news_[t][k];
          with(k + 1);
          return;
        }
        if (domain[k][0] == -1) tuple[k] = -1, with(k + 1);
        for (int v = 0; v <= hi_[k]; ++v) tuple[k] = v, with(k + 1);
      };
      with(0);
    }
  }

  const std::vector<int>& members() const { return members_; }
  size_t combinations() const { return tuples_.size(); }

  // The least cost of the complex on the tree of parent links (taxa 0 to
  // n - 1, internal nodes n upward, the root n), the root tied to the
  // outgroup when tied.
  long long length(const std::vector<int>& parent, bool tied, long long* optimal = nullptr) const {
    const int taxa = static_cast<int>(c_.rows.size());
    const int nodes = static_cast<int>(parent.size());
    const int internal = nodes - taxa;
    const int v = static_cast<int>(tuples_.size());
    const auto at = [v](int i, int j) {
      return static_cast<size_t>(i) * static_cast<size_t>(v) + static_cast<size_t>(j);
    };
    // The costs between combinations, the least cost of each terminal below
    // each combination and the combinations the outgroup allows, worked out
    // once: the enumeration below then only adds them up.
    std::vector<long long> between(static_cast<size_t>(v) * static_cast<size_t>(v));
    for (int i = 0; i < v; ++i)
      for (int j = 0; j < v; ++j)
        between[at(i, j)] = cost(tuples_[static_cast<size_t>(i)], tuples_[static_cast<size_t>(j)]);
    std::vector<long long> leaf(static_cast<size_t>(taxa) * static_cast<size_t>(v), LLONG_MAX);
    for (int t = 0; t < taxa; ++t)
      for (int i = 0; i < v; ++i)
        for (int j = 0; j < v; ++j)
          if (fits(t, tuples_[static_cast<size_t>(j)]))
            leaf[static_cast<size_t>(t) * static_cast<size_t>(v) + static_cast<size_t>(i)] = std::min(
                leaf[static_cast<size_t>(t) * static_cast<size_t>(v) + static_cast<size_t>(i)], between[at(i, j)]);
    std::vector<bool> root_fits(static_cast<size_t>(v));
    for (int i = 0; i < v; ++i) root_fits[static_cast<size_t>(i)] = fits(0, tuples_[static_cast<size_t>(i)]);
    std::vector<int> pick(static_cast<size_t>(internal), 0);
    long long best = LLONG_MAX, ways = 0;
    for (;;) {
      auto of = [&](int node) { return pick[static_cast<size_t>(node - taxa)]; };
      bool ok = !tied || root_fits[static_cast<size_t>(of(taxa))];
      long long total = 0;
      for (int node = taxa + 1; node < nodes && ok; ++node)
        total += between[at(of(parent[static_cast<size_t>(node)]), of(node))];
      for (int t = 0; t < taxa && ok; ++t) {
        const long long least = leaf[static_cast<size_t>(t) * static_cast<size_t>(v) +
                                     static_cast<size_t>(of(parent[static_cast<size_t>(t)]))];
        if (least == LLONG_MAX) ok = false;
        total += least;
      }
      if (ok && total < best) best = total, ways = 0;
      if (ok && total == best) ++ways;
      int k = 0;
      while (k < internal && ++pick[static_cast<size_t>(k)] == v) pick[static_cast<size_t>(k++)] = 0;
      if (k == internal) break;
    }
    if (optimal) *optimal = ways;
    return best;
  }

  // The same least cost by Sankoff's passes: each node's least cost under
  // each combination, children before parents (children are numbered after
  // their parents).
  long long sankoff(const std::vector<int>& parent, bool tied) const {
    const int taxa = static_cast<int>(c_.rows.size());
    const int nodes = static_cast<int>(parent.size());
    const size_t v = tuples_.size();
    constexpr long long none = LLONG_MAX / 4;
    std::vector<std::vector<long long>> between(v, std::vector<long long>(v));
    for (size_t i = 0; i < v; ++i)
      for (size_t j = 0; j < v; ++j) between[i][j] = cost(tuples_[i], tuples_[j]);
    std::vector<std::vector<long long>> least(static_cast<size_t>(nodes), std::vector<long long>(v, 0));
    for (int t = 0; t < taxa; ++t)
      for (size_t i = 0; i < v; ++i) least[static_cast<size_t>(t)][i] = fits(t, tuples_[i]) ? 0 : none;
    for (int node = nodes - 1; node >= taxa; --node)
      for (int child = 0; child < nodes; ++child) {
        if (parent[static_cast<size_t>(child)] != node) continue;
        for (size_t i = 0; i < v; ++i) {
          long long best = none;
          for (size_t j = 0; j < v; ++j) best = std::min(best, between[i][j] + least[static_cast<size_t>(child)][j]);
          least[static_cast<size_t>(node)][i] = std::min(none, least[static_cast<size_t>(node)][i] + best);
        }
      }
    long long best = none;
    for (size_t i = 0; i < v; ++i)
      if (!tied || fits(0, tuples_[i])) best = std::min(best, least[static_cast<size_t>(taxa)][i]);
    return best;
  }

  // Some member is inapplicable in every combination the outgroup may have,
  // and some other taxon has it applicable: the root is tied to the outgroup.
  // A set of ambiguous homology always ties it.
  bool root_tied() const {
    if (!c_.set_levels.empty()) return true;
    for (size_t k = 0; k < members_.size(); ++k) {
      bool always = true;
      for (const std::vector<int>& x : tuples_)
        if (fits(0, x) && x[k] >= 0) always = false;
      bool elsewhere = false;
      for (size_t t = 1; t < c_.rows.size(); ++t)
        elsewhere = elsewhere || cell_set(c_.rows[t][static_cast<size_t>(members_[k])]) >= 0;
      if (always && elsewhere) return true;
    }
    return false;
  }

 private:
  const ComplexCase& c_;
  std::vector<int> members_, lo_, hi_;
  std::vector<std::vector<int>> tuples_;
  std::vector<std::vector<int>> news_;  // per taxon and member its new state (-1: none)

  // With a set: a tuple holds, per member, the base character's state (-1
  // absent), or for a part of a higher level -2 (aligned with nothing) or
  // -(b + 3) (standing for base character b). Either nothing is aligned and
  // the base characters take their own states, or every part of one higher
  // level stands for a distinct base character, which takes the states of
  // that part, and the base characters that none stands for are absent.
  // A character's states run from its lowest observed to its highest; a
  // base character standing for a part that has none is absent.
  void set_tuples() {
    for (const std::vector<int>& level : c_.set_levels)
      for (int ch : level) members_.push_back(ch);
    for (int ch : members_) {
      int lo = 99, hi = -1;
      for (const std::string& row : c_.rows) {
        const long long st = cell_set(row[static_cast<size_t>(ch)]);
        if (st < 0) continue;
        for (int b = 0; b < 8; ++b)
          if ((st >> b) & 1) lo = std::min(lo, b), hi = std::max(hi, b);
      }
      lo_.push_back(lo), hi_.push_back(hi);
    }
    const std::vector<int>& base = c_.set_levels[0];
    // source[k]: the member whose states base character k takes (-1 none).
    auto states = [&](const std::vector<int>& head, const std::vector<int>& source) {
      std::vector<int> tuple = head;
      std::function<void(size_t)> next = [&](size_t k) {
        if (k == base.size()) {
          // A set that may lack every part has no part aligned while
          // every base part is absent.
          const bool absent =
              std::all_of(tuple.begin(), tuple.begin() + static_cast<long>(base.size()), [](int v) { return v < 0; });
          const bool aligned =
              std::any_of(tuple.begin() + static_cast<long>(base.size()), tuple.end(), [](int v) { return v <= -3; });
          if (!(c_.all_inapplicable && absent && aligned)) tuples_.push_back(tuple);
          return;
        }
        if (source[k] < 0 || lo_[static_cast<size_t>(source[k])] > hi_[static_cast<size_t>(source[k])])
          return tuple[k] = -1, next(k + 1);
        for (int v = lo_[static_cast<size_t>(source[k])]; v <= hi_[static_cast<size_t>(source[k])]; ++v)
          tuple[k] = v, next(k + 1);
      };
      next(0);
    };
    std::vector<int> none(members_.size(), -2), own(base.size());
    for (size_t k = 0; k < base.size(); ++k) own[k] = static_cast<int>(k);
    states(none, own);
    size_t at = base.size();
    for (size_t l = 1; l < c_.set_levels.size(); ++l) {
      const size_t parts = c_.set_levels[l].size();
      std::vector<int> source(base.size(), -1), head = none;
      std::function<void(size_t)> match = [&](size_t p) {
        if (p == parts) return states(head, source);
        for (size_t k = 0; k < base.size(); ++k)
          if (source[k] < 0) {
            source[k] = static_cast<int>(at + p), head[at + p] = -(base[k] + 3);
            match(p + 1);
            source[k] = -1, head[at + p] = -2;
          }
      };
      match(0);
      at += parts;
    }
  }
  // The cost of a set tuple changing: each base character its own change
  // (a gain or a change one, a loss nothing), and the cost of its part
  // arising, coming to be stood for by a part of a higher level, or passing
  // from one such part to another. With costs between parts enabled a
  // change costs at least 1.
  long long set_cost(const std::vector<int>& from, const std::vector<int>& to) const {
    const size_t bases = c_.set_levels[0].size();
    const bool f = c_.all_inapplicable;
    auto aligned = [&](const std::vector<int>& x) {
      for (size_t k = bases; k < x.size(); ++k)
        if (x[k] <= -3) return true;
      return false;
    };
    auto standing_for = [&](const std::vector<int>& x, int b) {
      for (size_t k = bases; k < x.size(); ++k)
        if (x[k] == -(b + 3)) return static_cast<int>(k);
      return -1;
    };
    auto all_absent = [&](const std::vector<int>& x) {
      for (size_t k = 0; k < bases; ++k)
        if (x[k] >= 0) return false;
      return true;
    };
    // The cost of base part k arising, of the part of member m when it
    // stands for base part k, and of passing from the part of member m1 to
    // that of m2 (1 when not given).
    auto origin = [&](size_t k) -> long long {
      if (c_.set_costs.empty()) return 1;
      const int c = c_.set_costs[0][k][0];
      return c < 0 ? 1 : c;
    };
    auto standing = [&](int m, size_t k) -> long long {
      if (c_.set_costs.empty()) return 1;
      size_t at = static_cast<size_t>(m), l = 0;
      while (at >= c_.set_levels[l].size()) at -= c_.set_levels[l++].size();
      const int c = c_.set_costs[l][at][k];
      return c < 0 ? 1 : c;
    };
    auto between_parts = [&](int m1, int m2) -> long long {
      for (const std::array<int, 3>& pc : c_.part_costs)
        if (pc[0] == members_[static_cast<size_t>(m1)] && pc[1] == members_[static_cast<size_t>(m2)]) return pc[2];
      return 1;
    };
    const bool in_a = aligned(from), in_b = aligned(to);
    long long total = 0;
    for (size_t k = 0; k < bases; ++k) {
      const int b = c_.set_levels[0][k];
      const int t = from[k], o = to[k];
      const long long own = t != o && o >= 0 ? 1 : 0;
      const int ca = standing_for(from, b), cb = standing_for(to, b);
      if (f && t < 0 && o >= 0) {
        // A part that may be lacking comes back: it arises again unless a
        // part that stood for it already goes on standing for it.
        if (all_absent(from) || !in_b || (cb >= 0 && ca != cb) || in_a)
          total += origin(k) + own;
        else
          total += own;
      } else if (!in_a && !in_b) {
        total += own;
      } else if (!in_a) {
        total += cb >= 0 ? standing(cb, k) + own : (t < 0 && f ? 0 : origin(k));
      } else if (!in_b) {
        const bool nothing = all_absent(to) && f;
        total += own + (ca >= 0 ? (nothing ? 0 : standing(ca, k)) : (o < 0 && nothing ? 0 : origin(k)));
      } else if (ca == cb) {
        total += own;
      } else if (ca >= 0 && cb >= 0) {
        total += own + (c_.part_costs_on ? between_parts(ca, cb) : standing(cb, k));
      } else {
        total += own + origin(k);
      }
    }
    if (c_.part_costs_on && total < 1 && from != to) total = 1;
    return total;
  }
  // Taxon t's cells agree with a set tuple: a part standing for base
  // character b holds b's state, b itself then has no data; a part aligned
  // with nothing has none.
  bool set_fits(int t, const std::vector<int>& x) const {
    const std::string& row = c_.rows[static_cast<size_t>(t)];
    const size_t bases = c_.set_levels[0].size();
    for (size_t k = 0; k < x.size(); ++k) {
      const long long cell = cell_set(row[static_cast<size_t>(members_[k])]);
      if (k >= bases) {
        if (x[k] == -2) {
          if (cell >= 0) return false;
          continue;
        }
        const int b = -x[k] - 3;
        const size_t at = static_cast<size_t>(std::find(members_.begin(), members_.end(), b) - members_.begin());
        if (cell >= 0 && (x[at] < 0 || !((cell >> x[at]) & 1))) return false;
        continue;
      }
      const bool stood_for = std::find(x.begin() + static_cast<long>(bases), x.end(), -(members_[k] + 3)) != x.end();
      if (cell >= 0 && (stood_for || x[k] < 0 || !((cell >> x[k]) & 1))) return false;
    }
    return true;
  }

  int value(const std::vector<int>& x, int ch) const {
    for (size_t k = 0; k < members_.size(); ++k)
      if (members_[k] == ch) return x[k];
    return -2;
  }
  bool holds(const Rule& r, const std::vector<int>& x) const {
    if (r.equal_a >= 0) return value(x, r.equal_a) == value(x, r.equal_b);
    for (const Term& t : r.terms)
      if (std::find(t.states.begin(), t.states.end(), value(x, t.c)) == t.states.end()) return false;
    return true;
  }
  bool valid(const std::vector<int>& x) const {
    for (int m : members_) {
      const int v = value(x, m);
      bool inapp_rules = false, some_holds = false;
      for (const Rule& r : c_.rules) {
        if (r.dependent != m) continue;
        if (r.allowed.empty()) {
          inapp_rules = true;
          some_holds = some_holds || holds(r, x);
        } else if (v >= 0 && holds(r, x) && std::find(r.allowed.begin(), r.allowed.end(), v) == r.allowed.end()) {
          return false;
        }
      }
      if (inapp_rules && (v < 0) != some_holds) return false;
    }
    return true;
  }
  bool fits(int t, const std::vector<int>& x) const {
    if (!c_.set_levels.empty()) return set_fits(t, x);
    for (size_t k = 0; k < members_.size(); ++k) {
      if (x[k] == -5) continue;
      if (!news_.empty() && news_[static_cast<size_t>(t)][k] >= 0) {
        if (x[k] != news_[static_cast<size_t>(t)][k]) return false;
        continue;
      }
      const long long s = cell_set(c_.rows[static_cast<size_t>(t)][static_cast<size_t>(members_[k])]);
      if (s < 0) continue;
      if (x[k] < 0 || x[k] >= 100 || !((s >> x[k]) & 1)) return false;
    }
    return true;
  }
  long long cost(const std::vector<int>& from, const std::vector<int>& to) const {
    if (!c_.set_levels.empty()) return set_cost(from, to);
    long long total = 0;
    for (size_t k = 0; k < members_.size(); ++k) {
      const int ch = members_[k];
      const int a = from[k], b = to[k];
      if (a == b || b < 0) continue;
      const long long w = c_.weight.empty() ? 1 : c_.weight[static_cast<size_t>(ch)];
      const bool add = !c_.additive.empty() && c_.additive[static_cast<size_t>(ch)];
      const int range = hi_[k] - lo_[k];
      if (a < 0)
        total += w * (add && range ? range : 1);
      else
        total += w * (add ? std::abs(a - b) : 1);
    }
    return total;
  }
};

// Every rooted tree of the taxa with taxon 0 beside the rest: parent links
// (taxa 0 to n - 1, the root n) and its parenthetical text.
struct TreeShape {
  std::vector<int> parent;
  std::string text;
};

std::vector<TreeShape> all_tree_shapes(int taxa) {
  // Subtrees as parenthetical texts with their parent-link builders, grown
  // by inserting taxa one at a time on every branch.
  struct Node {
    int taxon = -1;
    std::vector<Node> kids;
  };
  std::vector<Node> shapes{Node{1, {}}};
  for (int t = 2; t < taxa; ++t) {
    std::vector<Node> next;
    for (const Node& s : shapes) {
      // Every node of s gets t as a sister in turn.
      std::function<void(const Node&, std::vector<int>&)> walk = [&](const Node& n, std::vector<int>& path) {
        Node copy = s;
        Node* at = &copy;
        for (int i : path) at = &at->kids[static_cast<size_t>(i)];
        Node moved = *at;
        *at = Node{-1, {moved, Node{t, {}}}};
        next.push_back(copy);
        for (size_t i = 0; i < n.kids.size(); ++i) {
          path.push_back(static_cast<int>(i));
          walk(n.kids[i], path);
          path.pop_back();
        }
      };
      std::vector<int> path;
      walk(s, path);
    }
    shapes = next;
  }
  std::vector<TreeShape> trees;
  for (const Node& s : shapes) {
    TreeShape tree;
    tree.parent.assign(static_cast<size_t>(2 * taxa - 1), -1);
    int next_internal = taxa + 1;
    std::function<int(const Node&)> build = [&](const Node& n) -> int {
      if (n.taxon >= 0) return n.taxon;
      const int me = next_internal++;
      for (const Node& k : n.kids) tree.parent[static_cast<size_t>(build(k))] = me;
      return me;
    };
    std::function<std::string(const Node&)> text = [&](const Node& n) -> std::string {
      if (n.taxon >= 0) return "t" + std::to_string(n.taxon);
      return "(" + text(n.kids[0]) + " " + text(n.kids[1]) + ")";
    };
    tree.parent[static_cast<size_t>(build(s))] = taxa;
    tree.parent[0] = taxa;
    tree.text = "(t0 " + text(s) + ")";
    trees.push_back(tree);
  }
  return trees;
}

const ComplexCase length_cases[] = {
    // Colour inapplicable where the tail is absent.
    {"inapplicable_when_absent", {"0-0", "100", "111", "111", "0-1"}, {{1, {{0, {0}}}, {}}}, "", {}, {}},
    // The tail present in the outgroup, lost and gained again.
    {"lost_and_regained", {"110", "0-0", "101", "0-1", "111", "100"}, {{1, {{0, {0}}}, {}}}, "", {}, {}},
    // A chain: 2 needs 1 present, 1 needs 0 present; missing entries and a polymorphism.
    {"chain_of_dependences",
     {"1102", "0--1", "11?0", "1a11", "10-2", "?--0"},
     {{1, {{0, {0}}}, {}}, {2, {{1, {0, -1}}}, {}}},
     "",
     {},
     {}},
    // A restriction: where 0 is in state 1, 2 can only be state 0; 1
    // inapplicable where 0 is 0 and 2 is 1 or 2; 2 weighted 2.
    {"restriction_and_two_terms",
     {"100", "110", "0-1", "1-0", "000", "0-2"},
     {{2, {{0, {1}}}, {0}}, {1, {{0, {0}}, {2, {1, 2}}}, {}}},
     "ccode /2 2;",
     {1, 1, 2},
     {}},
    // A dependent inapplicable where two characters are equal.
    {"equal_characters", {"0-0", "110", "1-1", "011", "100", "2-2"}, {{1, {}, {}, 0, 2}}, "", {}, {}},
    // Unscored dependents where their superordinate is present get new states.
    {"new_states", {"0-0", "1-1", "111", "100", "1?0", "0-1"}, {{1, {{0, {0}}}, {}}}, "xlinks |1;", {}, {}, true},
    {"new_states_in_a_chain",
     {"1100", "1-10", "11-1", "0--1", "11?0"},
     {{1, {{0, {0}}}, {}}, {2, {{1, {0, -1}}}, {}}},
     "xlinks |1;",
     {},
     {},
     true},
    // An additive dependent with a range of 2.
    {"additive_dependent", {"10", "12", "0-", "11", "0-", "12"}, {{1, {{0, {0}}}, {}}}, "ccode + 1;", {}, {0, 1}},
    // Sets of ambiguous homology: taxa scored in the base parts or in parts
    // whose homology with them is left open, at one level or two.
    {"ambiguous_homology", {"00?", "11?", "??1", "??0", "01?"}, {}, "", {}, {}, false, {{0, 1}, {2}}},
    {"ambiguous_homology_in_two_levels", {"00??", "1???", "??1?", "???0"}, {}, "", {}, {}, false, {{0, 1}, {2}, {3}}},
    // Base parts arising at costs 2 and 3, the part of level 1 standing for
    // them at 1 and 2.
    {"ambiguous_homology_with_costs",
     {"00?", "11?", "??1", "??0", "01?"},
     {},
     "",
     {},
     {},
     false,
     {{0, 1}, {2}},
     {{{2}, {3}}, {{1, 2}}}},
    // A part of level 1 that no taxon scores: the base part it stands for
    // is absent, so that the taxa scored in the other part still fit.
    {"ambiguous_homology_with_an_unscored_part",
     {"000??", "110??", "???1?", "???0?", "011??"},
     {},
     "",
     {},
     {},
     false,
     {{0, 1, 2}, {3, 4}}},
};

class ComplexLengths : public QuietInterpreterTest, public ::testing::WithParamInterface<ComplexCase> {};

// A reconstruction drawn at random is most parsimonious when its members'
// steps account for the complex's length: each member costs its steps times
// its weight, and one more gain from inapplicable (1, or its range when it
// is additive) when it is inapplicable at the root of the reconstruction.
void expect_member_steps_add_up(const std::string& tree_text) {
  int* tree = mem_tree[0];
  const NucleusRecord& x = xnuc[0];
  const Keep<int> steps = keep_must_allocate_linksteps(1);
  for (int draw = 0; draw < 4; ++draw) {
    mkoptlist(nodlist, tree);
    nucleus_downpass(tree, 0);
    long long total = 0;
    for (int m = 0; m < x.members; ++m) {
      const CharCode& cc = charcodes[x.chars[m]];
      const bool inapplicable_at_root = !(node_row_cell(nt, x.chars[m]) & static_cast<uint32_t>(INAPPSET));
      total += static_cast<long long>(cc.weight) *
               (cc.cursteps + (inapplicable_at_root ? (cc.additive ? cc.minsteps : 1) : 0));
    }
    EXPECT_EQ(total, static_cast<long long>(x.current_steps)) << tree_text << ", draw " << draw;
  }
}

// The reconstructions handed to the iterator of scripts, counted.
int handed = 0;
void count_handed(int, int, const int*, int) { ++handed; }

// Under implied weighting the complex scores its extra steps per unit of
// weight on the curve of k, times its weight, and every member takes that fit.
void expect_implied_fit(long long length, const std::string& tree_text) {
  int* tree = mem_tree[0];
  const NucleusRecord& x = xnuc[0];
  const Keep<int> piwe = keep_dopiwe(1);
  mkoptlist(nodlist, tree);
  const double score = nucleus_downpass(tree, 0);
  const double w = x.total_weight;
  const double e = static_cast<double>(std::max(0LL, length + x.extra_steps - x.mincost)) / w;
  EXPECT_NEAR(score, w * e / (konk + e), 1e-9) << tree_text;
  for (int m = 0; m < x.members; ++m) EXPECT_NEAR(charcodes[x.chars[m]].charfit, e / (konk + e), 1e-9) << tree_text;
}

// The commands that read the data of a case and define its links.
std::string case_commands(const ComplexCase& c) {
  const int taxa = static_cast<int>(c.rows.size());
  const int chars = static_cast<int>(c.rows[0].size());
  const bool sets = !c.set_levels.empty();
  std::string data = std::string("xwipe; xlinks=3") + (sets ? "+" : "") + ";" +
                     (c.part_costs_on ? " cost >>;" : " cost <<;") + " xread " + std::to_string(chars) + " " +
                     std::to_string(taxa);
  for (int t = 0; t < taxa; ++t) {
    std::string row = c.rows[static_cast<size_t>(t)];
    std::string cells;
    for (char ch : row) cells += ch == 'a' ? std::string("[01]") : std::string(1, ch);
    data += " t" + std::to_string(t) + " " + cells;
  }
  // New states of unobserved applicables are a setting that outlives the
  // data: every case starts without them unless its own settings ask.
  data += " ; xlinks |0; " + c.settings;
  for (const Rule& r : c.rules) data += xlinks_text(r);
  if (sets) data += set_text(c);
  return data;
}

TEST_P(ComplexLengths, EveryTreeAgainstBruteForce) {
  const ComplexCase& c = GetParam();
  const int taxa = static_cast<int>(c.rows.size());
  const bool sets = !c.set_levels.empty();
  run(case_commands(c));
  const Oracle oracle(c);
  ASSERT_GT(oracle.combinations(), 1u);
  long long best = LLONG_MAX;
  for (const TreeShape& tree : all_tree_shapes(taxa)) {
    run("keep 0; tread " + tree.text + "; scores;");
    ASSERT_EQ(inappnucs, 1) << tree.text;
    const NucleusRecord& x = xnuc[0];
    ASSERT_EQ(std::vector<int>(x.chars, x.chars + x.members), oracle.members());
    ASSERT_EQ(static_cast<size_t>(x.combinations), oracle.combinations());
    ASSERT_EQ(((x.asymmetry & 2) != 0), oracle.root_tied());
    long long ways = 0;
    const long long want = oracle.length(tree.parent, oracle.root_tied(), &ways);
    EXPECT_EQ(static_cast<long long>(x.current_steps), want) << tree.text;
    EXPECT_EQ(x.score, x.current_steps - x.mandatory_extra) << tree.text;
    expect_implied_fit(want, tree.text);
    // New states of unobserved applicables count no steps of their own,
    // nor do parts that stand for base parts.
    if (!c.new_states && !sets) expect_member_steps_add_up(tree.text);
    // Every assignment of the internal nodes that reaches the length is
    // enumerated once (scripts take no new states of unobserved applicables).
    if (!c.new_states) {
      handed = 0;
      const Keep<void (*)(int, int, const int*, int)> hook(links_needs.hand_reconstruction, count_handed);
      EXPECT_EQ(error_of([] { iterate_a_nucleus_for_user(0, 0, 0); }), "") << tree.text;
      EXPECT_EQ(handed, ways) << tree.text;
    }
    best = std::min(best, want);
  }
  // The minimum is a bound no tree goes below.
  EXPECT_LE(xnuc[0].mincost, best);
  EXPECT_GE(xnuc[0].mincost, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComplexLengths, ::testing::ValuesIn(length_cases),
                         [](const ::testing::TestParamInfo<ComplexCase>& p) { return std::string(p.param.name); });

// Sets of ambiguous homology on six or seven taxa: the length of every tree
// by Sankoff's passes over the combinations and costs of the set, and the
// least of them as the length that a search finds.
const ComplexCase set_cases[] = {
    // A set whose parts may all be lacking: taxa without any, a base part
    // that no taxon scores (absent unless a part stands for it), costs of
    // arising that differ from those of being stood for.
    {"lacking_every_part",
     {"0??", "1??", "??1", "???", "??0", "0??", "??1"},
     {},
     "",
     {},
     {},
     false,
     {{0, 1}, {2}},
     {{{3}, {3}}, {{2, 1}}},
     true},
    // Two levels, with a taxon that has no part at all.
    {"lacking_every_part_in_two_levels",
     {"00??", "????", "??1?", "???0", "1???", "???1", "??0?"},
     {},
     "",
     {},
     {},
     false,
     {{0, 1}, {2}, {3}},
     {},
     true},
    // Costs between parts of two levels, one of them 0 (counted 1).
    {"costs_between_parts",
     {"00??", "1???", "??1?", "???0", "??0?", "???1", "01??"},
     {},
     "",
     {},
     {},
     false,
     {{0, 1}, {2}, {3}},
     {},
     false,
     true,
     {{2, 3, 0}, {3, 2, 2}}},
    // Costs between parts enabled but none given, with a set that may lack
    // every part.
    {"costs_between_parts_of_a_set_that_may_lack_all",
     {"00??", "????", "??1?", "???0", "??0?", "???1"},
     {},
     "",
     {},
     {},
     false,
     {{0, 1}, {2}, {3}},
     {},
     true,
     true},
};

class SetLengths : public QuietInterpreterTest, public ::testing::WithParamInterface<ComplexCase> {};

TEST_P(SetLengths, EveryTreeAgainstSankoff) {
  const ComplexCase& c = GetParam();
  const int taxa = static_cast<int>(c.rows.size());
  run(case_commands(c));
  ASSERT_EQ(window.all().find("rror"), std::string::npos) << window.all();
  const Oracle oracle(c);
  ASSERT_GT(oracle.combinations(), 1u);
  const std::vector<TreeShape> trees = all_tree_shapes(taxa);
  long long best = LLONG_MAX;
  // Read and scored a few at a time (a command has a limited length).
  for (size_t first = 0; first < trees.size(); first += 50) {
    const size_t end = std::min(trees.size(), first + 50);
    std::string text = "keep 0; hold 100; tread ";
    for (size_t i = first; i < end; ++i) text += (i > first ? " * " : "") + trees[i].text;
    run(text + ";");
    ASSERT_EQ(trees_in_mem, static_cast<int>(end - first)) << window.all();
    ASSERT_EQ(error_of([] { optmem(); }), "");
    ASSERT_EQ(inappnucs, 1);
    const NucleusRecord& x = xnuc[0];
    ASSERT_EQ(static_cast<size_t>(x.combinations), oracle.combinations());
    ASSERT_NE(x.asymmetry & 2, 0);
    for (size_t i = first; i < end; ++i) {
      const long long want = oracle.sankoff(trees[i].parent, true);
      EXPECT_EQ(static_cast<long long>(packdownpass(mem_tree[i - first])), want) << trees[i].text;
      best = std::min(best, want);
    }
  }
  EXPECT_LE(xnuc[0].mincost, best);
  run("keep 0; hold 100; mult = tbr rep 5;");
  const std::string out = window.all();
  const size_t at = out.rfind("Best score (");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(std::stoll(out.substr(out.find("): ", at) + 3)), best) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, SetLengths, ::testing::ValuesIn(set_cases),
                         [](const ::testing::TestParamInfo<ComplexCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Unique states kept apart ("xlinks@1") and combined among taxa ("xlinks@2")
// ---------------------------------------------------------------------------

// A tail (0 absent, 1 present) with its colour and keel inapplicable where it
// is absent. Colour shows each of its states in one taxon only; keel shows 1
// and 2 once each.
const std::vector<std::string> unique_rows = {"0--", "0--", "111", "122", "130", "100"};
const std::vector<Rule> tail_rules = {{1, {{0, {0}}}, {}}, {2, {{0, {0}}}, {}}};

class UniqueStates : public QuietInterpreterTest {
 protected:
  void read(const std::vector<std::string>& rows, const std::string& settings) {
    std::string data = "xwipe; xlinks=3; xread 3 " + std::to_string(rows.size());
    for (size_t t = 0; t < rows.size(); ++t) data += " t" + std::to_string(t) + " " + rows[t];
    run(data + " ; " + settings);
    for (const Rule& r : tail_rules) run(xlinks_text(r));
  }
  // The combinations of the complex (-1 inapplicable), sorted.
  static std::vector<std::vector<int>> combinations() {
    const NucleusRecord& x = xnuc[0];
    std::vector<std::vector<int>> all;
    for (int i = 0; i < x.combinations; ++i) all.emplace_back(x.combs[i], x.combs[i] + x.members);
    std::sort(all.begin(), all.end());
    return all;
  }
};

// The combinations worked out by hand. With the first rows no colour is
// general (every one is unique); "xlinks@1" adds each taxon's own
// combination, "xlinks@2" also gives each colour (flagged in more than two
// taxa) every keel those taxa show, while a unique keel still goes only with
// the colour of its taxon. With the second rows the unscored colour of
// taxon 2 becomes the new state 3, which goes with the unique keel of that
// taxon. Every tree of the six taxa keeps the length of the complex with all
// combinations.
TEST_F(UniqueStates, CombinationsByHandAndEveryTreeAgainstBruteForce) {
  const std::vector<std::string> new_state_rows = {"0--", "0--", "1-1", "120", "100", "120"};
  const int new3 = 67108864 + 3;
  const struct {
    const std::vector<std::string>& rows;
    const char* setting;
    std::vector<std::vector<int>> combinations;
  } cases[] = {
      {unique_rows, "xlinks @1;", {{0, -1, -1}, {1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 3, 0}}},
      {unique_rows, "xlinks @2;", {{0, -1, -1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 2, 0}, {1, 2, 2}, {1, 3, 0}}},
      {new_state_rows, "xlinks |1; xlinks @2;", {{0, -1, -1}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, new3, 1}}},
  };
  const std::vector<TreeShape> trees = all_tree_shapes(static_cast<int>(unique_rows.size()));
  // The lengths of every tree with all combinations, once per data set.
  std::map<const std::vector<std::string>*, std::vector<long long>> lengths;
  for (const auto& c : cases) {
    std::vector<long long>& want = lengths[&c.rows];
    if (want.empty()) {
      const ComplexCase all{"all", c.rows, tail_rules, "", {}, {}, &c.rows == &new_state_rows};
      const Oracle oracle(all);
      for (const TreeShape& tree : trees) want.push_back(oracle.length(tree.parent, oracle.root_tied()));
    }
    read(c.rows, c.setting);
    for (size_t i = 0; i < trees.size(); ++i) {
      run("keep 0; tread " + trees[i].text + "; scores;");
      ASSERT_EQ(inappnucs, 1) << c.setting;
      if (i == 0) {
        EXPECT_EQ(combinations(), c.combinations) << c.setting;
      }
      EXPECT_EQ(static_cast<long long>(xnuc[0].current_steps), want[i]) << c.setting << " " << trees[i].text;
    }
  }
}

// The best score a search reports ("" when none).
std::string best_score(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (line.rfind("Best score (", 0) == 0) return line.substr(line.find(':') + 1);
  return "";
}

// While the data are packed for a search only the active taxa count: the
// unique states of inactive taxa make no combinations of their own, and a
// state that an inactive taxon shares with an active one is unique among the
// active ones. The packed complex and the search score are those of the data
// without the inactive taxa.
TEST_F(UniqueStates, InactiveTaxaMakeNoCombinationsInSearches) {
  // Colour 2 is seen in f and in the inactive g; colour 3 only in the
  // inactive h; keel 2 and 3 only in inactive taxa.
  const std::vector<std::string> active = {"0--", "0--", "100", "111", "111", "120"};
  std::vector<std::string> with_inactive = active;
  with_inactive.push_back("122");
  with_inactive.push_back("133");
  for (const char* setting : {"xlinks @1;", "xlinks @2;"}) {
    SCOPED_TRACE(setting);
    read(with_inactive, setting);
    run("taxcode - t6 t7;");
    schpack();
    ASSERT_EQ(inappnucs, 1);
    const std::vector<std::vector<int>> packed = combinations();
    wipetag(&schtag);
    const std::string score = best_score(run("report =; mult;"));
    read(active, setting);
    schpack();
    ASSERT_EQ(inappnucs, 1);
    EXPECT_EQ(packed, combinations());
    EXPECT_EQ(packed, (std::vector<std::vector<int>>{{0, -1, -1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 2, 0}}));
    wipetag(&schtag);
    EXPECT_NE(score, "");
    EXPECT_EQ(best_score(run("report =; mult;")), score);
  }
}

// ---------------------------------------------------------------------------
// Grouping, costs and the memory of complexes
// ---------------------------------------------------------------------------

constexpr const char* six_characters =
    "xwipe; xlinks=3; xread 6 5 A 000000 B 111111 C 010101 D 101010 E 110011 ; xlinks [;";

// The member lists of the complexes after the commands.
std::vector<std::vector<int>> complexes_now() {
  find_nuclei();
  std::vector<std::vector<int>> all;
  for (int k = 0; k < inappnucs; ++k) all.emplace_back(xnuc[k].chars, xnuc[k].chars + xnuc[k].members);
  return all;
}

class ComplexGrouping : public QuietInterpreterTest {};

TEST_F(ComplexGrouping, MembersFromRulesAndSettings) {
  const struct {
    const char* commands;
    std::vector<std::vector<int>> complexes;
    int top;  // top member of the first complex
  } cases[] = {
      // The superordinate has the lower number and no rules of its own.
      {"xlinks 1 :0 < 3 - >;", {{1, 3}}, 1},
      {"xlinks 0 :0 < 1 - >; xlinks 3 :1 < 4 - >;", {{0, 1}, {3, 4}}, 0},
      {"xlinks 0 :0 < 1 - >; xlinks 1 :0 < 2 - >; xlinks 4 :0 < 2 1 >;", {{0, 1, 2, 4}}, 0},
      {"xlinks 0 :1 { 2 1 & 3 1 };", {{0, 2, 3}}, 0},
      // A dependent whose only superordinate is inactive forms none.
      {"ccode ] 0; xlinks 0 :0 < 1 - >;", {}, 0},
      // An inactive member leaves.
      {"xlinks 0 :0 < 1 - >; xlinks 0 :1 < 2 0 >; ccode ] 1;", {{0, 2}}, 0},
      // Links switched off.
      {"xlinks 0 :0 < 1 - >; xlinks ];", {}, 0},
  };
  for (const auto& c : cases) {
    run(six_characters);
    run(c.commands);
    EXPECT_EQ(complexes_now(), c.complexes) << c.commands;
    if (!c.complexes.empty()) {
      EXPECT_EQ(xnuc[0].top_member, c.top) << c.commands;
    }
  }
}

TEST_F(ComplexGrouping, SetsOfAmbiguousHomologyJoinWhole) {
  const struct {
    const char* commands;
    std::vector<std::vector<int>> complexes;  // members in member order: sets first, level by level
  } cases[] = {
      {"xlinks == 4 / 1 = 5 ;", {{4, 1, 5}}},
      // Numbered by their start characters: the set by 1, the rule by its dependent 2.
      {"xlinks == 4 / 1 = 5 ; xlinks 0 :0 < 2 - >;", {{4, 1, 5}, {0, 2}}},
      // A rule on a part of a higher level brings the whole set.
      {"xlinks == 4 / 1 = 5 ; xlinks 5 :0 < 0 - >;", {{4, 1, 5, 0}}},
      {"xlinks == 4 / 1 = 5 ; xlinks == 2 / 3 = 0 ; xlinks 0 :0 < 1 - >;", {{2, 3, 0, 4, 1, 5}}},
      // A set whose characters are all inactive counts as independent characters.
      {"xlinks == 4 / 1 = 5 ; ccode ] 1 4 5;", {}},
  };
  for (const auto& c : cases) {
    run("xwipe; xlinks=3+; xread 6 5 A 000000 B 111111 C 010101 D 101010 E 110011 ; xlinks [;");
    run(c.commands);
    EXPECT_EQ(complexes_now(), c.complexes) << c.commands;
    for (int k = 0; k < inappnucs; ++k)
      for (int m = 0; m < xnuc[k].members; ++m) EXPECT_EQ(ismembnum[xnuc[k].chars[m]], m) << c.commands;
  }
}

// A set made partly inactive is refused when the complexes are regrouped,
// and the refusal keeps the grouping and the links in force: once the
// character is active again the tree scores as before.
TEST_F(ComplexGrouping, RefusedRegroupingKeepsTheLinks) {
  run("xwipe; xlinks=3+; xread 5 5 A 000?? B 011?? C 110?? D ???01 E ???10 ;");
  run("xlinks == 0 / 1 / 2 = 3 / 4 ; tread (A (B (C (D E))));");
  const std::vector<std::string> before = run("scores;");
  ASSERT_EQ(inappnucs, 1);
  EXPECT_TRUE(mentions(run("ccode ] 3; scores;"), "all active or all inactive"));
  EXPECT_NE(link_data.have_xlinks, 0);
  EXPECT_EQ(inappnucs, 1);
  EXPECT_EQ(run("ccode [ 3; scores;"), before);
  EXPECT_EQ(complexes_now(), (std::vector<std::vector<int>>{{0, 1, 2, 3, 4}}));
}

// The recoded states of a set whose characters have one state each: one
// for the set unaligned and one for every alignment its kind admits.
TEST_F(ComplexGrouping, AlignmentsEachKindOfSetAdmits) {
  const struct {
    const char* definition;
    int states;
  } cases[] = {
      {"xlinks == 0 / 1 / 2 = 3 / 4 ;", 1 + 6},
      // Non-invertible: the parts keep the order of the base parts.
      {"xlinks == > 0 / 1 / 2 = 3 / 4 ;", 1 + 3},
      // Contiguous: on consecutive base parts as well.
      {"xlinks == >> 0 / 1 / 2 = 3 / 4 ;", 1 + 2},
      // The first part may not stand for base part 0.
      {"xlinks == 0 / 1 / 2 = 3 ! 0 / 4 ;", 1 + 4},
      // Two levels: nothing aligned, or one of the levels.
      {"xlinks == 0 / 1 = 2 = 3 ;", 1 + 2 + 2},
  };
  for (const auto& c : cases) {
    run("xwipe; xlinks=3+; xread 5 4 A 000?? B 000?? C 000?? D 000?? ;");
    run(c.definition);
    run("keep 0; tread (A (B (C D))); scores;");
    ASSERT_EQ(inappnucs, 1) << c.definition;
    EXPECT_EQ(xnuc[0].combinations, c.states) << c.definition;
  }
}

// A taxon is scored in one level of a set at each position: one scored in
// two levels fits no recoded state and is named as breaking the rules.
TEST_F(ComplexGrouping, TaxaScoredInTwoLevelsOfASetAreRefused) {
  const struct {
    const char* data;
    const char* definition;
  } cases[] = {
      {"xread 3 5 t0 00? t1 1?1 t2 ??1 t3 ??0 t4 0?? ;", "xlinks == 0 / 1 = 2 ;"},
      {"xread 4 5 t0 00?? t1 1??? t2 ??11 t3 ???0 t4 ??0? ;", "xlinks == 0 / 1 = 2 = 3 ;"},
  };
  for (const auto& c : cases) {
    run(std::string("xwipe; xlinks=3+; ") + c.data + c.definition + "tread (t0 (t1 (t2 (t3 t4))));");
    const std::string error = error_of([] { optmem(); });
    EXPECT_NE(error.find("Illegal state combinations found in some terminals"), std::string::npos) << c.data << error;
  }
}

TEST_F(ComplexGrouping, GoWithTheDataSet) {
  run(six_characters);
  run("xlinks 0 :0 < 1 - >; tread (A (B (C (D E)))); scores;");
  ASSERT_EQ(inappnucs, 1);
  ASSERT_NE(xnuc, nullptr);
  run("xwipe;");
  EXPECT_EQ(inappnucs, 0);
  EXPECT_EQ(xnuc, nullptr);
  EXPECT_EQ(LinkList, nullptr);
}

// The cost from the recoded state with member values from to the one with
// values to (-1 inapplicable), in complex 0.
int cost_between(const std::vector<int>& from, const std::vector<int>& to) {
  const NucleusRecord& x = xnuc[0];
  auto find = [&](const std::vector<int>& values) {
    for (int s = 0; s < x.combinations; ++s)
      if (std::vector<int>(x.combs[s], x.combs[s] + x.members) == values) return s;
    ADD_FAILURE() << "no such combination";
    return 0;
  };
  return x.costs[find(from)][find(to)];
}

class ComplexCosts : public QuietInterpreterTest {};

TEST_F(ComplexCosts, MembersPenaltiesAndCostLinks) {
  // Characters 0 and 1; 1 inapplicable unless 0 is in state 1.
  const struct {
    const char* commands;
    std::vector<int> from, to;
    int cost;
  } cases[] = {
      {"", {0, -1}, {1, 0}, 2},  // a change and a gain
      {"", {1, 0}, {0, -1}, 1},  // the loss of 1 is free
      {"", {1, 0}, {1, 1}, 1},
      {"ccode /3 1;", {0, -1}, {1, 1}, 4},
      // An additive dependent whose observed states are all 1 gains for its weight.
      {"ccode + 1 /2 1;", {0, -1}, {1, 1}, 3},
      {"xlinks 0 :1 [+2 1 0>1 ];", {1, 0}, {1, 1}, 3},
      {"xlinks 0 :1 [+2 1 0>1 ];", {1, 1}, {1, 0}, 1},
      // A cost link taking a cost below 1 leaves it at 1.
      {"xlinks 0 :1 [-5 1 0>1 ];", {1, 0}, {1, 1}, 1},
      // A penalised combination costs its penalty to enter and to leave.
      {"xlinks 0 :1 <+3 1 0 >;", {1, 0}, {1, 1}, 4},
      {"xlinks 0 :1 <+3 1 0 >;", {1, 1}, {1, 0}, 4},
      {"xlinks 0 :1 <+3 1 0 >;", {1, 0}, {0, -1}, 1},
  };
  for (const auto& c : cases) {
    run("xwipe; xlinks=3; xread 2 5 A 0- B 10 C 11 D 11 E 0- ; xlinks [;");
    run(c.commands);
    run("xlinks 0 :0 < 1 - >; tread (A (B (C (D E)))); scores;");
    ASSERT_EQ(inappnucs, 1) << c.commands;
    EXPECT_EQ(cost_between(c.from, c.to), c.cost) << c.commands;
  }
}

TEST_F(ComplexCosts, MinimumWithForcedGains) {
  run("xwipe; xlinks=3; xread 2 5 A 0- B 10 C 11 D 11 E 0- ; xlinks [;");
  run("xlinks 0 :0 < 1 - >; tread (A (B (C (D E)))); scores;");
  // The outgroup has 1 inapplicable, others have it: its gain is forced
  // and the root is tied to the outgroup.
  EXPECT_EQ(xnuc[0].mincost, 3);
  EXPECT_EQ(xnuc[0].mandatory_extra, 1);
  EXPECT_EQ(xnuc[0].asymmetry, 3);
  // With the outgroup applicable nothing is forced.
  run("xwipe; xlinks=3; xread 2 5 A 10 B 10 C 11 D 11 E 0- ;");
  run("xlinks 0 :0 < 1 - >; tread (A (B (C (D E)))); scores;");
  EXPECT_EQ(xnuc[0].mincost, 2);
  EXPECT_EQ(xnuc[0].mandatory_extra, 0);
  EXPECT_EQ(xnuc[0].asymmetry, 1);
  // A reward lowers the minimum (here by 1, as costs stay at 1 or more),
  // but never below 0.
  run("xwipe; xlinks=3; xread 2 5 A 10 B 10 C 1? D 0- E 10 ; xlinks [;");
  run("xlinks 0 :0 < 1 - >; tread (A (B (C (D E)))); scores;");
  EXPECT_EQ(xnuc[0].mincost, 1);
  run("xlinks 1 :0 [-50 0 0>1 ]; tread (A (B (C (D E)))); scores;");
  EXPECT_EQ(xnuc[0].lowest_adjustment, -1);
  EXPECT_EQ(xnuc[0].mincost, 0);
}

TEST_F(ComplexCosts, UnobservedApplicablesBecomeNewStates) {
  // Character 1 is inapplicable where 0 is in state 0; Beta and Zeta have 0
  // in state 1 and 1 unscored: unobserved applicables.
  const char* data =
      "xwipe; xlinks=3; xread 3 6 Alpha 0-0 Beta 1-1 Gamma 111 Delta 100 Eps 0-1 Zeta 1-0 ; xlinks [;"
      "xlinks 0 :0 < 1 - >;";
  run(data);
  run("xlinks |2 = 2;");  // only character 2 chosen: nothing changes
  EXPECT_EQ(matrix_cell(1, 1), MISSING);
  run("xlinks |2;");
  const uint32_t want[] = {MISSING, 1u << 2, 1u << 1, 1u << 0, MISSING, 1u << 3};
  for (int t = 0; t < 6; ++t) EXPECT_EQ(matrix_cell(t, 1), want[t]) << t;
  EXPECT_EQ(charcodes[1].numstates, 4);
}

}  // namespace
