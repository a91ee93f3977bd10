// The character-dependence block of the data message: the settings of
// links, the sets of ambiguous homology (each with its first character),
// the user costs of combinations and the rules of every character. The task
// reads the block whole and checks every character, state, count and
// condition text against the data set before anything is put in force.
#include <algorithm>
#include <string>
#include <vector>

#include "links/links.h"
#include "parallel/data_message.h"

namespace {

[[noreturn]] void refuse(const std::string& why) { throw BadMessage{"dependence block: " + why}; }

// Bounds the parts of one level, and with them the products from which receive_set sizes its
// tables.
constexpr int max_parts = 32;

// Writes one set in the order receive_set reads it. The receiver decides by its own
// allow_ustranscosts whether part costs follow, so with_part_costs must be the value sent earlier
// in the block.
void send_set(OutMessage& out, const AmbalnTransfer& s, int with_part_costs) {
  // The set's one-byte settings: kind, realised (never, here), all parts may lack.
  out.add_int(s.kind).add_int(0).add_int(s.allinapp);
  out.add_int(s.levels).add_int(s.chars_per_group).add_text(s.name);
  for (int v = 0; v < s.levels; ++v) {
    const size_t lv = static_cast<size_t>(v);
    const int g = s.groups[lv];
    // The number of parts goes first in each level, because the receiver sizes the lists, names,
    // costs and masks of the level by it.
    out.add_int(g).add_ints(s.chars[lv].data(), g * s.chars_per_group);
    for (const std::string& name : s.part_names[lv]) out.add_text(name);
    // The lengths of the rows are not sent. The receiver expects one cost a part in the first
    // level and, in later levels, one for each part of the first: levels of 3 and 2 parts send
    // three rows of 1, then two rows of 3.
    for (const std::vector<int>& costs : s.costs[lv]) out.add_ints(costs.data(), static_cast<int>(costs.size()));
    out.add_uints(s.masks[lv].data(), g);
  }
  // A square table over the parts of all levels together: levels of 3 and 2 parts make 5 parts and
  // 25 costs.
  if (with_part_costs) out.add_ints(s.uscosts.data(), static_cast<int>(s.uscosts.size()));
}

// Needs ambaln_max_levels and allow_ustranscosts already read into t, as they bound the levels and
// tell whether part costs follow.
AmbalnTransfer receive_set(InMessage& in, const LinkTransfer& t, int chars) {
  AmbalnTransfer s;
  s.kind = in.get_int(0, 2, "kind of homology");
  // send_set writes 0 here whatever the state of the set, so another value means that the message
  // was not built by it.
  if (in.get_int() != 0) refuse("a set with its alignment realised");
  s.allinapp = in.get_int(0, 1, "absent parts");
  s.levels = in.get_int(1, t.ambaln_max_levels, "levels of a set");
  s.chars_per_group = in.get_int(1, chars, "characters of a part");
  s.name = in.get_text(63);
  int parts = 0;
  for (int v = 0; v < s.levels; ++v) {
    const int g = in.get_int(1, max_parts, "parts of a level");
    parts += g;
    s.groups.push_back(g);
    // The product is taken in 64 bits and held against the message before the list is allocated.
    in.can_hold(static_cast<int64_t>(g) * s.chars_per_group, 4, "characters of a set");
    std::vector<int> list(static_cast<size_t>(g * s.chars_per_group));
    in.get_ints(list.data(), static_cast<int>(list.size()));
    for (int c : list)
      if (c < 0 || c >= chars) refuse("a set with a character that does not exist");
    s.chars.push_back(list);
    std::vector<std::string> names;
    for (int p = 0; p < g; ++p) names.push_back(in.get_text(31));
    s.part_names.push_back(names);
    // groups[0] is already known when a later level is read, since the count of parts was stored
    // at the top of the first pass.
    std::vector<std::vector<int>> costs(static_cast<size_t>(g), std::vector<int>(v ? s.groups[0] : 1));
    for (std::vector<int>& row : costs) {
      in.get_ints(row.data(), static_cast<int>(row.size()));
      for (int cost : row)
        if (cost < -1 || cost > most_part_cost) refuse("an origination cost out of range");
    }
    s.costs.push_back(costs);
    std::vector<uint32_t> masks(static_cast<size_t>(g));
    in.get_uints(masks.data(), g);
    s.masks.push_back(masks);
  }
  if (t.allow_ustranscosts) {
    // parts has by now summed every level, so this table can only come after the loop.
    s.uscosts.resize(static_cast<size_t>(parts) * parts);
    in.get_ints(s.uscosts.data(), parts * parts);
    for (int cost : s.uscosts)
      if (cost < -1 || cost > most_part_cost) refuse("a part-to-part cost out of range");
  }
  return s;
}

// The codes taken are 0 to 31, 127 and 255. The callers pass unsigned bytes, so v is not negative
// here.
bool is_state_code(int v) { return v < 32 || v == 127 || v == 255; }

// A condition text: terminated within its room, of term numbers,
// operators and parentheses that close.
void check_condition_text(const std::string& text) {
  // The text comes in a room of fixed size. What follows the first zero byte is not looked at, but
  // there must be one, so that a reader who stops at it stays within the room.
  const size_t end = text.find('\0');
  if (end == std::string::npos) refuse("a condition without its end");
  // The open parentheses so far. A text such as ")(" is refused at its first character, where the
  // depth falls below 0, and "((1)" after the loop, where 1 is left.
  int depth = 0;
  for (size_t i = 0; i < end; ++i) {
    const char ch = text[i];
    if (ch == '(') ++depth;
    if (ch == ')' && --depth < 0) refuse("a condition with parentheses that do not match");
    if (!((ch >= '0' && ch <= '9') || ch == '&' || ch == '|' || ch == '(' || ch == ')' || ch == '=' || ch == '!' ||
          ch == '@'))
      refuse("a condition with a character it cannot hold");
  }
  if (depth) refuse("a condition with parentheses that do not match");
}

}  // namespace

// Writes the block in the order receive_links reads it. With no links allowed it ends after the
// two settings on the first line, and the receiver stops there too.
void send_links(OutMessage& out, const LinkTransfer& t, int chars) {
  out.add_int(t.xlinks_allowed).add_int(t.disable_existing_links);
  if (!t.xlinks_allowed) return;
  out.add_int(t.auto_correct_unobs_applics).add_int(t.keep_uninfos_up).add_int(t.compact_recoding);
  out.add_int(t.allow_ambaln).add_int(t.allow_ustranscosts).add_int(t.ambaln_max_levels).add_int(t.penalty_handling);
  const int x = t.xlinks_allowed;
  if (t.allow_ambaln) {
    // A set travels once, right after the first character that names it. If characters 0 and 1 are
    // both of set 0, the message holds 0, the set, then 0 alone. The receiver keeps the same marks
    // in sets_used to know when a set follows.
    std::vector<char> sent(t.sets.size(), 0);
    for (int c = 0; c < chars; ++c) {
      const int s = t.set_of[static_cast<size_t>(c)];
      out.add_int(s);
      if (s < 0 || sent[static_cast<size_t>(s)]) continue;
      sent[static_cast<size_t>(s)] = 1;
      send_set(out, t.sets[static_cast<size_t>(s)], t.allow_ustranscosts);
    }
  }
  for (int c = 0; c < chars; ++c) {
    const std::vector<UserCostTransfer>& costs = t.user_costs[static_cast<size_t>(c)];
    out.add_byte(static_cast<int>(costs.size()));
    for (const UserCostTransfer& u : costs) {
      // The mode travels as one byte: -1 is sent as 255, and the receiver turns it back by the
      // cast to int8_t.
      out.add_int(u.cost).add_byte(u.mode & 0xff).add_int(static_cast<int>(u.members.size()));
      for (const UserCostMember& m : u.members) out.add_int(m.character).add_byte(m.from).add_byte(m.to);
    }
  }
  for (int c = 0; c < chars; ++c) {
    const std::vector<RuleTransfer>& rules = t.rules[static_cast<size_t>(c)];
    // The rules of both counts travel: those in use and those the user defined.
    const int count = t.counts[static_cast<size_t>(c)], saved = t.saved_counts[static_cast<size_t>(c)];
    // Two counts in one integer, the one in use in the low byte: 3 in use and 5 saved give 3 + 5 *
    // 256 = 1283. The number of records is not sent, so rules must hold exactly as many as the
    // larger count.
    out.add_int((count & 0xff) | (saved & 0xff) << 8);
    for (const RuleTransfer& r : rules) {
      // The places in this array are the format; receive_links takes the fields back by the same
      // indices.
      const int fields[10] = {static_cast<int>(r.kind),
                              static_cast<int>(r.homolog_mode),
                              static_cast<int>(r.from),
                              static_cast<int>(r.to),
                              static_cast<int>(r.change_terms),
                              r.penalty,
                              r.term_count,
                              r.member_count,
                              static_cast<int>(r.allowed),
                              static_cast<int>(r.no_start)};
      // The lists go at their full width x, not at term_count or member_count, so every record of
      // a message has the same size. Each vector must hold x entries, and each condition 4 * x
      // bytes.
      out.add_ints(fields, 10).add_ints(r.term_chars.data(), x).add_ints(r.member_chars.data(), x);
      out.add_bytes(r.condition.data(), 4 * x).add_bytes(r.member_condition.data(), 4 * x);
      for (int m = 0; m < x; ++m) {
        const size_t i = static_cast<size_t>(m);
        const uint32_t sets[3] = {r.member_sets[i], r.term_sets[i], r.term_from_sets[i]};
        out.add_uints(sets, 3);
      }
    }
  }
}

// Fills t alone and throws BadMessage at the first thing that does not fit. What t holds after an
// exception is incomplete.
void receive_links(InMessage& in, int chars, LinkTransfer& t) {
  t = LinkTransfer();
  t.xlinks_allowed = in.get_int(0, 32, "links per character");
  t.disable_existing_links = in.get_int(0, 1, "links switched off");
  if (!t.xlinks_allowed) return;
  const int x = t.xlinks_allowed;
  t.auto_correct_unobs_applics = in.get_int(0, 1, "unobserved applicables");
  t.keep_uninfos_up = in.get_int(0, 2, "unique states");
  t.compact_recoding = in.get_int(0, 1, "compact recoding");
  t.allow_ambaln = in.get_int(0, 1, "ambiguous homology");
  t.allow_ustranscosts = in.get_int(0, 1, "part-to-part costs");
  t.ambaln_max_levels = in.get_int(1, most_ambaln_levels, "levels of sets");
  t.penalty_handling = in.get_int(0, 2, "penalties");
  // Given its full size even when no sets follow, so that each character then reads as being in no
  // set.
  t.set_of.assign(static_cast<size_t>(chars), -1);
  if (t.allow_ambaln) {
    // Set numbers run below a third of the characters: with 10 characters they are 0 to 2, and
    // with fewer than 3 only -1 passes. The sender's numbers must keep to the same bound.
    const int table = chars / 3;
    t.sets.resize(static_cast<size_t>(table));
    t.sets_used.assign(static_cast<size_t>(table), 0);
    in.can_hold(chars, 4, "sets of characters");
    for (int c = 0; c < chars; ++c) {
      const int s = in.get_int(-1, table - 1, "set of a character");
      t.set_of[static_cast<size_t>(c)] = s;
      // Either the character is in no set or its set came with an earlier character; in both cases
      // the next item is already the next character's number.
      if (s < 0 || t.sets_used[static_cast<size_t>(s)]) continue;
      t.sets[static_cast<size_t>(s)] = receive_set(in, t, chars);
      t.sets_used[static_cast<size_t>(s)] = 1;
    }
    // Every character of a set is listed in it once, and in no other.
    std::vector<int> listed(static_cast<size_t>(chars), -1);
    // The characters listed were held to the range of the data set in receive_set, so they can
    // index listed here.
    for (size_t s = 0; s < t.sets.size(); ++s) {
      if (!t.sets_used[s]) continue;
      for (const std::vector<int>& level : t.sets[s].chars)
        for (int c : level) {
          if (listed[static_cast<size_t>(c)] >= 0) refuse("a character listed twice in sets");
          listed[static_cast<size_t>(c)] = static_cast<int>(s);
        }
    }
    // One comparison covers both directions: a character that names a set which does not list it,
    // and one listed by a set that it does not name.
    if (listed != t.set_of) refuse("characters that do not belong to the sets they name");
  }
  // This limit comes from the settings of the receiving process, not from the message, so they
  // must be in place before the block is read.
  const int most_members = link_settings.max_nucusercosts;
  t.user_costs.resize(static_cast<size_t>(chars));
  for (int c = 0; c < chars; ++c) {
    const int count = in.get_byte();
    if (count > x) refuse("more user costs than links allowed");
    for (int d = 0; d < count; ++d) {
      UserCostTransfer u;
      u.cost = in.get_int(-1, 1 << 24, "user cost");
      u.mode = static_cast<int8_t>(in.get_byte());
      if (u.mode < -1 || u.mode > 1) refuse("a user cost of no known kind");
      const int k = in.get_int(1, most_members, "characters of a user cost");
      for (int m = 0; m < k; ++m) {
        UserCostMember member;
        member.character = in.get_int(0, chars - 1, "character of a user cost");
        member.from = static_cast<uint8_t>(in.get_byte());
        member.to = static_cast<uint8_t>(in.get_byte());
        if (!is_state_code(member.from) || !is_state_code(member.to)) refuse("a user cost with a state out of range");
        u.members.push_back(member);
      }
      t.user_costs[static_cast<size_t>(c)].push_back(u);
    }
  }
  // Sized for every character before the loop, which fills them by index.
  t.counts.assign(static_cast<size_t>(chars), 0);
  t.saved_counts.assign(static_cast<size_t>(chars), 0);
  t.rules.resize(static_cast<size_t>(chars));
  in.can_hold(chars, 4, "rules of characters");
  for (int c = 0; c < chars; ++c) {
    const int head = in.get_int();
    // Each byte is read as signed, so one above 127 becomes negative and is refused below, as is
    // anything set above the low 16 bits.
    const int count = static_cast<int8_t>(head & 0xff), saved = static_cast<int8_t>(head >> 8 & 0xff);
    if ((head >> 16) != 0 || count < 0 || count > x || saved < 0 || saved > x) refuse("a rule count out of range");
    t.counts[static_cast<size_t>(c)] = count;
    t.saved_counts[static_cast<size_t>(c)] = saved;
    // The records serve both counts, so 3 in use and 5 saved mean 5 records.
    const int records = std::max(count, saved);
    in.can_hold(static_cast<int64_t>(records) * (10 + 2 * x + 8 * x + 3 * x), 4, "rules");
    for (int i = 0; i < records; ++i) {
      RuleTransfer r;
      int fields[10] = {};
      in.get_ints(fields, 10);
      r.kind = static_cast<uint32_t>(fields[0]);
      r.homolog_mode = static_cast<uint32_t>(fields[1]);
      r.from = static_cast<uint32_t>(fields[2]);
      r.to = static_cast<uint32_t>(fields[3]);
      r.change_terms = static_cast<uint32_t>(fields[4]);
      r.penalty = fields[5];
      r.term_count = fields[6];
      r.member_count = fields[7];
      r.allowed = static_cast<uint32_t>(fields[8]);
      r.no_start = static_cast<uint32_t>(fields[9]);
      // Must come before the lists are checked: the loops below run to these counts and index
      // lists of x entries.
      if (r.term_count < 0 || r.term_count > x || r.member_count < 0 || r.member_count > x)
        refuse("a rule with more terms than links allowed");
      r.term_chars.resize(static_cast<size_t>(x));
      r.member_chars.resize(static_cast<size_t>(x));
      in.get_ints(r.term_chars.data(), x);
      in.get_ints(r.member_chars.data(), x);
      // Only the first term_count entries must name a character; the rest of the list is taken as
      // it comes.
      for (int m = 0; m < r.term_count; ++m)
        if (r.term_chars[static_cast<size_t>(m)] < 0 || r.term_chars[static_cast<size_t>(m)] >= chars)
          refuse("a rule with a character that does not exist");
      for (int m = 0; m < r.member_count; ++m)
        if (r.member_chars[static_cast<size_t>(m)] < 0 || r.member_chars[static_cast<size_t>(m)] >= chars)
          refuse("a rule with a character that does not exist");
      r.condition = in.get_bytes(4 * x);
      r.member_condition = in.get_bytes(4 * x);
      check_condition_text(r.condition);
      check_condition_text(r.member_condition);
      r.term_sets.resize(static_cast<size_t>(x));
      r.term_from_sets.resize(static_cast<size_t>(x));
      r.member_sets.resize(static_cast<size_t>(x));
      for (int m = 0; m < x; ++m) {
        uint32_t sets[3] = {};
        in.get_uints(sets, 3);
        // The three sets of a place travel together as member, term, term-from, the order in which
        // send_links packs them.
        r.member_sets[static_cast<size_t>(m)] = sets[0];
        r.term_sets[static_cast<size_t>(m)] = sets[1];
        r.term_from_sets[static_cast<size_t>(m)] = sets[2];
      }
      t.rules[static_cast<size_t>(c)].push_back(r);
    }
  }
}
