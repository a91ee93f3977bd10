/* One wrong call per case, named by the first argument's letter. */
int main(int argc, char **argv) {
  char c = argv[1][0];
  if (c == 'a') lmfactor(0, 0);
  if (c == 'b') lmwt(1, 3);
  if (c == 'c') lmscore(0, 1, 3);
  if (c == 'd') lmscore(0, 1, 0, 0);
  if (c == 'e') lmscore(0, 0);
  if (c == 'f') lmxcoord(1, 3, 0, root);
  if (c == 'g') lmycoord(1, 0, 0, 99);
  if (c == 'h') lmzcell(2, -1);
  if (c == 'i') lmmaxdist(Nchar, 0);
  if (c == 'j') lmscore(Ntrees);
  xolprintf("case %c ran to its end\n", c);
  return 0;
}
