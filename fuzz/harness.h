// What every fuzz target shares: the program started once with a window that
// keeps nothing, the commands that would leave the sandbox or end the process
// made harmless, and one input run as the user would run it, from a clean
// state, in a scratch folder of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How a target hands an input to the program.
struct FuzzPlan {
  const char* file = nullptr;      // the input is written to this file first (null: none)
  const char* setup = nullptr;     // commands run before the input (null: none)
  const char* commands = nullptr;  // commands that read the input (null: the input itself is the command text)
};

// Runs one input by the plan; every error is the program's own, caught as the
// window would.
void fuzz_one(const FuzzPlan& plan, const uint8_t* data, size_t size);
