// Inapplicable characters recoded as Sankoff characters (smatrix & and |):
// a structure character ("sup_" name, states absent and present) and the
// characters that describe the structure ("sub_" names, inapplicable while
// it is absent) become one step-matrix character whose states are "absent"
// and every combination of the dependent characters' states, with costs
// from theirs; the dependent characters are deactivated. The recoding can
// be undone for the structure characters.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"

namespace {

constexpr uint8_t LANDMARK_TYPE = 16;
constexpr int MAX_SUBORDINATES = 5;
constexpr int GAIN_BITS = 10;
constexpr int GAIN_MASK = (1 << GAIN_BITS) - 1;
constexpr int HIGHEST_CONVERTIBLE_COST = 1000;
// The bit of the flag record that keeps the former ancestral-state mark.
constexpr int ANCESTRAL_BIT = 1 << 16;

// How the cost of acquiring a structure is counted (0 after "<").
int addasbin = 1;

const char* name_of(int c) { return charnames && charnames[c] ? charnames[c] : ""; }
bool discrete(int c) { return !charcodes[c].continuous && charcodes[c].datatype != LANDMARK_TYPE; }

bool begins_with(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

// The position of marker in c's name, looked for at its "_" from position 3
// on where at least seven characters remain; 0 when absent.
int have_inside(int c, const char* marker) {
  const char* name = name_of(c);
  const int n = static_cast<int>(std::strlen(name));
  for (int at = 3; n - at >= 7; ++at)
    if (name[at] == '_' && begins_with(name + at, marker)) return at;
  return 0;
}

[[noreturn]] void bad_names(int c) {
  joinem(
      "Only valid types of character names are:\n\n       sup_primary, sub_secondary\n\n      or\n\n       "
      "sub_primary, sub_main_sup_secondary, sub_tertiary\n\n    ");
  errmsg(fmt("Character %i is named %s\n", c, name_of(c)));
}

// The offset of a superordinate character's key (its key begins offset + 4
// characters into its name), or -1 when c is no superordinate character.
int key_offset(int c) {
  if (namestart(c, "sup_")) {
    if (have_inside(c, "_sup_") || have_inside(c, "_sub_")) bad_names(c);
    return 0;
  }
  if (!namestart(c, "sub_")) return -1;
  if (have_inside(c, "_sub_")) bad_names(c);
  const int at = have_inside(c, "_sup_");
  return at ? at + 1 : -1;
}

const char* key_of(int s) { return name_of(s) + key_offset(s) + 4; }

int gain(int c) { return charcodes[c].costs ? charcodes[c].costs[0][1] : 1; }
int loss(int c) { return charcodes[c].costs ? charcodes[c].costs[1][0] : 1; }

// A state name is a beginning of word (in either case).
bool names_prefix_of(const char* name, const char* word) {
  return name && *name && std::strlen(name) <= std::strlen(word) && begins_with(word, name);
}

bool supnames_ok(int c) {
  if (!statenames || !statenames[c] || !names_prefix_of(statenames[c][0], "absent") ||
      !names_prefix_of(statenames[c][1], "present"))
    return false;
  const CharCode& cc = charcodes[c];
  if (cc.sankoff) {
    if (gain(c) > HIGHEST_CONVERTIBLE_COST) errmsg(fmt("Cannot convert transformation costs over 1000 (char. %i)", c));
    if (cc.numstates <= 2 && gain(c) < loss(c))
      errmsg(
          fmt("Conversion requires that gaining structure costs more than losing it!\nCharacter %s (%i) has "
              "gain/loss %i/%i",
              name_of(c), c, gain(c), loss(c)));
  }
  if (cc.numstates > 2)
    errmsg(fmt("Character %i (%s) has too many states (must be \nonly \"absent\"/\"present\"). Cannot convert.", c,
               name_of(c)));
  return true;
}

bool is_named_sub_of(int s, int c, int offset) {
  const int n = charcodes[c].numstates;
  for (int k = 0; k < n; ++k)
    if (!statenames || !statenames[c] || !statenames[c][k])
      errmsg(fmt("Character %i (%s) has some unnamed states\n(all states must be named to convert). Cannot convert.", c,
                 name_of(c)));
  return begins_with(name_of(c) + 4, name_of(s) + offset + 4);
}

bool is_b_sub_of_a(int s, int c, int offset, bool active_only) {
  if (c == s || !discrete(c) || !namestart(c, "sub_") || (active_only && !charcodes[c].active)) return false;
  return is_named_sub_of(s, c, offset);
}

bool is_missing(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }

void slasherror(int c) {
  errmsg(
      fmt("To merge inapplicables, character and state names \ncan't contain slahes (\"/\") --slashes are used to"
          "delimit components in compound state names. Pleasechange names for char. %s (%i)",
          name_of(c), c));
}

void is_subord_ok(int s, int c) {
  if (std::strchr(name_of(c), '/')) slasherror(c);
  for (int k = 0; statenames && statenames[c] && k < maxstate && statenames[c][k]; ++k)
    if (std::strchr(statenames[c][k], '/')) slasherror(c);
  for (int t = 0; t < nt; ++t) {
    const uint32_t cell = matrix_cell(t, c), above = matrix_cell(t, s);
    if (is_missing(cell) || (!is_missing(above) && (above & 2))) continue;
    const Keep<unsigned char> loud = keep_silent(0);
    joinem(fmt("Taxon %i (%s):\n", t, taxname[t]), fmt("  Character %i (%s) is scored as ", c, name_of(c)));
    std::vector<int> states;
    for (int k = 0; k < 32; ++k)
      if (cell >> k & 1) states.push_back(k);
    for (size_t i = 0; i < states.size(); ++i) {
      if (i) joinem(i + 1 == states.size() ? ", or " : ", ");
      const char* state = statenames && statenames[c] ? statenames[c][states[i]] : nullptr;
      joinem("\"", state ? state : "", "\"");
    }
    joinem("\n  ...but\n");
    errmsg(fmt("  character %i (%s) is not scored as \"present\"\nCan't convert.", s, name_of(s)));
  }
}

void recheck_asyms(int c) {
  CharCode& cc = charcodes[c];
  cc.asymmetric = 0;
  const int n = std::clamp(cc.numstates, 0, maxstate);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (cc.costs[i][j] != cc.costs[j][i]) cc.asymmetric = 1;
}

// The hierarchy of structure characters found from the names.
struct Hierarchy {
  std::vector<int> is_primary, depends_on, leads_to_primaries, inapplist;
  std::vector<std::vector<int>> subs;  // per superordinate character, its subordinates in character order
  int skipped = 0;

  Hierarchy()
      : is_primary(static_cast<size_t>(nc)),
        depends_on(static_cast<size_t>(nc), -1),
        leads_to_primaries(static_cast<size_t>(nc)),
        subs(static_cast<size_t>(nc)) {}

  // Every superordinate character with its subordinates. converted: the
  // characters already recoded are taken (undoing) instead of skipped.
  void find(bool converted) {
    for (int c = 0; c < nc; ++c) {
      const bool recoded = charcodes[c].former_costs > 0;
      if (recoded && !converted) {
        warnem(fmt("Character %i is already converted to Sankoff; it will be skipped", c));
        ++skipped;
        continue;
      }
      if (converted && !recoded) continue;
      const int offset = key_offset(c);
      if (offset < 0) continue;
      if (!converted && !supnames_ok(c)) continue;
      std::vector<int>& mine = subs[static_cast<size_t>(c)];
      for (int d = 0; d < nc; ++d) {
        if (!is_b_sub_of_a(c, d, offset, !converted)) continue;
        if (depends_on[d] >= 0)
          errmsg(
              fmt("\nCharacter %i (%s) can depend at most on a character; it cannot\ndepend on both %i (%s) and %i "
                  "(%s)\nPlease fix character names... ",
                  d, name_of(d), depends_on[d], name_of(depends_on[d]), c, name_of(c)));
        if (static_cast<int>(mine.size()) == MAX_SUBORDINATES)
          errmsg(fmt("Maximum is %i subordinations (chars. %s with %s)", MAX_SUBORDINATES, name_of(c), name_of(d)));
        mine.push_back(d);
        depends_on[d] = c;
      }
      if (mine.empty()) continue;
      if (!converted) {
        for (const int d : mine) is_subord_ok(c, d);
        combined_count(c);
      }
      inapplist.push_back(c);
      is_primary[c] = 1;
    }
    for (const int c : inapplist)
      if (depends_on[c] >= 0) ++leads_to_primaries[depends_on[c]];
  }

  // 1 + the product of the subordinates' state counts, checked against the cells.
  int combined_count(int c) const {
    int n = 1;
    for (const int d : subs[static_cast<size_t>(c)]) n *= std::max(charcodes[d].numstates, 1);
    ++n;
    if (n > 8 * celldim)
      errmsg(
          fmt("Combining characters subordinate to %i (%s)\nresults in too many states (%i, current max. is "
              "%i).\nCannot convert. Sorry.\n",
              c, name_of(c), n, 8 * celldim));
    return n;
  }

  // The subordinates of p in their order of combination: plain ones first,
  // then the converted superordinate ones, each in character order.
  std::vector<int> linkpt(int p) const {
    std::vector<int> out;
    for (const int d : subs[static_cast<size_t>(p)])
      if (!is_primary[d]) out.push_back(d);
    for (const int d : subs[static_cast<size_t>(p)])
      if (is_primary[d]) out.push_back(d);
    return out;
  }

  int top_of(int p) const {
    while (depends_on[p] >= 0) p = depends_on[p];
    return p;
  }
};

bool outgroup_only_absent(int c) { return matrix_cell(outgroup, c) == 1; }

// The estimated minimum steps of p with its subordinates.
int estimated_minimum(const Hierarchy& h, int p, const std::vector<int>& linkpt) {
  const int top = h.top_of(p);
  const bool absent_at_root = outgroup_only_absent(top);
  int est = charcodes[p].minsteps * charcodes[p].weight;
  for (const int q : linkpt) {
    const CharCode& cq = charcodes[q];
    est += cq.minsteps * cq.weight;
    if (!absent_at_root) continue;
    if (cq.former_costs > 0) {
      const int w = (static_cast<int>(cq.former_sankoff) & (ANCESTRAL_BIT - 1)) >> 1;
      est += (w ? w : 1) * (static_cast<int>(cq.former_costs) & GAIN_MASK);
    } else if (!cq.additive && !cq.sankoff) {
      est += cq.weight;
    } else {
      est += cq.sankoff && p == top ? cq.weight * gain(q) : cq.weight;
    }
  }
  if (p == top && gain(p) != loss(p) && outgroup_only_absent(p)) est += gain(p) - loss(p);
  return est;
}

// The states of combination j (from 1) of the subordinates: the first
// subordinate is the most significant digit.
std::vector<int> id_a_state(int j, const std::vector<int>& linkpt) {
  std::vector<int> states(linkpt.size());
  int rest = j - 1;
  for (size_t i = linkpt.size(); i-- > 0;) {
    const int n = std::max(charcodes[linkpt[i]].numstates, 1);
    states[i] = rest % n;
    rest /= n;
  }
  return states;
}

// The cost of subordinate q from state a to state b.
int sub_cost(int q, int a, int b) {
  const CharCode& cq = charcodes[q];
  if (cq.sankoff && cq.costs) return cq.costs[a][b];
  if (cq.additive) return std::abs(a - b);
  return a == b ? 0 : 1;
}

void process_conversion(int p, int n, const std::vector<std::vector<int>>& combos, const std::vector<int>& linkpt) {
  CharCode& cp = charcodes[p];
  // Cells.
  for (int t = 0; t < nt; ++t) {
    const uint32_t old = matrix_cell(t, p);
    if (is_missing(old) || old == 1) continue;
    uint32_t cell = (old & 3) == 3 ? 1 : 0;
    for (int j = 1; j < n; ++j) {
      bool fits = true;
      for (size_t i = 0; i < linkpt.size() && fits; ++i)
        fits = matrix_cell(t, linkpt[i]) >> combos[static_cast<size_t>(j)][i] & 1;
      if (fits) cell |= 1u << j;
    }
    set_matrix_cell(t, p, cell);
  }
  // Former values.
  const bool was_sankoff = cp.sankoff != 0;
  // The ancestral-state mark is recorded too, so that undoing gives the
  // character back its scores.
  cp.former_sankoff = (was_sankoff ? 1 : 0) + (cp.ancestral ? ANCESTRAL_BIT : 0);
  if (!was_sankoff) cp.costs[0][1] = 1;
  cp.ancestral = 1;
  cp.former_costs = loss(p) != 1 ? (loss(p) << GAIN_BITS) + gain(p) : gain(p);
  // Weights that are not multiples of p's go into its costs.
  bool folded = false;
  for (const int q : linkpt)
    if (charcodes[q].weight % cp.weight) folded = true;
  if (folded) {
    cp.costs[0][1] *= cp.weight;
    cp.costs[1][0] *= cp.weight;
    cp.former_sankoff = cp.weight * 2 + static_cast<int>(cp.former_sankoff);
    cp.weight = 1;
    cp.sankoff = 1;
  }
  const int g = was_sankoff || folded ? gain(p) : 1, l = was_sankoff || folded ? loss(p) : 1;
  // Costs between combinations.
  int t = 0, o = 0;
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      int there = 0, back = 0;
      for (size_t k = 0; k < linkpt.size(); ++k) {
        const int a = combos[static_cast<size_t>(i)][k], b = combos[static_cast<size_t>(j)][k];
        if (a == b) continue;
        const int q = linkpt[k], ab = sub_cost(q, a, b), ba = sub_cost(q, b, a);
        t = std::max({t, ab, ba});
        there += ab * charcodes[q].weight;
        back += ba * charcodes[q].weight;
      }
      cp.costs[i][j] = there;
      cp.costs[j][i] = back;
      o = std::max({o, there, back});
    }
  for (int j = 0; j < n; ++j) cp.costs[j][j] = 0;
  for (int j = 1; j < n; ++j) cp.costs[j][0] = l;
  // Costs of gaining the structure in each combination.
  const int w = cp.weight;
  bool converted_sub = false, all_plain = true;
  for (const int q : linkpt) {
    if (charcodes[q].former_costs > 0) converted_sub = true;
    if (charcodes[q].additive || charcodes[q].sankoff) all_plain = false;
  }
  for (int j = 1; j < n; ++j) {
    int cost = 0;
    if (converted_sub) {
      cost = g;
      for (size_t k = 0; k < linkpt.size(); ++k) {
        const int q = linkpt[k], s = combos[static_cast<size_t>(j)][k];
        const CharCode& cq = charcodes[q];
        if (s == 0)
          cost += cq.former_costs > 0 ? cq.weight * sub_cost(q, 1, 0) / w : cq.weight / w;
        else
          cost += cq.weight * sub_cost(q, 0, s) / w;
      }
    } else if (all_plain) {
      cost = g;
      for (const int q : linkpt) cost += charcodes[q].weight / w;
    } else {
      cost = t >= 2 && !addasbin ? o / w - g + 1 : o / w + g;
    }
    cp.costs[0][j] = cost;
  }
}

// The new names of p: "absent" (prefixed with its key when p is itself
// subordinate) and the names of its combinations.
std::string rename_text(const Hierarchy& h, int p, int n, const std::vector<std::vector<int>>& combos,
                        const std::vector<int>& linkpt) {
  const bool subordinate = h.depends_on[p] >= 0;
  const std::string key = subordinate ? std::string(key_of(p)) + "_" : "";
  std::string text = std::to_string(p) + " " + name_of(p) + " " + key + "absent ";
  for (int j = 1; j < n; ++j) {
    text += " " + key;
    for (size_t k = 0; k < linkpt.size(); ++k) {
      if (k) text += "/";
      text += statenames[linkpt[k]][combos[static_cast<size_t>(j)][k]];
    }
  }
  return text + ";;";
}

void rename(const std::string& text) {
  const Keep<unsigned char> quiet = keep_silent(1);
  auto_local_parser(text.c_str());
  auto_define_charname();
  closetmpproc();
}

void release_memory() {
  wipetag(&schtag);
  wipetag(&opttag);
  derived_values_out_of_date();
}

// n + 1 times two blanks.
void spacer(int n) { joinem(std::string(static_cast<size_t>(n + 1) * 2, ' ')); }

// The part of c's name after marker (the whole name when it has none).
const char* name_after(int c, const char* marker) {
  const char* name = name_of(c);
  if (begins_with(name, marker)) return name + std::strlen(marker);
  const int at = have_inside(c, marker);
  return at ? name + at + std::strlen(marker) : name;
}

// The report of what character c combines, at depth level: a superordinate
// character with absent and present and the characters below it, a plain
// subordinate with its states.
void show_combination(const Hierarchy& h, int c, int level) {
  const bool superordinate = !h.subs[static_cast<size_t>(c)].empty();
  if (!level) {
    joinem("Combining:\n  ", name_after(c, "sup_"));
  } else {
    spacer(level);
    joinem(superordinate ? name_after(c, "_sup_") : name_after(c, "sub_"));
  }
  joinem(fmt(" (char. %i)\n", c));
  if (superordinate) {
    for (const char* state : {"absent\n", "present\n"}) {
      spacer(level + 1);
      joinem(state);
    }
    for (const int d : h.linkpt(c)) show_combination(h, d, level + 2);
  } else {
    for (int s = 0; s < charcodes[c].numstates; ++s) {
      spacer(level);
      joinem(statenames && statenames[c] && statenames[c][s] ? statenames[c][s] : "", "\n");
    }
  }
  if (!level) joinem(fmt("  Combined character has %i states\n", h.combined_count(c)));
}

// With status reports on, the combination of a top character is shown.
void show_hierarchy(const Hierarchy& h, int p) {
  if (report_status && h.depends_on[p] < 0) show_combination(h, p, 0);
}

void convert(Hierarchy& h, int p, bool estimate) {
  const std::vector<int> linkpt = h.linkpt(p);
  const int minimum = estimate ? estimated_minimum(h, p, linkpt) : 1;
  const int n = h.combined_count(p);
  show_hierarchy(h, p);
  std::vector<std::vector<int>> combos(static_cast<size_t>(n));
  for (int j = 1; j < n; ++j) combos[static_cast<size_t>(j)] = id_a_state(j, linkpt);
  rename(rename_text(h, p, n, combos, linkpt));
  process_conversion(p, n, combos, linkpt);
  CharCode& cp = charcodes[p];
  cp.sankoff = 1;
  cp.changed = 1;
  cp.numstates = n;
  cp.usermaxstate = n;
  cp.usermin = 1;
  if (estimate) cp.minsteps = cp.usermin = minimum;
  recheck_asyms(p);
  user_maxstate = 1;
  for (const int q : linkpt) {
    CharCode& cq = charcodes[q];
    if (cq.former_costs > 0) {
      const int record = static_cast<int>(cq.former_sankoff) & (ANCESTRAL_BIT - 1);
      cq.sankoff = record & 1;
      if (record >> 1) cq.weight = record >> 1;
    }
    cq.active = 0;
  }
}

}  // namespace

bool namestart(int c, const char* prefix) {
  return discrete(c) && std::strlen(name_of(c)) > 4 && begins_with(name_of(c), prefix);
}

void auto_inappsank() {
  if (!charnames) errmsg("Must name characters before combining inapplicables");
  if (!allow_sankoff) errmsg("Sankoff characters have not been allowed");
  bool estimate = true, search = false;
  for (int c = peep(); c == '+' || c == '-' || c == '<'; c = peep()) {
    gtnb();
    if (c == '<') addasbin = 0;
    if (c == '+') search = true, estimate = false;
    if (c == '-') estimate = true, search = false;
  }
  release_memory();
  set_charcodes();
  Hierarchy h;
  h.find(false);
  int converted = 0;
  for (bool again = true; again;) {
    again = false;
    for (const int p : h.inapplist) {
      if (h.is_primary[p] != 1 || h.leads_to_primaries[p]) continue;
      convert(h, p, estimate);
      if (h.depends_on[p] >= 0) --h.leads_to_primaries[h.depends_on[p]];
      h.is_primary[p] = -1;
      ++converted;
      again = true;
    }
  }
  if (!converted) {
    joinem("No conversions done", h.skipped ? " (some characters were already converted)" : "", "\n");
    return;
  }
  data_needs.inapplicables_as_sankoff(1);
  release_memory();
  set_charcodes();
  delete_extra_state_names(1);
  if (search) {
    const Keep<unsigned char> quiet = keep_silent(1);
    optim_hooks.search_sankoff_minima();
  }
  joinem(
      fmt("Converted %i character complexes (set to Sankoff, with\nproper costs; also changed matrix and character "
          "names).\n",
          converted));
}

void undo_auto_inappsank() {
  if (!charnames || !allow_sankoff) return;
  release_memory();
  Hierarchy h;
  h.find(true);
  int undone = 0;
  for (const int c : h.inapplist) {
    CharCode& cc = charcodes[c];
    const int record = static_cast<int>(cc.former_costs);
    cc.costs[0][1] = record & GAIN_MASK;
    cc.costs[1][0] = (record >> GAIN_BITS) ? record >> GAIN_BITS : 1;
    cc.former_costs = -1;
    const int flags = static_cast<int>(cc.former_sankoff);
    cc.sankoff = flags & 1;
    cc.ancestral = (flags & ANCESTRAL_BIT) != 0;
    if ((flags & (ANCESTRAL_BIT - 1)) >> 1) cc.weight = (flags & (ANCESTRAL_BIT - 1)) >> 1;
    cc.numstates = cc.allstates = 2;
    cc.usermin = 0;
    cc.usermaxstate = 0;
    cc.changed = 1;
    for (int t = 0; t < nt; ++t) {
      const uint32_t cell = matrix_cell(t, c);
      if (is_missing(cell) || cell == 1) continue;
      set_matrix_cell(t, c, cell & 1 ? 3 : 2);
    }
    rename(std::to_string(c) + " " + name_of(c) + " absent present ;; ");
    recheck_asyms(c);
    for (const int d : h.subs[static_cast<size_t>(c)]) charcodes[d].active = 1;
    ++undone;
  }
  data_needs.inapplicables_as_sankoff(-1);
  if (undone) {
    set_charcodes();
    delete_extra_state_names(0);
  }
  joinem(fmt("%i character complexes set back to original form\n", undone));
}
