// Reading the instruction text of a job from the command input, apart from
// the input itself so that it can be driven from a string.
#pragma once

#include <functional>
#include <string>

// Where the instructions come from and who reads them.
struct InstructionInput {
  std::function<int()> get;  // the next character, quotes not expanded (EOF at the end)
  // After a quote: false when nothing expands quotes (the quote is an
  // ordinary character); else the digits of the quoted expression's value.
  std::function<bool(std::string& value)> quoted;
  bool again = false;            // read for `pxol again` (else `pxol begin`)
  bool in_task = false;          // the reader is itself a task
  std::string own_instructions;  // a task's own instruction text
  bool parallel_swap = false;    // the job swaps in parallel: only the last return is run
};

// What was read: the text (empty: repeat the instructions) and the
// character read after "..." that the input must get back (EOF: none).
struct InstructionText {
  std::string text;
  int give_back = -1;
};

// Reads the instructions up to the ";" of the return that closes them; errs
// on a C block without its end, "..." on a master that is no task, and
// input that ends before the closing return.
InstructionText read_instructions(InstructionInput& in);
