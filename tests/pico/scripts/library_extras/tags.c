/*
 * Splits a writable array at spaces with strtok_r; the double space yields no empty token.
 */
#include <stdio.h>
#include <string.h>
int main() {
  char line[] = "a b  c";
  char *save, *w;
  for (w = strtok_r(line, " ", &save); w; w = strtok_r(NULL, " ", &save))
    printf("[%s]", w);
  printf("\n");
  return 0;
}
