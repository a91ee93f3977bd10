/* One wrong call per case, named by the letter of the first argument. */
int list[4];
int f(int n) { return 1; }
int main(int argc, char **argv) {
  char c = argv[1][0];
  if (c == 'a') combine(list, NULL, 4, 2);
  if (c == 'b') combine(list, "f", 0, 2);
  if (c == 'c') combine(list, "a_name_of_more_than_sixty_three_letters_is_refused_before_any_call_", 4, 2);
  if (c == 'd') combine(list, "f", 5, 2, 5);
  if (c == 'e') combine(list, "nosuchfunction", 4, 2);
  if (c == 'f') nextdirent();
  if (c == 'g') tagmem();
  if (c == 'h') freetag(1);
  return 0;
}
