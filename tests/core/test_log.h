// Catches what the output layer writes to the log file while a piece of a
// test runs.
#pragma once

#include <cstdio>
#include <string>

#include "core/core.h"

// Everything written to the log while body runs; body must not throw.
template <class F>
std::string printed_to_log(F&& body) {
  FILE* const saved = logfile;
  FILE* log = std::tmpfile();
  logfile = log;
  body();
  fbuf_flush();
  logfile = saved;
  std::rewind(log);
  std::string text;
  for (int c; (c = std::fgetc(log)) != EOF;) text += static_cast<char>(c);
  std::fclose(log);
  return text;
}
