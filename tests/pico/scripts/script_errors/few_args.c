/* Calls f with one argument where its definition takes two. */
int f(int a, int b) { return a + b; }
int main() { return f(1); }
