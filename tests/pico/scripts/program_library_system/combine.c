/* Combinations and permutations with a callback, counted against the
   binomial and factorial counts worked out by hand, and the order of the
   calls written out. */
int list[6], calls, stop_at;

/* combine() finds this function by name and leaves the n chosen elements in list. The answer is 0
   on call number stop_at, which ends the run; with stop_at still 0 it is never reached, as calls
   is at least 1 here. */
int show(int n) {
  int i;
  calls++;
  xolprintf("  %d:", n);
  for (i = 0; i < n; i++) xolprintf(" %d", list[i]);
  xolprintf("\n");
  return calls != stop_at;
}

/* Answers 1 each time, so the enumeration runs to its end and calls can be set against the
   returned count. */
int quiet(int n) {
  calls++;
  return 1;
}

void nothing(int n) { calls++; }

int main() {
  double n;
  /* By hand: 10, 24, 64, 252 and 479001600. The last is printed with %.0f because %g would round
     it to 4.79002e+08. */
  xolprintf("counts: 5 taken 2 %g, 4 in order %g, 6 sizes 0-6 %g, 10 taken 5 %g, 12 in order %.0f\n",
            combine(NULL, NULL, 5, 2), combine(NULL, NULL, 4, -1), combine(NULL, NULL, 6, 0, 6),
            combine(NULL, NULL, 10, 5), combine(NULL, NULL, 12, -1));
  xolprintf("sizes 1-2 of 4:\n");
  /* calls is still 0 from its global definition. Sizes 1 and 2 of 4 elements make 4 + 6 = 10
     selections. */
  n = combine(list, "show", 4, 1, 2);
  xolprintf("returned %g after %d calls\n", n, calls);
  xolprintf("every order of 3:\n");
  calls = 0;
  n = combine(list, "show", 3, -1);
  xolprintf("returned %g after %d calls\n", n, calls);
  xolprintf("stopped at the third call:\n");
  calls = 0;
  /* stop_at keeps this value to the end, which does not matter to quiet and nothing, as neither
     reads it. */
  stop_at = 3;
  n = combine(list, "show", 4, 2);
  xolprintf("returned %g\n", n);
  calls = 0;
  n = combine(list, "quiet", 6, 0, 6);
  xolprintf("all subsets of 6 (the empty one included): %g, %d calls\n", n, calls);
  calls = 0;
  n = combine(list, "quiet", 5, -1);
  xolprintf("every order of 5: %g, %d calls\n", n, calls);
  calls = 0;
  n = combine(list, "nothing", 4, 2, 3);
  xolprintf("a function with no answer goes on: %g, %d calls\n", n, calls);
  xolprintf("sizes above the elements: %g; min above max: %g; one in order: %g\n", combine(list, "quiet", 3, 4),
            combine(list, "quiet", 4, 3, 2), combine(list, "quiet", 1, -1));
  return 0;
}
