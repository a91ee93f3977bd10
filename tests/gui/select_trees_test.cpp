// The tree selection and the trees-and-characters selection, driven as a
// user drives them: the radio buttons, the switch under them, the two-list
// selection they open, OK and Cancel; checked by the scope lists they leave
// and by what the command they run prints.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gui/dialogs.h"
#include "gui/selects.h"
#include "tests/gui/select_test_util.h"

namespace {

// The cells of the first row of a table printed by a report: the words of
// the line whose first word is "0" (the row label), after the label.
std::vector<std::string> first_row(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::string plain;
    for (unsigned char c : line) plain += std::isalnum(c) || c == '-' || c == '+' ? static_cast<char>(c) : ' ';
    std::istringstream words(plain);
    std::vector<std::string> cells;
    for (std::string w; words >> w;) cells.push_back(w);
    if (cells.size() > 1 && cells[0] == "0" && cells[1] != "+0") return {cells.begin() + 1, cells.end()};
  }
  return {};
}

bool printed_line(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

using Cells = std::vector<std::string>;

class TreeSelection : public SelectsTest {
 protected:
  void open_trees(const char* command) {
    mark_before = lomark();
    ASSERT_TRUE(gtkPrepare_selmem());
    select_trees_dialog(command, "Tree length", nullptr);
  }
  char* mark_before = nullptr;
};

// OK with "All trees" uses every tree, also after an earlier selection left
// fewer in the scope list; the use of names and the switches come back as
// the dialog leaves them.
TEST_F(TreeSelection, OkWithAllTreesUsesEveryTreeAfterAnEarlierSelection) {
  treescopelist[0] = treescopelist[2] = 0;
  UiScript script;
  script.respond("trees_select", GTK_RESPONSE_OK);
  script.start();
  open_trees("length;");
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(scope(treescopelist, 3), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(first_row(printed()), (Cells{"10", "10", "12"}));
  EXPECT_EQ(use_menuscopes, 0);
}

// The trees chosen one by one are the only ones the command sees; the
// choice starts from the trees chosen last time.
TEST_F(TreeSelection, SelectTreesRunsTheCommandOnTheChosenTreesOnly) {
  treescopelist[0] = treescopelist[1] = treescopelist[2] = 0;
  UiScript script;
  script.click("trees_select", "radio_select_trees").choose("2").respond("trees_select", GTK_RESPONSE_OK);
  script.start();
  open_trees("length;");
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(scope(treescopelist, 3), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(first_row(printed()), (Cells{"--", "--", "12"}));
}

// Cancelling the selection behind "Select trees" keeps all trees, and the
// dialog shows "All trees" again.
TEST_F(TreeSelection, CancelledSelectionKeepsAllTrees) {
  treescopelist[1] = 0;
  bool all_shown = false;
  UiScript script;
  script.click("trees_select", "radio_select_trees").click("dialog_select", "button_cancel");
  script.check([&] {
    all_shown =
        gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find_by_id(shown_window("trees_select"), "radio_all_trees")));
  });
  script.respond("trees_select", GTK_RESPONSE_OK);
  script.start();
  open_trees("length;");
  EXPECT_TRUE(script.finished());
  EXPECT_TRUE(all_shown);
  EXPECT_EQ(first_row(printed()), (Cells{"10", "10", "12"}));
}

// The soft-polytomy switch, when the command asks for it, puts "!;" in
// place of the command's final ";"; both switches are cleared afterwards.
TEST_F(TreeSelection, SoftPolytomiesEndTheCommandWithTheirMark) {
  ask_for_soft_polytomies = 1;
  std::string label;
  UiScript script;
  script.wait("trees_select").check([&] {
    GtkWidget* box = find_by_id(shown_window("trees_select"), "check_option_x");
    label = gtk_button_get_label(GTK_BUTTON(box));
    EXPECT_TRUE(gtk_widget_get_visible(box));
  });
  script.click("trees_select", "check_option_x").respond("trees_select", GTK_RESPONSE_OK);
  script.start();
  open_trees("length;");
  EXPECT_EQ(label, "polytomies as \"soft\"");
  EXPECT_TRUE(printed_line(printed(), "Tree lengths (soft polytomies)"));
  EXPECT_EQ(ask_for_soft_polytomies, 0);
  EXPECT_EQ(polytomies_are_soft, 0);
}

// Cancel runs nothing, gives the selection memory back and clears the
// switch that the menu handler set.
TEST_F(TreeSelection, CancelRunsNothing) {
  ask_for_soft_polytomies = 1;
  UiScript script;
  script.click("trees_select", "check_option_x").respond("trees_select", GTK_RESPONSE_CANCEL);
  script.start();
  open_trees("length;");
  EXPECT_TRUE(printed().empty());
  EXPECT_EQ(lomark(), mark_before) << "the selection memory stays taken";
  EXPECT_EQ(ask_for_soft_polytomies, 0);
  EXPECT_EQ(polytomies_are_soft, 0);
}

// "Group of trees" cannot be chosen while no tree group is defined; with
// one, its trees are the ones used.
TEST_F(TreeSelection, GroupOfTreesUsesTheTreesOfTheChosenGroups) {
  bool sensitive_without = true;
  UiScript first;
  first.wait("trees_select").check([&] {
    sensitive_without = gtk_widget_get_sensitive(find_by_id(shown_window("trees_select"), "radio_select_group_trees"));
  });
  first.respond("trees_select", GTK_RESPONSE_CANCEL);
  first.start();
  open_trees("length;");
  EXPECT_FALSE(sensitive_without);

  xol("tgroup =1 (tg) 0 2");
  UiScript second;
  second.click("trees_select", "radio_select_group_trees").choose("tg").respond("trees_select", GTK_RESPONSE_OK);
  second.start();
  open_trees("length;");
  EXPECT_TRUE(second.finished());
  EXPECT_EQ(scope(treescopelist, 3), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(first_row(printed()), (Cells{"10", "--", "12"}));
}

// Under a typed menu run with "=r" the dialog is not shown and the command
// runs at once on every tree.
TEST_F(TreeSelection, TypedMenuRunTakesAllTreesUnseen) {
  treescopelist[0] = 0;
  autorun_typed_menu = 1;
  UiScript script;
  script.forbid_dialogs();
  script.start();
  open_trees("length;");
  EXPECT_EQ(autorun_typed_menu, 0);
  EXPECT_EQ(first_row(printed()), (Cells{"10", "10", "12"}));
}

class TreesAndCharacters : public SelectsTest {
 protected:
  void open_trees_chars(const char* command) {
    ASSERT_TRUE(gtkPrepare_selmem());
    treecharcomd = command;
    EXPECT_EQ(select_trees_chars_dialog(nullptr, "Character scores"), 0);
  }
};

// Choosing characters one by one and then "All characters" runs the command
// on every character; choosing trees one by one limits the trees.
TEST_F(TreesAndCharacters, AllCharactersAfterASelectionUsesEveryCharacter) {
  treescopelist[0] = treescopelist[1] = treescopelist[2] = 0;
  UiScript script;
  script.click("trees_chars_select", "radio_select_chars").choose("2-3");
  script.click("trees_chars_select", "radio_all_chars");
  script.click("trees_chars_select", "radio_select_trees").choose("0");
  script.respond("trees_chars_select", GTK_RESPONSE_OK);
  script.start();
  open_trees_chars("cscores;");
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(scope(charscopelist, 6), (std::vector<int>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(scope(treescopelist, 3), (std::vector<int>{1, 0, 0}));
  const std::vector<std::string> lines = printed();
  EXPECT_TRUE(printed_line(lines, "Tree 0, total length 10"));
  EXPECT_FALSE(printed_line(lines, "Tree 1,"));
  EXPECT_EQ(first_row(lines).size(), 6u);
  for (const std::string& cell : first_row(lines)) EXPECT_NE(cell, "--");
}

// The characters chosen one by one are the only ones scored.
TEST_F(TreesAndCharacters, SelectCharactersScoresTheChosenOnly) {
  UiScript script;
  script.click("trees_chars_select", "radio_select_chars").choose("2-3");
  script.respond("trees_chars_select", GTK_RESPONSE_OK);
  script.start();
  open_trees_chars("cscores;");
  EXPECT_EQ(scope(charscopelist, 6), (std::vector<int>{0, 0, 1, 1, 0, 0}));
  EXPECT_EQ(first_row(printed()), (Cells{"--", "--", "2", "2", "--", "--"}));
}

// OK with all characters: with only landmark characters wanted, a data set
// without landmarks leaves no character chosen; a colour mapping being
// prepared goes on as colour codes; the names switch is handed on.
TEST_F(TreesAndCharacters, AllCharactersFollowTheLandmarkFilterAndHandOnTheSwitches) {
  skip_non_landmarks = 1;
  do_color_map = 3;
  treechar_use_names = 0;
  use_charnames = 1;
  UiScript script;
  script.respond("trees_chars_select", GTK_RESPONSE_OK);
  script.start();
  open_trees_chars(";");
  skip_non_landmarks = 0;
  EXPECT_EQ(scope(charscopelist, 6), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(do_color_map, 2);
  EXPECT_EQ(use_charnames, 0);
}

// Cancel runs nothing and changes no switch but the soft-polytomy request.
TEST_F(TreesAndCharacters, CancelRunsNothing) {
  ask_for_soft_polytomies = 1;
  do_color_map = 3;
  UiScript script;
  script.respond("trees_chars_select", GTK_RESPONSE_CANCEL);
  script.start();
  open_trees_chars("cscores;");
  EXPECT_TRUE(printed().empty());
  EXPECT_EQ(ask_for_soft_polytomies, 0);
  EXPECT_EQ(do_color_map, 3);
}

}  // namespace
