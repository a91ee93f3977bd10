/* Commands run with their log sent to a file of the script; the file read
   back shows what they logged, and the log stream is the program's again. */
char line[256];

int main(int argc, char **argv) {
  FILE *f = fopen("captured.log", "w");
  fprintf(f, "the script wrote first\n");
  xollog(f, "quote into the file of the script");
  fprintf(f, "the script wrote after it\n");
  if (argc > 1) xollog(f, "quote before the error; nosuchcommand; quote never run;");
  fclose(f);
  xol("quote back in the log of the program;");
  return 0;
}
