/* One wrong call per case, named by the letter of the first argument. */
int main(int argc, char **argv) {
  int small[4];
  double few[4];
  char c = argv[1][0], *longer;
  int i;
  if (c == 'a') lastsibyl(10);
  if (c == 'b') freqlist(small, "");
  if (c == 'c') bremlist(few, "");
  if (c == 'd') rfdist("0 / 99");
  if (c == 'e') matchtax(small, 8, 0, "0 1");
  if (c == 'f') rfdist(NULL);
  if (c == 'g') dcomp("nosuch");
  if (c == 'h') {
    longer = malloc(5000);
    for (i = 0; i < 4999; i++) longer[i] = ' ';
    longer[4999] = 0;
    rfdist(longer);
  }
  return 0;
}
