/* One wrong call per case, named by the letter of the first argument. */
int main(int argc, char **argv) {
  char c = argv[1][0];
  if (c == 'a') flipd(0, 1);
  if (c == 'b') flipd(0, 1, -1);
  if (c == 'c') sprdiff(0, 0, 10, 0);
  if (c == 'd') sprsim(0, 1, 0, 1);
  if (c == 'e') simgroup(-2, 9, 0);
  if (c == 'f') simgroup(-3, 9, 0);
  if (c == 'g') gfreq(0, 2);
  if (c == 'h') eqgroup(0, 9, 7);
  return 0;
}
