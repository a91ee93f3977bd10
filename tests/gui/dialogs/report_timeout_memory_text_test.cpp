// The texts of the progress-report, time-out and memory dialogs.
#include "gui/dialogs/report_timeout_memory_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ReportOptionsText, SwitchedOffIntervalsAreSentAsZero) {
  struct Case {
    ReportChoice c;
    const char* want;
  };
  for (const Case& k :
       {Case{{}, "repo=;repo+0/0/0;"}, Case{{0, 0, 0, 0, 0, 0, 0}, "repo-;repo+0/0/0;"},
        Case{{1, 1, 30, 0, 0, 0, 0}, "repo=;repo+30/0/0;"}, Case{{1, 0, 30, 1, 5, 1, 200}, "repo=;repo+0/5/200;"}})
    EXPECT_EQ(report_options_text(k.c), k.want);
}

TEST(TimeoutText, SecondsSplitAndCarried) {
  const TimeoutChoice t = timeout_from_seconds(3725);
  EXPECT_EQ(t.on, 1);
  EXPECT_EQ(t.hours, 1);
  EXPECT_EQ(t.minutes, 2);
  EXPECT_EQ(t.seconds, 5);
  EXPECT_EQ(timeout_text(t), "timeout 3725;");
  EXPECT_EQ(timeout_from_seconds(0).on, 0);
  TimeoutChoice off = t;
  off.on = 0;
  EXPECT_EQ(timeout_text(off), "timeout 0;");

  // 75 seconds typed with 59 minutes and 1 hour: 2 hours, 0 minutes, 15 seconds.
  TimeoutChoice c{1, 1, 59, 75};
  carry_seconds(c);
  EXPECT_EQ(c.hours, 2);
  EXPECT_EQ(c.minutes, 0);
  EXPECT_EQ(c.seconds, 15);
  TimeoutChoice m{1, 0, 130, 7};
  carry_minutes(m);
  EXPECT_EQ(m.hours, 2);
  EXPECT_EQ(m.minutes, 10);
  EXPECT_EQ(m.seconds, 7);
  // The carried time is the time typed: an oracle by plain arithmetic.
  for (int h = 0; h < 3; ++h)
    for (int mi = 0; mi < 130; mi += 7)
      for (int s = 0; s < 200; s += 11) {
        TimeoutChoice x{1, h, mi, s};
        carry_seconds(x);
        EXPECT_EQ(timeout_seconds(x), 3600 * h + 60 * mi + s);
        EXPECT_LT(x.seconds, 60);
      }
}

TEST(MemoryText, CommandsOnlyForWhatChanged) {
  MemorySettings s;
  s.Minram = 16000000;
  const MemoryChoice loaded = memory_choice(s);
  EXPECT_EQ(loaded.percent, 100);  // a proportion of 0 shows as 100 %
  EXPECT_DOUBLE_EQ(loaded.mbytes, 16.0);
  // Unchanged: only the proportion, shown as 100 % for 0, is sent (as 1.00).
  EXPECT_EQ(memory_commands(loaded, s), std::vector<std::string>{"mxram *1.00;"});

  s.ram_x_proportion = 1.0;
  EXPECT_TRUE(memory_commands(memory_choice(s), s).empty());
  // An arena the spin shows rounded (16777216 bytes as 16.78) is not
  // changed by an OK that leaves it alone, only by a changed value.
  MemorySettings odd = s;
  odd.Minram = 16777216;
  MemoryChoice shown = memory_choice(odd);
  shown.mbytes = 16.78;
  EXPECT_TRUE(memory_commands(shown, odd).empty());
  shown.mbytes = 16.5;
  EXPECT_EQ(memory_commands(shown, odd), std::vector<std::string>{"mxram 16.50;"});

  MemoryChoice c = memory_choice(s);
  c.namesize = 64;
  c.mbytes = 20.5;
  c.percent = 150;
  c.treegroups = 40;
  c.xlinks = 3;
  c.step_allowed = 0;
  c.no_shrink = 1;
  EXPECT_EQ(memory_commands(c, s), (std::vector<std::string>{"taxnam+64;", "mxram 20.50;", "mxram *1.50;", "tgr+40;",
                                                             "xlink=3;", "cost <;", "tshr!;"}));
  s.allow_sankoff = 0;
  s.allow_shrinkings = 0;
  const MemoryChoice d = memory_choice(s);
  EXPECT_EQ(d.step_allowed, 0);
  EXPECT_EQ(d.no_shrink, 1);
  MemoryChoice back = d;
  back.step_allowed = 1;
  back.no_shrink = 0;
  EXPECT_EQ(memory_commands(back, s), (std::vector<std::string>{"cost >;", "tshr+;"}));
}

TEST(MemoryText, WithDataOnlyTheTreesAndVault) {
  MemorySettings s;
  s.data_loaded = 1;
  s.maxtrees = 100;
  MemoryChoice c = memory_choice(s);
  c.namesize = 99;  // not sent with data loaded
  EXPECT_TRUE(memory_commands(c, s).empty());
  struct Case {
    int maxtrees, vault, have_vault, t, v;
    std::vector<std::string> want;
  };
  for (const Case& k : {Case{100, 0, 0, 200, 0, {"hold 200;"}}, Case{100, 0, 0, 100, 10, {"hold 100/10;"}},
                        Case{100, 10, 0, 100, 10, {"hold 100/10;"}},  // vault size kept but not in use
                        Case{100, 10, 1, 100, 10, {}}, Case{100, 10, 1, 100, 0, {"hold 100;"}}}) {
    MemorySettings w = s;
    w.maxtrees = k.maxtrees;
    w.max_vault_trees = k.vault;
    w.have_vault = k.have_vault;
    MemoryChoice x = memory_choice(w);
    x.maxtrees = k.t;
    x.vault = k.v;
    EXPECT_EQ(memory_commands(x, w), k.want) << k.t << "/" << k.v;
  }
}
