// The writer of links: the stored rules turned back into xlinks commands (in
// the nested syntax, or the single-level one when comparisons between
// characters need it), so that the links of a data set can be saved and read
// again; and the user costs of combinations, read after "xlinks :" and
// written back in the same form.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"

namespace {

bool reserved_start(const char* name) { return std::strchr("!&()/:;<=>[]{|}", name[0]) != nullptr; }

// A name the reader finds again: not empty, one word, no reserved first
// symbol, and no other name that it is a prefix of (the reader matches
// prefixes, an exact name having no priority).
template <class Name>
bool name_reads_back(const char* name, int count, Name other) {
  if (!name || !*name || reserved_start(name)) return false;
  for (const char* p = name; *p; ++p)
    if (static_cast<unsigned char>(*p) <= 32 || *p == ';') return false;
  int matches = 0;
  for (int i = 0; i < count; ++i) {
    const char* o = other(i);
    if (o && *o && !namediff(name, o)) ++matches;
  }
  return matches == 1;
}

bool compares(const char* text) { return text && std::strpbrk(text, "=!@") != nullptr; }

// The states of a mask, each followed by a blank.
std::string states_text(int c, uint32_t mask) {
  std::string out;
  for (int s = 0; s < 32; ++s)
    if ((mask >> s) & 1u) out += save_state_ref(c, s);
  return out;
}

std::string states_or_dash(int c, uint32_t mask) { return mask ? states_text(c, mask) : std::string("-"); }

std::string penalty_text(int p) {
  if (!p) return "";
  return std::string(p > 0 ? "+" : "-") + std::to_string(p > 0 ? p : -p) + " ";
}

// The parts of a condition text (condition or group text): each term (or
// member) number with the operator characters that stand before it; the
// closing parentheses left at the end.
struct WrittenTerm {
  int number = 0;
  std::string before;
  bool compared = false;
};
std::vector<WrittenTerm> parts_of(const char* text, std::string& trailing) {
  std::vector<WrittenTerm> out;
  std::string ops;
  for (const char* p = text; p && *p;) {
    if (*p >= '0' && *p <= '9') {
      WrittenTerm t;
      const bool after_compare = !ops.empty() && std::strchr("=!@", ops.back());
      while (*p >= '0' && *p <= '9') t.number = t.number * 10 + (*p++ - '0');
      t.before = ops;
      t.compared = after_compare || (*p && std::strchr("=!@", *p));
      out.push_back(t);
      ops.clear();
      continue;
    }
    ops += *p++;
  }
  trailing = ops;
  return out;
}

std::string operators(const std::string& ops) {
  std::string out;
  for (char ch : ops) out += fmt(" %c ", ch);
  return out;
}

// The condition of record r.
std::string condition_text(const LinkRecord& r, bool single) {
  std::string trailing, out;
  for (const WrittenTerm& t : parts_of(r.condition, trailing)) {
    out += operators(t.before);
    if (t.number >= r.term_count) continue;
    const int c = r.term_chars[t.number];
    out += save_char_ref(c);
    if (t.compared) continue;
    const uint32_t set = r.term_sets[t.number];
    if (r.change_terms & (1u << t.number))
      out += " / " + states_or_dash(c, r.term_from_sets[t.number]) + " > " + states_or_dash(c, set);
    else if (single)
      out += set ? " " + states_text(c, set) : std::string(" - ");
    else
      out += set ? " :" + states_text(c, set) : std::string(" :- ");
  }
  return out + operators(trailing);
}

// The members of group record r.
std::string members_text(const LinkRecord& r) {
  std::string trailing, out;
  for (const WrittenTerm& t : parts_of(r.member_condition, trailing)) {
    out += operators(t.before);
    if (t.number >= r.member_count) continue;
    const int c = r.member_chars[t.number];
    out += save_char_ref(c) + " ";
    if (!t.compared) out += states_text(c, r.member_sets[t.number]);
  }
  return out + operators(trailing);
}

// One statement: the condition of record r of character c and its block.
std::string statement(int c, const LinkRecord& r, bool single) {
  std::string out = condition_text(r, single);
  const bool cost = r.kind != 0;
  const bool double_link = (r.kind & 3) == 2;
  if (cost && ((r.kind & 4) || (r.homolog_mode & 1))) {
    if (!out.ends_with(") ")) out += " ";
    out += std::string(double_link ? "[" : "") + fmt("[%+i ", r.penalty) + save_char_ref(c) + " ";
    if (r.homolog_mode & 1) {
      out += "@" + std::string(r.homolog_mode & 2 ? "!" : "") + save_char_ref(static_cast<int>(r.from)) + " > " +
             (r.homolog_mode & 4 ? "!" : "") + save_char_ref(static_cast<int>(r.to)) + " ]" + (double_link ? "]" : "");
      return out + "\n   ";
    }
    return out + states_or_dash(c, r.from) + " > " + states_or_dash(c, r.to) + " " + (double_link ? "]" : "") +
           "]\n   ";
  }
  out += "\n      ";
  if (r.member_count)
    return out + (single ? "<" : "{") + penalty_text(r.penalty) + members_text(r) + (single ? " >\n" : " }\n");
  if (cost)
    return out + (double_link ? "[" : "") + fmt("[%+i ", r.penalty) + save_char_ref(c) + " " +
           states_or_dash(c, r.from) + " > " + states_or_dash(c, r.to) + " " + (double_link ? "]" : "") + "]\n   ";
  if (r.allowed)
    return out + "<" + (r.penalty ? penalty_text(r.penalty) : std::string(" ")) + save_char_ref(c) + " " +
           states_text(c, r.allowed) + ">\n   ";
  out += "< " + save_char_ref(c) + " -";
  if (single && r.no_start)
    out += "! " + states_text(c, r.no_start);
  else
    out += " ";
  return out + ">\n   ";
}

// The single-level syntax is needed: some text compares characters (the
// user is warned), or some rule has states its dependent may not start as.
bool needs_single_level() {
  bool comparisons = false, no_start = false;
  for (int c = 0; c < linked_characters(); ++c) {
    const LinkSlot& s = LinkList[c];
    for (int i = 0; i < s.count; ++i) {
      const LinkRecord& r = s.records[i];
      if (r.kind & 8) continue;
      if (compares(r.condition) || compares(r.member_condition)) comparisons = true;
      if (r.no_start) no_start = true;
    }
  }
  if (comparisons)
    warnem(
        "When conditions have character-to-character comparisons\n(i.e. \"=\", \"!\", or \"@\" options), the links "
        "cannot\nbe saved in the default format.\nThe \"xlinks=\" format (i.e. \"vlinks**\") will be used instead.");
  return comparisons || no_start;
}

void save_serial_homologs() {
  for (int c = 0; c < linked_characters(); ++c) {
    if (!is_discrete(c)) continue;
    const LinkSlot& s = LinkList[c];
    for (int i = 0; i < s.count; ++i) {
      const LinkRecord& r = s.records[i];
      if (!(r.kind & 8)) continue;
      std::string out = "xlinks *";
      if (r.homolog_mode) {
        out += "(";
        for (int k = 0; k < 32; ++k)
          if ((r.homolog_mode >> k) & 1u) out += state_symbol_of(r.term_chars[0], k);
        out += ") ";
      }
      for (int t = 0; t < r.term_count; ++t) out += (t ? " " : "") + save_char_ref(r.term_chars[t]);
      if (r.penalty > 1) out += fmt(" /%i", r.penalty);
      joinem(out, ";\n");
    }
  }
}

// The sets of ambiguous homology as xlinks == commands, in table order.
// Base parts are named by number in cost lists and lists of non-homologs
// (a name would be read back as a prefix, which may find another part).
void save_ambaln_sets() {
  if (!allow_ambaln || !ambalnbase) return;
  set_base_ambaln_usage();
  for (int i = 0; i < ambalnbassiz; ++i) {
    AmbalnSet& set = ambalnbase[i];
    if (set.in_use != 1) continue;
    set.in_use = 2;
    std::string out = "xlinks ==";
    if (set.kind != 1) out += set.kind == 2 ? ">>" : ">";
    out += fmt(" (%s )", set.name) + "\n  ";
    const int g = set.chars_per_group, bases = set.groups[0];
    int running = 0;
    for (int l = 0; l < set.levels; ++l) {
      if (l) out += "\n = \n  ";
      for (int p = 0; p < set.groups[static_cast<size_t>(l)]; ++p) {
        if (p) out += " / ";
        const std::string& name = set.part_names[static_cast<size_t>(l)][static_cast<size_t>(p)];
        const std::string usual = l == 0 ? std::string(1, static_cast<char>('A' + p)) : std::to_string(running++);
        if (name != usual) out += fmt("{%s } ", name);
        const std::vector<int>& costs = set.costs[static_cast<size_t>(l)][static_cast<size_t>(p)];
        if (l == 0) {
          if (costs[0] != -1) out += fmt("[%i ] ", costs[0]);
        } else {
          std::string list;
          for (int b = 0; b < bases; ++b)
            // A cost of 1 given is kept apart from one not given: realising
            // an alignment weights the part by the costs given.
            if (costs[static_cast<size_t>(b)] != -1) list += fmt("%i:%i ", costs[static_cast<size_t>(b)], b);
          if (!list.empty()) out += "[" + list + "] ";
        }
        for (int k = 0; k < g; ++k)
          out += save_char_ref(set.chars[static_cast<size_t>(l)][static_cast<size_t>(p * g + k)]) + " ";
        if (l > 0) {
          const uint32_t mask = set.masks[static_cast<size_t>(l)][static_cast<size_t>(p)];
          std::string excluded;
          for (int b = 0; b < bases; ++b)
            if (!((mask >> b) & 1u)) excluded += fmt(" %i", b);
          if (!excluded.empty()) out += "!" + excluded + " ";
        }
      }
    }
    out += "\n;\n";
    if (set.allinapp) out += fmt("xlinks =* %s ;\n", set.name);
    joinem(out);
    if (!allow_ustranscosts || set.levels < 2 || set.uscosts.empty()) continue;
    std::string costs;
    for (int l1 = 1; l1 < set.levels; ++l1)
      for (int p1 = 0; p1 < set.groups[static_cast<size_t>(l1)]; ++p1)
        for (int l2 = 1; l2 < set.levels; ++l2)
          for (int p2 = 0; p2 < set.groups[static_cast<size_t>(l2)]; ++p2) {
            const int c = set.uscosts[static_cast<size_t>(set.uscost_index(l1, p1, l2, p2))];
            if (c < 0) continue;
            costs += fmt("     %s %s %i\n", set.part_names[static_cast<size_t>(l1)][static_cast<size_t>(p1)],
                         set.part_names[static_cast<size_t>(l2)][static_cast<size_t>(p2)], c);
          }
    if (!costs.empty()) joinem(fmt("cost >> %s\n", set.name), costs, ";\n");
  }
  set_base_ambaln_usage();
}

// One user cost being read: its characters and transformations, mode and cost.
struct PendingCost {
  int first = -1;
  std::vector<UserCostMember> members;
  int mode = 0;
  int cost = -1;
};

// A state of a user cost: "-" (255), "?" (127) or one state of c.
uint8_t cost_state(int c) {
  if (gotc('-')) return 255;
  if (gotc('?')) return 127;
  const uint32_t mask = astatenum(c);
  if (std::popcount(mask) != 1)
    errmsg("For specific costs, must specify single states for each member of the complex!");
  return static_cast<uint8_t>(std::countr_zero(mask));
}

PendingCost read_cost_definition() {
  PendingCost d;
  d.first = acharnum();
  int c = d.first;
  while (true) {
    for (const UserCostMember& m : d.members)
      if (m.character == c) errmsg("Cannot include a character twice in a user cost!");
    if (static_cast<int>(d.members.size()) >= link_settings.max_nucusercosts)
      myerr("Individual costs can be defined for complexes with up to %i characters", link_settings.max_nucusercosts);
    UserCostMember m;
    m.character = c;
    uint8_t a = cost_state(c);
    const int way = gtnb();
    if (way != '>' && way != '<') errmsg("Expected symbol \">\" (or \"<\") for costs");
    uint8_t b = cost_state(c);
    if (way == '<') std::swap(a, b);
    m.from = a;
    m.to = b;
    d.members.push_back(m);
    const int p = peep();
    if (p == ';' || p == EOF) errmsg("Syntax error: cannot finish a cost statement without specifying costs");
    if (p == '=') break;
    c = acharnum();
  }
  gtnb();
  if (gotc('+'))
    d.mode = 1;
  else if (gotc('-'))
    d.mode = -1;
  d.cost = gtnu();
  if (d.cost < 0) errmsg("Expected cost for set of transformations");
  bool same = true;
  for (const UserCostMember& m : d.members)
    if (m.from != m.to || m.from == 127) same = false;
  if (same) errmsg("You cannot define a cost for two identical sets of states!");
  return d;
}

// The character of a user cost in the column of link tables; as a number
// when its name, cut to the column, would not read back as this character.
std::string cost_char_text(int c) {
  if (charnames && c >= 0 && c < nc && charnames[c]) {
    const std::string cut = std::string(charnames[c]).substr(0, 10);
    if (!name_reads_back(cut.c_str(), nc, [](int i) -> const char* { return charnames[i]; }) ||
        namediff(cut.c_str(), charnames[c]))
      return fmt(" %-10i", c);
  }
  return character_column(c);
}

// The state of a user cost as the writer shows it: "?" any, " - "
// inapplicable, the state's name cut to 10 letters when that reads back,
// else its number.
std::string cost_state_text(int c, uint8_t s) {
  if (s == 127) return "?";
  if (s == 255) return " - ";
  const int slots = std::min(maxstate, 32);
  if (charnames && statenames && statenames[c] && s < slots && statenames[c][s]) {
    char** names = statenames[c];
    const std::string cut = std::string(names[s]).substr(0, 10);
    if (name_reads_back(cut.c_str(), slots, [names](int k) -> const char* { return names[k]; }) &&
        !namediff(cut.c_str(), names[s]))
      return " " + cut + " ";
  }
  return std::to_string(s);
}

}  // namespace

std::string save_char_ref(int c) {
  if (use_charnames && charnames && c >= 0 && c < nc &&
      name_reads_back(charnames[c], nc, [](int i) -> const char* { return charnames[i]; }))
    return charnames[c];
  return std::to_string(c);
}

std::string save_state_ref(int c, int s) {
  const int slots = std::min(maxstate, 32);
  if (s < states_of(c) && use_charnames && charnames && statenames && c >= 0 && c < nc && statenames[c] && s < slots) {
    char** names = statenames[c];
    if (name_reads_back(names[s], slots, [names](int k) -> const char* { return names[k]; }))
      return std::string(names[s]) + " ";
  }
  return std::to_string(s) + " ";
}

void save_curlinks() {
  const bool asked_single = gotc('*') != 0;
  if (!LinkList || !xlinks_allowed) return;
  const bool single = asked_single || needs_single_level();
  save_ambaln_sets();
  bool started = false;
  for (int c = 0; c < linked_characters(); ++c) {
    if (!is_discrete(c)) continue;
    const LinkSlot& s = LinkList[c];
    for (int i = 0; i < s.count; ++i) {
      const LinkRecord& r = s.records[i];
      if (r.kind & 8) continue;
      if ((r.homolog_mode & 1) && r.kind && !allow_ambaln) continue;
      // The single-level syntax takes one statement per command.
      if (single) {
        joinem("xlinks =\n   ", statement(c, r, true), ";\n");
        continue;
      }
      if (!started) joinem("xlinks\n   ");
      started = true;
      joinem(statement(c, r, false));
    }
  }
  if (started) joinem(";\n");
  save_serial_homologs();
  save_ustranscosts();
}

void define_user_nuc_costs() {
  nodaterror("defining costs");
  if (!xlinks_allowed || !LinkList || !link_data.numuscosdefs)
    errmsg("To read links, you must enable links before reading data");
  if (charnames) check_proper_names(true);
  if (peep() == ';') {
    save_nucusercosts();
    return;
  }
  // Every definition of the command is read and checked before any is kept.
  std::vector<PendingCost> read;
  std::vector<int> extra(static_cast<size_t>(nc), 0);
  while (peep() != ';' && peep() != EOF) {
    PendingCost d = read_cost_definition();
    if (link_data.numuscosdefs[d.first] + ++extra[static_cast<size_t>(d.first)] > xlinks_allowed)
      myerr(
          "Current settings allow up to %i individual costs per character\nTo allow more, use the \"xlinks=\" "
          "command before reading dataset",
          xlinks_allowed);
    read.push_back(std::move(d));
  }
  for (const PendingCost& d : read) {
    UserCostDef& def = link_data.nucusercosts[d.first][link_data.numuscosdefs[d.first]++];
    def.member_count = static_cast<int>(d.members.size());
    for (size_t k = 0; k < d.members.size(); ++k) def.members[k] = d.members[k];
    def.mode = static_cast<int8_t>(d.mode);
    def.cost = d.cost;
    def.applies = 0;
  }
}

void save_nucusercosts() {
  if (!LinkList || !link_data.numuscosdefs) return;
  for (int c = 0; c < linked_characters(); ++c) {
    for (int d = 0; d < link_data.numuscosdefs[c]; ++d) {
      const UserCostDef& def = link_data.nucusercosts[c][d];
      std::string out = "xlinks : \n";
      for (int k = 0; k < def.member_count; ++k) {
        const UserCostMember& m = def.members[k];
        out += "    " + cost_char_text(m.character) + cost_state_text(m.character, m.from) + " > " +
               cost_state_text(m.character, m.to) + "\n";
      }
      out += "     = ";
      if (def.mode == 1) out += "+";
      if (def.mode == -1) out += "-";
      joinem(out, fmt("%i ; \n", def.cost));
    }
  }
}
