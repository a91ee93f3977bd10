/* One wrong call per case, named by the letter of the first argument; each
   must end the script with its message and leave the trees as they were. */
int main(int argc, char **argv) {
  int small[2], tree[16];
  char c = argv[1][0];
  if (c == 'a') anc(9, 0);
  if (c == 'b') anc(0, 99);
  if (c == 'c') grouplist(small, 0, root);
  if (c == 'd') states(small, -1, 0, root + 1);
  if (c == 'e') {
    gettree(tree, 0);
    tree[0] = root + 2; /* node root + 2 keeps one descendant only */
    tree[1] = root + 2;
    settree(tree, 0);
  }
  if (c == 'f') length(0, 10);
  if (c == 'g') comnod(0, 1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7, 1, 2);
  if (c == 'h') xol("length; nosuchcommand; length;");
  if (c == 'i') error("stopped at %d%% of %s", 50, "the work");
  if (c == 'j') settree(small);
  if (c == 'k') deslist(0, 0, root);
  if (c == 'l') uplist(tree, 0, root, 2);
  if (c == 'm') travtree("up", "main(argc, argv); main", 0);
  if (c == 'n') travtree("up", "small", 0);
  xolprintf("case %c ran to its end\n", c);
  return 0;
}
