// The main of a test program made of several test files compiled as one
// unit. The program runs the cases of one of its files, the one that
// XOL_TEST_FILE names, as if that file were a program of its own. Without
// XOL_TEST_FILE every case runs.
#include <gtest/gtest.h>

#include "tests/support/test_file_cases.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!xol_test_file::keep_cases_of_test_file(argv[0])) return 1;
  return RUN_ALL_TESTS();
}
