#pragma once
// Where a test finds the source tree, the build's artifacts folder and the
// headless program. ctest passes them in the environment rather than on the
// compiler's command line, so that a clone at another path compiles the
// same objects and reuses those of the compiler cache.
#include <cstdio>
#include <cstdlib>

namespace test_paths {
inline const char* from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value && *value) return value;
  std::fprintf(stderr, "%s is not set: run the test through ctest, or set it to what the build's ctest file says\n",
               name);
  std::exit(2);
}
}  // namespace test_paths

#define XOL_SOURCE_DIR (::test_paths::from_environment("XOL_SOURCE_DIR"))
#define XOL_ARTIFACTS (::test_paths::from_environment("XOL_ARTIFACTS"))
#define XOL_PROGRAM (::test_paths::from_environment("XOL_PROGRAM"))
