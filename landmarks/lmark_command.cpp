// The lmark command: every option of landmark optimisation (the grid, its
// refinements, weights, factors and rescaling of points, tie-break choices,
// connecting lines and display flags of the viewer, error margins of
// searches) and the landmark reports, read one option word after another.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "search/search.h"

// Option words are read one by one in lmarkcom and handed to one_option, which takes the arguments
// from the input and sets shared settings, changes the landmark data or prints a report. Settings
// that shape the packed optimisation memory drop it when they change, and the reports that need it
// first build it again through ready_packing or ready_landlist. Error margins and connecting lines
// are gathered in local variables and stored once they have been read whole, so an error leaves
// the old ones in place. The display flags are plain integers that can be reached by letter or all
// at once as a struct. Options take effect as they are read, so their order within a command
// matters.
int show_htus = 0, nodito = -1;
int draw_frontal_landmarks_last = 0;
int show_connectors = 1, show_descendant_states = 0, display_the_frame = 1, display_the_grid = 0, showlines = 1,
    show_numbers = 0, show_ances_config = 0, show_apolines = 1, show_user_connectors = 0;

// The values go into LandmarkDisplayFlags by position, so this list must keep the order of the
// fields in that struct. All of them are integers, so two swapped entries would still compile.
LandmarkDisplayFlags landmark_display_flags() {
  return {draw_frontal_landmarks_last,
          display_the_frame,
          display_the_grid,
          show_connectors,
          show_numbers,
          show_apolines,
          show_descendant_states,
          show_ances_config,
          showlines,
          show_user_connectors};
}

// Each value is brought to 0 or 1 before it is stored: 3 becomes 1, while 0 and -1 become 0. Every
// flag is overwritten, so to change one of them start from the result of landmark_display_flags.
void set_landmark_display_flags(const LandmarkDisplayFlags& f) {
  const auto on = [](int v) { return v > 0 ? 1 : 0; };
  draw_frontal_landmarks_last = on(f.draw_frontal_landmarks_last);
  display_the_frame = on(f.display_the_frame);
  display_the_grid = on(f.display_the_grid);
  show_connectors = on(f.show_connectors);
  show_numbers = on(f.show_numbers);
  show_apolines = on(f.show_apolines);
  show_descendant_states = on(f.show_descendant_states);
  show_ances_config = on(f.show_ances_config);
  showlines = on(f.showlines);
  show_user_connectors = on(f.show_user_connectors);
}
// Unlike the packing switches, a change of this setting drops the search memory alone.
int landsanklookahead = 0;
// Both must be above 0 for the incremental refinement to count as on; a zero in either is reported
// as no refinement.
int max_refermat_depth = 5, max_refermat_iters = 2;
// Standard deviations in hundredths, with the choice held in the sign: 150 takes the larger of the
// last margin and mean+1.50 stdd, -150 the smaller, and 0 keeps the last margin fixed.
int dyno_errmarg = 0;
int report_curlanderrors = 0;
int land_slower_wagner = 0;

namespace {

// At 15 nodes per axis a three-dimensional point has 3375 nodes and so 11,390,625 distances. The
// table grows with the sixth power of this number, so even a small raise costs much memory.
constexpr int MOST_CELLS = 15;           // grid nodes per axis: each point keeps a table of (15^3)^2 distances
constexpr int MOST_POINTS = 100000;      // points per configuration that a reading may hold
constexpr int MOST_REPEATS = 1000;       // shakes, nestings and refinement depth or iterations
constexpr int MOST_ITERATIONS = 100000;  // passes of the iterative Fermat refinement of each point
constexpr int CONNECTIONS = 3000;        // room for user lines between landmarks
constexpr double FARTHEST = 1000000;     // coordinates at or beyond this are taken as missing

// The option words, in the order in which a prefix picks the first.
constexpr const char* OPTIONS[] = {
    "dims",       "options",     "cells",    "shake",      "showhtus", "noshowhtus", "volume",     "novolume",
    "inscale",    "noinscale",   "wts",      "factors",    "xthreads", "noxthreads", "threads",    "shrink",
    "noshrink",   "skip",        "noskip",   "list",       "rescale",  "usmin",      "tilt",       "rotation",
    "lines",      "connect",     "ambig",    "nest",       "iterate",  "noiterate",  "lookahead",  "nolookahead",
    "refine",     "errmargin",   "quickwag", "noquickwag", "map",      "lscores",    "maxiters",   "maxprec",
    "multimap",   "numlands",    "lowmem",   "nolowmem",   "swap",     "precision",  "confsample", "noconfsample",
    "termpoints", "notermpoints"};

// The null test comes first, so this can be asked before the landmark tables exist and for any
// number, negative or past the last character. A true result means that goestoland[c] can be used
// as an index.
bool is_configuration(int c) { return goestoland && c >= 0 && c < nc && goestoland[c] >= 0; }

// Releases the scoring and search memory, so that the next use packs again.
void forget_packed_memory() {
  wipetag(&opttag);
  wipetag(&schtag);
}

// Sets a switch; the packed memory goes when it changes.
void set_packing_switch(int& setting, int value) {
  if (setting != value) forget_packed_memory();
  setting = value;
}

// The optimisation memory, prepared when neither it nor the search memory is held.
void ready_packing() {
  if (!opttag && !schtag) optmem();
}

// Stricter than ready_packing: held search memory is not enough here, because the callers go on to
// read entries of landlist.
void ready_landlist() {
  if (!opttag || !landlist) optmem();
}

// optcomp gives 0 on a match, and the first match in table order wins, so "sh" means shake and not
// showhtus or shrink. A new word placed early can take over abbreviations that users already type.
// The function relies on errmsg not returning, as nothing follows it.
const char* option_word() {
  rdcmd();
  for (const char* name : OPTIONS)
    if (!optcomp(name)) return name;
  errmsg("Unrecognized landmark option:", cmdname);
}

// A table of one value per character (marks: -5 an X, -4 blank).
void character_table(const std::string& title, const std::vector<int>& values) {
  // The object needs a name so that it lives until printable has run; a nameless temporary would
  // end on this line.
  const Keep<int> chars = keep_ischartable(1);
  // The title is passed as an argument and not as the format, so a percent sign in it is harmless,
  // and one that is too long is cut to the size of tabletitle.
  std::snprintf(tabletitle, sizeof tabletitle, "%s", title.c_str());
  printable(0, nc, values.data());
}

// Configurations show their own dimensions, other continuous characters 1 and the rest 0. The
// plain form of "list" differs, as it shows 1 for every character that is not a configuration.
void dims_table() {
  std::vector<int> v(static_cast<size_t>(nc));
  for (int c = 0; c < nc; ++c) v[c] = is_configuration(c) ? landims[goestoland[c]] : charcodes[c].continuous ? 1 : 0;
  character_table("Dimensions of characters", v);
}

void list_landmark_characters() {
  std::vector<int> v(static_cast<size_t>(nc));
  // Refills the shared vector with marks, counts the matches and prints one table, so it can be
  // called twice in a row for "+". The format must hold exactly one %i, for the total.
  auto marked = [&](const char* format, int dims) {
    int total = 0;
    for (int c = 0; c < nc; ++c) {
      const int d = is_configuration(c) ? landims[goestoland[c]] : 1;
      v[c] = d == dims ? -5 : -4;
      total += d == dims;
    }
    character_table(fmt(format, total), v);
  };
  const int c = peep();
  if (c == '-') {
    gtnb();
    marked("One-dimensional characters (%i total):", 1);
  } else if (c == '+') {
    gtnb();
    marked("Two-dimensional characters (%i total):", 2);
    marked("Three-dimensional characters (%i total):", 3);
  } else if (std::isdigit(c)) {
    // The range is checked before d - 1 is used as an index into the three titles.
    const int d = gtnu();
    if (d < 1 || d > 3) errmsg("Characters can be one- to three-dimensional!");
    static const char* const titles[] = {
        "One-dimensional characters (%i total):", "Two-dimensional characters (%i total):",
        "Three-dimensional characters (%i total):"};
    marked(titles[d - 1], d);
  } else {
    for (int k = 0; k < nc; ++k) v[k] = is_configuration(k) ? landims[goestoland[k]] : 1;
    character_table("Dimensions of characters:", v);
  }
}

// Characters that are not configurations get -1, which keeps them apart from a configuration with
// 0 landmarks.
void show_number_of_landmarks() {
  std::vector<int> v(static_cast<size_t>(nc));
  for (int c = 0; c < nc; ++c) v[c] = is_configuration(c) ? gnumrecs[goestoland[c]] : -1;
  character_table("Number of landmarks in landmark configurations", v);
}

// The stages of the error margin as the report lists them; indent is the
// margin of the stage lines, and with_percent writes "%" after each start.
void margin_stages(const std::string& indent, bool options_report) {
  // At least one stage must be set, since entry n - 1 is read below; both callers test this first.
  // Stage i runs from its own start to the start of the next. With starts 20 and 60 and margins
  // 0.05 and 0.10, the lines give 5.00 from 20 to 60 and then 10.00 from 60 to completion.
  const int n = numstages_plandsch_errmarg;
  const char* pct = options_report ? "%" : "%%";
  joinem(fmt("%i", late_plandsch_errmarg[0]), pct, " of swapping");
  for (int i = 0; i + 1 < n; ++i)
    joinem(fmt(",\n%s- %.2f from %i", indent, 100 * stage_plandsch_errmarg[i], late_plandsch_errmarg[i]),
           options_report ? "%" : "", fmt(" to %i", late_plandsch_errmarg[i + 1]), options_report ? "%" : "",
           options_report ? "" : "%%");
  const double last = 100 * stage_plandsch_errmarg[n - 1];
  const int from = late_plandsch_errmarg[n - 1];
  std::string tail = options_report ? "% to completion" : "%% to completion";
  // Only the last stage can be dynamic. The sign of dyno_errmarg picks the word and its size gives
  // the deviations, so -150 prints as "smallest" with mean+1.50 stdd.
  if (!dyno_errmarg)
    joinem(fmt(",\n%s- %.2f from %i", indent, last, from), tail);
  else
    joinem(fmt(",\n%s- the %s of %.2f or the observed error\n%s  (mean+%.2f stdd), from %i", indent,
               dyno_errmarg > 0 ? "largest" : "smallest", last, indent, std::abs(dyno_errmarg) / 100.0, from),
           tail);
}

// With stages set, the margin of the last one is shown as the maximum, because handle_error_margin
// accepts only increasing margins.
void report_error_margin() {
  if (numstages_plandsch_errmarg > 0) {
    joinem(
        fmt("Error margin for landmark searches: %.2f", 100 * stage_plandsch_errmarg[numstages_plandsch_errmarg - 1]),
        "%% ", "maximum.\nError stages:\n      - 0.00 for 0 to ");
    margin_stages("      ", false);
    joinem("\n");
  } else {
    joinem(fmt("Error margin for landmark searches: %.2f", 100 * plandsch_errmarg), "%% ",
           " (for entire swapping phase)\n");
  }
}

// errmargin: "+" or "-" for the reports of precision, then the margins
// (increasing, "-" between stages, "<" or ">" and standard deviations for a
// dynamic last stage) and after "/" the percentages of swapping at which
// each stage begins. Everything is read and checked before it is set.
void handle_error_margin() {
  // The sign stands on its own: a margin may follow it in the same option, or nothing.
  if (peep() == '+' || peep() == '-') {
    report_curlanderrors = gtnb() == '+';
    joinem(report_curlanderrors ? "Searches " : "Searches do not ", "report precision of landmark approximations\n");
  }
  // Without a number the margins stay as they are, and the option just reports them.
  if (std::isdigit(peep()) || peep() == '.') {
    double margin = gtdouble();
    if (margin < 0 || margin > 100) errmsg("Percentage error margin must be 0-100");
    margin /= 100;
    // Margins are kept as fractions and swap percentages as whole numbers. For "1-5-10/20-60-80"
    // the arrays end as 0.01, 0.05, 0.10 and 20, 60, 80, with stages and counted both 3.
    double margins[ERRMARG_STAGES] = {};
    int percentages[ERRMARG_STAGES] = {};
    int stages = 0, dynamic = 0, counted = 0;
    bool staged = false;
    // Each pass stores the margin read before the separator, so the last margin is stored only
    // when "/", "<" or ">" follows it. "1-5-10" without a slash leaves staged false, and 10
    // percent then holds for the whole swapping phase.
    for (;;) {
      const int c = peep();
      if (c != '-' && c != '/' && c != '<' && c != '>') break;
      gtnb();
      // Tested before the store below, so margins is never written past its end.
      if (stages == ERRMARG_STAGES) errmsg("Can't specify more than 5 stages!");
      margins[stages++] = margin;
      if (c == '-') {
        if (!std::isdigit(peep()) && peep() != '.') errmsg("The dash must be followed by an error margin (0-100)");
        const double next = gtdouble() / 100;
        if (next <= margin) errmsg("Stages of error margin must be increasing");
        if (next > 1) errmsg("Percentage error margin must be 0-100");
        margin = next;
        continue;
      }
      if (c == '<' || c == '>') {
        const double sd = gtdouble();
        if (sd < 0) errmsg("Expected number of standard-deviations to add to mean");
        // Rounded to hundredths, so 1.5 becomes 150; the sign added on the next line records which
        // of the two symbols was typed.
        dynamic = static_cast<int>(std::lround(100 * sd));
        if (c == '<') dynamic = -dynamic;
        if (!gotc('/')) errmsg("Expected slash (\"/\") after number of standard deviations to add to mean");
      }
      staged = true;
      break;
    }
    if (staged) {
      int q = gtnu();
      if (q < 0 || q > 100) errmsg("Swap percentage must be 0-100");
      percentages[counted++] = q;
      while (gotc('-')) {
        // There can be no more starts than margins, which also keeps the write into percentages
        // inside the array.
        if (counted == stages) errmsg("Cannot specify more swap percentages than error margins");
        if (!std::isdigit(peep())) errmsg("The dash must be followed by swap percentage (0-100)");
        q = gtnu();
        if (q <= percentages[counted - 1]) errmsg("Swap percentages must be increasing");
        if (q > 100) errmsg("Swap percentage must be 0-100");
        percentages[counted++] = q;
      }
    }
    // A margin given without stages also clears an earlier dynamic last stage.
    dyno_errmarg = staged ? dynamic : 0;
    // The number of swap percentages decides how many stages are passed on, and the margin of the
    // last of these stages goes along as the overall one. Without stages, the last margin read is
    // passed with a count of 0.
    set_landmark_error_margin(staged ? margins[counted - 1] : margin, staged ? counted : 0, margins, percentages);
  }
  report_error_margin();
}

void show_cur_land_options() {
  joinem("\n", "   Settings for landmark optimization: ", "\n");
  // Both settings must be on, because use_terms_only means nothing unless terminal points are
  // added. The lines about the grid are left out in this case.
  const bool terms_only = use_terms_only && add_termpoints;
  if (terms_only) {
    joinem("      Using term points only (no grid) for optimization\n");
  } else {
    joinem(fmt("      Initially approximmating landmark positions with a %ix%i grid", landcells, landcells), "\n");
    // The report changes a setting here: a use_terms_only left on without terminal points is
    // cleared.
    if (!add_termpoints) use_terms_only = 0;
    joinem(add_termpoints ? "      A" : "      Not a", "dding terminal points to initial grid", "\n");
    joinem(shrink_frame ? "      S" : "      Not s", "hrinking frame when approximmating landmark positions\n");
    // Once terminal points are in the grid, cells are reported as not skipped whatever
    // skip_sankoff_cells holds.
    joinem(add_termpoints || !skip_sankoff_cells ? "      Not s" : "      S",
           "kipping cells when approximmating landmark positions\n");
    joinem(shake_grid ? fmt("      Shaking grid %i times", shake_grid) : std::string("      Not shaking grid"), "\n");
    joinem(numsankiters ? fmt("      Nesting sankoff %i times (window: %.4f cells)", numsankiters, sankiters_window)
                        : std::string("      Not nesting sankoff grid"),
           "\n");
  }
  joinem(iterate_landmarks ? fmt("      Using iterative-pass (max. iters. %i, cut %.8f)", maxiters, itercut)
                           : std::string("      Not using iterative-pass"),
         "\n");
  joinem(fmt("\n   Settings for searches:\n      Using a tolerance margin of %.2f", 100 * plandsch_errmarg), "% ");
  if (numstages_plandsch_errmarg > 0) {
    joinem(" maximum.\n      Error stages:\n           - 0.00 for 0 to ");
    margin_stages("           ", true);
    joinem("\n");
  } else {
    joinem(" (for entire swapping phase)\n");
  }
  const bool refining = max_refermat_depth > 0 && max_refermat_iters > 0;
  joinem("      ", refining ? "R" : "Not r", "efining first guess with incremental fermat recalculation",
         refining ? fmt(", %i nodes\n      from point of reinsertion, with up to %i iterations", max_refermat_depth,
                        max_refermat_iters)
                  : std::string(),
         "\n");
  if (land_slower_wagner) joinem("      Recalculating point positions at each iteration in Wagner trees\n");
  joinem("\n");
  if (min_coord_shif != 0) joinem(fmt("   Ignoring landmarks for which range is within %.6f\n", min_coord_shif));
  joinem("   To calculate total score, ",
         rescale_big ? "rescaling moves within each landmark character"
                     : "all landmarks within a character equally weighted",
         "\n");
  joinem("   For resampling and support, ",
         sample_configs ? "using entire configurations" : "using individual landmarks", "\n");
  // A negative user_land_threads means that landmarks follow the general number of threads.
  const int cpus = user_land_threads < 0 ? threads_to_use : user_land_threads;
  if (cpus < 2)
    joinem("   Using a single CPU for tree searches", "\n");
  else
    joinem(fmt("   Using %i CPUs for tree searches", cpus), use_permanent_threads ? "; threads are always up\n" : "\n");
  joinem("\n");
}

// The points of one group of wts, factors or rescale: "=" and a value (or
// "*"), a list of characters (none: all) and after "/" a list of points
// (none: all). Returns false when no group follows; fills the flat points.
struct PointGroup {
  double value = -1;        // -1: "*"
  bool star = false;        // the value was "*"
  std::vector<int> points;  // flat numbers of the points chosen
};

// Turns one group into flat point numbers, which index the per-point arrays directly. If the group
// names landmarks 0 and 1 of a configuration whose landstartpoint is 40, g.points becomes 40 and
// 41. Callers repeat the call until it returns false, and a later group overrides an earlier one
// where they overlap.
bool read_point_group(PointGroup& g, bool& warned, bool positive) {
  if (!gotc('=')) return false;
  // Clears what the last call left, so that its points do not take the new value too.
  g = PointGroup();
  if (gotc('*')) {
    g.star = true;
  } else {
    g.value = gtdouble_signed();
    // Rescaling asks for a positive value, since a scale of 0 would move every chosen point to the
    // origin for good. Weights and factors may be 0.
    if (positive && g.value <= 0) errmsg("Scale must be >= 0 ");
    if (g.value < 0) errmsg("Give a value of 0 or more (or \"*\" for none) for the points");
  }
  std::vector<signed char> chars(static_cast<size_t>(nc));
  const bool listed = read_scope(chars.data(), 0, nc, "character", charnames, option_word_ends(charnames)) != 0;
  bool other = false;
  for (int c = 0; c < nc; ++c) {
    if (!listed) chars[c] = 1;
    if (chars[c] > 0 && !is_configuration(c)) {
      // Other characters are dropped in either case, but they lead to a warning only if the user
      // listed them. When no list was given, all characters were taken and the drop is expected.
      other = listed;
      chars[c] = 0;
    }
  }
  if (other && !warned && !menuing) {
    warned = true;
    warnem("Some of the characters given are not landmark\nconfigurations. They will be ignored.");
  }
  // The longest of the chosen configurations sets the upper end of the landmark list that may
  // follow.
  int most = 0;
  for (int c = 0; c < nc; ++c)
    if (chars[c] > 0) most = std::max(most, gnumrecs[goestoland[c]]);
  // All points start as chosen, which is the result when no "/" follows. The size is at least 1
  // even when no configuration was chosen.
  std::vector<signed char> pts(static_cast<size_t>(std::max(most, 1)), 1);
  if (gotc('/') && most > 0) {
    const bool any = read_scope(pts.data(), 0, most, "landmark", named_single_landlist(chars.data()),
                                option_word_ends(named_single_landlist(chars.data()))) != 0;
    if (!any) std::fill(pts.begin(), pts.end(), 1);
  }
  for (int c = 0; c < nc; ++c) {
    if (chars[c] <= 0) continue;
    const int conf = goestoland[c];
    // Each configuration stops at its own number of points, so landmark 12 is passed over in one
    // that has 10.
    for (int p = 0; p < gnumrecs[conf] && p < most; ++p)
      if (pts[p] > 0) g.points.push_back(landstartpoint[conf] + p);
  }
  return true;
}

// Lists a value of every point as the option reads it back.
void list_point_values(const char* option, double (*value)(int flat)) {
  // The output has the form of a command, with the option word in front and ";" at the end, so it
  // can be given back as input.
  joinem("lmark ", option, " ", "\n");
  for (int c = 0; c < nc; ++c) {
    if (!is_configuration(c)) continue;
    const int conf = goestoland[c];
    for (int p = 0; p < gnumrecs[conf]; ++p) {
      joinem(fmt("  =%-2.3f %3i/%-3i  ", value(landstartpoint[conf] + p), c, p));
      // Four points go on a line, and a last short line is closed after the loop: 10 points give
      // lines of 4, 4 and 2.
      if (p % 4 == 3) joinem("\n");
    }
    if (gnumrecs[conf] % 4) joinem("\n");
  }
  joinem(";", "\n");
}

void handle_land_weights() {
  if (peep() == ';') {
    ready_packing();
    // A negative weight means that the user set none, and it is listed as 1.
    list_point_values("wts", [](int flat) { return landuserwts[flat] >= 0 ? landuserwts[flat] : 1.0; });
    return;
  }
  PointGroup g;
  bool warned = false;
  while (read_point_group(g, warned, false))
    for (int flat : g.points) landuserwts[flat] = g.star ? -1 : g.value;
  // The packed memory was built with the former weights.
  forget_packed_memory();
}

void handle_land_factors() {
  if (peep() == ';') {
    ready_landlist();
    // Shows the factors in landlist, which are the ones in use, and not landuserfactors, where -1
    // may stand for none.
    list_point_values("factors", [](int flat) { return landlist[flat].factor; });
    return;
  }
  PointGroup g;
  bool warned = false;
  while (read_point_group(g, warned, false))
    for (int flat : g.points) landuserfactors[flat] = g.star ? -1 : g.value;
  forget_packed_memory();
}

// rescale: the coordinates of the points chosen multiplied by the value (or,
// with "*", by the point's factor); the points' user factors become 1. A
// scale that would take a coordinate as far as the missing mark is refused
// before anything changes.
void handle_user_rescaling() {
  PointGroup g;
  bool warned = false;
  bool ready = false;
  for (;;) {
    // The points read below are used as indexes into landlist, so it must exist before the first
    // group is applied. It is then kept for all the groups and dropped after the last.
    if (!ready) {
      ready_landlist();
      ready = true;
    }
    if (!read_point_group(g, warned, true)) break;
    // Minima found earlier belong to the coordinates before the change.
    if (did_searched_minima) all_land_minima_to_redo(1);
    // Captures g by reference, so it follows the group being handled. With "*" each point has a
    // scale of its own, taken from landlist.
    auto scale_of = [&](int flat) { return g.star ? landlist[flat].factor : g.value; };
    for (int flat : g.points) {
      const int conf = landlist[flat].config, p = landlist[flat].landmark;
      for (int t = 0; t < nt; ++t) {
        // A taxon without points in this configuration has a count of 0, and the test of the count
        // must come before points is touched.
        const LandCell& cell = land_matrix[t][conf];
        if (!cell.count || land_missing(cell.points[p])) continue;
        const LandCoord& q = cell.points[p];
        const double s = scale_of(flat);
        // The limit itself is refused, so 2000 scaled by 500 stops here. The finite test also
        // catches a product that overflows.
        for (double v : {q.x * s, q.y * s, q.z * s})
          if (!std::isfinite(v) || std::fabs(v) >= FARTHEST)
            myerr("Rescaling would take coordinates of char. %i beyond %.0f", landlist[flat].character, FARTHEST);
      }
    }
    // The second loop writes only after the first has passed every point of the group, so a
    // refused scale leaves none of them half done. Both loops must skip the same cells and points.
    for (int flat : g.points) {
      const int conf = landlist[flat].config, p = landlist[flat].landmark;
      const double s = scale_of(flat);
      // The scale is now part of the coordinates, so a factor left in place would count it a
      // second time.
      landuserfactors[flat] = 1;
      for (int t = 0; t < nt; ++t) {
        LandCell& cell = land_matrix[t][conf];
        if (!cell.count || land_missing(cell.points[p])) continue;
        cell.points[p].x *= s;
        cell.points[p].y *= s;
        cell.points[p].z *= s;
      }
    }
  }
  forget_packed_memory();
}

// swap: exchanges two coordinates of every present point (z only in
// three-dimensional configurations); missing points stay missing.
void swap_coords() {
  // The two letters are read in this order, since each initialiser is finished before the next
  // begins.
  const int a = gtnb(), b = gtnb();
  auto axis = [](int c) { return c == 'x' || c == 'y' || c == 'z'; };
  if (!axis(a) || !axis(b)) errmsg("Swap must be a pair of X, Y, or Z");
  if (a == b) myerr("Can't swap %c with itself", static_cast<char>(std::toupper(a)));
  // Sorted so that "zx" and "xz" act alike. It also makes the later tests simple: lo is 'x'
  // whenever x takes part, and hi is 'z' whenever z does.
  const int lo = std::min(a, b), hi = std::max(a, b);
  // Returns a reference, so the same helper serves to read a coordinate in the check and to
  // exchange two of them in the swap.
  auto member = [](LandCoord& q, int c) -> double& { return c == 'x' ? q.x : c == 'y' ? q.y : q.z; };
  // Visits every present point that the swap changes.
  auto each_point = [&](auto visit) {
    for (int t = 0; t < nt; ++t)
      for (int conf = 0; conf < landnc; ++conf) {
        if (hi == 'z' && landims[conf] != 3) continue;
        LandCell& cell = land_matrix[t][conf];
        if (!cell.points) continue;
        for (int p = 0; p < gnumrecs[conf]; ++p)
          if (!land_missing(cell.points[p])) visit(cell.points[p], t, conf);
      }
  };
  // An x below -1000000 marks a missing point: a swap that would write one
  // is refused before anything changes, so that no point is lost.
  if (lo == 'x')
    each_point([&](LandCoord& q, int t, int conf) {
      // Only the value going into x is tested. The old x may be anything, as a large negative y or
      // z does not mark a point as missing.
      if (member(q, hi) < -FARTHEST)
        myerr(
            "Cannot swap %c-%c: taxon %i would get x = %f in configuration %i, and an x below -1000000 marks a missing "
            "point",
            static_cast<char>(lo), static_cast<char>(hi), t, member(q, hi), conf);
    });
  // The same visitor is run again, so exactly the points that were checked are changed.
  each_point([&](LandCoord& q, int, int) { std::swap(member(q, lo), member(q, hi)); });
  forget_packed_memory();
  myp("Swapped %c-%c coordinates", static_cast<char>(lo), static_cast<char>(hi));
}

// The precision of a point comes from its range on each axis, as held in landlist, so it depends
// on the current packing. The z value is given for three-dimensional points only.
void report_land_precision() {
  ready_landlist();
  joinem("Precision (X,Y,Z) with current settings:", "\n");
  for (int k = 0; k < totpoints; ++k) {
    const LandPoint& p = landlist[k];
    joinem(fmt("   Char. %i (pt. %i): ", p.config, p.landmark), fmt("%f, ", indprec(p.xmax - p.xmin)),
           fmt("%f", indprec(p.ymax - p.ymin)));
    if (p.dims == 3) joinem(fmt(", %f", indprec(p.zmax - p.zmin)));
    joinem("\n");
  }
}

// connect: a configuration, then chains of landmarks joined by "-"; "/" and
// a configuration switch to it. The list is replaced only when all of it reads.
void define_connections() {
  // Two entries per line, numbered across all configurations. If cumrecs is 20 for the
  // configuration, the chain "0-1-2" gives 20, 21, 21, 22, which is two lines.
  std::vector<int> pairs;
  if (peep() == ';') errmsg("Must specify a landmark configuration");
  int c = get_a_config();
  while (peep() != ';' && peep() != EOF) {
    if (gotc('/')) {
      if (peep() == ';') errmsg("Must specify a landmark configuration");
      c = get_a_config();
      continue;
    }
    if (peep() == '-') errmsg("Connections cannot start with \"-\"");
    int a = get_a_land(c);
    if (!gotc('-')) errmsg("Landmarks to connect must be separated by \"-\"");
    do {
      const int b = get_a_land(c);
      if (a == b) errmsg("Cannot connect a landmark", a, "with itself!");
      // Tested before the pair is added, so the copy at the end never brings more than CONNECTIONS
      // pairs to the fixed list.
      if (static_cast<int>(pairs.size()) / 2 == CONNECTIONS)
        errmsg("Sorry, cannot define more than", CONNECTIONS, "connecting lines");
      pairs.push_back(cumrecs[goestoland[c]] + a);
      pairs.push_back(cumrecs[goestoland[c]] + b);
      // The end of this line is the start of the next one in the chain.
      a = b;
    } while (gotc('-'));
  }
  std::copy(pairs.begin(), pairs.end(), landdata.connectlist);
  // Counts lines and not entries: readers of connectlist must take twice this number.
  landdata.numuserconnexs = static_cast<int>(pairs.size()) / 2;
}

// Unpacks what read_ambig_letters packed: one letter per byte, the first in the lowest. 31096, or
// 0x7978, gives "xy", and 0 gives an empty string.
std::string ambstring(int choice) {
  std::string s;
  for (int k = 0; k < 3; ++k) {
    const int ch = (choice >> (8 * k)) & 0xff;
    if (ch) s += static_cast<char>(ch);
  }
  return s;
}

// The listing is itself a command. It begins by clearing all characters with "* .", so reading it
// back gives these choices whatever was set before.
void display_usambchoices() {
  joinem("\n", "lmark ambig * . / ");
  for (int c = 0; c < nc; ++c)
    if (is_configuration(c) && usambchoice[c]) joinem("\n", fmt("%s: %i", ambstring(usambchoice[c]), c));
  joinem("\n", ";", "\n");
}

bool is_axis_letter(int c) { return c == 'x' || c == 'y' || c == 'z' || c == 'X' || c == 'Y' || c == 'Z'; }

// The tie-break letters of a group: up to three of x, y and z, each once.
int read_ambig_letters() {
  int value = 0, count = 0;
  std::string seen;
  // Called to move past blanks, so that the loop starts on the first letter.
  peep();
  int c = gtch();
  for (; is_axis_letter(c); c = gtch()) {
    const char low = static_cast<char>(std::tolower(c));
    // Repeats are refused whatever their case, which limits a group to three letters and the shift
    // below to 16 bits.
    if (seen.find(low) != std::string::npos) myerr("Cannot set %c-coordinate again", low);
    seen += low;
    // The letter is stored as typed, so the case of each one is kept in the value.
    value |= c << (8 * count++);
  }
  // The character that ended the letters belongs to the next part of the option.
  if (c != EOF) ungtch();
  return value;
}

// The characters of an ambig group: numbers, ranges and "." up to the next
// group (letters), "/", or ";".
void read_ambig_characters(std::vector<signed char>& chars) {
  std::fill(chars.begin(), chars.end(), 0);
  for (;;) {
    const int c = peep();
    // A leading "." starts from character 0: ".5" takes 0 to 5, and "." alone takes all of them.
    if (c == '.') {
      gtnb();
      const int hi = std::isdigit(peep()) ? gtnu() : nc - 1;
      for (int k = 0; k <= hi && k < nc; ++k) chars[k] = 1;
    } else if (std::isdigit(c)) {
      const int lo = gtnu();
      isachar(lo);
      int hi = lo;
      if (gotc('.')) {
        hi = std::isdigit(peep()) ? gtnu() : nc - 1;
        isachar(hi);
      }
      // Either end may come first, so "7.3" is the same as "3.7"; "3." runs to the last character.
      for (int k = std::min(lo, hi); k <= std::max(lo, hi); ++k) chars[k] = 1;
    } else {
      return;
    }
  }
}

void define_usambchoices() {
  if (peep() == ';') {
    display_usambchoices();
    return;
  }
  std::vector<signed char> chars(static_cast<size_t>(nc));
  int set = 0;
  for (;;) {
    // Each pass reads one group: "*" or letters, an optional ":", the characters and an optional
    // "/". A value of 0, from "*", removes the choice.
    int value;
    if (gotc('*'))
      value = 0;
    else if (is_axis_letter(peep()))
      value = read_ambig_letters();
    else
      break;
    gotc(':');
    read_ambig_characters(chars);
    // Characters that are not configurations are passed over without a message. set counts only
    // what was stored, so a command that named nothing but those ends in the warning.
    for (int c = 0; c < nc; ++c)
      if (chars[c] > 0 && is_configuration(c)) {
        usambchoice[c] = value;
        ++set;
      }
    gotc('/');
  }
  if (set)
    joinem("Ambiguity choices set", "\n");
  else
    warnem("No characters were set for ambiguity");
}

void handle_termpoints(bool on) {
  if (!on) {
    set_packing_switch(add_termpoints, 0);
    // Set directly and not through set_packing_switch, as it has no effect once terminal points
    // are off.
    use_terms_only = 0;
    joinem("Not a", "dding terminal points to initial grid", "\n");
    return;
  }
  set_packing_switch(add_termpoints, 1);
  // With neither sign, the earlier choice between term points alone and term points with the grid
  // is kept.
  if (gotc('-'))
    set_packing_switch(use_terms_only, 1);
  else if (gotc('+'))
    set_packing_switch(use_terms_only, 0);
  joinem(use_terms_only ? "Using term points only" : "Using term points in addition to grid points", "\n");
}

// use_permanent_threads records whether the threads are up, so saying the same word twice neither
// starts a second set nor stops threads that are not running.
void handle_xthreads(bool on) {
  if (on) {
    if (!use_permanent_threads) {
      launch_threads_only();
      joinem(fmt("Starting %i threads and keeping them always up\n", threads_to_use));
    } else {
      joinem(fmt("%i threads are already up\n", threads_to_use));
    }
    use_permanent_threads = 1;
    return;
  }
  if (use_permanent_threads) {
    use_permanent_threads = 0;
    kill_all_threads();
    joinem("Putting all threads down (invoked only when needed)\n");
  } else {
    joinem("All threads down already (invoke only when needed)\n");
  }
}

// An integer option bounded above; below its least it is ignored as the
// option says, above its most it is refused.
int bounded(int n, int most, const char* what) {
  // A negative number passes through, and the caller decides what it means: most options keep
  // their old value, while refine turns it into 0 or 1.
  if (n > most) myerr("%s can be at most %i", what, most);
  return n;
}

// Words with and without "no" share a branch and differ in the value they set. A new option needs
// an entry in OPTIONS as well as a branch here, or its word is refused before it arrives.
void one_option(const std::string& o) {
  if (o == "dims") {
    dims_table();
  } else if (o == "options") {
    show_cur_land_options();
  } else if (o == "cells") {
    const int n = bounded(gtnu(), MOST_CELLS, "Cells per axis of the grid");
    // Fewer than 3 nodes per axis is ignored, and the line printed below shows the size still in
    // use.
    if (n > 2) set_packing_switch(landcells, n);
    // The number of steps between nodes, one less than the nodes: 15 nodes give 14. It must follow
    // every change of landcells.
    divcells = landcells - 1;
    joinem(fmt("Initially approximmating landmark positions with a %ix%i grid", landcells, landcells), "\n");
  } else if (o == "shake") {
    const int n = bounded(gtnu(), MOST_REPEATS, "Shakes of the grid");
    if (n >= 0) shake_grid = n;
    joinem(fmt("Shaking grid %i times", shake_grid), "\n");
  } else if (o == "showhtus" || o == "noshowhtus") {
    const int n = gtnu();
    if (n >= 0) nodito = n;
    show_htus = o == "showhtus";
  } else if (o == "volume" || o == "novolume") {
    draw_frontal_landmarks_last = o == "volume";
  } else if (o == "inscale" || o == "noinscale") {
    set_packing_switch(rescale_big, o == "inscale");
    joinem(rescale_big ? "R" : "Not r", "escaling moves within each landmark character", "\n");
  } else if (o == "wts") {
    handle_land_weights();
  } else if (o == "factors") {
    handle_land_factors();
  } else if (o == "xthreads" || o == "noxthreads") {
    handle_xthreads(o == "xthreads");
  } else if (o == "threads") {
    handle_land_threads();
  } else if (o == "shrink" || o == "noshrink") {
    set_packing_switch(shrink_frame, o == "shrink");
    joinem(shrink_frame ? "S" : "Not s", "hrinking frame when approximmating landmark positions", "\n");
  } else if (o == "skip" || o == "noskip") {
    set_packing_switch(skip_sankoff_cells, o == "skip");
    joinem(skip_sankoff_cells ? "S" : "Not s", "kipping cells when approximmating landmark positions", "\n");
  } else if (o == "list") {
    list_landmark_characters();
  } else if (o == "rescale") {
    handle_user_rescaling();
  } else if (o == "usmin") {
    handle_land_minima();
  } else if (o == "tilt" || o == "rotation") {
    const int n = gtnu();
    // Only the named angle is given, cut to at most 90, with -1 in the place of the other.
    if (n >= 0) set_tiltrot(o == "tilt" ? std::min(n, 90) : -1, o == "tilt" ? -1 : std::min(n, 90));
    change_tilt_rot();
  } else if (o == "lines") {
    read_display_lines(false);
  } else if (o == "connect") {
    define_connections();
  } else if (o == "ambig") {
    define_usambchoices();
  } else if (o == "nest") {
    const int n = bounded(gtnu(), MOST_REPEATS, "Nestings of the grid");
    if (n >= 0) numsankiters = n;
    // The window is optional, so the next character is looked at first; otherwise a following
    // option word would be read as a number.
    if (std::isdigit(peep()) || peep() == '.') {
      const double x = gtdouble();
      if (x > 0) sankiters_window = x;
    }
    joinem(fmt("Nesting sankoff %i times (window: %.4f cells)", numsankiters, sankiters_window), "\n");
  } else if (o == "iterate" || o == "noiterate") {
    iterate_landmarks = o == "iterate";
    joinem(iterate_landmarks ? "U" : "Not u", "sing iterative-pass for landmark optimization", "\n");
  } else if (o == "lookahead" || o == "nolookahead") {
    const int v = o == "lookahead";
    // Only the search memory is dropped; the optimisation memory stays, and so does everything
    // when the value is unchanged.
    if (v != landsanklookahead) wipetag(&schtag);
    landsanklookahead = v;
  } else if (o == "refine") {
    const int depth = bounded(gtnu(), MOST_REPEATS, "Depth of fermat recalculations");
    // With no depth given this becomes 0 and switches the refinement off, where other options
    // would keep their value.
    max_refermat_depth = std::max(depth, 0);
    // "5x2" sets a depth of 5 and 2 iterations. Without the "x" the iterations keep their value
    // and the character goes back to the input; an "x" with no number after it means 1.
    if (gtch() == 'x') {
      const int iters = bounded(gtnu(), MOST_REPEATS, "Iterations of fermat recalculations");
      max_refermat_iters = iters < 0 ? 1 : iters;
    } else {
      ungtch();
    }
    if (max_refermat_depth > 0 && max_refermat_iters > 0)
      joinem(fmt("Max. depth for fermat incremental recalculations is %i, up to %i iterations\n", max_refermat_depth,
                 max_refermat_iters));
    else
      joinem("Not doing fermat incremental recalculations\n");
  } else if (o == "errmargin") {
    handle_error_margin();
  } else if (o == "quickwag" || o == "noquickwag") {
    land_slower_wagner = o == "noquickwag";
    joinem(land_slower_wagner ? "Building slower (=more" : "Building faster (=less", " accurate) wagner trees\n");
  } else if (o == "map") {
    effect_mapping();
  } else if (o == "lscores") {
    effect_cmapping();
  } else if (o == "multimap") {
    effect_multi_mapping();
  } else if (o == "maxiters") {
    const int n = bounded(gtnu(), MOST_ITERATIONS, "Iterations for landmarks");
    if (n > 0) {
      maxiters = n;
      // The cut is read only after a valid number of iterations, so it cannot be set by itself.
      if (std::isdigit(peep()) || peep() == '.') itercut = gtdouble();
    }
    joinem(fmt("Maximum iterations for landmarks is %i (cut %.12f)", maxiters, itercut), "\n");
  } else if (o == "maxprec") {
    const double x = gtdouble();
    if (x >= 0) min_coord_shif = x;
    joinem(fmt("Maximum precision for individual landmarks is %.8f", min_coord_shif), "\n");
  } else if (o == "numlands") {
    show_number_of_landmarks();
  } else if (o == "lowmem" || o == "nolowmem") {
    set_packing_switch(use_low_mem_opt, o == "lowmem");
    joinem(use_low_mem_opt ? "U" : "Not u", "sing low-memory algorithms", "\n");
  } else if (o == "swap") {
    swap_coords();
  } else if (o == "precision") {
    report_land_precision();
  } else if (o == "confsample" || o == "noconfsample") {
    set_sample_configs(o == "confsample");
    joinem("Considering ", sample_configs ? "whole configurations" : "individual landmarks",
           " for resampling and relative supports\n");
  } else if (o == "termpoints" || o == "notermpoints") {
    handle_termpoints(o == "termpoints");
  }
}

}  // namespace

// lines: "+" or "-" and letters of display flags, until a blank not followed
// by a sign; with a_too, "a" names the ancestral configurations as "o" does.
namespace {
// The display flag of a letter of "lines" ("v": the front and back positions
// of 3-D points), null for other letters.
int* display_flag(int letter, bool a_too) {
  // The one place where letters are tied to flags, shared by the viewer's set and toggle functions
  // and by "lines". Callers must pass a lower-case letter and test for null.
  switch (letter) {
    case 'a':
      return a_too ? &show_ances_config : nullptr;
    case 'v':
      return &draw_frontal_landmarks_last;
    case 'c':
      return &show_connectors;
    case 'd':
      return &show_descendant_states;
    case 'f':
      return &display_the_frame;
    case 'g':
      return &display_the_grid;
    case 'l':
      return &showlines;
    case 'n':
      return &show_numbers;
    case 'o':
      return &show_ances_config;
    case 'p':
      return &show_apolines;
    case 's':
      return &show_user_connectors;
    default:
      return nullptr;
  }
}
}  // namespace

// Either case of the letter works, and an unknown one is ignored. The value is stored as given,
// without the reduction to 0 or 1 that set_landmark_display_flags makes.
void set_landmark_display(int letter, int value) {
  if (int* f = display_flag(std::tolower(letter), false)) *f = value;
}
void toggle_landmark_display(int letter) {
  if (int* f = display_flag(std::tolower(letter), false)) *f = !*f;
}
int several_point_sets_shown() { return showing_multi_points; }

void read_display_lines(bool a_too) {
  // "v" is left out here although display_flag knows it; among the option words it is "volume" and
  // "novolume" that set that flag.
  auto flag = [a_too](int letter) { return letter == 'v' ? nullptr : display_flag(letter, a_too); };
  while (peep() == '+' || peep() == '-') {
    // The sign holds for all the letters joined to it: "+cf -g" shows the connectors and the frame
    // and hides the grid. Unknown letters are skipped in silence.
    const int value = gtnb() == '+';
    for (int c = gtch(); c != EOF; c = gtch()) {
      if (!std::isalpha(c)) {
        ungtch();
        break;
      }
      if (int* f = flag(std::tolower(c))) *f = value;
    }
  }
}

int land_grid_cells() { return landcells; }

// Returns a copy with two entries per line, so it stays valid when the connections are defined
// anew. It is empty when there is no list.
std::vector<int> land_user_connections() {
  if (!landdata.connectlist) return {};
  return {landdata.connectlist, landdata.connectlist + 2 * landdata.numuserconnexs};
}

// While there are no configurations, "maxpoints" is the one word accepted, as it sets the room for
// points before a matrix with landmarks is read. Once there are some, the word is no longer known.
void lmarkcom() {
  if (!landnc) {
    if (std::isalpha(peep())) {
      rdcmd();
      if (!optcomp("maxpoints")) {
        const int n = gtnu();
        if (n < 1) errmsg("Give maximum number of points per configuration");
        if (n > MOST_POINTS) myerr("A configuration can have at most %i points", MOST_POINTS);
        joinem(fmt("Allowing up to %i points per landmark configuration\n", n));
        MAXTMPUNKTS = n;
        gott(';');
        return;
      }
    }
    errmsg("No landmark characters in matrix");
  }
  // The command with no options draws the map.
  if (peep() == ';' || peep() == EOF) {
    effect_mapping();
    return;
  }
  // Each option takes its own arguments and leaves the input at the next word, so several can
  // share one command. If a later one fails, the earlier ones have already been carried out.
  while (peep() != ';' && peep() != EOF) {
    if (!std::isalpha(peep())) errmsg("Unrecognized landmark option:", std::string(1, static_cast<char>(gtnb())));
    one_option(option_word());
  }
}

// Moves one angle by one step for each of four key codes. Any other key changes nothing but still
// reaches the call at the end, which goes to the version without arguments and not back to this
// one.
void change_tilt_rot(int key) {
  switch (key) {
    case 65470:
      --tilt;
      break;
    case 65471:
      ++tilt;
      break;
    case 65480:
      --rot;
      break;
    case 65481:
      ++rot;
      break;
    default:
      break;
  }
  change_tilt_rot();
}
