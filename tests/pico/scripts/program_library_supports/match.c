/* Possible synonyms of taxa between two differently labelled trees, by
   enumeration; each list ends at listsize. */
int main() {
  int save[20], n, t, i;
  for (t = 0; t < 6; t++) {
    for (i = 0; i < 20; i++) save[i] = -5;
    n = matchtax(save, t, 0, "0 1");
    xolprintf("taxon %d: first %d, listsize %g:", t, n, listsize);
    for (i = 0; i < listsize; i++) xolprintf(" %d", save[i]);
    xolprintf(" then %d\n", save[(int)listsize]);
  }
  return 0;
}
