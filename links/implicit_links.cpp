// Implicit links of compact recoding: members of a complex whose states
// never vary independently in the data get temporary rules that say so, so
// that the recoding enumerates fewer combinations. The rules go behind the
// user's and are dropped when the recoding gives the link counts back.
#include <bit>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"

namespace {

// Compares members of the complex held in recoding two at a time across the taxa and, where the
// matrix lacks some combination of their states, appends records to the slots of LinkList.
// create_fake_links drives this in two passes, first over pairs of two-state characters, then over
// a two-state character with one of more states. is_cand_for_fake filters the partners and
// fakealink writes the records. The filter tells the user's records from appended ones by
// saved_count, so that count has to be right before anything is added. have_equal_chars stands
// apart: it only scans condition texts for comparisons.
size_t z(int i) { return static_cast<size_t>(i); }

uint32_t state_set(int c) { return static_cast<uint32_t>(charcodes[c].states); }
int state_count(int c) { return std::popcount(state_set(c)); }
bool two_state(int c) { return state_count(c) == 2; }

// Rules are not derived for such characters, so create_fake_links skips them; a character without
// a cost table counts as symmetric.
bool asymmetric_step_matrix(int c) {
  const CharCode& cc = charcodes[c];
  if (!cc.sankoff || !cc.costs) return false;
  for (int a = 0; a < cc.numstates; ++a)
    for (int b = 0; b < a; ++b)
      if (cc.costs[a][b] != cc.costs[b][a]) return true;
  return false;
}

// The user's rules of c (the records the user defined, before any implicit ones).
int user_records(int c) { return LinkList[c].saved_count; }

// A mask that allows every state of c.
bool allows_all(uint32_t mask, int c) { return (mask & all_states_of(c)) == all_states_of(c); }

// Needs all the bits of INAPPSET, so a cell that shares only some of them still counts as data.
bool no_data(uint32_t v) {
  const uint32_t inapp = static_cast<uint32_t>(INAPPSET);
  return (v & inapp) == inapp;
}

// Appends to the slot of row the rule "a in the lowest state of mask b => row in value".
void fakealink(int a, uint32_t b, int row, uint32_t value) {
  LinkSlot& s = link_data.LinkList[row];
  // A full slot drops the rule silently, which is why add_rule compares the counts before and
  // after.
  if (s.count >= xlinks_allowed) return;
  LinkRecord& r = s.records[s.count++];
  r.kind = 0;
  r.homolog_mode = 0;
  r.no_start = 0;
  r.from = r.to = 0;
  r.penalty = 0;
  r.member_count = 0;
  r.term_count = 1;
  r.change_terms = 0;
  r.term_chars[0] = a;
  // Keeps just the lowest bit: b = 0b0110 gives 0b0010. A zero b stays zero, which in a term
  // stands for inapplicable.
  r.term_sets[0] = b ? 1u << std::countr_zero(b) : 0;
  r.allowed = value;
  // Condition texts name terms by index, so "0" makes the single term above decide alone.
  std::strcpy(r.condition, "0");
  r.member_condition[0] = 0;
}

// Adds "x = s => y = t" on y's slot; says whether the slot took it.
bool add_rule(int x, uint32_t s, int y, uint32_t t) {
  const int before = LinkList[y].count;
  fakealink(x, s, y, t);
  return LinkList[y].count > before;
}

// Collects which of the four lo/hi combinations the taxa show, then turns the absent ones into
// rules. With all four present there is nothing to say, so the scan stops early.
void pair_of_two_states(int a, int b) {
  // The lower state is lo and the other hi: states 0b1010 give lo 0b0010 and hi 0b1000. This
  // relies on callers passing characters with exactly two states.
  const uint32_t alo = 1u << std::countr_zero(state_set(a)), ahi = state_set(a) & ~alo;
  const uint32_t blo = 1u << std::countr_zero(state_set(b)), bhi = state_set(b) & ~blo;
  bool seen[2][2] = {};
  int found = 0;
  auto record = [&](int x, int y) {
    if (!seen[x][y]) ++found;
    seen[x][y] = true;
  };
  for (int t = 0; t < nt && found < 4; ++t) {
    const uint32_t ca = matrix_cell(t, a) & (alo | ahi), cb = matrix_cell(t, b) & (blo | bhi);
    // 0 lo, 1 hi, 2 either.
    const int va = ca == (alo | ahi) ? 2 : ca == alo ? 0 : 1;
    int vb = 0;
    if (cb == (blo | bhi))
      vb = 2;
    else if (cb == blo)
      vb = 0;
    else if (cb == bhi)
      vb = 1;
    else
      vb = (ca == alo || ca == (alo | ahi)) ? 1 : 0;
    // A taxon open in both characters fits any combination, so it is not taken as evidence for
    // one.
    if (va == 2 && vb == 2) continue;
    // A taxon open in one character counts for both of its states: a either and b hi records (0,1)
    // and (1,1). This errs towards fewer rules.
    if (va == 2) {
      record(0, vb);
      record(1, vb);
    } else if (vb == 2) {
      record(va, 0);
      record(va, 1);
    } else {
      record(va, vb);
    }
  }
  if (found >= 4) return;
  if (found <= 2) {
    // Two combinations on a diagonal mean that each state of a fixes one of b, so both rules go on
    // b's slot. Two that share a state, or a single one, give no rule.
    if (seen[0][0] && seen[1][1]) {
      if (add_rule(a, alo, b, blo)) add_rule(a, ahi, b, bhi);
    } else if (seen[0][1] && seen[1][0]) {
      if (add_rule(a, alo, b, bhi)) add_rule(a, ahi, b, blo);
    }
    return;
  }
  // Three combinations leave one absent, stated from both sides. If lo/hi never occurs, a in lo
  // forces b to lo, and b in hi forces a to hi.
  if (!seen[0][1]) {
    add_rule(a, alo, b, blo);
    add_rule(b, bhi, a, ahi);
  } else if (!seen[1][0]) {
    add_rule(a, ahi, b, bhi);
    add_rule(b, blo, a, alo);
  } else if (!seen[1][1]) {
    add_rule(a, ahi, b, blo);
    add_rule(b, bhi, a, alo);
  } else {
    add_rule(a, alo, b, bhi);
    add_rule(b, blo, a, ahi);
  }
}

// Two-state member t fixes the state of many-state member m where no taxon contradicts it.
void two_with_many(int t, int m) {
  const uint32_t ts = state_set(t), ms = state_set(m);
  for (int s = 0; s < 32; ++s) {
    if (!((ts >> s) & 1u)) continue;
    for (int u = 0; u < 32; ++u) {
      if (!((ms >> u) & 1u)) continue;
      bool contradicted = false;
      for (int x = 0; x < nt && !contradicted; ++x) {
        const uint32_t ct = matrix_cell(x, t), cm = matrix_cell(x, m);
        if (no_data(ct) && no_data(cm)) continue;
        if (ct == (1u << s) && no_data(cm)) contradicted = true;
        // A taxon that could have s must show exactly u. With u = 0b010, a cell of 0b110 already
        // contradicts the rule, because it leaves another state open.
        if ((((ct >> s) & 1u) || no_data(ct)) && cm != (1u << u)) contradicted = true;
      }
      if (!contradicted) fakealink(t, 1u << s, m, 1u << u);
    }
  }
}

// The low bit matters only while auto_correct_unobs_applics is on; otherwise any two characters
// agree.
bool same_unobserved_rule(int a, int b) {
  if (!auto_correct_unobs_applics) return true;
  return (add_state_to_unobsapp[a] & 1) == (add_state_to_unobsapp[b] & 1);
}

}  // namespace

// Says whether a may take part in implicit rules, alone when b is negative, or together with b.
// The user's rules must neither restrict a's states nor use a to restrict another member or make
// it inapplicable.
int is_cand_for_fake(int a, int b) {
  if (ambaln_is_on() && (ambaln_of(a) || (b >= 0 && ambaln_of(b)))) return 0;
  const LinkSlot& sa = LinkList[a];
  for (int i = 0; i < user_records(a); ++i)
    if (sa.records[i].kind) return 0;
  for (int k = 0; k < recoding.inthisnuc; ++k) {
    const int e = recoding.thisnuclis[k];
    const LinkSlot& se = LinkList[e];
    for (int i = 0; i < user_records(e); ++i) {
      const LinkRecord& r = se.records[i];
      if (e == a) {
        if (!r.member_count && r.allowed && !allows_all(r.allowed, a)) return 0;
        continue;
      }
      bool names_a = false;
      for (int t = 0; t < r.term_count; ++t) names_a = names_a || r.term_chars[t] == a;
      if (names_a && (!r.allowed || !allows_all(r.allowed, e))) return 0;
    }
  }
  if (b < 0) return 1;
  const LinkSlot& sb = LinkList[b];
  // Records with allowed = 0 make a character inapplicable. Where both characters have them, the
  // condition texts and term characters must agree, since a rule between the two presumes that
  // they become inapplicable together.
  for (int i = 0; i < sa.count; ++i) {
    const LinkRecord& ra = sa.records[i];
    if (ra.allowed) continue;
    if (ra.no_start) return 0;
    for (int j = 0; j < sb.count; ++j) {
      const LinkRecord& rb = sb.records[j];
      if (rb.allowed) continue;
      if (rb.no_start || rb.term_count != ra.term_count || std::strcmp(rb.condition, ra.condition)) return 0;
      for (int t = 0; t < ra.term_count; ++t)
        if (ra.term_chars[t] != rb.term_chars[t]) return 0;
    }
  }
  return 1;
}

void create_fake_links() {
  const int n = recoding.inthisnuc;
  const int* members = recoding.thisnuclis;
  for (int k = 0; k < n; ++k) {
    const LinkSlot& s = LinkList[members[k]];
    // A member whose records are all of nonzero kind ends the whole attempt, before any slot has
    // been touched.
    if (!s.count) continue;
    bool rule = false;
    for (int i = 0; i < s.count; ++i) rule = rule || s.records[i].kind == 0;
    if (!rule) return;
  }
  std::vector<char> user_cost(z(n), 0);
  for (int k = 0; k < n; ++k) user_cost[z(k)] = link_data.numuscosdefs && link_data.numuscosdefs[members[k]] > 0;
  // 1 is a two-state character that passed the filter, -1 one that failed it, and 0 one that was
  // not tested here, such as the last member.
  std::vector<signed char> mark(z(n), 0);
  for (int i = 0; i + 1 < n; ++i) {
    const int a = members[i];
    if (asymmetric_step_matrix(a) || user_cost[z(i)] || !two_state(a)) continue;
    if (!is_cand_for_fake(a, -1)) {
      mark[z(i)] = -1;
      continue;
    }
    mark[z(i)] = 1;
    for (int j = i + 1; j < n; ++j) {
      const int b = members[j];
      if (!same_unobserved_rule(a, b) || asymmetric_step_matrix(b) || user_cost[z(j)] || !two_state(b) ||
          !is_cand_for_fake(b, a))
        continue;
      pair_of_two_states(a, b);
    }
  }
  for (int i = 0; i < n; ++i) {
    const int a = members[i];
    if (mark[z(i)] < 0 || asymmetric_step_matrix(a) || state_count(a) < 2) continue;
    for (int j = i + 1; j < n; ++j) {
      const int b = members[j];
      if (mark[z(j)] < 0 || !same_unobserved_rule(a, b) || asymmetric_step_matrix(b) || state_count(b) < 2) continue;
      // Pairs of two-state characters were handled in the first pass, and pairs with more states
      // on both sides get no rules.
      if (two_state(a) == two_state(b) || !is_cand_for_fake(b, a)) continue;
      if (two_state(a))
        two_with_many(a, b);
      else
        two_with_many(b, a);
    }
  }
}

int have_equal_chars(int n) {
  for (int c = 0; c < linked_characters(); ++c) {
    // A negative n scans the whole matrix. assigned_mark is a flag kept in the same integer as the
    // complex number, so it is stripped before comparing.
    if (n >= 0 && (isinnuc[c] < 0 || (isinnuc[c] & ~assigned_mark) != n)) continue;
    const LinkSlot& s = LinkList[c];
    for (int i = 0; i < s.count; ++i)
      if (std::strpbrk(s.records[i].condition, "!=@") || std::strpbrk(s.records[i].member_condition, "!=@")) return 1;
  }
  return 0;
}
