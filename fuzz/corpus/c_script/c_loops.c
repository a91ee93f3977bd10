/*
 * Runs each kind of loop, a switch and a goto, printing the counters they leave behind.
 */
#include <stdio.h>
int main() {
  int i, j, n = 0;
  for (i = 0; i < 10; i++) {
    if (i == 2) continue;
    if (i == 7) break;
    n += i;
  }
  printf("for %d %d\n", i, n);
  /* Doubling plus one gives 1, 3, 7, 15, 31, 63, 127, so the loop ends beyond 100, at 127. */
  i = 0;
  while (i < 100) i = i * 2 + 1;
  printf("while %d\n", i);
  j = 10;
  do { j--; } while (j > 5);
  printf("do %d\n", j);
  for (i = 0; i < 3; i++)
    for (j = 0; j < 3; j++) {
      if (j > i) break;
      printf("(%d,%d)", i, j);
    }
  printf("\n");
  for (i = 0; i < 6; i++) {
    switch (i) {
      case 0: printf("zero "); break;
      case 1:
      case 2: printf("small "); break;
      /* With no break here, 3 and 4 fall through and print "other five"; 5 prints only "five". */
      default: printf("other ");
      case 5: printf("five ");
    }
  }
  printf("\n");
  for (i = 0; i < 3; i++) {
    int k;
    int m = 10;
    k = i * m;
    printf("%d ", k + m);
  }
  printf("\n");
  n = 0;
  for (;;) { if (++n == 4) break; }
  printf("n %d\n", n);
  i = 0;
  goto skip;
  i = 99;
skip:
  printf("goto %d\n", i);
  return 0;
}
