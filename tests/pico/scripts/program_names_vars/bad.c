/* One wrong call per case, named by the letter of the first argument. */
double r0[5], r1[5], r2[5], *rows[3], *empty[3], x, small[2];

int main(int argc, char **argv) {
  /* A first argument is required, as its first letter picks the case. */
  char c = argv[1][0];
  /* The rows need storage before a case uses them. empty gets none: as a global its pointers are
     null, which is what case v hands to varget. */
  rows[0] = r0; rows[1] = r1; rows[2] = r2;
  if (c == 'a') varget(&x, "s", 0);
  if (c == 'b') varget(rows, "nosuch");
  if (c == 'c') varget(rows, "v", 3);
  if (c == 'd') varget(rows, "v", 0, 0, 0);
  if (c == 'e') varget(rows, "v", 1, 5);
  if (c == 'f') lastvardim(5);
  if (c == 'g') getvardims("nosuch");
  if (c == 'h') name("taxon", 5);
  if (c == 'i') name("state", 0);
  if (c == 'j') name("state", 0, 9);
  if (c == 'k') name("colour", 1);
  if (c == 'l') namtonum("taxon", "Alpha", 2);
  if (c == 'm') namtonum("colour", "x");
  if (c == 'n') isinagroup(1, 0);
  if (c == 'o') isinagroup(9, "pair");
  if (c == 'p') isinxgroup(0, "nosuch");
  if (c == 'q') isinhgroup(0, 0, 1);
  if (c == 'r') name("agroup", 32);
  if (c == 's') name("dnabitset", 16);
  /* Unlike its neighbours, this case prints the answer it gets. */
  if (c == 't') xolprintf("getvardims of v: %d\n", getvardims("v"));
  if (c == 'u') varget(small, "u");
  if (c == 'v') varget(empty, "v");
  if (c == 'w') varset(rows, "v", 0, -1);
  /* Printed only if the chosen call comes back, so its absence shows that the script ended inside
     the call. */
  xolprintf("case %c ran to its end\n", c);
  return 0;
}
