/* The cost of a change from state 0 to state 2 of character 0. */
int main() {
  xolprintf("cost %g\n", cost(0, 0, 2));
  return 0;
}
