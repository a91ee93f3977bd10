#!/usr/local/bin/xol-script
/* Gives four initial values to an array of three, below an interpreter line. */
int main() {
  int v[3] = {1, 2, 3, 4};
  return 0;
}
