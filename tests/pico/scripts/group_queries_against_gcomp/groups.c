/* eqgroup, simgroup and gfreq, as functions and as macro expressions, over
   every node of every pair of trees, against what gcomp says of the group
   and each node of the other tree. */
int main() {
  int t1, t2, n, n2, g, same, against, held, trees, pairs = 0, beyond = 0;
  int eq_c = 0, eq_macro = 0, sim = 0, freq_c = 0, freq_macro = 0;
  /* ntrees serves as the index of the last tree, hence the one added for a count. */
  trees = ntrees + 1;
  for (t1 = 0; t1 < trees; t1++)
    for (n = 0; n < Nnodes(t1); n++) {
      if (!isintree(t1, n)) continue;
      held = 0;
      for (t2 = 0; t2 < trees; t2++) {
        /* -1 stands for "no node of t2 is the same group", the value eqgroup is expected to return
           in that case. */
        same = -1;
        against = 0;
        for (n2 = 0; n2 < Nnodes(t2); n2++) {
          if (!isintree(t2, n2)) continue;
          g = gcomp(t1, n, t2, n2);
          /* A gcomp result of 3 is taken as the same group and 0 as a contradiction; other results
             leave both marks alone. */
          if (g == 3) same = n2;
          if (g == 0) against = 1;
        }
        pairs++;
        if (same >= 0) held++;
        if (same >= Nnodes(t2) || (same >= 0 && n >= Nnodes(t2))) beyond++;
        if (eqgroup(t1, n, t2) != same) eq_c++;
        /* The macro expression separates two cases the function joins: -1 for a contradicted
           group, 0 for one neither held nor contradicted. */
        if (xval("eqgroup[%d %d %d]", t1, n, t2) != (same >= 0 ? same : against ? -1 : 0)) eq_macro++;
        if (same >= 0 && n != root && simgroup(t1, n, t2) != same) sim++;
      }
      if (n < root) continue;
      /* t2 also runs over t1 itself, so held counts the group's own tree. The division drops the
         fraction: 2 of 3 trees gives 66. */
      if (gfreq(t1, n) != held * 100 / trees) freq_c++;
      if (xval("gfreq[%d %d]", t1, n) != held * 100 / trees) freq_macro++;
    }
  /* pairs rises once per group and tree, so dividing by trees gives the number of groups. */
  xolprintf("%d groups against %d trees; %d held by a tree with fewer nodes than the group's number\n", pairs / trees,
            trees, beyond);
  xolprintf("eqgroup differs from gcomp: %d as a function, %d as a macro expression\n", eq_c, eq_macro);
  xolprintf("simgroup misses a group held whole (the root aside): %d\n", sim);
  xolprintf("gfreq differs from the trees holding the group: %d as a function, %d as a macro expression\n", freq_c,
            freq_macro);
  xolprintf("gfreq of the root: %g\n", gfreq(0, root));
  return 0;
}
