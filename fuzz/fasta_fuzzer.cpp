// Fuzz target: An aligned FASTA file, read with procedure &.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzPlan plan{"in.fas", nullptr, "procedure & in.fas;"};
  fuzz_one(plan, data, size);
  return 0;
}
