// The status line of searches and the checkpoint it runs, the texts it is
// built from, the end of every search (after each command and each error)
// and the command qcollapse.
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/frame/frame.h"
#include "search/newtech/newtech.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

int wagner_percentage = 0;
char quick_collapse = 1;
SearchStatusHooks search_status_hooks;
// What the search commands tell the status line: the tree and replication
// at work, the algorithm running, which columns to report, and the score
// the search started from.
int current_treenum = 0, current_replication = 0;
int curalg = 0;
SearchSettings search_settings;  // settings of searches that sectors may change

void clear_current_replication() { current_replication = 0; }

namespace {

time_t last_status_poll = 0;  // when the status line last polled or printed
time_t last_checkpoint = 0;   // when search_checkpoint last polled
// The replication column holds the whole number: a replication past six
// digits widens the column instead of running past a fixed room.
std::string replication_text;
std::string wagner_percent_text;
int in_status_line = 0;  // 1 only while the status line is being formatted
std::string numrearrangstxt;

// The names of the algorithms, indexed by curalg.
constexpr const char* curalgstring[] = {"WAG",   "SPR", "TBR", "SECT", "DRIFT", "RAT", "FUSE",
                                        "PINON", "HYB", "REB", "CSS",  "RSS",   "XSS"};
constexpr int NUM_ALGORITHMS = static_cast<int>(sizeof curalgstring / sizeof *curalgstring);

const char* algorithm_name() { return curalg >= 0 && curalg < NUM_ALGORITHMS ? curalgstring[curalg] : ""; }

// Output shown neither in the log file nor on the screen.
bool silenced() { return (silent & 1) || (silent & 4); }

// The column header: "Iter." over drift, ratchet and rebuild, else "Repl.".
std::string column_header() {
  const bool iterations = curalg == 4 || curalg == 5 || curalg == 9;
  return std::string(iterations ? "Iter." : "Repl.") +
         " Algor.     Tree        Score       Best Score   Time       Rearrangs.";
}

// The checkpoint of the quiet path: trees saved when due, the time-out, the
// interrupt keys (the background mode is not looked at); a parallel task
// hears from its master here.
void quiet_poll() {
  tree_hooks.autosave();
  if (mytimeout && timeisout()) return;
  if (breakable || iamslave) intrupt(1);
}

}  // namespace

std::string rearrangements_text(unsigned long long billions, unsigned long long below) {
  const std::string digits = billions ? fmt("%llu%09llu", billions, below) : fmt("%llu", below);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

const char* give_numrearrangs() {
  numrearrangstxt = rearrangements_text(bigrearrangs, numrearrangs);
  if (in_status_line && actlandnc && numstages_plandsch_errmarg) {
    if (at_stage_plandsch_errmarg < numstages_plandsch_errmarg || engine_kind(CharKind::landmarks).dynamic_margin())
      numrearrangstxt += fmt(" em=%.1f", plandsch_errmarg * 100);
    else
      numrearrangstxt += "         ";
  }
  return numrearrangstxt.c_str();
}

const char* give_numreplication() {
  replication_text = current_replication < 0 ? std::string("---") : fmt("%i", current_replication);
  return replication_text.c_str();
}

const char* wagpercstring() {
  wagner_percent_text = fmt("%i%%", wagner_percentage);
  return wagner_percent_text.c_str();
}

double give_last_rearrangs() { return static_cast<double>(numrearrangs) + 1e9 * static_cast<double>(bigrearrangs); }

void report_search_status(int final, double score) {
  if (emulating_tradrat) score = -1;
  const time_t now = progress_now();
  if (!xreports || jaking == 1 || iamslave) {
    // A task shows no status line, but its run keeps the best score reported.
    if (iamslave) search_status_hooks.set_inc_values(score);
    if (no_reports_yet) {
      last_status_poll = now;
      no_reports_yet = 0;
    } else {
      if (now - last_status_poll < 1) return;
      if (ntax == realntax) last_status_poll = now;  // on sector data every later call polls
    }
    quiet_poll();
    return;
  }

  bool first_shown_at_once = false;
  if (no_reports_yet) {
    const std::string header = column_header();
    if (!silenced()) update_buffer_searches(final, (header + "\n").c_str());
    myp("%s", header);
    first_shown_at_once = report_status != 0;
    last_status_poll = now;
    no_reports_yet = 0;
  }
  if (xreport_status_time && now - last_record >= xreport_status_time) {
    last_record = now;
    final = 1;
  }
  if (!final && !first_shown_at_once) {
    if (now - last_status_poll < 1) return;
    last_status_poll = now;
    tree_hooks.autosave();
    if (mytimeout && timeisout()) return;
    if (breakable || inbground) intrupt(1);
    if (userstop) return;
  }

  if (!perturbating && score >= 0 && (overall_bestscore < 0 || score < overall_bestscore)) overall_bestscore = score;
  search_status_hooks.set_inc_values(score);

  const std::string replication = give_numreplication();
  std::string line = xmulting || curalg == 9 ? fmt("\r%-5s %-5s %6i           %-11s", replication, algorithm_name(),
                                                   current_treenum, treescoretxt(score))
                                             : fmt("\r%-5s %-5s %6i of %-6i %-11s", replication, algorithm_name(),
                                                   current_treenum, trees_in_mem, treescoretxt(score));
  in_status_line = 1;
  const std::string best = treescoretxt(overall_bestscore);
  if (curalg == 0 && !xmulting && wagner_percentage)
    line += fmt(" %-12s %-10s    %3s    ", best, timestring(), wagpercstring());
  else
    line += fmt(" %-12s %-10s %-13s", best, timestring(), give_numrearrangs());
  in_status_line = 0;

  if (silenced()) return;
  const char* shown = line.c_str() + 1;  // the leading carriage return is not shown
  update_buffer_searches(final, shown);
  if (final) {
    joinem(shown);
    newln();
  }
}

void report_search_status_noscore() { report_search_status(0, -1); }

void search_checkpoint() {
  const time_t now = progress_now();
  if (now - last_checkpoint < 1) return;
  last_checkpoint = now;
  quiet_poll();
}

void end_of_search() {
  // Without search memory there is nothing to close, unless xmult's memory
  // is still held (an error stopped a ratchet of the run after it released
  // the search memory): it goes, and the trees are turned back.
  const bool xmult_held = !schtag && wipe_xmulttag();
  if (!schtag && !xmult_held) {
    mark_search_running(false);
    return;
  }
  search_status_hooks.set_inc_numrearrangs();
  mark_search_running(false);
  tbring = 0;
  wipe_xmulttag();
  // The packing of the whole data comes back before the trees are turned
  // back: their packed node count is read at the whole data's root, which a
  // sector's smaller taxon count would miss.
  set_packed_taxa(realntax);
  debuf_reduced_data(1);
  unpack_trees();
  swapcollapse = 0;
  restore_permanent_constraint_sets();
  // The limit a search's check recorded comes back once: a limit set later
  // outside searches (with the search memory still held) is not undone.
  if (real_maxtrees > 0) {
    set_maxtrees(real_maxtrees);
    real_maxtrees = 0;
  }
  move_checker = check_good_moves_multiple_trees;
  now_being_swapped = -1;
  if (out_of_new_ienumcom) {
    wipetag(&schtag);
    out_of_new_ienumcom = 0;
  }
}

void qcollapsecom() { onoff(&quick_collapse, "Quick collapse"); }
