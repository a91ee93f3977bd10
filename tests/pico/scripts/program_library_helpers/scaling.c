/* Four points of a square scaled into two dimensions: the distances come
   back exactly, with or without weights, and a weight matrix is made
   symmetric in place. */
int main() {
  double d[4][4] = {{0, 1, 1.4142135623730951, 1}, {1, 0, 1, 1.4142135623730951},
                    {1.4142135623730951, 1, 0, 1}, {1, 1.4142135623730951, 1, 0}};
  double c[4][2], w1[4] = {1, 2, 1, 1}, w2[4][4];
  double *dp[4], *cp[4], *wp[4];
  double r, dx, dy, worst;
  int i, j;
  for (i = 0; i < 4; i++) {
    dp[i] = d[i];
    cp[i] = c[i];
    wp[i] = w2[i];
    for (j = 0; j < 4; j++) w2[i][j] = 1;
  }
  w2[0][1] = 3;
  for (int k = 0; k < 3; k++) {
    if (k == 0) r = mdscaling(cp, 2, dp, 4, NULL, 0);
    if (k == 1) r = mdscaling(cp, 2, dp, 4, w1, 1);
    if (k == 2) r = mdscaling(cp, 2, dp, 4, wp, 2);
    worst = 0;
    for (i = 0; i < 4; i++)
      for (j = 0; j < 4; j++) {
        dx = c[i][0] - c[j][0];
        dy = c[i][1] - c[j][1];
        dx = sqrt(dx * dx + dy * dy) - d[i][j];
        if (dx < 0) dx = -dx;
        if (dx > worst) worst = dx;
      }
    xolprintf("weights %d: correlation %.6f, distances within 1e-6 %d\n", k, r, worst < 1e-6);
  }
  xolprintf("weight matrix made symmetric: %g %g\n", w2[0][1], w2[1][0]);
  return 0;
}
