// The traditional search dialog in the real main window: opened from the
// Analyze menu, set by clicks, accepted or cancelled, with the exact text
// the interpreter receives; the typed-menu autorun; the parallel boxes; and
// the dialog as the resampling dialog opens it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/traditional_search_text.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/select_test_util.h"
#include "tests/support/test_window.h"
#include "trees/trees.h"

namespace {

GtkWidget* shown() { return Dialog_Now; }
GtkWidget* control(const char* id) { return find_by_id(shown(), id); }
void click(const char* id) {
  GtkWidget* w = control(id);
  ASSERT_NE(w, nullptr) << id;
  gtk_button_clicked(GTK_BUTTON(w));
}
bool active(const char* id) {
  GtkWidget* w = control(id);
  return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}
bool sensitive(const char* id) {
  GtkWidget* w = control(id);
  return w && gtk_widget_get_sensitive(w);
}
bool visible(const char* id) {
  GtkWidget* w = control(id);
  return w && gtk_widget_get_visible(w);
}
void set_spin(const char* id, int value) {
  GtkWidget* w = control(id);
  ASSERT_NE(w, nullptr) << id;
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), value);
}

class SearchDialogs : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    gtkXol("rseed 7");
    sent.clear();
  }
  static Sent activate_search() { return activate("analyze", "analyze_traditional"); }
};

// Each row: what the user does in the shown dialog, then OK; the text the
// interpreter gets. Rows run one after another in the same run of the
// program, so each starts from what the one before left.
TEST_F(SearchDialogs, TraditionalSearchFromTheMenu) {
  struct Row {
    const char* what;
    std::function<void()> act;
    const char* button;
    Sent expected;
  };
  const Row rows[] = {
      {"start-up values",
       [] { EXPECT_TRUE(active("IDM_TRADTBR")); },
       "IDOK",
       {"keep 0 ; rseed 7 ; mult 10 = norat tbr hold 10  nokeep ; ;"}},
      {"SPR, 3 replications, 2 trees each, all kept",
       [] {
         click("IDM_TRADSPR");
         set_spin("107", 3);
         set_spin("116", 2);
         click("119");
       },
       "IDOK",
       {"keep 0 ; rseed 7 ; mult 3 = norat spr hold 2  keep ; ;"}},
      {"the trees in memory, stopping when the buffer fills",
       [] {
         click("110");
         EXPECT_FALSE(sensitive("107"));
         EXPECT_FALSE(sensitive("111"));
         EXPECT_TRUE(sensitive("121"));
         click("121");
       },
       "IDOK",
       {"bbreak = mulp  fill spr ; ;"}},
      {"a cancelled change leaves the settings", [] { click("IDM_TRADTBR"); }, "button_cancel", {}},
      {"reopened as left, back to Wagner trees without swapping",
       [] {
         EXPECT_TRUE(active("110"));
         EXPECT_TRUE(active("IDM_TRADSPR"));
         EXPECT_TRUE(active("121"));
         click("IDM_TRADWAG");
         EXPECT_FALSE(sensitive("121"));
         EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(control("107"))), 3);
         click("111");
         EXPECT_FALSE(sensitive("110"));
         click("119");
       },
       "IDOK",
       {"keep 0 ; rseed 7 ; mult 3 = norat wag  nokeep ; ;"}},
      {"without swapping the trees in memory are not offered until a swapper is chosen",
       [] {
         EXPECT_TRUE(active("111"));
         EXPECT_FALSE(sensitive("110"));
         click("IDM_TRADSPR");
         EXPECT_TRUE(sensitive("110"));
         click("110");
         click("IDM_TRADTBR");
         click("121");
       },
       "IDOK",
       {"bbreak = mulp  nofill tbr ; ;"}},
  };
  int n = 0;
  for (const Row& r : rows) {
    watchdog.restart();
    const std::string name = "traditional_search_" + std::to_string(++n);
    dialog_test::later({[&] {
                          dialog_test::screenshot(shown(), name);
                          r.act();
                        },
                        [&] { click(r.button); }});
    EXPECT_EQ(activate_search(), r.expected) << r.what;
    EXPECT_EQ(exvalis, r.expected.empty() ? 0 : 1) << r.what;
  }
}

// "=r": the dialog is not shown and the search runs with the values it has.
TEST_F(SearchDialogs, TypedMenuRunsTheSearchUnseen) {
  gtkXol("keep 0");
  autorun_typed_menu = 1;
  EXPECT_EQ(activate_search(), Sent{"keep 0 ; rseed 7 ; mult 10 = norat tbr hold 10  nokeep ; ;"});
  EXPECT_EQ(autorun_typed_menu, 0);
  EXPECT_EQ(dialog_test::shown_dialogs(), 0);
}

// The parallel boxes: the second one shown at opening is checked; checking
// the other unchecks it; the composed job is left in junkstr for the
// opener (here the dialog is opened as the other openers open it).
TEST_F(SearchDialogs, ParallelBoxesComposeAJob) {
  can_do_parallel = 4;
  num_parallel_autoruns = 0;
  dialog_test::later({[] {
                        EXPECT_TRUE(visible("parallel_divide"));
                        EXPECT_TRUE(active("parallel_equal"));
                        EXPECT_FALSE(sensitive("110"));
                        EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(control("parallel_divide")))),
                                  "Run in parallel,\ndividing work among 4 tasks");
                        dialog_test::screenshot(shown(), "traditional_search_parallel");
                        click("parallel_divide");
                        EXPECT_FALSE(active("parallel_equal"));
                      },
                      [] { click("IDOK"); }});
  TraditionalSearchFun(dialog_opening("Search"), GTK_WIDGET(window()));
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(junkstr,
            "keep 0 ;rs 7; pxol begin Sch1_ 4 { 0 } /notrees /ram x1.000000= keep 0 ; mult 5 = norat tbr hold 10  "
            "nokeep ; ; return ; pxol wait ( numreps[ Sch1_ ] >= 10 ) Sch1_ ; pxol get ! Sch1_;\nif ( ntrees > 0 ) "
            "best; end ");
  // Unchecking the checked box turns parallel runs off.
  dialog_test::later({[] {
                        EXPECT_TRUE(active("parallel_divide"));
                        click("parallel_divide");
                        EXPECT_TRUE(sensitive("110"));
                      },
                      [] { click("IDOK"); }});
  TraditionalSearchFun(dialog_opening("Search"), GTK_WIDGET(window()));
  EXPECT_EQ(junkstr, "keep 0 ; rseed 7 ; mult 10 = norat tbr hold 10  nokeep ; ");
  can_do_parallel = 0;
}

// Opened by the resampling dialog: no seed, no parallel boxes, no
// collapsing; the search is kept, not run.
TEST_F(SearchDialogs, ResamplingFormKeepsTheSearch) {
  can_do_parallel = 4;
  gtkXol("collapse tbr");
  jaking = 1;
  dialog_test::later({[] {
                        EXPECT_FALSE(sensitive("108"));
                        EXPECT_FALSE(visible("parallel_divide"));
                        EXPECT_FALSE(visible("parallel_equal"));
                        EXPECT_FALSE(sensitive("113"));
                        dialog_test::screenshot(shown(), "traditional_search_resampling");
                      },
                      [] { click("IDOK"); }});
  sent.clear();
  TraditionalSearchFun(dialog_opening("Search resampled datasets"), GTK_WIDGET(window()));
  jaking = 0;
  can_do_parallel = 0;
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(junkstr, "keep 0 ; mult 10 = norat tbr hold 10  nokeep ; ");
  EXPECT_EQ(sent, Sent{});
}

}  // namespace
