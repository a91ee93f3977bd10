// Self-weighted (auto-weighted) optimisation: the settings of the method and
// the slfwt command, the memory and tables it works on, and the optimisation
// of a binary tree character by character. Each kind of transformation
// (state i to state j) is charged by the cumulative cost of the number of
// times it occurs on the tree, so that a frequent transformation costs less
// per occurrence; the best reconstruction of each character is found by a
// branch-and-bound search over the states of the nodes that are still open
// once the easy parts of the tree have been settled.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

int sl_exops = 5;
// Characters with at least this many states can have their possible sets narrowed by the distance
// rule. With sl_useminset on and sl_exops states or more, it is instead the highest number of
// states for which the chain rule still applies.
int sl_setlim = 4;
// How many ancestors each terminal passes its observed states up to; nodes with one informative
// child are passed through without being counted.
int sl_maxdist_above = 6;
// How many ancestors, counted in the same way, a node takes collected states from.
int sl_maxdist_below = 3;
// A chain of at least this many equal sisters fixes the state of the node at its foot instead of
// leaving it to the search.
int sl_maxrepeat = 8;
int sl_maxtbr = 5;
int numbackbuf = 0;
// Seconds allowed for one character; 0 switches the limit off.
int sl_timeout = 3600;
double SLERRMARGIN = 0.5;
// Two reconstructions whose scores differ by no more than this are ties, and both add to the final
// sets.
double sl_tolerance = 1e-10;
int sl_useminset = 0;
// Read by set_slmem while it fills the taxon tables, so a change has no effect on tables already
// laid out.
int sl_nopolymorphisms = 0;
int sl_autotune = 1;
int slquickrat = 1;
int sl_verbose = 0;

// The counterpart of set_slfwt_settings; sl_tolerance and numbackbuf are not part of this record.
SlfwtSettings slfwt_settings() {
  SlfwtSettings s;
  s.exops = sl_exops;
  s.setlim = sl_setlim;
  s.maxdist_above = sl_maxdist_above;
  s.maxdist_below = sl_maxdist_below;
  s.maxrepeat = sl_maxrepeat;
  s.maxtbr = sl_maxtbr;
  s.timeout = sl_timeout;
  s.errmargin = SLERRMARGIN;
  s.quickrat = slquickrat;
  s.verbose = sl_verbose;
  s.nopolymorphisms = sl_nopolymorphisms;
  s.useminset = sl_useminset;
  s.autotune = sl_autotune;
  return s;
}

void set_slfwt_settings(const SlfwtSettings& s) {
  sl_exops = s.exops;
  sl_setlim = s.setlim;
  sl_maxdist_above = s.maxdist_above;
  sl_maxdist_below = s.maxdist_below;
  sl_maxrepeat = s.maxrepeat;
  sl_maxtbr = s.maxtbr;
  sl_timeout = s.timeout;
  SLERRMARGIN = s.errmargin;
  slquickrat = s.quickrat;
  sl_verbose = s.verbose;
  sl_nopolymorphisms = s.nopolymorphisms;
  sl_useminset = s.useminset;
  sl_autotune = s.autotune;
  // Some settings, such as the one on polymorphisms, shape the tables that set_slmem fills, so
  // both tags are wiped here without checking which values differ.
  wipetag(&schtag);
  wipetag(&opttag);
}

// ---------------------------------------------------------------------------
// Working memory
// ---------------------------------------------------------------------------

SlfwtCharRecord* mycharcodes = nullptr;
// Points into mycharcodes at the record last given to sl_optimize_char; null again after
// set_slmem.
SlfwtCharRecord* csetts = nullptr;
// Entry n is the cost of n occurrences of one transformation, for n from 0 to the number of node
// slots; cum_at clamps higher counts to the last entry.
double* cum_trans_cost = nullptr;
// Entry j is the extra cost of going from j to j + 1 occurrences, and 0 from the number of slots
// on.
double* trans_cost_step = nullptr;
SlfwtMemory slmem;
SlfwtRun slrun;

// With keep_counts 0 the final sets go to the node rows of the data instead of slmem.cur. The
// value -1 equals no node number, so the clip tests are false everywhere.
SlfwtWholeTree keep_whole_tree_run() {
  return {Keep<int>(slrun.keep_counts, 0), Keep<int>(slrun.clip_node, -1), Keep<int>(slrun.clip_parent, -1)};
}
Keep<void (*)(double)> keep_reconstruction_hook(void (*show)(double)) {
  return Keep<void (*)(double)>(slrun.show_hook, show);
}
double ref_sl_score = -1;
void set_ref_sl_score(double score) { ref_sl_score = score; }
// With keep_counts 1 the final sets go to slmem.cur and the lowest and highest counts are
// recorded. The count mode must be 0 here, because set_danumsteps looks at it first and would skip
// those records.
SlfwtSearchRun keep_search_run() {
  return {Keep<int>(slrun.keep_counts, 1),
          Keep<int>(slrun.count_mode, 0),
          Keep<void (*)(double)>(slrun.show_hook, nullptr),
          Keep<int>(slrun.reuse_possible, 0),
          Keep<int>(slrun.clip_node, -1),
          Keep<int>(slrun.clip_parent, -1)};
}
// The clipped node is treated as the root of its own clade, and its former parent is left out of
// the counts, the search and the written sets.
SlfwtClip keep_clip_point(int node, int parent) {
  return {Keep<int>(slrun.clip_node, node), Keep<int>(slrun.clip_parent, parent)};
}
// The margin only grows here; a smaller value leaves it unchanged.
void widen_sl_error_margin(double margin) { SLERRMARGIN = std::max(SLERRMARGIN, margin); }

namespace {

// Sets are looked up through a table of 16-bit values and cost rows are 16 cells wide, so this
// limit can't be raised on its own.
constexpr int MAX_STATES = 16;
// Stored in place of a count for a transformation that the search may not use. It lies far above
// the threshold in the next line, and real counts, bounded by the size of the tree, lie far below
// it, so the two can't be mixed up.
constexpr int FORBIDDEN = 400000000;
constexpr int FORBIDDEN_ABOVE = 100000000;
// Written for a searched node that got no final state when a whole tree is optimised and celldim
// is not 1.
constexpr uint32_t EMPTY_FINAL = 0x8000;

// The sets a node may take: every state of the character.
uint32_t all_of(int n) { return n >= 32 ? 0xffffffffu : ((1u << n) - 1); }

// Clearing the lowest bit leaves nothing when there was just one: 4 & 3 is 0, while 6 & 5 is 4.
// The empty set is not single.
bool single(uint32_t s) { return s && !(s & (s - 1)); }

// The lowest state of a set, through the table of 16-bit values.
int low(uint32_t s) { return slmem.lowbit[s & 0xffff]; }

// The cumulative cost of a given number of occurrences of one transformation.
double cum_at(int n) { return cum_trans_cost[std::min(n, slmem.slots)]; }

void report_line(const std::string& text) {
  joinem(text);
  newln();
}

// The cost tables F and the increments; with k from the concavity or from a
// user-defined weighting function.
void build_cost_tables(int slots) {
  cum_trans_cost = loram_of<double>(static_cast<uint64_t>(slots) + 1);
  trans_cost_step = loram_of<double>(static_cast<uint64_t>(slots) + 2);
  double* F = cum_trans_cost;
  F[0] = 0;
  // The first two occurrences cost 1 each in full; the discount starts with the third.
  if (slots >= 1) F[1] = 1;
  if (slots >= 2) F[2] = 2;
  if (!userdef_weighting_func) {
    // With konk 3, F[3] is 2 + 1 * 3 / 4 = 2.75 and F[4] is 2 + 2 * 3 / 5 = 3.2, so the third
    // occurrence costs 0.75 and the fourth 0.45.
    for (int n = 3; n <= slots; ++n) F[n] = 2 + (n - 2) * konk / (konk + n - 2);
  } else {
    const int entries = piwe_init(1) + 1;
    // Dividing by the first difference of the user's table makes its first step count as 1, the
    // same scale as the formula above.
    const double unit = entries > 1 ? fitf[1] - fitf[0] : 1;
    double last = 1;  // the increment of the last table step goes on past the table
    int n = 3;
    // For a table of four entries 0, 2, 3, 3.5 the unit is 2, which gives F[3] = 2.5 and F[4] =
    // 2.75; the loop after this one goes on with 0.25, so F[5] = 3.
    for (int j = 1; j + 1 < entries && n <= slots; ++j, ++n) {
      last = unit != 0 ? (fitf[j + 1] - fitf[j]) / unit : 0;
      F[n] = F[n - 1] + last;
    }
    for (; n <= slots; ++n) F[n] = F[n - 1] + last;
  }
  // The two entries past the end stay 0, in step with cum_at, which charges nothing more beyond
  // the last slot.
  for (int j = 0; j <= slots + 1; ++j) trans_cost_step[j] = j < slots ? F[j + 1] - F[j] : 0;
  // A user's table may not make a later occurrence dearer than the one before it; the small
  // allowance keeps rounding from raising the error.
  if (userdef_weighting_func)
    for (int j = 2; j < slots; ++j)
      if (trans_cost_step[j] > trans_cost_step[j - 1] + 1e-12)
        myerr(
            "Auto-weighted optimization requires convex or lineal user\ndefined weighting functions, but implied "
            "weight for %i\nextra transformations (%.5f) has been defined as greater\nthan implied weight for %i "
            "(%.5f)",
            j - 1, trans_cost_step[j], j - 2, trans_cost_step[j - 1]);
}

// One block of cells with a row pointer for every state, so that rows[i][j] is the transformation
// from i to j. The cells are not filled here; the caller must do it.
int32_t** cost_rows() {
  int32_t** rows = loram_of<int32_t*>(MAX_STATES);
  int32_t* cells = loram_of<int32_t>(MAX_STATES * MAX_STATES);
  for (int i = 0; i < MAX_STATES; ++i) rows[i] = cells + i * MAX_STATES;
  return rows;
}

uint32_t** set_rows(int records, int slots) {
  // Both sizes are at least 1, so a data set without usable characters still asks for a real
  // block.
  return reinterpret_cast<uint32_t**>(zloray(std::max(records, 1), std::max(slots, 1), sizeof(uint32_t)));
}

// The number of states of a character: its highest state + 1.
int states_of(const CharCode& cc) { return std::max(cc.numstates, cc.allstates); }

}  // namespace

// ---------------------------------------------------------------------------
// The slfwt command
// ---------------------------------------------------------------------------

void slfwtoptions() {
  // The closing semicolon is only looked at, not read, and stays in the input for the caller.
  for (int c = peep(); c != ';'; c = peep()) {
    if (c == EOF) errmsg("Unexpected end of input in slfwt options");
    if (!std::isalpha(c)) {
      gtnb();
      myerr("Unrecognized string in slfwt options: %c", c);
    }
    rdcmd();
    const auto is = [](const char* name) { return namediff(cmdname, name) == 0; };
    if (is("exops")) {
      const int n = gtnu();
      // A negative number leaves the setting as it is, and the line after it then reports the old
      // value; setlim, maxrepeat and maxtbr work in the same way.
      if (n >= 0) sl_exops = n;
      report_line(fmt("Allowing all transformations for characters below %i states", sl_exops));
    } else if (is("setlim")) {
      const int n = gtnu();
      if (n >= 0) sl_setlim = n;
      report_line(fmt("Pre-delimiting possible state-sets for characters with %i states or more", sl_setlim));
    } else if (is("verbose")) {
      sl_verbose = 1;
    } else if (is("noverbose")) {
      sl_verbose = 0;
    } else if (is("quickrat")) {
      slquickrat = 1;
    } else if (is("noquickrat")) {
      slquickrat = 0;
    } else if (is("maxdist")) {
      const int above = gtnu();
      const int below = gtnu();
      // A negative second number means half the first, rounded down: 7 alone gives 7 above and 3
      // below. If only the second is usable, the limit above is kept.
      if (above >= 0) {
        sl_maxdist_above = above;
        sl_maxdist_below = below >= 0 ? below : above / 2;
      } else if (below >= 0) {
        sl_maxdist_below = below;
      }
      report_line(fmt("Distance limit between states is %i above, %i below", sl_maxdist_above, sl_maxdist_below));
    } else if (is("maxrepeat")) {
      const int n = gtnu();
      if (n >= 0) sl_maxrepeat = n;
      report_line(fmt("Maximum repeat is %i ", sl_maxrepeat));
    } else if (is("maxtbr")) {
      const int n = gtnu();
      if (n >= 0) sl_maxtbr = n;
      report_line(fmt("Maximum reroot distance under TBR is %i ", sl_maxtbr));
    } else if (is("backbuf")) {
      const int n = gtnu();
      // The search memory is given up only when the number really changes, so repeating the same
      // value costs nothing.
      if (n >= 0 && n != numbackbuf) {
        wipetag(&schtag);
        numbackbuf = n;
      }
      report_line(fmt("Maximum tree-buffering when swapping is %i", numbackbuf));
    } else if (is("timeout")) {
      sl_timeout = get_time_string(sl_timeout);
      report_line(fmt("Using no more than %i secs. to optimize each character", sl_timeout));
    } else if (is("errmargin")) {
      const double x = gtdouble_signed();
      if (x >= 0) SLERRMARGIN = x;
      report_line(fmt("Error margin during searches is %.5f", SLERRMARGIN));
    } else if (is("tolerance")) {
      const double x = gtdouble_signed();
      if (x >= 0) sl_tolerance = x;
      report_line(fmt("Tolerance for auto-weighted optimization is %.5f", sl_tolerance));
    } else if (is("useminset")) {
      sl_useminset = 1;
      report_line("Selecting optimization based on lineal optimization");
    } else if (is("nouseminset")) {
      sl_useminset = 0;
      report_line("Selecting optimization based on score improvement");
    } else if (is("polymorphisms")) {
      // The setting decides which terminals set_slmem marks as polymorphic, so a real change makes
      // the tables out of date; asking for the current state again wipes nothing.
      if (sl_nopolymorphisms) {
        wipetag(&opttag);
        wipetag(&schtag);
      }
      sl_nopolymorphisms = 0;
      report_line("Polymorphic taxa considered as such in auto-weighted optimization");
    } else if (is("nopolymorphisms")) {
      if (!sl_nopolymorphisms) {
        wipetag(&opttag);
        wipetag(&schtag);
      }
      sl_nopolymorphisms = 1;
      report_line("Polymorphic taxa considered as missing entries in auto-weighted optimization");
    } else if (cmdname[0] == 'a' && is("autotune")) {
      const int n = gtnu();
      if (n > 2) errmsg("Auto-tuning level must be 0, 1 or 2");
      // A negative number keeps the level in force, or switches to level 1 if tuning was off; 0
      // switches it off.
      if (n < 0)
        sl_autotune = sl_autotune ? sl_autotune : 1;
      else
        sl_autotune = n;
      if (sl_autotune)
        report_line(
            fmt("Auto-tuning (level %i) during searches (initial error margin %.5f)", sl_autotune, SLERRMARGIN));
      else
        report_line(fmt("Not auto-tuning during searches (error margin set to %.5f", SLERRMARGIN));
    } else if (cmdname[0] == 'n' && is("noautotune")) {
      sl_autotune = 0;
      report_line(fmt("Not auto-tuning during searches (error margin set to %.5f", SLERRMARGIN));
    } else {
      myerr("Unrecognized string in slfwt options: %s", cmdname);
    }
  }
}

// The position of each value is the contract with get_transfer_sl_vals, so both must change
// together. sl_verbose and sl_nopolymorphisms are not carried.
void set_transfer_sl_vals(SlfwtTransferRecord* r) {
  double* v = r->values;
  v[0] = slquickrat;
  v[1] = sl_maxdist_above;
  v[2] = sl_maxdist_below;
  v[3] = sl_maxrepeat;
  v[4] = sl_useminset;
  v[5] = sl_setlim;
  v[6] = sl_exops;
  v[7] = sl_tolerance;
  v[8] = sl_maxtbr;
  v[9] = sl_autotune;
  v[10] = sl_timeout;
  v[11] = SLERRMARGIN;
  v[12] = numbackbuf;
}

// Whole numbers of int size pass through a double exactly, so the casts give back what was stored.
// Unlike set_slfwt_settings, this wipes no memory tag.
void get_transfer_sl_vals(const SlfwtTransferRecord* r) {
  const double* v = r->values;
  slquickrat = static_cast<int>(v[0]);
  sl_maxdist_above = static_cast<int>(v[1]);
  sl_maxdist_below = static_cast<int>(v[2]);
  sl_maxrepeat = static_cast<int>(v[3]);
  sl_useminset = static_cast<int>(v[4]);
  sl_setlim = static_cast<int>(v[5]);
  sl_exops = static_cast<int>(v[6]);
  sl_tolerance = v[7];
  sl_maxtbr = static_cast<int>(v[8]);
  sl_autotune = static_cast<int>(v[9]);
  sl_timeout = static_cast<int>(v[10]);
  SLERRMARGIN = v[11];
  numbackbuf = static_cast<int>(v[12]);
}

void sl_report_tbr_params() {
  // Nothing is printed when the limit is ntax or more.
  if (sl_maxtbr == 0)
    myp("Note: clipped clade not rerooted (maxtbr = %i).\n", sl_maxtbr);
  else if (sl_maxtbr <= ntax - 1)
    myp("Note: clipped clade not rerooted beyond %i nodes.\n", sl_maxtbr);
}

// ---------------------------------------------------------------------------
// Memory and tables
// ---------------------------------------------------------------------------

void set_slmem(int for_search) {
  // The old pointers are dropped before anything else. If the method is off, mycharcodes stays
  // null, which is what the optimising functions test before they touch a record.
  slmem = SlfwtMemory{};
  mycharcodes = csetts = nullptr;
  if (!(dopiwe && doautowt)) return;
  // The taxa in the numbering of the trees to be scored.
  int taxa = 0;
  int* order = nullptr;
  if (for_search) {
    order = loram_of<int>(static_cast<uint64_t>(nt) + 1);
    // An active outgroup becomes terminal 0 in the search numbering; initialize_bestd counts on
    // that when it reads the allowed root states.
    if (taxact[outgroup]) order[taxa++] = outgroup;
    for (int t = 0; t < nt; ++t)
      if (taxact[t] && t != outgroup) order[taxa++] = t;
  } else {
    taxa = nt;
    order = loram_of<int>(static_cast<uint64_t>(nt) + 1);
    for (int t = 0; t < nt; ++t) order[t] = t;
  }
  // A binary tree of T terminals has T - 1 internal nodes. With 5 taxa there are 9 slots:
  // terminals 0 to 4, the root at 5 and the other nodes 6 to 8. Without taxa the -1 is raised to 1
  // below.
  const int slots = taxa ? 2 * taxa - 1 : -1;
  int records = 0;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (cc.active) {
      if (cc.continuous || cc.datatype == 8 || cc.datatype == 16)
        errmsg("Auto-weighted optimization cannot handle continuous/landmark characters");
      if (states_of(cc) > MAX_STATES)
        myerr("Auto-weighted optimization can handle 16 states at the most.\nCharacter %i has too many states (%i)", c,
              states_of(cc));
    }
    // A search needs records just for active characters with more than one state. Outside a search
    // every character has one, so the record number equals the character number, which
    // sl_countrans relies on.
    if (!for_search || (cc.active && fmems(static_cast<uint32_t>(cc.states)) > 1)) ++records;
  }
  const int S = std::max(slots, 1);
  SlfwtMemory& m = slmem;
  m.for_search = for_search != 0;
  m.taxa = taxa;
  m.slots = S;
  m.records = records;
  // Row r holds the sets of the character in record r, terminals first and then internal nodes;
  // the passes work on this table in place.
  m.cur = set_rows(records, S);
  m.base = set_rows(records, S);
  m.trial = set_rows(records, S);
  m.saved = set_rows(records, S);
  // The observed states of the terminals, with 0 for a missing entry, unlike the working tables,
  // which hold MISSING there.
  m.obs = set_rows(records, S);
  if (for_search) m.term = set_rows(records, S);
  m.poly = reinterpret_cast<uint8_t**>(zloray(std::max(records, 1), std::max(taxa, 1), 1));
  // The states the search may try at each node.
  m.possible = zloram_of<uint32_t>(S);
  // The state each node has in the reconstruction being built.
  m.chosen = zloram_of<uint32_t>(S);
  // The union of the chosen states over all tied best reconstructions.
  m.final = zloram_of<uint32_t>(S);
  m.collected = zloram_of<uint32_t>(S);
  // The union of the states observed below each node, the basis of all rules in classify.
  m.wobs = zloram_of<uint32_t>(S);
  // The node whose chosen state stands for this one, or -1 while the node is not yet classified.
  m.rep = zloram_of<int>(S);
  // The number of ancestors' sisters that repeat the state of one child, so that a single choice
  // settles several transformations.
  m.chainlen = zloram_of<int>(S);
  // Which child of the chain's lowest node carries the repeated state: 0 for left, 1 for right, 2
  // for no chain.
  m.chainside = zloram_of<uint8_t>(S);
  m.onechild = zloram_of<uint8_t>(S);
  m.takesparent = zloram_of<uint8_t>(S);
  m.searchlist = zloram_of<int>(S + 1);
  m.onechildlist = zloram_of<int>(S + 1);
  m.uniformlist = zloram_of<int>(S + 1);
  m.missinglist = zloram_of<int>(S + 1);
  // Besides the internal nodes, classify appends polymorphic terminals to this list; T - 1 nodes
  // and at most T terminals still fit.
  m.bflist = zloram_of<int>(S + 1);
  // The cost of state s at node v is at v * MAX_STATES + s.
  m.sancost = zloram_of<int>(static_cast<uint64_t>(S) * MAX_STATES);
  m.counts = cost_rows();
  for (int i = 0; i < MAX_STATES; ++i) std::fill(m.counts[i], m.counts[i] + MAX_STATES, 0);
  m.unit = cost_rows();
  m.additive = cost_rows();
  for (int i = 0; i < MAX_STATES; ++i)
    for (int j = 0; j < MAX_STATES; ++j) {
      m.unit[i][j] = i != j;
      m.additive[i][j] = std::abs(i - j);
    }
  build_cost_tables(S);
  m.lowbit = loram_of<uint8_t>(65536);
  // The empty set gives 32, higher than any state number, so curse_ops recognises a child without
  // a state and charges nothing for it.
  m.lowbit[0] = 32;
  for (int v = 1; v < 65536; ++v) m.lowbit[v] = static_cast<uint8_t>(flobix(static_cast<uint32_t>(v)));
  if (for_search) {
    // These tables exist only for a search; elsewhere they are null, and the code that fills them
    // tests for that.
    m.mincounts = reinterpret_cast<int**>(zloray(std::max(records, 1), MAX_STATES * MAX_STATES, sizeof(int)));
    m.maxcounts = reinterpret_cast<int**>(zloray(std::max(records, 1), MAX_STATES * MAX_STATES, sizeof(int)));
  }
  mycharcodes = zloram_of<SlfwtCharRecord>(std::max(records, 1));
  int r = 0;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    // Must be the same test as in the count of records above, or the records would run past their
    // tables.
    if (for_search && !(cc.active && fmems(static_cast<uint32_t>(cc.states)) > 1)) continue;
    SlfwtCharRecord& rec = mycharcodes[r];
    rec.weight = cc.weight;
    // Inactive characters were not refused for having too many states, so the number is capped
    // here.
    rec.states = std::min(states_of(cc), MAX_STATES);
    rec.character = c;
    rec.additive = cc.additive;
    rec.sankoff = cc.sankoff;
    rec.asymmetric = cc.asymmetric;
    rec.ancestral = cc.ancestral;
    rec.costs = cc.costs;
    const uint32_t whole = static_cast<uint32_t>(cc.states);
    for (int k = 0; k < taxa; ++k) {
      const uint32_t cell = matrix_cell(order[k], c);
      uint32_t seen = cell, working = cell;
      // An entry with every state of the character says nothing about the taxon and is treated
      // like a missing one.
      if (cell == whole || cell == MISSING || (cell & MISSING) == MISSING) {
        seen = 0;
        working = MISSING;
      } else if (fmems(cell) > 1) {
        if (sl_nopolymorphisms) {
          seen = 0;
          working = MISSING;
        } else {
          m.poly[r][k] = 1;
        }
      }
      m.obs[r][k] = seen;
      // All four working tables start out equal for the terminals; internal nodes start at 0.
      m.cur[r][k] = m.base[r][k] = m.trial[r][k] = m.saved[r][k] = working;
      if (for_search) m.term[r][k] = seen;
    }
    ++r;
  }
  m.order = order;
}

// ---------------------------------------------------------------------------
// Lists of the tree
// ---------------------------------------------------------------------------

namespace {

// A parent of 0 marks a terminal that is not on the tree.
bool present(const int* tree, int t) { return tree[t] != 0 || slmem.taxa == 1; }

}  // namespace

// Builds the child links from parent links alone. Each terminal walks towards the root; the first
// to reach a node becomes its left child and walks on, a later one joins the chain of sisters and
// stops, so shared paths are walked once. With parents 1 and 2 under 4, and 0 and 4 under the root
// 3, node 4 gets children 2 and 1 and the root gets 4 and 0.
int sl_mklists(int* list, const int* tree) {
  const int T = slmem.taxa;
  for (int v = 0; v < slmem.slots; ++v) {
    lef[v] = sis[v] = rig[v] = -1;
    nodfork[v] = 0;
  }
  for (int t = T - 1; t >= 0; --t) {
    if (!present(tree, t) || T < 2) continue;
    int from = t;
    for (int p = tree[t];; p = tree[p]) {
      // A parent must be an internal node; a terminal number or one outside the slots means the
      // tree can't be read as binary.
      if (p < T || p >= slmem.slots) errmsg("Auto-weighted optimization can't be done on polytomous trees");
      if (nodfork[p]++ == 0) {
        lef[p] = from;
        if (p == T) break;
        from = p;
        continue;
      }
      int c = lef[p];
      while (sis[c] >= 0) c = sis[c];
      sis[c] = from;
      break;
    }
  }
  // The list grows while it is read, which gives the internal nodes in order of depth from the
  // root. Every parent comes before its children, so passes towards the root run through the list
  // backwards.
  int n = 0;
  list[n++] = T;
  for (int at = 0; at < n; ++at)
    for (int c = lef[list[at]]; c >= 0; c = sis[c])
      if (c > T) list[n++] = c;
  return n;
}

// Rebuilds the lists in slmem.bflist as well as checking them. The code that follows reads just
// two children of each node, so a node with any other number must be refused here.
int sl_check_binary(const int* tree) {
  const int n = sl_mklists(slmem.bflist, tree);
  for (int i = 0; i < n; ++i)
    if (nodfork[slmem.bflist[i]] != 2) errmsg("Auto-weighted optimization can't be done on polytomous trees");
  return n;
}

// Turns the chain of sisters into a pair in which each points at the other, and sets the right
// child. It needs exactly two children per node, and sl_mklists must run again before the chains
// can be walked as lists.
void sis_to_pos(const int* tree, const int* list, int n) {
  (void)tree;
  for (int i = 0; i < n; ++i) {
    const int v = list[i];
    const int a = lef[v], b = sis[a];
    rig[v] = b;
    sis[a] = b;
    sis[b] = a;
  }
}

// ---------------------------------------------------------------------------
// The optimisation of one character
// ---------------------------------------------------------------------------

namespace {

// The state of the character being optimised. It is replaced as a whole at the start of
// sl_optimize_char and stays valid afterwards, so sl_enumerate_again and the query functions can
// use it.
struct CharState {
  const int* tree = nullptr;
  int r = 0;         // record
  int n = 0;         // states
  uint32_t all = 0;  // all states
  int32_t** c = nullptr;
  int T = 0;     // root
  int nint = 0;  // internal nodes listed in bflist
  // The recursion compares its depth with search_end; setting that to 0 makes every level stop and
  // unwind.
  int nsearch = 0, search_end = 0;
  int nuniform = 0, nonechild = 0, nmissing = 0;
  uint32_t root_allowed = 0;
  // The node whose choice decides the root state, or -1 unless the character is ancestral.
  int rootrep = -1;
  // The best score so far, the limit at which a branch is dropped, and the cost of the branch
  // being built.
  double best = 0, bound = 0, running = 0;
  int beststeps = 0;
  // Complete reconstructions and dropped branches since the last checkpoint.
  long prunes = 0;
  time_t started = 0;
  bool stopped = false;
};
CharState cs;

int parent_of(int v) { return cs.tree[v]; }
int sister_of(int v) { return sis[v]; }

// The node whose chosen set stands for a child: terminals themselves,
// internal nodes their representative.
int stand_in(int child) {
  if (child < cs.T) return child;
  const int r = slmem.rep[child];
  // One step is enough, because classify stores representatives that are already resolved.
  return r >= 0 ? r : child;
}

bool clipped_parent(int v) { return v == slrun.clip_parent; }
bool clipped_node(int v) { return v == slrun.clip_node; }

// Prior-cost down pass: the sets of the internal nodes, and for non-additive
// characters the possible sets of the Fitch rule.
void mydownpass() {
  const SlfwtCharRecord& rec = mycharcodes[cs.r];
  uint32_t* set = slmem.cur[cs.r];
  int* cost = slmem.sancost;
  if (rec.sankoff) {
    for (int t = 0; t < cs.T; ++t)
      for (int s = 0; s < cs.n; ++s) cost[t * MAX_STATES + s] = (set[t] >> s & 1) ? 0 : IMPOSSIBLE_COST;
  }
  for (int i = cs.nint - 1; i >= 0; --i) {
    const int v = slmem.bflist[i];
    const int a = lef[v], b = rig[v];
    const uint32_t x = set[a] & cs.all, y = set[b] & cs.all;
    if (rec.sankoff) {
      int lowest = IMPOSSIBLE_COST * 4;
      int* cv = cost + v * MAX_STATES;
      for (int s = 0; s < cs.n; ++s) {
        // A state that both children have at cost 0 costs nothing here, so the search over child
        // states is skipped.
        if ((x >> s & 1) && (y >> s & 1) && cost[a * MAX_STATES + s] == 0 && cost[b * MAX_STATES + s] == 0) {
          cv[s] = 0;
        } else {
          int sum = 0;
          for (const int ch : {a, b}) {
            int m = IMPOSSIBLE_COST * 2;
            for (int t = 0; t < cs.n; ++t) m = std::min(m, cs.c[s][t] + cost[ch * MAX_STATES + t]);
            sum += m;
          }
          cv[s] = sum;
        }
      }
      // For an ancestral character the states outside the allowed root set are raised to the
      // impossible cost, unless they already cost more.
      if (v == cs.T && rec.ancestral && cs.root_allowed)
        for (int s = 0; s < cs.n; ++s)
          if (!(cs.root_allowed >> s & 1)) cv[s] = std::max(cv[s], IMPOSSIBLE_COST);
      for (int s = 0; s < cs.n; ++s) lowest = std::min(lowest, cv[s]);
      uint32_t mins = 0;
      for (int s = 0; s < cs.n; ++s)
        if (cv[s] == lowest) mins |= 1u << s;
      // Costs are kept relative to the cheapest state of the node, which the test for 0 above
      // depends on; it also stops them from growing towards the root.
      for (int s = 0; s < cs.n; ++s) cv[s] -= lowest;
      set[v] = mins;
      slmem.possible[v] = cs.all;
      continue;
    }
    const uint32_t meet = x & y;
    if (meet) {
      set[v] = meet;
    } else if (!rec.additive) {
      set[v] = x | y;
    } else {
      // The set with the smaller bit value lies lower on the scale, and the node gets the stretch
      // between the facing ends. For {0,1} and {3,4} that is from 1 to 3, the set {1,2,3}.
      const uint32_t lower = std::min(x, y), higher = std::max(x, y);
      const int from = fhibix(lower), to = flobix(higher);
      uint32_t range = 0;
      for (int s = std::min(from, to); s <= std::max(from, to); ++s) range |= 1u << s;
      set[v] = range;
    }
    // If the children share states, the parent can still bring in one that only one child has; if
    // they share none, nothing is barred.
    slmem.possible[v] = meet ? (x | y) : cs.all;
  }
}

// The distance of state s to the nearest state of a set (0 for an empty set).
int distance_to(uint32_t set, int s) {
  set &= cs.all;
  if (!set) return 0;
  int best = MAX_STATES;
  for (int t = 0; t < cs.n; ++t)
    if (set >> t & 1) best = std::min(best, std::abs(s - t));
  return best;
}

// Final prior-cost sets from the root down, written over the down-pass sets in place. Since
// parents come first, the parent's set is final while the children's sets, which the additive rule
// reads, are still those of the down pass.
void myuppass() {
  const SlfwtCharRecord& rec = mycharcodes[cs.r];
  uint32_t* set = slmem.cur[cs.r];
  for (int i = 1; i < cs.nint; ++i) {
    const int v = slmem.bflist[i];
    // This node has no real parent in a divided tree, so it keeps its down-pass set.
    if (clipped_node(v)) continue;
    const uint32_t pf = set[parent_of(v)] & cs.all, down = set[v] & cs.all;
    // If the parent's states are all available here, no change is needed on the branch: parent {1}
    // and own {1,2} give {1}.
    if ((pf & down) == pf) {
      set[v] = pf;
      continue;
    }
    if (!rec.sankoff && !rec.additive) {
      set[v] = down | (pf & slmem.possible[v]);
      continue;
    }
    uint32_t result = 0;
    for (int p = 0; p < cs.n; ++p) {
      if (!(pf >> p & 1)) continue;
      int best = 1 << 30;
      uint32_t at = 0;
      for (int s = 0; s < cs.n; ++s) {
        // For every parent state the cheapest states of this node are sought, counting the branch
        // above and either the stored costs or the distances to both children's sets; the union
        // over the parent states becomes the final set.
        const int value = rec.sankoff ? cs.c[p][s] + slmem.sancost[v * MAX_STATES + s]
                                      : std::abs(p - s) + distance_to(set[lef[v]], s) + distance_to(set[rig[v]], s);
        if (value < best) {
          best = value;
          at = 0;
        }
        if (value == best) at |= 1u << s;
      }
      result |= at;
    }
    set[v] = result;
  }
}

double table_score(int* steps) {
  double score = 0;
  int st = 0;
  for (int i = 0; i < cs.n; ++i)
    for (int j = 0; j < cs.n; ++j) {
      const int k = slmem.counts[i][j];
      // Forbidden transformations hold a huge marker instead of a count and must not enter the
      // sum.
      if (i == j || k <= 0 || k > FORBIDDEN_ABOVE) continue;
      // With unit costs and konk 3, three changes from 0 to 1 and one from 1 to 0 score 2.75 + 1 =
      // 3.75, with 4 steps.
      score += cs.c[i][j] * cum_at(k);
      st += cs.c[i][j] * k;
    }
  if (steps) *steps = st;
  return score;
}

// Scores one real reconstruction taken from the prior-cost sets, so that the search starts with a
// usable bound, and then prepares the count table for it. It calls stand_in for the root, so
// classify must have run first.
void initialize_bestd() {
  const SlfwtCharRecord& rec = mycharcodes[cs.r];
  uint32_t* set = slmem.cur[cs.r];
  // The allowed root states: the outgroup's.
  cs.root_allowed = cs.all;
  if (rec.ancestral) {
    const int og = slmem.for_search ? 0 : outgroup;
    const uint32_t cell = set[og];
    cs.root_allowed = ((cell & MISSING) == MISSING) ? cs.all : (cell & cs.all);
  }
  mydownpass();
  myuppass();
  if (rec.ancestral) {
    const uint32_t meet = set[cs.T] & cs.root_allowed;
    // If the root set has no allowed state, the allowed states replace it.
    set[cs.T] = meet ? meet : cs.root_allowed;
    cs.rootrep = stand_in(cs.T);
  }
  for (int i = 0; i < cs.n; ++i) std::fill(slmem.counts[i], slmem.counts[i] + MAX_STATES, 0);
  // The initial reconstruction: the lowest state of every prior-cost set.
  auto lowest_of = [&](int v) { return low(set[v] & cs.all); };
  for (int i = 0; i < cs.nint; ++i) {
    const int v = slmem.bflist[i];
    // The branches around the clip point are not part of either piece of the tree, so their
    // changes are not counted.
    if (clipped_parent(v)) continue;
    slmem.final[v] = 1u << lowest_of(v);
    for (const int ch : {lef[v], rig[v]}) {
      // A terminal without observed states can take the state of its parent and causes no change.
      if (ch < cs.T && !slmem.obs[cs.r][ch] && !slmem.poly[cs.r][ch]) continue;
      if (clipped_node(ch) || clipped_parent(ch)) continue;
      const int i1 = lowest_of(v), j1 = lowest_of(ch);
      if (i1 != j1 && i1 < cs.n && j1 < cs.n) ++slmem.counts[i1][j1];
    }
  }
  int steps = 0;
  cs.best = table_score(&steps);
  cs.beststeps = steps;
  // The starting reconstruction gives both the lowest and the highest counts; ties found later
  // widen them and a better score replaces them.
  if (slrun.keep_counts && slmem.mincounts) {
    int* mn = slmem.mincounts[cs.r];
    int* mx = slmem.maxcounts[cs.r];
    for (int i = 0; i < MAX_STATES; ++i)
      for (int j = 0; j < MAX_STATES; ++j) mn[i * MAX_STATES + j] = mx[i * MAX_STATES + j] = slmem.counts[i][j];
  }
  // With few states every transformation is open to the search, so all counts simply start from 0.
  if (cs.n < sl_exops) {
    for (int i = 0; i < MAX_STATES; ++i) std::fill(slmem.counts[i], slmem.counts[i] + MAX_STATES, 0);
    return;
  }
  // With more states, all transformations start as forbidden, and only those possible between the
  // prior-cost sets of a node and its parent are opened. A parent set {0} above {1,2} opens 0 to 1
  // and 0 to 2, but not the reverse.
  for (int i = 0; i < MAX_STATES; ++i)
    for (int j = 0; j < MAX_STATES; ++j) slmem.counts[i][j] = i == j ? 0 : FORBIDDEN;
  auto allow = [&](int v) {
    const uint32_t down = set[v], up = set[parent_of(v)];
    if ((down & MISSING) == MISSING) return;
    for (int p = 0; p < cs.n; ++p)
      for (int s = 0; s < cs.n; ++s)
        if ((up >> p & 1) && (down >> s & 1) && p != s) slmem.counts[p][s] = 0;
  };
  for (int i = 1; i < cs.nint; ++i)
    if (!clipped_parent(slmem.bflist[i])) allow(slmem.bflist[i]);
  for (int t = 0; t < cs.T; ++t)
    if (present(cs.tree, t) && (slmem.obs[cs.r][t] || slmem.poly[cs.r][t]) && !clipped_node(t)) allow(t);
}

// Classification of the nodes: which are settled by the easy rules and which
// are searched.
void classify() {
  SlfwtMemory& m = slmem;
  const uint32_t* seen = m.obs[cs.r];
  uint32_t* ob = m.wobs;
  for (int t = 0; t < cs.T; ++t) {
    ob[t] = present(cs.tree, t) ? seen[t] : 0;
    m.rep[t] = t;
    // Terminals get their set as the chosen one, so curse_ops can read any child in the same way,
    // whether it is searched or not.
    m.chosen[t] = m.cur[cs.r][t];
    m.final[t] = m.cur[cs.r][t];
    m.takesparent[t] = 0;
  }
  for (int i = cs.nint - 1; i >= 0; --i) {
    const int v = m.bflist[i];
    ob[v] = 0;
    m.final[v] = 0;
    m.chainside[v] = 2;
    m.onechild[v] = m.takesparent[v] = 0;
    m.rep[v] = -1;
    m.chainlen[v] = 0;
  }
  // Having a representative already, the clipped parent is passed over below and enters no list.
  if (slrun.clip_parent >= 0) m.rep[slrun.clip_parent] = slrun.clip_parent;
  int list_end = cs.nint;
  int* list = m.bflist;
  for (int i = cs.nint - 1; i >= 0; --i) ob[list[i]] = ob[lef[list[i]]] | ob[rig[list[i]]];
  for (int i = cs.nint - 1; i >= 0; --i) {
    const int v = list[i];
    const int a = lef[v], b = rig[v];
    // A polymorphic terminal beside a single state that the parent's sister
    // shares takes that state.
    if (v != cs.T)
      for (const int t : {a, b}) {
        const int u = t == a ? b : a;
        if (t < cs.T && m.poly[cs.r][t] && m.rep[t] == t && single(ob[u]) && (ob[u] & ob[t]) == ob[u] &&
            ob[u] == ob[sister_of(v)]) {
          // The narrowed set and the representative settle this terminal, which keeps it out of
          // the search list. The parent's union is now too wide, which is why the unions are
          // computed again after this loop.
          ob[t] = ob[u];
          m.chosen[t] = ob[u];
          m.rep[t] = v;
        }
      }
  }
  for (int i = cs.nint - 1; i >= 0; --i) ob[list[i]] = ob[lef[list[i]]] | ob[rig[list[i]]];
  // These terminals go behind the internal nodes. As the next loop reads the list from its end,
  // they come first in the search list, so a terminal's state is chosen before the node above it
  // needs it.
  for (int t = 0; t < cs.T; ++t)
    if (present(cs.tree, t) && m.poly[cs.r][t] && m.rep[t] == t && seen[t]) list[list_end++] = t;
  cs.nsearch = cs.nuniform = cs.nonechild = cs.nmissing = 0;
  for (int i = list_end - 1; i >= 0; --i) {
    const int v = list[i];
    if (v < cs.T) {
      m.searchlist[cs.nsearch++] = v;
      continue;
    }
    // Taken already, as part of a chain from below or as the clipped parent.
    if (m.rep[v] != -1) continue;
    const int a = lef[v], b = rig[v];
    const bool is_root = v == cs.T;
    // Nothing is observed below this node; it will take the state of its parent at the end.
    if (!ob[v]) {
      m.rep[v] = v;
      m.chosen[v] = MISSING;
      m.missinglist[cs.nmissing++] = v;
      continue;
    }
    if (!is_root && !clipped_node(v) && single(ob[v])) {
      const uint32_t s = ob[v];
      const uint32_t sister = ob[sister_of(v)];
      // A child without observations fits only if the sister has the same state too; otherwise
      // that state might not be the best one for the node.
      const auto fits = [&](int ch) { return ob[ch] == s || (!ob[ch] && sister == s); };
      if (fits(a) && fits(b)) {
        m.rep[v] = v;
        // A node with one state on every side needs no search, so its final state is set at once.
        m.final[v] = m.chosen[v] = s;
        m.uniformlist[cs.nuniform++] = v;
        continue;
      }
    }
    if (!ob[a] || !ob[b]) {
      const int other = ob[a] ? a : b;
      // With several states under its only informative child, the root is searched on its own
      // account instead of copying the child.
      if (is_root && fmems(ob[other]) > 1) {
        m.rep[v] = v;
        m.searchlist[cs.nsearch++] = v;
        continue;
      }
      m.onechild[v] = 1;
      // No choice is made here; whoever needs the node's state reads that of the informative
      // child's representative.
      m.rep[v] = stand_in(other);
      m.onechildlist[cs.nonechild++] = v;
      continue;
    }
    if (!is_root && !clipped_node(v) && (single(ob[a]) || single(ob[b])) && fmems(ob[sister_of(v)]) <= 1) {
      // A chain: ancestors whose sisters all carry one state o.
      uint32_t o = 0;
      int with_o = 0, last_o = -1, count = 0;
      int walked[64];
      int x = v;
      while (true) {
        const uint32_t s = ob[sister_of(x)];
        if (s && !single(s)) break;
        // A sister without observations neither ends the walk nor counts as a repeat.
        if (s) {
          if (!o) o = s;
          if (s != o) break;
        }
        const int p = parent_of(x);
        // The root and the nodes at the clip point are never absorbed into a chain, and the walk
        // ends when its array is full.
        if (p == cs.T || clipped_node(p) || clipped_parent(p) || count >= 64) break;
        if (s == o && s) {
          ++with_o;
          last_o = count;
        }
        walked[count++] = p;
        x = p;
      }
      // The sister of the last node walked to is counted only when its
      // parent is in the chain; the count above includes it only then.
      if (with_o > 0 && (ob[a] == o || ob[b] == o)) {
        m.chainlen[v] = with_o;
        m.chainside[v] = ob[a] == o ? 0 : 1;
        m.rep[v] = v;
        m.searchlist[cs.nsearch++] = v;
        for (int k = 0; k < count; ++k) {
          const int p = walked[k];
          // The whole chain follows the choice made for v. Nodes above the last repeated sister
          // meet only sisters without observations and are handled as nodes with one informative
          // child.
          m.rep[p] = v;
          if (k > last_o) {
            m.onechild[p] = 1;
            m.onechildlist[cs.nonechild++] = p;
          }
        }
        continue;
      }
    }
    // None of the easy rules fits, so the node goes to the search, after every searched node below
    // it.
    m.rep[v] = v;
    m.searchlist[cs.nsearch++] = v;
  }
}

// The possible set of v by the distance rule: the states collected at v and
// at its ancestors up to sl_maxdist_below counted ones (all states when
// none), for an additive character every state from its lowest to its
// highest. Kept out of line: GCC 12.2 at -O3, inlining it into
// sl_optimize_char, masked the set with the number of the last ancestor
// reached instead of the character's states (a wrong register in the
// conditional move), so that possible sets lost states and scores rose.
[[gnu::noinline]] uint32_t distance_possible_set(int v, bool additive) {
  const SlfwtMemory& m = slmem;
  const uint32_t all = cs.all;
  uint32_t set = m.collected[v];
  int counted = 0;
  // The root or the clipped node ends the climb, but only after its own collected states have been
  // added.
  for (int p = v; p != cs.T && !clipped_node(p) && counted < sl_maxdist_below;) {
    p = parent_of(p);
    set |= m.collected[p];
    if (!m.onechild[p]) ++counted;
  }
  set &= all;
  if (!set) return all;
  if (!additive) return set;
  uint32_t range = 0;
  for (int s = flobix(set); s <= fhibix(set); ++s) range |= 1u << s;
  return range;
}

// Possible state sets of the internal nodes.
void restrict_possible_sets() {
  // Narrows what curse_ops may try, which is what keeps the search small. It may leave out an
  // optimal state, depending on the limits set.
  SlfwtMemory& m = slmem;
  const SlfwtCharRecord& rec = mycharcodes[cs.r];
  for (int t = 0; t < cs.T; ++t) m.possible[t] = m.cur[cs.r][t];
  // The internal sets of the previous call stay in force; only the terminals have been refreshed.
  if (slrun.reuse_possible) return;
  bool chain_rule = true, distance_rule = false;
  const int n = cs.n;
  if (!sl_useminset) {
    for (int i = 0; i < cs.nint; ++i) m.possible[m.bflist[i]] = cs.all;
    distance_rule = n >= sl_setlim && (n < sl_exops || sl_maxdist_above < cs.T);
  } else if (n >= sl_exops) {
    // Here the search keeps within the prior-cost sets and the distance rule is not used.
    for (int i = 0; i < cs.nint; ++i) m.possible[m.bflist[i]] = m.cur[cs.r][m.bflist[i]] & cs.all;
    chain_rule = n <= sl_setlim;
  } else {
    // For the remaining characters the sets computed by mydownpass stay as they are.
    if (rec.additive || rec.sankoff)
      for (int i = 0; i < cs.nint; ++i) m.possible[m.bflist[i]] = cs.all;
    distance_rule = n >= sl_setlim;
  }
  // The second test matters for a limit of 0, which would otherwise fix nodes that have no chain.
  const auto fixed_by_chain = [&](int v) { return chain_rule && m.chainlen[v] >= sl_maxrepeat && m.chainlen[v] > 0; };
  if (chain_rule)
    for (int i = 0; i < cs.nint; ++i) {
      const int v = m.bflist[i];
      // The node takes the state that the chain repeats.
      if (fixed_by_chain(v)) m.possible[v] = m.wobs[m.chainside[v] == 0 ? lef[v] : rig[v]];
    }
  if (distance_rule) {
    for (int i = 0; i < cs.nint; ++i) m.collected[m.bflist[i]] = 0;
    for (int t = 0; t < cs.T; ++t) {
      if (!present(cs.tree, t) || !m.obs[cs.r][t]) continue;
      int counted = 0;
      // Each terminal leaves its states at the ancestors within reach. With a limit of 0 nothing
      // is collected, and the distance rule then falls back to all states.
      for (int p = parent_of(t); counted < sl_maxdist_above; p = parent_of(p)) {
        m.collected[p] |= m.obs[cs.r][t];
        if (!m.onechild[p]) ++counted;
        if (p == cs.T || clipped_node(p)) break;
      }
    }
    for (int i = 0; i < cs.nint; ++i) {
      const int v = m.bflist[i];
      if (!fixed_by_chain(v)) m.possible[v] = distance_possible_set(v, rec.additive);
    }
  }
  // Comes last, so that neither rule above can replace the allowed root states.
  if (rec.ancestral) m.possible[cs.T] = m.cur[cs.r][cs.T] & cs.all;
  for (int k = 0; k < cs.nsearch; ++k) {
    const int t = m.searchlist[k];
    if (t >= cs.T) continue;
    const uint32_t pp = m.possible[parent_of(t)];
    // The terminal has every state its parent may take, so it never needs a change and the search
    // need not branch on it.
    if (pp && (pp & m.obs[cs.r][t]) == pp) m.takesparent[t] = 1;
  }
}

int reconstruction_steps() {
  int steps = 0;
  table_score(&steps);
  return steps;
}

// Receives every complete reconstruction that stays under the bound. A clearly better one starts
// the final sets and counts afresh, while a tie is added to them.
void set_danumsteps(double score) {
  SlfwtMemory& m = slmem;
  if (slrun.show_hook) slrun.show_hook(score);
  if (cs.best - score > sl_tolerance) {
    for (int k = 0; k < cs.nsearch; ++k) m.final[m.searchlist[k]] = 0;
    if (slrun.keep_counts && m.mincounts) {
      int* mn = m.mincounts[cs.r];
      int* mx = m.maxcounts[cs.r];
      for (int i = 0; i < MAX_STATES; ++i)
        for (int j = 0; j < MAX_STATES; ++j) {
          const bool allowed = i != j && m.counts[i][j] <= FORBIDDEN_ABOVE;
          // The starting values are chosen so that the first count recorded replaces both.
          mn[i * MAX_STATES + j] = allowed ? 30000 : 0;
          mx[i * MAX_STATES + j] = 0;
        }
    } else if (slrun.count_mode) {
      slrun.running_count = slrun.count_mode == '-' ? 10000000 : 0;
    }
  }
  const int steps = reconstruction_steps();
  if (score < cs.best) {
    cs.best = score;
    // The bound lies a little above the best score, so that equal scores are still visited
    // although the test in curse_ops is strict; the last term absorbs rounding.
    cs.bound = score + sl_tolerance + 1e-11;
    cs.beststeps = steps;
  }
  for (int k = 0; k < cs.nsearch; ++k) {
    const int x = m.searchlist[k];
    m.final[x] |= m.chosen[x];
  }
  if (slrun.count_mode) {
    count_mintrans_for_sl();
  } else if (slrun.keep_counts && m.mincounts) {
    int* mn = m.mincounts[cs.r];
    int* mx = m.maxcounts[cs.r];
    for (int i = 0; i < MAX_STATES; ++i)
      for (int j = 0; j < MAX_STATES; ++j) {
        const int k = m.counts[i][j];
        if (i == j || k > FORBIDDEN_ABOVE) continue;
        mn[i * MAX_STATES + j] = std::min(mn[i * MAX_STATES + j], k);
        mx[i * MAX_STATES + j] = std::max(mx[i * MAX_STATES + j], k);
      }
  } else {
    // Among tied reconstructions the smallest number of steps is kept.
    cs.beststeps = std::min(cs.beststeps, steps);
  }
}

void checkpoint() {
  cs.prunes = 0;
  if (sl_verbose)
    dildit(0, 0, fmt("Char. %i, score %.6f ", cs.r, cs.best).c_str());
  else
    intrupt(1);
  // A search's own time-out ends the optimisation of a character too, also
  // while the search scores the trees it starts from: else one character
  // could keep a search far past it. The search says so itself.
  stop_search_quietly_at_time_out();
  // Stopping keeps the best reconstruction found so far, which need not be the optimum.
  if (userstop || (sl_timeout && lapsed(cs.started) > sl_timeout)) {
    if (sl_verbose && !userstop) {
      erdil();
      myp("Interrupting optimization (time-limit!)\n");
    }
    cs.search_end = 0;
    cs.stopped = true;
  }
}

// Between checkpoints, every 2^20 reconstructions, a search's time-out or a
// stop already asked ends the optimisation: a checkpoint can be seconds away.
void stop_check() {
  if (cs.prunes & 0xFFFFF) return;
  stop_search_quietly_at_time_out();
  if (!userstop) return;
  cs.search_end = 0;
  cs.stopped = true;
}

// Chooses a state for the searched node k and goes on to k + 1. Children come before parents in
// the list, so each node pays for the branches to its two children, whose states are known. Counts
// and running cost are undone after each state, so that a finished or stopped search leaves the
// count table as it was.
void curse_ops(int k) {
  SlfwtMemory& m = slmem;
  if (k >= cs.search_end) return;
  const int x = m.searchlist[k];
  const bool last = k + 1 >= cs.search_end;
  const auto next_state = [&](int state) {
    // Once the cost of the nodes chosen so far reaches the bound, the rest of the branch is
    // dropped.
    if (cs.running < cs.bound) {
      if (last) {
        ++cs.prunes;
        const SlfwtCharRecord& rec = mycharcodes[cs.r];
        // When another node stands for the root, its possible set does not hold the ancestral
        // limit, so a disallowed state is rejected here.
        if (!(rec.ancestral && x == cs.rootrep && state >= 0 && !(cs.root_allowed >> state & 1)))
          set_danumsteps(cs.running);
        // Complete reconstructions reach the checkpoint too: where many of
        // them tie, few branches are pruned.
        if (cs.prunes > 9999999)
          checkpoint();
        else
          stop_check();
      } else {
        curse_ops(k + 1);
      }
    } else if (++cs.prunes > 9999999) {
      checkpoint();
    } else {
      stop_check();
    }
  };
  if (x < cs.T) {
    if (m.takesparent[x]) {
      // The whole set is kept, so that any state of the parent is found in it at no cost.
      m.chosen[x] = m.obs[cs.r][x];
      next_state(-1);
      return;
    }
    const uint32_t states = m.obs[cs.r][x];
    for (int s = 0; s < cs.n && k < cs.search_end; ++s) {
      // A polymorphic terminal costs nothing itself; each of its states is tried, and its parent
      // pays for the branch.
      if (!(states >> s & 1)) continue;
      m.chosen[x] = 1u << s;
      next_state(s);
    }
    return;
  }
  const int a = lef[x], b = rig[x];
  const int ra = stand_in(a), rb = stand_in(b);
  const int la = low(m.chosen[ra]), lb = low(m.chosen[rb]);
  // When both children have the same lowest state, only that state is tried, since any other would
  // need a change on both branches; otherwise all possible states are tried.
  const int first = la == lb ? la : 0, end = la == lb ? la + 1 : cs.n;
  for (int i = first; i < end && i < cs.n && k < cs.search_end; ++i) {
    if (!(m.possible[x] >> i & 1)) continue;
    m.chosen[x] = 1u << i;
    int changed[2][3];  // child state, count added, used
    int used = 0;
    double added = 0;
    bool abandoned = false;
    for (int side = 0; side < 2 && !abandoned; ++side) {
      const int ch = side == 0 ? ra : rb;
      const uint32_t set = m.chosen[ch];
      // The child can have the same state, so there is no change on this branch.
      if (set >> i & 1) continue;
      const int j = low(set);
      if (j >= cs.n) continue;
      const int count = m.counts[i][j];
      // A change already added for the other child is still taken back at the end of the loop.
      if (count > FORBIDDEN_ABOVE) {
        abandoned = true;
        break;
      }
      int more = 1;
      if (m.chainside[x] == side && m.chainlen[x] > 0) more = m.chainlen[x] + 1;
      // Only the increase is charged. With konk 3, a third occurrence adds 2.75 - 2 = 0.75, and a
      // chain of three from 0 adds 2.75 instead of 3.
      const double cost = cs.c[i][j] * (cum_at(count + more) - cum_at(count));
      m.counts[i][j] += more;
      added += cost;
      changed[used][0] = j;
      changed[used][1] = more;
      ++used;
    }
    if (!abandoned) {
      cs.running += added;
      next_state(i);
      cs.running -= added;
    }
    // Runs for abandoned states too; otherwise their counts would distort the cost of every later
    // branch.
    for (int u = 0; u < used; ++u) m.counts[i][changed[u][0]] -= changed[u][1];
  }
}

// The final sets after the search.
void set_final_sets() {
  SlfwtMemory& m = slmem;
  const bool search = slrun.keep_counts;
  for (int k = 0; k < cs.nsearch; ++k) {
    const int x = m.searchlist[k];
    if (x < cs.T) continue;
    // The search reached no complete reconstruction at this node: all states are put in during a
    // search, and an empty value or the marker elsewhere.
    if (!(m.final[x] & cs.all)) m.final[x] = search ? cs.all : (celldim == 1 ? 0 : EMPTY_FINAL);
  }
  for (int i = 0; i < cs.nint; ++i) {
    const int v = m.bflist[i];
    const int r = m.rep[v];
    // Absorbed chain nodes copy the final set of the node at the foot of the chain.
    if (r >= cs.T && r != v && !m.onechild[v] && m.chainlen[r] > 0) m.final[v] = m.final[r];
  }
  // The list was filled from the terminals upwards, so reading it backwards meets parents first
  // and their final sets are ready.
  for (int k = cs.nonechild - 1; k >= 0; --k) {
    const int v = m.onechildlist[k];
    const int r = m.rep[v];
    const bool from_rep = v == cs.T || (search && clipped_node(v));
    const uint32_t p = from_rep ? m.final[r] : m.final[parent_of(v)];
    const uint32_t rr = m.final[r];
    // A change may fall anywhere on the path between the parent and the representative, so both
    // sets are possible: {0} above and {1} below give {0,1}. A terminal that shares a state with
    // the parent needs no change and the node takes the parent's set.
    m.final[v] = (r < cs.T && (rr & p)) ? p : (p | rr);
  }
  for (int k = cs.nmissing - 1; k >= 0; --k) {
    const int v = m.missinglist[k];
    // Parents come first here too, so a whole clade without observations takes over the set of the
    // node above it.
    m.final[v] = v == cs.T ? cs.all : m.final[parent_of(v)];
  }
}

void write_final_sets() {
  SlfwtMemory& m = slmem;
  set_final_sets();
  // The data rows are numbered by character, slmem.cur by record; the two can differ in a search.
  const int ch = mycharcodes[cs.r].character;
  for (int i = 0; i < cs.nint; ++i) {
    const int v = m.bflist[i];
    if (clipped_parent(v)) continue;
    if (slrun.keep_counts)
      m.cur[cs.r][v] = m.final[v];
    else
      set_node_row_cell(v, ch, m.final[v]);
  }
}

}  // namespace

// Adds up the changes from any state of the first set to any of the second in one reconstruction.
// With 2 changes from 0 to 1 and 1 from 0 to 2, the sets {0} and {1,2} give 3. The lowest or
// highest sum over the best reconstructions is kept.
void count_mintrans_for_sl() {
  int count = 0;
  for (int i = 0; i < cs.n; ++i)
    for (int j = 0; j < cs.n; ++j) {
      if (i == j || !(slrun.count_from >> i & 1) || !(slrun.count_to >> j & 1)) continue;
      const int k = slmem.counts[i][j];
      if (k > FORBIDDEN_ABOVE) continue;
      count += k;
    }
  if (slrun.count_mode == '-')
    slrun.running_count = std::min(slrun.running_count, count);
  else
    slrun.running_count = std::max(slrun.running_count, count);
}

// Returns the score without the character's weight. The lists of this tree must have been made by
// sl_prepare_tree, and slrun must hold the mode wanted.
double sl_optimize_char(const int* tree, int r, int nint) {
  SlfwtMemory& m = slmem;
  cs = CharState{};
  cs.tree = tree;
  cs.r = r;
  csetts = mycharcodes + r;
  const SlfwtCharRecord& rec = mycharcodes[r];
  cs.n = std::max(rec.states, 1);
  cs.all = all_of(cs.n);
  cs.T = m.taxa;
  cs.nint = nint;
  // A cost matrix takes precedence, then the additive costs; everything else uses unit costs.
  cs.c = rec.sankoff && rec.costs ? rec.costs : rec.additive ? m.additive : m.unit;
  classify();
  initialize_bestd();
  cs.bound = sl_tolerance + cs.best;
  cs.running = 0;
  cs.prunes = 0;
  if (sl_verbose) dildit(0, 0, fmt("Char. %i, score %.6f", r, cs.best).c_str());
  cs.search_end = cs.nsearch;
  slrun.last_search_count = cs.nsearch;
  // If the easy rules settled every node, the score of the starting reconstruction stands and no
  // time is measured.
  if (cs.nsearch) {
    timeset(&cs.started);
    restrict_possible_sets();
    slrun.first_best = cs.best;
    curse_ops(0);
    if (sl_verbose) {
      erdil();
      myp("Char. %i, score: %.6f\n", r, cs.best);
    }
    // A time-out may have set this to 0; sl_enumerate_again and the caller expect the full list.
    cs.search_end = cs.nsearch;
  }
  write_final_sets();
  charcodes[rec.character].cursteps = cs.beststeps;
  return cs.best;
}

// Runs the search of the character just optimised once more, with every
// reconstruction within the tolerance of its optimum going to the hook.
void sl_enumerate_again() {
  if (!cs.nsearch) return;
  // Gives the bound the same rounding allowance as in the first run if that run improved on its
  // starting score.
  const double improved = cs.best < slrun.first_best ? 1e-11 : 0;
  cs.bound = cs.best + sl_tolerance + improved;
  cs.search_end = cs.nsearch;
  cs.running = 0;
  // The final sets are only added to when scores tie, so they must be emptied first. The sets
  // already written to the tree are not touched.
  for (int k = 0; k < cs.nsearch; ++k) slmem.final[slmem.searchlist[k]] = 0;
  timeset(&cs.started);
  curse_ops(0);
  cs.search_end = cs.nsearch;
}

// The states of every node in the reconstruction being evaluated.
void sl_reconstruction_states(uint32_t* states) {
  // The array needs room for all node slots. The order follows set_final_sets, but with the states
  // chosen at this moment, so the call makes sense from the hook during the search.
  SlfwtMemory& m = slmem;
  for (int t = 0; t < cs.T; ++t) states[t] = m.cur[cs.r][t];
  for (int i = 0; i < cs.nint; ++i) states[m.bflist[i]] = 0;
  for (int k = 0; k < cs.nsearch; ++k) {
    const int x = m.searchlist[k];
    if (x >= cs.T)
      states[x] = m.chosen[x];
    else
      states[x] = m.chosen[x];
  }
  for (int i = 0; i < cs.nint; ++i) {
    const int v = m.bflist[i];
    const int r = m.rep[v];
    // Nodes absorbed into a chain have the state chosen at its foot.
    if (r >= cs.T && r != v && !m.onechild[v] && m.chainlen[r] > 0) states[v] = m.chosen[r];
  }
  for (int k = 0; k < cs.nuniform; ++k) states[m.uniformlist[k]] = m.chosen[m.uniformlist[k]];
  for (int k = cs.nonechild - 1; k >= 0; --k) {
    const int v = m.onechildlist[k];
    const int r = m.rep[v];
    const uint32_t p = v == cs.T ? states[r] : states[parent_of(v)];
    const uint32_t rr = states[r];
    states[v] = (r < cs.T && (rr & p)) ? p : (p | rr);
  }
  for (int k = cs.nmissing - 1; k >= 0; --k) {
    const int v = m.missinglist[k];
    states[v] = v == cs.T ? cs.all : states[parent_of(v)];
  }
}

// The count of transformations of the reconstruction being evaluated.
int sl_transformation_count(int i, int j) { return slmem.counts[i][j]; }
int sl_states_of_current() { return cs.n; }
int sl_cost_of_current(int i, int j) { return cs.c[i][j]; }
// The number of searched nodes; with 0, sl_enumerate_again does nothing.
int sl_char_searched() { return cs.nsearch; }

// ---------------------------------------------------------------------------
// Trees
// ---------------------------------------------------------------------------

int sl_prepare_tree(const int* tree) {
  const int n = sl_check_binary(tree);
  for (int i = 0; i < n; ++i) nodlist[i] = slmem.bflist[i];
  // Done last, because the check needs the sisters as chains and the passes need them as pairs.
  sis_to_pos(tree, slmem.bflist, n);
  return n;
}

double selfoptimize(int* tree, int keep_counts) {
  if (!mycharcodes) errmsg("Self-weighted optimization memory is not laid out");
  const int n = sl_prepare_tree(tree);
  if (keep_counts && tnodsize) {
    for (int t = 0; t < slmem.taxa; ++t) tnodsize[t] = 1;
    // From the terminals up, so both children's sizes are known; each size is the number of
    // terminals below the node.
    for (int i = n - 1; i >= 0; --i) {
      const int v = slmem.bflist[i];
      tnodsize[v] = tnodsize[lef[v]] + tnodsize[rig[v]];
    }
  }
  Keep<int> counts(slrun.keep_counts, keep_counts);
  Keep<int> show(slrun.count_mode, 0);
  Keep<void (*)(double)> hook(slrun.show_hook, nullptr);
  Keep<int> reuse(slrun.reuse_possible, 0);
  Keep<int> clip_node(slrun.clip_node, -1);
  Keep<int> clip_parent(slrun.clip_parent, -1);
  const Keep<int> no_stop = keep_userstop(0);
  double total = 0;
  // A stop leaves the remaining characters without a new score, and the total then covers only
  // those already done.
  for (int r = 0; r < slmem.records && !userstop; ++r) {
    SlfwtCharRecord& rec = mycharcodes[r];
    CharCode& cc = charcodes[rec.character];
    if (!cc.active) {
      cc.charfit = 0;
      rec.score = 0;
      continue;
    }
    const double score = sl_optimize_char(tree, r, n);
    // The fit stored for a character is unweighted; the weight enters only the total.
    cc.charfit = score;
    rec.score = score;
    total += rec.weight * score;
  }
  // Tells the caller whether the total is complete.
  slrun.interrupted = userstop;
  return total;
}

double unichar_uniselfo(const int* tree, int c) {
  // The argument is a record number, not a character number; the two agree only when the memory
  // was not laid out for a search.
  if (!mycharcodes || c >= slmem.records) errmsg("Self-weighted optimization memory is not laid out");
  const int n = sl_prepare_tree(tree);
  Keep<int> counts(slrun.keep_counts, 0);
  Keep<int> clip_node(slrun.clip_node, -1);
  Keep<int> clip_parent(slrun.clip_parent, -1);
  SlfwtCharRecord& rec = mycharcodes[c];
  const double score = sl_optimize_char(tree, c, n);
  charcodes[rec.character].charfit = score;
  rec.score = score;
  // The weighted score is returned, while the stored ones are unweighted.
  return rec.weight * score;
}

// The number of changes between two sets of states over the best reconstructions, the lowest for
// '-' and the highest for any other mode. The argument c serves both as character and as record
// number, so the memory must have been laid out with a record for every character.
int sl_countrans(int mode, int c, uint32_t from, uint32_t to, const int* tree) {
  if (!charcodes[c].active) return 0;
  if (!mycharcodes || c >= slmem.records) errmsg("Self-weighted optimization memory is not laid out");
  const int n = sl_prepare_tree(tree);
  Keep<int> counts(slrun.keep_counts, 0);
  Keep<int> clip_node(slrun.clip_node, -1);
  Keep<int> clip_parent(slrun.clip_parent, -1);
  Keep<int> count_mode(slrun.count_mode, mode == '-' ? '-' : '+');
  Keep<uint32_t> f(slrun.count_from, from);
  Keep<uint32_t> t(slrun.count_to, to);
  // Starts far above or at the bottom of real counts, so the first reconstruction recorded
  // replaces it.
  slrun.running_count = mode == '-' ? 10000000 : 0;
  const double score = sl_optimize_char(tree, c, n);
  charcodes[mycharcodes[c].character].charfit = score;
  mycharcodes[c].score = score;
  return slrun.running_count;
}
