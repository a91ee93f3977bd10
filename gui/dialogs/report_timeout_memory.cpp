// The progress-report, time-out and memory dialogs: each loads its controls
// from the interpreter's settings at every opening and on OK sends the
// commands that change what the user changed.
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/report_timeout_memory_text.h"
#include "gui/dialogs/settings_controls.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "links/links.h"
#include "optim/optim.h"
#include "trees/trees.h"

using namespace settings_controls;

// --- Progress report --------------------------------------------------------------

namespace {
// Control messages and the opening call share this state and report_choice, so a click changes the
// same choice that is turned into a command on OK.
DialogState report_dlg;
ReportChoice report_choice;

// The interval of option n (101 seconds, 102 replications, 103 trees) and its switch.
int& report_switch(int n) {
  return n == 101 ? report_choice.time_on : n == 102 ? report_choice.reps_on : report_choice.trees_on;
}
// An interval of 0 stands for an option that is off, which is how the opening code derives the
// switches.
int report_interval(int n) {
  return n == 101 ? xreport_status_time : n == 102 ? xreport_status_reps : xreport_status_trees;
}
}  // namespace

void ReportOptionsFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& dlg = report_dlg;
  ReportChoice& c = report_choice;
  if (!msg.opening()) {
    // Messages count only in state 2, so those that arrive in any other state cannot flip a
    // switch.
    if (dlg.state != 2) return;
    if (msg.number == 100) c.report = !c.report;
    if (msg.number < 101 || msg.number > 103) return;
    int& on = report_switch(msg.number);
    on = !on;
    // The spin of an option has its number plus 100: 102 goes with 202. Switching an option on
    // loads the interpreter's interval again, not a number typed before it was switched off.
    GtkWidget* spin = dlg.control(msg.number + 100);
    if (on)
      set_updown(spin, 0, 32767, report_interval(msg.number));
    else
      sensitive(spin, false);
    return;
  }
  dlg.open("dialog_Report_Options", ReportOptionsFunc, msg.title, parent);
  // Rebuilt from the interpreter's settings at each opening, so edits from a cancelled dialog do
  // not carry over.
  c = ReportChoice{};
  c.report = report_status != 0;
  set_active(dlg.control(100), c.report);
  for (int n = 101; n <= 103; ++n) {
    report_switch(n) = report_interval(n) != 0;
    set_active(dlg.control(n), report_switch(n));
    if (report_switch(n))
      set_updown(dlg.control(n + 100), 0, 32767, report_interval(n));
    else
      sensitive(dlg.control(n + 100), false);
  }
  if (autorun_typed_menu) senseless_autorun();
  // Connected once the buttons show their settings, because the handler flips its switch on each
  // message and does not look at the button.
  for (int n = 100; n <= 103; ++n) dlg.connect(n);
  focus_ok(dlg);
  if (!dlg.run([&] {
        c.time = spin_int(dlg.control(201));
        c.reps = spin_int(dlg.control(202));
        c.trees = spin_int(dlg.control(203));
      }))
    return;
  gtkXol(report_options_text(c).c_str());
}

// --- Time-out -------------------------------------------------------------------------

namespace {
DialogState timeout_dlg;
TimeoutChoice timeout_kept;  // kept between openings

// minutes_top lies above 59 on purpose for the code below: a spin that stopped at 59 could never
// deliver the 60 that starts the carry into the next unit.
void show_time(const TimeoutChoice& t, int minutes_top) {
  set_updown(timeout_dlg.control(101), 0, 10000, t.hours);
  set_updown(timeout_dlg.control(102), 0, minutes_top, t.minutes);
  set_updown(timeout_dlg.control(103), 0, minutes_top, t.seconds);
}
// Starts from the kept choice, so that its on flag comes along with the three numbers read from
// the spins.
TimeoutChoice shown_time() {
  TimeoutChoice t = timeout_kept;
  t.hours = spin_int(timeout_dlg.control(101));
  t.minutes = spin_int(timeout_dlg.control(102));
  t.seconds = spin_int(timeout_dlg.control(103));
  return t;
}
void time_sensitive(bool on) {
  for (int n = 101; n <= 103; ++n) sensitive(timeout_dlg.control(n), on);
}
}  // namespace

void TimeoutFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& dlg = timeout_dlg;
  TimeoutChoice& kept = timeout_kept;
  if (!msg.opening()) {
    if (dlg.state != 2) return;
    // Changing a spin makes GTK emit "value-changed" at once, which would call this function again
    // from inside itself. In state 1 that nested call returns above; without it, a carry would be
    // handled again halfway through.
    dlg.state = 1;
    switch (msg.number) {
      case 100:
        // A radio button also signals when it is switched off, so the handler acts only for the
        // one that is now active. Otherwise leaving 100 could set the time-out on again.
        if (active(dlg.control(100))) {
          kept.on = 1;
          show_time(kept, 100);
        }
        break;
      case 104:
        if (active(dlg.control(104))) {
          kept.on = 0;
          time_sensitive(false);
        }
        break;
      case 102: {
        TimeoutChoice t = shown_time();
        if (t.minutes >= 60) {
          carry_minutes(t);
          set_updown(dlg.control(101), 0, 10000, t.hours);
          set_updown(dlg.control(102), 0, 10000, t.minutes);
        }
        break;
      }
      // A carry from the seconds may run on through the minutes into the hours, so all three spins
      // are rewritten; a carry from the minutes touches two.
      case 103: {
        TimeoutChoice t = shown_time();
        if (t.seconds >= 60) {
          carry_seconds(t);
          set_updown(dlg.control(101), 0, 10000, t.hours);
          set_updown(dlg.control(102), 0, 100, t.minutes);
          set_updown(dlg.control(103), 0, 100, t.seconds);
        }
        break;
      }
      default:
        break;
    }
    dlg.state = 2;
    return;
  }
  dlg.open("dialog_Timeout", TimeoutFunc, msg.title, parent);
  // Connected before the controls are loaded, so this relies on the state test above to drop the
  // messages that loading raises: state must not be 2 until the controls are filled.
  dlg.connect(100);
  dlg.connect(104);
  for (int n = 101; n <= 103; ++n) dlg.connect(n, "value-changed");
  // Zero means that no time-out is set. Any other value is split into hours, minutes and seconds
  // and replaces the times kept from the last opening.
  if (mytimeout) {
    kept = timeout_from_seconds(mytimeout);
    set_active(dlg.control(100), true);
    show_time(kept, 10000);
  } else {
    kept.on = 0;
    set_active(dlg.control(104), true);
    // The times kept from the last opening stay in the spins, greyed.
    show_time(kept, 10000);
    time_sensitive(false);
  }
  if (autorun_typed_menu) senseless_autorun();
  focus_ok(dlg);
  if (!dlg.run([&] {
        const int on = kept.on;
        kept = shown_time();
        kept.on = on;
      }))
    return;
  gtkXol(timeout_text(kept).c_str());
}

// --- Memory -------------------------------------------------------------------------------

namespace {
DialogState memory_dlg;
int memory_increase = 0;   // increase the arena before reading data (the switch of "102")
int memory_percent = 100;  // the percentage loaded at opening
MemoryChoice memory_choice_now;

// Gathers the current settings by value. It is called at opening to fill the controls and again
// after OK, so the commands are worked out against the settings as they are at that moment.
MemorySettings memory_settings_now() {
  MemorySettings s;
  s.Minram = Minram;
  s.ram_x_proportion = ram_x_proportion;
  s.allow_sankoff = allow_sankoff;
  s.allow_shrinkings = allow_shrinkings;
  s.xlinks_allowed = xlinks_allowed;
  s.num_treegroups = num_treegroups;
  s.Namesize = Namesize;
  s.maxtrees = maxtrees;
  s.max_vault_trees = max_vault_trees;
  s.have_vault = have_vault;
  s.data_loaded = datatag != 0;
  return s;
}
}  // namespace

void MemoryFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& dlg = memory_dlg;
  MemoryChoice& c = memory_choice_now;
  if (!msg.opening()) {
    if (dlg.state != 2) return;
    dlg.state = 1;
    switch (msg.number) {
      case 102:
        // Switching on loads the percentage found at opening, not one typed since.
        memory_increase = !memory_increase;
        if (memory_increase)
          set_updown(dlg.control(103), 0, 1000, memory_percent);
        else
          sensitive(dlg.control(103), false);
        break;
      case 103:
        // The percentage drives the switch as well: 0 turns 102 off and 50 turns it on. State 1
        // matters here, because the signal from set_active would otherwise come back as message
        // 102 and flip memory_increase again.
        memory_increase = spin_int(dlg.control(103)) != 0;
        set_active(dlg.control(102), memory_increase);
        break;
      case 105:
        c.step_allowed = !c.step_allowed;
        break;
      case 106:
        c.no_shrink = !c.no_shrink;
        break;
      default:
        break;
    }
    dlg.state = 2;
    return;
  }
  dlg.open("dialog_Memory", MemoryFunc, msg.title, parent);
  for (int n : {102, 105, 106}) dlg.connect(n);
  dlg.connect(103, "value-changed");
  const MemorySettings s = memory_settings_now();
  c = memory_choice(s);
  memory_increase = autoset_ram != 0;
  memory_percent = c.percent;
  set_updown(dlg.control(100), 0.01, 10000, c.mbytes);
  set_active(dlg.control(102), memory_increase);
  set_updown(dlg.control(103), 0, 1000, c.percent);
  // Comes after the spin has been loaded, so that the percentage is still shown while the spin is
  // disabled.
  if (!memory_increase) sensitive(dlg.control(103), false);
  // The button shows the opposite of step_allowed: checked means not allowed. Since a click flips
  // the field, the two stay opposite.
  set_active(dlg.control(105), !c.step_allowed);
  set_active(dlg.control(106), c.no_shrink);
  set_updown(dlg.control(222), 0, 32, c.xlinks);
  set_updown(dlg.control(101), 1, 1000000, c.maxtrees);
  set_updown(dlg.control(104), 0, 1000000, c.vault);
  set_updown(dlg.control(333), 32, 10000, c.treegroups);
  set_updown(dlg.control(107), 1, 1000, c.namesize);
  // With data loaded only the trees held and the vault can change.
  const bool data = s.data_loaded;
  // The list mixes numbered controls with named ones, so they are looked up by string. When no
  // data are loaded nothing in it is touched, which leaves 103 as the switch above set it.
  for (const char* id : {"222", "xlinklaba", "xlinklabb", "200", "201", "202", "203", "204", "205", "206", "207", "100",
                         "107", "103", "102", "105", "106", "333", "335"})
    if (data) sensitive(dlg.object(id), false);
  // The reverse of the list above: the number of trees and the vault can be edited only once data
  // are loaded.
  sensitive(dlg.control(101), data);
  sensitive(dlg.control(104), data);
  if (autorun_typed_menu) senseless_autorun();
  focus_ok(dlg);
  // Disabled spins are read too. They still hold what was loaded into them, so the choice is
  // complete whichever half of the dialog was open to editing.
  if (!dlg.run([&] {
        c.mbytes = spin_value(dlg.control(100));
        c.percent = spin_int(dlg.control(103));
        c.xlinks = spin_int(dlg.control(222));
        c.maxtrees = spin_int(dlg.control(101));
        c.vault = spin_int(dlg.control(104));
        c.treegroups = spin_int(dlg.control(333));
        c.namesize = spin_int(dlg.control(107));
      }))
    return;
  // Each command runs by itself; an error in one does not stop the next.
  for (const std::string& command : memory_commands(c, memory_settings_now())) gtkXol(command.c_str());
  exvalis = 1;
}
