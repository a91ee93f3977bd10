/* Loops through a backward goto until n is 3, the value returned. */
int main() {
  int n = 0;
again:
  n++;
  if (n < 3) goto again;
  return n;
}
