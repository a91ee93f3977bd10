/*
 * Reverses, measures, joins, compares and formats short strings, using two hand-written loops
 * beside the library calls.
 */
#include <stdio.h>
#include <string.h>
int count_chars(char *s) { int n = 0; while (*s++) n++; return n; }
void reverse(char *s) {
  /* An empty string gives j = -1, so the loop does not run. */
  int i = 0, j = strlen(s) - 1;
  while (i < j) { char t = s[i]; s[i] = s[j]; s[j] = t; i++; j--; }
}
int main() {
  char word[32] = "parsimony";
  char copy[32];
  char *msg = "trees";
  strcpy(copy, word);
  reverse(copy);
  printf("%s %s %d %d\n", word, copy, count_chars(word), strlen(msg));
  strcat(word, "-");
  strcat(word, msg);
  printf("%s %d\n", word, strcmp("abc", "abd"));
  printf("[%8s][%-8s][%.3s]\n", msg, msg, word);
  /* Index 5 of "trees" is its terminator, printed as 0. */
  printf("%c %d\n", msg[1], msg[5]);
  puts("done");
  putchar('x');
  putchar('\n');
  return 0;
}
