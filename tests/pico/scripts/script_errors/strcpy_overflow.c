/*
 * Copies twelve characters and the closing null into an array of four.
 */
#include <string.h>
int main() { char small[4]; strcpy(small, "far too long"); return 0; }
