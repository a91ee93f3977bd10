// The comparison dialogs of the Trees menu (supertree, pruning, agreement,
// resolutions, swap-and-record, Bremer supports, taxonomy fit), each opened
// as its menu item opens it, driven by clicks, and checked by the exact text
// that the interpreter receives, the scope lists it reads, and the groups
// that a background job leaves behind.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "parallel/parallel.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/gui/select_test_util.h"
#include "tests/gui/window_actions.h"
#include "trees/trees.h"

namespace {

class ComparisonDialogs : public SelectsTest {
 protected:
  void SetUp() override {
    record_window_actions();
    SelectsTest::SetUp();
    autorun_typed_menu = 0;
    sent.clear();
  }
  void TearDown() override {
    EXPECT_FALSE(watchdog.fired) << "a dialog was left waiting";
    EXPECT_EQ(dialog_test::shown_dialogs(), 0);
    SelectsTest::TearDown();
  }
  // Opens a dialog with the script playing; the texts sent.
  Sent open(DialogFunc proc, const char* title, UiScript& script) {
    sent.clear();
    char* const mark = lomark();
    script.start();
    proc(dialog_opening(title), nullptr);
    EXPECT_TRUE(script.finished()) << title;
    // The Bremer and taxonomy dialogs release the optimisation memory, and
    // chkmoves lays it out: the arena's mark moves with it.
    if (proc != BremerFunc && proc != TaxonomyFitFunc && proc != SwapAndRecordFunc) {
      EXPECT_EQ(lomark(), mark) << title << ": the selection memory is given back";
    }
    EXPECT_EQ(dlgptr, nullptr);
    EXPECT_EQ(Dialog_Now, nullptr);
    EXPECT_EQ(use_menuscopes, 0);
    return sent;
  }
  dialog_test::Watchdog watchdog;
};

struct ComparisonCase {
  DialogFunc proc;
  const char* title;
  const char* id;
  std::vector<const char*> clicks;  // controls clicked before OK
  const char* text;                 // the text the interpreter gets
};

// Every dialog, shown and pictured, with a control or two set, sends its
// command on OK.
TEST_F(ComparisonDialogs, OkSendsTheCommand) {
  const std::vector<ComparisonCase> cases = {
      {SupertreesFunc, "Supertree", "dialog_Supertrees", {}, "mixtr  =5 ; ;"},
      {SupertreesFunc, "Supertree", "dialog_Supertrees", {"127", "120"}, "mixtr* ;;"},
      {SupertreesFunc, "Supertree", "dialog_Supertrees", {"113"}, "mixtr* =[2 5] ; ;"},
      {PrunedTreesFunc, "Prune trees", "dialog_trees_Comps_PrunedTrees", {}, "prunne   =1  >0  / ;;"},
      {PrunedTreesFunc,
       "Prune trees",
       "dialog_trees_Comps_PrunedTrees",
       {"IDM_TREESAVE", "125"},
       "pruncom *  =1  >0  / ;;"},
      // The output choice is kept, the consensus is strict again.
      {PrunedTreesFunc, "Prune trees", "dialog_trees_Comps_PrunedTrees", {}, "prunne *  =1  >0  / ;;"},
      {IterPcrFunc, "Iter PCR", "dialog_trees_Comps_IterPCR", {"152"}, "pcrpr (maj 50) =1  / ;;"},
      {QuickPrunesFunc,
       "Pruning heuristic",
       "dialog_trees_Comps_QuickPrunes",
       {"152", "300"},
       "prunmaj[1 1; prunmaj =1 * 0 / >0;;"},
      // Taxon group 0 is defined: the source group stays 0.
      {OptimizePrunsetsFunc,
       "Optimize prune-sets",
       "dialog_trees_Comps_OptimizePrunsets",
       {"114"},
       "prupdn 0 1 >:0.5 =3|0 ;;"},
      {AgreementFunc, "Agreement subtree", "dialog_trees_Comps_Agreement", {"128"}, "prunne !  ; ;"},
      {ResolutionsFunc, "Show resolutions", "dialog_trees_Comps_Resols", {"114", "108"}, "resols &  [6 ];;"},
      // Reopened: all nodes and the diagram again.
      {ResolutionsFunc, "Show resolutions", "dialog_trees_Comps_Resols", {}, "resols   ;;"},
      {SwapAndRecordFunc,
       "For branches that move within current suboptimality...",
       "dialog_Swap_and_Record",
       {"103"},
       "chkmoves /1 ;;"},
      {BremerFunc, "Bremer supports", "dialog_trees_Bremer", {"IDM_TREESAVE"}, "bsup =0.000000  * ;;"},
      {BremerFunc, "Bremer supports", "dialog_trees_Bremer", {"IDM_TREESHOW", "206"}, "bsup |0.36 =0.000000;;"},
      {TaxonomyFitFunc, "Report fit of taxonomic groups...", "dialog_Taxonomy_Report_Fit", {"130"}, "taxon | ;;"},
  };
  int n = 0;
  for (const ComparisonCase& c : cases) {
    watchdog.restart();
    UiScript script;
    script.wait(c.id).check(
        [&c, n] { dialog_test::screenshot(shown_window(c.id), std::string(c.id) + "_" + std::to_string(n)); });
    for (const char* w : c.clicks) script.click(c.id, w);
    script.click(c.id, "IDOK");
    const Sent got = open(c.proc, c.title, script);
    EXPECT_EQ(got, Sent{c.text}) << c.title << " case " << n;
    EXPECT_EQ(exvalis, 1) << c.title;
    ++n;
  }
}

// Taxa picked in the supertree dialog are the taxa included: the command
// gets the others; every tree is marked. Cancel sends nothing and a
// cancelled list falls back to all trees.
TEST_F(ComparisonDialogs, ChoiceOfTreesAndTaxaReachesTheScopeLists) {
  std::fill_n(taxscopelist, nt, 0);
  std::fill_n(treescopelist, trees_in_mem, 0);
  UiScript script;
  script.click("dialog_Supertrees", "IDM_TAXSELECT").choose({"Alpha", "Beta", "Gamma"});
  script.click("dialog_Supertrees", "IDOK");
  EXPECT_EQ(open(SupertreesFunc, "Supertree", script), Sent{"mixtr  =5 ; ;"});
  EXPECT_EQ(scope(taxscopelist, nt), (std::vector<int>{0, 0, 0, 1, 1}));
  EXPECT_EQ(scope(treescopelist, 3), (std::vector<int>{1, 1, 1}));

  // Resolutions, kept direction: the taxa picked are kept, the others marked;
  // a cancelled tree list goes back to all trees.
  UiScript kept;
  kept.click("dialog_trees_Comps_Resols", "IDM_TREESELECT")
      .respond("dialog_select", GTK_RESPONSE_CANCEL)
      .check([] {
        GtkWidget* all = find_by_id(shown_window("dialog_trees_Comps_Resols"), "IDM_TREEALL");
        EXPECT_TRUE(all && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(all)));
      })
      .click("dialog_trees_Comps_Resols", "IDM_TAXSELECT")
      .choose({"Delta"})
      .click("dialog_trees_Comps_Resols", "IDOK");
  std::fill_n(treescopelist, trees_in_mem, 0);
  std::fill_n(taxscopelist, nt, 1);
  EXPECT_EQ(open(ResolutionsFunc, "Show resolutions", kept), Sent{"resols   ;;"});
  EXPECT_EQ(scope(taxscopelist, nt), (std::vector<int>{1, 1, 1, 0, 1}));
  EXPECT_EQ(scope(treescopelist, 3), (std::vector<int>{1, 1, 1}));

  UiScript cancel;
  cancel.click("dialog_trees_Comps_Agreement", "button_cancel");
  EXPECT_EQ(open(AgreementFunc, "Agreement subtree", cancel), Sent{});
  EXPECT_EQ(exvalis, 0);
}

// A typed menu run with "=r": no dialog, the command of the current values,
// and the note of the pruned-trees dialog.
TEST_F(ComparisonDialogs, AutorunSendsTheCurrentValues) {
  autorun_typed_menu = 1;
  UiScript none;
  none.forbid_dialogs();
  window.shown.clear();
  EXPECT_EQ(open(PrunedTreesFunc, "Prune trees", none), Sent{"prunne   =1  >0  / ;;"});
  EXPECT_NE(window.all().find("             Note: this option changes nothing when used with \"=r\"\n"),
            std::string::npos);
  EXPECT_EQ(autorun_typed_menu, 0);
}

// A background pruning job sends the chosen trees as tree group 0 and the
// taxa as taxon group 0, and the user's groups of those numbers come back
// once the job is begun, and stay after it is got.
TEST_F(ComparisonDialogs, BackgroundJobGivesBackTheUsersGroups) {
  gtkXol("tgroup =0 (mine) 0 2; agroup =0 (first) 0 =3 (last) 4;");
  ASSERT_STREQ(treegroup_name(0), "mine");
  const uint32_t taxa_before[] = {taxgroup[0], taxgroup[1], taxgroup[2], taxgroup[3], taxgroup[4]};
  const uint32_t defined_before = taxgroupdef;
  can_do_parallel = 2;
  num_parallel_autoruns = 0;
  UiScript script;
  script.click("dialog_trees_Comps_PrunedTrees", "doparallel").click("dialog_trees_Comps_PrunedTrees", "IDOK");
  const Sent got = open(PrunedTreesFunc, "Prune trees", script);
  can_do_parallel = 0;
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("pxol begin Prun1_ 1 /trees . {0} /ram x1.000000= txts ", 0), 0u) << got[0];
  EXPECT_NE(got[0].find("prunne   =1  >0  / { 0 } ;return text;"), std::string::npos) << got[0];
  const auto check_groups = [&] {
    EXPECT_STREQ(treegroup_name(0), "mine");
    for (int t = 0; t < 3; ++t) EXPECT_EQ(tree_in_group(t, 0), t != 1) << "tree " << t;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(taxgroup[i], taxa_before[i]) << "taxon " << i;
    EXPECT_EQ(taxgroupdef, defined_before);
  };
  check_groups();
  gtkXol("px get Prun1_ ;");
  check_groups();
  std::free(gtk_ppostprocess);
  gtk_ppostprocess = nullptr;
}

// Bremer supports with a single tree and no suboptimal values: the note, TBR
// forced, OK grey.
TEST_F(ComparisonDialogs, BremerWithASingleTreeNeedsSuboptimalValues) {
  gtkXol("keep 1; sub 0; ");
  ASSERT_EQ(trees_in_mem, 1);
  UiScript script;
  script.respond("dialog_Just_OK", GTK_RESPONSE_OK)
      .wait("dialog_trees_Bremer")
      .check([] {
        GtkWidget* d = shown_window("dialog_trees_Bremer");
        EXPECT_FALSE(gtk_widget_get_sensitive(find_by_id(d, "IDOK")));
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find_by_id(d, "201"))));
      })
      .click("dialog_trees_Bremer", "button_cancel");
  EXPECT_EQ(open(BremerFunc, "Bremer supports", script), Sent{});
}

}  // namespace
