// The taxonomic groups shown on a tree, in the real main window: chosen
// endings (ticked or typed) give the taxonomy command that colours, labels
// or shrinks their groups; all categories colour or shrink every group at
// once; missing endings are refused. And the choice of the active blocks:
// the data blocks start chosen, the box "shared taxa only " adds "&", the
// pseudo-block of all characters brings every block with it (and alone
// sends nothing), and an empty choice is refused with a message.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "data/data.h"
#include "output/output.h"
#include "tests/gui/main_window_fixture.h"

namespace {

const char* const BLOCK_DATA =
    "xread\n4 5\n&[num]\nA 00\nB 01\nC 10\nD 11\nE 11\n&[num]\nA 0\nB 1\nC 1\nD 0\nE 1\n"
    "&[num]\nA 1\nB 1\nC 0\nD 0\nE 1\n;";

class ActiveBlocks : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    gtkXol(BLOCK_DATA);
    ASSERT_EQ(nblocks, 3);
    sent.clear();
    rec.boxes.clear();
  }
  GtkWidget* select() { return shown_window("dialog_select"); }
  GtkWidget* the(const char* id) { return find_by_id(select(), id); }
};

TEST_F(ActiveBlocks, ChoicesGiveTheirCommands) {
  struct Case {
    const char* name;
    std::function<void()> act;  // inside the selection dialog, before OK
    std::vector<std::string> sent;
    std::vector<std::string> boxes;
  };
  auto shared = [this] { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(the("555")), TRUE); };
  auto move = [this](const char* item, const char* arrow) {
    gtk_entry_set_text(GTK_ENTRY(the("entry_name_num")), item);
    gtk_button_clicked(GTK_BUTTON(the(arrow)));
  };
  const Case cases[] = {
      {"as preset", [] {}, {"block = 1 2 3 ;;"}, {}},
      {"block 2 left out", [&] { move("2", "button_right"); }, {"block = 1 3 ;;"}, {}},
      {"shared", [&] { move("2", "button_right"), shared(); }, {"block = &1 3 ;;"}, {}},
      {"all characters, shared",
       [&] {
         move("0", "button_left");
         shared();
       },
       {"block = &1 2 3 ;;"},
       {}},
      {"all characters alone", [&] { move("0", "button_left"); }, {}, {}},
      {"none",
       [&] {
         gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(the("check_left_all")), TRUE);
         gtk_button_clicked(GTK_BUTTON(the("button_right")));
       },
       {},
       {"Error: Must have *some* block as active"}},
  };
  bool pictured = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    rec.boxes.clear();
    watchdog.restart();
    UiScript script;
    script.wait("dialog_select").check([&] {
      c.act();
      if (!pictured) pictured = dialog_test::screenshot(select(), "active_blocks");
    });
    script.click("dialog_select", "button_ok");
    script.start();
    gtk_menuset_active_blocks(nullptr, nullptr);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(rec.boxes, c.boxes);
    EXPECT_EQ(dlgptr, nullptr);
    EXPECT_EQ(Dialog_Now, nullptr);
  }
}

TEST_F(ActiveBlocks, CancelSendsNothing) {
  UiScript script;
  script.wait("dialog_select").respond("dialog_select", GTK_RESPONSE_CANCEL);
  script.start();
  gtk_menuset_active_blocks(nullptr, nullptr);
  EXPECT_TRUE(sent.empty());
}

// --- Taxonomic groups on a tree ---------------------------------------------------

const char* const GROUPS = "dialog_Taxonomy_Show_Groups_on_Tree";

const char* const TAXONOMY_DATA =
    "xread\n1 12\n"
    "Canis@Carnivora_Canidae 0\nVulpes@Carnivora_Canidae 0\nLycaon@Carnivora_Canidae 0\n"
    "Felis@Carnivora_Felidae 1\nPanthera@Carnivora_Felidae 1\nLynx@Carnivora_Felidae 1\n"
    "Puma@Carnivora_Felidae 1\nUrsus@Carnivora 0\nMus@Rodentia_Muridae 1\nRattus@Rodentia_Muridae 1\n"
    "Sciurus@Rodentia_Sciuridae 0\nTamias@Rodentia_Sciuridae 0\n;\n"
    "tread (((Canis Vulpes) (Lycaon Puma)) (((Felis Panthera) Ursus) Lynx) (((Mus Rattus) Tamias) Sciurus))\n"
    " * (Canis ((Vulpes (Felis Panthera)) ((Lycaon (Lynx Puma)) (Ursus ((Mus Rattus) (Sciurus Tamias))))));\n";

UiScript& type_endings(UiScript& s, const char* text) {
  s.wait(GROUPS);
  return s.check([text] {
    GtkWidget* view = find_by_id(shown_window(GROUPS), "114");
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text, -1);
  });
}

class TaxonomyGroups : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The taxonomy of the names is read with the data set read next.
    set_allow_taxonomy(1);
    gtkXol(TAXONOMY_DATA);
    ASSERT_EQ(trees_in_mem, 2);
    sent.clear();
    rec.boxes.clear();
    output();
  }
  // Opens the dialog from its menu item, plays the steps and ends it with
  // the response.
  Sent run(const std::function<void(UiScript&)>& steps, int response = GTK_RESPONSE_OK) {
    watchdog.restart();
    UiScript script;
    script.wait(GROUPS);
    steps(script);
    if (response == GTK_RESPONSE_OK)
      script.click(GROUPS, "IDOK");
    else
      script.respond(GROUPS, response);
    script.start();
    const Sent got = activate("trees", "trees_SubTaxonomy_Groups");
    EXPECT_TRUE(script.finished());
    return got;
  }
};

TEST_F(TaxonomyGroups, EndingsGiveTheTaxonomyCommand) {
  struct Case {
    const char* name;
    std::function<void(UiScript&)> steps;
    Sent sent;
  };
  const Case cases[] = {
      {"-idae and -inae coloured on tree 1",
       [](UiScript& s) {
         s.click(GROUPS, "120");
         set_spin(s, GROUPS, "102", 1);
         s.click(GROUPS, "105").click(GROUPS, "106");
         shot(s, GROUPS);
       },
       {"taxon : 1 =idae_ =inae_  ;;"}},
      {"a word typed while all categories are in force",
       [](UiScript& s) {
         s.click(GROUPS, "120");
         type_endings(s, "ini").check([] {
           EXPECT_TRUE(ticked(GROUPS, "113"));
           EXPECT_TRUE(ticked(GROUPS, "104"));
           EXPECT_FALSE(sensitive(GROUPS, "119"));
         });
       },
       {"taxon : 0  =ini ;;"}},
      {"two typed endings shrunk",
       [](UiScript& s) {
         s.click(GROUPS, "121");
         type_endings(s, "  ini  ina \n");
       },
       {"taxon < 0 =ini =ina ;;"}},
      {"the ticked endings in their fixed order, with a typed one",
       [](UiScript& s) {
         s.click(GROUPS, "120");
         for (const char* id : {"105", "107", "112", "110"}) s.click(GROUPS, id);
         type_endings(s, "ina");
       },
       {"taxon : 0 =morpha_ =oidea_ =idae_ =aceae_  =ina ;;"}},
      {"coloured and labelled",
       [](UiScript& s) {
         s.click(GROUPS, "122");
         s.click(GROUPS, "105");
       },
       {"taxon : 0 =idae_  ;;", "ttag=; taxon*0 =idae_  ; ttag:; ;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.steps), c.sent);
    EXPECT_EQ(exvalis, 1);
    // (Showing the colours needs the tree viewer: the commands that show
    // them report that; the dialog itself refuses nothing here.)
    for (const std::string& box : rec.boxes) EXPECT_EQ(box.find("Must specify"), std::string::npos) << box;
    rec.boxes.clear();
    EXPECT_EQ(dlgptr, nullptr);
  }
  // The drawing kind is remembered between openings.
  run([](UiScript& s) { s.check([] { EXPECT_TRUE(ticked(GROUPS, "122")); }); }, GTK_RESPONSE_CANCEL);
}

// All categories: every group of the taxonomy is shrunk on the tree at once,
// with no command sent.
TEST_F(TaxonomyGroups, AllCategoriesShrinkEveryGroup) {
  EXPECT_EQ(run([](UiScript& s) {
              s.click(GROUPS, "121");
              set_spin(s, GROUPS, "102", 1);
            }),
            Sent{});
  EXPECT_EQ(exvalis, 1);
  EXPECT_NE(output().find("Taxonomy on tree 1 (with"), std::string::npos);
}

// OK without an ending, the ticks that come back, the picking of groups on
// the taxonomy tree in the box-tree viewer, and Cancel.
TEST_F(TaxonomyGroups, EndingsMissingOrComingBack) {
  EXPECT_EQ(run([](UiScript& s) { s.click(GROUPS, "113"); }), Sent{});
  EXPECT_EQ(rec.boxes, Sent{"Error: Must specify some ending"});
  EXPECT_EQ(exvalis, 0);

  const Sent none = run(
      [](UiScript& s) {
        s.click(GROUPS, "105").check([] { EXPECT_TRUE(sensitive(GROUPS, "IDOK")); });
        s.click(GROUPS, "105").check([] { EXPECT_FALSE(sensitive(GROUPS, "IDOK")); });
        s.click(GROUPS, "107").click(GROUPS, "108");
        s.click(GROUPS, "200").check([] {
          EXPECT_FALSE(ticked(GROUPS, "107"));
          EXPECT_TRUE(sensitive(GROUPS, "IDOK"));
        });
        s.click(GROUPS, "115");
        s.wait("dialog_boxTree").then([] {
          EXPECT_EQ(std::string(treetitle), "Click to select groups (Left=UP, Right=DN) - <Enter> when done");
          EXPECT_EQ(drawing_variables.selecting_taxonomic_groups, 1);
          dialog_test::press(shown_window("dialog_boxTree"), GDK_KEY_Return);
          return true;
        });
        s.check([] { EXPECT_EQ(drawing_variables.selecting_taxonomic_groups, 0); });
        s.click(GROUPS, "104").check([] {
          EXPECT_TRUE(ticked(GROUPS, "107"));
          EXPECT_TRUE(ticked(GROUPS, "108"));
          EXPECT_FALSE(ticked(GROUPS, "105"));
        });
      },
      GTK_RESPONSE_CANCEL);
  EXPECT_EQ(none, Sent{});
  EXPECT_EQ(exvalis, 0);
}

// With shrinking disabled the dialog cannot shrink.
TEST_F(TaxonomyGroups, NoShrinksWhenDisabled) {
  gtkXol("tshr!;");
  gtkXol(TAXONOMY_DATA);
  ASSERT_EQ(allow_shrinkings, 0);
  run(
      [](UiScript& s) {
        s.check([] {
          EXPECT_FALSE(sensitive(GROUPS, "121"));
          EXPECT_FALSE(ticked(GROUPS, "121"));
        });
      },
      GTK_RESPONSE_CANCEL);
}

}  // namespace
