/* Commands run by xollog that close the log or open another one: the
   program's log comes back after the first, and is gone after the second. */
int main() {
  FILE *f = fopen("dropped.log", "w");
  xollog(f, "quote the commands close the log; log /;");
  xol("quote the log of the program is back;");
  xollog(f, "log other.log; quote into another log;");
  xol("quote no log of the program now;");
  fclose(f);
  return 0;
}
