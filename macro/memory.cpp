// The memory block of the macro language, its allocator and settings,
// switching the language on and off, the `macro` command and its reports,
// and the check with which every macro command begins.
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "macro/macro_state.h"
#include "search/search.h"

// Unlike the three objects below, the settings are not reset by release_block, so what the options
// choose lasts from one switch-on to the next.
MacroSettings macro_settings;
MacroRam macro_ram;
MacroScriptFiles macro_script_files;
MacroLoopStack macro_loops;
// Index of the first variable of the input level being read. It lies outside the block and keeps
// its value when the language goes off, so setup_macro_ram can reopen that level from it.
int addatvar = 0;

namespace {

constexpr long ALIGN = 8;
constexpr int HIFILE_BYTES = static_cast<int>(sizeof(HifileRecord));
constexpr long long MAX_BLOCK = INT_MAX;  // the largest block the sizes can name

// Rounds a byte count up to a multiple of 8: 13 gives 16, while 16 and 0 stay as they are. Small
// negative counts become 0, so a caller must test the sign itself.
long round8(long long n) { return static_cast<long>((n + ALIGN - 1) / ALIGN * ALIGN); }

// Never returns, so the allocators below need no failure result and their callers test for none.
[[noreturn]] void ram_shortage() { errmsg("Not enough RAM allocated for macros"); }

// Takes the next piece of the fixed tables from the low mark, cleared when asked.
template <class T>
T* carve(long long count, bool clear) {
  const long long bytes = round8(count * static_cast<long long>(sizeof(T)));
  // The test comes before the mark moves, so a refused piece leaves the allocator as it was.
  if (bytes > macro_ram.macram_top - macro_ram.macram_loseg) ram_shortage();
  T* piece = reinterpret_cast<T*>(macro_ram.macram_loseg);
  if (clear) std::memset(piece, 0, static_cast<size_t>(bytes));
  // Advancing by the rounded size keeps the next piece on a multiple of 8: five int32_t need 20
  // bytes and take 24.
  macro_ram.macram_loseg += bytes;
  return piece;
}

// The smallest block that the settings need (the carving may need more).
long long minimum_block() {
  const long long vars = Maxvars;
  // With Maxloop 100, Maxvars 1000, no protection and floating values this gives 3600 + 4000 + 0 +
  // 8000 + 8000 + 1000 = 24600 bytes; protection adds 29000. The products are formed in long long
  // so that large settings can't overflow before the caller compares them with MAX_BLOCK.
  return 36LL * Maxloop + 4 * vars + (macprotmod ? 29 * vars : 0) + (nofloats ? 4 : 8) * vars + 8 * vars + 1000;
}

// Frees the block and forgets its marks.
void release_block() {
  // All the tables lie inside this one allocation, so every structure that points into it is reset
  // along with it. Script files must be closed beforehand, because their records are in the block
  // too.
  std::free(macro_ram.macmemseg);
  macro_ram = MacroRam{};
  macro_vars = MacroVars{};
  macro_loops = MacroLoopStack{};
  macro_script_files = MacroScriptFiles{};
}

// Frees the block when a carving step fails, so that the language stays off.
struct BlockUntilCarved {
  bool carved = false;
  ~BlockUntilCarved() {
    if (!carved) release_block();
  }
};

void setup_macro_ram() {
  // A size that is too small is raised, not refused, and macramsize keeps the raised value for
  // later reports and switch-ons. The limit is tested first because the cast to int would
  // otherwise cut the number.
  if (macramsize < minimum_block()) {
    if (minimum_block() > MAX_BLOCK) errmsg("Allocation failure: not enough RAM available");
    macramsize = static_cast<int>(minimum_block());
  }
  char* block = static_cast<char*>(std::malloc(static_cast<size_t>(macramsize)));
  if (!block) errmsg("Allocation failure: not enough RAM available");
  // Declared only once the block exists; from here to the setting of carved, leaving through an
  // error frees the block and resets its marks.
  BlockUntilCarved guard;
  MacroRam& ram = macro_ram;
  ram.macmemseg = block;
  const auto start = reinterpret_cast<uintptr_t>(block);
  // Moves the base up to a multiple of 8, on which the alignment of all later pieces rests: an
  // address of 1003 would be rounded to 1008, so the base would be block + 5.
  ram.macram_base = block + (round8(static_cast<long long>(start)) - static_cast<long long>(start));
  // The last 16 bytes are kept out of use; block_size_option adds the same 16 to the size asked
  // for.
  ram.macram_top = block + macramsize - 16;
  ram.macram_loseg = ram.macram_base;
  MacroScriptFiles& files = macro_script_files;
  // Cleared because close_script_files takes a non-null file pointer as an open file.
  files.hifiles = reinterpret_cast<HifileRecord*>(
      carve<char>(static_cast<long long>(HIFILE_BYTES) * macro_settings.maxhifiles, true));
  files.numhifiles = 0;
  files.acthifile = -1;
  MacroVars& v = macro_vars;
  if (macprotmod) {
    v.varnumdims = carve<signed char>(Maxvars, true);
    // Neither this table nor the records need clearing here: the loop below fills in each pointer,
    // giving variable i its own record i.
    v.vardimis = carve<MacroVarDims*>(Maxvars, false);
    MacroVarDims* records = carve<MacroVarDims>(Maxvars, false);
    for (int i = 0; i < Maxvars; ++i) v.vardimis[i] = records + i;
  }
  v.defdvarnames = carve<int32_t>(Maxvars, false);
  MacroLoopStack& l = macro_loops;
  l.loopname = carve<char*>(Maxloop + 1LL, true);
  l.loopstart = carve<char*>(Maxloop, true);
  l.loopto = carve<int32_t>(Maxloop, true);
  l.loopinc = carve<int32_t>(Maxloop, true);
  l.loopvalue = carve<int32_t>(Maxloop, true);
  l.loopexit = carve<char*>(Maxloop, true);
  l.endis = carve<char*>(Maxloop, true);
  // Only one of the two value tables is carved, so nofloats decides which of them may be used
  // while this block lives.
  if (nofloats)
    v.iusvar = carve<int32_t>(Maxvars, true);
  else
    v.usvar = carve<double>(Maxvars, true);
  v.usvarname = carve<char*>(Maxvars, true);
  // End of the fixed tables. Whatever is allocated later lies above this mark, and macloset
  // refuses to go back below it.
  ram.macrostart_loseg = ram.ramnovarnames = ram.macram_loseg;
  guard.carved = true;
  domacros = 1;
  clear_variables();
  // Names start again at the variable base of the level being read.
  open_level_variables(addatvar);
  switch_curproc_highest(addatvar);
  // -1 means that no loop is open; switch_off and print_loop_line both rely on this.
  l.atloop = -1;
  l.addatloop = -1;
  install_macro_reader();
  spewem("Macro language is ON");
  give_macroram();
}

// Both refusals come before any change, so a rejected request leaves the language fully working.
// When it is already off, only the message is given.
void switch_off() {
  if (macro_loops.atloop >= 0) errmsg("Can't disconnect macros from within a loop!");
  // The iterators' bodies and tables live in the block.
  if (iterating_at_any_level()) errmsg("Can't disconnect macros from within an iterator!");
  spewem("Macro language is OFF");
  if (!domacros) return;
  // Must precede release_block, since the file pointers are stored in the block that it frees.
  close_script_files();
  release_block();
  domacros = 0;
  install_plain_reader();
}

// The end of the switching options: the tables for arrays go with the language.
void after_switching() {
  if (!domacros) write_tables_to_arrays = 0;
}

// Option "[": the size of the block at the next switch-on, or its report.
void block_size_option() {
  const int n = imacnu();
  if (n < 0) {
    showmacram();
    return;
  }
  if (domacros) warnem("RAM can be reset only with macros OFF (request will be ignored)");
  // Computed in long long so that a huge request is caught before the int product below could
  // overflow. The largest accepted value is 2147483.
  if (static_cast<long long>(n) * 1000 + 16 > MAX_BLOCK)
    errmsg("RAM for macros can be at most", (MAX_BLOCK - 16) / 1000, "KBytes");
  // A request of 100 gives 100016 bytes, which showmacram reports as 100 KBytes after taking the
  // 16 off again. A request of 0 is accepted and raised to the minimum at switch-on.
  macramsize = n * 1000 + 16;
}

// Option "*": loop levels and cells, for the next switch-on.
void counts_option() {
  if (peep() != ';') {
    if (domacros)
      warnem(
          "Numbers of loops/variables must be changed under \"macro-\"\nRequest to change numbers of "
          "loops/variables will be ignored");
    // Both numbers are read even when the request will be ignored, so that they don't stay in the
    // input. A zero or negative number leaves its count alone, which allows changing just one of
    // them.
    const int loops = imacnu();
    const int vars = imacnu();
    if (!domacros) {
      if (loops > 0) Maxloop = loops;
      if (vars > 0) Maxvars = vars;
    }
  }
  spewem(Maxloop, "loops and", Maxvars, "user variables");
}

// Option "prot": the protection mode.
void protection_option() {
  rdfilename();
  if (strcasecmp(cmdname, "prot")) errmsg("Found unexpected", cmdname);
  if (peep() != ';') {
    const int n = gtnu();
    if (n < 0 || n > 2) errmsg("Protection level is 0-2");
    // The tables of dimensions are carved only when the mode is not 0, so a running language can
    // go between 1 and 2 but not to or from 0.
    if (domacros && (n == 0) != (macprotmod == 0)) errmsg("Protection must be set with macros turned off");
    macprotmod = n;
  }
  spewem("Protection mode for macros is", macprotmod);
}

}  // namespace

// ---------------------------------------------------------------------------
// The allocator
// ---------------------------------------------------------------------------

void* macloram(long n) {
  const long long bytes = round8(n);
  // The sign needs its own test because round8 turns -5 into 0, which would pass the size test.
  // The memory is handed out uncleared, and a request for 0 bytes returns the mark without moving
  // it.
  if (n < 0 || bytes > macro_ram.macram_top - macro_ram.macram_loseg) ram_shortage();
  char* p = macro_ram.macram_loseg;
  macro_ram.macram_loseg += bytes;
  return p;
}

void** macloray(int rows, int width, int size) {
  const long long data = static_cast<long long>(rows) * width * size;
  if (rows < 0 || width < 0 || size < 0) ram_shortage();
  // The row pointers and the data are tested as one sum, so a shortage is found before either is
  // taken. For 3 rows of 5 items of 4 bytes this is 24 + 64 = 88.
  const long long need = round8(static_cast<long long>(rows) * static_cast<long long>(sizeof(void*))) + round8(data);
  if (need > macro_ram.macram_top - macro_ram.macram_loseg) ram_shortage();
  void** table = static_cast<void**>(macloram(rows * static_cast<long>(sizeof(void*))));
  char* start = static_cast<char*>(macloram(static_cast<long>(data)));
  // Rows follow each other without padding, at offsets 0, 20 and 40 in that example; only the data
  // as a whole is rounded.
  for (int i = 0; i < rows; ++i) table[i] = start + static_cast<long long>(i) * width * size;
  return table;
}

// Gives back everything allocated since the mark was taken, so memory must be released in the
// reverse order of its allocation. Pointers to anything above the mark are invalid afterwards.
void macloset(void* mark) {
  char* m = static_cast<char*>(mark);
  // A mark below the start of the names would let later allocations overwrite
  // the fixed tables: it is refused and the low mark stays.
  if (m < macro_ram.ramnovarnames || m > macro_ram.macram_loseg) errmsg("Heap deallocation error in memory for Macros");
  const auto at = reinterpret_cast<uintptr_t>(m);
  macro_ram.macram_loseg = m + (round8(static_cast<long long>(at)) - static_cast<long long>(at));
}

char* maclomark() { return macro_ram.macram_loseg; }
// Goes back to the base, not to ramnovarnames, so the space of the fixed tables is given out again
// as well.
void macfreelo() { macro_ram.macram_loseg = macro_ram.macram_base; }
long macvailram() { return static_cast<long>(macro_ram.macram_top - macro_ram.macram_loseg); }
void* current_ram_loseg() { return domacros ? macro_ram.macram_loseg : nullptr; }

// Tests an address that the caller has reached, without reserving anything; an address equal to
// the top is already refused.
void chkram(const char* p) {
  if (p >= macro_ram.macram_top) errmsg("Not enough RAM available to continue macros... ");
}

// Carves one cleared entry per recursion level in each table. The pieces come from the ordinary
// low mark, so moving the mark back below them gives them up together.
void carve_curse_recs_arrays() {
  const int levels = macro_settings.max_curse_recs_level;
  CurseRecsArrays& a = curse_recs_arrays;
  a.cursinsts_start = carve<void*>(levels, true);
  a.curse_recs_plen = carve<int32_t>(levels, true);
  a.curse_recs_perm = carve<int32_t*>(levels, true);
  a.curse_recs_poly = carve<int32_t*>(levels, true);
  cursinsts = carve<char*>(levels, true);
  a.curse_recs_varstart = carve<int32_t>(levels, true);
  a.curse_recs_states = carve<void*>(levels, true);
  a.curse_recs_sbuf = carve<void*>(levels, true);
  a.curse_recs_sbufdn = carve<void*>(levels, true);
  a.curse_recs_refst = carve<void*>(levels, true);
  a.curse_recs_force_states = carve<unsigned char>(levels, true);
  void*** pointer_tables[] = {&a.curse_recs_tree,
                              &a.curse_recs_iszerolength,
                              &a.curse_recs_amblist,
                              &a.curse_recs_costs,
                              &a.curse_recs_randop_list,
                              &a.curse_recs_randop_xlist,
                              &a.curse_recs_randop_backforce,
                              &a.curse_recs_randop_base,
                              &a.curse_recs_randop_basedn,
                              &a.curse_recs_cost_matrix};
  for (void*** table : pointer_tables) *table = carve<void*>(levels, true);
  a.curse_recs_iscontin = carve<unsigned char>(levels, true);
  a.curse_recs_samplesize = carve<int32_t>(levels, true);
  a.curse_recs_sample = carve<void*>(levels, true);
}

void close_script_files() {
  MacroScriptFiles& f = macro_script_files;
  for (int i = 0; f.hifiles && i < macro_settings.maxhifiles; ++i)
    if (f.hifiles[i].file) {
      std::fclose(f.hifiles[i].file);
      // Nulling the pointer keeps a second call from closing the same file again.
      f.hifiles[i].file = nullptr;
    }
  f.numhifiles = 0;
  f.acthifile = -1;
}

// ---------------------------------------------------------------------------
// Reports
// ---------------------------------------------------------------------------

void give_macroram() {
  const long used = static_cast<long>(macro_ram.macram_loseg - macro_ram.macram_base);
  const long free = macvailram();
  // The tenths are cut, not rounded: 12380 bytes print as 12.3 Kb.
  myp("Macros: %i.%i Kb in use, %i.%i Kb free", used / 1000, (used / 100) % 10, free / 1000, (free / 100) % 10);
}

void showmacram() {
  std::string line = fmt("RAM for macros is %i KBytes", (macramsize - 16) / 1000);
  if (domacros) {
    const long long usable = macramsize - 16LL;
    // Counts from the start of the block, so it includes the few bytes skipped for alignment,
    // which give_macroram leaves out.
    const long long used = usable - macvailram();
    line += fmt(" (%i%% is in use)", std::min(used, usable) * 100 / usable);
  }
  myp_text(line);
}

void givemacdims(int* kb, int* loops, int* vars) {
  *kb = (macramsize - 16) / 1000;
  *loops = Maxloop;
  *vars = Maxvars;
}

void print_loop_line() {
  const MacroLoopStack& l = macro_loops;
  std::string line = "Loop ";
  // Goes from the outermost loop inwards: a loop named i at 3 around an unnamed one at 7 gives
  // "Loop i: 3-7". With no loop open only the heading is printed.
  for (int level = 0; level <= l.atloop; ++level) {
    const char* name = l.loopname[level];
    if (name)
      line += fmt(level ? " - %s: %i" : "%s: %i", name, l.loopvalue[level]);
    else
      line += fmt(level ? "-%i" : "%i", l.loopvalue[level]);
  }
  myp_text(line);
}

// ---------------------------------------------------------------------------
// Loops and variables of the input levels
// ---------------------------------------------------------------------------

int giveme_atloop() { return domacros ? macro_loops.atloop : -1; }

void set_addatloop(int atloop, int base) {
  macro_loops.addatloop = atloop;
  // "return =" keeps the variables of the level it closes where they are.
  if (!macro_control.retain_current_variables) addatvar = base;
}

// ---------------------------------------------------------------------------
// Switching and the macro command
// ---------------------------------------------------------------------------

void macroonoff(int on) {
  if (on) {
    if (!domacros) setup_macro_ram();
  } else {
    switch_off();
  }
}

void turn_macros_on() {
  if (domacros) return;
  // Adds bit 4 to the present silence instead of replacing it, for the length of this call.
  const Keep<unsigned char> quiet = keep_silent(silent | 4);
  setup_macro_ram();
}

void macroinit() { macroonoff(1); }

void macro_command_check() {
  if (std::strcmp(cmdname, current_command)) errmsg("Unknown command:", cmdname);
  // The macro command itself is exempt, since it has to work while the language is off in order to
  // switch it on.
  if (!domacros && std::strcmp(current_command, "macro")) errmsg(cmdname, "legal only when macros are enabled");
  notime();
}

void macrocom() {
  macro_command_check();
  if (!domacros && (jaking || search_hooks.recursion_level())) errmsg("Command \"macro\" cannot be run recursively");
  // Only looks at the character; each option then consumes its own. An unknown character is left
  // in the input and nothing is done.
  const int c = peep();
  switch (c) {
    case '=':
      gtch();
      macroonoff(1);
      after_switching();
      return;
    case '-':
      gtch();
      macroonoff(0);
      after_switching();
      return;
    case '/':
      gtch();
      // The second call consumes the character that follows the slash.
      gtch();
      macroonoff(!domacros);
      after_switching();
      return;
    case ';':
      gtch();
      if (report_status) spewem(domacros ? "Macro language is ON" : "Macro language is OFF");
      if (domacros) give_macroram();
      return;
    case '&': {
      gtch();
      const int n = gtnu();
      // A negative number changes nothing, so the option then serves just to report the setting.
      if (n >= 0) macro_settings.disallow_double_slash = n;
      spewem("Comments with double slash (\"// comment...\") are",
             macro_settings.disallow_double_slash ? "not allowed" : "allowed");
      return;
    }
    case '!':
      gtch();
      read_taxcharnames = 0;
      spewem("Not reading taxon/character names in macros");
      return;
    case '+':
      gtch();
      read_taxcharnames = 1;
      spewem("Reading taxon/character names as numbers in macros");
      return;
    case '[':
      gtch();
      block_size_option();
      return;
    case '*':
      gtch();
      counts_option();
      return;
    default:
      // The letter is not consumed here, because protection_option reads the whole word and
      // compares it with "prot".
      if (c == 'p' || c == 'P') protection_option();
      return;
  }
}
