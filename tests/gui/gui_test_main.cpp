// The main of the window's test programs: GTK is started on the display that
// with_display.sh gives, except when the cases are only listed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!::testing::GTEST_FLAG(list_tests)) gtk_init(&argc, &argv);
  return RUN_ALL_TESTS();
}
