// The choice of the active blocks in the window: the data blocks start
// chosen, the box "shared taxa only " adds "&", the pseudo-block of all
// characters brings every block with it (and alone sends nothing), and an
// empty choice is refused with a message.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/parameter_dialogs.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/gui/select_test_util.h"

namespace {

std::vector<std::string> sent;
void record_window_action() {
  if (menuing == 1 && curproc == procnest[0] && getnext == procnest[0]->buf) sent.push_back(procnest[0]->buf);
}

const char* const BLOCK_DATA =
    "xread\n4 5\n&[num]\nA 00\nB 01\nC 10\nD 11\nE 11\n&[num]\nA 0\nB 1\nC 1\nD 0\nE 1\n"
    "&[num]\nA 1\nB 1\nC 0\nD 0\nE 1\n;";

class ActiveBlocks : public InterpreterTest {
 protected:
  dialog_test::Watchdog watchdog;
  void SetUp() override {
    InterpreterTest::SetUp();
    static bool hooked = false;
    if (!hooked) on_command_start.add(record_window_action);
    hooked = true;
    warning = 0;
    gtkXol(BLOCK_DATA);
    ASSERT_EQ(nblocks, 3);
    sent.clear();
    window.boxes.clear();
  }
  GtkWidget* select() { return shown_window("dialog_select"); }
  GtkWidget* the(const char* id) { return find_by_id(select(), id); }
};

TEST_F(ActiveBlocks, ChoicesGiveTheirCommands) {
  struct Case {
    const char* name;
    std::function<void()> act;  // inside the selection dialog, before OK
    std::vector<std::string> sent;
    std::vector<std::string> boxes;
  };
  auto shared = [this] { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(the("555")), TRUE); };
  auto move = [this](const char* item, const char* arrow) {
    gtk_entry_set_text(GTK_ENTRY(the("entry_name_num")), item);
    gtk_button_clicked(GTK_BUTTON(the(arrow)));
  };
  const Case cases[] = {
      {"as preset", [] {}, {"block = 1 2 3 ;;"}, {}},
      {"block 2 left out", [&] { move("2", "button_right"); }, {"block = 1 3 ;;"}, {}},
      {"shared", [&] { move("2", "button_right"), shared(); }, {"block = &1 3 ;;"}, {}},
      {"all characters, shared",
       [&] {
         move("0", "button_left");
         shared();
       },
       {"block = &1 2 3 ;;"},
       {}},
      {"all characters alone", [&] { move("0", "button_left"); }, {}, {}},
      {"none",
       [&] {
         gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(the("check_left_all")), TRUE);
         gtk_button_clicked(GTK_BUTTON(the("button_right")));
       },
       {},
       {"Error: Must have *some* block as active"}},
  };
  bool pictured = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    window.boxes.clear();
    watchdog.restart();
    UiScript script;
    script.wait("dialog_select").check([&] {
      c.act();
      if (!pictured) pictured = dialog_test::screenshot(select(), "active_blocks");
    });
    script.click("dialog_select", "button_ok");
    script.start();
    gtk_menuset_active_blocks(nullptr, nullptr);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(window.boxes, c.boxes);
    EXPECT_EQ(dlgptr, nullptr);
    EXPECT_EQ(Dialog_Now, nullptr);
  }
}

TEST_F(ActiveBlocks, CancelSendsNothing) {
  UiScript script;
  script.wait("dialog_select").respond("dialog_select", GTK_RESPONSE_CANCEL);
  script.start();
  gtk_menuset_active_blocks(nullptr, nullptr);
  EXPECT_TRUE(sent.empty());
}

}  // namespace
