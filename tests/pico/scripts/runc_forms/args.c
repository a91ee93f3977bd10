/*
 * Prints the argument count and each argument in brackets, then returns 3, a status easily told
 * from success.
 */
#include <stdio.h>
int main(int argc, char **argv) {
  int i;
  printf("argc %d\n", argc);
  for (i = 1; i < argc; i++) printf("[%s]\n", argv[i]);
  return 3;
}
