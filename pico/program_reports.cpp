// Script functions that report: xollog runs command text with the log sent
// to a stream of the script, progress draws (or redraws, or removes) the
// program's progress report with a script's own message.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/core.h"
#include "pico/pico.h"
#include "pico/program_library.h"

namespace {

// While xollog's commands run: the program's own log stream, and the copy
// of the script's stream that stands in for it. The script's stream itself
// is never handed to the commands, so that a command that closes the log
// cannot close a stream the script still holds.
FILE* log_bounce = nullptr;
FILE* log_copy = nullptr;
std::string log_bounce_name;  // the name of the program's log file meanwhile

}  // namespace

void end_log_bounce() {
  if (!log_bounce) return;
  if (logfile == log_copy) {
    fbuf_flush();
    std::fclose(log_copy);
  } else {
    // The commands closed the copy or put another log in its place: whatever
    // log they left is closed, and the program's own comes back all the same.
    close_logfile();
  }
  // A new log opened meanwhile ends the program's own log file for good.
  if (log_stream_open(log_bounce)) restore_logfile(log_bounce, log_bounce_name);
  log_bounce = nullptr;
  log_copy = nullptr;
}

namespace pico {

Value XoLLogFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::string text = library_format(pc, p, a, 1) + ";";
  pico_parse_state = &p;
  std::FILE* stream = script_stream(p, addr_arg(p, a[0]));
  if (log_bounce) library_fail(p, "Cannot run xollog within xollog");
  std::fflush(stream);
  const int fd = dup(fileno(stream));
  FILE* copy = fd < 0 ? nullptr : fdopen(fd, "a");
  if (!copy) {
    if (fd >= 0) close(fd);
    library_fail(p, "Cannot write the log into that stream");
  }
  fbuf_flush();
  log_copy = copy;
  log_bounce_name = logfilename;
  log_bounce = swap_logfile(copy);
  // The kept log stream comes back however the commands end.
  struct Restore {
    ~Restore() { end_log_bounce(); }
  } restore;
  fake_cmd_loop_for_pico(text.c_str(), &p);
  fbuf_flush();
  return int_value(pc, 1);
}

Value MyProgressFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int done = num_arg(p, a[0]), to_do = num_arg(p, a[1]);
  const bool message = a.size() > 2 && addr_arg(p, a[2]) != 0;
  std::string text;
  if (message) {
    text = library_format(pc, p, a, 2);
    // The message ends at the first ";" (which would end the command) and fits the program's text.
    text = text.substr(0, std::min(text.find(';'), size_t{9999}));
  }
  pico_parse_state = &p;
  const Keep<unsigned char> quiet = keep_silent(silent);
  const Keep<char> reports = keep_report_status(0);
  if (!macro_hooks.on()) macro_hooks.turn_on();
  std::snprintf(cmdname, CMDNAME_SIZE, "%s", current_command);
  std::string input;
  if (done < 0)
    input = "=;";
  else if (message)
    input = fmt(" %i %i %s; ", done, to_do, text.c_str());
  else
    input = "/;";
  // An error while the message is drawn ends the script through the error
  // recovery, which reads (and clears) this mark.
  doing_pico_progress = message && done >= 0;
  tmp_input(input.c_str(), &p);
  macro_hooks.progress();
  closetmpproc();
  doing_pico_progress = 0;
  return void_value(pc);
}

}  // namespace pico
