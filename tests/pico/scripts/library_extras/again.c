/*
 * Names helpers.c in two include lines; main returns 0 at once.
 */
#include "helpers.c"
#include "helpers.c"
int main() { return 0; }
