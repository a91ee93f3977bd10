/* One wrong call per case, named by the first argument's letter; lists and
   collectors handed over end with the script. */
#include <stdlib.h>
char two[2], chars[6];
double few[2], got[8];
int row[5];
int *m[6];
int main(int argc, char **argv) {
  char *list;
  int i;
  char c = argv[1][0];
  if (c == 'a') charlist(two);
  if (c == 'b') {
    list = malloc(6);
    for (i = 0; i < 6; i++) list[i] = i == 0;
    charlist(list);
    free(list);
    xol("ccode + ;");
  }
  if (c == 'c') {
    collectable(few);
    xol("minmax ;");
  }
  if (c == 'd') disptable(got, 4, "t", 1, 2, 3);
  if (c == 'e') disptable(got, 7, "t", 3, 1);
  if (c == 'f') vardec("x; quit");
  if (c == 'g') {
    for (i = 0; i < 6; i++) m[i] = row;
    row[2] = 1 << 20;
    setats(m, 6, (int)Ntax);
  }
  if (c == 'h') {
    chars[0] = 1;
    charlist(chars);
    collectable(got);
    error("stopped with a list handed over");
  }
  if (c == 'i') taxlist(two, 1);
  xolprintf("case %c ran to its end\n", c);
  return 0;
}
