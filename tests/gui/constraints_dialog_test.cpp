// The constraints dialog in the real main window: each setting of its two
// sides and the floaters gives its force command; a negative constraint on
// the tree of the positive one uses a temporary copy of it; a side on groups
// picked on a tree uses it collapsed to them; a full tree buffer keeps OK from two
// constraints on the same tree; Cancel and "=r" send nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "output/output.h"
#include "tests/gui/box_tree_test_util.h"
#include "tests/gui/main_window_fixture.h"

namespace {

const char* const DIALOG = "dialog_Define_Constraints";

class ConstraintsDialog : public MainWindowTest {
 protected:
  // Opens the dialog from its menu item, plays the steps and presses OK.
  Sent run(const std::function<void(UiScript&)>& steps, bool picture = false) {
    watchdog.restart();
    UiScript script;
    script.wait(DIALOG);
    steps(script);
    if (picture) shot(script, DIALOG);
    script.click(DIALOG, "IDOK");
    script.start();
    const Sent got = activate("data", "data_define");
    EXPECT_TRUE(script.finished());
    return got;
  }
};

TEST_F(ConstraintsDialog, EachSettingSendsItsForceCommand) {
  struct Case {
    const char* name;
    std::function<void(UiScript&)> steps;
    Sent sent;
  };
  const Case cases[] = {
      {"positive from tree 2, negative from tree 1",
       [](UiScript& s) {
         s.click(DIALOG, "100");
         set_spin(s, DIALOG, "102", 2);
         s.click(DIALOG, "106");
         set_spin(s, DIALOG, "108", 1);
       },
       {"force = &2 : &1  ; ;"}},
      {"negative only",
       [](UiScript& s) {
         s.click(DIALOG, "106");
         set_spin(s, DIALOG, "108", 2);
       },
       {"force : &2  ; ;"}},
      {"positive from tree 0 with floaters",
       [](UiScript& s) {
         s.click(DIALOG, "100");
         s.click(DIALOG, "111");
         s.choose({"Gamma", "Delta"});
       },
       {"force / &0 >  ; ;"}},
      {"both sides on tree 1: the negative side on a copy",
       [](UiScript& s) {
         s.click(DIALOG, "100");
         set_spin(s, DIALOG, "102", 1);
         s.click(DIALOG, "106");
         set_spin(s, DIALOG, "108", 1);
       },
       {"force = &1 : &3  ; ;"}},
      {"positive side switched off again",
       [](UiScript& s) {
         s.click(DIALOG, "106");
         s.click(DIALOG, "100");
         s.click(DIALOG, "100");
       },
       {"force : &0  ; ;"}},
  };
  bool pictured = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.steps, !pictured), c.sent);
    pictured = true;
    EXPECT_EQ(exvalis, 1);
    // The temporary copy is gone once the command has run.
    EXPECT_EQ(trees_in_mem, 3);
    EXPECT_EQ(dlgptr, nullptr);
  }
  // The floaters were the taxa chosen.
  EXPECT_EQ(taxscopelist[0] + taxscopelist[1] + taxscopelist[4], 0);
  EXPECT_EQ(taxscopelist[2] + taxscopelist[3], 2);
}

TEST_F(ConstraintsDialog, OkNeedsASideAndCancelSendsNothing) {
  watchdog.restart();
  UiScript script;
  script.wait(DIALOG).check([] {
    EXPECT_FALSE(sensitive(DIALOG, "IDOK"));
    EXPECT_FALSE(sensitive(DIALOG, "115"));
    EXPECT_FALSE(sensitive(DIALOG, "117"));
  });
  script.click(DIALOG, "100").check([] {
    EXPECT_TRUE(sensitive(DIALOG, "IDOK"));
    EXPECT_TRUE(sensitive(DIALOG, "116"));
    EXPECT_TRUE(ticked(DIALOG, "115"));
  });
  script.click(DIALOG, "100").check([] { EXPECT_FALSE(sensitive(DIALOG, "IDOK")); });
  script.respond(DIALOG, GTK_RESPONSE_CANCEL);
  script.start();
  EXPECT_EQ(activate("data", "data_define"), Sent{});
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(exvalis, 0);
}

using box_tree_test::press_at_node;
using box_tree_test::VIEWER;
using box_tree_test::viewer_key;

// Groups are picked on the tree in the box-tree viewer, and the side's tree
// goes to the command collapsed to its picks, given back afterwards; a
// viewer left with Escape leaves the picks as they were. Changing the
// side's tree brings it back to all groups.
TEST_F(ConstraintsDialog, PickedGroupsCollapseTheTreeForTheCommandOnly) {
  const std::vector<int> tree_0(mem_tree[0], mem_tree[0] + nodz);
  // Tree 0 is (0 (1 (2 (3 4)))): the group of 3 and 4 by its node.
  const int group = mem_tree[0][3];
  struct Case {
    const char* name;
    std::function<void(UiScript&)> in_viewer;
    const char* constraints;  // what the force command read
  };
  const Case cases[] = {
      {"one group picked",
       [group](UiScript& s) {
         s.wait(VIEWER).then([group] {
           press_at_node(group);
           return true;
         });
         viewer_key(s, GDK_KEY_Return);
       },
       "1 tree-constraints"},
      {"the viewer left with Escape: nothing picked", [](UiScript& s) { viewer_key(s, GDK_KEY_Escape); },
       "0 tree-constraints"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run([&](UiScript& s) {
                s.click(DIALOG, "100");
                s.click(DIALOG, "116");
                c.in_viewer(s);
                s.check([] { EXPECT_TRUE(ticked(DIALOG, "116")); });
              }),
              Sent{"force = &0  ; ;"});
    EXPECT_EQ(exvalis, 1);
    const std::string shown = output();
    EXPECT_NE(shown.find(c.constraints), std::string::npos) << shown;
    EXPECT_EQ(std::vector<int>(mem_tree[0], mem_tree[0] + nodz), tree_0);
    EXPECT_EQ(trees_in_mem, 3);
  }

  EXPECT_EQ(run([&](UiScript& s) {
              s.click(DIALOG, "100");
              s.click(DIALOG, "116");
              viewer_key(s, GDK_KEY_Escape);
              set_spin(s, DIALOG, "102", 1);
              s.check([] { EXPECT_TRUE(ticked(DIALOG, "115")); });
            }),
            Sent{"force = &1  ; ;"});
  const std::string all_groups = output();
  EXPECT_NE(all_groups.find("3 tree-constraints"), std::string::npos) << all_groups;
}

// With as many trees as the buffer holds, both sides on one tree would need
// a copy that has no room: OK is unavailable and a note says why, once.
TEST_F(ConstraintsDialog, AFullBufferNeedsDifferentTrees) {
  gtkXol("hold 3;");
  ASSERT_EQ(maxtrees, 3);
  rec.boxes.clear();
  watchdog.restart();
  UiScript script;
  script.click(DIALOG, "100").click(DIALOG, "106").check([] { EXPECT_FALSE(sensitive(DIALOG, "IDOK")); });
  set_spin(script, DIALOG, "108", 2).check([] { EXPECT_TRUE(sensitive(DIALOG, "IDOK")); });
  set_spin(script, DIALOG, "108", 0).check([] { EXPECT_FALSE(sensitive(DIALOG, "IDOK")); });
  script.respond(DIALOG, GTK_RESPONSE_CANCEL);
  script.start();
  EXPECT_EQ(activate("data", "data_define"), Sent{});
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(rec.boxes,
            Sent{"Please note: With a full tree-buffer, positive and\nnegative constraints need to be defined\n"
                 "by reference to different trees."});
  EXPECT_EQ(trees_in_mem, 3);
}

TEST_F(ConstraintsDialog, UnseenRunOnlyPrintsItsNote) {
  UiScript script;
  script.forbid_dialogs().start();
  autorun_typed_menu = 1;
  EXPECT_EQ(activate("data", "data_define"), Sent{});
  EXPECT_EQ(autorun_typed_menu, 0);
  EXPECT_EQ(output(), "             Note: this option changes nothing when used with \"=r\"\n");
}

// With the taxonomy offered as the last tree, the taxonomy tree is stored
// as a temporary tree while the dialog is open (said once), its groups can
// be enforced, and it is dropped afterwards.
TEST_F(ConstraintsDialog, TheTaxonomyAsATemporaryLastTree) {
  set_allow_taxonomy(1);
  gtkXol(
      "xread\n1 6\nCanis@Carnivora_Canidae 0\nVulpes@Carnivora_Canidae 0\nFelis@Carnivora_Felidae 1\n"
      "Lynx@Carnivora_Felidae 1\nMus@Rodentia 1\nRattus@Rodentia 1\n;\n"
      "tread (Canis (Felis (Vulpes (Mus (Lynx Rattus)))));\n");
  ASSERT_EQ(trees_in_mem, 1);
  last_selectree_is_taxo = 1;
  rec.boxes.clear();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(run([](UiScript& s) {
                s.check([] { EXPECT_EQ(trees_in_mem, 2); });
                s.click(DIALOG, "100");
                set_spin(s, DIALOG, "102", 1);
              }),
              Sent{"force = &1  ; ;"});
    // The force command read the groups of the taxonomy tree.
    const std::string shown = output();
    EXPECT_NE(shown.find("positive constraints"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("rror"), std::string::npos) << shown;
    EXPECT_EQ(trees_in_mem, 1);
    EXPECT_EQ(last_selectree_is_taxo, 1);
  }
  EXPECT_EQ(rec.boxes, Sent{"Please note...: Taxonomy tree is temporarily\nstored as tree number 1.\n\n"
                            "You can use this labeled tree\nto make selections"});
}

}  // namespace
