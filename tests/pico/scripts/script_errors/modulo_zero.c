/* Takes 7 modulo a variable that holds 0 at run time. */
int main() { int z = 0; return 7 % z; }
