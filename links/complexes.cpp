// Grouping of linked characters into complexes: characters tied by rules or
// by user costs of combinations are optimised jointly, so each group gets a
// number, a member list and a record where the recoding keeps what it learns.
#include <algorithm>
#include <functional>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"

NucleusRecord* xnuc = nullptr;
int have_some_inapplicables = 0;
int have_asym_nuclei = 0;
int* ismembnum = nullptr;
int have_some_ambaln = 0;

namespace {

// The complexes of the last grouping: records and member lists. Kept off the
// arena, so that they stay valid after the command that grouped them; the
// tables the recoding adds live in the arena with the memory that holds them.
struct ComplexTable {
  std::vector<NucleusRecord> records;
  std::vector<std::vector<int>> members;
  std::vector<int> membnum;  // per character its position among its complex's members
};
ComplexTable table;

void clear_flags() {
  link_data.have_ambaln = 0;
  have_some_ambaln = 0;
  link_data.have_logical_rules = 0;
  link_data.have_xlinks = 0;
  have_some_inapplicables = 0;
  have_asym_nuclei = 0;
  inappnucs = 0;
  xnuc = nullptr;
}

const LinkSlot& slot(int c) { return LinkList[c]; }
bool active(int c) { return charcodes[c].active != 0; }
bool free_char(int c) { return isinnuc[c] < 0; }

// Record r of a character names character x as a term or a group member.
bool names(const LinkRecord& r, int x) {
  for (int i = 0; i < r.term_count; ++i)
    if (r.term_chars[i] == x) return true;
  for (int i = 0; i < r.member_count; ++i)
    if (r.member_chars[i] == x) return true;
  return false;
}

// Character o may start a complex on its own: one of its rules has an
// active term character (a group rule also an active member other than o).
bool has_active_partner(int o) {
  const LinkSlot& s = slot(o);
  for (int i = 0; i < s.count; ++i) {
    const LinkRecord& r = s.records[i];
    for (int t = 0; t < r.term_count; ++t)
      if (r.term_chars[t] != o && active(r.term_chars[t])) return true;
    for (int m = 0; m < r.member_count; ++m)
      if (r.member_chars[m] != o && active(r.member_chars[m])) return true;
  }
  return false;
}

// The active character whose group rule names o as a member (-1: none).
int group_owner_of(int o) {
  for (int c = 0; c < linked_characters(); ++c) {
    if (c == o || !active(c) || !free_char(c)) continue;
    const LinkSlot& s = slot(c);
    for (int i = 0; i < s.count; ++i) {
      const LinkRecord& r = s.records[i];
      for (int m = 0; m < r.member_count; ++m)
        if (r.member_chars[m] == o) return c;
    }
  }
  return -1;
}

// The depth of the chain of first terms that starts at t (see top_member_of).
void walk_chain(int t, std::vector<int>& depth) {
  std::vector<char> met(static_cast<size_t>(linked_characters()), 0);
  int count = 1;
  met[static_cast<size_t>(t)] = 1;
  while (slot(t).count > 0 && slot(t).records[0].term_count > 0) {
    const int next = slot(t).records[0].term_chars[0];
    if (next < 0 || next >= linked_characters() || met[static_cast<size_t>(next)]) break;
    met[static_cast<size_t>(next)] = 1;
    t = next;
    ++count;
  }
  depth[static_cast<size_t>(t)] = std::max(depth[static_cast<size_t>(t)], count);
}

// The member heading the longest chain of dependences: walks from the
// first term of every rule along first terms; the first member with the
// greatest depth, else the first member.
int top_member_of(const std::vector<int>& members) {
  std::vector<int> depth(static_cast<size_t>(linked_characters()), 0);
  for (int m : members) {
    const LinkSlot& s = slot(m);
    for (int i = 0; i < s.count; ++i)
      if (s.records[i].term_count > 0) walk_chain(s.records[i].term_chars[0], depth);
  }
  int best = members.front(), most = 0;
  for (int m : members)
    if (depth[static_cast<size_t>(m)] > most) most = depth[static_cast<size_t>(m)], best = m;
  return best;
}

// Grows complex n from start character o; false when o starts none.
bool grow_complex(int o, int n) {
  std::vector<int> work{o};
  // A character of a set of ambiguous homology brings the whole set.
  std::function<void(int)> join = [&](int c) {
    if (!free_char(c) || !active(c)) return;
    isinnuc[c] = n;
    work.push_back(c);
    if (const AmbalnSet* set = ambaln_of(c))
      for (const std::vector<int>& level : set->chars)
        for (const int x : level) join(x);
  };
  isinnuc[o] = n;
  bool joined = false;
  if (const AmbalnSet* set = ambaln_of(o)) {
    for (const std::vector<int>& level : set->chars)
      for (const int x : level) join(x);
    joined = work.size() > 1;
  }
  // User costs of combinations that name a character of the complex.
  for (int s = o; s < linked_characters(); ++s) {
    // The start character's own user costs count too (a cost is kept under
    // its first character).
    if ((s != o && !free_char(s)) || !active(s) || link_data.numuscosdefs[s] <= 0) continue;
    for (int d = 0; d < link_data.numuscosdefs[s]; ++d) {
      const UserCostDef& def = link_data.nucusercosts[s][d];
      bool touches = false;
      for (int k = 0; k < def.member_count && !touches; ++k) {
        const int c = def.members[k].character;
        touches = c >= 0 && c < linked_characters() && active(c) && isinnuc[c] == n;
      }
      if (!touches) continue;
      join(s);
      for (int k = 0; k < def.member_count; ++k) {
        const int c = def.members[k].character;
        if (c >= 0 && c < linked_characters()) join(c);
      }
      joined = true;
    }
  }
  if (joined) {
    for (int u = o; u < linked_characters(); ++u) {
      if (!free_char(u) || !active(u)) continue;
      const LinkSlot& s = slot(u);
      for (int i = 0; i < s.count && free_char(u); ++i)
        for (int c = 0; c < linked_characters(); ++c)
          if (isinnuc[c] == n && names(s.records[i], c)) {
            join(u);
            break;
          }
    }
  } else if (!has_active_partner(o)) {
    const int owner = group_owner_of(o);
    if (owner < 0) {
      isinnuc[o] = -1;
      return false;
    }
    join(owner);
  }
  // Closure: the terms and group members of every listed character, and
  // every character whose rules name one of the complex.
  for (size_t at = 0; at < work.size(); ++at) {
    const int x = work[at];
    const LinkSlot& s = slot(x);
    for (int i = 0; i < s.count; ++i) {
      const LinkRecord& r = s.records[i];
      for (int t = 0; t < r.term_count; ++t) join(r.term_chars[t]);
      for (int m = 0; m < r.member_count; ++m) join(r.member_chars[m]);
    }
    for (int c = 0; c < linked_characters(); ++c) {
      if (!free_char(c) || !active(c)) continue;
      const LinkSlot& cs = slot(c);
      for (int i = 0; i < cs.count && free_char(c); ++i)
        for (int t = 0; t < cs.records[i].term_count; ++t) {
          const int y = cs.records[i].term_chars[t];
          if (y >= 0 && y < linked_characters() && isinnuc[y] == n) {
            join(c);
            break;
          }
        }
    }
  }
  return true;
}

// Numbers the sets of ambiguous homology in use and checks that their
// characters are active; the settings they exclude are switched off. True
// when some set is in use. Runs before the old grouping's flags are cleared,
// so that a refusal leaves them as they were.
bool number_the_sets(int n) {
  reset_ambalnlist();
  bool some = false;
  for (int c = 0; c < n; ++c)
    if (ambaln_of(c)) {
      chk_ambaln_act(c);
      some = true;
    }
  if (!some) return false;
  if (auto_correct_unobs_applics) {
    warnem(
        "The option to ignore unobserved applicables (\"xlinks|1\")\nis not compatible with ambiguous "
        "homologies.\nThe option will be disconnected.");
    link_settings.auto_correct_unobs_applics = 0;
  }
  if (keep_uninfos_up) {
    warnem(
        "The \"xlinks@1\" and \"xlinks@2\" options\nare not compatible with ambiguous homologies.\nThe setting will "
        "be changed to \"xlinks@0\"");
    link_settings.keep_uninfos_up = 0;
  }
  if (recoding_for_likelihood())
    errmsg(
        "Sorry, characters of ambiguous homology cannot be handled\nunder maximum likelihood (at least, not in this "
        "version)");
  return true;
}

}  // namespace

void forget_complexes() {
  table = ComplexTable{};
  ismembnum = nullptr;
  have_some_ambaln = 0;
  xnuc = nullptr;
  have_some_inapplicables = have_asym_nuclei = 0;
}

void find_nuclei() {
  if (!xlinks_allowed || !LinkList) {
    clear_flags();
    return;
  }
  if (disable_existing_links) {
    clear_flags();
    set_have_links();
    return;
  }
  if (opttag || schtag) return;
  const int n = linked_characters();
  const bool in_use = allow_ambaln && number_the_sets(n);
  clear_flags();
  set_have_links();
  if (in_use) have_some_ambaln = link_data.have_ambaln = 1;
  for (int c = 0; c < n; ++c) {
    isinnuc[c] = -1;
    const LinkSlot& s = slot(c);
    for (int i = 0; i < s.count; ++i)
      if (s.records[i].allowed == 0 && s.records[i].kind == 0) have_some_inapplicables = 1;
  }
  int count = 0;
  for (int o = 0; o < n; ++o) {
    if (!is_discrete(o) || !active(o) || !free_char(o)) continue;
    if (grow_complex(o, count)) ++count;
  }
  for (int c = 0; c < n; ++c)
    if (!active(c) || !is_discrete(c)) isinnuc[c] = -1;

  table = ComplexTable{};
  table.records.resize(static_cast<size_t>(count));
  table.members.resize(static_cast<size_t>(count));
  // The characters of sets first, each set level by level in its own
  // order, then the others in ascending order.
  std::vector<const AmbalnSet*> listed;
  for (int c = 0; c < n; ++c) {
    if (isinnuc[c] < 0) continue;
    const AmbalnSet* set = have_some_ambaln ? ambaln_of(c) : nullptr;
    if (!set || std::find(listed.begin(), listed.end(), set) != listed.end()) continue;
    listed.push_back(set);
    for (const std::vector<int>& level : set->chars)
      for (const int x : level) table.members[static_cast<size_t>(isinnuc[c])].push_back(x);
  }
  for (int c = 0; c < n; ++c)
    if (isinnuc[c] >= 0 && !(have_some_ambaln && ambaln_of(c)))
      table.members[static_cast<size_t>(isinnuc[c])].push_back(c);
  table.membnum.assign(static_cast<size_t>(std::max(nc, 1)), -1);
  for (const std::vector<int>& m : table.members)
    for (size_t i = 0; i < m.size(); ++i) table.membnum[static_cast<size_t>(m[i])] = static_cast<int>(i);
  ismembnum = table.membnum.data();
  if (allow_ambaln) fill_antiambaln();
  const bool sets = dopiwe && xdopiwe_stat && xdopiwe_numpacksets && xdopiwe_isinset_true;
  for (int k = 0; k < count; ++k) {
    NucleusRecord& x = table.records[static_cast<size_t>(k)];
    std::vector<int>& m = table.members[static_cast<size_t>(k)];
    x.members = static_cast<int>(m.size());
    x.chars = m.data();
    for (int c : m) x.extra_steps += charcodes[c].internal * charcodes[c].weight;
    x.top_member = top_member_of(m);
    x.weighting_set = sets ? xdopiwe_isinset_true[m.front()] : -1;
  }
  inappnucs = count;
  xnuc = count ? table.records.data() : nullptr;
  if (!count) {
    link_data.have_logical_rules = 0;
    link_data.have_xlinks = 0;
  }
}
