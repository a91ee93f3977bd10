/* Uses the constant 5 as a statement of its own, which has no effect. */
int main() {
  5;
  return 0;
}
