/*
 * Takes a scratch file through writing, renaming, scanning, seeking and removal, then does a
 * binary round trip in a temporary file and a failed open. The steps share one stream position, so
 * their order matters.
 */
#include <stdio.h>
#include <string.h>
#include <errno.h>
int main() {
  FILE *f;
  char line[32];
  int a, b, n, pos;
  char name[16];
  double w;
  int nums[4] = {3, 1, 4, 1};
  int back[4];
  f = fopen("c_files_scratch.txt", "w");
  fprintf(f, "taxa %d chars %d\n", 12, 40);
  fputs("weight 2.5\n", f);
  fputc('#', f);
  putc('\n', f);
  fclose(f);
  rename("c_files_scratch.txt", "c_files_moved.txt");
  printf("%d\n", fopen("c_files_scratch.txt", "r") == NULL);
  f = fopen("c_files_moved.txt", "r");
  n = fscanf(f, "%s %d chars %d", name, &a, &b);
  printf("%d %s %d %d\n", n, name, a, b);
  /* The scan stopped before the newline, so this reads just that newline. */
  fgets(line, sizeof line, f);
  printf("[%s]", line);
  /* The trailing space in the format eats the line end, leaving # as the next character. */
  fscanf(f, "weight %lf ", &w);
  printf("%.2f %c", w, fgetc(f));
  printf("%d", fgetc(f) == '\n');
  a = fgetc(f) == EOF;
  printf(" %d %d\n", a, feof(f) != 0);
  rewind(f);
  /* A size of 5 leaves room for four characters, taxa, and the position becomes 4. */
  fgets(line, 5, f);
  printf("%s %d\n", line, (int)ftell(f));
  fseek(f, -2, SEEK_END);
  printf("%d\n", fgetc(f));
  ungetc('Q', f);
  printf("%c\n", fgetc(f));
  fclose(f);
  a = remove("c_files_moved.txt");
  printf("%d %d\n", a, remove("c_files_moved.txt"));
  f = tmpfile();
  printf("%d ", (int)fwrite(nums, sizeof(int), 4, f));
  fflush(f);
  pos = ftell(f);
  rewind(f);
  printf("%d %d ", pos, (int)fread(back, sizeof(int), 4, f));
  printf("%d %d %d %d\n", back[0], back[1], back[2], back[3]);
  /* Already at the end, so 0 items are read. */
  printf("%d\n", (int)fread(back, sizeof(int), 4, f));
  fclose(f);
  fprintf(stdout, "to stdout %s\n", "too");
  errno = 0;
  f = fopen("c_files_no/such/file", "r");
  printf("%d %d\n", f == NULL, errno == ENOENT);
  return 0;
}
