/* Declares a local array of 600000 bytes and writes just the first. */
int main() { char local[600000]; local[0] = 1; return 0; }
