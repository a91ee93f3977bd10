// The two-list selection dialog: the items chosen so far stand in the left
// list, the others in the right list, and the user moves them between the
// two by buttons, double clicks or typed names and numbers. The result is one
// flag per item in selectlist, which callers copy into the scope lists.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
// Named exception: the masks of the defined taxon and character groups
// (taxgroupdef, chargroupdef) are not in the data layer's face yet.
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "trees/trees.h"

char** selthingnames = nullptr;
int selnumthings = 0;
unsigned char* selectlist = nullptr;
int* tmpcurlist = nullptr;
int ischarselection = 0;
int myblockshift = 0;
int skip_block_all = 0;
int skip_non_dna_blocks = 0;
int last_selectree_is_taxo = 0;  // tree selections offer the last tree as the taxonomy
int skip_non_landmarks = 0;
int skip_landmarks_3d = 0;
int ignore_continuous = 0;
int query_block_intersection = 0;
int select_htus = 0;
int invert_nodsel = 0;
std::string itemname;

namespace {

enum Column { TICK, LABEL, NUMBER };

int selmem_items = 0;  // the items the selection memory was taken for

// A character selection inside the active block numbers its items from the
// block's first character.
bool inside_active_block() { return ischarselection && active_block && nblocks; }

bool is_landmark(int c) { return c >= 0 && c < nc && charcodes && (charcodes[c].datatype & 16); }

// What the handlers of one run of the dialog need.
struct SelectRun {
  GtkWidget* dialog = nullptr;
  GtkTreeView* views[2] = {};  // left, right
  GtkListStore* stores[2] = {};
  GtkEntry* entry = nullptr;
  GtkLabel* counts[2] = {};
};

void show_counts(SelectRun* run) {
  for (int side = 0; side < 2; ++side)
    if (run->counts[side])
      gtk_label_set_text(
          run->counts[side],
          std::to_string(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(run->stores[side]), nullptr)).c_str());
}

// Inserts a row keeping the list in increasing item number.
void insert_row(GtkListStore* store, int number, const char* label) {
  GtkTreeModel* model = GTK_TREE_MODEL(store);
  GtkTreeIter it, at;
  gboolean more = gtk_tree_model_get_iter_first(model, &it);
  bool found = false;
  while (more) {
    int n = 0;
    gtk_tree_model_get(model, &it, NUMBER, &n, -1);
    if (n > number) {
      found = true;
      break;
    }
    more = gtk_tree_model_iter_next(model, &it);
  }
  if (found)
    gtk_list_store_insert_before(store, &at, &it);
  else
    gtk_list_store_append(store, &at);
  gtk_list_store_set(store, &at, TICK, FALSE, LABEL, label, NUMBER, number, -1);
}

// Moves one row to the other list, unticked.
void move_row(SelectRun* run, int from, GtkTreeIter* it) {
  GtkTreeModel* model = GTK_TREE_MODEL(run->stores[from]);
  int number = 0;
  gchar* label = nullptr;
  gtk_tree_model_get(model, it, LABEL, &label, NUMBER, &number, -1);
  gtk_list_store_remove(run->stores[from], it);
  insert_row(run->stores[1 - from], number, label ? label : "");
  g_free(label);
}

void move_ticked_rows(SelectRun* run, int from) {
  GtkTreeModel* model = GTK_TREE_MODEL(run->stores[from]);
  GtkTreeIter it;
  gboolean more = gtk_tree_model_get_iter_first(model, &it);
  while (more) {
    gboolean ticked = FALSE;
    gtk_tree_model_get(model, &it, TICK, &ticked, -1);
    if (!ticked) {
      more = gtk_tree_model_iter_next(model, &it);
      continue;
    }
    GtkTreeIter next = it;
    more = gtk_tree_model_iter_next(model, &next);
    move_row(run, from, &it);
    it = next;
  }
  show_counts(run);
}

void tick_all(GtkListStore* store, gboolean on) {
  GtkTreeModel* model = GTK_TREE_MODEL(store);
  GtkTreeIter it;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it))
    gtk_list_store_set(store, &it, TICK, on, -1);
}

// ---------------------------------------------------------------------------
// Typed names and numbers
// ---------------------------------------------------------------------------

void only_n_items() {
  window_dialog("Error", fmt("Only %i items (0-%i) to select from!", selnumthings, selnumthings - 1).c_str(),
                GTK_BUTTONS_CLOSE, GTK_MESSAGE_ERROR);
}

// Reads a range: "n", "n-m" (blanks around "-"), "n-", "-m" or "-". False
// when the text does not follow that grammar.
bool genexnus(const char* p, int* lo, int* hi) {
  auto blanks = [&p] {
    while (*p == ' ' || *p == '\t') ++p;
  };
  auto number = [&p](int* out) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      v = std::min<long long>(v * 10 + (*p - '0'), 1LL << 40);
      ++p;
    }
    *out = static_cast<int>(std::min<long long>(v, 0x7fffffff));
    return true;
  };
  blanks();
  int a = -1, b = -1;
  const bool has_a = number(&a);
  blanks();
  if (*p == '-') {
    ++p;
    blanks();
    const bool has_b = number(&b);
    blanks();
    if (*p) return false;
    *lo = has_a ? a : 0;
    *hi = has_b ? b : selnumthings - 1;
    if (*lo > *hi) std::swap(*lo, *hi);
    return true;
  }
  if (!has_a || *p) return false;
  *lo = *hi = a;
  return true;
}

enum class Typed { Ticked, NoMatch, Refused, GaveUp };

// Ticks the rows of one list that a range names.
Typed tick_range(GtkListStore* store, const char* text) {
  int lo = 0, hi = 0;
  if (!genexnus(text, &lo, &hi)) return Typed::NoMatch;
  if (selnumthings <= 0 || lo >= selnumthings || hi >= selnumthings) {
    only_n_items();
    return Typed::Refused;
  }
  if (inside_active_block()) {
    lo += myblockshift;
    hi += myblockshift;
  }
  GtkTreeModel* model = GTK_TREE_MODEL(store);
  GtkTreeIter it;
  bool any = false;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
    int n = 0;
    gtk_tree_model_get(model, &it, NUMBER, &n, -1);
    if (n > hi) break;
    if (n >= lo) {
      gtk_list_store_set(store, &it, TICK, TRUE, -1);
      any = true;
    }
  }
  return any ? Typed::Ticked : Typed::NoMatch;
}

// Ticks the rows whose labels the text names: ":" and a part of the label,
// or the label's beginning; misspelled names are offered when typo matching
// is on.
Typed tick_names(GtkListStore* store, const char* text) {
  if (selnumthings <= 0) {
    only_n_items();
    return Typed::Refused;
  }
  GtkTreeModel* model = GTK_TREE_MODEL(store);
  GtkTreeIter it;
  const bool part = text[0] == ':';
  bool any = false;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
    gchar* label = nullptr;
    gtk_tree_model_get(model, &it, LABEL, &label, -1);
    const bool match = label && (part ? find_isinstring_all_low(label, text + 1) : namtrun(text, label));
    g_free(label);
    if (match) {
      gtk_list_store_set(store, &it, TICK, TRUE, -1);
      any = true;
    }
  }
  if (any || part || !admit_typos) return any ? Typed::Ticked : Typed::NoMatch;
  bool gave_up = false;
  // The typo questions ask through message boxes; an error in them (no
  // memory for the matrix) ends the search, never unwinding into GTK.
  with_trap_frame([&] {
    const Keep<char> not_menuing = keep_menuing(0);
    for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
      gchar* label = nullptr;
      gtk_tree_model_get(model, &it, LABEL, &label, -1);
      const int answer = needwunsch_typo(text, label ? label : "", "");
      g_free(label);
      if (answer < 0) {
        gave_up = true;
        return;
      }
      if (answer > 0) {
        gtk_list_store_set(store, &it, TICK, TRUE, -1);
        any = true;
      }
    }
  });
  if (any) return Typed::Ticked;
  return gave_up ? Typed::GaveUp : Typed::NoMatch;
}

// The arrow buttons: the typed text first ticks what it names in the list
// the button moves from; then the ticked rows move. A refused range or a text
// that names nothing leaves the lists as they are.
void move_from(SelectRun* run, int from) {
  const std::string text = gtk_entry_get_text(run->entry);
  size_t start = text.find_first_not_of(" \t");
  if (start != std::string::npos) {
    const char* t = text.c_str() + start;
    const bool range = std::isdigit(static_cast<unsigned char>(*t)) || *t == '-';
    const Typed result = range ? tick_range(run->stores[from], t) : tick_names(run->stores[from], t);
    if (result == Typed::Refused) return;  // the entry keeps its text
    gtk_entry_set_text(run->entry, "");
    if (result == Typed::GaveUp) return;
    if (result == Typed::NoMatch) {
      msg_box_ok("Error", from == 0 ? "Name/Number doesn't match any selected item"
                                    : "Name/Number doesn't match any unselected item");
      return;
    }
  }
  move_ticked_rows(run, from);
}

// ---------------------------------------------------------------------------
// Handlers of the dialog
// ---------------------------------------------------------------------------

int side_of(SelectRun* run, GtkTreeView* view) { return view == run->views[0] ? 0 : 1; }

void on_row_activated(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
  auto* run = static_cast<SelectRun*>(data);
  GtkListStore* store = run->stores[side_of(run, view)];
  GtkTreeIter it;
  if (!gtk_tree_model_get_iter(GTK_TREE_MODEL(store), &it, path)) return;
  gboolean ticked = FALSE;
  gtk_tree_model_get(GTK_TREE_MODEL(store), &it, TICK, &ticked, -1);
  gtk_list_store_set(store, &it, TICK, !ticked, -1);
}

// A double click moves the last selected row of the view to the other list;
// the click is taken, so that the row now under the pointer is not toggled.
gboolean on_view_button(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  if (event->type != GDK_2BUTTON_PRESS) return FALSE;
  auto* run = static_cast<SelectRun*>(data);
  const int side = side_of(run, GTK_TREE_VIEW(widget));
  GtkTreeModel* model = GTK_TREE_MODEL(run->stores[side]);
  GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(widget)), nullptr);
  GList* last = g_list_last(rows);
  GtkTreeIter it;
  if (last && gtk_tree_model_get_iter(model, &it, static_cast<GtkTreePath*>(last->data))) {
    move_row(run, side, &it);
    show_counts(run);
  }
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  return TRUE;
}

// Two or more rows selected: each of them is ticked.
void on_selection_changed(GtkTreeSelection* selection, gpointer data) {
  auto* run = static_cast<SelectRun*>(data);
  if (gtk_tree_selection_count_selected_rows(selection) < 2) return;
  const int side = side_of(run, gtk_tree_selection_get_tree_view(selection));
  GtkTreeModel* model = GTK_TREE_MODEL(run->stores[side]);
  GList* rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
  for (GList* l = rows; l; l = l->next) {
    GtkTreeIter it;
    if (gtk_tree_model_get_iter(model, &it, static_cast<GtkTreePath*>(l->data)))
      gtk_list_store_set(run->stores[side], &it, TICK, TRUE, -1);
  }
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
}

void on_tick_toggled(GtkCellRendererToggle* cell, gchar* path, gpointer data) {
  auto* store = static_cast<GtkListStore*>(data);
  GtkTreeIter it;
  if (gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(store), &it, path))
    gtk_list_store_set(store, &it, TICK, !gtk_cell_renderer_toggle_get_active(cell), -1);
}

void add_columns(GtkTreeView* view, GtkListStore* store, const char* caption) {
  GtkCellRenderer* tick = gtk_cell_renderer_toggle_new();
  g_signal_connect(tick, "toggled", G_CALLBACK(on_tick_toggled), store);
  GtkTreeViewColumn* c = gtk_tree_view_column_new_with_attributes("↔", tick, "active", TICK, nullptr);
  gtk_tree_view_column_set_sizing(c, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_fixed_width(c, 32);
  gtk_tree_view_column_set_alignment(c, 0.5f);
  gtk_tree_view_append_column(view, c);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  gtk_tree_view_append_column(
      view, gtk_tree_view_column_new_with_attributes(caption ? caption : "", text, "text", LABEL, nullptr));
}

// Whether item i is offered; an item refused by the landmark filters also
// loses its flag.
bool offered(int i) {
  if (ischarselection && i < nc && charcodes) {
    const bool land = is_landmark(i);
    const bool three_d = land && data_kind(CharKind::landmarks).dims(i) == 3;
    if ((skip_non_landmarks && (!land || (skip_landmarks_3d && three_d))) ||
        (!skip_non_landmarks && skip_landmarks_3d && three_d)) {
      selectlist[i] = 0;
      return false;
    }
  }
  if (skip_non_dna_blocks && charcodes)
    for (int c = 0; c < nc; ++c)
      if ((i == 0 || charcodes[c].block == i) && charcodes[c].datatype != 2) return false;
  if (inside_active_block() && i < nc && charcodes && charcodes[i].block != active_block) return false;
  if (ignore_continuous && ischarselection && i < nc && charcodes && (charcodes[i].continuous || is_landmark(i)))
    return false;
  return selectlist[i] != 2;
}

}  // namespace

// ---------------------------------------------------------------------------
// Selection memory and items
// ---------------------------------------------------------------------------

int gtkPrepare_selmem() {
  const int n = std::max({nc, num_treegroups, 32, 2 * nt, trees_in_mem, nblocks + 1});
  const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(int) + static_cast<uint64_t>(n) + 16;
  if (bytes > vailram()) {
    window_dialog("Error", "Sorry, not enough memory to continue...", GTK_BUTTONS_CLOSE, GTK_MESSAGE_ERROR);
    return 0;
  }
  tmpcurlist = static_cast<int*>(zloram(static_cast<uint64_t>(n) * sizeof(int)));
  selectlist = static_cast<unsigned char*>(zloram(static_cast<uint64_t>(n)));
  selmem_items = n;
  return 1;
}

void gtkFree_selmem() {
  // Only when the memory is still where it was taken (the arena of a
  // finished command may have been given back meanwhile).
  char* mark = reinterpret_cast<char*>(tmpcurlist);
  if (mark && mark >= minseg && mark <= losegis()) loset(mark);
  tmpcurlist = nullptr;
  selectlist = nullptr;
  selmem_items = 0;
}

void gtkPrepare_selection(char** names, int count) {
  selthingnames = names;
  selnumthings = std::clamp(count, 0, selmem_items);
  if (selectlist) std::memset(selectlist, 0, static_cast<size_t>(selnumthings));
}

void nametheitem(int i) {
  const char* name = selthingnames && i >= 0 ? selthingnames[i] : nullptr;
  if (!name || !*name) {
    itemname = std::to_string(inside_active_block() ? i - myblockshift : i);
    return;
  }
  itemname = name;
  if (selthingnames != taxname) return;
  // Taxon names are cut as output cuts them.
  if (max_namesize_on_output > 0) {
    if (itemname.size() > static_cast<size_t>(max_namesize_on_output)) itemname.resize(max_namesize_on_output);
  } else if (max_namesize_on_output < 0) {
    const size_t cut = std::min(itemname.find("____"), itemname.find('@'));
    if (cut != std::string::npos) itemname.resize(cut);
  }
}

GtkListStore* createModel() { return gtk_list_store_new(3, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_INT); }

int showSelectItemsDlg(GtkWidget* widget, const char* title, const char* left, const char* right) {
  if (!selectlist) return GTK_RESPONSE_CANCEL;
  GtkBuilder* builder = gtk_builder_new_from_resource("/org/xol/gxol/ui/dialog_select.ui");
  SelectRun run;
  auto get = [builder](const char* id) { return GTK_WIDGET(gtk_builder_get_object(builder, id)); };
  run.dialog = GTK_WIDGET(g_object_ref(get("dialog_select")));
  GtkWidget* above = widget ? gtk_widget_get_toplevel(widget) : GTK_WIDGET(main_window());
  if (above && GTK_IS_WINDOW(above)) gtk_window_set_transient_for(GTK_WINDOW(run.dialog), GTK_WINDOW(above));
  gtk_window_set_title(GTK_WINDOW(run.dialog), (std::string("Select ") + (title ? title : "")).c_str());
  run.views[0] = GTK_TREE_VIEW(get("tree_view"));
  run.views[1] = GTK_TREE_VIEW(get("tree_view2"));
  run.entry = GTK_ENTRY(get("entry_name_num"));
  run.counts[0] = GTK_LABEL(get("label_items_selected"));
  run.counts[1] = GTK_LABEL(get("label_items_excluded"));
  for (int side = 0; side < 2; ++side) run.stores[side] = createModel();

  for (int i = skip_block_all ? 1 : 0; i < selnumthings; ++i) {
    if (!offered(i)) continue;
    nametheitem(i);
    GtkTreeIter it;
    gtk_list_store_append(run.stores[selectlist[i] == 1 ? 0 : 1], &it);
    gtk_list_store_set(run.stores[selectlist[i] == 1 ? 0 : 1], &it, TICK, FALSE, LABEL, itemname.c_str(), NUMBER, i,
                       -1);
  }
  for (int side = 0; side < 2; ++side) {
    gtk_tree_view_set_model(run.views[side], GTK_TREE_MODEL(run.stores[side]));
    add_columns(run.views[side], run.stores[side], side == 0 ? left : right);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(run.views[side]);
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
    g_signal_connect(selection, "changed", G_CALLBACK(on_selection_changed), &run);
    g_signal_connect(run.views[side], "row-activated", G_CALLBACK(on_row_activated), &run);
    g_signal_connect(run.views[side], "button-press-event", G_CALLBACK(on_view_button), &run);
  }
  show_counts(&run);

  GtkWidget* shared = get("555");
  if (query_block_intersection) {
    query_block_intersection = 0;
    gtk_widget_show(shared);
    g_signal_connect(shared, "toggled", G_CALLBACK(+[](GtkToggleButton*, gpointer) {
                       query_block_intersection = 1 - query_block_intersection;
                     }),
                     nullptr);
  }
  g_signal_connect(get("check_left_all"), "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer data) {
                     tick_all(static_cast<SelectRun*>(data)->stores[0], gtk_toggle_button_get_active(b));
                   }),
                   &run);
  g_signal_connect(get("check_right_all"), "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer data) {
                     tick_all(static_cast<SelectRun*>(data)->stores[1], gtk_toggle_button_get_active(b));
                   }),
                   &run);
  g_signal_connect(get("button_right"), "clicked",
                   G_CALLBACK(+[](GtkButton*, gpointer data) { move_from(static_cast<SelectRun*>(data), 0); }), &run);
  g_signal_connect(get("button_left"), "clicked",
                   G_CALLBACK(+[](GtkButton*, gpointer data) { move_from(static_cast<SelectRun*>(data), 1); }), &run);
  g_signal_connect(get("button_invert"), "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     auto* r = static_cast<SelectRun*>(data);
                     std::swap(r->stores[0], r->stores[1]);
                     for (int side = 0; side < 2; ++side) {
                       tick_all(r->stores[side], FALSE);
                       gtk_tree_view_set_model(r->views[side], GTK_TREE_MODEL(r->stores[side]));
                     }
                     show_counts(r);
                   }),
                   &run);

  // Enter in the entry chooses what it names: the items move to the left, and
  // the dialog stays for more (an empty entry leaves Enter to Ok).
  g_signal_connect(run.entry, "activate", G_CALLBACK(+[](GtkEntry* entry, gpointer data) {
                     if (!*gtk_entry_get_text(entry)) return;
                     g_signal_stop_emission_by_name(entry, "activate");
                     move_from(static_cast<SelectRun*>(data), 1);
                   }),
                   &run);
  // Ok has the focus, as in every dialog: Enter takes the items on the left.
  gtk_widget_grab_focus(get("button_ok"));
  // Message boxes of the dialog take it as their parent.
  int response;
  {
    Keep<GtkWidget*> now(Dialog_Now, run.dialog);
    response = gtk_dialog_run(GTK_DIALOG(run.dialog));
  }
  if (response == GTK_RESPONSE_OK) {
    std::memset(selectlist, 0, static_cast<size_t>(selnumthings));
    GtkTreeModel* model = GTK_TREE_MODEL(run.stores[0]);
    GtkTreeIter it;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
      int n = 0;
      gtk_tree_model_get(model, &it, NUMBER, &n, -1);
      if (n >= 0 && n < selnumthings) selectlist[n] = 1;
    }
  }
  gtk_widget_destroy(run.dialog);
  g_object_unref(run.dialog);
  for (GtkListStore* store : run.stores) g_object_unref(store);
  g_object_unref(builder);
  return response;
}

int StartSelectFun(GtkWidget* widget, const char* title, const char* left, const char* right) {
  if (inside_active_block() && charcodes && selectlist) {
    myblockshift = -1;
    for (int c = 0; c < std::min(nc, selnumthings); ++c) {
      if (charcodes[c].block != active_block)
        selectlist[c] = 0;
      else if (myblockshift < 0)
        myblockshift = c;
    }
    if (myblockshift < 0) myblockshift = 0;
  }
  const int response = showSelectItemsDlg(widget, title, left, right);
  ischarselection = 0;
  myblockshift = 0;
  return response;
}

int resetscopelist(int* scopelist, int count, GtkWidget* widget, const char* title, const char* left,
                   const char* right) {
  if (selectlist) {
    if (scopelist && scopelist == treescopelist) {
      for (int g = 0; g < std::min(num_treegroups, selnumthings); ++g)
        if (!treegroupdef || !(treegroupdef[g / 32] >> (g % 32) & 1)) selectlist[g] = 2;
    } else {
      const uint32_t defined = scopelist && scopelist == charscopelist ? chargroupdef : taxgroupdef;
      for (int g = 0; g < std::min(32, selnumthings); ++g)
        if (!(defined >> g & 1)) selectlist[g] = 2;
    }
  }
  if (showSelectItemsDlg(widget, title, left, right) == GTK_RESPONSE_CANCEL) return GTK_RESPONSE_CANCEL;
  if (scopelist) std::fill_n(scopelist, std::max(count, 0), 0);
  return GTK_RESPONSE_OK;
}

void markselgroups(const uint32_t* groupwords, const unsigned char* chosen, int* scopelist, int count) {
  if (!chosen || !scopelist) return;
  if (scopelist == treescopelist) {
    if (!treegroup) return;
    for (int t = 0; t < trees_in_mem; ++t)
      for (int g = 0; g < num_treegroups; ++g)
        if (chosen[g] && (treegroup[t][g / 32] >> (g % 32) & 1)) {
          scopelist[t] = 1;
          break;
        }
    return;
  }
  if (!groupwords) return;
  uint32_t wanted = 0;
  for (int g = 0; g < 32; ++g)
    if (chosen[g]) wanted |= uint32_t{1} << g;
  for (int i = 0; i < count; ++i)
    if (groupwords[i] & wanted) scopelist[i] = 1;
}
