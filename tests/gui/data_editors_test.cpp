// The data editors in the real main window: an editing run begun from
// Data > Edit data, states moved for a cell, and what Ok, Apply and Cancel
// leave in the matrix (read back cell by cell); the opening checks (ten and
// more states, no discrete character, a typed menu's automatic run, the
// separated Sankoff recoding) and the taxon editor's choice of a taxon.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/editors/data_editing.h"
#include "gui/menus.h"
#include "output/output.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/select_test_util.h"
#include "trees/trees.h"

namespace {

const char* const EDITOR = "dialog_TaxDataEdit";

class DataEditors : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    data_editing = DataEditing{};
  }
  // Every cell of the matrix, character by character.
  static std::vector<uint32_t> cells() {
    std::vector<uint32_t> all;
    for (int c = 0; c < nc; ++c)
      for (int t = 0; t < nt; ++t) all.push_back(matrix_cell(t, c));
    return all;
  }
  static size_t at(int c, int t) { return static_cast<size_t>(c) * static_cast<size_t>(nt) + static_cast<size_t>(t); }
  // Runs the taxon editor from its menu item with the script playing.
  static Sent taxon_edit(UiScript& script) {
    script.start();
    Sent s = activate("data", "data_SubEdit_taxon");
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(dlgptr, nullptr);
    EXPECT_EQ(Dialog_Now, nullptr);
    EXPECT_FALSE(data_editing.running) << "the run ended";
    return s;
  }
};

// The numbers held in the rows of a list of the editor, in order.
std::vector<int> rows_of(const char* view) {
  std::vector<int> numbers;
  GtkWidget* w = find_by_id(shown_window(EDITOR), view);
  GtkTreeModel* model = w ? gtk_tree_view_get_model(GTK_TREE_VIEW(w)) : nullptr;
  GtkTreeIter it;
  for (gboolean more = model && gtk_tree_model_get_iter_first(model, &it); more;
       more = gtk_tree_model_iter_next(model, &it)) {
    int n = -1;
    gtk_tree_model_get(model, &it, 2, &n, -1);
    numbers.push_back(n);
  }
  return numbers;
}

// Ticks the row holding number in a list of the editor.
UiScript& editors_tick(UiScript& s, const char* view, int number) {
  s.wait(EDITOR);
  return s.then([view, number] {
    GtkWidget* w = find_by_id(shown_window(EDITOR), view);
    GtkTreeModel* model = w ? gtk_tree_view_get_model(GTK_TREE_VIEW(w)) : nullptr;
    GtkTreeIter it;
    bool found = false;
    for (gboolean more = model && gtk_tree_model_get_iter_first(model, &it); more && !found;
         more = gtk_tree_model_iter_next(model, &it)) {
      int n = -1;
      gtk_tree_model_get(model, &it, 2, &n, -1);
      if (n == number) {
        gtk_list_store_set(GTK_LIST_STORE(model), &it, 0, TRUE, -1);
        found = true;
      }
    }
    EXPECT_TRUE(found) << "no row " << number << " in " << view;
    return true;
  });
}

std::string editors_label_of(const char* id) {
  GtkWidget* w = find_by_id(shown_window(EDITOR), id);
  return w ? gtk_label_get_text(GTK_LABEL(w)) : "";
}

// Moves made for taxon 0 (Alpha, all cells state 0) on character 0, and the
// button that ends the run: the cells that change, and only those.
TEST_F(DataEditors, MovesReachTheMatrixOnlyThroughApplyOrOk) {
  struct Case {
    const char* name;
    std::function<void(UiScript&)> act;
    std::vector<std::pair<size_t, uint32_t>> changed;  // (cell, value) after the run
  };
  const std::vector<Case> cases = {
      {"state 1 added, Ok",
       [](UiScript& s) {
         editors_tick(s, "tvwithout", 1);
         s.click(EDITOR, "goleft");
         s.check([] {
           EXPECT_EQ(rows_of("tvwith"), (std::vector<int>{0, 1}));
           EXPECT_EQ(rows_of("tvwithout"), std::vector<int>{});
         });
         shot(s, EDITOR);
         s.click(EDITOR, "IDOK");
       },
       {{at(0, 0), 3}}},
      {"the only state taken away, Ok: missing",
       [](UiScript& s) {
         editors_tick(s, "tvwith", 0);
         s.click(EDITOR, "goright");
         s.check([] { EXPECT_EQ(rows_of("tvwithout"), (std::vector<int>{0, 1})); });
         s.click(EDITOR, "IDOK");
       },
       {{at(0, 0), MISSING}}},
      {"a move, Cancel: nothing changes",
       [](UiScript& s) {
         editors_tick(s, "tvwithout", 1);
         s.click(EDITOR, "goleft");
         s.click(EDITOR, "button_cancel");
       },
       {}},
      {"a move, Apply, another move, Cancel: what Apply wrote stays",
       [](UiScript& s) {
         editors_tick(s, "tvwithout", 1);
         s.click(EDITOR, "goleft");
         s.click(EDITOR, "apply");
         editors_tick(s, "tvwith", 0);
         s.click(EDITOR, "goright");
         s.click(EDITOR, "button_cancel");
       },
       {{at(0, 0), 3}}},
  };
  for (const Case& c : cases) {
    watchdog.restart();
    gtkXol(SMALL_DATA);
    data_editing = DataEditing{};
    const std::vector<uint32_t> before = cells();
    UiScript script;
    script.wait(EDITOR).check([] {
      EXPECT_EQ(editors_label_of("taxon"), "Taxon 0:");
      EXPECT_EQ(editors_label_of("character"), "Character 0:");
      EXPECT_EQ(rows_of("tvwith"), std::vector<int>{0});
      EXPECT_EQ(rows_of("tvwithout"), std::vector<int>{1});
      EXPECT_EQ(rows_of("tvchar"), (std::vector<int>{0, 1, 2, 3, 4, 5}));
      EXPECT_FALSE(sensitive(EDITOR, "previous"));
      EXPECT_TRUE(sensitive(EDITOR, "next"));
    });
    c.act(script);
    EXPECT_EQ(taxon_edit(script), Sent{}) << c.name;
    std::vector<uint32_t> want = before;
    for (const auto& [cell, value] : c.changed) want[cell] = value;
    EXPECT_EQ(cells(), want) << c.name;
    // The character settings follow the matrix.
    EXPECT_EQ(charcodes[0].states & 3, 3) << c.name;
  }
}

// The taxon shown: typed by number or by the start of its name, stepped
// with "previous" and "next" (insensitive at the ends), and refused when
// there is no such taxon.
TEST_F(DataEditors, TheTaxonIsChosenByNumberNameOrStep) {
  UiScript script;
  enter(script, EDITOR, "taxchoice", "3");
  script.check([] {
    EXPECT_EQ(editors_label_of("taxon"), "Taxon 3:");
    EXPECT_EQ(data_editing.edtaxis, 3);
    EXPECT_EQ(rows_of("tvwith"), std::vector<int>{1});  // Delta: 111111
  });
  script.click(EDITOR, "next");
  script.check([] {
    EXPECT_EQ(editors_label_of("taxon"), "Taxon 4:");
    EXPECT_FALSE(sensitive(EDITOR, "next"));
    EXPECT_TRUE(sensitive(EDITOR, "previous"));
  });
  enter(script, EDITOR, "taxchoice", "gam");
  script.check([] { EXPECT_EQ(data_editing.edtaxis, 2); });
  enter(script, EDITOR, "taxchoice", "9");
  script.wait("dialog_Just_OK").check([] {
    EXPECT_NE(dialog_test::label_texts(shown_window("dialog_Just_OK")).find("No taxon 9"), std::string::npos);
  });
  script.respond("dialog_Just_OK", GTK_RESPONSE_OK);
  script.check([] { EXPECT_EQ(data_editing.edtaxis, 2) << "the current taxon stays"; });
  script.click(EDITOR, "button_cancel");
  taxon_edit(script);
  EXPECT_EQ(data_editing.edtaxis, 2) << "kept for the next run";
}

// Cells of ten and more states: No opens nothing and changes nothing; Yes
// shows them as missing and Ok writes them back as missing. Each run asks.
TEST_F(DataEditors, CellsOfTenAndMoreStatesAreAskedAbout) {
  for (const bool yes : {false, true}) {
    watchdog.restart();
    gtkXol("nstates 16; xread 2 4\nA 0[0A]\nB 11\nC 10\nD 01\n;");
    ASSERT_EQ(nc, 2);
    const std::vector<uint32_t> before = cells();
    UiScript script;
    script.wait("dialog_YesNo");
    script.click("dialog_YesNo", yes ? "IDOK" : "IDNO");
    if (yes) {
      script.check([] {
        EXPECT_EQ(editors_label_of("character"), "Character 1:");
        EXPECT_EQ(rows_of("tvwith"), std::vector<int>{}) << "shown as missing";
      });
      script.click(EDITOR, "IDOK");
    }
    data_editing.edcharis = 1;
    taxon_edit(script);
    std::vector<uint32_t> want = before;
    if (yes) want[at(1, 0)] = MISSING;
    EXPECT_EQ(cells(), want) << (yes ? "yes" : "no");
  }
}

// Openings that show no editor: no discrete character, and a typed menu's
// automatic run.
TEST_F(DataEditors, SomeOpeningsShowNoEditor) {
  gtkXol("nstates 32; xread 1 4\n&[cont]\nA 1.5\nB 2\nC 3\nD 4\n;");
  ASSERT_EQ(nc, 1);
  UiScript sorry;
  sorry.wait("dialog_Just_OK").check([] {
    EXPECT_NE(dialog_test::label_texts(shown_window("dialog_Just_OK")).find("Only discrete characters can be edited"),
              std::string::npos);
  });
  sorry.respond("dialog_Just_OK", GTK_RESPONSE_OK);
  taxon_edit(sorry);

  gtkXol(SMALL_DATA);
  output();
  autorun_typed_menu = 1;
  UiScript none;
  none.forbid_dialogs();
  taxon_edit(none);
  EXPECT_NE(output().find("this option changes nothing when used with \"=r\""), std::string::npos);
  EXPECT_EQ(autorun_typed_menu, 0);
}

// Inapplicables recoded as Sankoff characters are separated once for the run
// and recoded once at its end; the group is picked on a tree in the box-tree
// viewer, and when the picking is left with Escape group mode ends at once.
TEST_F(DataEditors, RunSeparatesSankoffRecodingAndGroupModeEndsWhenPickingIsLeft) {
  set_value_for_inapps_as_sankoff(1);
  UiScript script;
  script.wait("dialog_Just_OK").check([] {
    EXPECT_NE(dialog_test::label_texts(shown_window("dialog_Just_OK")).find("Inapplicable characters recoded as"),
              std::string::npos);
  });
  script.respond("dialog_Just_OK", GTK_RESPONSE_OK);
  script.check([] { EXPECT_TRUE(sensitive(EDITOR, "3000")); });
  script.click(EDITOR, "3000");
  script.wait("dialog_boxTree").then([] {
    EXPECT_NE(std::string(treetitle).find("Select taxa"), std::string::npos);
    dialog_test::press(shown_window("dialog_boxTree"), GDK_KEY_Escape);
    return true;
  });
  script.check([] {
    EXPECT_FALSE(ticked(EDITOR, "3000"));
    EXPECT_EQ(data_editing.selfromtree, -1);
    EXPECT_EQ(editors_label_of("taxon"), "Taxon 0:");
  });
  script.click(EDITOR, "button_cancel");
  const Sent s = taxon_edit(script);
  EXPECT_EQ(s, (Sent{"smat |; ;", "smat &; ;"}));
  set_value_for_inapps_as_sankoff(0);
}

}  // namespace

namespace {

// A switch to the character editor and back keeps the moves not yet
// applied; Cancel then leaves the matrix as it was.
TEST_F(DataEditors, SwitchingKeepsTheWorkingCopy) {
  const std::vector<uint32_t> before = cells();
  UiScript script;
  editors_tick(script, "tvwithout", 1);
  script.click(EDITOR, "goleft");
  auto first = std::make_shared<GtkWidget*>(nullptr);
  script.then([first] {
    *first = shown_window(EDITOR);
    return true;
  });
  script.click(EDITOR, "switch");
  // The character editor, when it is there, switches back at once.
  script.then([first] {
    if (GtkWidget* other = shown_window("dialog_CharDataEdit")) {
      if (GtkWidget* back = find_by_id(other, "switch")) gtk_button_clicked(GTK_BUTTON(back));
      return false;
    }
    GtkWidget* now = shown_window(EDITOR);
    return now && now != *first;
  });
  script.check([] {
    EXPECT_EQ(rows_of("tvwith"), (std::vector<int>{0, 1}));
    EXPECT_EQ(data_editing.cell(0, 0), 3);
    EXPECT_EQ(data_editing.switching, 0);
  });
  script.click(EDITOR, "button_cancel");
  EXPECT_EQ(taxon_edit(script), Sent{});
  EXPECT_EQ(cells(), before);
}

// With the last tree serving as the taxonomy, a run stores the taxonomy as
// the last tree (telling so the first time only) and removes it at its end;
// with a full tree buffer it says that it cannot, once.
TEST_F(DataEditors, TheTaxonomyIsTheLastTreeForTheRunOnly) {
  gtkXol("xwipe; taxonomy=;");
  gtkXol("xread 2 5\na@X 00\nb@X 01\nc@Y 10\nd@Y 11\ne@Y 11\n;");
  gtkXol("tread (0 (1 (2 (3 4))))*(0 (2 (1 (3 4))));");
  ASSERT_EQ(trees_in_mem, 2) << output();
  ASSERT_TRUE(allow_taxonomy && taxonomy_tree);
  const Keep<int> taxonomy_for_selections(last_selectree_is_taxo, 1);
  for (int round = 0; round < 2; ++round) {
    watchdog.restart();
    UiScript script;
    if (round == 0) {
      script.wait("dialog_Just_OK").check([] {
        EXPECT_NE(dialog_test::label_texts(shown_window("dialog_Just_OK")).find("stored as last tree (2)"),
                  std::string::npos);
      });
      script.respond("dialog_Just_OK", GTK_RESPONSE_OK);
    }
    script.wait(EDITOR).check([] {
      EXPECT_EQ(trees_in_mem, 3);
      EXPECT_EQ(data_editing.makechosentaxo, 2);
      EXPECT_EQ(spin_shown(EDITOR, "3001"), 2);
      EXPECT_TRUE(sensitive(EDITOR, "3001"));
    });
    script.click(EDITOR, "IDOK");
    taxon_edit(script);
    EXPECT_EQ(trees_in_mem, 2) << "round " << round;
    EXPECT_EQ(last_selectree_is_taxo, 1);
  }
  gtkXol("hold 2;");
  for (int round = 0; round < 2; ++round) {
    watchdog.restart();
    UiScript script;
    if (round == 0) {
      script.wait("dialog_Just_OK").check([] {
        EXPECT_NE(dialog_test::label_texts(shown_window("dialog_Just_OK")).find("you must increase max. trees"),
                  std::string::npos);
      });
      script.respond("dialog_Just_OK", GTK_RESPONSE_OK);
    }
    script.wait(EDITOR).check([] {
      EXPECT_EQ(trees_in_mem, 2);
      EXPECT_EQ(last_selectree_is_taxo, 2);
    });
    script.click(EDITOR, "button_cancel");
    taxon_edit(script);
    EXPECT_EQ(last_selectree_is_taxo, 1);
  }
}

}  // namespace

namespace {

// The character shown is a discrete one: a current character that is
// continuous (or beyond the matrix) gives way to the first discrete one.
TEST_F(DataEditors, TheCharacterShownIsDiscrete) {
  gtkXol("nstates 32; xread 3 4\n&[cont]\nA 1.5\nB 2\nC 3\nD 4\n&[num]\nA 01\nB 10\nC 11\nD 00\n;");
  ASSERT_EQ(nc, 3);
  for (const int current : {0, 7}) {
    watchdog.restart();
    data_editing.edcharis = current;
    UiScript script;
    script.wait(EDITOR).check([] {
      EXPECT_EQ(editors_label_of("character"), "Character 1:");
      EXPECT_EQ(rows_of("tvchar"), (std::vector<int>{1, 2}));
    });
    script.click(EDITOR, "button_cancel");
    taxon_edit(script);
    EXPECT_EQ(data_editing.edcharis, 1) << current;
  }
}

}  // namespace
