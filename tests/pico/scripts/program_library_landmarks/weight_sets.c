/* Under extended implied weighting a configuration in a weighting set has
   no score of its own; one in no set has. */
int main() {
  xolprintf("piwe %g; character 2, in no set: %.5f\n", piwe, lmscore(0, 2));
  lmscore(0, 1);
  return 0;
}
