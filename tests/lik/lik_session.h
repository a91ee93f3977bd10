// The session of the likelihood tests: many cases set the likelihood
// settings directly rather than through lset, so each case starts as a fresh
// program does, whatever the case before it left: no data set (the
// per-character dependence settings live in its memory), data read as
// standard data, and the settings
// of likelihood and of character dependences (which the complexes are made
// from) that the program starts with, with the warnings it gives once due
// again. Commands too long for a line are run from a file.
#pragma once

#include "core/core.h"
#include "lik/lik.h"
#include "links/links.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"

class LikTest : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    data_hooks.discard();
    lik_settings = LikSettings{};
    reset_prior_warnings();
    link_settings = LinkSettings{};
    // Data are read as standard data again (a case may have read DNA).
    run("nstates 16;");
  }
  // Runs commands too long for one line of input (large data sets) from a
  // file.
  std::vector<std::string> run_from_file(const std::string& commands) {
    const ScratchDir dir;
    return run("proc " + dir.write("commands.run", commands + "\nproc/;\n") + ";");
  }
};
