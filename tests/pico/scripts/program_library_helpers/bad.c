/* One wrong call per case, named by the letter of the first argument. */
int main(int argc, char **argv) {
  double v[3] = {1, 2, 3};
  int small[3];
  double *dp[2];
  /* An argument is required, as argv[1] is read at once; only its first character picks the case. */
  char big[1100], c = argv[1][0];
  int i;
  /* 1024 letters and the terminator take 1025 of the 1100 bytes. */
  for (i = 0; i < 1024; i++) big[i] = 'a';
  big[1024] = 0;
  /* The letters tested are distinct, so at most one call runs; a letter outside a to p runs none. */
  if (c == 'a') numclads(151);
  if (c == 'b') stringsim("x", big);
  if (c == 'c') editcost(0, 4);
  if (c == 'd') editcost(0, 1, 1, 1, 1, 0, 1);
  if (c == 'e') statediff(0, 1);
  if (c == 'f') statediff(1, 2, 2);
  if (c == 'g') randomlist(small, -1);
  if (c == 'h') randomlist(small, 3, 1, 2);
  if (c == 'i') mdscaling(dp, 2, dp, 2, NULL, 1);
  if (c == 'j') mdscaling(dp, 2, dp, 2, v, 3);
  if (c == 'k') sumval(v, 4);
  if (c == 'l') sortlist(small, v, 4);
  if (c == 'm') intpol(v, 2.5);
  if (c == 'n') randomlist(small, 4);
  if (c == 'o') editcost(0, 1);
  if (c == 'p') minval(v, 2000000000);
  return 0;
}
