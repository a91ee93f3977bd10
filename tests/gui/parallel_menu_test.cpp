// The Analyze > Parallelization menu in the real main window, against a real
// PVM daemon of this host (a virtual machine of one host, started for each
// case): parallel runs switched on and off, the hosts probed for their
// processors by tasks of the headless program, the hosts and the number of
// tasks chosen in their dialogs, a job of the machine killed from the job
// table, and the menu states each step leaves. A case is skipped where PVM
// cannot run here.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "landmarks/landmarks.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/select_test_util.h"
#include "tests/support/pvm_daemon.h"

namespace {

const char* const ENTRIES[] = {
    "analyze_parallel_delayer", "analyze_parallel_waiter",        "analyze_parallel_num_tasker",
    "analyze_parallel_xmem",    "analyze_parallel_host_selecter", "analyze_parallel_hostatus",
    "analyze_parallel_killer",  "analyze_parallel_shower",        "analyze_parallel_locator"};

bool item_on(const char* item) {
  GtkWidget* w = menu_item_named("analyze", item);
  EXPECT_NE(w, nullptr) << item;
  return w && gtk_widget_get_sensitive(w);
}

// The entries of the menu that are on, in the order of ENTRIES.
std::vector<std::string> entries_on() {
  std::vector<std::string> on;
  for (const char* item : ENTRIES)
    if (item_on(item)) on.push_back(item);
  return on;
}

// The labels of the rows of a list of the shown selection dialog.
std::vector<std::string> listed(const char* view) {
  std::vector<std::string> out;
  GtkWidget* w = find_by_id(shown_window("dialog_select"), view);
  EXPECT_NE(w, nullptr) << view;
  if (!w) return out;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(w));
  GtkTreeIter it;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
    gchar* label = nullptr;
    gtk_tree_model_get(model, &it, 1, &label, -1);
    out.push_back(label ? label : "");
    g_free(label);
  }
  return out;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A script step that waits for the dialog of the framework titled title (the
// hosts are probed first, which takes a while), then runs act in it.
UiScript& in_dialog(UiScript& s, std::string title, std::function<void()> act) {
  s.then([title] { return Dialog_Now && gtk_window_get_title(GTK_WINDOW(Dialog_Now)) == title; });
  return s.check(std::move(act));
}

class ParallelMenu : public MainWindowTest {
 protected:
  std::unique_ptr<PvmDaemon> daemon;
  int cpus = 0;  // the processors a probe of this host reports

  void SetUp() override {
    daemon = std::make_unique<PvmDaemon>();
    if (!daemon->started()) GTEST_SKIP() << "PVM cannot start here: " << daemon->why();
    MainWindowTest::SetUp();
    // The window names the headless program for its tasks.
    set_program_name("xol");
    can_do_parallel = 0;
    delay_parallel_runs = 0;
    parallel_get_right_away = 0;
    cpus = give_nprocs();
  }
  void TearDown() override {
    if (!daemon || !daemon->started()) return;
    MainWindowTest::TearDown();
    if (numhosts >= 0) with_trap_frame([] { exit_parallel_mode(); });
    daemon.reset();
  }
  // Switches parallel runs on (or off) as the menu does.
  void enable() {
    activate("analyze", "analyze_handle_parallel");
    watchdog.restart();
  }
  // The host selection as the user leaves it: the script's steps, then OK.
  static void choose_hosts(const std::function<void(UiScript&)>& steps) {
    UiScript s;
    steps(s);
    s.click("dialog_select", "button_ok");
    s.start();
    parallel_host_selecter(nullptr, window());
    EXPECT_TRUE(s.finished());
  }
  // Runs the item with a script that plays in the dialogs it opens.
  Sent activate_with(const char* item, UiScript& s) {
    s.start();
    const Sent got = activate("analyze", item);
    EXPECT_TRUE(s.finished()) << item;
    watchdog.restart();
    return got;
  }
};

// Enabling probes the host and takes its processors as the tasks; the host
// is the one selected host; the status lists it; enabling again leaves
// parallel mode. The menu follows each step.
TEST_F(ParallelMenu, EnablingCountsTheProcessorsAndEnablingAgainLeaves) {
  EXPECT_EQ(entries_on(), std::vector<std::string>{});
  enable();
  EXPECT_EQ(rec.boxes, std::vector<std::string>{}) << "no host without a count";
  EXPECT_EQ(numhosts, 1);
  EXPECT_EQ(can_do_parallel, cpus);
  EXPECT_EQ(hostgroupdef, 1u);
  EXPECT_EQ(hostgroup[0] & 1u, 1u);
  EXPECT_STREQ(hostgroupname[0], "Selected_Hosts");
  EXPECT_TRUE(has(output(), fmt("Analyses in parallel will use %i tasks (=slave processes)\n", cpus)));
  // One host: nothing to choose among; no job: nothing to get or kill.
  EXPECT_EQ(entries_on(), (std::vector<std::string>{"analyze_parallel_delayer", "analyze_parallel_waiter",
                                                    "analyze_parallel_num_tasker", "analyze_parallel_xmem"}));

  parallel_host_status_checker(nullptr, window());
  EXPECT_EQ(output(), fmt("\nHost and XOL status: \n     %-15s  OK (with %i CPUs)\n\n", daemon->host().c_str(), cpus));

  enable();
  EXPECT_EQ(can_do_parallel, 0);
  EXPECT_EQ(numhosts, -1) << "parallel mode left";
  EXPECT_EQ(entries_on(), std::vector<std::string>{});
}

// The number of tasks is chosen up to the processors of the selected hosts;
// choosing the hosts again resets it to their total, with a note; a host
// taken out leaves no processor, and parallel runs go off.
TEST_F(ParallelMenu, TasksAndHostsChosenInTheirDialogs) {
  enable();
  UiScript tasks;
  in_dialog(tasks, "Number of tasks (=slaves)", [this] {
    GtkWidget* spin = find_by_id(Dialog_Now, "112");
    ASSERT_NE(spin, nullptr);
    double low = 0, high = 0;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(spin), &low, &high);
    EXPECT_EQ(high, cpus) << "up to the processors of the hosts";
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)), cpus);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 1);
    dialog_test::click(Dialog_Now, "Ok");
  });
  activate_with("analyze_parallel_num_tasker", tasks);
  EXPECT_EQ(danumprocs, cpus);
  EXPECT_EQ(can_do_parallel, 1);
  EXPECT_TRUE(has(output(), "Analyses in parallel will use 1 tasks (=slave processes)\n"));

  output();
  choose_hosts([this](UiScript& s) {
    s.wait("dialog_select").check([this] {
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_window("dialog_select"))), "Select Hosts to use");
      const std::vector<std::string> chosen = listed("tree_view");
      ASSERT_EQ(chosen.size(), 1u);
      EXPECT_TRUE(has(chosen[0], daemon->host()));
      EXPECT_EQ(listed("tree_view2"), std::vector<std::string>{});
    });
  });
  EXPECT_EQ(can_do_parallel, cpus);
  EXPECT_EQ(has(output(), fmt("Note: number of tasks to launch will be reset to the\ntotal number of processors in "
                              "the selected hosts (%i)\n",
                              cpus)),
            cpus != 1);

  // The host taken out: no processor left, parallel runs off.
  choose_hosts([](UiScript& s) { s.click("dialog_select", "button_invert"); });
  EXPECT_EQ(hostgroup[0] & 1u, 0u);
  EXPECT_EQ(hostgroupdef & 1u, 1u);
  EXPECT_EQ(can_do_parallel, 0);
  EXPECT_EQ(entries_on(), std::vector<std::string>{});
}

// A host whose program cannot start gives no count: a note at enabling, a
// star in the host list (not chosen), and the reason in the status.
TEST_F(ParallelMenu, HostsWithoutTheProgramAreMarked) {
  set_program_name("xol-nowhere");  // found neither beside the test nor by PVM
  std::string note;
  UiScript box;
  in_dialog(box, "Note", [&note] {
    note = dialog_test::label_texts(Dialog_Now);
    dialog_test::click(Dialog_Now, "Ok");
  });
  activate_with("analyze_handle_parallel", box);
  EXPECT_EQ(note,
            "Could not get the total number of processors\nin some of the hosts in the cluster...\n\nMake sure "
            "the right XOL binary is in $PVM_ROOT/bin/$PVM_ARCH");
  EXPECT_EQ(numhosts, 1);
  EXPECT_EQ(can_do_parallel, 0);
  EXPECT_TRUE(has(output(), "Analyses in parallel will use 0 tasks (=slave processes)\n"));

  parallel_host_status_checker(nullptr, window());
  EXPECT_EQ(output(), fmt("\nHost and XOL status: \n     %-15s  XOL unreachable in host\n\n", daemon->host().c_str()));

  UiScript s;
  s.wait("dialog_select").check([this] {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_window("dialog_select"))), "Select Hosts to use (bad hosts=*)");
    EXPECT_EQ(listed("tree_view"), std::vector<std::string>{});
    const std::vector<std::string> left_out = listed("tree_view2");
    ASSERT_EQ(left_out.size(), 1u);
    EXPECT_TRUE(has(left_out[0], daemon->host() + "*"));
  });
  s.respond("dialog_select", GTK_RESPONSE_CANCEL);
  s.start();
  parallel_host_selecter(nullptr, window());
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(hostgroup[0] & 1u, 1u) << "a cancelled choice changes no group";
}

// A job launched on the machine turns the job entries on; the retrieval
// toggle then adds its note; the job table kills the job marked, and the
// entries go off with it.
TEST_F(ParallelMenu, AJobOfTheMachineIsKilledFromTheJobTable) {
  enable();
  ASSERT_GT(can_do_parallel, 0);
  gtkXol("pxol begin Held 1 = mult; return;");
  ASSERT_EQ(fill_jobinfo(nullptr, 0), 1);
  gray_menus_now();  // as the window does after a command
  EXPECT_TRUE(item_on("analyze_parallel_killer"));
  EXPECT_TRUE(item_on("analyze_parallel_shower"));
  EXPECT_FALSE(item_on("analyze_parallel_locator")) << "one host";

  output();
  activate("analyze", "analyze_parallel_waiter");
  EXPECT_EQ(parallel_get_right_away, 1);
  const std::string toggled = output();
  EXPECT_TRUE(has(toggled, "When get'ting jobs, interrupting them\n"));
  EXPECT_TRUE(has(toggled,
                  "   Note: the jobs created with post-processing commands\n         will be retrieved as set when "
                  "when job created\n"));

  std::vector<std::string> shown_jobs;
  UiScript table;
  in_dialog(table, "Pending jobs", [&shown_jobs] {
    GtkWidget* name = find_by_id(Dialog_Now, "name1");
    ASSERT_NE(name, nullptr);
    shown_jobs.push_back(gtk_label_get_text(GTK_LABEL(name)));
    EXPECT_FALSE(gtk_widget_get_visible(find_by_id(Dialog_Now, "get2")));
    gtk_button_clicked(GTK_BUTTON(find_by_id(Dialog_Now, "get1")));
    dialog_test::click(Dialog_Now, "Ok");
  });
  const Sent killed = activate_with("analyze_parallel_killer", table);
  EXPECT_EQ(shown_jobs, std::vector<std::string>{"Held"});
  ASSERT_FALSE(killed.empty());
  EXPECT_EQ(killed.front(), "pxol kill Held ;;");
  EXPECT_EQ(fill_jobinfo(nullptr, 0), 0) << "the job is gone";
  gray_menus_now();
  EXPECT_FALSE(item_on("analyze_parallel_killer"));
  EXPECT_FALSE(item_on("analyze_parallel_shower"));
}

}  // namespace
