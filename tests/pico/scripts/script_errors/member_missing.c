/* Writes to member b of a struct that declares only a. */
struct s { int a; };
int main() { struct s v; v.b = 1; return 0; }
