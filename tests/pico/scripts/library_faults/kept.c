/* Answers in buffers of the system's: one block per function, written over
   at each call (a loop of them must not use up memory); the system's zone
   name never lands in the script's record. The script leaves another
   working directory behind. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
int main() {
  time_t when = 0;
  unsigned char *b;
  int i, zone = 0;
  char *a = ctime(&when);
  printf("ctime again, same block: %d\n", ctime(&when) == a);
  a = asctime(gmtime(&when));
  printf("asctime again, same block: %d\n", asctime(localtime(&when)) == a);
  printf("strerror kept apart: %d %d\n", strerror(ENOENT) == strerror(ENOENT), strerror(ENOENT) != strerror(EACCES));
  printf("getenv again, same block: %d\n", getenv("PATH") == getenv("PATH"));
  b = (unsigned char *)localtime(&when);
  for (i = 48; i < 56; i++) zone |= b[i];
  printf("zone address in the record: %d\n", zone);
  printf("nice lowers nothing: %d %d\n", nice(5), errno == EPERM);
  printf("chdir: %d\n", chdir("/"));
  return 0;
}
