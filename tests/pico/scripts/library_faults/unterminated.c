/*
 * Fills all three elements of s with letters and returns strlen(s).
 */
#include <string.h>
int main() {
  char s[3];
  s[0] = 65; s[1] = 66; s[2] = 67;
  return strlen(s);
}
