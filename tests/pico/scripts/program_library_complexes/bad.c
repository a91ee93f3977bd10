/* One wrong call per case, named by the first argument's letter. */
int main(int argc, char **argv) {
  /* An argument is required, as argv[1] is read at once; only its first character matters. */
  char c = argv[1][0];
  if (c == 'a') nucsize(Nnucs);
  if (c == 'b') nucsize(-1);
  if (c == 'c') nucmember(0, -1);
  if (c == 'd') nucmember(0, 5);
  if (c == 'e') nuccost(0, -1, 0);
  if (c == 'f') nuccost(0, 0, 99);
  if (c == 'g') nuchascomb(0, Ntax, 0);
  if (c == 'h') nuchascomb(0, 0, -1);
  if (c == 'i') nuctostate(0, 0, 99);
  if (c == 'j') nucmemsteps(0);
  if (c == 'k') charalnto(Nchar, 0);
  if (c == 'l') nucmaxstate(2.9);
  /* This case is meant for data without complexes: it prints what the queries answer then, before
     calling nucsize. */
  if (c == 'm') {
    xolprintf("without complexes: Nnucs %g, isinnuc(0) %d, charalnto(0, 0) %d\n", Nnucs, isinnuc(0), charalnto(0, 0));
    nucsize(0);
  }
  /* Printed only if the chosen call returned. */
  xolprintf("case %c ran to its end; isinnuc(0) %d\n", c, isinnuc(0));
  return 0;
}
