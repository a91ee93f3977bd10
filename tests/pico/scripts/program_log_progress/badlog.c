/* xollog refuses what is not a stream the script opened. */
char text[8];
int main(int argc, char **argv) {
  if (argv[1][0] == 'a') xollog(0, "quote never run");
  if (argv[1][0] == 'b') xollog(text, "quote never run");
  return 0;
}
