/* Memory tags: freetag(tagmem()) frees what was allocated after the tag,
   and only that; freeall frees the rest. A freed block cannot be used. */
int main(int argc, char **argv) {
  char *before, *after1, *after2;
  int tag;
  before = malloc(10);
  tag = tagmem();
  after1 = malloc(10);
  after2 = malloc(10);
  strcpy(before, "kept");
  freetag(tag);
  xolprintf("tag %d; the block before it is still %s\n", tag, before);
  xolprintf("a second tag goes on from %d\n", tagmem());
  if (argc > 1 && argv[1][0] == 'a') strcpy(after1, "gone");
  freeall();
  if (argc > 1 && argv[1][0] == 'b') strcpy(before, "gone");
  return 0;
}
