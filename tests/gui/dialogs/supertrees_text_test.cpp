// The mixtrees command of the supertree dialog.
#include "gui/dialogs/supertrees_text.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SupertreeText, Commands) {
  struct Case {
    SupertreeSettings s;
    const char* text;
  };
  for (const Case& c : {
           Case{{}, "mixtr  =5 ; "},                // the defaults: randomize 5 times
           Case{{0, 2, 5, 1}, "mixtr  =[2 5] ; "},  // stability, 2 times, every 5
           Case{{0, 0, 5, 1}, "mixtr  ;"},          // only a warning
           Case{{0, 0, 5, 0}, "mixtr* ;"},          // only a warning, the tree saved to RAM
           Case{{7, 0, 5, 0}, "mixtr* =7 ; "},
       })
    EXPECT_EQ(supertree_command(c.s), c.text);
}

TEST(SupertreeText, TaxaPickedAreIncludedSoTheOthersAreSent) {
  // Picking A, B and C of five sends the other two marked.
  std::vector<int> scope = {1, 1, 1, 0, 0};
  invert_taxon_scope(scope.data(), 5);
  EXPECT_EQ(scope, (std::vector<int>{0, 0, 0, 1, 1}));
}
