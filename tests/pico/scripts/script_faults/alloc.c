/*
 * Allocates blocks of 1000000 bytes without freeing them, in a loop with no exit of its own.
 */
#include <stdlib.h>
int main() {
  int n = 0;
  while (1) {
    char *p = malloc(1000000);
    p[0] = 1;
    n++;
  }
  return n;
}
