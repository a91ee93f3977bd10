int main() {
  char *s = "open;
  return 0;
}
