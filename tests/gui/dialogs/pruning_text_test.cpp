// The commands of the pruning dialogs and the single-task parallel jobs in
// which three of them run in the background.
#include "gui/dialogs/pruning_text.h"

#include <gtest/gtest.h>

#include <string>

// Builds a settings struct for each pruning command, passes it to the function that composes the
// command, and compares the text exactly, spaces included. The same command functions serve plain
// and parallel runs; a flag adds the "{ 0 }" that a job's task needs. A finished command then goes
// to single_task_job, which wraps it in a begin line and a return step and makes the
// post-processing text. Settings are reused between checks, so later expectations build on fields
// set earlier.
TEST(PruningText, PrunedTrees) {
  struct Case {
    PrunedTreesSettings s;
    bool parallel;
    const char* text;
    int gain_after;
  };
  PrunedTreesSettings node = {};
  // Group 40 is sent as 31, the highest group number.
  node.node_choice = 1, node.node = 11, node.combinable = 1, node.option = "& ", node.group = 40, node.gain = 2;
  PrunedTreesSettings bad_gain = {};
  bad_gain.gain = 10, bad_gain.option = "* ";
  // The second argument is 10, so a gain of 10 is out of range: it is sent as ">0" and also
  // written back to the settings, while a gain of 2 stays.
  for (const Case& c : {Case{{}, false, "prunne   =1  >0  / ;", 0}, Case{bad_gain, false, "prunne *  =1  >0  / ;", 0},
                        Case{node, true, "pruncom &  [11]=1  >2  / { 0 }  >31 ;", 2}}) {
    PrunedTreesSettings s = c.s;
    EXPECT_EQ(pruned_trees_command(s, 10, c.parallel), c.text);
    EXPECT_EQ(s.gain, c.gain_after);
  }
}

TEST(PruningText, IterPcrQuickPrunesAndPrunsets) {
  IterPcrSettings pcr;
  EXPECT_EQ(iter_pcr_command(pcr, 10, false), "pcrpr =1  / ;");  // gain 0: no gain at all
  pcr.majority = 1, pcr.cutoff = 60, pcr.node_choice = 1, pcr.node = 12, pcr.gain = 3, pcr.save = 1, pcr.group = 4;
  EXPECT_EQ(iter_pcr_command(pcr, 10, true), "pcrpr (maj 60) [12 ] =1  >3  /  { 0 } >4;");

  QuickPrunesSettings q;
  EXPECT_EQ(quick_prunes_command(q), "prunmaj[1 1; prunmaj =1  0;");
  q.freqdiff = 1, q.tree = 2, q.worst = 4, q.factor = 3, q.save = 1, q.group = 5;
  // The factor is written twice, so 3 gives "[3 3".
  EXPECT_EQ(quick_prunes_command(q), "prunmaj[3 3; prunmaj =4 * 2 / >5;");

  PrunsetsSettings p;
  EXPECT_EQ(prunsets_command(p, false), "prupdn 0 1 >:0.5 =3|75 ;");
  // The penalty is kept in tenths: 15 is sent as 1.5.
  p.separator = -1, p.penalty = 15, p.tree = 2, p.up = 1, p.freqdiff = 1, p.cutoff = 40;
  EXPECT_EQ(prunsets_command(p, true), "prupdn 0 1 [2]<*:1.5 =3&40|0 / { 0 } ;");
}

TEST(PruningText, PrunsetGroupsAtOpening) {
  struct Case {
    int source, destination;
    uint32_t defined;
    int want_source, want_destination;
  };
  // Bit n of the mask says that group n is defined: 0x5 is groups 0 and 2, 0x50 groups 4 and 6.
  // With no bit set the source becomes 32, one past the last bit, so it can't be taken for a real
  // group.
  for (const Case& c : {Case{3, 1, 0x8u, 3, 1},            // defined: kept
                        Case{3, 0, 0x5u, 0, 1},            // group 0 defined: taken, B moves off it
                        Case{5, 2, 0x50u, 4, 2},           // the lowest defined group
                        Case{5, 0, 0x80000000u, 31, 0},    // 31: B was 0 already
                        Case{31, 31, 0x80000000u, 31, 0},  // B equal to 31 becomes 0
                        Case{2, 1, 0u, 32, 1}}) {          // none defined
    PrunsetsSettings s;
    s.source = c.source, s.destination = c.destination;
    fix_prunset_groups(s, c.defined);
    EXPECT_EQ(s.source, c.want_source) << c.source << " " << c.defined;
    EXPECT_EQ(s.destination, c.want_destination) << c.source << " " << c.defined;
  }
}

TEST(PruningText, SingleTaskJobs) {
  parallel_xmem = 1.0;
  JobEnvironment env;
  env.display_kb = 500, env.nt = 8;
  const DialogJob job{3, "Prun3_"};
  const std::string cmd = "prunne   =1  >0  / { 0 } ;";
  // Group -1 means that no group comes back, so the post-processing only gets the job.
  SingleTaskJob plain = single_task_job(job, cmd, -1, env);
  EXPECT_EQ(plain.text, "pxol begin Prun3_ 1 /trees . {0} /ram x1.000000= txts 500;lint-;" + cmd + "return text;");
  EXPECT_EQ(plain.postprocess, "px get Prun3_ ;");

  // Name widths: cut at a width, or whole.
  env.name_width = 12;
  EXPECT_EQ(single_task_begin(job, env), "pxol begin Prun3_ 1 /trees . {0} /ram x1.000000= txts 500;lint-;taxn[12;");
  env.name_width = -1;
  EXPECT_EQ(single_task_begin(job, env), "pxol begin Prun3_ 1 /trees . {0} /ram x1.000000= txts 500;lint-;taxn[!;");
  env.name_width = 0;

  // A group returned: the task's macro, and the post-processing that rebuilds
  // the group, with "sil-con;" unless output is silenced and "rep=;" with
  // status reports.
  const std::string task =
      "sil=bu;k0;if(taxingp[2]>1) tr(...);prunta0/+.-{2};else tr(...)*(...);prunta1/+{2};end return text;";
  const std::string macro =
      "var-; var: nnn; set nnn ntrees+1; px get PrUpDn4_ ; if(ntrees<'nnn') errmsg Job PrUpDn4_ failed to return "
      "taxon-groups (via trees);else rep-;sil=con; if(ntrees=='nnn') agroup=2 @'nnn' 8;else set nnn ++ ; agroup=2 "
      ". <2 @'nnn' 8; set nnn -- ; end end keep 'nnn'; var-nnn;";
  struct Case {
    int silent, report;
    std::string tail;
  };
  // Silent is not a plain on/off value: 0 and 1 still add "sil-con;", 2 and 4 do not. In the
  // macro, nnn is the number of the first tree to arrive: with ntrees at 5 it is 6, so 5 after the
  // get is the error, 6 the one-tree branch and 7 the other.
  for (const Case& c : {Case{0, 0, "sil-con;"}, Case{2, 1, "rep=;"}, Case{4, 0, ""}, Case{1, 1, "sil-con;rep=;"}}) {
    env.silent = c.silent, env.report_status = c.report;
    SingleTaskJob g = single_task_job({4, "PrUpDn4_"}, "prupdn 0 2 >:0.5 =3|75 / { 0 } ;", 2, env);
    EXPECT_EQ(g.text, single_task_begin({4, "PrUpDn4_"}, env) + "prupdn 0 2 >:0.5 =3|75 / { 0 } ;" + task);
    EXPECT_EQ(g.postprocess, macro + c.tail);
  }
}
