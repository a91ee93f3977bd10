/* Continuous characters: their flag, dimensions, highest value, scale and
   missing entries. */
int main() {
  int c, t;
  for (c = 0; c < Nchar; c++)
    xolprintf("char %d: cont %d dims %g Maxstate %g maxstate %g contscale(2.5) %g\n", c, iscont(c), lmdims(c),
              Maxstate(c), maxstate(c), contscale(c, 2.5));
  for (t = 0; t < Ntax; t++) xolprintf("taxon %d: missing %d (expression %g)\n", t, nummissing(t), xval("nummissing[%d]", t));
  return 0;
}
