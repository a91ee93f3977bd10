/* Declares a global array of 2000000000 ints that main never touches. */
int big[2000000000];
int main() { return 0; }
