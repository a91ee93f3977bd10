// The landmark settings dialogs: the searches of landmark data (error margin
// of first estimates, refinement, reconnection limit, error report, threads)
// and the general settings (terminal points, grid and Fermat passes,
// weighting, resampling units, minima). Each runs its own command with the
// timing of commands switched off.
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/landmark_settings_text.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "landmarks/landmarks.h"
#include "search/search.h"

namespace {

// Runs a landmark command without the report of its time.
void run_untimed(const std::string& text) { send_untimed(text); }

void set_active(GtkWidget* w, bool on) {
  if (w) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
}
void set_sensitive(GtkWidget* w, bool on) {
  if (w) gtk_widget_set_sensitive(w, on);
}
int spin_value(GtkWidget* w) { return w ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) : 0; }

// --- Landmark searches -----------------------------------------------------

struct SwapDialog {
  // State 0 lets an opening start, 2 lets messages through, and 1 holds them back while a handler
  // changes controls itself.
  DialogState d;
  LandSwapModel m;
  int nprocs = 1;
  bool note_shown = false;  // the note on terminals only was shown in this opening
} swap_dlg;

// Switching off only greys the two boxes; depth and iterations stay in the model, ready to be put
// back when refinement is chosen again.
void load_refine(SwapDialog& s, bool on) {
  GtkWidget* depth = s.d.control(107);
  GtkWidget* iters = s.d.control(111);
  if (on) {
    set_updown(depth, 2, 10000, s.m.depth);
    set_updown(iters, 1, 10000, s.m.iters);
  } else {
    set_sensitive(depth, false);
    set_sensitive(iters, false);
  }
}

// State is 1 for the whole handler because setting a control can emit its signal again.
// LandmarkSwappingFunc drops such messages, so the toggles below are not flipped a second time.
void swap_message(SwapDialog& s, int number) {
  s.d.state = 1;
  switch (number) {
    case 103: {
      s.m.errperc = spin_value(s.d.control(103));
      // A zero margin forces refinement off. When the margin becomes non-zero again the refine
      // button is usable, but m.refine stays false until that button is chosen.
      if (!s.m.errperc) {
        s.m.refine = false;
        set_active(s.d.control(117), true);
        set_active(s.d.control(104), false);
        set_sensitive(s.d.control(104), false);
        load_refine(s, false);
      } else {
        set_sensitive(s.d.control(104), true);
        if (s.m.refine) {
          // Typed values are taken into the model first, since load_refine writes the model back
          // into the boxes and would otherwise undo them.
          s.m.depth = spin_value(s.d.control(107));
          s.m.iters = spin_value(s.d.control(111));
          load_refine(s, true);
        }
      }
      break;
    }
    case 104:
      s.m.refine = true;
      load_refine(s, true);
      break;
    case 117:
      s.m.refine = false;
      load_refine(s, false);
      break;
    case 113:
      // The limit is its own on/off flag, 0 being off. Switching it on starts from tbr_distlim, or
      // from 5 when that is 0, rather than from a number typed here earlier.
      if (s.m.limit) {
        s.m.limit = 0;
        set_sensitive(s.d.control(115), false);
      } else {
        s.m.limit = tbr_distlim ? tbr_distlim : 5;
        set_updown(s.d.control(115), 1, 10000, s.m.limit);
      }
      break;
    case 120:
      s.m.report = !s.m.report;
      break;
    case 200:
      // With terminal points only, a count above 1 is put back to 1 every time, but the note
      // explaining it appears once per opening.
      if (landmark_grid_settings().use_terms_only && spin_value(s.d.control(200)) > 1) {
        if (!s.note_shown) {
          s.note_shown = true;
          msg_box_ok("Note...",
                     "Cannot use multiple processors together\nwith terminal points only. To use\nmultiple "
                     "processors, change terminal points\nonly from the Landmark>GeneralSettings dialog");
        }
        set_updown(s.d.control(200), 1, 1, 1);
      }
      break;
    default:
      break;
  }
  s.d.state = 2;
}

}  // namespace

void LandmarkSwappingFunc(DialogMsg msg, GtkWidget* parent) {
  SwapDialog& s = swap_dlg;
  if (!msg.opening()) {
    if (s.d.state == 2) swap_message(s, msg.number);
    return;
  }
  if (s.d.state) return;
  s.d.open("dialog_Landmark_Swapping", LandmarkSwappingFunc, msg.title, parent);
  LandSwapModel& m = s.m;
  m.errperc = static_cast<int>(100 * plandsch_errmarg);
  m.depth = max_refermat_depth;
  m.iters = max_refermat_iters;
  m.report = report_curlanderrors;
  m.limit = tbr_distlim;
  // Needs errperc, depth and iters already loaded, and must run before the controls are filled, as
  // its refine result picks the radio button and the state of the boxes.
  derive_land_refine(m);
  set_updown(s.d.control(103), 0, 100, m.errperc);
  set_active(s.d.control(120), m.report);
  set_active(s.d.control(m.refine ? 104 : 117), true);
  load_refine(s, m.refine);
  set_sensitive(s.d.control(104), m.errperc != 0);
  set_active(s.d.control(113), m.limit != 0);
  if (m.limit)
    set_updown(s.d.control(115), 1, 10000, m.limit);
  else
    set_sensitive(s.d.control(115), false);
  s.nprocs = give_nprocs();
  m.threads = offered_land_threads(user_land_threads, s.nprocs);
  if (landmark_grid_settings().use_terms_only) {
    set_user_land_threads(1);
    m.threads = 1;
  }
  set_updown(s.d.control(200), 1, s.nprocs, m.threads);
  if (GtkWidget* l = s.d.control(201)) gtk_label_set_text(GTK_LABEL(l), fmt("of the %i processors", s.nprocs).c_str());
  s.note_shown = false;
  // Signals are connected after the controls are filled. Messages 113 and 120 flip the model
  // rather than read the box, so the two must agree before the first click.
  s.d.connect(103, "value-changed");
  s.d.connect(200, "value-changed");
  for (int n : {104, 113, 117, 120}) s.d.connect(n);
  senseless_autorun();
  if (GtkWidget* ok = s.d.object("IDOK")) gtk_widget_grab_focus(ok);
  const int accepted = s.d.run([&] {
    // Depth, iterations and limit are read only when in use. An unused limit must remain 0, a
    // value its box, whose range starts at 1, could not give.
    if (m.refine) {
      m.depth = spin_value(s.d.control(107));
      m.iters = spin_value(s.d.control(111));
    }
    if (m.limit) m.limit = spin_value(s.d.control(115));
    m.errperc = spin_value(s.d.control(103));
    m.threads = spin_value(s.d.control(200));
    if (!m.errperc) m.refine = false;
  });
  if (!accepted) return;
  set_junkstr(landmark_swapping_text(m));
  const std::string text = junkstr;
  run_untimed(text);
  exvalis = 1;
}

// --- Landmark general settings ---------------------------------------------

namespace {

// The factor and minima choices are not edited in the model: the radio messages write them to
// globals, which are copied into the model just before the command is composed.
struct GeneralDialog {
  DialogState d;
  LandGeneralModel m;
} general_dlg;

void load_grid(GeneralDialog& g) {
  if (g.m.termmode == 2) {
    for (int n : {120, 107, 111}) set_sensitive(g.d.control(n), false);
    return;
  }
  set_updown(g.d.control(120), 2, 50, g.m.cells);
  set_updown(g.d.control(107), 0, 1000, g.m.nest);
  set_updown(g.d.control(111), 1, 1000, g.m.winperc);
}

void general_message(GeneralDialog& g, int number) {
  g.d.state = 1;
  switch (number) {
    case 101:
    case 102: {
      // Only leaving terminals-only needs the grid boxes reloaded; doing so between 101 and 102
      // would replace typed numbers with the older ones of the model.
      const bool was_terms_only = g.m.termmode == 2;
      g.m.termmode = number == 101 ? 1 : 0;
      if (was_terms_only) load_grid(g);
      break;
    }
    case 103:
      g.m.termmode = 2;
      load_grid(g);
      break;
    case 113:
      g.m.iterate = !g.m.iterate;
      break;
    case 115:
      g.m.inscale = !g.m.inscale;
      break;
    case 121:
      g.m.configs = !g.m.configs;
      break;
    case 124:
      // The model keeps inscale while the factor is off, since 125 clears the box without touching
      // it. With inscale 1, choosing 125 and then 124 shows the box checked again.
      if (!land_factor_choice) {
        set_sensitive(g.d.control(115), true);
        set_active(g.d.control(115), g.m.inscale);
      }
      land_factor_choice = 1;
      break;
    case 125:
      set_active(g.d.control(115), false);
      set_sensitive(g.d.control(115), false);
      land_factor_choice = 0;
      break;
    case 129:
      how_to_do_land_minima = 1;
      break;
    case 131:
      how_to_do_land_minima = 2;
      break;
    case 133:
      how_to_do_land_minima = 0;
      break;
    default:
      break;
  }
  g.d.state = 2;
}

}  // namespace

void LandSettingsFunc(DialogMsg msg, GtkWidget* parent) {
  GeneralDialog& g = general_dlg;
  if (!msg.opening()) {
    if (g.d.state == 2) general_message(g, msg.number);
    return;
  }
  if (g.d.state) return;
  g.d.open("dialog_Landmark_General", LandSettingsFunc, msg.title, parent);
  LandGeneralModel& m = g.m;
  const LandmarkGridSettings now = landmark_grid_settings();
  m.termmode = now.use_terms_only ? 2 : now.add_termpoints;
  m.nest = now.numsankiters;
  m.winperc = static_cast<int>(100 * now.sankiters_window);
  m.iterate = now.iterate_landmarks;
  m.inscale = now.rescale_big;
  m.cells = now.landcells;
  m.configs = sample_configs;
  if (totlands && now.user_minima) how_to_do_land_minima = 0;
  // Tree search is not offered in this case, so a kept choice of 2 falls back to 0 before the
  // radio button is picked.
  if (is_for_user_dlg) {
    gtk_widget_set_sensitive(g.d.control(131), FALSE);
    if (how_to_do_land_minima == 2) how_to_do_land_minima = 0;
  }
  set_active(g.d.control(how_to_do_land_minima == 0 ? 133 : how_to_do_land_minima == 1 ? 129 : 131), true);
  if (land_factor_choice) {
    set_active(g.d.control(124), true);
  } else {
    set_active(g.d.control(125), true);
    set_sensitive(g.d.control(115), false);
    m.inscale = 0;
  }
  set_active(g.d.control(m.termmode == 0 ? 102 : m.termmode == 1 ? 101 : 103), true);
  set_active(g.d.control(113), m.iterate);
  load_grid(g);
  set_active(g.d.control(115), m.inscale);
  int lands = 0, others = 0;
  // Inactive characters count for neither total; datatype 16 is what counts as a landmark.
  for (int c = 0; c < nc; ++c) {
    if (!charcodes[c].active) continue;
    if (charcodes[c].datatype == 16)
      ++lands;
    else
      ++others;
  }
  // This may change m.configs, and the box shows its opposite: checked means configurations are
  // off. The flip in case 121 keeps the two opposite.
  const ResamplingUnits units = resampling_units(nc, lands, others, m.configs);
  set_active(g.d.control(121), units.checked);
  set_sensitive(g.d.control(121), units.sensitive);
  for (int n : {101, 102, 103, 113, 115, 124, 125, 129, 131, 133, 121}) g.d.connect(n);
  senseless_autorun();
  if (GtkWidget* ok = g.d.object("IDOK")) gtk_widget_grab_focus(ok);
  const int accepted = g.d.run([&] {
    // With terminals only the grid boxes are greyed and the command omits their values, so the
    // model keeps the old ones.
    if (m.termmode != 2) {
      m.cells = spin_value(g.d.control(120));
      m.nest = spin_value(g.d.control(107));
      m.winperc = spin_value(g.d.control(111));
    }
  });
  if (!accepted) return;
  m.factor = land_factor_choice;
  m.minima = how_to_do_land_minima;
  set_junkstr(landmark_general_text(m));
  const std::string text = junkstr;
  // The comparison is with the settings read at opening. On moving away from terminals only, the
  // thread count is no longer bound to one, and it is reset before the command runs.
  if (m.termmode != 2 && now.use_terms_only) {
    reset_land_threads();
    joinem("Re-setting number of CPUs to default (a single CPU was mandatory for terms-only optimization)\n");
  }
  run_untimed(text);
  exvalis = 1;
}
