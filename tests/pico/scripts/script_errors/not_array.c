/* Puts the number before the brackets: C reads 5[a] as *(5 + a), here with three elements. */
int main() { int a[3]; return 5[a]; }
