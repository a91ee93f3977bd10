/* inner exists only within its braces, and the return names it after they close. */
int main() {
  { int inner = 1; }
  return inner;
}
