/* Landmark queries beside the lmark listings that show the same values; the
   score of a tree is the sum of its configurations' scores, and a
   configuration's the sum of its points'. */
int main() {
  int c, l, t, bad = 0;
  double sum, points;
  for (t = 0; t < Ntrees; t++) {
    sum = 0;
    for (c = 0; c < Nchar; c++) {
      if (!islmark(c)) continue;
      sum += lmscore(t, c);
      for (l = 0, points = 0; l <= lmnpoints(c); l++) points += lmscore(t, c, l);
      if (points - lmscore(t, c) > 1e-9 || lmscore(t, c) - points > 1e-9) bad++;
    }
    xolprintf("tree %d: lmscore %.5f, sum over configurations %.5f\n", t, lmscore(t), sum);
  }
  xolprintf("configurations whose points do not add up: %d\n", bad);
  for (c = 0; c < Nchar; c++) {
    xolprintf("char %d: landmark %d, dims %g, last point %g\n", c, islmark(c), lmdims(c), lmnpoints(c));
    if (!islmark(c)) continue;
    for (l = 0; l <= lmnpoints(c); l++)
      xolprintf("  point %d: factor %.3f maxdist %.5f weight %g cells %.2f %.2f %.2f score %.5f\n", l, lmfactor(c, l),
                lmmaxdist(c, l), lmwt(c, l), lmxcell(c, l), lmycell(c, l), lmzcell(c, l), lmscore(0, c, l));
  }
  /* the terminals hold the positions read: each character's own configuration */
  lmscore(1);
  for (t = 0; t < Ntax; t++)
    xolprintf("taxon %d: char 1 point 2 at %g,%g; char 2 point 1 at %g,%g,%g\n", t, lmxcoord(1, 2, 1, t),
              lmycoord(1, 2, 1, t), lmxcoord(2, 1, 1, t), lmycoord(2, 1, 1, t), lmzcoord(2, 1, 1, t));
  return 0;
}
