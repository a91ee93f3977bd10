/* Leaves the declaration of x without a semicolon, so the return runs on from it. */
int main() {
  int x = 3
  return x;
}
