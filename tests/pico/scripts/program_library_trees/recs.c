/* The reconstructions of a character handed to a script function: each has
   the character's length on the tree, and every node's state lies in the
   final state set the program gives for it (states()). */
double values[16];
int sets[16], count, outside, wrong_score, stop_after;
double want;

int take(double score) {
  int n;
  count++;
  if (score != want) wrong_score++;
  for (n = 0; n < Nnodes(0); n++)
    if (isintree(0, n) && !(sets[n] & (1 << (int)values[n]))) outside++;
  return count != stop_after;
}

int main() {
  int c;
  stop_after = -1;
  for (c = 0; c < Nchar; c++) {
    count = outside = wrong_score = 0;
    want = length(0, c);
    states(sets, 0, c);
    iterrecs(values, "take", 0, c);
    xolprintf("character %d: %d reconstructions of %g steps; %d scores differ, %d states outside the sets\n", c,
              count, want, wrong_score, outside);
  }
  stop_after = 2;
  count = 0;
  iterrecs(values, "take", 0, 6);
  xolprintf("an answer of 0 at the second stops the iteration: %d calls\n", count);
  iterrecs(values, "take", 0, 6, 6, 3);
  return 0;
}
