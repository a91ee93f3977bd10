/* Searches, then scores every tree found by hand (a down pass over the
   node lists, from the terminals' state sets) and compares with the
   program's own lengths; walks the nodes of tree 0 and compares trees. */
int sets[16], list[16], kids[16], nodes[16];

/* Fitch's count for character c on tree t, polytomies taken as hard. */
int hand_steps(int t, int c) {
  int i, j, k, n, s, node, steps = 0, most, count, set, nk;
  /* This fills the terminals' state sets. The entries of internal nodes are overwritten below as
     the pass goes down. */
  states(sets, t, c);
  /* The pass needs each node listed after its descendants, because a node's set is built from the
     finished sets of its kids. */
  n = downlist(list, t);
  for (i = 0; i < n; i++) {
    node = list[i];
    nk = deslist(kids, t, node);
    most = 0;
    set = 0;
    /* Three kids with sets 1, 1 and 2 give state 0 a count of 2 and state 1 a count of 1, so most
       is 2, the node's set is 1, and 3 - 2 = 1 step is added. */
    for (s = 0; s < 16; s++) {
      count = 0;
      for (k = 0; k < nk; k++)
        if (sets[kids[k]] & (1 << s)) count++;
      /* A higher count throws away the states gathered so far, and the next test then adds the new
         one. Ties are all kept, and count > 0 keeps out states that no kid has while most is still
         0. */
      if (count > most) { most = count; set = 0; }
      if (count == most && count > 0) set |= 1 << s;
    }
    sets[node] = set;
    steps += nk - most;
  }
  return steps;
}

/* Compares the trees entry by entry, so the same groups under other node numbers would count as
   different. */
int same_tree(int a, int b) {
  int x[16], y[16], i;
  gettree(x, a);
  gettree(y, b);
  for (i = 0; i <= Nnodes(a) - 1; i++)
    if (i < 16 && x[i] != y[i]) return 0;
  return 1;
}

int main() {
  int t, c, total, i, n, differ;
  /* The fixed seed makes the random search repeat, so the trees printed below stay the same from
     run to run. */
  xol("rseed 3; hold 20; mult = rep 5 hold 5;");
  xolprintf("trees found: %g (ntrees %g), taxa %g, root %g\n", Ntrees, ntrees, Ntax, root);
  for (t = 0; t < Ntrees; t++) {
    total = 0;
    xolprintf("tree %d: length %g, score %g, homoplasy %g; steps", t, length(t), score(t), homo(t));
    for (c = 0; c < Nchar; c++) {
      xolprintf(" %g", length(t, c));
      /* The hand count appears beside a character only where it disagrees, so a matching tree
         prints plain steps. */
      if (hand_steps(t, c) != length(t, c)) xolprintf("(hand count %d)", hand_steps(t, c));
      total += hand_steps(t, c);
    }
    /* The sum over characters is set against length(t) for the whole tree, a separate check from
       the one per character. */
    xolprintf("\n  hand count %d: %s\n", total, total == length(t) ? "agrees" : "DIFFERS");
  }
  n = uplist(nodes, 0);
  xolprintf("tree 0, internal nodes up from the root:");
  for (i = 0; i < n; i++) xolprintf(" %d", nodes[i]);
  xolprintf("\n");
  for (i = 0; i < n; i++)
    xolprintf("node %d: anc %d, %d branches, %d taxa, first %d, sister %d, rep %d, %d from taxon 0\n", nodes[i],
              anc(0, nodes[i]), nodfork(0, nodes[i]), numdes(0, nodes[i]), firstdes(0, nodes[i]),
              sister(0, nodes[i]), getarep(0, nodes[i]), distnode(0, 0, nodes[i]));
  n = grouplist(list, 0, nodes[0]);
  xolprintf("taxa of node %d (%d, listsize %g):", nodes[0], n, listsize);
  for (i = 0; i < n; i++) xolprintf(" %d", list[i]);
  xolprintf("\nismono(0, 1, 2) %d, comnod(0, 1, 2) %d, isanc(0, root, 3) %d, tsize %d, tnodes %d\n",
            ismono(0, 1, 2), comnod(0, 1, 2), isanc(0, root, 3), tsize(0), tnodes(0));
  differ = 0;
  /* Starts at 1, since tree 0 would always match itself. */
  for (t = 1; t < Ntrees; t++)
    if (same_tree(0, t)) differ++;
  xolprintf("trees equal to tree 0 among the others: %d\n", differ);
  xolprintf("states of taxon 2:");
  /* With -1 for both tree and node, sets is read by character for one taxon, not by node as in
     hand_steps. */
  states(sets, -1, -1, 2);
  for (c = 0; c < Nchar; c++) xolprintf(" %d", sets[c]);
  xolprintf("\n");
  xol("macro=;");
  /* 2+3*2 is 8 with the usual precedence and 10 if worked strictly from left to right, so the
     figure shows which rule xval follows. */
  xolprintf("\nxval: ntrees %g, 2+3*2 = %g\n", xval("ntrees"), xval("2+3*2"));
  return 0;
}
