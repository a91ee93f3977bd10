// Fuzz target: the text of a C script, tokenized and parsed as the runner
// reads it, with nothing run (so that an endless loop of the input cannot
// hang the fuzzer); errors end the script as they would for a user.
#include <string>

#include "fuzz/harness.h"
#include "pico/interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The program is started by the harness's first run.
  static const FuzzPlan start{nullptr, nullptr, ";"};
  static bool started = false;
  if (!started) {
    fuzz_one(start, data, 0);
    started = true;
  }
  pico::Interp pc(512000);
  pc.machine_stack_base = static_cast<const char*>(__builtin_frame_address(0));
  try {
    pico::BasicIOInit(pc);
    pico::TypeInit(pc);
    pico::LibraryInit(pc);
    pico::IncludeInit(pc);
    pico::PlatformLibraryInit(pc);
    pico::PicoIncludeAllSystemHeaders(pc);
    pico::PicoParse(pc, "fuzz.c", std::string(reinterpret_cast<const char*>(data), size), false);
  } catch (const pico::ScriptEnd&) {
  }
  return 0;
}
