// The valid combinations of a complex: a depth-first search over its
// members that gives each one value (inapplicable or a state), prunes every
// partial combination that already breaks a rule, and stores each complete
// valid combination as a row of the complex's combination table. Also which
// user costs apply to a complex, whether a taxon's cells agree with some
// combination, and the triangle check of a finished cost matrix.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "search/search.h"

RecodingState recoding;

namespace {

// Character c has its value in this combination: assigned so far, or the
// combination is complete.
bool decided(int c, bool complete) { return complete || (isinnuc[c] >= 0 && (isinnuc[c] & assigned_mark)); }

// The inapplicability of c stands for a base part without data.
bool good_inapplicable(int c) {
  return c < static_cast<int>(recoding.isagoodinapp.size()) && recoding.isagoodinapp[static_cast<size_t>(c)];
}

bool compares(const char* text) { return std::strpbrk(text, "=!@") != nullptr; }

// A condition over count terms (characters and state masks) for the values
// assigned so far: 1 holds, 0 fails, -1 not decided yet (some active term
// or compared character unassigned: a rule is applied only once all its
// characters have values, so that no combination is pruned on a guess); a
// condition without comparisons needs some term that holds on its own.
int enum_condition(const char* text, int count, const int* chars, const uint32_t* sets, bool complete) {
  const int* values = link_data.membstates;
  std::string eval = "(";
  const char* p = text;
  const bool with_comparisons = compares(text);
  bool some = false;
  for (int i = 0; i < count; ++i) {
    enter_term(p, i, eval);
    if (*p == '=' || *p == '!') {
      bool holds = true;
      while (*p == '=' || *p == '!') {
        const char op = *p++;
        const int j = i + 1;
        enter_subordinate(p, j, count);
        const int a = chars[i], b = chars[j];
        if (!counts_in_rules(a) || !counts_in_rules(b)) {
          i = j;
          continue;
        }
        if (!decided(a, complete) || !decided(b, complete)) return -1;
        if ((values[a] == values[b]) != (op == '=')) holds = false;
        i = j;
      }
      eval += holds ? "1" : "0";
      continue;
    }
    if (*p == '@') {
      const int j = i + 1;
      const bool negated = enter_reference(p, j, count);
      if (!decided(chars[i], complete)) return -1;
      eval += reference_digit(values[chars[i]], chars[j], negated);
      i = j;
      continue;
    }
    const int c = chars[i];
    if (!counts_in_rules(c)) {
      eval += "1";
      continue;
    }
    if (!decided(c, complete)) return -1;
    const bool holds = lies_in(values[c], sets[i]);
    some = some || holds;
    eval += holds ? "1" : "0";
  }
  if (!with_comparisons && !some) return 0;
  return close_condition(p, eval);
}

// Some rule of the members assigned so far could apply: a term that is
// decided and holds, or a condition that compares characters.
bool some_rule_may_apply(bool complete) {
  for (int p = 0; p < recoding.curslev; ++p) {
    const LinkSlot& s = LinkList[recoding.thisnuclis[p]];
    for (int i = 0; i < s.count; ++i) {
      const LinkRecord& r = s.records[i];
      if (r.kind != 0) continue;
      if (compares(r.condition)) return true;
      for (int t = 0; t < r.term_count; ++t) {
        const int c = r.term_chars[t];
        if (counts_in_rules(c) && decided(c, complete) && lies_in(link_data.membstates[c], r.term_sets[t])) return true;
      }
    }
  }
  return false;
}

// The value v is an ordinary state held by mask.
bool ordinary_state_in(int v, uint32_t mask) {
  if (v <= 0 || (v & 3) == 3) return false;
  const int s = state_index_of(v);
  return s >= 0 && s < 32 && ((mask >> s) & 1u);
}

// The row of cases of the combination being stored: null while counting,
// or once every combination the counting sweep found has its row.
unsigned char* cases_row() {
  if (!recoding.permanent_storage || !recoding.store_info_as_you_go || !penalty_cases.penalties_in_comb) return nullptr;
  if (recoding.validcombs >= penalty_cases.comb_rows) return nullptr;
  return penalty_cases.penalties_in_comb[recoding.validcombs];
}

void mark_case(int k) {
  unsigned char* row = cases_row();
  if (k >= 0 && row) row[k / 8] |= static_cast<unsigned char>(1u << (k % 8));
}

// The rules of the member at position p for the values so far: false when
// they are broken.
bool member_follows_rules(int p, bool complete) {
  const int d = recoding.thisnuclis[p];
  const LinkSlot& s = LinkList[d];
  const int vd = link_data.membstates[d];
  int case_no = recoding.case_base ? recoding.case_base[p] : 0;
  bool inapp_met = false;
  int inapp_open = 0;  // inapplicability rules not decided yet
  for (int i = 0; i < s.count; ++i) {
    LinkRecord& r = s.records[i];
    const bool penalised = r.kind == 0 && r.penalty != 0 && r.allowed != 0;
    const int my_case = penalised ? case_no++ : -1;
    if (r.kind != 0) continue;  // cost links and serial homologs do not decide validity
    if (r.allowed != 0 && r.penalty == 0 && r.enum_mark) {
      if (!complete && recoding.curslev > r.enum_mark) continue;
      if (recoding.curslev <= r.enum_mark) r.enum_mark = 0;
    }
    if (r.allowed != 0) {
      // A restriction says nothing of an inapplicable dependent, nor when
      // a character it asks states of is inapplicable.
      if (vd == 0) continue;
      bool gone = false;
      for (int t = 0; t < r.term_count && !gone; ++t) {
        const int c = r.term_chars[t];
        gone = r.term_sets[t] != 0 && decided(c, complete) && link_data.membstates[c] == 0;
      }
      if (gone) continue;
    }
    const int holds = enum_condition(r.condition, r.term_count, r.term_chars, r.term_sets, complete);
    if (holds < 0) {
      if (r.allowed == 0) ++inapp_open;
      continue;
    }
    if (!holds) continue;
    bool met;
    if (r.member_count > 0) {
      const int g = enum_condition(r.member_condition, r.member_count, r.member_chars, r.member_sets, complete);
      if (g < 0) continue;
      met = g == 1;
    } else if (r.allowed == 0) {
      met = vd == 0;
    } else {
      met = ordinary_state_in(vd, r.allowed);
    }
    if (!met) {
      // A penalised rule only marks its case; the other rules still apply.
      // The cases are marked when the whole combination is checked, so that
      // the row holds those of that combination alone.
      if (penalised && vd != 0 && penalty_handling != 0) {
        if (complete) mark_case(my_case);
        continue;
      }
      return false;
    }
    if (r.allowed == 0) inapp_met = true;
    if (!complete && r.allowed != 0 && r.penalty == 0) r.enum_mark = static_cast<uint16_t>(recoding.curslev);
  }
  // An inapplicable member needs one of its inapplicability rules to hold;
  // while some are not decided it may still get one.
  return vd != 0 || inapp_met || inapp_open > 0 || good_inapplicable(d);
}

// The matchings of the parts of level l of set s with distinct base parts
// that their homology masks allow; in a non-invertible set in the order of
// the base parts, in a contiguous one on consecutive base parts.
void matchings_of_level(const AmbalnSet& s, int l, std::vector<int>& at, int p, std::vector<std::vector<int>>& out) {
  const int parts = s.groups[static_cast<size_t>(l)], bases = s.groups[0];
  if (p == parts) {
    if (s.kind == 2 && parts > 1)
      for (int q = 1; q < parts; ++q)
        if (at[static_cast<size_t>(q)] != at[static_cast<size_t>(q - 1)] + 1) return;
    out.push_back(at);
    return;
  }
  const uint32_t mask = s.masks[static_cast<size_t>(l)][static_cast<size_t>(p)];
  for (int b = 0; b < bases; ++b) {
    if (!((mask >> b) & 1u)) continue;
    if (std::find(at.begin(), at.begin() + p, b) != at.begin() + p) continue;
    if (s.kind != 1 && p > 0 && b <= at[static_cast<size_t>(p - 1)]) continue;
    at[static_cast<size_t>(p)] = b;
    matchings_of_level(s, l, at, p + 1, out);
  }
}

// The states character c may take as a member: from its lowest observed
// state to its highest (every state when recoding for likelihood, which
// models unobserved ones as well); high below low when there are none.
void own_range(int c, int& low, int& high) {
  const RecodingState& r = recoding;
  low = r.fmin.empty() ? 0 : r.fmin[static_cast<size_t>(c)];
  high = r.flength.empty() ? states_of(c) - 1 : r.flength[static_cast<size_t>(c)];
  if (recoding_for_likelihood()) low = 0, high = states_of(c) - 1;
}

// The states base character c of a set takes in the alignment being tried:
// its own while nothing is aligned, those of the character that stands for
// it while a part of a higher level is matched with its part, none while
// its part is absent (the level tried has no part for it).
void base_range(int c, int& low, int& high) {
  const int from = recoding.chosen.empty() ? -1 : recoding.chosen[static_cast<size_t>(c)];
  if (from == -2) {
    low = 0, high = -1;
    return;
  }
  own_range(from >= 0 ? from : c, low, high);
  // A step matrix has costs for its own states only.
  if (from >= 0 && charcodes[c].sankoff && charcodes[c].costs)
    high = std::min(high, std::min(states_of(c), maxstate) - 1);
}

// The states seen in a single taxon in the column that base character c
// and the character x standing for it make together (each taxon is scored
// in one of them).
uint32_t unique_states_aligned(int c, int x) {
  uint32_t once = 0, more = 0;
  for (int t = 0; t < nt; ++t) {
    uint32_t cell = matrix_cell(t, c);
    if ((cell & INAPPSET) == INAPPSET) cell = matrix_cell(t, x);
    if ((cell & INAPPSET) == INAPPSET || cell == MISSING) continue;
    more |= once & cell;
    once |= cell;
  }
  return once & ~more & static_cast<uint32_t>(INAPPSET);
}

// Enters alignment o of set a: the members of higher levels take their
// values, the base characters learn where their states come from, and
// those left without any state may stand inapplicable.
void enter_alignment(const RecodingState::SetAlignments& a, size_t o) {
  RecodingState& r = recoding;
  for (size_t i = 0; i < a.higher.size(); ++i) {
    const int h = r.thisnuclis[a.higher[i]];
    link_data.membstates[h] = a.options[o][i];
    isinnuc[h] |= assigned_mark;
  }
  const std::vector<int>& base = ambalnbase[a.set].chars[0];
  for (size_t i = 0; i < base.size(); ++i) {
    const int c = base[i];
    r.chosen[static_cast<size_t>(c)] = a.sources[o][i];
    int low = 0, high = -1;
    base_range(c, low, high);
    r.isagoodinapp[static_cast<size_t>(c)] = high < std::max(low, 0) ? 1 : 0;
  }
}

const RecodingState::SetAlignments* set_starting_at(int position) {
  for (const RecodingState::SetAlignments& a : recoding.set_alignments)
    if (a.first == position) return &a;
  return nullptr;
}

// The member at position p belongs to a higher level of a set (its value
// comes with the alignment of its set).
bool higher_level_member(int p) {
  if (p >= recoding.ambaln_level_ends_at) return false;
  return charalnstat()[static_cast<size_t>(recoding.thisnuclis[p])].level > 0;
}

// A set whose parts may all be absent does not take alignments of parts
// that no base part stands for: every base character absent while some
// part is aligned.
bool aligns_absent_parts() {
  const RecodingState& r = recoding;
  const int* v = link_data.membstates;
  for (const RecodingState::SetAlignments& a : r.set_alignments) {
    const AmbalnSet& s = ambalnbase[a.set];
    if (!s.allinapp) continue;
    bool absent = true;
    for (const int c : s.chars[0]) absent = absent && v[c] < 1;
    if (!absent) continue;
    const int g = s.chars_per_group;
    for (int l = 1; l < s.levels; ++l)
      for (int p = 0; p < s.groups[static_cast<size_t>(l)]; ++p)
        if (v[s.chars[static_cast<size_t>(l)][static_cast<size_t>(p * g)]] < -2) return true;
  }
  return false;
}

// Member m takes each of its values in turn.
void try_values(int m) {
  RecodingState& r = recoding;
  ++r.curslev;
  isinnuc[m] |= assigned_mark;
  // The combinations of one terminal: a member with a new state there takes
  // only that one; the others take every value.
  const int fixed = r.curtaxcomb >= 0 ? unobserved_new_state(r.curtaxcomb, m) : 0;
  if (fixed) {
    link_data.membstates[m] = fixed * 4 + 3;
    curse_nucleus();
    isinnuc[m] &= ~assigned_mark;
    --r.curslev;
    return;
  }
  // With unique states kept apart, the combinations of a terminal give its
  // member only the states of its entry; the general ones skip unique states.
  // A base character of a set aligned with a part of a higher level is
  // scored where that part is.
  const bool base = r.curslev - 1 < r.ambaln_level_ends_at;
  const int source = base && !r.chosen.empty() ? r.chosen[static_cast<size_t>(m)] : -1;
  const uint32_t entry =
      r.curtaxcomb >= 0 && keep_uninfos_up ? matrix_cell(r.curtaxcomb, source >= 0 ? source : m) : MISSING;
  const uint32_t unique = !keep_uninfos_up || r.curtaxcomb >= 0 ? 0
                          : source >= 0                         ? unique_states_aligned(m, source)
                                                                : unique_states_of(m);
  int low = 0, high = -1;
  if (base)
    base_range(m, low, high);
  else
    own_range(m, low, high);
  // A base character without states stands only for an absent part.
  const bool no_states = base && high < std::max(low, 0);
  if (has_inapp_rule(m) || no_states) {
    link_data.membstates[m] = 0;
    curse_nucleus();
  }
  if (r.curtaxcomb >= 0) low = 0;
  for (int s = std::max(low, 0); s <= high && s < 31; ++s) {
    if (((unique >> s) & 1) || ((entry & INAPPSET) != INAPPSET && !((entry >> s) & 1))) continue;
    link_data.membstates[m] = 1 << s;
    curse_nucleus();
  }
  isinnuc[m] &= ~assigned_mark;
  --r.curslev;
}

}  // namespace

void prepare_set_alignments() {
  RecodingState& r = recoding;
  r.set_alignments.clear();
  r.isagoodinapp.assign(static_cast<size_t>(std::max(nc, 1)), 0);
  r.chosen.assign(static_cast<size_t>(std::max(nc, 1)), -1);
  const std::vector<CharAlnStatus>& status = charalnstat();
  for (int p = 0; p < r.ambaln_level_ends_at; ++p) {
    const int c = r.thisnuclis[p];
    const CharAlnStatus& st = status[static_cast<size_t>(c)];
    if (st.base_mark == 2) {
      RecodingState::SetAlignments a;
      a.first = p;
      a.set = st.set;
      r.set_alignments.push_back(a);
    } else if (st.level > 0 && !r.set_alignments.empty()) {
      r.set_alignments.back().higher.push_back(p);
    }
  }
  for (RecodingState::SetAlignments& a : r.set_alignments) {
    const AmbalnSet& s = ambalnbase[a.set];
    const size_t g = static_cast<size_t>(s.chars_per_group), bases = s.chars[0].size();
    // Nothing aligned: every part of the higher levels absent, the base
    // characters with their own states.
    size_t higher = 0;
    for (int l = 1; l < s.levels; ++l) higher += s.chars[static_cast<size_t>(l)].size();
    a.options.push_back(std::vector<int>(higher, -2));
    a.sources.push_back(std::vector<int>(bases, -1));
    // One level at a time, every part of it matched with a base part; the
    // base parts without a match are absent.
    size_t before = 0;
    for (int l = 1; l < s.levels; ++l) {
      const std::vector<int>& list = s.chars[static_cast<size_t>(l)];
      std::vector<std::vector<int>> matchings;
      std::vector<int> at(static_cast<size_t>(s.groups[static_cast<size_t>(l)]), -1);
      matchings_of_level(s, l, at, 0, matchings);
      for (const std::vector<int>& m : matchings) {
        std::vector<int> values(higher, -2), sources(bases, -2);
        for (size_t i = 0; i < list.size(); ++i) {
          const size_t b = static_cast<size_t>(m[i / g]) * g + i % g;
          values[before + i] = -(s.chars[0][b] + 3);
          sources[b] = list[i];
        }
        a.options.push_back(values);
        a.sources.push_back(sources);
      }
      before += list.size();
    }
    enter_alignment(a, 0);
  }
  for (const RecodingState::SetAlignments& a : r.set_alignments)
    for (const int p : a.higher) isinnuc[r.thisnuclis[p]] &= ~assigned_mark;
}

bool has_inapp_rule(int c) {
  const LinkSlot& s = LinkList[c];
  for (int i = 0; i < s.count; ++i)
    if (s.records[i].kind == 0 && s.records[i].allowed == 0) return true;
  return false;
}

int isvalid_combination() {
  const bool complete = recoding.curslev == recoding.inthisnuc;
  if (++recoding.packreportskipped >= 1000) {
    recoding.packreportskipped = 0;
    const std::string label = recoding.count_valid_combs_only
                                  ? fmt("Packing complex %i: %i", recoding.now_handling_nuc, recoding.validcombs)
                                  : fmt("Packing complex %i", recoding.now_handling_nuc);
    dildit(recoding.validcombs, 32768, label.c_str());
  }
  // A combination rejected after some of its cases were marked leaves them
  // in the row that the next valid combination takes.
  if (complete)
    if (unsigned char* row = cases_row()) std::fill_n(row, penalty_cases.num_penalized_cases / 8 + 1, 0);
  if (!some_rule_may_apply(complete)) {
    if (!complete) return 1;
    for (int p = 0; p < recoding.inthisnuc; ++p) {
      const int c = recoding.thisnuclis[p];
      if (link_data.membstates[c] == 0 && !good_inapplicable(c)) return 0;
    }
    return 1;
  }
  for (int p = 0; p < recoding.curslev; ++p)
    if (!member_follows_rules(p, complete)) return 0;
  return 1;
}

void curse_nucleus() {
  RecodingState& r = recoding;
  if (r.curslev == r.inthisnuc) {
    if (!isvalid_combination()) return;
    if (!r.set_alignments.empty() && aligns_absent_parts()) return;
    if (!skip_the_storing && r.validcombs > 32767)
      myerr("Too many combinations in complex %i (can't do more than 32767!)", r.now_handling_nuc);
    if (r.permanent_storage && r.store_info_as_you_go) {
      int* row = xnuc[r.now_handling_nuc].combs[r.validcombs];
      for (int p = 0; p < r.inthisnuc; ++p) {
        const int v = link_data.membstates[r.thisnuclis[p]];
        row[p] = v < 0 ? v : v == 0 ? -1 : (v & 3) == 3 ? v / 4 + new_state_mark : state_index_of(v);
      }
    }
    ++r.validcombs;
    return;
  }
  if (r.curslev > 0 && !isvalid_combination()) return;
  const int m = r.thisnuclis[r.curslev];
  if (higher_level_member(r.curslev)) {
    // Its value came with the alignment of its set.
    ++r.curslev;
    curse_nucleus();
    --r.curslev;
    return;
  }
  if (const RecodingState::SetAlignments* a = set_starting_at(r.curslev)) {
    for (size_t o = 0; o < a->options.size(); ++o) {
      enter_alignment(*a, o);
      try_values(m);
    }
    // Back to nothing aligned (the first alignment).
    enter_alignment(*a, 0);
    for (const int p : a->higher) isinnuc[r.thisnuclis[p]] &= ~assigned_mark;
    return;
  }
  try_values(m);
}

int giveme_user_costs(int n) {
  const NucleusRecord& x = xnuc[n];
  int any = 0;
  for (int k = 0; k < x.members; ++k) {
    const int c = x.chars[k];
    for (int d = 0; d < link_data.numuscosdefs[c]; ++d) {
      UserCostDef& def = link_data.nucusercosts[c][d];
      def.applies = 0;
      if (def.member_count < 2 || def.member_count > x.members) continue;
      bool inside = true;
      for (int j = 0; j < def.member_count && inside; ++j) {
        const int y = def.members[j].character;
        inside = y >= 0 && y < linked_characters() && (isinnuc[y] & ~assigned_mark) == n;
      }
      if (inside) def.applies = 1, any = 1;
    }
  }
  return any;
}

int can_replace_unobs_applic(int n, int t, int c) {
  if (!has_inapp_rule(c)) return 1;
  const NucleusRecord& x = xnuc[n];
  if (!x.combs) return 0;
  for (int s = 0; s < x.combinations; ++s) {
    bool agrees = true;
    for (int k = 0; k < x.members && agrees; ++k) {
      const uint32_t cell = matrix_cell(t, x.chars[k]);
      const int e = x.combs[s][k];
      agrees = e < 0 ? (cell & INAPPSET) == INAPPSET : e >= new_state_mark || ((cell >> e) & 1u);
    }
    if (agrees) return 1;
  }
  return 0;
}

const LinkRecord* dynapenals(int n, int a, int b, int& sign) {
  sign = 0;
  const NucleusRecord& x = xnuc[n];
  int kinds = 0;
  for (int k = 0; k < x.members && kinds < 15; ++k) {
    const LinkSlot& s = LinkList[x.chars[k]];
    for (int i = 0; i < s.count && kinds < 15; ++i) kinds |= static_cast<int>(s.records[i].kind);
  }
  if (!kinds) return nullptr;
  // Parts of higher levels of sets keep their homolog references.
  auto mask = [](int e) {
    return e <= -2 ? e : e < 0 ? 0 : e >= new_state_mark ? ((e - new_state_mark) * 4 + 3) : 1 << e;
  };
  for (int k = 0; k < x.members; ++k) {
    link_data.membstates[x.chars[k]] = mask(x.combs[b][k]);
    if (kinds > 1) link_data.anmembstates[x.chars[k]] = mask(x.combs[a][k]);
  }
  for (int k = 0; k < x.members; ++k) {
    const int ea = x.combs[a][k], eb = x.combs[b][k];
    if (ea == eb) continue;
    const bool homologs = allow_ambaln && (ea <= -2 || eb <= -2);
    if (!homologs && (ea < 0 || eb < 0 || ea >= 32 || eb >= 32)) continue;
    const LinkSlot& s = LinkList[x.chars[k]];
    for (int i = 0; i < s.count; ++i) {
      const LinkRecord& r = s.records[i];
      if (!r.kind || (r.kind & 8)) continue;
      if (homologs) {
        // A cost link in the homolog form: by the base characters stood for.
        if (!homolog_link_matches(r, ea, eb)) continue;
      } else if (!((r.from >> ea) & 1u) || !((r.to >> eb) & 1u)) {
        continue;
      }
      if (!follows_the_rule(r)) continue;
      sign = r.penalty > 0 ? 1 : r.penalty < 0 ? -1 : 0;
      return &r;
    }
  }
  return nullptr;
}

void trianineq(int n) {
  NucleusRecord& x = xnuc[n];
  recoding.must_chk_triang = 0;
  x.asymmetry = 0;
  const int states = x.combinations;
  int** c = x.costs;
  for (int i = 0; i < states; ++i) {
    if (states > 150) dildit(i, states, "Checking triangle inequality");
    for (int j = 0; j < states; ++j) {
      if (i == j) continue;
      if (c[j][i] != c[i][j]) x.asymmetry |= 1;
      for (int k = 0; k < states; ++k) {
        if (k == i || k == j) continue;
        if (static_cast<long long>(c[i][j]) + c[j][k] >= c[i][k]) continue;
        int m = 0, u = 0, w = 0;
        LinkRecord* ik = const_cast<LinkRecord*>(dynapenals(n, i, k, m));
        LinkRecord* ij = const_cast<LinkRecord*>(dynapenals(n, i, j, u));
        LinkRecord* jk = const_cast<LinkRecord*>(dynapenals(n, j, k, w));
        if (m <= 0 && u >= 0 && w >= 0)
          errmsg(fmt("\nFor complex %i transformation cost from recoded states %i to %i\nviolates the triangle "
                     "inequality with %i ",
                     n, i, k, j) +
                 (recoding.nuc_has_ambaln
                      ? "as third (middle) state\nThis is probably the result of defining very different costs for "
                        "gain/loss\nand transformations between parts in groups of characters of ambiguous "
                        "homology\nYou need to fix these costs (e.g. make them more even) to continue...\n"
                      : "as third (middle) state\nThis is probably the result of user-defined costs\nYou need to fix "
                        "these costs to continue...\n"));
        if (!link_data.warnd_trianineq) {
          link_data.warnd_trianineq = 1;
          warnem(
              fmt("For complex %i dynamic links result in penalty for cost\nof transformation from recoded "
                  "states %i to %i leading to a\nviolation of triangle inequality with %i as third (middle) "
                  "state\nTo continue, XOL will fix these penalties to avoid this",
                  n, i, k, j));
        }
        recoding.must_chk_triang = 1;
        int t = c[i][k] - (c[i][j] + c[j][k]);
        const int v = m > 0 ? t / 2 : t;
        if (u < 0 && w < 0) {
          const int q = m > 0 ? t / 3 : t / 2;
          if (ij) ij->penalty += q;
          if (jk) jk->penalty += q;
          t -= 2 * q;
        } else if (u < 0) {
          if (ij) ij->penalty += v;
          t -= v;
        } else if (w < 0) {
          if (jk) jk->penalty += v;
          t -= v;
        }
        if (m > 0 && ik) ik->penalty -= t;
        erdil();
        return;
      }
    }
  }
  if (states > 150) erdil();
}

int unobserved_new_state(int t, int c) {
  const RecodingState& r = recoding;
  if (r.unobsapps.empty() || t < 0 || t >= nt || c < 0 || c >= nc) return 0;
  return r.unobsapps[static_cast<size_t>(t) * static_cast<size_t>(nc) + static_cast<size_t>(c)];
}

void count_unobserved_applics() {
  RecodingState& r = recoding;
  const int bits = 8 * celldim;
  for (int k = 0; k < inappnucs; ++k) {
    const NucleusRecord& x = xnuc[k];
    for (int j = 0; j < x.members; ++j) {
      const int c = x.chars[j];
      if (!(add_state_to_unobsapp[c] & 1) || !has_inapp_rule(c)) continue;
      int n = states_of(c);
      const uint32_t observed = static_cast<uint32_t>(charcodes[c].states);
      const uint32_t lowest = observed ? 1u << __builtin_ctz(observed) : 1u;
      for (int t = 0; t < nt && n < bits; ++t) {
        const uint32_t cell = matrix_cell(t, c);
        if ((cell & INAPPSET) != INAPPSET) continue;
        set_matrix_cell(t, c, lowest);
        if (can_replace_unobs_applic(k, t, c)) {
          r.unobsapps[static_cast<size_t>(t) * static_cast<size_t>(nc) + static_cast<size_t>(c)] =
              static_cast<uint16_t>(n);
          r.sumunobsapps[static_cast<size_t>(c)] = static_cast<uint16_t>(n);
          ++n;
        }
        set_matrix_cell(t, c, MISSING);
      }
    }
  }
}

bool counts_for_terminal_combinations(int t) { return !recoding.packing_for_search || taxact[t]; }

uint32_t unique_states_of(int c) {
  const CharCode& cc = charcodes[c];
  if (cc.additive || cc.sankoff || !is_discrete(c)) return 0;
  uint32_t once = 0, more = 0;
  for (int t = 0; t < nt; ++t) {
    if (!counts_for_terminal_combinations(t)) continue;
    const uint32_t cell = matrix_cell(t, c);
    if ((cell & INAPPSET) == INAPPSET || cell == MISSING) continue;
    more |= once & cell;
    once |= cell;
  }
  return once & ~more & static_cast<uint32_t>(INAPPSET);
}

namespace {

// The states of member c in taxon t's entry, when they are all unique (0
// otherwise, or when the entry is inapplicable or missing).
uint32_t unique_entry(int t, int c, uint32_t unique) {
  const uint32_t cell = matrix_cell(t, c);
  if ((cell & INAPPSET) == INAPPSET || cell == MISSING) return 0;
  const uint32_t states = cell & static_cast<uint32_t>(INAPPSET);
  return states && (states & ~unique) == 0 ? states : 0;
}

// Taxon t has, for some member, an entry made only of unique states.
bool only_unique_states(int t) {
  const RecodingState& r = recoding;
  for (int p = 0; p < r.inthisnuc; ++p) {
    const int c = r.thisnuclis[p];
    if (unique_entry(t, c, unique_states_of(c))) return true;
  }
  return false;
}

using ValueSet = RecodingState::ValueSet;

// The values member c shows in taxon t: its new state there, else the
// states of the entry; an inapplicable or missing entry goes with every
// value (as in the combinations of a single terminal), so that an
// unobserved applicable can still be found to take a state.
ValueSet entry_values(int t, int c) {
  ValueSet v;
  if (const int n = recoding.handle_unobs_applics ? unobserved_new_state(t, c) : 0) {
    v.states = 1u << n;
    return v;
  }
  const uint32_t cell = matrix_cell(t, c);
  if ((cell & INAPPSET) == INAPPSET) {
    v.states = states_of(c) >= 32 ? ~0u : (1u << states_of(c)) - 1;
    v.inapplicable = true;
  } else {
    v.states = cell & static_cast<uint32_t>(INAPPSET);
  }
  return v;
}

// The state a member value stands for: 0 to 31, -1 for inapplicable.
int value_state(int v) {
  if (v == 0) return -1;
  if ((v & 3) == 3) return v / 4;
  return __builtin_ctz(static_cast<uint32_t>(v));
}

bool holds_value(const ValueSet& set, int v) {
  const int s = value_state(v);
  return s < 0 ? set.inapplicable : ((set.states >> s) & 1u) != 0;
}

// The members at positions 0 to upto - 1 that take a unique or new state
// take it as the taxon that shows it does, beside the values of the other
// members assigned so far; some (when asked) take one.
bool unique_values_fit(const std::vector<int>& listed, int upto, bool need_one) {
  const RecodingState& r = recoding;
  bool some = false;
  for (int p = 0; p < upto; ++p) {
    const int s = value_state(link_data.membstates[r.thisnuclis[p]]);
    if (s < 0) continue;
    const int t = r.state2tax[static_cast<size_t>(p)][static_cast<size_t>(s)];
    const bool special = ((r.uninfsets[static_cast<size_t>(p)] >> s) & 1u) || s >= states_of(r.thisnuclis[p]);
    if (!special) continue;
    if (t < 0) return false;
    some = true;
    const size_t i = static_cast<size_t>(std::find(listed.begin(), listed.end(), t) - listed.begin());
    const std::vector<ValueSet>& with = r.setstodo[static_cast<size_t>(p)][i];
    for (int m = 0; m < upto; ++m)
      if (m != p && !holds_value(with[static_cast<size_t>(m)], link_data.membstates[r.thisnuclis[m]])) return false;
  }
  return some || !need_one;
}

// Member p and the ones after it take each value to try; a complete
// combination with some unique or new state that fits the taxa showing them
// is tested and stored.
void combine_unique_states(const std::vector<int>& listed, int p) {
  RecodingState& r = recoding;
  if (p == r.inthisnuc) {
    if (unique_values_fit(listed, p, true)) curse_nucleus();
    return;
  }
  const int m = r.thisnuclis[p];
  std::vector<int> values;
  if (has_inapp_rule(m)) values.push_back(0);
  for (uint32_t s = r.globsets[static_cast<size_t>(p)]; s; s &= s - 1) {
    const int k = __builtin_ctz(s);
    // States past the member's own are the new states of unobserved
    // applicables, which only their sweep has.
    if (k < states_of(m))
      values.push_back(1 << k);
    else if (r.handle_unobs_applics)
      values.push_back(k * 4 + 3);
  }
  ++r.curslev;
  isinnuc[m] |= assigned_mark;
  for (const int v : values) {
    link_data.membstates[m] = v;
    if (!unique_values_fit(listed, p + 1, false)) continue;
    if (p + 1 < r.inthisnuc && !isvalid_combination()) continue;
    combine_unique_states(listed, p + 1);
  }
  isinnuc[m] &= ~assigned_mark;
  --r.curslev;
}

}  // namespace

void dotaxcombs2(const std::vector<int>& listed) {
  RecodingState& r = recoding;
  const size_t members = static_cast<size_t>(r.inthisnuc), taxa = listed.size();
  r.uninfsets.assign(members, 0);
  r.bikys.assign(members, std::vector<char>(taxa, 0));
  r.state2tax.assign(members, std::vector<int>(32, -1));
  r.setstodo.assign(members, std::vector<std::vector<ValueSet>>(taxa));
  r.globsets.assign(members, 0);
  for (size_t p = 0; p < members; ++p) {
    const int c = r.thisnuclis[p];
    r.uninfsets[p] = keep_uninfos_up ? unique_states_of(c) : 0;
    for (size_t i = 0; i < taxa; ++i) {
      const int t = listed[i];
      uint32_t shown = 0;
      if (const int n = r.handle_unobs_applics ? unobserved_new_state(t, c) : 0)
        shown = 1u << n;
      else
        shown = unique_entry(t, c, r.uninfsets[p]);
      if (!shown) continue;
      r.bikys[p][i] = 1;
      for (uint32_t s = shown; s; s &= s - 1) r.state2tax[p][static_cast<size_t>(__builtin_ctz(s))] = t;
    }
  }
  // What may go with each flagged member: the other members' values in the
  // same taxon or, for a member flagged in more than two taxa, in any of
  // them.
  for (size_t p = 0; p < members; ++p) {
    const long flagged = std::count(r.bikys[p].begin(), r.bikys[p].end(), 1);
    for (size_t i = 0; i < taxa; ++i) {
      if (!r.bikys[p][i]) continue;
      std::vector<ValueSet>& with = r.setstodo[p][i];
      with.assign(members, ValueSet{});
      for (size_t m = 0; m < members; ++m) {
        if (m == p) continue;
        for (size_t o = 0; o < taxa; ++o) {
          if (o != i && !(flagged > 2 && r.bikys[p][o])) continue;
          const ValueSet v = entry_values(listed[o], r.thisnuclis[m]);
          with[m].states |= v.states;
          with[m].inapplicable = with[m].inapplicable || v.inapplicable;
        }
        r.globsets[m] |= with[m].states;
      }
    }
  }
  for (size_t p = 0; p < members; ++p) {
    const int c = r.thisnuclis[p];
    r.globsets[p] |= r.uninfsets[p];
    const int top = r.handle_unobs_applics && !r.sumunobsapps.empty() ? r.sumunobsapps[static_cast<size_t>(c)] : 0;
    for (int n = states_of(c); n <= top && n < 32; ++n) r.globsets[p] |= 1u << n;
  }
  r.curslev = 0;
  combine_unique_states(listed, 0);
}

void add_unique_states() {
  RecodingState& r = recoding;
  if (!r.handle_unobs_applics && !keep_uninfos_up) return;
  std::vector<int> listed;
  for (int t = 0; t < nt; ++t) {
    if (!counts_for_terminal_combinations(t)) continue;
    bool wanted = keep_uninfos_up && only_unique_states(t);
    for (int p = 0; p < r.inthisnuc && !wanted && r.handle_unobs_applics; ++p)
      wanted = unobserved_new_state(t, r.thisnuclis[p]) != 0;
    if (wanted) listed.push_back(t);
  }
  if (listed.empty()) return;
  allpassestozero(r.thisnuclis, r.inthisnuc);
  // The sweep that only finds the unobserved applicables gives each taxon
  // its own combinations, so that the new states found do not hang on how
  // unique states are combined.
  const bool finding_unobserved = auto_correct_unobs_applics && !r.handle_unobs_applics;
  if (keep_uninfos_up == 2 && !finding_unobserved) {
    dotaxcombs2(listed);
    return;
  }
  for (int t : listed) {
    const Keep<int> taxon(r.curtaxcomb, t);
    r.curslev = 0;
    curse_nucleus();
  }
}
