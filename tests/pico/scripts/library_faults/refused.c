/*
 * Prints the return values of process, descriptor and privilege calls, with errno compared on two
 * of the lines.
 */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <errno.h>
int main() {
  printf("system %d %d\n", system("echo never"), errno == ENOSYS);
  printf("fork %d alarm %d chroot %d\n", fork(), alarm(1), chroot("/"));
  printf("close %d dup2 %d %d\n", close(1), dup2(2, 1), errno == EBADF);
  printf("setuid %d pause %d\n", setuid(0), pause());
  return 0;
}
