// Numbers given to the expressions of characters, taxa, blocks and groups,
// and of complexes, alignment sets and landmarks, are bounded: a negative
// or too large group, character, state, complex, member, set, level or point
// gives its message (or, where the answer is fixed, that answer) and never
// indexes outside a table. A data set without complexes, alignment sets or
// landmarks answers as such a data set does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_private.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "tests/support/test_session.h"

namespace {

// Each row's expression is put through the interpreter as a script would, by assigning it to the
// variable x and printing x, and the printed text is compared with the expected one. The first
// three tests repeat this on no data, on a small matrix, and on that matrix with a tree; what a
// test reads at its start serves its whole table. The last test calls the alignment-copying
// functions directly, after building their input arrays with script commands.
class ExpressionBounds : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    // The base session has to exist before commands can run, and x has to be declared before
    // value() assigns to it. Results are compared as text, so macfloat 0 matters: the expected
    // numbers are written without decimals.
    run("macro=;macfloat 0;var: x;");
  }

  // What set x text ; quote 'x' ; prints: the value, or the error's first line.
  std::string value(const std::string& text) {
    // Assignment and printing go in one run. If the assignment is refused, its message comes out
    // first and is what the caller gets; whatever is printed after it is ignored.
    const std::vector<std::string> lines = run("set x " + text + ";quote 'x';");
    for (const std::string& line : lines)
      if (!line.empty()) return line;
    // Silence becomes a text that no table expects, so it fails the comparison visibly.
    return "(nothing printed)";
  }

  struct Case {
    std::string text, result;
  };
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(value(c.text), c.result) << c.text;
  }
};

TEST_F(ExpressionBounds, WithoutData) {
  check({
      {"islmark[0]", "No landmarks were read!"},
      {"lmnchar", "-1"},
      {"lmscore[0]", "Cannot calculate lmscore for datasets with no landmarks!"},
      {"ncharaln", "-1"},
      {"charalnlevs[0]", "Expression is valid only when data have been read,"},
      {"nnucs", "-1"},
      {"nucsize[0]", "No nucleus (=complex) 0"},
      {"numcategs", "0"},
      {"iscateg[5]", "0"},
      {"taxingp[0]", "Must read data before referring to taxon groups"},
  });
}

TEST_F(ExpressionBounds, CharactersTaxaStatesAndGroups) {
  // Four taxa and four characters, so -1 and 4 are the nearest numbers outside either range.
  // Character 0 reads 0, 1, 0, 0 down the taxa, so its highest state is 1 and cost[0 0 2] is one
  // state too far.
  run("xread 4 4 A 0120 B 1001 C 0?2? D 0??? ;");
  check({
      {"cost[0 0 1]", "1"},
      {"cost[0 1 1]", "0"},
      {"cost[0 0 2]", "Max. state for character 0 is 1"},
      {"cost[0 -1 0]", "Max. state for character 0 is 1"},
      {"cost[0 0 -5]", "Max. state for character 0 is 1"},
      {"cost[-1 0 0]", "Character number required ( 0 - 3 )"},
      {"cost[4 0 0]", "Character number required ( 0 - 3 )"},
      {"isinfo[-1]", "Character number required ( 0 - 3 )"},
      {"contscale[-1 0]", "Character number required ( 0 - 3 )"},
      {"contscale[0 5]", "-1"},
      {"nstates[4]", "Character number required ( 0 - 3 )"},
      {"nummissing[4]", "Taxon number 4 ?"},
      {"nummissing[-1]", "Must give taxon number"},
      {"seqstart[-1]", "Taxon number required ( 0 - 3 )"},
      {"isinagroup[32 0]", "0"},
      {"isinagroup[1000 0]", "0"},
      {"isinxgroup[31 0]", "0"},
      {"isinagroup[0 -1]", "No taxon number -1"},
      {"taxingp[-1]", "Expected number or name for a taxon-group"},
      {"charsingp[40]", "0"},
      {"iscateg[-5]", "0"},
      {"blockstart[1]", "Only 0 blocks (1-0) defined"},
      {"blockstart[nothing ]", "No block called nothing"},
  });
}

TEST_F(ExpressionBounds, ComplexesSetsAndLandmarksOfDataWithoutThem) {
  run("xread 4 4 A 0120 B 1001 C 0?2? D 0??? ;tread (A (B (C D)));");
  // With several bad arguments, the absence of complexes or landmarks is reported first:
  // lmzcoord[0 -1 0 0] names character 0 and says nothing of the -1. A message ending in a comma
  // is the first line of a longer one, cut there by value().
  check({
      {"nnucs", "-1"},
      {"chartonuc[3]", "-1"},
      {"isinnuc[0]", "-1"},
      {"chartonuc[4]", "Character number 4 ?"},
      {"nucsize[0]", "No nucleus (=complex) 0"},
      {"nucsize[-1]", "No nucleus (=complex) -1"},
      {"nucmember[-2 0]", "No nucleus (=complex) -2"},
      {"nuctostate[0 0 0]", "No nucleus (=complex) 0"},
      {"nuccost[0 0 0]", "No nucleus (=complex) 0"},
      {"nuchascomb[0 0 0]", "No nucleus (=complex) 0"},
      {"nucmaxstate[0]", "No nucleus (=complex) 0"},
      {"nucsmatrix[0]", "No nucleus (=complex) 0"},
      {"ncharaln", "-1"},
      {"charalnreal[0]", "Expression is valid only when data have been read,"},
      {"charalngps[0 0]", "Expression is valid only when data have been read,"},
      {"charalnto[0 0]", "Expression is valid only when data have been read,"},
      {"islmark[0]", "0"},
      {"islmark[-1]", "Must give character number"},
      {"islmark 0", "Need opening brackets"},
      {"lmnchar", "-1"},
      {"lmdims[0]", "No landmarks were read!"},
      {"lmnpoints[0]", "No landmarks were read!"},
      {"lmfactor[0 -1]", "No landmarks were read!"},
      {"lmwt[0 0]", "No landmarks were read!"},
      {"lmmaxdist[0 0]", "No landmarks were read!"},
      {"lmerror", "15"},
      {"lmerror[4]", "0"},
      {"lmerror[5]", "Landmark error margin is 0-4"},
      {"lmerror[-1]", "Landmark error margin is 0-4"},
      {"lmxcoord[0 0 0 0]", "Character 0 is not a landmark"},
      {"lmzcoord[0 -1 0 0]", "Character 0 is not a landmark"},
      {"lmycell[1 -1]", "Character 1 is not a landmark"},
      {"lmxcell[-1 0]", "Must give character number"},
      {"lmscore[0]", "Cannot calculate lmscore for datasets with no landmarks!"},
  });
}

// An alignment chosen in a script: the array's first row must list the
// groups in order; the rows after it are copied level by level.
TEST_F(ExpressionBounds, AnAlignmentChosenInAScriptIsCopiedRowByRow) {
  run("var: M[3 4] B[2 4];");
  // Cells are set one at a time by script commands such as set M[1 2] 3, so the rows given must
  // fit the sizes declared above.
  const auto fill = [&](const char* name, const std::vector<std::vector<int>>& rows_given) {
    for (size_t r = 0; r < rows_given.size(); ++r)
      for (size_t g = 0; g < rows_given[r].size(); ++g)
        run(fmt("set %s[%i %i] %i;", name, static_cast<int>(r), static_cast<int>(g), rows_given[r][g]));
  };
  // Row 0 of M counts 0, 1, 2, 3 and is accepted. Row 0 of B has 2 where group 1 belongs, which is
  // enough to refuse the array.
  fill("M", {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 2, 0, 1}});
  fill("B", {{0, 2, 1, 3}, {5, 5, 5, 5}});
  int level1[4] = {}, level2[4] = {};
  // Row 0 of the script's array is the list of groups and has no destination, hence the null
  // entry. Row 1 of M goes to level1 and row 2 to level2.
  int* rows[3] = {nullptr, level1, level2};
  int cell = -1;
  // The array's name is given to the reader as text, get_davar_for_ambaln turns it into a cell,
  // and the copy starts from that cell. The cell is kept outside the lambda so that it can be
  // checked after the call.
  const auto copy = [&](const char* name) {
    return error_of([&] {
      base_input("");
      auto_local_parser(name);
      cell = get_davar_for_ambaln();
      copy_var_to_alignment_set(cell, rows, 3, 4);
    });
  };
  EXPECT_EQ(copy("M;"), "");
  // This has to be checked before the copy of B, which assigns cell again.
  EXPECT_EQ(macro_list.shifted_liststart, cell);
  EXPECT_EQ(std::vector<int>(level1, level1 + 4), (std::vector<int>{1, 0, 3, 2}));
  EXPECT_EQ(std::vector<int>(level2, level2 + 4), (std::vector<int>{2, 2, 0, 1}));
  EXPECT_NE(
      copy("B;").find("Sorry, values for variable \"B\" are badly formed.\nFirst row must be list of groups, 0-3"),
      std::string::npos);
}

}  // namespace
