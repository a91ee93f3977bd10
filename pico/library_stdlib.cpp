// "stdlib.h" for scripts, and the table that tracks what a script takes with
// malloc, calloc and realloc: at the end of the script, or at an error, the
// program releases whatever the script left; the program may also mark the
// table and release everything taken after a mark.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_map>

#include "core/core.h"
#include "pico/interpreter.h"
#include "pico/pico.h"

namespace pico {

// Gives scripts their memory, number, environment and exit functions, and keeps the records by
// which leftover blocks are released. Malloc and calloc take blocks through script_malloc, which
// marks them as freeable and enters them in safe_mem; free and realloc test that mark, then keep
// block and record in step. Nothing is tracked until initialize_safe_mem has built the table. The
// sweeps, free_tagged_mem and free_all_safe_mem, reach only blocks that have a record.
const LibConstant StdlibDefines[] = {
    {"RAND_MAX", 2147483647, 'i'},
    {nullptr, 0, 0},
};

namespace {

// One record of the tracking table: the block it tracks (0 while free) and
// the tag in force when the block was taken.
struct SafeMemEntry {
  Addr Block = 0;
  int Tag = 0;
};

// A record index is either in free_records with Block 0, or the value of one record_of entry whose
// key equals its Block. Code that changes one of the three containers must change the others too.
struct SafeMem {
  std::vector<SafeMemEntry> table;
  std::set<int> free_records;               // in index order: the first is the lowest free record
  std::unordered_map<Addr, int> record_of;  // tracked block -> its record
  int cur_mem_tag = 0;
  bool on = false;
};
// The records hold bare addresses and no interpreter, so the sweeps release them through
// running_interp().
SafeMem safe_mem;

// A block that malloc, calloc or realloc gave and that is still there.
bool is_malloc_block(Interp& pc, Addr a) {
  // The low 32 bits must be 0, so a pointer into a block, such as its start + 8, is refused. The
  // top 8 bits must match the slot's generation, which turns away an old address once the slot has
  // moved on to another generation.
  const uint32_t slot = slot_of(a);
  return (a & 0xffffffffULL) == 0 && slot > 0 && slot < pc.blocks.size() && pc.blocks[slot].live &&
         pc.blocks[slot].gen == static_cast<uint8_t>(a >> 56) && pc.blocks[slot].from_malloc;
}

void check_freeable(Parser& p, Addr a) {
  if (!is_malloc_block(*p.pc, a)) ProgramFail(p, "call to free invalid pointer (freed before?)");
}

void alloc_goes_out(Addr block) {
  if (!safe_mem.on) return;
  auto it = safe_mem.record_of.find(block);
  if (it == safe_mem.record_of.end()) return;  // untracked
  // The iterator supplies the index for both steps, so the map entry is erased last.
  safe_mem.table[static_cast<size_t>(it->second)] = SafeMemEntry{};
  safe_mem.free_records.insert(it->second);
  safe_mem.record_of.erase(it);
}

}  // namespace

// Records a new block; returns the count of free records left.
int alloc_goes_in(Addr block) {
  if (!safe_mem.on || safe_mem.free_records.empty()) return 0;  // untracked: the table is full
  // With records 0, 1 and 2 free, the block gets record 0 and the result is 2. Taking the last
  // free record also gives 0, so 0 does not tell a tracked block from an untracked one.
  const int i = *safe_mem.free_records.begin();
  safe_mem.free_records.erase(safe_mem.free_records.begin());
  safe_mem.table[static_cast<size_t>(i)] = SafeMemEntry{block, safe_mem.cur_mem_tag};
  safe_mem.record_of[block] = i;
  return static_cast<int>(safe_mem.free_records.size());
}

// The from_malloc mark is what lets free and realloc accept the block later. A block that finds no
// free record is still handed out, but then only the script's own free or realloc releases it
// here.
Addr script_malloc(Interp& pc, size_t n) {
  const Addr a = pc.alloc(nullptr, n, false);
  if (!a) return 0;
  pc.blocks[slot_of(a)].from_malloc = true;
  alloc_goes_in(a);
  return a;
}

namespace {

Value StdlibMalloc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int64_t n = static_cast<int32_t>(to_int(p, a[0]));
  // Refused before the cast to size_t, where -1 would become a huge size.
  if (n < 0) return ret_int(0);
  return ret_int(static_cast<int64_t>(script_malloc(pc, static_cast<size_t>(n))));
}

Value StdlibCalloc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int64_t n = static_cast<int32_t>(to_int(p, a[0])), s = static_cast<int32_t>(to_int(p, a[1]));
  // Dividing avoids an overflow in the test itself: for s = 32768 the limit is 65535, so n = 65536
  // gives null. The s > 0 test also guards the division against zero.
  if (n < 0 || s < 0 || (s > 0 && n > 0x7fffffff / s)) return ret_int(0);
  return ret_int(static_cast<int64_t>(script_malloc(pc, static_cast<size_t>(n * s))));
}

Value StdlibFree(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr x = arg_addr(p, a[0]);
  if (x == 0) return ret_void();
  // Comes first, so that a refused address leaves the table and the blocks untouched.
  check_freeable(p, x);
  alloc_goes_out(x);
  pc.release(x);
  return ret_void();
}

Value StdlibRealloc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr old = arg_addr(p, a[0]);
  const int64_t n = static_cast<int32_t>(to_int(p, a[1]));
  if (old == 0) return n < 0 ? ret_int(0) : ret_int(static_cast<int64_t>(script_malloc(pc, static_cast<size_t>(n))));
  check_freeable(p, old);
  if (n == 0) {
    alloc_goes_out(old);
    pc.release(old);
    return ret_int(0);
  }
  // A negative size fails like a lack of memory: null is returned and the old block stays valid.
  if (n < 0) return ret_int(0);
  // Even a shrinking block moves to a new address, so the script must use the result from here on.
  const Addr b = pc.alloc(nullptr, static_cast<size_t>(n), false);
  if (!b) return ret_int(0);  // the old block stays as it was
  pc.blocks[slot_of(b)].from_malloc = true;
  // Looked up after the alloc, so that no reference is held across a call that changes the blocks.
  // The copy takes the smaller size: 40 bytes when 40 grow to 100, 10 when 40 shrink to 10.
  const std::vector<uint8_t>& from = pc.blocks[slot_of(old)].bytes;
  std::memcpy(pc.blocks[slot_of(b)].bytes.data(), from.data(), std::min(from.size(), static_cast<size_t>(n)));
  // The record travels with the block.
  auto it = safe_mem.record_of.find(old);
  if (safe_mem.on && it != safe_mem.record_of.end()) {
    const int i = it->second;
    // The index is copied and the old entry erased before the insertion, which may rehash the map
    // and invalidate the iterator. Only Block changes in the record: a block taken under tag 0 and
    // resized under tag 1 keeps tag 0 and survives free_tagged_mem(1).
    safe_mem.record_of.erase(it);
    safe_mem.record_of[b] = i;
    safe_mem.table[static_cast<size_t>(i)].Block = b;
  }
  pc.release(old);
  return ret_int(static_cast<int64_t>(b));
}

Value StdlibExit(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int status = static_cast<int32_t>(to_int(p, a[0]));
  // The status must be stored in both places before the throw, which ends the function.
  macro_hooks.set_exit_status(static_cast<double>(status));
  pc.ExitValue = status;
  throw ScriptEnd{true};
}

Value StdlibAbort(Interp&, Parser& p, std::vector<Value>&) { ProgramFail(p, "abort"); }

Value StdlibAbs(Interp&, Parser& p, std::vector<Value>& a) {
  // Widened to 64 bits so that negating -2147483648 cannot overflow; the cast back to 32 bits
  // gives -2147483648 again.
  const int64_t v = static_cast<int32_t>(to_int(p, a[0]));
  return ret_int(static_cast<int32_t>(v < 0 ? -v : v));
}

Value StdlibAtof(Interp&, Parser& p, std::vector<Value>& a) {
  return ret_double(strtod(arg_string(p, a[0]).c_str(), nullptr));
}

Value StdlibAtoi(Interp&, Parser& p, std::vector<Value>& a) {
  return ret_int(static_cast<int32_t>(strtol(arg_string(p, a[0]).c_str(), nullptr, 10)));
}

// The system's text handed over in the block kept for that variable: the
// values of different variables stay apart, as the system's do.
Value StdlibGetenv(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string name = arg_string(p, a[0]);
  // The prefix keeps these keys apart from the ones strerror uses with kept_text.
  return ret_int(static_cast<int64_t>(kept_text(p, "getenv " + name, getenv(name.c_str()))));
}

Value StdlibRand(Interp&, Parser&, std::vector<Value>&) { return ret_int(rand()); }

Value StdlibSrand(Interp&, Parser& p, std::vector<Value>& a) {
  // The C library has one generator per process, so a script's seed also affects the program's own
  // calls of rand.
  srand(static_cast<unsigned>(to_int(p, a[0])));
  return ret_void();
}

// The end of a number read from s, stored through the char ** when given.
void store_end(Parser& p, const Value& s, const Value& end, const std::string& text, const char* stop) {
  const Addr e = arg_addr(p, end);
  if (!e) return;
  // stop points into text, the program's copy, so only its offset is carried over to the script's
  // address. For "12abc" at address A, A + 2 is stored.
  const Addr at = arg_addr(p, s) + static_cast<Addr>(stop - text.c_str());
  std::memcpy(p.pc->mem(p, e, 8, true), &at, 8);
}

Value StdlibStrtod(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string s = arg_string(p, a[0]);
  char* stop = nullptr;
  const double d = strtod(s.c_str(), &stop);
  store_end(p, a[0], a[1], s, stop);
  return ret_double(d);
}

int base_arg(Parser& p, const Value& v) {
  const int b = static_cast<int>(to_int(p, v));
  // Base 0 lets strtol detect the base from the prefix. For a refused base the callers return 0
  // and leave the script's end pointer unwritten.
  if (b != 0 && (b < 2 || b > 36)) {
    errno = EINVAL;
    return -1;
  }
  return b;
}

Value StdlibStrtol(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string s = arg_string(p, a[0]);
  const int b = base_arg(p, a[2]);
  if (b < 0) return ret_int(0);
  char* stop = nullptr;
  const long v = strtol(s.c_str(), &stop, b);
  store_end(p, a[0], a[1], s, stop);
  return ret_int(static_cast<int32_t>(v));
}

Value StdlibStrtoul(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string s = arg_string(p, a[0]);
  const int b = base_arg(p, a[2]);
  if (b < 0) return ret_int(0);
  char* stop = nullptr;
  const unsigned long v = strtoul(s.c_str(), &stop, b);
  store_end(p, a[0], a[1], s, stop);
  // The script's int has 32 bits, so "4294967295" arrives as -1.
  return ret_int(static_cast<int32_t>(v));
}

// Scripts run no shell: there is no command processor for them.
Value StdlibSystem(Interp&, Parser& p, std::vector<Value>& a) {
  // In C, system(NULL) asks whether a command processor exists; 0 means no.
  if (arg_addr(p, a[0]) == 0) return ret_int(0);
  errno = ENOSYS;
  return ret_int(-1);
}

}  // namespace

// The functions index their arguments without checking the count, so a prototype and its function
// must be changed together. The empty entry ends the list.
const LibFuncEntry StdlibFunctions[] = {
    {StdlibAbort, "void abort();", nullptr},
    {StdlibAbs, "int abs(int);", nullptr},
    {StdlibAtof, "float atof(char *);", nullptr},
    {StdlibAtoi, "int atoi(char *);", nullptr},
    {StdlibAtoi, "int atol(char *);", nullptr},
    {StdlibCalloc, "void *calloc(int,int);", nullptr},
    {StdlibExit, "void exit(int);", nullptr},
    {StdlibFree, "void free(void *);", nullptr},
    {StdlibGetenv, "char *getenv(char *);", nullptr},
    {StdlibAbs, "int labs(int);", nullptr},
    {StdlibMalloc, "void *malloc(int);", nullptr},
    {StdlibRealloc, "void *realloc(void *,int);", nullptr},
    {StdlibRand, "int rand();", nullptr},
    {StdlibSrand, "void srand(int);", nullptr},
    {StdlibStrtod, "float strtod(char *,char **);", nullptr},
    {StdlibStrtol, "int strtol(char *,char **,int);", nullptr},
    {StdlibStrtoul, "int strtoul(char *,char **,int);", nullptr},
    {StdlibSystem, "int system(char *);", nullptr},
    {},
};

void StdlibSetupFunc(Interp& pc) {
  for (const LibConstant* c = StdlibDefines; c->name; ++c)
    if (c->kind == 'i') define_int_constant(pc, c->name, static_cast<int64_t>(c->value));
  // The string library's setup defines NULL as well, so whichever runs second must find it and
  // leave it alone.
  if (!VariableLookup(pc, pc.intern("NULL"))) define_int_constant(pc, "NULL", 0);
}

}  // namespace pico

using pico::safe_mem;

void initialize_safe_mem() {
  // Drops earlier records without releasing their blocks. With a size of 0 or less, tracking then
  // stays off and the record functions do nothing.
  safe_mem = pico::SafeMem{};
  if (safe_pico_mem <= 0) return;
  try {
    safe_mem.table.assign(static_cast<size_t>(safe_pico_mem), pico::SafeMemEntry{});
    for (int i = 0; i < safe_pico_mem; ++i) safe_mem.free_records.insert(safe_mem.free_records.end(), i);
  } catch (const std::bad_alloc&) {
    safe_mem = pico::SafeMem{};
    errmsg(
        "Sorry, not enough memory to use safe memory handling in C-scripts available.\nTry turning safe handling off "
        "with \"runc [0;\" --to avoid memory leaks, this\nrequires all memory allocated within scripts to be freed "
        "before exitting script.\n");
  }
  safe_mem.on = true;
}

// The result is the mark to hand to free_tagged_mem. From tag 0 it returns 1, and blocks taken
// from then on carry 1.
int increase_cur_mem_tag() { return ++safe_mem.cur_mem_tag; }

// Releases the blocks whose tag is at least the given one, so nested marks go too: with marks 1
// and 2 set, free_tagged_mem(1) clears both.
void free_tagged_mem(int tag) {
  if (!safe_mem.on) return;
  pico::Interp* pc = pico::running_interp();
  for (size_t i = 0; i < safe_mem.table.size(); ++i) {
    pico::SafeMemEntry& e = safe_mem.table[i];
    if (!e.Block || e.Tag < tag) continue;
    if (pc) pc->release(e.Block);
    // Needs e.Block, so it has to come before the record is reset.
    safe_mem.record_of.erase(e.Block);
    e = pico::SafeMemEntry{};
    safe_mem.free_records.insert(static_cast<int>(i));
  }
  // Returns to the tag before the mark: releasing 2 while 3 is in force leaves 1. The tag is never
  // raised here, and a mark of 0 gives 0, not -1.
  if (tag - 1 < safe_mem.cur_mem_tag) safe_mem.cur_mem_tag = std::max(tag - 1, 0);
}

void free_all_safe_mem(int free_table) {
  pico::Interp* pc = pico::running_interp();
  for (pico::SafeMemEntry& e : safe_mem.table) {
    if (e.Block && pc) pc->release(e.Block);
    e = pico::SafeMemEntry{};
  }
  // The record indexes are all free now, so both containers are rebuilt whole. Without free_table
  // the table stays ready for use and the current tag is kept; with it, tracking is off until the
  // next initialize_safe_mem.
  safe_mem.record_of.clear();
  safe_mem.free_records.clear();
  for (int i = 0; i < static_cast<int>(safe_mem.table.size()); ++i)
    safe_mem.free_records.insert(safe_mem.free_records.end(), i);
  if (free_table) safe_mem = pico::SafeMem{};
}
