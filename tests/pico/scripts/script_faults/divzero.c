/*
 * Prints "before" ahead of dividing 5 by 0, so the output shows how far it ran.
 */
#include <stdio.h>
int main() {
  int a = 5, b = 0;
  printf("before\n");
  printf("%d\n", a / b);
  return 0;
}
