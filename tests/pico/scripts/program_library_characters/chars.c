/* Character, taxon and block queries, each checked against the expression
   of the command language that answers the same question; the settings
   are shown beside what ccode and taxcode print. */
int main() {
  int c, t, b, n, bad = 0;
  /* Eight slots, so the data must not put a taxon in more than eight blocks. */
  int list[8];
  for (c = 0; c < Nchar; c++)
    xolprintf("char %d: cont %d weight %d act %d add %d sank %d states %d Maxstate %g maxstate %g info %d/%d "
              "dims %g lmark %d scale %g\n",
              c, iscont(c), weight(c), isact(c), isadd(c), issank(c), nstates(c), Maxstate(c), maxstate(c),
              isinfo(c), isinfo(c, 1), lmdims(c), islmark(c), contscale(c, 2.5));
  for (c = 0; c < Nchar; c++) {
    /* xval builds the expression text from its format and arguments and returns the value, so both
       answers concern the same character. */
    if (nstates(c) != xval("nstates[%d]", c)) bad++;
    if (maxstate(c) != xval("maxstate[%d]", c)) bad++;
    if (isinfo(c) != xval("isinfo[%d]", c)) bad++;
    /* The second argument 1 corresponds to the "-" in the expression. */
    if (isinfo(c, 1) != xval("isinfo[%d -]", c)) bad++;
  }
  xolprintf("character queries differing from expressions: %d\n", bad);
  /* nblocks is the index of the last block, not a count, so the loop includes it. */
  for (b = 0; b <= nblocks; b++)
    xolprintf("block %d: characters %d-%d (expressions %g-%g)\n", b, blockstart(b), blockend(b),
              xval("blockstart[%d]", b), xval("blockend[%d]", b));
  /* bad restarts at 0 here, after its first total was printed, so the second total covers
     taxinblock alone. */
  for (t = 0, bad = 0; t < Ntax; t++) {
    n = blocklist(list, t);
    xolprintf("taxon %d: active %d, missing %d (expression %g), blocks", t, isactax(t), nummissing(t),
              xval("nummissing[%d]", t));
    /* blocklist's result is used as the last index filled, not a count: a result of 0 still prints
       one block. */
    for (b = 0; b <= n; b++) xolprintf(" %d", list[b]);
    xolprintf(" (listsize %g); in block", listsize);
    for (b = 1; b <= nblocks; b++) {
      xolprintf(" %d:%d", b, taxinblock(t, b));
      if (taxinblock(t, b) != xval("taxinblock[%d %d]", t, b)) bad++;
    }
    xolprintf("\n");
  }
  xolprintf("taxinblock differing from the expression: %d\n", bad);
  xolprintf("havetgp: Alpha %d, ALP %d, Bet %d, gamma %d; iscateg(0) %d, iscateg(root) %d\n", havetgp("Alpha"),
            havetgp("ALP"), havetgp("Bet"), havetgp("gamma"), iscateg(0), iscateg(root));
  return 0;
}
