// Errors and warnings: the message with the place in the input where reading
// stopped, the reset of every subsystem that may be half-way through
// something, and the unwinding to the innermost trap frame.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/core_private.h"

int trap_depth = 0;
int errors_caught = 0;

namespace {

// The error note made last of those alive (null = none).
ErrorNote* innermost_note = nullptr;

// Prints an excerpt of the current level's buffer around the reading
// position, with a caret under the last character read.
void show_input_excerpt() {
  const char* buf = curproc->buf;
  const long text_len = static_cast<long>(std::strlen(buf));
  if (!text_len) return;
  const long read = std::clamp<long>(getnext - buf, 0, text_len);
  long start = std::max(0L, read - 37);
  long len = 75;
  if (start + len > text_len) {
    start = std::max(0L, text_len - 75);
    len = std::min(75L, text_len);
  }
  std::string excerpt(buf + start, static_cast<size_t>(len));
  for (char& c : excerpt)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  joinem(excerpt, " \n");
  const long blanks = read - start - 1;
  joinem(std::string(blanks > 0 ? static_cast<size_t>(blanks) : 0, ' ') + "^\n");
}

}  // namespace

ErrorNote::ErrorNote(std::function<std::string()> text)
    : text_(std::move(text)), outer_(innermost_note), frame_(trap_depth) {
  innermost_note = this;
}

ErrorNote::~ErrorNote() { innermost_note = outer_; }

void print_error_notes() {
  // An error unwinds to the innermost trap frame: through the notes made
  // inside that frame, and through no note made outside it.
  for (const ErrorNote* note = innermost_note; note && note->frame_ == trap_depth; note = note->outer_) {
    const std::string text = note->text_();
    if (!text.empty()) tospew("\n" + text);
  }
}

void errmsg_pieces(const std::vector<std::string>& pieces) {
  // An error ends resampling, and the silence it kept ends with it.
  const bool ends_resampling = jaking != 0;
  {
    Keep<unsigned char> keep_silent(silent);  // the message is printed whatever the silence
    doing_quotes = 0;
    doing_user_progress = 0;
    if (trulogfile) {
      logfile = trulogfile;
      trulogfile = nullptr;
    }
    jaking = 0;
    on_error_message.run();
    erdil_forgood();
    noisy();
    if (menuing && !macro_hooks.on()) clear_pending_line();
    for (const std::string& piece : pieces) tospew(piece);
    print_error_notes();
    // The message as the display shows it, for the box of a window action.
    std::string message = menuing ? pending_line() : "";
    while (!message.empty() && std::strchr(" \n", message.back())) message.pop_back();
    notime();
    ignore_quotes = 0;
    tmpsilent = 0;
    silent = 0;
    if (!myecho) myecho = 3;
    if (macro_hooks.on()) {
      macro_hooks.error_line(curlevel() > 0);
    } else if (!(menuing && (!curproc->source || curproc->source == stdin))) {
      spewout();
      // A file names the line where reading stopped, also during a window action.
      if (curproc->source && curproc->source != stdin)
        spewem("Error reading line", current_input_line(), "of", curproc->name);
      else if (!menuing && curproc->source != stdin)
        spewem("Error reading", curproc->name);
      show_input_excerpt();
    }
    macro_hooks.stop_loops();
    use_menuscopes = 0;
    if (menuing) {
      // The display shows the message while the box is up, and the box
      // shows it too, under what failed.
      const bool from_file = curproc->source && curproc->source != stdin;
      std::string text = "Error parsing instructions\nfrom the graphic interface";
      if (actions_from_command_line)
        text = from_file
                   ? fmt("Error parsing instructions from file \"%s\", line %i", curproc->name, current_input_line())
                   : std::string("Error parsing instructions from the command line");
      else if (warning && from_file)
        text = fmt("Encountered an error when parsing\ninstructions from file \"%s\"", curproc->name);
      if (!message.empty()) text += "\n\n" + message;
      spewout();
      MsgBox_OK(nullptr, "Error", text.c_str());
      newln();
    } else {
      spewout();
    }
    clear_pending_line();
    print_double_table = 0;
  }
  if (ends_resampling) silent = 0;
  if (menuing) menuing = 2;
  inpurge();
  on_abandon.run();
  errtrap();
}

void inpurge() {
  if (errgoto_level >= 0 && errgoto_level <= curlevel()) {
    errgoto_level = -1;
    pending_goto = 1;
  }
  while (curlevel() > 0) closeproc();
  if (iamslave && parallel_hooks.task_input_to_return()) return;
  InputLevel* base = procnest[0];
  base->buf[0] = '\0';
  base->resume = base->buf;
  getnext = base->buf;
  macro_hooks.set_getnext(getnext);
}

namespace {

// 1 while the reset after an error runs.
int resetting_after_error = 0;

// What an error may have left half-way, reset by the core and by each folder.
// An error raised by the reset itself (memory refused while a half-read data
// set is released) unwinds only the folder's share that raised it: the
// others still run, and the reset is not started again from inside itself,
// which would recurse without end.
void reset_after_error() {
  if (resetting_after_error) return;
  const Keep<int> busy(resetting_after_error, 1);
  allow_window_in_the_back();
  reset_autorun_typed_menu();
  ignore_eof_msg = reading_nexus_file = reopen_ok = reading_literal_file = 0;
  disallowing = 0;
  fbuf_flush();
  if (admit_inner_typos) admit_inner_typos = 1;
  on_error_reset.run_each();
  silent &= static_cast<unsigned char>(~2u);
}

}  // namespace

void HookList::run_each() const {
  for (Fn fn : fns_) {
    try {
      fn();
    } catch (const XolError&) {
    }
  }
}

void reset_interpreter() {
  inpurge();
  on_abandon.run();
  reset_after_error();
  // The echo an error turned on lasts until its command is over; an error
  // raised outside a command has none to end it.
  if (myecho == 3) myecho = 0;
}

void errtrap() {
  ++errors_caught;
  caught_an_error = 1;
  reset_after_error();
  if (inbground) {
    if (!parallel_hooks.rewinding()) {
      spewem("... SOME ERROR OCCURED, QUITTING...");
      parallel_hooks.error_in_background();
      if (!iamslave) {
        finish_kept_files();
        std::fflush(nullptr);
        std::exit(255);
      }
    }
  }
  if (!trap_depth) {
    spewem("No jump buffer");
    finish_kept_files();
    std::fflush(nullptr);
    std::exit(255);
  }
  throw XolError{};
}

void warnem_pieces(const std::vector<std::string>& pieces) {
  if (!warning) {
    Keep<unsigned char> not_on_screen(silent, silent | 2);
    spewout();
    spewem("WARNING:");
    for (const std::string& piece : pieces) tospew(piece);
    spewout();
    newln();
    return;
  }
  // A macro's own progress display is off while the question is asked; it
  // comes back when the user goes on, and stays off when the warning ends
  // the command.
  const int user_progress = doing_user_progress;
  doing_user_progress = 0;
  erdil_forgood();
  noisy();
  std::string text;
  for (const std::string& piece : pieces) text += piece + " ";
  text += "\n\nContinue?";
  const int yes = GTK_Message_Box("WARNING", text.c_str(), 10);
  gtkLoopPending();
  if (yes) {
    doing_user_progress = user_progress;
    return;
  }
  erdil_forgood();
  if (menuing) menuing = 2;
  ignore_quotes = 0;
  linsdone = 0;
  inpurge();
  on_abandon.run();
  errtrap();
}

void library_error(const char* what) {
  try {
    errmsg("Internal error:", what);
  } catch (const XolError&) {
  }
}

int allocation_failure_unwound() {
  // The memory the failed command held is back by now; the error goes
  // through the frame that caught the failure.
  try {
    ramerr();
  } catch (const XolError&) {
  }
  return 0;
}

void error_without_unwinding(const std::string& message) {
  ++errors_caught;
  caught_an_error = 1;
  Keep<unsigned char> loud(silent, 0), shown(tmpsilent, 0);
  noisy();
  spewout();
  myp_text(message);
}

void ask(const char* text) {
  cmdprompt = text;
  cmdprompt += ">";
}

void errarg(int c) { errmsg("Wrong argument for", current_command, ":", charvert(c)); }

int notreeerror() {
  const int trees = tree_hooks.in_memory();
  if (!trees) errmsg("Tree(s) are required");
  return trees;
}

void nodaterror(const char* what) {
  if (!data_hooks.loaded()) errmsg("Must read data before", what);
}

void numtreeerror(int n) {
  const int trees = tree_hooks.in_memory();
  if (n < 0 || n >= trees) errmsg("No tree number", n, "- only", trees, "trees in mem");
}

int fullerr() {
  const int limit = tree_hooks.limit();
  if (tree_hooks.in_memory() >= limit) errmsg("Tree buffer is full");
  return limit;
}

void slow_warn() { warnem("A slow algorithm will be used (no memory for faster one)"); }
