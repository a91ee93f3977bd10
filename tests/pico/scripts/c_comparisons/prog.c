#include <stdio.h>

/* The six comparisons of signed, unsigned, floating and pointer operands,
   each on a pair that is less, equal and greater. */
void row(int lt, int le, int eq, int ne, int ge, int gt) { printf("%d%d%d%d%d%d ", lt, le, eq, ne, ge, gt); }

int main() {
  int a[3];
  int i;
  int s[3] = {-2, 5, 7};
  unsigned int u[3] = {3000000000u, 5u, 4000000000u};
  double d[3] = {-0.5, 2.25, 1e10};
  int *p[3];
  p[0] = &a[0];
  p[1] = &a[1];
  p[2] = &a[2];
  for (i = 0; i < 3; i++) row(s[1] < s[i], s[1] <= s[i], s[1] == s[i], s[1] != s[i], s[1] >= s[i], s[1] > s[i]);
  printf("\n");
  for (i = 0; i < 3; i++) row(u[1] < u[i], u[1] <= u[i], u[1] == u[i], u[1] != u[i], u[1] >= u[i], u[1] > u[i]);
  printf("\n");
  for (i = 0; i < 3; i++) row(d[1] < d[i], d[1] <= d[i], d[1] == d[i], d[1] != d[i], d[1] >= d[i], d[1] > d[i]);
  printf("\n");
  for (i = 0; i < 3; i++) row(p[1] < p[i], p[1] <= p[i], p[1] == p[i], p[1] != p[i], p[1] >= p[i], p[1] > p[i]);
  printf("\n");
  /* A negative int meets an unsigned one as a large number. */
  printf("%d %d\n", u[1] < s[0], s[0] < 5);
  return 0;
}
