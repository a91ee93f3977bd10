// Variable names and the scopes of input levels: the declarations "var ="
// and "var :", removing names ("var -"), what the opening and closing of an
// input level do to the names and the variable base, the commands private and
// safe, and the bookkeeping of names around C scripts. Each level's variables
// start above those of the levels that called it, so a script numbers its
// variables from 0; a name defined by a called level hides the same name of
// its callers until that level ends.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/core.h"
#include "macro/macro_state.h"

namespace {

bool is_name_char(int c) { return c > 0 && c < 128 && (std::isalnum(c) || c == '_'); }

// A mark of an input level as a place in the name area; a mark that is not
// in the block as it is now (taken before the language was last switched
// on) counts as none.
char* mark_in_block(void* mark) {
  const auto at = reinterpret_cast<uintptr_t>(mark);
  const auto floor = reinterpret_cast<uintptr_t>(macro_ram.ramnovarnames);
  const auto top = reinterpret_cast<uintptr_t>(macro_ram.macram_top);
  return mark && at >= floor && at <= top ? static_cast<char*>(mark) : nullptr;
}

// The lowest place of the current level's names: the mark of the level that
// called it, or the start of the name area.
char* name_floor() {
  char* mark = curlevel() ? mark_in_block(giveme_lovarnam()) : nullptr;
  return mark ? mark : macro_ram.ramnovarnames;
}

// Every name of the current level (cells from the variable base on) that is
// stored at or above mark (every one when mark is null) leaves the list.
void drop_names_from(const char* mark) {
  MacroVars& v = macro_vars;
  int first = v.num_defdvarnames;
  while (first > 0 && v.defdvarnames[first - 1] >= addatvar) --first;
  int kept = first;
  for (int i = first; i < v.num_defdvarnames; ++i) {
    const int cell = v.defdvarnames[i];
    const auto name = reinterpret_cast<uintptr_t>(v.usvarname[cell]);
    if (name && mark && name < reinterpret_cast<uintptr_t>(mark)) {
      v.defdvarnames[kept++] = cell;
      continue;
    }
    v.usvarname[cell] = nullptr;
    if (macprotmod) v.varnumdims[cell] = 0;
  }
  v.num_defdvarnames = kept;
}

// A whole size of an array's dimension k.
int read_size(int k, int cell) {
  if (k == MAX_DIMS) errmsg("Variables cannot have more than", MAX_DIMS, "dimensions");
  const int size = imacnu();
  if (size <= 0) errmsg("Dimension", k, "of var.", cell, "cannot be <= 0!");
  return size;
}

// Sizes given as ",s1,s2...": the character after the last one.
int read_comma_sizes(int cell) {
  MacroVars& v = macro_vars;
  int c = ',';
  while (c == ',') {
    const int size = read_size(v.numdims, cell);
    v.dimis[v.numdims++] = size;
    c = gtnb();
  }
  return c;
}

// Sizes given in brackets after the name, "[" read.
void read_bracket_sizes(int cell) {
  MacroVars& v = macro_vars;
  while (peep() != ']') {
    const int size = read_size(v.numdims, cell);
    v.dimis[v.numdims++] = size;
    gotc(',');
  }
  gtch();
}

// A name whose first character was read; the character that ended it.
int read_name(int first, std::string& name) {
  if (!(first > 0 && first < 128 && std::isalpha(first)))
    errmsg("Variable names must start with a letter (missing comma?)");
  name = static_cast<char>(first);
  int c;
  while (is_name_char(c = gtch())) {
    if (name.size() == MAX_VARNAME) errmsg("Variable name too long (max. 50 chars.)");
    name += static_cast<char>(c);
  }
  return c;
}

std::string sizes_text(const int32_t* sizes, int dims) {
  std::string text;
  for (int k = 0; k < dims; ++k) text += (k ? "x" : "") + std::to_string(sizes[k]);
  return text;
}

// One declaration; at_next: the cell is the next free one (else a number
// follows). True when the command ends after it.
bool declare_one(bool at_next) {
  MacroVars& v = macro_vars;
  if (!at_next && peep() == '+') {
    gtch();
    at_next = true;
  }
  long long cell;
  if (at_next) {
    if (v.highest_varname < addatvar) errmsg("Cannot name variables which are private to other files");
    cell = v.highest_varname;
  } else {
    cell = static_cast<long long>(imacnu()) + addatvar;
  }
  if (cell < 0) errmsg("Give number of variable to name");
  // A name below the variable base would outlive the memory that "var -" gives back.
  if (cell < addatvar) errmsg("Cannot name variables which are private to other files");
  if (cell >= Maxvars) maxvarerr();
  const int base = static_cast<int>(cell);
  if (v.usvarname[base]) errmsg("Can't rename variables:", base, "is", v.usvarname[base]);
  v.numdims = 0;
  int c = gtnb();
  int cells = 1;
  if (c == ',') {
    c = read_comma_sizes(base);
    cells = set_dimensions(base);
  }
  const bool sized = v.numdims > 0;
  std::string name;
  int ended = read_name(c, name);
  chk_ifvalid_varname(name.c_str());
  char* stored = store_varname(name);
  if (!sized) {
    if (ended >= 0 && ended <= 32 && peep() == '[') ended = gtch();
    if (ended == '[') {
      read_bracket_sizes(base);
      cells = set_dimensions(base);
    } else if (macprotmod) {
      v.varnumdims[base] = 0;
    }
  }
  attach_varname(base, stored);
  if (macroreport) {
    std::string line = "Var. ";
    line += addatvar ? fmt("%i+%i", base - addatvar, addatvar) : std::to_string(base);
    line += ": " + name;
    if (v.numdims) line += fmt(" (%i-dimensional, %s)", v.numdims, sizes_text(v.dimis, v.numdims));
    myp_text(line);
  }
  if (at_next)
    v.highest_varname += cells;
  else
    v.highest_varname = std::max(v.highest_varname, base + cells);
  change_highest(v.highest_varname);
  if (ended == ';') return true;
  if (peep() == ';') {
    gtch();
    return true;
  }
  return false;
}

void declare(bool at_next) {
  gtnb();  // the "=" or ":"
  if (peep() == ';') return;
  while (!declare_one(at_next)) {
  }
}

}  // namespace

void chk_ifvalid_varname(const char* name) {
  if (is_reserved_expression(name)) myerr("Can't use %s for a user-variable (%s is a reserved expression)", name, name);
}

void define_varnames() { declare(false); }
void define_easy_varnames() { declare(true); }

void dename_vars() {
  MacroVars& v = macro_vars;
  if (macro_loops.atloop > macro_loops.addatloop) errmsg("Can't dename variables from within a loop");
  int n;
  const char* mark = name_floor();
  if (peep() == ';') {
    n = addatvar;
    if (macroreport) warnem("User variables from", giveme_curproc_name(), "will be denamed");
  } else {
    const double value = std::trunc(macnu());
    if (!(value >= 0 && value < Maxvars)) errmsg("No variable number", fmt("%.0f", value));
    n = static_cast<int>(value);
    int last = -1;
    for (int i = v.num_defdvarnames - 1; i >= 0 && last < 0; --i)
      if (v.defdvarnames[i] <= n) last = v.defdvarnames[i];
    // Below the variable base the cells belong to the calling levels.
    if (n < addatvar || (last >= 0 && last < addatvar)) errmsg("Cannot dename a variable from a previous file");
    if (v.usvarname[n]) {
      mark = v.usvarname[n];
      if (macroreport) warnem("User variables above", n, "(", v.usvarname[n], ") will be denamed");
    } else if (macroreport) {
      warnem("User variables above", n, "will be denamed");
    }
  }
  macloset(const_cast<char*>(mark));
  drop_names_from(maclomark());
  v.highest_varname = n;
  switch_curproc_highest(n);
}

// ---------------------------------------------------------------------------
// Input levels opening and closing
// ---------------------------------------------------------------------------

void open_level_variables(int base) {
  addatvar = base;
  macro_vars.highest_varname = base;
}

int current_highest() { return std::max(macro_vars.highest_varname, addatvar); }

void set_highest(int n) {
  if (macro_control.retain_current_variables)
    switch_curproc_highest(macro_vars.highest_varname);
  else
    macro_vars.highest_varname = n;
}

void close_file_varnames(void* mark) {
  if (!domacros || macro_control.retain_current_variables) return;
  char* floor = mark_in_block(mark);
  drop_names_from(floor);
  if (!floor) floor = macro_ram.ramnovarnames;
  // Memory taken below the mark since (none is, unless the mark is stale) stays.
  if (floor <= macro_ram.macram_loseg) macloset(floor);
}

void chkinputlev(int level, const char* text) {
  if (curlevel() < level) errmsg("Found end-of-file:", text);
}

// ---------------------------------------------------------------------------
// The commands private and safe
// ---------------------------------------------------------------------------

void privatecom() {
  macro_command_check();
  if (peep() != ';') {
    const int n = imacnu();
    if (n < 0) errmsg("Can't set private variables to less than 0");
    // More than every cell would put the next level's base past any cell.
    if (n > Maxvars) maxvarerr();
    set_this_atvar(n);
  }
  myp("%i private variables in %s (var. shift=%i)", giveme_atvar(), giveme_curproc_name(), addatvar);
}

void safecom() {
  macro_command_check();
  const int len = rdcmd();
  const auto is_word = [&](const char* word) { return len > 0 && !strncasecmp(cmdname, word, len); };
  const bool vars = is_word("vars"), loops = is_word("loops"), ram = is_word("ram");
  if (!vars && !loops && !ram) errmsg("Must specify either vars, loops, or ram");
  const long long n = imacnu();
  if (vars && n + addatvar >= Maxvars) errmsg("Only", Maxvars - addatvar, "vars. available");
  if (loops && n + macro_loops.addatloop >= Maxloop)
    errmsg("Only", Maxloop - macro_loops.addatloop - 1, "loops available");
  if (ram && n > macvailram()) errmsg("Only", macvailram(), "bytes available");
}

// ---------------------------------------------------------------------------
// C scripts
// ---------------------------------------------------------------------------

void undefine_varnames_for_pico(int n) {
  MacroVars& v = macro_vars;
  for (int i = std::max(n, 0); i < v.num_defdvarnames; ++i) v.usvarname[v.defdvarnames[i]] = nullptr;
}

void store_highest_varname_for_pico() { macro_vars.pico_store_hivar = macro_vars.highest_varname; }
void reset_highest_varname_for_pico() { macro_vars.highest_varname = macro_vars.pico_store_hivar; }
