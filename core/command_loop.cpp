// The command loop: reads one command after another from the input levels,
// looks each command word up in the command table, runs its handler inside a
// trap frame and releases the command's scratch memory afterwards. Also the
// command table's installation and the quit commands.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/core_private.h"

CommandEntry* comtable = nullptr;
int comtable_size = 0;
char cmdname[CMDNAME_SIZE];
const char* current_command = "xol*";
std::string cmdprompt = "xol*>";
int go_on = 0, getting_cmd = 0, typolimit = 0;
char timeit = 0, timemenus = 0, menuing = 0;
Keep<char> keep_timeit(int value) { return Keep<char>(timeit, value); }
Keep<char> keep_timemenus(int value) { return Keep<char>(timemenus, value); }
int actions_from_command_line = 0;
time_t startime = 0;
int menuing_level = 0;
long long maxramused = 0, maxram_so_far = 0;
int measure_RAM = 0;
int gtkXol_noerrors = 0, caught_an_error = 0, searching_text = 0;
int keep_treemode = 0, treemode = 0;
int is_typed_menu = 0;
int interpreter_started = 0;
int Namesize = 32;
unsigned admit_typos = 0;
int admit_inner_typos = 0;
int process_exit_status = 0;
clock_t menu_clock = 0;
std::string dabinname = "xol";

void take_actions_from_command_line() { actions_from_command_line = 1; }
void set_program_name(std::string name) { dabinname = std::move(name); }
void set_exit_status(int status) { process_exit_status = status; }
void set_current_command(const char* name) { current_command = name; }
void leave_out_of_elapsed_time(time_t seconds) { startime += seconds; }
void end_command_word() { getting_cmd = 0; }
Keep<int> keep_getting_cmd(int value) { return Keep<int>(getting_cmd, value); }
void set_name_size(int bytes) { Namesize = bytes; }

void untime_running_command() {
  if (timeit) timeit = 2;
  if (timemenus) timemenus = 2;
}

void time_running_command() {
  if (timeit) timeit = 1;
}

void time_commands() { timeit = 1; }

void set_timing(bool on) { timeit = timemenus = on ? 1 : 0; }

void leave_tree_view() { treemode = 0; }
void enter_tree_view() { treemode = 1; }
void forget_tree_view() { keep_treemode = 0; }
Keep<int> keep_tree_view_kept(int value) { return Keep<int>(keep_treemode, value); }
Keep<int> keep_typed_menu(int level) { return Keep<int>(is_typed_menu, level); }
Keep<char> keep_menuing(int value) { return Keep<char>(menuing, value); }
void set_menuing(int value) { menuing = static_cast<char>(value); }

void set_typo_matching(bool on, bool inner, unsigned data_tag) {
  if (on) {
    if (!admit_typos) {
      if (data_tag) {
        admit_typos = 1;
      } else {
        alloc_needwunsch_mem(26, 26);
        lockram(&admit_typos);
      }
    }
    admit_inner_typos = inner ? 1 : 0;
    return;
  }
  admit_inner_typos = 0;
  if (!admit_typos) return;
  // The matrix taken again with the data lies at its own lock level above
  // theirs: give it back before the data's memory is laid out anew, which
  // releases every level above the data by its tag.
  if (!data_tag || admit_typos >= data_tag) wipetag(&admit_typos);
  admit_typos = 0;
}

namespace {

// True while the typo-matching matrix is held at its own lock level.
bool typo_matrix_locked() {
  return admit_typos >= 1 && admit_typos <= static_cast<unsigned>(numramlocks) &&
         ramlocks[admit_typos].tag == &admit_typos;
}

}  // namespace

void relock_typo_matrix() {
  if (typo_matrix_locked()) return;
  admit_typos = 1;
  alloc_needwunsch_mem(26, 26);
  lockram(&admit_typos);
}

void release_typo_matrix() {
  if (typo_matrix_locked()) wipetag(&admit_typos);
  admit_typos = 1;
  admit_inner_typos = 2;
}

namespace {

// The core's own start: the arena (a parallel task gets its arena with its
// data). Everything else the core keeps has its start-up value already.
void start_interpreter() {
  if (!comtable) {
    std::fputs("No command table: the program must be started first\n", stderr);
    std::exit(255);
  }
  if (!iamslave) ramset();
}

void set_prompt(const char* name) {
  cmdprompt = name;
  cmdprompt += ">";
}

int menu_error_held = 0;  // an error of a typed menu's item waits to be raised

// Installs a window action's text, or a typed menu's text as a new level.
void install_text(const char* text) {
  const size_t len = std::strlen(text);
  if (!is_typed_menu) {
    if (len > LEVEL_BUF - 1) myerr("Sorry, instructions are too long (%i bytes; max. is %i)", len, LEVEL_BUF);
    base_input(text);
    return;
  }
  const int level = curlevel();
  if (level >= maxnest) myerr("Can't acess menu options with %i open files\n", level);
  if (len > LEVEL_BUF - 1) myerr("Sorry, instructions are too long (%i bytes; max. is %i)", len, LEVEL_BUF);
  InputLevel* next = procnest[level + 1];
  next->source = nullptr;
  next->terminal = 0;
  next->ended = 0;
  next->runfile = 0;
  next->nargs = 0;
  next->args[0] = nullptr;
  next->args[1] = argspace_free;
  next->name = "Menu commands";
  std::string copy = std::string(text) + ";\n";
  std::memcpy(next->buf, copy.c_str(), copy.size() + 1);
  next->resume = next->buf;
  Keep<unsigned char> quiet(silent, 7);
  push_string_input();
}

}  // namespace

void raise_held_menu_error() {
  if (!menu_error_held) return;
  menu_error_held = 0;
  throw XolError{};  // reported and reset when it was first raised
}

void xolpivot(const char* text) {
  if (!interpreter_started) {
    start_interpreter();
    on_startup.run();
    interpreter_started = 1;
  }
  if (iamslave) {
    report_status = 0;
    breakable = 0;
    inbground = 1;
    mybeep = 0;
    silent = 2;
    parallel_hooks.task_start();
  }
  enable_tools(0);
  // Under a typed menu the text comes from an item's handler, which runs
  // inside the window toolkit: an error may not unwind through it, so it is
  // held for the menu command to raise once the toolkit has returned.
  if (!with_trap_frame([&] { install_text(text); })) {
    if (is_typed_menu) menu_error_held = 1;
    enable_tools(1);
    return;
  }
  if (iamslave) macro_hooks.turn_on();
  go_on = 1;
  while (go_on) {
    on_command_start.run();
    ischartable = 0;
    istaxtable = 0;
    userstop = 0;
    if (iamslave) parallel_hooks.task_next_command();
    getting_cmd = 1;
    if (pending_goto) {
      trapgoto();
      pending_goto = 0;
    }
    if (timeit == 1 && !menuing) maxramused = (loseg - botram) + (topram - hiseg);
    trapcommand();
    maxram_so_far = std::max(maxram_so_far, maxramused);
    // What closes the command's work (the end of a search packs the data
    // again to turn its trees back) may fail too: its error is caught here.
    with_trap_frame([] { on_command_end.run(); });
    // What the command and the closing of its work took from the arena goes
    // back, also when an error ended the command.
    ram_refresh();
    if (timeit == 1 && !(menuing && curlevel() == 0)) {
      joinem(fmt("%s %.2f secs.", current_command, static_cast<double>(lapsed(startime))));
      if (measure_RAM) {
        joinem(" (");
        writembytes(static_cast<uint64_t>(maxramused), 0);
        joinem(")");
      }
      newln();
    }
    fbuf_flush();
    with_trap_frame(report_log_failure);
    // A signal that came while the command ran and did not look for it.
    with_trap_frame(take_interrupt_signal);
    if (timeit) timeit = 1;
    if (breakable) breakable = 1;
    if (myecho == 3) myecho = 0;
    if (iamslave && parallel_hooks.task_killed()) inpurge();
    on_command_done.run();
  }
  {
    // The closing purge only tidies the input: a goto-on-error target armed
    // for this input stays armed and is not taken.
    Keep<int> armed(errgoto_level), pending(pending_goto);
    if (is_typed_menu) {
      // A typed menu's item ran its commands as a level of their own: only
      // that level closes, and the input that holds the menu command goes on.
      while (curlevel() >= is_typed_menu) closeproc();
    } else {
      inpurge();
    }
  }
  enable_tools(1);
}

int trapcommand() { return with_trap_frame(docommand); }

int safecall(CommandHandler handler) { return with_trap_frame(handler); }

void docommand() {
  current_command = "xol*";
  set_prompt("xol*");
  InputLevel* const start_level = curproc;
  auto stop_reading = [] {
    return (is_typed_menu && is_typed_menu == curlevel() && !go_on) || macroswapping == -1 ||
           (curlevel() == 0 && end_of_input());
  };
  bool stop = false;
  for (;;) {
    if (stop_reading()) {
      stop = true;
      break;
    }
    const int c = gtch();
    if (c >= 0 && c <= 32) continue;
    if (c == ';') continue;
    ungtch();
    break;
  }
  if (is_typed_menu && curproc != start_level) return;
  if (stop) {
    go_on = 0;
    return;
  }
  rdcmd();
  const CommandEntry* entry = nullptr;
  {
    Keep<int> no_inner_typos(admit_inner_typos, 0);
    for (int i = 0; comtable[i].name && !entry; ++i)
      if (!std::strncmp(cmdname, comtable[i].name, std::strlen(cmdname))) entry = &comtable[i];
    if (!entry && admit_typos && menuing)
      for (int i = 0; i < typolimit && !entry; ++i)
        if (needwunsch_typo(cmdname, comtable[i].name, "command") == 1) entry = &comtable[i];
  }
  if (!entry) {
    if (runfile_here() || runfile_rundir(rundir.c_str()))
      entry = &runfile_entry;
    else
      errmsg("Unknown command:", cmdname);
  }
  getting_cmd = 0;
  if (timemenus == 2 && entry->timed) timemenus = 1;
  current_command = entry->name;
  if (!iamslave || !jaking) set_prompt(entry->name);
  if (timeit && !entry->timed) timeit = 2;
  const bool is_view = !std::strcmp(entry->name, "view");
  if (myecho && !is_view) {
    std::string upper = entry->name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    tojoin("\nCOMMAND: ");
    tojoin(upper);
    spewout();
  }
  int next = 0;
  if (entry->handler != quotecom) {
    // A quit command looks for "?" only on its own line, so that a quit
    // typed at a terminal never waits for a further line.
    const bool halting = entry->handler == haltcom;
    ignore_quotes = 1;
    int c;
    do c = gtch();
    while (c >= 0 && c <= 32 && !(halting && c == '\n') && !(curlevel() == 0 && end_of_input()));
    ungtch();
    next = c;
    ignore_quotes = 0;
  }
  if (next == '?') {
    gtch();
    other_hooks.command_help();
    newln();
    if (timeit) timeit = 2;
    if (timemenus) timemenus = 2;
  } else {
    search_hooks.before_command(entry->handler, 0);
    timeset(&startime);
    safecall(entry->handler);
  }
}

namespace {
int window_action_depth = 0;  // window actions running, one inside another

// Tells the window when the outermost of its actions begins and ends, so
// that it starts no second command while one runs.
class OutermostAction {
 public:
  explicit OutermostAction(bool outermost) : outermost_(outermost) {
    if (outermost_ && gtkAppWindowGlobal) gtkAppWindowGlobal->commandRunning(true);
  }
  ~OutermostAction() {
    if (outermost_ && gtkAppWindowGlobal) gtkAppWindowGlobal->commandRunning(false);
  }
  OutermostAction(const OutermostAction&) = delete;
  OutermostAction& operator=(const OutermostAction&) = delete;

 private:
  bool outermost_;
};
}  // namespace

void gtkXol(const char* text) {
  // A key pressed before the action began was for whatever had the keyboard
  // then (the command entry, the tree view, a dialog): the interrupt polls
  // of the action see only the keys pressed while it runs.
  if (!window_action_depth) forget_keys_pressed();
  const OutermostAction running(window_action_depth == 0);
  const Keep<int> depth(window_action_depth, window_action_depth + 1);
  searching_text = caught_an_error = gtkXol_noerrors = 0;
  if (!keep_treemode) treemode = 0;
  keep_treemode = 1;
  if (!interpreter_started) {
    xolpivot(";\n");
    return;
  }
  menuing = 1;
  menuing_level = curlevel();
  if (timemenus == 1) timemenus = 2;
  if (timemenus) menu_clock = clock();
  maxramused = (loseg - botram) + (topram - hiseg);
  back_from_tree_viewing();
  go_on = 1;
  const std::string copy = std::string(text ? text : "") + ";";
  xolpivot(copy.c_str());
  maxram_so_far = std::max(maxram_so_far, maxramused);
  if (timemenus == 1 && menuing == 1 && !is_typed_menu) {
    const float secs = static_cast<float>(clock() - menu_clock) / 1000000.0f;
    joinem(fmt("Time %.2f secs.\n", static_cast<double>(secs)));
    if (measure_RAM) writembytes(static_cast<uint64_t>(maxramused), 0);
  }
  if (timemenus) timemenus = 1;
  gtk_view_buffer_refresh();
  gtkGray_menus();
  gtkXol_noerrors = !caught_an_error;
}

namespace {

// With macros off, a comment before a command word is skipped as the macro
// reader skips it with macros on: from a slash and a star to a star and a
// slash, or (in a file) from two slashes to the end of the line. c is the
// slash just read; the answer is the character after the comment, or the
// slash itself when no comment starts there.
int skip_comment(int c) {
  const int next = gtch();
  if (next == '*') {
    // A file that ends inside the comment is named with the line where the
    // comment opened, not blamed on what reading falls back to.
    const InputLevel* const opened_in = curproc;
    const int line = current_input_line();
    int before = 0;
    for (int d = gtch(); d >= 0; before = d, d = gtch()) {
      if (d == '/' && before == '*') return ' ';
      if (curproc == opened_in && opened_in->ended && opened_in->source) unclosed_comment(opened_in->name, line);
    }
    return -1;
  }
  if (next == '/' && curlevel() > 0) {
    int d = gtch();
    while (d >= 0 && d != '\n' && d != '\r') d = gtch();
    return d < 0 ? d : ' ';
  }
  ungtch();
  return c;
}

}  // namespace

int rdcmd() {
  int c;
  for (;;) {
    do c = gtch();
    while (c >= 0 && c <= 32);
    if (c != '/' || macro_hooks.on()) break;
    const int after = skip_comment(c);
    if (after == c) break;
    c = after;
    if (c < 0 || c > 32) break;
  }
  char* p = cmdname;
  char* const limit = cmdname + CMDNAME_SIZE - 1;
  while (c >= 0 && std::isalpha(c)) {
    if (p < limit) *p++ = static_cast<char>(std::tolower(c));
    *p = '\0';
    lengthcheck(p);
    c = gtch();
  }
  *p = '\0';
  ungtch();
  if (p == cmdname) errmsg("No command!");
  return static_cast<int>(p - cmdname);
}

int lengthcheck(const char* end) {
  const int len = static_cast<int>(end - cmdname);
  if (len > Namesize) errmsg("Name too long");
  return len;
}

int cmdnamediff(const char* text) {
  for (int i = 0; cmdname[i]; ++i) {
    const int a = std::tolower(static_cast<unsigned char>(cmdname[i]));
    const int b = std::tolower(static_cast<unsigned char>(text[i]));
    if (a != b) return static_cast<unsigned char>(cmdname[i]);
    if (!text[i]) return static_cast<unsigned char>(cmdname[i]);
  }
  return 0;
}

int optcomp(const char* text) {
  if (admit_inner_typos == 1) return needwunsch_typo(cmdname, text, "option") == 1 ? 0 : 1;
  const size_t len = std::strlen(cmdname);
  return std::strncmp(cmdname, text, len) ? 1 : 0;
}

void set_go_on() { go_on = 1; }
void stop_go_on() { go_on = 0; }

void menuoff() {
  go_on = 1;
  InputLevel* base = procnest[0];
  base->source = nullptr;
  base->terminal = 0;
  base->ended = 0;
}

void notime() {
  if (timeit == 1) timeit = 2;
  if (timemenus == 1) timemenus = 2;
}

const char* comof(int n) { return (n >= 1 && n <= comtable_size) ? comtable[n - 1].name : nullptr; }

void set_command_table(CommandEntry* table, int size) {
  comtable = table;
  comtable_size = size;
  set_typolimit();
}

// Stands for run files: a word that is no command but names a ".run" file.
const CommandEntry runfile_entry = {"run-file", open_runfile, 1, 0};

int time_for_needwun() { return menuing; }

void randinit() { std::srand(ranseed ? static_cast<unsigned>(ranseed) : static_cast<unsigned>(time(nullptr))); }

void timeset(time_t* t) { time(t); }

long lapsed(time_t t) { return static_cast<long>(time(nullptr) - t); }

char* eos(char* text) { return text + std::strlen(text); }

char* wstr(int width, char* buffer) {
  const int len = static_cast<int>(std::strlen(buffer));
  if (len >= width) return buffer;
  const int shift = width - len;
  std::memmove(buffer + shift, buffer, static_cast<size_t>(len) + 1);
  std::memset(buffer, ' ', static_cast<size_t>(shift));
  return buffer;
}

void tophead(int flag) {
  if (flag) joinem("\nTopic(s): ");
}

void copyfilename(std::string& buffer) { buffer = curproc ? curproc->name : std::string(); }

int reading_datafile() {
  const char* name = data_hooks.name();
  return curproc && *name && curproc->name == name;
}

int block_treemode() {
  const int was = keep_treemode;
  if (!keep_treemode) treemode = 0;
  keep_treemode = 1;
  return was;
}

void echoit(const char* name, const char* prefix) {
  if (!myecho || !name || !std::strcmp(name, "view")) return;
  if (prefix) tojoin(prefix);
  std::string upper = name;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  tojoin(upper);
  spewout();
}

// The quit commands: exit, quit and zzz.
void haltcom() {
  if (!std::strcmp(current_command, "exit") && std::strcmp(cmdname, "exit"))
    errmsg("Did you mean \"exit\"? The \"exit\" command can't be truncated...");
  if (inbground && exec_background_file()) return;
  go_on = 0;
  timeit = 0;
  finish_program();
  std::exit(process_exit_status);
}

void finish_program() {
  on_quit.run();
  finish_kept_files();
  xol_app_window_destroy();
  release_arena();
  std::fflush(nullptr);
}

namespace {
// Takes the run file prefix + cmdname + ".run" when it opens for reading.
int take_runfile(const std::string& prefix) {
  const std::string name = prefix + cmdname + ".run";
  if (name.size() >= CMDNAME_SIZE) return 0;
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return 0;
  std::fclose(f);
  std::memcpy(cmdname, name.c_str(), name.size() + 1);
  return 1;
}
}  // namespace

int runfile_here() { return take_runfile(""); }

int runfile_rundir(const char* dir) { return dir && *dir ? take_runfile(dir) : 0; }
