/* The numeric and text helpers, checked against values worked out by hand
   and against the macro expressions of the same name, which use the same
   tools of the program. */
int same(double a, double b) { return a - b < 1e-9 && b - a < 1e-9; }

int main() {
  /* The values of v sum to 40, so the mean is 5, with 2 and 9 as the extremes. table holds the
     squares of its indices. */
  double v[8] = {2, 4, 4, 4, 5, 5, 7, 9}, table[6] = {0, 1, 4, 9, 16, 25};
  int order[8], list[10], again[10], seen[10], i, ok;
  char *words[4] = {"Alpha", "ALPHA", "alpine", "beta"};
  xolprintf("degtorad(180) %.15f radtodeg(pi) %g\n", degtorad(180), radtodeg(3.141592653589793));
  xolprintf("min %g max %g sum %g mean %g stddev %.6f\n", minval(v, 8), maxval(v, 8), sumval(v, 8),
            meanval(v, 8), stddev(v, 8));
  /* The counts 0 and -2 test empty ranges. A value that differs from itself is NaN, which is how
     the last figure detects it. */
  xolprintf("of none: min %g max %g sum %g; stddev of one is not a number %d\n", minval(v + 3, 0),
            maxval(v + 6, -2), sumval(v, 0), stddev(v, 1) != stddev(v, 1));
  /* Raising the first value from 2 to 6 puts v out of order, so a sort that returned 0 to 7 would
     be noticed. */
  v[0] = 6;
  sortlist(order, v, 8);
  xolprintf("sortlist:");
  ok = 1;
  for (i = 0; i < 8; i++) {
    xolprintf(" %d", order[i]);
    /* The macro array s is read here, not set, so it must be filled before the script runs. */
    if ((int)xval("'s[%d]'", i) != order[i]) ok = 0;
  }
  xolprintf(" (the macro's order %d)\n", ok);
  /* 3.5 falls midway between 9 and 16, so linear interpolation gives 12.5. */
  xolprintf("intpol at 2 %g, at 3.5 %g (macro %g), at 0.5 %g\n", intpol(table, 2), intpol(table, 3.5),
            xval("intpol[tab 3.5]"), intpol(table, 0.5));
  /* The pointers start inside table, so positions shortly before them still lie within the array. */
  xolprintf("intpol before the table: at -1.5 %g (one value read), at -2 %g (none read)\n", intpol(table + 1, -1.5),
            intpol(table + 5, -2));
  /* -1 has all its bits set, 10 is binary 1010 with two, and 0 has none. */
  xolprintf("numbits(-1) %d numbits(10) %d numbits(0) %d\n", numbits(-1), numbits(10), numbits(0));
  xolprintf("numclads 3: %g 4: %g 5: %g 10: %.0f (macro %.0f)\n", numclads(3), numclads(4), numclads(5),
            numclads(10), xval("numclads[10]"));
  xolprintf("isinstring hello/llo %d hello/L %d hello/ %d hello/hello! %d aaab/ab %d\n",
            isinstring("hello", "llo"), isinstring("hello", "L"), isinstring("hello", ""),
            isinstring("hello", "hello!"), isinstring("aaab", "ab"));
  for (i = 1; i < 4; i++)
    xolprintf("stringsim %s %s %g (macro %g)\n", words[0], words[i], stringsim(words[0], words[i]),
              xval("stringsim[%s %s ]", words[0], words[i]));
  xolprintf("stringsim of empty texts %g %g\n", stringsim("", "x"), stringsim("", ""));
  xolprintf("editcost 0 1: %g (macro %g); 0 1 subst 2: %g (macro %g); 0 2: %g; 0 3 gaps only: %g\n",
            editcost(0, 1), xval("editcost[0 1]"), editcost(0, 1, 2, 3, 3), xval("editcost[0 1 2 3]"),
            editcost(0, 2), editcost(0, 3, 1, 1, 1, 1));
  /* As bit sets, 1 is {0}, 8 is {3}, 3 is {0, 1}, 2 is {1} and 12 is {2, 3}; only the pair 3 and 2
     shares a bit. */
  xolprintf("statediff 1 8: %d; 1 8 additive %d (macro %g); 3 2 additive %d; 1 8 nonadditive %d; 12 1 additive %d\n",
            statediff(1, 8), statediff(1, 8, 1), xval("statediff[1 8 1]"), statediff(3, 2, 1),
            statediff(1, 8, 0), statediff(12, 1, 1));
  /* The permutation follows the macro seed, as the macro expression's does. */
  xol("macseed 7; set list randomlist[10 4]; macseed 7;");
  /* The line above draws the macro's list and then sets the seed again, so this draw starts from
     the same point. */
  randomlist(list, 10, 4);
  xol("macseed 7;");
  randomlist(again, 10, 4);
  ok = 1;
  /* seen is indexed by the drawn values, which must be 0 to 9; a permutation leaves 1 in all ten
     slots. */
  for (i = 0; i < 10; i++) seen[i] = 0;
  for (i = 0; i < 10; i++) {
    if (list[i] != again[i]) ok = 0;
    seen[list[i]]++;
  }
  for (i = 0; i < 10; i++)
    if (seen[i] != 1) ok = 0;
  xolprintf("randomlist first %d, a permutation repeated by the seed %d\n", list[0], ok);
  ok = 1;
  /* The macro array still holds the list drawn under seed 7, as no command since has set it. */
  for (i = 0; i < 10; i++)
    if ((int)xval("'list[%d]'", i) != list[i]) ok = 0;
  xolprintf("the same as the macro expression's %d\n", ok);
  /* A negative value shuffles the script's own values. */
  for (i = 0; i < 10; i++) list[i] = 100 + i;
  /* The values 100 to 109 add up to 1045. The sum shows that none was lost, not that their order
     changed. */
  randomlist(list, 10, -1);
  ok = 0;
  for (i = 0; i < 10; i++) ok += list[i];
  xolprintf("shuffled values keep their sum %d\n", ok);
  return 0;
}
