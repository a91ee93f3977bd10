/*
 * Passes structs by value, returns one from a function and walks a linked list of nodes on main's
 * stack.
 */
#include <stdio.h>
struct point { int x; int y; };
struct rect { struct point a; struct point b; char name[8]; };
typedef struct node { int value; struct node *next; } Node;
enum colour { RED, GREEN = 5, BLUE };
int area(struct rect r) { return (r.b.x - r.a.x) * (r.b.y - r.a.y); }
struct point mid(struct point a, struct point b) {
  struct point m;
  /* Integer division drops the half: corners (1,1) and (4,5) give x = 5 / 2 = 2 and y = 3. */
  m.x = (a.x + b.x) / 2;
  m.y = (a.y + b.y) / 2;
  return m;
}
int main() {
  struct rect r;
  struct point p = {1, 2}, c;
  Node n1, n2, n3, *it;
  r.a.x = 1; r.a.y = 1; r.b.x = 4; r.b.y = 5;
  sprintf(r.name, "box");
  printf("%d %s\n", area(r), r.name);
  c = mid(r.a, r.b);
  printf("%d %d %d\n", c.x, c.y, p.y);
  n1.value = 1; n1.next = &n2;
  n2.value = 2; n2.next = &n3;
  /* The null link ends the walk below, which tests the pointer itself. */
  n3.value = 3; n3.next = 0;
  for (it = &n1; it; it = it->next) printf("%d ", it->value);
  printf("\n%d %d %d\n", RED, GREEN, BLUE);
  printf("%d %d\n", (int)sizeof(struct point), (int)sizeof(Node));
  return 0;
}
