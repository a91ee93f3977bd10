// User minima and maximum states of Sankoff characters (the usminmax
// command), the ban on changes to and from unobserved states (smatrix <),
// and the helpers that move the trees in memory and trim state names.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "trees/trees.h"

namespace {

constexpr uint8_t LANDMARK_TYPE = 16;
// Written by ban_unobserved_states into both directions of every change that involves a state no
// taxon shows.
constexpr int FORBIDDING_COST = 1000;
// State sets are 32-bit masks with one bit per state, so state 31 is the highest that can be
// named.
constexpr int HIGHEST_MAXIMUM = 31;

bool discrete(const CharCode& cc) { return !cc.continuous && cc.datatype != LANDMARK_TYPE; }
// A Sankoff character whose costs are used as such (not recoded as a character-state tree).
bool plain_sankoff(const CharCode& cc) { return cc.sankoff && !cc.cstree; }

// usermincom calls this before it looks at the subcommand, so even the forms that only list or
// write values drop these tags and put the derived values out of date.
void release_memory() {
  wipetag(&schtag);
  wipetag(&opttag);
  derived_values_out_of_date();
}

// Text longer than the tabletitle buffer is cut to fit, and the terminator is written in every
// case.
void table_title(const char* text) {
  const size_t n = std::min(std::strlen(text), sizeof tabletitle - 1);
  std::memcpy(tabletitle, text, n);
  tabletitle[n] = '\0';
}

void print_character_table(const char* title, const std::vector<int>& values) {
  table_title(title);
  label_tables_by_characters(true);
  printable(0, nc, values.data());
}

// usminmax [ and ]: user maximum states in force or not.
void switch_maximum_states(bool on) {
  // Asking for the setting already in force marks no character and rebuilds nothing; only the
  // report below is still given.
  if (on != (user_maxstate != 0)) {
    user_maxstate = on;
    bool any = false;
    for (int i = 0; i < nc; ++i) {
      CharCode& cc = charcodes[i];
      if (discrete(cc) && plain_sankoff(cc)) cc.changed = 1, any = true;
    }
    if (any) set_charcodes();
  }
  if (report_status)
    joinem("User-defined maximum state for Sankoff characters", on ? " applied, when defined\n" : " not in effect\n");
}

// usminmax *: the user minima written as a command.
void write_user_minima() {
  int entries = 0;
  for (int i = 0; i < nc; ++i) {
    if (!charcodes[i].sankoff) continue;
    if (!entries) joinem("usmin \n   ");
    // Ten entries go on a line: the break comes before the 11th, the 21st and so on, when the
    // count so far is a multiple of ten.
    if (entries && entries % 10 == 0) joinem("\n   ");
    joinem(fmt("%3i =%-3i ", i, charcodes[i].usermin));
    ++entries;
  }
  if (entries % 10 != 9) newln();
  joinem(";\n");
}

// The maximum state of usminmax +: a number or the symbol of the highest state.
int read_maximum_state() {
  const int c = peep();
  // A leading digit is read as a whole number, so "12" means state 12 and not the symbol 1.
  if (c >= '0' && c <= '9') return gtnu();
  if (c == EOF || c == 0) errmsg("Give maximum state for sankoff characters");
  gtnb();
  // The range test keeps the index inside the 256 symbols of tmpmask; a symbol without states
  // gives 0 and is refused below.
  const uint32_t bits = c > 0 && c < 256 ? tmpmask[c] : 0;
  if (!bits) errmsg(fmt("Unexpected symbol reading maximum state: '%c'", c));
  return fhibix(bits);
}

// usminmax +: lists the user maximum states, or sets one for listed characters.
void set_maximum_states() {
  if (peep() == ';') {
    if (!user_maxstate) {
      joinem("User-defined maximum state not in effect for any character\n");
      return;
    }
    std::vector<int> values(static_cast<size_t>(nc), -1);
    for (int i = 0; i < nc; ++i) {
      const CharCode& cc = charcodes[i];
      if (cc.sankoff && discrete(cc) && cc.usermaxstate > 0) values[i] = static_cast<int>(cc.usermaxstate);
    }
    print_character_table("Sankoff characters with user-defined maximum state", values);
    return;
  }
  const int m = read_maximum_state();
  if (m > HIGHEST_MAXIMUM) errmsg(fmt("Cannot define maximum as %i (maximum must be 0-31)", m));
  // A cell has 8 states per unit of celldim: with celldim 1 the states are 0-7, so a maximum of 8
  // is refused, and with celldim 2 the limit is 15.
  if ((m > 7 && celldim == 1) || (m > 15 && celldim == 2))
    errmsg(fmt("Cannot set maximum to %i (number of states is %i)", m, 8 * celldim));
  std::vector<signed char> list(static_cast<size_t>(nc));
  read_scope(list.data(), 0, nc, "character", charnames);
  const DataKind& links = data_kind(CharKind::links);
  const bool complexes = links.find_units() > 0;
  // This check runs over the whole list before anything is stored, so an error here leaves all the
  // maxima as they were.
  for (int i = 0; i < nc; ++i)
    if (list[i] > 0 && discrete(charcodes[i]) && complexes && links.unit_of(i) >= 0)
      errmsg("Cannot change user maximum states after defining links!");
  int set = 0;
  for (int i = 0; i < nc; ++i) {
    CharCode& cc = charcodes[i];
    if (list[i] <= 0 || !discrete(cc)) continue;
    // The value is stored for each listed discrete character, but only a plain Sankoff character
    // whose maximum differs is marked as changed.
    if (plain_sankoff(cc) && cc.usermaxstate != m) cc.changed = 1;
    cc.usermaxstate = m;
    ++set;
  }
  if (report_status) joinem(fmt("Setting user maximum state to %i for %i discrete chars.\n", m, set));
  // Setting a maximum also puts user maxima in force, and this must precede set_charcodes so that
  // the rebuild runs with the flag on.
  user_maxstate = 1;
  release_memory();
  set_charcodes();
}

// usminmax ; or a list of characters = value ...: lists or sets user minima.
void set_user_minima() {
  if (!ccodetag) set_charcodes();
  if (peep() == ';') {
    std::vector<int> values(static_cast<size_t>(nc), -1);
    // In the table -1 stands for a character that is not Sankoff and -5 for a Sankoff character
    // whose user minimum is 0, which counts as undefined.
    for (int i = 0; i < nc; ++i)
      if (charcodes[i].sankoff) values[i] = charcodes[i].usermin ? charcodes[i].usermin : -5;
    print_character_table("Sankoff characters with user defined minimum", values);
    return;
  }
  bool changed = false;
  std::vector<signed char> list(static_cast<size_t>(nc));
  while (peep() != ';' && peep() != EOF) {
    // One command can hold several groups, as in "3 5 = 2 8 = 4;". Without clearing the list,
    // characters 3 and 5 would also take the value 4.
    std::fill(list.begin(), list.end(), 0);
    if (!read_scope(list.data(), 0, nc, "character", charnames))
      errmsg("Must specify character(s) (or end with semicolon)");
    if (!gotc('=')) errmsg("Character list must be followed by \"=\"");
    const int value = gtnu();
    if (value < 0) errmsg("Must specify value of user minimum after \"=\"");
    for (int i = 0; i < nc; ++i) {
      if (list[i] <= 0) continue;
      CharCode& cc = charcodes[i];
      if (value != cc.usermin) {
        if (plain_sankoff(cc)) {
          release_memory();
          cc.changed = 1;
        }
        cc.usermin = value;
        changed = true;
      }
      if (!plain_sankoff(cc)) continue;
      cc.minsteps = value;
      // The minimum in use is capped at the maximum while usermin keeps what was typed: with
      // maxsteps 6 and a value of 8, minsteps becomes 6, usermin stays 8 and the character is set
      // uninformative. A value of exactly 6 takes the same path.
      if (value >= cc.maxsteps) {
        mywarn("Maximum possible steps for char. %i is %i; a user minimum of %i (or more) makes it \"uninformative\"",
               i, cc.maxsteps, value);
        cc.informative = 0;
        cc.minsteps = cc.maxsteps;
      }
    }
  }
  if (!changed) return;
  // The count covers all Sankoff characters with a nonzero minimum, not just those named in this
  // command.
  int defined = 0;
  for (int i = 0; i < nc; ++i)
    if (charcodes[i].sankoff && charcodes[i].usermin) ++defined;
  joinem(fmt("User-minimum defined for %i sankoff char(s)\n", defined));
}

}  // namespace

void usermincom() {
  search_hooks.refuse_while_resampling();
  nodaterror("setting user minima");
  release_memory();
  switch (peep()) {
    case '[':
    case ']':
      switch_maximum_states(gtnb() == '[');
      return;
    case '!':
      gtnb();
      optim_hooks.search_sankoff_minima();
      return;
    case '*':
      gtnb();
      write_user_minima();
      return;
    case '+':
      gtnb();
      set_maximum_states();
      return;
    default:
      // Nothing is consumed here, because set_user_minima itself needs the first character, either
      // the semicolon or the start of a list.
      set_user_minima();
  }
}

// For each Sankoff character with a cost table, gathers the states seen in the taxa and overwrites
// the costs to and from the others. User maximum states are switched off for the whole data set
// and reset to -1 for these characters.
void ban_unobserved_states() {
  if (!ccodetag) set_charcodes();
  release_memory();
  user_maxstate = 0;
  for (int i = 0; i < nc; ++i) {
    CharCode& cc = charcodes[i];
    if (!cc.sankoff || !cc.costs) continue;
    uint32_t observed = 0;
    for (int t = 0; t < nt; ++t) {
      // A cell with every INAPPSET bit on says nothing about particular states; counting it would
      // make them all look observed and nothing would be banned.
      const uint32_t cell = matrix_cell(t, i);
      if ((cell & INAPPSET) != INAPPSET) observed |= cell;
    }
    cc.usermaxstate = -1;
    cc.changed = 1;
    const int n = std::clamp(cc.numstates, 0, maxstate);
    bool first = true;
    for (int j = 0; j < n; ++j) {
      if (observed >> j & 1) continue;
      // With four states and 0, 1 and 3 observed, the mask is 11 and bit 2 is off, so row 2 and
      // column 2 get the forbidding cost, except the diagonal entry [2][2].
      for (int k = 0; k < n; ++k)
        if (k != j) cc.costs[j][k] = cc.costs[k][j] = FORBIDDING_COST;
      if (!report_status) continue;
      if (first) {
        joinem(fmt("Char. %i", i));
        if (charnames && charnames[i]) joinem(fmt(" (%s)", charnames[i]));
        joinem(" forbidding changes to/from state(s):\n");
        first = false;
      }
      joinem(fmt("    %i", j));
      if (statenames && statenames[i] && statenames[i][j]) joinem(fmt(" (%s)", statenames[i][j]));
      newln();
    }
    if (!first) newln();
  }
}

// Moves the trees d slots up, or -d slots down when d is negative. trees_in_mem is not adjusted:
// going down it must be the number of trees to keep, so with 3 trees and d = -2 slots 2-4 are
// copied to 0-2. Going up, the slots to trees_in_mem - 1 + d must exist.
void shift_trees_updn(int d) {
  const size_t bytes = static_cast<size_t>(std::max(nodz, 0)) * sizeof(int);
  if (d >= 1) {
    // Going up, the last tree moves first, since the reverse order would overwrite trees not yet
    // copied; going down, the first moves first for the same reason.
    for (int i = trees_in_mem - 1; i >= 0; --i) std::memmove(mem_tree[i + d], mem_tree[i], bytes);
  } else {
    for (int i = 0; i < trees_in_mem; ++i) std::memmove(mem_tree[i], mem_tree[i - d], bytes);
  }
}

void delete_extra_state_names(int only_inactive) {
  if (!statenames) return;
  for (int i = 0; i < nc; ++i) {
    CharCode& cc = charcodes[i];
    if (!discrete(cc) || !statenames[i] || (only_inactive && cc.active)) continue;
    uint32_t observed = 0;
    for (int t = 0; t < nt; ++t) {
      const uint32_t cell = matrix_cell(t, i);
      if ((cell & INAPPSET) != INAPPSET) observed |= cell;
    }
    // Only the highest observed state matters: with states 0 and 2 seen, numstates becomes 3,
    // unseen state 1 keeps its name and the entry at index 3 is cleared.
    cc.numstates = fhibix(observed & static_cast<uint32_t>(INAPPSET)) + 1;
    if (cc.numstates < maxstate) statenames[i][cc.numstates] = nullptr;
  }
}
