/* Tree queries checked against a second way of computing them: the groups
   that withonly() and withsome() mark against the taxa grouplist() gives,
   a tree stored by settree() against its source, the homoplasy weights of
   whomo() against k / (k + e); then tags written by a script. */
int t[16], u[16], only[16], some[16], list[16], taxa[16];

int main() {
  int i, j, n, all, any, bad = 0;
  double d;
  for (i = 0; i < 8; i++) list[i] = i == 1 || i == 2 || i == 3 || i == 6;
  withonly(0, list, only);
  withsome(0, list, some);
  for (i = 0; i < Nnodes(0); i++) {
    if (!isintree(0, i)) continue;
    n = grouplist(taxa, 0, i);
    all = 1;
    any = 0;
    for (j = 0; j < n; j++) {
      if (list[taxa[j]]) any = 1;
      else all = 0;
    }
    if (all != only[i] || any != some[i]) bad++;
  }
  xolprintf("withonly and withsome disagree with grouplist at %d nodes\n", bad);
  gettree(t, 2);
  settree(t);
  gettree(u);
  for (i = 0, bad = 0; i < Nnodes(2); i++)
    if (t[i] != u[i]) bad++;
  xolprintf("settree added tree %g: %d entries differ, length %g (tree 2: %g)\n", ntrees, bad, length(ntrees),
            length(2));
  settree(t, 0);
  xolprintf("settree replaced tree 0: Ntrees %g, its length %g\n", Ntrees, length(0));
  for (i = 1, bad = 0; i < 4; i++) {
    d = whomo(i) - (i / (kval + i) - (i - 1) / (kval + i - 1));
    if (d > 1e-12 || d < -1e-12) bad++;
  }
  xolprintf("whomo(0) %g, whomo(1) %g; %d of 3 differ from k / (k + e)\n", whomo(0), whomo(1), bad);
  xolprintf("tsize %d, isintree(0, root) %d, isintree(0, Nnodes) %d\n", tsize(0), isintree(0, root),
            isintree(0, Nnodes(0)));
  tagtree(1);
  xolprintf("tagset wrote %d characters; erased: %d\n", tagset(root + 1, "clade %d", 1), tagset(root + 2, 0));
  xolprintf("the tag tree has %d nodes\n", gettree(u, -2));
  return 0;
}
