// The landmark dialogs in the real main window: the realignment of the
// landmark configurations (on a tree, with a reference taxon, by RFTRA or by
// baseline registration, checked against the characters chosen), and the
// SVG of a landmark character, which offers the landmark characters only,
// asks for the file and sends lmbox with the file, the tree and the
// character; Cancel sends nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "landmarks/landmarks.h"
#include "tests/gui/main_window_fixture.h"

namespace fs = std::filesystem;

namespace {

const char* const DIALOG_LANDMARK_DATA =
    "xread\n3 5\n&[num]\nA 0\nB 1\nC 1\nD 0\nE 1\n"
    "&[landmark 2D]\nA 0,0 1,0 2,2\nB 0,1 1,1 2,3\nC 3,0 1,1 4,2\nD 3,1 2,1 5,5\nE 1,1 1,2 0,4\n"
    "&[landmark 3D]\nA 0,0,0 1,1,1\nB 1,0,0 1,2,1\nC 0,1,0 2,2,2\nD 0,0,1 2,2,2\nE 1,1,1 0,0,3\n;\n"
    "tread ((A B) (C (D E))) * ((A C) (B (D E)));\nproc/;\n";

// The first widget of a kind under w.
GtkWidget* find_kind(GtkWidget* w, GType kind) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(w, kind)) return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* l = children; l && !found; l = l->next) found = find_kind(GTK_WIDGET(l->data), kind);
  g_list_free(children);
  return found;
}
GtkWidget* find_combo(GtkWidget* w) { return find_kind(w, GTK_TYPE_COMBO_BOX); }
GtkWidget* find_spin(GtkWidget* w) { return find_kind(w, GTK_TYPE_SPIN_BUTTON); }

class LandmarkDialogs : public MainWindowTest {
 protected:
  fs::path dir;
  void SetUp() override {
    MainWindowTest::SetUp();
    char tmpl[] = "/tmp/xol-lmdlg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    std::ofstream(dir / "lm.xol") << DIALOG_LANDMARK_DATA;
    gtkXol(("p " + (dir / "lm.xol").string()).c_str());
    ASSERT_EQ(trees_in_mem, 2);
    sent.clear();
  }
  void TearDown() override {
    fs::remove_all(dir);
    MainWindowTest::TearDown();
  }
  GtkWidget* dialog() {
    return dialog_test::shown_window([](GtkWidget* w) {
      const char* t = GTK_IS_DIALOG(w) ? gtk_window_get_title(GTK_WINDOW(w)) : nullptr;
      return t && !std::strcmp(t, "Saving landmarks as SVG");
    });
  }
  // Names the file in the chooser once its folder is loaded, and accepts.
  int tries = 0;
  void accept_file(const std::string& name) {
    dialog_test::later({[this, name] {
      GtkFileChooser* c = dialog_test::shown_chooser();
      ASSERT_NE(c, nullptr);
      char* folder = gtk_file_chooser_get_current_folder(c);
      const bool there = folder && dir == folder;
      g_free(folder);
      if (!there && ++tries < 100) {
        gtk_file_chooser_set_current_folder(c, dir.c_str());
        gtk_file_chooser_set_current_name(c, name.c_str());
        accept_file(name);
        return;
      }
      gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
    }});
  }
};

TEST_F(LandmarkDialogs, SvgOfALandmarkCharacter) {
  std::vector<std::string> offered;
  dialog_test::later({[&] {
    GtkWidget* d = dialog();
    ASSERT_NE(d, nullptr);
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(find_combo(d)));
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
      gchar* text = nullptr;
      gtk_tree_model_get(model, &it, 0, &text, -1);
      offered.push_back(text ? text : "");
      g_free(text);
    }
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(find_combo(d)), "2");
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(find_spin(d)), 1);
    dialog_test::screenshot(d, "landmarks_as_svg");
    accept_file("shapes");
    dialog_test::click(d, "Ok");
  }});
  LandmarksSvgFunc(dialog_opening("Saving landmarks as SVG"), GTK_WIDGET(window()));
  EXPECT_EQ(offered, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(sent, (std::vector<std::string>{"lmbox " + (dir / "shapes.svg").string() + " 1 2 = . ;;"}));

  sent.clear();
  dialog_test::later({[&] { dialog_test::click(dialog(), "Cancel"); }});
  LandmarksSvgFunc(dialog_opening("Saving landmarks as SVG"), GTK_WIDGET(window()));
  EXPECT_EQ(exvalis, 0);
  EXPECT_TRUE(sent.empty());
}

// --- Landmark alignment ----------------------------------------------------------

const char* const ALIGN = "dialog_Landmark_Alignment";

UiScript& pick_reference(UiScript& s, const char* taxon) {
  s.wait(ALIGN);
  return s.check(
      [taxon] { gtk_combo_box_set_active_id(GTK_COMBO_BOX(find_by_id(shown_window(ALIGN), "106")), taxon); });
}
// In the character selection: the character moves to the characters skipped.
UiScript& skip_character(UiScript& s, const char* character) {
  s.type("dialog_select", "entry_name_num", character);
  return s.click("dialog_select", "button_right");
}

TEST_F(LandmarkDialogs, AlignmentSendsTheRealignmentChosen) {
  struct Case {
    const char* name;
    std::function<void(UiScript&)> steps;
    Sent sent;
    Sent boxes;
  };
  const Case cases[] = {
      {"on a guide tree",
       [](UiScript& s) {
         set_spin(s, ALIGN, "109", 1);
         set_spin(s, ALIGN, "112", 5);
         set_spin(s, ALIGN, "132", 2);
         s.check([] {
           EXPECT_FALSE(sensitive(ALIGN, "100"));
           EXPECT_FALSE(sensitive(ALIGN, "107"));
         });
         shot(s, ALIGN);
       },
       {"lmr  tree 1 cycles 5 level 2  / ;;"},
       {}},
      {"with a reference taxon, adjusting size",
       [](UiScript& s) {
         s.click(ALIGN, "104");
         pick_reference(s, "3");
         s.click(ALIGN, "107");
       },
       {"lmr !pair [3]  / ;;"},
       {}},
      {"RFTRA on the 2D character chosen",
       [](UiScript& s) {
         s.click(ALIGN, "104").click(ALIGN, "121");
         skip_character(s, "2").click("dialog_select", "button_ok");
         s.click(ALIGN, "101").check([] { EXPECT_TRUE(sensitive(ALIGN, "IDOK")); });
       },
       {"lmr  rftra  / ;;"},
       {}},
      {"baseline registration: the 3D character warned of, then left out",
       [](UiScript& s) {
         s.click(ALIGN, "104").click(ALIGN, "102").check([] {
           EXPECT_FALSE(sensitive(ALIGN, "IDOK"));
           EXPECT_FALSE(sensitive(ALIGN, "107"));
         });
         // Only 2D characters are offered now: the 3D one is left out.
         s.click(ALIGN, "121").click("dialog_select", "button_ok");
         s.check([] {
           EXPECT_TRUE(sensitive(ALIGN, "IDOK"));
           GtkWidget* a = find_by_id(shown_window(ALIGN), "115");
           double lo = 0, hi = 0;
           gtk_spin_button_get_range(GTK_SPIN_BUTTON(a), &lo, &hi);
           EXPECT_EQ(hi, gnumrecs[goestoland[1]]);
         });
         set_spin(s, ALIGN, "115", 2);
         set_spin(s, ALIGN, "117", 0);
       },
       {"lmr twop (2 0)  / ;;"},
       {"Warning: Baseline registration cannot be applied\nto 3D characters. A 3D character is selected\n"
        "for realignment. Either choose a 2D character,\nor a different type of realignment"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.boxes.clear();
    watchdog.restart();
    UiScript script;
    script.wait(ALIGN);
    c.steps(script);
    script.click(ALIGN, "IDOK");
    script.start();
    EXPECT_EQ(activate("data", "data_SubEdit_landmark"), c.sent);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(rec.boxes, c.boxes);
    EXPECT_EQ(exvalis, 1);
  }
  // The last realignment worked on the 2D character alone.
  EXPECT_EQ((std::vector<int>(charscopelist, charscopelist + 3)), (std::vector<int>{0, 1, 0}));
}

// The warnings come once an opening, and keep OK unavailable while the
// characters in force cannot be realigned so; all characters brings every
// landmark character back and checks it again. Cancel sends nothing.
TEST_F(LandmarkDialogs, AlignmentWarnsOnceAndCancelSendsNothing) {
  UiScript script;
  script.click(ALIGN, "104").click(ALIGN, "101").check([] { EXPECT_FALSE(sensitive(ALIGN, "IDOK")); });
  script.click(ALIGN, "100").click(ALIGN, "101").check([] { EXPECT_FALSE(sensitive(ALIGN, "IDOK")); });
  // Under RFTRA only the 2D characters are offered.
  script.click(ALIGN, "121").click("dialog_select", "button_ok");
  script.check([] { EXPECT_TRUE(sensitive(ALIGN, "IDOK")); });
  script.click(ALIGN, "120").check([] { EXPECT_FALSE(sensitive(ALIGN, "IDOK")); });
  script.respond(ALIGN, GTK_RESPONSE_CANCEL);
  script.start();
  EXPECT_EQ(activate("data", "data_SubEdit_landmark"), Sent{});
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(exvalis, 0);
  EXPECT_EQ(rec.boxes,
            Sent{"Warning: RFTRA cannot be applied to 3D characters.\nSome 3D characters are selected now for\n"
                 "realignment. Either choose only 2D characters,\nor a different type of realignment"});
  EXPECT_EQ((std::vector<int>(charscopelist, charscopelist + 3)), (std::vector<int>{0, 1, 1}));
}

// Without trees the dialog opens on pairwise comparisons with the outgroup,
// the tree controls unavailable; typed with "=r" it sends that unseen.
TEST_F(LandmarkDialogs, AlignmentWithoutTrees) {
  gtkXol("keep 0;");
  ASSERT_EQ(trees_in_mem, 0);
  UiScript script;
  script.wait(ALIGN).check([] {
    EXPECT_TRUE(ticked(ALIGN, "104"));
    EXPECT_TRUE(ticked(ALIGN, "100"));
    for (const char* id : {"105", "109", "112", "132", "115", "117"}) EXPECT_FALSE(sensitive(ALIGN, id)) << id;
  });
  script.click(ALIGN, "IDOK").start();
  EXPECT_EQ(activate("data", "data_SubEdit_landmark"), Sent{"lmr pair [0]  / ;;"});
  EXPECT_TRUE(script.finished());

  UiScript unseen;
  unseen.forbid_dialogs().start();
  autorun_typed_menu = 1;
  EXPECT_EQ(activate("data", "data_SubEdit_landmark"), Sent{"lmr pair [0]  / ;;"});
  EXPECT_EQ(autorun_typed_menu, 0);
}

}  // namespace
