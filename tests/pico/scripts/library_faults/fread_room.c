/*
 * Writes eight bytes to a temporary file, rewinds, and requests eight into b.
 */
#include <stdio.h>
int main() {
  char b[4];
  FILE *f = tmpfile();
  fwrite("abcdefgh", 1, 8, f);
  rewind(f);
  fread(b, 1, 8, f);
  return 0;
}
