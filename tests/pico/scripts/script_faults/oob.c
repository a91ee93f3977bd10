/* Counts i up to 4 inclusive, so the last write is to a[4] of a four-element array. */
int main() {
  int a[4];
  int i;
  for (i = 0; i <= 4; i++)
    a[i] = i;
  return 0;
}
