// Script functions that drive the program: running command text as if typed
// (xol), evaluating an expression of the command language (xval),
// printing into the program's output (xolprintf), stopping the script with
// a message (error), polling for the user's interruption (chkbreak) and
// writing tree tags (tagtree, tagset).
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "trees/trees.h"

namespace pico {

namespace {

// The text of the last command string sent from a script.
std::string cmds_from_pico;

void run_commands(Parser& p, const std::string& text) {
  cmds_from_pico = text + ";";
  pico_parse_state = &p;
  fake_cmd_loop_for_pico(cmds_from_pico.c_str(), &p);
}

}  // namespace

Value CallXOL(Interp& pc, Parser& p, std::vector<Value>& a) {
  run_commands(p, library_format(pc, p, a, 0));
  return int_value(pc, 1);
}

Value XOLEvalFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::string text = "(" + library_format(pc, p, a, 0) + " );";
  pico_parse_state = &p;
  double value;
  {
    const Keep<unsigned char> quiet = keep_silent(silent);
    tmp_input(text.c_str(), &p);
  }
  value = macro_hooks.evaluate();
  closetmpproc();
  return double_value(pc, value);
}

Value XolprintFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::string text = library_format(pc, p, a, 0);
  pico_parse_state = &p;
  joinem(text);
  return int_value(pc, static_cast<int64_t>(text.size()));
}

Value MyRunError(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::string text = "error() function called\n\n" + library_format(pc, p, a, 0);
  library_fail(p, text);
}

Value ChkBreakFunc(Interp& pc, Parser& p, std::vector<Value>&) {
  pico_parse_state = &p;
  intrupt(1);
  return void_value(pc);
}

Value TagTree(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int t = num_arg(p, a[0]);
  CheckTreeNum(t, p);
  {
    const Keep<unsigned char> quiet = keep_silent(7);
    run_commands(p, fmt("ttag-;ttag*%i;", t));
  }
  if (txtrmsg)
    for (int i = 0; i < nodz; ++i)
      if (txtrmsg[i]) txtrmsg[i][0] = 0;
  return int_value(pc, 1);
}

Value TagSet(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int node = num_arg(p, a[0]);
  std::string text;
  const bool erase = a.size() < 2 || addr_arg(p, a[1]) == 0;
  if (!erase) text = library_format(pc, p, a, 1);
  if (!txtdatin || !txtr || !txtrmsg) library_fail(p, "tag-tree not set; use \"tagtree()\"");
  if (node < 0 || node >= txtr[nt] || node >= nodz) library_fail(p, "no such node in tag-tree");
  if (static_cast<int>(text.size()) >= maxtxtsz) library_fail(p, "tag is too long");
  std::memcpy(txtrmsg[node], text.c_str(), text.size() + 1);
  return int_value(pc, erase ? 0 : static_cast<int64_t>(text.size()));
}

}  // namespace pico
