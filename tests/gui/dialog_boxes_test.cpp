// The message boxes and the protocol of dialog procedures, driven as a user
// drives them: buttons clicked and keys pressed while the box runs modally.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/drawing/landmark_diagrams.h"
#include "gui/gui.h"
#include "gui/viewers/tree_view.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/support/test_window.h"

using dialog_test::click;
using dialog_test::later;
using dialog_test::press;
using dialog_test::shown_dialogs;

namespace {

class DialogBoxes : public ::testing::Test {
 protected:
  dialog_test::Watchdog watchdog;
  void SetUp() override {
    react_to_keys_in_dialogs = 1;
    autorun_typed_menu = 0;
    exvalis = -1;
  }
  void TearDown() override {
    EXPECT_FALSE(watchdog.fired) << "a dialog was left waiting";
    EXPECT_EQ(dlgptr, nullptr);
    EXPECT_EQ(Dialog_Now, nullptr);
    EXPECT_EQ(shown_dialogs(), 0);
  }
};

enum Box { YesNo, YesNoCancel, Ynbar };

int ask(Box box) {
  switch (box) {
    case YesNo:
      return MsgBox_YesNo(nullptr, "Question", "Go on?");
    case YesNoCancel:
      return MsgBox_YesNoCancel(nullptr, "Question", "Go on?");
    case Ynbar:
      return MsgBox_YNBAR(nullptr, "Merge", "Take it?");
  }
  return -99;
}

// One way of answering: a button by its label, or a sequence of keys.
struct Answer {
  Box box;
  const char* button;       // null: keys
  std::vector<guint> keys;  // pressed in order
  int want;
};

class AnswerTable : public DialogBoxes, public ::testing::WithParamInterface<Answer> {};

TEST_P(AnswerTable, ClosesWithTheAnswerAndPutsBackTheDialogState) {
  const Answer a = GetParam();
  later({[a] {
    ASSERT_NE(Dialog_Now, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(Dialog_Now));
    if (a.button) {
      click(Dialog_Now, a.button);
      return;
    }
    for (guint k : a.keys) {
      if (!Dialog_Now) break;  // the box is gone: a key answered early
      press(Dialog_Now, k);
    }
  }});
  const int got = ask(a.box);
  EXPECT_EQ(got, a.want);
  EXPECT_EQ(exvalis, a.want);
}

INSTANTIATE_TEST_SUITE_P(
    ByButtonAndByKey, AnswerTable,
    ::testing::Values(Answer{YesNo, "YES", {}, 1}, Answer{YesNo, "NO", {}, 0}, Answer{YesNo, nullptr, {GDK_KEY_y}, 1},
                      Answer{YesNo, nullptr, {GDK_KEY_Y}, 1}, Answer{YesNo, nullptr, {GDK_KEY_N}, 0},
                      Answer{YesNo, nullptr, {GDK_KEY_Escape}, 0},
                      // Keys that the box does not know leave it open.
                      Answer{YesNo, nullptr, {GDK_KEY_b, GDK_KEY_q, GDK_KEY_y}, 1},
                      // Return activates the focused button: YES at first.
                      Answer{YesNo, nullptr, {GDK_KEY_Return}, 1}, Answer{YesNoCancel, "CANCEL", {}, 2},
                      Answer{YesNoCancel, nullptr, {GDK_KEY_Escape}, 2},
                      Answer{YesNoCancel, nullptr, {GDK_KEY_a, GDK_KEY_n}, 0}, Answer{Ynbar, "BOTH", {}, 'b'},
                      Answer{Ynbar, "Accept all", {}, 'a'}, Answer{Ynbar, "Reject all", {}, 'r'},
                      Answer{Ynbar, nullptr, {GDK_KEY_B}, 'b'}, Answer{Ynbar, nullptr, {GDK_KEY_a}, 'a'},
                      Answer{Ynbar, nullptr, {GDK_KEY_r}, 'r'}, Answer{Ynbar, nullptr, {GDK_KEY_Escape}, 2},
                      Answer{Ynbar, nullptr, {GDK_KEY_n}, 'n'}));

// The frame's close control ends a box with its Escape answer.
TEST_F(DialogBoxes, ClosedByTheFrameGivesTheEscapeAnswer) {
  for (Box box : {YesNo, YesNoCancel, Ynbar}) {
    later({[] { gtk_dialog_response(GTK_DIALOG(Dialog_Now), GTK_RESPONSE_DELETE_EVENT); }});
    EXPECT_EQ(ask(box), box == YesNo ? 0 : 2);
  }
}

TEST_F(DialogBoxes, TheSixWayBoxHidesCancel) {
  later({[] {
    GtkWidget* cancel = dialog_test::button(Dialog_Now, "CANCEL");
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(cancel));
    click(Dialog_Now, "YES");
  }});
  EXPECT_EQ(ask(Ynbar), 'y');
}

// Tab and Return are left to the box (focus moves, the focused button
// answers): Return on NO answers no.
TEST_F(DialogBoxes, TabAndReturnAreLeftToTheFocusedButton) {
  later({[] {
    GdkEventKey tab{};
    tab.type = GDK_KEY_PRESS;
    tab.keyval = GDK_KEY_Tab;
    EXPECT_FALSE(msgbox_key_pressed(Dialog_Now, &tab, nullptr));
    ASSERT_NE(Dialog_Now, nullptr);
    gtk_widget_grab_focus(dialog_test::button(Dialog_Now, "NO"));
    press(Dialog_Now, GDK_KEY_Return);
  }});
  EXPECT_EQ(ask(YesNoCancel), 0);
}

TEST_F(DialogBoxes, WithKeysOffLettersDoNothing) {
  react_to_keys_in_dialogs = 0;
  later({[] { press(Dialog_Now, GDK_KEY_y); },
         [] {
           ASSERT_NE(Dialog_Now, nullptr) << "a letter answered the box";
           click(Dialog_Now, "NO");
         }});
  EXPECT_EQ(ask(YesNo), 0);
}

// Two questions in a row, each answered by "y", are both shown.
TEST_F(DialogBoxes, EachCallAsksAgain) {
  int shown = 0;
  for (int round = 0; round < 2; ++round) {
    later({[&shown] {
      if (Dialog_Now && gtk_widget_get_visible(Dialog_Now)) ++shown;
      press(Dialog_Now, GDK_KEY_y);
    }});
    EXPECT_EQ(ask(Ynbar), 'y');
  }
  EXPECT_EQ(shown, 2);
}

// The one-button box: the caller's title and text, answer 1.
TEST_F(DialogBoxes, OneButtonBox) {
  std::string title, text;
  later({[&] {
    title = gtk_window_get_title(GTK_WINDOW(Dialog_Now));
    click(Dialog_Now, "Ok");
  }});
  EXPECT_EQ(msg_box_ok("Note", "Done."), 1);
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(title, "Note");
}

// GTK_Message_Box: the flags choose the title and the kind of box.
TEST_F(DialogBoxes, MessageBoxFlags) {
  struct Case {
    int flags;
    const char* title;
    const char* press;  // button pressed
    int want;
  } cases[] = {{3, "ERROR", "YES", 1},   {0, "Mine", "Ok", 1},         {4, "Mine", "Ok", 1},
               {10, "WARNING", "NO", 0}, {24, "WARNING", "CANCEL", 2}, {0x22, "Please answer...", "YES", 1},
               {9, "ERROR", "Ok", 1}};
  for (const Case& c : cases) {
    std::string title;
    later({[&] {
      title = gtk_window_get_title(GTK_WINDOW(Dialog_Now));
      click(Dialog_Now, c.press);
    }});
    EXPECT_EQ(message_box("Mine", "Text", c.flags), c.want) << "flags " << c.flags;
    EXPECT_EQ(title, c.title) << "flags " << c.flags;
  }
}

// Texts of the interpreter come in WINDOWS-1252 and are shown in UTF-8.
TEST_F(DialogBoxes, InterpreterTextIsConverted) {
  std::string shown;
  later({[&] {
    GList* kids = nullptr;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
      if (GTK_IS_LABEL(w)) kids = g_list_append(kids, w);
      if (GTK_IS_CONTAINER(w))
        gtk_container_forall(
            GTK_CONTAINER(w), [](GtkWidget* c, gpointer d) { (*static_cast<decltype(walk)*>(d))(c); }, &walk);
    };
    walk(Dialog_Now);
    for (GList* l = kids; l; l = l->next) {
      const char* t = gtk_label_get_text(GTK_LABEL(l->data));
      if (t && std::string(t).find("Mart") != std::string::npos) shown = t;
    }
    g_list_free(kids);
    click(Dialog_Now, "Ok");
  }});
  msg_box_ok("Taxon", "Mart\xednez");
  EXPECT_EQ(shown, "Mart\xc3\xadnez");
}

// Under a typed menu run with "=r" a box is not shown: it answers with what
// exvalis holds, clears the flag and leaves the dialog state as it was.
TEST_F(DialogBoxes, TypedMenuRunAnswersUnseen) {
  GtkWidget* outer = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(outer);
  const DialogFunc outer_proc = [](DialogMsg, GtkWidget*) {};
  dlgptr = outer_proc;
  Dialog_Now = outer;
  for (Box box : {YesNo, YesNoCancel, Ynbar}) {
    autorun_typed_menu = 1;
    exvalis = 'a';
    EXPECT_EQ(ask(box), 'a');
    EXPECT_EQ(autorun_typed_menu, 0);
    EXPECT_EQ(dlgptr, outer_proc);
    EXPECT_EQ(Dialog_Now, outer);
  }
  autorun_typed_menu = 1;
  EXPECT_EQ(msg_box_ok("Note", "Unseen"), 1);
  EXPECT_EQ(autorun_typed_menu, 0);
  EXPECT_EQ(shown_dialogs(), 0);
  dlgptr = nullptr;
  Dialog_Now = nullptr;
  gtk_widget_destroy(outer);
  g_object_unref(outer);
}

// A dialog procedure built with DialogState, for the nesting tests: OK reads
// its controls.
DialogState outer_state;
int outer_reads = 0;
std::vector<int> outer_messages;
void OuterFunc(DialogMsg msg, GtkWidget* parent) {
  if (msg.opening()) {
    outer_state.open("dialog_YesNo", OuterFunc, msg.title, parent);
    outer_state.connect(7, "clicked");  // no control 7: nothing connected
    outer_state.run([] { ++outer_reads; });
    return;
  }
  if (outer_state.state == 2) outer_messages.push_back(msg.number);
}

// A question box opened while a dialog is shown takes that dialog as parent;
// when it closes, dlgptr and Dialog_Now are again the dialog's.
TEST_F(DialogBoxes, NestedBoxRestoresTheDialogAround) {
  outer_reads = 0;
  GtkWidget* outer_window = nullptr;
  GtkWindow* inner_parent = nullptr;
  DialogFunc during = nullptr;
  GtkWidget* now_during = nullptr;
  int inner_answer = -1;
  later({[&] {
    outer_window = Dialog_Now;
    ASSERT_EQ(dlgptr, OuterFunc);
    later({[&] {
      inner_parent = gtk_window_get_transient_for(GTK_WINDOW(Dialog_Now));
      click(Dialog_Now, "NO");
    }});
    inner_answer = MsgBox_YesNo(nullptr, "Inner", "Sure?");
    during = dlgptr;
    now_during = Dialog_Now;
    gtk_dialog_response(GTK_DIALOG(Dialog_Now), GTK_RESPONSE_OK);
  }});
  OuterFunc(dialog_opening("Outer"), nullptr);
  EXPECT_EQ(inner_answer, 0);
  EXPECT_EQ(static_cast<void*>(inner_parent), static_cast<void*>(outer_window));
  EXPECT_EQ(during, OuterFunc);
  EXPECT_EQ(now_during, outer_window);
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(outer_reads, 1);
}

// Messages reach the procedure through the shared handlers only while it is
// shown; a typed menu run takes the OK path unseen.
TEST_F(DialogBoxes, DialogStateRunsUnseenUnderTypedMenu) {
  outer_reads = 0;
  autorun_typed_menu = 1;
  OuterFunc(dialog_opening("Outer"), nullptr);
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(outer_reads, 1);
  EXPECT_EQ(autorun_typed_menu, 0);
  // Cancelled: exvalis 0, nothing read.
  later({[] { gtk_dialog_response(GTK_DIALOG(Dialog_Now), GTK_RESPONSE_CANCEL); }});
  OuterFunc(dialog_opening("Outer"), nullptr);
  EXPECT_EQ(exvalis, 0);
  EXPECT_EQ(outer_reads, 1);
}

TEST_F(DialogBoxes, SharedHandlersSendMessages) {
  outer_messages.clear();
  later({[] {
    GtkWidget* entry = gtk_entry_new();
    g_object_ref_sink(entry);
    GdkEventKey key{};
    key.type = GDK_KEY_PRESS;
    key.keyval = GDK_KEY_x;
    EXPECT_FALSE(tocatecla(entry, &key, nullptr));      // passed on to the entry
    EXPECT_FALSE(dlg_enter_key(entry, &key, nullptr));  // not Return: not handled, no message
    key.keyval = GDK_KEY_Return;
    EXPECT_TRUE(dlg_enter_key(entry, &key, nullptr));
    EXPECT_EQ(myevpt.keyval, static_cast<guint>(GDK_KEY_Return));
    dlg_button_clicked(entry, GINT_TO_POINTER(501));
    do_timer = 1;
    EXPECT_TRUE(autotimer(nullptr));
    do_timer = 0;
    EXPECT_FALSE(autotimer(nullptr));
    g_object_unref(entry);
    gtk_dialog_response(GTK_DIALOG(Dialog_Now), GTK_RESPONSE_CANCEL);
  }});
  OuterFunc(dialog_opening("Outer"), nullptr);
  EXPECT_EQ(outer_messages, (std::vector<int>{MSG_ENTER, MSG_ENTER, 501, MSG_TIMER}));
}

TEST_F(DialogBoxes, SenselessAutorunNote) {
  // Printed only under a typed menu run; the flag stays.
  RecordingWindow window;
  window.install();
  senseless_autorun();
  EXPECT_EQ(window.all(), "");
  autorun_typed_menu = 1;
  senseless_autorun();
  EXPECT_EQ(autorun_typed_menu, 1);
  autorun_typed_menu = 0;
  EXPECT_EQ(window.all(), "             Note: this option changes nothing when used with \"=r\"\n");
}

// A box opened while another one waits (a timer's message) is shown too;
// each gives back what it found.
TEST_F(DialogBoxes, OneButtonBoxesNest) {
  std::vector<std::string> titles;
  later({[&] {
    titles.push_back(gtk_window_get_title(GTK_WINDOW(Dialog_Now)));
    GtkWidget* outer = Dialog_Now;
    later({[&] {
      titles.push_back(gtk_window_get_title(GTK_WINDOW(Dialog_Now)));
      click(Dialog_Now, "Ok");
    }});
    msg_box_ok("Inner", "Second");
    EXPECT_EQ(Dialog_Now, outer);
    click(Dialog_Now, "Ok");
  }});
  msg_box_ok("Outer", "First");
  EXPECT_EQ(titles, (std::vector<std::string>{"Outer", "Inner"}));
}

// The box for long texts: the text (WINDOWS-1252) can be selected in a
// read-only view.
TEST_F(DialogBoxes, SelectableTextBox) {
  std::string text;
  bool editable = true;
  later({[&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      if (!GTK_IS_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
      std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
        if (GTK_IS_TEXT_VIEW(w)) {
          editable = gtk_text_view_get_editable(GTK_TEXT_VIEW(w));
          GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
          GtkTextIter s, e;
          gtk_text_buffer_get_bounds(b, &s, &e);
          gchar* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
          text = t;
          g_free(t);
        }
        if (GTK_IS_CONTAINER(w))
          gtk_container_forall(
              GTK_CONTAINER(w), [](GtkWidget* c, gpointer d) { (*static_cast<decltype(walk)*>(d))(c); }, &walk);
      };
      walk(GTK_WIDGET(l->data));
      gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
    }
    g_list_free(all);
  }});
  MsgBox_OK_Selectable(
      "Citation: Ib\xe1\xf1"
      "ez\n",
      "Cite", 400, 300, nullptr);
  EXPECT_EQ(text,
            "Citation: Ib\xc3\xa1\xc3\xb1"
            "ez\n");
  EXPECT_FALSE(editable);
}

// The help boxes of the tree view and of the landmark viewer show tables of
// keys: every line starts at the left edge, so that their columns line up.
TEST_F(DialogBoxes, KeyTablesStartEveryLineAtTheLeftEdge) {
  const std::vector<std::function<void()>> helps = {
      display_treeview_help, [] { msg_box_keys(landtree_help_title, landtree_help_text().c_str()); }};
  for (const auto& help : helps) {
    std::set<int> starts;
    int lines = 0;
    later({[&] {
      GtkWidget* label = nullptr;
      std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))).size() > 100) label = w;
        if (GTK_IS_CONTAINER(w))
          gtk_container_forall(
              GTK_CONTAINER(w), [](GtkWidget* c, gpointer f) { (*static_cast<decltype(find)*>(f))(c); }, &find);
      };
      find(Dialog_Now);
      ASSERT_NE(label, nullptr);
      PangoLayoutIter* it = pango_layout_get_iter(gtk_label_get_layout(GTK_LABEL(label)));
      do {
        PangoRectangle ink, logical;
        pango_layout_iter_get_line_extents(it, &ink, &logical);
        if (logical.width > 0) starts.insert(logical.x);
        ++lines;
      } while (pango_layout_iter_next_line(it));
      pango_layout_iter_free(it);
      click(Dialog_Now, "Ok");
    }});
    help();
    EXPECT_GT(lines, 10);
    EXPECT_EQ(starts.size(), 1u) << "lines start at " << starts.size() << " places";
  }
}

TEST_F(DialogBoxes, KeyHelpGoesToTheWindowsDialog) {
  RecordingWindow window;
  window.install();
  defaultDialogHelp(nullptr);
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].rfind("Text buffer/Command keys: \n\n   F3/Shif+F3\t", 0), 0u);
}

}  // namespace
