// An interpreter test with a PVM daemon of its own (see pvm_daemon.h): the
// daemon starts before each test and is halted after it, the test process
// leaving the virtual machine first. Where PVM cannot run here the test is
// skipped; a fixture that derives from this one returns from its own SetUp
// when IsSkipped().
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "parallel/pvm_link.h"
#include "tests/support/pvm_daemon.h"
#include "tests/support/test_session.h"

class PvmTest : public InterpreterTest {
 protected:
  std::unique_ptr<PvmDaemon> daemon;

  void SetUp() override {
    InterpreterTest::SetUp();
    daemon = std::make_unique<PvmDaemon>();
    if (!daemon->started()) GTEST_SKIP() << "PVM cannot start here: " << daemon->why();
  }
  void TearDown() override {
    if (daemon && daemon->started()) pvmlink::exit();
    daemon.reset();
    InterpreterTest::TearDown();
  }
};
