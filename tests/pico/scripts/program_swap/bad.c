/* One wrong use per case, named by the letter of the first argument: each
   ends the script with its message and the next swap still runs. */
int again(int clip, int rooting, int dest) {
  swaptree("again", 0);
  return 1;
}
int take_trees(int clip, int rooting, int dest) {
  xol("keep 0;");
  return 1;
}
int new_buffer(int clip, int rooting, int dest) {
  xol("hold 80;");
  return 1;
}
int fails(int clip, int rooting, int dest) { return anc(0, 99); }
int one(int clip, int rooting, int dest) { return 0; }

int main(int argc, char **argv) {
  char c = argv[1][0];
  if (c == 'a') swaptree("again", 0);
  if (c == 'b') swaptree("take_trees", 0);
  if (c == 'c') swaptree("new_buffer", 0);
  if (c == 'd') swaptree("fails", 0);
  if (c == 'e') swaptree("one", 0, 3);
  if (c == 'f') swaptree(0, 0);
  if (c == 'g') swaptree("one", 5);
  if (c == 'h') swaptree("nosuchfunction", 0);
  xolprintf("case %c: swaptree after it offers %d\n", c, swaptree("one", 0));
  return 0;
}
