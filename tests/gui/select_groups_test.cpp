// The group definition dialogs of characters, taxa and trees, driven as a
// user drives them: the group number and name, the way the group changes,
// the members chosen one by one or through other groups, the tree
// conditions, OK, Apply and Cancel; checked by the groups the interpreter
// holds afterwards and by the error boxes of refused input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/selects.h"
#include "optim/optim.h"
#include "tests/gui/select_test_util.h"
#include "trees/trees.h"

namespace {

std::vector<int> members(const uint32_t* words, int count, int group) {
  std::vector<int> in;
  for (int i = 0; i < count; ++i)
    if ((words[i] >> group) & 1u) in.push_back(i);
  return in;
}

std::vector<int> tree_members(int group) {
  std::vector<int> in;
  for (int t = 0; t < trees_in_mem; ++t)
    if ((treegroup[t][group / 32] >> (group % 32)) & 1u) in.push_back(t);
  return in;
}

bool tree_group_defined(int group) { return (treegroupdef[group / 32] >> (group % 32)) & 1u; }

class GroupDialogs : public SelectsTest {
 protected:
  // Runs a group dialog with the script; the selection memory is given back
  // (the tree dialog lays out the memory for scoring trees first, which the
  // conditions on lengths may release).
  void run(void (*dialog)(const char*, GtkWidget*), UiScript& script) {
    if (dialog == tree_group_dialog) with_trap_frame([] { optmem(); });
    char* const mark = lomark();
    script.start();
    dialog("Groups", nullptr);
    EXPECT_TRUE(script.finished());
    EXPECT_LE(lomark(), mark);
  }
};

// The character dialog: the group number, the name and the way of change
// typed or chosen, the characters chosen one by one.
TEST_F(GroupDialogs, CharacterGroupsArePlacedAddedToAndRemovedFrom) {
  struct Case {
    const char* mode;   // radio button
    const char* group;  // typed group number
    const char* name;
    const char* chosen;  // characters typed in the selection ("" none)
    std::vector<int> members;
    const char* group_name;  // "" when not checked
  } cases[] = {
      {"radio_in_place", "3", "", "", {}, ""},
      {"radio_in_place", "5", "", "4", {4}, ""},
      {"radio_add_to", "5", "abc", "0-1", {0, 1, 4}, "abc"},
      {"radio_remove_from", "5", "", "1", {0, 4}, "abc"},
  };
  for (const Case& c : cases) {
    UiScript script;
    script.type("dialog_charGroup", "spin_char_group", c.group).type("dialog_charGroup", "entry_named", c.name);
    script.click("dialog_charGroup", c.mode);
    if (*c.chosen) {
      // The selection starts from the group's members: the typed characters
      // join them, or (removing) they are the ones chosen alone.
      script.click("dialog_charGroup", "button_select_char");
      if (std::string(c.mode) == "radio_remove_from") {
        script.click("dialog_select", "check_left_all").click("dialog_select", "button_right");
      }
      script.choose(c.chosen);
    }
    script.click("dialog_charGroup", "button_ok");
    run(char_group_dialog, script);
    const int g = std::atoi(c.group);
    EXPECT_TRUE((chargroupdef >> g) & 1u) << c.group;
    EXPECT_EQ(members(chargroup, nc, g), c.members) << c.mode << " " << c.group;
    if (*c.group_name) {
      EXPECT_STREQ(chargroupname[g], c.group_name);
    }
    EXPECT_EQ(last_chargroupsel, g);
  }
}

// Random taxa are appended to the taxon command.
TEST_F(GroupDialogs, RandomTaxaFillTheTaxonGroup) {
  UiScript script;
  script.type("dialog_taxaGroup", "spin_taxa_group", "4").type("dialog_taxaGroup", "spin_taxa_randomly", "2");
  script.click("dialog_taxaGroup", "button_ok");
  run(taxon_group_dialog, script);
  EXPECT_EQ(members(taxgroup, nt, 4).size(), 2u);
}

// Apply defines the group and shows the dialog anew with the group just
// defined, an empty selection and the default way of change; Cancel then
// closes it without defining anything more.
TEST_F(GroupDialogs, ApplyDefinesTheGroupOnceAndShowsItAgain) {
  std::string shown_name, label;
  int shown_group = -1;
  bool in_place = false;
  UiScript script;
  script.type("dialog_taxaGroup", "spin_taxa_group", "6").type("dialog_taxaGroup", "entry_named", "six");
  script.click("dialog_taxaGroup", "radio_add_to");
  script.click("dialog_taxaGroup", "button_select_taxa").choose("Alpha");
  script.click("dialog_taxaGroup", "button_apply");
  // The dialog built anew.
  script.then([] { return shown_window("dialog_taxaGroup") != nullptr; });
  script.check([&] {
    GtkWidget* d = shown_window("dialog_taxaGroup");
    shown_group = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(find_by_id(d, "spin_taxa_group")));
    shown_name = gtk_entry_get_text(GTK_ENTRY(find_by_id(d, "entry_named")));
    label = gtk_label_get_text(GTK_LABEL(find_by_id(d, "label_selection")));
    in_place = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find_by_id(d, "radio_in_place")));
  });
  script.click("dialog_taxaGroup", "button_cancel");
  run(taxon_group_dialog, script);
  EXPECT_EQ(members(taxgroup, nt, 6), (std::vector<int>{0}));
  EXPECT_STREQ(taxgroupname[6], "six");
  EXPECT_EQ(shown_group, 6);
  EXPECT_EQ(shown_name, "six");
  EXPECT_EQ(label, " No taxa selected, 1 now in group");
  EXPECT_TRUE(in_place);
  int defined = 0;
  for (const std::string& line : printed()) defined += line.find("Taxon group 6:") != std::string::npos;
  EXPECT_EQ(defined, 1);
}

// A group number out of range, a name too long, or a name that could end
// the name or start other items in the command is refused with an error
// box; the dialog stays open, and nothing is defined.
TEST_F(GroupDialogs, FaultyNumbersAndNamesAreRefused) {
  const std::string too_long(static_cast<size_t>(Namesize), 'n');
  struct Case {
    const char* group;
    std::string name;
    const char* box;
  } cases[] = {
      {"32", "", "ERROR: Must specify a group number (0-31)"}, {"x", "", "ERROR: Must specify a group number (0-31)"},
      {"2", too_long, "ERROR: Group Name too long (max="},     {"2", "two words", "ERROR: Group names cannot hold"},
      {"2", "a)0-4", "ERROR: Group names cannot hold"},        {"2", "a;xgroup=3", "ERROR: Group names cannot hold"},
      {"2", "$name", "ERROR: Group names cannot hold"},        {"2", "it's", "ERROR: Group names cannot hold"},
  };
  for (const Case& c : cases) {
    window.boxes.clear();
    bool still_open = false;
    UiScript script;
    script.type("dialog_charGroup", "spin_char_group", c.group).type("dialog_charGroup", "entry_named", c.name);
    script.click("dialog_charGroup", "button_ok");
    script.check([&] { still_open = shown_window("dialog_charGroup") != nullptr; });
    script.click("dialog_charGroup", "button_cancel");
    run(char_group_dialog, script);
    EXPECT_TRUE(still_open) << c.name;
    ASSERT_EQ(window.boxes.size(), 1u) << c.name;
    EXPECT_EQ(window.boxes[0].rfind(c.box, 0), 0u) << window.boxes[0];
    EXPECT_EQ(chargroupdef, 0u) << c.name;
  }
}

// A name of letters and other harmless characters goes through whole.
TEST_F(GroupDialogs, PlainNamesGoThroughWhole) {
  UiScript script;
  script.type("dialog_charGroup", "spin_char_group", "7").type("dialog_charGroup", "entry_named", "Molar_3#b");
  script.click("dialog_charGroup", "button_ok");
  run(char_group_dialog, script);
  EXPECT_STREQ(chargroupname[7], "Molar_3#b");
}

// A name typed with letters of any script reaches the data as the same
// UTF-8 bytes.
TEST_F(GroupDialogs, NamesOfAnyScriptGoThroughAsTyped) {
  struct Case {
    const char* group;
    const char* name;
  } cases[] = {{"3", "Bufo_caf\xc3\xa9"}, {"4", "\xce\xa9mega"}, {"5", "\xe5\x8c\x97\xe4\xba\xac"}};
  for (const Case& c : cases) {
    UiScript script;
    script.type("dialog_charGroup", "spin_char_group", c.group).type("dialog_charGroup", "entry_named", c.name);
    script.click("dialog_charGroup", "button_ok");
    run(char_group_dialog, script);
    const int g = std::atoi(c.group);
    ASSERT_NE(chargroupname[g], nullptr) << c.name;
    EXPECT_STREQ(chargroupname[g], c.name);
  }
}

// The tree dialog appends its conditions: trees by length, by size, and
// no monophyly condition once "regardless of constraints" is chosen again.
TEST_F(GroupDialogs, TreeConditionsChooseTheTrees) {
  struct Case {
    std::vector<const char*> radios;
    const char* spin;  // the spin button to type into ("" none)
    const char* value;
    std::vector<int> members;
  } cases[] = {
      {{"radio_are_shorter"}, "spin_are", "11", {0, 1}}, {{"radio_are"}, "spin_are", "12", {2}},
      {{"radio_are_longer"}, "spin_are", "10", {2}},     {{"radio_include"}, "spin_include", "5", {0, 1, 2}},
      {{"radio_include_less"}, "spin_include", "5", {}}, {{"radio_fulfill", "radio_constraints_none"}, "", "", {}},
  };
  for (const Case& c : cases) {
    xol("tgroup - 2");
    UiScript script;
    script.type("dialog_treeGroup", "spin_tree_group", "2");
    for (const char* radio : c.radios) script.click("dialog_treeGroup", radio);
    if (*c.spin) script.type("dialog_treeGroup", c.spin, c.value);
    script.click("dialog_treeGroup", "button_ok");
    run(tree_group_dialog, script);
    EXPECT_TRUE(tree_group_defined(2)) << c.radios[0];
    EXPECT_EQ(tree_members(2), c.members) << c.radios[0] << " " << c.value;
  }
  EXPECT_TRUE(window.boxes.empty()) << window.boxes[0];
}

// The spin buttons of the conditions wait insensitive until their condition
// is chosen, then take its range and first value; "(binary)" and "(all
// taxa)" put back the values of binary trees and of all taxa.
TEST_F(GroupDialogs, ConditionSpinsFollowTheirConditions) {
  bool before = true, after = false;
  int first_nodes = -1, binary = -1, all_taxa = -1;
  UiScript script;
  script.wait("dialog_treeGroup").check([&] {
    before = gtk_widget_get_sensitive(find_by_id(shown_window("dialog_treeGroup"), "spin_with"));
  });
  script.click("dialog_treeGroup", "radio_with_less").check([&] {
    GtkWidget* spin = find_by_id(shown_window("dialog_treeGroup"), "spin_with");
    after = gtk_widget_get_sensitive(spin);
    first_nodes = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 1);
  });
  script.click("dialog_treeGroup", "button_dichotomus").check([&] {
    binary =
        gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(find_by_id(shown_window("dialog_treeGroup"), "spin_with")));
  });
  script.click("dialog_treeGroup", "radio_include_more").type("dialog_treeGroup", "spin_include", "2");
  script.click("dialog_treeGroup", "button_all_taxa").check([&] {
    all_taxa =
        gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(find_by_id(shown_window("dialog_treeGroup"), "spin_include")));
  });
  script.click("dialog_treeGroup", "button_cancel");
  run(tree_group_dialog, script);
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
  EXPECT_EQ(first_nodes, nt - 2);
  EXPECT_EQ(binary, nt - 2);
  EXPECT_EQ(all_taxa, nt);
}

class ManyTreeGroups : public GroupDialogs {
 protected:
  const char* prelude() const override { return "tgroup +40"; }
};

// With 40 tree groups, choosing groups 3 and 35 under "do not belong to
// group..." takes the trees that are in neither; "belong to group..." the
// trees in either.
TEST_F(ManyTreeGroups, GroupRulesTakeTheTreesInOrOutsideTheChosenGroups) {
  ASSERT_EQ(num_treegroups, 40);
  xol("tgroup =3 (three) 0 =35 (thirtyfive) 1");
  struct Case {
    const char* rule;
    const char* group;
    std::vector<int> members;
  } cases[] = {{"radio_not_belong", "7", {2}}, {"radio_belong", "8", {0, 1}}};
  for (const Case& c : cases) {
    UiScript script;
    script.type("dialog_treeGroup", "spin_tree_group", c.group).click("dialog_treeGroup", c.rule);
    script.click("dialog_treeGroup", "button_select_tree_groups").choose({"three", "thirtyfive"});
    script.click("dialog_treeGroup", "button_ok");
    run(tree_group_dialog, script);
    EXPECT_EQ(tree_members(std::atoi(c.group)), c.members) << c.rule;
  }
}

// Under a typed menu run with "=r" the character and taxon dialogs change
// nothing: they say so and end the run.
TEST_F(GroupDialogs, TypedMenuRunChangesNothing) {
  for (auto* opener : {charGroupFunc, taxGroupFunc}) {
    autorun_typed_menu = 1;
    UiScript script;
    script.forbid_dialogs();
    script.start();
    opener("Groups", nullptr);
    EXPECT_EQ(autorun_typed_menu, 0);
    const std::vector<std::string> lines = printed();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "             Note: this option changes nothing when used with \"=r\"");
  }
  EXPECT_EQ(chargroupdef, 0u);
  EXPECT_EQ(taxgroupdef, 0u);
}

}  // namespace
