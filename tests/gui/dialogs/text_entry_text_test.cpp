// The texts of the character-state-tree and taxon-name dialogs.
#include "gui/dialogs/text_entry_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(TaxonNameText, TypedNamesBecomeOneWord) {
  struct Case {
    const char* typed;
    int taxon;
    const char* text;
  };
  const Case cases[] = {
      {"Homo sapiens;", 3, "taxname / Homo_sapiens_ 3;"},
      {"  Pan\n\n", 0, "taxname / __Pan 0;"},
      {"Gorilla \t \r\n", 5, "taxname / Gorilla 5;"},
      // A line end inside the name must not split the command.
      {"Pongo\npygmaeus", 2, "taxname / Pongo_pygmaeus 2;"},
  };
  for (const Case& c : cases) EXPECT_EQ(taxname_text(c.typed, c.taxon), c.text) << c.typed;
  // A name longer than any fixed buffer of the dialog comes through whole.
  const std::string long_name(5000, 'x');
  EXPECT_EQ(taxname_text(long_name, 1), "taxname / " + long_name + " 1;");
}

TEST(StateTreeText, OkNeedsSomethingVisible) {
  EXPECT_FALSE(has_visible_text(""));
  EXPECT_FALSE(has_visible_text("  \n\t \r\n"));
  EXPECT_TRUE(has_visible_text("\n (0 1) "));
}
