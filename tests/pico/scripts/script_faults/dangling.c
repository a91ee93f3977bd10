/* Returns the address of a local variable, whose lifetime is over when main reads it. */
int *local() { int x = 5; return &x; }
int main() {
  int *p = local();
  return *p;
}
