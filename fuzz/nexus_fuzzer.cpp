// Fuzz target: A NEXUS file, read with procedure.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzPlan plan{"in.nex", nullptr, "procedure in.nex;"};
  fuzz_one(plan, data, size);
  return 0;
}
