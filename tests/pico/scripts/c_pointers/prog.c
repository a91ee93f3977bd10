/*
 * Exercises pointer arithmetic, a pointer to a pointer, nested arrays, an in-place sort and heap
 * storage, printing the values read back.
 */
#include <stdio.h>
#include <stdlib.h>
int sum(int *v, int n) { int s = 0, i; for (i = 0; i < n; i++) s += v[i]; return s; }
int main() {
  /* The sixth element has no initialiser and is therefore 0. */
  int a[6] = {5, 1, 4, 2, 3};
  int m[2][3] = {{1, 2, 3}, {4, 5, 6}};
  int *p = a, *q = &a[3];
  int **pp = &p;
  int i, j;
  int *h;
  printf("%d %d %d\n", *p, *(p + 2), q - p);
  printf("%d %d\n", **pp, (*pp)[1]);
  p++;
  *p = 10;
  printf("%d %d %d\n", a[1], sum(a, 6), p == &a[1]);
  /* A bubble sort of the first five elements only: 5 10 4 2 3 becomes 2 3 4 5 10, and the trailing
     0 stays last. */
  for (i = 0; i < 5; i++)
    for (j = 0; j < 4 - i; j++)
      if (a[j] > a[j + 1]) { int t = a[j]; a[j] = a[j + 1]; a[j + 1] = t; }
  for (i = 0; i < 6; i++) printf("%d ", a[i]);
  printf("\n%d %d\n", m[1][2], m[0][1] + m[1][0]);
  h = malloc(10 * sizeof(int));
  for (i = 0; i < 10; i++) h[i] = i * i;
  printf("%d %d\n", h[9], sum(h, 10));
  free(h);
  p = 0;
  printf("%d\n", p == 0);
  return 0;
}
