/* Uses a name in an expression that has no declaration before it. */
int main() { return nowhere + 1; }
