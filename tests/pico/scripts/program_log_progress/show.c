/* Prints a file that the other scripts or the log filled. */
char line[256];
int main(int argc, char **argv) {
  FILE *f = fopen(argv[1], "r");
  while (fgets(line, 256, f)) xolprintf("%s: %s", argv[1], line);
  fclose(f);
  return 0;
}
