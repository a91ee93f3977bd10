/* Compares a pointer with 1, while only a constant 0 stands for null. */
int main() { int *p = 0; return p == 1; }
