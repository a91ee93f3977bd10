// Benchmark of the macro reader: writes a command file of about 10 MB
// (commands, tree text and numbers, none of them macro text), then reads it
// whole, character by character through gtch, as an input level of the
// program, with the macro language off (the plain reader) and on (the macro
// reader), in interleaved rounds. Prints the best rate of each in MB per
// second, side by side, and how many times slower the macro reader is.
//
//   bench_macro_reader [-mb megabytes] [-rounds n] [file]
//
// The file is written to /tmp unless one is named (and then kept).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "macro/macro.h"
#include "program/program.h"

namespace {

std::string make_file(const std::string& name, long bytes) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) {
    std::perror(name.c_str());
    std::exit(1);
  }
  long written = 0;
  for (long i = 0; written < bytes; ++i) {
    char line[256];
    const int n = std::snprintf(line, sizeof line,
                                "tread (0 (1 (2 3)) ((4 5) (6 (7 8))));  ccode +%ld.%ld; hold %ld;\n"
                                "quote step %ld of the analysis, weights set to %ld;\n",
                                i % 97, i % 13, i % 1000, i, i % 7);
    std::fwrite(line, 1, static_cast<size_t>(n), f);
    written += n;
  }
  std::fclose(f);
  return name;
}

// Reads the file through the reader in force; the seconds it took.
double read_once(const std::string& name, long* chars) {
  std::snprintf(cmdname, CMDNAME_SIZE, "%s", name.c_str());
  const auto start = std::chrono::steady_clock::now();
  long n = 0;
  with_trap_frame([&] {
    newproc();
    while (curlevel() > 0) {
      gtch();
      ++n;
    }
  });
  const auto stop = std::chrono::steady_clock::now();
  *chars = n;
  return std::chrono::duration<double>(stop - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  long megabytes = 10;
  int rounds = 5;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-mb") && i + 1 < argc)
      megabytes = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "-rounds") && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
    else
      file = argv[i];
  }
  const bool keep = !file.empty();
  if (!keep) file = "/tmp/bench_macro_reader_" + std::to_string(getpid()) + ".txt";
  make_file(file, megabytes * 1000000);
  start_program();
  xolpivot(";\n");
  silent = 7;
  double best_off = 1e30, best_on = 1e30;
  long chars_off = 0, chars_on = 0;
  for (int r = 0; r < rounds; ++r) {
    best_off = std::min(best_off, read_once(file, &chars_off));
    macroonoff(1);
    best_on = std::min(best_on, read_once(file, &chars_on));
    macroonoff(0);
  }
  silent = 0;
  if (!keep) std::remove(file.c_str());
  const double mb = static_cast<double>(chars_off) / 1e6;
  std::printf("reading %.1f MB of commands (best of %d rounds)\n", mb, rounds);
  std::printf("  macros off: %8.1f MB/s\n", mb / best_off);
  std::printf("  macros on:  %8.1f MB/s   (%.2f times the time with macros off)\n", mb / best_on, best_on / best_off);
  if (chars_on != chars_off) std::printf("  characters differ: %ld off, %ld on\n", chars_off, chars_on);
  return 0;
}
