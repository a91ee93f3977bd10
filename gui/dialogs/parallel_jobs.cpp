// The Analyze > Parallelization menu: switching parallel runs on and off,
// the hosts and number of tasks, how jobs are retrieved, and the table of
// running jobs in which the user marks jobs to kill, get, report on or spy.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/parallel_jobs_text.h"
#include "gui/dialogs/scope_choices.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "parallel/parallel.h"

namespace {

// A dialog's state is nonzero while it is open: 2 lets messages in, 1 holds them back while one is
// being handled.
DialogState kill_dlg, pending_dlg;
int all_ticked = 0;                          // the killer's "all" box
int all_get = 0, all_wait = 0, all_spy = 0;  // the pending-jobs "all" boxes
// Tells refill_jobinfo how many old rows hold marks worth carrying over; 0 means that there are
// none.
int rows_now = 0;                            // rows of jobinfo as the job table was last filled

// Widget ids are the column name plus a row counted from 1, so "get" and 3 give "get3", which
// belongs to jobinfo[2]. Row 11 is the box that acts on a whole column.
GtkWidget* cell(const DialogState& d, const char* column, int row) {
  return d.object((std::string(column) + std::to_string(row)).c_str());
}

// The cap keeps the loops that index jobinfo inside the table when more jobs run than it has rows.
int job_count() { return std::min(num_running_jobs, JOBINFO_ROWS); }

// Refills jobinfo from the job slots, keeping each job's marks with the job
// (a job that ended takes its marks away, a new job comes unmarked). The
// rows filled, or -1 when the query failed.
int refill_jobinfo() {
  // The marks must be copied out first, because the fill overwrites the rows they sit in. On
  // failure rows_now keeps its old value, and rows starts at -1 so that a fill that never delivers
  // a count is taken as failed.
  const std::vector<JobMark> marks = job_marks(jobinfo, rows_now);
  int rows = -1;
  with_trap_frame([&] { rows = fill_jobinfo(nullptr, 1); });
  if (rows < 0) return -1;
  restore_job_marks(jobinfo, rows, marks);
  rows_now = rows;
  return rows;
}

void fill_row_labels(const DialogState& d, int i) {
  const JobInfoRow& r = jobinfo[i - 1];
  set_label_text(cell(d, "name", i), r.name ? r.name : "");
  set_label_text(cell(d, "tasks", i), std::to_string(r.num_tasks).c_str());
  set_label_text(cell(d, "perc", i), std::to_string(r.percent_done).c_str());
  show_widget(cell(d, "err", i), r.tasks_in_error > 0);
}

// --- killing -------------------------------------------------------------------

void kill_message(int number) {
  const int jobs = job_count();
  // Numbers from 101 up are row boxes: 103 is row 3, held in jobinfo[2]. Numbers beyond the last
  // job are ignored, which keeps the index in range.
  if (number > 100 && number < 200 && number - 100 <= jobs) {
    unsigned char& choice = job_choice(jobinfo[number - 101]);
    // Only bit 1 is the kill mark, and bit 2 is carried through unchanged: 0 becomes 1, 3 becomes
    // 2 and 2 becomes 3.
    choice = (choice & 1) ? (choice & 2) : (choice | 1);
  } else if (number == 333) {
    all_ticked = !all_ticked;
    for (int i = 1; i <= jobs; ++i) {
      set_active(cell(kill_dlg, "get", i), all_ticked);
      unsigned char& choice = job_choice(jobinfo[i - 1]);
      choice = all_ticked ? (choice | 1) : (choice & 2);
    }
  }
}

// State 1 drops whatever arrives while a message is handled. Flipping a box from code can raise a
// click of its own, and letting that in would toggle the mark just set.
void kill_messages(DialogMsg msg, GtkWidget*) {
  if (msg.opening() || kill_dlg.state != 2) return;
  kill_dlg.state = 1;
  kill_message(msg.number);
  kill_dlg.state = 2;
}

// --- pending jobs ----------------------------------------------------------------

void untick(int i, const char* column) { set_active(cell(pending_dlg, column, i), false); }

void show_progress() {
  DialogState& d = pending_dlg;
  bool unfinished = false;
  for (int i = 1; i <= job_count(); ++i) {
    const JobInfoRow& r = jobinfo[i - 1];
    set_label_text(cell(d, "perc", i), std::to_string(r.percent_done).c_str());
    show_widget(cell(d, "err", i), r.tasks_in_error > 0);
    show_widget(cell(d, "buff", i), r.needs_attention != 0);
    if (r.percent_done < 100) unfinished = true;
  }
  // Once every row stands at 100 percent there is nothing left to follow, so the automatic update
  // ends. An empty table counts as finished too.
  if (!unfinished) {
    do_timer = 0;
    set_sensitive(d.object("noupdate"), false);
  }
}

void pending_message(int number) {
  DialogState& d = pending_dlg;
  const int jobs = job_count();
  // The hundreds digit picks the column and the rest the row: 204 is the "wait" box of row 4. The
  // lower bound on the remainder shuts out 200 and 300, which would index before the first row.
  if (number > 100 && number < 400 && number % 100 >= 1 && number % 100 <= jobs) {
    const int i = number % 100;
    JobInfoRow& r = jobinfo[i - 1];
    // Get, wait and spy exclude one another within a row. Get and wait share job_choice as 1 and
    // 2, so setting one replaces the other and only its box needs unticking; spy is a separate
    // flag that has to be cleared by hand.
    switch (number / 100) {
      case 1:
        job_choice(r) = job_choice(r) == 1 ? 0 : 1;
        if (job_choice(r) == 1) {
          untick(i, "wait");
          untick(i, "spy");
          job_spy(r) = 0;
        }
        break;
      case 2:
        if (job_choice(r) == 2) {
          job_choice(r) = 0;
        } else {
          job_choice(r) = 2;
          untick(i, "get");
          untick(i, "spy");
          job_spy(r) = 0;
        }
        break;
      default:
        job_spy(r) = !job_spy(r);
        if (job_spy(r)) {
          untick(i, "wait");
          untick(i, "get");
          job_choice(r) = 0;
        }
        break;
    }
    return;
  }
  switch (number) {
    case 1333:
    case 1444:
    case 1555: {
      // The three column-wide boxes run through the same code; flag and mine select which one was
      // clicked. A flag already set means this click takes the column's marks away.
      int& flag = number == 1333 ? all_get : number == 1444 ? all_wait : all_spy;
      const char* mine = number == 1333 ? "get" : number == 1444 ? "wait" : "spy";
      if (flag) {
        flag = 0;
        for (int i = 1; i <= jobs; ++i) {
          untick(i, mine);
          if (number == 1555)
            job_spy(jobinfo[i - 1]) = 0;
          else
            job_choice(jobinfo[i - 1]) = 0;
        }
        break;
      }
      // At most one column-wide flag is on at a time, so all three are cleared before this one is
      // set. The clicked box is left alone, as the click itself has already changed it.
      all_get = all_wait = all_spy = 0;
      flag = 1;
      for (const char* other : {"get", "wait", "spy"})
        if (std::string(other) != mine) set_active(d.object((std::string(other) + "11").c_str()), false);
      for (int i = 1; i <= jobs; ++i) {
        JobInfoRow& r = jobinfo[i - 1];
        for (const char* column : {"get", "wait", "spy"}) set_active(cell(d, column, i), std::string(column) == mine);
        job_choice(r) = number == 1333 ? 1 : number == 1444 ? 2 : 0;
        job_spy(r) = number == 1555;
      }
      break;
    }
    // The timeout fires every 5000 ms, that is 5 seconds. Its source id is not kept, so stopping
    // relies on do_timer, which is cleared by "noupdate", by OK and Cancel, and after the dialog's
    // loop ends.
    case 1223:
      set_sensitive(d.object("update"), false);
      set_sensitive(d.object("noupdate"), true);
      do_timer = 1;
      g_timeout_add(5000, autotimer, nullptr);
      break;
    case 1222:
      do_timer = 0;
      set_sensitive(d.object("noupdate"), false);
      set_sensitive(d.object("update"), true);
      break;
    case MSG_TIMER: {
      // Both closing buttons are insensitive while the table is rewritten, so the user cannot end
      // the dialog on half-filled rows.
      set_sensitive(d.object("button_cancel"), false);
      set_sensitive(d.object("IDOK"), false);
      const int rows = refill_jobinfo();
      set_sensitive(d.object("button_cancel"), true);
      set_sensitive(d.object("IDOK"), true);
      // A failed refill returns -1, which also differs from the count whenever jobs were counted,
      // and so ends the dialog as well.
      if (rows != num_running_jobs) {
        // Other jobs than those shown: the dialog ends as with OK, the marks
        // kept with the jobs they were made for.
        exvalis = 2;
        // The response makes gtk_dialog_run in PendingJobsFunc return. exvalis has to be 2 by
        // then, because it is read right after the loop.
        if (d.window) gtk_dialog_response(GTK_DIALOG(d.window), GTK_RESPONSE_OK);
        break;
      }
      show_progress();
      break;
    }
    case 777:
      do_timer = 0;
      exvalis = 3;
      break;
    case 888:
      do_timer = 0;
      exvalis = 2;
      break;
    default:
      break;
  }
}

void pending_messages(DialogMsg msg, GtkWidget*) {
  if (msg.opening() || pending_dlg.state != 2) return;
  pending_dlg.state = 1;
  pending_message(msg.number);
  // State goes back to 2 only if it is still 1. If handling the message changed it, that value
  // stands; otherwise a closed dialog would look open and PendingJobsFunc would refuse to open it
  // again.
  if (pending_dlg.state == 1) pending_dlg.state = 2;
}

// The "Checking status" preface of both menu items: the job table filled
// afresh, unmarked.
void check_pending_jobs() {
  ParallelReport(nullptr);
  ParallelReport("\nChecking status of pending jobs...please wait\n");
  // Zeroing rows_now first forgets the marks of an earlier dialog. The new row count then becomes
  // num_running_jobs as well, and the timer later compares its refills with that figure to notice
  // that jobs came or went.
  rows_now = 0;
  int rows = 0;
  with_trap_frame([&] { rows = fill_jobinfo(nullptr, 1); });
  set_num_running_jobs(rows_now = rows);
  ParallelReport(nullptr);
}

void host_check() {
  ParallelReport("\nChecking XOL in all hosts...please wait");
  with_trap_frame([] { check_host_integrity(); });
}

// A host past the end of the status list gives 0, the same as one whose processors could not be
// counted, so callers need a single test. The index must not be negative.
int host_cpus(int host) {
  return host < static_cast<int>(gtk_host_status_cpus.size()) ? gtk_host_status_cpus[static_cast<size_t>(host)] : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The job table dialogs
// ---------------------------------------------------------------------------

void KillJobsFunc(DialogMsg msg, GtkWidget* parent) {
  // The function is called both to open the dialog and with later messages; the latter go on to
  // kill_messages. A second opening while the dialog is up is ignored.
  DialogState& d = kill_dlg;
  if (!msg.opening()) {
    kill_messages(msg, parent);
    return;
  }
  if (d.state) return;
  d.open("dialog_ParallelJobsStatus", kill_messages, msg.title, parent);
  all_ticked = 0;
  // The pending-jobs dialog uses the same window layout, so the columns that have no meaning for
  // killing are hidden here, row 0 included.
  for (const char* column : {"spy", "wait", "post", "trees", "buff"})
    for (int i = 0; i <= 10; ++i) show_widget(cell(d, column, i), false);
  for (const char* id : {"wait11", "wait12", "spy11", "spy12"}) show_widget(d.object(id), false);
  const int jobs = job_count();
  for (int i = 1; i <= jobs; ++i) {
    // The mark is cleared along with the box's connection, so a job is killed only if it is ticked
    // in this dialog. The number 100 + i is what kill_message decodes.
    job_choice(jobinfo[i - 1]) = 0;
    if (GtkWidget* box = cell(d, "get", i))
      g_signal_connect(box, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(100 + i));
    fill_row_labels(d, i);
  }
  // The layout has ten rows; those without a job are hidden.
  for (int i = jobs + 1; i <= 10; ++i)
    for (const char* column : {"get", "name", "tasks", "perc", "err"}) show_widget(cell(d, column, i), false);
  if (jobs == 1) {
    show_widget(d.object("get11"), false);
    show_widget(d.object("get12"), false);
  } else if (GtkWidget* all = d.object("get11")) {
    g_signal_connect(all, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(333));
  }
  show_widget(d.object("update"), false);
  show_widget(d.object("noupdate"), false);
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  d.run();
}

// Runs its own gtk_dialog_run instead of DialogState::run, because the timer and the buttons leave
// their outcome in exvalis, which has to be translated after the loop. On return exvalis is 1 for
// accepted and 0 for cancelled, and the marks are left in jobinfo for parallel_job_shower.
void PendingJobsFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& d = pending_dlg;
  if (!msg.opening()) {
    pending_messages(msg, parent);
    return;
  }
  if (d.state) return;
  d.open("dialog_ParallelJobsStatus", pending_messages, msg.title, parent);
  all_get = all_wait = all_spy = 0;
  const int jobs = job_count();
  bool unfinished = false;
  auto connect_cell = [&](const char* column, int i, int number) {
    if (GtkWidget* w = cell(d, column, i))
      g_signal_connect(w, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(number));
  };
  for (int i = 1; i <= jobs; ++i) {
    JobInfoRow& r = jobinfo[i - 1];
    job_spy(r) = job_choice(r) = 0;
    connect_cell("get", i, 100 + i);
    connect_cell("wait", i, 200 + i);
    connect_cell("spy", i, 300 + i);
    fill_row_labels(d, i);
    show_widget(cell(d, "post", i), r.postprocess_text != nullptr);
    show_widget(cell(d, "trees", i), r.trees_ready != 0);
    show_widget(cell(d, "buff", i), r.needs_attention != 0);
    if (r.percent_done < 100) unfinished = true;
  }
  for (int i = jobs + 1; i <= 10; ++i)
    for (const char* column : {"get", "spy", "wait", "name", "tasks", "perc", "err", "post", "trees", "buff"})
      show_widget(cell(d, column, i), false);
  if (jobs == 1) {
    for (const char* id : {"get11", "get12", "wait11", "wait12", "spy11", "spy12"}) show_widget(d.object(id), false);
  } else {
    connect_cell("get", 11, 1333);
    connect_cell("wait", 11, 1444);
    connect_cell("spy", 11, 1555);
  }
  // OK and Cancel send messages too, so that a click stops the timer and records its meaning in
  // exvalis at once.
  for (const auto& [id, number] :
       {std::pair<const char*, int>{"noupdate", 1222}, {"update", 1223}, {"button_cancel", 777}, {"IDOK", 888}})
    if (GtkWidget* w = d.object(id))
      g_signal_connect(w, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(number));
  // No timer runs at the opening, so there is nothing to stop yet; starting one is offered only
  // while some job is below 100 percent.
  set_sensitive(d.object("noupdate"), false);
  if (!unfinished) set_sensitive(d.object("update"), false);
  exvalis = 0;
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  // Set by hand since DialogState::run is not used here; in any other state pending_messages would
  // drop every message.
  d.state = 2;
  // A typed menu run accepts the dialog at once without waiting for the user. The flag is cleared
  // first, so it serves for this one dialog only.
  if (autorun_typed_menu) {
    autorun_typed_menu = 0;
    do_timer = 0;
    exvalis = 1;
    d.close();
    return;
  }
  const int response = d.window ? gtk_dialog_run(GTK_DIALOG(d.window)) : GTK_RESPONSE_CANCEL;
  // Needed here as well, because closing the window by other means than the buttons sends neither
  // 777 nor 888.
  do_timer = 0;
  // A code above 1 came from a message: 2 (OK, or a changed job table) becomes 1 and 3 (Cancel)
  // becomes 0. Otherwise no such message came and the GTK response decides.
  if (exvalis > 1)
    exvalis = exvalis == 2 ? 1 : 0;
  else
    exvalis = response == GTK_RESPONSE_OK ? 1 : 0;
  d.close();
}

// ---------------------------------------------------------------------------
// The menu handlers
// ---------------------------------------------------------------------------

void disable_parallel_mode() {
  can_do_parallel = 0;
  gray_menus_now();
}

void report_parallel_delay() {
  joinem(parallel_delay_text(delay_parallel_runs));
  joinem("\n");
}

// Does nothing when the builder is null or has no widget of that name, so callers may run over
// numbers that the layout lacks. dovisi and dodasig follow the same rule.
void invisi(const char* prefix, int n, GtkBuilder* builder) {
  GObject* o = builder ? gtk_builder_get_object(builder, (std::string(prefix) + std::to_string(n)).c_str()) : nullptr;
  if (o && GTK_IS_WIDGET(o)) gtk_widget_hide(GTK_WIDGET(o));
}

void dovisi(const char* prefix, int n, GtkBuilder* builder) {
  GObject* o = builder ? gtk_builder_get_object(builder, (std::string(prefix) + std::to_string(n)).c_str()) : nullptr;
  if (o && GTK_IS_WIDGET(o)) gtk_widget_show(GTK_WIDGET(o));
}

// The message number is n plus offset: prefix "wait", n 4 and offset 200 connect "wait4" to
// message 204.
void dodasig(const char* prefix, int n, int offset, GtkBuilder* builder) {
  GObject* o = builder ? gtk_builder_get_object(builder, (std::string(prefix) + std::to_string(n)).c_str()) : nullptr;
  if (o && GTK_IS_WIDGET(o))
    g_signal_connect(o, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(n + offset));
}

// can_do_parallel is both the on/off switch and the number of tasks. When it is nonzero this item
// leaves parallel mode; when it is zero the processors of all hosts are added up, so hosts with 4,
// 0 and 8 give 12 tasks and the note about a host without a count.
void parallel_enabler(GtkMenuItem*, gpointer) {
  if (can_do_parallel) {
    with_trap_frame([] { exit_parallel_mode(); });
    can_do_parallel = 0;
    gray_menus_now();
    return;
  }
  host_check();
  if (numhosts < 0) return;
  bool missing = false;
  for (int h = 0; h < numhosts; ++h) {
    if (host_cpus(h) > 0)
      can_do_parallel += host_cpus(h);
    else
      missing = true;
  }
  if (missing)
    msg_box_ok("Note",
               "Could not get the total number of processors\nin some of the hosts in the "
               "cluster...\n\nMake sure the right XOL binary is in $PVM_ROOT/bin/$PVM_ARCH");
  set_window_hosts(std::vector<char>(static_cast<size_t>(std::max(numhosts, 0)), 1), true);
  joinem(fmt("Analyses in parallel will use %i tasks (=slave processes)\n", can_do_parallel));
  gray_menus_now();
}

void parallel_num_tasker(GtkMenuItem*, gpointer window) {
  ParallelReport("\nChecking XOL in all hosts...please wait");
  can_do_parallel = 0;
  with_trap_frame([] { check_host_integrity(); });
  if (numhosts < 1) {
    danumprocs = 0;
  } else {
    bool missing = false;
    for (int h = 0; h < numhosts; ++h) {
      // Once a host group is defined, only hosts with bit 1 set in hostgroup count towards the
      // total.
      if (hostgroupdef && !(hostgroup[h] & 1u)) continue;
      if (host_cpus(h) > 0)
        can_do_parallel += host_cpus(h);
      else
        missing = true;
    }
    // danumprocs takes the processor total before the dialog opens; the report afterwards reads
    // can_do_parallel again.
    danumprocs = can_do_parallel;
    if (missing)
      msg_box_ok("Note",
                 "Could not get the total number of processors\nin some of the hosts selected...\n\nMake "
                 "sure the right XOL binary is in $PVM_ROOT/bin/$PVM_ARCH");
  }
  open_dialog(ParallelTasksFunc, "Number of tasks (=slaves)", handler_window(window));
  joinem(fmt("Analyses in parallel will use %i tasks (=slave processes)\n", can_do_parallel));
  gray_menus_now();
}

void parallel_delayer(GtkMenuItem*, gpointer) {
  delay_parallel_runs = !delay_parallel_runs;
  report_parallel_delay();
  gray_menus_now();
}

void parallel_get_with_exclamation(GtkMenuItem*, gpointer) {
  parallel_get_right_away = parallel_get_right_away ? 0 : 1;
  joinem(parallel_get_right_away ? "When get'ting jobs, interrupting them\n"
                                 : "When get'ting jobs, waiting for them to finish\n");
  int jobs = 0;
  with_trap_frame([&] { jobs = fill_jobinfo(nullptr, 0); });
  if (jobs > 0)
    joinem(
        "   Note: the jobs created with post-processing commands\n         will be retrieved as set when when job "
        "created\n");
  gray_menus_now();
}

void parallel_host_selecter(GtkMenuItem*, gpointer) {
  host_check();
  // Zero hosts gets a message, while a negative count ends the command silently. Both tests come
  // before any selection memory is taken, so these returns have nothing to free.
  if (numhosts == 0) {
    msg_box_ok("Sorry", "PVM system is not available");
    return;
  }
  if (numhosts < 0) return;
  if (!gtkPrepare_selmem()) return;
  std::vector<std::string> names;
  bool bad = false;
  for (int h = 0; h < numhosts; ++h) {
    std::string name = hostsinfo[static_cast<size_t>(h)].name;
    if (host_cpus(h) <= 0) name += "*", bad = true;
    names.push_back(name);
  }
  // The table points into the strings of names, so it is built only after names is complete: a
  // later push_back could move the strings and leave the pointers dangling.
  std::vector<char*> table;
  for (std::string& n : names) table.push_back(n.data());
  gtkPrepare_selection(table.data(), numhosts);
  // Hosts start out selected when they belong to the current group, or no group is defined, and
  // have at least one processor.
  for (int h = 0; h < numhosts; ++h) selectlist[h] = !((hostgroupdef && !(hostgroup[h] & 1u)) || host_cpus(h) < 1);
  const int answer =
      StartSelectFun(nullptr, bad ? "Hosts to use (bad hosts=*)" : "Hosts to use", "Selected", "Not selected");
  if (answer == GTK_RESPONSE_OK) {
    std::vector<char> chosen(static_cast<size_t>(numhosts), 0);
    int sum = 0;
    for (int h = 0; h < numhosts; ++h)
      if (selectlist[h] == 1) chosen[static_cast<size_t>(h)] = 1, sum += host_cpus(h);
    set_window_hosts(chosen, false);
    // Choosing hosts also switches parallel mode on if it was off. If it was on, the task count
    // follows the new choice: with 12 tasks set, picking two hosts of 4 processors resets it to 8
    // and says so.
    if (!can_do_parallel) {
      can_do_parallel = sum;
    } else if (sum != can_do_parallel) {
      joinem(
          fmt("Note: number of tasks to launch will be reset to the\ntotal number of processors in the selected "
              "hosts (%i)\n",
              sum));
      can_do_parallel = sum;
    }
  }
  // Reached after OK and Cancel alike, so the selection memory is released either way.
  gtkFree_selmem();
  gray_menus_now();
}

void parallel_extra_mem(GtkMenuItem*, gpointer window) {
  open_dialog(ParallelXmemFunc, "Task memory usage", handler_window(window));
}

void parallel_host_status_checker(GtkMenuItem*, gpointer) {
  host_check();
  joinem("\nHost and XOL status: \n");
  for (int h = 0; h < numhosts; ++h) {
    joinem(fmt("     %-15s  ", hostsinfo[static_cast<size_t>(h)].name));
    if (host_cpus(h) > 0)
      joinem(fmt("OK (with %i CPUs)\n", host_cpus(h)));
    else
      joinem(fmt("%s\n", h < static_cast<int>(gtk_host_status_string.size())
                             ? gtk_host_status_string[static_cast<size_t>(h)]
                             : std::string()));
  }
  joinem("\n");
}

void parallel_locator(GtkMenuItem*, gpointer) { send_command("pxol stat;"); }

void parallel_killer(GtkMenuItem*, gpointer window) {
  // The table has to be filled before the dialog opens, since KillJobsFunc draws its rows from
  // jobinfo and num_running_jobs.
  check_pending_jobs();
  open_dialog(KillJobsFunc, "Pending jobs", handler_window(window));
  if (!exvalis) return;
  // Both limits apply: job_count stays inside the table and rows_now inside the rows really
  // filled.
  const std::string text = kill_jobs_text(jobinfo, std::min(job_count(), rows_now));
  if (!text.empty()) {
    set_junkstr(text);
    send_command(junkstr);
    return;
  }
  joinem("No jobs specified (none killed!)\n");
  gtk_buf_refresh();
  gray_menus_now();
}

void parallel_job_shower(GtkMenuItem*, gpointer window) {
  check_pending_jobs();
  open_dialog(PendingJobsFunc, "Pending job status", handler_window(window));
  // The rows as the table holds them now: a refresh may have brought other
  // jobs than those first counted.
  const std::vector<JobInfoRow> rows(jobinfo, jobinfo + std::min(rows_now, JOBINFO_ROWS));
  gtk_buf_refresh();
  if (!exvalis) return;
  const std::vector<JobStep> steps = pending_jobs_steps(rows, parallel_get_right_away != 0);
  // Every text is made before the first command runs: a job got or killed
  // takes its name with it.
  bool sent = false;
  // Notes and commands go out in the order of the steps. Notes are only printed and do not set
  // sent, so a run made of notes alone ends with the message that nothing was requested.
  for (const JobStep& s : steps) {
    if (s.note) {
      joinem(s.text.c_str());
      continue;
    }
    set_junkstr(s.text);
    send_command(junkstr);
    sent = true;
  }
  joinem(sent ? "\nP-XOL: Processed requested jobs\n" : "\nP-XOL: No jobs requested for processing\n");
  gtk_buf_refresh();
  gray_menus_now();
}
