// C scripts that exhaust the program's own stack end with an error, and the
// interpreter goes on: the next script runs and no script counts as running.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "pico/pico.h"
#include "tests/support/test_session.h"

namespace {

class ScriptRuns : public InterpreterTest {
 protected:
  // The temporary stream closes at the end of its statement, so the text is written out before
  // runc opens the path. A name used again overwrites the earlier file.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(ScriptRuns, DeepNestingEndsTheScriptAndTheNextOneRuns) {
  // The first script recurses with no base case, the second nests 20000 blocks, and the third uses
  // a macro that contains its own name, which ends in a different message.
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"runaway.c", "int down(int n) { return down(n + 1) + 1; }\nint main() { return down(0); }\n",
       "nested too deeply for the program's stack (functions, blocks or expressions inside one another)"},
      {"blocks.c", "int main() " + std::string(20000, '{') + std::string(20000, '}') + "\n",
       "nested too deeply for the program's stack (functions, blocks or expressions inside one another)"},
      {"macro.c", "#define A (A + 1)\nint main() { return A; }\n", "expression nested too deeply"},
  };
  const std::string fine = write("fine.c", "int main() { int x = 2; return x * 3; }\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = run("runc " + write(c.name, c.text) + ";");
    EXPECT_TRUE(mentions(lines, c.message));
    EXPECT_TRUE(mentions(lines, std::string("C-script '") + ::testing::TempDir() + c.name));
    EXPECT_EQ(running_pico, 0);
    // An error prints a line with the word C-script, so its absence is the sign that this run
    // succeeded.
    EXPECT_FALSE(mentions(run("runc " + fine + ";"), "C-script"));
  }
}

TEST_F(ScriptRuns, AnEndlessLoopStopsAtAUserInterrupt) {
  const std::string forever = write("forever.c", "int main() { int n = 0; for (;;) n++; return n; }\n");
  catch_interrupt_signals();
  // The handler must be installed first, since an uncaught SIGINT would end the test process.
  // Raised before the run, the interrupt is already pending when the loop starts.
  std::raise(SIGINT);
  EXPECT_TRUE(mentions(run("runc " + forever + ";"), "User interrupt"));
  EXPECT_EQ(running_pico, 0);
  EXPECT_FALSE(mentions(run("runc " + write("fine.c", "int main() { return 0; }\n") + ";"), "C-script"));
}

}  // namespace
