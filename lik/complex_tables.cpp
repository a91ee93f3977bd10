// The likelihood tables of the complexes of dependent characters and the
// rate matrix Q of each complex: the rate of going from one combination to
// another follows from the members' state priors, the rules of the complex,
// the covariation and dependence settings and the costs of transformations.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/lik.h"
#include "lik/mk_state.h"
#include "lik/numerics/numerics.h"

ComplexLikTables xlt;
int warnd_funny_rates_case = 0, warnd_hard_rules_lik = 0, warned_bad_pade = 0;

namespace {

double** square(int n) { return reinterpret_cast<double**>(zloray(n, n, sizeof(double))); }

[[noreturn]] void refuse_global_space() {
  errmsg(
      "Sorry, calculations with character dependences cannot\nbe done with \"lset gstate;\" --use of \"lset "
      "nogstate\"\nis mandatory. Please change \"lset\" and try again.");
}

// An inapplicable member arrives here as state -1, and shifting a 32-bit value by a negative count
// or by 32 and more is undefined, so both ends are tested before the shift and simply answer
// false.
bool in_set(uint32_t S, int s) { return s >= 0 && s < 32 && ((S >> s) & 1); }

// Refuses complex i when its recoding holds member states beyond the
// character's own (unobserved applicables taking new states), which the
// rate matrix cannot express.
void refuse_unmodelled_states(int i, const ComplexView& v) {
  for (int m = 0; m < v.members; ++m) {
    const int c = v.chars[m];
    // State sets are 32-bit masks, so a character with more than 32 states is held to the 32 that
    // a mask can express.
    const int top = std::min(charcodes[c].numstates, 32);
    for (int j = 0; j < v.combinations; ++j)
      if (v.combs[j][m] >= top)
        errmsg(
            fmt("Sorry, likelihoods of complexes whose unobserved applicables take new states\nare not available "
                "yet (complex %i)",
                i));
  }
  DataKind& links = data_kind(CharKind::links);
  for (int m = 0; m < v.members; ++m)
    for (int r = 0; r < links.rule_count(v.chars[m]); ++r) {
      RuleView rv;
      if (links.rule_view(v.chars[m], r, rv) && rv.kind == 0 && rv.penalty != 0 && rv.allowed != 0)
        errmsg(
            "Sorry, penalties defined with \"<+P ... >\" cannot\nbe handled with likelihood. Define "
            "alternative\npenalties with other options and retry...");
    }
}

// The transformation table of complex N: user costs, penalties of dynamic
// links, and the rates of joint changes of serial homologs.
void fill_transformation_table(int N) {
  DataKind& links = data_kind(CharKind::links);
  const int n = comb_count(N);
  const size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
  ArenaMark scratch(ArenaMark::High);
  int* cost = scratch.take<int>(static_cast<int>(cells));
  unsigned char* byuser = scratch.take<unsigned char>(static_cast<int>(cells));
  UserRateEntry* table = xlt.xusptab[N];
  // Returning early leaves the entries as alloc_inapplik_stuff set them, with cost 0 and rate -1,
  // which fill_complex_rates reads as no cost at all.
  if (!links.transformation_costs(N, cost, byuser)) return;
  std::vector<RuleView> serial;
  for (int m = 0; m < member_count(N); ++m) {
    const int c = member_char(N, m);
    for (int r = 0; r < links.rule_count(c); ++r) {
      RuleView v;
      if (links.rule_view(c, r, v) && (v.kind & 8)) serial.push_back(v);
    }
  }
  for (int w = 0; w < n; ++w)
    for (int h = 0; h < n; ++h) {
      const size_t at = static_cast<size_t>(w) * static_cast<size_t>(n) + static_cast<size_t>(h);
      UserRateEntry& e = table[at];
      e = UserRateEntry{};
      if (w == h) continue;
      e.byuser = byuser[at];
      e.cost = static_cast<int16_t>(cost[at]);
      // A user cost replaces the modelled rate altogether, so a serial-homolog rate is looked up
      // just for the pairs without one. Once a serial rule has been consulted the rate is no
      // longer -1: 0 then says that the joint change is not allowed.
      if (!e.byuser)
        for (const RuleView& v : serial) e.rate = get_serial_rate(w, h, N, v);
      if (e.byuser || e.cost != 0) xlt.xlispenal[N] = 1;
    }
}
}  // namespace

int complex_count() { return xlt.built; }
int comb_count(int N) { return xlt.views[N].combinations; }
int member_count(int N) { return xlt.views[N].members; }
int member_char(int N, int m) { return xlt.views[N].chars[m]; }
int comb_state(int N, int j, int m) {
  const int v = xlt.views[N].combs[j][m];
  // Folding negative codes into -1 lets callers compare two states with == and find two
  // inapplicable entries equal.
  return v < 0 ? -1 : v;
}
CombMemberInfo& entry(int N, int j, int m) { return xlt.xbastab[N][j * member_count(N) + m]; }

uint32_t state_set_of(int c) {
  const int n = charcodes[c].numstates;
  // A shift by 32 would be undefined, hence the separate case for full masks. With 3 states the
  // result is (1 << 3) - 1 = 7, bits 0 to 2; without states it is the empty set.
  return n >= 32 ? 0xffffffffu : n <= 0 ? 0u : (1u << n) - 1;
}

int covariation_limit(int c) {
  const unsigned char* model = lik_settings.char_dep_model;
  // The model byte packs two settings: bit 1 tells whether the dependence is directional and bits
  // 2 to 6 hold the limit. A byte of 14 (binary 1110) gives a limit of 3 and a directional
  // dependence. Without a model array the limit is 31, the largest that five bits can hold.
  return model ? (model[c] >> 2) & 31 : 31;
}

bool covarying(int c) {
  return lik_settings.allow_covariation == 1 || (lik_settings.allow_covariation == 2 && covariation_limit(c) != 0);
}

// Settings 0 and 1 decide for all characters at once; other values defer to the character's own
// bit, and a missing model array then counts as not directional.
bool directional(int c) {
  if (lik_settings.dependence_model == 0) return true;
  if (lik_settings.dependence_model == 1) return false;
  const unsigned char* model = lik_settings.char_dep_model;
  return model && (model[c] & 2);
}

void alloc_inapplik_stuff(int N) {
  if (lik_settings.global_morphospace) refuse_global_space();
  const int K = data_kind(CharKind::links).units();
  // This function works in two stages. A negative N clears xlt and takes the arrays indexed by
  // complex; a later call with N >= 0 takes the tables of that complex. Between the two,
  // xlt.views[N] must be filled, because the table sizes are read from it. Q and the buffer of
  // matrices are not taken here but in prepare_complex_tables.
  if (N < 0) {
    const uint64_t k = static_cast<uint64_t>(std::max(K, 1));
    xlt = ComplexLikTables{};
    xlt.views = zloram_of<ComplexView>(k);
    xlt.xbastab = zloram_of<CombMemberInfo*>(k);
    xlt.xusptab = zloram_of<UserRateEntry*>(k);
    xlt.xlqmat = zloram_of<double**>(k);
    xlt.xprob = zloram_of<double**>(k);
    xlt.xprob_buffer = zloram_of<double***>(k);
    xlt.xlik_dn = zloram_of<double**>(k);
    xlt.xlik_up = zloram_of<double**>(k);
    xlt.xlik_dnsc = zloram_of<int*>(k);
    xlt.xlik_upsc = zloram_of<int*>(k);
    xlt.xpriors = zloram_of<double*>(k);
    xlt.startset = zloram_of<uint32_t>(static_cast<uint64_t>(std::max(nc, 1)));
    xlt.xlispenal = zloram_of<unsigned char>(k);
    xlt.exp_with_eigens = zloram_of<unsigned char>(k);
    xlt.xl_cijk = zloram_of<double*>(k);
    xlt.xl_evals = zloram_of<double*>(k);
    return;
  }
  const int n = comb_count(N), k = member_count(N);
  xlt.xpriors[N] = zloram_of<double>(static_cast<uint64_t>(n));
  CombMemberInfo* tab = loram_of<CombMemberInfo>(static_cast<uint64_t>(n + 1) * k);
  for (int i = 0; i < (n + 1) * k; ++i) tab[i] = CombMemberInfo{};
  // The first n rows start unrestricted, with all 32 bits set; fill_complex_rates later cuts them
  // down to the states the character has. The extra row n keeps the empty set of its default.
  for (int i = 0; i < n * k; ++i) tab[i].states = 0xffffffffu;
  xlt.xbastab[N] = tab;
  UserRateEntry* costs = loram_of<UserRateEntry>(static_cast<uint64_t>(n) * n);
  // Zeroed memory would not do here, since "no serial rate" is -1 and a rate of 0 has its own
  // meaning.
  for (int i = 0; i < n * n; ++i) costs[i] = UserRateEntry{};
  xlt.xusptab[N] = costs;
  xlt.xprob[N] = square(n);
  xlt.xlik_dn[N] = reinterpret_cast<double**>(zloray(nodz, n, sizeof(double)));
  xlt.xlik_up[N] = reinterpret_cast<double**>(zloray(nodz, n, sizeof(double)));
  xlt.xlik_dnsc[N] = zloram_of<int>(static_cast<uint64_t>(nodz));
  xlt.xlik_upsc[N] = zloram_of<int>(static_cast<uint64_t>(nodz));
}

void check_nuclei_weights() {
  const int K = data_kind(CharKind::links).units();
  for (int i = 0; i < K; ++i) {
    // The views come from the data layer rather than from xlt, whose arrays are not yet allocated
    // when prepare_complex_tables runs this check. Equal weights matter because fill_complex_rates
    // takes the weight of member 0 for the whole complex.
    ComplexView v;
    if (!data_kind(CharKind::links).complex_view(i, v) || v.members < 1) continue;
    const int c0 = v.chars[0];
    for (int m = 1; m < v.members; ++m)
      if (charcodes[v.chars[m]].weight != charcodes[c0].weight)
        errmsg(
            fmt("Sorry, for ML calculations all the characters in a complex\nmust have the same weight. In complex "
                "%i, characters %i \nand %i have different weights. Please fix and try again.",
                i, c0, v.chars[m]));
  }
}

// Walks the members once and sorts their differences into free changes, counted in changes, and
// changes forced by a condition, counted in A, B or C. A total of 2 or more means that the pair
// cannot happen in one step, and fill_complex_rates then drops the modelled rate. Later members
// can add to the total or set it to 2, so a pair once barred stays barred.
PairClass classify_pair(int N, int w, int h) {
  PairClass k;
  const int T1_model = lik_settings.dependence_model == 1;
  for (int m = 0; m < member_count(N); ++m) {
    const int c = member_char(N, m);
    const int L = covariation_limit(c);
    const int a = comb_state(N, w, m), b = comb_state(N, h, m);
    const CombMemberInfo& Ew = entry(N, w, m);
    const CombMemberInfo& Eh = entry(N, h, m);
    // directional() answers false under dependence model 1, so that model is added here. T1 is
    // therefore false just for characters whose own bit decides and is unset.
    const bool T1 = T1_model || directional(c);
    // Counts a free change. Two of them bring the total to 2 and bar the pair, while a single one
    // next to A changes alone leaves it at 1. A free change beside B changes without C, or beside
    // both A and C without B, bars the pair at once.
    auto plain = [&] {
      if (k.C == 0 && k.B != 0)
        k.changes += 2;
      else if (k.A != 0 && k.B == 0 && k.C != 0)
        k.changes = 2;
      else
        k.changes += 1;
    };
    // Becoming inapplicable follows from another member's change and costs nothing.
    if (a >= 0 && b < 0) continue;
    if (a < 0 && b >= 0) {
      // A member becoming applicable is not counted as a change, but it has to appear in one of
      // the states its rules let it originate in.
      if (xlt.startset[c] != state_set_of(c) && !in_set(xlt.startset[c], b)) k.changes = 2;
      continue;
    }
    if (a == b || (a < 0 && b < 0)) continue;
    if (!covarying(c)) {
      plain();
      continue;
    }
    // Two members compared by "=" or "!" may not both change in the same step; if the partner
    // differs between w and h as well, the pair is barred.
    if (Eh.partner >= 0 && comb_state(N, w, Eh.partner) != comb_state(N, h, Eh.partner)) {
      k.changes = 2;
      continue;
    }
    bool step4 = false;
    if (Ew.marks & M_mark) {
      if (!T1) {
        plain();
        continue;
      }
      // From an M-marked entry, a move that stays marked or lands inside the old neighbour set is
      // treated as an ordinary change. Any other move leaves the set as the mark disappears and is
      // counted in C; without a partner it goes on to count as an ordinary change too.
      if ((Eh.marks & M_mark) || in_set(Ew.states, b)) {
        step4 = true;
      } else {
        k.C += 1;
        if (k.C > L) k.changes = 2;
        if (Ew.partner < 0)
          step4 = true;
        else
          continue;
      }
    } else {
      // The mark appears in h and the old state is outside the set allowed there, so the member
      // had to move. Such a change does not add to the total until the covariation limit is
      // passed: with L = 2, a third one makes A = 3 and bars the pair.
      if ((Eh.marks & M_mark) && !in_set(Eh.states, a)) {
        k.A += 1;
        if (k.A > L) k.changes = 2;
        continue;
      }
      if (!T1) {
        plain();
        continue;
      }
      step4 = true;
    }
    if (step4) {
      // The same reasoning for the B mark: it is new in h, the old state lies outside the set and
      // the new one inside, so the change is forced and goes to B instead of the total.
      if (!(Ew.marks & B_mark) && (Eh.marks & B_mark) && !in_set(Eh.states, a) && in_set(Eh.states, b)) {
        k.B += 1;
        if (k.B > L) k.changes = 2;
        continue;
      }
      plain();
    }
  }
  return k;
}

double exact_condition_factor(int N, int w, int h, const PairClass& k) {
  if (!lik_settings.exact_cond_probs || !xlt.condprobs) return 1;
  const CondProbRecord& W = xlt.condprobs[w];
  const CondProbRecord& H = xlt.condprobs[h];
  // Index i means the same condition in both records, because store_one_combination goes through
  // members and rules in the same order for all combinations.
  const int K = std::min(W.count, H.count);
  (void)N;
  double V = 1;
  std::string a, b;
  auto run = [&](const char* from, const char* to, bool yes) {
    // The probability functions overwrite characters of both texts while trying out switches, so
    // they get copies and the stored texts stay intact for other pairs.
    a = from;
    b = to;
    const double p = yes ? mulprobYES(a.data(), b.data()) : mulprobNOT(a.data(), b.data());
    V *= p;
  };
  if (K <= 0) return V;
  // A changes go with subordinate conditions that turn from false to true, B changes with main
  // conditions that turn from true to false. A condition stored without text, such as a main
  // condition of a single term, contributes no factor.
  if (k.A != 0)
    for (int i = 0; i < K; ++i)
      if (!W.subval[i] && H.subval[i] && H.substr[i] && W.substr[i]) run(W.substr[i], H.substr[i], true);
  if (k.B != 0)
    for (int i = 0; i < K; ++i)
      if (W.supval[i] && !H.supval[i] && H.supstr[i] && W.supstr[i]) run(W.supstr[i], H.supstr[i], false);
  return V;
}

void fill_complex_rates(int N) {
  const int n = comb_count(N), k = member_count(N);
  const Keep<CondProbRecord*> conditions(xlt.condprobs, nullptr);  // they live in the command's arena
  if (lik_settings.exact_cond_probs) check_n_store_cond_probs(N);
  const UserRateEntry* table = xlt.xusptab[N];
  bool cost_flag = false;
  for (int i = 0; i < n * n; ++i)
    if (table[i].cost != 0) cost_flag = true;
  for (int j = 0; j < n; ++j)
    for (int m = 0; m < k; ++m) {
      CombMemberInfo& e = entry(N, j, m);
      const uint32_t all = state_set_of(member_char(N, m));
      // This pass has to finish before classify_pair reads the marks. For a 3-state character an
      // untouched set becomes 0xffffffff & 7 = 7, the whole set, and its marks are reduced to M at
      // most; a set of 3 (states 0 and 1) is smaller than 7 and gets the restricted mark.
      e.states &= all;
      if (e.states == all)
        e.marks &= M_mark;
      else
        e.marks |= restricted_mark;
    }
  // mulprobYES and mulprobNOT read this global to limit the size of the sets they try, so it must
  // be set before exact_condition_factor runs. prepare_complex_tables has refused complexes with
  // mixed limits.
  max_covariation = covariation_limit(member_char(N, 0));  // the same for every member
  double** Q = xlt.xlqmat[N];
  const double W = charcodes[member_char(N, 0)].weight;
  for (int w = 0; w < n; ++w)
    for (int h = 0; h < n; ++h) {
      if (w == h) continue;
      const UserRateEntry& e = table[w * n + h];
      if (e.byuser && e.cost != 0) {
        // A dearer transformation is slower: with weight 1, a cost of 4 gives a rate of 0.25. A
        // user cost of 0 does not come here, which avoids the division, and is rated by the model
        // below.
        Q[w][h] = W / e.cost;
        continue;
      }
      const PairClass cls = classify_pair(N, w, h);
      if (cls.changes >= 2) {
        Q[w][h] = 0;
        if (cost_flag && e.cost != 0) Q[w][h] = e.rate >= 0 ? e.rate : -e.cost / W;
        continue;
      }
      double V = 1;
      if (lik_settings.exact_cond_probs && xlt.condprobs) V = exact_condition_factor(N, w, h, cls);
      // U adds up the priors of free changes and V multiplies the factors of changes that
      // accompany them. Their product is the rate, so V = 0.5 and U = 0.2 give 0.1, and a pair
      // made of accompanying changes alone has U = 0 and gets no modelled rate.
      double U = 0;
      for (int m = 0; m < k; ++m) {
        const int c = member_char(N, m);
        const int a = comb_state(N, w, m), b = comb_state(N, h, m);
        if (b < 0 || a == b) continue;
        const CombMemberInfo& Ew = entry(N, w, m);
        const CombMemberInfo& Eh = entry(N, h, m);
        const uint32_t all = state_set_of(c);
        if (a < 0) {
          // The member originates in a state allowed both by its start set and by the conditions
          // holding in h: a start set of 7 with a neighbour set of 6 leaves 6, states 1 and 2.
          uint32_t S = xlt.startset[c] & all;
          if (Eh.states != all) S &= Eh.states;
          V *= fac_for_mand_chg(c, S, b);
        } else if (!covarying(c)) {
          U += an_ind_prior(c, Eh.states, b, 1);
        } else if (((Eh.marks & M_mark) && !(Ew.marks & M_mark)) || ((Eh.marks & B_mark) && !(Ew.marks & B_mark))) {
          // With exact probabilities the condition's share is already in V through
          // exact_condition_factor, so condprob is left out here to avoid counting it twice.
          V *= fac_for_mand_chg(c, Eh.states, b) * (lik_settings.exact_cond_probs ? 1.0 : Eh.condprob);
        } else {
          const bool T2 = lik_settings.dependence_model == 1 || !directional(c);
          const bool same_M = ((Ew.marks & M_mark) != 0) == ((Eh.marks & M_mark) != 0);
          // When the M mark is unchanged and the new state was already reachable from w, the prior
          // is taken over the full state set; otherwise it is taken over the set that holds in h.
          if (!lik_settings.xlimits && T2 && same_M && in_set(Ew.states, b))
            U += an_ind_prior(c, all, b, 1);
          else
            U += an_ind_prior(c, Eh.states, b, 1);
        }
      }
      double rate = V * U;
      if (cost_flag && e.cost != 0) {
        if (e.rate < 0)
          rate = V * U - e.cost / W;
        else if (e.rate > 0)
          rate = V * U + e.rate;
      }
      Q[w][h] = rate;
    }
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    for (int j = 0; j < n; ++j)
      if (j != i) sum += Q[i][j];
    // Rows of a rate matrix must sum to 0: rates of 0.2 and 0.3 out of a combination give a
    // diagonal of -0.5. A diagonal that is not negative, as for a combination with no way out,
    // sets off the warning.
    Q[i][i] = -sum;
    if (Q[i][i] >= 0 && !warnd_funny_rates_case) {
      warnd_funny_rates_case = 1;
      warnem(
          "The dependences as defined produce VERY unusual rates.\nThis may produce likelihoods that are not "
          "representable numbers");
    }
  }
}

void fill_basic_inapplik_data(int N) { fill_complex_rates(N); }

void prepare_complex_tables() {
  DataKind& links = data_kind(CharKind::links);
  const int K = links.units();
  // The count is cleared first because the checks below can refuse the command, and complex_count
  // must not then report tables of an earlier one.
  xlt.built = 0;
  if (K <= 0) return;
  check_for_link_loops();
  for (int i = 0; i < K; ++i) {
    ComplexView v;
    if (!links.complex_view(i, v)) errmsg(fmt("Complex %i was not recoded for likelihood", i));
    refuse_unmodelled_states(i, v);
    const int c0 = v.chars[0];
    for (int m = 1; m < v.members; ++m) {
      const int c = v.chars[m];
      // Comparing with member 0 is enough to prove all members alike, and later code relies on it
      // when it takes the limit from that member.
      if (directional(c) != directional(c0))
        errmsg(
            fmt("All the characters in a complex must use the same type\nof dependence (\"directional\" or "
                "\"mutual\").\nComplex %i mixes characters of two types; please fix and try again.",
                i));
      if (covariation_limit(c) != covariation_limit(c0) || covarying(c) != covarying(c0))
        errmsg(
            fmt("All the characters in a complex must use the same type of dependence \n(\"covary no\", or \"yes\" "
                "with same number of covarying characters).\nComplex %i mixes characters of two types; please fix "
                "and try again.",
                i));
    }
  }
  check_nuclei_weights();
  if (!equal_priors()) calculate_state_frequencies();
  alloc_inapplik_stuff(-1);
  for (int c = 0; c < nc; ++c) {
    // Starts from all states and removes those the rules forbid as origin: 4 states give 15, and a
    // no_start of 1 leaves 14. An empty result is refused just for members of a complex, as other
    // characters never use it in a rate.
    uint32_t start = state_set_of(c);
    const int rules = links.rule_count(c);
    for (int r = 0; r < rules; ++r) {
      RuleView rv;
      if (links.rule_view(c, r, rv) && rv.kind == 0) start &= ~rv.no_start;
    }
    if (!start && in_complex(c))
      errmsg(
          fmt("Specification of initial states when character %i\nchanges from inapplicable to applicable "
              "allows\nno possible states!\nPlease revise your dependence definitions and try again...",
              c));
    xlt.startset[c] = start;
  }
  for (int N = 0; N < K; ++N) {
    // The order of the steps in this loop matters. The view gives the sizes to the allocation, and
    // the marks, the transformation table and the memory for Q must all be in place before the
    // rates are filled in at the end.
    links.complex_view(N, xlt.views[N]);
    xlt.built = N + 1;
    alloc_inapplik_stuff(N);
    xlt.largest = std::max(xlt.largest, comb_count(N));
    mark_combination_entries(N);
    xlik_calculate_state_priors(N);
    fill_transformation_table(N);
    const int n = comb_count(N);
    xlt.xlqmat[N] = square(n);
    if (lik_settings.buffer_probmat > 0) {
      const int B = lik_settings.buffer_probmat;
      // The buffer is refused before it is taken (and before its matrices
      // are computed, one exponential each) when the arena cannot hold it.
      const uint64_t bytes = (static_cast<uint64_t>(B) + 1) * (8 + 8 * static_cast<uint64_t>(n) * (n + 1));
      // Each of the B + 1 matrices takes one pointer, n row pointers and n * n doubles. For B =
      // 100 and n = 10 that is 101 * (8 + 880) = 89688 bytes.
      if (!ram_room(bytes))
        errmsg(
            fmt("Not enough memory to buffer matrices of transition probability for %i branch lengths\n(complex "
                "%i has %i combinations); use \"lset xbuffer\" with fewer, or \"mxram\"",
                B, N, n));
      xlt.xprob_buffer[N] = loram_of<double**>(static_cast<uint64_t>(B + 1));
      for (int i = 0; i <= B; ++i) xlt.xprob_buffer[N][i] = square(n);
    }
    fill_basic_inapplik_data(N);
  }
  int failed = 0;
  for (int N = 0; N < K; ++N) {
    const int n = comb_count(N);
    if (lik_settings.always_use_Pade || n < 1) continue;
    double* cijk = loram_of<double>(static_cast<uint64_t>(n) * n * n);
    double* evals = loram_of<double>(static_cast<uint64_t>(n));
    // On failure the flag stays 0 and both pointers stay null, which marks the complex as one
    // without a usable decomposition. Complexes are judged separately, so one failure does not
    // affect the others.
    if (prepare_Eigen_MatExp(n, xlt.xlqmat[N], cijk, evals)) {
      xlt.exp_with_eigens[N] = 1;
      xlt.xl_cijk[N] = cijk;
      xlt.xl_evals[N] = evals;
    } else {
      ++failed;
    }
  }
  if (failed)
    warnem(
        fmt("The eigenvectors/values for %i complexes are complex numbers\nCalculation of transition probabilities "
            "must be done with\nPade's Approximation, which can be VERY slow (and inaccurate\nfor very long "
            "branches, above 1.0 - 2.0)",
            failed));
  // The scratch matrices are shared by all complexes, so they are taken once the first loop has
  // found the largest; the lower bound of 1 avoids an empty matrix.
  xlt.xprobl = square(std::max(xlt.largest, 1));
  xlt.xprobr = square(std::max(xlt.largest, 1));
  fill_probmat_buffer();
  for (int N = 0; N < K; ++N) {
    fill_comb_priors(N);
    xlt.xlispenal[N] = 0;
  }
}
