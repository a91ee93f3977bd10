// Library registration: every library function is a C prototype bound to a
// function of the program; libraries are grouped into headers, each with an
// optional set-up, definitions in C and a function table. Every instance
// registers the same headers and includes them all before the script is
// read, so a script needs no "#include"; this file also holds what the
// bindings share to read their arguments and give their results.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "pico/interpreter.h"

namespace pico {

namespace {

// "pico_test.h": prints its argument to the process's standard output.
Value CTest(Interp&, Parser& p, std::vector<Value>& a) {
  printf("test(%d)\n", static_cast<int>(to_int(p, a[0])));
  fflush(stdout);
  return ret_void();
}

// The line of the calling statement.
Value CLineNo(Interp&, Parser& p, std::vector<Value>&) { return ret_int(p.tok().line); }

const LibFuncEntry PicoTestFunctions[] = {
    {CTest, "void Test(int);", nullptr},
    {CLineNo, "int LineNo();", nullptr},
    {},
};

void PicoTestSetupFunc(Interp&) {}

Source& empty_source(Interp& pc) {
  static const std::string key = "\x01library";
  for (auto& s : pc.sources)
    if (s->file && *s->file == key) return *s;
  auto s = std::make_unique<Source>();
  s->file = pc.intern(key);
  s->tokens.push_back(Token{});
  s->tokens.back().tok = TokenEOF;
  pc.sources.push_back(std::move(s));
  return *pc.sources.back();
}

}  // namespace

Parser library_parser(Interp& pc) {
  Parser p;
  p.pc = &pc;
  p.src = &empty_source(pc);
  return p;
}

Symbol* define_library_variable(Interp& pc, const char* name, ValueType* t, bool writable) {
  Parser p = library_parser(pc);
  return VariableDefine(&p, pc.intern(name), t, writable);
}

void define_int_constant(Interp& pc, const char* name, int64_t v, bool writable) {
  Parser p = library_parser(pc);
  Symbol* s = VariableDefine(&p, pc.intern(name), pc.IntType, writable);
  const int32_t x = static_cast<int32_t>(v);
  std::memcpy(pc.mem(p, s->addr, 4, false), &x, 4);
}

void define_double_constant(Interp& pc, const char* name, double v) {
  Parser p = library_parser(pc);
  Symbol* s = VariableDefine(&p, pc.intern(name), pc.FPType, false);
  std::memcpy(pc.mem(p, s->addr, 8, false), &v, 8);
}

ValueType* opaque_struct(Interp& pc, const char* tag, int size) {
  ValueType* t = pc.TypeGetMatching(nullptr, &pc.RootType, TypeStruct, 0, pc.intern(tag), true);
  t->Size = size;
  t->AlignBytes = 8;
  t->Defined = true;
  return t;
}

void LibraryInit(Interp& pc) {
  Parser p = library_parser(pc);
  Symbol* v = VariableDefine(&p, pc.intern("PICO_VERSION"), pc.CharPtrType, false);
  const std::string version = "v1.0";
  Addr text = pc.alloc(&p, version.size() + 1, false);
  std::memcpy(pc.mem(p, text, version.size() + 1), version.c_str(), version.size() + 1);
  pc.blocks[(text >> 32) & 0xffffff].read_only = true;
  std::memcpy(pc.mem(p, v->addr, 8), &text, 8);
  define_int_constant(pc, "BIG_ENDIAN", 0);
  define_int_constant(pc, "LITTLE_ENDIAN", 1);
}

void LibraryAdd(Interp& pc, const LibFuncEntry* table) {
  for (const LibFuncEntry* e = table; e->Prototype; ++e) {
    Source* src = LexAnalyse(pc, "c library", e->Prototype);
    Parser p;
    p.pc = &pc;
    p.src = src;
    bool is_static = false;
    ValueType* ret = TypeParseFront(p, &is_static);
    if (!ret) ProgramFail(p, "bad function definition");
    Name name = nullptr;
    ret = TypeParseIdentPart(p, ret, &name);
    if (!name || name == pc.empty_name || p.peek() != TokenOpenBracket) ProgramFail(p, "bad function definition");
    if (pc.globals.count(name)) ProgramFail(p, "'%s' is already defined", {*name});
    ParseFunctionDefinition(p, ret, name);
    pc.globals.at(name)->func->Intrinsic = e->Func;
  }
}

void IncludeRegister(Interp& pc, const char* name, void (*setup)(Interp&), const LibFuncEntry* table,
                     const char* defs) {
  pc.includes.push_front(IncludeLibrary{pc.intern(name), setup, table, defs});
}

void IncludeInit(Interp& pc) {
  IncludeRegister(pc, "ctype.h", nullptr, StdCtypeFunctions, nullptr);
  IncludeRegister(pc, "errno.h", StdErrnoSetupFunc, nullptr, nullptr);
  IncludeRegister(pc, "math.h", MathSetupFunc, MathFunctions, nullptr);
  IncludeRegister(pc, "stdbool.h", StdboolSetupFunc, nullptr, "typedef int bool;");
  IncludeRegister(pc, "stdio.h", StdioSetupFunc, StdioFunctions,
                  "typedef struct __va_listStruct va_list; typedef struct __FILEStruct FILE;");
  IncludeRegister(pc, "stdlib.h", StdlibSetupFunc, StdlibFunctions, nullptr);
  IncludeRegister(pc, "string.h", StringSetupFunc, StringFunctions, nullptr);
  IncludeRegister(pc, "time.h", StdTimeSetupFunc, StdTimeFunctions, "typedef int time_t; typedef int clock_t;");
  IncludeRegister(pc, "unistd.h", UnistdSetupFunc, UnistdFunctions,
                  "typedef int uid_t; typedef int gid_t; typedef int pid_t; typedef int off_t; typedef int size_t; "
                  "typedef int ssize_t; typedef int useconds_t;typedef int intptr_t;");
}

void PlatformLibraryInit(Interp& pc) {
  IncludeRegister(pc, "pico_test.h", PicoTestSetupFunc, PicoTestFunctions, nullptr);
}

bool IncludeFile(Parser& p, const std::string& name) {
  Interp& pc = *p.pc;
  for (const IncludeLibrary& h : pc.includes) {
    if (*h.IncludeName != name) continue;
    if (pc.globals.count(h.IncludeName)) return true;  // included before
    auto mark = std::make_unique<Symbol>();
    mark->what = Symbol::Mark;
    mark->type = pc.VoidType;
    pc.globals.emplace(h.IncludeName, std::move(mark));
    if (h.SetupFunction) h.SetupFunction(pc);
    if (h.SetupCSource) PicoParse(pc, name, h.SetupCSource, true);
    if (h.FuncList) LibraryAdd(pc, h.FuncList);
    return true;
  }
  return false;
}

void PicoIncludeAllSystemHeaders(Interp& pc) {
  Parser p = library_parser(pc);
  // The list may not change while it is walked: copy the names first.
  std::vector<std::string> names;
  for (const IncludeLibrary& h : pc.includes) names.push_back(*h.IncludeName);
  for (const std::string& n : names) IncludeFile(p, n);
}

Addr arg_addr(Parser& p, const Value& v0) {
  const Value v = rvalue(p, v0);
  if (v.Typ->Base == TypePointer) return static_cast<Addr>(v.ival);
  if (v.Typ->Base == TypeArray) return v.addr;
  if (IsInteger(v.Typ) && v.ival == 0) return 0;
  ProgramFail(p, "%t is not a pointer", {v.Typ});
}

uint8_t* arg_bytes(Parser& p, const Value& v, size_t n, bool write) {
  return p.pc->mem(p, arg_addr(p, v), std::max<size_t>(n, 1), write);
}

std::string arg_string(Parser& p, const Value& v) {
  const Addr a = arg_addr(p, v);
  if (a == 0) ProgramFail(p, "NULL pointer dereference");
  return p.pc->read_string(p, a);
}

// At most max bytes from a, stopping after a terminating 0 (not included);
// the bytes must lie in a's block up to where reading stops.
std::string read_bounded(Parser& p, Addr a, size_t max) {
  Interp& pc = *p.pc;
  if (a == 0) ProgramFail(p, "NULL pointer dereference");
  if (max == 0) return {};
  const uint8_t* start = pc.mem(p, a, 1);
  const size_t room = pc.blocks[(a >> 32) & 0xffffff].bytes.size() - static_cast<uint32_t>(a);
  const void* end = memchr(start, 0, std::min(room, max));
  if (end) return std::string(reinterpret_cast<const char*>(start), static_cast<const uint8_t*>(end) - start);
  if (room < max) ProgramFail(p, "string without an end inside its array or block");
  return std::string(reinterpret_cast<const char*>(start), max);
}

void put_string(Parser& p, Addr a, const std::string& s) {
  std::memcpy(p.pc->mem(p, a, s.size() + 1, true), s.c_str(), s.size() + 1);
}

Addr kept_text(Parser& p, const std::string& key, const char* s) {
  if (!s) return 0;
  Interp& pc = *p.pc;
  const std::string text = s;
  Addr& kept = pc.clib->kept_texts[key];
  if (kept && pc.blocks[slot_of(kept)].bytes.size() < text.size() + 1) {
    pc.release(kept);
    kept = 0;
  }
  if (!kept) kept = pc.alloc(&p, std::max<size_t>(text.size() + 1, 64), false);
  Block& b = pc.blocks[slot_of(kept)];
  b.read_only = false;
  put_string(p, kept, text);
  b.read_only = true;
  return kept;
}

Value ret_int(int64_t v) {
  Value r;
  r.ival = v;
  return r;
}

Value ret_double(double v) {
  Value r;
  r.fval = v;
  return r;
}

Value ret_void() { return Value{}; }

}  // namespace pico
