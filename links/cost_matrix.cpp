// The cost matrix of a complex: the cost of changing each recoded state
// (valid combination) into each other one, summed from the members' own
// changes, the penalties of broken rules, cost links and user costs of
// combinations; and the least cost the complex can have on any tree, the
// baseline of its homoplasy.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "search/search.h"

namespace {

// A transformation may cost at most this much, so that every entry of the
// matrix is an int; sums along trees are taken in 64 bits.
constexpr long long most_cost = 1000000000;

// The warnings of this file are given once per program run.
bool warned_low_total = false, warned_mixed_roots = false, warned_outgroup = false;

// The gain cost of a step-matrix character: its largest cost (0 when none is positive).
int gain_cost_of(int c) {
  const CharCode& cc = charcodes[c];
  int most = 0;
  if (!cc.costs) return 0;
  const int n = std::min(states_of(c), maxstate);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) most = std::max(most, cc.costs[i][j]);
  return most;
}

// A member's own cost of changing from entry t to entry o (weight w).
long long member_cost(int c, int t, int o, int gain) {
  const CharCode& cc = charcodes[c];
  const long long w = cc.weight;
  if (t == o || o < 0) return 0;
  const bool sankoff = cc.sankoff && cc.costs;
  const long long unit_gain = sankoff ? gain : cc.additive ? (cc.minsteps ? cc.minsteps : 1) : 1;
  if (t < 0) return w * unit_gain;
  if (t >= new_state_mark || o >= new_state_mark) return w * (sankoff ? gain : cc.additive ? cc.minsteps : 1);
  if (sankoff) return w * cc.costs[t][o];
  if (cc.additive) return w * std::abs(t - o);
  return w;
}

// The state mask of a combination entry, as the rule evaluation reads it.
int value_of_entry(int e) {
  if (e < 0) return 0;
  if (e >= new_state_mark) return (e - new_state_mark) * 4 + 3;
  return 1 << e;
}

// A cost link of a member matches its change from entry ea to eb.
bool link_matches(const LinkRecord& r, int ea, int eb) {
  auto in = [](int e, uint32_t mask) { return e < 0 || (e < 32 && ((mask >> e) & 1u)); };
  return in(ea, r.from) && in(eb, r.to);
}

// The kinds of links (or-ed) on the members of complex x.
int link_kinds(const NucleusRecord& x) {
  int kinds = 0;
  for (int k = 0; k < x.members && kinds < 15; ++k) {
    const LinkSlot& s = LinkList[x.chars[k]];
    for (int i = 0; i < s.count && kinds < 15; ++i) kinds |= static_cast<int>(s.records[i].kind);
  }
  return kinds;
}

// The penalties of the cost links of complex x (serial homologs aside) for
// the change from combination a to b. higher[k] marks the members that are
// parts of higher levels of sets: they keep their homolog references for the
// rules, and cost links in the homolog form match them by the base
// characters they stand for.
long long cost_link_sum(const NucleusRecord& x, int a, int b, const uint8_t* higher) {
  for (int k = 0; k < x.members; ++k) {
    link_data.membstates[x.chars[k]] = higher[k] ? x.combs[b][k] : value_of_entry(x.combs[b][k]);
    link_data.anmembstates[x.chars[k]] = higher[k] ? x.combs[a][k] : value_of_entry(x.combs[a][k]);
  }
  long long z = 0;
  for (int k = 0; k < x.members; ++k) {
    const int ea = x.combs[a][k], eb = x.combs[b][k];
    if (ea == eb) continue;
    const LinkSlot& s = LinkList[x.chars[k]];
    for (int i = 0; i < s.count; ++i) {
      const LinkRecord& r = s.records[i];
      if (!r.kind || (r.kind & 8)) continue;
      const bool homolog_form = allow_ambaln && r.homolog_mode && higher[k];
      if (!(homolog_form ? homolog_link_matches(r, ea, eb) : link_matches(r, ea, eb))) continue;
      if (follows_the_rule(r)) z += r.penalty;
    }
  }
  return z;
}

// The user cost of combinations matching transformation a -> b: mode 0 of
// a definition naming every member fixes the cost (fixed = true); modes 1
// and -1 add or take away.
long long user_cost(const NucleusRecord& x, int a, int b, bool& fixed) {
  fixed = false;
  bool found = false;
  long long z = 0;
  for (int k = 0; k < x.members; ++k) {
    const int c = x.chars[k];
    for (int d = 0; d < link_data.numuscosdefs[c]; ++d) {
      const UserCostDef& def = link_data.nucusercosts[c][d];
      if (!def.applies) continue;
      bool matches = true;
      for (int p = 0; p < x.members && matches; ++p) {
        for (int j = 0; j < def.member_count; ++j) {
          const UserCostMember& um = def.members[j];
          if (um.character != x.chars[p]) continue;
          const int from = static_cast<int8_t>(um.from), to = static_cast<int8_t>(um.to);
          const int ea = x.combs[a][p], eb = x.combs[b][p];
          matches = (um.to == 127 || eb == to) && (um.from == 127 || ea == from);
          break;
        }
      }
      if (!matches) continue;
      if (def.mode == 0 && def.member_count < x.members) continue;
      if (found) {
        if (jaking) continue;
        errmsg("Cannot specify multiple sets of costs for the same transformation!");
      }
      found = true;
      if (def.mode == 0) {
        fixed = true;
        z = def.cost;
      } else {
        z = def.mode * static_cast<long long>(def.cost);
      }
    }
  }
  return z;
}

// The change of member k of complex x from recoded state a to b when the
// member belongs to a set of ambiguous homology: members of higher levels
// cost nothing of their own; the first character of a base part carries,
// besides its own change, the cost of its part arising or being aligned
// with another part.
struct PartCosts {
  const NucleusRecord& x;
  int a, b;

  int entry(int s, int c) const {
    const int p = ismembnum ? ismembnum[c] : -1;
    return p < 0 ? -1 : x.combs[s][p];
  }
  static int cost_or_one(int c) { return c < 0 ? 1 : c; }
  // Some part of a higher level of set s is aligned in state st.
  bool aligned(const AmbalnSet& s, int st) const {
    for (int l = 1; l < s.levels; ++l)
      for (int p = 0; p < s.groups[static_cast<size_t>(l)]; ++p)
        if (entry(st, s.chars[static_cast<size_t>(l)][static_cast<size_t>(p * s.chars_per_group)]) <= -3) return true;
    return false;
  }
  // The first candidate of base character m that stands for it in state st (-1: none).
  int referring(const CharAlnStatus& status, int m, int st) const {
    for (const std::vector<int>& level : status.candidates)
      for (const int c : level)
        if (entry(st, c) == -(m + 3)) return c;
    return -1;
  }
  // The cost of candidate c's part when aligned with base part p.
  int orig(const AmbalnSet& s, int c, int p) const {
    const AmbalnPlace& at = antiambaln[c];
    return cost_or_one(s.costs[static_cast<size_t>(at.level)][static_cast<size_t>(at.part)][static_cast<size_t>(p)]);
  }
  int ucost(const AmbalnSet& s, int c1, int c2) const {
    const AmbalnPlace &f = antiambaln[c1], &t = antiambaln[c2];
    if (s.uscosts.empty()) return 1;
    return cost_or_one(s.uscosts[static_cast<size_t>(s.uscost_index(f.level, f.part, t.level, t.part))]);
  }
  // No base part has data and no part is aligned in state st (judged on
  // the first characters of the lists, as many as there are base parts).
  bool nothing_there(const AmbalnSet& s, int st) const {
    const size_t k = static_cast<size_t>(s.groups[0]);
    for (size_t i = 0; i < k && i < s.chars[0].size(); ++i)
      if (entry(st, s.chars[0][i]) >= 0) return false;
    for (int l = 1; l < s.levels; ++l)
      for (size_t i = 0; i < k && i < s.chars[static_cast<size_t>(l)].size(); ++i)
        if (entry(st, s.chars[static_cast<size_t>(l)][i]) <= -3) return false;
    return true;
  }

  long long of_base_part(int m, long long own) const {
    const CharAlnStatus& status = charalnstat()[static_cast<size_t>(m)];
    const AmbalnSet& s = ambalnbase[status.set];
    const int p = status.part;
    const int t = entry(a, m), o = entry(b, m);
    const bool f = s.allinapp != 0;
    const long long orig0 = cost_or_one(s.costs[0][static_cast<size_t>(p)][0]);
    const bool in_a = aligned(s, a), in_b = aligned(s, b);
    if (f && t < 0 && o >= 0) {
      bool all_absent = true;
      for (const int c : s.chars[0]) all_absent = all_absent && entry(a, c) < 0;
      if (all_absent) return orig0 + own;
      const int g = s.chars_per_group;
      for (int k = 0; k < g; ++k)
        if (entry(a, s.chars[0][static_cast<size_t>(p * g + k)]) >= 0) return own;
      if (!in_b) return orig0 + own;
      for (const std::vector<int>& level : status.candidates)
        for (const int c : level)
          if (entry(b, c) == -(m + 3) && entry(a, c) != -(m + 3)) return orig0 + own;
      if (in_a) return orig0 + own;
      return own;
    }
    if (!in_a && !in_b) return own;
    if (!in_a) {
      const int c = referring(status, m, b);
      if (c >= 0) return orig(s, c, p) + own;
      // The base character's own change counts here too: left out, a change
      // of state would cost less through an aligned state than directly,
      // against the triangle inequality.
      return (t < 0 && f ? 0 : orig0) + own;
    }
    if (!in_b) {
      const bool u = nothing_there(s, b) && f;
      const int c = referring(status, m, a);
      if (c >= 0) return own + (u ? 0 : orig(s, c, p));
      return own + (o < 0 && u ? 0 : orig0);
    }
    const int ca = referring(status, m, a), cb = referring(status, m, b);
    if (ca == cb) return own;
    if (ca >= 0 && cb >= 0) return (allow_ustranscosts ? ucost(s, ca, cb) : orig(s, cb, p)) + own;
    return orig0 + own;
  }
};

// The member at position k of complex x is applicable in recoded state s:
// a state, or a part aligned with a base character that has one.
bool applicable_in(const NucleusRecord& x, int s, int k) {
  const int e = x.combs[s][k];
  if (e >= 0) return true;
  if (e > -3 || !ismembnum) return false;
  const int r = ismembnum[-e - 3];
  return r >= 0 && x.combs[s][r] >= 0;
}

// With sets of ambiguous homology: the recoded states compatible with the
// outgroup (into p), whether some other taxon has every part of the sets
// absent, and per character whether it can be inapplicable in the
// outgroup (1), applicable there (2), applicable in another taxon (4).
std::vector<uint8_t> survey_taxa_for_sets(int n, int* p, int& count, int& some_IG_is_all_inap) {
  const NucleusRecord& x = xnuc[n];
  std::vector<uint8_t> code(static_cast<size_t>(std::max(nc, 1)), 0);
  std::vector<int> fits;
  count = 0;
  some_IG_is_all_inap = 0;
  for (int t = 0; t < nt; ++t) {
    if (check_only_active_taxa && taxact && !taxact[t]) continue;
    fits.clear();
    for (int s = 0; s < x.combinations; ++s)
      if (nucleus_taxon_may_have(n, t, s)) fits.push_back(s);
    if (t == outgroup) {
      std::copy(fits.begin(), fits.end(), p);
      count = static_cast<int>(fits.size());
    } else {
      bool all_absent = !x.combinations || fits.empty();
      if (!all_absent) {
        all_absent = true;
        for (const int s : fits)
          for (int k = 0; k < recoding.ambaln_level_ends_at && all_absent; ++k) {
            const int e = x.combs[s][k];
            all_absent = antiambaln[x.chars[k]].level == 0 ? e < 0 : e > -3;
          }
      }
      if (all_absent) some_IG_is_all_inap = 1;
    }
    for (int k = 0; k < x.members; ++k) {
      uint8_t& c = code[static_cast<size_t>(x.chars[k])];
      for (const int s : fits) {
        if (applicable_in(x, s, k))
          c |= t == outgroup ? 2 : 4;
        else if (t == outgroup)
          c |= 1;
      }
    }
  }
  return code;
}

}  // namespace

double xnuc_minimum_extra(int k) {
  if (k < 0 || k >= inappnucs || !xnuc) return 0;
  return xnuc[k].mincost - xnuc[k].mandatory_extra;
}

void alloc_and_do_inappcosts(int n) {
  NucleusRecord& x = xnuc[n];
  const int states = x.combinations;
  if (recoding.first_alloc_pass || !x.costs)
    x.costs = reinterpret_cast<int**>(loray(std::max(states, 1), std::max(states, 1), sizeof(int)));
  recoding.first_alloc_pass = 0;
  x.total_weight = 0;
  x.lowest_adjustment = 0;
  // Members of higher levels of sets of ambiguous homology count through
  // the base characters they stand for.
  const bool sets = recoding.nuc_has_ambaln != 0;
  auto higher = [&](int k) { return sets && k < recoding.ambaln_level_ends_at && antiambaln[x.chars[k]].level > 0; };
  auto first_of_part = [&](int k) {
    return sets && k < recoding.ambaln_level_ends_at && charalnstat()[static_cast<size_t>(x.chars[k])].base_mark;
  };
  for (int k = 0; k < x.members; ++k)
    if (!higher(k)) x.total_weight += charcodes[x.chars[k]].weight;
  ArenaMark scratch(ArenaMark::High);
  int* gain = scratch.take<int>(x.members);
  for (int k = 0; k < x.members; ++k)
    gain[k] = charcodes[x.chars[k]].sankoff && !higher(k) ? gain_cost_of(x.chars[k]) : 0;
  uint8_t* is_higher = scratch.take<uint8_t>(x.members);
  for (int k = 0; k < x.members; ++k) is_higher[k] = higher(k) ? 1 : 0;
  const int kinds = link_kinds(x);
  if (kinds & 8) fill_serial_trackers(n);
  const bool user = giveme_user_costs(n) != 0;
  const bool cases = penalty_cases.num_penalized_cases > 0 && penalty_cases.penalties_in_comb;
  for (int a = 0; a < states; ++a) {
    for (int b = 0; b < states; ++b) {
      if (a == b) {
        x.costs[a][b] = 0;
        continue;
      }
      long long z = 0;
      if (user) {
        bool fixed = false;
        const long long u = user_cost(x, a, b, fixed);
        if (fixed) {
          x.costs[a][b] = static_cast<int>(std::clamp(u, -most_cost, most_cost));
          continue;
        }
        z += u;
      }
      if (cases) {
        const unsigned char* ca = penalty_cases.penalties_in_comb[a];
        const unsigned char* cb = penalty_cases.penalties_in_comb[b];
        for (int k = 0; k < penalty_cases.num_penalized_cases; ++k)
          if (((ca[k / 8] ^ cb[k / 8]) >> (k % 8)) & 1) z += penalty_cases.case_penalty[k];
      }
      long long y = 0;
      for (int k = 0; k < x.members; ++k) {
        const int c = x.chars[k];
        if (higher(k)) continue;
        if (!sets && ignore_invariant_chars && __builtin_popcount(static_cast<uint32_t>(charcodes[c].states)) < 2)
          continue;
        const long long own = member_cost(c, x.combs[a][k], x.combs[b][k], gain[k]);
        y += first_of_part(k) ? PartCosts{x, a, b}.of_base_part(c, own) : own;
      }
      if (kinds & 8) {
        // Joint changes of serial homologs: discounted beyond their limit.
        for (int k = 0; k < x.members; ++k) {
          const LinkSlot& s = LinkList[x.chars[k]];
          for (int i = 0; i < s.count; ++i) {
            if (!(s.records[i].kind & 8)) continue;
            xserial_multiplier = 0;
            const int d = is_serial_decrease(a, b, n, s.records[i]);
            z += d;
            const long long low = static_cast<long long>(xserial_multiplier - 1) * z;
            if (low < x.lowest_adjustment) x.lowest_adjustment = static_cast<int>(std::max(low, -most_cost));
          }
        }
      }
      if (kinds) z += cost_link_sum(x, a, b, is_higher);
      long long total = y + z;
      const bool part_costs = allow_ustranscosts && sets;
      // The likelihood takes penalties as rates: no floor for it.
      if ((kinds || part_costs) && total < 1 && !recoding_for_likelihood()) {
        if (!warned_low_total) {
          warned_low_total = true;
          std::string text = "Total transformation costs below 1 are not allowed.\nSome ";
          if (kinds) text += "dynamic links (with negative penalty) ";
          if (part_costs) {
            if (kinds) text += "and/or\n";
            text += "transformation costs between parts of ambiguous homology\n";
          }
          warnem(text + fmt("produce a cost of %lld (e.g. from recoded state %i -> %i)\nin character complex "
                            "number %i. This wil be changed \nto 1 (if you up-weight all other costs, you may "
                            "\nachieve the effect of lowering %i -> %i).",
                            total, a, b, n, a, b));
        }
        z = 1 - y;
        total = 1;
      }
      if (total > most_cost)
        myerr(
            "Transformation cost from recoded state %i to %i of complex %i is %lld; costs above %lld cannot be "
            "handled",
            a, b, n, total, most_cost);
      x.lowest_adjustment = static_cast<int>(std::min<long long>(x.lowest_adjustment, std::max(z, -most_cost)));
      x.costs[a][b] = static_cast<int>(total);
    }
  }
  x.asymmetry = 0;
  if ((!skip_trian_check && recoding.must_chk_triang) || sets) {
    trianineq(n);
  } else {
    for (int a = 0; a < states && !(x.asymmetry & 1); ++a)
      for (int b = 0; b < a; ++b)
        if (x.costs[a][b] != x.costs[b][a]) {
          x.asymmetry = 1;
          break;
        }
  }
  x.mincost = min_for_nucleus(n, gain);
}

int min_for_nucleus(int n, const int* gain) {
  NucleusRecord& x = xnuc[n];
  const int og = outgroup;
  ArenaMark scratch(ArenaMark::High);
  int* p = scratch.take<int>(x.combinations);
  int count = 0;
  const bool sets = recoding.nuc_has_ambaln != 0;
  std::vector<uint8_t> charinappinOG;
  int some_IG_is_all_inap = 0;
  if (sets) {
    charinappinOG = survey_taxa_for_sets(n, p, count, some_IG_is_all_inap);
  } else {
    for (int s = 0; s < x.combinations; ++s) {
      bool fits = true;
      for (int k = 0; k < x.members && fits; ++k) {
        const uint32_t cell = matrix_cell(og, x.chars[k]);
        const int e = x.combs[s][k];
        fits = (cell & INAPPSET) == INAPPSET || (e >= 0 && e < new_state_mark && ((cell >> e) & 1u));
      }
      if (fits) p[count++] = s;
    }
  }
  x.mandatory_extra = 0;
  long long sum = 0;
  bool ancestral = false, from_outgroup = false;
  for (int k = 0; k < x.members; ++k) {
    const int m = x.chars[k];
    const CharCode& cc = charcodes[m];
    const long long w = cc.weight;
    // Members of sets count through the alignment minimum; only their
    // asymmetric costs, and for base characters the outgroup check, apply.
    const bool in_set = sets && k < recoding.ambaln_level_ends_at;
    const bool base = in_set && antiambaln[m].level == 0;
    if (cc.sankoff && cc.asymmetric) {
      (cc.ancestral ? ancestral : from_outgroup) = true;
      if (cc.ancestral) x.asymmetry |= 2;
      if (ancestral && from_outgroup && !warned_mixed_roots) {
        warned_mixed_roots = true;
        warnem(
            "Some complexes of dependent characters conformed by Sankof\nasymmetric characters include some "
            "characters defined as ancestral,\nand some defined as outgroup. This can produce inconsistent "
            "results\nin some cases. For consistency in calculations, it is advisable\nto include only ancestral "
            "asymmetric characters, or only outgroup,\nin any given group of dependent characters.");
      }
    }
    if (!in_set) sum += static_cast<long long>(cc.minsteps) * w;
    if (in_set && !base) continue;
    int inapplicable_in_p = 0;
    for (int i = 0; i < count; ++i)
      if (x.combs[p[i]][k] < 0) ++inapplicable_in_p;
    if (inapplicable_in_p && !warned_outgroup) {
      // A controlling character ambiguous in the outgroup, which could let
      // the outgroup have the member applicable.
      const LinkSlot& s = LinkList[m];
      for (int i = 0; i < s.count && !warned_outgroup; ++i) {
        const LinkRecord& r = s.records[i];
        if (r.kind != 0 || r.allowed != 0) continue;
        for (int t = 0; t < r.term_count && !warned_outgroup; ++t) {
          const int c = r.term_chars[t];
          if (!charcodes[c].active) continue;
          const uint32_t cell = matrix_cell(og, c);
          if ((cell & INAPPSET) != INAPPSET && cell != static_cast<uint32_t>(charcodes[c].states)) continue;
          const uint32_t lowest =
              charcodes[c].states ? 1u << __builtin_ctz(static_cast<uint32_t>(charcodes[c].states)) : 1u;
          set_matrix_cell(og, c, lowest);
          const int could = can_replace_unobs_applic(n, og, c);
          set_matrix_cell(og, c, cell);
          if (!could) continue;
          warned_outgroup = true;
          warnem(
              fmt("Some characters (e.g. %i, determining applicability of %i)\nare missing or ambiguous in "
                  "outgroup taxon (%i). This can make\nevaluations of homoplasy imprecise! If possible, score "
                  "outgroup \nunambiguously. N.B.: If you have not defined any asymmetric\ntransformation "
                  "costs, you can select a different taxon as outgroup\nwithout changing costs.",
                  c, m, og));
        }
      }
    }
    if (in_set) continue;
    if (const int u = recoding.sumunobsapps.empty() ? 0 : recoding.sumunobsapps[static_cast<size_t>(m)]) {
      const long long each = cc.sankoff && cc.costs ? (gain ? gain[k] : gain_cost_of(m))
                             : cc.additive          ? cc.minsteps
                                                    : 1;
      const long long extra = w * (u - states_of(m) + 1) * each;
      x.mandatory_extra = static_cast<int>(std::min(extra + x.mandatory_extra, most_cost));
      sum += extra;
    }
    if (inapplicable_in_p == count) {
      bool elsewhere = false;
      for (int t = 0; t < nt && !elsewhere; ++t) {
        if (t == og || (check_only_active_taxa && !taxact[t])) continue;
        elsewhere = (matrix_cell(t, m) & INAPPSET) != INAPPSET;
      }
      if (elsewhere) {
        const long long extra = w * (cc.sankoff && cc.costs ? (gain ? gain[k] : gain_cost_of(m))
                                     : cc.additive          ? (cc.minsteps ? cc.minsteps : 1)
                                                            : 1);
        x.mandatory_extra = static_cast<int>(std::min(extra + x.mandatory_extra, most_cost));
        sum += extra;
        x.asymmetry |= 2;
      }
    }
  }
  sum += x.lowest_adjustment;
  if (sets) {
    // The extras of members outside the sets stay in the sum.
    x.mandatory_extra = 0;
    sum = std::max<long long>(sum, 0) + do_all_aln_combs(n, gain, p, count, charinappinOG.data(), some_IG_is_all_inap);
    return static_cast<int>(std::min(sum, most_cost));
  }
  sum = std::max<long long>({sum, 0, x.mandatory_extra});
  return static_cast<int>(std::min(sum, most_cost));
}

bool homolog_link_matches(const LinkRecord& r, int ea, int eb) {
  if (!r.homolog_mode) return false;
  // Entries -3 - i stand for base character i; the others for none (-1).
  const int from = ea <= -3 ? -3 - ea : -1, to = eb <= -3 ? -3 - eb : -1;
  const bool from_ok = (from == static_cast<int>(r.from)) != ((r.homolog_mode & 2) != 0);
  const bool to_ok = (to == static_cast<int>(r.to)) != ((r.homolog_mode & 4) != 0);
  return from_ok && to_ok;
}

bool likelihood_transformation_costs(int n, int* cost, unsigned char* byuser) {
  if (n < 0 || n >= inappnucs || !xnuc || !xnuc[n].combs) return false;
  const NucleusRecord& x = xnuc[n];
  const int states = x.combinations;
  const int kinds = link_kinds(x);
  if (kinds & 8) fill_serial_trackers(n);
  const bool user = giveme_user_costs(n) != 0;
  // The recoding state is that of the complex recoded last: the parts of
  // higher levels are known here by the places of their characters.
  ArenaMark scratch(ArenaMark::High);
  uint8_t* is_higher = scratch.take<uint8_t>(x.members);
  for (int k = 0; k < x.members; ++k)
    is_higher[k] = allow_ambaln && antiambaln && antiambaln[x.chars[k]].level > 0 ? 1 : 0;
  for (int a = 0; a < states; ++a)
    for (int b = 0; b < states; ++b) {
      const size_t at = static_cast<size_t>(a) * static_cast<size_t>(states) + static_cast<size_t>(b);
      cost[at] = 0;
      byuser[at] = 0;
      if (a == b) continue;
      long long z = 0;
      if (user) {
        bool fixed = false;
        const long long u = user_cost(x, a, b, fixed);
        if (fixed) {
          cost[at] = static_cast<int>(std::clamp<long long>(u, -32767, 32767));
          byuser[at] = 1;
          continue;
        }
        z += u;
      }
      // Joint changes of serial homologs take their own rate.
      if (kinds & 8) z = -1;
      if (kinds & ~8) z += cost_link_sum(x, a, b, is_higher);
      cost[at] = static_cast<int>(std::clamp<long long>(z, -32767, 32767));
    }
  return true;
}
