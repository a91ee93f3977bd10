// Fuzz target: A file of Newick trees for a loaded data set, read with procedure [.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzPlan plan{
      "in.tre", "xread 8 6\nAa 00101011\nBb 01110010\nCc 11[01]0?100\nDd 1110-011\nEe 0001110?\nFf 10100110\n;",
      "procedure [ in.tre;"};
  fuzz_one(plan, data, size);
  return 0;
}
