// The tree fixture of the consensus tests: the support marks (issupp) that
// the consensus routines fill, as a vector of the data set's size.
#pragma once

#include "optim/optim.h"
#include "tests/support/tree_test_util.h"

class ConsensusTreeTest : public TreeTest {
 protected:
  std::vector<int> v_issupp;
  void TearDown() override {
    reset_tree_records();
    mark_supported = rule_1;
    TreeTest::TearDown();
  }
  void use(int taxa) {
    TreeTest::use(taxa);
    v_issupp.assign(static_cast<size_t>(nodz) + 1, 1);
    node_arrays.issupp = v_issupp.data();
  }
};
