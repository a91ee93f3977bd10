/* The reconstructions of a complex handed to a script function: the states
   of both members at the internal nodes, as the command writes them, and
   the complex's length; a sample of two. The enumeration of a complex
   runs to its end whatever the function answers. */
double tail[16], color[16];
double *rows[2];
int count, stop_after;

int take(double score) {
  int n;
  xolprintf("C %d length %g:", count, score);
  for (n = 6; n < 11; n++) xolprintf(" %g", tail[n]);
  xolprintf(" /");
  for (n = 6; n < 11; n++) xolprintf(" %g", color[n]);
  xolprintf("\n");
  count++;
  return count != stop_after;
}

int main() {
  rows[0] = tail;
  rows[1] = color;
  stop_after = -1;
  iternucrecs(rows, "take", 0, 0);
  count = 0;
  iternucrecs(rows, "take", 0, 0, 2);
  count = 0;
  stop_after = 1;
  iternucrecs(rows, "take", 0, 0);
  xolprintf("calls after an answer of 0: %d\n", count);
  iternucrecs(rows, "take", 0, 1);
  return 0;
}
