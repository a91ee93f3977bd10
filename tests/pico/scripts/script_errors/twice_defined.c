/* Declares f once, then gives it two bodies with different results. */
int f();
int f() { return 1; }
int f() { return 2; }
int main() { return 0; }
