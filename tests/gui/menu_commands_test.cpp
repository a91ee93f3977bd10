// The commands that the items of the Trees, Optimize, Analyze, Settings and
// Format menus and the tool buttons send, in the real main window: items are
// activated as a click activates them, and every text the window hands to
// the interpreter (gtkXol) is recorded as the command loop receives it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/drawing/tree_layout.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/selects.h"
#include "macro/macro.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "search/search.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/select_test_util.h"
#include "tests/support/test_window.h"
#include "trees/trees.h"

namespace {

// The yes/no question of the window (a message dialog), answered.
bool answer_window_question(int response, std::string* text = nullptr, std::string* title = nullptr) {
  // The newest match is not sought: the walk goes on to the end of the list, so with several
  // visible message dialogs the last one listed is answered. With none the function returns false
  // and presses nothing, which the callers turn into a failure with EXPECT_TRUE.
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  // Only the list is freed here; the windows in it belong to GTK, so found can still be used
  // below.
  g_list_free(all);
  if (!found) return false;
  if (text) {
    // g_object_get hands out a copy of the text, which has to be freed here; a null text is passed
    // on as an empty string.
    gchar* t = nullptr;
    g_object_get(found, "text", &t, nullptr);
    *text = t ? t : "";
    g_free(t);
  }
  if (title) *title = gtk_window_get_title(GTK_WINDOW(found));
  // The response comes last, because its handlers may destroy the dialog whose text and title are
  // read above.
  gtk_dialog_response(GTK_DIALOG(found), response);
  return true;
}

class MenuCommands : public MainWindowTest {};

// --- Items that send a fixed command -------------------------------------------

struct Fixed {
  const char* top;
  const char* item;
  // May be left empty when the item's text does not hang on a setting.
  std::function<void()> before;  // the settings the item reads
  // The texts expected, in the order sent; a single item can send several.
  Sent want;
};

class FixedCommands : public MenuCommands, public ::testing::WithParamInterface<Fixed> {};

TEST_P(FixedCommands, SendTheirCommands) {
  const Fixed& f = GetParam();
  // Calling an empty std::function throws, so rows with {} skip this step.
  if (f.before) f.before();
  // The whole list is compared, so a missing, extra or reordered command fails as well as a wrong
  // one.
  EXPECT_EQ(activate(f.top, f.item), f.want) << f.item;
  EXPECT_EQ(autorun_typed_menu, 0);
}

// Toggles set their flag in the row, since the text depends on it: with quick_collapse at 0
// analyze_quick sends "qcoll=; ;", at 1 it sends "qcoll-; ;". Texts are compared to the letter, so
// the blanks between the semicolons count too.
INSTANTIATE_TEST_SUITE_P(
    Table, FixedCommands,
    ::testing::Values(
        Fixed{"trees", "trees_SubMultiple_store", {}, {"ttag =;;"}},
        Fixed{"trees", "trees_SubMultiple_store", [] { drawing_arrays.store_treemsg = 1; }, {"ttag);;"}},
        Fixed{"trees", "trees_SubMultiple_show", {}, {"ttag;;"}},
        Fixed{"trees", "trees_show_tags_as_colors", {}, {"ttag:;;"}},
        Fixed{"trees", "trees_SubMultiple_clear", {}, {"ttag-;"}},
        Fixed{"trees", "trees_SubMultiple_edit", {}, {"ttag;;"}},
        Fixed{"trees", "trees_SubGroups_show", {}, {"tgroup;;"}},
        Fixed{"trees", "trees_SubGroups_save", {}, {"tgroup*;;"}},
        Fixed{"trees", "trees_treevault_clear", {}, {"tvaul-; ;"}},
        Fixed{"trees", "trees_SubComparisons_rf", {}, {"tcomp >;;"}},
        Fixed{"trees", "trees_SubComparisons_dist", {}, {"tcomp =;;"}},
        Fixed{"trees", "trees_SubTreeBuffer_clear", {}, {"keep0;;"}},
        Fixed{"trees", "trees_SubTreeBuffer_create", {}, {"mrp;;"}},
        Fixed{"trees", "trees_SubTreeBuffer_sort", {}, {"sort;;"}},
        Fixed{"trees", "trees_SubTaxonomy_SubDisplay_tree", {}, {"taxonomy;;"}},
        Fixed{"trees", "trees_SubTaxonomy_SubDisplay_list", {}, {"taxonomy/;;"}},
        Fixed{"trees", "trees_SubTaxonomy_store", {}, {"taxonomy+;;"}},
        Fixed{"trees", "trees_reroot", {}, {"reroot;;"}}, Fixed{"analyze", "analyze_SubShow_mult", {}, {"mult:;;"}},
        Fixed{"analyze", "analyze_SubShow_bbreak", {}, {"bbreak:;;"}},
        Fixed{"analyze", "analyze_SubShow_sectsch", {}, {"sectsch:;;"}},
        Fixed{"analyze", "analyze_SubShow_drift", {}, {"drift:;;"}},
        Fixed{"analyze", "analyze_SubShow_ratchet", {}, {"ratchet:;;"}},
        Fixed{"analyze", "analyze_SubShow_tfuse", {}, {"tfuse:;;"}},
        Fixed{"analyze", "analyze_SubShow_xmult", {}, {"xmult:;;"}},
        // Seven calls, in this order.
        Fixed{"analyze",
              "analyze_SubShow_all",
              {},
              {"bbre:;;", "mult:;;", "sect:;;", "drif:;;", "ratc:;;", "tfus:;;", "xmul:;;"}},
        Fixed{"analyze", "analyze_quick", [] { quick_collapse = 0; }, {"qcoll=; ;"}},
        Fixed{"analyze", "analyze_quick", [] { quick_collapse = 1; }, {"qcoll-; ;"}},
        Fixed{"settings", "settings_enable", [] { domacros = 0; }, {"macro=; ;"}},
        Fixed{"settings", "settings_SubReport_warnings", {}, {"warn=; ;"}},
        Fixed{"settings", "settings_report_modes", [] { graph_report_mode = 1; }, {"report < ;;"}},
        Fixed{"settings", "settings_report_modes", [] { graph_report_mode = 0; }, {"report >; ;"}},
        Fixed{"settings", "settings_check_typos", [] { admit_inner_typos = 0, admit_typos = 0; }, {"help>0.75; ;"}},
        Fixed{"settings", "settings_check_typos", [] { admit_inner_typos = 1; }, {"help<;;"}},
        Fixed{"settings", "settings_SubTaxonomy_contract", {}, {"taxonomy];;"}},
        Fixed{"settings", "settings_SubTaxonomy_copy", {}, {"macro=; copytree[;;"}},
        Fixed{"settings", "settings_add", {}, {"tgroup/;;"}},
        Fixed{"settings", "settings_include", [] { send_to_base = 0; }, {"absincl=;;"}},
        Fixed{"settings", "settings_include", [] { send_to_base = 1; }, {"absincl-;;"}},
        Fixed{"format", "format_SubDisplay_clear", {}, {"cls;"}},
        Fixed{"format", "format_SubDisplay_no", [] { silent = 0; }, {"silent = buf ; ;"}},
        Fixed{"format", "format_SubFileDisplay_no", [] { silent = 0; }, {"silent = file;;"}},
        Fixed{"format", "format_SubFileDisplay_no", [] { silent = 1; }, {"silent - file;;"}},
        Fixed{"format", "format_SubData_dna", {}, {"nstates dna ; ;"}},
        Fixed{"format", "format_SubData_amino", {}, {"nstates prot ; ;"}},
        Fixed{"format", "format_SubData_8", {}, {"nstates 8 ; ;"}},
        Fixed{"format", "format_SubData_16", {}, {"nstates 16 ; ;"}},
        Fixed{"format", "format_SubData_32", {}, {"nstates 32 ; ;"}},
        Fixed{"format", "format_SubData_compress", {}, {"nstates min ; ;"}},
        Fixed{"format", "format_SubData_read", [] { read_gaps_as_missing = 0; }, {"nstates nogaps;;"}},
        Fixed{"format", "format_show_node", [] { nakedtree = 1; }, {"naked-;;"}},
        Fixed{"format", "format_show_node", [] { nakedtree = 0; }, {"naked=; ;"}},
        Fixed{"format", "format_optional", [] { set_table_pointers(0); }, {"table=; ;"}},
        Fixed{"format", "format_taxnames", [] { usetaxnames = 1; }, {"taxnam-;;"}},
        Fixed{"format", "format_use_charnames", [] { use_charnames = 1; }, {"cname-;;"}}));

// The toggles whose setting the command they send does not change: the
// handler sends by the setting as it finds it.
TEST_F(MenuCommands, StopwatchSetsBothSwitchesAndSendsTheWatch) {
  // Both switches start at 0, so that the first activation is the one that turns the watch on and
  // the second the one that turns it off.
  timeit = timemenus = 0;
  EXPECT_EQ(activate("settings", "settings_stopwatch"), Sent{"watch=;;"});
  EXPECT_EQ(timemenus, 1);
  EXPECT_EQ(activate("settings", "settings_stopwatch"), Sent{"watch-;;"});
  EXPECT_EQ(timeit, 0);
  EXPECT_EQ(timemenus, 0);
}

TEST_F(MenuCommands, UsingCharacterNamesEndsColourMapping) {
  use_charnames = 0;
  do_color_map = 1;
  // Names and colour mapping exclude each other. This turns names on and must drop mapping; the
  // mapping item below does the reverse, but by setting the flags itself, without a command.
  EXPECT_EQ(activate("format", "format_use_charnames"), Sent{"cname=; ;"});
  EXPECT_EQ(do_color_map, 0);
  EXPECT_EQ(activate("format", "format_map"), Sent{});
  EXPECT_EQ(do_color_map, 1);
  EXPECT_EQ(use_charnames, 0);
  // A second use of the mapping item only ends mapping, again with nothing sent.
  EXPECT_EQ(activate("format", "format_map"), Sent{});
  EXPECT_EQ(do_color_map, 0);
}

// Items that flip a setting of the window without a command.
TEST_F(MenuCommands, FlipsOfWindowSettingsComeBackWhenUsedTwice) {
  // 0 and -1 are the two values the item switches between; the 12 further down shows that another
  // length also goes to -1 and not to 0.
  max_namesize_on_output = 0;
  activate("settings", "settings_SubTaxonomy_Display");
  EXPECT_EQ(max_namesize_on_output, -1);
  activate("settings", "settings_SubTaxonomy_Display");
  EXPECT_EQ(max_namesize_on_output, 0);
  max_namesize_on_output = 12;  // a length of names goes to "species only"
  activate("settings", "settings_SubTaxonomy_Display");
  EXPECT_EQ(max_namesize_on_output, -1);
  max_namesize_on_output = 0;

  react_to_keys_in_dialogs = 1;
  // Reading the output also empties it, so this call throws away what came before and the exact
  // comparisons below see one message each.
  output();
  EXPECT_EQ(activate("settings", "settings_SubReport_react"), Sent{});
  EXPECT_EQ(react_to_keys_in_dialogs, 0);
  EXPECT_EQ(output(), "In dialogs for warnings or queries, react to buttons only\n");
  activate("settings", "settings_SubReport_react");
  EXPECT_EQ(output(), "In dialogs for warnings or queries, react to keys and buttons\n");

  // One loop serves six plain flags: the pointer gives the value to watch, and its address picks
  // the item that flips it.
  for (int* flag : {&warn_before_overwriting_files, &report_treeview_scores, &last_selectree_is_taxo, &preview_trees,
                    &new_line_for_tags, &lockedtree}) {
    // The flags are not set beforehand; the test takes each as it stands and checks the change
    // from there, so it works from 0 or from 1.
    const int was = *flag;
    // lockedtree is the fall-through of this chain, so a flag added to the loop needs a branch of
    // its own or it would be tested with "settings_lock".
    const char* item = flag == &warn_before_overwriting_files ? "settings_SubReport_warnOverwrite"
                       : flag == &report_treeview_scores      ? "settings_report_view_score"
                       : flag == &last_selectree_is_taxo      ? "settings_lastelectree_is_taxo"
                       : flag == &preview_trees               ? "format_preview_trees"
                       : flag == &new_line_for_tags           ? "trees_SubMultiple_new"
                                                              : "settings_lock";
    // The first letter of the item gives its menu: "format_preview_trees" goes to format,
    // "trees_SubMultiple_new" to trees, and the rest to settings.
    const char* top = item[0] == 'f' ? "format" : item[0] == 't' ? "trees" : "settings";
    EXPECT_EQ(activate(top, item), Sent{}) << item;
    EXPECT_EQ(*flag, !was) << item;
    // The second use leaves the flag as it was found, so the loop changes nothing for what
    // follows.
    activate(top, item);
    EXPECT_EQ(*flag, was) << item;
  }
}

// --- Tree selections, trees and characters, scope dialogs -------------------------

// Under a typed menu run with "=r" each dialog takes its OK path unseen, so
// that the command composed for all trees (and characters) is sent.
struct Chosen {
  const char* top;
  const char* item;
  // A single text, since each of these items sends exactly one command.
  const char* want;
};

class SelectionCommands : public MenuCommands, public ::testing::WithParamInterface<Chosen> {};

TEST_P(SelectionCommands, RunTheirCommandOnWhatIsChosen) {
  const Chosen& c = GetParam();
  UiScript script;
  script.forbid_dialogs().start();
  // Has to be set anew before each activation, because the item sets it back to 0, as checked
  // below.
  autorun_typed_menu = 1;
  EXPECT_EQ(activate(c.top, c.item), Sent{c.want}) << c.item;
  EXPECT_EQ(autorun_typed_menu, 0);
  // These three switches tell the dialogs what to offer. They must be 0 again after the item, even
  // when its dialog was not shown, so that one item's options do not carry over to the next.
  EXPECT_EQ(use_menuscopes, 0);
  EXPECT_EQ(query_charnames, 0);
  EXPECT_EQ(ask_for_soft_polytomies, 0);
}

// Variants differ by a sign or two: listing adds "-" and common adds "[", as in "apo;;", "apo-;;",
// "apo[;;" and "apo[- ; ;". Backslashes are doubled by C++, so opt_ImpossAncs_table sends two of
// them and opt_ImpossAncs_show one. The leading blank of " recons ;;" is part of the text.
INSTANTIATE_TEST_SUITE_P(
    Table, SelectionCommands,
    ::testing::Values(
        Chosen{"trees", "trees_display", "tplot;;"}, Chosen{"trees", "trees_SubTreeBuffer_condense", "condense;;"},
        Chosen{"trees", "trees_SubTreeBuffer_compare", "tequal;;"},
        Chosen{"trees", "trees_SubTreeBuffer_select", "tchoose;;"},
        Chosen{"trees", "trees_SubTreeBuffer_prune", "pruntax ; ;"},
        Chosen{"trees", "trees_SubDescribe_taxa", "incltax;;"},
        Chosen{"trees", "trees_SubDescribe_taxaExcluded", "incltax];;"},
        Chosen{"trees", "trees_SubDescribe_number", "tnod;;"},
        Chosen{"trees", "trees_SubTaxonomy_Label", "taxonomy *;;"},
        Chosen{"trees", "trees_SubMonophyly_global", "mono;;"}, Chosen{"trees", "trees_SubMonophyly_group", "mono*;;"},
        Chosen{"opt", "opt_SubSynapo_map", "apo;;"}, Chosen{"opt", "opt_SubSynapo_list", "apo-;;"},
        Chosen{"opt", "opt_SubSynapo_mapCommon", "apo[;;"}, Chosen{"opt", "opt_SubSynapo_listCommon", "apo[- ; ;"},
        Chosen{"opt", "opt_SubSynapo_text", "apo >;;"}, Chosen{"opt", "opt_SubCharacters_character", "map;;"},
        Chosen{"opt", "opt_SubCharacters_list", "map-;;"}, Chosen{"opt", "opt_SubCharacters_common", "map[;;"},
        Chosen{"opt", "opt_SubCharacters_listCommon", "map[-;;"},
        Chosen{"opt", "opt_SubCharacters_reconstructions", " recons ;;"}, Chosen{"opt", "opt_branch", "bleng * ;;"},
        Chosen{"opt", "opt_tree", "length;;"}, Chosen{"opt", "opt_SubWeighted_fit", "fit*;;"},
        Chosen{"opt", "opt_SubWeighted_scores", "fit;;"}, Chosen{"opt", "opt_character", "cscor;;"},
        Chosen{"opt", "opt_ImpossAncs_table", "vlink\\\\;;"}, Chosen{"opt", "opt_ImpossAncs_show", "vlink\\;;"},
        Chosen{"opt", "opt_compare", "xcomp;;"}, Chosen{"opt", "opt_compareFits", "xcomp*;;"}));

// While a mapping dialog is open in colour, names are off and the colour
// mode is that of a mapping; both come back afterwards. Without colour the
// dialog offers names. The switches are read while the dialog shows.
TEST_F(MenuCommands, MappingInColourTurnsNamesOffWhileTheDialogRuns) {
  struct Seen {
    // -1 stands for not read yet; none of the checks below expects it.
    int names = -1, colour = -1, offer = -1, landmarks_only = -1, discrete = -1;
  };
  // Opens the dialog of the item, copies the switches while it is shown, presses its ok button and
  // returns what was sent. The script must be started before the activation, since the dialog is
  // answered from within it.
  auto run = [](const char* item, Seen& seen) {
    UiScript script;
    script.wait("trees_chars_select")
        .check([&seen] {
          // The values go in by position, so their order must be that of the fields of Seen.
          seen = {use_charnames, do_color_map, query_charnames, skip_non_landmarks, ignore_continuous};
        })
        .click("trees_chars_select", "ok")
        .start();
    const Sent got = activate("opt", item);
    // seen is shared by the three runs. If a dialog failed to appear, the values of the run before
    // would still be in it, and this check is what tells.
    EXPECT_TRUE(script.finished());
    return got;
  };
  // Both settings start at 1, so that the 0 and the 3 seen during the dialog and the return to 1
  // afterwards are all real changes.
  use_charnames = 1;
  do_color_map = 1;
  Seen seen;
  EXPECT_EQ(run("opt_SubCharacters_character", seen), Sent{"map;;"});
  EXPECT_EQ(seen.names, 0);
  EXPECT_EQ(seen.colour, 3);
  EXPECT_EQ(seen.offer, 0);
  EXPECT_EQ(use_charnames, 1);
  EXPECT_EQ(do_color_map, 1);

  // From here on colour is off, which is what makes the dialog offer names: offer goes from 0 to
  // 1.
  do_color_map = 0;
  EXPECT_EQ(run("opt_SubCharacters_reconstructions", seen), Sent{" recons ;;"});
  EXPECT_EQ(seen.offer, 1);
  // Reconstructions also leave out continuous characters while choosing; like the offer of names,
  // this is lifted once the dialog has closed.
  EXPECT_EQ(seen.discrete, 1);
  EXPECT_EQ(query_charnames, 0);
  EXPECT_EQ(ignore_continuous, 0);

  // Colour is still off, yet names are not offered here: the landmark map limits the choice to
  // landmarks instead.
  EXPECT_EQ(run("opt_SubCharacters_map", seen), Sent{"lmark map;;"});
  EXPECT_EQ(seen.landmarks_only, 1);
  EXPECT_EQ(seen.offer, 0);
  EXPECT_EQ(skip_non_landmarks, 0);
}

TEST_F(MenuCommands, ACancelledSelectionSendsNothing) {
  UiScript script;
  script.click("trees_select", "cancel").start();
  EXPECT_EQ(activate("trees", "trees_display"), Sent{});
  // An empty result alone would also come from an item that did nothing; a finished script shows
  // that the dialog did open and was cancelled.
  EXPECT_TRUE(script.finished());
}

// --- Items that cannot run unseen, and the tree viewers' items ----------------------

TEST_F(MenuCommands, ItemsWithoutAnUnseenRunSayItAndDoNothing) {
  for (const char* item : {"trees_SubGroups_define", "opt_SubCharacters_Land_SVG", "opt_count"}) {
    UiScript script;
    script.forbid_dialogs().start();
    autorun_typed_menu = 1;
    // The items listed here begin with "t" or "o" only, so one test of the first letter is enough.
    const char* top = item[0] == 't' ? "trees" : "opt";
    EXPECT_EQ(activate(top, item), Sent{}) << item;
    EXPECT_EQ(autorun_typed_menu, 0);
    // The note must be the whole output. Each turn reads and so empties it, which keeps the note
    // of one item from being counted for the next.
    EXPECT_EQ(output(), "             Note: this option changes nothing when used with \"=r\"\n") << item;
  }
}

// The tree viewers' items act without a command: Trees > View enters and
// leaves tree-view mode, Show box tree tools switches the tools' opening,
// Reset tree drawing options (without warnings, so unasked) sets the drawing
// back to its defaults; none says it is not available.
TEST_F(MenuCommands, TreeViewerItemsActWithoutACommand) {
  EXPECT_EQ(activate("trees", "trees_view"), Sent{});
  EXPECT_EQ(treemode, 1);
  EXPECT_EQ(activate("trees", "trees_view"), Sent{});
  EXPECT_EQ(treemode, 0);
  // The starting value is kept rather than assumed; the check below needs it to be 0 or 1, as 1 -
  // tools is then the other one.
  const int tools = show_boxtree_tools;
  EXPECT_EQ(activate("format", "format_boxtree_tools"), Sent{});
  EXPECT_EQ(show_boxtree_tools, 1 - tools);
  show_boxtree_tools = 0;
  // A value other than the default of 30, so that the reset can be seen.
  drawing_variables.bleng = 50;
  EXPECT_EQ(activate("format", "format_SubGraphic_reset"), Sent{});
  EXPECT_EQ(drawing_variables.bleng, 30);
  // The output has not been read earlier in this test, so this covers the messages of all the
  // items used above.
  EXPECT_EQ(output().find("not available"), std::string::npos);
}

// Traditional search runs the search its dialog composed (here unseen, with
// the dialog's start-up values).
TEST_F(MenuCommands, TraditionalSearchRunsTheSearchItsDialogComposed) {
  // Cleared first, so that the 1 checked at the end is known to come from this run.
  exvalis = 0;
  autorun_typed_menu = 1;
  // The seed in the expected text is taken from ranseed and not fixed: with ranseed at 1 the
  // command begins "keep 0 ; rseed 1 ; mult 10 =".
  EXPECT_EQ(activate("analyze", "analyze_traditional"),
            Sent{fmt("keep 0 ; rseed %i ; mult 10 = norat tbr hold 10  nokeep ; ;", ranseed)});
  EXPECT_EQ(exvalis, 1);
}

// --- Questions ----------------------------------------------------------------------

TEST_F(MenuCommands, ClearingTheTreeBufferAsksFirstWithWarningsOn) {
  warning = 1;
  std::string text, title;
  // The answer is queued before the item is activated, because the activation does not return
  // until the question has been answered.
  dialog_test::later({[&] { EXPECT_TRUE(answer_window_question(GTK_RESPONSE_NO, &text, &title)); }});
  EXPECT_EQ(activate("trees", "trees_SubTreeBuffer_clear"), Sent{});
  EXPECT_EQ(text, "Sure you want to clear tree buffer?");
  EXPECT_EQ(title, "Warning!");
  // The three trees that are in memory when the test begins are all still there after NO.
  EXPECT_EQ(trees_in_mem, 3);
  dialog_test::later({[] { EXPECT_TRUE(answer_window_question(GTK_RESPONSE_YES)); }});
  EXPECT_EQ(activate("trees", "trees_SubTreeBuffer_clear"), Sent{"keep0;;"});
  // The command is not only recorded but also carried out, so the buffer is empty now.
  EXPECT_EQ(trees_in_mem, 0);
}

TEST_F(MenuCommands, ClearingTheDisplayAsksOnlyWhenTheViewHoldsText) {
  warning = 1;
  // A length of -1 tells GTK to take the text up to its closing zero.
  gtk_text_buffer_set_text(window()->text_buffer, "", -1);
  EXPECT_EQ(activate("format", "format_SubDisplay_clear"), Sent{"cls;"});  // nothing to lose: no question
  gtk_text_buffer_set_text(window()->text_buffer, "some text", -1);
  std::string text;
  dialog_test::later({[&] { EXPECT_TRUE(answer_window_question(GTK_RESPONSE_NO, &text)); }});
  EXPECT_EQ(activate("format", "format_SubDisplay_clear"), Sent{});
  EXPECT_EQ(text, "Sure you want to clear display buffer?");
  // The text is put in again so that the second question does not depend on what the refused one
  // left in the view.
  gtk_text_buffer_set_text(window()->text_buffer, "some text", -1);
  dialog_test::later({[] { EXPECT_TRUE(answer_window_question(GTK_RESPONSE_YES)); }});
  EXPECT_EQ(activate("format", "format_SubDisplay_clear"), Sent{"cls;"});
}

// 90 trees in memory and 20 in a vault of 100: only trees 0 to 79 fit.
TEST_F(MenuCommands, CopyingToAFullVaultAsksAndCopiesWhatFits) {
  // Sets the sizes the numbers below rest on, 150 trees for the buffer and 100 for the vault, and
  // reads two trees, which the next command copies to the vault.
  gtkXol("keep 0; hold 150/100; tread (0 (1 (2 (3 4))))*(0 (2 (1 (3 4))));");
  gtkXol("tvault > 0 1");
  std::string trees = "tread ";
  for (int i = 0; i < 90; ++i) trees += "(0 (1 (2 (3 4))))*";
  // Each tree was added with a "*" to join it to the next; the last one is turned into the ";"
  // that ends the command.
  trees.back() = ';';
  // Empties the buffer so that it will hold exactly the 90 trees read next.
  gtkXol("keep 0");
  gtkXol(trees.c_str());
  // The questions and commands below quote these counts, so a wrong start stops the test here and
  // not with a puzzling text later.
  ASSERT_EQ(max_vault_trees, 100);
  ASSERT_EQ(trees_in_mem, 90);
  // The vault gets 18 more trees by the same command, as the item sends it.
  gtkXol("tvault > .17");
  ASSERT_EQ(trees_in_vault, 20);

  std::string asked;
  dialog_test::later({[&] {
    // The text is copied while the question is open, and only then is the button pressed.
    asked = dlg_txt_ptr;
    dialog_test::click(Dialog_Now, "NO");
  }});
  EXPECT_EQ(activate("trees", "trees_treevault_save_to"), Sent{});
  EXPECT_EQ(asked,
            "90 trees in memory + 20 trees already in vault exceeds\nthe maximum number of trees that can be stored in "
            "the \nvault (100). Only trees 0-79 will be copied to vault.\n\nContinue?\n");
  dialog_test::later({[] { dialog_test::click(Dialog_Now, "YES"); }});
  // The vault has room for 100 - 20 = 80 trees, hence 0 to 79; with these it is exactly full.
  EXPECT_EQ(activate("trees", "trees_treevault_save_to"), Sent{"tvaul > .79 ; ;"});
  EXPECT_EQ(trees_in_vault, 100);
  // Back from the vault: 100 trees do not fit beside 90 in a buffer of 150.
  dialog_test::later({[&] {
    asked = dlg_txt_ptr;
    dialog_test::click(Dialog_Now, "YES");
  }});
  // The buffer has room for 150 - 90 = 60 trees, hence 0 to 59 of the 100 in the vault.
  EXPECT_EQ(activate("trees", "trees_treevault_get_from"), Sent{"tvaul < .59 ; ;"});
  // Only the first line of the question is compared, the part that gives the two counts.
  EXPECT_EQ(asked.substr(0, asked.find('\n')), "100 trees in vault + 90 trees already in memory exceeds");
}

// --- The random-trees dialog --------------------------------------------------------

TEST_F(MenuCommands, RandomTreesSendPolytomyArgumentsOnlyWithAProbability) {
  struct Case {
    // The values typed into the three spin buttons of the dialog.
    int number, probability, largest;
    // True presses OK, false Cancel.
    bool ok;
    Sent want;
  };
  // The first row has a largest size of 7 but a probability of 0, so both are left out and only
  // "rand 5;;" is sent. The second sends all three numbers. The third would have them too, but is
  // cancelled.
  for (const Case& c :
       {Case{5, 0, 7, true, {"rand 5;;"}}, Case{12, 30, 4, true, {"rand 12 30 4;;"}}, Case{5, 30, 4, false, {}}}) {
    UiScript script;
    script.wait("trees_random")
        .check([c] {
          GtkWidget* d = shown_window("trees_random");
          // A spin button limits a value to its own range, so numbers added to the cases must lie
          // within it.
          gtk_spin_button_set_value(GTK_SPIN_BUTTON(find_by_id(d, "spin_number")), c.number);
          gtk_spin_button_set_value(GTK_SPIN_BUTTON(find_by_id(d, "spin_probability")), c.probability);
          gtk_spin_button_set_value(GTK_SPIN_BUTTON(find_by_id(d, "spin_largest")), c.largest);
        })
        .click("trees_random", c.ok ? "button_ok" : "button_cancel")
        .start();
    EXPECT_EQ(activate("trees", "trees_random"), c.want);
    EXPECT_TRUE(script.finished());
  }
}

// --- File names chosen for commands -------------------------------------------------

TEST_F(MenuCommands, ExportedTagNamesCannotChangeTheCommand) {
  // mkdtemp writes the name it makes over the X's, so the template must be an array that can be
  // changed.
  char tmpl[] = "/tmp/xol-menus-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // Types the name in the scratch folder, and accepts once the chooser has
  // the folder loaded (it checks a name against its folder).
  auto shown_chooser = [] {
    // The windows are searched afresh on every call, as each export opens a chooser of its own;
    // without a visible one the result is null.
    GList* all = gtk_window_list_toplevels();
    GtkFileChooser* c = nullptr;
    for (GList* l = all; l; l = l->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        c = GTK_FILE_CHOOSER(l->data);
    g_list_free(all);
    return c;
  };
  // Queues itself again until the chooser reports the wanted folder. It is a named std::function
  // so that it can refer to itself, and it is held by reference, so it must live as long as steps
  // are waiting.
  std::function<void()> accept_when_ready = [&] {
    GtkFileChooser* c = shown_chooser();
    ASSERT_NE(c, nullptr);
    char* folder = gtk_file_chooser_get_current_folder(c);
    // The folder can be null while the chooser has none yet; that counts as not ready.
    const bool there = folder && dir == folder;
    g_free(folder);
    if (there)
      gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
    else
      dialog_test::later({accept_when_ready});
  };
  auto save_as = [&](const std::string& typed) {
    // typed is copied, because save_as returns before this step runs.
    dialog_test::later({[&, typed] {
                          GtkFileChooser* c = shown_chooser();
                          ASSERT_NE(c, nullptr);
                          gtk_file_chooser_set_current_folder(c, dir.c_str());
                          gtk_file_chooser_set_current_name(c, typed.c_str());
                        },
                        accept_when_ready});
  };
  save_as("my tags");
  // The blank of the name is sent as "^" and ".svg" is added, so the name stays a single word of
  // the command.
  EXPECT_EQ(activate("trees", "trees_SubMultiple_SubExport_color"),
            Sent{"ttag & " + dir + "/my^tags.svg color thick 3 ; ;"});
  EXPECT_EQ(exvalis, 1);
  // A ";" in a saved name is made harmless; a quote is refused.
  save_as("x;keep 0");
  // "x;keep 0" becomes "x-keep^0.svg": the semicolon, which would end the command and let "keep 0"
  // run, is now a "-". The three trees still in memory show that nothing was cleared.
  EXPECT_EQ(activate("trees", "trees_SubMultiple_SubExport_bw"), Sent{"ttag & " + dir + "/x-keep^0.svg thick 3 ; ;"});
  EXPECT_EQ(trees_in_mem, 3);
  save_as("it's");
  EXPECT_EQ(activate("trees", "trees_SubMultiple_SubExport_bw"), Sent{});
  EXPECT_EQ(exvalis, 0);
  EXPECT_FALSE(rec.boxes.empty());  // the refusal was shown
  // Leaving the chooser has the same outcome as a refused name: nothing sent and exvalis at 0.
  dialog_test::later({[&] { gtk_dialog_response(GTK_DIALOG(shown_chooser()), GTK_RESPONSE_CANCEL); }});
  EXPECT_EQ(activate("trees", "trees_SubMultiple_SubExport_bw"), Sent{});
  EXPECT_EQ(exvalis, 0);
  // rmdir removes only an empty folder, so the files go first. Their names have real blanks; the
  // "^" is used in the command alone.
  for (const char* f : {"/my tags.svg", "/x-keep 0.svg"}) std::remove((dir + f).c_str());
  rmdir(dir.c_str());
}

// --- Tool bar ---------------------------------------------------------------------------

TEST_F(MenuCommands, ToolButtonsSendTheirCommandsWhenDataAndTreesAllow) {
  struct Case {
    const char* action;
    Sent with_trees;
  };
  const std::vector<Case> cases = {
      {"toolBar_Search", {"xmult;;"}},    {"toolBar_Jacknife", {"coll tbr; res sym gc nofreq [ mu1=ho1tbr;];;"}},
      {"toolBar_TreeLen", {"score;;"}},   {"toolBar_DrawTrees", {"tp;;"}},
      {"toolBar_ClearScreen", {"cls;;"}},
  };
  // Data and trees are both present at this point; they are taken away step by step below, trees
  // first.
  for (const Case& c : cases) EXPECT_EQ(tool(c.action), c.with_trees) << c.action;
  nakedtree = 1;
  EXPECT_EQ(tool("toolBar_Naked"), Sent{"naked-;;"});
  EXPECT_EQ(keep_treeviewmode, 0);
  // Without trees the buttons that work on trees send nothing, while the search, which needs only
  // data, still sends its command.
  gtkXol("keep 0");
  for (const char* action : {"toolBar_TreeLen", "toolBar_DrawTrees", "toolBar_Bremer", "toolBar_Filter"})
    EXPECT_EQ(tool(action), Sent{}) << action;
  EXPECT_EQ(tool("toolBar_Search"), Sent{"xmult;;"});
  // After this the search and jackknife buttons send nothing either.
  gtkXol("xwipe");
  for (const char* action : {"toolBar_Search", "toolBar_Jacknife"}) EXPECT_EQ(tool(action), Sent{}) << action;
}

TEST_F(MenuCommands, ClearTreesButtonAsksOnlyWithWarningsOn) {
  warning = 1;
  // This button asks through the program's own dialog, Dialog_Now, unlike the menu item, whose
  // question is a GTK message dialog.
  dialog_test::later({[] { dialog_test::click(Dialog_Now, "NO"); }});
  EXPECT_EQ(tool("toolBar_ClearTrees"), Sent{});
  EXPECT_EQ(trees_in_mem, 3);
  warning = 0;
  // With warnings off no answer is queued and none is needed. The text is not that of the menu
  // item, which sends "keep0;;".
  EXPECT_EQ(tool("toolBar_ClearTrees"), Sent{"keep 0 ; ;"});
  EXPECT_EQ(trees_in_mem, 0);
}

// Combined supports: the suboptimal values the command sets are put back,
// and the user is told.
TEST_F(MenuCommands, BremerButtonGivesBackTheSuboptimalValues) {
  // Neither value is 0, which is what "sub:0/0" in the command makes them, so finding 2 and 0.5
  // afterwards proves that they were put back.
  suboptimal = 2;
  relative_suboptimal = 0.5;
  EXPECT_EQ(tool("toolBar_Bremer"), Sent{"sub:0/0;bsup |!0;"});
  EXPECT_EQ(suboptimal, 2);
  EXPECT_EQ(relative_suboptimal, 0.5);
  EXPECT_NE(output().find("Note: absolute and relative suboptimal reset to their previous values...\n"),
            std::string::npos);
}

// Every handler that the template names for these menus, and every action
// their items run, reaches the window: a name missing from the tables would
// leave its item doing nothing.
TEST_F(MenuCommands, EveryHandlerAndActionOfTheseMenusIsBound) {
  GBytes* bytes = g_resources_lookup_data("/org/xol/gxol/ui/xolapp.ui", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  ASSERT_NE(bytes, nullptr);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // The template is copied with its length before the bytes are released, since data points into
  // them.
  const std::string ui(data, size);
  g_bytes_unref(bytes);
  // Collects what follows each occurrence of the given text, up to the next quote or "<". A quote
  // ends a handler attribute, and "<" ends the text of a property: from
  // "win.trees_view</property>" it takes "trees_view".
  auto named = [&ui](const std::string& before) {
    std::vector<std::string> names;
    for (size_t at = ui.find(before); at != std::string::npos; at = ui.find(before, at + 1)) {
      const size_t from = at + before.size();
      names.push_back(ui.substr(from, ui.find_first_of("\"<", from) - from));
    }
    return names;
  };
  auto ours = [](const std::string& name) {
    for (const char* prefix : {"on_trees_", "on_opt_", "on_analyze_", "on_settings_", "on_format_", "parallel_",
                               "gtk_new_tech", "gtk_define", "gtk_show", "gtk_reset", "trees_", "opt_", "format_"})
      if (name.rfind(prefix, 0) == 0) return true;
    return false;
  };
  int handlers = 0, actions = 0;
  for (const std::string& name : named("handler=\"")) {
    if (!ours(name)) continue;
    ++handlers;
    bool bound = false;
    for (int i = 0; i < menuCallbacksCount; ++i)
      bound = bound || (name == menuCallbacks[i].name && menuCallbacks[i].callback);
    EXPECT_TRUE(bound) << name;
  }
  GActionGroup* win = G_ACTION_GROUP(window());
  for (const std::string& name : named("<property name=\"action-name\">win.")) {
    if (!ours(name)) continue;
    ++actions;
    EXPECT_TRUE(g_action_group_has_action(win, name.c_str())) << name;
  }
  // Guards the loops themselves: if the searched texts no longer matched the way the template is
  // written, no name would be found and the checks above would pass without testing a thing.
  EXPECT_GT(handlers, 100);
  EXPECT_GT(actions, 30);
  GActionGroup* tools = gtk_widget_get_action_group(GTK_WIDGET(window()), "win_tool");
  for (const ToolButtonRecord& r : toolB)
    EXPECT_TRUE(g_action_group_has_action(tools, std::strchr(r.action, '.') + 1)) << r.action;
}

}  // namespace
