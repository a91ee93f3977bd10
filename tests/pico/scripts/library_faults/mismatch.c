/*
 * Passes an int and two strings to a format with four conversions.
 */
#include <stdio.h>
int main() {
  printf("[%s|%d|%f|%d]\n", 5, "x", "y");
  return 0;
}
