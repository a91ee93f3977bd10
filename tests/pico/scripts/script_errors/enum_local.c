/* Declares an enum inside a function body, with constants that nothing uses. */
int main() {
  enum e { A, B };
  return 0;
}
