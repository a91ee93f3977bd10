// Tests of the list readers: read_scope, getscope and rdtax, the range checks
// and the reset of the label tables. Input comes from a string through a test
// character source; a small matrix of six taxa and five trees in memory is
// faked through the data and tree globals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "output/output.h"
#include "parallel/parallel.h"
#include "pico/pico.h"
#include "program/program.h"
#include "tests/core/test_log.h"
#include "tests/support/test_input.h"
#include "tests/support/test_session.h"
#include "tests/support/test_window.h"
#include "trees/trees.h"

namespace {

constexpr int NT = 6;
constexpr int NODZ = 2 * NT;
const char* const kTaxa[NT] = {"Alpha", "Alphabeta", "Beta", "Gamma_one", "gammaray", "Delta_beta"};

// Tree 0: ((0 1) 2 3) 4, with taxon 5 absent; root 6, nodes 7 and 8, nine
// nodes in use. Trees 1 to 4 are copies.
const int kTree[NODZ] = {7, 7, 8, 8, 6, 0, 9, 8, 6, 0, 0, 0};

using Mask = std::vector<signed char>;

class ScopeLists : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    ++trap_depth;  // errors unwind to the test
    names.assign(NT * Namesize, '\0');
    taxtable.assign(NODZ + 1, nullptr);
    for (int i = 0; i < NT; ++i) {
      std::strcpy(&names[i * Namesize], kTaxa[i]);
      taxtable[i] = &names[i * Namesize];
    }
    data_set.nt = NT;
    data_set.nc = 8;
    data_set.nodz = NODZ;
    data_set.taxname = taxtable.data();
    record_nodmsg_defaults();
    reset_taxname_reset();
    marks.assign(NODZ, 0);
    data_set.ladd = marks.data();
    for (auto& t : trees) t.assign(kTree, kTree + NODZ);
    for (int t = 0; t < 5; ++t) treeptrs[t] = trees[t].data();
    tree_memory.mem_tree = treeptrs;
    tree_memory.trees_in_mem = 5;
  }
  // The data and trees faked in the test's own arrays go with them.
  void TearDown() override {
    --trap_depth;
    reset_data_records();
    reset_tree_records();
    record_nodmsg_defaults();
    reset_taxname_reset();
    nblocks = 0;
    blockname = nullptr;
    InterpreterTest::TearDown();
  }
  // The message of the error that body raises.
  template <class F>
  static std::string error_of(F&& body) {
    return first_line(error_printed(body));
  }
  // Reads a list of n items from text; the mask starts filled with 9 so that
  // the clearing shows.
  int scope(const std::string& text, Mask& mask, int n, const char* kind, const char* const* itemnames = nullptr,
            const char* also_ends = nullptr) {
    input.feed(text);
    mask.assign(n, 9);
    return read_scope(mask.data(), 0, n, kind, itemnames, also_ends);
  }
  // rdtax as its callers use it: the first character is already taken.
  int taxon(const std::string& text) {
    input.feed(text);
    gtch();
    return rdtax();
  }
  std::vector<int> marked() const {
    std::vector<int> out;
    for (int i = 0; i < NT; ++i)
      if (marks[i]) out.push_back(i);
    return out;
  }

  StringInput input;
  std::vector<char> names;
  std::vector<char*> taxtable;
  std::vector<int> marks;
  std::vector<int> trees[5];
  int* treeptrs[5] = {};
};

// ---------------------------------------------------------------------------
// read_scope: numbers, ranges and signs
// ---------------------------------------------------------------------------

TEST_F(ScopeLists, TreeNumbersRangesAndSigns) {
  struct Case {
    const char* in;
    int result;
    Mask mask;
    const char* rest;
    const char* also_ends = nullptr;  // further ends given by the caller
  } cases[] = {
      {";", 0, {0, 0, 0, 0, 0}, ";"},
      {"0.2 4;", 4, {1, 1, 1, 0, 1}, ";"},
      {"3.1;", 3, {0, 1, 1, 1, 0}, ";"},
      {"2.;", 3, {0, 0, 1, 1, 1}, ";"},
      {".;", 5, {1, 1, 1, 1, 1}, ";"},
      {".2;", 3, {1, 1, 1, 0, 0}, ";"},
      {"0.4 -2;", 4, {1, 1, -1, 1, 1}, ";"},
      {"-2;", 1, {0, 0, -1, 0, 0}, ";"},
      {"-1 +3 4;", 2, {0, -1, 0, 1, 1}, ";"},
      {"1 1 1;", 1, {0, 1, 0, 0, 0}, ";"},
      {"0. 3;", 5, {1, 1, 1, 1, 1}, ";"},  // a blank after the point ends the range
      {"1.3=5", 3, {0, 1, 1, 1, 0}, "=5"},
      {"2 /x", 1, {0, 0, 1, 0, 0}, "/x"},
      {"4 & 1", 1, {0, 0, 0, 0, 1}, "& 1"},
      {"0 ]", 1, {1, 0, 0, 0, 0}, "]"},
      {"1.<", 4, {0, 1, 1, 1, 1}, "<"},
      {"3 \\x", 1, {0, 0, 0, 1, 0}, "\\x"},
      {"0 1: rounds 2;", 2, {1, 1, 0, 0, 0}, ": rounds 2;", ":"},
      {"2.:;", 3, {0, 0, 1, 1, 1}, ":;", ":"},  // an added end also leaves a range open
      {":x;", 0, {0, 0, 0, 0, 0}, ":x;", ":"},
      {"3=;", 1, {0, 0, 0, 1, 0}, "=;", ":"},
  };
  for (const auto& c : cases) {
    Mask mask;
    EXPECT_EQ(scope(c.in, mask, 5, "tree", nullptr, c.also_ends), c.result) << c.in;
    EXPECT_EQ(mask, c.mask) << c.in;
    EXPECT_EQ(input.unread(), c.rest) << c.in;
  }
}

TEST_F(ScopeLists, ErrorsOfNumberLists) {
  struct Case {
    const char* in;
    const char* kind;
    const char* message;
  } cases[] = {
      {"5;", "tree", "No tree 5"},
      {"1.7;", "tree", "No tree 7"},
      {"1.x;", "tree", "No tree -1"},
      {"x;", "tree", "Expecting tree number"},
      {"0 1:;", "tree", "Expecting tree number"},  // ":" ends a list only when the caller says so
      {"(;", "task", "Expecting task number"},
      {"{0};", "task", "Expecting task number"},  // kinds without groups take no braces
      {"@1;", "tree", "@ can be used only in reference to taxa or characters"},
      {"@1;", "host", "@ can be used only in reference to taxa or characters"},
      {"{0.70};", "tree", "Error in scope: tree-group 70 ?"},
      {"{40};", "character", "Error in scope: group 40 ?"},
      {"{first};", "tree", "No tree group named first"},
      {"{x};", "vault-tree", "No vault-tree group named x"},
      {"{0 ;", "tree", "Unexpected semicolon within brackets"},
      {"{(};", "tree", "Found allien character within brackets"},
      {"^1;", "character", "No character complexes defined"},
  };
  for (const auto& c : cases) {
    Mask mask;
    EXPECT_EQ(error_of([&] { scope(c.in, mask, 5, c.kind); }), c.message) << c.in;
  }
}

// "^" names characters by their complexes, as the links kind gives them
// through the data layer.
TEST_F(ScopeLists, ComplexesNameTheirCharacters) {
  static const int complex_of[] = {-1, 0, 0, 1, 1, -1, 2, 2};
  Keep<DataKind> links(data_kind(CharKind::links));
  data_kind(CharKind::links).find_units = [] { return 3; };
  data_kind(CharKind::links).unit_of = [](int c) { return complex_of[c]; };
  struct Case {
    const char* in;
    Mask mask;
  } cases[] = {
      {"^1;", {0, 0, 0, 1, 1, 0, 0, 0}},
      {"^0.1;", {0, 1, 1, 1, 1, 0, 0, 0}},
      {"^.;", {0, 1, 1, 1, 1, 0, 1, 1}},
      {"0 5 -^0;", {1, -1, -1, 0, 0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    Mask mask;
    scope(c.in, mask, 8, "character");
    EXPECT_EQ(mask, c.mask) << c.in;
  }
  Mask mask;
  EXPECT_EQ(error_of([&] { scope("^3;", mask, 8, "character"); }), "Error in scope: character complex 3 ?");
}

TEST_F(ScopeLists, EmptyItemRangeRefusesEveryNumber) {
  Mask mask;
  EXPECT_EQ(error_of([&] { scope(".;", mask, 0, "tree"); }), "No tree 0");
  EXPECT_EQ(scope(";", mask, 0, "tree"), 0);
}

TEST_F(ScopeLists, GroupReferencesWithoutGroups) {
  // No groups are defined: the numbers are valid group numbers, nothing is
  // marked, and a list of only a group reference still counts as given.
  Mask mask;
  EXPECT_EQ(scope("{1 2};", mask, NT, "taxon", taxname), 1);
  EXPECT_EQ(mask, Mask(NT, 0));
  EXPECT_EQ(input.unread(), ";");
  EXPECT_EQ(scope("{ 0.3 } 4;", mask, 5, "tree"), 1);
  EXPECT_EQ(mask, (Mask{0, 0, 0, 0, 1}));
  EXPECT_EQ(error_of([&] { scope("{Group_1};", mask, NT, "taxon", taxname); }), "No taxon group named Group_1");
}

// ---------------------------------------------------------------------------
// read_scope: names
// ---------------------------------------------------------------------------

TEST_F(ScopeLists, TaxonNamesAndNodes) {
  struct Case {
    const char* in;
    int result;
    Mask mask;
  } cases[] = {
      {"alpha;", 1, {1, 1, 0, 0, 0, 0}},                                         // every name that begins with the word
      {"ALPHAB;", 1, {0, 1, 0, 0, 0, 0}},    {":BETA;", 1, {0, 1, 1, 0, 0, 1}},  // every name that contains it
      {"-gam +0;", 2, {1, 0, 0, -1, -1, 0}},                                     // a name sets the running count to 1
      {"0.5 -:_;", 1, {1, 1, 1, -1, 1, -1}}, {"@0 6;", 1, {1, 1, 1, 1, 1, 0}},   // the root: every taxon in the tree
      {"@0 8;", 1, {1, 1, 1, 1, 0, 0}},      {"@0 7 -@1 1;", 1, {1, -1, 0, 0, 0, 0}},
      {"@0 2;", 1, {0, 0, 1, 0, 0, 0}},  // a terminal: that taxon alone
      {"@0 5;", 1, {0, 0, 0, 0, 0, 1}},  // even when absent from the tree
  };
  for (const auto& c : cases) {
    Mask mask;
    EXPECT_EQ(scope(c.in, mask, NT, "taxon", taxname), c.result) << c.in;
    EXPECT_EQ(mask, c.mask) << c.in;
    EXPECT_EQ(input.unread(), ";") << c.in;
  }
}

TEST_F(ScopeLists, ErrorsOfNamesAndNodes) {
  struct Case {
    const char* in;
    const char* message;
  } cases[] = {
      {"zeta;", "No taxon named zeta"}, {":zz;", "No taxon named :zz"}, {"(;", "Expected a taxon name"},
      {"@;", "Must give tree number"},  {"@5 1;", "Tree number 5 ?"},   {"@0;", "Must give node number"},
      {"@0 9;", "No node 9 in tree 0"}, {"6;", "No taxon 6"},
  };
  for (const auto& c : cases) {
    Mask mask;
    EXPECT_EQ(error_of([&] { scope(c.in, mask, NT, "taxon", taxname); }), c.message) << c.in;
  }
  Mask mask;
  EXPECT_EQ(error_of([&] { scope("{;", mask, 3, "block", taxname); }), "Expected a block name");
}

TEST_F(ScopeLists, AllNodesWithUnnamedInternalNodes) {
  // Callers that take every tree node pass taxname, whose entries beyond
  // the taxa are null and skipped.
  Mask mask;
  EXPECT_EQ(scope("9 delta;", mask, NODZ, "taxon", taxname), 1);
  Mask expected(NODZ, 0);
  expected[5] = expected[9] = 1;
  EXPECT_EQ(mask, expected);
}

TEST_F(ScopeLists, HostWords) {
  const char* const hosts[4] = {"node-a", "node-b", "other", "parent-host"};
  Mask mask;
  EXPECT_EQ(scope("master;", mask, 4, "host", hosts), 1);
  EXPECT_EQ(mask, (Mask{1, 0, 0, 0}));
  myhostnum = 2;
  EXPECT_EQ(scope("myself -master;", mask, 4, "host", hosts), 1);
  EXPECT_EQ(mask, (Mask{-1, 0, 1, 0}));
  myhostnum = -1;
  // Outside a parallel task "parent" is an ordinary name.
  EXPECT_EQ(scope("parent;", mask, 4, "host", hosts), 1);
  EXPECT_EQ(mask, (Mask{0, 0, 0, 1}));
  EXPECT_EQ(scope("node;", mask, 4, "host", hosts), 1);
  EXPECT_EQ(mask, (Mask{1, 1, 0, 0}));
}

// ---------------------------------------------------------------------------
// read_scope: blocks of characters
// ---------------------------------------------------------------------------

TEST_F(ScopeLists, BlockContexts) {
  Mask mask;
  EXPECT_EQ(scope("@0 3;", mask, 8, "character"), 1);
  EXPECT_EQ(mask, (Mask{0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(error_of([&] { scope("@2 0;", mask, 8, "character"); }), "Only valid blocks are 0 - 0");
  EXPECT_EQ(error_of([&] { scope("@;", mask, 8, "character"); }), "Must give a block number ( 0 - 0 after @");

  // Two blocks that hold no characters yet: the context is empty.
  nblocks = 2;
  EXPECT_EQ(scope("@2;", mask, 8, "character"), 0);
  EXPECT_EQ(mask, Mask(8, 0));
  EXPECT_EQ(error_of([&] { scope("@2 0;", mask, 8, "character"); }), "No character 0 in block 2");
  EXPECT_EQ(error_of([&] { scope("@2 .;", mask, 8, "character"); }), "No character 0 in block 2");
  const char* const chars[8] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"};
  EXPECT_EQ(error_of([&] { scope("@1 c;", mask, 8, "character", chars); }), "No character named c in block 1");
  // Block 0 ends the context.
  EXPECT_EQ(scope("@2 @0 7;", mask, 8, "character"), 1);
  EXPECT_EQ(mask, (Mask{0, 0, 0, 0, 0, 0, 0, 1}));

  char whole[] = "whole", morph[] = "Morphology", molec[] = "Molecules";
  char* blocknames[3] = {whole, morph, molec};
  blockname = blocknames;
  EXPECT_EQ(error_of([&] { scope("@MOL 0;", mask, 8, "character"); }), "No character 0 in block 2");
  EXPECT_EQ(error_of([&] { scope("@xyz 0;", mask, 8, "character"); }), "No block named xyz");
  EXPECT_EQ(error_of([&] { scope("@ ;", mask, 8, "character"); }), "Must give a block number ( 0 - 2 after @");
  EXPECT_EQ(error_of([&] { scope("@3;", mask, 8, "character"); }), "Only valid blocks are 0 - 2");
  EXPECT_EQ(scope("@whole 7;", mask, 8, "character"), 1);
  EXPECT_EQ(mask, (Mask{0, 0, 0, 0, 0, 0, 0, 1}));
}

// ---------------------------------------------------------------------------
// read_scope: selections made elsewhere
// ---------------------------------------------------------------------------

TEST_F(ScopeLists, SelectionsFromTheWindowAndScripts) {
  int chosen[NT] = {1, 0, 0, 1, 0, 1};
  tree_memory.taxscopelist = chosen;
  use_menuscopes = 1;
  Mask mask;
  EXPECT_EQ(scope("0.2;", mask, NT, "taxon", taxname), 1);
  EXPECT_EQ(mask, (Mask{1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(input.unread(), "0.2;");  // nothing is read
  EXPECT_EQ(scope("0;", mask, 3, "task"), 1);
  EXPECT_EQ(mask, Mask(3, 9));  // other kinds: the mask stays as it was
  use_menuscopes = 0;
  tree_memory.taxscopelist = nullptr;

  unsigned char script[5] = {0, 1, 1, 0, 0};
  treelist_from_pico = script;
  use_treelist_from_pico = 1;
  EXPECT_EQ(scope("4;", mask, 5, "tree"), 1);
  EXPECT_EQ(mask, (Mask{0, 1, 1, 0, 0}));
  EXPECT_EQ(scope("4;", mask, NT, "taxon", taxname), 1);  // the tree list is not the taxon list
  EXPECT_EQ(mask, (Mask{0, 0, 0, 0, 1, 0}));
  use_treelist_from_pico = 0;
  treelist_from_pico = nullptr;
}

// ---------------------------------------------------------------------------
// getscope
// ---------------------------------------------------------------------------

TEST_F(ScopeLists, Getscope) {
  struct Case {
    const char* in;
    const char* what;
    int lo, hi;
    const char* rest;
  } cases[] = {
      {"5.2}", "group", 2, 5, "}"},
      {"3}", "group", 3, 3, "}"},
      {" 3.;", "group", 3, 31, ";"},
      {".4 ", "group", 0, 4, ""},
      {".}", "group", 0, 31, "}"},
      {"3. 7;", "group", 3, 7, ";"},  // a blank after the point does not end the range
      {"2.Gammar;", "taxon", 2, 4, ";"},
      {"Beta;", "taxon", 2, 2, ";"},
      {"4.alphab;", "taxon", 1, 4, ";"},
  };
  for (const auto& c : cases) {
    input.feed(c.in);
    getscope(0, 31, c.what);
    EXPECT_EQ(scopis[0], c.lo) << c.in;
    EXPECT_EQ(scopis[1], c.hi) << c.in;
    EXPECT_EQ(input.unread(), c.rest) << c.in;
  }
}

TEST_F(ScopeLists, GetscopeErrors) {
  struct Case {
    const char* in;
    const char* what;
    const char* message;
  } cases[] = {
      {"40", "group", "Error in scope: group 40 ?"},
      {"40.50", "group", "Error in scope: group 40 ?"},  // the lower end first
      {"50.7", "group", "Error in scope: group 50 ?"},
      {"x", "group", "Error in scope: group -1 ?"},
      {"1.x", "group", "Error in scope: group -1 ?"},
      {"(", "taxon", "Error in scope: taxon -1 ?"},
      {"Beta.gam;", "taxon", "Unidentified taxon name: Beta.gam"},  // a point belongs to a taxon name
  };
  for (const auto& c : cases) {
    input.feed(c.in);
    EXPECT_EQ(error_of([&] { getscope(0, 31, c.what); }), c.message) << c.in;
  }
}

// ---------------------------------------------------------------------------
// rdtax
// ---------------------------------------------------------------------------

TEST_F(ScopeLists, RdtaxReferences) {
  struct Case {
    const char* in;
    int result;
    int multi;
    std::vector<int> marks;  // checked when multi is not 0
    int counted;             // taxa counted for the tree reader
    const char* rest;
  } cases[] = {
      {"4,", 4, 0, {}, 1, ","},
      {"Alpha,", 0, 0, {}, 1, ","},  // the first name that begins with it
      {"alphaB)", 1, 0, {}, 1, ")"},
      {"Alpha...,", 0, 2, {0, 1}, 1, ","},
      {":BETA,", 1, 3, {1, 2, 5}, 1, ","},
      {":one,", 3, 0, {3}, 1, ","},  // one taxon marked is a plain reference
      {"gamma_one...)", 3, 0, {3}, 1, ")"},
      {"@0 8,", 3, 4, {0, 1, 2, 3}, 4, ","},
      {"@0 6,", 4, 5, {0, 1, 2, 3, 4}, 5, ","},
      {"@0 2,", 2, 0, {2}, 1, ","},
      {"{1},", 0, 2, {}, 0, ","},  // no taxon groups: nothing marked
      {";", -1, 0, {}, 1, ";"},
      {"  Beta;", 2, 0, {}, 1, ";"},
  };
  for (const auto& c : cases) {
    marks.assign(NODZ, 7);
    taxa_read_in_tree = 0;
    EXPECT_EQ(taxon(c.in), c.result) << c.in;
    EXPECT_EQ(read_multitaxa, c.multi) << c.in;
    if (c.multi || !c.marks.empty()) {
      EXPECT_EQ(marked(), c.marks) << c.in;
    }
    EXPECT_EQ(taxa_read_in_tree, c.counted) << c.in;
    EXPECT_EQ(input.unread(), c.rest) << c.in;
  }
  taxon(";");
  EXPECT_STREQ(cmdname, "");
}

TEST_F(ScopeLists, RdtaxCutsLongNames) {
  const std::string longname(Namesize + 5, 'a');
  EXPECT_EQ(error_of([&] { taxon(longname + ";"); }), "Unidentified taxon name: " + longname.substr(0, Namesize - 1));
  EXPECT_EQ(input.unread(), std::string(6, 'a') + ";");
}

TEST_F(ScopeLists, RdtaxErrors) {
  struct Case {
    const char* in;
    const char* message;
  } cases[] = {
      {"6;", "Error: no taxon 6"},
      {"zeta;", "Unidentified taxon name: zeta"},
      {"zeta...;", "Unidentified taxon name: zeta..."},
      {":zz;", "No name contains zz"},
      {"@5 0;", "Tree number 5 ?"},
      {"@0 12;", "No node 12 in tree 0"},
      {"{x};", "No taxon group named x"},
      {"{;", "Unexpected semicolon within brackets"},
      {"{(};", "Found allien character within brackets"},
      {"{33};", "Error in scope: group 33 ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { taxon(c.in); }), c.message) << c.in;
}

TEST_F(ScopeLists, ErrorsRestoreTheDefaultTaxonNames) {
  std::vector<char*> other(NODZ + 1, nullptr);
  data_set.taxname = other.data();
  EXPECT_EQ(error_of([] { chktreenum(9); }), "No tree number 9 (only 5 trees in memory)");
  EXPECT_EQ(taxname, taxtable.data());

  char* own[2] = {nullptr, nullptr};
  char* labels[2] = {nullptr, nullptr};
  nodmsg = own;
  record_nodmsg_defaults();
  nodmsg = labels;
  data_set.taxname = other.data();
  reset_taxname_reset();  // the taxon names in use become the default
  data_set.taxname = nullptr;
  on_abandon.run();  // what an abandoned command gives back
  EXPECT_EQ(nodmsg, own);
  EXPECT_EQ(taxname, other.data());
  nodmsg = nullptr;
}

// ---------------------------------------------------------------------------
// Typo questions
// ---------------------------------------------------------------------------

TEST_F(ScopeLists, TypoQuestions) {
  Keep<unsigned> typos(admit_typos, 1);
  menuing = 1;  // questions are asked during window actions only
  RecordingWindow yes;
  yes.answer = 1;
  yes.install();
  Mask mask;
  // "gammx" is close to the first five letters of Gamma_one and gammaray.
  EXPECT_EQ(scope("gammx;", mask, NT, "taxon", taxname), 1);
  EXPECT_EQ(mask, (Mask{0, 0, 0, 1, 1, 0}));
  EXPECT_EQ(yes.questions, 2);
  EXPECT_EQ(taxon("Gammx;"), 3);  // the first accepted taxon
  EXPECT_EQ(read_multitaxa, 0);
  marks.assign(NODZ, 0);
  EXPECT_EQ(taxon("Gammx...;"), 3);  // a partial name takes every accepted taxon
  EXPECT_EQ(read_multitaxa, 2);
  EXPECT_EQ(marked(), (std::vector<int>{3, 4}));

  RecordingWindow no;
  no.install();
  menuing = 1;
  EXPECT_EQ(error_of([&] { taxon("Gammx;"); }), "Unidentified taxon name: Gammx");
  menuing = 0;  // no questions outside window actions
  EXPECT_EQ(error_of([&] { scope("gammx;", mask, NT, "taxon", taxname); }), "No taxon named gammx");
  EXPECT_EQ(no.questions, 2);
  menuing = 0;
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

TEST_F(ScopeLists, RangeChecks) {
  nblocks = 3;
  chktreenum(4);
  chkgroupnum(31, "taxon");
  chk_large_block(3);
  EXPECT_EQ(error_of([] { chktreenum(5); }), "No tree number 5 (only 5 trees in memory)");
  EXPECT_EQ(error_of([] { chkgroupnum(32, "character"); }), "No character group number 32");
  EXPECT_EQ(error_of([] { chk_large_block(4); }), "No block 4 (only blocks 0 - 3 exist)");
}

TEST_F(ScopeLists, Issatisf) {
  struct Case {
    int op;
    double x;
    int result;
  } cases[] = {
      {'=', 2, 1}, {'=', 3, 0}, {'<', 1, 1}, {'<', 2, 0}, {'>', 3, 1}, {'>', 2, 0}, {'[', 2, 1}, {'[', 3, 0},
      {']', 2, 1}, {']', 1, 0}, {'(', 2, 1}, {'(', 5, 1}, {'(', 6, 0}, {'(', 1, 0}, {'!', 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(issatisf(c.op, 2, 5, c.x), c.result) << static_cast<char>(c.op) << c.x;
}

}  // namespace
