// The main of the window's test programs: GTK is started on the display that
// with_display.sh gives, except when the cases are only listed. A program
// of several test files runs the cases of the one XOL_TEST_FILE names.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>

#include "tests/support/test_file_cases.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!xol_test_file::keep_cases_of_test_file(argv[0])) return 1;
  if (!::testing::GTEST_FLAG(list_tests)) gtk_init(&argc, &argv);
  return RUN_ALL_TESTS();
}
