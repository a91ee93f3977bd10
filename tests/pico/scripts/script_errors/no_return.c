/* f returns a value only for nonzero x, and main passes 0. */
int f(int x) { if (x) return 1; }
int main() { return f(0); }
