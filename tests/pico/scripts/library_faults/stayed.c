/* Relative paths resolve as they did before an earlier script's chdir. */
#include <stdio.h>
int main() {
  FILE *f = fopen("stayed.c", "r");
  printf("own file found: %d\n", f != NULL);
  if (f) fclose(f);
  return 0;
}
