// Catches what the output layer writes to the log file while a piece of a
// test runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/core.h"
#include "tests/support/test_files.h"

// Everything written to the log while body runs; body must not throw.
template <class F>
std::string printed_to_log(F&& body) {
  const std::unique_ptr<FILE, int (*)(FILE*)> log(std::tmpfile(), std::fclose);
  {
    Keep<FILE*> to_log(logfile, log.get());
    body();
    fbuf_flush();
  }
  return stream_text(log.get());
}

// What body printed to the log; body must end in an error.
template <class F>
std::string error_printed(F&& body) {
  return printed_to_log([&] { EXPECT_THROW(body(), XolError); });
}

// The first line of text, trailing blanks cut.
inline std::string first_line(std::string text) {
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
