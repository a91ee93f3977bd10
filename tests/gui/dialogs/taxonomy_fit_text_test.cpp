// The taxonomy-fit dialog: the typed endings, the tree of a verbose
// description and the commands.
#include "gui/dialogs/taxonomy_fit_text.h"

#include <gtest/gtest.h>

#include <vector>

// Each word gets " =" in front, and a run of blanks, tabs or line ends counts as one separator.
// Input without words gives an empty string, not a lone "=".
TEST(TaxonomyFitText, TypedEndings) {
  EXPECT_EQ(typed_group_endings("idae"), " =idae");
  EXPECT_EQ(typed_group_endings("  idae   inae\t ini \n"), " =idae =inae =ini");
  EXPECT_EQ(typed_group_endings("idae\ninae"), " =idae =inae");
  EXPECT_EQ(typed_group_endings(" \n\t"), "");
}

TEST(TaxonomyFitText, VerboseTree) {
  const std::vector<int> one = {0, 0, 1}, two = {1, 0, 1}, none = {0, 0, 0};
  // Exactly one marked tree gives its index, here 2. Several give -2 and none gives -1.
  EXPECT_EQ(verbose_description_tree(one.data(), 3, false), 2);
  EXPECT_EQ(verbose_description_tree(two.data(), 3, false), -2);
  EXPECT_EQ(verbose_description_tree(none.data(), 3, false), -1);
  EXPECT_EQ(verbose_description_tree(none.data(), 1, true), 0);  // a single tree, all trees
  EXPECT_EQ(verbose_description_tree(none.data(), 2, true), -2);
  // With the last argument true the count decides and the marks are ignored, so a null list is
  // accepted here.
  EXPECT_EQ(verbose_description_tree(nullptr, 0, true), -1);
}

TEST(TaxonomyFitText, Commands) {
  struct Case {
    TaxonomyFitSettings s;
    TaxonomyFitInputs in;
    const char* text;
  };
  // Typed endings bring their own leading blank, hence the two blanks before "=idae" in the
  // expected texts.
  for (const Case& c :
       {Case{{0, 0, 0}, {}, "taxon & ;"}, Case{{0, 1, 0}, {}, "taxon | ;"},
        Case{{0, 0, 2}, {0, " =idae =inae", ""}, "taxon &  =idae =inae;"},
        Case{{1, 0, 0}, {0, "", "3 4"}, "taxon & ?  >3 4;"}, Case{{2, 1, 2}, {0, " =idae", "5"}, "taxon |  =idae >5;"},
        Case{{3, 0, 0}, {4, "", ""}, "taxon !! 4 ;"}})
    EXPECT_EQ(taxonomy_fit_command(c.s, c.in), c.text);
}
