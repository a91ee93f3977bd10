// The handlers of the Trees, Optimize, Analyze, Settings and Format menus and
// of the tool buttons: each composes a command and hands it to the
// interpreter, or opens the dialog that composes it.
//
// Menu items name their "activate" handlers in the window's template (the
// table menuCallbacks binds them by name); the items of the group "win" and
// the tool buttons run actions (menuEntries, toolBarEntries). Every handler
// gets the main window as its user data.
#include <algorithm>
#include <iterator>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/drawing/tree_format.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "gui/selects_private.h"
#include "gui/viewers/boxtree_tools.h"
#include "macro/macro.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// The window's yes/no question (warning type): true for yes.
bool window_asks(const char* title, const char* text) {
  XolWindow* w = the_window();
  // With no main window there is nobody to ask, and the answer counts as yes, so the caller goes
  // on with what it was about to do.
  if (!w) return true;
  // The text goes in as an argument of "%s", not as the format itself, so a percent sign in it is
  // shown as it stands.
  GtkWidget* dialog =
      gtk_message_dialog_new(GTK_WINDOW(w), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  // Enter answers yes, so a caller should put the question in such a way that yes is the action
  // already asked for.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  // gtk_dialog_run blocks here while events are still handled. Closing the dialog or pressing
  // Escape gives a response other than GTK_RESPONSE_YES, which the last line turns into a no.
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  // A dialog that has been run stays until it is destroyed. The response was copied into a plain
  // int, so it can still be read afterwards.
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_YES;
}

// The tree view redrawn when the window shows a tree.
void repaint_tree_view(GtkWidget* window) {
  // With treemode at zero the window shows something other than a tree, and nothing is painted.
  if (treemode) gtkPaint(window);
}

// The scope dialog of trees and taxa (or nodes); true after OK.
bool scope_dialog(const char* title, GtkWidget* window) {
  // The dialog reports through the global exvalis, which other dialogs use too. It has to be read
  // right after the call, before another dialog can overwrite it.
  SelectTreesTaxaFunc(dialog_opening(title), window);
  return exvalis == 1;
}

// Character mapping, common mapping and reconstructions: in colour the
// names are not used while the dialog runs; otherwise it offers them.
void colour_mapping(const char* command, const char* title, GtkWidget* window) {
  // The mode is picked once, on entry. In colour the dialog gets a plain 0 as its names argument;
  // otherwise it gets the present use_charnames and query_charnames is raised, so that the user
  // can change the choice.
  if (do_color_map) {
    const Keep<char> names = keep_use_charnames(0);
    // Colour mode holds the value 3 only during the call below. Both guards need a name: an
    // unnamed temporary would end at its own semicolon, before the dialog opens.
    Keep<int> colour(do_color_map, 3);
    trees_and_characters(command, title, window, 0);
  } else {
    Keep<int> offer(query_charnames, 1);
    trees_and_characters(command, title, window, use_charnames);
  }
  // Whatever nonzero value is left after the call comes down to 1, the value that the Format
  // menu's handler uses for on. A zero stays zero, so colour is not switched on here.
  if (do_color_map) do_color_map = 1;
  // This runs on both paths and after the guard of the else branch has ended, so query_charnames
  // leaves this function as 0 whatever it was on entry. In offering_names the guard alone decides
  // what is left.
  query_charnames = 0;
}

// Trees and characters with "Use character names" offered.
void offering_names(const char* command, const char* title, GtkWidget* window) {
  // The guard lives to the end of the function, so the offer holds during the whole call below and
  // no longer.
  Keep<int> offer(query_charnames, 1);
  trees_and_characters(command, title, window, use_charnames);
}

// ---------------------------------------------------------------------------
// Trees menu
// ---------------------------------------------------------------------------

void trees_display_activate(GSimpleAction*, GVariant*, gpointer w) {
  // The user data arrives as an untyped pointer. handler_window turns it into the widget that the
  // dialogs take as their parent, here and in the handlers below.
  tree_selection("tplot;", "Display", handler_window(w));
}

// store_treemsg as it stands at the click picks one of the two commands, so one menu item serves
// both ways. The handler does not change the flag itself.
void on_trees_SubMultiple_store_activate(GtkMenuItem*, gpointer) { send_command(store_treemsg ? "ttag);" : "ttag =;"); }
void trees_SubMultiple_show_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("ttag;"); }
void on_trees_show_tags_as_colors_activate(GtkMenuItem*, gpointer) { send_command("ttag:;"); }

void on_trees_SubMultiple_new_activate(GtkMenuItem*, gpointer) {
  // The new value is computed from the old one and goes through the setter. The menus are
  // refreshed after it, so that they are worked out from the new value.
  set_new_line_for_tags(!new_line_for_tags);
  gray_menus_now();
}

void trees_SubMultiple_clear_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("ttag-"); }

// This sends the same "ttag;" as the item that shows the tags. What makes it an edit are the two
// flags held at 1 around the call, so the guards must be in place before the command is sent.
void on_trees_SubMultiple_edit_activate(GtkMenuItem*, gpointer) {
  const Keep<int> preview = keep_preview_trees(1);
  Keep<int> editing(now_editing_tree_tags, 1);
  send_untimed("ttag;");
}

// The options must be empty or end in a blank, because the next word follows them directly. For a
// file t.svg, "color " gives "ttag & t.svg color thick 3 ; " and "" gives "ttag & t.svg thick 3 ;
// ". A null name, from a chooser left without a choice, sends nothing.
void export_tags(GtkWidget* window, const char* options) {
  if (const char* name = save_chooser(window, "svg", "Open SVG File..."))
    send_command(fmt("ttag & %s %sthick 3 ; ", name, options));
}
void on_trees_SubMultiple_SubExport_bw_activate(GtkMenuItem*, gpointer w) { export_tags(handler_window(w), ""); }
void on_trees_SubMultiple_SubExport_color_activate(GtkMenuItem*, gpointer w) {
  export_tags(handler_window(w), "color ");
}

void on_trees_SubGroups_define_activate(GtkMenuItem*, gpointer w) {
  // The refusal is tested first, so that under an autorun the dialog is not opened at all.
  if (!refused_under_autorun()) tree_group_dialog("Define tree groups", handler_window(w));
}
void on_trees_SubGroups_show_activate(GtkMenuItem*, gpointer) { send_untimed("tgroup;"); }
void on_trees_SubGroups_save_activate(GtkMenuItem*, gpointer) { send_untimed("tgroup*;"); }

// Copies the trees in memory to the vault, or gets the vault's trees, as far
// as the receiving side has room; beyond it the user is asked whether to
// move only the first trees.
void on_trees_treevault_save_to_activate(GtkMenuItem*, gpointer) {
  // The counts are read once, so that the question and the command work with the same numbers.
  const int m = trees_in_mem, v = trees_in_vault, limit = max_vault_trees;
  // Trees are numbered from 0, so last is a number and not a count: with 30 trees in memory it is
  // 29.
  int last = m - 1;
  // Example: 30 trees in memory, 80 in the vault and a limit of 100 make 110, which is too many.
  // Then last becomes 100 - 80 - 1 = 19, and trees 0-19 go over, just the 20 that fill the vault.
  // A sum equal to the limit still fits and raises no question.
  if (m + v > limit) {
    // The range named in the question must agree with the value given to last below. With an empty
    // vault limit - v - 1 is simply limit - 1, which is why the second text can leave v out.
    const std::string text =
        v > 0 ? fmt("%i trees in memory + %i trees already in vault exceeds\nthe maximum number of trees that can be "
                    "stored in the \nvault (%i). Only trees 0-%i will be copied to vault.\n\nContinue?\n",
                    m, v, limit, limit - v - 1)
              : fmt("%i trees in memory exceeds the maximum number \nof trees that can be stored in the vault "
                    "(%i).\nOnly trees 0-%i will be copied to vault.\n\nContinue?\n",
                    m, limit, limit - 1);
    // A no leaves both sides as they were, since the command has not been sent yet.
    if (MsgBox_YesNo(nullptr, "Warning", text.c_str()) == 0) return;
    last = limit - v - 1;
  }
  send_command(fmt("tvaul > .%i ; ", last));
}

void on_trees_treevault_get_from_activate(GtkMenuItem*, gpointer) {
  // The same sum as for saving, with the roles exchanged: the vault is now the source, and the
  // room is what maxtrees leaves beside the trees in memory.
  const int m = trees_in_mem, v = trees_in_vault, limit = maxtrees;
  int last = v - 1;
  // Example: 50 trees in the vault, 70 in memory and room for 100 make 120. Then last is 100 - 70
  // - 1 = 29, so trees 0-29 of the vault are fetched and memory ends at 100.
  if (m + v > limit) {
    const std::string text =
        m > 0 ? fmt("%i trees in vault + %i trees already in memory exceeds\nmaximum number of trees that can be "
                    "stored in RAM (%i).\nOnly trees 0-%i will be retrieved from vault.\n\nContinue?\n",
                    v, m, limit, limit - m - 1)
              : fmt("%i trees in vault exceeds maximum number\nof trees that can be stored in RAM (%i).\nOnly trees "
                    "0-%i will be retrieved from vault.\n\nContinue?\n",
                    v, limit, limit - 1);
    if (MsgBox_YesNo(nullptr, "Warning", text.c_str()) == 0) return;
    last = limit - m - 1;
  }
  send_command(fmt("tvaul < .%i ; ", last));
}

void on_trees_treevault_clear_activate(GtkMenuItem*, gpointer) { send_command("tvaul-; "); }

// Here and in the other handlers that consist of a single open_dialog call, nothing is read back
// when the dialog ends. What OK does is up to the dialog function passed in; the title is only
// what the user sees.
void on_trees_consensus_activate(GtkMenuItem*, gpointer w) {
  open_dialog(ConsensusFunc, "Consensus", handler_window(w));
}
void on_trees_super_activate(GtkMenuItem*, gpointer w) { open_dialog(SupertreesFunc, "Supertree", handler_window(w)); }
void on_trees_SubComparisons_freqs_activate(GtkMenuItem*, gpointer w) {
  open_dialog(GroupFreqsFunc, "Calculate group frequencies", handler_window(w));
}
void on_trees_SubComparisons_groups_activate(GtkMenuItem*, gpointer w) {
  open_dialog(CompareGroupsFunc, "Compare groups", handler_window(w));
}
void on_trees_SubComparisons_spr_activate(GtkMenuItem*, gpointer w) {
  open_dialog(SprDistsFunc, "SPR distances", handler_window(w));
}
// This comparison and the next one ask for no trees, so their commands are sent straight away
// without a dialog.
void trees_SubComparisons_rf_activate(GSimpleAction*, GVariant*, gpointer) { send_command("tcomp >;"); }
void trees_SubComparisons_dist_activate(GSimpleAction*, GVariant*, gpointer) { send_command("tcomp =;"); }
void on_trees_SubComparisons_pruned_activate(GtkMenuItem*, gpointer w) {
  open_dialog(PrunedTreesFunc, "Prune trees", handler_window(w));
}
void on_trees_SubComparisons_pcr_activate(GtkMenuItem*, gpointer w) {
  open_dialog(IterPcrFunc, "Iter PCR", handler_window(w));
}
void on_trees_SubComparisons_quickPrune_activate(GtkMenuItem*, gpointer w) {
  open_dialog(QuickPrunesFunc, "Pruning heuristic", handler_window(w));
}
void on_trees_SubComparisons_optimize_activate(GtkMenuItem*, gpointer w) {
  open_dialog(OptimizePrunsetsFunc, "Optimize prune-sets", handler_window(w));
}
void on_trees_SubComparisons_agreement_activate(GtkMenuItem*, gpointer w) {
  open_dialog(AgreementFunc, "Agreement subtree", handler_window(w));
}
void on_trees_SubComparisons_resolutions_activate(GtkMenuItem*, gpointer w) {
  open_dialog(ResolutionsFunc, "Show resolutions", handler_window(w));
}
void on_trees_bremer_activate(GtkMenuItem*, gpointer w) {
  open_dialog(BremerFunc, "Bremer supports", handler_window(w));
}
void on_trees_swap_activate(GtkMenuItem*, gpointer w) {
  open_dialog(SwapAndRecordFunc, "For branches that move within current suboptimality...", handler_window(w));
}
void on_trees_SubTreeBuffer_filter_activate(GtkMenuItem*, gpointer w) {
  open_dialog(TreeBufferFilterFunc, "Tree filter", handler_window(w));
}
void trees_SubTreeBuffer_condense_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("condense;", "Condense", handler_window(w));
}
void trees_SubTreeBuffer_compare_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("tequal;", "Compare", handler_window(w));
}

void trees_SubTreeBuffer_clear_activate(GSimpleAction*, GVariant*, gpointer) {
  // The question is put only while warnings are on; with them off the buffer is cleared at once.
  // It comes before anything is changed, so a no leaves both the trees and the view alone.
  if (warning && !window_asks("Warning!", "Sure you want to clear tree buffer?")) return;
  // The view lets go of its tree before the command that removes the trees, so that it does not
  // hold on to one that is about to disappear.
  forget_tree_view();
  send_untimed("keep0;");
}

void on_trees_SubTreeBuffer_prune_activate(GtkMenuItem*, gpointer w) {
  // The answer is declared outside the block because it must outlive the guard inside it.
  bool ok;
  {
    // The block limits this flag to the time the dialog is open: choosing all nodes is barred
    // there, while the command sent further down runs without the restriction.
    Keep<int> no_all(cantselectallnodes, 1);
    ok = scope_dialog("Select nodes to prune", handler_window(w));
  }
  // A cancelled dialog must stop here. Otherwise the command would run on whatever selection was
  // left from before.
  if (!ok) return;
  // The command text names no trees or nodes. This flag makes it take those just chosen in the
  // dialog, so it must be set before the command is sent and must last until the command returns.
  const Keep<int> scopes = keep_use_menuscopes(1);
  send_command("pruntax ; ");
}

void trees_SubTreeBuffer_select_activate(GSimpleAction*, GVariant*, gpointer w) {
  // The guard covers both the dialog and the command that tree_selection is given, not just the
  // opening of the dialog.
  const Keep<int> mode = keep_tree_view_kept(0);
  tree_selection("tchoose;", "Select trees", handler_window(w));
}
void trees_SubTreeBuffer_create_activate(GSimpleAction*, GVariant*, gpointer) { send_command("mrp;"); }
void trees_SubTreeBuffer_sort_activate(GSimpleAction*, GVariant*, gpointer) { send_command("sort;"); }
void trees_SubDescribe_taxa_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("incltax;", "Taxa included", handler_window(w));
}
void trees_SubDescribe_taxaExcluded_activate(GSimpleAction*, GVariant*, gpointer w) {
  // The bracket is all that sets this command apart from the one for the included taxa, so the two
  // strings are easily confused when edited.
  tree_selection("incltax];", "Taxa excluded", handler_window(w));
}
void trees_SubDescribe_number_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("tnod;", "Number of nodes", handler_window(w));
}
void on_trees_SubTaxonomy_SubDisplay_tree_activate(GtkMenuItem*, gpointer) { send_command("taxonomy;"); }
void on_trees_SubTaxonomy_SubDisplay_list_activate(GtkMenuItem*, gpointer) { send_command("taxonomy/;"); }
void on_trees_SubTaxonomy_store_activate(GtkMenuItem*, gpointer) { send_command("taxonomy+;"); }
void on_trees_SubTaxonomy_Groups_activate(GtkMenuItem*, gpointer w) {
  open_dialog(ShowGroupsOnTreeFunc, "Show taxonomic groups on tree...", handler_window(w));
}
void on_trees_SubTaxonomy_Label_activate(GtkMenuItem*, gpointer w) {
  tree_selection("taxonomy *;", "Label branches", handler_window(w));
}
void on_trees_SubTaxonomy_GroupFits_activate(GtkMenuItem*, gpointer w) {
  open_dialog(TaxonomyFitFunc, "Report fit of taxonomic groups...", handler_window(w));
}
void trees_SubMonophyly_global_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("mono;", "Global Monophyly", handler_window(w));
}
void trees_SubMonophyly_group_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("mono*;", "Group by group Monophyly", handler_window(w));
}
void trees_reroot_activate(GSimpleAction*, GVariant*, gpointer) { send_command("reroot;"); }

// Random trees: how many, and how likely and how large polytomies are.
void trees_random_activate(GSimpleAction*, GVariant*, gpointer w) {
  // The values are declared outside the block so that they can be read from the widgets while the
  // dialog exists and used after it has gone. The command then runs with the dialog no longer in
  // the way.
  int number, probability, largest;
  {
    BuiltDialog d("trees_random", "Random trees", handler_window(w));
    gtk_widget_grab_focus(d.get("button_ok"));
    // When autorun_typed_menu is set the dialog is not run: the values its controls start with are
    // taken as if OK had been pressed. The flag is cleared at once, so that it serves for one
    // dialog only and the next one waits for the user again.
    if (autorun_typed_menu) {
      autorun_typed_menu = 0;
    } else if (d.run() != GTK_RESPONSE_OK) {
      // Every response other than OK counts as a cancel. exvalis is put to 0, the value that the
      // other handlers read as a dialog without a result.
      exvalis = 0;
      return;
    }
    // The lambda holds d by reference, so it may be used only inside this block.
    auto value = [&d](const char* id) { return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(d.get(id))); };
    number = value("spin_number");
    probability = value("spin_probability");
    largest = value("spin_largest");
  }
  // A probability of 0 drops the size of the polytomies as well, since it would have nothing to
  // apply to. With 10 trees, probability 0 and largest 5 the command is "rand 10;"; with
  // probability 20 it is "rand 10 20 5;".
  if (probability != 0)
    send_command(fmt("rand %i %i %i;", number, probability, largest));
  else
    send_command(fmt("rand %i;", number));
}

// ---------------------------------------------------------------------------
// Optimize menu
// ---------------------------------------------------------------------------

void opt_SubSynapo_map_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("apo;", "Map synapomorphies", handler_window(w));
}
void opt_SubSynapo_list_activate(GSimpleAction*, GVariant*, gpointer w) {
  // The list offers character names, while the map made by the handler above opens the same kind
  // of dialog without raising the offer.
  Keep<int> offer(query_charnames, 1);
  tree_selection("apo-;", "List synapomorphies", handler_window(w));
}
void opt_SubSynapo_mapCommon_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("apo[;", "Map common synapomorphies", handler_window(w));
}

void on_opt_SubSynapo_listCommon_activate(GtkMenuItem*, gpointer w) {
  bool ok;
  {
    // For this one dialog the user picks nodes instead of taxa. The flag ends with the block, so
    // the command below does not run under it.
    Keep<int> nodes(select_htus, 1);
    ok = scope_dialog("Select trees and nodes to display", handler_window(w));
  }
  if (!ok) return;
  // As in the pruning of taxa, the command carries no selection of its own and has to be told to
  // use the one from the dialog.
  const Keep<int> scopes = keep_use_menuscopes(1);
  send_command("apo[- ; ");
}

void opt_SubSynapo_text_activate(GSimpleAction*, GVariant*, gpointer w) {
  // The layout of the lists is set before the dialog opens, since the command may run before
  // tree_selection returns. It is not undone here, not even after a cancel.
  list_tags_on_new_lines();
  tree_selection("apo >;", "Text lists on consensus", handler_window(w));
}

void opt_SubCharacters_character_activate(GSimpleAction*, GVariant*, gpointer w) {
  // Two marks after "map" give four variants: "map;" draws, "map-;" lists, and "[" restricts
  // either to what the trees have in common, as in "map[;" and "map[-;". The drawing variants go
  // through colour_mapping, the listing ones through offering_names.
  colour_mapping("map;", "Character Mapping", handler_window(w));
}
void opt_SubCharacters_list_activate(GSimpleAction*, GVariant*, gpointer w) {
  offering_names("map-;", "List changes", handler_window(w));
}
void opt_SubCharacters_common_activate(GSimpleAction*, GVariant*, gpointer w) {
  colour_mapping("map[;", "Common mapping", handler_window(w));
}
void opt_SubCharacters_listCommon_activate(GSimpleAction*, GVariant*, gpointer w) {
  offering_names("map[-;", "List common changes", handler_window(w));
}
void opt_SubCharacters_map_activate(GSimpleAction*, GVariant*, gpointer w) {
  // Both guards shape the dialog: characters other than landmarks are left out, and the choice of
  // names is not offered. The present setting of use_charnames is still passed on.
  Keep<int> landmarks(skip_non_landmarks, 1);
  Keep<int> no_names(query_charnames, 0);
  trees_and_characters("lmark map;", "Map landmarks", handler_window(w), use_charnames);
}
void on_opt_SubCharacters_Land_SVG_activate(GtkMenuItem*, gpointer w) {
  // This kind of dialog has a state variable of its own, which tells whether it is already open.
  // Each such dialog needs a separate one, or opening one would hold back another.
  if (!refused_under_autorun())
    open_dialog_unless_open(LandmarksSvgFunc, landmarks_svg_state, "Saving landmarks as SVG", handler_window(w));
}
void opt_SubCharacters_reconstructions_activate(GSimpleAction*, GVariant*, gpointer w) {
  // The guard lives in this handler and not in colour_mapping, so it covers the whole of that call
  // and leaves the other mappings, which share the function, with their continuous characters.
  Keep<int> discrete(ignore_continuous, 1);
  colour_mapping(" recons ;", "Reconstructions", handler_window(w));
}
void on_opt_count_activate(GtkMenuItem*, gpointer w) {
  if (!refused_under_autorun()) open_dialog(CountChangesFunc, "Count specific changes", handler_window(w));
}
void opt_branch_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("bleng * ;", "Branch lengths", handler_window(w));
}
void opt_tree_activate(GSimpleAction*, GVariant*, gpointer w) {
  // A plain assignment and not a Keep: this handler does not put the old value back. It must come
  // before the dialog, which is what reads the request.
  ask_for_soft_polytomies = 1;
  tree_selection("length;", "Tree length", handler_window(w));
}
void opt_SubWeighted_fit_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("fit*;", "Fit", handler_window(w));
}
void opt_SubWeighted_scores_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("fit;", "Scores", handler_window(w));
}
void opt_character_activate(GSimpleAction*, GVariant*, gpointer w) {
  // The same request as for the tree length, again set before the dialog is opened.
  ask_for_soft_polytomies = 1;
  trees_and_characters("cscor;", "Character scores", handler_window(w), use_charnames);
}
void on_opt_ImpossAncs_table_activate(GtkMenuItem*, gpointer w) {
  // In a C++ string each pair of backslashes stands for one, so this sends "vlink" with two
  // backslashes and the next handler sends it with one. The two dialogs share a title; only the
  // command tells them apart.
  tree_selection("vlink\\\\;", "Show trees with impossible HTUs", handler_window(w));
}
void on_opt_ImpossAncs_show_activate(GtkMenuItem*, gpointer w) {
  tree_selection("vlink\\;", "Show trees with impossible HTUs", handler_window(w));
}
void on_opt_reference_activate(GtkMenuItem*, gpointer w) {
  open_dialog(ReferenceTreeFunc, "Define reference", handler_window(w));
}
void opt_compare_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("xcomp;", "Compare lengths", handler_window(w));
}
void opt_compareFits_activate(GSimpleAction*, GVariant*, gpointer w) {
  tree_selection("xcomp*;", "Compare fits", handler_window(w));
}

// ---------------------------------------------------------------------------
// Analyze menu
// ---------------------------------------------------------------------------

void on_analyze_ienum_activate(GtkMenuItem*, gpointer w) {
  open_dialog_unless_open(IenumFunc, ienum_state, "Search trees by implicit enumeration", handler_window(w));
}

void on_analyze_traditional_activate(GtkMenuItem*, gpointer w) {
  open_dialog(TraditionalSearchFun, "Search", handler_window(w));
  // The dialog leaves the finished command in the shared buffer junkstr. It is sent at once,
  // before other code can write there, and only when exvalis is exactly 1.
  if (exvalis == 1) send_command(junkstr);
}

void on_analyze_suboptimal_activate(GtkMenuItem*, gpointer w) {
  open_dialog(SuboptimalFunc, "Set value of suboptimal", handler_window(w));
  if (!exvalis) return;
  // With the automatic setting on, the percentage is turned into a fraction: a mysubref of 3 and a
  // mysubperc of 5 give "sub: 3/0.050000;". Otherwise the two fixed values are sent, for example
  // "sub 10.000000 x 0.100000; ". The colon and the slash belong to the first form, the "x" to the
  // second.
  if (autoset_sub)
    send_command(fmt("sub: %i/%f;", mysubref, mysubperc / 100));
  else
    send_command(fmt("sub %f x %f; ", suboptimal, relative_suboptimal));
}

void on_analyze_level_activate(GtkMenuItem*, gpointer w) {
  open_dialog(SearchLevelFunc, "Set search level", handler_window(w));
}
// The colon makes the command show its settings. Without it the same word starts the work itself,
// as "xmult;" does for the search button, so it must not be dropped in this handler or in those
// that follow.
void on_analyze_SubShow_mult_activate(GtkMenuItem*, gpointer) { send_command("mult:;"); }
void on_analyze_SubShow_bbreak_activate(GtkMenuItem*, gpointer) { send_command("bbreak:;"); }
void on_analyze_SubShow_sectsch_activate(GtkMenuItem*, gpointer) { send_command("sectsch:;"); }
void on_analyze_SubShow_drift_activate(GtkMenuItem*, gpointer) { send_command("drift:;"); }
void on_analyze_SubShow_ratchet_activate(GtkMenuItem*, gpointer) { send_command("ratchet:;"); }
void on_analyze_SubShow_tfuse_activate(GtkMenuItem*, gpointer) { send_command("tfuse:;"); }
void on_analyze_SubShow_xmult_activate(GtkMenuItem*, gpointer) { send_command("xmult:;"); }
// Each setting shown by a call of its own.
void on_analyze_SubShow_all_activate(GtkMenuItem*, gpointer) {
  // The names are shortened to four letters but mean the same seven commands as the single items
  // above. A search method added there needs an entry here too.
  for (const char* command : {"bbre:;", "mult:;", "sect:;", "drif:;", "ratc:;", "tfus:;", "xmul:;"})
    send_command(command);
}
void on_analyze_timeout_activate(GtkMenuItem*, gpointer w) { open_dialog(TimeoutFunc, "Time-outs", handler_window(w)); }
// send_toggle takes the present state first, then the command for when it is on and the command
// for when it is off. Here a set quick_collapse sends "qcoll-; " and a clear one "qcoll=; ".
// Exchanging the two strings would make the item repeat the present state.
void on_analyze_quick_activate(GtkMenuItem*, gpointer) { send_toggle(quick_collapse, "qcoll-; ", "qcoll=; "); }
void on_analyze_resample_activate(GtkMenuItem*, gpointer w) {
  open_dialog(ResampleFunc, "Resampling", handler_window(w));
}
void on_analyze_estimate_activate(GtkMenuItem*, gpointer w) {
  open_dialog(EstimateConsensusFunc, "Estimate consensus", handler_window(w));
}

// ---------------------------------------------------------------------------
// Settings menu
// ---------------------------------------------------------------------------

void on_settings_tools_activate(GtkMenuItem*, gpointer) { tool_shower(); }
void on_settings_enable_activate(GtkMenuItem*, gpointer) { send_toggle(domacros, "macro-; ", "macro=; "); }
void on_settings_SubReport_warnings_activate(GtkMenuItem*, gpointer) { send_toggle(warning, "warn-; ", "warn=; "); }

void on_settings_SubReport_warnOverwrite_activate(GtkMenuItem*, gpointer) {
  // No command is involved: the flag is changed right here, and so the menus have to be refreshed
  // here as well.
  warn_before_overwriting_files = !warn_before_overwriting_files;
  gray_menus_now();
}

void on_settings_SubReport_react_activate(GtkMenuItem*, gpointer) {
  react_to_keys_in_dialogs = !react_to_keys_in_dialogs;
  // The message is composed after the flag has changed, so it tells the user what holds from now
  // on and not what held before.
  joinem("In dialogs for warnings or queries, react ",
         react_to_keys_in_dialogs ? "to keys and buttons" : "to buttons only", "\n");
  gray_menus_now();
}

void on_settings_report_modes_activate(GtkMenuItem*, gpointer) {
  send_toggle(graph_report_mode, "report < ;", "report >; ");
  gray_menus_now();
}
void on_settings_SubReport_progress_activate(GtkMenuItem*, gpointer w) {
  open_dialog(ReportOptionsFunc, "Options for progress report", handler_window(w));
}
void on_settings_check_typos_activate(GtkMenuItem*, gpointer) {
  // Either kind of check counts as on, so a single click turns both off. Only when neither is
  // active does the click send "help>0.75; ".
  send_toggle(admit_inner_typos || admit_typos, "help<;", "help>0.75; ");
  gray_menus_now();
}
void on_settings_report_view_score_activate(GtkMenuItem*, gpointer) {
  report_treeview_scores = !report_treeview_scores;
  gray_menus_now();
}

void on_settings_SubTaxonomy_Display_activate(GtkMenuItem*, gpointer w) {
  // The order matters: the setting changes first, then the menus and the tree are redrawn from it.
  // The tree on screen shows the names, so without the repaint it would keep the old ones until
  // something else redrew it.
  toggle_species_names();
  gray_menus_now();
  repaint_tree_view(handler_window(w));
}
void on_settings_SubTaxonomy_contract_activate(GtkMenuItem*, gpointer) { send_command("taxonomy];"); }
// Two commands go in one string. The first is the one that the item for enabling macros sends, and
// it must come before copytree. Nothing here switches macros off again.
void on_settings_SubTaxonomy_copy_activate(GtkMenuItem*, gpointer) { send_command("macro=; copytree[;"); }
void on_settings_lastelectree_is_taxo_activate(GtkMenuItem*, gpointer) {
  last_selectree_is_taxo = !last_selectree_is_taxo;
  gray_menus_now();
}

// The lock of the tree view, as the lock button sets it.
void lock_trees() {
  // The menu item and the tool button both end here, so there is a single flag, and the menus
  // follow it whichever of the two was used.
  lockedtree = !lockedtree;
  gtkGray_menus();
}
void on_settings_lock_activate(GtkMenuItem*, gpointer) { lock_trees(); }

void on_settings_stopwatch_activate(GtkMenuItem*, gpointer) {
  // There are two settings to keep in step: the window's own timing, set by the function, and the
  // interpreter's watch, set by the command. Each branch changes both in the same direction, with
  // the function called first.
  if (timeit) {
    set_timing(false);
    send_command("watch-;");
  } else {
    set_timing(true);
    send_command("watch=;");
  }
}

void on_settings_memory_activate(GtkMenuItem*, gpointer w) {
  open_dialog(MemoryFunc, "Memory settings", handler_window(w));
}
void on_settings_consense_activate(GtkMenuItem*, gpointer w) {
  open_dialog_unless_open(ConsenseOptionsFunc, consense_options_state, "Options for consensing", handler_window(w));
}
void on_settings_collapse_activate(GtkMenuItem*, gpointer w) {
  open_dialog_unless_open(CollapseRulesFunc, collapse_rules_state, "Tree collapsing", handler_window(w));
}
void on_settings_SubImplied_Basic_activate(GtkMenuItem*, gpointer w) {
  open_dialog(ImpliedWeightingFunc, "Weight characters", handler_window(w));
}
void on_settings_SubImplied_Extended_activate(GtkMenuItem*, gpointer w) {
  open_dialog(XWeightsFunc, "Extended Implied Weighting", handler_window(w));
}
void on_settings_SubLandmarks_general_activate(GtkMenuItem*, gpointer w) {
  open_dialog(LandSettingsFunc, "Landmark general settings", handler_window(w));
}
void on_settings_SubLandmarks_swapping_activate(GtkMenuItem*, gpointer w) {
  open_dialog(LandmarkSwappingFunc, "Landmark searches", handler_window(w));
}
void on_settings_add_activate(GtkMenuItem*, gpointer) { send_untimed("tgroup/;"); }

void on_settings_include_activate(GtkMenuItem*, gpointer) {
  // The switch is made first and the command is chosen from the new value: going from off to on
  // sends "absincl=;". This is the reverse of send_toggle, which is given the state before the
  // change, so the two lines cannot change places.
  toggle_send_to_base();
  send_untimed(send_to_base ? "absincl=;" : "absincl-;");
}

void on_settings_seed_activate(GtkMenuItem*, gpointer w) {
  open_dialog(RandomSeedFunc, "Random seed", handler_window(w));
}

// ---------------------------------------------------------------------------
// Format menu
// ---------------------------------------------------------------------------

void format_SubDisplay_fonts_activate(GSimpleAction*, GVariant*, gpointer) { choose_display_font(); }

void format_SubDisplay_clear_activate(GSimpleAction*, GVariant*, gpointer) {
  // The tree view is dropped before the question, so it is gone even when the user then decides to
  // keep the text.
  forget_tree_view();
  XolWindow* w = the_window();
  // The tests run from left to right, and the window is checked before it is asked about its
  // buffer. An empty buffer has nothing to lose and is cleared without a question, as is any
  // buffer while warnings are off.
  if (warning && w && !xol_app_window_isEmptyBuffer(w) &&
      !window_asks("Warning!", "Sure you want to clear display buffer?"))
    return;
  send_untimed("cls");
}

void on_format_SubDisplay_search_activate(GtkMenuItem*, gpointer) {
  // The item only turns the search mode on; a second click does not turn it off.
  turn_search_mode_on();
  gray_menus_now();
}
void on_format_SubDisplay_ratio_activate(GtkMenuItem*, gpointer w) {
  open_dialog(UserDialogRatioFunc, "User dialog aspect ratio", handler_window(w));
}
void on_format_SubDisplay_no_activate(GtkMenuItem*, gpointer) {
  // silent is a set of bits: 4 stands for the display buffer and, in the next handler, 1 for the
  // file. With silent at 5 both handlers send the "-" form; at 1 only the one for the file does.
  // Testing the whole value instead of the bit would mix the two up.
  send_toggle(silent & 4, "silent - buf ; ", "silent = buf ; ");
}
void on_format_SubFileDisplay_no_activate(GtkMenuItem*, gpointer) {
  send_toggle(silent & 1, "silent - file;", "silent = file;");
  gray_menus_now();
}
void on_format_SubData_dna_activate(GtkMenuItem*, gpointer) { send_untimed("nstates dna ; "); }
void on_format_SubData_amino_activate(GtkMenuItem*, gpointer) { send_untimed("nstates prot ; "); }
void on_format_SubData_8_activate(GtkMenuItem*, gpointer) { send_untimed("nstates 8 ; "); }
void on_format_SubData_16_activate(GtkMenuItem*, gpointer) { send_untimed("nstates 16 ; "); }
void on_format_SubData_32_activate(GtkMenuItem*, gpointer) { send_untimed("nstates 32 ; "); }
void on_format_SubData_compress_activate(GtkMenuItem*, gpointer) { send_untimed("nstates min ; "); }
void on_format_SubData_read_activate(GtkMenuItem*, gpointer) {
  xologgle(read_gaps_as_missing, "nstates", "nogaps", "gaps");
}

void on_format_show_node_activate(GtkMenuItem*, gpointer w) {
  // The command changes nakedtree, so the tree is repainted only after it has been sent; the other
  // way round the old look would be drawn again.
  send_toggle(nakedtree, "naked-;", "naked=; ");
  repaint_tree_view(handler_window(w));
}

void on_format_optional_activate(GtkMenuItem*, gpointer) {
  // printable is not a yes/no flag but holds one of several values, so it is compared with
  // printable_optional. Any other value counts as off and sends "table=; ".
  send_toggle(printable == printable_optional, "table-;", "table=; ");
  gray_menus_now();
}

void on_format_digits_activate(GtkMenuItem*, gpointer w) {
  open_dialog(SignificantDigitsFunc, "Significant digits", handler_window(w));
}
void on_format_taxnames_activate(GtkMenuItem*, gpointer) { send_toggle(usetaxnames, "taxnam-;", "taxnam=; "); }

void on_format_map_activate(GtkMenuItem*, gpointer) {
  // Colour mapping and character names exclude each other. Turning colours on switches the names
  // off first, and the handler for the names clears do_color_map in return. Turning colours off
  // does not bring the names back.
  if (do_color_map) {
    do_color_map = 0;
  } else {
    use_character_names(0);
    do_color_map = 1;
  }
  gray_menus_now();
}

// The tree-format file is written and read by name, not through a command:
// the name chosen is given back its blanks.
std::string as_file_name(const char* chosen) {
  // The chooser's name has "^" where the file name has blanks: "my^trees.tfm" becomes "my
  // trees.tfm". This works on a copy, so the chooser's own text is left alone. In export_tags the
  // marks stay in, because there the name becomes part of a command. A "^" that truly belongs to
  // the file name is turned into a blank as well.
  std::string name = chosen;
  std::replace(name.begin(), name.end(), '^', ' ');
  return name;
}

void on_format_SubGraphic_save_activate(GtkMenuItem*, gpointer w) {
  const char* chosen = save_chooser(handler_window(w), "tfm", "Save Tree Format to file...");
  // The chooser gives null when no file was chosen. This must be tested before as_file_name, since
  // building a string from a null pointer is undefined.
  if (!chosen) return;
  const std::string name = as_file_name(chosen);
  with_trap_frame([&] { save_treestory(name.c_str()); });
  gtk_buf_refresh();
}

void on_format_SubGraphic_read_activate(GtkMenuItem*, gpointer w) {
  const char* chosen = open_chooser(handler_window(w), "tfm", "Read Tree Format from file...");
  if (!chosen) return;
  const std::string name = as_file_name(chosen);
  with_trap_frame([&] { read_treestory(name.c_str()); });
  gtk_buf_refresh();
  // Reading a format can change settings that the menus display, so they are refreshed here;
  // saving changes none and does without.
  gray_menus_now();
}

void on_format_preview_trees_activate(GtkMenuItem*, gpointer) {
  set_tree_previews(!preview_trees);
  gray_menus_now();
}

void on_format_use_charnames_activate(GtkMenuItem*, gpointer) {
  // To switch the names off the command is enough. To switch them on, colour mapping is cleared
  // first, so that the two are not both on while the command runs. This is the counterpart of
  // on_format_map_activate.
  if (use_charnames) {
    send_command("cname-;");
  } else {
    do_color_map = 0;
    send_command("cname=; ");
  }
}

// ---------------------------------------------------------------------------
// Tool bar
// ---------------------------------------------------------------------------

void toolBar_openFile_activate(GSimpleAction* a, GVariant* p, gpointer w) { file_open_activate(a, p, w); }

// Opens an output file as File > Output > Open output file does, quietly;
// the display buffer then goes into the log file just opened.
void toolBar_OpenOutput_activate(GSimpleAction*, GVariant*, gpointer w) {
  // Both guards in this handler last to the end of their own block. The inner one ends first,
  // which brings silent back to 1, and this one then brings back the value from before the click.
  const Keep<unsigned char> quiet = keep_silent(1);
  on_file_SubOutput_open_activate(nullptr, w);
  // With no log file there is nowhere to write the text, for instance when the file chooser was
  // cancelled and no log was open before.
  if (!logfilename.empty()) {
    // The value 7 includes the bits for the file and for the display buffer (1 and 4), so both are
    // held silent while the text of the buffer is being saved.
    const Keep<unsigned char> quieter = keep_silent(7);
    send_command("svtxt ;");
  }
}

void toolBar_Savetrees_activate(GSimpleAction*, GVariant*, gpointer w) { on_file_SubTree_open_activate(nullptr, w); }
void toolBar_Search_activate(GSimpleAction*, GVariant*, gpointer) {
  // The tool buttons test what they need by themselves, datatag for data and trees_in_mem for
  // trees. A click without it does nothing and gives no message.
  if (datatag) send_command("xmult;");
}
void toolBar_Jacknife_activate(GSimpleAction*, GVariant*, gpointer) {
  // Two commands in one string: the collapsing rule is set first, so that the resampling runs
  // under it. The search inside the brackets ends with a semicolon of its own, which is needed
  // besides the final one.
  if (datatag) send_command("coll tbr; res sym gc nofreq [ mu1=ho1tbr;];");
}

// Combined Bremer supports by TBR: the suboptimal values that the command
// changes are given back afterwards.
void toolBar_Bremer_activate(GSimpleAction*, GVariant*, gpointer) {
  if (!trees_in_mem) return;
  // This guard gives the values back when the handler returns, so the comparison further down
  // still sees what the command has left.
  const SuboptimalKept kept = keep_suboptimal();
  // Plain copies for that comparison. They restore nothing; they only decide whether the user is
  // told about the reset.
  const double was_absolute = suboptimal, was_relative = relative_suboptimal;
  // Landmark data cannot have combined supports, so with actlandnc set the command takes "]" in
  // place of "|". Both forms first put the two suboptimal values to 0.
  send_command(actlandnc ? "sub:0/0;bsup ]!0" : "sub:0/0;bsup |!0");
  // An exact comparison is right here: the values are copies and not results of arithmetic, so
  // they differ only if the command changed them. If both were 0 already and stay so, no note is
  // written.
  if (suboptimal != was_absolute || relative_suboptimal != was_relative)
    joinem("Note: absolute and relative suboptimal reset to their previous values...\n");
  if (actlandnc) joinem("Note: calculated relative supports (cannot do combined for landmark characters)\n");
}

void toolBar_TreeLen_activate(GSimpleAction*, GVariant*, gpointer) {
  if (trees_in_mem) send_command("score;");
}
void toolBar_Consensus_activate(GSimpleAction*, GVariant*, gpointer w) {
  // The menu handler is called directly. It makes no use of its first argument, so null will do,
  // but w has to be passed on because the dialog needs its parent window.
  if (datatag && trees_in_mem) on_trees_consensus_activate(nullptr, w);
}
void toolBar_Filter_activate(GSimpleAction*, GVariant*, gpointer w) {
  if (trees_in_mem) on_trees_SubTreeBuffer_filter_activate(nullptr, w);
}
void toolBar_TreeSelect_activate(GSimpleAction*, GVariant*, gpointer w) {
  // The action handler behind the menu item ignores both the action and the parameter, so two
  // nulls stand in for them and the two ways in behave alike.
  if (trees_in_mem) trees_SubTreeBuffer_select_activate(nullptr, nullptr, w);
}
void toolBar_DrawTrees_activate(GSimpleAction*, GVariant*, gpointer) {
  if (trees_in_mem) send_command("tp;");
}
void toolBar_treeView_activate(GSimpleAction*, GVariant*, gpointer w) {
  if (trees_in_mem) on_trees_view_activate(nullptr, w);
}
void toolBar_ClearTrees_activate(GSimpleAction*, GVariant*, gpointer) {
  // With warnings off the question is skipped; otherwise only an answer of 1 clears the trees.
  if (!warning || MsgBox_YesNo(nullptr, "Please confirm", "Sure you want to clear tree buffer?") == 1)
    send_command("keep 0 ; ");
}
void toolBar_ClearScreen_activate(GSimpleAction*, GVariant*, gpointer) { send_command("cls;"); }
void toolBar_Naked_activate(GSimpleAction*, GVariant*, gpointer w) {
  {
    // The flag holds only while the command is sent, so that the view stays in its tree mode. The
    // block ends it before the repaint, which looks at treemode and draws only if a tree is still
    // shown.
    Keep<int> view(keep_treeviewmode, 1);
    send_toggle(nakedtree, "naked-;", "naked=;");
  }
  repaint_tree_view(handler_window(w));
}
// The same function as for the menu item, so the button and the menu cannot disagree about the
// lock.
void toolBar_treeLocking_activate(GSimpleAction*, GVariant*, gpointer) { lock_trees(); }
void toolBar_FontRed_activate(GSimpleAction*, GVariant*, gpointer) { font_size_step(0); }
void toolBar_FontInc_activate(GSimpleAction*, GVariant*, gpointer) { font_size_step(1); }
void toolBar_previousTree_activate(GSimpleAction*, GVariant*, gpointer w) { gtkPrevTree(handler_window(w)); }
void toolBar_nextTree_activate(GSimpleAction*, GVariant*, gpointer w) { gtkNextTree(handler_window(w)); }

// The text view scrolled to the start or the end of its text.
void scroll_text_to(bool end) {
  XolWindow* w = the_window();
  if (!w) return;
  // Left unset here because one of the two calls below fills it on either path.
  GtkTextIter at;
  if (end)
    gtk_text_buffer_get_end_iter(w->text_buffer, &at);
  else
    gtk_text_buffer_get_start_iter(w->text_buffer, &at);
  // The mark named "scroll" has to exist in the buffer already; this function does not create it,
  // and without it the view stays where it is.
  GtkTextMark* mark = gtk_text_buffer_get_mark(w->text_buffer, "scroll");
  if (!mark) return;
  // The mark is moved first and the view then brings it into sight. A mark keeps its place in the
  // text when the buffer changes, which an iterator does not, so the view can follow it even while
  // it is still laying out lines.
  gtk_text_buffer_move_mark(w->text_buffer, mark, &at);
  gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(w->textView), mark);
}
void toolBar_up_activate(GSimpleAction*, GVariant*, gpointer) { scroll_text_to(false); }
void toolBar_bottom_activate(GSimpleAction*, GVariant*, gpointer) { scroll_text_to(true); }

}  // namespace

// ---------------------------------------------------------------------------
// The tables
// ---------------------------------------------------------------------------

#define ACTION(name)                                               \
  {                                                                \
#name, name##_activate, nullptr, nullptr, nullptr, { 0, 0, 0 } \
  }

// The macro makes the action's name from the handler's: ACTION(trees_display) gives the name
// "trees_display" and the function trees_display_activate. Renaming a handler therefore renames
// its action, and the menu that refers to it must change too. The null fields mean that the
// actions take no parameter and hold no state. A handler left out of the table cannot be reached
// from its menu item.
const GActionEntry menuEntries[] = {
    ACTION(trees_display),
    ACTION(trees_SubComparisons_rf),
    ACTION(trees_SubComparisons_dist),
    ACTION(trees_SubMultiple_show),
    ACTION(trees_SubMultiple_clear),
    ACTION(trees_SubTreeBuffer_condense),
    ACTION(trees_SubTreeBuffer_compare),
    ACTION(trees_SubTreeBuffer_select),
    ACTION(trees_SubTreeBuffer_create),
    ACTION(trees_SubTreeBuffer_clear),
    ACTION(trees_reroot),
    ACTION(trees_SubTreeBuffer_sort),
    ACTION(trees_SubDescribe_taxa),
    ACTION(trees_SubDescribe_taxaExcluded),
    ACTION(trees_SubDescribe_number),
    ACTION(trees_SubMonophyly_global),
    ACTION(trees_SubMonophyly_group),
    ACTION(trees_random),
    ACTION(opt_SubSynapo_map),
    ACTION(opt_SubSynapo_list),
    ACTION(opt_SubSynapo_mapCommon),
    ACTION(opt_SubSynapo_text),
    ACTION(opt_SubCharacters_character),
    ACTION(opt_SubCharacters_list),
    ACTION(opt_SubCharacters_common),
    ACTION(opt_SubCharacters_listCommon),
    ACTION(opt_SubCharacters_map),
    ACTION(opt_SubCharacters_reconstructions),
    ACTION(opt_branch),
    ACTION(opt_tree),
    ACTION(opt_SubWeighted_fit),
    ACTION(opt_SubWeighted_scores),
    ACTION(opt_character),
    ACTION(opt_compare),
    ACTION(opt_compareFits),
    ACTION(format_SubDisplay_fonts),
    ACTION(format_SubDisplay_clear),
};
// Counted by the compiler from the array itself, so an added or removed entry needs no second
// change. The same goes for the other two tables.
const int menuEntriesCount = static_cast<int>(std::size(menuEntries));

// The entries are found by name, so their order is free. The names share one group with those of
// the menu actions, which is why they carry the prefix toolBar_: a name used twice would replace
// the earlier action.
const GActionEntry toolBarEntries[] = {
    ACTION(toolBar_openFile),   ACTION(toolBar_OpenOutput),  ACTION(toolBar_Savetrees),    ACTION(toolBar_Search),
    ACTION(toolBar_Jacknife),   ACTION(toolBar_Bremer),      ACTION(toolBar_TreeLen),      ACTION(toolBar_Consensus),
    ACTION(toolBar_Filter),     ACTION(toolBar_TreeSelect),  ACTION(toolBar_DrawTrees),    ACTION(toolBar_treeView),
    ACTION(toolBar_ClearTrees), ACTION(toolBar_ClearScreen), ACTION(toolBar_Naked),        ACTION(toolBar_treeLocking),
    ACTION(toolBar_FontRed),    ACTION(toolBar_FontInc),     ACTION(toolBar_previousTree), ACTION(toolBar_nextTree),
    ACTION(toolBar_up),         ACTION(toolBar_bottom),
};
const int toolBarEntriesCount = static_cast<int>(std::size(toolBarEntries));
#undef ACTION

#define HANDLER(name) \
  { #name, G_CALLBACK(name) }

// G_CALLBACK casts away the function's type, so the compiler does not notice a handler with the
// wrong parameters; each must fit the "activate" signal, with the item first and the user data
// second. The handlers defined above are in an unnamed namespace and cannot be found by symbol
// name, so an entry here is what connects them to the template. One entry is written out because
// its name in the template lacks the suffix _activate that its function has.
const TemplateCallback menuCallbacks[] = {
    // Trees
    HANDLER(on_trees_view_activate),
    HANDLER(on_trees_SubMultiple_store_activate),
    HANDLER(on_trees_show_tags_as_colors_activate),
    HANDLER(on_trees_SubMultiple_new_activate),
    HANDLER(on_trees_SubMultiple_edit_activate),
    HANDLER(on_trees_SubMultiple_SubExport_bw_activate),
    HANDLER(on_trees_SubMultiple_SubExport_color_activate),
    HANDLER(on_trees_SubGroups_define_activate),
    HANDLER(on_trees_SubGroups_show_activate),
    HANDLER(on_trees_SubGroups_save_activate),
    HANDLER(on_trees_treevault_save_to_activate),
    HANDLER(on_trees_treevault_get_from_activate),
    HANDLER(on_trees_treevault_clear_activate),
    HANDLER(on_trees_consensus_activate),
    HANDLER(on_trees_super_activate),
    HANDLER(on_trees_SubComparisons_freqs_activate),
    HANDLER(on_trees_SubComparisons_groups_activate),
    HANDLER(on_trees_SubComparisons_spr_activate),
    HANDLER(on_trees_SubComparisons_pruned_activate),
    HANDLER(on_trees_SubComparisons_pcr_activate),
    HANDLER(on_trees_SubComparisons_quickPrune_activate),
    HANDLER(on_trees_SubComparisons_optimize_activate),
    HANDLER(on_trees_SubComparisons_agreement_activate),
    HANDLER(on_trees_SubComparisons_resolutions_activate),
    HANDLER(on_trees_bremer_activate),
    HANDLER(on_trees_swap_activate),
    HANDLER(on_trees_SubTreeBuffer_filter_activate),
    HANDLER(on_trees_SubTreeBuffer_prune_activate),
    HANDLER(on_trees_SubTaxonomy_SubDisplay_tree_activate),
    HANDLER(on_trees_SubTaxonomy_SubDisplay_list_activate),
    HANDLER(on_trees_SubTaxonomy_store_activate),
    HANDLER(on_trees_SubTaxonomy_Groups_activate),
    HANDLER(on_trees_SubTaxonomy_Label_activate),
    HANDLER(on_trees_SubTaxonomy_GroupFits_activate),
    // Optimize
    HANDLER(on_opt_SubSynapo_listCommon_activate),
    HANDLER(on_opt_SubCharacters_Land_SVG_activate),
    HANDLER(on_opt_count_activate),
    HANDLER(on_opt_ImpossAncs_table_activate),
    HANDLER(on_opt_ImpossAncs_show_activate),
    HANDLER(on_opt_reference_activate),
    // Analyze
    HANDLER(on_analyze_ienum_activate),
    HANDLER(on_analyze_traditional_activate),
    HANDLER(gtk_new_tech_search),
    HANDLER(on_analyze_suboptimal_activate),
    HANDLER(on_analyze_level_activate),
    HANDLER(on_analyze_SubShow_mult_activate),
    HANDLER(on_analyze_SubShow_bbreak_activate),
    HANDLER(on_analyze_SubShow_sectsch_activate),
    HANDLER(on_analyze_SubShow_drift_activate),
    HANDLER(on_analyze_SubShow_ratchet_activate),
    HANDLER(on_analyze_SubShow_tfuse_activate),
    HANDLER(on_analyze_SubShow_xmult_activate),
    HANDLER(on_analyze_SubShow_all_activate),
    HANDLER(on_analyze_timeout_activate),
    HANDLER(on_analyze_quick_activate),
    HANDLER(parallel_enabler),
    HANDLER(parallel_num_tasker),
    HANDLER(parallel_delayer),
    HANDLER(parallel_get_with_exclamation),
    HANDLER(parallel_host_selecter),
    HANDLER(parallel_extra_mem),
    HANDLER(parallel_host_status_checker),
    HANDLER(parallel_job_shower),
    HANDLER(parallel_killer),
    HANDLER(parallel_locator),
    HANDLER(on_analyze_resample_activate),
    HANDLER(on_analyze_estimate_activate),
    // Settings
    HANDLER(on_settings_tools_activate),
    HANDLER(on_settings_enable_activate),
    HANDLER(on_settings_SubReport_warnings_activate),
    HANDLER(on_settings_SubReport_warnOverwrite_activate),
    HANDLER(on_settings_SubReport_react_activate),
    HANDLER(on_settings_report_modes_activate),
    HANDLER(on_settings_SubReport_progress_activate),
    HANDLER(on_settings_check_typos_activate),
    HANDLER(on_settings_report_view_score_activate),
    HANDLER(on_settings_SubTaxonomy_Display_activate),
    HANDLER(on_settings_SubTaxonomy_contract_activate),
    HANDLER(on_settings_SubTaxonomy_copy_activate),
    HANDLER(on_settings_lastelectree_is_taxo_activate),
    HANDLER(on_settings_lock_activate),
    HANDLER(on_settings_stopwatch_activate),
    HANDLER(on_settings_memory_activate),
    HANDLER(on_settings_consense_activate),
    HANDLER(on_settings_collapse_activate),
    HANDLER(on_settings_SubImplied_Basic_activate),
    HANDLER(on_settings_SubImplied_Extended_activate),
    HANDLER(on_settings_SubLandmarks_general_activate),
    HANDLER(on_settings_SubLandmarks_swapping_activate),
    HANDLER(on_settings_add_activate),
    HANDLER(on_settings_include_activate),
    HANDLER(on_settings_seed_activate),
    // Format
    HANDLER(on_format_SubDisplay_search_activate),
    HANDLER(on_format_SubDisplay_ratio_activate),
    HANDLER(on_format_SubDisplay_no_activate),
    HANDLER(on_format_SubFileDisplay_no_activate),
    HANDLER(on_format_SubData_dna_activate),
    HANDLER(on_format_SubData_amino_activate),
    HANDLER(on_format_SubData_8_activate),
    HANDLER(on_format_SubData_16_activate),
    HANDLER(on_format_SubData_32_activate),
    HANDLER(on_format_SubData_compress_activate),
    HANDLER(on_format_SubData_read_activate),
    HANDLER(on_format_show_node_activate),
    HANDLER(on_format_optional_activate),
    HANDLER(on_format_digits_activate),
    HANDLER(on_format_taxnames_activate),
    HANDLER(on_format_map_activate),
    HANDLER(gtk_define_mapping_colors),
    HANDLER(gtk_show_boxtree_tools),
    {"gtk_reset_tree_drawing_opts", G_CALLBACK(gtk_reset_tree_drawing_opts_activate)},
    HANDLER(on_format_SubGraphic_save_activate),
    HANDLER(on_format_SubGraphic_read_activate),
    HANDLER(on_format_preview_trees_activate),
    HANDLER(on_format_use_charnames_activate),
};
const int menuCallbacksCount = static_cast<int>(std::size(menuCallbacks));
#undef HANDLER
