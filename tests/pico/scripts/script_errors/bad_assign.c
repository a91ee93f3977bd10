/* Assigns a whole struct to an int pointer, for which C has no conversion. */
struct s { int a; };
int main() { struct s v; int *p; p = v; return 0; }
