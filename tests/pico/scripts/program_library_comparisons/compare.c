/* Each comparison of trees and groups beside the macro expression of the
   same name, over every node of every pair of trees. */
int same(double a, double b) { return a - b < 1e-9 && b - a < 1e-9; }

int main() {
  int t1, t2, n, n2, i, k, c, calls[10], differ[10], save[40];
  /* The order must match the indices used for calls and differ below, from 0 for eqtrees to 9 for
     sprsim. */
  char *names[10] = {"eqtrees", "eqgroup", "gcomp", "simgroup", "splitgroup",
                     "grptogrp", "gfreq", "flipd", "sprdiff", "sprsim"};
  double mine, macro;
  for (i = 0; i < 10; i++) calls[i] = differ[i] = 0;
  /* Trees 0 to 4 must exist. Ordered pairs are taken, a tree with itself included, so eqtrees is
     called 25 times. */
  for (t1 = 0; t1 < 5; t1++)
    for (t2 = 0; t2 < 5; t2++) {
      calls[0]++;
      if (!same(eqtrees(t1, t2), xval("eqtrees[%d %d]", t1, t2))) differ[0]++;
      for (n = 0; n < Nnodes(t1); n++) {
        if (n == root || !isintree(t1, n)) continue;
        /* A group that the other tree neither holds nor contradicts is -1
           here and 0 for the macro expression. */
        mine = eqgroup(t1, n, t2);
        macro = xval("eqgroup[%d %d %d]", t1, n, t2);
        calls[1]++;
        /* Only that one pairing is excused; 0 here against -1 from the macro expression still
           counts as a difference. */
        if (!same(mine, macro) && !(mine == -1 && macro == 0)) differ[1]++;
        for (n2 = 0; n2 < Nnodes(t2); n2++) {
          if (!isintree(t2, n2)) continue;
          calls[2]++;
          if (!same(gcomp(t1, n, t2, n2), xval("gcomp[%d %d %d %d]", t1, n, t2, n2))) differ[2]++;
        }
        calls[3]++;
        if (!same(simgroup(t1, n, t2), xval("simgroup[%d %d %d]", t1, n, t2))) differ[3]++;
        /* The filler hides what an earlier call left, so a slot that splitgroup counts but does
           not write shows up as a mismatch. */
        for (i = 0; i < 40; i++) save[i] = -5;
        k = splitgroup(save, t1, n, t2, 0.5);
        /* The command puts its answer in the macro array list and its length in listsize; both are
           read before the next xol replaces them. */
        xol("set list splitgroup[%d %d %d 0.5];", t1, n, t2);
        calls[4]++;
        /* c becomes 1 on a wrong length or any wrong element, so one call adds at most one to
           differ. */
        c = k == xval("listsize") ? 0 : 1;
        for (i = 0; i < k; i++)
          if (save[i] != xval("'list[%d]'", i)) c = 1;
        differ[4] += c;
        /* The root was skipped above, so this takes the nodes after it. Being inside the t2 loop,
           it checks each group five times. */
        if (n >= root) {
          calls[6]++;
          if (!same(gfreq(t1, n), xval("gfreq[%d %d]", t1, n))) differ[6]++;
        }
      }
      for (i = 0; i < 40; i++) save[i] = -5;
      k = grptogrp(save, t1, t2);
      xol("set list grptogrp %d %d;", t1, t2);
      calls[5]++;
      c = k == xval("listsize") ? 0 : 1;
      for (i = 0; i < k; i++)
        if (save[i] != xval("'list[%d]'", i)) c = 1;
      differ[5] += c;
      calls[8]++;
      if (!same(sprdiff(t1, t2, 10, 1), xval("sprdiff[%d %d 10 x 1]", t1, t2))) differ[8]++;
      calls[9]++;
      if (!same(sprsim(t1, t2, 10, 1), xval("sprsim[%d %d 10 x 1]", t1, t2))) differ[9]++;
    }
  /* flipd takes a single tree here, so it stays out of the pair loop; two calls for each of five
     trees make 10. */
  for (t1 = 0; t1 < 5; t1++) {
    calls[7] += 2;
    if (!same(flipd(t1), xval("flipd[%d]", t1))) differ[7]++;
    if (!same(flipd(t1, 2, 1), xval("flipd[%d 2 1]", t1))) differ[7]++;
  }
  for (i = 0; i < 10; i++) xolprintf("%-10s %4d calls, %d differ from the macro expression\n", names[i], calls[i], differ[i]);
  xolprintf("eqtrees(2, 4) %d, eqtrees(0, 1) %d\n", eqtrees(2, 4), eqtrees(0, 1));
  xolprintf("gfreq of the groups of tree 2:");
  /* Starts after the root, matching the nodes for which gfreq was compared above. */
  for (n = root + 1; n < Nnodes(2); n++) xolprintf(" %g", gfreq(2, n));
  xolprintf("\nsprdiff(0, 1, 10, 1) %g, sprsim %g; flipd(2) %g, flipd(2, 2, 1) %g\n", sprdiff(0, 1, 10, 1),
            sprsim(0, 1, 10, 1), flipd(2), flipd(2, 2, 1));
  return 0;
}
