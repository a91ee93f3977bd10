/* Each comparison and support run from its options, beside the macro
   expression of the same name (the commands that print the same figures
   follow the script). */
int same(double a, double b) { return a - b < 1e-6 && b - a < 1e-6; }

int main() {
  /* names, options and values are parallel: entry i of each belongs to the same command, so a new
     case needs all three extended in the same order, and the bound 12 with them. */
  char *names[12] = {"rfdist", "rrfdist", "rfdistp", "rrfdistp", "clusdist", "aclusdist",
                     "grpdist", "agrpdist", "discoeff", "symcoeff", "symcoeffp", "osr"};
  char *options[12] = {"0 / 1 2 3", "0 / 1 2 3", "0 / 1 2 3", "0 / 1 2 3", "0 / 1 2", "0 / 1 2",
                       "0 / 1 2",   "0 / 1 2",   "1 / 0 2",   "1 / 0 2",   "1 / 0 2", "0 / 1 2"};
  /* The values are filled by direct calls, since each library function has its own name, while the
     macro side can be built from text in a loop. */
  double values[12], v, save[40];
  int freqs[40], freqd[40], n, i, bad = 0;
  values[0] = rfdist(options[0]);
  values[1] = rrfdist(options[1]);
  values[2] = rfdistp(options[2]);
  values[3] = rrfdistp(options[3]);
  values[4] = clusdist(options[4]);
  values[5] = aclusdist(options[5]);
  values[6] = grpdist(options[6]);
  values[7] = agrpdist(options[7]);
  values[8] = discoeff(options[8]);
  values[9] = symcoeff(options[9]);
  values[10] = symcoeffp(options[10]);
  values[11] = osr(options[11]);
  for (i = 0; i < 12; i++) {
    /* For i = 0 this runs "set v rfdist 0 / 1 2 3;", so the macro language works out the figure
       itself and xval reads it back for comparison within 1e-6. */
    xol("set v %s %s;", names[i], options[i]);
    v = xval("'v'");
    xolprintf("%-9s %-9s %.6f %s\n", names[i], options[i], values[i], same(v, values[i]) ? "as the macro" : "DIFFERS");
  }
  /* discoeff keeps the switch that symcoeffp set */
  v = discoeff("1 / 0 2");
  /* Called for its effect on the switch alone. Its result is dropped, and v already holds the
     figure from before the change. */
  symcoeff("1 / 0 2");
  xolprintf("discoeff after symcoeffp %.6f, after symcoeff %.6f\n", v, discoeff("1 / 0 2"));
  xolprintf("triplets of trees 0 and 1 (rooted on A): %.6f %.6f\n", tripdist("0 / 1"), tripdistp("0 / 1"));
  /* -5 marks the entries that a list function leaves unwritten, so they show up in the output. */
  for (i = 0; i < 40; i++) save[i] = freqs[i] = freqd[i] = -5;
  n = freqlist(freqs, "");
  xolprintf("freqlist: %d nodes, root %d, terminals", n, freqs[(int)root]);
  /* Terminals are numbered below root, and the groups from root + 1 to n - 1, hence the two loops
     around the root entry. */
  for (i = 0; i < root; i++) xolprintf(" %d", freqs[i]);
  xolprintf("; groups");
  for (i = root + 1; i < n; i++) xolprintf(" %d", freqs[i]);
  xolprintf("\n");
  n = freqdlist(freqd, "");
  xolprintf("freqdlist: %d nodes, root %d; groups", n, freqd[(int)root]);
  for (i = root + 1; i < n; i++) xolprintf(" %d", freqd[i]);
  xolprintf("\n");
  /* The root entry is not printed here, unlike in the two frequency lists. */
  n = bremlist(save, "");
  xolprintf("bremlist: %d nodes; terminals", n);
  for (i = 0; i < root; i++) xolprintf(" %g", save[i]);
  xolprintf("; groups");
  for (i = root + 1; i < n; i++) xolprintf(" %g", save[i]);
  xolprintf("\n");
  /* These two queries ask for a result that no earlier call has produced, so a sibyl run or a
     dcomp comparison added above would change what they show. */
  xolprintf("lastsibyl(0) before any sibyl run %g\n", lastsibyl(0));
  xolprintf("dcomp(taxa) before any comparison %g\n", dcomp("taxa"));
  return 0;
}
