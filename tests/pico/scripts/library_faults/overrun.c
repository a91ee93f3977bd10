/*
 * Calls strcpy with an eight-character text and a four-element array.
 */
#include <string.h>
int main() {
  char a[4];
  strcpy(a, "too long");
  return 0;
}
