// The traditional search dialog: Wagner trees from random addition
// sequences swapped by SPR or TBR, or swapping of the trees in memory, with
// constraints and as a parallel job. On OK it composes the search in junkstr
// and leaves it to its opener (the Analyze menu, the resampling dialog or a
// script-defined dialog).
#include <initializer_list>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/traditional_search_text.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// The control numbers of the controls with named ids.
constexpr int WAGNER = 774, RAM = 110, STOP_FULL = 121, NO_SWAP = 111, SPR = 775, TBR = 776;
constexpr int COLLAPSE = 113, ENFORCE = 651, KEEP_ALL = 119, REPLACE = 773;
constexpr int DIVIDE = 1001, EQUAL = 1002;

struct Named {
  int number;
  const char* id;
};
constexpr Named named_controls[] = {
    {WAGNER, "IDM_TRADWAG"},       {SPR, "IDM_TRADSPR"},        {TBR, "IDM_TRADTBR"},     {ENFORCE, "IDM_CUSTOMENFOR"},
    {REPLACE, "IDM_REPLACETREES"}, {DIVIDE, "parallel_divide"}, {EQUAL, "parallel_equal"}};

DialogState dlg;
TradSearchSettings work;      // working copies while shown
SearchDialogSettings shared;  // working copies of the settings both search dialogs share
int seed = 0;                 // the seed shown

// Opened by the resampling dialog (jaking without a script-defined dialog).
bool resampling() { return jaking && !is_for_user_dlg; }

// A control by its number (decimal ids) or by its name.
GtkWidget* widget(int number) {
  for (const Named& n : named_controls)
    if (n.number == number) return dlg.object(n.id);
  return dlg.control(number);
}

void sensitive(std::initializer_list<int> ids, bool on) {
  for (int id : ids)
    if (GtkWidget* w = widget(id)) gtk_widget_set_sensitive(w, on);
}
bool active(int number) {
  GtkWidget* w = widget(number);
  return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}
// Sets a toggle button; the "clicked" it sends is ignored (state word 1).
void set_quietly(int number, bool on) {
  Keep<int> building(dlg.state, 1);
  if (GtkWidget* w = widget(number)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
}
int spin(int number) {
  GtkWidget* w = widget(number);
  return w ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) : 0;
}
void load_spin(int number, double low, double high, double value) {
  if (GtkWidget* w = widget(number)) set_updown(w, low, high, value);
}
void load_counts() {
  load_spin(107, 1, 32767, work.total_repls);
  load_spin(116, 1, 32767, work.trees_per_repl);
}
void load_seed() {
  if (!resampling()) load_spin(108, 0, 32767, seed);
}
void select_swapper() {
  if (work.tradlev & TRADLEV_SWAP)
    set_quietly(work.tradlev & TRADLEV_TBR ? TBR : SPR, true);
  else
    set_quietly(NO_SWAP, true);
}

void build(const char* title, GtkWidget* parent) {
  dlg.open("dialog_TradSearch", TraditionalSearchFun, title, parent);
  TradSearchSettings& s = trad_search;
  for (int n : {WAGNER, RAM, STOP_FULL, NO_SWAP, SPR, TBR, COLLAPSE, ENFORCE, KEEP_ALL, REPLACE, DIVIDE, EQUAL})
    if (GtkWidget* w = widget(n)) g_signal_connect(w, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(n));
  if (!can_do_parallel || jaking) {
    for (int n : {DIVIDE, EQUAL})
      if (GtkWidget* w = widget(n)) gtk_widget_hide(w);
  } else {
    gtk_button_set_label(GTK_BUTTON(widget(DIVIDE)),
                         fmt("Run in parallel,\ndividing work among %i tasks", can_do_parallel).c_str());
    gtk_button_set_label(GTK_BUTTON(widget(EQUAL)),
                         fmt("Run %i tasks, each with\nspecified number of reps.", can_do_parallel).c_str());
  }
  // The parallel mode: a job always starts from Wagner trees.
  if (!can_do_parallel) {
    s.parallel_mode = -1;
  } else if (jaking) {
    s.parallel_mode = 0;
  } else {
    if (s.parallel_mode < 0) s.parallel_mode = 2;
    if (s.parallel_mode > 0) {
      s.tradlev |= TRADLEV_WAGNER;
      set_quietly(s.parallel_mode == 1 ? DIVIDE : EQUAL, true);
      sensitive({RAM, STOP_FULL}, false);
    }
  }
  seed = ranseed;
  if (!trees_in_mem) {
    s.tradlev |= TRADLEV_WAGNER;
    sensitive({RAM}, false);
  }
  if (s.tradlev & TRADLEV_WAGNER) {
    set_quietly(WAGNER, true);
    sensitive({STOP_FULL}, false);
  } else {
    s.tradlev |= TRADLEV_SWAP;
    set_quietly(RAM, true);
    set_quietly(STOP_FULL, s.stop_when_full);
  }
  if (!(s.tradlev & TRADLEV_SWAP)) sensitive({RAM}, false);
  shared = search_dialog_settings;
  if (!consttag) {
    search_dialog_settings.custom_enforce_constraints = shared.custom_enforce_constraints = 0;
    sensitive({ENFORCE}, false);
  }
  work = s;
  if (work.tradlev & TRADLEV_WAGNER) load_counts();
  if (resampling())
    sensitive({108}, false);
  else
    load_seed();
  set_quietly(ENFORCE, shared.custom_enforce_constraints == 1);
  if (work.tradlev & TRADLEV_WAGNER) {
    set_quietly(REPLACE, shared.replace_trees_on_search == 1);
    set_quietly(KEEP_ALL, work.keep_all);
  } else {
    sensitive({108, 107, 106, 114, REPLACE, 117, KEEP_ALL, 116}, false);
  }
  if (!current_collapsing_rule() || jaking)
    sensitive({COLLAPSE}, false);
  else
    set_quietly(COLLAPSE, work.collapse_after);
  select_swapper();
}

// OK (or the typed-menu autorun): the working copies become the settings
// and the search is composed.
void accept() {
  if (work.tradlev & TRADLEV_WAGNER) {
    work.trees_per_repl = spin(116);
    work.total_repls = spin(107);
    if (!jaking) seed = spin(108);
  }
  trad_search = work;
  search_dialog_settings = shared;
  if (!jaking) set_autocollapse_searches(work.collapse_after);
  TradSearchContext c;
  c.resampling = resampling();
  c.script = is_for_user_dlg;
  c.constraints_defined = consttag != 0;
  c.seed = seed;
  c.warning = warning;
  c.suboptimal = suboptimal;
  c.cluster_wagner = cluster_wagner;
  c.clustersize = clustersize;
  c.doautowt = doautowt;
  c.landnc = landnc;
  const ComposedSearch out = compose_traditional_search(work, shared, c);
  if (!out.notes.empty()) joinem(out.notes);
  set_junkstr(out.text);
}

void to_wagner() {
  if (!(work.tradlev & TRADLEV_WAGNER)) {
    if (!resampling()) {
      sensitive({108}, true);
      load_seed();
    }
    sensitive({107, 116}, true);
    load_counts();
  }
  work.tradlev |= TRADLEV_WAGNER;
  sensitive({NO_SWAP, 117, KEEP_ALL, REPLACE, 106, 114, DIVIDE, EQUAL}, true);
  set_quietly(STOP_FULL, false);
  sensitive({STOP_FULL}, false);
  set_quietly(KEEP_ALL, work.keep_all);
  set_quietly(REPLACE, shared.replace_trees_on_search);
}

void to_trees_in_memory() {
  if (work.tradlev & TRADLEV_WAGNER) {
    if (!resampling() || is_for_user_dlg) seed = spin(108);
    // Kept at once, also when the dialog is cancelled.
    trad_search.total_repls = work.total_repls = spin(107);
    trad_search.trees_per_repl = work.trees_per_repl = spin(116);
  }
  work.tradlev &= ~TRADLEV_WAGNER;
  if (!(work.tradlev & TRADLEV_SWAP)) {
    work.tradlev |= TRADLEV_SWAP;
    select_swapper();
  }
  sensitive({NO_SWAP, 106, 114, 107, 108, 116, 117, KEEP_ALL, REPLACE, DIVIDE, EQUAL}, false);
  set_quietly(KEEP_ALL, false);
  set_quietly(REPLACE, false);
  sensitive({STOP_FULL}, true);
  set_quietly(STOP_FULL, work.stop_when_full);
}

void to_no_swapping() {
  if (!(work.tradlev & TRADLEV_WAGNER)) {
    sensitive({107, 116}, true);
    load_counts();
    set_quietly(WAGNER, true);
    if (!resampling()) {
      sensitive({108}, true);
      load_seed();
    }
  }
  work.tradlev |= TRADLEV_WAGNER;
  work.tradlev &= ~TRADLEV_SWAP;
  sensitive({117, KEEP_ALL, REPLACE, 106, 114, 116}, true);
  sensitive({RAM, STOP_FULL}, false);
  set_quietly(STOP_FULL, work.stop_when_full);
  set_quietly(KEEP_ALL, work.keep_all);
  set_quietly(REPLACE, shared.replace_trees_on_search);
}

void to_swapper(bool tbr) {
  work.tradlev |= TRADLEV_SWAP;
  if (tbr)
    work.tradlev |= TRADLEV_TBR;
  else
    work.tradlev &= ~TRADLEV_TBR;
  if (work.parallel_mode <= 0 && trees_in_mem) sensitive({RAM}, true);
}

// A parallel box: checking one unchecks the other; unchecking the checked
// one turns parallel runs off.
void parallel_box(int mode, int other) {
  if (work.parallel_mode == mode) {
    work.parallel_mode = 0;
    if (trees_in_mem) sensitive({RAM}, true);
  } else {
    work.parallel_mode = mode;
    set_quietly(other, false);
    sensitive({RAM}, false);
  }
}

void message(int number) {
  switch (number) {
    case COLLAPSE:
      work.collapse_after = !work.collapse_after;
      break;
    case KEEP_ALL:
      work.keep_all = !work.keep_all;
      break;
    case STOP_FULL:
      work.stop_when_full = !work.stop_when_full;
      break;
    case ENFORCE:
      shared.custom_enforce_constraints = !shared.custom_enforce_constraints;
      break;
    case REPLACE:
      shared.replace_trees_on_search = !shared.replace_trees_on_search;
      break;
    // A radio button also reports being deselected; the one selected then
    // reports and sets the dialog's state.
    case WAGNER:
      if (active(WAGNER)) to_wagner();
      break;
    case RAM:
      if (active(RAM)) to_trees_in_memory();
      break;
    case NO_SWAP:
      if (active(NO_SWAP)) to_no_swapping();
      break;
    case SPR:
    case TBR:
      if (active(number)) to_swapper(number == TBR);
      break;
    case DIVIDE:
      parallel_box(1, EQUAL);
      break;
    case EQUAL:
      parallel_box(2, DIVIDE);
      break;
    default:
      break;
  }
}

}  // namespace

void TraditionalSearchFun(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) {
    if (dlg.state == 2) message(msg.number);
    return;
  }
  if (dlg.state) return;
  build(msg.title, parent);
  dlg.run(accept);
}
