/* Calls itself with no end condition, each level holding a 5000-byte array. */
int down(int n) {
  char pad[5000];
  pad[0] = 1;
  return down(n + 1) + pad[0];
}
int main() { return down(0); }
