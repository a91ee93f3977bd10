// The headless program: runs the files and the command string named on its
// command line through the interpreter, as the window would, and prints
// every line that reaches the display buffer on standard output as UTF-8.
// Message boxes print on standard error. A question is asked on the
// terminal when standard input is one, and read from it; with input from a
// file or a pipe it is answered no, and the answer is shown with it. The
// status line of searches is rewritten in place on standard error, and only
// when standard error is a terminal, so that what reads standard output sees
// only the output lines.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/core.h"
#include "parallel/parallel.h"
#include "program/program.h"

namespace {

class HeadlessWindow : public XolAppWindowClass {
 public:
  int getKeyPressed() override { return 0; }
  void refresh() override { flush_output(); }
  void dialog(const char* title, const char* text, int, int) override { box(title, text); }
  // A passing status line overwrites the one before it. A line that stays
  // (final, or the column header, which ends with its line end) reaches
  // standard output through the output layer as well: on a terminal that
  // shows both, the passing line is only wiped; otherwise it is written here
  // too, so that the terminal keeps it.
  void updateBufferSearches(int final, const char* text) override {
    if (!status_on_terminal) return;
    std::string body = display_utf8(text ? text : "");
    const bool ended = !body.empty() && body.back() == '\n';
    if (ended) body.pop_back();
    const bool stays = final || ended;
    flush_output();
    if (stays && output_on_terminal) {
      wipe_status();
      return;
    }
    std::string shown = "\r" + body;
    if (body.size() < status_width) shown.append(status_width - body.size(), ' ');
    if (stays) shown += '\n';
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fflush(stderr);
    status_width = stays ? 0 : body.size();
  }
  // A task of a parallel job has no screen: its lines stay in its display
  // buffer (which the master may ask for) and its log file. Its standard
  // output goes to the PVM daemon, which would write every line into its
  // own log, each with a time stamp, taking a core from the searching tasks
  // at every line.
  void updateBuffer(const char* text) override {
    if (text && *text) return;  // progress displays have no place on standard output
    if (iamslave) return;
    if (output_on_terminal) wipe_status();
    const std::string line = display_utf8(last_display_text());
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::ferror(stdout)) note_write_error();
  }
  void clearBuffer() override {}
  int isEmptyBuffer() override { return give_total_lines() == 0; }
  int countBufferLines() override { return give_total_lines(); }
  void msgBoxOK(const char* title, const char* text) override { box(title, text); }
  int messageBox(const char* title, const char* text, int flags) override {
    box(title, text);
    if (!(flags & 0x52)) return 1;  // a message, not a question
    return ask(flags);
  }
  void loopPending() override {}
  void grayMenus() override {}
  void enableTools(int) override {}
  void allowWindowInTheBack() override {}
  void resetAutorunTypedMenu() override {}
  // For a script, standard output is the result: output that could not
  // be written is reported, and the program ends with status 1.
  void destroy() override {
    set_exit_status(errors_caught ? 1 : 0);
    flush_output();
    if (std::ferror(stdout) && !write_errno) write_errno = EIO;
    if (write_errno) {
      std::fprintf(stderr, "write error: %s\n", std::strerror(write_errno));
      std::fflush(stderr);
      set_exit_status(1);
    }
  }
  void bigIcon(int) override {}
  void backFromTreeViewing() override {}
  bool answeredUnasked() override { return unasked; }

 private:
  const bool status_on_terminal = ::isatty(STDERR_FILENO) != 0;
  const bool output_on_terminal = ::isatty(STDOUT_FILENO) != 0;
  size_t status_width = 0;  // characters of the passing status line shown (0: none)
  int write_errno = 0;      // why standard output could first not be written (0: it could)
  bool unasked = false;     // the last question was answered no with no one to ask

  void note_write_error() {
    if (!write_errno) write_errno = errno ? errno : EIO;
  }

  void flush_output() {
    if (std::fflush(stdout) || std::ferror(stdout)) note_write_error();
  }

  void wipe_status() {
    if (!status_width) return;
    const std::string blank = "\r" + std::string(status_width, ' ') + "\r";
    std::fwrite(blank.data(), 1, blank.size(), stderr);
    std::fflush(stderr);
    status_width = 0;
  }

  // The answer to the question just shown: read from the terminal when
  // standard input is one (no at the end of the input), else no; a no that
  // nobody typed is noted as unasked.
  int ask(int flags) {
    unasked = true;
    if (!::isatty(STDIN_FILENO)) {
      std::fputs("(answered no: standard input is not a terminal)\n", stderr);
      std::fflush(stderr);
      return 0;
    }
    const bool six_way = flags & 0x40, with_cancel = flags & 0x10;
    const char* choices = six_way       ? "y = yes, n = no, b = both, a = accept all, r = reject all"
                          : with_cancel ? "y = yes, n = no, c = cancel"
                                        : "y = yes, n = no";
    for (;;) {
      std::fprintf(stderr, "Answer (%s): ", choices);
      std::fflush(stderr);
      std::string line;
      int c;
      while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
      if (c == EOF && line.empty()) {
        std::fputs("\n(answered no: end of input)\n", stderr);
        return 0;
      }
      const size_t at = line.find_first_not_of(" \t\r");
      const char answer = at == std::string::npos ? 0 : static_cast<char>(std::tolower(line[at]));
      int given = -1;
      if (answer == 'y') given = 1;
      if (answer == 'n') given = 0;
      if (with_cancel && answer == 'c') given = 2;
      if (six_way && (answer == 'b' || answer == 'a' || answer == 'r')) given = answer;
      if (given >= 0) {
        unasked = false;
        return given;
      }
      if (c == EOF) {
        std::fputs("\n(answered no: end of input)\n", stderr);
        return 0;
      }
      std::fputs("Please type one of the letters shown and press Enter.\n", stderr);
    }
  }

  void box(const char* title, const char* text) {
    flush_output();  // keep the box after the output that led to it
    wipe_status();
    std::fprintf(stderr, "[%s] %s\n", title ? title : "", display_utf8(text ? text : "").c_str());
  }
};

void print_usage() {
  std::fputs(
      "Usage: xol [FILE]... [,COMMANDS]\n"
      "Runs each FILE as a command file (as the command \"procedure FILE\"); an\n"
      "argument that contains a comma starts a command string made of the text\n"
      "after the comma and all later arguments. Commands end with \";\" (a comma\n"
      "also separates them there). Output goes to standard output.\n"
      "Ctrl+C stops a running search, keeping the trees it found, and the commands\n"
      "after it still run; a second Ctrl+C within two seconds ends the program.\n"
      "Examples:\n"
      "  xol data.xol\n"
      "  xol data.xol ',mult;tsave *trees.tre;save;tsave /;'\n"
      "  xol ',help;'\n",
      stdout);
}

// A standard stream that the caller closed is held by /dev/null opened for
// reading, so that no file the program opens takes its place (the log file
// would receive the output); writes to it fail, and are reported.
void hold_closed_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

// The command that runs a file named on the command line: "-" is standard
// input; a name that would read as an option of procedure is given with
// its folder; blanks in a name are written as "^".
std::string procedure_for(const char* arg) {
  if (!std::strcmp(arg, "-")) return "p /dev/stdin";
  std::string name = arg;
  if (name[0] == '-' || name[0] == '&' || name[0] == '[') name = "./" + name;
  for (char& c : name)
    if (c == ' ') c = '^';
  return "p " + name;
}

}  // namespace

int main(int argc, char** argv) {
  hold_closed_streams();
  // Output reaches a file or a pipe a line at a time, as on a terminal:
  // a reader following it sees each line when it is printed, and a killed
  // run leaves whole lines.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  if (argc < 2 || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) {
    print_usage();
    return 0;
  }
  static HeadlessWindow window;
  install_window(&window, nullptr, nullptr);
  take_actions_from_command_line();
  catch_interrupt_signals();
  set_program_name(argv[0]);
  initialize_winbufsiz(250);
  clear_text_buffer();
  start_program();
  // A task of a parallel master receives its data before the interpreter's
  // first command; a disk-data setter only writes its file.
  if (!std::strcmp(argv[1], "slaveproc")) return run_as_task();
  if (!std::strcmp(argv[1], "slavesettingdata")) set_disk_data_here();
  gtkXol(";");
  // A probe task of a parallel master: sends its processor count and ends.
  if (!std::strcmp(argv[1], "just_numprocs")) pvm_handle_totcpus();
  for (int i = 1; i < argc; ++i) {
    const char* comma = std::strchr(argv[i], ',');
    if (comma) {
      std::string text = comma + 1;
      for (int j = i + 1; j < argc; ++j) {
        text += ' ';
        text += argv[j];
      }
      gtkXol(text.c_str());
      break;
    }
    // A file named on the command line is read as "procedure FILE".
    gtkXol(procedure_for(argv[i]).c_str());
  }
  // The end of the command line ends the program as quit would.
  finish_program();
  return process_exit_status;
}
