// The tree-and-taxon scope dialog, driven through its procedure with the
// message numbers of its radio buttons (as their handler sends them) and by
// clicking them, and the active-taxa dialog; checked by the scope lists,
// exvalis, the taxa left active and the notes shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/selects.h"
#include "tests/gui/select_test_util.h"
#include "trees/trees.h"

namespace {

constexpr const char* SCOPE = "dialog_Select_Trees_and_Taxa";

class ScopeDialog : public SelectsTest {
 protected:
  void TearDown() override {
    cantselectallnodes = 0;
    select_htus = 0;
    SelectsTest::TearDown();
  }
  // Opens the dialog with the script; empties the scope lists first.
  void open(UiScript& script) {
    std::fill_n(treescopelist, trees_in_mem, 0);
    std::fill_n(taxscopelist, nodz, 0);
    char* const mark = lomark();
    script.start();
    SelectTreesTaxaFunc(dialog_opening("Select trees and nodes"), nullptr);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(lomark(), mark);
    EXPECT_EQ(dlgptr, nullptr);
    EXPECT_EQ(Dialog_Now, nullptr);
  }
  // A message to the open dialog, as its radio buttons send them.
  static UiScript::Step message(int number) {
    return [number] {
      SelectTreesTaxaFunc(dialog_message(number), nullptr);
      return true;
    };
  }
};

// OK without touching anything marks every tree and every taxon.
TEST_F(ScopeDialog, OkUntouchedMarksEveryTreeAndTaxon) {
  UiScript script;
  script.click(SCOPE, "IDOK");
  open(script);
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(scope(treescopelist, 3), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(scope(taxscopelist, nodz), (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 0, 0}));
}

// Cancel leaves exvalis 0 and the scope lists as they were.
TEST_F(ScopeDialog, CancelChangesNothing) {
  UiScript script;
  script.wait(SCOPE).then(message(739)).choose("1").click(SCOPE, "IDCANCEL");
  open(script);
  EXPECT_EQ(exvalis, 0);
  EXPECT_EQ(scope(treescopelist, 3), (std::vector<int>{0, 1, 0}));  // the selection made before
  EXPECT_EQ(scope(taxscopelist, 5), (std::vector<int>{0, 0, 0, 0, 0}));
}

// Trees and taxa chosen one by one, by clicking the radio buttons; a radio
// button that is clicked again while its choice stands opens nothing.
TEST_F(ScopeDialog, ChosenTreesAndTaxaAreTheOnesMarked) {
  UiScript script;
  script.click(SCOPE, "739").choose("0-1").click(SCOPE, "739");
  script.click(SCOPE, "742").choose({"Gamma", "Eps"});
  script.check([] { EXPECT_EQ(shown_count("dialog_select"), 0); });
  script.click(SCOPE, "IDOK");
  open(script);
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(scope(treescopelist, 3), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(scope(taxscopelist, 5), (std::vector<int>{0, 0, 1, 0, 1}));
}

// Cancelling a selection goes back to all trees or all taxa, and the dialog
// shows so.
TEST_F(ScopeDialog, CancelledSelectionGoesBackToAll) {
  bool tree_all = false, taxon_all = false;
  UiScript script;
  script.click(SCOPE, "739").click("dialog_select", "button_cancel");
  script.click(SCOPE, "742").click("dialog_select", "button_cancel");
  script.check([&] {
    GtkWidget* d = shown_window(SCOPE);
    tree_all = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find_by_id(d, "738")));
    taxon_all = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find_by_id(d, "741")));
  });
  script.click(SCOPE, "IDOK");
  open(script);
  EXPECT_TRUE(tree_all);
  EXPECT_TRUE(taxon_all);
  EXPECT_EQ(scope(treescopelist, 3), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(scope(taxscopelist, 5), (std::vector<int>{1, 1, 1, 1, 1}));
}

// Prune taxa: all taxa cannot be chosen; the taxon selection is chosen at
// opening and, without taxon groups, opens again at every click; cancelling
// it leaves no taxon chosen.
TEST_F(ScopeDialog, PruningCannotChooseAllTaxa) {
  cantselectallnodes = 1;
  bool all_sensitive = true, select_active = false, still_select = false;
  UiScript script;
  script.wait(SCOPE).check([&] {
    GtkWidget* d = shown_window(SCOPE);
    all_sensitive = gtk_widget_get_sensitive(find_by_id(d, "741"));
    select_active = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find_by_id(d, "742")));
  });
  script.click(SCOPE, "742").click("dialog_select", "button_cancel");
  script.check(
      [&] { still_select = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find_by_id(shown_window(SCOPE), "742"))); });
  script.click(SCOPE, "IDOK");
  taxscopelist[2] = 1;
  open(script);
  EXPECT_FALSE(all_sensitive);
  EXPECT_TRUE(select_active);
  EXPECT_TRUE(still_select);
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(scope(taxscopelist, nodz), std::vector<int>(static_cast<size_t>(nodz), 0));
}

// With taxon groups, pruning still cannot end with all taxa: cancelling the
// group choice keeps the taxa chosen one by one, and the taxon selection
// opens at every click of its button.
TEST_F(ScopeDialog, PruningWithGroupsKeepsTheSelectionAfterACancel) {
  xol("agroup =1 (pair) 0 1");
  cantselectallnodes = 1;
  UiScript script;
  script.click(SCOPE, "742").choose("Delta");
  script.click(SCOPE, "747").click("dialog_select", "button_cancel");
  script.click(SCOPE, "IDOK");
  open(script);
  EXPECT_EQ(scope(taxscopelist, 5), (std::vector<int>{0, 0, 0, 1, 0}));
}

// Tree groups and taxon groups mark their members.
TEST_F(ScopeDialog, GroupsMarkTheirMembers) {
  xol("tgroup =4 (tg) 1 2; agroup =2 (ag) 0 4");
  UiScript script;
  script.click(SCOPE, "740").choose("tg");
  script.click(SCOPE, "747").choose("ag");
  script.click(SCOPE, "IDOK");
  open(script);
  EXPECT_EQ(scope(treescopelist, 3), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(scope(taxscopelist, 5), (std::vector<int>{1, 0, 0, 0, 1}));
}

// With internal nodes offered, the taxon side counts nodz items while the
// dialog is open (the internal nodes unnamed); the taxa and their names come
// back afterwards. Taxon groups still mark only taxa.
TEST_F(ScopeDialog, InternalNodesAreOfferedWhileTheDialogIsOpen) {
  xol("agroup =0 (ag) 1 3");
  select_htus = 1;
  char** const names = taxname;
  int items_open = 0;
  std::string node_name = "?";
  UiScript script;
  script.wait(SCOPE).check([&] {
    items_open = nt;
    node_name = taxname[6];
  });
  script.then(message(742)).choose("5-6");
  script.then(message(747)).check([] { EXPECT_EQ(shown_count("dialog_select"), 1); }).choose("ag");
  script.then(message(742)).choose("7");
  script.click(SCOPE, "IDOK");
  open(script);
  EXPECT_EQ(items_open, 9);
  EXPECT_EQ(node_name, "");
  EXPECT_EQ(nt, 5);
  EXPECT_EQ(taxname, names);
  EXPECT_EQ(scope(taxscopelist, nodz), (std::vector<int>{0, 1, 0, 1, 0, 0, 0, 1, 0}));
}

// Under a typed menu run with "=r" the dialog takes its OK path unseen.
TEST_F(ScopeDialog, TypedMenuRunTakesEverythingUnseen) {
  autorun_typed_menu = 1;
  UiScript script;
  script.forbid_dialogs();
  open(script);
  EXPECT_EQ(autorun_typed_menu, 0);
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(scope(treescopelist, 3), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(scope(taxscopelist, 5), (std::vector<int>{1, 1, 1, 1, 1}));
}

class ActiveTaxa : public SelectsTest {
 protected:
  void run(UiScript& script) {
    char* const mark = lomark();
    script.start();
    data_taxa_activate(nullptr);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(lomark(), mark);
    EXPECT_EQ(use_menuscopes, 0);
  }
  static std::vector<int> active() { return std::vector<int>(taxact, taxact + nt); }
};

// "All taxa" makes every taxon active again.
TEST_F(ActiveTaxa, AllTaxaActivatesEveryTaxon) {
  xol("taxcode - 2");
  ASSERT_EQ(active(), (std::vector<int>{1, 1, 0, 1, 1}));
  UiScript script;
  script.click("taxa_select", "button_ok");
  run(script);
  EXPECT_EQ(active(), (std::vector<int>{1, 1, 1, 1, 1}));
}

// The taxa moved out of the active list become inactive; Cancel changes
// nothing.
TEST_F(ActiveTaxa, TaxaMovedOutBecomeInactive) {
  UiScript cancelled;
  cancelled.click("taxa_select", "radio_select_taxa");
  cancelled.type("dialog_select", "entry_name_num", "Gamma").click("dialog_select", "button_right");
  cancelled.click("dialog_select", "button_ok").click("taxa_select", "button_cancel");
  run(cancelled);
  EXPECT_EQ(active(), (std::vector<int>{1, 1, 1, 1, 1}));

  UiScript script;
  script.click("taxa_select", "radio_select_taxa");
  script.type("dialog_select", "entry_name_num", "Gamma").click("dialog_select", "button_right");
  script.click("dialog_select", "button_ok").click("taxa_select", "button_ok");
  run(script);
  EXPECT_EQ(active(), (std::vector<int>{1, 1, 0, 1, 1}));
}

// The outgroup cannot be deactivated: a note says so and it stays active.
TEST_F(ActiveTaxa, TheOutgroupStaysActive) {
  xol("outgroup 1");
  std::string note;
  UiScript script;
  script.click("taxa_select", "radio_select_taxa");
  script.type("dialog_select", "entry_name_num", "Beta").click("dialog_select", "button_right");
  script.type("dialog_select", "entry_name_num", "Delta").click("dialog_select", "button_right");
  script.click("dialog_select", "button_ok");
  script.wait("dialog_Just_OK").check([&] {
    GtkWidget* box = shown_window("dialog_Just_OK");
    note = std::string(gtk_window_get_title(GTK_WINDOW(box))) + ": " +
           gtk_label_get_text(GTK_LABEL(find_by_id(box, "user_message")));
  });
  script.click("dialog_Just_OK", "IDOK").click("taxa_select", "button_ok");
  run(script);
  EXPECT_EQ(note,
            "Note...: Cannot deactivate taxon Beta\n--it is the current outgroup.\nYou must designate a new "
            "outgroup if\nyou wish to deactivate Beta\n");
  EXPECT_EQ(active(), (std::vector<int>{1, 1, 1, 0, 1}));
}

// Under a typed menu run with "=r" the dialog changes nothing and says so.
TEST_F(ActiveTaxa, TypedMenuRunChangesNothing) {
  xol("taxcode - 2");
  printed();
  autorun_typed_menu = 1;
  UiScript script;
  script.forbid_dialogs();
  run(script);
  EXPECT_EQ(autorun_typed_menu, 0);
  EXPECT_EQ(printed(),
            (std::vector<std::string>{"             Note: this option changes nothing when used with \"=r\""}));
  EXPECT_EQ(active(), (std::vector<int>{1, 1, 0, 1, 1}));
}

}  // namespace
