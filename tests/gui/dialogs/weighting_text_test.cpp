// The commands of the implied and extended implied weighting dialogs, and
// how the block kinds of extended weighting follow the block selections.
#include "gui/dialogs/weighting_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ImpliedWeighting, CommandsOfEachFunctionAndScheme) {
  struct Case {
    ImpliedWeightingChoice c;
    const char* want;
  };
  ImpliedWeightingChoice user{1, 0, 1, 0, "weights.xol"};
  ImpliedWeightingChoice ratio{1, 0, 0, 1, ""};
  ratio.ratio = 12.5;
  ImpliedWeightingChoice k{1, 0, 0, 0, ""};
  k.k = 3;
  const auto with = [](ImpliedWeightingChoice c, int weighting, int autowt) {
    c.weighting = weighting;
    c.autoweighted = autowt;
    return c;
  };
  ImpliedWeightingChoice blanks = user;
  blanks.file_name = "my weights.xol";
  for (const Case& t : {
           Case{user, "p weights.xol; piwe=;"},
           Case{with(user, 0, 0), "p weights.xol; piwe-;"},
           Case{with(user, 1, 1), "p weights.xol; piwe+;"},
           Case{blanks, "p my^weights.xol; piwe=;"},
           // The function in force when the dialog opened: no file to read.
           Case{with(ImpliedWeightingChoice{1, 0, 1, 0, ""}, 1, 1), "piwe+;"},
           Case{ratio, "piwe=; piwe <12.500000;"},
           Case{with(ratio, 0, 0), "piwe-; piwe <12.500000;"},
           Case{with(ratio, 1, 1), "piwe+; piwe <12.500000;"},
           Case{k, "piwe]; piwe=; piwe: 3.000000;"},
           Case{with(k, 0, 0), "piwe-; piwe: 3.000000;"},
           Case{with(k, 1, 1), "piwe]; piwe+; piwe: 3.000000;"},
       })
    EXPECT_EQ(implied_weighting_command(t.c), t.want);
}

namespace {
XWeightsChoice blocks_of(std::vector<uint8_t> kinds) {
  XWeightsChoice c;
  c.blocks = std::move(kinds);
  recompute_kinds(c);
  return c;
}
}  // namespace

TEST(ExtendedWeighting, NothingInForceSwitchesItOff) {
  const XWeightsCommands t = xweights_commands(blocks_of({0, 0, 0}));
  EXPECT_EQ(t.start, "xpiwe-; ");
  EXPECT_EQ(t.per_block, "");
  EXPECT_EQ(t.end, "");
}

TEST(ExtendedWeighting, MissingEntriesAlone) {
  XWeightsChoice c = blocks_of({0, 0});
  c.missing = 1;
  c.percent = 50;
  c.strength = 5;
  const XWeightsCommands t = xweights_commands(c);
  EXPECT_EQ(t.start, "xpiwe=; ");
  EXPECT_EQ(t.per_block, "");
  EXPECT_EQ(t.end, "xpiwe(=0.500000 <5.000000;");
}

TEST(ExtendedWeighting, PerBlockCommandsInBlockOrder) {
  // Two blocks of constant weight and a third of average homoplasy: one
  // text with three commands, in block order.
  XWeightsChoice c = blocks_of({0, 1, 2, 1});
  c.constant_steps = 4;
  EXPECT_EQ(c.kinds_in_use(), 2);
  XWeightsCommands t = xweights_commands(c);
  EXPECT_EQ(t.start, "xpiwe=; ");
  EXPECT_EQ(t.per_block, "xpiwe /4x1 @1 . ; xpiwe [ @2 . ; xpiwe /4x1 @3 . ; ");
  EXPECT_EQ(t.end, "xpiwe ); ");
  // The codon kinds and individual weighting; a kind switched off is ignored
  // though its blocks keep it.
  c = blocks_of({0, 4, 8, 16, 2});
  c.kind_on[XW_AVERAGE] = 0;
  t = xweights_commands(c);
  EXPECT_EQ(t.per_block, "xpiwe [ @1 . /1:2:3 ; xpiwe [ @2 . /12:3 ; xpiwe ! @3 . ; ");
}

TEST(ExtendedWeighting, BlockSelectionsMoveBlocksBetweenKinds) {
  XWeightsChoice c = blocks_of({0, 0, 0, 0});
  // Blocks 1 and 2 get constant weight (block 0 is never assigned).
  apply_block_selection(c.blocks, 116, {1, 1, 1, 0});
  recompute_kinds(c);
  EXPECT_EQ(c.blocks, (std::vector<uint8_t>{0, 1, 1, 0}));
  EXPECT_EQ(c.kind_on[XW_CONSTANT], 1);
  // Block 2 moves to average homoplasy: it leaves the constant kind.
  apply_block_selection(c.blocks, 117, {0, 0, 1, 0});
  recompute_kinds(c);
  EXPECT_EQ(c.blocks, (std::vector<uint8_t>{0, 1, 2, 0}));
  EXPECT_EQ(c.kinds_in_use(), 2);
  // Block 1 moves too: the constant kind has no block left and goes off.
  apply_block_selection(c.blocks, 117, {0, 1, 1, 0});
  recompute_kinds(c);
  EXPECT_EQ(c.blocks, (std::vector<uint8_t>{0, 2, 2, 0}));
  EXPECT_EQ(c.kind_on[XW_CONSTANT], 0);
  EXPECT_EQ(c.kind_on[XW_AVERAGE], 1);
  // Unchoosing every block of a kind clears it.
  apply_block_selection(c.blocks, 117, {0, 0, 0, 0});
  recompute_kinds(c);
  EXPECT_EQ(c.kinds_in_use(), 0);
}

TEST(ExtendedWeighting, CaptionsOfTheBlockSelections) {
  EXPECT_STREQ(xweight_chosen_caption(116), "Constant weight blocks");
  EXPECT_STREQ(xweight_other_caption(116), "Variable weights");
  EXPECT_STREQ(xweight_chosen_caption(119), "Weight as 12:3");
  EXPECT_STREQ(xweight_chosen_caption(120), "Weight Individually");
  EXPECT_STREQ(xweight_other_caption(120), "Other kinds...");
}
