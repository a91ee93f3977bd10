// The sub-dialogs of the new-technology search: the settings of ratchet,
// drift, tree fusing, sectorial searches and their random, constraint-based
// and exclusive sectors. They edit the working values of the search dialog
// (new_tech_work) and the values only they own (new_tech_sub); the one
// interpreter setting among them, the size from which sectors get combined
// analyses, changes at the sectorial dialog's OK through its command.
#include <algorithm>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/new_tech_subdialogs_text.h"
#include "gui/dialogs/settings_controls.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "search/search.h"

using namespace settings_controls;

int ratchet_options_state = 0, drift_options_state = 0;

namespace {

// Connects a control whose id is a name to the clicked shim with its number.
void connect_named(const DialogState& dlg, const char* id, int number, const char* signal = "clicked") {
  // An id that the dialog lacks is skipped without a message, so a misspelt name leaves its
  // control dead.
  if (GtkWidget* w = dlg.object(id))
    g_signal_connect(w, signal, G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(number));
}

// The largest sector size offered: half the taxa, never below lo.
int half_taxa(int lo) { return std::max(nt / 2, lo); }

}  // namespace

// --- Ratchet ---------------------------------------------------------------------------

void RatchetOptionsFunc(DialogMsg msg, GtkWidget* parent) {
  // The dialog functions here serve both as opener and as receiver of their controls' messages,
  // each message arriving as a separate call. What a click changes must therefore outlive one
  // call, hence the statics. State 0 means closed, 2 means that messages count; 1 is set while the
  // code itself changes controls.
  static DialogState dlg;
  static int equals = 0;
  if (!msg.opening()) {
    // Only the check box is followed click by click; the spins are read in the callback given to
    // the run.
    if (dlg.state == 2 && msg.number == 129) equals = !equals;
    return;
  }
  // A second request to open while the dialog is already up does nothing.
  if (dlg.state != 0) return;
  NewTechWork& w = new_tech_work;
  dlg.open("dialog_Ratchet_Parms", RatchetOptionsFunc, msg.title, parent);
  // Reloaded at each opening, so a toggle abandoned by Cancel does not show up the next time.
  equals = w.ratequals;
  set_updown(dlg.control(118), 1, 1000, w.ratshift);
  set_updown(dlg.control(121), 0, 100, giveup_shown(w.ratgiveupperc));
  set_updown(dlg.control(107), 0, 50, w.ratupfact);
  set_updown(dlg.control(110), 0, 50, w.ratdnfact);
  set_active(dlg.control(129), equals);
  set_updown(dlg.control(124), 1, 10000, w.ratchet_cycles);
  set_updown(dlg.control(126), 0, 1000, w.rathard);
  // Connected only after set_active has shown the loaded value; a signal from that call would flip
  // equals.
  dlg.connect(129);
  focus_ok(dlg);
  // The spins go into a copy. When the run returns false the copy is dropped and new_tech_work
  // keeps all its old values.
  NewTechWork read = w;
  if (!run_with_word(dlg, ratchet_options_state, [&] {
        read.ratshift = spin_int(dlg.control(118));
        read.ratgiveupperc = giveup_saved(spin_int(dlg.control(121)));
        read.ratupfact = spin_int(dlg.control(107));
        read.ratdnfact = spin_int(dlg.control(110));
        read.ratchet_cycles = spin_int(dlg.control(124));
        read.rathard = spin_int(dlg.control(126));
      }))
    return;
  // Taken after the run, since clicks change equals while the dialog is up.
  read.ratequals = equals;
  w = read;
}

// --- Tree drifting -----------------------------------------------------------------------

void DriftOptionsFunc(DialogMsg msg, GtkWidget* parent) {
  static DialogState dlg;
  static int skip_optimal = 0;  // "Skip optimal-only drifting": equals not taken
  if (!msg.opening()) {
    if (dlg.state == 2 && msg.number == 122) skip_optimal = !skip_optimal;
    return;
  }
  if (dlg.state != 0) return;
  NewTechWork& w = new_tech_work;
  dlg.open("dialog_Drift_Parms", DriftOptionsFunc, msg.title, parent);
  // The box has the opposite sense of the setting: dfttakequals 0 shows it checked. OK writes back
  // only 0 or 1, so a loaded 2 would show unchecked and be stored as 1.
  skip_optimal = w.dfttakequals == 0;
  set_updown(dlg.control(109), 1, 1000, w.dftshift);
  set_updown(dlg.control(116), 10, 100, giveup_shown(w.dftgiveupperc));
  set_updown(dlg.control(110), 0, 100, drift_maxabs_shown(w.dftmaxabs));
  set_updown(dlg.control(113), 0, 100, drift_maxrel_shown(w.dftmaxrel));
  set_updown(dlg.control(111), 0, 100, drift_xfactor_shown(w.dftxfactor));
  set_active(dlg.control(122), skip_optimal);
  set_updown(dlg.control(108), 0, 10000, w.drift_cycles);
  set_updown(dlg.control(107), 0, 1000, w.dfthard);
  dlg.connect(122);
  focus_ok(dlg);
  NewTechWork read = w;
  if (!run_with_word(dlg, drift_options_state, [&] {
        read.dftshift = spin_int(dlg.control(109));
        read.dftgiveupperc = giveup_saved(spin_int(dlg.control(116)));
        // Read with spin_value, unlike its neighbours, which go through spin_int.
        read.dftmaxabs = spin_value(dlg.control(110));
        // The control counts hundredths and the setting is a fraction: 25 is stored as 0.25. The
        // divisor must stay a double, or each number below 100 would become 0.
        read.dftmaxrel = spin_int(dlg.control(113)) / 100.0;
        // The control counts tenths: 15 is stored as 1.5, and the top of the range, 100, as 10.
        read.dftxfactor = spin_int(dlg.control(111)) / 10.0;
        read.drift_cycles = spin_int(dlg.control(108));
        read.dfthard = spin_int(dlg.control(107));
      }))
    return;
  read.dfttakequals = skip_optimal ? 0 : 1;
  w = read;
}

// --- Tree fusing -----------------------------------------------------------------------------

namespace {
DialogState fusing_dlg;
// Toggles as clicked so far, written to new_tech_work only on OK. They live outside
// FusingOptionsFunc because fusing_message changes them too. gfuse is more than a flag: 0 is off,
// and any other value is the number shown in control 115.
struct FusingCopies {
  int takequals = 0, swapit = 0, beststart = 0, bestonly = 0, multiply = 0, dumpfuse = 0, gfuse = 0;
} fusing_copy;

void fusing_message(int n) {
  FusingCopies& c = fusing_copy;
  switch (n) {
    case 645:
      c.takequals = !c.takequals;
      break;
    case 108:
      c.swapit = !c.swapit;
      break;
    case 109:
      c.beststart = !c.beststart;
      break;
    case 110:
      c.bestonly = !c.bestonly;
      break;
    case 111:
      c.multiply = !c.multiply;
      break;
    case 112:
      c.dumpfuse = !c.dumpfuse;
      break;
    case 113:
      // Changing control 115 below may emit signals. With the state at 1 FusingOptionsFunc ignores
      // them, and 2 lets clicks through again.
      fusing_dlg.state = 1;
      // Both the copy and the stored number are passed in; a non-zero result goes to the spin as
      // its new value, and 0 greys the spin.
      c.gfuse = fusing_global_clicked(c.gfuse, new_tech_work.gfuse);
      if (c.gfuse)
        set_updown(fusing_dlg.control(115), 1, 100, c.gfuse);
      else
        sensitive(fusing_dlg.control(115), false);
      fusing_dlg.state = 2;
      break;
    default:
      break;
  }
}
}  // namespace

void FusingOptionsFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& dlg = fusing_dlg;
  FusingCopies& c = fusing_copy;
  if (!msg.opening()) {
    if (dlg.state == 2) fusing_message(msg.number);
    return;
  }
  if (dlg.state != 0) return;
  NewTechWork& w = new_tech_work;
  dlg.open("dialog_Fusing_Parms", FusingOptionsFunc, msg.title, parent);
  // Filled by position, so this list must follow the order of the members of FusingCopies. All are
  // ints, and a swapped pair would compile without complaint.
  c = {w.fusetakequals, w.fuseswapit, w.fusebeststart, w.choose_bestonly, w.multiply, w.dumpfuse, w.gfuse};
  set_updown(dlg.control(107), 1, 100, xmult_fuse_setting());
  set_active(dlg.object("IDM_TFUSEQUALS"), c.takequals);
  set_active(dlg.control(108), c.swapit);
  set_active(dlg.control(109), c.beststart);
  set_active(dlg.control(110), c.bestonly);
  if (w.driven_start) {
    set_active(dlg.control(111), c.multiply);
    set_active(dlg.control(112), c.dumpfuse);
    set_active(dlg.control(113), c.gfuse != 0);
    if (c.gfuse)
      set_updown(dlg.control(115), 1, 100, c.gfuse);
    else
      sensitive(dlg.control(115), false);
  } else {
    // The driver's options mean nothing for other starts: shown off, kept as they were.
    set_active(dlg.control(111), false);
    // Only the display goes off here. The clicks are not connected yet and the buttons become
    // insensitive, so c.multiply and c.dumpfuse keep their loaded values and OK writes those back.
    set_active(dlg.control(112), false);
    for (int n : {111, 112, 113, 115}) sensitive(dlg.control(n), false);
  }
  connect_named(dlg, "IDM_TFUSEQUALS", 645);
  for (int n : {108, 109, 110, 111, 112, 113}) dlg.connect(n);
  focus_ok(dlg);
  int rounds = 1, global = 0;
  if (!dlg.run([&] {
        rounds = spin_int(dlg.control(107));
        global = spin_int(dlg.control(115));
      }))
    return;
  w.fusing_rounds = rounds;
  w.fusetakequals = c.takequals;
  w.fuseswapit = c.swapit;
  w.fusebeststart = c.beststart;
  w.choose_bestonly = c.bestonly;
  w.multiply = c.multiply;
  w.dumpfuse = c.dumpfuse;
  w.gfuse = c.gfuse ? global : 0;
}

// --- Sectorial searches ---------------------------------------------------------------

namespace {
DialogState sect_dlg;
SectorialSizes sect_sizes;
struct SectorialCopies {
  int rss = 0, css = 0, xss = 0, takequals = 0;
} sect_copy;

void show_sector_labels(int n) {
  const SectorLabels l = sector_labels(n);
  gtk_label_set_text(GTK_LABEL(sect_dlg.control(113)), l.below.c_str());
  gtk_label_set_text(GTK_LABEL(sect_dlg.control(116)), l.above.c_str());
  gtk_label_set_text(GTK_LABEL(sect_dlg.control(126)), l.below_use.c_str());
}

// Puts the drift and combination controls in the state the sizes say.
void show_sector_sizes(bool reload_comb) {
  // Brings the controls into line with sect_sizes, which the change and click helpers update
  // first. Called with the state at 1, so that the signals it causes are ignored.
  DialogState& dlg = sect_dlg;
  const SectorialSizes& s = sect_sizes;
  if (s.drift_on) {
    set_updown(dlg.control(107), 10, half_taxa(10), s.drift);
    // Its own current number is passed back as the value, so cycles already typed are kept.
    set_updown(dlg.control(120), 1, 1000, spin_int(dlg.control(120)));
  } else {
    sensitive(dlg.control(107), false);
    sensitive(dlg.control(120), false);
  }
  // reload_comb is false when the change came from spin 555 itself, whose number then stays as the
  // user left it; a click on the check box passes true and loads s.comb.
  if (s.comb_spin_on && reload_comb)
    set_updown(dlg.control(555), 10, half_taxa(10), s.comb);
  else if (!s.comb_spin_on)
    sensitive(dlg.control(555), false);
  set_active(dlg.object("gocombcheck"), s.comb_on);
  show_sector_labels(s.label);
}

void sectorial_message(int n) {
  DialogState& dlg = sect_dlg;
  SectorialCopies& c = sect_copy;
  // Several cases alter controls whose signals lead back here. State 1 makes SectorialOptionsFunc
  // drop those calls, which would otherwise toggle or resize again. It also holds while a
  // sub-dialog opened below is running, so this dialog's controls do nothing until that one
  // closes.
  dlg.state = 1;
  switch (n) {
    case 107:
      sectorial_drift_changed(sect_sizes, spin_int(dlg.control(107)));
      show_sector_labels(sect_sizes.label);
      // A new drift size can switch combination off, so its check box and spin must follow.
      if (!sect_sizes.comb_on) {
        set_active(dlg.object("gocombcheck"), false);
        sensitive(dlg.control(555), false);
      }
      break;
    case 555:
      sectorial_comb_changed(sect_sizes, spin_int(dlg.control(555)));
      show_sector_sizes(false);
      break;
    case 556:
      sectorial_comb_clicked(sect_sizes);
      show_sector_sizes(true);
      break;
    case 117:
      c.takequals = !c.takequals;
      break;
    case 133:
      c.xss = !c.xss;
      break;
    case 626:
      c.rss = !c.rss;
      break;
    case 627:
      c.css = !c.css;
      break;
    case 630:
      // The sub-dialogs write their values at their own OK, so cancelling the sectorial dialog
      // afterwards does not take them back.
      RssParamsFunc(dialog_opening("Random sectorial search"), dlg.window);
      break;
    case 631:
      CssParamsFunc(dialog_opening("Constrained sectorial search"), dlg.window);
      break;
    case 134:
      XssParamsFunc(dialog_opening("Exclusive sectorial search"), dlg.window);
      break;
    default:
      break;
  }
  dlg.state = 2;
}
}  // namespace

void SectorialOptionsFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& dlg = sect_dlg;
  SectorialCopies& c = sect_copy;
  if (!msg.opening()) {
    if (dlg.state == 2) sectorial_message(msg.number);
    return;
  }
  if (dlg.state != 0) return;
  NewTechWork& w = new_tech_work;
  NewTechSubValues& own = new_tech_sub;
  dlg.open("dialog_SectSch_Parms", SectorialOptionsFunc, msg.title, parent);
  // Fetched again at each opening, because this size belongs to the interpreter and the stored
  // copy may be behind it.
  own.combination_size = sector_combination_size();
  sect_sizes = sectorial_opening(w.ssgotodrift, own.combination_size);
  c = {w.rss, w.css, w.xss, w.sstakequals};
  set_active(dlg.object("IDM_RSS"), c.rss);
  set_active(dlg.object("IDM_CSS"), c.css);
  set_active(dlg.control(133), c.xss);
  set_active(dlg.control(117), c.takequals);
  set_updown(dlg.control(111), 1, 100, w.ssglobaltbr);
  set_updown(dlg.control(115), 1, 100, w.ss_large_globaltbr);
  set_updown(dlg.control(107), 10, half_taxa(10), w.ssgotodrift);
  set_updown(dlg.control(120), 1, 1000, w.ssdriftcycles);
  set_updown(dlg.control(128), 1, 1000, own.small_sector_starts);
  set_updown(dlg.control(131), 0, 100, own.sector_fuse_count);
  set_active(dlg.object("gocombcheck"), sect_sizes.comb_on);
  // The range starts at 0 here, not at 10 as in show_sector_sizes, so that a size of 0,
  // combination off, can be shown.
  set_updown(dlg.control(555), 0, half_taxa(0), own.combination_size);
  if (!sect_sizes.comb_spin_on) sensitive(dlg.control(555), false);
  if (!sect_sizes.drift_on) {
    sensitive(dlg.control(107), false);
    sensitive(dlg.control(120), false);
  }
  show_sector_labels(sect_sizes.label);
  connect_named(dlg, "IDM_RSS", 626);
  connect_named(dlg, "IDM_CSS", 627);
  connect_named(dlg, "IDM_RSSPARAMS", 630);
  connect_named(dlg, "IDM_CSSPARAMS", 631);
  connect_named(dlg, "gocombcheck", 556);
  for (int n : {133, 134, 117}) dlg.connect(n);
  // The spins are connected after their first values are set, so loading them does not count as a
  // change by the user.
  dlg.connect(107, "value-changed");
  dlg.connect(555, "value-changed");
  focus_ok(dlg);
  // This copy is made before the run, but the RSS and CSS dialogs can change new_tech_work during
  // it. Their five fields are therefore taken again from w before the copy is stored. A new field
  // in either dialog must join that list, or OK here would put its old value back.
  NewTechWork read = w;
  int starts = own.small_sector_starts, fuses = own.sector_fuse_count, comb = 0;
  if (!dlg.run([&] {
        read.ssglobaltbr = spin_int(dlg.control(111));
        read.ss_large_globaltbr = spin_int(dlg.control(115));
        read.ssgotodrift = spin_int(dlg.control(107));
        read.ssdriftcycles = spin_int(dlg.control(120));
        starts = spin_int(dlg.control(128));
        fuses = spin_int(dlg.control(131));
        // The check box decides: with a spin at 40, comb is 40 when combination is on and 0 when
        // it is off.
        comb = sect_sizes.comb_on ? spin_int(dlg.control(555)) : 0;
      }))
    return;
  // The values the RSS, CSS and XSS dialogs wrote stand.
  read.ssmaxsubfactor = w.ssmaxsubfactor;
  read.ssminsize = w.ssminsize;
  read.ssmaxsize = w.ssmaxsize;
  read.ssnumrounds = w.ssnumrounds;
  read.ssminfork = w.ssminfork;
  read.rss = c.rss;
  read.css = c.css;
  read.xss = c.xss;
  read.sstakequals = c.takequals;
  w = read;
  // Stored field by field, because the exclusive-sector dialog may have written new_tech_sub
  // during the run; a whole copy from before it would undo that.
  own.small_sector_starts = starts;
  own.sector_fuse_count = fuses;
  own.combination_size = comb;
  // Sent at each OK, changed or not; 0 is sent when combination is off.
  gtkXol(fmt("sec: gocomb %i;", comb).c_str());
  exvalis = 1;
}

// --- Random, constraint-based and exclusive sectors ----------------------------------

void RssParamsFunc(DialogMsg msg, GtkWidget* parent) {
  static DialogState dlg;
  if (!msg.opening()) {
    if (dlg.state != 2 || (msg.number != 109 && msg.number != 112)) return;
    // Both sizes are read and handed over together, since moving one may require moving the other.
    // The number of the message tells which one the user changed.
    int minimum = spin_int(dlg.control(109)), maximum = spin_int(dlg.control(112));
    if (msg.number == 109)
      rss_minimum_changed(minimum, maximum);
    else
      rss_maximum_changed(minimum, maximum);
    // Writing the two spins emits value-changed again; state 1 stops that from re-entering this
    // branch.
    dlg.state = 1;
    set_updown(dlg.control(109), 1, half_taxa(1), minimum);
    set_updown(dlg.control(112), 1, half_taxa(1), maximum);
    dlg.state = 2;
    return;
  }
  if (dlg.state != 0) return;
  NewTechWork& w = new_tech_work;
  dlg.open("dialog_RSS_Parms", RssParamsFunc, msg.title, parent);
  set_updown(dlg.control(110), 1, 99, rss_factor_shown(w.ssmaxsubfactor));
  set_updown(dlg.control(109), 1, half_taxa(1), w.ssminsize);
  set_updown(dlg.control(112), 1, half_taxa(1), w.ssmaxsize);
  dlg.connect(109, "value-changed");
  dlg.connect(112, "value-changed");
  focus_ok(dlg);
  NewTechWork read = w;
  if (!dlg.run([&] {
        read.ssmaxsubfactor = rss_factor_saved(spin_int(dlg.control(110)));
        read.ssminsize = spin_int(dlg.control(109));
        read.ssmaxsize = spin_int(dlg.control(112));
      }))
    return;
  w = read;
}

void CssParamsFunc(DialogMsg msg, GtkWidget* parent) {
  static DialogState dlg;
  // With no toggles to follow, messages from controls are ignored altogether.
  if (!msg.opening() || dlg.state != 0) return;
  NewTechWork& w = new_tech_work;
  dlg.open("dialog_CSS_Parms", CssParamsFunc, msg.title, parent);
  set_updown(dlg.control(110), 1, 100, w.ssnumrounds);
  // The range never turns empty: 40 taxa give 3 to 20, while 5 taxa give 3 to 3.
  set_updown(dlg.control(109), 3, half_taxa(3), w.ssminfork);
  focus_ok(dlg);
  int rounds = w.ssnumrounds, minfork = w.ssminfork;
  if (!dlg.run([&] {
        rounds = spin_int(dlg.control(110));
        minfork = spin_int(dlg.control(109));
      }))
    return;
  // Just these two fields are written, so the rest of new_tech_work is untouched.
  w.ssnumrounds = rounds;
  w.ssminfork = minfork;
}

void XssParamsFunc(DialogMsg msg, GtkWidget* parent) {
  static DialogState dlg;
  static int even = 0;
  if (!msg.opening()) {
    if (dlg.state == 2 && msg.number == 114) even = !even;
    return;
  }
  if (dlg.state != 0) return;
  NewTechSubValues& own = new_tech_sub;
  dlg.open("dialog_XSS_Parms", XssParamsFunc, msg.title, parent);
  even = own.xss_even;
  set_updown(dlg.control(110), 2, 32, own.xss_initial);
  set_updown(dlg.control(117), 2, 32, own.xss_final);
  set_updown(dlg.control(109), 1, 1000, own.xss_rounds);
  set_active(dlg.control(114), even);
  dlg.connect(114);
  focus_ok(dlg);
  NewTechSubValues read = own;
  if (!dlg.run([&] {
        read.xss_initial = spin_int(dlg.control(110));
        read.xss_final = spin_int(dlg.control(117));
        read.xss_rounds = spin_int(dlg.control(109));
      }))
    return;
  // Added after the run, when the clicks on the check box are final. Cancel leaves new_tech_sub as
  // it was.
  read.xss_even = even;
  own = read;
}
