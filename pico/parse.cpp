// The statement parser of C scripts. Statements are parsed and run in one
// pass; loops go back to remembered positions, and statements that must not
// run are parsed in skip mode.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/core.h"
#include "pico/interpreter.h"

namespace pico {

namespace {

// Reads C statements from a token list and carries them out while reading. PicoParse turns a text
// into tokens and calls ParseStatement until the end; that function picks a reader by the first
// token, and the readers call it again for nested statements. The parser's Mode decides what a
// statement does: in ModeRun it acts, while in the skip, search and jump modes it is read mainly
// to move the position on. Break, continue, return and goto only change Mode, and the enclosing
// loop, switch or function puts it back. Function and macro bodies are stored as token positions
// and read again when used.
constexpr int max_parameters = 16;
// Counts files read from disk only; a registered header returns before the test. Eight may be open
// within each other, the ninth fails.
constexpr int max_include_depth = 8;

// Looks before it takes, so on failure the parser still stands at the wrong token. Code throughout
// relies on ProgramFail not returning.
void expect(Parser& p, Tok t, const char* message) {
  if (p.peek() != t) ProgramFail(p, message);
  p.take();
}

// A condition in brackets, as if and do ... while write it.
bool bracketed_truth(Parser& p) {
  expect(p, TokenOpenBracket, "'(' expected");
  const bool cond = ExpressionParseTruth(p);
  expect(p, TokenCloseBracket, "')' expected");
  return cond;
}

ParseResult must_parse(Parser& p) {
  // The end of the text counts as a failure here, not just an unknown token: after "if (x)" a
  // statement has to come.
  ParseResult r = ParseStatement(p, true);
  if (r != ParseOk) ProgramFail(p, "statement expected");
  return r;
}

// Every few thousand passes of a loop the user may stop the script (Escape,
// or an interrupt signal), as any long command can be stopped.
void poll_user_stop(Interp& pc) {
  // The mask makes the test true at passes 4096, 8192 and so on. The counter belongs to the
  // interpreter, so nested loops and loops in called functions add to the same count.
  if ((++pc.loop_passes & 4095) == 0) intrupt(0);
}

// The statement is parsed in either case, so the position always ends behind it. When it is
// skipped, the old mode is put back. When it runs, the mode is left as the statement set it,
// because a break or return inside has to reach the caller.
void run_conditionally(Parser& p, bool cond) {
  if (p.Mode != ModeSkip && !cond) {
    const RunMode was = p.Mode;
    p.Mode = ModeSkip;
    must_parse(p);
    p.Mode = was;
  } else {
    must_parse(p);
  }
}

void parse_block(Parser& p) {
  expect(p, TokenLeftBrace, "'{' expected");
  int old;
  const int scope = VariableScopeBegin(p, &old);
  // The loop stops at the first token that starts no statement, which should be the "}". After a
  // break or return the remaining statements are still read, without acting, so the position ends
  // behind the block and the scope is closed in the usual way.
  while (ParseStatement(p, true) == ParseOk) {
  }
  if (p.peek() != TokenRightBrace) ProgramFail(p, "'}' expected");
  p.take();
  VariableScopeEnd(p, scope, old);
}

// Gives a variable new storage for a new type (an unsized array that learns
// its size from its initialiser).
void resize_variable(Parser& p, Symbol* var, ValueType* t) {
  Interp& pc = *p.pc;
  // Bits 32 to 55 of an address hold the number of its block, so 0x500000010 lies in block 5. A
  // static variable of a function is not on the stack and must not move there.
  const bool local = !pc.frames.empty() && pc.blocks[(var->addr >> 32) & 0xffffff].on_stack;
  Addr a = pc.alloc(&p, static_cast<size_t>(t->Size), local);
  if (local) {
    // The frame lists the blocks it owns. The old address is replaced in that list before
    // var->addr changes, or the frame would go on holding a released block and not know the new
    // one.
    for (Addr& b : pc.frames.back()->blocks)
      if (b == var->addr) b = a;
  }
  pc.release(var->addr);
  var->addr = a;
  var->type = t;
}

bool is_string_for(Parser& p, ValueType* t) {
  return t->Base == TypeArray && (t->FromType->Base == TypeChar || t->FromType->Base == TypeUnsignedChar) &&
         p.peek() == TokenStringConstant;
}

void copy_string(Parser& p, ValueType* t, Addr a, Name s) {
  const size_t n = s->size() + 1;
  // The terminator may be dropped, as in C: "abc" fits char[3] as three bytes and char[4] with its
  // zero, while "abcd" in char[3] fails. In a longer array the bytes after the terminator are not
  // written.
  if (static_cast<int>(n) - 1 > t->ArraySize) ProgramFail(p, "too many array elements");
  const size_t k = std::min(n, static_cast<size_t>(t->ArraySize));
  std::memcpy(p.pc->mem(p, a, k, true), s->c_str(), k);
}

void braced(Parser& p, ValueType* t, Addr a, bool assign);

// One initialiser for the object of type t at a.
void parse_element(Parser& p, ValueType* t, Addr a, bool assign) {
  // Nested initialisers recurse, so the depth is tested at each level.
  p.pc->check_depth(p);
  if (p.peek() == TokenLeftBrace) {
    p.take();
    braced(p, t, a, assign);
    return;
  }
  if (is_string_for(p, t)) {
    // The token is taken even when nothing is assigned, so the position moves on in both cases.
    Name s = p.take().text;
    if (assign) copy_string(p, t, a, s);
    return;
  }
  if (t->Base == TypeArray || t->Base == TypeStruct || t->Base == TypeUnion) {
    // Braces left out: the elements follow one by one.
    const int n = t->Base == TypeArray ? t->ArraySize : static_cast<int>(t->Members.size());
    if (n == 0) ProgramFail(p, "expression expected");
    for (int i = 0; i < n; ++i) {
      if (t->Base == TypeArray) {
        parse_element(p, t->FromType, a + static_cast<Addr>(i) * t->FromType->Size, assign);
      } else {
        parse_element(p, t->Members[i].type, a + t->Members[i].offset, assign);
        // Only the first member of a union can be set by a list without braces.
        if (t->Base == TypeUnion) break;
      }
      // For int m[2][2] = {1, 2, 3, 4}, the first row takes 1, the comma and 2, then leaves the
      // next comma to braced, which starts the second row. A comma before "}" is a trailing one
      // and is left as well, as is one before "{", where an element with its own braces begins.
      if (i + 1 < n && p.peek() == TokenComma && p.peek2() != TokenRightBrace && p.peek2() != TokenLeftBrace) {
        p.take();
      } else {
        break;
      }
    }
    return;
  }
  Value v;
  if (!ExpressionParse(p, &v)) ProgramFail(p, "expression expected");
  if (assign) ExpressionAssign(p, lvalue_at(t, a), v, true, nullptr, 0, false);
}

// The elements of a "{" list up to its "}".
void braced(Parser& p, ValueType* t, Addr a, bool assign) {
  if (!assign) {
    // Passed over: only the tokens are read.
    while (p.peek() != TokenRightBrace) {
      if (p.peek() == TokenLeftBrace) {
        p.take();
        // The type plays no part when nothing is stored, so the same t and the address 0 are
        // passed down.
        braced(p, t, 0, false);
      } else {
        Value v;
        if (!ExpressionParse(p, &v)) ProgramFail(p, "expression expected");
      }
      if (p.peek() == TokenComma) {
        p.take();
      } else if (p.peek() != TokenRightBrace) {
        ProgramFail(p, "comma expected");
      }
    }
    p.take();
    return;
  }
  // A scalar in braces, as in int x = {5}, counts as one element. Having fewer elements than n is
  // allowed, and the rest of the object is not written here.
  int n = 1;
  if (t->Base == TypeArray) n = t->ArraySize;
  if (t->Base == TypeStruct) n = static_cast<int>(t->Members.size());
  if (t->Base == TypeUnion) n = t->Members.empty() ? 0 : 1;
  int i = 0;
  while (p.peek() != TokenRightBrace) {
    // Tested before an element is read, so nothing is stored past the end: with int a[2] = {1, 2,
    // 3} the 3 fails. A trailing comma passes, because the loop then meets "}".
    if (i >= n) ProgramFail(p, "too many array elements");
    if (t->Base == TypeArray) {
      parse_element(p, t->FromType, a + static_cast<Addr>(i) * t->FromType->Size, assign);
    } else if (t->Base == TypeStruct || t->Base == TypeUnion) {
      parse_element(p, t->Members[i].type, a + t->Members[i].offset, assign);
    } else {
      parse_element(p, t, a, assign);
    }
    ++i;
    if (p.peek() == TokenComma) {
      p.take();
    } else if (p.peek() != TokenRightBrace) {
      ProgramFail(p, "comma expected");
    }
  }
  p.take();
}

// The number of elements of a "{" list, counted without running it.
int count_elements(Parser p) {
  p.Mode = ModeSkip;
  p.take();
  int n = 0, depth = 0;
  bool item = false;
  while (true) {
    Tok t = p.peek();
    if (t == TokenEOF || t == TokenEndOfFunction) ProgramFail(p, "'}' expected");
    p.take();
    if (t == TokenLeftBrace) {
      ++depth;
      item = true;
    } else if (t == TokenRightBrace) {
      if (depth == 0) break;
      --depth;
    } else if (t == TokenComma && depth == 0) {
      if (item) ++n;
      item = false;
    } else {
      item = true;
    }
  }
  return n + (item ? 1 : 0);
}

void initialise(Parser& p, Symbol* var, ValueType* declared, bool assign, bool is_static, Name name) {
  Interp& pc = *p.pc;
  // var is null when the declaration isn't being carried out, and the declared type is then used.
  // Every use of var below is therefore tied to assign.
  ValueType* const type = var ? var->type : declared;
  const RunMode was = p.Mode;
  // The initialiser still has to be read to find its end, but without effects. This is the case
  // for a static variable met a second time, whose value must survive.
  if (!assign) p.Mode = ModeSkip;
  if (p.peek() == TokenLeftBrace) {
    if (assign && var->type->Base == TypeArray && var->type->ArraySize == 0) {
      // The size must be known before the first element is stored, so the list is counted ahead
      // and the storage replaced while the "{" is still unread.
      const int n = count_elements(p);
      if (n == 0) ProgramFail(p, "too many array elements");
      resize_variable(p, var, pc.TypeGetMatching(&p, var->type->FromType, TypeArray, n, pc.empty_name, true));
    }
    if (assign && var->type->Base != TypeArray && var->type->Base != TypeStruct && var->type->Base != TypeUnion &&
        !IsNumeric(var->type) && var->type->Base != TypePointer)
      AssignFail(p, "%t from array initializer", var->type, nullptr, 0, 0, nullptr, 0);
    p.take();
    braced(p, var ? var->type : type, assign ? var->addr : 0, assign);
  } else if (assign && var->type->Base == TypeArray && is_string_for(p, var->type)) {
    Name s = p.tok().text;
    // The string is only looked at before this point, not taken. An unsized array gets its length
    // plus one: "abc" makes 4 elements.
    if (var->type->ArraySize == 0)
      resize_variable(
          p, var,
          pc.TypeGetMatching(&p, var->type->FromType, TypeArray, static_cast<int>(s->size()) + 1, pc.empty_name, true));
    p.take();
    copy_string(p, var->type, var->addr, s);
  } else {
    Value v;
    if (!ExpressionParse(p, &v)) ProgramFail(p, "expression expected");
    if (assign) ExpressionAssign(p, lvalue_at(var->type, var->addr), v, true, nullptr, 0, false);
  }
  p.Mode = was;
  if (assign && is_static) {
    // The local name stands for the same storage.
    auto it = pc.current_table().find(name);
    // resize_variable may have moved the storage of a static array such as static int a[] = {1,
    // 2}. Without this update the local name would keep the address of the released block.
    if (it != pc.current_table().end()) {
      it->second->addr = var->addr;
      it->second->type = var->type;
    }
  }
}

}  // namespace

void ParseFunctionDefinition(Parser& p, ValueType* ret, Name name) {
  Interp& pc = *p.pc;
  // Set while a body is being read for the first time as well as while a function runs, so a
  // nested definition is refused in both cases.
  const bool inside = pc.defining_function || !pc.frames.empty();
  p.take();  // "("
  auto f = std::make_unique<FuncDef>();
  f->ReturnType = ret;
  ParseBracketedList(p, [&] {
    if (p.peek() == TokenEllipsis) {
      // The last parameter: only the ")" may follow.
      p.take();
      f->VarArgs = true;
      if (p.peek() != TokenCloseBracket) ProgramFail(p, "bad parameter");
      return;
    }
    bool st = false;
    ValueType* base = TypeParseFront(p, &st);
    if (!base) ProgramFail(p, "bad parameter");
    Name pn;
    ValueType* pt = TypeParseIdentPart(p, base, &pn);
    // An array parameter becomes a pointer to its element type, so a call passes an address and
    // not a copy of the elements.
    if (pt->Base == TypeArray) pt = pc.TypeGetMatching(&p, pt->FromType, TypePointer, 0, pc.empty_name, true);
    // A lone unnamed void means an empty parameter list; void with a name, or among derived names,
    // is refused by the next line.
    if (!(pt->Base == TypeVoid && pn == pc.empty_name)) {
      if (pt->Base == TypeVoid) ProgramFail(p, "bad parameter");
      f->ParamType.push_back(pt);
      f->ParamName.push_back(pn);
      // Tested after the push, so sixteen parameters pass and the seventeenth fails.
      if (f->ParamType.size() > max_parameters) ProgramFail(p, "too many parameters (%d allowed)", {max_parameters});
    }
  });
  if (*name == "main") {
    if (ret->Base != TypeInt && ret->Base != TypeVoid) ProgramFail(p, "main() should return an int or void");
    if (!f->ParamType.empty() && (f->ParamType.size() != 2 || f->ParamType[0]->Base != TypeInt))
      ProgramFail(p, "bad parameters to main()");
  }
  if (p.peek() == TokenSemicolon) {
    p.take();
    if (inside) return;  // a prototype inside a function says nothing new
  } else {
    if (p.peek() != TokenLeftBrace) ProgramFail(p, "bad function definition");
    if (inside) ProgramFail(p, "nested function definitions are not allowed");
    // The body is kept as a source and a token position, not as a copy, so the source has to live
    // as long as the function.
    f->body_source = p.src;
    f->body = p.Pos;
    f->has_body = true;
    const RunMode was = p.Mode;
    // The body is read once in skip mode. This finds syntax errors at the definition and moves the
    // position behind the closing brace.
    p.Mode = ModeSkip;
    pc.defining_function = true;
    if (ParseStatement(p, true) != ParseOk) ProgramFail(p, "function definition expected");
    pc.defining_function = false;
    p.Mode = was;
  }
  auto it = pc.globals.find(name);
  if (it != pc.globals.end()) {
    Symbol* old = it->second.get();
    // One name may have several prototypes and one body. A body replaces an earlier prototype, and
    // a prototype after a body or for a built-in function is ignored. A second body, a body for a
    // built-in, or a name used for something else fails.
    if (old->what != Symbol::Function || old->func->has_body || old->func->Intrinsic) {
      if (old->what == Symbol::Function && !f->has_body) return;  // a prototype after the definition
      ProgramFail(p, "'%s' is already defined", {*name});
    }
    if (!f->has_body) return;
    pc.globals.erase(it);
  }
  auto s = std::make_unique<Symbol>();
  s->what = Symbol::Function;
  s->type = pc.FunctionType;
  s->func = std::move(f);
  s->file = p.src->file;
  s->line = p.tok().line;
  pc.globals.emplace(name, std::move(s));
}

namespace {

// A declaration of variables or of a function. True when a ";" must follow.
bool ParseDeclaration(Parser& p) {
  Interp& pc = *p.pc;
  bool is_static = false;
  ValueType* base = TypeParseFront(p, &is_static);
  if (!base) ProgramFail(p, "bad type declaration");
  while (true) {
    Name ident;
    ValueType* t = TypeParseIdentPart(p, base, &ident);
    if (ident == pc.empty_name) {
      // A declaration without a name is accepted only right before ";", as in struct s { int x; };
      // which declares just the type.
      if (p.peek() == TokenSemicolon) return true;
      ProgramFail(p, "identifier expected");
    }
    if (p.peek() == TokenOpenBracket) {
      // A function takes its own ";" or body, so the caller must not ask for another ";".
      ParseFunctionDefinition(p, t, ident);
      return false;
    }
    if (t->Base == TypeVoid) ProgramFail(p, "can't define a void variable");
    Symbol* var = nullptr;
    bool first = true;
    // Variables are also defined while a goto looks for its label, so names declared between the
    // jump and the label exist once running resumes. In the other modes var stays null.
    if (p.Mode == ModeRun || p.Mode == ModeGoto) var = VariableDefineButIgnoreIdentical(p, ident, t, is_static, &first);
    if (p.peek() == TokenAssign) {
      p.take();
      // Initialised only in ModeRun, and a static only when it is first defined, so it keeps its
      // value between calls.
      initialise(p, var, t, p.Mode == ModeRun && var && (!is_static || first), is_static, ident);
    }
    if (p.peek() != TokenComma) return true;
    p.take();
  }
}

void include_file(Parser& p, const std::string& name) {
  Interp& pc = *p.pc;
  if (IncludeFile(p, name)) return;  // a registered header
  if (pc.include_depth >= max_include_depth) ProgramFail(p, "too many nested includes");
  std::error_code error;
  // Only regular files up to 67108864 bytes are read. If the size can't be found, file_size
  // answers the largest possible number, which is refused by the same comparison.
  if (!std::filesystem::is_regular_file(name, error) || std::filesystem::file_size(name, error) > (1u << 26))
    ProgramFail(p, "can't read file %s\n", {name});
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || text.str().empty()) ProgramFail(p, "can't read file %s\n", {name});
  ++pc.include_depth;
  // The included text runs with a parser of its own but in the same interpreter, so its
  // definitions remain after p goes on behind the directive.
  PicoParse(pc, name, text.str(), true);
  --pc.include_depth;
}

void parse_define(Parser& p) {
  Interp& pc = *p.pc;
  if (p.peek() != TokenIdentifier) ProgramFail(p, "identifier expected");
  const Token& nt = p.take();
  Name name = nt.text;
  auto m = std::make_unique<MacroDef>();
  // This separate bracket token alone makes a macro take parameters. With any other token after
  // the name, the body begins there.
  if (p.peek() == TokenOpenMacroBracket) {
    p.take();
    m->function_like = true;
    ParseBracketedList(p, [&] {
      if (p.peek() != TokenIdentifier) ProgramFail(p, "close bracket expected");
      m->ParamName.push_back(p.take().text);
    });
  }
  // As for functions, a position in the source is remembered and not the text. The tokens up to
  // the end of the line are then passed over.
  m->body_source = p.src;
  m->body = p.Pos;
  while (p.peek() != TokenEndOfLine && p.peek() != TokenEOF && p.peek() != TokenEndOfFunction) p.take();
  if (p.peek() == TokenEndOfLine) p.take();
  auto it = pc.globals.find(name);
  if (it != pc.globals.end()) {
    // The same definition met again (a function body run anew) is no conflict.
    Symbol* old = it->second.get();
    if (old->what == Symbol::Macro && old->file == p.src->file && old->line == nt.line && old->column == nt.column)
      return;
    ProgramFail(p, "'%s' is already defined", {*name});
  }
  auto s = std::make_unique<Symbol>();
  s->what = Symbol::Macro;
  s->type = pc.MacroType;
  s->macro = std::move(m);
  s->file = p.src->file;
  s->line = nt.line;
  s->column = nt.column;
  pc.globals.emplace(name, std::move(s));
}

void parse_conditional_directive(Parser& p, Tok kind) {
  Interp& pc = *p.pc;
  bool cond;
  if (kind == TokenHashIf) {
    cond = ExpressionParseInt(p) != 0;
  } else {
    if (p.peek() != TokenIdentifier) ProgramFail(p, "identifier expected");
    // Any name the lookup finds counts as defined, be it a macro, a variable, a function or a
    // type.
    cond = VariableLookup(pc, p.take().text) != nullptr;
    if (kind == TokenHashIfndef) cond = !cond;
  }
  auto part = [&](bool run) {
    const RunMode was = p.Mode;
    if (!run) p.Mode = ModeSkip;
    // ParseStatement answers ParseError for "#else" and "#endif" and leaves the position on them,
    // which ends this loop. Only a skipped part puts the mode back; in one that runs, a return or
    // break has to carry on outward.
    while (ParseStatement(p, true) == ParseOk) {
    }
    if (!run) p.Mode = was;
  };
  part(cond);
  if (p.peek() == TokenHashElse) {
    p.take();
    part(!cond);
  }
  expect(p, TokenHashEndif, "'#endif' expected");
}

// typedef: the name stands for the type from now on. Each statement
// reader answers whether a ";" must follow.
[[gnu::noinline]] bool parse_typedef(Parser& p, Interp& pc) {
  p.take();
  bool st = false;
  ValueType* base = TypeParseFront(p, &st);
  if (!base) ProgramFail(p, "bad type declaration");
  Name name;
  ValueType* ty = TypeParseIdentPart(p, base, &name);
  if (name == pc.empty_name) ProgramFail(p, "identifier expected");
  // Skipped code reads the typedef but records nothing.
  if (p.Mode == ModeRun) {
    auto it = pc.current_table().find(name);
    if (it != pc.current_table().end()) {
      // The same typedef met again is accepted if it names the same type object; a different one
      // fails.
      if (it->second->what != Symbol::Typedef || it->second->type != ty)
        ProgramFail(p, "'%s' is already defined", {*name});
    } else {
      auto s = std::make_unique<Symbol>();
      s->what = Symbol::Typedef;
      s->type = ty;
      s->ScopeId = p.ScopeId;
      pc.current_table().emplace(name, std::move(s));
    }
  }
  return true;
}

// do ... while: the body runs, then the condition says whether it runs again.
[[gnu::noinline]] bool parse_do(Parser& p, Interp& pc) {
  p.take();
  const RunMode before = p.Mode;
  // The body's position is kept, and each pass jumps back to it and reads the tokens anew.
  const size_t body = p.Pos;
  bool cond;
  do {
    poll_user_stop(pc);
    p.Pos = body;
    must_parse(p);
    // A continue ends here, before the condition, which must be evaluated in the loop's own mode.
    // After a break the condition is read in ModeBreak, and the test of the mode ends the loop.
    if (p.Mode == ModeContinue) p.Mode = before;
    expect(p, TokenWhile, "'while' expected");
    cond = bracketed_truth(p);
  } while (cond && p.Mode == ModeRun);
  if (p.Mode == ModeBreak) p.Mode = before;
  return true;
}

// for: its variables live in a scope of the loop; the increment and the
// condition are read again before each further pass.
[[gnu::noinline]] bool parse_for(Parser& p, Interp& pc) {
  p.take();
  const RunMode before = p.Mode;
  int old;
  const int scope = VariableScopeBegin(p, &old);
  expect(p, TokenOpenBracket, "'(' expected");
  // The first part is a full statement, so it takes its own ";" and may declare variables or be
  // empty.
  must_parse(p);
  const size_t cond_pos = p.Pos;
  bool cond = p.peek() == TokenSemicolon ? true : ExpressionParseTruth(p);
  expect(p, TokenSemicolon, "';' expected");
  const size_t inc_pos = p.Pos;
  {
    const RunMode was = p.Mode;
    // The increment stands before the body but must not act before the first pass. It is read once
    // in skip mode only to find where the body begins.
    p.Mode = ModeSkip;
    Value v;
    ExpressionParseList(p, &v);
    p.Mode = was;
  }
  expect(p, TokenCloseBracket, "')' expected");
  const size_t body_pos = p.Pos;
  run_conditionally(p, cond);
  // The mode is changed back only if the loop itself was running. A loop that is merely passed
  // over, perhaps in ModeContinue of an outer loop, must leave that mode alone.
  if (p.Mode == ModeContinue && before == ModeRun) p.Mode = ModeRun;
  // Marks the end of the loop. Later passes jump about, and the last one stops behind the
  // condition, so this position is needed to go on after the body.
  const size_t after = p.Pos;
  while (p.Mode == ModeRun && cond) {
    poll_user_stop(pc);
    // For (i = 0; i < 2; ++i) the first pass has run with 0. Here ++i gives 1 and the body runs,
    // then ++i gives 2, the condition fails and the body isn't read again.
    p.Pos = inc_pos;
    Value v;
    ExpressionParseList(p, &v);
    p.Pos = cond_pos;
    cond = p.peek() == TokenSemicolon ? true : ExpressionParseTruth(p);
    if (cond) {
      p.Pos = body_pos;
      must_parse(p);
      if (p.Mode == ModeContinue) p.Mode = ModeRun;
    }
  }
  if (p.Mode == ModeBreak && before == ModeRun) p.Mode = ModeRun;
  VariableScopeEnd(p, scope, old);
  p.Pos = after;
  return false;
}

// if and else: the branch not taken is passed over.
[[gnu::noinline]] bool parse_if(Parser& p, Interp&) {
  p.take();
  const bool cond = bracketed_truth(p);
  run_conditionally(p, cond);
  if (p.peek() == TokenElse) {
    p.take();
    // At most one branch runs. If the first one ended in a return or break, this call switches to
    // skip mode for the else and then restores that mode.
    run_conditionally(p, !cond);
  }
  return false;
}

// while: the condition is read again before each pass.
[[gnu::noinline]] bool parse_while(Parser& p, Interp& pc) {
  p.take();
  expect(p, TokenOpenBracket, "'(' expected");
  const RunMode before = p.Mode;
  const size_t cond_pos = p.Pos;
  bool cond;
  do {
    poll_user_stop(pc);
    p.Pos = cond_pos;
    cond = ExpressionParseTruth(p);
    expect(p, TokenCloseBracket, "')' expected");
    // When the condition fails, the body is still read in skip mode, which leaves the position
    // behind the loop. No separate end position is needed, unlike in for.
    run_conditionally(p, cond);
    if (p.Mode == ModeContinue) p.Mode = before;
  } while (p.Mode == ModeRun && cond);
  // A break ends here; a return or goto stays in Mode and goes on outward.
  if (p.Mode == ModeBreak) p.Mode = before;
  return false;
}

// switch: the body is searched for the matching case, then for default.
[[gnu::noinline]] bool parse_switch(Parser& p, Interp&) {
  p.take();
  expect(p, TokenOpenBracket, "'(' expected");
  const int64_t v = ExpressionParseInt(p);
  expect(p, TokenCloseBracket, "')' expected");
  if (p.peek() != TokenLeftBrace) ProgramFail(p, "'{' expected");
  const RunMode before = p.Mode;
  const int64_t old_case = p.CaseValue;
  const bool old_default = p.CaseDefault;
  const size_t block = p.Pos;
  if (before == ModeRun) {
    // The block is read without acting until a case label matches and turns on ModeRun. From there
    // statements run on through later labels until a break, so falling through needs no extra
    // code.
    p.Mode = ModeCaseSearch;
    p.CaseValue = v;
    p.CaseDefault = false;
    parse_block(p);
    if (p.Mode == ModeCaseSearch) {
      // No case matched: the default label, wherever it stands.
      p.Pos = block;
      // On this second reading the case labels are ignored and only default starts the running, so
      // default may stand before the cases.
      p.CaseDefault = true;
      parse_block(p);
    }
  } else {
    // A switch inside code that isn't running is read in skip mode. Its labels then can't answer
    // the search of an outer switch, even if the values are equal.
    p.Mode = ModeSkip;
    parse_block(p);
  }
  // A break belongs to the switch and is used up here. Return, goto and continue belong to
  // something outside and are passed on.
  if (p.Mode != ModeReturn && p.Mode != ModeContinue && p.Mode != ModeGoto) p.Mode = before;
  if (p.Mode == ModeContinue && before != ModeRun) p.Mode = before;
  // Restored for an enclosing switch, which may still compare labels after this one.
  p.CaseValue = old_case;
  p.CaseDefault = old_default;
  return false;
}

// case: a label that starts the running while a switch searches for it.
[[gnu::noinline]] bool parse_case(Parser& p, Interp&) {
  p.take();
  const RunMode was = p.Mode;
  // In search mode expressions aren't evaluated, so the label's value is worked out in ModeRun for
  // a moment.
  if (was == ModeCaseSearch) p.Mode = ModeRun;
  const int64_t v = ExpressionParseInt(p);
  p.Mode = was;
  expect(p, TokenColon, "':' expected");
  if (p.Mode == ModeCaseSearch && v == p.CaseValue && !p.CaseDefault) p.Mode = ModeRun;
  return false;
}

// return: the value, converted to the result type, ends the function.
[[gnu::noinline]] bool parse_return(Parser& p, Interp& pc) {
  p.take();
  // The expression is read just to get past it, and the current mode is kept.
  if (p.Mode != ModeRun) {
    Value v;
    ExpressionParse(p, &v);
    return true;
  }
  Value v;
  const bool has_value = ExpressionParse(p, &v);
  if (pc.frames.empty()) {
    // A return at the top level of a script ends the run.
    if (has_value) pc.ExitValue = static_cast<int>(to_int(p, v));
    throw ScriptEnd{false};
  }
  StackFrame& f = *pc.frames.back();
  if (f.ReturnType->Base == TypeVoid) {
    if (has_value) ProgramFail(p, "value in return from a void function");
  } else {
    if (!has_value) ProgramFail(p, "value required in return");
    // Converted before it is stored, so the caller sees the declared type: an int function
    // returning 2.7 yields an int.
    f.result = ExpressionConvert(p, f.ReturnType, v, nullptr, 0);
    // The answer a library function that called this one back reads.
    if (IsNumeric(f.result.Typ) || f.result.Typ->Base == TypePointer)
      return_val_hook = static_cast<int>(to_int(p, f.result));
  }
  // Nothing is unwound here. The enclosing readers go on to the end of their blocks without acting
  // and close their scopes.
  p.Mode = ModeReturn;
  return true;
}

// #include: the headers of the libraries are there already; other files
// are read and run in place.
[[gnu::noinline]] bool parse_include(Parser& p, Interp&) {
  p.take();
  if (p.peek() != TokenStringConstant) ProgramFail(p, "\"filename.h\" expected");
  std::string name = *p.take().text;
  include_file(p, name);
  return false;
}

// delete: removes a global name.
[[gnu::noinline]] bool parse_delete(Parser& p, Interp& pc) {
  p.take();
  if (p.peek() != TokenIdentifier) ProgramFail(p, "identifier expected");
  Name name = p.take().text;
  if (p.Mode == ModeRun) {
    auto it = pc.globals.find(name);
    if (it == pc.globals.end()) ProgramFail(p, "'%s' is not defined", {*name});
    // The storage is released first, as the address is lost once the symbol is erased. Only the
    // global table is searched, so a local name isn't affected.
    if (it->second->what == Symbol::Variable) pc.release(it->second->addr);
    pc.globals.erase(it);
  }
  return true;
}

// An expression (or several, separated by commas) as a statement.
[[gnu::noinline]] void parse_expression_statement(Parser& p) {
  // Kept out of line, so this Value takes no room in the stack frame of ParseStatement, which is
  // repeated for each nested statement.
  Value v;
  ExpressionParseList(p, &v);
}

}  // namespace

// Reads one statement and moves behind it. ParseOk means that something was read, ParseEof that
// the tokens are used up, and ParseError that the token starts no statement. Readers that answer
// false have finished their statement themselves, and no ";" is looked for after them.
ParseResult ParseStatement(Parser& p, bool check_semicolon) {
  Interp& pc = *p.pc;
  // Blocks, loops and branches come back here recursively, so the depth is tested on entry.
  pc.check_depth(p);
  const size_t start = p.Pos;
  const Tok t = p.peek();
  bool want_semicolon = true;
  switch (t) {
    case TokenEOF:
    case TokenEndOfFunction:
      return ParseEof;
    case TokenIdentifier: {
      Name name = p.tok().text;
      Symbol* s = VariableLookup(pc, name);
      if (s && s->what == Symbol::Typedef) {
        want_semicolon = ParseDeclaration(p);
        break;
      }
      // A label is an unknown name followed by a colon; a name that is already defined is read as
      // an expression. A goto that looks for this label starts running again here, and in the
      // other modes the label has no effect.
      if (!s && p.peek2() == TokenColon) {
        p.take();
        p.take();
        if (p.Mode == ModeGoto && p.GotoLabel == name) p.Mode = ModeRun;
        return ParseOk;
      }
      [[fallthrough]];
    }
    case TokenAmpersand:
    case TokenAsterisk:
    case TokenIncrement:
    case TokenDecrement:
    case TokenOpenBracket:
      parse_expression_statement(p);
      break;
    case TokenLeftBrace:
      parse_block(p);
      return ParseOk;
    case TokenIntType:
    case TokenCharType:
    case TokenFloatType:
    case TokenDoubleType:
    case TokenVoidType:
    case TokenEnumType:
    case TokenLongType:
    case TokenSignedType:
    case TokenShortType:
    case TokenStaticType:
    case TokenAutoType:
    case TokenRegisterType:
    case TokenExternType:
    case TokenStructType:
    case TokenUnionType:
    case TokenUnsignedType:
      want_semicolon = ParseDeclaration(p);
      break;
    case TokenTypedef:
      if (!parse_typedef(p, pc)) return ParseOk;
      break;
    case TokenContinue:
      p.take();
      // Takes effect only while running. Changing the mode in skipped code would undo the
      // skipping, or replace a return that is under way.
      if (p.Mode == ModeRun) p.Mode = ModeContinue;
      break;
    case TokenBreak:
      p.take();
      if (p.Mode == ModeRun) p.Mode = ModeBreak;
      break;
    case TokenDo:
      if (!parse_do(p, pc)) return ParseOk;
      break;
    case TokenFor:
      if (!parse_for(p, pc)) return ParseOk;
      break;
    case TokenGoto:
      p.take();
      if (p.peek() != TokenIdentifier) ProgramFail(p, "identifier expected");
      if (p.Mode == ModeRun) {
        // The label is remembered and running stops; statements are then passed over until the
        // label case above finds the same name.
        p.GotoLabel = p.tok().text;
        p.Mode = ModeGoto;
      }
      p.take();
      break;
    case TokenIf:
      if (!parse_if(p, pc)) return ParseOk;
      break;
    // An empty statement: the ";" is left in place and taken by the common check at the end.
    case TokenSemicolon:
      break;
    case TokenWhile:
      if (!parse_while(p, pc)) return ParseOk;
      break;
    case TokenSwitch:
      if (!parse_switch(p, pc)) return ParseOk;
      break;
    case TokenCase:
      if (!parse_case(p, pc)) return ParseOk;
      break;
    case TokenDefault:
      p.take();
      expect(p, TokenColon, "':' expected");
      // Only the second reading made by parse_switch sets CaseDefault, so on the first one this
      // label is passed over.
      if (p.Mode == ModeCaseSearch && p.CaseDefault) p.Mode = ModeRun;
      return ParseOk;
    case TokenReturn:
      if (!parse_return(p, pc)) return ParseOk;
      break;
    case TokenHashDefine:
      p.take();
      parse_define(p);
      return ParseOk;
    case TokenHashInclude:
      if (!parse_include(p, pc)) return ParseOk;
      break;
    case TokenHashIf:
    case TokenHashIfdef:
    case TokenHashIfndef:
      p.take();
      parse_conditional_directive(p, t);
      return ParseOk;
    case TokenDelete:
      if (!parse_delete(p, pc)) return ParseOk;
      break;
    default:
      // Not an error in itself: "}", "#else" and "#endif" arrive here too. The position is left at
      // the token, so the caller can test for the one it expects.
      p.Pos = start;
      return ParseError;
  }
  if (want_semicolon && check_semicolon) {
    if (p.peek() != TokenSemicolon) ProgramFail(p, "';' expected");
    p.take();
  }
  return ParseOk;
}

void PicoParse(Interp& pc, const std::string& file, std::string text, bool run) {
  // Functions and macros defined by the text point into this source, so it must outlive the call.
  Source* src = LexAnalyse(pc, file, std::move(text));
  Parser p;
  p.pc = &pc;
  p.src = src;
  // With run false the text is read for its syntax and ordinary statements don't act.
  p.Mode = run ? ModeRun : ModeSkip;
  ParseResult r;
  while ((r = ParseStatement(p, true)) == ParseOk) {
  }
  // At the top level no caller is waiting for a closing token, so a stray "}" or "#endif" ends up
  // here as a failure.
  if (r == ParseError) ProgramFail(p, "parse error");
}

}  // namespace pico
