// The new-technology search's command texts: the option pieces of the
// ratchet, drift, sectorial searches and fusing; the searches from trees in
// memory, random addition sequences and the driven search; and the parallel
// jobs with their plans (splitting replications, fewer tasks, the single
// hit, consensus jobs, fusing processes with few tasks, the refusal when
// tree groups are too few, the delayed tail); and the dialog's working
// values: loaded from the settings, changed by its controls, checked, and
// written back on OK.
#include "gui/dialogs/new_tech_search_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/core.h"
#include "gui/dialogs/analysis_settings_text.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/new_tech_subdialogs_text.h"
#include "gui/dialogs/traditional_search_text.h"
#include "optim/optim.h"
#include "parallel/parallel.h"
#include "search/newtech/newtech.h"

namespace {

// Ratchet piece for the values {50, 8, 4, 0, 20, 99, 0} in base(), written in that order: 50
// iterations, up 8, down 4, and so on, with the last 0 giving "noeq".
const char* const R = "rat:it50up8down4au0num20give99noeq;";
// The fit values and the factor carry two decimals, so 0.2 in the settings appears as "rfi0.20"
// and 3.0 as "xfa3.00".
const char* const D = "dri:it30fit1.00rfi0.20aut0num60give99xfa3.00equa;";
const char* const S =
    "sec:minsi35maxsi50self95incr75minfo10god0drift6glob3dglob1rou3xss 4-2+3noxev gocom75fuse3noeq;\n";
// The last four words come from the flags 0, 0, 0, 1 of the fusing settings. Only the last is on,
// hence "swap" without "no".
const char* const F = "tf:rou5minf5nobest nok nochoo swap;\n";

// Settings whose option pieces are R, D, S and F above.
NewTechInput base() {
  // Start, hits and number of addition sequences are left at their defaults, which the expected
  // texts rely on: a driven search, 1 hit and 10 sequences. A change of those defaults breaks the
  // cases that do not set them.
  NewTechInput in;
  in.rat = {50, 8, 4, 0, 20, 99, 0};
  in.dft.dftiters = 30;
  in.dft.dftmaxabs = 1.0;
  in.dft.dftmaxrel = 0.2;
  in.dft.dftshift = 60;
  in.dft.dftgiveupperc = 99;
  in.dft.dftxfactor = 3.0;
  in.dft.dfttakequals = 1;
  in.sec.ssminsize = 35;
  in.sec.ssmaxsize = 50;
  in.sec.ssmaxsubfactor = 5;
  in.sec.ssminfork = 10;
  in.sec.ssdriftcycles = 6;
  in.sec.ssglobaltbr = 3;
  in.sec.ss_large_globaltbr = 1;
  in.sec.ssnumrounds = 3;
  in.sec.xss_initial = 4;
  in.sec.xss_final = 2;
  in.sec.xss_rounds = 3;
  in.sec.combination_size = 75;
  in.sec.sector_fuse = 50;  // written as 3
  in.fuse = {5, 5, 0, 0, 0, 1};
  in.xm.replications = 5;
  in.xm.fuse = 3;
  // Leaves enough tree groups for the consensus jobs below; the refusal test lowers this number to
  // make the check fail.
  in.num_treegroups = 32;
  return in;
}

struct NewTechText_ : ::testing::Test {
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Static, so that the other fixture in these tests can call it too. Composing a job advances the
  // job counter and may store a tail, and both would otherwise leak into the next test.
  static void reset() {
    can_do_parallel = 0;
    parallel_xmem = 1.0;
    delay_parallel_runs = 0;
    num_parallel_autoruns = 0;
    std::free(gtk_ppostprocess);
    // The reset runs before and after each test. Without the null, the second run would free the
    // same block again.
    gtk_ppostprocess = nullptr;
  }
};
using NewTechSearchText = NewTechText_;

TEST_F(NewTechSearchText, OptionPieces) {
  NewTechInput in = base();
  EXPECT_EQ(ratchet_options(in.rat), R);
  EXPECT_EQ(drift_options(in.dft), D);
  EXPECT_EQ(sector_options(in.sec), S);
  EXPECT_EQ(fuse_options(in.fuse), F);
  // Turns each on/off option to the opposite of base(), so both spellings are covered. Ratchet and
  // drift write "equa" but the sectorial piece writes "eq", and the sector fuse value 2 comes out
  // as 2.
  in.rat.ratequals = 1;
  in.dft.dfttakequals = 0;
  in.sec.even_sizes = 1;
  in.sec.sector_fuse = 2;
  in.sec.sstakequals = 1;
  in.fuse = {3, 4, 1, 1, 1, 0};
  EXPECT_EQ(ratchet_options(in.rat), "rat:it50up8down4au0num20give99equa;");
  EXPECT_EQ(drift_options(in.dft), "dri:it30fit1.00rfi0.20aut0num60give99xfa3.00noeq;");
  EXPECT_EQ(sector_options(in.sec),
            "sec:minsi35maxsi50self95incr75minfo10god0drift6glob3dglob1rou3xss 4-2+3xev gocom75fuse2eq;\n");
  EXPECT_EQ(fuse_options(in.fuse), "tf:rou3minf4best ke choo noswap;\n");
}

TEST_F(NewTechSearchText, SearchesWithoutParallelJobs) {
  const std::string opts = std::string(R) + D + F;
  // The sectorial piece is written only when at least one of rss, css and xss is on; otherwise the
  // first string, without it, is expected.
  const std::string opts_s = std::string(R) + D + S + F;
  struct Case {
    const char* what;
    void (*set)(NewTechInput&);
    std::string text;
  };
  const Case cases[] = {
      {"trees in memory, every algorithm off",
       [](NewTechInput& in) {
         // Start 3 works on the trees already in memory, so no "keep0" is expected, as that would
         // drop them. Fusing off leaves out only the final "tf=rounds" command; the fusing options
         // are still written.
         in.dialog.start = 3;
         in.xm.fuse = 0;
       },
       "const-;rseed1;xm:noverb nokeep;" + opts},
      {"trees in memory, every algorithm on",
       [](NewTechInput& in) {
         in.dialog.start = 3;
         // From trees in memory each algorithm that is on becomes a command of its own, in a fixed
         // order: css, rss, xss, ratchet, drift, fusing. The 3 in "tf=rounds 3" is the fuse value
         // of base().
         in.xm.css = in.xm.rss = in.xm.xss = 1;
         in.xm.ratchet = 10;
         in.xm.drift = 5;
       },
       "const-;rseed1;xm:noverb nokeep;" + opts_s + "sec = css ; sec = rss ;sec = xss ; rat;dri;tf=rounds 3;\n"},
      {"random addition sequences",
       [](NewTechInput& in) {
         // With start 2 the algorithms are words within a single "xm:" setting instead, followed
         // by one "xm;" that runs the search.
         in.dialog.start = 2;
         in.dialog.numofaddseqs = 20;
         in.xm.drift = 4;
         in.xm.ratchet = 7;
         in.xm.css = 1;
       },
       "const-;rseed1;keep0 ;\nxm:noverb nokeep;" + opts_s +
           "xm:rep20hit1nota nogive fuse3dri4chk0 rat7norss css noxss noautoc noxmix;xm;\n"},
      {"random addition sequences, autoconstrained, enforced, verbose, all kept",
       [](NewTechInput& in) {
         in.dialog.start = 2;
         in.dialog.keepallt = 1;
         in.xm.autoconst = 1;
         // This flag gives "const=" at the front. The autoconst setting above is independent of it
         // and gives "autoc 1 xmix" near the end.
         in.custom_enforce_constraints = 1;
         in.verbose = 1;
       },
       "const=;rseed1;keep0 ;\nxm:verb keep;" + opts +
           "xm:rep10hit1nota nogive fuse3dri0chk0 rat0norss nocss noxss autoc 1 xmix;xm;\n"},
      {"driven", [](NewTechInput&) {},
       "const-;rseed1;keep0 ;\nxm:noverb nokeep;" + opts +
           "xm:nochk rep5fuse3dri0norss nocss \nnoxss nomult nodump noconse hit 1nogive notarg noupda noautoc "
           "noxmix;xm;\n"},
      {"driven after set initial level",
       [](NewTechInput& in) {
         in.autosetit = 1;
         // The level is written, as "lev2.000", only because autosetit is also on; the plain
         // driven case has no level.
         in.curlevel = 2;
       },
       "const-;rseed1;keep0 ;\nxm:noverb nokeep;" + opts +
           "xm:nochk lev2.000rep5fuse3dri0norss nocss \nnoxss nomult nodump noconse hit 1nogive notarg noupda noautoc "
           "noxmix;xm;\n"},
      {"driven with level checks, consensus, bounds and excluded taxa",
       [](NewTechInput& in) {
         // A check level replaces "nochk" with a level and its step. Likewise a consensus count
         // replaces the "hit" clause, so the two aims are never written together here.
         in.xm.chklevel = 3;
         in.xm.consense = 2;
         in.xm.confactor = 75;
         in.xm.conbase = 10;
         in.xm.giveupscore = 100;
         in.xm.targetscore = 200;
         in.xm.update = in.xm.autoconst = in.xm.rss = in.xm.css = in.xm.multiply = in.xm.dumpfuse = 1;
         in.exclude_taxa = 1;
         // Keeping the old trees removes "keep0" from the start of the text, and the excluded taxa
         // turn the final "xm;" into "xm = / ; ".
         in.replace_trees_on_search = 0;
       },
       "const-;rseed1;xm:noverb nokeep;" + opts_s +
           "xm:lev1.500chk+0.25 3rep5fuse3dri0rss css \nnoxss mult dump conse2conf75conba10give 100.00000 targ "
           "200.00000 upda autoc 1 xmix;xm = / ; "},
      {"resampling: no seed, never a job",
       [](NewTechInput& in) {
         in.jaking = 1;
         // Asks for a job on purpose: with four tasks available, only the resampling flag stops
         // it.
         in.dialog.is_a_parallel_run = 1;
       },
       "const-;keep0 ;\nxm:noverb nokeep;" + opts +
           "xm:nochk rep5fuse3dri0norss nocss \nnoxss nomult nodump noconse hit 1nogive notarg noupda noautoc "
           "noxmix;xm;\n"},
  };
  // Tasks are available to all the cases, so the absence of a job comes from the settings and not
  // from a lack of tasks.
  can_do_parallel = 4;
  for (const Case& c : cases) {
    NewTechInput in = base();
    c.set(in);
    const NewTechText out = customized_search(in);
    EXPECT_EQ(out.text, c.text) << c.what;
    EXPECT_EQ(out.notes, "") << c.what;
  }
  // No job number was taken by any case. A counter above 0 would shift the names of later jobs.
  EXPECT_EQ(num_parallel_autoruns, 0);
}

std::string nut(int n, int rounds) {
  // Expected commands that make room before a job's trees are fetched. With 40 trees in the job,
  // 10 in memory and 5 rounds, nut is 40+10+3+5 = 58; if maxtrees is 100, nut becomes 100, so the
  // hold is never set below the present maximum.
  return "var: nut; set nut numtrees[ NTSch" + std::to_string(n) + "_ ]+ntrees+3+" + std::to_string(rounds) +
         " ; if ( maxtrees > 'nut' ) set nut maxtrees ; end hold 'nut'; var-nut;";
}

// Used as a printf format, so it must keep exactly one %d. The job name is fixed at NTSch1_, which
// holds only when the job counter starts from 0.
const char* const FEWER =
    "P-XOL: will use only %d tasks for job NTSch1_; no need to use more\n"
    "       Select \"share info among tasks\" to use more tasks.\n";
std::string fewer(int tasks) {
  // A message that outgrows these 200 bytes would be cut by snprintf and the comparison would
  // fail, so enlarge the buffer along with the text.
  char b[200];
  std::snprintf(b, sizeof b, FEWER, tasks);
  return b;
}

// Start and end of the driven settings inside a job. The clause that the cases vary, a number of
// hits or a consensus, stands between the two.
const std::string DRIVEN_HEAD = "xm:nochk rep5fuse3dri0norss nocss \nnoxss nomult nodump ";
const std::string DRIVEN_TAIL = "nogive notarg noupda noautoc noxmix;";

TEST_F(NewTechSearchText, ParallelJobs) {
  // The fusing piece is left out because its place varies: in jobs with "nofu" it follows the
  // fetching of the trees, and in driven jobs it stands inside the job.
  const std::string rd = std::string(R) + D;
  struct Case {
    const char* what;
    int tasks;
    void (*set)(NewTechInput&);
    std::string text;
    std::string notes;
  };
  const Case cases[] = {
      {"dividing 20 addition sequences among 4 tasks", 4,
       [](NewTechInput& in) {
         in.dialog.start = 2;
         // The four tasks are all given 20 replications, but the wait ends once the job's count
         // reaches 20, so the work is shared without a fixed part for each task.
         in.dialog.numofaddseqs = 20;
       },
       "rseed1;keep0 ;\npxol begin NTSch1_ 4 /notrees /ram x1.000000 =const-;" + rd +
           "xm:rep20hit1nota nogive fuse3dri0chk0 rat0norss nocss noxss noautoc noxmix nofu ; xm;\n; return; px wait ( "
           "numreps[ NTSch1_ ] >= 20 ) NTSch1_ ;\n" +
           nut(1, 0) + "px get ! NTSch1_ ; " + F + "tfu;best;",
       ""},
      {"dividing 20 addition sequences among 30 tasks", 30,
       [](NewTechInput& in) {
         in.dialog.start = 2;
         // More tasks than sequences: the job is cut from 30 to 20 tasks with one replication
         // each, and the user is told.
         in.dialog.numofaddseqs = 20;
       },
       "rseed1;keep0 ;\npxol begin NTSch1_ 20 /notrees /ram x1.000000 =const-;" + rd +
           "xm:rep1hit1nota nogive fuse3dri0chk0 rat0norss nocss noxss noautoc noxmix nofu ; xm;\n; return; px wait ( "
           "numreps[ NTSch1_ ] >= 20 ) NTSch1_ ;\n" +
           nut(1, 0) + "px get ! NTSch1_ ; " + F + "tfu;best;",
       fewer(20)},
      {"multiplying addition sequences, fusing on, all kept", 4,
       [](NewTechInput& in) {
         in.dialog.start = 2;
         // Value 2 multiplies the search instead of dividing it: every task does all 10 sequences,
         // and the wait is for the job itself, with no count of replications.
         in.dialog.is_a_parallel_run = 2;
         in.dialog.keepallt = 1;
         // Puts the fusing options inside the job, removes "nofu" and adds the 5 fusing rounds to
         // the room for trees. Keeping all trees, set above, is why no "best;" follows "tfu;".
         in.fusing_on = 1;
       },
       "rseed1;keep0 ;\npxol begin NTSch1_ 4 /notrees /ram x1.000000 =const-;" + rd + F +
           "xm:rep10hit1nota nogive fuse3dri0chk0 rat0norss nocss noxss noautoc noxmix ; xm;\n; return; px wait "
           "NTSch1_ ;" +
           nut(1, 5) + "px get ! NTSch1_ ; " + F + "tfu;",
       ""},
      {"a single driven hit runs as addition sequences", 4, [](NewTechInput&) {},
       "rseed1;keep0 ;\npxol begin NTSch1_ 4 /notrees /ram x1.000000 =const-;" + rd +
           "xm:rep10hit1nota nogive fuse3dri0chk0 rat0norss nocss noxss noautoc noxmix nofu ; xm;\n; return; px wait ( "
           "numreps[ NTSch1_ ] >= 5 ) NTSch1_ ;\n" +
           nut(1, 0) + "px get ! NTSch1_ ; " + F + "tfu;best;",
       "P-XOL: running a single hit without target score dividing work among\n"
       "       all slave tasks (and without exchanging info among tasks)\n"
       "       amounts to separate random addition sequences\n"},
      {"driven hits fewer than the tasks", 4,
       [](NewTechInput& in) {
         // Three hits for four tasks: three tasks are started with one hit each, and the wait is
         // for 3.
         in.xm.hits = 3;
         // Written with five decimals into the last command, as "best 1.50000;", where the other
         // driven cases have a plain "best;".
         in.suboptimal = 1.5;
       },
       "rseed1;keep0 ;\npxol begin NTSch1_ 3 /notrees /ram x1.000000 =const-;" + rd + F + DRIVEN_HEAD +
           "noconse hit 1" + DRIVEN_TAIL + "xmu  ;\n; return; px wait ( numreps[ NTSch1_ ] >= 3 ) NTSch1_ ;\n" +
           nut(1, 0) + "px get ! NTSch1_ ; best 1.50000;",
       fewer(3)},
      {"driven consensus dividing among tasks", 4,
       [](NewTechInput& in) {
         // Four consensus estimates divided among four tasks give "conse1" in each, and the wait
         // is for 4 finished ones.
         in.xm.consense = 4;
         in.xm.confactor = 75;
         in.xm.conbase = 10;
         in.replace_trees_on_search = 0;
       },
       "rseed1;pxol begin NTSch1_ 4 /notrees /ram x1.000000 =const-;" + rd + F + DRIVEN_HEAD + "conse1conf75conb10" +
           DRIVEN_TAIL + "xmu  ;\n; return; px wait ( numreps[ NTSch1_ ] >= 4 ) NTSch1_ ;\n" + nut(1, 0) +
           "px tsplit NTSch1_ ; ; ",
       ""},
      {"driven consensus coordinated by task 0, with excluded taxa", 4,
       [](NewTechInput& in) {
         in.xm.consense = 2;
         in.xm.confactor = 75;
         in.xm.conbase = 10;
         // Sharing changes the plan: the full count stays in the text as "conse2", task 0
         // coordinates all 4 tasks ("pco4"), and the final commands look for the tree that task 0
         // returned. There qqq starts at -1, so a job without such a tree ends in the error
         // message.
         in.dialog.my_share_xmult_scores = 1;
         in.exclude_taxa = 1;
       },
       "rseed1;keep0 ;\npxol begin NTSch1_ 4 /notrees /ram x1.000000 =const-;" + rd + F + DRIVEN_HEAD +
           "conse2conf75conb10" + DRIVEN_TAIL + "hol 100/20;xmu = pco4  / { 0 } ;\n; return; px wait NTSch1_ ;" +
           nut(1, 0) +
           "px get ! NTSch1_; var: qqq ttt ; set qqq (-1);\nloop ntrees 0 if(isintgroup[ Task_0_NTSch1_ #1 ]) set qqq "
           "#1; endloop; end stop\nif ('qqq'<0) errmsg Task 0 returned no trees., some error occured; end\ncopytree "
           "'qqq'; set ttt ntrees; tgroup=4 (Stable_consensus) 'ttt';\ntchoose .+-'qqq';unique;var-qqq;\nquote "
           "Stable consensus is last tree., trees occuring in more than;\nquote one tree group were found "
           "independently by each task.; ",
       "P-XOL: task 0 will coordinate the work of tasks 1-3,\n"
       "       centralizing calculation of a stable consensus\n"},
      {"multiplying a driven search, sharing scores, excluded taxa", 4,
       [](NewTechInput& in) {
         in.dialog.is_a_parallel_run = 2;
         // Sharing while multiplying gives "pco1"; the next case, without sharing, has the same
         // command with no "pco" at all.
         in.dialog.my_share_xmult_scores = 1;
         in.exclude_taxa = 1;
         // Adds the clustering commands inside the job, after the constraints setting and before
         // the ratchet options.
         in.cluster_wagner = 40;
       },
       "rseed1;keep0 ;\npxol begin NTSch1_ 4 /notrees /ram x1.000000 =const-;bb:clu15;mul:wc40;" + rd + F +
           DRIVEN_HEAD + "noconse hit 1" + DRIVEN_TAIL + "xmu = pco1  / { 0 } ;\n; return; px wait NTSch1_ ;" +
           nut(1, 0) + "px get ! NTSch1_ ; best;",
       ""},
      {"multiplying a driven search with excluded taxa", 4,
       [](NewTechInput& in) {
         in.dialog.is_a_parallel_run = 2;
         in.exclude_taxa = 1;
       },
       "rseed1;keep0 ;\npxol begin NTSch1_ 4 /notrees /ram x1.000000 =const-;" + rd + F + DRIVEN_HEAD +
           "noconse hit 1" + DRIVEN_TAIL + "xmu = / { 0 } ;\n; return; px wait NTSch1_ ;" + nut(1, 0) +
           "px get ! NTSch1_ ; best;",
       ""},
      {"trees in memory divided until the hits are done", 4,
       [](NewTechInput& in) {
         in.dialog.start = 3;
         // The wait takes its count from the hits, so it ends at 6 however many tasks there are.
         in.xm.hits = 6;
       },
       "rseed1;keep0 ;\npxol begin NTSch1_ 4 /notrees /ram x1.000000 =const-;" + rd +
           "; return; px wait ( numreps[ NTSch1_ ] >= 6 ) NTSch1_ ;\n" + nut(1, 0) + "px get ! NTSch1_ ; best;",
       ""},
  };
  for (const Case& c : cases) {
    // Each case starts the numbering again because the expected texts all name the job NTSch1_.
    num_parallel_autoruns = 0;
    can_do_parallel = c.tasks;
    NewTechInput in = base();
    // Dividing is the starting point; it is set before the case's own changes so that a case can
    // replace it with 2.
    in.dialog.is_a_parallel_run = 1;
    c.set(in);
    const NewTechText out = customized_search(in);
    EXPECT_EQ(out.text, c.text) << c.what;
    EXPECT_EQ(out.notes, c.notes) << c.what;
    EXPECT_EQ(out.error, "") << c.what;
    // The caller learns through this flag that the command refers to the group of excluded taxa,
    // written as "{ 0 }" in the texts.
    EXPECT_EQ(out.sets_exclusion_group, bool(in.exclude_taxa)) << c.what;
    EXPECT_EQ(num_parallel_autoruns, 1) << c.what;
  }
}

// Fusing processes coordinate groups of tasks: a quarter of the tasks, at
// most one per hit, and at least one, so that one to three tasks still make
// a job (one process coordinating them all).
TEST_F(NewTechSearchText, FusingProcessesWithFewTasks) {
  struct Case {
    int tasks, hits;
    int processes, group, hits_each;
  };
  // For 8 tasks and 3 hits, a quarter of the tasks is 2, below the 3 hits, so there are 2
  // processes, groups of 8/2 = 4 and 3/2 = 1 hit each. For 12 tasks and 2 hits the quarter is 3,
  // but the hits limit it to 2, giving groups of 6. One to three tasks give groups of 3.
  const Case cases[] = {{1, 1, 1, 3, 1}, {2, 3, 1, 3, 3}, {3, 5, 1, 3, 5}, {8, 3, 2, 4, 1}, {12, 2, 2, 6, 1}};
  for (const Case& c : cases) {
    num_parallel_autoruns = 0;
    can_do_parallel = c.tasks;
    NewTechInput in = base();
    in.dialog.is_a_parallel_run = 1;
    in.dialog.my_share_xmult_scores = 1;
    in.xm.hits = c.hits;
    in.xm.autoconst = 1;
    const NewTechText out = customized_search(in);
    const std::string t = std::to_string(c.tasks);
    const std::string what = "tasks " + t + ", hits " + std::to_string(c.hits);
    // The message counts one task less than the group size used in the command, because the
    // coordinating process is itself a member: a group of 4 is told as 3 slave tasks.
    EXPECT_EQ(out.notes,
              "P-XOL: to run " + std::to_string(c.hits) + " hits with " + t + " slave tasks, " +
                  std::to_string(c.processes) + " separate fusing processes\n       will coordinate group(s) of " +
                  std::to_string(c.group - 1) + " slave tasks and do " + std::to_string(c.hits_each) + " hits each\n")
        << what;
    // All the rows have at most 5 hits, so the lower bound of 100 decides here; ten per hit would
    // exceed it only from 11 hits on.
    const std::string hold = "hol " + std::to_string(std::max(100, 10 * c.hits)) + "/40;";
    // The job asks for memory x1.500000 although the fixture sets the factor to 1.0, so this plan
    // raises it. The other jobs above keep x1.000000.
    EXPECT_EQ(out.text, "rseed1;keep0 ;\npxol begin NTSch1_ " + t + " /notrees /ram x1.500000 =const-;" + R + D + F +
                            DRIVEN_HEAD + "noconse hit " + std::to_string(c.hits_each) +
                            "nogive notarg noupda autoc 1 xmix;" + hold +
                            "xmu = xmix filt 5 pco3:" + std::to_string(c.group) + "*& ;\n; return; px wait NTSch1_ ;" +
                            nut(1, 0) + "px get ! NTSch1_ ; best;")
        << what;
  }
}

TEST_F(NewTechSearchText, ConsensusJobRefusedWhenTreeGroupsAreTooFew) {
  can_do_parallel = 4;
  // Starting at 2 makes an unchanged counter distinguishable from one that was reset. A refused
  // job must not use up a number.
  num_parallel_autoruns = 2;
  NewTechInput in = base();
  in.dialog.is_a_parallel_run = 1;
  in.dialog.my_share_xmult_scores = 1;
  in.xm.consense = 3;
  in.num_treegroups = 5;
  NewTechText out = customized_search(in);
  // A refusal leaves a lone ";" as the command, and the reason travels in the error member, so a
  // caller has to look at that as well.
  EXPECT_EQ(out.text, ";");
  EXPECT_EQ(out.error,
            "To run this routine with 4 tasks\nyou need to set the maximum number\nof tree groups to 5 or more "
            "(prior\nto reading data) with  Settings>Memory");
  EXPECT_EQ(num_parallel_autoruns, 2);
  in.num_treegroups = 6;  // one more than the tasks need
  out = customized_search(in);
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(num_parallel_autoruns, 3);
}

TEST_F(NewTechSearchText, DelayedTailBecomesThePostProcessing) {
  can_do_parallel = 4;
  delay_parallel_runs = 1;
  NewTechInput in = base();
  in.dialog.is_a_parallel_run = 2;
  const NewTechText out = customized_search(in);
  const std::string end = "; return; ";
  // Stops the test on a short text: the subtraction in the next check would wrap around and substr
  // would throw.
  ASSERT_GE(out.text.size(), end.size());
  EXPECT_EQ(out.text.substr(out.text.size() - end.size()), end);
  // Must be an ASSERT, since a std::string cannot be built from a null pointer.
  ASSERT_NE(gtk_ppostprocess, nullptr);
  // Waiting, making room, fetching and keeping the best trees have all moved out of the command,
  // in the same order as they would have in it.
  EXPECT_EQ(std::string(gtk_ppostprocess), "px wait NTSch1_ ;" + nut(1, 0) + "px get ! NTSch1_ ; best;");
  EXPECT_EQ(out.notes, "");
}

}  // namespace

// --- The dialog's working values ----------------------------------------------------

namespace {

// Every setting the dialog reads or writes, given back after each case.
struct DialogModel : ::testing::Test {
  // These members are filled when the fixture object is made, before SetUp runs, and a new object
  // is made for each test. They therefore hold the values from before the test changed anything.
  NewTechSettings saved_settings = new_tech_settings();
  NewTechDialogSettings saved_dialog = new_tech_dialog;
  SearchDialogSettings saved_shared = search_dialog_settings;
  int saved_seed = ranseed, saved_collapse = autocollapse_searches;
  void SetUp() override { NewTechText_::reset(); }
  void TearDown() override {
    set_new_tech_settings(saved_settings);
    new_tech_dialog = saved_dialog;
    search_dialog_settings = saved_shared;
    set_random_seed(saved_seed);
    set_autocollapse_searches(saved_collapse);
    NewTechText_::reset();
  }
};

// Settings with a value of their own in every field.
NewTechSettings sample_settings() {
  NewTechSettings s;
  s.hits = 4;
  s.replications = 6;
  s.update = 1;
  s.autoconst = 2;
  s.chklevel = 0;
  // -1 stands for an option that is off, since 0 is a valid target: switching the target on
  // without a stored one gives 0.
  s.targetscore = -1;
  s.giveupscore = 120;
  s.rss = 1;
  s.css = 0;
  s.xss = 1;
  s.ratchet = 7;
  // Drift, fusing, check level and consensus are 0, so loading and clicking can be tested from the
  // off state, while ratchet and give-up start on.
  s.drift = 0;
  s.fuse = 0;
  s.consense = 0;
  s.confactor = 75;
  s.conbase = 10;
  s.multiply = 1;
  s.dumpfuse = 0;
  s.gfuse = 4;
  s.ratiters = 7;
  s.ratshift = 30;
  s.ratupfact = 5;
  s.ratdnfact = 6;
  s.ratgiveupperc = 80;
  s.dft.dftiters = 0;
  s.dft.dftshift = 40;
  s.dft.dftmaxabs = 2;
  s.dft.dftmaxrel = 0.3;
  s.dft.dftxfactor = 2.5;
  s.dft.dftgiveupperc = 90;
  s.dft.dfttakequals = 1;
  s.sec.ssnumrounds = 4;
  s.sec.ssnumstarts = 3;
  s.sec.ssglobaltbr = 9;
  s.sec.ss_large_globaltbr = 8;
  s.sec.ssdriftcycles = 5;
  s.sec.ssgotodrift = 70;
  s.sec.ssmaxsubfactor = 40;
  s.sec.ssminfork = 11;
  s.sec.ssminsize = 20;
  s.sec.ssmaxsize = 30;
  s.fuserounds = 3;
  s.fuseminfork = 6;
  s.fuseswapit = 1;
  return s;
}

NewTechOpening opening(int trees, int jaking) {
  NewTechOpening o;
  // Only the tree count and the resampling flag vary; the other fields are fixed, and a test
  // changes them on the returned object before loading, as is done with the constraints and the
  // number of tasks.
  o.trees_in_mem = trees;
  o.jaking = jaking;
  o.autocollapse_searches = 1;
  o.constraints = 0;
  o.ranseed = 17;
  return o;
}

TEST_F(DialogModel, OpeningLoadsTheSettingsAndTheRememberedStart) {
  const NewTechSettings s = sample_settings();
  search_dialog_settings = {1, 1};  // replace, enforce (no constraints: enforce is off)
  struct Case {
    int remembered, trees, jaking, parallel_run, can_do;
    int start, replace;
  };
  // A remembered start of 3 survives only with trees in memory, no resampling and no job that can
  // really run; otherwise it falls back to 2. In the fifth row a job with 4 tasks forces 2, and in
  // the sixth the same wish with 0 tasks leaves 3. Replacing is off whenever 3 was remembered,
  // even after the fallback.
  for (const Case& c :
       {Case{1, 3, 0, 0, 0, 1, 1}, Case{3, 3, 0, 0, 0, 3, 0}, Case{3, 0, 0, 0, 0, 2, 0}, Case{3, 3, 1, 0, 0, 2, 0},
        Case{3, 3, 0, 1, 4, 2, 0}, Case{3, 3, 0, 1, 0, 3, 0}, Case{2, 3, 0, 0, 0, 2, 1}}) {
    new_tech_dialog.start = c.remembered;
    new_tech_dialog.is_a_parallel_run = c.parallel_run;
    NewTechOpening o = opening(c.trees, c.jaking);
    o.can_do_parallel = c.can_do;
    NewTechDialogWork d;
    NewTechWork w;
    // Set to 1 so the check below proves that loading clears this program-wide flag each time.
    autosetit = 1;
    load_new_tech(d, w, s, o);
    SCOPED_TRACE(testing::Message() << "remembered " << c.remembered << " trees " << c.trees << " jaking " << c.jaking
                                    << " job " << c.parallel_run << "/" << c.can_do);
    EXPECT_EQ(d.start, c.start);
    EXPECT_EQ(d.replace, c.replace);
    // The driven flag is kept in the second object and must agree with the start in the first, so
    // code that changes one has to change both.
    EXPECT_EQ(w.driven_start, c.start == 1 ? 1 : 0);
    EXPECT_EQ(autosetit, 0);
  }
  NewTechDialogWork d;
  NewTechWork w;
  new_tech_dialog.start = 1;
  new_tech_dialog.numofaddseqs = 33;
  load_new_tech(d, w, s, opening(3, 0));
  // Not a setting of its own: it is derived from the three sectorial flags.
  EXPECT_EQ(d.sectorial, 1);  // rss and xss are set
  EXPECT_EQ(d.enforce, 0);
  EXPECT_EQ(d.collapse, 1);
  EXPECT_EQ(d.seed, 17);
  EXPECT_EQ(d.addseqs, 33);
  EXPECT_EQ(d.hits, 4);
  EXPECT_EQ(d.giveup, 120);
  EXPECT_EQ(d.target, -1);
  EXPECT_EQ(d.fuserounds, 3);
  EXPECT_EQ(w.ratchet_cycles, 7);
  EXPECT_EQ(w.ratshift, 30);
  EXPECT_EQ(w.drift_cycles, 0);
  EXPECT_EQ(w.dftmaxrel, 0.3);
  EXPECT_EQ(w.ssminfork, 11);
  EXPECT_EQ(w.gfuse, 4);
  EXPECT_EQ(w.rss + w.css + w.xss, 2);
  // With constraints the enforcing is loaded.
  NewTechOpening o = opening(3, 0);
  o.constraints = 1;
  load_new_tech(d, w, s, o);
  EXPECT_EQ(d.enforce, 1);
}

TEST_F(DialogModel, ControlsSwitchOptionsOnWithTheSettingOrADefault) {
  NewTechSettings s = sample_settings();
  NewTechSettings zero;  // every xmult value 0 or off
  zero.giveupscore = zero.targetscore = -1;
  struct Case {
    int number;
    const NewTechSettings* settings;
    // A pointer to member lets one table check the ratchet, drift and fusing counters with the
    // same loop body.
    int NewTechWork::*cycles;  // the value looked at in the sub-dialogs' values (or null)
    int before, after;
  };
  // A click on an option that is on gives 0. On one that is off it takes the stored value, as with
  // 7 for the ratchet, or a default when that is 0: 10 for ratchet and drift, 5 for fusing.
  for (const Case& c :
       {Case{120, &s, &NewTechWork::ratchet_cycles, 0, 7}, Case{120, &zero, &NewTechWork::ratchet_cycles, 0, 10},
        Case{120, &s, &NewTechWork::ratchet_cycles, 3, 0}, Case{639, &zero, &NewTechWork::drift_cycles, 0, 10},
        Case{639, &s, &NewTechWork::drift_cycles, 4, 0}, Case{640, &zero, &NewTechWork::fusing_rounds, 0, 5},
        Case{640, &s, &NewTechWork::fusing_rounds, 2, 0}}) {
    NewTechDialogWork d;
    NewTechWork w;
    w.*c.cycles = c.before;
    EXPECT_TRUE(new_tech_click(d, w, c.number, *c.settings));
    EXPECT_EQ(w.*c.cycles, c.after) << c.number << " from " << c.before;
  }
  // From here on one pair of objects is used for all the clicks, so each result depends on those
  // before it and the order matters.
  NewTechDialogWork d;
  NewTechWork w;
  new_tech_click(d, w, 129, zero);
  EXPECT_EQ(d.chklevel, 3);
  new_tech_click(d, w, 129, zero);
  EXPECT_EQ(d.chklevel, 0);
  new_tech_click(d, w, 134, s);
  EXPECT_EQ(d.giveup, 120);
  new_tech_click(d, w, 134, s);
  EXPECT_EQ(d.giveup, -1);
  new_tech_click(d, w, 772, zero);
  EXPECT_EQ(d.target, 0);
  // Choosing consensus takes the default of 2 because none is stored, and sets the hits to 0. The
  // two aims exclude each other, and the click after this one brings the 4 stored hits back.
  new_tech_click(d, w, 771, zero);
  EXPECT_EQ(d.consense, 2);
  EXPECT_EQ(d.hits, 0);
  new_tech_click(d, w, 770, s);
  EXPECT_EQ(d.consense, 0);
  EXPECT_EQ(d.hits, 4);
  new_tech_click(d, w, 650, s);
  EXPECT_EQ(d.start, 3);
  // Choosing the trees in memory must clear the driven flag too, and the control clicked next sets
  // it again.
  EXPECT_EQ(w.driven_start, 0);
  new_tech_click(d, w, 759, s);
  EXPECT_EQ(w.driven_start, 1);
  // An unknown control number is reported with false, so a caller can tell that the click was not
  // handled.
  EXPECT_FALSE(new_tech_click(d, w, 4242, s));
}

TEST_F(DialogModel, SpinsAreTakenOnlyForOptionsThatAreOn) {
  NewTechSpins spins;
  spins.replications = 9;
  spins.chklevel = 5;
  spins.target = 300;
  spins.giveup = 200;
  spins.consense = 4;
  spins.confactor = 60;
  spins.conbase = 12;
  spins.hits = 8;
  spins.addseqs = 40;
  spins.seed = 99;
  NewTechDialogWork d;  // driven start, every option off
  store_new_tech_spins(d, spins, 0);
  EXPECT_EQ(d.replications, 9);
  EXPECT_EQ(d.chklevel, 0);
  // An option that is off keeps its mark, -1 or 0, although its spin shows 300; storing that
  // number would silently switch the option on.
  EXPECT_EQ(d.target, -1);
  EXPECT_EQ(d.giveup, -1);
  EXPECT_EQ(d.consense, 0);  // "Find minimum length" stays chosen
  EXPECT_EQ(d.hits, 8);
  // Addition sequences belong to start 2 only, so the default 10 stays until the start is changed
  // near the end of this test.
  EXPECT_EQ(d.addseqs, 10);
  EXPECT_EQ(d.seed, 99);
  d.chklevel = 1;
  // A target of 0 already counts as on, so the spin's 300 is taken this time.
  d.target = 0;
  d.consense = 2;
  store_new_tech_spins(d, spins, 1);  // resampling: the seed is not read
  EXPECT_EQ(d.chklevel, 5);
  EXPECT_EQ(d.target, 300);
  EXPECT_EQ(d.consense, 4);
  EXPECT_EQ(d.conbase, 12);
  EXPECT_EQ(d.hits, 8);
  EXPECT_EQ(d.seed, 99);
  d.start = 2;
  spins.seed = 5;
  store_new_tech_spins(d, spins, 0);
  EXPECT_EQ(d.addseqs, 40);
  EXPECT_EQ(d.seed, 5);
}

TEST_F(DialogModel, SectorialChecksKeepOkInsensitive) {
  struct Case {
    int enforce, sectorial, rss, css, xss, start;
    int failed;
  };
  // Result 1 means sectorial searches are on with none of the three kinds chosen. Result 2 means
  // css from trees in memory without enforced constraints; enforcing them or using start 2 clears
  // it. With the sectorial option off, the kinds are not looked at.
  for (const Case& c :
       {Case{0, 0, 0, 0, 0, 1, 0}, Case{0, 1, 0, 0, 0, 1, 1}, Case{1, 1, 0, 0, 0, 3, 1}, Case{0, 1, 0, 1, 0, 3, 2},
        Case{1, 1, 0, 1, 0, 3, 0}, Case{0, 1, 0, 1, 0, 2, 0}, Case{0, 1, 1, 0, 0, 3, 0}, Case{0, 0, 0, 1, 0, 3, 0}}) {
    NewTechDialogWork d;
    NewTechWork w;
    d.enforce = c.enforce;
    d.sectorial = c.sectorial;
    d.start = c.start;
    w.rss = c.rss;
    w.css = c.css;
    w.xss = c.xss;
    EXPECT_EQ(new_tech_check(d, w), c.failed)
        << c.enforce << c.sectorial << " " << c.rss << c.css << c.xss << " start " << c.start;
  }
}

// The drift and sector settings that no control shows go back through OK as
// they were: the dialog writes the records whole, as it read them.
TEST_F(DialogModel, OkKeepsTheSettingsNoControlShows) {
  NewTechSettings before = sample_settings();
  before.dft.dftnumflat = 4;
  before.dft.dftrflat = 0.5;
  before.dft.dftstop = 77;
  before.sec.ss_type = 3;
  before.sec.serial_xss_chunkbeg = 5;
  before.sec.numusersels[2] = 9;
  before.sec.ssstopscore = 12;
  // The order is the point of the test: put the settings in force, load the dialog from them,
  // store it without a click, then read them back. Values lost on the way would come back as
  // defaults.
  set_new_tech_settings(before);
  NewTechDialogWork d;
  NewTechWork w;
  load_new_tech(d, w, new_tech_settings(), opening(3, 0));
  store_new_tech(d, w, NewTechSpins{}, 1);
  const NewTechSettings after = new_tech_settings();
  EXPECT_EQ(after.dft.dftnumflat, 4);
  EXPECT_EQ(after.dft.dftrflat, 0.5);
  EXPECT_EQ(after.dft.dftstop, 77);
  EXPECT_EQ(after.sec.ss_type, 3);
  EXPECT_EQ(after.sec.serial_xss_chunkbeg, 5);
  EXPECT_EQ(after.sec.numusersels[2], 9);
  EXPECT_EQ(after.sec.ssstopscore, 12);
  // And those the controls show come back as loaded.
  EXPECT_EQ(after.sec.ssminsize, before.sec.ssminsize);
  EXPECT_EQ(after.dft.dftmaxrel, before.dft.dftmaxrel);
}

// OK writes the working values through the owners' setters; the search
// composed from the settings then in force carries them.
TEST_F(DialogModel, OkWritesTheSettingsAndTheSearchCarriesThem) {
  set_new_tech_settings(sample_settings());
  new_tech_dialog = NewTechDialogSettings{};
  search_dialog_settings = {1, 0};
  NewTechDialogWork d;
  NewTechWork w;
  load_new_tech(d, w, new_tech_settings(), opening(3, 0));
  // The user: random addition sequences, sectorial searches off, drifting
  // on, fusing on, keep all, no collapsing.
  NewTechSettings s = new_tech_settings();
  // The settings argument supplies the values for what is switched on. Stored drift and fusing are
  // both 0, so these clicks bring in the defaults 10 and 5 that are checked below.
  for (int n : {648, 619, 639, 640, 126, 122}) new_tech_click(d, w, n, s);
  // Changed in the working values only; it reaches the settings when the dialog is stored.
  w.ratshift = 25;  // as the ratchet sub-dialog leaves it
  NewTechSpins spins;
  spins.addseqs = 12;
  spins.hits = 4;
  spins.seed = 321;
  spins.giveup = 110;
  store_new_tech(d, w, spins, 0);
  s = new_tech_settings();
  EXPECT_EQ(s.rss + s.css + s.xss, 0);
  EXPECT_EQ(s.drift, 10);
  // The number of drift cycles goes to two places, the search's own drift count and the iterations
  // of the drift options, and both must agree. The ratchet does the same with 7.
  EXPECT_EQ(s.dft.dftiters, 10);
  EXPECT_EQ(s.fuse, 5);
  EXPECT_EQ(s.ratchet, 7);
  EXPECT_EQ(s.ratiters, 7);
  EXPECT_EQ(s.ratshift, 25);
  EXPECT_EQ(s.giveupscore, 110);  // on: the spin's value
  EXPECT_EQ(s.replications, 6);   // not the driven start: kept
  EXPECT_EQ(s.gfuse, 4);
  EXPECT_EQ(s.fuserounds, 3);
  EXPECT_EQ(new_tech_dialog.start, 2);
  EXPECT_EQ(new_tech_dialog.numofaddseqs, 12);
  EXPECT_EQ(new_tech_dialog.keepallt, 1);
  EXPECT_EQ(autocollapse_searches, 0);
  EXPECT_EQ(ranseed, 321);
  // The settings are read again after storing, so the text is built from what OK wrote and not
  // from the working objects.
  const NewTechText out = customized_search(new_tech_input(s, new_tech_sub));
  RatchetValues r{7, 5, 6, 0, 25, 80, 0};
  DriftSettings dft;
  dft.dftiters = 10;
  dft.dftmaxabs = 2;
  dft.dftmaxrel = 0.3;
  dft.dftshift = 40;
  dft.dftgiveupperc = 90;
  dft.dftxfactor = 2.5;
  dft.dfttakequals = 1;
  // The options are composed from expected values typed in above. The 12 sequences come from the
  // spin, while "hit1" shows that the 4 hits play no part with this start. Seed 321 and "keep"
  // also come from the stored dialog, and "keep0" from the replace setting.
  EXPECT_EQ(out.text, "const-;rseed321;keep0 ;\nxm:noverb keep;" + ratchet_options(r) + drift_options(dft) +
                          "tf:rou3minf6nobest nok nochoo swap;\n"
                          "xm:rep12hit1nota nogive fuse5dri10chk0 rat7norss nocss noxss autoc 1 xmix;xm;\n");
  // Resampling: the seed shown is the one loaded, not the spin's.
  d.seed = 44;
  store_new_tech(d, w, spins, 1);
  EXPECT_EQ(ranseed, 44);
}

}  // namespace
