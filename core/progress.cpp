// Progress displays, user interrupts and the search time-out. Each command
// runs to its end inside one window callback, so long computations call
// dildit now and then: it saves results when automatic saving is on, stops a
// search whose time is out, polls the window (or, in background runs, the
// control files in the working directory) for interrupts, and shows a bar or
// a spinner in the window's text view. Also here: the command start time and
// the time strings made from it, the stopwatch, and the commands break,
// watch, report, pause, rseed and timeout.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/core_private.h"

int userstop = 0;
int mytimeout = 0;
int ranseed = 1;
int doing_user_progress = 0;
void set_user_progress(bool on) { doing_user_progress = on ? 1 : 0; }
Keep<int> keep_user_progress(int value) { return Keep<int>(doing_user_progress, value); }
time_t lasttime = std::time(nullptr);  // the stopwatch starts with the program
time_t last_brk_chk = 0;
time_t last_report = -100000;
time_t last_file_check = 0;
int last_perc = -1;
const char* progress_symbols[6] = {"▮", "▯", "◵", "◶", "◷", "◴"};
const char* spinner_phase = nullptr;
int graph_report_mode = 1;
int record_progress_bar = 0;
int xreport_status_time = 0, xreport_status_reps = 0, xreport_status_trees = 0;

void stop_by_user() { userstop = 1; }
Keep<int> keep_userstop(int value) { return Keep<int>(userstop, value); }
Keep<int> keep_ranseed(int seed) { return Keep<int>(ranseed, seed); }
void continue_random_sequence() { ranseed = -1; }
void set_random_seed(int seed) { ranseed = seed; }
void draw_seed_if_zero() {
  while (ranseed == 0) ranseed = base_landrandseed = std::rand();
}
void stop_search_for(int reason) { userstop = reason; }
void clear_userstop() { userstop = 0; }

void withdraw_stop(int reason) {
  if (userstop == reason) userstop = 0;
}
Keep<int> keep_xreport_status_reps(int value) { return Keep<int>(xreport_status_reps, value); }
KeepStatusRecords keep_no_status_records() {
  return {Keep<int>(xreport_status_time, 0), Keep<int>(xreport_status_reps, 0), Keep<int>(xreport_status_trees, 0)};
}
int report_ss_type = 0;
int breakwarn = 0;
char breakwarntxt[255] = "";
char pausing = 0;
int a_key_is_ready = 0;
int base_landrandseed = 1;
int randomize_outgroup = 0;
int xrandom_addseq = 0;
int quick_randomization = 0;

namespace {

// Interrupt signals (Ctrl+C at a terminal). The handler only notes, in
// atomic words, that a signal came and whether it came within two seconds
// of the one before; the interrupt polls take the note.
std::atomic<int> signal_waiting{0};         // a signal not yet taken
std::atomic<int> signal_ends_program{0};    // a second signal came within two seconds
std::atomic<long long> last_signal_ms{-1};  // when the last signal came (monotonic clock, -1: never)
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long long>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");
constexpr long long SECOND_SIGNAL_MS = 2000;

long long monotonic_ms() {
  timespec now;  // clock_gettime is safe in a signal handler
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

long long search_started_ms = -1;  // when the running search started (-1: none runs)

void note_interrupt_signal(int) {
  const long long ms = monotonic_ms();
  const long long before = last_signal_ms.exchange(ms);
  if (before >= 0 && ms - before <= SECOND_SIGNAL_MS) signal_ends_program.store(1);
  signal_waiting.store(1);
}

// A second signal within two seconds ends the program as quit does, and then
// as the signal ends a program, so that whatever started it sees how it ended.
// An error of the last work (a file that cannot be closed) is reported and
// does not keep the program going.
void end_on_second_signal() {
  if (!signal_ends_program.exchange(0)) return;
  with_trap_frame(finish_program);
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
  std::_Exit(130);  // the signal was blocked: end all the same
}

time_t system_now() { return std::time(nullptr); }
int window_key() { return gtkAppWindowGlobal ? gtkAppWindowGlobal->getKeyPressed() : 0; }

// A second interrupt signal ends the program also while it sleeps.
void system_sleep(unsigned seconds) {
  for (unsigned left = seconds; left;) {
    left = ::sleep(left);
    end_on_second_signal();
  }
}

constexpr time_t LONG_AGO = -100000;
constexpr int BAR_CELLS = 30;
constexpr int KEY_ESCAPE = 0xFF1B;
constexpr int MAX_BREAKWARN = 254;  // the break warning holds fewer characters than this

const char* const graphic_symbols[6] = {"▮", "▯", "◵", "◶", "◷", "◴"};
const char* const plain_symbols[6] = {"X", "=", "|", "\\", "-", "/"};

// Appends a text to the window's text view at once.
void show_in_view(const std::string& text) {
  if (gtkAppWindowGlobal && !text.empty()) gtkAppWindowGlobal->updateBuffer(text.c_str());
}

void delete_progress_line() {
  if (view_delete_last_line) view_delete_last_line();
}

void focus_main_text() {
  if (view_focus_main_text) view_focus_main_text();
}

// The spinner turns through its phases 4, 3, 2, 1 (symbols 5 down to 2).
const char* next_spinner_phase(const char* phase) {
  for (int i = 3; i <= 5; ++i)
    if (phase == progress_symbols[i]) return progress_symbols[i - 1];
  return progress_symbols[5];
}

int percent_done(long long done, long long total) {
  if (!total) return 0;
  const long long perc = done * 100 / total;
  return (perc > 100 || perc < 0) ? 100 : static_cast<int>(perc);
}

bool file_exists(const std::string& name) {
  struct stat info;
  return ::stat(name.c_str(), &info) == 0;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A search running at this moment (or a level of a recursive sectorial search)
// is told to stop at its next checkpoint instead of being unwound.
bool search_is_running() { return doing_a_search || search_hooks.recursion_level(); }

// The interrupt itself: abandons what is running and either unwinds to the
// command loop or asks the running search to stop.
void user_interrupt() {
  parallel_hooks.rewind_interrupted();
  if (menuing) menuing = 2;
  ignore_quotes = 0;
  use_menuscopes = 0;
  tmpsilent = 0;
  doing_user_progress = 0;
  clear_pending_line();
  if (macroswapping) jaking = 0;
  erdil_forgood();
  const bool seeking_tag = parallel_hooks.seeking_tag();
  if (!doing_a_search && !seeking_tag) spewem("\nUser interrupt...");
  macro_hooks.stop_loops();
  on_abandon.run();
  if (seeking_tag) {
    parallel_hooks.go_to_tag();
    return;
  }
  inpurge();
  focus_main_text();
  if (search_is_running()) {
    userstop = 1;
    return;
  }
  if (inbground && !iamslave && !will_not_reset_from_background()) {
    reset_from_background();
    return;
  }
  errtrap();
}

// The control files of background runs: a stop file interrupts (and is
// removed), a pause file holds the program and its parallel jobs until it is
// removed.
void check_control_files() {
  const std::string stop_file = fmt("stop_xol_%i", my_linux_ID);
  if (file_exists(stop_file)) {
    ::unlink(stop_file.c_str());
    progress_last_key();
    last_file_check = progress_now();
    user_interrupt();
    return;
  }
  const std::string pause_file = fmt("pause_xol_%i", my_linux_ID);
  if (file_exists(pause_file)) {
    parallel_hooks.pause_jobs(true);
    while (file_exists(pause_file)) progress_sleep(3);
    parallel_hooks.pause_jobs(false);
  }
  last_file_check = progress_now();
}

// Background runs look for the control files every 10 seconds; the first
// look only starts the count.
void periodic_file_check() {
  const time_t now = progress_now();
  if (!last_file_check) {
    last_file_check = now;
    return;
  }
  if (now - last_file_check >= 10) check_control_files();
}

// The pause key: the time spent in the dialog does not count against the
// search time-out.
void pause_until_dialog_closed() {
  const time_t start = progress_now();
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->dialog("Program paused...", "Close to resume", 1, 2);
  startime += progress_now() - start;
}

// Reads the status-line intervals of "report +": seconds, then "/" and
// replications, then "/" and trees; a value not given stays.
void read_status_intervals() {
  int n = gtcount();
  if (n >= 0) xreport_status_time = n;
  if (!gotc('/')) return;
  n = gtcount();
  if (n >= 0) xreport_status_reps = n;
  if (!gotc('/')) return;
  n = gtcount();
  if (n >= 0) xreport_status_trees = n;
}

void print_status_intervals() {
  std::string text = "Record search status: ";
  if (xreport_status_time) text += fmt("every %i secs.", xreport_status_time);
  if (xreport_status_trees) {
    if (xreport_status_time) text += ", ";
    text += fmt("every %i tree(s)", xreport_status_trees);
  }
  if (xreport_status_reps) {
    if (xreport_status_time || xreport_status_trees) text += ", and ";
    text += fmt("every %i rep(s).", xreport_status_reps);
  }
  if (!xreport_status_time && !xreport_status_trees && !xreport_status_reps) text += "none";
  joinem(text, " \n");
}

void print_seed() { spewem("Random seed is", ranseed); }

}  // namespace

time_t (*progress_now)() = system_now;
int (*progress_last_key)() = window_key;
void (*progress_sleep)(unsigned seconds) = system_sleep;
void (*view_delete_last_line)() = nullptr;
void (*view_focus_main_text)() = nullptr;

// ---------------------------------------------------------------------------
// The progress hook and the progress line
// ---------------------------------------------------------------------------

int dildit(long long done, long long total, const char* label) {
  end_on_second_signal();
  const time_t now = progress_now();
  if ((breakable == 1 || iamslave) && now - last_brk_chk > 1) {
    tree_hooks.autosave();
    if (mytimeout && timeisout()) return 0;
    // The window hears of a key only while it runs its pending events; a
    // display that changes seldom (a bar that stays at one percentage for
    // minutes, or no reports at all) must not keep Escape, "m" or "p"
    // waiting, so the events are run before the key is asked for.
    gtkLoopPending();
    intrupt(1);
    last_brk_chk = now;
  }
  if (jaking) return 0;
  if (record_progress_bar && !report_status) {
    if (!xreport_status_time) return 0;
    if (inbground && now - last_report >= xreport_status_time) {
      last_report = now;
      long long perc = total ? done * 100 / total : 0;
      if (perc < 0) perc = 100;
      Keep<unsigned char> log_only(silent, 6);  // the status line goes to the log file only
      joinem(fmt("%s: %s (%i", current_command, label ? label : "", perc), "% completed)", " \n");
      fbuf_flush();
    }
    return 0;
  }
  if (!report_status) return 0;
  if (now - last_report < 1) return 0;
  last_report = now;
  const int perc = percent_done(done, total);
  if (!spinner_phase) spinner_phase = progress_symbols[5];
  if (done || total) {
    if (perc == last_perc) return 0;
    last_perc = perc;
    if (label) {
      delete_progress_line();
      show_in_view(std::string(label) + " ");
    }
    const int cells = perc * BAR_CELLS / 100;
    std::string bar;
    for (int i = 0; i < BAR_CELLS; ++i) bar += progress_symbols[i < cells ? 0 : 1];
    show_in_view(bar);
  } else {
    std::string text = label ? std::string(label) + " : " : std::string();
    text += spinner_phase;
    show_in_view(text);
    gtkLoopPending();
    spinner_phase = next_spinner_phase(spinner_phase);
  }
  // The progress line is visible while the window catches up, and goes
  // before the next report replaces it.
  gtkLoopPending();
  delete_progress_line();
  return 0;
}

void erdil() {
  if (iamslave || !report_status || jaking) return;
  to_terminal("\r" + std::string(79, ' ') + "\r");
  spinner_phase = nullptr;
  last_report = LONG_AGO;
  last_perc = -1;
}

void erdil_forgood() {
  if (doing_user_progress) return;
  if (!report_status && !macro_hooks.on()) return;
  Keep<char> reporting(report_status, 1);
  Keep<int> not_resampling(jaking, 0);
  erdil();
}

void refresh_report() {
  last_perc = -1;
  last_report = LONG_AGO;
}

void set_progress_bar_type(int c) {
  const char* const* set = c == '>' ? graphic_symbols : plain_symbols;
  for (int i = 0; i < 6; ++i) progress_symbols[i] = set[i];
  graph_report_mode = c == '>' ? 1 : 0;
  spinner_phase = nullptr;
}

// ---------------------------------------------------------------------------
// Keys and interrupts
// ---------------------------------------------------------------------------

int kbhit() {
  const int key = progress_last_key();
  if (!key) return 0;
  a_key_is_ready = key;
  return 1;
}

void forget_keys_pressed() {
  a_key_is_ready = 0;
  progress_last_key();
}

int mygetdach() {
  int key = a_key_is_ready;
  a_key_is_ready = 0;
  if (!key) key = progress_last_key();
  if (!key) return -1;
  if (key == KEY_ESCAPE) {
    focus_main_text();
    return 27;
  }
  return keyvalence(key);
}

int keyvalence(int key) {
  switch (key) {
    case 0xFF50:
      return 262;  // Home
    case 0xFF52:
      return 259;  // Up
    case 0xFF54:
      return 258;  // Down
    case 0xFF55:
      return 339;  // Page Up
    case 0xFF56:
      return 338;  // Page Down
    case 0xFF57:
      return 360;  // End
    default:
      return key;
  }
}

int getdach() { return -1; }
void prepare_query() {}
void set_getkey() {}

void note_search_running(bool on) {
  if (on) {
    search_started_ms = monotonic_ms();
    return;
  }
  // A signal that came while the search ran belonged to it: the search
  // ended by itself before it looked for one, and the signal is forgotten
  // rather than taken as an interrupt of what comes after.
  if (search_started_ms >= 0 && last_signal_ms.load() >= search_started_ms) signal_waiting.store(0);
  search_started_ms = -1;
}

void catch_interrupt_signals() {
  struct sigaction action {};
  action.sa_handler = note_interrupt_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // reading and writing go on after the signal
  ::sigaction(SIGINT, &action, nullptr);
  remove_unfinished_files_on_signals();
}

void take_interrupt_signal() {
  end_on_second_signal();
  if (!signal_waiting.exchange(0)) return;
  // A search stops at its next checkpoint, keeping the trees it found, and
  // the commands after it run, as after the "m" key; anything else is
  // interrupted as by Escape.
  if (userstop) return;
  if (search_is_running()) {
    erdil_forgood();
    userstop = 1;
    return;
  }
  user_interrupt();
}

void intrupt(int kind) {
  take_interrupt_signal();
  if (userstop) return;
  if (iamslave) {
    if (kind == 1) {
      if (!parallel_hooks.interrupt_waiting()) return;
      setgetnext(macro_hooks.getnext());
      progress_last_key();
      user_interrupt();
    } else if (kind == 2) {
      user_interrupt();
    }
    return;
  }
  if (inbground) {
    if (kind == 2)
      user_interrupt();
    else if (kind == 100)
      check_control_files();
    else
      periodic_file_check();
    return;
  }
  const int key = progress_last_key();
  if (kind == 1) {
    if (key == 'm') {
      if (sure_you_want_to_advance()) userstop = 1;
    } else if (key == 'p') {
      pause_until_dialog_closed();
    } else if (key == KEY_ESCAPE) {
      if (sure_you_want_stop()) user_interrupt();
    }
    return;
  }
  if (kind == 2 || (kind == 0 && key == KEY_ESCAPE)) user_interrupt();
}

int sure_you_want_stop() {
  if (!breakwarn) return 1;
  return GTK_Message_Box("WARNING", breakwarntxt, 10) ? 1 : 0;
}

int sure_you_want_to_advance() {
  if (!doing_a_search) return 0;
  return GTK_Message_Box("WARNING", "Are you sure you want to stop current search and move on?", 10) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Times and the time-out
// ---------------------------------------------------------------------------

namespace {
char time_text[15];

void keep_time_text(const std::string& text) {
  std::strncpy(time_text, text.c_str(), sizeof time_text - 1);
  time_text[sizeof time_text - 1] = '\0';
}
}  // namespace

const char* timestring() {
  const long long secs = static_cast<long long>(progress_now() - startime);
  std::string text = fmt("%i:%2i:%2i", secs / 3600, (secs / 60) % 60, secs % 60);
  // A one-digit minute or second is written with a leading 0.
  const size_t n = text.size();
  if (n >= 5 && text[n - 5] == ' ') text[n - 5] = '0';
  if (n >= 2 && text[n - 2] == ' ') text[n - 2] = '0';
  keep_time_text(text);
  return time_text;
}

const char* sectimestring() {
  keep_time_text(fmt("%.2f", static_cast<double>(progress_now() - startime)));
  return time_text;
}

void please_set_startime() { startime = progress_now(); }

void stop_search_quietly_at_time_out() {
  if (doing_a_search && mytimeout && progress_now() - startime >= mytimeout) userstop = 3;
}

int timeisout() {
  if (!doing_a_search) return 0;
  if (iamslave && parallel_hooks.searches_forbidden()) {
    userstop = 1;
    newln();
    joinem("Parent process mandated not to do more searches!");
    newln();
    return 1;
  }
  // A time-out of 0 means none.
  if (!mytimeout || progress_now() - startime < mytimeout || userstop) return 0;
  userstop = 3;
  newln();
  newln();
  joinem("Interrupting search (time is out!)");
  newln();
  return 1;
}

int get_time_string(int def) {
  if (!is_digit(peep())) return def;
  long long fields[3] = {0, 0, 0};
  int count = 0;
  for (;;) {
    const long long value = gtcount();
    if (count < 3)
      fields[count++] = value;
    else
      fields[2] = value;
    const int c = gtch();
    if (c != ':') {
      if (c != EOF) ungtch();
      break;
    }
    const int next = gtch();
    if (next != EOF) ungtch();
    if (!is_digit(next)) break;  // the ":" ends the time and stays read
  }
  long long secs = fields[0];
  if (count == 2) secs = fields[0] * 60 + fields[1];
  if (count == 3) secs = fields[0] * 3600 + fields[1] * 60 + fields[2];
  return secs > INT_MAX ? INT_MAX : static_cast<int>(secs);
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void breakcom() {
  const int c = gtnb();
  if (c != '/') {
    if (c != EOF) ungtch();
    onoff(&breakable, "Break");
    return;
  }
  // The warning text runs to the ";" that ends the command.
  breakwarn = 0;
  breakwarntxt[0] = '\0';
  for (int d = gtnb(); d != ';' && d != EOF; d = gtch()) {
    breakwarntxt[breakwarn++] = static_cast<char>(d);
    breakwarntxt[breakwarn] = '\0';
    if (breakwarn >= MAX_BREAKWARN) errmsg("Warning message too long (max.= 254 characters)");
  }
}

void watchcom() {
  const int c = gtnb();
  switch (c) {
    case '[':
    case ']':
      measure_RAM = c == '[';
      joinem(measure_RAM ? "M" : "Not m", "easuring RAM used for each command", " \n");
      if (gotc('!')) {
        reset_ram_measure();
        joinem("Resetting max. RAM counter to 0", " \n");
      }
      break;
    case '/':
      spewem("Ellapsed time:", fmt("%.2f", static_cast<double>(progress_now() - lasttime)), "secs.");
      break;
    case '*':
      lasttime = progress_now();
      break;
    default:
      if (c != EOF) ungtch();
      onoff(&timeit, "Watch");
      timemenus = timeit;
      break;
  }
  notime();
}

void reportcom() {
  search_hooks.refuse_while_resampling();
  const int c = gtnb();
  switch (c) {
    case '<':
    case '>':
      set_progress_bar_type(c);
      joinem(c == '<' ? "Using simpler progress bar\n" : "Using standard symbols for progress bar\n");
      break;
    case '[':
    case ']':
      record_progress_bar = c == '[';
      break;
    case '(':
    case ')':
      report_ss_type = c == '(';
      joinem(report_ss_type ? "R" : "Not r", "eporting specific sectorial algorithm during searches\n");
      break;
    case '+':
      read_status_intervals();
      print_status_intervals();
      break;
    default:
      if (c != EOF) ungtch();
      onoff(&report_status, "Report");
      last_report = progress_now();
      break;
  }
}

void pausecom() {
  search_hooks.refuse_while_resampling();
  const int c = gtnb();
  if (c != EOF) ungtch();
  if (c == ';') {
    GTK_Message_Box("Pause", "Press key to continue", 4);
  } else if (is_digit(c)) {
    progress_sleep(static_cast<unsigned>(gtcount()));
  } else {
    onoff(&pausing, "Pause");
  }
}

void rseedcom() {
  const int c = gtnb();
  switch (c) {
    case '*':
      randinit();
      ranseed = std::rand();
      print_seed();
      break;
    case '+': {
      const int n = gtcount();
      ranseed = static_cast<int>(static_cast<unsigned>(ranseed) + static_cast<unsigned>(n < 0 ? 1 : n));
      print_seed();
      break;
    }
    case ':':
      search_hooks.read_seed_step();
      print_seed();
      break;
    case '<':
    case '>':
      randomize_outgroup = c == '>';
      spewem(randomize_outgroup ? "Outgroup taxon is also randomized in Wagner trees"
                                : "Outgroup taxon is always first in Wagner trees");
      print_seed();
      break;
    case '[':
    case ']':
      xrandom_addseq = c == '[';
      spewem(xrandom_addseq ? "Randomizing insertion sequence in Wagner trees"
                            : "Using up/down insertion sequence in Wagner trees");
      break;
    case '!':
      if (!quick_randomization) data_hooks.unpermute();
      quick_randomization = 1;
      spewem("Using quick approximation for randomizations");
      break;
    case '-':
      if (quick_randomization) data_hooks.unpermute();
      quick_randomization = 0;
      spewem("Using proper (=slower) randomizations");
      break;
    default: {
      if (c != EOF) ungtch();
      const int n = gtcount();
      if (n >= 0) ranseed = n;
      print_seed();
      break;
    }
  }
  base_landrandseed = ranseed;
  notime();
}

void timeoutcom() {
  mytimeout = get_time_string(mytimeout);
  const int hours = mytimeout / 3600, minutes = (mytimeout / 60) % 60, seconds = mytimeout % 60;
  joinem(fmt("Time-out for searches is %i:", hours), minutes < 10 ? "0" : "", fmt("%i:", minutes),
         seconds < 10 ? "0" : "", fmt("%i", seconds));
  if (!mytimeout) joinem(" (i.e. no time-out!)");
  newln();
}
