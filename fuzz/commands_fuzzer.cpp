// Fuzz target: Command text, as typed or run from a file.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzPlan plan{nullptr, nullptr, nullptr};
  fuzz_one(plan, data, size);
  return 0;
}
