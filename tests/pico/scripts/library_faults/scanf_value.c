/*
 * Calls sscanf with %d and the value of n.
 */
#include <stdio.h>
int main() {
  int n;
  sscanf("5", "%d", n);
  return 0;
}
