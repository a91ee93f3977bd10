/* Writes through a pointer into a string literal, which C leaves undefined. */
int main() {
  char *s = "fixed";
  s[0] = 'F';
  return 0;
}
