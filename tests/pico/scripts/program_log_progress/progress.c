/* The progress report driven by a script: drawn with a message, redrawn,
   removed; the macro language is left on. */
int main() {
  progress(1, 4, "step %d of %d (%s)", 1, 4, "50% done");
  progress(-1, 0, 0);
  progress(2, 4, "step 2");
  progress(0, 0, 0);
  xolprintf("progress drawn, redrawn and removed\n");
  return 0;
}
