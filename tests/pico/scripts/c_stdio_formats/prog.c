/*
 * Runs fixed values through printf conversions, then sprintf, snprintf and sscanf, printing return
 * values beside the text or numbers they produced.
 */
#include <stdio.h>
#include <string.h>
int main() {
  char buf[64];
  int n, k, got;
  char word[16];
  double d;
  long big = 1L << 40;
  char raw[3] = {'a', 'b', 'c'};
  printf("[%5d][%-5d][%05d][%+d][% d]\n", 42, 42, 42, 42, 42);
  printf("[%x][%X][%o][%#x][%u]\n", 255, 255, 8, 255, 3000000000u);
  printf("[%ld][%lx][%d]\n", big, big, 7);
  printf("[%8.3f][%-8.2e][%g][%g]\n", 3.14159, 12345.678, 0.0001, 1e20);
  printf("[%c%c][%s][%10s][%-10s|][%.2s]\n", 'o', 'k', "tree", "tree", "tree", "tree");
  printf("[%*d][%-*d][%.*f]\n", 6, 7, 6, 7, 2, 2.71828);
  /* raw has no terminator, so the precision is what stops the read inside its three bytes. */
  printf("[%.3s][%.2s][%.*s]\n", raw, raw, 1, raw);
  /* %n stores the characters written so far: "100% done" gives 9, as %% prints one sign. */
  printf("100%% done%n\n", &n);
  printf("%d\n", n);
  k = sprintf(buf, "%s-%d-%.1f", "node", 12, 0.25);
  printf("%s %d\n", buf, k);
  /* At most three characters and a terminator are stored, yet the full length is returned: "abc"
     and 6. */
  k = snprintf(buf, 4, "abcdef");
  printf("%s %d\n", buf, k);
  k = snprintf(buf, 4, "%d", 123456);
  printf("%s %d\n", buf, k);
  got = sscanf("12 ab 3.5", "%d %s %lf", &n, word, &d);
  printf("%d %d %s %.2f\n", got, n, word, d);
  got = sscanf("x=7,y=9", "x=%d,y=%d", &n, &k);
  printf("%d %d %d\n", got, n, k);
  /* %n is not counted as a conversion, so got is 2 while k is 6, the characters consumed. */
  got = sscanf("abc123def", "%[a-z]%d%n", word, &n, &k);
  printf("%d %s %d %d\n", got, word, n, k);
  got = sscanf("ff 017 hello", "%x %o %3c", &n, &k, word);
  /* %3c stores no terminator, so one is added before word is printed. */
  word[3] = 0;
  printf("%d %d %d %s\n", got, n, k, word);
  /* Input ending before the first conversion gives EOF, not 0. */
  got = sscanf("", "%d", &n);
  printf("%d\n", got);
  /* The starred %*s reads "skip" without storing or counting it, so got is 2. */
  got = sscanf("  42 skip 5", "%d %*s %d", &n, &k);
  printf("%d %d %d\n", got, n, k);
  return 0;
}
