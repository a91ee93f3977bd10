// The set-up of tests of the macro language: the language switched on with
// the cells, protection mode and cell type a test asks for, variables named
// and declared through the folder's own functions, and text read through the
// macro reader as a file's text would be read.
#pragma once

#include <string>
#include <vector>

#include "core/core_private.h"
#include "macro/macro_state.h"
#include "tests/support/test_session.h"

// Declares an array (no sizes: a scalar) named name at base.
inline void declare_macro_variable(const char* name, int base, const std::vector<int>& sizes) {
  define_varname(base, name);
  macro_vars.numdims = static_cast<int>(sizes.size());
  for (size_t k = 0; k < sizes.size(); ++k) macro_vars.dimis[k] = sizes[k];
  set_dimensions(base);
}

class MacroTest : public TrappedInterpreterTest {
 protected:
  // Switches the language on with the given cells, protection and cell type.
  void on(int vars = 1000, int prot = 2, int ints = 0) {
    if (domacros) macroonoff(0);
    Maxvars = vars;
    macprotmod = prot;
    nofloats = ints;
    macramsize = 102400 + vars * 60;
    warning = 0;
    {
      Keep<unsigned char> quiet(silent, 7);
      macroonoff(1);
    }
    ASSERT_EQ(domacros, 1);
  }
  void TearDown() override {
    if (domacros) macroonoff(0);
    TrappedInterpreterTest::TearDown();
  }

  // Declares an array (no sizes: a scalar) named name at base.
  void declare(const char* name, int base, const std::vector<int>& sizes) { declare_macro_variable(name, base, sizes); }

  // The text the macro reader makes of text (which holds no ";"), read as a
  // file's text would be; an error's message when it fails.
  std::string expand(const std::string& text) {
    std::string out;
    const std::string failure = error_of([&] {
      base_input("");
      auto_local_parser((text + ";").c_str());
      for (int c = gtch(); c != ';'; c = gtch()) out += static_cast<char>(c);
    });
    return failure.empty() ? out : "error: " + failure;
  }

  // The first line of a text.
  static std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }
};
