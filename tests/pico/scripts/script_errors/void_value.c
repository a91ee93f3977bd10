/* Initialises an int from a void function, which yields no value. */
void f() { }
int main() { int x = f(); return x; }
