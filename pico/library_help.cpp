// The help on what scripts can call: "runc +" lists or explains the
// functions of the program library, "runc =" lists the prototypes of a
// library with the constants its header defines. The texts come from the
// library tables themselves.
#include <cctype>
#include <cstring>
#include <string>

#include "core/core.h"
#include "pico/interpreter.h"
#include "pico/pico.h"

namespace pico {

namespace {

// The name in a prototype: from the first blank after the result type up to
// the "(" (with the "*" of a pointer result left out).
std::string name_of(const char* prototype) {
  const char* blank = strchr(prototype, ' ');
  const char* open = strchr(prototype, '(');
  if (!blank || !open || open < blank) return {};
  std::string n(blank + 1, open);
  while (!n.empty() && (n[0] == '*' || n[0] == ' ')) n.erase(0, 1);
  return n;
}

// The next word, lower-cased into cmdname; 0 when ";" or a non-letter comes
// first.
int read_word() {
  const int c = peep();
  if (c < 0 || !isalpha(c)) return 0;
  return rdcmd();
}

// A help text: the signature up to its first ")" on a line, then the rest
// indented by five blanks.
void single_help(const char* help) {
  const char* close = strchr(help, ')');
  const std::string head = close ? std::string(help, close + 1) : std::string(help);
  joinem("  ", head);
  newln();
  std::string rest = "\n     ";
  for (const char* c = close ? close + 1 : help + strlen(help); *c; ++c) {
    if (*c == '\n') {
      rest += "\n     ";
    } else {
      rest += *c;
    }
  }
  joinem(rest);
  newln();
  newln();
}

void show_single_lib_function(const std::string& word) {
  newln();
  bool any = false;
  for (const LibFuncEntry* e = XFunctions; e->Prototype; ++e) {
    if (!e->Help || !*e->Help) continue;
    const std::string name = name_of(e->Prototype);
    if (namediff(word.c_str(), name.c_str())) continue;
    single_help(e->Help);
    any = true;
  }
  if (!any)
    joinem(fmt("No XOL function matches %s\nIf a reserved word, try \"help+%s\"\n", word.c_str(), word.c_str()));
}

void list_only_function_names() {
  const std::string word = read_word() ? std::string(cmdname) : std::string();
  if (!word.empty()) {
    show_single_lib_function(word);
    return;
  }
  joinem("\nList of functions in XOL library:\n", "\n   ");
  int printed = 0;
  for (const LibFuncEntry* e = XFunctions; e->Prototype; ++e) {
    if (!e->Help || !*e->Help) continue;
    // The name as the prototype writes it, with the blank before it.
    const char* blank = strchr(e->Prototype, ' ');
    const char* open = strchr(e->Prototype, '(');
    const std::string shown = blank && open && open > blank ? std::string(blank, open) : name_of(e->Prototype);
    joinem(fmt("%-13s ", shown.c_str()));
    if (++printed % 5 == 0) joinem("\n   ");
  }
  if (printed % 5) joinem("\n");
  joinem(
      "\nUse \"runc + function\" for details of an individual function\nUse \"runc = xol;\" to see usage for all "
      "functions\n");
  ::show_single_word_variables();
  newln();
}

void dispallibs() {
  joinem("\nAvailable Libraries (*.h):\n\n", "   ctype      math       stdio      stdlib\n",
         "   string     time       xol        unistd\n", "\n(type \"runc = library\" for function/expression lists)\n");
}

void listDefsPrint(const LibConstant* table) {
  for (const LibConstant* c = table; c->name; ++c) {
    joinem(fmt("  %s", c->name));
    joinem(c->kind == 'i' ? fmt("  %i", static_cast<int>(c->value)) : fmt("  %.15lf", c->value));
    newln();
  }
}

const LibConstant* listDefs(const std::string& word) {
  if (word == "stdlib") return StdlibDefines;
  if (word == "stdio") return StdioDefines;
  if (word == "math") return MathDefines;
  if (word == "time") return TimeDefines;
  return nullptr;
}

void list_all_funcs(const LibFuncEntry* table, const std::string& word) {
  const bool xol = word == "xol";
  if (xol) {
    joinem("\nFunctions native of XOL (\"XOL library\"):\n\n");
  } else {
    joinem(fmt("\nFunctions/macros in \"%s.h\" library:\n", word.c_str()));
    if (word == "math") joinem("N.B. trig functions starting with \"d\" use degrees instead of radians\n");
    newln();
  }
  for (const LibFuncEntry* e = table; e->Prototype; ++e) {
    if (xol) {
      if (e->Help && *e->Help) single_help(e->Help);
      continue;
    }
    joinem(fmt("  %s", e->Prototype));
    newln();
  }
  if (xol) ::show_single_word_variables();
  newln();
  if (const LibConstant* defs = listDefs(word)) listDefsPrint(defs);
}

const LibFuncEntry* library_named(const std::string& word) {
  static const std::pair<const char*, const LibFuncEntry*> libraries[] = {
      {"ctype", StdCtypeFunctions}, {"math", MathFunctions},     {"stdio", StdioFunctions},
      {"stdlib", StdlibFunctions},  {"string", StringFunctions}, {"time", StdTimeFunctions},
      {"unistd", UnistdFunctions},  {"xol", XFunctions},
  };
  for (const auto& [name, table] : libraries)
    if (word == name) return table;
  return nullptr;
}

}  // namespace

void do_pico_help(int c) {
  gtch();  // the "+" or "="
  // Long computations started after the help stay interruptible.
  Keep<char> quiet = keep_breakable(0);
  if (c == '+') {
    list_only_function_names();
    return;
  }
  if (!read_word()) {
    dispallibs();
    return;
  }
  do {
    const std::string word = cmdname;
    if (word == "all") {
      for (const char* w : {"ctype", "math", "stdio", "stdlib", "string", "time", "unistd", "xol"})
        list_all_funcs(library_named(w), w);
    } else if (const LibFuncEntry* table = library_named(word)) {
      list_all_funcs(table, word);
    } else {
      dispallibs();
      errmsg(fmt("\nUnrecognized library: \"%s\"", word.c_str()));
    }
  } while (read_word());
}

}  // namespace pico
