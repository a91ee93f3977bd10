/*
 * Calls strncpy with a count of 10 on a four-element array.
 */
#include <string.h>
int main() {
  char c[4];
  strncpy(c, "ab", 10);
  return 0;
}
