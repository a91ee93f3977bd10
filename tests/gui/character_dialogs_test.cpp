// The character dependence, landmark settings, taxon-name, character-state
// tree and resampling dialogs in the real main window: each opened from its
// menu item (or by its opener), shown, set by a click or two and accepted;
// the texts handed to the interpreter are recorded as the command loop gets
// them (the window adds a ";").
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/select_test_util.h"
#include "tests/support/test_window.h"
#include "trees/trees.h"

namespace {

void set_spin(const char* dialog, const char* id, double value) {
  GtkWidget* w = find_by_id(shown_window(dialog), id);
  ASSERT_NE(w, nullptr) << id;
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), value);
}

void set_text(const char* dialog, const char* id, const std::string& text) {
  GtkWidget* w = find_by_id(shown_window(dialog), id);
  ASSERT_NE(w, nullptr) << id;
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), text.c_str(), -1);
}

std::string text_of(const char* dialog, const char* id) {
  GtkWidget* w = find_by_id(shown_window(dialog), id);
  if (!w) return "";
  GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
  GtkTextIter a, z;
  gtk_text_buffer_get_bounds(b, &a, &z);
  gchar* t = gtk_text_buffer_get_text(b, &a, &z, FALSE);
  std::string s = t ? t : "";
  g_free(t);
  return s;
}

class CharacterDialogs : public MainWindowTest {
 protected:
  // Dependences are allowed (two per character) before the data are read.
  void before_data() override {
    if (!nc) gtkXol("xlinks=2");
  }
  void SetUp() override {
    MainWindowTest::SetUp();
    set_user_land_threads(1);
  }
};

struct DialogCase {
  const char *top, *item, *dialog;
  std::function<void(UiScript&)> steps;  // what the user does before OK
  const char* ok;                        // the OK button
  Sent want;
};

// Each dialog: shown from its menu item, pictured, set and accepted.
TEST_F(CharacterDialogs, MenuItemsOpenTheirDialogsAndOkSendsTheComposedText) {
  const DialogCase cases[] = {
      {"settings",
       "settings_SubLandmarks_swapping",
       "dialog_Landmark_Swapping",
       {},
       "IDOK",
       {"bb: lim 0; lm err 5-15/10-75refi 5x2;lm err-;lm thre 1;;"}},
      // An error of 8 is one stage; reporting the error on.
      {"settings",
       "settings_SubLandmarks_swapping",
       "dialog_Landmark_Swapping",
       [](UiScript& s) {
         s.check([] { set_spin("dialog_Landmark_Swapping", "103", 8); }).click("dialog_Landmark_Swapping", "120");
       },
       "IDOK",
       {"bb: lim 0; lm err 8 refi 5x2;lm err+;lm thre 1;;"}},
      // Discrete characters only: configurations are the resampling units.
      {"settings",
       "settings_SubLandmarks_general",
       "dialog_Landmark_General",
       {},
       "IDOK",
       {"lmark cell 6 nest 1 1.000000 ;lm termp + ;; lma  iter;; lma fact =* ./.; lm noinscale;lm confs; lm usmin "
        "=* ./.; ;"}},
      {"settings",
       "settings_SubLandmarks_general",
       "dialog_Landmark_General",
       [](UiScript& s) {
         s.click("dialog_Landmark_General", "125").check([] {
           EXPECT_FALSE(sensitive("dialog_Landmark_General", "115"));
         });
       },
       "IDOK",
       {"lmark cell 6 nest 1 1.000000 ;lm termp + ;; lma  iter;lma  fact =1 ./.;lm confs; lm usmin =* ./.; ;"}},
      {"settings",
       "settings_SubLandmarks_general",
       "dialog_Landmark_General",
       [](UiScript& s) {
         s.click("dialog_Landmark_General", "124").click("dialog_Landmark_General", "103").check([] {
           EXPECT_FALSE(sensitive("dialog_Landmark_General", "120"));
         });
       },
       "IDOK",
       {"lmark thre 0;lm termp - ;; lma  iter;; lma fact =* ./.; lm noinscale;lm confs; lm usmin =* ./.; ;"}},
      {"data",
       "data_Link_Options",
       "dialog_Link_Rules",
       [](UiScript& s) { s.click("dialog_Link_Rules", "102"); },
       "IDOK",
       {"xlink |1; ;", "xlink &1; ;"}},
      // OK without changes sends the setting the first one made, read back.
      {"data", "data_Link_Options", "dialog_Link_Rules", {}, "IDOK", {"xlink |1; ;", "xlink &1; ;"}},
      {"data",
       "data_SubCharacterDependences_enable",
       "dialog_Link_Interactions",
       [](UiScript& s) { s.check([] { set_spin("dialog_Link_Interactions", "101", 3); }); },
       "IDOK",
       {"xlinks=3;"}},
      // Jackknife, a few replicates, GC only.
      {"analyze",
       "analyze_resample",
       "dialog_Resample",
       [](UiScript& s) { s.click("dialog_Resample", "104").check([] { set_spin("dialog_Resample", "125", 3); }); },
       "IDOK",
       {"coll]; res rep 3 prob 36 nosave nofreq gc noslop cut 1 jak zero [mult1=hold1 nokeep tbr;;] ; ;"}},
      // The taxon names: APPLY renames the taxon shown and moves on; OK
      // renames the next one.
      {"data",
       "data_SubEdit_taxnames",
       "dialog_Edit_Taxnames",
       [](UiScript& s) {
         s.check([] { set_text("dialog_Edit_Taxnames", "102", "Homo sapiens;"); })
             .click("dialog_Edit_Taxnames", "IDM_APPLY")
             .check([] { EXPECT_EQ(text_of("dialog_Edit_Taxnames", "102"), "Beta"); })
             .check([] { set_text("dialog_Edit_Taxnames", "102", "  Pan\n\n"); });
       },
       "IDOK",
       {"taxname / Homo_sapiens_ 0;;", "taxname / __Pan 1;;"}},
  };
  for (const DialogCase& c : cases) {
    watchdog.restart();
    UiScript script;
    script.wait(c.dialog).check(
        [&] { EXPECT_TRUE(dialog_test::screenshot(shown_window(c.dialog), c.dialog)) << c.dialog; });
    if (c.steps) c.steps(script);
    script.click(c.dialog, c.ok).start();
    EXPECT_EQ(activate(c.top, c.item), c.want) << c.item;
    EXPECT_TRUE(script.finished()) << c.item;
    EXPECT_EQ(exvalis, 1) << c.item;
  }
  EXPECT_STREQ(taxname[0], "Homo_sapiens_");
  EXPECT_STREQ(taxname[1], "__Pan");
}

// Taxon names typed with letters of any script reach the interpreter and
// the data as the same UTF-8 bytes, and are shown again as they are.
TEST_F(CharacterDialogs, TaxonNamesOfAnyScriptGoThroughAsTyped) {
  const std::vector<std::string> names = {"Bufo_caf\xc3\xa9", "\xce\xa9mega", "\xe5\x8c\x97\xe4\xba\xac"};
  std::string shown;
  UiScript script;
  script.wait("dialog_Edit_Taxnames").check([] { set_spin("dialog_Edit_Taxnames", "100", 0); });
  for (const std::string& name : names)
    script.check([=] { set_text("dialog_Edit_Taxnames", "102", name); }).click("dialog_Edit_Taxnames", "IDM_APPLY");
  script.check([&] {
    set_spin("dialog_Edit_Taxnames", "100", 0);
    shown = text_of("dialog_Edit_Taxnames", "102");
  });
  script.click("dialog_Edit_Taxnames", "button_cancel").start();
  Sent want;
  for (size_t t = 0; t < names.size(); ++t) want.push_back("taxname / " + names[t] + " " + std::to_string(t) + ";;");
  EXPECT_EQ(activate("data", "data_SubEdit_taxnames"), want);
  EXPECT_TRUE(script.finished());
  for (size_t t = 0; t < names.size(); ++t) EXPECT_STREQ(taxname[t], names[t].c_str());
  EXPECT_EQ(shown, names[0]);
}

TEST_F(CharacterDialogs, CancelSendsNothing) {
  for (const char* item : {"analyze_resample", "settings_SubLandmarks_general"}) {
    UiScript script;
    const char* dialog = item[0] == 'a' ? "dialog_Resample" : "dialog_Landmark_General";
    script.click(dialog, "button_cancel").start();
    EXPECT_EQ(activate(item[0] == 'a' ? "analyze" : "settings", item), Sent{});
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(exvalis, 0);
  }
}

// Under a typed menu run with "=r" the dialog is not shown: it says that the
// option changes nothing and sends the current settings.
TEST_F(CharacterDialogs, UnseenRunSendsTheCurrentSettings) {
  UiScript script;
  script.forbid_dialogs().start();
  autorun_typed_menu = 1;
  EXPECT_EQ(activate("settings", "settings_SubLandmarks_swapping"),
            Sent{"bb: lim 0; lm err 5-15/10-75refi 5x2;lm err-;lm thre 1;;"});
  EXPECT_EQ(autorun_typed_menu, 0);
  EXPECT_NE(output().find("             Note: this option changes nothing when used with \"=r\"\n"), std::string::npos);
}

// The character-state tree: OK only once something visible is typed, and a
// text longer than any fixed buffer comes back whole.
TEST_F(CharacterDialogs, StateTreeTextIsKeptWhole) {
  const std::string long_text = "(0 (1 2)) " + std::string(5000, '3');
  UiScript script;
  script.wait("dialog_Character_State_Tree")
      .check([] {
        EXPECT_FALSE(sensitive("dialog_Character_State_Tree", "IDOK"));
        set_text("dialog_Character_State_Tree", "101", "  \n ");
        dialog_test::press(find_by_id(shown_window("dialog_Character_State_Tree"), "101"), GDK_KEY_Return);
        EXPECT_FALSE(sensitive("dialog_Character_State_Tree", "IDOK"));
      })
      .check([&] {
        set_text("dialog_Character_State_Tree", "101", long_text);
        dialog_test::press(find_by_id(shown_window("dialog_Character_State_Tree"), "101"), GDK_KEY_End);
        EXPECT_TRUE(sensitive("dialog_Character_State_Tree", "IDOK"));
      })
      .click("dialog_Character_State_Tree", "IDOK")
      .start();
  cstree_text.clear();
  sent.clear();
  CstreeTextFunc(dialog_opening("Type character-state-tree"), GTK_WIDGET(window()));
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(cstree_text, long_text);
  EXPECT_EQ(sent, Sent{});  // the character-settings dialog builds the command
}

// The dependence editor: the first two characters are chosen; OK sends the
// rule "character 1 is inapplicable when character 0 has state 0". The
// operator history of a side holds 32 entries: once full, the operator
// buttons are greyed and no further operator is written.
TEST_F(CharacterDialogs, DependenceEditorSendsTheRuleAndStopsWhenItsHistoryIsFull) {
  UiScript script;
  script.wait("dialog_charLinks")
      .check([] {
        EXPECT_TRUE(dialog_test::screenshot(shown_window("dialog_charLinks"), "dialog_charLinks"));
        EXPECT_EQ(text_of("dialog_charLinks", "textViewP"), "0 : 0 ");
        EXPECT_EQ(text_of("dialog_charLinks", "textViewS"), "1 - ");
      })
      .click("dialog_charLinks", "buttonOk")
      .start();
  EXPECT_EQ(activate("data", "data_SubCharacterDependences_define"), Sent{"xlinks 0 : 0  < 1 -  > ;"});
  EXPECT_TRUE(script.finished());

  UiScript full;
  full.wait("dialog_charLinks").check([] {
    GtkWidget* and_p = find_by_id(shown_window("dialog_charLinks"), "buttonAndP");
    ASSERT_NE(and_p, nullptr);
    for (int i = 0; i < 40 && gtk_widget_get_sensitive(and_p); ++i) gtk_button_clicked(GTK_BUTTON(and_p));
    EXPECT_FALSE(gtk_widget_get_sensitive(and_p));
    EXPECT_FALSE(sensitive("dialog_charLinks", "buttonOrP"));
    EXPECT_FALSE(sensitive("dialog_charLinks", "buttonOpenP"));
    const std::string text = text_of("dialog_charLinks", "textViewP");
    size_t ands = 0;
    for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) ++ands;
    EXPECT_EQ(ands, 31u);  // 32 entries: the one of the opening and 31 operators
    // Back restores the text as it was before the last operator.
    gtk_button_clicked(GTK_BUTTON(find_by_id(shown_window("dialog_charLinks"), "buttonBackP")));
    const std::string back = text_of("dialog_charLinks", "textViewP");
    EXPECT_EQ(std::count(back.begin(), back.end(), '&'), 30);
    EXPECT_TRUE(gtk_widget_get_sensitive(and_p));
  });
  full.click("dialog_charLinks", "buttonCancel").start();
  EXPECT_EQ(activate("data", "data_SubCharacterDependences_define"), Sent{});
  EXPECT_TRUE(full.finished());
}

TEST_F(CharacterDialogs, FixedDependenceItemsSendTheirCommands) {
  struct Case {
    const char* item;
    Sent want;
  };
  for (const Case& c : {Case{"data_SubCharacterDependences_undefine", {"xlinks-.;;"}},
                        Case{"data_SubCharacterDependences_show", {"vlink;;"}},
                        Case{"data_SubCharacterDependences_showState", {"vlink!;;"}},
                        Case{"data_SubCharacterDependences_CountStates", {"vlink!!;;"}},
                        Case{"data_SubCharacterDependences_showTransformations", {"vlink=;;"}},
                        Case{"data_SubCharacterDependences_current", {"xlinks];;"}}})
    EXPECT_EQ(activate("data", c.item), c.want) << c.item;
}

}  // namespace
