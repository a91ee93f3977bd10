// Landmark configurations and landmarks named in commands: by number, by a
// prefix of the name or by a part of it (":"), with the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "landmarks/landmarks.h"
#include "tests/support/test_input.h"
#include "tests/support/test_session.h"

namespace {

// Configuration 0 (Skull) has two landmarks and configuration 1 (Wing_outline) three, so the same
// number can be valid in one and refused in the other.
class LandmarkNames : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    const std::string path = ::testing::TempDir() + "landmark_names_" + std::to_string(getpid()) + ".xol";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before proc reads it.
    std::ofstream(path)
        << "xread\n3 4\n&[landmark 2D]\n"
           "A 0,0 1,1 | 0,0 1,0 2,0\nB 0,1 1,2 | 0,1 1,1 2,1\nC 1,0 2,1 | 0,2 1,2 2,2\nD 1,1 2,2 | 0,3 1,3 "
           "2,3\n&[num]\nA 0\nB 1\nC 0\nD 1\n;\n"
           "cnames\n{0 Skull nasion bregma ;\n{1 Wing_outline tip root middle ;\n;\nproc/;\n";
    run("proc " + path + ";");
    // The discrete character comes third, as number 2, and is not counted here.
    ASSERT_EQ(landnc, 2);
  }
  // The answer of a reader on the text, or the error it printed.
  template <class F>
  std::string answer(const std::string& text, F&& reader) {
    // The reader is passed no text: it reads from this object, which must stay in scope during the
    // call.
    StringInput in(text);
    int got = -1;
    const std::string error = error_of([&] { got = reader(); });
    // Only the error's first line is kept, trailing space included; without a line break, find
    // gives npos and substr keeps everything.
    return error.empty() ? std::to_string(got) : error.substr(0, error.find('\n'));
  }
};

// Case is ignored: "wing" begins Wing_outline, and ":ULL" lies inside Skull.
TEST_F(LandmarkNames, Configurations) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"1;", "1"},
      {"wing;", "1"},
      {":ULL;", "0"},
      {"2;", "Char. 2 is not a landmark configuration! "},
      {"Nope;", "No landmark configuration called Nope "},
      {";", "Give a landmark configuration "},
  };
  for (const auto& k : cases) EXPECT_EQ(answer(k.text, get_a_config), k.want) << k.text;
}

// Landmarks count from 0 within their configuration, so "mid" gives 2 after tip and root.
TEST_F(LandmarkNames, Landmarks) {
  const struct {
    int config;
    const char* text;
    const char* want;
  } cases[] = {
      {0, "1;", "1"},
      {0, "bre;", "1"},
      {0, ":ASI;", "0"},
      {1, "mid;", "2"},
      {0, "5;", "Character 0 has only 2 points "},
      {0, "xyz;", "No landmark called xyz in config. 0 (Skull) "},
      {1, ";", "Specify a landmark (0-2) for config. 1 (Wing_outline) "},
  };
  for (const auto& k : cases) EXPECT_EQ(answer(k.text, [&] { return get_a_land(k.config); }), k.want) << k.text;
}

}  // namespace
