// The task's side of a parallel job while it runs its instructions: it polls
// its master for control words every communication interval (between
// commands and from long computations), obeys them (stop, kill, pause,
// resume, go to a tag, new instructions), answers queries, sends status
// reports, and at its `return` waits for the master, then sends its results
// and waits to be released. It also keeps the run totals that the search
// commands leave.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "parallel/jobs.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "parallel/sector_data.h"
#include "search/newtech/newtech.h"
#include "search/search.h"
#include "trees/trees.h"

int report_to_dad = 0, already_reported_end = 0, run_is_finished = 0;
int interrupted_calc = 0, interrupted_loop = 0, interrupted_wait = 0, interrupted_search = 0;
int skip_queries = 0, rewind_instructions = 0;
int setting_pxol_tag = -1, skiptotag = 0, attag = 0;
int no_further_ado = 0, slave_in_error = 0;
int just_rewinded = 0, intrupted_some_wait = 0;
int returntrees = 1, returntxt = 0, returntgroups = 0, returnaval = 0;
double valreturnval = 0;
int send_polytomized_tree_back = -1;
int numreps_in_all_run = 0;
uint64_t global_numrearrangs = 0, global_bigrearrangs = 0;
double best_score_in_all_run = -1;
int task_paused = 0;

namespace {

constexpr uint64_t BILLION = 1000000000u;
constexpr int MOST_SETTING_TEXT = 8000;  // bytes of a variable setting sent by the master

// The poll timer: when the master was last polled, and the empty polls since
// the parent was last looked for.
time_t poll_time = 0;
bool poll_started = false;
int empty_polls = 0;
// The wait at the end of the instructions and the results wait: polls come
// as often as once a second there.
time_t pause_started = 0;

time_t now() { return progress_now(); }

void restart_poll_timer() {
  poll_time = now();
  poll_started = true;
}

// Polls are due when the communication interval (at least one second) has
// passed since the last one.
bool poll_due() {
  if (!poll_started) {
    restart_poll_timer();
    return false;
  }
  const time_t elapsed = now() - poll_time;
  return elapsed >= communication_interval && elapsed >= 1;
}

// The run's best score as the parent sees it: a task searching a sector adds
// the score of the whole tree outside the sector to its own.
double reported_best_score() {
  if (slave_running_a_sector && best_score_in_all_run >= 0) return best_score_in_all_run + sector_task.redscore_diff;
  return best_score_in_all_run;
}

bool parent_alive() { return pvmlink::pstat(task_identity.mydadid) >= 0; }

// The task ends: its own jobs are stopped and, unless the master ordered the
// end, its results are sent (the quit hooks do both).
[[noreturn]] void end_task() {
  run_is_finished = 1;
  finish_program();
  pvmlink::exit();
  std::exit(0);
}

// The parent is gone: nothing more is sent.
[[noreturn]] void parent_lost() {
  no_further_ado = 1;
  end_task();
}

// The end of the program as the quit commands end it, in two halves: each
// folder's last work and the kept files finished; then the window let go, the
// arena given back and the streams flushed. A task kept for its master's
// next job runs only the first between jobs.
void close_for_quit() {
  on_quit.run();
  finish_kept_files();
}

}  // namespace

void release_for_quit() {
  xol_app_window_destroy();
  release_arena();
  std::fflush(nullptr);
}

namespace {

// The end of a sector task's instructions: the task ends as end_task ends it,
// unless the master, once it has the results, keeps the task for its next
// job. A kept task starts afresh: its run state, return settings, run totals
// and display as a new task has them, and no input left to read, so that the
// instructions end and the task waits for the next data.
void finish_sector_job() {
  run_is_finished = 1;
  kept_for_next_job = 0;
  close_for_quit();
  if (no_further_ado || !kept_for_next_job) {
    release_for_quit();
    pvmlink::exit();
    std::exit(0);
  }
  received_all_data = 0;
  report_to_dad = already_reported_end = run_is_finished = 0;
  interrupted_calc = interrupted_loop = interrupted_wait = interrupted_search = 0;
  skip_queries = rewind_instructions = just_rewinded = intrupted_some_wait = 0;
  setting_pxol_tag = -1;
  skiptotag = attag = 0;
  slave_in_error = 0;
  returntrees = 1;
  returntxt = returntgroups = returnaval = 0;
  valreturnval = 0;
  send_polytomized_tree_back = -1;
  numreps_in_all_run = 0;
  global_numrearrangs = global_bigrearrangs = 0;
  best_score_in_all_run = -1;
  clear_current_replication();
  clear_userstop();
  clear_text_buffer();
  // The instructions are done with: nothing points into them any more (the
  // next data replace them), and the input is left empty.
  input_from_master = nullptr;
  inpurge();
}

int trees_held() { return change_trees_in_mem >= 0 ? change_trees_in_mem : trees_in_mem; }

uint64_t total_rearrangements(bool with_search) {
  uint64_t total = global_bigrearrangs * BILLION + global_numrearrangs;
  if (with_search && doing_a_search) total += bigrearrangs * BILLION + numrearrangs;
  return total;
}

int replications_done() {
  if (autosave_jak_trees) return autosave_num_jak_trees;
  int reps = numreps_in_all_run;
  if (doing_a_search && current_replication > 0) reps += current_replication;
  return reps;
}

int algorithm_code() {
  if (run_is_finished) return 9;
  return doing_a_search ? curalg + 1 : 0;
}

bool in_error() { return slave_in_error || !std::strcmp(current_command, "ERROR"); }

// The display buffer, line by line, for the master.
std::vector<std::string> display_lines() {
  std::vector<std::string> lines;
  const int n = give_total_lines();
  lines.reserve(static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) {
    const char* line = giveme_one_line(i);
    lines.emplace_back(line ? line : "");
  }
  return lines;
}

// The speed probe: how often the clock can be read within 15 seconds.
int speed_count() {
  const time_t start = now();
  int count = 1;
  while (count < 40000000 && now() - start <= 15) ++count;
  return count;
}

// Trees are not returned when the taxa changed since the data came.
void check_taxa_unchanged() {
  if (nt != task_identity.slave_initial_nt) returntrees = 0;
}

// Acts on a word above 15: the first of its bits that acts decides. In the
// pause, a stop of everything in a finished run is passed over. Returns 1 to
// break off; sets *acted when a bit acted.
int act_on_signal_bits(const ControlMessage& m, bool in_pause, bool* acted) {
  *acted = true;
  const int w = m.word;
  if (w & WORD_REWIND) {
    do_the_rewind(m.text);
    rewind_instructions = 1;
    return 1;
  }
  if (w & WORD_GOTO_TAG) {
    const bool skip = w & 1;
    const bool applies = skip ? attag < m.tag : attag != m.tag;
    if (!applies) return 0;
    setting_pxol_tag = m.tag;
    skiptotag = skip ? 1 : 0;
    return 1;
  }
  if (w & STOP_WAIT) {
    interrupted_wait = 1;
    return monitoring ? 1 : 0;
  }
  if (w & STOP_LOOPS) {
    interrupted_loop = 1;
    return 0;
  }
  if ((w & STOP_ALL) && !(in_pause && run_is_finished)) {
    if (run_is_finished) return 0;
    interrupted_calc = 1;
    send_control_to_all_jobs(WORD_STOP);
    return run_is_finished ? 0 : 1;
  }
  if (w & STOP_SEARCHES) {
    interrupted_search = 1;
    return doing_a_search ? 1 : 0;
  }
  *acted = false;
  return 0;
}

// The words that act the same in and out of the pause.
void act_on_request(const ControlMessage& m) {
  switch (m.word) {
    case WORD_QUERY:
      answer_queries(m.query);
      break;
    case WORD_REPORTS_ON:
      report_to_dad = 1;
      already_reported_end = 0;
      // A finished task tells its end at once: a wait need not wait a poll for it.
      if (run_is_finished) report_status_to_parent();
      break;
    case WORD_REPORTS_OFF:
      report_to_dad = 0;
      already_reported_end = 0;
      break;
    case WORD_SEND_TREES:
      send_trees_for_autosave();
      break;
    case WORD_RUN_TEXT:
      if (m.text.size() > static_cast<size_t>(MOST_SETTING_TEXT)) {
        myp("P-XOL: setting from parent too long (%i bytes): ignored", static_cast<long long>(m.text.size()));
        break;
      }
      setvar_from_master(m.text);
      break;
    case WORD_GET_VARIABLE:
      send_uservar_to_parent();
      break;
    default:
      break;
  }
}

int pause_task();

// Acts on one control word outside the pause; 1 to break off.
int act_on_word(const ControlMessage& m) {
  const int w = m.word;
  if (w > 15) {
    bool acted = false;
    return act_on_signal_bits(m, false, &acted);
  }
  switch (w) {
    case WORD_STOP:
      if (run_is_finished) return 0;
      send_control_to_all_jobs(WORD_STOP);
      return run_is_finished ? 0 : 1;
    case WORD_KILL:
      no_further_ado = 1;
      end_task();
    case WORD_PAUSE:
      return pause_task();
    case WORD_RESUME:
      return 0;
    case WORD_NO_QUERIES:
      skip_queries = 1;
      return 0;
    case WORD_BREAK_WAIT:
      return 1;
    case WORD_KEEP:
      kept_for_next_job = 1;
      kept_task_links_master = m.link;
      return 1;
    default:
      act_on_request(m);
      return 0;
  }
}

// The control message waiting from the parent; false when it was refused.
bool take_control(ControlMessage* m) {
  try {
    *m = read_control(task_identity.mydadid);
    return true;
  } catch (const BadMessage& bad) {
    report_bad_message(TAG_CONTROL, task_identity.mydadid, bad);
    return false;
  }
}

void note_pause_length() {
  const time_t length = now() - pause_started;
  myp("                   (paused for %i secs.)\n", static_cast<long long>(length));
  // Elapsed times leave out the pause.
  leave_out_of_elapsed_time(length);
  pause_started = now();
}

// The pause: once a second the task reports when due and looks for a word,
// until one lets it go on. Returns 1 to break off.
int pause_task() {
  pause_started = now();
  time_t report_time = now();
  newln();
  myp("              ----> pausing slave...");
  send_control_to_all_jobs(WORD_PAUSE);
  struct Unpause {
    ~Unpause() { task_paused = 0; }
  } unpause;
  for (;;) {
    task_paused = 1;
    if (report_to_dad && now() - report_time >= communication_interval) {
      send_info_to_dad();
      report_time = now();
    }
    task_sleep_seconds(1);
    if (!parent_alive()) parent_lost();
    if (pvmlink::probe(task_identity.mydadid, TAG_CONTROL) <= 0) continue;
    ControlMessage m;
    if (!take_control(&m)) continue;
    const int w = m.word;
    if (w == WORD_STOP || w == WORD_RESUME) send_control_to_all_jobs(w);
    if (w == WORD_STOP || w == WORD_RESUME || w == WORD_NO_QUERIES) note_pause_length();
    switch (w) {
      case WORD_RESUME:
        return 0;
      case WORD_NO_QUERIES:
        skip_queries = 1;
        return 0;
      case WORD_BREAK_WAIT:
        return 1;
      case WORD_STOP:
        if (run_is_finished) continue;
        send_control_to_all_jobs(WORD_STOP);
        if (!run_is_finished) return 1;
        continue;
      case WORD_KILL:
        no_further_ado = 1;
        end_task();
      case WORD_PAUSE:
        continue;
      default:
        break;
    }
    if (w > 15) {
      bool acted = false;
      const int answer = act_on_signal_bits(m, true, &acted);
      if (acted) return answer;
      continue;
    }
    act_on_request(m);
  }
}

// The trees of the results: the count, each tree, then the groups when asked for.
void add_trees(OutMessage& out) {
  int held = trees_held();
  if (slave_running_a_sector) {
    held = add_sector_trees(out, held);
  } else {
    out.add_int(held);
    for (int i = 0; i < held; ++i) out.add_ints(mem_tree[i], nodz);
  }
  if (!returntgroups) return;
  std::vector<uint32_t> none(static_cast<size_t>(treegroupcells > 0 ? treegroupcells : 0), 0u);
  out.add_uints(treegroupdef ? treegroupdef : none.data(), treegroupcells);
  for (int i = 0; i < held; ++i) out.add_uints(treegroup ? treegroup[i] : none.data(), treegroupcells);
}

void add_display_text(OutMessage& out) {
  const std::vector<std::string> lines = display_lines();
  out.add_int(static_cast<int>(lines.size()));
  for (const std::string& line : lines) out.add_text(line);
}

// One option word of the return list: its setting, or false when it names none.
bool take_return_word(const std::string& typed) {
  bool on = true;
  std::string word = typed;
  if (word.size() > 2 && word.compare(0, 2, "no") == 0) {
    on = false;
    word = word.substr(2);
  }
  if (!brevcomp(word.c_str(), "trees")) {
    returntrees = on;
  } else if (!brevcomp(word.c_str(), "text")) {
    returntxt = on;
  } else if (!brevcomp(word.c_str(), "value")) {
    returnaval = on;
    if (on) valreturnval = macro_hooks.evaluate();
  } else if (!brevcomp(word.c_str(), "polytree")) {
    send_polytomized_tree_back = on;
  } else if (!brevcomp(word.c_str(), "nopolytree")) {
    send_polytomized_tree_back = 0;
  } else if (!brevcomp(word.c_str(), "tgroups")) {
    returntgroups = on;
  } else {
    return false;
  }
  return true;
}

void read_return_list() {
  for (;;) {
    const int c = peep();
    if (c == ';' || c == EOF) return;
    if (!std::isalpha(c)) {
      // Not a word: taken and reported like an unknown word.
      const std::string odd(1, static_cast<char>(gtnb()));
      spewem("Unrecognized keyword in return command:", odd, "(ignored)");
      continue;
    }
    rdcmd();
    const std::string typed = cmdname;
    if (!take_return_word(typed)) spewem("Unrecognized keyword in return command:", typed, "(ignored)");
  }
}

// Background runs that are no task look for the control files every 10
// seconds: a stop file interrupts the wait; a pause file holds the jobs
// until it is gone.
int background_control_files() {
  static time_t last_look = 0;
  if (!last_look) {
    last_look = now();
    return 0;
  }
  if (now() - last_look <= 10) return 0;
  last_look = now();
  const std::string stop_file = fmt("stop_xol_%i", my_linux_ID);
  if (access(stop_file.c_str(), F_OK) == 0) {
    if (will_not_reset_from_background()) {
      const std::string remove = fmt("rm -f stop_xol_%i", my_linux_ID);
      if (std::system(remove.c_str()) != 0) {
      }
    }
    return 1;
  }
  const std::string pause_file = fmt("pause_xol_%i", my_linux_ID);
  if (access(pause_file.c_str(), F_OK) == 0) {
    send_control_to_all_jobs(WORD_PAUSE);
    while (access(pause_file.c_str(), F_OK) == 0) task_sleep_seconds(3);
    send_control_to_all_jobs(WORD_RESUME);
  }
  return 0;
}

}  // namespace

void task_sleep_seconds(int seconds) { sleep(static_cast<unsigned>(seconds)); }

int master_kills_me() {
  if (!iamslave) return 0;
  if (!poll_due()) return 0;
  return poll_parent_control();
}

namespace {

// A task that waits idle for its master (at its return, after sending its
// results) looks for the master's word at every pass, not only when a poll is
// due: the master's answer ends the wait at once instead of up to a second
// later, which every job would pay. The full poll (status report, the check
// that the parent lives) keeps its pace.
int idle_poll() {
  if (poll_due()) return poll_parent_control();
  if (pvmlink::probe(task_identity.mydadid, TAG_CONTROL) <= 0) return 0;
  return poll_parent_control();
}

}  // namespace

int poll_parent_control() {
  if (report_to_dad && !(already_reported_end && run_is_finished)) report_status_to_parent();
  restart_poll_timer();
  if (pvmlink::probe(task_identity.mydadid, TAG_CONTROL) <= 0) {
    if (++empty_polls >= 3) {
      empty_polls = 0;
      if (!parent_alive()) parent_lost();
    }
    return 0;
  }
  ControlMessage m;
  if (!take_control(&m)) return 0;
  if (interrupted_calc) return 1;
  if (monitoring && interrupted_wait) return 1;
  return act_on_word(m);
}

void answer_queries(int q) {
  QueryAnswer a;
  switch (q) {
    case QUERY_TREES:
      a.value = trees_held();
      break;
    case QUERY_REARRANGEMENTS:
      a.rearrangements = total_rearrangements(true);
      break;
    case QUERY_BEST_SCORE:
      a.score = reported_best_score();
      break;
    case QUERY_FINISHED:
      a.value = run_is_finished;
      break;
    case QUERY_REPLICATIONS:
      a.value = replications_done();
      break;
    case QUERY_TAG:
      a.value = attag;
      break;
    case QUERY_ALGORITHM:
      a.value = algorithm_code();
      break;
    case QUERY_ERROR_STATE:
      a.value = in_error() ? 1 : 0;
      break;
    case QUERY_SPEED:
      a.value = speed_count();
      break;
    case QUERY_TEXT_BUFFER:
      if (no_further_ado) return;
      check_taxa_unchanged();
      a.lines = display_lines();
      break;
    default:
      return;  // 3 and codes above 10 get no answer
  }
  send_answer(task_identity.mydadid, q, a);
}

void numanswer(int value, int tag) { OutMessage().add_int(value).send(task_identity.mydadid, tag); }

void report_status_to_parent() {
  StatusReport r;
  r.replications = replications_done();
  r.rearrangements = total_rearrangements(true);
  r.trees = trees_held();
  r.state = run_is_finished ? 1 : 0;
  if (doing_a_search) r.state += 2 * (curalg + 1);
  if (task_paused) r.state |= 0x100;
  r.tag = attag;
  // While the task monitors its own jobs, their totals count as its own.
  if (monitoring == 1) {
    if (!autosave_jak_trees) r.replications += subjob_totals.replications;
    r.rearrangements += subjob_totals.billions * BILLION + subjob_totals.rearrangements;
    r.trees += subjob_totals.trees;
  }
  r.command = have_user_defined_cmdname && !run_is_finished ? user_defined_cmdname : current_command;
  r.best_score = reported_best_score();
  send_status(task_identity.mydadid, r);
  phase_mark("status", r.state);
  if (r.state & 1) already_reported_end = 1;
}

void send_info_to_dad() {
  if (already_reported_end && run_is_finished) return;
  report_status_to_parent();
}

int set_parallel_return() {
  if (!iamslave || curlevel() > 0) return 0;
  set_current_command(slave_in_error ? "ERROR" : "return");
  if (!slave_in_error) ask("return");
  read_return_list();
  phase_mark("return");
  run_is_finished = 1;
  // The end goes to a waiting master at once, not at the next poll.
  if (report_to_dad) send_info_to_dad();
  const int interval = communication_interval;
  communication_interval = 0;
  setting_pxol_tag = -1;
  interrupted_calc = interrupted_loop = interrupted_wait = interrupted_search = 0;
  long passes = 0;
  // The word that ends the queries leaves at once, without a pass's sleep.
  while (!skip_queries) {
    if (idle_poll() || skip_queries) break;
    pvmlink::pause_for_pass(passes);
  }
  phase_mark("return_left");
  if (rewind_instructions) {
    interrupted_calc = interrupted_loop = interrupted_wait = interrupted_search = 0;
    rewind_instructions = just_rewinded = 0;
    communication_interval = interval;
    slave_in_error = 0;
    already_reported_end = run_is_finished = 0;
    receive_replacement_trees();
    return 1;
  }
  if (setting_pxol_tag < 0) {
    if (!slave_running_a_sector) end_task();
    finish_sector_job();
    return 1;
  }
  setgetnext(macro_hooks.getnext());
  slave_in_error = 0;
  clear_userstop();
  already_reported_end = run_is_finished = 0;
  intrupt(2);
  return 1;
}

void set_parallel_return_to_txt() { returntxt = 1; }

bool skip_to_last_return() {
  if (!input_from_master) return false;
  // The last word "return" of the instructions (in any case).
  char* last = nullptr;
  for (char* p = input_from_master; *p; ++p) {
    const bool word_start = p == input_from_master || !std::isalnum(static_cast<unsigned char>(p[-1]));
    if (word_start && !strncasecmp(p, "return", 6) && !std::isalnum(static_cast<unsigned char>(p[6]))) last = p;
  }
  if (!last) return false;
  // Once the return itself is being read, its error ends the instructions
  // instead of reading it again.
  const std::less<const char*> before;
  if (before(last, getnext) && !before(last + std::strlen(last), getnext)) return false;
  while (curlevel() > 0) closeproc();
  setgetnext(last);
  macro_hooks.set_getnext(last);
  return true;
}

void send_results_back() {
  run_is_finished = 1;
  if (!iamslave || no_further_ado) return;
  check_taxa_unchanged();
  OutMessage out;
  out.add_int(returntrees).add_int(returntxt).add_int(returntgroups).add_int(returnaval);
  if (returnaval) out.add_double(valreturnval);
  if (returntrees) add_trees(out);
  if (returntxt) add_display_text(out);
  phase_mark("results_sent");
  if (!out.send(task_identity.mydadid, TAG_RESULTS)) myp("P-XOL: results could not be sent to the parent");
  long passes = 0;
  for (long n = 1;; ++n) {
    if (idle_poll()) return;
    pvmlink::pause(1000);
    if (n % 1000 == 0 && !parent_alive()) parent_lost();
    pvmlink::pause_for_pass(passes);
  }
}

void set_inc_numrearrangs() {
  if (!iamslave) return;
  // The closing of every command comes here while the search memory is held:
  // a search's replications, like its rearrangements, are taken into the run
  // totals once, and the next closing finds none left.
  if (!autosave_jak_trees && current_replication > 0) numreps_in_all_run += current_replication;
  clear_current_replication();
  global_numrearrangs += numrearrangs;
  global_bigrearrangs += bigrearrangs;
  clear_rearrangement_count();
  for (int carries = 0; carries < 4 && global_numrearrangs >= BILLION; ++carries) {
    global_numrearrangs -= BILLION;
    ++global_bigrearrangs;
  }
}

void set_inc_values(double score) {
  if (perturbating || ntax < realntax) return;
  const double grand = give_grand_overall_bestscore();
  const double candidate = grand > 0 ? grand : score;
  if (candidate >= 0 && (best_score_in_all_run < 0 || candidate < best_score_in_all_run))
    best_score_in_all_run = candidate;
}

int have_some_intrupt() {
  Keep<int> lowered(monitoring, monitoring == 2 ? 0 : monitoring);
  if (inbground && iamslave) {
    if (!master_kills_me()) return 0;
    intrupted_some_wait = 1;
    return 1;
  }
  if (inbground) return background_control_files();
  if (breakable && kbhit() && mygetdach() == 27) return sure_you_want_stop();
  return 0;
}
