// The file chooser: names made ready for commands (blanks as "^", the
// extension given unless the name has one), hostile names refused, the chooser run as a user runs it,
// names that read back through the interpreter's file-name reader, and the
// about box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/dialogs.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/support/test_session.h"
#include "tests/support/test_window.h"

namespace fs = std::filesystem;
using dialog_test::later;
using dialog_test::shown_chooser;

namespace {

// ---------------------------------------------------------------------------
// Names made ready for commands
// ---------------------------------------------------------------------------

struct Ready {
  const char* chosen;
  const char* extension;
  const char* want;  // null: refused
};

// A null want marks a name that must be refused. In the table, the extension "tre" has ";", "&",
// "*" and "|" turned into "-", while with an empty extension ";" is refused and with a null one
// "&" stays as it is.
class ReadyNames : public ::testing::TestWithParam<Ready> {};

// On success the name is rewritten in place. On refusal it must still equal the chosen text and
// bad must hold what was objected to, so a caller can name the culprit in its message.
TEST_P(ReadyNames, AsTheCommandGetsThem) {
  const Ready r = GetParam();
  std::string name = r.chosen, bad;
  const bool ok = file_name_for_command(name, r.extension, &bad);
  if (r.want) {
    EXPECT_TRUE(ok) << r.chosen << " refused for " << bad;
    EXPECT_EQ(name, r.want);
  } else {
    EXPECT_FALSE(ok) << r.chosen << " taken as " << name;
    EXPECT_EQ(name, r.chosen);  // left as it was
    EXPECT_FALSE(bad.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadyNames,
    ::testing::Values(Ready{"/d/my  trees", "tre", "/d/my^^trees.tre"}, Ready{"/d/x.tre", "tre", "/d/x.tre"},
                      Ready{"/d/a&b*c|d;e", "tre", "/d/a-b-c-d-e.tre"}, Ready{"/d/a;b.tre", "tre", "/d/a-b.tre"},
                      // An extension of the user's own stays; a dot in a folder or at
                      // the start of a name begins none.
                      Ready{"/d/run.log", "out", "/d/run.log"}, Ready{"/d/v1.0/file", "tre", "/d/v1.0/file.tre"},
                      Ready{"/d/trees.", "tre", "/d/trees.tre"}, Ready{"/d/.hidden", "tre", "/d/.hidden.tre"},
                      Ready{"/d/long name", "", "/d/long^name"}, Ready{"/d/a&b (1)[x]", nullptr, "/d/a&b^(1)[x]"},
                      Ready{"/d/Ma\xc3\xb1"
                            "ana @home",
                            "",
                            "/d/Ma\xc3\xb1"
                            "ana^@home"},
                      // What the reader would not give back as it is, or what would
                      // change the command.
                      Ready{"/d/a;b", "", nullptr}, Ready{"/d/a,b", "", nullptr}, Ready{"/d/it's", "", nullptr},
                      Ready{"/d/say \"hi\"", "tre", nullptr}, Ready{"/d/$HOME", "", nullptr},
                      Ready{"/d/100%", "", nullptr}, Ready{"/d/#1", "", nullptr}, Ready{"/d/a^b", "", nullptr},
                      Ready{"/d/tab\there", "", nullptr}, Ready{"/d/new\nline", "tre", nullptr},
                      Ready{"/d/x@@y", "", nullptr}, Ready{"/d/it's.tre", "tre", nullptr}));

// The chosen name has 305 characters, beyond a 255-character limit or a 256-byte buffer, and the
// result has 309. A cut anywhere would lose the "^y.tre" at the end. The null last argument shows
// that a caller need not ask for the refused character.
TEST(ReadyNames, LongNamesAreHeldWhole) {
  const std::string chosen = "/d/" + std::string(300, 'x') + " y";
  std::string name = chosen;
  ASSERT_TRUE(file_name_for_command(name, "tre", nullptr));
  EXPECT_EQ(name, "/d/" + std::string(300, 'x') + "^y.tre");
}

TEST(MultipleNames, AtMost128AndNoneRefused) {
  RecordingWindow window;
  window.install();
  std::vector<std::string> names;
  // The names run from "/d/file 0" to "/d/file 127", so the list is exactly full and its last
  // entry, with its blank made a caret, is "/d/file^127".
  for (int i = 0; i < MAX_MULTIFILES; ++i) names.push_back("/d/file " + std::to_string(i));
  ASSERT_TRUE(collect_multifiles(names));
  EXPECT_EQ(filecount, MAX_MULTIFILES);
  EXPECT_EQ(multifiles.back(), "/d/file^127");
  // The 129th name makes the whole list refused, not just the extra one, and the 128 names
  // collected by the call before are dropped too.
  names.push_back("/d/one more");
  EXPECT_FALSE(collect_multifiles(names));
  EXPECT_EQ(filecount, 0);
  EXPECT_TRUE(multifiles.empty());
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0], "File open: Can't open more than\n128 files together!");
  // One bad name is enough to refuse the list: the good name ahead of it is not kept, and the
  // message quotes the character at fault.
  EXPECT_FALSE(collect_multifiles({"/d/good", "/d/bad;name"}));
  EXPECT_EQ(filecount, 0);
  ASSERT_EQ(window.boxes.size(), 2u);
  EXPECT_NE(window.boxes[1].find("\";\""), std::string::npos) << window.boxes[1];
}

// ---------------------------------------------------------------------------
// The chooser run as a user runs it
// ---------------------------------------------------------------------------

class Chooser : public ::testing::Test {
 protected:
  dialog_test::Watchdog watchdog;
  RecordingWindow window;
  fs::path dir;
  void SetUp() override {
    window.install();
    // Set for each test, since OverwriteQuestion changes this global and leaves it changed.
    warn_before_overwriting_files = 1;
    // mkdtemp writes the folder's real name over the X's, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/xol-chooser-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // These are EXPECTs, not ASSERTs, so that the scratch folder is still removed when one of them
    // fails.
    EXPECT_FALSE(watchdog.fired) << "the chooser was left waiting";
    EXPECT_EQ(shown_chooser(), nullptr);
    fs::remove_all(dir);
  }
  // Accepts once the chooser has the scratch folder loaded (the chooser
  // checks a name against its folder before it accepts it).
  int tries = 0;
  // Queues a check that queues itself again until the chooser reports the scratch folder. The
  // hundredth failed check falls through and accepts anyway, so a folder that never loads ends in
  // a failed expectation and not in an endless wait.
  void respond_when_ready() {
    later({[this] {
      GtkFileChooser* c = shown_chooser();
      ASSERT_NE(c, nullptr);
      // The caller owns this string, so it is compared first and then freed; it may be null, which
      // counts as not there yet, and g_free takes null.
      char* folder = gtk_file_chooser_get_current_folder(c);
      const bool there = folder && dir == folder;
      g_free(folder);
      if (!there && ++tries < 100) {
        respond_when_ready();
        return;
      }
      gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
    }});
  }
  // Saves under a typed name in the scratch folder.
  const char* save_as(const char* mode, const std::string& typed, const char* ext) {
    // The count starts over for each save, because several tests call this more than once and
    // would otherwise share one allowance of 100 checks.
    tries = 0;
    // Both steps are queued before General_Open_File is called, because that call comes back only
    // when the chooser has been answered. Folder and name are set first, and the accepting step
    // follows.
    later({[this, typed] {
      GtkFileChooser* c = shown_chooser();
      ASSERT_NE(c, nullptr);
      gtk_file_chooser_set_current_folder(c, dir.c_str());
      gtk_file_chooser_set_current_name(c, typed.c_str());
    }});
    respond_when_ready();
    return General_Open_File(nullptr, mode, ext, "Save");
  }
};

TEST_F(Chooser, SavedNameComesBackReadyForTheCommand) {
  // Each blank gets its own caret, so the two blanks become "^^" and the reader can tell this name
  // from one with a single blank.
  const char* got = save_as("w", "my  trees", "tre");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got), dir.string() + "/my^^trees.tre");
  EXPECT_EQ(fileis, got);
  EXPECT_EQ(filecount, 1);
  // The scratch folder holds no such file, so the "w?" mode has nothing to ask about and the save
  // goes straight through.
  got = save_as("w?", "a;b.tre", "tre");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got), dir.string() + "/a-b.tre");
}

TEST_F(Chooser, HostileNamesAreRefusedAndKeepTheLastName) {
  // A marker value: a refused name must neither replace nor clear the last name accepted.
  fileis = "kept";
  // The extension is empty in these calls, so the ";" of the first name is refused and not turned
  // into "-" as in the test above.
  for (const char* typed : {"x; log evil", "it's", "a,b", "$x"}) {
    EXPECT_EQ(save_as("w", typed, ""), nullptr) << typed;
    EXPECT_EQ(fileis, "kept");
  }
  ASSERT_EQ(window.boxes.size(), 4u);
  // rfind with position 0 looks only at the start of the text, so this is a test for a prefix.
  EXPECT_EQ(window.boxes[0].rfind("File Opening: The name of the file\n", 0), 0u) << window.boxes[0];
  EXPECT_NE(window.boxes[0].find("holds the character \";\""), std::string::npos) << window.boxes[0];
}

TEST_F(Chooser, CancelReturnsNoneAndKeepsTheNames) {
  fileis = "kept";
  // The answer is queued before the call, which would otherwise wait for one until the watchdog
  // fires.
  later({[] { gtk_dialog_response(GTK_DIALOG(shown_chooser()), GTK_RESPONSE_CANCEL); }});
  EXPECT_EQ(General_Open_File(nullptr, "", "tre", "Open"), nullptr);
  EXPECT_EQ(fileis, "kept");
}

// Nothing is queued to answer a chooser here, so one that opened by mistake would be left waiting
// and show up through the watchdog. The modes are a "?" without its "w", and an "m" joined to "w"
// or "?".
TEST_F(Chooser, InvalidModesAreRefusedWithoutAChooser) {
  for (const char* mode : {"?", "mw", "m?"}) {
    window.boxes.clear();
    EXPECT_EQ(General_Open_File(nullptr, mode, "", "Open"), nullptr) << mode;
    ASSERT_EQ(window.boxes.size(), 1u) << mode;
    EXPECT_EQ(window.boxes[0],
              "File Opening: \n-------------------------\nINVALID SELECTION FOR OPENING FILE:\nthis way of choosing "
              "files is not offered; no file was chosen\n-------------------------\n");
    EXPECT_EQ(filecount, 0);
  }
}

// The overwrite question only for "w?" and only while the setting asks for it.
TEST_F(Chooser, OverwriteQuestion) {
  struct Case {
    const char* mode;
    int warn;
    bool asks;
  } cases[] = {{"w?", 1, true}, {"w?", 0, false}, {"w", 1, false}};
  for (const Case& c : cases) {
    warn_before_overwriting_files = c.warn;
    // Starts as the opposite of the wanted answer, so the case fails if the queued step never runs
    // and never reads the chooser's setting.
    bool asks = !c.asks;
    later({[&asks] {
      asks = gtk_file_chooser_get_do_overwrite_confirmation(shown_chooser());
      gtk_dialog_response(GTK_DIALOG(shown_chooser()), GTK_RESPONSE_CANCEL);
    }});
    General_Open_File(nullptr, c.mode, "tre", "Save");
    EXPECT_EQ(asks, c.asks) << c.mode << " warn " << c.warn;
  }
}

TEST_F(Chooser, AboutBox) {
  std::string name;
  later({[&name] {
    // The list belongs to the caller but the windows in it do not, so only the list itself is
    // freed below.
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (GTK_IS_ABOUT_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
        name = gtk_about_dialog_get_program_name(GTK_ABOUT_DIALOG(l->data));
        gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_DELETE_EVENT);
      }
    g_list_free(all);
  }});
  help_about_activate(nullptr, nullptr, nullptr);
  EXPECT_EQ(name, "XOL 1.6");
  EXPECT_EQ(dialog_test::shown_dialogs(), 0);
}

// ---------------------------------------------------------------------------
// A name made ready reads back through the interpreter as the file chosen
// ---------------------------------------------------------------------------

class ReadBack : public QuietInterpreterTest {};

// Goes the whole way round: a chosen name is made ready, put into a command, read by the
// interpreter, and the file is then looked for on the disk under the name expected.
TEST_F(ReadBack, TheCommandOpensTheFileChosen) {
  char tmpl[] = "/tmp/xol-readback-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  for (const char* base : {"my log", "a&b (1)", "two  blanks", "x*y|z"}) {
    std::string name = (dir / base).string();
    ASSERT_TRUE(file_name_for_command(name, "log", nullptr)) << base;
    run("log " + name + "; log /;");
    // Only the replaced characters differ from the chosen name. The carets must come back as
    // blanks, so "two  blanks" travels as "two^^blanks.log" and has to appear as "two
    // blanks.log".
    std::string expected_name = base;
    for (char& c : expected_name)
      if (c == '&' || c == '*' || c == '|') c = '-';
    EXPECT_TRUE(fs::exists(dir / (expected_name + ".log"))) << base;
  }
  // Nothing else was written.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
  fs::remove_all(dir);
}

}  // namespace
