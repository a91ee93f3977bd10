/* Moves a pointer five elements on from a two-element array, then reads through it. */
int main() {
  int a[2] = {1, 2};
  int *p = a;
  p = p + 5;
  return *p;
}
