/*
 * Takes blocks through malloc, calloc and realloc, then ends through exit with status 3.
 */
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
int main() {
  char *a = malloc(10), *b = calloc(2, 8), *c = malloc(5), *d;
  strcpy(c, "abcd");
  /* realloc keeps the old contents, so strcat below makes "abcdefgh". */
  c = realloc(c, 50);
  strcat(c, "efgh");
  free(a);
  d = realloc(NULL, 3);
  printf("leaving with %d %s %d %d\n", 3, c, b[15], realloc(d, 0) == NULL);
  exit(3);
  printf("not reached\n");
}
