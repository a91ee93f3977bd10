/*
 * Exercises recursion, pointer arguments and a static local through small functions whose results
 * main prints.
 */
#include <stdio.h>
int counter();
int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }
/* Each step replaces the pair by (b, a % b): 84, 36 becomes 36, 12, then 12, 0, which returns 12. */
int gcd(int a, int b) { while (b) { int t = a % b; a = b; b = t; } return a; }
double avg(int a, int b) { return (a + b) / 2.0; }
void swap(int *a, int *b) { int t = *a; *a = *b; *b = t; }
int ack(int m, int n) {
  if (m == 0) return n + 1;
  if (n == 0) return ack(m - 1, 1);
  return ack(m - 1, ack(m, n - 1));
}
int hanoi(int n, int from, int to, int via) {
  if (n == 0) return 0;
  return hanoi(n - 1, from, via, to) + 1 + hanoi(n - 1, via, to, from);
}
/* The static count outlives each call, so after two discarded calls main prints 3. */
int counter() { static int calls = 0; calls++; return calls; }
int main() {
  int x = 3, y = 8;
  printf("%d %d %g\n", fact(10), gcd(84, 36), avg(3, 4));
  swap(&x, &y);
  printf("%d %d\n", x, y);
  printf("%d %d\n", ack(2, 3), hanoi(10, 1, 3, 2));
  counter(); counter();
  printf("%d\n", counter());
  return 0;
}
