// The commands of the taxonomic groups dialog and of the active blocks
// choice.
#include "gui/dialogs/taxonomy_groups_text.h"

#include <gtest/gtest.h>

TEST(TaxonomyGroups, Commands) {
  struct Case {
    int colour, tree, mask;
    const char* other;
    const char* text;
  };
  const Case cases[] = {
      {1, 2, ENDING_IDAE | ENDING_INAE, "", "taxon : 2 =idae_ =inae_  ;"},
      {0, 0, ENDING_OTHER, "ini  ina", "taxon < 0 =ini =ina ;"},
      {1, 0, ENDING_OTHER, "ini", "taxon : 0  =ini ;"},
      {1, 1, ENDING_OTHER, "  \tini \n ina  ", "taxon : 1  =ini =ina ;"},
      // The fixed order of the endings, whatever the order of the boxes.
      {1, 3, 0xff, "", "taxon : 3 =morpha_ =formia_ =oidea_ =idae_ =inae_ =ales_ =aceae_ =ideae_  ;"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(taxonomy_groups_command(c.colour, c.tree, taxonomy_endings_list(c.mask, c.other)), c.text);
  EXPECT_EQ(taxonomy_labels_command(4, taxonomy_endings_list(ENDING_ALES, "")), "ttag=; taxon*4 =ales_  ; ttag:; ");
}

TEST(TaxonomyGroups, OtherEndingsOfWhiteSpaceOnlyAreNone) {
  EXPECT_EQ(taxonomy_endings_list(ENDING_OTHER, "  \t "), "");
  EXPECT_FALSE(has_words(" \n\t"));
  EXPECT_TRUE(has_words(" x"));
  // Typed endings are ignored while their box is not ticked.
  EXPECT_EQ(taxonomy_endings_list(ENDING_IDAE, "ini"), "=idae_ ");
}

TEST(ActiveBlocks, Commands) {
  struct Case {
    std::vector<int> marks;
    int shared;
    bool error;
    const char* text;
  };
  const Case cases[] = {
      {{0, 1, 0, 1}, 0, false, "block = 1 3 ;"},
      {{0, 1, 0, 1}, 1, false, "block = &1 3 ;"},
      {{1, 0, 0, 0}, 1, false, "block = &1 2 3 ;"},
      {{1, 0, 0, 0}, 0, false, ""},
      {{0, 0, 0, 0}, 0, true, ""},
  };
  for (const Case& c : cases) {
    bool error = false;
    EXPECT_EQ(active_blocks_command(c.marks, c.shared, &error), c.text);
    EXPECT_EQ(error, c.error);
  }
}
