/*
 * Prints the results of C declarations, initialisers, operators and control flow whose values can
 * be worked out by hand, so a wrong conversion, precedence or jump shows in the output.
 */
#include <stdio.h>
#define N 5
#define SQUARE(x) ((x) * (x))
#define MAX(a, b) ((a) > (b) ? (a) : (b))
struct s { char c; double d; int i; };
union u { char c[5]; int i; };
enum level { LOW, MID = 5, HIGH };
typedef unsigned long ulong;
int calls = 0;
int bump() { calls++; return 1; }
int next_id() { static int id = 100; return id++; }
int table[2][3] = {1, 2, 3, 4, 5, 6};
struct pair { int k; char name[8]; };
struct pair pairs[] = {{1, "one"}, {2, "two"}, {3, "three"}};
int main() {
  int v[] = {4, 5, 6};
  int i, j, y = 0;
  double x = 1.5;
  unsigned char uc = 250;
  unsigned int big = 4000000000u;
  long l = 123456789012L;
  short sh = 32767;
  char text[] = "abc";
  int *p = &v[0], *q = &v[2];
  /* With doubles aligned to 8 bytes this gives 24 8 12: padding follows c and i in the struct, and
     the union's 5 bytes round up to int alignment. */
  printf("%d %d %d\n", (int)sizeof(struct s), (int)sizeof(union u), (int)sizeof(v));
  printf("%d %d %d %d\n", LOW, MID, HIGH, N);
  printf("%d %d\n", SQUARE(3 + 1), MAX(7, 9));
  printf("%g ", x++);
  printf("%g\n", x);
  printf("%g\n", ++x);
  /* Neither line calls bump, as the left operand decides; calls stays 0 until the conditional
     below runs one branch. */
  y = 0 && bump();
  y = 1 || bump();
  printf("calls %d y %d\n", calls, y);
  y = 1 ? bump() : bump();
  printf("calls %d\n", calls);
  i = next_id();
  j = next_id();
  printf("%d %d %d\n", i, j, next_id() - 100);
  printf("%d %d\n", (int)(q - p), *q - *p);
  /* 260 wraps to 4 in the unsigned char. */
  uc += 10;
  sh++;
  printf("%d %d %u %ld\n", uc, sh, big + 500000000u, l * 3);
  printf("%d %s %d\n", (int)sizeof(text), text, text[3]);
  printf("%d %d\n", table[1][0], table[0][2]);
  for (i = 0; i < 3; i++) printf("%d:%s ", pairs[i].k, pairs[i].name);
  printf("\n");
  for (i = 0, j = 10; i < j; i += 3, j--) printf("(%d %d)", i, j);
  printf("\n");
  /* Prints zo|d|zo|, because continue inside the switch skips the bar while break does not. */
  for (i = 0; i < 5; i++) {
    switch (i % 3) {
      default: printf("d"); break;
      case 0: printf("z"); continue;
      case 1: printf("o");
    }
    printf("|");
  }
  printf("\n");
  i = 0;
  /* Here continue jumps to the loop test, so the output is 134. */
  do { i++; if (i == 2) continue; printf("%d", i); } while (i < 4);
  printf("\n");
  {
    ulong big2 = 1;
    for (i = 0; i < 40; i++) big2 *= 2;
    printf("%lu\n", big2);
  }
  printf("%d %d %d\n", 7 / -2, -7 % 3, 1 - 2 - 3);
  printf("%d %d\n", 2 * 3 % 4, 1 < 2 == 1);
  printf("%.2f %.0f %e\n", 2.0 / 3, 2.5, 0.000123);
  printf("%5s|%-5s|%c\n", "ab", "cd", 65);
  return 0;
}
