/*
 * Calls fputc on a char array cast to FILE *.
 */
#include <stdio.h>
int main() {
  char buf[300];
  FILE *f = (FILE *)buf;
  fputc(65, f);
  return 0;
}
