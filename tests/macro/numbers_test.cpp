// Tests of the bracketed readers of tree, node and character arguments,
// which combine the number reader with the limits of the data and the trees
// in memory, and of the taxonomy-free names of taxa.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/core_private.h"
#include "data/data.h"
#include "macro/macro_state.h"
#include "tests/support/test_session.h"

namespace {

class BracketReaders : public TrappedInterpreterTest {
 protected:
  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    quiet();
    run("xread 3 5 A 000 B 001 C 011 D@family 111 E____genus 110 ;tread (A (B (C (D E))));");
    ASSERT_EQ(nt, 5);
  }
  // What the reader gives for text: its values, or the first line of its error.
  std::string read(const std::string& text, const std::function<std::string()>& reader) {
    std::string result;
    const std::string failure = error_of([&] {
      base_input("");
      auto_local_parser((text + ";").c_str());
      result = reader();
    });
    return failure.empty() ? result : failure.substr(0, failure.find(" \n"));
  }
};

TEST_F(BracketReaders, CheckTheirNumbersAgainstTheDataAndTrees) {
  const auto tree = [] { return std::to_string(get_treenu()); };
  const auto character = [] { return std::to_string(getcharnu()); };
  const auto tree_node = [] {
    int t, n;
    get_treenod(&t, &n);
    return std::to_string(t) + " " + std::to_string(n);
  };
  const auto tree_nodes = [] {
    int t, a, b;
    get_treenodnod(&t, &a, &b);
    return std::to_string(t) + " " + std::to_string(a) + " " + std::to_string(b);
  };
  struct Case {
    std::string text;
    std::function<std::string()> reader;
    std::string result;
  };
  const Case cases[] = {
      {"[0]", tree, "0"},
      {"[1]", tree, "Only 1 trees in memory"},
      {"[-1]", tree, "Give number"},
      {"0]", tree, "Need opening brackets"},
      {"[0 1]", tree, "Need closing brackets"},
      {"[2]", character, "2"},
      {"[3]", character, "Character number required ( 0 - 2 )"},
      {"[(2.7)]", character, "2"},
      {"[0 6]", tree_node, "0 6"},
      {"[0 15]", tree_node, "Tree doesn't have such node"},
      {"[0 -1]", tree_node, "Tree doesn't have such node"},
      {"[0 1.5]", tree_node, "Expected integral number"},
      {"[0 4 5]", tree_nodes, "0 4 5"},
      {"[0 4 9]", tree_nodes, "Tree doesn't have such node"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text, c.reader), c.result) << c.text;
}

TEST_F(BracketReaders, TaxonNamesLoseTheirTaxonomy) {
  EXPECT_STREQ(taxname_no_taxonomy(0), "A");
  EXPECT_STREQ(taxname_no_taxonomy(3), "D");
  EXPECT_STREQ(taxname_no_taxonomy(4), "E");
}

}  // namespace
