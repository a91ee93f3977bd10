/*
 * Prints the argument count and the last argument, which is argv[0] when none are given.
 */
#include <stdio.h>
int main(int argc, char **argv) { printf("%d %s\n", argc, argv[argc - 1]); return 0; }
