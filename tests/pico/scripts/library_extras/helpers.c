/* Returns double its argument; extras.c passes 21 and prints 42. */
int twice(int x) { return 2 * x; }
