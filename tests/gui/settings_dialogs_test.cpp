// The settings dialogs in the real main window: the one-number dialogs, the
// analysis settings, the report, time-out and memory dialogs, the
// tree-buffer filter, the self-weighting parameters and the sub-dialogs of
// the new-technology search. Items are activated as a click activates them,
// the dialogs are driven from the main loop while they run, and every text
// the window hands to the interpreter is recorded as the command loop gets it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/analysis_settings_text.h"
#include "gui/dialogs/new_tech_subdialogs_text.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/select_test_util.h"
#include "tests/support/test_window.h"
#include "trees/trees.h"

namespace {

class SettingsDialogs : public MainWindowTest {};

// --- Each dialog of the menus: shown, a control or two set, OK -----------------

struct MenuCase {
  const char *top, *item, *dialog;
  std::function<void(UiScript&)> act;  // what the user does before OK
  Sent want;
};

TEST_F(SettingsDialogs, MenuDialogsSendWhatTheUserChose) {
  gtkXol("collap 1;");
  const std::vector<MenuCase> cases = {
      {"opt",
       "opt_reference",
       "dialog_select_just_one_number",
       [](UiScript& s) { set_spin(s, "dialog_select_just_one_number", "333", 2); },
       {"xcomp=2;;"}},
      {"format",
       "format_digits",
       "dialog_select_just_one_number",
       [](UiScript& s) { set_spin(s, "dialog_select_just_one_number", "333", 3); },
       {"table/3;;"}},
      {"settings",
       "settings_seed",
       "dialog_select_just_one_number",
       [](UiScript& s) { set_spin(s, "dialog_select_just_one_number", "333", 7); },
       {"rseed 7;;"}},
      {"analyze",
       "analyze_ienum",
       "dialog_Ienum",
       [](UiScript& s) { s.click("dialog_Ienum", "101"); },
       {"coll auto;ie;;"}},
      {"settings",
       "settings_collapse",
       "dialog_Collapse_Rules",
       [](UiScript& s) { s.click("dialog_Collapse_Rules", "103"); },
       {"collap 3;;"}},
      {"settings",
       "settings_consense",
       "dialog_Consense_Options",
       [](UiScript& s) {
         s.click("dialog_Consense_Options", "100");
         s.click("dialog_Consense_Options", "104");
       },
       {"colla +; unsha-;;"}},
      {"data",
       "data_outgroup",
       "dialog_data_Outgroup",
       [](UiScript& s) { enter(s, "dialog_data_Outgroup", "101", "gam"); },
       {"outg 2;;"}},
      {"analyze",
       "analyze_suboptimal",
       "dialog_Suboptimal",
       [](UiScript& s) {
         s.click("dialog_Suboptimal", "400");
         set_spin(s, "dialog_Suboptimal", "200", 2.5);
       },
       {"sub 2.500000 x 0.000000; ;"}},
      {"settings",
       "settings_SubReport_progress",
       "dialog_Report_Options",
       [](UiScript& s) {
         s.click("dialog_Report_Options", "101");
         set_spin(s, "dialog_Report_Options", "201", 30);
       },
       {"repo-;repo+30/0/0;;"}},
      {"analyze",
       "analyze_timeout",
       "dialog_Timeout",
       [](UiScript& s) {
         s.click("dialog_Timeout", "100");
         set_spin(s, "dialog_Timeout", "101", 1);
         set_spin(s, "dialog_Timeout", "102", 2);
         set_spin(s, "dialog_Timeout", "103", 5);
       },
       {"timeout 3725;;"}},
      {"settings",
       "settings_memory",
       "dialog_Memory",
       [](UiScript& s) {
         s.check([] {
           // With data loaded only the trees held and the vault can change.
           EXPECT_FALSE(sensitive("dialog_Memory", "100"));
           EXPECT_FALSE(sensitive("dialog_Memory", "107"));
           EXPECT_TRUE(sensitive("dialog_Memory", "101"));
         });
         set_spin(s, "dialog_Memory", "101", 200);
       },
       {"hold 200;;"}},
      {"trees",
       "trees_SubTreeBuffer_filter",
       "dialog_trees_Buffer_Filter",
       [](UiScript& s) {
         s.click("dialog_trees_Buffer_Filter", "103");
         set_spin(s, "dialog_trees_Buffer_Filter", "117", 4);
         s.click("dialog_trees_Buffer_Filter", "110");
       },
       {"best*4.00000;;"}},
  };
  for (const MenuCase& c : cases) {
    watchdog.restart();
    UiScript script;
    shot(script, c.dialog);
    c.act(script);
    script.respond(c.dialog, GTK_RESPONSE_OK);
    script.start();
    EXPECT_EQ(activate(c.top, c.item), c.want) << c.item;
    EXPECT_EQ(exvalis, 1) << c.item;
    EXPECT_TRUE(script.finished()) << c.item;
  }
  EXPECT_EQ(ranseed, 7);
  EXPECT_EQ(mytimeout, 3725);
  EXPECT_EQ(maxtrees, 200);
}

// Dialogs that set a value themselves, and what they print.
TEST_F(SettingsDialogs, ValueSettingDialogsSetTheirValues) {
  {
    UiScript s;
    set_spin(s, "dialog_select_just_one_number", "333", 10000);
    s.respond("dialog_select_just_one_number", GTK_RESPONSE_OK).start();
    EXPECT_EQ(activate("format", "format_SubDisplay_ratio"), Sent{});
    EXPECT_DOUBLE_EQ(usrdlgratio, 100.0);
    EXPECT_EQ(output(), "User-dialogs displayed with 10000% of specified size\n");
  }
  {
    // The level spin shows the level in tenths; OK stores the tenths.
    set_search_level_in_force(1.55);
    UiScript s;
    s.wait("dialog_Level_Set").check([] {
      EXPECT_EQ(spin_shown("dialog_Level_Set", "113"), 16);
      EXPECT_EQ(spin_shown("dialog_Level_Set", "112"), 5);
    });
    s.respond("dialog_Level_Set", GTK_RESPONSE_OK).start();
    EXPECT_EQ(activate("analyze", "analyze_level"), Sent{});
    EXPECT_DOUBLE_EQ(search_level_in_force(), 1.6);
    EXPECT_EQ(autoset_nt, 5);
    EXPECT_EQ(autosetit, 1);
    EXPECT_EQ(output(), "Setting search level at 16 (=1.6 with commands), for 5 taxa\n");
  }
  {
    // Suboptimal from branch lengths: the menu composes the command.
    UiScript s;
    s.click("dialog_Suboptimal", "401");
    set_spin(s, "dialog_Suboptimal", "300", 1);
    set_spin(s, "dialog_Suboptimal", "301", 75);
    s.respond("dialog_Suboptimal", GTK_RESPONSE_OK).start();
    EXPECT_EQ(activate("analyze", "analyze_suboptimal"), Sent{"sub: 1/0.250000;;"});
  }
  {
    // Without trees the suboptimal dialog opens by hand, branch lengths greyed.
    gtkXol("keep 0;");
    UiScript s;
    s.wait("dialog_Suboptimal").check([] {
      EXPECT_TRUE(ticked("dialog_Suboptimal", "400"));
      EXPECT_FALSE(sensitive("dialog_Suboptimal", "401"));
    });
    s.respond("dialog_Suboptimal", GTK_RESPONSE_OK).start();
    activate("analyze", "analyze_suboptimal");
    EXPECT_EQ(autoset_sub, 0);
  }
}

// --- Cancel, and the unseen run of a typed menu ----------------------------------

TEST_F(SettingsDialogs, CancelSendsNothingAndTheUnseenRunUsesTheCurrentValues) {
  for (const char* item : {"settings_seed", "settings_collapse", "settings_memory"}) {
    watchdog.restart();
    UiScript s;
    s.then([] { return dialog_test::shown_dialogs() == 1; }).then([] {
      GList* all = gtk_window_list_toplevels();
      for (GList* l = all; l; l = l->next)
        if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
          gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
      g_list_free(all);
      return true;
    });
    s.start();
    exvalis = 1;
    EXPECT_EQ(activate("settings", item), Sent{}) << item;
    EXPECT_EQ(exvalis, 0) << item;
  }
  // "=r": no window; the note, then the command with the current values.
  gtkXol("rseed 123;");
  gtkXol("collap 3;");
  output();
  struct Unseen {
    const char *top, *item;
    Sent want;
  };
  for (const Unseen& u :
       {Unseen{"settings", "settings_seed", {"rseed 123;;"}}, Unseen{"settings", "settings_collapse", {"collap 3;;"}},
        Unseen{"settings", "settings_SubReport_progress", {"repo-;repo+0/0/0;;"}},
        Unseen{"analyze", "analyze_timeout", {"timeout 0;;"}}}) {
    UiScript s;
    s.forbid_dialogs().start();
    autorun_typed_menu = 1;
    EXPECT_EQ(activate(u.top, u.item), u.want) << u.item;
    EXPECT_EQ(autorun_typed_menu, 0);
    EXPECT_EQ(output().rfind("             Note: this option changes nothing when used with \"=r\"\n", 0), 0u)
        << u.item;
  }
  EXPECT_EQ(ranseed, 123);
}

// --- The outgroup's typed taxa ------------------------------------------------------

TEST_F(SettingsDialogs, OutgroupTakesTypedNumbersAndNames) {
  const std::string long_name(5000, 'q');
  UiScript s;
  shot(s, "dialog_data_Outgroup");
  enter(s, "dialog_data_Outgroup", "101", "9");
  enter(s, "dialog_data_Outgroup", "101", long_name);
  enter(s, "dialog_data_Outgroup", "101", "99999999999999999999");
  enter(s, "dialog_data_Outgroup", "101", "3");
  s.check([] { EXPECT_EQ(dialog_test::shown_dialogs(), 1); });
  s.respond("dialog_data_Outgroup", GTK_RESPONSE_OK).start();
  EXPECT_EQ(activate("data", "data_outgroup"), Sent{"outg 3;;"});
  EXPECT_EQ(outgroup, 3);
  ASSERT_EQ(rec.boxes.size(), 3u);
  EXPECT_EQ(rec.boxes[0], "Error: No taxon 9");
  EXPECT_EQ(rec.boxes[1], "Error: No taxon named \"" + long_name + "\"");
  EXPECT_EQ(rec.boxes[2], "Error: No taxon 99999999999999999999");
}

// --- Dialogs that keep their choices between openings -----------------------------

TEST_F(SettingsDialogs, KeptChoicesAndDirectSettings) {
  const char* filter = "dialog_trees_Buffer_Filter";
  {
    // First opening: any length, don't collapse; no constraints: greyed.
    UiScript s;
    s.wait(filter).check([filter] {
      EXPECT_TRUE(ticked(filter, "101"));
      EXPECT_TRUE(ticked(filter, "111"));
      EXPECT_FALSE(sensitive(filter, "115"));
      EXPECT_FALSE(sensitive(filter, "IDM_COLLAPOPTIONS"));
    });
    s.click(filter, "104");
    set_spin(s, filter, "118", 2);
    s.click(filter, "103");  // more than, then back: only one number is sent
    s.click(filter, "104");
    set_spin(s, filter, "118", 2);
    s.respond(filter, GTK_RESPONSE_OK).start();
    EXPECT_EQ(activate("trees", "trees_SubTreeBuffer_filter"), Sent{"best-2.00000;;"});
  }
  {
    // Shorter than is shown again with its steps; Cancel keeps the choice.
    UiScript s;
    s.wait(filter).check([filter] {
      EXPECT_TRUE(ticked(filter, "104"));
      EXPECT_EQ(spin_shown(filter, "118"), 2);
      EXPECT_FALSE(sensitive(filter, "117"));
    });
    s.respond(filter, GTK_RESPONSE_CANCEL).start();
    EXPECT_EQ(activate("trees", "trees_SubTreeBuffer_filter"), Sent{});
  }
  // The self-weighting parameters: written directly on OK.
  const char* slf = "dialog_Slfwt_Parms";
  {
    SlfwtSettings start = slfwt_settings();
    start.autotune = 2;
    set_slfwt_settings(start);
    UiScript s;
    shot(s, slf);
    s.click(slf, "132");  // no time limit
    s.click(slf, "125");  // verbose twice: as it was
    s.click(slf, "125");
    s.click(slf, "149");  // prior-cost state sets: the distances greyed
    s.check([slf] { EXPECT_FALSE(sensitive(slf, "111")); });
    s.click(slf, "200");
    s.click(slf, "200");
    s.respond(slf, GTK_RESPONSE_OK).start();
    open(SlfwtParamsFunc, "Auto-weighted optimization");
    const SlfwtSettings after = slfwt_settings();
    EXPECT_EQ(after.timeout, 0);
    EXPECT_EQ(after.verbose, 0);
    EXPECT_EQ(after.useminset, 1);
    EXPECT_EQ(after.autotune, 2);
    EXPECT_EQ(after.maxdist_above, start.maxdist_above);
    const std::string printed = output();
    const std::string line = "Polymorphic taxa considered as such in auto-weighted optimization";
    const size_t first = printed.find(line);
    ASSERT_NE(first, std::string::npos) << printed;
    EXPECT_NE(printed.find(line, first + 1), std::string::npos) << printed;
  }
  {
    UiScript s;
    s.wait(slf).check([slf] {
      EXPECT_FALSE(ticked(slf, "132"));
      EXPECT_FALSE(sensitive(slf, "131"));
      // Spins are limited to the taxa: maxrepeat 8 shows as 5.
      EXPECT_EQ(spin_shown(slf, "119"), 5);
    });
    s.click(slf, "135");  // autotune 2 clicked once: 0
    s.respond(slf, GTK_RESPONSE_OK).start();
    open(SlfwtParamsFunc, "Auto-weighted optimization");
    EXPECT_EQ(slfwt_settings().autotune, 0);
    EXPECT_EQ(slfwt_settings().maxrepeat, 5);
  }
}

// --- Sub-dialogs of the new-technology search ------------------------------------------

TEST_F(SettingsDialogs, NewTechSubDialogsEditTheWorkingValues) {
  NewTechWork& w = new_tech_work;
  w = NewTechWork{};
  w.ratchet_cycles = 0;
  w.dftmaxabs = 1.5;
  w.driven_start = 0;
  {
    UiScript s;
    shot(s, "dialog_Ratchet_Parms");
    s.respond("dialog_Ratchet_Parms", GTK_RESPONSE_OK).start();
    open(RatchetOptionsFunc, "Ratchet settings");
    EXPECT_GE(w.ratchet_cycles, 1);  // accepting it switches the ratchet on
  }
  {
    UiScript s;
    s.wait("dialog_Drift_Parms").check([] { EXPECT_EQ(spin_shown("dialog_Drift_Parms", "110"), 1); });
    set_spin(s, "dialog_Drift_Parms", "108", 0);
    s.respond("dialog_Drift_Parms", GTK_RESPONSE_OK).start();
    open(DriftOptionsFunc, "Tree-drifting options");
    EXPECT_EQ(w.drift_cycles, 0);
    EXPECT_DOUBLE_EQ(w.dftmaxabs, 1.0);  // saved as shown
  }
  {
    UiScript s;
    s.wait("dialog_Fusing_Parms").check([] {
      for (const char* id : {"111", "112", "113", "115"}) EXPECT_FALSE(sensitive("dialog_Fusing_Parms", id)) << id;
    });
    s.respond("dialog_Fusing_Parms", GTK_RESPONSE_OK).start();
    open(FusingOptionsFunc, "Tree-fusing options");
    EXPECT_GE(w.fusing_rounds, 1);
  }
  {
    // The exclusive dialog's even-size box reopens as last accepted;
    // the sectorial dialog's own OK writes the combination size by its command.
    const char* sect = "dialog_SectSch_Parms";
    const char* xss = "dialog_XSS_Parms";
    w.ssgotodrift = 10;
    UiScript s;
    shot(s, sect);
    s.click(sect, "134");
    s.click(xss, "114");
    s.respond(xss, GTK_RESPONSE_OK);
    s.click(sect, "gocombcheck");  // on with size 0: starts at the drift size
    s.check([sect] {
      EXPECT_EQ(spin_shown(sect, "555"), 10);
      EXPECT_TRUE(sensitive(sect, "555"));
      EXPECT_FALSE(sensitive(sect, "107"));
    });
    s.respond(sect, GTK_RESPONSE_OK).start();
    EXPECT_EQ(open(SectorialOptionsFunc, "Sectorial search options"), Sent{"sec: gocomb 10;;"});
    EXPECT_EQ(sector_combination_size(), 10);
    EXPECT_EQ(new_tech_sub.xss_even, 1);
  }
  {
    UiScript s;
    s.wait("dialog_XSS_Parms").check([] { EXPECT_TRUE(ticked("dialog_XSS_Parms", "114")); });
    s.respond("dialog_XSS_Parms", GTK_RESPONSE_CANCEL).start();
    open(XssParamsFunc, "Exclusive sectorial search");
  }
  gtkXol("sec: gocomb 0;");
}

}  // namespace
