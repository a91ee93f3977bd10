/* The complexes of dependent characters, each value checked against the
   expression of the command language that gives it. */
int main() {
  int n, m, s, t, c, bad = 0;
  xolprintf("Nnucs %g\n", Nnucs);
  for (n = 0; n < Nnucs; n++) {
    xolprintf("complex %d: size %d, members", n, nucsize(n));
    /* The function gives a count and the expression the highest member index, so a size of 3
       corresponds to 2. */
    if (nucsize(n) - 1 != xval("nucsize[%d]", n)) bad++;
    for (m = 0; m < nucsize(n); m++) {
      xolprintf(" %d", nucmember(n, m));
      if (nucmember(n, m) != xval("nucmember[%d %d]", n, m)) bad++;
      /* isinnuc is the way back from nucmember: asked about a member, it must name the complex the
         member was read from. */
      if (isinnuc(nucmember(n, m)) != n) bad++;
    }
    xolprintf(", highest recoded state %d\n", nucmaxstate(n));
    if (nucmaxstate(n) != xval("nucmaxstate[%d]", n)) bad++;
    /* nucmaxstate is a highest state, not a count, so the loops over states include it. */
    for (s = 0; s <= nucmaxstate(n); s++) {
      xolprintf("  state %d: members' states", s);
      for (m = 0; m < nucsize(n); m++) {
        xolprintf(" %d", nuctostate(n, m, s));
        if (nuctostate(n, m, s) != xval("nuctostate[%d %d %d]", n, m, s)) bad++;
      }
      xolprintf("; costs to");
      /* Costs are read in both directions, so a matrix that is not symmetric is covered too. */
      for (t = 0; t <= nucmaxstate(n); t++) {
        xolprintf(" %d", nuccost(n, s, t));
        if (nuccost(n, s, t) != xval("nuccost[%d %d %d]", n, s, t)) bad++;
      }
      xolprintf("; in taxa");
      for (t = 0; t < Ntax; t++) {
        if (nuchascomb(n, t, s)) xolprintf(" %d", t);
        if (nuchascomb(n, t, s) != xval("nuchascomb[%d %d %d]", n, t, s)) bad++;
      }
      xolprintf("\n");
    }
    /* One state past the highest is asked for taxon 0; the answer is printed but not added to bad. */
    xolprintf("  nuchascomb beyond the states: %d\n", nuchascomb(n, 0, nucmaxstate(n) + 1));
  }
  /* Runs over all characters, so those outside any complex are compared as well. */
  for (c = 0; c < Nchar; c++) {
    xolprintf("isinnuc(%d) %d\n", c, isinnuc(c));
    if (isinnuc(c) != xval("isinnuc[%d]", c)) bad++;
  }
  xolprintf("values differing from the expressions: %d\n", bad);
  return 0;
}
