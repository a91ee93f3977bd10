/*
 * Evaluates integer, floating-point, bitwise, comparison and conversion expressions and prints the
 * results in small groups.
 */
#include <stdio.h>
int main() {
  int a = 7, b = 2, c;
  unsigned int u = 3000000000u;
  long big = 1L << 40;
  double d = 7.0 / 2;
  char ch = 'A';
  printf("%d %d %d %d\n", 1 + 2 * 3, (1 + 2) * 3, a / b, a % b);
  /* Division truncates towards zero: -7 / 2 is -3, and the remainder takes the dividend's sign,
     -1. */
  printf("%d %d %d\n", -7 / 2, -7 % 2, - -5);
  printf("%f %g %e\n", d, d * 3, 12345.678);
  c = a = b = 3;
  printf("%d %d %d\n", a, b, c);
  a = 2;
  /* The sum is a double, 4.7, cut to 4 on storing, so the conditionals further down print 10 and
     20. */
  a += 2.7;
  printf("%d\n", a);
  printf("%u %ld %d\n", u, big, (int)(u / 1000));
  printf("%d %d %d %d\n", 5 & 3, 5 | 3, 5 ^ 3, ~5);
  printf("%d %d %d\n", 1 << 4, -16 >> 2, 0x7fffffff + 1);
  printf("%d %d %d %d\n", 3 < 4, 3 >= 4, 3 == 3, 3 != 3);
  printf("%d %d %d\n", !0, !5, 0 || 7);
  printf("%c%c %d\n", ch, ch + 1, ch);
  printf("%d %d\n", (int)3.99, (int)-3.99);
  printf("%d %d\n", a > 3 ? 10 : 20, a < 3 ? 10 : 20);
  printf("%.3f %5.1f|%-6.2f|%+d|%05d\n", 3.14159, 2.25, 1.5, 42, 42);
  printf("%lu %d\n", sizeof(int), (int)sizeof(double));
  printf("%x %X %o %%\n", 48879, 48879, 8);
  return 0;
}
