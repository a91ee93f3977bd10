/*
 * Formats the five digits of 12345 into a three-element array.
 */
#include <stdio.h>
int main() {
  char b[3];
  sprintf(b, "%d", 12345);
  return 0;
}
