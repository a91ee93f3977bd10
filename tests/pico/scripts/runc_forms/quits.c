/*
 * Ends through exit(4) in a called function while a malloc block is held, so "never" is not
 * printed.
 */
#include <stdio.h>
#include <stdlib.h>
void leave(int code) { printf("leaving\n"); exit(code); printf("never\n"); }
int main() {
  char *kept = malloc(100);
  kept[0] = 0;
  leave(4);
  return 0;
}
