/* Calls f with two arguments where its definition takes one. */
int f(int a) { return a; }
int main() { return f(1, 2); }
