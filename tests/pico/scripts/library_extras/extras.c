/*
 * Prints what a mix of calls and constants gives, among them rounding, date parsing, standard
 * input, error texts and twice from helpers.c.
 */
#include <stdio.h>
#include <stdio.h>
#include "helpers.c"
int main() {
  bool yes = true;
  time_t when;
  struct tm *t;
  char input[8];
  printf("%.16g %.16g %.16g %.16g\n", dsin(90), dacos(0), dtan(45), dcos(60));
  /* round takes halves away from zero: 1, 2, 3 and -3. */
  printf("%g %g %g %g\n", round(0.5), round(1.5), round(2.5), round(-2.5));
  printf("%s %d %d %d\n", PICO_VERSION, LITTLE_ENDIAN, BIG_ENDIAN, yes + true);
  printf("[%d][%f][%s][%d]\n", 3.9, 2, 5);
  when = 0;
  t = gmtime(&when);
  /* strptime returns the first character it did not parse, so " rest" is printed. */
  printf("[%s] ", strptime("2001-09-09 01:46:40 rest", "%Y-%m-%d %H:%M:%S", t));
  printf("%d\n", timegm(t));
  printf("stdin %d %d %d\n", scanf("%d", &when), getchar(), gets(input) == NULL);
  Test(5);
  printf("line %d twice %d\n", LineNo(), twice(21));
  printf("%d %d %d\n", sysconf(-12345) == -1, RAND_MAX, EOF);
  printf("%d %d %d\n", isblank(9), isascii(200), toupper(-1));
  printf("%s|%s\n", strerror(ENOENT), strerror(EACCES));
  return 0;
}
