// The weighting, character settings, character names, new matrix, save data
// and compare data dialogs in the window: each is opened as its menu item
// opens it, driven by clicks, and its OK checked by the texts the
// interpreter received (or the data set, file or options it left).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "io/io.h"
#include "optim/optim.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/gui/select_test_util.h"
#include "tests/gui/window_actions.h"
#include "trees/trees.h"

namespace {

// Script steps on the dialog shown.
UiScript::Step data_set_spin(const char* dialog, const char* id, double value) {
  return [=] {
    GtkWidget* w = find_by_id(shown_window(dialog), id);
    EXPECT_NE(w, nullptr) << id;
    if (w) gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), value);
    return true;
  };
}
UiScript::Step set_view(const char* dialog, const char* id, const char* text) {
  return [=] {
    GtkWidget* w = find_by_id(shown_window(dialog), id);
    EXPECT_NE(w, nullptr) << id;
    if (w) gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), text, -1);
    return true;
  };
}
UiScript::Step snapshot(const char* dialog) {
  return [=] {
    EXPECT_TRUE(dialog_test::screenshot(shown_window(dialog), dialog));
    return true;
  };
}
// Names the file in the chooser shown and accepts it. The chooser takes a
// name only once it has the folder loaded, so the step is tried again until
// the folder is there. It checks the name before it closes: steps that
// follow inside the dialog wait for chooser_closed.
UiScript::Step choose_file(const std::string& path) {
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string name = path.substr(path.rfind('/') + 1);
  auto chooser = std::make_shared<GtkFileChooser*>(nullptr);
  return [=] {
    GtkFileChooser* c = dialog_test::shown_chooser();
    if (!c) return false;
    if (*chooser != c) {
      *chooser = c;
      gtk_file_chooser_set_current_folder(c, folder.c_str());
      gtk_file_chooser_set_current_name(c, name.c_str());
    }
    char* shown = gtk_file_chooser_get_current_folder(c);
    const bool there = shown && folder == shown;
    g_free(shown);
    if (!there) return false;
    gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
    return true;
  };
}
bool chooser_closed() { return !dialog_test::shown_chooser(); }

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DataDialogs : public SelectsTest {
 protected:
  dialog_test::Watchdog watchdog;
  void SetUp() override {
    SelectsTest::SetUp();
    record_window_actions();
    autorun_typed_menu = 0;
    sent.clear();
  }
  void TearDown() override {
    EXPECT_FALSE(watchdog.fired) << "a dialog was left waiting";
    EXPECT_EQ(dialog_test::shown_dialogs(), 0);
    SelectsTest::TearDown();
  }
  // Opens the dialog as its menu item does, with the script playing; the texts sent.
  Sent open(DialogFunc proc, const char* title, UiScript& script) {
    sent.clear();
    script.start();
    proc(dialog_opening(title), nullptr);
    EXPECT_TRUE(script.finished()) << title;
    EXPECT_EQ(dlgptr, nullptr);
    EXPECT_EQ(Dialog_Now, nullptr);
    return sent;
  }
};

// Each dialog: a control or two set, OK, and the texts the interpreter got.
TEST_F(DataDialogs, OkSendsTheComposedCommands) {
  struct Case {
    DialogFunc proc;
    const char* title;
    const char* id;
    std::function<void(UiScript&)> steps;
    Sent want;
  };
  const std::vector<Case> cases = {
      {ImpliedWeightingFunc,
       "Weight characters",
       "dialog_Weighting",
       [](UiScript& s) {
         s.click("dialog_Weighting", "103");
         s.then(data_set_spin("dialog_Weighting", "102", 5));
       },
       {"piwe]; piwe=; piwe: 5.000000;;"}},
      {XWeightsFunc,
       "Extended Implied Weighting",
       "dialog_XWeights",
       [](UiScript& s) {
         s.click("dialog_XWeights", "115");
         s.then(data_set_spin("dialog_XWeights", "123", 40));
         s.then(data_set_spin("dialog_XWeights", "127", 5));
       },
       {"xpiwe=; ;", "xpiwe(=0.400000 <5.000000;;"}},
      // Additive characters 0 to 2, weight 3: the characters travel in the scope.
      {CcodeFunc,
       "Character settings",
       "dialog_Character_Settings",
       [](UiScript& s) {
         s.click("dialog_Character_Settings", "100");
         s.click("dialog_Character_Settings", "115");
         s.choose({"0", "1", "2"});
         s.click("dialog_Character_Settings", "108");
         s.then(data_set_spin("dialog_Character_Settings", "109", 3));
         s.check([] {
           GtkWidget* label = find_by_id(shown_window("dialog_Character_Settings"), "117");
           ASSERT_NE(label, nullptr);
           EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "(3 characters selected)");
         });
       },
       {"ccode +/3 ; ;"}},
      // APPLY sends the first character and shows the next one.
      {EditCharnamesFunc,
       "Define character names",
       "dialog_Edit_Charnames",
       [](UiScript& s) {
         s.wait("dialog_Edit_Charnames");
         s.then(set_view("dialog_Edit_Charnames", "102", "wing colour "));
         s.then(set_view("dialog_Edit_Charnames", "104", "red\nblue;x"));
         s.click("dialog_Edit_Charnames", "IDM_APPLY");
         s.then(set_view("dialog_Edit_Charnames", "102", "leg"));
       },
       {"cname {0 wing_colour red\nblue_x;;", "cname +1 leg ;;"}},
  };
  for (const Case& c : cases) {
    watchdog.restart();
    UiScript script;
    script.wait(c.id).then(snapshot(c.id));
    c.steps(script);
    script.click(c.id, "IDOK");
    EXPECT_EQ(open(c.proc, c.title, script), c.want) << c.title;
    EXPECT_EQ(exvalis, 1) << c.title;
  }
  EXPECT_EQ(std::vector<int>(charscopelist, charscopelist + nc), (std::vector<int>{1, 1, 1, 0, 0, 0}));
  ASSERT_NE(charnames, nullptr);
  EXPECT_STREQ(charnames[0], "wing_colour");
  EXPECT_STREQ(charnames[1], "leg");
}

// Character and state names typed with letters of any script reach the
// interpreter and the data as the same UTF-8 bytes.
TEST_F(DataDialogs, CharacterNamesOfAnyScriptGoThroughAsTyped) {
  struct Case {
    const char* name;
    const char* states;
  } cases[] = {
      {"Bufo_caf\xc3\xa9", "\xc3\xa9t\xc3\xa9\nhiver"},
      {"\xce\xa9mega", "\xce\xb1\n\xce\xb2"},
      {"\xe5\x8c\x97\xe4\xba\xac", "\xe5\x8d\x97\n\xe5\x8c\x97"},
  };
  for (const Case& c : cases) {
    watchdog.restart();
    UiScript script;
    script.wait("dialog_Edit_Charnames");
    script.then(set_view("dialog_Edit_Charnames", "102", c.name));
    script.then(set_view("dialog_Edit_Charnames", "104", c.states));
    script.click("dialog_Edit_Charnames", "IDOK");
    const Sent got = open(EditCharnamesFunc, "Define character names", script);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_NE(got[0].find(std::string(" ") + c.name + " " + c.states + ";"), std::string::npos) << got[0];
    ASSERT_NE(charnames, nullptr);
    EXPECT_STREQ(charnames[0], c.name);
  }
}

// Cancel sends nothing, and the dialog opens again with the interpreter's settings.
TEST_F(DataDialogs, CancelSendsNothing) {
  // Implied weighting off to start with: the interpreter keeps its settings
  // from case to case when the cases run in one process.
  xol("piwe-;");
  ASSERT_EQ(dopiwe, 0);
  UiScript script;
  script.click("dialog_Weighting", "111").respond("dialog_Weighting", GTK_RESPONSE_CANCEL);
  EXPECT_EQ(open(ImpliedWeightingFunc, "Weight characters", script), Sent{});
  EXPECT_EQ(exvalis, 0);
  EXPECT_EQ(dopiwe, 0);
  // Under "=r" the dialog is not shown: its OK runs with the settings as they are.
  autorun_typed_menu = 1;
  UiScript none;
  none.forbid_dialogs();
  window.shown.clear();
  EXPECT_EQ(open(ImpliedWeightingFunc, "Weight characters", none), Sent{fmt("piwe-; piwe: %.6f;;", konk)});
  EXPECT_EQ(autorun_typed_menu, 0);
  EXPECT_NE(window.all().find("             Note: this option changes nothing when used with \"=r\"\n"),
            std::string::npos);
}

// The new matrix: continuous characters force 32 states; the data set made
// has the size asked for.
TEST_F(DataDialogs, NewMatrixMakesAnEmptyDataSet) {
  UiScript script;
  script.wait("dialog_CreateNewMatrix").then(snapshot("dialog_CreateNewMatrix"));
  script.then(data_set_spin("dialog_CreateNewMatrix", "101", 10));
  script.then(data_set_spin("dialog_CreateNewMatrix", "104", 6));
  script.then(data_set_spin("dialog_CreateNewMatrix", "111", 3));
  script.check([] {
    GtkWidget* w = find_by_id(shown_window("dialog_CreateNewMatrix"), "108");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)));
  });
  script.respond("dialog_CreateNewMatrix", GTK_RESPONSE_OK);
  EXPECT_EQ(open(NewMatrixFunc, "Create New Matrix", script), Sent{});
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(nc, 10);
  EXPECT_EQ(nt, 6);
  EXPECT_EQ(celldim, 4);
  EXPECT_TRUE(charcodes[2].continuous);
  EXPECT_FALSE(charcodes[3].continuous);
}

// Saving only the trees writes the tree block and the closing line; a file
// name with blanks is written as it is named, and one with ";" never reaches
// a command.
TEST_F(DataDialogs, SaveDataWritesTheFileChosen) {
  char dir_template[] = "/tmp/xol_save_data_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string path = dir + "/my data.xol";
  UiScript script;
  script.wait("dialog_data_Save_Data").then(snapshot("dialog_data_Save_Data"));
  for (const char* off : {"107", "103", "105", "108"}) script.click("dialog_data_Save_Data", off);
  script.respond("dialog_data_Save_Data", GTK_RESPONSE_OK);
  script.then(choose_file(path));
  window.shown.clear();
  open(SaveDataFunc, "Save data", script);
  EXPECT_EQ(exvalis, 1);
  const std::string text = read_file(path);
  EXPECT_EQ(text.rfind("tread\n'3 trees'\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n;\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 8), "\nproc/;\n") << text;
  EXPECT_EQ(text.find("xread"), std::string::npos) << text;
  EXPECT_NE(window.all().find("Saved to file " + dir + "/my^data.xol: trees"), std::string::npos) << window.all();
  // The file read back gives the same trees.
  const int trees = trees_in_mem;
  gtkXol(("keep 0; p " + dir + "/my^data.xol").c_str());
  EXPECT_EQ(trees_in_mem, trees);

  // A ";" in the name becomes "-" as the name is made ready: the file
  // written is the one the report names.
  UiScript odd;
  odd.respond("dialog_data_Save_Data", GTK_RESPONSE_OK).then(choose_file(dir + "/a;b.xol"));
  open(SaveDataFunc, "Save data", odd);
  EXPECT_EQ(exvalis, 1);
  EXPECT_FALSE(read_file(dir + "/a-b.xol").empty());
  std::remove((dir + "/a-b.xol").c_str());
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

// "Save an extra..." characters and taxa: the matrix in the file gets that
// many empty characters and taxa, and reads back with them; the typed
// matrix writer afterwards adds none.
TEST_F(DataDialogs, SaveDataAddsEmptyCharactersAndTaxa) {
  char dir_template[] = "/tmp/xol_save_extra_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string path = dir + "/extra.xol";
  const char* const save = "dialog_data_Save_Data";
  UiScript script;
  script.wait(save).then([save] {
    EXPECT_TRUE(gtk_widget_get_sensitive(find_by_id(shown_window(save), "123")));
    return true;
  });
  script.then(data_set_spin(save, "123", 2)).then(data_set_spin(save, "127", 1));
  script.respond(save, GTK_RESPONSE_OK);
  script.then(choose_file(path));
  open(SaveDataFunc, "Save data", script);
  EXPECT_EQ(exvalis, 1);
  EXPECT_NE(read_file(path).find("\n8 6 \n"), std::string::npos) << read_file(path);
  EXPECT_EQ(save_xtra_nc, 0);
  EXPECT_EQ(save_xtra_nt, 0);
  gtkXol(("keep 0; p " + path).c_str());
  EXPECT_EQ(nc, 8);
  ASSERT_EQ(nt, 6);
  EXPECT_STREQ(taxname[5], "Taxon5");
  for (int t = 0; t < nt; ++t) EXPECT_EQ(matrix_cell(t, 7), MISSING) << t;
  for (int c = 0; c < nc; ++c) EXPECT_EQ(matrix_cell(5, c), MISSING) << c;
  EXPECT_EQ(xol("xread*;").at(2), "8 6");
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

// The comparison options and the dcomp options composed from them; a
// decisions file whose name holds ";" is refused and the option goes off.
TEST_F(DataDialogs, CompareDataSetsTheComparisonOptions) {
  const CompareDataSettings before = compare_data;
  UiScript script;
  script.wait("dialog_CompareData").then(snapshot("dialog_CompareData"));
  script.click("dialog_CompareData", "101");
  script.click("dialog_CompareData", "118");
  script.check([] {
    GtkWidget* w = find_by_id(shown_window("dialog_CompareData"), "115");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(w));  // one criterion: no and/or
  });
  script.click("dialog_CompareData", "151");
  script.click("dialog_CompareData", "163");
  script.click("dialog_CompareData", "104");
  script.then(choose_file("/tmp/decisions;rm")).then(chooser_closed);
  script.check([] {
    GtkWidget* w = find_by_id(shown_window("dialog_CompareData"), "104");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)));
  });
  script.click("dialog_CompareData", "251");
  script.then(data_set_spin("dialog_CompareData", "253", 7));
  script.respond("dialog_CompareData", GTK_RESPONSE_OK);
  window.boxes.clear();
  open(CompareDataFunc, "Options for comparing", script);
  EXPECT_EQ(exvalis, 1);
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(
      window.boxes[0].rfind("File Opening: The name of the file\n/tmp/decisions;rm\nholds the character \";\"", 0), 0u)
      << window.boxes[0];
  EXPECT_EQ(compa_bremlim, 7);
  EXPECT_EQ(compare_data.record, 0);
  std::string command;
  ASSERT_TRUE(compare_data_options(compare_data, command));
  EXPECT_EQ(command, "dcomp -&7/1 ( ty cy oy my sy ay qldb ) ");
  compare_data = before;
}

}  // namespace
