/* Values moved between macro variables and C arrays, checked through the
   macro language itself (xval and set): whole variables, the rows and
   cells that indices select, single values and three dimensions. */
double r0[5], r1[5], r2[5], *rows[3];
/* Three dimensions need three levels of pointers: cube[i] leads to w0 or w1, whose entries lead to
   rows of four doubles. */
double c000[4], c001[4], c002[4], c010[4], c011[4], c012[4], *w0[3], *w1[3], **cube[2];

/* -1 is a value that v never holds, so a cell still at -1 after varget was not written. */
void clear_rows() {
  int i, j;
  for (i = 0; i < 3; i++)
    for (j = 0; j < 5; j++) rows[i][j] = -1;
}

int main() {
  int i, j, k, bad = 0, n;
  double x;
  /* Must come before clear_rows() or varset(), which both reach the storage through rows. */
  rows[0] = r0; rows[1] = r1; rows[2] = r2;
  /* Each cell gets its own value, such as 24 for row 2, column 4, so swapped indices would be
     noticed. */
  for (i = 0; i < 3; i++)
    for (j = 0; j < 5; j++) rows[i][j] = i * 10 + j;
  varset(rows, "v");
  for (i = 0; i < 3; i++)
    for (j = 0; j < 5; j++)
      if (xval("'v[%d %d]'", i, j) != i * 10 + j) bad++;
  xolprintf("varset of v: %d cells differ from what the macro language reads\n", bad);
  /* Changed on the macro side only, so 77 and 55 in place of 24 and 12 prove that varget reads the
     current values. */
  xol("set v[2 4] 77; set v[1 2] 55;");
  clear_rows();
  varget(rows, "v");
  xolprintf("varget of v: v[2 4] %g, v[1 2] %g, v[0 3] %g\n", r2[4], r1[2], r0[3]);
  clear_rows();
  /* One index picks a row, which lands in rows[1]. The cells printed from rows 0 and 2 should
     still be -1. */
  varget(rows, "v", 1);
  xolprintf("row 1 only: %g %g %g %g %g; row 0 %g, row 2 %g\n", r1[0], r1[1], r1[2], r1[3], r1[4], r0[0], r2[4]);
  clear_rows();
  varget(rows, "v", 1, 2);
  xolprintf("cell 1 2 only: %g; r1[1] %g, r1[3] %g\n", r1[2], r1[1], r1[3]);
  /* The rest of r0 is -1 after clear_rows(), so v[0 4] stays at 4 only if varset stores the single
     cell. */
  r0[3] = 3.25;
  varset(rows, "v", 0, 3);
  xolprintf("varset of cell 0 3: v[0 3] %g, v[0 4] %g\n", xval("'v[0 3]'"), xval("'v[0 4]'"));
  x = 2.5;
  varset(&x, "s");
  /* Cleared so that the 5 printed below can only come from varget. */
  x = 0;
  xol("set s 's' * 2;");
  varget(&x, "s");
  xolprintf("single value: set 2.5, doubled by the macro language, read back %g\n", x);
  w0[0] = c000; w0[1] = c001; w0[2] = c002; w1[0] = c010; w1[1] = c011; w1[2] = c012;
  cube[0] = w0; cube[1] = w1;
  /* n numbers the cells in index order: cube[1][2][3] gets 12 + 8 + 3 = 23. */
  for (i = 0, n = 0; i < 2; i++)
    for (j = 0; j < 3; j++)
      for (k = 0; k < 4; k++) cube[i][j][k] = n++;
  varset(cube, "w");
  /* n starts again from 0 and the loops keep the order of the fill, so each cell is met by its own
     number. */
  for (i = 0, bad = 0, n = 0; i < 2; i++)
    for (j = 0; j < 3; j++)
      for (k = 0; k < 4; k++)
        if (xval("'w[%d %d %d]'", i, j, k) != n++) bad++;
  xolprintf("three dimensions: %d of 24 cells differ\n", bad);
  /* lastvardim answers for the variable of the latest getvardims, so the line relies on its
     arguments being worked out from left to right: the first sizes are those of w, the last that
     of s. */
  xolprintf("getvardims: w %d (%d %d %d, then %d), v %d, s %d (lastvardim(0) %d)\n", getvardims("w"), lastvardim(0),
            lastvardim(1), lastvardim(2), lastvardim(3), getvardims("v"), getvardims("s"), lastvardim(0));
  return 0;
}
