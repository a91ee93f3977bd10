/* One wrong call per case, named by the first argument's letter. */
int main(int argc, char **argv) {
  int small[2];
  char c = argv[1][0];
  if (c == 'a') taxinblock(0, nblocks + 1);
  if (c == 'b') isinfo(0, 2);
  if (c == 'c') isinfo(0, 1, 1);
  if (c == 'd') lmnpoints(0);
  if (c == 'e') weight(Nchar);
  if (c == 'f') isactax(-1);
  if (c == 'g') blocklist(small, 0);
  if (c == 'h') blocklist(small, Ntax);
  if (c == 'i') taxinblock(0, -1);
  xolprintf("case %c ran to its end\n", c);
  return 0;
}
