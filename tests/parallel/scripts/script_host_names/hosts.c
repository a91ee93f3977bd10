/* The name of host 0 that a script reads is the first host pxol hosts
   lists; a host the machine does not have ends the script. */
char line[256], named[256], listed[256];
int main() {
  FILE *f;
  int n = 0;
  strcpy(named, name("host", 0));
  f = fopen("hosts.log", "w");
  xollog(f, "silent = co; pxol hosts; silent - co;");
  fclose(f);
  f = fopen("hosts.log", "r");
  while (fgets(line, 256, f))
    if (sscanf(line, " Host 0: %s", listed) == 1) n++;
  fclose(f);
  xolprintf("host 0 listed once: %d; the same name: %d\n", n, strcmp(named, listed) == 0);
  name("host", 1);
  return 0;
}
