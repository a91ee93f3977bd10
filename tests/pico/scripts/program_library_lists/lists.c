/* Lists handed to commands, tables collected and printed, group counts,
   macro variables and a matrix written from arrays. */
#include <stdlib.h>
/* Global arrays start as zeros, so no character, taxon or tree is marked until an element is set
   to 1. */
char chars[6], taxa[16], trees[3];
double got[16], mine[4];
int rows[6][5];
int *m[6];
int main() {
  int i, n;
  chars[0] = 1;
  xolprintf("charlist: %d listed\n", charlist(chars));
  /* The command names no characters itself; they come from the array handed over. */
  xol("ccode + ;");
  /* The array changes without a second charlist call, so the next ccode relies on the array being
     read when the command runs. */
  chars[0] = 0;
  chars[4] = 1;
  xol("ccode ] ;");
  for (i = 0; i < Nchar; i++) xolprintf("char %d: additive %d active %d\n", i, isadd(i), isact(i));
  /* Passing NULL withdraws the list, and the ccode after it names character 4 itself. */
  xolprintf("charlist(NULL): %d\n", charlist(NULL));
  xol("ccode [ 4 ;");
  xolprintf("char 4 active again: %d\n", isact(4));
  taxa[3] = 1;
  /* This index lies among the nodes, and root + 1 must stay below the 16 elements of taxa. */
  taxa[(int)root + 1] = 1;
  xolprintf("taxlist over taxa %d, over nodes %d\n", taxlist(taxa), taxlist(taxa, 1));
  xol("taxcode - ;");
  taxlist(NULL);
  for (i = 0; i < Ntax; i++) xolprintf("taxon %d active %d\n", i, isactax(i));
  xol("taxcode + 3 ;");
  trees[2] = 1;
  xolprintf("treelist: %d listed\n", treelist(trees));
  xol("tplot ;");
  xolprintf("treelist(NULL): %d\n", treelist(NULL));
  xol("tplot 1 ;");
  xolprintf("groups: treesingp(0) %d, charsingp(33) %d, charsingp(1) %d, taxingp(2) %d, taxingp(5) %d\n",
            treesingp(0), charsingp(33), charsingp(1), taxingp(2), taxingp(5));
  /* got has 16 places, so Nchar must not exceed that for the values minmax delivers. */
  xolprintf("collectable: %d\n", collectable(got));
  xol("minmax ;");
  xolprintf("collected:");
  for (i = 0; i < Nchar; i++) xolprintf(" %g", got[i]);
  xolprintf("\n");
  /* got now serves as the source table, while mine becomes the collector; mine must be handed over
     before disptable runs. */
  for (i = 0; i < 4; i++) got[i] = i * 1.25;
  collectable(mine);
  disptable(got, 4, "My own table", 2);
  xolprintf("collected from disptable: %g %g %g %g\n", mine[0], mine[1], mine[2], mine[3]);
  /* The collector is withdrawn here, before the next table is printed. */
  xolprintf("collectable(NULL): %d\n", collectable(NULL));
  disptable(got, 3, "Not collected", 0);
  vardec("mv", 3, 5);
  vardec("single");
  /* mv has sizes 3 and 5, so [2 4] is its last element. */
  xol("set mv[2 4] 7; set single 3;");
  xolprintf("vardec: mv[2 4] %g, single %g\n", xval("'mv[2 4]'"), xval("'single'"));
  vardel("single");
  xol("var;");
  /* the same sizes keep names and trees; other sizes make a new matrix */
  for (i = 0; i < 6; i++) {
    m[i] = rows[i];
    /* Each cell is a single bit, 1, 2 or 4, shifting along by one per row: the first row is 1 2 4
       1 2. */
    for (n = 0; n < 5; n++) rows[i][n] = 1 << ((i + n) % 3);
  }
  /* Two special cells: one with no bit set, and one with only bit 9, which is 512. */
  rows[0][0] = 0;
  rows[1][1] = 1 << 9;
  setats(m, 6, 5);
  xol("xread* ; tplot 0 ;");
  /* The row pointers are unchanged; only the width passed drops from 5 to 4. */
  setats(m, 6, 4);
  xol("xread* ;");
  xolprintf("trees after a new matrix: %g\n", Ntrees);
  return 0;
}
