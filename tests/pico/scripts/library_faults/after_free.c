/*
 * Allocates eight bytes, frees them, then passes the pointer to strcpy.
 */
#include <stdlib.h>
#include <string.h>
int main() {
  char *p = malloc(8);
  free(p);
  strcpy(p, "x");
  return 0;
}
