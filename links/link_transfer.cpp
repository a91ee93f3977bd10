// The dependences of a data set copied out for the tasks of a parallel job,
// and put back in a task from what its master sent.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"

namespace {

constexpr int max_parts = 32;

// Calls f with the place in s.uscosts of each part-to-part cost of set s, in
// the order in which they travel: from each part of each level to each part
// of each level.
template <class F>
void for_each_uscost(const AmbalnSet& s, F&& f) {
  // Both directions walk this same order, so the costs travel as a bare list with no indexes: the
  // n-th value sent belongs to the n-th place visited. With groups 2 and 1 there are 3 parts,
  // hence 9 calls; (u,j,k,l) runs 0,0,0,0 then 0,0,0,1 then 0,0,1,0 then 0,1,0,0. Changing the
  // nesting on one side alone would scramble the costs.
  for (int u = 0; u < s.levels; ++u)
    for (int j = 0; j < s.groups[static_cast<size_t>(u)]; ++j)
      for (int k = 0; k < s.levels; ++k)
        for (int l = 0; l < s.groups[static_cast<size_t>(k)]; ++l) f(static_cast<size_t>(s.uscost_index(u, j, k, l)));
}

// Flattens a set to what its levels and groups use; the character lists go whole, while names,
// costs and masks are cut to the parts in use.
AmbalnTransfer copy_set(const AmbalnSet& s) {
  AmbalnTransfer t;
  t.kind = s.kind;
  t.allinapp = s.allinapp;
  t.levels = s.levels;
  t.chars_per_group = s.chars_per_group;
  t.name = s.name;
  const int base = s.groups[0];
  for (int v = 0; v < s.levels; ++v) {
    const size_t lv = static_cast<size_t>(v);
    const int g = s.groups[lv];
    t.groups.push_back(g);
    t.chars.push_back(s.chars[lv]);
    t.part_names.emplace_back(s.part_names[lv].begin(), s.part_names[lv].begin() + g);
    std::vector<std::vector<int>> costs;
    for (int p = 0; p < g; ++p) {
      const std::vector<int>& row = s.costs[lv][static_cast<size_t>(p)];
      // A base part has a single cost, a part of a higher level one for each base part. With
      // groups 3 and 2, level 0 sends three rows of 1 cost and level 1 two rows of 3.
      costs.emplace_back(row.begin(), row.begin() + (v ? base : 1));
    }
    t.costs.push_back(costs);
    t.masks.emplace_back(s.masks[lv].begin(), s.masks[lv].begin() + g);
  }
  // A set defined before part-to-part costs were enabled has none given.
  if (allow_ustranscosts)
    for_each_uscost(s, [&](size_t at) { t.uscosts.push_back(s.uscosts.empty() ? -1 : s.uscosts[at]); });
  return t;
}

// The inverse of copy_set. It writes into rows the record already has, so these must be at least
// as long as the ones sent; blanking first leaves places beyond the sent parts without values of
// an earlier set.
void fill_set(AmbalnSet& s, const AmbalnTransfer& t) {
  blank_ambaln_record(s);
  s.kind = static_cast<uint8_t>(t.kind);
  s.allinapp = static_cast<uint8_t>(t.allinapp);
  s.levels = t.levels;
  s.chars_per_group = t.chars_per_group;
  s.name = t.name;
  for (int v = 0; v < t.levels; ++v) {
    const size_t lv = static_cast<size_t>(v);
    // Must be set before the part-to-part costs are placed, because for_each_uscost takes its
    // bounds from s and not from t.
    s.groups[lv] = t.groups[lv];
    s.chars[lv] = t.chars[lv];
    for (int p = 0; p < t.groups[lv]; ++p) {
      const size_t part = static_cast<size_t>(p);
      s.part_names[lv][part] = t.part_names[lv][part];
      std::copy(t.costs[lv][part].begin(), t.costs[lv][part].end(), s.costs[lv][part].begin());
      s.masks[lv][part] = t.masks[lv][part];
    }
  }
  // The sent list is empty when the sender had these costs disabled; the blanked values then stay.
  if (!s.uscosts.empty() && !t.uscosts.empty()) {
    size_t i = 0;
    for_each_uscost(s, [&](size_t at) { s.uscosts[at] = t.uscosts[i++]; });
  }
  // The sender's mark is not sent: whatever nonzero value it had, the set arrives as 1, the value
  // save_ambaln_sets looks for.
  s.in_use = 1;
}

// The single items of a rule, from a record to its travelling form or back.
template <class To, class From>
void copy_rule_items(To& to, const From& from) {
  // A field listed here travels in both directions, so it has to exist in both types.
  to.kind = from.kind;
  to.homolog_mode = from.homolog_mode;
  to.no_start = from.no_start;
  to.from = from.from;
  to.to = from.to;
  to.term_count = from.term_count;
  to.penalty = from.penalty;
  to.allowed = from.allowed;
  to.change_terms = from.change_terms;
  to.member_count = from.member_count;
}

RuleTransfer copy_rule(const LinkRecord& r, int x) {
  RuleTransfer t;
  copy_rule_items(t, r);
  // The lists go at their full length of x entries, whatever term_count and member_count say.
  t.term_chars.assign(r.term_chars, r.term_chars + x);
  t.member_chars.assign(r.member_chars, r.member_chars + x);
  t.condition.assign(r.condition, r.condition + condition_size());
  t.member_condition.assign(r.member_condition, r.member_condition + condition_size());
  t.term_sets.assign(r.term_sets, r.term_sets + x);
  t.term_from_sets.assign(r.term_from_sets, r.term_from_sets + x);
  t.member_sets.assign(r.member_sets, r.member_sets + x);
  return t;
}

// Copies into arrays the record already owns, with no check of length: the record needs room for
// as many entries, and as long a text, as the sender's.
void fill_rule(LinkRecord& r, const RuleTransfer& t) {
  copy_rule_items(r, t);
  r.enum_mark = 0;
  std::copy(t.term_chars.begin(), t.term_chars.end(), r.term_chars);
  std::copy(t.member_chars.begin(), t.member_chars.end(), r.member_chars);
  std::memcpy(r.condition, t.condition.data(), t.condition.size());
  std::memcpy(r.member_condition, t.member_condition.data(), t.member_condition.size());
  // Ends both texts in their last byte whatever was sent; neither may arrive empty, or the index
  // would wrap round.
  r.condition[t.condition.size() - 1] = r.member_condition[t.member_condition.size() - 1] = '\0';
  std::copy(t.term_sets.begin(), t.term_sets.end(), r.term_sets);
  std::copy(t.term_from_sets.begin(), t.term_from_sets.end(), r.term_from_sets);
  std::copy(t.member_sets.begin(), t.member_sets.end(), r.member_sets);
}

}  // namespace

LinkTransfer link_transfer() {
  LinkTransfer t;
  const LinkSettings& ls = link_settings;
  t.xlinks_allowed = ls.xlinks_allowed;
  t.disable_existing_links = ls.disable_existing_links;
  t.auto_correct_unobs_applics = ls.auto_correct_unobs_applics;
  t.keep_uninfos_up = ls.keep_uninfos_up;
  t.compact_recoding = ls.compact_recoding;
  t.allow_ambaln = ls.allow_ambaln;
  t.allow_ustranscosts = allow_ustranscosts;
  t.ambaln_max_levels = ambaln_max_levels;
  t.penalty_handling = ls.penalty_handling;
  // With links off only the settings above travel, and the lists stay empty.
  if (!t.xlinks_allowed) return t;
  const int x = t.xlinks_allowed;
  t.set_of.assign(static_cast<size_t>(nc), -1);
  if (t.allow_ambaln && ambalnbase) {
    // Sets keep their table index, unused entries included, so the numbers in set_of mean the same
    // in the task.
    t.sets.resize(static_cast<size_t>(ambalnbassiz));
    t.sets_used.assign(static_cast<size_t>(ambalnbassiz), 0);
    for (int i = 0; i < ambalnbassiz; ++i) {
      const AmbalnSet& s = ambalnbase[i];
      if (!s.in_use) continue;
      if (s.realised)
        errmsg("P-XOL: the alignment realised for set", s.name,
               "of ambiguous homology cannot be sent to tasks (undo it with hambaln first)");
      t.sets[static_cast<size_t>(i)] = copy_set(s);
      t.sets_used[static_cast<size_t>(i)] = 1;
      // Membership is derived from the character lists of the sets; a character listed in two sets
      // ends with the higher index, and one in none keeps -1.
      for (int v = 0; v < s.levels; ++v)
        for (int c : s.chars[static_cast<size_t>(v)])
          if (c >= 0 && c < nc) t.set_of[static_cast<size_t>(c)] = i;
    }
  }
  t.user_costs.resize(static_cast<size_t>(nc));
  t.counts.assign(static_cast<size_t>(nc), 0);
  t.saved_counts.assign(static_cast<size_t>(nc), 0);
  t.rules.resize(static_cast<size_t>(nc));
  for (int c = 0; c < linked_characters(); ++c) {
    const size_t cs = static_cast<size_t>(c);
    if (link_data.numuscosdefs && link_data.nucusercosts && link_data.nucusercosts[c])
      for (int d = 0; d < link_data.numuscosdefs[c]; ++d) {
        const UserCostDef& u = link_data.nucusercosts[c][d];
        UserCostTransfer ut;
        ut.cost = u.cost;
        ut.mode = u.mode;
        ut.members.assign(u.members, u.members + u.member_count);
        t.user_costs[cs].push_back(ut);
      }
    const LinkSlot& slot = LinkList[c];
    if (!slot.records) continue;
    t.counts[cs] = slot.count;
    t.saved_counts[cs] = slot.saved_count;
    // Current and saved rules share one array, so the longer count decides: with count 2 and
    // saved_count 5, five records go.
    for (int i = 0; i < std::max<int>(slot.count, slot.saved_count); ++i)
      t.rules[cs].push_back(copy_rule(slot.records[i], x));
  }
  return t;
}

void put_link_settings(const LinkTransfer& t) {
  LinkSettings& ls = link_settings;
  ls.xlinks_allowed = t.xlinks_allowed;
  ls.disable_existing_links = t.disable_existing_links;
  // With links off the task keeps its own values for the rest.
  if (!t.xlinks_allowed) return;
  ls.auto_correct_unobs_applics = t.auto_correct_unobs_applics;
  ls.keep_uninfos_up = t.keep_uninfos_up;
  ls.compact_recoding = t.compact_recoding;
  ls.allow_ambaln = t.allow_ambaln;
  ls.penalty_handling = t.penalty_handling;
  ambaln_max_levels = t.ambaln_max_levels;
  set_allow_ustranscosts(t.allow_ustranscosts);
}

// Fills tables that must exist already and does nothing without them; nothing is allocated here.
void put_link_transfer(const LinkTransfer& t) {
  if (!t.xlinks_allowed || !LinkList) return;
  for (size_t i = 0; i < t.sets_used.size() && static_cast<int>(i) < ambalnbassiz; ++i)
    if (t.sets_used[i]) fill_set(ambalnbase[i], t.sets[i]);
  for (int c = 0; c < linked_characters(); ++c) {
    const size_t cs = static_cast<size_t>(c);
    if (cs < t.set_of.size()) place_in_ambaln_set(c, t.set_of[cs]);
    if (link_data.nucusercosts[c]) {
      const std::vector<UserCostTransfer>& costs = t.user_costs[cs];
      for (size_t d = 0; d < costs.size(); ++d) {
        UserCostDef& u = link_data.nucusercosts[c][d];
        u.cost = costs[d].cost;
        u.mode = static_cast<int8_t>(costs[d].mode);
        u.applies = 0;
        u.member_count = static_cast<int>(costs[d].members.size());
        std::copy(costs[d].members.begin(), costs[d].members.end(), u.members);
      }
      // The sent definitions replace those from index 0 on, and the count is set, not added to.
      link_data.numuscosdefs[c] = static_cast<int8_t>(costs.size());
    }
    LinkSlot& slot = link_data.LinkList[c];
    if (!slot.records) continue;
    const std::vector<RuleTransfer>& rules = t.rules[cs];
    for (size_t i = 0; i < rules.size(); ++i) fill_rule(slot.records[i], rules[i]);
    slot.count = static_cast<int8_t>(t.counts[cs]);
    slot.saved_count = static_cast<int8_t>(t.saved_counts[cs]);
  }
  // Kept last, when the sets, memberships and rules are all in place.
  if (t.allow_ambaln) fill_antiambaln();
  set_have_links();
}
