/* Bounds of steps, step weights and transformations, beside the commands
   that print the same figures (minmax, change) and a direct computation of
   the weights of implied weighting, (e / (k + e) differences). */
int main() {
  double w[40], d, want;
  int n, i, c, bad = 0;
  double least = 0, most = 0;
  for (c = 0; c < Nchar; c++) {
    least += minsteps(c);
    most += maxsteps(c);
  }
  xolprintf("minsteps(-1) %g (sum over characters %g), maxsteps(-1) %g (sum %g)\n", minsteps(-1), least,
            maxsteps(-1), most);
  xolprintf("character 0: %g to %g steps\n", minsteps(0), maxsteps(0));
  n = impwtlist(w);
  for (i = 0; i < n - 1; i++) {
    want = ((i + 1) / (kval + i + 1) - i / (kval + i)) / (1 / (kval + 1));
    d = w[i] - want;
    if (d > 1e-9 || d < -1e-9) bad++;
  }
  xolprintf("impwtlist: %d values (listsize %g), w[1] %.4f, %d differ from k / (k + e)\n", n, listsize, w[1], bad);
  xolprintf("mintrans %d, maxtrans %d\n", mintrans("0 / 6 / 0 1"), maxtrans("0 / 6 / 0 1"));
  xol("piwe=;");
  xolprintf("implied weighting (piwe %g): length %g, fit %g, score %g; piwe after them %g\n", piwe, length(0),
            fit(0), score(0), piwe);
  return 0;
}
