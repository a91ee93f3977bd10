// The traditional search dialog's command texts: Wagner and trees-in-memory
// starts, constraints, the resampling form, and the parallel jobs with their
// plans (dividing or multiplying the replications, the single-TBR job, the
// delayed tail).
#include "gui/dialogs/traditional_search_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gui/dialogs/dialog_jobs_text.h"
#include "parallel/parallel.h"

namespace {

// The composer reads and changes these globals, so each test starts from the same state and leaves
// none of its own behind. A job counter carried over from another test would change the job names
// in the expected texts.
struct ParallelReset : ::testing::Test {
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    can_do_parallel = 0;
    parallel_xmem = 1.0;
    parallel_get_right_away = 1;
    delay_parallel_runs = 0;
    num_parallel_autoruns = 0;
    std::free(gtk_ppostprocess);
    // The pointer must be cleared after the free, because reset runs again at the end of the test
    // and would otherwise free the same block twice.
    gtk_ppostprocess = nullptr;
  }
};

using TradSearchText = ParallelReset;

// Each case composes one search that must stay a plain command text, without a job around it and
// without notes.
TEST_F(TradSearchText, SearchesWithoutParallelJobs) {
  struct Case {
    const char* what;
    TradSearchSettings s;
    SearchDialogSettings shared;
    TradSearchContext c;
    const char* text;
  };
  TradSearchSettings keep_all;
  keep_all.keep_all = 1;
  TradSearchSettings ram_spr_fill;
  // The swap flag without the Wagner flag starts from the trees in memory and gives bbreak. With
  // the Wagner flag the command is mult, and the TBR flag chooses tbr over spr in both.
  ram_spr_fill.tradlev = TRADLEV_SWAP;
  ram_spr_fill.stop_when_full = 1;
  TradSearchSettings ram_tbr;
  ram_tbr.tradlev = TRADLEV_SWAP | TRADLEV_TBR;
  TradSearchSettings no_swap;
  // Wagner trees without swapping give "wag", and the hold part is left out.
  no_swap.tradlev = TRADLEV_WAGNER;
  TradSearchSettings spr_two;
  spr_two.tradlev = TRADLEV_WAGNER | TRADLEV_SWAP;
  spr_two.trees_per_repl = 2;
  spr_two.total_repls = 25;
  TradSearchSettings parallel_in_resampling;  // the job is never composed for a resampling search
  parallel_in_resampling.parallel_mode = 2;
  TradSearchContext defined;
  // Once constraints are defined the text states their use either way: "const=;" when enforced and
  // "const-;" when not. Without this flag no const command is written.
  defined.constraints_defined = true;
  TradSearchContext resampling;
  resampling.resampling = true;
  TradSearchContext script;
  script.script = true;
  // A seed that must not show up in the text: the script case expects no rseed at all, and the
  // resampling case leaves it out as well.
  script.seed = 77;
  TradSearchContext seed_5;
  seed_5.seed = 5;
  SearchDialogSettings enforce;
  enforce.custom_enforce_constraints = 1;
  SearchDialogSettings no_replace;
  // Keeping the existing trees removes the "keep 0 ;" that otherwise opens a mult search.
  no_replace.replace_trees_on_search = 0;
  const Case cases[] = {
      {"start-up values", {}, {}, {}, "keep 0 ; rseed 1 ; mult 10 = norat tbr hold 10  nokeep ; "},
      {"keep all trees", keep_all, {}, {}, "keep 0 ; rseed 1 ; mult 10 = norat tbr hold 10  keep ; "},
      {"trees in memory, SPR, fill", ram_spr_fill, {}, defined, "const-; bbreak = mulp  fill spr ; "},
      {"trees in memory, TBR", ram_tbr, {}, {}, "bbreak = mulp  nofill tbr ; "},
      {"trees in memory, enforced", ram_tbr, enforce, defined, "const=;bbreak = mulp  nofill tbr ; "},
      {"constraints enforced",
       {},
       enforce,
       defined,
       "const=;keep 0 ; rseed 1 ; mult 10 = norat tbr hold 10  nokeep ; "},
      {"no swapping", no_swap, {}, {}, "keep 0 ; rseed 1 ; mult 10 = norat wag  nokeep ; "},
      {"SPR, trees kept", spr_two, no_replace, seed_5, "rseed 5 ; mult 25 = norat spr hold 2  nokeep ; "},
      {"resampling", {}, {}, resampling, "keep 0 ; mult 10 = norat tbr hold 10  nokeep ; "},
      {"script", {}, {}, script, "keep 0 ; mult 10 = norat tbr hold 10  nokeep ; "},
      {"resampling with a mode",
       parallel_in_resampling,
       {},
       resampling,
       "keep 0 ; mult 10 = norat tbr hold 10  nokeep ; "},
  };
  // Tasks are available here, so it is the settings and the resampling context that hold back the
  // parallel job, not a lack of tasks.
  can_do_parallel = 4;
  for (const Case& c : cases) {
    const ComposedSearch out = compose_traditional_search(c.s, c.shared, c.c);
    EXPECT_EQ(out.text, c.text) << c.what;
    EXPECT_EQ(out.notes, "") << c.what;
  }
  // No case may use up a job number, as the next real job would then skip one.
  EXPECT_EQ(num_parallel_autoruns, 0);
}

// Each case checks the whole job text: the start of the tasks, the search each one runs, the wait,
// the fetching of trees and the final filter.
TEST_F(TradSearchText, ParallelJobs) {
  struct Case {
    const char* what;
    int tasks;
    TradSearchSettings s;
    TradSearchContext c;
    // Copied to parallel_get_right_away: 1 gives "pxol get !" and 0 puts a blank in place of the
    // "!".
    int get_right_away;
    const char* text;
    const char* notes;
  };
  TradSearchSettings equal;
  // Each task runs the full 10 replications, so the wait has no replication count and no note is
  // written.
  equal.parallel_mode = 2;
  TradSearchSettings divide;
  // The requested total is shared out. The expected counts per task are twice the total over the
  // tasks, rounded down: 2*10/4 = 5 and 2*5/4 = 2. The surplus does no harm because the wait ends
  // once numreps reaches the requested total.
  divide.parallel_mode = 1;
  TradSearchSettings divide_3 = divide;
  // With fewer replications than tasks, the number of tasks drops to 3 and each runs one
  // replication.
  divide_3.total_repls = 3;
  TradSearchSettings divide_5_of_2 = divide;
  divide_5_of_2.total_repls = 5;
  TradSearchSettings single_tbr = divide;
  // The single-TBR plan needs one replication, one tree kept, TBR swapping, no self-weighting and
  // more than one task. The cases below break one of these at a time and fall back to ordinary
  // dividing.
  single_tbr.total_repls = 1;
  single_tbr.trees_per_repl = 1;
  TradSearchSettings single_spr = single_tbr;  // SPR: not the single-TBR job
  single_spr.tradlev = TRADLEV_WAGNER | TRADLEV_SWAP;
  TradSearchSettings equal_keep_all = equal;
  // Keeping all trees must also drop the closing "best", which would discard the trees that were
  // asked for.
  equal_keep_all.keep_all = 1;
  TradSearchContext sub;
  // The margin reaches the final filter as "best 2.5000 ;", so suboptimal trees survive the
  // merging of the tasks' results.
  sub.suboptimal = 2.5;
  TradSearchContext clusters;
  // The cluster commands go inside the job, before its search, while the seed is set outside as
  // "rs 3;".
  clusters.clustersize = 20;
  clusters.seed = 3;
  TradSearchContext weighted;  // self-weighting: not the single-TBR job
  weighted.doautowt = 1;
  const Case cases[] = {
      {"multiplying",
       4,
       equal,
       {},
       1,
       "keep 0 ;rs 1; pxol begin Sch1_ 4 { 0 } /notrees /ram x1.000000= keep 0 ; mult 10 = norat tbr hold 10  "
       "nokeep ; ; return ; pxol wait Sch1_ ; pxol get ! Sch1_;\nif ( ntrees > 0 ) best; end ",
       ""},
      {"dividing",
       4,
       divide,
       {},
       1,
       "keep 0 ;rs 1; pxol begin Sch1_ 4 { 0 } /notrees /ram x1.000000= keep 0 ; mult 5 = norat tbr hold 10  "
       "nokeep ; ; return ; pxol wait ( numreps[ Sch1_ ] >= 10 ) Sch1_ ; pxol get ! Sch1_;\nif ( ntrees > 0 ) "
       "best; end ",
       "P-XOL: to divide job, will do 5 replications per task in Sch1_\n"},
      {"dividing into more replications than needed",
       4,
       divide_5_of_2,
       {},
       1,
       "keep 0 ;rs 1; pxol begin Sch1_ 4 { 0 } /notrees /ram x1.000000= keep 0 ; mult 2 = norat tbr hold 10  "
       "nokeep ; ; return ; pxol wait ( numreps[ Sch1_ ] >= 5 ) Sch1_ ; pxol get ! Sch1_;\nif ( ntrees > 0 ) "
       "best; end ",
       "P-XOL: to divide job, will do 2 replications per task in Sch1_\n"},
      {"fewer replications than tasks",
       4,
       divide_3,
       {},
       1,
       "keep 0 ;rs 1; pxol begin Sch1_ 3 { 0 } /notrees /ram x1.000000= keep 0 ; mult 1 = norat tbr hold 10  "
       "nokeep ; ; return ; pxol wait ( numreps[ Sch1_ ] >= 3 ) Sch1_ ; pxol get ! Sch1_;\nif ( ntrees > 0 ) "
       "best; end ",
       "P-XOL: will use only 3 tasks for job Sch1_ (no need to use more)\n"},
      {"single TBR",
       4,
       single_tbr,
       {},
       1,
       "keep 0 ;rs 1; k0; pxol begin Sch1_ 4 { 0 } /ram x1.000000= return ; mu1=wag; pxol again Sch1_ /swap +0 = "
       "keep 0 ; mult 1 = norat tbr hold 1  nokeep ; ; return ; k0;pxol wait Sch1_ ; pxol get ! Sch1_;\n",
       "P-XOL: a single TBR replication with no mulpars requested;\n"
       "       will run a Wagner tree locally and then do TBR in parallel\n"},
      {"single SPR",
       4,
       single_spr,
       {},
       1,
       "keep 0 ;rs 1; pxol begin Sch1_ 1 { 0 } /notrees /ram x1.000000= keep 0 ; mult 1 = norat spr hold 1  "
       "nokeep ; ; return ; pxol wait ( numreps[ Sch1_ ] >= 1 ) Sch1_ ; pxol get ! Sch1_;\nif ( ntrees > 0 ) "
       "best; end ",
       "P-XOL: will use only 1 tasks for job Sch1_ (no need to use more)\n"},
      {"single TBR, self-weighting", 4, single_tbr, weighted, 1,
       "keep 0 ;rs 1; pxol begin Sch1_ 1 { 0 } /notrees /ram x1.000000= keep 0 ; mult 1 = norat tbr hold 1  "
       "nokeep ; ; return ; pxol wait ( numreps[ Sch1_ ] >= 1 ) Sch1_ ; pxol get ! Sch1_;\nif ( ntrees > 0 ) "
       "best; end ",
       "P-XOL: will use only 1 tasks for job Sch1_ (no need to use more)\n"},
      {"one task dividing one replication",
       1,
       single_tbr,
       {},
       1,
       "keep 0 ;rs 1; pxol begin Sch1_ 1 { 0 } /notrees /ram x1.000000= keep 0 ; mult 2 = norat tbr hold 1  "
       "nokeep ; ; return ; pxol wait ( numreps[ Sch1_ ] >= 1 ) Sch1_ ; pxol get ! Sch1_;\nif ( ntrees > 0 ) "
       "best; end ",
       "P-XOL: to divide job, will do 2 replications per task in Sch1_\n"},
      {"suboptimal, got later", 4, equal, sub, 0,
       "keep 0 ;rs 1; pxol begin Sch1_ 4 { 0 } /notrees /ram x1.000000= keep 0 ; mult 10 = norat tbr hold 10  "
       "nokeep ; ; return ; pxol wait Sch1_ ; pxol get   Sch1_;\nif ( ntrees > 0 ) best 2.5000 ; end ",
       ""},
      {"keep all trees",
       4,
       equal_keep_all,
       {},
       1,
       "keep 0 ;rs 1; pxol begin Sch1_ 4 { 0 } /notrees /ram x1.000000= keep 0 ; mult 10 = norat tbr hold 10  "
       "keep ; ; return ; pxol wait Sch1_ ; pxol get ! Sch1_;\n",
       ""},
      {"clustered Wagner trees", 2, equal, clusters, 1,
       "keep 0 ;rs 3; pxol begin Sch1_ 2 { 0 } /notrees /ram x1.000000= bb:clu20;mul:wc0;keep 0 ; mult 10 = norat "
       "tbr hold 10  nokeep ; ; return ; pxol wait Sch1_ ; pxol get ! Sch1_;\nif ( ntrees > 0 ) best; end ",
       ""},
  };
  for (const Case& c : cases) {
    // Without this the second case would compose Sch2_ and no longer match its expected text.
    num_parallel_autoruns = 0;
    can_do_parallel = c.tasks;
    parallel_get_right_away = c.get_right_away;
    const ComposedSearch out = compose_traditional_search(c.s, {}, c.c);
    EXPECT_EQ(out.text, c.text) << c.what;
    EXPECT_EQ(out.notes, c.notes) << c.what;
    EXPECT_EQ(num_parallel_autoruns, 1) << c.what;
    // With no delay requested, the wait and get commands stay in the text itself and nothing is
    // left for post-processing.
    EXPECT_EQ(gtk_ppostprocess, nullptr) << c.what;
  }
}

TEST_F(TradSearchText, JobsAreNumberedAndADelayedTailBecomesThePostProcessing) {
  can_do_parallel = 4;
  TradSearchSettings equal;
  equal.parallel_mode = 2;
  // The name uses the counter after it is raised, so 2 earlier jobs give Sch3_.
  num_parallel_autoruns = 2;  // two jobs composed before
  delay_parallel_runs = 1;
  TradSearchContext warn;
  warn.warning = 1;
  ComposedSearch out = compose_traditional_search(equal, {}, warn);
  // The text ends right after the job's "return ;". The wait, get and best commands move to
  // gtk_ppostprocess, still naming the same job.
  EXPECT_EQ(out.text,
            "keep 0 ;rs 1; pxol begin Sch3_ 4 { 0 } /notrees /ram x1.000000= keep 0 ; mult 10 = norat tbr hold 10  "
            "nokeep ; ; return ; ");
  ASSERT_NE(gtk_ppostprocess, nullptr);
  EXPECT_STREQ(gtk_ppostprocess, "pxol wait Sch3_ ; pxol get ! Sch3_;\nif ( ntrees > 0 ) best; end ");
  EXPECT_EQ(out.notes,
            "P-XOL: job Sch3_ will run separately (you can get it\n"
            "       with Analyze/Parallelization/Get pending jobs)\n");
  // Without warnings the job is not announced.
  out = compose_traditional_search(equal, {}, {});
  EXPECT_EQ(out.notes, "");
  // The second composition replaces the stored tail instead of adding to it, and its name moves on
  // to Sch4_ because the counter was not reset in between.
  EXPECT_STREQ(gtk_ppostprocess, "pxol wait Sch4_ ; pxol get ! Sch4_;\nif ( ntrees > 0 ) best; end ");
}

}  // namespace
