// The new-technology search dialog in the real main window: opened from the
// Analyze menu, its controls set as a user sets them, and the exact search
// the interpreter then receives; Cancel; the typed-menu autorun; its
// sub-dialogs; the sectorial checks that keep OK insensitive; and the
// search it composes for the resampling dialog, which keeps it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/new_tech_search_text.h"
#include "gui/dialogs/new_tech_subdialogs_text.h"
#include "gui/dialogs/traditional_search_text.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "macro/macro_state.h"
#include "parallel/parallel.h"
#include "search/newtech/newtech.h"
#include "search/search.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/select_test_util.h"
#include "trees/trees.h"

namespace {

const char* const XMULT = "dialog_Xmult";
// The ratchet, drift and fusing settings in force after the data are read,
// with no cycles of ratchet and drift (set by "xmult: rat 0 dri 0").
const std::string RD = "rat:it0up4down4au0num20give99equa;dri:it0fit1.00rfi0.20aut0num20give99xfa3.00equa;";
const std::string F = "tf:rou5minf3best ke nochoo swap;\n";

// Every setting the dialog writes, given back after each case.
class NewTechSearchDialog : public MainWindowTest {
 protected:
  NewTechSettings saved_settings = new_tech_settings();
  NewTechDialogSettings saved_dialog = new_tech_dialog;
  SearchDialogSettings saved_shared = search_dialog_settings;
  void SetUp() override {
    MainWindowTest::SetUp();
    new_tech_dialog = NewTechDialogSettings{};
    search_dialog_settings = SearchDialogSettings{};
    gtkXol("rseed 7;");
    sent.clear();
    output();
  }
  void TearDown() override {
    set_new_tech_settings(saved_settings);
    new_tech_dialog = saved_dialog;
    search_dialog_settings = saved_shared;
    can_do_parallel = 0;
    jaking = 0;
    MainWindowTest::TearDown();
  }
};

// --- The menu item: shown, a few settings, OK; and Cancel -----------------------------

struct Round {
  const char* what;
  std::function<void(UiScript&)> act;  // what the user does before the last button
  const char* button;                  // "IDOK" or "button_cancel"
  Sent want;
};

TEST_F(NewTechSearchDialog, MenuItemRunsTheSearchTheUserChose) {
  gtkXol("xmult: rat 0 dri 0 fuse 0 norss nocss noxss hit 3 rep 4 noupdate;");
  sent.clear();
  const std::vector<Round> rounds = {
      {"random addition sequences, kept trees",
       [](UiScript& s) {
         s.click(XMULT, "IDM_RANDADDSEQ");
         set_spin(s, XMULT, "116", 7);
         s.click(XMULT, "126");
         s.check([] {
           // Five taxa: no sectorial searches; the driver's controls are off.
           EXPECT_FALSE(sensitive(XMULT, "IDM_SECTSEARCH"));
           EXPECT_FALSE(ticked(XMULT, "IDM_SECTSEARCH"));
           EXPECT_FALSE(sensitive(XMULT, "112"));
           EXPECT_FALSE(sensitive(XMULT, "IDM_AUTOSET"));
           EXPECT_TRUE(sensitive(XMULT, "116"));
           EXPECT_TRUE(sensitive(XMULT, "IDOK"));
         });
       },
       "IDOK",
       {"const-;rseed7;keep0 ;\nxm:noverb keep;" + RD + F +
        "xm:rep7hit1nota nogive fuse0dri0chk0 rat0norss nocss noxss autoc 1 xmix;xm;\n;"}},
      {"Cancel sends nothing; a cancelled choice of taxa leaves the exclusion off",
       [](UiScript& s) {
         s.click(XMULT, "IDM_USEDRIVER");
         s.click(XMULT, "IDM_DRIVERUSECONS").check([] { EXPECT_TRUE(sensitive(XMULT, "IDM_TAXA")); });
         s.click(XMULT, "IDM_TAXA");
         s.click("dialog_select", "button_cancel");
         s.click(XMULT, "IDM_TREEFUSESEARCH").check([] {
           EXPECT_FALSE(ticked(XMULT, "IDM_TAXA"));
           EXPECT_TRUE(ticked(XMULT, "IDM_TREEFUSESEARCH"));
         });
       },
       "button_cancel",
       {}},
      {"reopened as left, then a driven search: fusing from 0 takes 5 rounds, 2 hits, a score bound",
       [](UiScript& s) {
         s.wait(XMULT).check([] {
           EXPECT_TRUE(ticked(XMULT, "IDM_RANDADDSEQ"));
           EXPECT_EQ(spin_shown(XMULT, "116"), 7);
           EXPECT_TRUE(ticked(XMULT, "126"));
         });
         s.click(XMULT, "IDM_USEDRIVER");
         s.click(XMULT, "IDM_TREEFUSESEARCH");
         set_spin(s, XMULT, "112", 2);
         s.click(XMULT, "IDM_USEDRIVERLEN");
         set_spin(s, XMULT, "118", 25);
         s.check([] {
           EXPECT_FALSE(sensitive(XMULT, "116"));
           EXPECT_FALSE(sensitive(XMULT, "126"));
           EXPECT_TRUE(sensitive(XMULT, "118"));
         });
       },
       "IDOK",
       {}},
  };
  int n = 0;
  for (const Round& r : rounds) {
    watchdog.restart();
    UiScript s;
    s.wait(XMULT).check([n] {
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_window(XMULT))), "Search trees");
      EXPECT_TRUE(dialog_test::screenshot(shown_window(XMULT), "new_tech_search_" + std::to_string(n)));
    });
    r.act(s);
    s.click(XMULT, r.button).start();
    const Sent got = activate("analyze", "analyze_newtech");
    EXPECT_TRUE(s.finished()) << r.what;
    if (n < 2) {
      EXPECT_EQ(got, r.want) << r.what;
    } else {
      ASSERT_EQ(got.size(), 1u);
      const std::string& text = got[0];
      // Keep all stays set (its box is only greyed); the replications are
      // those the first round's search set.
      EXPECT_EQ(text, "const-;rseed7;keep0 ;\nxm:noverb keep;" + RD + F +
                          "xm:nochk rep7fuse5dri0norss nocss \nnoxss mult nodump noconse hit 2nogive targ 25.00000 "
                          "noupda autoc 1 xmix;xm;\n;");
    }
    EXPECT_EQ(exvalis, r.button == std::string("IDOK") ? 1 : 0) << r.what;
    ++n;
  }
  // What OK wrote stays: the start, the fusing rounds, the hits and the bound.
  EXPECT_EQ(new_tech_dialog.start, 1);
  EXPECT_EQ(new_tech_settings().fuse, 5);
  EXPECT_EQ(new_tech_settings().hits, 2);
  EXPECT_EQ(new_tech_settings().targetscore, 25);
}

// "=r": the dialog is not shown; the search is composed from the settings in force.
TEST_F(NewTechSearchDialog, TypedMenuRunsTheSearchUnseen) {
  gtkXol("xmult: rat 0 dri 0 fuse 0 norss nocss noxss hit 3 rep 4 noupdate;");
  new_tech_dialog.start = 2;
  new_tech_dialog.numofaddseqs = 9;
  sent.clear();
  UiScript s;
  s.forbid_dialogs().start();
  autorun_typed_menu = 1;
  EXPECT_EQ(activate("analyze", "analyze_newtech"),
            Sent{"const-;rseed7;keep0 ;\nxm:noverb nokeep;" + RD + F +
                 "xm:rep9hit1nota nogive fuse0dri0chk0 rat0norss nocss noxss autoc 1 xmix;xm;\n;"});
  EXPECT_EQ(autorun_typed_menu, 0);
  EXPECT_EQ(exvalis, 1);
}

// A sub-dialog opened from the dialog edits what the search then carries.
TEST_F(NewTechSearchDialog, SubDialogValuesReachTheSearch) {
  gtkXol("xmult: rat 0 dri 0 fuse 0 norss nocss noxss;");
  new_tech_dialog.start = 2;
  sent.clear();
  UiScript s;
  s.click(XMULT, "121");
  shot(s, "dialog_Ratchet_Parms");
  set_spin(s, "dialog_Ratchet_Parms", "118", 33);
  set_spin(s, "dialog_Ratchet_Parms", "124", 12);
  s.respond("dialog_Ratchet_Parms", GTK_RESPONSE_OK);
  s.check([] { EXPECT_TRUE(ticked(XMULT, "120")); });  // accepting the ratchet's settings turns it on
  s.click(XMULT, "IDOK").start();
  const Sent got = activate("analyze", "analyze_newtech");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("rat:it12up4down4au0num33give99equa;"), std::string::npos) << got[0];
  EXPECT_NE(got[0].find("chk0 rat12norss"), std::string::npos) << got[0];
}

// "set initial level": the level chosen in its sub-dialog is set by its
// command at once (also when the dialog is then cancelled), and the values
// the level sets are shown.
TEST_F(NewTechSearchDialog, InitialLevelIsSetAtOnce) {
  gtkXol("xmult: rep 1;");
  sent.clear();
  UiScript s;
  s.wait(XMULT).check([] { EXPECT_EQ(spin_shown(XMULT, "108"), 1); });
  s.click(XMULT, "IDM_AUTOSET");
  set_spin(s, "dialog_Level_Set", "113", 30);
  s.respond("dialog_Level_Set", GTK_RESPONSE_OK);
  s.check([] {
    EXPECT_EQ(spin_shown(XMULT, "108"), new_tech_settings().replications);
    EXPECT_DOUBLE_EQ(search_level_in_force(), 3.0);
  });
  s.click(XMULT, "button_cancel").start();
  EXPECT_EQ(activate("analyze", "analyze_newtech"), Sent{"xm:level 3.00 5;;"});
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(exvalis, 0);
}

// Ten taxa allow sectorial searches: ticking them with no kind of sector
// shows the warning once and keeps OK insensitive; the trees in memory with
// constraint-based sectors and no constraints enforced keep it too.
TEST_F(NewTechSearchDialog, SectorialChecksKeepOkInsensitive) {
  gtkXol(
      "xread 4 10\nA 0000\nB 0001\nC 0011\nD 0111\nE 1111\nF 1110\nG 1100\nH 1000\nI 1010\nJ 0101\n;\n"
      "xmult: norss nocss noxss; mult 1 = hold 2;");
  ASSERT_GT(trees_in_mem, 0);
  sent.clear();
  // The window's message boxes are recorded (rec.boxes), not shown.
  const std::string no_kind =
      "Please note...: If you set sectorial searches ON\nyou must have one of RSS, CSS, or XSS as ON.\nEither turn "
      "OFF Sectorial search, or connect RSS, CSS, or XSS";
  UiScript s;
  s.wait(XMULT).check([] { EXPECT_TRUE(sensitive(XMULT, "IDM_SECTSEARCH")); });
  s.click(XMULT, "IDM_SECTSEARCH").check([&] {
    EXPECT_EQ(rec.boxes, std::vector<std::string>{no_kind});
    EXPECT_FALSE(sensitive(XMULT, "IDOK"));
  });
  s.click(XMULT, "IDM_SECTSEARCH").check([] { EXPECT_TRUE(sensitive(XMULT, "IDOK")); });
  // On again: greyed without a second box.
  s.click(XMULT, "IDM_SECTSEARCH").check([&] {
    EXPECT_FALSE(sensitive(XMULT, "IDOK"));
    EXPECT_EQ(rec.boxes.size(), 1u);
  });
  // Constraint-based sectors chosen in the sectorial sub-dialog, on the trees in memory.
  s.click(XMULT, "IDM_SECTSEARCHSET");
  s.click("dialog_SectSch_Parms", "IDM_CSS");
  s.respond("dialog_SectSch_Parms", GTK_RESPONSE_OK);
  s.check([] { EXPECT_TRUE(sensitive(XMULT, "IDOK")); });
  s.click(XMULT, "IDM_RAM").check([&] {
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[1],
              "Please note...: Constrained sectorial searches on RAM trees\nrequire that constraints are ON\n\nTo run, "
              "you need to either enforce constraints, or\nturn off constrained sectorial searches (under\n"
              "\"Sect.Search\" settings)");
    EXPECT_FALSE(sensitive(XMULT, "IDOK"));
    EXPECT_FALSE(sensitive(XMULT, "IDM_REPLACETREES"));
    dialog_test::screenshot(shown_window(XMULT), "new_tech_search_sectorial_check");
  });
  s.click(XMULT, "button_cancel").start();
  const Sent got = activate("analyze", "analyze_newtech");
  EXPECT_EQ(got, Sent{"sec: gocomb 0;;"});  // the sectorial sub-dialog's own command only
  EXPECT_EQ(exvalis, 0);
  EXPECT_TRUE(s.finished());
}

// The resampling dialog's search: no seed, no parallel boxes, no consensus
// stabilisation, no trees in memory; the text is kept, not run, and the
// resampling command carries it.
TEST_F(NewTechSearchDialog, ResamplingKeepsTheComposedSearch) {
  can_do_parallel = 4;
  gtkXol("xmult: rat 0 dri 0 fuse 0 norss nocss noxss conse 3;");
  new_tech_dialog.start = 3;
  sent.clear();
  UiScript s;
  s.click("dialog_Resample", "123");
  s.wait(XMULT).check([] {
    GtkWidget* top = shown_window(XMULT);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(top)), "Search resampled datasets");
    EXPECT_FALSE(sensitive(XMULT, "119"));
    EXPECT_FALSE(sensitive(XMULT, "IDM_RAM"));
    EXPECT_FALSE(sensitive(XMULT, "IDM_DRIVERUSECONS"));
    for (const char* id : {"parallel_divide", "parallel_multiply", "xmult_coord"})
      EXPECT_FALSE(gtk_widget_get_visible(find_by_id(top, id))) << id;
    dialog_test::screenshot(top, "new_tech_search_resampling");
  });
  s.click(XMULT, "IDOK");
  s.click("dialog_Resample", "IDOK").start();
  const Sent got = activate("analyze", "analyze_resample");
  ASSERT_FALSE(got.empty());
  const std::string& text = got[0];  // the resampling runs as its own job; the search is never one
  EXPECT_EQ(text.find("rseed"), std::string::npos) << text;
  EXPECT_EQ(text.find("NTSch"), std::string::npos) << text;
  // A remembered start from the trees in memory opens without replacing trees.
  EXPECT_NE(text.find("[const-;xm:noverb nokeep;rat:it0"), std::string::npos) << text;
  EXPECT_NE(text.find("xm:rep10hit1nota"), std::string::npos) << text;  // trees in memory became random addition
  EXPECT_EQ(new_tech_settings().consense, 0);
}

// A job that excludes taxa from the consensus: taxon group 0 names the
// excluded and inactive taxa while the job is begun; the user's taxon
// groups and tree group 0 come back afterwards.
TEST_F(NewTechSearchDialog, ParallelJobGivesBackTheUsersGroups) {
  gtkXol("tgroup =0 (mine) 0 2; agroup =0 (first) 0 =3 (last) 4; xmult: rat 0 dri 0 fuse 0 norss nocss noxss;");
  ASSERT_STREQ(treegroup_name(0), "mine");
  const uint32_t taxa_before[] = {taxgroup[0], taxgroup[1], taxgroup[2], taxgroup[3], taxgroup[4]};
  const uint32_t defined_before = taxgroupdef;
  can_do_parallel = 2;
  num_parallel_autoruns = 0;
  delay_parallel_runs = 1;  // only the job's beginning runs here
  sent.clear();
  UiScript s;
  s.wait(XMULT).check([] {
    EXPECT_TRUE(gtk_widget_get_visible(find_by_id(shown_window(XMULT), "parallel_divide")));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(find_by_id(shown_window(XMULT), "parallel_multiply"))),
                 "run in parallel, multiplying work (2 tasks)");
  });
  s.click(XMULT, "IDM_DRIVERUSECONS");
  s.click(XMULT, "IDM_REPLACETREES");  // the trees in memory stay
  s.click(XMULT, "IDM_TAXA");
  s.click("dialog_select", "button_ok");
  s.click(XMULT, "parallel_divide").check([] {
    EXPECT_TRUE(ticked(XMULT, "parallel_divide"));
    EXPECT_FALSE(sensitive(XMULT, "IDM_RAM"));
    dialog_test::screenshot(shown_window(XMULT), "new_tech_search_parallel");
  });
  s.click(XMULT, "IDOK").start();
  const Sent got = activate("analyze", "analyze_newtech");
  delay_parallel_runs = 0;
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("rseed7;pxol begin NTSch1_ 2 /notrees /ram x1.000000 =const-;", 0), 0u) << got[0];
  EXPECT_NE(got[0].find(" / { 0 } ;"), std::string::npos) << got[0];
  EXPECT_STREQ(treegroup_name(0), "mine");
  for (int t = 0; t < 3; ++t) EXPECT_EQ(tree_in_group(t, 0), t != 1) << "tree " << t;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(taxgroup[i], taxa_before[i]) << "taxon " << i;
  EXPECT_EQ(taxgroupdef, defined_before);
  gtkXol("px get NTSch1_ ;");
  std::free(gtk_ppostprocess);
  gtk_ppostprocess = nullptr;
}

// A script-defined dialog with a search button for variable s (50 cells):
// the button opens the dialog, its OK, then the script dialog's OK.
void run_script_search() {
  auto titled = [](const char* title) {
    return dialog_test::shown_window([title](GtkWidget* w) {
      const char* t = GTK_IS_DIALOG(w) ? gtk_window_get_title(GTK_WINDOW(w)) : nullptr;
      return t && !std::strcmp(t, title);
    });
  };
  UiScript s;
  s.then([titled] {
    GtkWidget* d = titled("Script dialog");
    if (!d) return false;
    dialog_test::click(d, "NT Search");
    return true;
  });
  s.wait(XMULT).check([] {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_window(XMULT))), "NT Search");
    EXPECT_FALSE(gtk_widget_get_visible(find_by_id(shown_window(XMULT), "parallel_divide")));
  });
  s.click(XMULT, "IDOK");
  s.then([titled] {
    GtkWidget* d = titled("Script dialog");
    if (!d || shown_window(XMULT)) return false;
    dialog_test::click(d, "_Ok");
    return true;
  });
  s.start();
  gtkXol("opendlg 10 10 300 200 Script dialog\n  schnt s 10 10 100 20;\nclosedlg");
  EXPECT_TRUE(s.finished());
}

// The search is composed (no seed, never a job) into the script's
// variable, not run; a search too long for the variable is cut, with a note.
TEST_F(NewTechSearchDialog, ScriptDialogKeepsTheSearchInItsVariable) {
  gtkXol("xmult: rat 0 dri 0 fuse 0 norss nocss noxss; macro=; var: s[50];");
  new_tech_dialog.start = 2;
  can_do_parallel = 2;
  new_tech_dialog.is_a_parallel_run = 1;
  sent.clear();
  run_script_search();
  ASSERT_EQ(sent.size(), 1u);  // the script's own command only
  EXPECT_EQ(sent[0].rfind("opendlg", 0), 0u);
  EXPECT_EQ(cell_string(0), "const-;keep0 ;\nxm:noverb nokeep;" + RD + F +
                                "xm:rep10hit1nota nogive fuse0dri0chk0 rat0norss nocss noxss autoc 1 xmix;xm;\n");
  // Ten taxa, sectorial searches and a driven search: longer than 399 characters.
  gtkXol(
      "xread 4 10\nA 0000\nB 0001\nC 0011\nD 0111\nE 1111\nF 1110\nG 1100\nH 1000\nI 1010\nJ 0101\n;\n"
      "xmult: rss css xss rat 10000 dri 10000 conse 3 targ 32000 give 31000 upda;");
  NewTechSettings big = new_tech_settings();
  big.chklevel = 4;
  big.sec.ssminsize = big.sec.ssmaxsize = big.sec.ssdriftcycles = big.sec.ssnumrounds = 10000;
  set_new_tech_settings(big);
  new_tech_dialog.start = 1;
  output();
  run_script_search();
  EXPECT_EQ(output(), "Search string is too long to fit in variable\nIt will be truncated to fit\n");
  const std::string kept = cell_string(0);
  EXPECT_EQ(kept.size(), 399u) << kept;
  EXPECT_EQ(kept.rfind("const-;keep0 ;\nxm:noverb nokeep;rat:it10000", 0), 0u) << kept;
  gtkXol("macro-");
}

}  // namespace
