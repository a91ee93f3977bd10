/*
 * Calls sscanf with %d and the address of a double.
 */
#include <stdio.h>
int main() {
  double d;
  sscanf("5", "%d", &d);
  return 0;
}
