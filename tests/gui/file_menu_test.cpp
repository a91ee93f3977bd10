// The File, Data and Help menus in the real main window: the items activated
// as a click activates them, their choosers answered as a user answers them,
// and every command they hand to the interpreter recorded (the program's
// window action is wrapped at link time, see CMakeLists.txt).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "output/output.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/gui/select_test_util.h"
#include "tests/support/test_window.h"
#include "trees/trees.h"

namespace fs = std::filesystem;
using dialog_test::later;
using dialog_test::shown_chooser;

namespace {
// Every window action is recorded in place of running it, unless pass_through is set.
std::vector<std::string> sent;
bool pass_through = true;
}  // namespace

extern "C" void __real__Z6gtkXolPKc(const char* text);
extern "C" void __wrap__Z6gtkXolPKc(const char* text);
void __wrap__Z6gtkXolPKc(const char* text) {
  if (pass_through) return __real__Z6gtkXolPKc(text);
  sent.push_back(text ? text : "");
  gtkXol_noerrors = 1;
}

namespace {

using Strings = std::vector<std::string>;

XolWindow* window() {
  static XolWindow* w = xol_app_window_new(nullptr);
  return w;
}

// The message box shown now (not a chooser), or null.
GtkWidget* shown_box() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_DIALOG(l->data) && !GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      found = GTK_WIDGET(l->data);
  g_list_free(all);
  return found;
}

// What the user does in a chooser: types a name to save, picks files to
// open (in the scratch folder), or cancels.
struct Answer {
  enum Kind { Save, Open, Cancel } kind;
  Strings names;
};
Answer save(const std::string& typed) { return {Answer::Save, {typed}}; }
Answer open(Strings names) { return {Answer::Open, std::move(names)}; }
const Answer cancel{Answer::Cancel, {}};

class FileMenu : public ::testing::Test {
 protected:
  dialog_test::Watchdog watchdog;
  RecordingWindow rec;
  fs::path dir;
  std::string d;  // the scratch folder with "/" after it

  void SetUp() override {
    ASSERT_NE(window(), nullptr);
    rec.install();
    warning = 0;
    warn_before_overwriting_files = 0;
    pass_through = true;
    gtkXol("xwipe");
    char tmpl[] = "/tmp/xol-file-menu-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    d = dir.string() + "/";
    sent.clear();
    pass_through = false;
  }
  void TearDown() override {
    pass_through = true;
    EXPECT_FALSE(watchdog.fired) << "a dialog was left waiting";
    EXPECT_EQ(shown_chooser(), nullptr);
    fs::remove_all(dir);
  }
  // Runs commands for real (data and trees to work on).
  void run(const char* text) {
    pass_through = true;
    gtkXol(text);
    pass_through = false;
  }
  void file(const std::string& name) { std::ofstream(dir / name) << "proc/;\n"; }

  // Runs a step again 20 ms later. A step refers to itself only weakly and
  // its queued run holds it, so a step that is not queued again is freed.
  using Step = std::shared_ptr<std::function<void()>>;
  static void again(const std::weak_ptr<std::function<void()>>& self) {
    if (Step step = self.lock()) later({[step] { (*step)(); }});
  }
  // Queues the answers, one per chooser, in the order the choosers come.
  void answer(const std::vector<Answer>& answers) { answer_from(answers, 0, nullptr); }
  // Answers the chooser that comes after the one answered last (done), then
  // the others after it.
  void answer_from(std::vector<Answer> answers, size_t i, GtkFileChooser* done) {
    if (i == answers.size()) return;
    const Answer a = answers[i];
    // Each step runs again (20 ms later) until its chooser is ready: the
    // folder shown, then the files picked.
    auto tries = std::make_shared<int>(0);
    auto step = std::make_shared<std::function<void()>>();
    auto set_up = std::make_shared<bool>(false);
    *step = [this, a, tries, self = std::weak_ptr(step), set_up, answers, i, done] {
      const int n = ++*tries;
      GtkFileChooser* c = shown_chooser();
      if ((!c || c == done) && n < 100) return again(self);
      ASSERT_NE(c, nullptr) << "no chooser";
      if (a.kind == Answer::Cancel) {
        gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_CANCEL);
        return answer_from(answers, i + 1, c);
      }
      if (!*set_up) {
        *set_up = true;
        gtk_file_chooser_set_current_folder(c, dir.c_str());
        if (a.kind == Answer::Save) gtk_file_chooser_set_current_name(c, a.names[0].c_str());
        // A filter of the test's shows the files it picks, and only them.
        if (a.kind == Answer::Open) {
          GtkFileFilter* only = gtk_file_filter_new();
          for (const std::string& name : a.names) gtk_file_filter_add_pattern(only, name.c_str());
          gtk_file_chooser_add_filter(c, only);
          gtk_file_chooser_set_filter(c, only);
        }
      }
      char* folder = gtk_file_chooser_get_current_folder(c);
      const bool there = folder && dir == folder;
      g_free(folder);
      if (!there && n < 200) return again(self);
      if (a.kind == Answer::Open) {
        Strings picked;
        GSList* list = gtk_file_chooser_get_filenames(c);
        for (GSList* l = list; l; l = l->next) picked.push_back(fs::path(static_cast<char*>(l->data)).filename());
        g_slist_free_full(list, g_free);
        Strings want = a.names;
        std::sort(picked.begin(), picked.end());
        std::sort(want.begin(), want.end());
        if (picked != want && n < 200) {
          // Picked once the folder has had time to load.
          if (n % 10 == 5) {
            if (a.names.size() > 1)
              gtk_file_chooser_select_all(c);
            else
              gtk_file_chooser_select_filename(c, (dir / a.names[0]).c_str());
          }
          return again(self);
        }
      }
      gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
      answer_from(answers, i + 1, c);
    };
    again(step);
  }
  // Activates a menu item as a click does.
  void click(const char* top, const char* item) {
    GtkWidget* w = menu_item_named(top, item);
    ASSERT_NE(w, nullptr) << top << " > " << item;
    gtk_menu_item_activate(GTK_MENU_ITEM(w));
  }
  // Answers the message box that comes next with OK and gives its title and text.
  void answer_box(std::string* got) {
    auto tries = std::make_shared<int>(0);
    auto step = std::make_shared<std::function<void()>>();
    *step = [got, tries, self = std::weak_ptr(step)] {
      GtkWidget* box = shown_box();
      if (!box && ++*tries < 100) return again(self);
      ASSERT_NE(box, nullptr) << "no message box";
      *got = std::string(gtk_window_get_title(GTK_WINDOW(box))) + ": " + dialog_test::label_texts(box);
      dialog_test::click(box, "Ok");
    };
    again(step);
  }
};

// --- Names chosen enter their commands ------------------------------------------

struct ItemCase {
  const char* top;
  const char* item;
  std::vector<Answer> answers;
  Strings want;  // "D/" stands for the scratch folder
  bool trees = false;
  bool tags = false;
};

TEST_F(FileMenu, ChosenNamesEnterTheirCommands) {
  for (const char* name : {"my data.xol", "run me.pic", "t.ctf", "s q.fas", "a b.xol", "c.xol", "x.tps"}) file(name);
  const std::vector<ItemCase> cases = {
      {"file", "file_open", {open({"my data.xol"})}, {"p D/my^data.xol"}},
      {"file", "file_open", {open({"run me.pic"})}, {"runc D/run^me.pic"}},
      {"file", "file_read", {open({"t.ctf"})}, {"sho D/t.ctf;"}},
      {"file", "file_SubMerge_fasta", {open({"s q.fas"})}, {"p & D/s^q.fas; "}},
      {"file", "file_SubOutput_open", {save("out log")}, {"log D/out^log.out;"}},
      {"file", "file_SubOutput_open", {save("run.log")}, {"log D/run.log;"}},  // the user's own extension
      {"file", "file_SubOutput_append", {save("x.out")}, {"log +D/x.out;"}},
      {"file", "file_SubTree_open", {save("t")}, {"tsav * D/t.tre;"}},
      {"file", "file_SubTree_open", {save("t")}, {"tsav * D/t.tre;save;"}, true},
      {"file", "file_SubTree_open", {save("t")}, {"tsav * D/t.tre;save;save*;"}, true, true},
      {"file", "file_SubTree_openAppend", {save("t.tre")}, {"tsav * D/t.tre + ;save;"}, true},
      {"file", "file_SubTree_compact", {save("c")}, {"tsave D/c.ctf;"}},
      {"file", "file_SubTree_compactAppend", {save("c")}, {"tsave D/c.ctf + ;save;"}, true},
      {"file",
       "file_SubMerge_merge",
       {save("all"), open({"a b.xol", "c.xol"})},
       {"dme D/all.xol D/a^b.xol D/c.xol", "p D/all.xol;"}},
      {"file", "file_SubMerge_tps", {save("all"), open({"x.tps"})}, {"dme |D/all.xol D/x.tps", "p D/all.xol;"}},
      {"data", "data_SubExport_NEXUS", {save("d")}, {"export +* D/d.nex;"}},
      {"data", "data_SubExport_Fasta", {save("d")}, {"export ! D/d.fas;"}},
      {"data", "data_SubExport_TPS", {save("d")}, {"export | D/d.tps 0 ;"}},
      {"data", "data_SubExport_TPS", {save("d")}, {"export | D/d.tps 0 0 ;"}, true},
      {"data", "data_Dependences_Save", {save("dep")}, {"log D/dep.xol;", "vlinks*;quote proc/.,;log/;"}},
  };
  for (const ItemCase& c : cases) {
    watchdog.restart();
    run(c.trees ? "xread 2 4 a 00 b 01 c 11 d 10 ; tread (a (b (c d)));" : "keep 0;");
    ASSERT_EQ(trees_in_mem > 0, c.trees) << rec.all();
    Keep<int> tags(tree_memory.txtdatin, c.tags);
    sent.clear();
    exvalis = 0;
    answer(c.answers);
    click(c.top, c.item);
    Strings want;
    for (std::string w : c.want) {
      // The folder's own name may end in "D": the search goes on after what was put in.
      for (size_t at = 0; (at = w.find("D/", at)) != std::string::npos; at += d.size()) w.replace(at, 2, d);
      want.push_back(w);
    }
    EXPECT_EQ(sent, want) << c.item;
    EXPECT_EQ(exvalis, 1) << c.item;
  }
  EXPECT_TRUE(rec.boxes.empty()) << rec.boxes.front();
}

// A cancelled chooser sends nothing and tells a typed menu so.
TEST_F(FileMenu, ACancelledChooserSendsNothing) {
  file("a.xol");
  const std::vector<ItemCase> cases = {
      {"file", "file_open", {cancel}, {}},           {"file", "file_read", {cancel}, {}},
      {"file", "file_SubOutput_open", {cancel}, {}}, {"file", "file_SubTree_compact", {cancel}, {}},
      {"file", "file_SubMerge_merge", {cancel}, {}}, {"file", "file_SubMerge_merge", {save("all"), cancel}, {}},
      {"data", "data_SubExport_TPS", {cancel}, {}},
  };
  for (const ItemCase& c : cases) {
    watchdog.restart();
    exvalis = 1;
    answer(c.answers);
    click(c.top, c.item);
    EXPECT_TRUE(sent.empty()) << c.item << ": " << sent.front();
    EXPECT_EQ(exvalis, 0) << c.item;
  }
}

// A name that the interpreter would not read back as it is never reaches a
// command, whichever way it was chosen.
TEST_F(FileMenu, AHostileNameCannotAddACommand) {
  for (const char* name : {"a;quit;.xol", "it's.xol", "good.xol", "quote\".xol"}) file(name);
  answer({open({"a;quit;.xol"})});
  click("file", "file_open");
  watchdog.restart();
  answer({open({"quote\".xol"})});
  click("file", "file_open");
  watchdog.restart();
  answer({save("x\"log evil")});
  click("file", "file_SubOutput_open");
  watchdog.restart();
  answer({save("all"), open({"good.xol", "it's.xol"})});
  click("file", "file_SubMerge_merge");
  run_recent_file(("file://" + d + "a%3Bquit%3B.xol").c_str());
  run_recent_file(("file://" + d + "it%27s.xol").c_str());
  EXPECT_TRUE(sent.empty()) << sent.front();
  ASSERT_EQ(rec.boxes.size(), 6u);
  for (const std::string& box : rec.boxes) EXPECT_EQ(box.rfind("File Opening: The name of the file\n", 0), 0u) << box;
  // A name that the reader takes comes whole, each escape decoded.
  run_recent_file(("file://" + d + "my%20data%281%29%C3%B1.xol").c_str());
  EXPECT_EQ(sent, Strings{"p " + d + "my^data(1)\xC3\xB1.xol"});
}

TEST(OpenInputCommand, ScriptsRunAndFastaFilesAreReadAsSequences) {
  struct Case {
    const char *name, *want;
  } cases[] = {{"a.pic", "runc a.pic"},
               {"/d/x^y.pic", "runc /d/x^y.pic"},
               {".pic", "p .pic"},
               {"pic", "p pic"},
               {"a.pict", "p a.pict"},
               {"a.PIC", "p a.PIC"},
               {"/d/s^q.fas", "p & /d/s^q.fas"},
               {"s.fasta", "p & s.fasta"},
               {"s.fast", "p s.fast"},
               {"d.nex", "p d.nex"}};
  for (const Case& c : cases) EXPECT_EQ(open_input_command(c.name), c.want) << c.name;
}

// The input chooser opens in the working folder and shows every kind of file
// that the program reads (the shipped examples are NEXUS), then has a filter
// for each kind alone.
TEST_F(FileMenu, TheInputChooserShowsEveryInputFileOfTheWorkingFolder) {
  const Strings names = {"primates.xol", "t.tre", "d.dat",   "laurasiatherian-dna.nex",
                         "b.nxs",        "s.fas", "s.fasta", "x.nwk",
                         "p.tps",        "r.run", "c.pic"};
  std::vector<std::pair<std::string, Strings>> shown;  // each filter's name and the names it shows
  std::string folder;
  int tries = 0;
  std::function<void()> look = [&] {
    GtkFileChooser* c = shown_chooser();
    if (!c) return later({look});
    // The chooser names its folder once it has begun to load it.
    gchar* current = gtk_file_chooser_get_current_folder(c);
    folder = current ? current : "";
    g_free(current);
    if (folder.empty() && ++tries < 100) return later({look});
    GSList* filters = gtk_file_chooser_list_filters(c);
    for (GSList* l = filters; l; l = l->next) {
      GtkFileFilter* filter = GTK_FILE_FILTER(l->data);
      Strings passed;
      for (const std::string& name : names) {
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = name.c_str();
        if (gtk_file_filter_filter(filter, &info)) passed.push_back(name);
      }
      shown.emplace_back(gtk_file_filter_get_name(filter), passed);
    }
    g_slist_free(filters);
    gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_CANCEL);
  };
  later({look});
  click("file", "file_open");
  EXPECT_EQ(folder, fs::current_path().string());
  const std::vector<std::pair<std::string, Strings>> want = {
      {"Files XOL reads (*.xol, *.run, *.pic, *.tre, *.dat, *.nex, *.nxs, *.fas, *.fasta, *.nwk, *.tps)", names},
      {"XOL files (*.xol)", {"primates.xol"}},
      {"Tree files (*.tre)", {"t.tre"}},
      {"Data files (*.dat)", {"d.dat"}},
      {"NEXUS files (*.nex, *.nxs)", {"laurasiatherian-dna.nex", "b.nxs"}},
      {"FASTA files (*.fas, *.fasta)", {"s.fas", "s.fasta"}},
      {"Newick files (*.nwk)", {"x.nwk"}},
      {"TPS files (*.tps)", {"p.tps"}},
      {"XOL scripts (*.run)", {"r.run"}},
      {"C-style scripts (*.pic)", {"c.pic"}},
      {"All files", names},
  };
  EXPECT_EQ(shown, want);
  EXPECT_TRUE(sent.empty());
}

// --- Merge names beyond the command's size ----------------------------------------

TEST_F(FileMenu, MergeNamesTooLongSendNothing) {
  Strings names;
  for (int i = 0; i < 45; ++i) {
    names.push_back(fmt("%03i", i) + std::string(200, 'x') + ".xol");
    file(names.back());
  }
  std::string box;
  answer({save("all"), open(names)});
  answer_box(&box);
  click("file", "file_SubMerge_merge");
  EXPECT_EQ(box, "File merge: String of names too long (max.=10,000)");
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(filecount, 0);
  EXPECT_EQ(exvalis, 0);
}

TEST_F(FileMenu, TheMergeCommandStopsAtItsLimit) {
  const std::string combined = "/d/all.xol";
  // "dme " and the combined name, then names of 99 bytes and a blank each.
  Strings names(99, std::string(99, 'n'));
  std::string command;
  ASSERT_TRUE(merge_command(combined, names, false, command));
  const size_t room = MERGE_COMMAND_LIMIT - 3 - command.size() - 1;
  names.push_back(std::string(room, 'r'));  // exactly up to 9,997 bytes
  ASSERT_TRUE(merge_command(combined, names, false, command));
  EXPECT_EQ(command.size(), MERGE_COMMAND_LIMIT - 3);
  names.back() += 'r';
  std::string box;
  answer_box(&box);
  EXPECT_FALSE(merge_command(combined, names, true, command));
  EXPECT_EQ(box, "TPS import: String of names too long (max.=10,000)");
}

// The combined file is read only when the merge itself went without an error.
TEST_F(FileMenu, AFailedMergeDoesNotReadTheCombinedFile) {
  file("a.xol");
  rec.boxes.clear();
  answer({save("all"), open({"a.xol"})});
  pass_through = true;
  click("file", "file_SubMerge_merge");
  EXPECT_FALSE(gtkXol_noerrors);
  EXPECT_FALSE(rec.boxes.empty());
  for (const std::string& box : rec.boxes) EXPECT_EQ(box.find(d + "all.xol"), std::string::npos) << box;
}

// --- Save display buffer ------------------------------------------------------------

TEST_F(FileMenu, SaveDisplayBufferAsksAgainUntilTheRangeIsValid) {
  gtk_text_buffer_set_text(window()->text_buffer, "one\ntwo\nthree\nfour\nfive", -1);
  auto set_range = [](int from, int to, bool ok) {
    GtkWidget* w = shown_window("dialog_saveDisplayBuffer");
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "Save display buffer");
    GtkWidget* spin_from = find_by_id(w, "spin_from");
    GtkWidget* spin_to = find_by_id(w, "spin_to");
    ASSERT_NE(spin_from, nullptr);
    ASSERT_NE(spin_to, nullptr);
    // Lines 0 to 4; "to" starts at the last.
    double lo, hi;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(spin_to), &lo, &hi);
    EXPECT_EQ(hi, 4);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin_to)), 4);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin_from), from);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin_to), to);
    dialog_test::click(w, ok ? "Ok" : "Cancel");
  };
  std::string box;
  later({[&] { set_range(3, 1, true); }});
  answer_box(&box);
  later({[&] { set_range(1, 2, true); }});
  click("file", "file_SubOutput_save");
  EXPECT_EQ(box, "ERROR: \"from\" must be less than or equal to \"to\"");
  EXPECT_EQ(sent, Strings{"svtxt 1 2 ;"});
  sent.clear();
  later({[&] { set_range(0, 4, false); }});
  click("file", "file_SubOutput_save");
  EXPECT_TRUE(sent.empty());
}

// --- Link serial homologs -----------------------------------------------------------------

// The characters chosen (those of the scope list preset) are linked.
TEST_F(FileMenu, SerialHomologsLinkTheCharactersChosen) {
  run(SMALL_DATA);
  ASSERT_EQ(nc, 6);
  ASSERT_NE(charscopelist, nullptr);
  for (int i = 0; i < nc; ++i) charscopelist[i] = i == 0;
  UiScript script;
  script.wait("dialog_select")
      .check([] { EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_window("dialog_select"))), "Select Characters"); })
      .choose({"1", "4"});
  script.start();
  click("data", "data_LinkHomologs");
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(sent, Strings{"xlinks* 0 1 4 ;"});
  sent.clear();
  UiScript cancelled;
  cancelled.click("dialog_select", "button_cancel");
  cancelled.start();
  click("data", "data_LinkHomologs");
  EXPECT_TRUE(cancelled.finished());
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(exvalis, 0);
}

// --- Compare and combine ---------------------------------------------------------------

TEST_F(FileMenu, TheComparisonOptionsInTheirOrder) {
  CompareDataSettings s;
  std::string command;
  ASSERT_TRUE(compare_data_options(s, command));
  EXPECT_EQ(command, "dcomp /0 /2 ( ty cy oy mi sy ay qldy ) ");
  s = {0, 1, 0, 0, 3, 1, 3 | 8, 1, 1, "/d/out", "/d/in", 'n', '?', 'y', 'n', 'y', 'n', '?'};
  Keep<int> limit(compa_bremlim, 5);
  ASSERT_TRUE(compare_data_options(s, command));
  EXPECT_EQ(command, "dcomp !++]<&5|*/4 (</d/in>/d/out tn c? oy my sy an qld? ) ");
  s.mode = 2;
  s.m = 'q';
  s.record = 0;
  ASSERT_TRUE(compare_data_options(s, command));
  EXPECT_EQ(command, "dcomp !++]<&5|*/2 (</d/in tn c? oy mq sy an qld? ) ");
  s.record = 1;
  s.record_out_name = s.record_in_name;
  std::string box;
  answer_box(&box);
  EXPECT_FALSE(compare_data_options(s, command));
  EXPECT_EQ(box, "Ooops!: Sorry, files to record actions and read recorded actions must be different");
}

// --- Items without a chooser -----------------------------------------------------------

TEST_F(FileMenu, TheCommandLineItemShowsAndHidesTheCommandGrid) {
  GtkWidget* grid = window()->gridEntry;
  const bool shown = gtk_widget_get_visible(grid);
  for (bool want : {!shown, shown}) {
    click("file", "file_command");
    EXPECT_EQ(gtk_widget_get_visible(grid), want);
    EXPECT_EQ(cmd_line_is_on, want);
    EXPECT_EQ(menuismarked(menu_item_named("file", "file_command")) != 0, want);
  }
}

// Every handler that the template names for these menus is bound to it.
TEST(FileMenuTable, EveryHandlerOfTheTemplateIsBound) {
  GBytes* ui = g_resources_lookup_data("/org/xol/gxol/ui/xolapp.ui", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  ASSERT_NE(ui, nullptr);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(ui, &size));
  const std::string text(data, size);
  g_bytes_unref(ui);
  int found = 0;
  for (size_t at = 0; (at = text.find("handler=\"", at)) != std::string::npos;) {
    at += 9;
    const std::string name = text.substr(at, text.find('"', at) - at);
    const bool ours = !name.rfind("on_file_", 0) || !name.rfind("on_data_", 0) || !name.rfind("on_help_", 0) ||
                      !name.rfind("handle_", 0) || name == "gtk_menuset_active_blocks";
    if (!ours) continue;
    ++found;
    bool bound = false;
    for (int i = 0; i < fileMenuCallbacksCount; ++i) bound |= name == fileMenuCallbacks[i].name;
    EXPECT_TRUE(bound) << name;
  }
  EXPECT_EQ(found, fileMenuCallbacksCount);
}

}  // namespace
