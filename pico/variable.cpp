// The names of a script: the global table, the local table of each running
// function, block scopes that hide a block's variables when the block ends
// (and find them again when a loop enters it anew), and the frames of calls.
#include <string>

#include "core/core.h"
#include "pico/interpreter.h"

namespace pico {

namespace {

constexpr size_t frame_cost = 64;  // stack bytes counted for each call

// The table takes over the symbol. A name that is present is an error even if its block has ended,
// because OutOfScope is not looked at. The position stored here lets
// VariableDefineButIgnoreIdentical recognise the same declaration later.
Symbol* enter(Parser* p, Table& table, Name name, std::unique_ptr<Symbol> s) {
  auto it = table.find(name);
  if (it != table.end()) {
    if (p) ProgramFail(*p, "'%s' is already defined", {*name});
    ProgramFailNoParser("'%s' is already defined", {*name});
  }
  if (p) {
    s->file = p->src->file;
    s->line = p->tok().line;
    s->column = p->tok().column;
  }
  Symbol* r = s.get();
  table.emplace(name, std::move(s));
  return r;
}

}  // namespace

// Inside a call the variable goes into the local table and its storage is noted in the frame,
// which releases it on return. Outside any call it becomes a global.
Symbol* VariableDefine(Parser* p, Name name, ValueType* t, bool writable) {
  Interp& pc = *p->pc;
  const bool local = !pc.frames.empty();
  auto s = std::make_unique<Symbol>();
  s->what = Symbol::Variable;
  s->type = t;
  s->writable = writable;
  s->ScopeId = p->ScopeId;
  s->addr = pc.alloc(p, static_cast<size_t>(t->Size), local);
  if (local) pc.frames.back()->blocks.push_back(s->addr);
  return enter(p, pc.current_table(), name, std::move(s));
}

// Used for declarations that may run repeatedly, as in a loop body. Sets first to false only when
// a static variable already exists, which tells the caller that it is not new.
Symbol* VariableDefineButIgnoreIdentical(Parser& p, Name name, ValueType* t, bool is_static, bool* first) {
  Interp& pc = *p.pc;
  *first = true;
  if ((t->Base == TypeStruct || t->Base == TypeUnion) && !t->Defined) ProgramFail(p, "type '%t' isn't defined", {t});
  if (t->Base == TypeArray) {
    ValueType* e = t;
    while (e->Base == TypeArray) e = e->FromType;
    if ((e->Base == TypeStruct || e->Base == TypeUnion) && !e->Defined) ProgramFail(p, "type '%t' isn't defined", {t});
  }
  if (is_static) {
    // A static n in function f of a.c is kept among the globals as "/a.c/f/n", or "/a.c/n" outside
    // functions. The slashes keep such keys apart from C identifiers.
    std::string full = "/" + p.src->file->substr(0, 254);
    if (!pc.frames.empty()) full += "/" + *pc.frames.back()->name;
    full += "/" + *name;
    Name key = pc.intern(full);
    Symbol* g;
    auto it = pc.globals.find(key);
    if (it == pc.globals.end()) {
      auto s = std::make_unique<Symbol>();
      s->type = t;
      s->ScopeId = p.ScopeId;
      // Not taken as local storage, so the value outlives the call.
      s->addr = pc.alloc(&p, static_cast<size_t>(t->Size), false);
      g = enter(&p, pc.globals, key, std::move(s));
    } else {
      g = it->second.get();
      *first = false;
    }
    Table& cur = pc.current_table();
    auto here = cur.find(name);
    if (here == cur.end()) {
      // The plain name is a second symbol with the same address, so the function reaches the
      // static's storage through its own table. A new call starts with an empty table and gets a
      // new alias.
      auto alias = std::make_unique<Symbol>();
      alias->type = g->type;
      alias->addr = g->addr;
      alias->ScopeId = p.ScopeId;
      enter(&p, cur, name, std::move(alias));
    } else if (here->second->addr != g->addr) {
      ProgramFail(p, "'%s' is already defined", {*name});
    } else {
      here->second->OutOfScope = false;
    }
    return g;
  }
  Table& cur = pc.current_table();
  auto it = cur.find(name);
  // Same file, line and column means the same declaration is being run again: its symbol and
  // storage are used once more, where VariableDefine would report a duplicate.
  if (it != cur.end() && it->second->file == p.src->file && it->second->line == p.tok().line &&
      it->second->column == p.tok().column && it->second->what == Symbol::Variable) {
    it->second->OutOfScope = false;
    return it->second.get();
  }
  return VariableDefine(&p, name, t, true);
}

// Locals of the innermost call come first, then globals; callers' locals are not searched. A local
// whose block has ended is passed over, so a global of that name shows again.
Symbol* VariableLookup(Interp& pc, Name name) {
  if (!pc.frames.empty()) {
    auto it = pc.frames.back()->locals.find(name);
    if (it != pc.frames.back()->locals.end() && !it->second->OutOfScope) return it->second.get();
  }
  auto it = pc.globals.find(name);
  if (it != pc.globals.end() && !it->second->OutOfScope) return it->second.get();
  return nullptr;
}

// Never returns null: a name that can't be found ends the script, with a separate message if its
// block has ended.
Symbol* VariableGet(Parser& p, Name name) {
  Symbol* s = VariableLookup(*p.pc, name);
  if (s) return s;
  Table& cur = p.pc->current_table();
  auto it = cur.find(name);
  if (it != cur.end() && it->second->OutOfScope) ProgramFail(p, "'%s' is out of scope", {*name});
  ProgramFail(p, "VariableGet Ident: '%s' is undefined", {*name});
}

int VariableScopeBegin(Parser& p, int* old) {
  *old = p.ScopeId;
  // With -1 there is no block scoping, and VariableScopeEnd does nothing for the value returned.
  if (p.ScopeId == -1) return -1;
  // The same block gets the same identity every time it is entered.
  const size_t src_index = reinterpret_cast<uintptr_t>(p.src) / 8;
  // Built from the source's address and the block's token position. The mask and the + 1 keep it
  // between 1 and 1073741824, so it is never -1.
  const int id = static_cast<int>(((src_index * 2654435761u) ^ (p.Pos * 40503u)) & 0x3fffffff) + 1;
  p.ScopeId = id;
  for (auto& [n, s] : p.pc->current_table())
    if (s->ScopeId == id && s->OutOfScope) s->OutOfScope = false;
  return id;
}

// Variables are hidden and not erased, so VariableScopeBegin can bring them back; local storage
// stays until the call's frame is popped. The old value must be the one that VariableScopeBegin
// stored.
void VariableScopeEnd(Parser& p, int scope, int old) {
  if (scope == -1) return;
  for (auto& [n, s] : p.pc->current_table())
    if (s->ScopeId == scope) s->OutOfScope = true;
  p.ScopeId = old;
}

void VariableStackFrameAdd(Parser& p, Name name, ValueType* ret) {
  Interp& pc = *p.pc;
  pc.check_depth(p);
  // Charging each call a fixed amount makes endless recursion in a script end with this message,
  // even if its functions have no variables.
  if (pc.stack_used + frame_cost > pc.StackSize) ProgramFail(p, "(VariableStackFrameAdd) out of memory");
  auto f = std::make_unique<StackFrame>();
  f->name = name;
  f->ReturnType = ret;
  f->stack_bytes = frame_cost;
  pc.stack_used += frame_cost;
  pc.frames.push_back(std::move(f));
}

// The frame is read through a reference, so its blocks are released and its bytes subtracted
// before pop_back destroys it. Without a frame nothing happens.
void VariableStackFramePop(Interp& pc) {
  if (pc.frames.empty()) return;
  StackFrame& f = *pc.frames.back();
  for (Addr a : f.blocks) pc.release(a);
  pc.stack_used -= f.stack_bytes;
  pc.frames.pop_back();
}

}  // namespace pico
