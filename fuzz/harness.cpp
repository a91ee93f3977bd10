#include "fuzz/harness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/core.h"
#include "core/core_private.h"  // the sleep of pause, made instant
#include "program/program.h"

// Allocations the arena asks for beyond what the machine has fail as they
// would for a user (the arena then halves its request), instead of ending the
// fuzzer.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:detect_leaks=0"; }

namespace {

// The window of a fuzz run: nothing is shown, questions are answered no.
class SilentWindow : public XolAppWindowClass {
 public:
  int getKeyPressed() override { return 0; }
  void refresh() override {}
  void dialog(const char*, const char*, int, int) override {}
  void updateBufferSearches(int, const char*) override {}
  void updateBuffer(const char*) override {}
  void clearBuffer() override {}
  int isEmptyBuffer() override { return 1; }
  int countBufferLines() override { return 0; }
  void msgBoxOK(const char*, const char*) override {}
  int messageBox(const char*, const char*, int) override { return 0; }
  void loopPending() override {}
  void grayMenus() override {}
  void enableTools(int) override {}
  void allowWindowInTheBack() override {}
  void resetAutorunTypedMenu() override {}
  void destroy() override {}
  void bigIcon(int) override {}
  void backFromTreeViewing() override {}
};

void nothing() {}

// Commands that would run a shell, change folder, or end the process do
// nothing in a fuzz run; nor does txtsize, whose text buffer of up to 2 GB
// (what a user may ask for) takes longer to clear under AddressSanitizer than
// an input may run.
void disarm_commands() {
  static const char* const disarmed[] = {"system", "cdir", "quit", "exit", "zzz", "rdir", "bground", "txtsize"};
  for (int i = 0; comtable[i].name; ++i)
    for (const char* word : disarmed)
      if (!std::strcmp(comtable[i].name, word)) comtable[i].handler = nothing;
}

// An input that runs long (an endless loop of a macro or a C script, a
// search that would take hours) is interrupted as a user would with Ctrl+C:
// after three seconds, so that a seed that loops does not use up the few
// seconds a target has in the test command's fuzz runs, and again every
// three seconds while it still runs (far enough apart that the program does
// not take them for the double signal that ends it). A search stops at its
// next checkpoint, anything else is interrupted; an input that runs on past
// the fuzzer's own time-out does not look for interrupts, which is a fault
// the fuzzer then reports. The signal is a real-time one that the fuzzer
// leaves alone: its SIGINT ends the run.
const int fuzz_interrupt = SIGRTMIN + 1;
std::atomic<long long> input_started_ms{-1};  // when the running input began (-1: none runs)

long long monotonic_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void start_interrupting_long_inputs() {
  // The program's handler of SIGINT is moved to the signal of the
  // interrupts, and the fuzzer's own put back.
  struct sigaction fuzzer_own = {};
  struct sigaction program_own = {};
  ::sigaction(SIGINT, nullptr, &fuzzer_own);
  catch_interrupt_signals();
  ::sigaction(SIGINT, &fuzzer_own, &program_own);
  ::sigaction(fuzz_interrupt, &program_own, nullptr);
  std::thread([] {
    constexpr long long first_ms = 3000, again_ms = 3000;
    long long sent_ms = -1;
    while (true) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const long long started = input_started_ms.load(), now = monotonic_ms();
      if (started < 0 || now - started < first_ms || (sent_ms >= started && now - sent_ms < again_ms)) continue;
      sent_ms = now;
      ::kill(::getpid(), fuzz_interrupt);
    }
  }).detach();
}

void start_once() {
  static bool started = false;
  if (started) return;
  started = true;
  start_interrupting_long_inputs();
  // Each fuzzer works in a scratch folder of its own: files that inputs write
  // land there.
  char dir[] = "/tmp/xol-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir)) std::abort();
  static const std::string scratch = dir;
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(scratch, error);
  });
  // The arena may grow to 64 MB at the most: a larger request (mxram 3000, a
  // matrix declared with tens of thousands of taxa or characters) is refused
  // as one beyond the machine's memory would be. Zeroing hundreds of
  // megabytes of cost tables or clade sets under AddressSanitizer takes
  // longer than an input may run; a refusal costs nothing, and the readers
  // take the same paths.
  ram_ceiling = 64000000;
  static SilentWindow window;
  gtkAppWindowGlobal = &window;
  progress_sleep = [](unsigned) {};
  initialize_winbufsiz(250);
  clear_text_buffer();
  start_program();
  disarm_commands();
  gtkXol(";");
  warning = 0;
  report_status = 0;
  mybeep = 0;
}

// Files an input wrote are removed before the next input runs: a long run
// would otherwise fill the disk with logs and tree files.
void empty_scratch_folder() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error))
    std::filesystem::remove_all(entry.path(), error);
}

void write_file(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace

void fuzz_one(const FuzzPlan& plan, const uint8_t* data, size_t size) {
  start_once();
  input_started_ms = monotonic_ms();
  if (plan.file) write_file(plan.file, data, size);
  if (plan.setup) gtkXol(plan.setup);
  if (plan.commands) {
    gtkXol(plan.commands);
  } else {
    // Command text longer than a window action is read as a file.
    write_file("commands.run", data, size);
    gtkXol("procedure commands.run;");
  }
  // An interrupt sent as the input ended is taken by an empty command, not
  // by the wiping below.
  input_started_ms = -1;
  gtkXol(";");
  // The next input starts from no data and no trees, with the switches the
  // run began with.
  // The switches go first: with warnings on, xwipe would ask whether to
  // discard the data, the silent window would answer no, and data and trees
  // would pass to the next input.
  reset_interpreter();
  warning = 0;
  report_status = 0;
  mybeep = 0;
  gtkXol("xwipe;");
  empty_scratch_folder();
}

// Files may be opened only in the scratch folder: an input that names
// another path (a device that never ends, a file of the machine) gets "no
// such file", as a missing file would. The fuzzer's own files (its corpus and
// the findings it writes) lie under the folders named in XOL_FUZZ_ALLOW
// (separated by ":").
namespace {
bool allowed_path(const char* path) {
  if (!path || !path[0]) return false;
  if (!std::strchr(path, '/')) return path[0] != '.';
  const char* allow = std::getenv("XOL_FUZZ_ALLOW");
  if (!allow || std::strstr(path, "/../")) return false;
  std::string list = allow;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(':', start), list.size());
    const std::string prefix = list.substr(start, end - start);
    if (!prefix.empty() && !std::strncmp(path, prefix.c_str(), prefix.size()) && path[prefix.size()] == '/')
      return true;
    start = end + 1;
  }
  return false;
}
}  // namespace

extern "C" {
FILE* __real_fopen(const char* path, const char* mode);
FILE* __wrap_fopen(const char* path, const char* mode) {
  if (!allowed_path(path)) {
    errno = ENOENT;
    return nullptr;
  }
  return __real_fopen(path, mode);
}
FILE* __real_fopen64(const char* path, const char* mode);
FILE* __wrap_fopen64(const char* path, const char* mode) { return __wrap_fopen(path, mode); }
}
