// Fuzz target: A data file in the native matrix format, read with procedure.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzPlan plan{"in.xol", nullptr, "procedure in.xol;"};
  fuzz_one(plan, data, size);
  return 0;
}
