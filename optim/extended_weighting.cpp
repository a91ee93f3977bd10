// Extended implied weighting: the xpiwe command that defines weighting sets,
// constant-weight characters and individual concavities; the bookkeeping of
// the sets (renumbering, landmark sets last, which sets are packed); the fit
// tables of sets under a user weighting function; and the set fits of a
// scored tree with their shares among the members.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/fit_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

// Keeps the user's weighting sets and constant weights per character, turns the sets into the
// packed records used in scoring, and converts a set's summed extra steps into a fit. Commands
// edit xdopiwe_isinset_user, xdopiwe_fixwt_user and multik_userk; renumbering then closes gaps
// and, with landmark characters, puts their sets last. fill_packed_sets rebuilds the totals in
// xdopiwe_setlist, which multiset_fitalloc needs for its tables; under individual concavities
// multik_check_set_coherence must come before the tables too. For a tree, set_all_wtsets_to_zero
// loads the starting steps and put_wtsets_in_charcodes turns the steps reached into fits.
int xdopiwe_non_landsets = 0;
int xdopiwe_num_landsets = 0;

namespace {

bool in_sector_task() { return iamslave && optim_hooks.sector_task(); }
bool in_recursion_or_sector() { return search_hooks.recursion_level() || in_sector_task(); }

bool is_landmark_char(int c) { return charcodes[c].datatype == 16; }

bool any_landmarks() {
  for (int c = 0; c < nc; ++c)
    if (is_landmark_char(c)) return true;
  return false;
}

bool is_constant_weight(int c) { return xdopiwe_fixwt_user && xdopiwe_fixwt_user[c]; }
// A null array reads as -1, the mark of a character in no set, so readers need no null test. A
// result of 0 or more also proves that the array exists and may be written.
int user_set_of(int c) { return xdopiwe_isinset_user ? xdopiwe_isinset_user[c] : -1; }

// Some character is of constant weight or in a weighting set.
bool sets_or_constants_defined() {
  for (int c = 0; c < nc; ++c)
    if (is_constant_weight(c) || user_set_of(c) >= 0) return true;
  return false;
}

void set_title(const std::string& text) {
  // A longer title is cut to leave room for the terminating null.
  const size_t n = std::min(text.size(), sizeof tabletitle - 1);
  text.copy(tabletitle, n);
  tabletitle[n] = '\0';
}

// Renumbers the sets in the order of the first character (of the given
// kind) that uses them; sets not reached keep their relative order after.
void renumber_in_order_of(const std::vector<int>& order) {
  // The value -1 marks a set not met yet, so the first character using a set fixes its new number.
  // If the characters in order are in sets 2, 0 and 2, set 2 becomes 0 and set 0 becomes 1.
  std::vector<int> newnum(static_cast<size_t>(std::max(xdopiwe_numsets, 0)), -1);
  int next = 0;
  for (const int c : order) {
    const int s = user_set_of(c);
    if (s >= 0 && s < xdopiwe_numsets && newnum[s] < 0) newnum[s] = next++;
  }
  // The members are rewritten in a second pass because the first still looks up old numbers;
  // changing them on the way would mix old and new.
  for (int c = 0; c < nc; ++c) {
    const int s = user_set_of(c);
    if (s >= 0 && s < xdopiwe_numsets) xdopiwe_isinset_user[c] = newnum[s];
  }
  weighting_settings.xdopiwe_numsets = next;
}

// Nothing resets this, so the message appears once per run while later mixed sets are split
// silently.
int mixed_sets_warned = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Renumbering of the sets
// ---------------------------------------------------------------------------

void end_extended_weighting() { xdopiwe_stat = 0; }
// Lowering the count is enough to drop the landmark sets only because they are numbered last.
void leave_out_landmark_sets() { xdopiwe_numpacksets = xdopiwe_non_landsets; }

// Provides room for at least one character and writes no set numbers into it, unlike
// fill_packed_sets, which starts from -1.
void take_packed_set_numbers(int characters) {
  xdopiwe_isinset_true = loram_of<int>(static_cast<uint64_t>(std::max(characters, 1)));
}
// Marks for each set whether it holds landmark and other characters, then moves the landmark
// members of a mixed set to a new set. The count is taken before the loop: sets added on the way
// hold landmarks alone and need no test.
void ban_mixed_weighting_sets() {
  const int sets = xdopiwe_numsets;
  std::vector<char> land(static_cast<size_t>(std::max(sets, 0)), 0), other(land);
  for (int c = 0; c < nc; ++c) {
    const int s = user_set_of(c);
    if (s < 0 || s >= sets) continue;
    (is_landmark_char(c) ? land : other)[s] = 1;
  }
  for (int s = 0; s < sets; ++s) {
    if (!(land[s] && other[s])) continue;
    if (!mixed_sets_warned) {
      mixed_sets_warned = 1;
      warnem(
          "Weighting sets can't contain both landmark and non-landmark characters\nMixed weighting sets will be "
          "split in two");
    }
    // The old count is the number of the new set. With 3 sets and set 1 mixed, the landmark
    // characters of set 1 go to set 3 and the count becomes 4.
    const int split = weighting_settings.xdopiwe_numsets++;
    for (int c = 0; c < nc; ++c)
      if (user_set_of(c) == s && is_landmark_char(c)) xdopiwe_isinset_user[c] = split;
  }
}

// Numbering by first use, with the other characters listed ahead of the landmark ones, gives the
// landmark sets the highest numbers. Mixed sets must have been split before, since such a set
// would be numbered among the others.
void place_landsets_at_the_end() {
  std::vector<int> order;
  for (int c = 0; c < nc; ++c)
    if (!is_landmark_char(c)) order.push_back(c);
  for (int c = 0; c < nc; ++c)
    if (is_landmark_char(c)) order.push_back(c);
  renumber_in_order_of(order);
}

// Makes the set numbers run from 0 without gaps. With 4 sets of which number 1 is empty, sets 0, 2
// and 3 become 0, 1 and 2 and the count 3. Landmark sets are split off before the count of used
// sets and moved to the end after it.
void renumber_weighting_sets() {
  if (!xdopiwe_isinset_user) return;
  const bool landmarks = any_landmarks();
  if (landmarks) ban_mixed_weighting_sets();
  // Set numbers no character uses are dropped; the others keep their order.
  std::vector<char> used(static_cast<size_t>(std::max(xdopiwe_numsets, 0)), 0);
  for (int c = 0; c < nc; ++c) {
    const int s = user_set_of(c);
    if (s >= 0 && s < xdopiwe_numsets) used[s] = 1;
  }
  std::vector<int> newnum(used.size(), -1);
  int next = 0;
  for (size_t s = 0; s < used.size(); ++s)
    if (used[s]) newnum[s] = next++;
  for (int c = 0; c < nc; ++c) {
    const int s = user_set_of(c);
    // A number at or above the count belongs to no defined set, so its character is left without
    // one.
    if (s >= 0) xdopiwe_isinset_user[c] = s < xdopiwe_numsets ? newnum[s] : -1;
  }
  // The count changes only after the members are rewritten; a lower count set earlier would make
  // the highest old numbers look undefined and drop their characters.
  weighting_settings.xdopiwe_numsets = next;
  if (landmarks) place_landsets_at_the_end();
}

// Set numbers stay as they are inside a recursion, or when the data were not read under implied
// weighting.
void find_true_number_of_sets() {
  if (userdef_fitf && !search_hooks.recursion_level()) renumber_weighting_sets();
}

// Rebuilds the packed set number of each character and the totals of the packed sets. The user
// numbers are closed up first, because find_number_of_active_sets and the lookup in
// xdopiwe_matchsets work on them.
void fill_packed_sets(bool internal_bases) {
  find_true_number_of_sets();
  find_number_of_active_sets();
  xdopiwe_isinset_true = loram_of<int>(static_cast<uint64_t>(std::max(nc, 1)));
  std::fill(xdopiwe_isinset_true, xdopiwe_isinset_true + std::max(nc, 1), -1);
  // In a sector or a recursion the user numbers are taken over unchanged, and the set records keep
  // the totals and tables they have.
  if (scoring_a_sector() || search_hooks.recursion_level()) {
    if (xdopiwe_isinset_user) std::copy(xdopiwe_isinset_user, xdopiwe_isinset_user + nc, xdopiwe_isinset_true);
    return;
  }
  for (int s = 0; s < xdopiwe_numpacksets; ++s) {
    WeightingSet& set = xdopiwe_setlist[s];
    // The totals below are sums, so they must restart from zero. A null table marks a set without
    // one: multiset_fitalloc tests it before sharing, and weighting_set_fit then uses the formula.
    set.total_weight = set.extra_range = 0;
    set.full_base = set.reduced_base = 0;
    set.fit_table = nullptr;
  }
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    const int user = user_set_of(c);
    if (!cc.active || user < 0 || user >= xdopiwe_numsets) continue;
    // The entry is negative for a user set that has no packed record; the character then keeps
    // that negative number and adds to no total.
    const int s = xdopiwe_matchsets[user];
    xdopiwe_isinset_true[c] = s;
    if (s < 0) continue;
    WeightingSet& set = xdopiwe_setlist[s];
    set.total_weight += static_cast<uint32_t>(cc.weight);
    // The range is the weighted sum of the steps possible beyond the minimum. A character of
    // weight 2 with a minimum of 1 and a maximum of 4 adds 6 here and 2 to the total weight.
    set.extra_range += static_cast<uint32_t>(std::max(0, cc.maxsteps - cc.minsteps) * cc.weight);
    // A character that cannot change keeps its internal steps in the set.
    if (internal_bases && !cc.continuous && cc.minsteps == cc.maxsteps)
      set.full_base += static_cast<double>(cc.internal) * cc.weight;
  }
}

// ---------------------------------------------------------------------------
// Concavities and tables of the packed sets
// ---------------------------------------------------------------------------

void multik_check_set_coherence() {
  // Scoring applies one concavity to a whole set, so the active members must agree exactly;
  // inactive ones may differ. The first active member serves as the reference, and its value is
  // then stored in the set's record.
  if (search_hooks.recursion_level() || !xdopiwe_isinset_true || !multik_userk) return;
  const int sets = std::clamp(xdopiwe_numpacksets, 0, nc);
  std::vector<int> first(static_cast<size_t>(sets), -1);
  for (int c = 0; c < nc; ++c) {
    if (!charcodes[c].active) continue;
    const int s = xdopiwe_isinset_true[c];
    if (s < 0 || s >= sets) continue;
    if (first[s] < 0) {
      first[s] = c;
      continue;
    }
    if (multik_userk[c] != multik_userk[first[s]])
      errmsg(
          fmt("Every character in a weighting set must have the same concavity!\nChar. %i (set %i) doesn't have "
              "the same k as preceding chars. in the set...",
              c, s));
  }
  for (int s = 0; s < sets; ++s) {
    WeightingSet& set = xdopiwe_setlist[s];
    // A set without active members, or whose value is unset (zero or less), takes the general
    // concavity.
    const double k = first[s] >= 0 && multik_userk[first[s]] > 0 ? multik_userk[first[s]] : konk;
    set.concavity = k;
    // The factor makes the first step cost the same under any concavity. With konk 3 and k 7 it is
    // 8 / 4 = 2, and a first step costs 2 * 1/8 = 1/4, just as 1 / (1 + 3) does.
    set.factor = (k + 1) / (konk + 1);
  }
}

// Tabulates the fit of each packed set against its weighted extra steps when a user weighting
// function is in force. It reads total_weight, extra_range and, under individual concavities,
// concavity, so those must be filled in before.
void multiset_fitalloc() {
  if (!(xdopiwe_stat && dopiwe && userdef_weighting_func)) return;
  const int sets = std::clamp(xdopiwe_numpacksets, 0, nc);
  const bool report = !search_hooks.recursion_level();
  for (int j = 0; j < sets; ++j) {
    if (report) dildit(j, sets, fmt("Extrapolating set %i of %i", j + 1, sets).c_str());
    WeightingSet& set = xdopiwe_setlist[j];
    // Raising the weight and the range to at least 1 avoids a division by zero and leaves even an
    // empty set with a table of two entries.
    const double s = std::max<uint32_t>(set.total_weight, 1);
    const int a = static_cast<int>(std::max<uint32_t>(set.extra_range, 1));
    const double e = multik_is_on && set.concavity > 0 ? konk / set.concavity : 1;
    if (!multik_is_on) {
      // A set of the same total weight whose range is at least as wide has the same table.
      bool shared = false;
      // Without individual concavities an entry depends only on the total weight and the step
      // count, so the start of a longer table serves a shorter range. Both records then point to
      // the same memory.
      for (int i = 0; i < j && !shared; ++i) {
        const WeightingSet& earlier = xdopiwe_setlist[i];
        if (earlier.total_weight == set.total_weight && earlier.extra_range >= set.extra_range && earlier.fit_table) {
          set.fit_table = earlier.fit_table;
          shared = true;
        }
      }
      if (shared) continue;
    }
    // The function the set's members follow: the user function, or its
    // increments stretched by k / ks under individual concavities.
    const int span = static_cast<int>(std::floor(a / s * e)) + 2;
    // The two spare positions keep the interpolation inside the array. With a range of 6, a weight
    // of 4 and e = 1, the mean reaches 1.5, span is 3, and the last point offered to the
    // interpolation is 2.
    std::vector<double> g(static_cast<size_t>(span) + 1);
    if (e == 1) {
      for (int i = 0; i <= span; ++i) g[i] = user_fit_at(i);
    } else {
      const int count = std::max(globmaxh, span);
      std::vector<double> d(static_cast<size_t>(count) + 1);
      for (int i = 0; i <= count; ++i) d[i] = user_fit_at(i + 1) - user_fit_at(i);
      g[0] = 0;
      g[1] = 1;
      for (int i = 0; i + 2 <= span; ++i) g[i + 2] = g[i + 1] + interpolate_fit(d.data(), count, (i + 1) * e);
    }
    // The set counts as s characters, each with the set's average extra steps.
    set.fit_table = loram_of<double>(static_cast<uint64_t>(a) + 1);
    set.fit_table[0] = 0;
    // For a set of weight 4 with 6 extra steps and e = 1, the entry is 4 times the function at
    // 1.5.
    for (int i = 1; i <= a; ++i) set.fit_table[i] = s * interpolate_fit(g.data(), span - 1, i / s * e);
  }
  if (report && sets) dildit(sets, sets, "");
}

// ---------------------------------------------------------------------------
// Set fits of a scored tree
// ---------------------------------------------------------------------------

void set_all_wtsets_to_zero() {
  if (!(xdopiwe_stat && dopiwe)) return;
  // With fewer taxa than the full data, in a recursion or in a sector task, the sets start from
  // the base kept for reduced data. Despite the name, the starting steps need not be zero:
  // full_base may hold steps of characters that cannot change.
  const bool reduced = realntax != ntax || search_hooks.recursion_level() || in_sector_task();
  for (int s = 0; s < xdopiwe_numpacksets; ++s) {
    WeightingSet& set = xdopiwe_setlist[s];
    set.current_steps = reduced ? set.reduced_base : set.full_base;
  }
}

double weighting_set_fit(const WeightingSet& set, double steps) {
  if (userdef_weighting_func && set.fit_table) {
    // The table holds one entry per whole number of extra steps below the
    // set's largest weighted extra steps; from there on its last entry stands.
    const long long last = std::max<long long>(1, set.extra_range) - 1;
    // Fractions of a step are dropped and negative steps read entry 0, so the index stays within
    // the table.
    const long long at = steps > 0 ? std::min(static_cast<long long>(std::floor(steps)), last) : 0;
    return set.fit_table[at];
  }
  const double n = set.total_weight;
  // A set without weight has no average, so it returns before the division.
  if (n <= 0) return 0;
  const double u = steps / n;
  if (multik_is_on) return set.factor * u / (u + set.concavity) * n;
  // The set is treated as n characters with the same average homoplasy. With a weight of 4, 6
  // steps and konk 3, u is 1.5 and the fit is 1.5 / 4.5 * 4 = 1.333.
  return u / (konk + u) * n;
}

// Returns the sum of the set fits and leaves each set's fit in its record, where set_tables reads
// it. The steps of the tree must already be in current_steps. Without packed set numbers the total
// is still returned, but no character gets a share.
double put_wtsets_in_charcodes() {
  double total = 0;
  const int sets = std::clamp(xdopiwe_numpacksets, 0, nc);
  for (int s = 0; s < sets; ++s) {
    WeightingSet& set = xdopiwe_setlist[s];
    set.fit = weighting_set_fit(set, set.current_steps);
    total += set.fit;
  }
  if (!xdopiwe_isinset_true) return total;
  // Each member's share is its part of the set's extra steps.
  for (int c = 0; c < nc; ++c) {
    CharCode& cc = charcodes[c];
    const int s = xdopiwe_isinset_true[c];
    if (!cc.active || s < 0 || s >= sets) continue;
    const WeightingSet& set = xdopiwe_setlist[s];
    // The extra steps are found differently for each kind of character. A packed one uses cursteps
    // directly; an ordinary one with 4 steps, 1 internal step and a minimum of 2 has 3.
    double x;
    if (cc.packed)
      x = cc.cursteps;
    else if (cc.continuous)
      x = cc.auxsteps + cc.internal - cc.contmin;
    else if (is_landmark_char(c))
      x = cc.auxsteps - cc.minsteps;
    else
      x = static_cast<double>(cc.cursteps) + cc.internal - cc.minsteps;
    // If the set has a fit of 1.333 on 6 steps, a member with 3 extra steps gets 0.667. A negative
    // count is taken as 0, and a set without steps gives 0 instead of dividing by zero.
    cc.charfit = set.current_steps > 0 ? set.fit * std::max(0.0, x) / set.current_steps : 0;
  }
  return total;
}

void warn_about_all_wts_constant() {
  if (!(xdopiwe_stat && dopiwe) || search_hooks.recursion_level()) return;
  int active = 0;
  for (int c = 0; c < nc; ++c) {
    if (!charcodes[c].active) continue;
    ++active;
    // One active character of variable weight settles the matter, so past the loop the active
    // characters, if there are any, are all of constant weight.
    if (!is_constant_weight(c)) return;
  }
  if (active)
    warnem(
        "All active characters are of constant weight.\nThis is an inefficient way to find trees\nof "
        "minimum-length under equal weights");
  else
    warnem("No characters are active.  Sure you want to calculate \"scores\"?");
}

// ---------------------------------------------------------------------------
// Reports and saving
// ---------------------------------------------------------------------------

void report_xpiwe_status(int table) {
  spewem(xdopiwe_stat ? "Using extended implied weighting" : "Not using extended implied weighting");
  if (!xdopiwe_stat) return;
  if (opttag || schtag)
    myp("Unit-step in constant-weight characters (with current K settings): %.6f\n", xdopiwe_factor);
  if (!table) return;
  std::vector<int> member(static_cast<size_t>(nc));
  bool fixed = false;
  int free_chars = 0;
  for (int c = 0; c < nc; ++c) {
    if (is_constant_weight(c)) {
      // Constant weight takes precedence over set membership and is left out of the count of
      // characters in no set. The temporary -2 keeps it apart from the -1 of those characters.
      member[c] = -2;
      fixed = true;
    } else {
      member[c] = user_set_of(c);
      if (member[c] < 0) ++free_chars;
    }
  }
  if (fixed)
    set_title(fmt("Set-membership (X=fixed, -=none), %i sets (%i chars in no set)", xdopiwe_numsets + 1, free_chars));
  else
    set_title(fmt("Set-membership (-=none), %i sets (%i chars in no set)", xdopiwe_numsets, free_chars));
  // The table printer shows -5 as X and -1 as --.
  for (int c = 0; c < nc; ++c)
    if (member[c] == -2) member[c] = -5;
  // The labels by character are switched on for this table alone and must be switched off again,
  // or they would stay on for later tables.
  label_tables_by_characters(true);
  printable(0, nc, member.data());
  label_tables_by_characters(false);
}

namespace {

// Character numbers, "%6i " ten to a line, continuation lines indented.
std::string numbers_ten_to_a_line(const std::vector<int>& chars, const char* indent) {
  std::string text;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (i && i % 10 == 0) text += std::string("\n") + indent;
    text += fmt("%6i ", chars[i]);
  }
  return text;
}

}  // namespace

// Writes the constant weights and the sets as xpiwe commands that can be read back. The
// constant-weight line has the form constant_weights parses: the steps, an x, the factor and the
// characters.
void save_xpiwe_status() {
  std::vector<int> fixed;
  for (int c = 0; c < nc; ++c)
    if (is_constant_weight(c)) fixed.push_back(c);
  if (!fixed.empty()) {
    myp("xpiwe /%fx%f \n", xdopiwe_eqsteps, xdopiwe_user_factor);
    myp("   %s;\n", numbers_ten_to_a_line(fixed, "   "));
  }
  for (int s = 0; s < xdopiwe_numsets; ++s) {
    std::vector<int> members;
    for (int c = 0; c < nc; ++c)
      if (user_set_of(c) == s) members.push_back(c);
    if (members.empty()) continue;
    // A plain "[" list forms one set and leaves the earlier ones in place, so one command per set
    // restores them all; "]" would clear the sets written before it.
    myp("xpiwe [ %s;\n", numbers_ten_to_a_line(members, "        "));
  }
}

// ---------------------------------------------------------------------------
// The xpiwe command
// ---------------------------------------------------------------------------

[[noreturn]] void schemerr() { errmsg("Expected scheme of subsets (e.g. \"12:3\" or \"1:2:3\")"); }

// Reads one group of a scheme as a bit mask and returns 0 when a later group is not introduced by
// a colon. For "12:3" the first call gives 1 | 2 = 3, the second 4, and a third call finds no
// colon and gives 0.
int getnexsubset(int later) {
  if (later) {
    if (peep() != ':') return 0;
    gtnb();
  }
  int c = gtnb();
  if (c < '1' || c > '3') schemerr();
  int mask = 1 << (c - '1');
  for (int digits = 1; digits < 3; ++digits) {
    c = gtch();
    if (c >= '1' && c <= '3') {
      mask |= 1 << (c - '1');
      continue;
    }
    if (c == ':' || c == ';' || c == EOF) {
      // The colon or semicolon goes back to the input, because the next call tests for the colon
      // and the command still needs its end.
      if (c != EOF) ungtch();
      return mask;
    }
    schemerr();
  }
  return mask;
}

namespace {

// The characters listed (in character order), and whether any was listed
// after a minus sign.
std::vector<int> listed_characters(std::vector<signed char>& mask) {
  // Positive entries are the listed characters and go into the result. Negative ones remain in the
  // mask only, where constant_weights uses them to release characters.
  mask.assign(static_cast<size_t>(nc), 0);
  read_scope(mask.data(), 0, nc, "character", charnames);
  std::vector<int> chars;
  for (int c = 0; c < nc; ++c)
    if (mask[c] > 0) chars.push_back(c);
  return chars;
}

// A character is either in a set or of constant weight, so joining a set ends its constant weight.
// Both arrays must exist.
void put_in_set(int c, int s) {
  xdopiwe_isinset_user[c] = s;
  xdopiwe_fixwt_user[c] = 0;
}

// The three subsets of a position scheme (bit 0 = position 1), checked.
std::vector<int> read_scheme() {
  std::vector<int> subsets;
  for (int i = 0; i < 3; ++i) {
    const int m = getnexsubset(i > 0);
    if (i > 0 && !m) break;
    subsets.push_back(m);
  }
  // Two groups sharing a position have a common bit: "12:23" gives 3 and 6, which share 2. Without
  // this test the later group would silently take the position.
  for (size_t i = 0; i < subsets.size(); ++i)
    for (size_t j = i + 1; j < subsets.size(); ++j)
      if (subsets[i] & subsets[j]) errmsg("Sub-sets must be mutually exclusive");
  return subsets;
}

// One group of characters (consecutive in number) distributed into new
// sets: all in one, in sets of n, or by position in triplets.
struct SetShape {
  int kind = 0;  // 0 one set, 1 sets of size, 2 scheme
  int size = 0;
  std::vector<int> subsets;
};

void form_sets(const std::vector<int>& chars, const SetShape& shape) {
  if (shape.kind == 0) {
    // A new set takes the old count as its number. An empty list still uses up a number, which the
    // renumbering at the end of define_sets removes.
    const int s = weighting_settings.xdopiwe_numsets++;
    for (const int c : chars) put_in_set(c, s);
    return;
  }
  if (shape.kind == 1) {
    for (size_t i = 0; i < chars.size(); ++i) {
      // A set is opened before the first character and again after every shape.size of them, so 7
      // characters in sets of 3 give sets of 3, 3 and 1. The size must be at least 1, which
      // read_shape ensures.
      if (i % static_cast<size_t>(shape.size) == 0) ++weighting_settings.xdopiwe_numsets;
      put_in_set(chars[i], xdopiwe_numsets - 1);
    }
    return;
  }
  if (chars.empty()) return;
  // The set of each position (1 to 3) of a triplet, -1 for none.
  int set_of_position[3] = {-1, -1, -1};
  for (const int m : shape.subsets) {
    if (!m) continue;
    const int s = weighting_settings.xdopiwe_numsets++;
    for (int p = 0; p < 3; ++p)
      if (m >> p & 1) set_of_position[p] = s;
  }
  const int first = chars.front();
  for (const int c : chars) {
    // Positions are counted from the first character of the group, not from character 0. For
    // "12:3" starting at character 10, characters 10, 11 and 13 share a set and 12 goes to the
    // other. A position the scheme does not name leaves its characters as they were.
    const int s = set_of_position[(c - first) % 3];
    if (s >= 0) put_in_set(c, s);
  }
}

SetShape read_shape() {
  SetShape shape;
  const int c = peep();
  if (c == '=') {
    gtnb();
    const double n = gtdouble();
    if (n < 1) errmsg("Must give set-size (one or larger!)");
    shape.kind = 1;
    // The cap keeps the conversion to int in range; a fraction is dropped, so 3.7 gives sets of 3.
    shape.size = static_cast<int>(std::min(n, 2147483647.0));
  } else if (c == '/') {
    gtnb();
    shape.kind = 2;
    shape.subsets = read_scheme();
  }
  return shape;
}

// "[" or "]": new sets from the listed characters.
void define_sets(bool replace) {
  std::vector<signed char> mask;
  // The list and the shape are read in full before any set changes, so a syntax error leaves the
  // definitions as they were.
  const std::vector<int> chars = listed_characters(mask);
  const SetShape shape = read_shape();
  if (!replace) {
    if (shape.kind == 2 && !chars.empty() && chars.back() - chars.front() + 1 != static_cast<int>(chars.size()))
      errmsg("The \"/\" option requires a set of contiguous characters!");
    form_sets(chars, shape);
  } else {
    // All memberships are cleared, including those of unlisted characters, but constant weights of
    // unlisted characters stay.
    for (int c = 0; c < nc; ++c) xdopiwe_isinset_user[c] = -1;
    weighting_settings.xdopiwe_numsets = 0;
    // Runs of consecutive characters of the same block.
    std::vector<int> run;
    for (size_t i = 0; i < chars.size(); ++i) {
      const int c = chars[i];
      // A gap in the numbers or a change of block closes the run, and the shape starts afresh in
      // the next one. With characters 0 to 9 in one block and 10 to 19 in another, a plain list
      // gives two sets, and triplet positions restart at 10.
      if (!run.empty() && (c != run.back() + 1 || charcodes[c].block != charcodes[run.back()].block)) {
        form_sets(run, shape);
        run.clear();
      }
      run.push_back(c);
    }
    if (!run.empty()) form_sets(run, shape);
  }
  // Moving characters out of older sets may empty some of them, so the numbers are closed up
  // before the count is reported.
  renumber_weighting_sets();
  myp(replace ? "Sets: %i sets for group-weighting defined\n" : "Weighting sets: %i sets for group-weighting defined\n",
      xdopiwe_numsets);
}

// "/" n ["x" f] characters: constant-weight characters.
void constant_weights() {
  const double n = gtdouble();
  if (n < 0) errmsg("Expected number of steps to equate with constant-weight characters");
  double factor = 1;
  if (gotc('x') || gotc('X')) {
    factor = gtdouble();
    if (!(factor > 0)) errmsg("Expected factor, greater than 0");
  }
  std::vector<signed char> mask;
  listed_characters(mask);
  // The values are stored only once the whole command has been read, so an error in the list does
  // not leave new steps or a new factor behind.
  xdopiwe_eqsteps = std::floor(n);
  xdopiwe_user_factor = factor;
  // Listed characters become constant and leave their set, those after a minus sign lose their
  // constant weight, and the rest keep their state.
  for (int c = 0; c < nc; ++c) {
    if (mask[c] > 0) {
      xdopiwe_fixwt_user[c] = 1;
      xdopiwe_isinset_user[c] = -1;
    } else if (mask[c] < 0) {
      xdopiwe_fixwt_user[c] = 0;
    }
  }
  int fixed = 0;
  for (int c = 0; c < nc; ++c) fixed += is_constant_weight(c);
  myp("Sets: %i characters of constant weight, %i characters of variable weights\n", fixed, nc - fixed);
}

// "(" "*" or "=": concavities derived from the missing entries.
void concavities_from_missing(bool equalize) {
  // Each part is optional and defaults to the value in force. "0.5<3/10" gives a factor of 0.5, a
  // maximum proportion of 3 and a base concavity of 10; the parts must come in this order.
  double f = multik_missfactor, m = multik_maxprop, k = konk;
  const int c = peep();
  if ((c >= '0' && c <= '9') || c == '.') f = gtdouble();
  if (gotc('<')) {
    m = gtdouble();
    if (m < 1) errmsg("Maximum proportion must be >= 1");
  }
  if (gotc('/')) k = gtdouble();
  if (!(f >= 0 && f <= 1 && k > 0 && k <= 1000))
    errmsg(
        "Factor f for predicting homoplasy in missing entries must be 0 <= f <= 1\nand base k must be 0 < k <= 1000");
  multik_equalize = equalize;
  multik_maxprop = m;
  // This replaces the general concavity itself, and it is stored before calculate_all_kas is
  // called.
  weighting_settings.konk = k;
  weighting_settings.multik_missfactor = f;
  if (f > 0) {
    xdopiwe_stat = 1;
    multik_is_on = 1;
    myp("Missing entries will be assumed to have %.1f%% the homoplasy of \nobserved entries; homoplasy in missing "
        "entries not to be\n",
        f * 100);
    myp("increased beyond %.3f times observed homoplasy\n", multik_maxprop);
    calculate_all_kas();
  } else {
    multik_is_on = 0;
    // Sets and constant weights also need extended weighting, so it is switched off only when
    // neither is defined.
    if (!sets_or_constants_defined()) xdopiwe_stat = 0;
    spewem("Missing entries will be assumed to have NO homoplasy");
  }
}

// "(": individual concavities.
void concavities() {
  const int c = peep();
  if (c == ';' || c == EOF) {
    turn_implied_weighting_on();
    xdopiwe_stat = 1;
    multik_is_on = 1;
    spewem("Will use individual concavities for implied weights analyses");
    int unset = 0;
    for (int i = 0; i < nc; ++i)
      if (multik_userk[i] <= 0) {
        // The current general value is copied into the character, so a later change of konk will
        // not reach it.
        multik_userk[i] = konk;
        ++unset;
      }
    if (unset) myp("(note: set concavity for %i previously unset characters to default)\n", unset);
    return;
  }
  if (c == '*' || c == '=') {
    gtnb();
    concavities_from_missing(c == '=');
    return;
  }
  if (c == '/') errmsg("Must provide list of characters to apply a k value...");
  std::vector<signed char> mask;
  const std::vector<int> chars = listed_characters(mask);
  double k = konk;
  if (gotc('/')) k = gtdouble();
  if (!(k > 0 && k <= 1000)) errmsg("Individual k values must be 0 < k <= 1000");
  if (chars.empty()) errmsg("No characters in list");
  for (const int i : chars) multik_userk[i] = k;
  multik_is_on = 1;
  xdopiwe_stat = 1;
  // An explicit list ends the derivation from missing entries. Characters not listed keep the
  // concavity they had.
  weighting_settings.multik_missfactor = 0;
  multik_equalize = 0;
  myp("Set concavity for %i character(s) to %.6f\n", static_cast<int>(chars.size()), k);
}

// "&": tables of the sets on the trees listed.
void set_tables() {
  enum { STEPS = 1, SCORES = 2, HOMOPLASY = 4, SIZE = 8, COST = 16, KVALUE = 32 };
  static const struct {
    const char* word;
    int bit;
  } words[] = {{"steps", STEPS}, {"scores", SCORES}, {"homoplasy", HOMOPLASY},
               {"size", SIZE},   {"cost", COST},     {"kvalue", KVALUE}};
  int shown = 0;
  while (true) {
    const int c = peep();
    if (c == '{' || (c >= '0' && c <= '9') || c == ';' || c == EOF) break;
    if (getdastr() <= 0) break;
    int bit = 0;
    // The whole table is searched, so if a typed word matches several entries, the last one in the
    // table wins.
    for (const auto& w : words)
      if (namtrun(cmdname, w.word)) bit = w.bit;
    if (!bit) errmsg("Unidentified string in \"xpiwe\" options:", cmdname);
    shown |= bit;
  }
  if (!shown) shown = SIZE;
  optmem();
  std::vector<signed char> mask(static_cast<size_t>(std::max(trees_in_mem, 1)), 0);
  // When no trees are listed, all trees in memory are used.
  if (!read_scope(mask.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(mask.begin(), mask.end(), 1);
  std::vector<int> trees;
  for (int t = 0; t < trees_in_mem; ++t)
    if (mask[t] > 0) trees.push_back(t);
  // This must come before the tables, which find the packed record of a user set through
  // xdopiwe_matchsets.
  find_number_of_active_sets();
  const int sets = xdopiwe_numsets;
  if (sets <= 0) {
    spewem("No weighting sets defined...");
    return;
  }
  if (trees.empty()) return;
  // One value per defined set from its packed record (-1 without active characters).
  auto values = [&](auto&& of) {
    std::vector<double> v(static_cast<size_t>(sets), -1);
    for (int s = 0; s < sets; ++s) {
      const int p = xdopiwe_matchsets[s];
      if (p >= 0) v[s] = of(xdopiwe_setlist[p]);
    }
    return v;
  };
  auto print = [&](const std::string& title, const std::vector<double>& v) {
    set_title(title);
    printable_floats(0, sets, v.data());
  };
  auto per_tree = [&](const char* line, auto&& of) {
    spewem(line);
    for (const int t : trees) {
      // The records hold the steps and fits of the last tree scored, so each tree needs its own
      // pass just before its values are copied.
      packdownpass(mem_tree[t]);
      print(fmt("For tree %i", t), values(of));
    }
  };
  auto set_k = [](const WeightingSet& set) { return multik_is_on && set.concavity > 0 ? set.concavity : konk; };
  if (shown & KVALUE) {
    packdownpass(mem_tree[trees.front()]);
    print("Concavity for weighting sets", values(set_k));
  }
  if (shown & COST)
    per_tree("Cost of adding a step to an average character in the set", [&](const WeightingSet& set) {
      // The cost is the rise in fit when the average member goes from u to u + 1 extra steps. With
      // konk 3 and u = 1 it is 2/5 - 1/4 = 0.15. Individual concavities add the same scaling as in
      // the set's factor.
      const double u = set.total_weight ? set.current_steps / set.total_weight : 0;
      if (!multik_is_on) return (u + 1) / (u + 1 + konk) - u / (u + konk);
      const double ks = set_k(set);
      return ((u + 1) / (u + 1 + ks) - u / (u + ks)) * (ks + 1) / (konk + 1);
    });
  if (shown & SIZE) {
    packdownpass(mem_tree[trees.front()]);
    std::vector<int> v(static_cast<size_t>(sets), -1);
    // The figure is the summed weight, so an active character of weight 3 counts as 3. Sets
    // without a packed record keep -1.
    for (int s = 0; s < sets; ++s)
      if (xdopiwe_matchsets[s] >= 0) v[s] = static_cast<int>(xdopiwe_setlist[xdopiwe_matchsets[s]].total_weight);
    set_title("Number of active characters in weighting sets");
    printable(0, sets, v.data());
  }
  if (shown & HOMOPLASY)
    per_tree("Average homoplasy for weighting sets",
             [](const WeightingSet& set) { return set.total_weight ? set.current_steps / set.total_weight : 0.0; });
  if (shown & SCORES) per_tree("Sums of scores for weighting sets", [](const WeightingSet& set) { return set.fit; });
  if (shown & STEPS)
    per_tree("Sums of steps for weighting sets", [](const WeightingSet& set) { return set.current_steps; });
}

}  // namespace

void xpiwecom() {
  nodaterror("using extended implied weighting");
  if (!userdef_fitf) errmsg("For extended implied weighting, read data with implied weighting ON");
  // A bare command only reports and returns before the tags are wiped, since the report itself
  // tests them.
  const int c = gtnb();
  if (c == ';' || c == EOF) {
    report_xpiwe_status(1);
    return;
  }
  wipetag(&schtag);
  wipetag(&opttag);
  switch (c) {
    case '=':
      if (dopiwe && doautowt) errmsg("Sorry, can't use both extended implied weighting and auto-weighted optimization");
      xdopiwe_stat = 1;
      spewem("Using extended implied weighting");
      return;
    case '-':
      xdopiwe_stat = 0;
      spewem("Not using extended implied weighting");
      return;
    case '*':
      save_xpiwe_status();
      return;
    case '&':
      set_tables();
      return;
    default:
      break;
  }
  // The commands handled above this test remain available in a recursion or a sector task. Those
  // below edit the sets or concavities a running search relies on, so they are refused there.
  if (in_recursion_or_sector()) errmsg("Cannot change set definitions or k's within sectorial searches!");
  switch (c) {
    case ')':
      multik_is_on = 0;
      // Extended weighting stays on while a set or a constant weight still needs it, even though
      // individual concavities have ended.
      if (xdopiwe_stat && !sets_or_constants_defined()) {
        spewem("Turning extended implied weighting OFF (no longer needed)");
        xdopiwe_stat = 0;
      }
      spewem("Using a single weighting function for all characters");
      return;
    case '(':
      concavities();
      return;
    case '!': {
      spewem("Clearing weighting sets");
      std::vector<signed char> mask;
      // Only the listed characters lose their set and their constant weight. Sets left empty are
      // removed by the renumbering that follows.
      for (const int i : listed_characters(mask)) {
        xdopiwe_fixwt_user[i] = 0;
        xdopiwe_isinset_user[i] = -1;
      }
      renumber_weighting_sets();
      return;
    }
    case '/':
      constant_weights();
      return;
    case '[':
    case ']':
      define_sets(c == ']');
      return;
    default:
      return;
  }
}
