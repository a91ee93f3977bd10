// The commands of the agreement-subtree, resolutions and swap-and-record
// dialogs, and the agreement job.
#include "gui/dialogs/agreement_text.h"

#include <gtest/gtest.h>

#include <string>

// The first value picks the mark after the sign (1 gives "*", 2 gives "&") and a second value of 1
// turns "+" into "!", so {1, 1, 0} reads "!*". Blanks count in the comparison.
TEST(AgreementText, Commands) {
  EXPECT_EQ(agreement_command({}), "prunne +  ; ");
  EXPECT_EQ(agreement_command({1, 1, 0}), "prunne !*  ; ");
  EXPECT_EQ(agreement_command({2, 0, 0}), "prunne +&  ; ");

  EXPECT_EQ(resolutions_command({}), "resols   ;");
  EXPECT_EQ(resolutions_command({1, 9, "& "}), "resols &  [9 ];");

  struct Case {
    SwapRecordSettings s;
    const char* text;
  };
  // The last two rows differ only in their first value: with 0 the 2 and the 7 stay out of the
  // command and "*" stands alone.
  for (const Case& c :
       {Case{{}, "chkmoves [/1 ;"}, Case{{1, 2, 3, 0, 0, 0}, "chkmoves /3 ;"},  // by number of moves, limit 3
        Case{{1, 3, 2, 1, 7, 0}, "chkmoves &/2  >7 ;"}, Case{{0, 3, 2, 1, 7, 0}, "chkmoves *; "}})
    EXPECT_EQ(swap_record_command(c.s), c.text);
}

TEST(AgreementText, AgreementJob) {
  // Set before the jobs are built, since the begin command carries it with six decimals, as
  // x1.000000.
  parallel_xmem = 1.0;
  JobEnvironment env;
  env.display_kb = 100;
  const std::string begin = "pxol begin Agree2_ 1 /trees . {0} /ram x1.000000= txts 100;lint-;";
  SingleTaskJob text = agreement_job({2, "Agree2_"}, {}, env);
  EXPECT_EQ(text.text, begin + "var: ttt; set ttt ntrees + 1; prunne +  ; k0;return text;");
  EXPECT_EQ(text.postprocess, "px get Agree2_ ;");
  SingleTaskJob saved = agreement_job({2, "Agree2_"}, {1, 0, 1}, env);
  EXPECT_EQ(saved.text, begin + "var: ttt; set ttt ntrees + 1; prunne +*  ; tchoose \"ttt\".;return text;");
  // The count is taken around the fetch: with ntrees 4, nnn is 5; if three trees arrive, ntrees is
  // 7 and 7+1-5 reports 3. If none arrive, 4 < 5 gives the error message.
  EXPECT_EQ(saved.postprocess,
            "var-; var: nnn; set nnn ntrees+1; px get Agree2_ ; if(ntrees<'nnn') errmsg Job Agree2_ failed to return "
            "any agreement subtrees!;else set nnn ntrees+1-'nnn'; quote P-XOL: job Agree2_ returned 'nnn' agreement "
            "subtrees\n;var-nnn;");
  // A swap-and-record report ends its command with ";" before the job's return.
  SwapRecordSettings s;
  SingleTaskJob swap = single_task_job({5, "ChkMv5_"}, swap_record_command(s), -1, env);
  EXPECT_NE(swap.text.find("chkmoves [/1 ;return text;"), std::string::npos);
}
