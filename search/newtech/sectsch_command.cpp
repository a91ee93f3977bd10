// The command sectsch: one kind of sectorial search, with the sectorial
// settings, on the trees in memory (all of them, or one).
#include <algorithm>
#include <cctype>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/commands/commands.h"
#include "search/frame/frame.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector_search.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// Stops at the first character flagged as permuted; with nc at 0 the answer is false.
bool data_permuted() {
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].permuted) return true;
  return false;
}

// The letter of the sector kind in the closing line.
const char* kind_letter(int type) {
  // Kinds other than 2, 3 and 4 give R, so the closing line names RSS, CSS, XSS or DSS.
  switch (type) {
    case 2:
      return "C";
    case 3:
      return "X";
    case 4:
      return "D";
    default:
      return "R";
  }
}

}  // namespace

void start_tree_by_tree_search() {
  current_replication = -1;
  current_treenum = 0;
  // The bitwise OR makes xreports non-zero as soon as one of the four report settings is non-zero.
  search_settings.xreports = report_status | xreport_status_trees | xreport_status_reps | xreport_status_time;
  report_search_status(0, -1);
  randinit();
}

void sectschcom() { run_sectsch_command(); }

// Returns the recursion level found at entry, whether it only set options (":") or ran a search.
// Sectsch can run again at a deeper level, so what belongs to the whole search is set or put back
// only at level 0.
int run_sectsch_command() {
  const int type_before = ss_type;
  const int slack_before = mem_slack_for_sectors, recurse_before = ss_maxrecurse;
  const int level = ss_recurse_level;
  const int bufsize_before = sectsch_priv_bufsize;
  if (!level) is_tracked_sectsch = 0;
  if (!ss_driver) ss_driver = random_ss;

  int c = gtnb();
  if (c >= 0 && std::isdigit(c)) {
    // A number before the options has no use: it is read and passed over.
    ungtch();
    gtnu();
    c = gtnb();
  }
  if (c != ':' && c != ';' && c != '=') myerr("Wrong argument for sectorial search: %c", c);

  // The clipping changes the stored settings, not local copies. With 40 taxa, sizes 45 and 75 both
  // become 20 and stay so for later commands. It comes before the options are read, which may set
  // new sizes.
  sector_settings.ssminsize = std::min(ssminsize, ntax / 2);
  sector_settings.ssmaxsize = std::min(ssmaxsize, ntax / 2);
  if (ssmaxsize < ssminsize) sector_settings.ssmaxsize = ssminsize;
  // These two hold for one command: a bracket or the tree option has to set them again each time.
  use_user_ss_insts = 0;
  sector_settings.ss_dosingle_tree = -1;

  if (c == '=' || c == ':') {
    const int privbuf_before = use_sectsch_priv_buf;
    if (gotc(';'))
      show_ss_options();
    else
      parse_ss_options();
    const bool memory_changed = mem_slack_for_sectors != slack_before || ss_maxrecurse != recurse_before ||
                                use_sectsch_priv_buf != privbuf_before;
    if (c == ':') {
      if (memory_changed) wipetag(&schtag);
      notime();
      return level;
    }
    // After "=" the search follows at once, so changed memory options are refused. Each one is put
    // back to its value at entry before its error is raised, which leaves the setting as it was.
    if (mem_slack_for_sectors != slack_before) {
      set_sector_slack(slack_before);
      errmsg("Memory slack for sectors can't be changed with '=' --use ':' instead");
    }
    if (ss_maxrecurse != recurse_before) {
      ss_maxrecurse = recurse_before;
      errmsg("Maximum recursion level can't be changed with '=' --use ':' instead");
    }
    if (use_sectsch_priv_buf != privbuf_before) {
      allow_sector_buffer(privbuf_before);
      errmsg("Usage of private buffer for sectors can't be changed with '=' --use ':' instead");
    }
  }

  notreeerror();
  if (dopiwe && disable_tfusing && num_fuses_all_starts)
    errmsg("Sorry, not enough RAM allocated for tree-fusing under implied weights");
  const int user = use_user_ss_insts;
  if (!level && is_tracked_sectsch && !user)
    errmsg("The \"track\" option requires user-instructions for each sector...");

  double (*driver)(int*) = random_ss;
  switch (ss_type) {
    case 4:
      if (ss_dosingle_tree < 0) errmsg("DSS requires a single tree to be given");
      driver = run_diameter_ss;
      break;
    case 3:
      driver = serial_xss;
      break;
    case 2:
      if (!use_constraints) errmsg("Constraint-based sectorial searches require constraints ON");
      driver = const_ss;
      break;
    default:
      driver = random_ss;
      break;
  }
  ss_driver = driver;
  curalg = 3;

  const bool complexes = engine_kind(CharKind::links).units() > 0;
  if (complexes) {
    if (user) errmsg("With character links defined, can't run user-defined routines");
    if (ss_type == 4) errmsg("With character links defined, can't run the DSS option ");
    if (ss_type == 3 && engine_kind(CharKind::links).asymmetric())
      errmsg("Can't run the XSS option with character links that imply asymmetric costs");
  }
  // The sizes were made consistent above, but the options read since then may have crossed them
  // again, as minsize 30 with maxsize 20 does.
  if (ss_type == 1 && ssmaxsize < ssminsize)
    myerr("Max. size of random sectors (%i) is below min. size (%i)", ssmaxsize, ssminsize);
  if (ss_type == 3 && num_sankoff_chars && have_asymmetric)
    errmsg("Some characters are Sankoff and asymmetric: can't run exclusive sectors");
  if (user) {
    if (data_permuted()) errmsg("Data are permuted: can't run user-defined routines");
    ___rec_clustersize[level] = clustersize;
  }

  start_tree_by_tree_search();

  const bool single = ss_dosingle_tree >= 0;
  // A chosen tree N gives the range N to N+1, so one loop serves both cases.
  const int first = single ? ss_dosingle_tree : 0;
  const int end = single ? ss_dosingle_tree + 1 : trees_in_mem;
  if (!single && trees_in_mem > 1 && !level && is_tracked_sectsch)
    errmsg("The \"track\" option works only for a single tree: \"sectsch = track tree N\".");
  // Kept at level 0 only, so that a nested sectsch does not overwrite the outer switch.
  if (!level) original_report_status = report_status;
  sector_state.nodwaselected_at = nullptr;
  sector_state.constsectsize_at = nullptr;
  if (complexes) set_sector_buffer_size(0);

  double best = 1e10;
  // userstop is tested between trees, so a tree whose search was interrupted is still stored with
  // the score it reached.
  for (int t = first, done = 0; t < end && !userstop; ++t) {
    current_treenum = t;
    schgettree(mem_tree[t]);
    const double s = ss_driver(anx);
    // A sectsch run at a deeper level sets the global ss_driver to its own kind; without this line
    // the next tree would be searched by that driver.
    ss_driver = driver;
    store_swapped_tree(anx, t, s);
    // A negative overall_bestscore means that no score is known yet.
    if (overall_bestscore < 0 || overall_bestscore > s) overall_bestscore = s;
    best = std::min(best, s);
    ++done;
    // The test for a positive interval also keeps the remainder from dividing by zero.
    if (report_status && xreport_status_trees > 0 && done % xreport_status_trees == 0) report_search_status(1, -1);
  }

  report_search_status(1, -1);
  if (user) newln();
  mark_search_running(false);
  // Cleaning applies only when all trees were searched. With a single tree the others stay
  // untouched and only that one is put in the group.
  if (!single && !ss_keepall) {
    clean_mem_trees("resulting");
    put_in_autotreegroups(0, trees_in_mem, "sect_sch");
  } else if (single) {
    put_in_autotreegroups(first, end, "sect_sch");
  }
  if (userstop) {
    newln();
    myp("Search was interrupted...");
  }
  show_numrearrangs();
  isaconstsch();
  myp("Sectorial search (%sSS), best score: %s.", std::string(kind_letter(ss_type)), std::string(treescoretxt(best)));
  // A diameter search leaves the kind as it was at entry, so the next command does not repeat it
  // unasked.
  if (ss_type == 4) {
    myp("Analyzed a user-selected chunk of %i nodes", dss_sizewas);
    sector_settings.ss_type = type_before;
  }
  if (user) {
    std::string note = "Note: sectors analyzed with user-specified routine(s)";
    if (!level && is_tracked_sectsch) note += ",\n      making no substitutions to the tree (tracking)";
    myp_text(note);
  }
  mark_search_running(true);
  // Undoes the zero size set for character links, once the outermost search is over.
  if (!level) set_sector_buffer_size(bufsize_before);
  return level;
}
