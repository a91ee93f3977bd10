// The group definition dialogs of characters, taxa and trees: the user picks
// a group number and name, how the group changes (place in, add to, remove
// from) and its members, one by one or through their membership in other
// groups (for trees also by length, nodes, size and the monophyly
// constraints). The dialog composes an xgroup, agroup or tgroup command that
// holds no list: the members travel in the scope list, read by the command
// with use_menuscopes set.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/selects.h"
#include "gui/selects_private.h"
#include "optim/optim.h"
#include "trees/trees.h"

int last_taxgroupsel = 0, last_chargroupsel = 0, last_treegroupsel = 0;

namespace {

enum class Kind { Chars, Taxa, Trees };

// What tells the three dialogs apart.
struct KindInfo {
  const char* dialog;         // UI definition and top-level object
  const char* spin;           // the group number
  const char* count_word;     // the kind word of the selection label
  const char* items_button;   // "(select)" of the items one by one
  const char* groups_button;  // "(select)" of the items through other groups
  const char* command;        // the command word
};

const KindInfo& info(Kind k) {
  static const KindInfo chars{"dialog_charGroup",   "spin_char_group",          "chars.",
                              "button_select_char", "button_select_char_which", "xgroup"};
  static const KindInfo taxa{"dialog_taxaGroup",   "spin_taxa_group",          "taxa",
                             "button_select_taxa", "button_select_taxa_which", "agroup"};
  static const KindInfo trees{"dialog_treeGroup",    "spin_tree_group",           "trees",
                              "button_select_trees", "button_select_tree_groups", "tgroup"};
  return k == Kind::Chars ? chars : k == Kind::Taxa ? taxa : trees;
}

int& last_group(Kind k) {
  return k == Kind::Chars ? last_chargroupsel : k == Kind::Taxa ? last_taxgroupsel : last_treegroupsel;
}

// The number of groups of the kind: 32 for taxa and characters.
int group_count(Kind k) { return k == Kind::Trees ? num_treegroups : 32; }

// The items of the kind and their scope list.
int item_count(Kind k) { return k == Kind::Chars ? nc : k == Kind::Taxa ? nt : trees_in_mem; }
int* scope_of(Kind k) { return k == Kind::Chars ? charscopelist : k == Kind::Taxa ? taxscopelist : treescopelist; }

bool in_group(Kind k, int item, int g) {
  if (k == Kind::Trees) return tree_in_tree_group(item, g);
  const uint32_t* words = k == Kind::Chars ? chargroup : taxgroup;
  return words && ((words[item] >> g) & 1u) != 0;
}

bool group_defined(Kind k, int g) {
  if (k == Kind::Trees) return treegroupdef && ((treegroupdef[g / 32] >> (g % 32)) & 1u) != 0;
  return (((k == Kind::Chars ? chargroupdef : taxgroupdef) >> g) & 1u) != 0;
}

char** group_names(Kind k) { return k == Kind::Chars ? chargroupname : k == Kind::Taxa ? taxgroupname : treegroupname; }

// Characters that a group name may not hold in the command text: what ends
// a name or starts another item for the group reader, and what the macro
// language would expand. Blanks and control characters are refused too.
constexpr const char* NAME_REFUSED = "!(*+-/@.;<=>[]{}&|)$'\"`\\";

// The name as typed (UTF-8, as the interpreter keeps names); false when it
// cannot stand in the command as one group name.
bool name_for_command(const char* typed, std::string& name) {
  name = typed;
  for (unsigned char c : name)
    if (c <= ' ' || c == 0x7f || std::strchr(NAME_REFUSED, c)) return false;
  return true;
}

// One of the tree conditions: none (0) or "=", "<", ">" (1 to 3); for the
// monophyly constraints none, fulfil (1) or do not fulfil (2).
struct Condition {
  const char* word;  // " len", " nod", " siz"; null for the constraints
  const char* spin;  // its spin button (null for the constraints)
  int option = 0;
};

// One open group dialog, its widgets and settings.
struct GroupDialog {
  Kind kind;
  BuiltDialog* d = nullptr;
  char mode = '=';
  int rule = 1;
  std::array<Condition, 4> conditions{{{" len", "spin_are"}, {" nod", "spin_with"}, {" siz", "spin_include"}, {}}};

  GtkWidget* get(const char* id) const { return d->get(id); }
  int group_shown() const {
    GtkSpinButton* spin = GTK_SPIN_BUTTON(get(info(kind).spin));
    return gtk_spin_button_get_value_as_int(spin);
  }
  void refresh_label() const { outnumber_cur_scopelist(get("label_selection"), info(kind).count_word, group_shown()); }
};

// What a radio button sets when it is switched on.
struct RadioBinding {
  GroupDialog* dialog;
  int which;  // -2 the mode, -1 the group rule, 0 to 3 a tree condition
  int value;
};

// The range and the value a tree condition's spin button takes when the
// condition is first chosen.
void condition_range(int which, int& lo, int& hi, int& value) {
  switch (which) {
    case 0:
      lo = 0, hi = 30000, value = 0;
      break;
    case 1:
      lo = 0, hi = std::max(nt - 2, 0), value = hi;
      break;
    default:
      lo = 1, hi = std::max(nt, 1), value = hi;
      break;
  }
}

void set_updown(GtkWidget* spin, int lo, int hi, int value) {
  gtk_widget_set_sensitive(spin, TRUE);
  gtk_spin_button_set_range(GTK_SPIN_BUTTON(spin), lo, hi);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
}

void radio_toggled(GtkToggleButton* radio, gpointer data) {
  if (!gtk_toggle_button_get_active(radio)) return;
  const RadioBinding& b = *static_cast<RadioBinding*>(data);
  GroupDialog& g = *b.dialog;
  if (b.which == -2) {
    g.mode = static_cast<char>(b.value);
  } else if (b.which == -1) {
    g.rule = b.value;
  } else {
    Condition& c = g.conditions[static_cast<size_t>(b.which)];
    const int before = c.option;
    c.option = b.value;
    if (!c.spin) return;
    // Choosing a condition from its "none" state gives the spin button its
    // range and first value; "none" makes it insensitive again, the
    // condition being off.
    GtkWidget* spin = g.get(c.spin);
    if (!b.value) {
      gtk_widget_set_sensitive(spin, FALSE);
    } else if (!before) {
      int lo, hi, value;
      condition_range(b.which, lo, hi, value);
      set_updown(spin, lo, hi, value);
    }
  }
}

void group_number_changed(GtkSpinButton* spin, gpointer data) {
  const GroupDialog& g = *static_cast<GroupDialog*>(data);
  const int n = gtk_spin_button_get_value_as_int(spin);
  if (n < 0 || n >= group_count(g.kind)) return;
  char** names = group_names(g.kind);
  const std::string name = names && names[n] ? display_utf8(names[n]) : std::string();
  gtk_entry_set_text(GTK_ENTRY(g.get("entry_named")), name.c_str());
  g.refresh_label();
}

// "(select)" of the items one by one: the selection starts from the members
// of the group shown and becomes the scope list whatever the answer (after
// Cancel it is still the preset).
void select_items(GtkButton* button, gpointer data) {
  const GroupDialog& g = *static_cast<GroupDialog*>(data);
  int* scope = scope_of(g.kind);
  const int count = item_count(g.kind);
  if (!scope) return;
  const int group = g.group_shown();
  switch (g.kind) {
    case Kind::Chars:
      gtkPrepare_selection(charnames, count);
      break;
    case Kind::Taxa:
      gtkPrepare_selection(taxname, count);
      break;
    default:
      gtkPrepare_selection(nullptr, count);
      break;
  }
  for (int i = 0; i < count; ++i) selectlist[i] = in_group(g.kind, i, group) ? 1 : 0;
  GtkWidget* from = GTK_WIDGET(button);
  switch (g.kind) {
    case Kind::Chars:
      ischarselection = 1;
      StartSelectFun(from, "Characters", "Chars. Included", "Chars. Excluded");
      break;
    case Kind::Taxa:
      StartSelectFun(from, "Taxa", "Taxa Selected", "Taxa Unselected");
      break;
    default:
      StartSelectFun(from, "Trees", "Trees Selected", "Trees Unselected");
      break;
  }
  for (int i = 0; i < count; ++i) scope[i] = selectlist[i] == 1;
  g.refresh_label();
}

// "(select)" of the items through other groups: after OK, the items that
// belong to any chosen group (rule 1), or to none of them (rule 0), are
// added to the scope list. Groups that are not defined are not offered.
void select_through_groups(GtkButton* button, gpointer data) {
  const GroupDialog& g = *static_cast<GroupDialog*>(data);
  int* scope = scope_of(g.kind);
  const int count = item_count(g.kind);
  const int groups = group_count(g.kind);
  if (!scope) return;
  gtkPrepare_selection(group_names(g.kind), groups);
  for (int k = 0; k < groups; ++k) selectlist[k] = group_defined(g.kind, k) ? 0 : 2;
  GtkWidget* from = GTK_WIDGET(button);
  int answer;
  switch (g.kind) {
    case Kind::Chars:
      answer = StartSelectFun(from, "Characters", "Char. Groups Included", "Char. Groups Excluded");
      break;
    case Kind::Taxa:
      answer = StartSelectFun(from, "Taxa", "Taxon Groups Selected", "Taxon Groups Unselected");
      break;
    default:
      answer = StartSelectFun(from, "Trees", "Tree Groups Selected", "Tree Groups Unselected");
      break;
  }
  if (answer == GTK_RESPONSE_OK) {
    for (int i = 0; i < count; ++i) {
      bool any = false;
      for (int k = 0; k < groups && !any; ++k) any = selectlist[k] == 1 && in_group(g.kind, i, k);
      if (any == (g.rule == 1)) scope[i] = 1;
    }
  }
  g.refresh_label();
}

void binary_pressed(GtkButton*, gpointer data) {
  const GroupDialog& g = *static_cast<GroupDialog*>(data);
  if (g.conditions[1].option) set_updown(g.get("spin_with"), 0, std::max(nt - 2, 0), std::max(nt - 2, 0));
}

void all_taxa_pressed(GtkButton*, gpointer data) {
  const GroupDialog& g = *static_cast<GroupDialog*>(data);
  if (g.conditions[2].option) set_updown(g.get("spin_include"), 1, std::max(nt, 1), std::max(nt, 1));
}

void bind_radio(GroupDialog& g, std::list<RadioBinding>& bindings, const char* id, int which, int value) {
  GtkWidget* radio = g.get(id);
  if (!radio) return;
  bindings.push_back({&g, which, value});
  g_signal_connect(radio, "toggled", G_CALLBACK(radio_toggled), &bindings.back());
}

// Sets up the widgets of a freshly built dialog.
void set_up(GroupDialog& g, std::list<RadioBinding>& bindings) {
  const KindInfo& ki = info(g.kind);
  bind_radio(g, bindings, "radio_in_place", -2, '=');
  bind_radio(g, bindings, "radio_add_to", -2, '>');
  bind_radio(g, bindings, "radio_remove_from", -2, '<');
  bind_radio(g, bindings, "radio_belong", -1, 1);
  bind_radio(g, bindings, "radio_not_belong", -1, 0);
  if (g.kind == Kind::Trees) {
    // "any group" pairs with the rule of the opening: belong.
    bind_radio(g, bindings, "radio_belong_none", -1, 1);
    const char* radios[4][4] = {{"radio_are_none", "radio_are", "radio_are_shorter", "radio_are_longer"},
                                {"radio_with_none", "radio_with", "radio_with_less", "radio_with_more"},
                                {"radio_include_none", "radio_include", "radio_include_less", "radio_include_more"},
                                {"radio_constraints_none", "radio_fulfill", "radio_not_fulfill", nullptr}};
    for (int c = 0; c < 4; ++c)
      for (int o = 0; o < 4 && radios[c][o]; ++o) bind_radio(g, bindings, radios[c][o], c, o);
    for (const char* spin : {"spin_are", "spin_with", "spin_include"}) gtk_widget_set_sensitive(g.get(spin), FALSE);
    g_signal_connect(g.get("button_dichotomus"), "clicked", G_CALLBACK(binary_pressed), &g);
    g_signal_connect(g.get("button_all_taxa"), "clicked", G_CALLBACK(all_taxa_pressed), &g);
    gtk_widget_set_sensitive(g.get("frame_constraints"), consttag != 0);
  }
  GtkSpinButton* spin = GTK_SPIN_BUTTON(g.get(ki.spin));
  const int groups = group_count(g.kind);
  gtk_spin_button_set_range(spin, 0, std::max(groups - 1, 0));
  gtk_spin_button_set_value(spin, std::clamp(last_group(g.kind), 0, std::max(groups - 1, 0)));
  g_signal_connect(spin, "value-changed", G_CALLBACK(group_number_changed), &g);
  group_number_changed(spin, &g);
  g_signal_connect(g.get(ki.items_button), "clicked", G_CALLBACK(select_items), &g);
  g_signal_connect(g.get(ki.groups_button), "clicked", G_CALLBACK(select_through_groups), &g);
  if (int* scope = scope_of(g.kind)) std::fill_n(scope, item_count(g.kind), 0);
  g.refresh_label();
  if (g.kind == Kind::Taxa) gtk_spin_button_set_range(GTK_SPIN_BUTTON(g.get("spin_taxa_randomly")), 0, nt);
}

// The group number typed, when it is a whole number within the groups (read
// from the text: a number typed and not yet taken by the spin button counts).
bool typed_group(const GroupDialog& g, int& group) {
  GtkWidget* spin = g.get(info(g.kind).spin);
  const char* text = gtk_entry_get_text(GTK_ENTRY(spin));
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (end == text || (end && *end) || n < 0 || n >= group_count(g.kind)) return false;
  group = static_cast<int>(n);
  return true;
}

void refuse(const std::string& text) {
  noisy();
  window_dialog("ERROR", text.c_str(), GTK_BUTTONS_CLOSE, GTK_MESSAGE_ERROR);
}

// Checks the group number and the name; on a fault, tells and gives false.
bool checked(const GroupDialog& g, int& group, std::string& name) {
  const char* typed = gtk_entry_get_text(GTK_ENTRY(g.get("entry_named")));
  if (!typed_group(g, group)) {
    if (g.kind == Kind::Trees)
      refuse(fmt("Must specify a group number (0-%i)", num_treegroups - 1));
    else
      refuse("Must specify a group number (0-31)");
    return false;
  }
  if (static_cast<int>(std::strlen(typed)) >= Namesize) {
    refuse(fmt("Group Name too long (max=%i chars.)", Namesize));
    return false;
  }
  if (!name_for_command(typed, name)) {
    refuse(std::string("Group names cannot hold blanks or any of the characters ") + NAME_REFUSED);
    return false;
  }
  if (static_cast<int>(name.size()) >= Namesize) {
    refuse(fmt("Group Name too long (max=%i chars.)", Namesize));
    return false;
  }
  return true;
}

std::string compose(const GroupDialog& g, int group, const std::string& name) {
  std::string text = fmt("%s%c %i ", info(g.kind).command, g.mode, group);
  if (!name.empty()) text += "(" + name + ") ";
  switch (g.kind) {
    case Kind::Chars:
      text += ";";
      break;
    case Kind::Taxa: {
      GtkSpinButton* random = GTK_SPIN_BUTTON(g.get("spin_taxa_randomly"));
      gtk_spin_button_update(random);
      const int n = gtk_spin_button_get_value_as_int(random);
      if (n > 0) text += fmt("*%i", n);
      text += " ;";
      break;
    }
    default: {
      static const char ops[] = "?=<>";
      for (int c = 0; c < 3; ++c) {
        const Condition& cond = g.conditions[static_cast<size_t>(c)];
        if (!cond.option) continue;
        GtkSpinButton* spin = GTK_SPIN_BUTTON(g.get(cond.spin));
        gtk_spin_button_update(spin);
        text += fmt("%s%c%i", cond.word, ops[cond.option], gtk_spin_button_get_value_as_int(spin));
      }
      if (g.conditions[3].option) text += g.conditions[3].option == 1 ? " mono" : " mono-";
      text += ";";
      break;
    }
  }
  return text;
}

void run_group_dialog(Kind kind, const char* title, GtkWidget* parent) {
  for (;;) {
    if (kind == Kind::Trees && datatag) with_trap_frame([] { optmem(); });
    if (!gtkPrepare_selmem()) return;
    // What the handlers point to outlives the dialog's widgets.
    std::list<RadioBinding> bindings;
    GroupDialog g{kind};
    BuiltDialog d(info(kind).dialog, title, parent);
    g.d = &d;
    set_up(g, bindings);
    gtk_widget_grab_focus(d.get("button_ok"));
    int response, group = 0;
    std::string name;
    for (;;) {
      response = d.run();
      if (response != GTK_RESPONSE_OK && response != GTK_RESPONSE_APPLY) {
        gtkFree_selmem();
        return;
      }
      if (checked(g, group, name)) break;
    }
    const std::string text = compose(g, group, name);
    gtkFree_selmem();
    {
      const Keep<int> scopes = keep_use_menuscopes(1);
      gtkXol(text.c_str());
    }
    last_group(kind) = group;
    if (response == GTK_RESPONSE_OK) return;
  }
}

}  // namespace

void outnumber_cur_scopelist(GtkWidget* label, const char* kind, int group) {
  Kind k = Kind::Chars;
  if (!std::strcmp(kind, "trees"))
    k = Kind::Trees;
  else if (!std::strcmp(kind, "taxa"))
    k = Kind::Taxa;
  const int* scope = scope_of(k);
  const int count = item_count(k);
  int selected = 0, members = 0;
  for (int i = 0; i < count; ++i) {
    if (scope && scope[i] > 0) ++selected;
    if (group >= 0 && group < group_count(k) && in_group(k, i, group)) ++members;
  }
  const std::string text = selected ? fmt(" %i %s selected, %i now in group", selected, kind, members)
                                    : fmt(" No %s selected, %i now in group", kind, members);
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

void char_group_dialog(const char* title, GtkWidget* parent) { run_group_dialog(Kind::Chars, title, parent); }
void taxon_group_dialog(const char* title, GtkWidget* parent) { run_group_dialog(Kind::Taxa, title, parent); }
void tree_group_dialog(const char* title, GtkWidget* parent) { run_group_dialog(Kind::Trees, title, parent); }

// Under a typed menu run with "=r" the group dialogs change nothing: they
// say so and end the run (refused_under_autorun).
void charGroupFunc(const char* title, GtkWidget* parent) {
  if (!refused_under_autorun()) char_group_dialog(title, parent);
}

void taxGroupFunc(const char* title, GtkWidget* parent) {
  if (!refused_under_autorun()) taxon_group_dialog(title, parent);
}
