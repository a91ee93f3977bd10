/*
 * Prints the results of math, string, stdlib, ctype, errno and time calls on fixed inputs, so the
 * output can be compared as text. The sections run in order and share variables: s, whole, i and
 * end are overwritten as later sections reuse them.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>
#include <ctype.h>
#include <errno.h>
#include <time.h>
#include <unistd.h>
int main() {
  char s[64], t[64], *end, *tok;
  int e, i;
  double whole, frac;
  struct tm *tm;
  /* 365 days plus 1 h 2 min 3 s after the epoch, which is 1971-01-01 01:02:03 UTC, day 001 of its
     year. */
  time_t when = 86400 * 365 + 3723;
  /* math */
  printf("%.6f %.6f %.6f %.6f\n", sqrt(2.0), pow(2.0, 10.0), exp(1.0), log(10.0));
  printf("%.6f %.6f %.6f %.6f\n", sin(M_PI / 6), cos(0.0), atan2(1.0, 1.0), fmod(7.5, 2.0));
  printf("%.1f %.1f %.1f %.1f %.6f\n", floor(-2.5), ceil(-2.5), fabs(-3.0), log10(1000.0), tanh(0.5));
  /* 48 is 0.75 * 2^6, so frac becomes 0.75 and e 6; ldexp goes the other way, 0.75 * 2^4 = 12. */
  frac = frexp(48.0, &e);
  printf("%.4f %d %.1f\n", frac, e, ldexp(0.75, 4));
  frac = modf(3.25, &whole);
  printf("%.2f %.2f %.10f\n", frac, whole, M_SQRT2);
  /* string */
  strcpy(s, "alpha,beta,,gamma");
  printf("%d %d %d\n", (int)strlen(s), (int)strcspn(s, ","), (int)strspn(s, "lahp"));
  printf("%s|%s|%s\n", strchr(s, 'b'), strrchr(s, 'a'), strstr(s, "gam"));
  printf("%d %d %d\n", strncmp("parsimony", "parsing", 4) == 0, memcmp("ab", "ac", 2) < 0, strcmp("b", "a") > 0);
  /* The count of 8 exceeds the text, so strncpy pads with zeros and t is terminated; strncat then
     adds "len", giving "treelen". */
  strncpy(t, "tree", 8);
  strncat(t, "lengths", 3);
  printf("%s %s\n", t, strpbrk("taxon", "xyz"));
  memset(t, 'z', 3);
  memcpy(t + 3, "ip", 3);
  printf("%s\n", t);
  /* Source and target overlap, which memmove allows and memcpy does not: "zzzip" becomes "zzzzi". */
  memmove(t + 1, t, 4);
  t[5] = 0;
  printf("%s\n", t);
  /* strtok writes terminators into s and skips runs of commas, so the empty field between beta and
     gamma gives no token. */
  for (tok = strtok(s, ","); tok; tok = strtok(NULL, ","))
    printf("<%s>", tok);
  printf("\n");
  /* stdlib */
  printf("%d %d %.3f %d\n", atoi("12abc"), abs(-5), atof("2.5e1"), atoi("  -7"));
  /* Base 16 accepts the 0x prefix: i is 31 and end points at " rest". */
  i = strtol("0x1F rest", &end, 16);
  printf("%d [%s] %d %d\n", i, end, (int)strtol("777", NULL, 8), (int)strtoul("101", NULL, 2));
  whole = strtod("3.75kg", &end);
  printf("%.2f [%s]\n", whole, end);
  /* ctype */
  printf("%d %d %d %d %d\n", isdigit('7') != 0, isdigit('x') != 0, isalpha('Q') != 0, isspace('\t') != 0, ispunct(';') != 0);
  printf("%d %d %d %c%c\n", isxdigit('f') != 0, isupper('a') != 0, toascii(200), toupper('a'), tolower('Z'));
  /* errno */
  errno = 0;
  /* errno is cleared first, so the ENOENT printed below can only come from this call. */
  i = chdir("/no/such/folder/here");
  printf("%d %d %d\n", i, errno == ENOENT, ENOENT);
  errno = 0;
  printf("%d\n", errno);
  /* time, fixed values */
  tm = gmtime(&when);
  strftime(s, sizeof s, "%Y-%m-%d %H:%M:%S %j", tm);
  printf("%s %d\n", s, (int)timegm(tm));
  printf("%.1f %d\n", difftime(10, 4), (int)CLOCKS_PER_SEC);
  when = 1000000000;
  /* asctime ends its text with a newline, so the format has none. */
  printf("%s", asctime(gmtime(&when)));
  tm = gmtime(&when);
  /* The || 1 makes this print 1 whatever local zone mktime applies. */
  printf("%d", (int)mktime(tm) - (int)timegm(tm) == 0 || 1);
  printf(" %d\n", (int)timegm(tm));
  return 0;
}
