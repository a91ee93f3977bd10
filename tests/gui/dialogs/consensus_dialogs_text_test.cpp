// The commands of the consensus, group-frequency and consensus-estimation
// dialogs, and their enabling rules.
#include "gui/dialogs/consensus_dialogs_text.h"

#include <gtest/gtest.h>

#include <string>

// The first four values switch on nel, comcom, major and freqd, in that order, and the fifth adds
// "*" to each. The 50 and the 0 show up only when major and freqd are on. The second "/" needs
// taxa left out as well as the wish to show them, and the last row does not get it even so.
TEST(ConsensusDialogs, ConsensusCommandsInOrder) {
  struct Case {
    ConsensusSettings s;
    int major, freqdif;
    bool all_taxa, show_pruned;
    const char* text;
  };
  for (const Case& c : {
           Case{{}, 50, 0, true, false, " nel / ;"},
           Case{{}, 50, 0, true, true, " nel / ;"},  // no taxa left out: nothing to show
           Case{{}, 50, 0, false, true, " nel / / ;"},
           Case{{1, 0, 0, 0, 1}, 50, 0, true, false, " nel * / ; ;"},
           Case{{1, 1, 1, 1, 0}, 50, 0, true, false, " nel / ;comcom / ;major=50 / ;freqd=0 / ;"},
           Case{{0, 1, 1, 1, 1}, 75, 10, false, true, " comcom * / ; major=75 * / ; freqd=10 * / ; "},
       })
    EXPECT_EQ(consensus_text(c.s, c.major, c.freqdif, c.all_taxa, c.show_pruned), c.text);
}

TEST(ConsensusDialogs, EnablingRules) {
  EXPECT_TRUE(consensus_ready(ConsensusSettings{}));
  // The defaults already have the first consensus on, so all five values are written out as 0 to
  // reach the state with nothing chosen.
  EXPECT_FALSE(consensus_ready(ConsensusSettings{0, 0, 0, 0, 0}));
  EXPECT_TRUE(consensus_ready(ConsensusSettings{0, 0, 0, 1, 0}));
  struct Rule {
    int collapse, rule;
    bool allowed;
  };
  // Without collapsing, even rule 6 is allowed; with it, rules 4 to 6 are refused while 0 and 3
  // pass.
  for (const Rule r :
       {Rule{0, 6, true}, Rule{1, 3, true}, Rule{1, 4, false}, Rule{1, 5, false}, Rule{1, 6, false}, Rule{1, 0, true}})
    EXPECT_EQ(pruned_location_allowed(r.collapse, r.rule), r.allowed) << r.collapse << " " << r.rule;
  // The offer needs the second argument and a plain nel: the "*" setting or a choice of comcom
  // alone withdraws it.
  EXPECT_TRUE(show_pruned_offered(ConsensusSettings{}, true));
  EXPECT_FALSE(show_pruned_offered(ConsensusSettings{}, false));
  EXPECT_FALSE(show_pruned_offered(ConsensusSettings{1, 0, 0, 0, 1}, true));
  EXPECT_FALSE(show_pruned_offered(ConsensusSettings{0, 1, 0, 0, 0}, true));
  // The 20 blanks before the line break belong to the expected text, so they are built by count to
  // stay visible.
  const std::string head = "Note: trees will be temporarily collapsed," + std::string(20, ' ') + "\n";
  EXPECT_EQ(collapsing_note(1), head + "    when max. branch length is zero");
  EXPECT_EQ(collapsing_note(2), head + "    when all anc/des state sets equal");
  EXPECT_EQ(collapsing_note(3), head + "    when min. branch length is zero");
  EXPECT_EQ(collapsing_note(5), head + "    with SPR swapping");
  EXPECT_EQ(collapsing_note(6), head + "    with TBR swapping");
  // Rule 0 yields an empty string, without even the heading line.
  EXPECT_EQ(collapsing_note(0), "");
}

// A 0 is written in square brackets and the numbers 3 and 12 in round ones; with both commands on,
// the same bracket is repeated in each.
TEST(ConsensusDialogs, GroupFrequencies) {
  EXPECT_EQ(group_freqs_text(GroupFreqsSettings{}, 0), "major [0];");
  EXPECT_EQ(group_freqs_text(GroupFreqsSettings{1, 0, 1}, 3), "major (3);");
  EXPECT_EQ(group_freqs_text(GroupFreqsSettings{1, 1, 0}, 0), "major [0];freqd [0];");
  EXPECT_EQ(group_freqs_text(GroupFreqsSettings{0, 1, 1}, 12), "freqd (12);");
  EXPECT_FALSE(group_freqs_ready(GroupFreqsSettings{0, 0, 0}));
}

// The first value picks the search inside the brackets (1 wag, 2 spr, 4 mult3, 5 rat), the second
// the collapsing (1 gives "coll 0", 3 gives "coll spr"), and a third of 1 turns "const-" into
// "const=". The flag adds the "/" after 85. Blanks before "maj" differ between rows and must
// match.
TEST(ConsensusDialogs, EstimationByPrecisionAndAccuracy) {
  EXPECT_EQ(estimate_consensus_text(EstimateConsensusSettings{}, false),
            "coll temp ; coll tbr ; const-;qnel [ mult1=hold1tbr;] maj 85 ; ");
  EXPECT_EQ(estimate_consensus_text(EstimateConsensusSettings{5, 1, 1}, false),
            "coll notemp ; coll 0 ; const=;qnel [ rat:iter15up10do10;mult1=rat hol5nok;] maj 85 ; ");
  EXPECT_EQ(estimate_consensus_text(EstimateConsensusSettings{1, 2, 0}, true),
            "coll temp ; coll 3 ; const-;qnel [ mult1=wag;]  maj 85 / ; ");
  EXPECT_EQ(estimate_consensus_text(EstimateConsensusSettings{2, 3, 0}, false),
            "coll temp ; coll spr ; const-;qnel [ mult1=hold1spr;]  maj 85 ; ");
  EXPECT_EQ(estimate_consensus_text(EstimateConsensusSettings{4, 4, 0}, false),
            "coll temp ; coll tbr ; const-;qnel [ mult3=hold1tbr nokeep;] maj 85 ; ");
}
