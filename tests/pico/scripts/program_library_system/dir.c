/* A directory of three files lists five entries with "." and ".."; the
   names come back in any order, so they are counted. */
int main() {
  char *name;
  int n, i, dots = 0, files = 0, others = 0;
  n = prepdir("listed");
  for (i = 0; i < n; i++) {
    name = nextdirent();
    if (!strcmp(name, ".") || !strcmp(name, "..")) dots++;
    else if (!strcmp(name, "one") || !strcmp(name, "two") || !strcmp(name, "three")) files++;
    else others++;
  }
  xolprintf("prepdir %d: %d dots, %d files, %d others; then %s\n", n, dots, files, others,
            nextdirent() == NULL ? "NULL" : "more");
  xolprintf("no such directory: %d\n", prepdir("listed/none"));
  xolprintf("a file is no directory: %d\n", prepdir("listed/one"));
  xolprintf("numhosts %d\n", numhosts());
  return 0;
}
