// The processors of this machine, over which the landmark workers spread.
#include <thread>

#include "core/core.h"
#include "landmarks/landmarks.h"

int give_nprocs() {
  const unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}
