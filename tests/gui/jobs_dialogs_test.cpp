// The small comparison dialogs, the consensus dialogs, the count of specific
// changes and the parallel-job dialogs, in the real main window: each item
// is activated as a click activates it, its dialog set as a user sets it,
// and every text the window hands to the interpreter is recorded as the
// command loop receives it (the window adds a ";").
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/parallel_jobs_text.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "optim/optim.h"
#include "parallel/parallel.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/select_test_util.h"
#include "tests/support/test_window.h"
#include "trees/trees.h"

namespace {

GtkWidget* jobs_widget(const char* id) { return Dialog_Now ? find_by_id(Dialog_Now, id) : nullptr; }
void jobs_toggle(const char* id) {
  GtkWidget* w = jobs_widget(id);
  ASSERT_NE(w, nullptr) << id;
  gtk_button_clicked(GTK_BUTTON(w));
}
void jobs_set_spin(const char* id, double value) {
  GtkWidget* w = jobs_widget(id);
  ASSERT_NE(w, nullptr) << id;
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), value);
}
bool jobs_sensitive(const char* id) {
  GtkWidget* w = jobs_widget(id);
  return w && gtk_widget_get_sensitive(w);
}
void jobs_set_text(const char* id, const std::string& text) {
  GtkWidget* w = jobs_widget(id);
  ASSERT_NE(w, nullptr) << id;
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), text.c_str(), -1);
}
// A key in a text view, as the display delivers it (the dialog hears of it
// before the view takes it).
void jobs_key_in(const char* id) {
  GtkWidget* w = jobs_widget(id);
  ASSERT_NE(w, nullptr) << id;
  dialog_test::press(w, GDK_KEY_Right);
}

class JobsDialogs : public MainWindowTest {};

struct JobsCase {
  const char* top;
  const char* item;
  const char* picture;        // the name of its screenshot
  std::function<void()> set;  // what the user changes before OK
  Sent want;
};

// Each dialog as first shown, then changed: the text it sends on OK.
TEST_F(JobsDialogs, EachDialogSendsWhatItsControlsSay) {
  const std::vector<JobsCase> cases = {
      {"trees", "trees_SubComparisons_groups", "compare_groups", {}, {"tcomp   0 1; ;"}},
      {"trees", "trees_SubComparisons_groups", "", [] { jobs_toggle("502"), jobs_toggle("506"); }, {"tcomp*] 0 1; ;"}},
      // The choices are kept to the next opening.
      {"trees", "trees_SubComparisons_groups", "", [] { jobs_set_spin("504", 2); }, {"tcomp*] 0 2; ;"}},
      {"trees", "trees_SubComparisons_spr", "spr_distances", {}, {" sprdiff 0 1 100x5 ; ;"}},
      {"trees",
       "trees_SubComparisons_spr",
       "",
       [] { jobs_set_spin("209", 0), jobs_set_spin("204", 20), jobs_toggle("207"); },
       {" sprdiff * 0 1 20 ; ;"}},
      {"trees", "trees_consensus", "consensus", {}, {" nel / ;;"}},
      {"trees",
       "trees_consensus",
       "",
       [] {
         jobs_toggle("IDM_MAJORITY");
         EXPECT_TRUE(jobs_sensitive("106"));
         jobs_set_spin("106", 70);
         jobs_toggle("IDM_FREQDIF");
       },
       {" nel / ;major=70 / ;freqd=0 / ;;"}},
      {"trees",
       "trees_SubComparisons_freqs",
       "group_freqs",
       [] {
         jobs_toggle("IDM_TREESAVE");
         jobs_set_spin("109", 2);
       },
       {"major (2);;"}},
      {"opt",
       "opt_count",
       "count_changes",
       [] {
         EXPECT_FALSE(jobs_sensitive("IDOK"));
         jobs_set_text("101", "0");
         jobs_set_text("103", "1 2");
         jobs_key_in("103");
         EXPECT_TRUE(jobs_sensitive("IDOK"));
         jobs_toggle("109");
       },
       {"change ] // [ 0 ][ 1 2 ] ; ;"}},
  };
  for (const JobsCase& c : cases) {
    watchdog.restart();
    dialog_test::later({[&c] {
      ASSERT_NE(Dialog_Now, nullptr) << c.item;
      if (*c.picture) {
        EXPECT_TRUE(dialog_test::screenshot(Dialog_Now, c.picture));
      }
      if (c.set) c.set();
      dialog_test::click(Dialog_Now, "Ok");
    }});
    EXPECT_EQ(activate(c.top, c.item), c.want) << c.item;
    EXPECT_EQ(exvalis, 1) << c.item;
  }
  EXPECT_EQ(majorcut, 70);
}

// A dialog cancelled sends nothing; OK cannot be pressed while the choice
// makes no sense; a typed menu run with "=r" takes the current values unseen.
TEST_F(JobsDialogs, CancelRefusalsAndUnseenRuns) {
  dialog_test::later({[] {
    jobs_set_spin("500", 1);
    EXPECT_FALSE(jobs_sensitive("IDOK"));  // a tree compared with itself
    jobs_set_spin("504", 2);
    EXPECT_TRUE(jobs_sensitive("IDOK"));
  }});
  dialog_test::later({[] { dialog_test::click(Dialog_Now, "Cancel"); }});
  EXPECT_EQ(activate("trees", "trees_SubComparisons_groups"), Sent{});
  EXPECT_EQ(exvalis, 0);

  dialog_test::later({[] {
    jobs_toggle("IDM_NELSEN");
    EXPECT_FALSE(jobs_sensitive("IDOK"));  // no consensus chosen
    jobs_toggle("IDM_NELSEN");
    EXPECT_TRUE(jobs_sensitive("IDOK"));
    dialog_test::click(Dialog_Now, "Cancel");
  }});
  EXPECT_EQ(activate("trees", "trees_consensus"), Sent{});
  EXPECT_EQ(exvalis, 0);

  // The "from" text is needed: cleared after "Ok" became sensitive, the
  // dialog tells so and counts nothing.
  dialog_test::later({[] {
    jobs_set_text("101", "0");
    jobs_set_text("103", "1");
    jobs_key_in("101");
    jobs_set_text("101", "");
    dialog_test::click(Dialog_Now, "Ok");
  }});
  dialog_test::later({[] { dialog_test::click(Dialog_Now, "Ok"); }});
  EXPECT_EQ(activate("opt", "opt_count"), Sent{});
  EXPECT_EQ(exvalis, 0);

  autorun_typed_menu = 1;
  EXPECT_EQ(activate("trees", "trees_SubComparisons_spr"), Sent{" sprdiff 0 1 100x5 ; ;"});
  EXPECT_EQ(autorun_typed_menu, 0);
  EXPECT_EQ(exvalis, 1);
}

// The "group" radios of the count of changes are offered only while some
// group is defined: none in the small data set; the trees that a comparison
// saves come in tree groups of their own.
TEST_F(JobsDialogs, CountChangesOffersGroupsOnlyWhenDefined) {
  for (const bool groups : {false, true}) {
    if (groups) gtkXol("tcomp* 0 1;");
    dialog_test::later({[groups] {
      ASSERT_NE(Dialog_Now, nullptr);
      EXPECT_EQ(jobs_sensitive("IDM_TREEGROUP"), groups);
      EXPECT_FALSE(jobs_sensitive("IDM_CHARGROUP"));
      EXPECT_TRUE(jobs_sensitive("IDM_TREESELECT"));
      dialog_test::click(Dialog_Now, "Cancel");
    }});
    EXPECT_EQ(activate("opt", "opt_count"), Sent{});
  }
}

// With trees collapsed for consensuses, the group-frequency dialog has the
// optimisation memory laid out when it opens: the collapsed trees are scored.
TEST_F(JobsDialogs, GroupFrequenciesPrepareScoringForCollapsedTrees) {
  for (const bool collapsing : {false, true}) {
    gtkXol(collapsing ? "coll temp; coll 1;" : "coll notemp;");
    wipetag(&opttag);
    ASSERT_EQ(opttag, 0u);
    dialog_test::later({[collapsing] {
      ASSERT_NE(Dialog_Now, nullptr);
      EXPECT_EQ(opttag != 0, collapsing);
      dialog_test::click(Dialog_Now, "Ok");
    }});
    EXPECT_EQ(activate("trees", "trees_SubComparisons_freqs"), Sent{"major [0];;"});
    EXPECT_EQ(exvalis, 1);
  }
  gtkXol("coll notemp;");
}

// Long from and to texts go whole into the command; beyond what the
// interpreter takes as one instruction it refuses the command plainly.
TEST_F(JobsDialogs, LongStateTextsReachTheCommandWhole) {
  for (const int pairs : {1000, 3000}) {
    std::string from, to;
    for (int i = 0; i < pairs; ++i) from += "0 ", to += "1 ";
    dialog_test::later({[&] {
      jobs_set_text("101", from);
      jobs_set_text("103", to);
      jobs_key_in("103");
      EXPECT_TRUE(jobs_sensitive("IDOK"));
      dialog_test::click(Dialog_Now, "Ok");
    }});
    const size_t seen = rec.all().size();
    const Sent got = activate("opt", "opt_count");
    EXPECT_EQ(exvalis, 1);
    if (pairs == 1000) {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_TRUE(got[0] == "change   // [ " + from + " ][ " + to + " ] ; ;") << got[0].size();
    } else {
      EXPECT_EQ(got, Sent{});
      EXPECT_NE(rec.all().find("Sorry, instructions are too long (12024 bytes", seen), std::string::npos);
    }
  }
}

// The TPS export: the configuration chosen among the landmark characters,
// and a file name that cannot change the command.
TEST_F(JobsDialogs, TpsExportChoosesTheConfigurationAndGuardsTheName) {
  const std::string data = std::string(::testing::TempDir()) + "landmarks.xol";
  FILE* out = std::fopen(data.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs(
      "xread\n3 5\n&[landmark 2D]\nA 0,0 1,0 1,1\nB 0,1 1,0 1,2\nC 1,0 1,1 0,1\nD 0,0 2,0 1,1\nE 2,0 1,0 1,1\n"
      "&[landmark 2D]\nA 0,0 1,0\nB 0,1 1,0\nC 1,0 1,1\nD 0,0 2,0\nE 2,0 1,0\n&[num]\nA 0\nB 1\nC 1\nD 0\nE "
      "1\n;\nproc/;\n",
      out);
  std::fclose(out);
  gtkXol(("proc " + data + ";").c_str());
  ASSERT_EQ(nc, 3) << rec.all();
  ASSERT_EQ(trees_in_mem, 0);
  char tmpl[] = "/tmp/xol-tps-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::function<void()> accept_when_ready = [&] {
    GtkFileChooser* c = dialog_test::shown_chooser();
    ASSERT_NE(c, nullptr);
    char* folder = gtk_file_chooser_get_current_folder(c);
    const bool there = folder && dir == folder;
    g_free(folder);
    if (there)
      gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
    else
      dialog_test::later({accept_when_ready});
  };
  auto save_as = [&](const std::string& typed) {
    dialog_test::later({[&, typed] {
                          GtkFileChooser* c = dialog_test::shown_chooser();
                          ASSERT_NE(c, nullptr);
                          gtk_file_chooser_set_current_folder(c, dir.c_str());
                          gtk_file_chooser_set_current_name(c, typed.c_str());
                        },
                        accept_when_ready});
  };
  // Acts in the configuration chooser once it is shown (row -1: Cancel).
  std::function<void(int)> choose = [&](int row) {
    dialog_test::later({[&, row] {
      if (!Dialog_Now || dialog_test::shown_chooser()) {
        choose(row);
        return;
      }
      if (row < 0) {
        dialog_test::click(Dialog_Now, "Cancel");
        return;
      }
      EXPECT_TRUE(gtk_widget_get_visible(jobs_widget("33")));  // a numeric character is there too
      dialog_test::screenshot(Dialog_Now, "tps_configuration");
      gtk_combo_box_set_active(GTK_COMBO_BOX(jobs_widget("100")), row);
      dialog_test::click(Dialog_Now, "Ok");
    }});
  };
  save_as("shapes one");
  choose(1);
  EXPECT_EQ(activate("data", "data_SubExport_TPS"), Sent{"export | " + dir + "/shapes^one.tps 1 ;;"});
  // A ";" cannot end the command early: it is made harmless; a quote is refused.
  save_as("x;keep 0");
  choose(0);
  EXPECT_EQ(activate("data", "data_SubExport_TPS"), Sent{"export | " + dir + "/x-keep^0.tps 0 ;;"});
  save_as("it's");
  EXPECT_EQ(activate("data", "data_SubExport_TPS"), Sent{});
  // The chooser cancelled: nothing is exported.
  save_as("later");
  choose(-1);
  EXPECT_EQ(activate("data", "data_SubExport_TPS"), Sent{});
  EXPECT_EQ(dalandis, -1);
  for (const char* f : {"/shapes one.tps", "/x-keep 0.tps"}) std::remove((dir + f).c_str());
  rmdir(dir.c_str());
}

// The job tables: the marks each box leaves, the "all" boxes, and the
// commands the handlers make of them.
TEST_F(JobsDialogs, JobTablesLeaveTheMarksTheBoxesSay) {
  static const char* const names[] = {"Resam1_", "Sch2_", "NTSch3_"};
  auto jobs = [] {
    num_running_jobs = 3;
    for (int i = 0; i < 3; ++i) {
      jobinfo[i] = JobInfoRow{};
      jobinfo[i].name = names[i];
      jobinfo[i].num_tasks = 4;
      jobinfo[i].percent_done = 50 * i;
    }
  };
  jobs();
  dialog_test::later({[] {
    dialog_test::screenshot(Dialog_Now, "kill_jobs");
    EXPECT_FALSE(gtk_widget_get_visible(jobs_widget("wait1")));
    EXPECT_FALSE(gtk_widget_get_visible(jobs_widget("get4")));
    jobs_toggle("get1"), jobs_toggle("get3"), jobs_toggle("get3");
    jobs_toggle("get11");  // all on
    jobs_toggle("get2");   // one off again
    dialog_test::click(Dialog_Now, "Ok");
  }});
  open_dialog(KillJobsFunc, "Pending jobs", GTK_WIDGET(window()));
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(kill_jobs_text(jobinfo, 3), "pxol kill Resam1_ NTSch3_ ;");

  jobs();
  dialog_test::later({[] {
    dialog_test::screenshot(Dialog_Now, "pending_jobs");
    jobs_toggle("get1"), jobs_toggle("wait1");  // wait wins
    jobs_toggle("get2"), jobs_toggle("get2");   // twice: nothing
    jobs_toggle("wait3"), jobs_toggle("spy3");  // spy wins
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(jobs_widget("wait3"))));
    dialog_test::click(Dialog_Now, "Ok");
  }});
  open_dialog(PendingJobsFunc, "Pending job status", GTK_WIDGET(window()));
  EXPECT_EQ(exvalis, 1);
  const std::vector<JobStep> steps = pending_jobs_steps(std::vector<JobInfoRow>(jobinfo, jobinfo + 3), true);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].text, "pxol wait Resam1_ ;");
  EXPECT_EQ(steps[1].text, "pxol spy NTSch3_ ; ");

  // "all" get, then "all" wait: every job waits; Cancel leaves exvalis 0.
  jobs();
  dialog_test::later({[] {
    jobs_toggle("get11"), jobs_toggle("wait11");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(job_choice(jobinfo[i]), 2);
    dialog_test::click(Dialog_Now, "Cancel");
  }});
  open_dialog(PendingJobsFunc, "Pending job status", GTK_WIDGET(window()));
  EXPECT_EQ(exvalis, 0);

  // A refresh that finds other jobs ends the dialog as OK.
  jobs();
  dialog_test::later({[] {
    jobs_toggle("get2");
    ASSERT_NE(dlgptr, nullptr);
    dlgptr(dialog_message(MSG_TIMER), nullptr);
  }});
  open_dialog(PendingJobsFunc, "Pending job status", GTK_WIDGET(window()));
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(do_timer, 0);
}

// The items of the parallelization menu that need no hosts.
TEST_F(JobsDialogs, ParallelItemsWithoutHosts) {
  const int delay = delay_parallel_runs;
  activate("analyze", "analyze_parallel_delayer");
  EXPECT_EQ(delay_parallel_runs, !delay);
  EXPECT_NE(rec.all().find(delay_parallel_runs ? "Delaying retrieval of jobs in parallel until requested by user\n"
                                               : "Waiting for parallel jobs to finish and retrieving automatically\n"),
            std::string::npos);
  parallel_get_right_away = 1;
  activate("analyze", "analyze_parallel_waiter");
  EXPECT_EQ(parallel_get_right_away, 0);
  EXPECT_NE(rec.all().find("When get'ting jobs, waiting for them to finish\n"), std::string::npos);
  EXPECT_EQ(rec.all().find("Note: the jobs created"), std::string::npos);  // no job runs
  const Sent located = activate("analyze", "analyze_parallel_locator");
  ASSERT_FALSE(located.empty());
  EXPECT_EQ(located.front(), "pxol stat;;");

  dialog_test::later({[] {
    ASSERT_NE(Dialog_Now, nullptr);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(jobs_widget("112"))), 100);
    dialog_test::screenshot(Dialog_Now, "task_memory");
    jobs_set_spin("112", 250);
    dialog_test::click(Dialog_Now, "Ok");
  }});
  activate("analyze", "analyze_parallel_xmem");
  EXPECT_DOUBLE_EQ(parallel_xmem, 2.5);
  parallel_xmem = 1.0;

  // No jobs: the killer kills none.
  dialog_test::later({[] { dialog_test::click(Dialog_Now, "Ok"); }});
  EXPECT_EQ(activate("analyze", "analyze_parallel_killer"), Sent{});
  EXPECT_NE(rec.all().find("No jobs specified (none killed!)\n"), std::string::npos);
}

}  // namespace
