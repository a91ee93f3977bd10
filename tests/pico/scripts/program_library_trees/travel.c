/* Tree traversals that call back a script function, checked against the
   node lists (downlist, uplist) and node distances (distnode). */
int seen[32], count, stop_at, skip_node;

int visit(int node) {
  seen[count++] = node;
  if (count == stop_at) return 0;
  if (node == skip_node) return 2;
  return 1;
}

void quiet(int node) { seen[count++] = node; }

int two() { return 2; }

/* Gives no answer of its own: a function it calls answers 2 at the skipped
   node only, and the other nodes are not skipped. */
void skips(int node) {
  seen[count++] = node;
  if (node == skip_node) two();
}

void show(char *travel, int taken) {
  int i;
  xolprintf("%-6s took %2d, called %2d:", travel, taken, count);
  for (i = 0; i < count; i++) xolprintf(" %d", seen[i]);
  xolprintf("\n");
}

int main() {
  int list[32], n, i, bad, first;
  stop_at = -1;
  skip_node = -1;
  count = 0; show("up", travtree("up", "visit", 0));
  count = 0; show("up-", travtree("up-", "visit", 0));
  count = 0; show("up+", travtree("up+", "visit", 0));
  first = firstdes(0, root);
  if (first < root) first = sister(0, first);
  skip_node = first;
  count = 0; show("up, 2", travtree("up", "visit", 0));
  skip_node = -1;
  count = 0; travtree("up", "visit", 0);
  skip_node = seen[2];
  count = 0; show("up, none", travtree("up", "skips", 0));
  skip_node = -1;
  count = 0; n = travtree("down", "visit", 0);
  show("down", n);
  bad = n != downlist(list, 0);
  for (i = 0; i < n; i++) if (list[i] != seen[i]) bad++;
  xolprintf("down differs from downlist at %d places\n", bad);
  count = 0; show("down+", travtree("down+", "visit", 0, 3));
  count = 0; show("down", travtree("down", "visit", 0, 3));
  count = 0; show("below", travtree("below", "visit", 0, 3));
  count = 0; n = travtree("path", "visit", 0, 3, 7);
  show("path", n);
  xolprintf("path of %d nodes, distnode %d\n", n, distnode(0, 3, 7));
  count = 0; show("path", travtree("path", "visit", 0, 5, 5));
  count = 0; show("des", travtree("des", "visit", 0, root));
  count = 0; show("void", travtree("down+", "quiet", 0, root));
  stop_at = 3;
  count = 0; show("stop 3", travtree("up+", "visit", 0));
  travtree("down+", "visit", 0);
  return 0;
}
