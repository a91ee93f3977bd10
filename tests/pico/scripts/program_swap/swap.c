/* Branch swapping driven by a script, against the program's own move
   iterators (sprit, sprit +, tbrit +) and its own search (bbreak). */
int n, on_outgroup, rerooted, outside, unchanged, bad_size, start[32], now[32];
double best;

int same_as_start() {
  int i;
  gettree(now, 0);
  for (i = 0; i < Nnodes(0); i++)
    if (now[i] != start[i]) return 0;
  return 1;
}

/* The nodes are numbered as in the tree before the move: the rooting node
   lies in the clipped subtree of the starting tree. */
int inside(int node, int top) {
  while (node != top && node != root) node = start[node];
  return node == top;
}

int count(int clip, int rooting, int dest) {
  n++;
  if (clip == outgroup || dest == outgroup) on_outgroup++;
  if (rooting != clip) rerooted++;
  if (!inside(rooting, clip) || inside(dest, clip)) outside++;
  if (same_as_start()) unchanged++;
  if (tsize(0) != Ntax) bad_size++;
  return 1;
}

int stop_at_once(int clip, int rooting, int dest) { return 0; }

int climb(int clip, int rooting, int dest) {
  double l = length(0);
  if (l < best) {
    best = l;
    return 2;
  }
  return 1;
}

int main(int argc, char **argv) {
  int k, got, t;
  double searched = 1e9;
  gettree(start, 0);
  for (k = 0; k < 3; k++) {
    n = on_outgroup = rerooted = outside = unchanged = bad_size = 0;
    got = swaptree("count", 0, k);
    xolprintf("swaptype %d: %d rearrangements (%d calls), %d on the outgroup, %d rerooted; tree kept %d; percswap %g\n",
              k, got, n, on_outgroup, rerooted, same_as_start(), percswap);
    xolprintf("  rooted outside the clipped part or sent into it %d, offered unchanged %d, taxa lost %d\n", outside,
              unchanged, bad_size);
  }
  if (argc > 1) return 0;
  xolprintf("stopped at once: %d offered, tree kept %d\n", swaptree("stop_at_once", 0, 2), same_as_start());
  best = length(0);
  xolprintf("climbing from length %g\n", best);
  swaptree("climb", 0, 2);
  xolprintf("climbed to %g; tree 0 now has length %g\n", best, length(0));
  xol("keep 0; tread (0 (1 (2 (3 (4 (5 (6 7))))))); bbreak = tbr;");
  for (t = 0; t < Ntrees; t++)
    if (length(t) < searched) searched = length(t);
  xolprintf("bbreak from the same tree: %g\n", searched);
  return 0;
}
