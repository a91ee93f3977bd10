// State text of cells: the output and buffer forms of every kind of cell,
// state names, node labels for tree drawings, the random reconstruction,
// and the lines of the common-synapomorphy list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "output/diagnostics.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Lines = std::vector<std::string>;

// Checks the text produced for matrix cells, mostly by storing one bit pattern in the program's
// global matrix, calling a text routine and comparing what reaches the recording window, a string
// or nodmsg. A cell is a set of states, bit n standing for state n, except in continuous
// characters; the top bit means inapplicable in characters of a complex and plain state 31
// elsewhere. The fixture lends its own arrays to the program's global pointers before each test
// and withdraws them afterwards. Settings such as character codes, state names and use_charnames
// carry over between checks within a test, so the order of the checks matters.
constexpr uint32_t TOP = 0x80000000u;

class StateText : public QuietInterpreterTest {
 protected:
  // The matrix pointers refer into this vector, so it must not be resized once SetUp has filled
  // them in.
  std::vector<uint32_t> rows;  // rows of the internal nodes
  // One entry per character: the number of its complex, or -1 for none. isinnuc points here after
  // make_member.
  std::vector<int> complexes;

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("nstates 32; xread 4 4 A 0000 B 0000 C 0000 D 0000;");
    // The tests write internal rows as 32-bit values through matrix4, which is right only when a
    // cell takes four bytes; nstates 32 asks for that width.
    ASSERT_EQ(celldim, 4);
    // Rows for the internal nodes, as an optimisation would leave them.
    rows.assign(static_cast<size_t>(nodz - nt) * nc, 0);
    for (int v = nt; v < nodz; ++v) {
      uint32_t* row = rows.data() + static_cast<size_t>(v - nt) * nc;
      // All three pointers, for 32, 16 and 8 bit cells, name the same memory.
      matrix4[v] = row;
      matrix[v] = reinterpret_cast<uint16_t*>(row);
      matrix1[v] = reinterpret_cast<uint8_t*>(row);
    }
    tplotmem();
  }
  // What the test pointed at its own arrays goes with them.
  void TearDown() override {
    // The pointers are cleared before the base class tears down, while rows still exists. Those
    // set to vectors local to a test body, goestoland and grebs_sets, already point at destroyed
    // storage here.
    for (int v = nt; v < nodz; ++v) matrix4[v] = nullptr, matrix[v] = nullptr, matrix1[v] = nullptr;
    inappnucs = 0;
    isinnuc = nullptr;
    actlandnc = 0;
    goestoland = nullptr;
    grebs_sets = nullptr;
    QuietInterpreterTest::TearDown();
  }
  // Characters 0 and 1 become members of a complex.
  void make_member() {
    complexes.assign(static_cast<size_t>(nc), -1);
    complexes[0] = complexes[1] = 0;
    isinnuc = complexes.data();
    inappnucs = 1;
  }
  std::string written(int c, uint32_t v) {
    set_matrix_cell(0, c, v);
    window.shown.clear();
    writestates(c, 0);
    return window.all();
  }
  std::string copied(int c, uint32_t v) {
    // The starting text makes a call that writes nothing fail the comparison instead of passing
    // for an empty result.
    std::string text = "unchanged";
    copystates(c, v, text);
    return text;
  }
  std::string label(int node, int c, uint32_t v) {
    set_matrix_cell(node, c, v);
    if (node >= nt) matrix4[node][c] = v;
    copystatenames(node, c);
    return nodmsg[node];
  }
};

TEST_F(StateText, CellsWrittenAndCopied) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing and change only the
    // global charcodes.
    void (*setup)();
    uint32_t value;
    const char* written;
    const char* copied;
  };
  auto none = [] {};
  auto continuous = [] { charcodes[0].continuous = 1; };
  auto dna = [] { charcodes[0].datatype = 2; };
  auto proteins = [] { charcodes[0].datatype = 4; };
  // 0x403 has bits 0, 1 and 10 set, hence 0, 1 and A; bit 30 is U. A continuous cell holds its
  // minimum in the low 16 bits and its maximum in the high 16, in thousandths: 1500 and 2250 give
  // 1.500-2.250, and equal ends give a single number.
  const Case cases[] = {
      {"missing", none, 0xffffffffu, " ? ", "?"},
      {"inapplicable", none, 0x7fffffffu, " - ", "-"},
      {"polymorphic", none, 0x403u, "01A", "01A"},
      {"highest state", none, 1u << 30, "U", "U"},
      {"DNA", dna, 0x3u, "AG", "AG"},
      {"DNA gap", dna, 0x10u, "-", "-"},
      {"proteins", proteins, 0x6u, "CD", "CD"},
      {"continuous point", continuous, 1500u | (1500u << 16), "1.500", "1.500"},
      {"continuous range", continuous, 1500u | (2250u << 16), "1.500-2.250", "1.500-2.250"},
      {"continuous missing", continuous, 0xffffu << 16, "?", "?"},
  };
  for (const auto& c : cases) {
    // Undoes the setup of the previous case, which would otherwise still apply.
    charcodes[0].continuous = 0;
    charcodes[0].datatype = 1;
    c.setup();
    EXPECT_EQ(written(0, c.value), c.written) << c.what;
    EXPECT_EQ(copied(0, c.value), c.copied) << c.what;
  }
  // The padded forms of the matrix writer.
  charcodes[0].continuous = 1;
  outing_data = 1;
  EXPECT_EQ(copied(0, 1500u | (1500u << 16)), " 1.500");
  EXPECT_EQ(copied(0, 1500u | (2250u << 16)), " 1.500-2.250");
  EXPECT_EQ(copied(0, 0xffffu << 16), "   ?  ");
}

TEST_F(StateText, StateNamesAndInapplicableMembers) {
  run("cnames {0 body s0 s1;;");
  use_charnames = 1;
  // With 11 states, state 10 is in range but has no name, so its symbol A stands in.
  charcodes[0].numstates = 11;
  EXPECT_EQ(written(0, 0x403u), "s0, or s1, or A");
  // Only the states below the character's number of states are named.
  charcodes[0].numstates = 2;
  EXPECT_EQ(written(0, 0x403u), "s0, or s1");
  EXPECT_EQ(copied(0, 0x403u), "01A");
  make_member();
  EXPECT_EQ(written(0, TOP), "inapplic.");
  // Character 1 is in the complex but has no state names, so the symbols appear: the top bit as
  // [-] and bit 1 as 1.
  EXPECT_EQ(written(1, TOP | 2u), "[-]1");
  EXPECT_EQ(copied(0, TOP), "[-]");
  use_charnames = 0;
  EXPECT_EQ(written(0, TOP), "[-]");
  // Not a member: the top bit is state 31.
  EXPECT_EQ(written(2, TOP), "V");
}

TEST_F(StateText, CharacterLabels) {
  window.shown.clear();
  writechar(3);
  EXPECT_EQ(window.all(), "Char. 3");
  run("cnames {0 body s0 s1;;");
  use_charnames = 1;
  window.shown.clear();
  writechar(0);
  writechar(1);
  EXPECT_EQ(window.all(), "body (0)Char. 1");
}

TEST_F(StateText, NodeLabels) {
  // Without state names: the cell's text, nothing for an all-applicable terminal.
  EXPECT_EQ(label(0, 1, 0x7fffffffu), "");
  EXPECT_EQ(label(nt, 1, 0x7fffffffu), "-");
  EXPECT_EQ(label(1, 1, 0x5u), "02");
  run("cnames {0 color red green blue;;");
  struct Case {
    bool tags;
    // Whether characters 0 and 1 belong to a complex for this case, which decides how the top bit
    // reads.
    bool member;
    uint32_t value;
    const char* text;
  };
  // 0x5 is states 0 and 2, red and blue; 0x9 is states 0 and 3, and state 3, having no name, shows
  // its number. Tags drop the brackets and separate states with a backslash.
  const Case cases[] = {
      {false, false, 0x5u, "[red or blue]"}, {true, false, 0x5u, "red\\blue"},
      {false, false, 0x9u, "[red or 3]"},    {true, false, 0x9u, "red\\3"},
      {true, false, 0xAu, "green\\3"},       {false, false, 0x7fffffffu, "[?]"},
      {true, false, 0x7fffffffu, "?"},       {false, true, TOP | 1u, "[[-] or red]"},
      {true, true, TOP | 1u, "***\\red"},    {false, true, TOP, "[[-]]"},
  };
  for (const auto& c : cases) {
    new_line_for_tags = c.tags;
    // Cancels the complex left by an earlier case.
    inappnucs = 0;
    if (c.member) make_member();
    EXPECT_EQ(label(0, 0, c.value), c.text) << c.value << " tags " << c.tags;
  }
  new_line_for_tags = 0;
  inappnucs = 0;
  run("cnames {1 size big/huge small;;");
  // The cell holds both states, yet only the first name is expected; its slash comes out as a
  // backslash, and a last argument of 1 adds the asterisk.
  set_matrix_cell(2, 1, 0x3u);
  copy_inapp_statenames(2, 1, 1);
  EXPECT_STREQ(nodmsg[2], "*big\\huge");
  copy_inapp_statenames(2, 1, 0);
  EXPECT_STREQ(nodmsg[2], "big\\huge");
  set_matrix_cell(2, 1, 0x7fffffffu);
  copy_inapp_statenames(2, 1, 1);
  EXPECT_STREQ(nodmsg[2], "[?]");
}

TEST_F(StateText, RandomReconstruction) {
  // (0 1 (2 3)): root nt = 4, node 5 over terminals 2 and 3.
  std::vector<int> tree(static_cast<size_t>(nodz), 0);
  // Each entry is the ancestor of that node; the entry of the root, 4, holds 6, one past the last
  // node in use.
  tree = {4, 4, 5, 5, 6, 4, 0};
  // The internal nodes, root first.
  waglist[0] = 4;
  waglist[1] = 5;
  auto set_cells = [&](int c) {
    const uint32_t cells[] = {0x1u, 0x2u, 0x3u, 0x7fffffffu, 0x3u, 0x3u};
    for (int v = 0; v < 6; ++v) {
      if (v < nt)
        set_matrix_cell(v, c, cells[v]);
      else
        matrix4[v][c] = cells[v];
    }
  };
  // Without state names nothing is resolved.
  set_cells(1);
  EXPECT_EQ(ran_reconst(1, tree.data()), 0);
  EXPECT_EQ(matrix4[4][1], 0x3u);
  EXPECT_EQ(matrix4[5][1], 0x3u);
  EXPECT_STREQ(nodmsg[4], "01");
  EXPECT_STREQ(nodmsg[3], "");

  run("cnames {0 color red green;;");
  bool seen[2] = {false, false};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    // The cells must be restored before each draw, since ran_reconst overwrites ambiguous sets
    // with the state chosen.
    set_cells(0);
    std::srand(seed);
    EXPECT_EQ(ran_reconst(0, tree.data()), 1);
    const uint32_t root_state = matrix4[4][0];
    ASSERT_TRUE(root_state == 0x1u || root_state == 0x2u);
    // The single-bit sets 1 and 2 map to indexes 0 and 1.
    seen[root_state - 1] = true;
    // The cheapest state from the root's is the root's own.
    EXPECT_EQ(matrix4[5][0], root_state);
    // Terminal 2 held both states and is resolved to match its ancestor, whereas the missing
    // terminal 3 stays missing.
    EXPECT_EQ(matrix_cell(2, 0), root_state);
    // The asterisk marks the root, which had two states to choose from; terminal 0 had only one
    // and gets none.
    EXPECT_STREQ(nodmsg[4], root_state == 1 ? "*red" : "*green");
    EXPECT_STREQ(nodmsg[0], "red");
    EXPECT_STREQ(nodmsg[3], "[?]");
    EXPECT_EQ(matrix_cell(3, 0), 0x7fffffffu);
    // The same seed gives the same reconstruction.
    set_cells(0);
    std::srand(seed);
    ran_reconst(0, tree.data());
    EXPECT_EQ(matrix4[4][0], root_state);
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(StateText, CommonSynapomorphyLines) {
  std::vector<uint32_t> at_node(static_cast<size_t>(nc), 0), at_ancestor(static_cast<size_t>(nc), 0);
  std::vector<void*> sets(static_cast<size_t>(nodz), nullptr);
  // The sets are indexed by node: 5 is the node examined and 4 its ancestor, so 0x1 above and 0x2
  // below read as 0 --> 1.
  sets[5] = at_node.data();
  sets[4] = at_ancestor.data();
  grebs_sets = sets.data();
  at_node[2] = 0x2u;
  at_ancestor[2] = 0x1u;
  set_matrix_cell(0, 2, 0x4u);
  window.shown.clear();
  grebs(5, 4, 2);
  EXPECT_EQ(window.lines(), Lines{"       Char. 2: 0 --> 1"});
  // The cell of terminal 0 must come through the call with its value intact.
  EXPECT_EQ(matrix_cell(0, 2), 0x4u);
  // A member whose set is only the inapplicable state is left out.
  make_member();
  at_node[0] = TOP;
  window.shown.clear();
  grebs(5, 4, 0);
  EXPECT_TRUE(window.shown.empty());
}

TEST_F(StateText, SoftPolytomiesRefusedForLandmarks) {
  std::vector<int> configuration(static_cast<size_t>(nc), -1);
  // Character 2 belongs to landmark configuration 0; -1 marks the ordinary characters.
  configuration[2] = 0;
  goestoland = configuration.data();
  nosofpolyland(nullptr);  // no active landmark characters
  actlandnc = 1;
  std::vector<signed char> scope(static_cast<size_t>(nc), 1);
  scope[2] = 0;
  nosofpolyland(scope.data());  // the landmark character is not listed
  window.shown.clear();
  // A null scope leaves no character out, so character 2 is now refused. The error needs a trap
  // frame to return to, and the result 0 shows that the call did not complete.
  EXPECT_EQ(with_trap_frame([] { nosofpolyland(nullptr); }), 0);
  EXPECT_NE(window.all().find("Polytomies for landmark characters (e.g. char. 2) cannot be optimized as \"soft\""),
            std::string::npos);
}

}  // namespace
