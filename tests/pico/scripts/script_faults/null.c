/* Reads a struct member through a null pointer, once q == 0 has held. */
struct s { int v; };
int main() {
  struct s *p = 0;
  int *q = 0;
  if (q == 0)
    return p->v;
  return 0;
}
