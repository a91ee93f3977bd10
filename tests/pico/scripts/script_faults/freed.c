/*
 * Frees one block twice, as p keeps its old address after the first free.
 */
#include <stdlib.h>
int main() {
  int *p = malloc(4 * sizeof(int));
  p[0] = 1;
  free(p);
  free(p);
  return 0;
}
