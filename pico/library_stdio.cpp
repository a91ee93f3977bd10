// The C library functions that scripts find without any include: printf and
// its kin (to the process's standard output), and the few string and memory
// functions that scripts need most. Every address they take is checked.
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "pico/interpreter.h"

extern double pico_exit_status;

namespace pico {

namespace {

constexpr int max_field = 4096;  // widths and precisions of printf are cut here

Addr arg_addr(Parser& p, const Value& v) {
  if (v.Typ->Base == TypePointer) return static_cast<Addr>(v.ival);
  if (v.Typ->Base == TypeArray) return v.addr;
  if (IsInteger(v.Typ) && v.ival == 0) return 0;
  ProgramFail(p, "%t is not a pointer", {v.Typ});
}

std::string arg_string(Parser& p, Interp& pc, const Value& v) {
  Addr a = arg_addr(p, v);
  if (a == 0) ProgramFail(p, "NULL pointer dereference");
  return pc.read_string(p, a);
}

// Formats like printf: the format and the arguments after it.
std::string base_printf(Parser& p, Interp& pc, const std::string& format, const std::vector<Value>& args,
                        size_t first) {
  std::string out;
  size_t next = first;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    std::string spec = "%";
    bool is_long = false;
    ++i;
    char conv = 0;
    for (; i < format.size(); ++i) {
      char c = format[i];
      if (c == 'l') {
        is_long = true;
        continue;
      }
      if (c == 'h' || c == 'z' || c == 'j' || c == 't' || c == 'q' || c == 'L') continue;
      if (c == '*') {
        int w = 0;
        if (next < args.size()) w = static_cast<int>(to_int(p, args[next++]));
        spec += std::to_string(std::clamp(w, -max_field, max_field));
        continue;
      }
      if (strchr("-+ #0123456789.", c)) {
        spec += c;
        continue;
      }
      conv = c;
      break;
    }
    if (!conv) break;
    // Widths and precisions of the conversion are cut to a sane size.
    std::string clean;
    for (size_t k = 0; k < spec.size();) {
      if (isdigit(static_cast<unsigned char>(spec[k]))) {
        size_t e = k;
        while (e < spec.size() && isdigit(static_cast<unsigned char>(spec[e]))) ++e;
        long n = std::min(strtol(spec.substr(k, std::min<size_t>(e - k, 6)).c_str(), nullptr, 10), long{max_field});
        if (spec[k] == '0' && (k == 0 || !isdigit(static_cast<unsigned char>(spec[k - 1]))) &&
            (k == 0 || spec[k - 1] != '.')) {
          clean += '0';
          ++k;
          continue;
        }
        clean += std::to_string(n);
        k = e;
      } else {
        clean += spec[k++];
      }
    }
    auto emit = [&](const std::string& f, auto value) {
      int n = snprintf(nullptr, 0, f.c_str(), value);
      if (n <= 0) return;
      std::vector<char> buf(static_cast<size_t>(n) + 1);
      snprintf(buf.data(), buf.size(), f.c_str(), value);
      out.append(buf.data(), static_cast<size_t>(n));
    };
    if (conv == '%') {
      out += '%';
      continue;
    }
    if (conv == 'n') continue;
    if (!strchr("diouxXcaAeEfFgGsp", conv)) continue;
    if (next >= args.size()) {
      out += "XXX";
      continue;
    }
    const Value& a = args[next++];
    switch (conv) {
      case 'd':
      case 'i':
        if (!IsNumeric(a.Typ)) {
          out += "XXX";
        } else if (is_long) {
          emit(clean + "lld", static_cast<long long>(to_int(p, a)));
        } else {
          emit(clean + "d", static_cast<int>(static_cast<int32_t>(to_int(p, a))));
        }
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        if (!IsNumeric(a.Typ)) {
          out += "XXX";
        } else if (is_long) {
          emit(clean + "ll" + conv, static_cast<unsigned long long>(to_int(p, a)));
        } else {
          emit(clean + conv, static_cast<unsigned>(static_cast<uint32_t>(to_int(p, a))));
        }
        break;
      case 'c':
        if (!IsNumeric(a.Typ)) {
          out += "XXX";
        } else {
          emit(clean + "c", static_cast<int>(to_int(p, a)));
        }
        break;
      case 's':
        if (a.Typ->Base != TypePointer && a.Typ->Base != TypeArray) {
          out += "XXX";
        } else {
          const std::string s = arg_string(p, pc, a);
          emit(clean + "s", s.c_str());
        }
        break;
      case 'p':
        if (a.Typ->Base != TypePointer && a.Typ->Base != TypeArray) {
          out += "XXX";
        } else {
          emit(clean + "llx", static_cast<unsigned long long>(arg_addr(p, a)));
        }
        break;
      default:
        if (!IsNumeric(a.Typ)) {
          out += "XXX";
        } else {
          emit(clean + conv, to_double(p, a));
        }
        break;
    }
  }
  return out;
}

void write_out(const std::string& s) {
  fwrite(s.data(), 1, s.size(), stdout);
  fflush(stdout);
}

Value int_result(Interp& pc, int64_t v) { return make_int(pc, v); }

Value StdioPrintf(Interp& pc, Parser& p, std::vector<Value>& a) {
  std::string s = base_printf(p, pc, arg_string(p, pc, a[0]), a, 1);
  write_out(s);
  return int_result(pc, static_cast<int64_t>(s.size()));
}

Value StdioSprintf(Interp& pc, Parser& p, std::vector<Value>& a) {
  std::string s = base_printf(p, pc, arg_string(p, pc, a[1]), a, 2);
  Addr to = arg_addr(p, a[0]);
  std::memcpy(pc.mem(p, to, s.size() + 1, true), s.c_str(), s.size() + 1);
  return int_result(pc, static_cast<int64_t>(s.size()));
}

Value StdioSnprintf(Interp& pc, Parser& p, std::vector<Value>& a) {
  std::string s = base_printf(p, pc, arg_string(p, pc, a[2]), a, 3);
  const int64_t room = to_int(p, a[1]);
  if (room > 0) {
    const size_t k = std::min(s.size(), static_cast<size_t>(room - 1));
    uint8_t* d = pc.mem(p, arg_addr(p, a[0]), k + 1, true);
    std::memcpy(d, s.data(), k);
    d[k] = 0;
  }
  return int_result(pc, static_cast<int64_t>(s.size()));
}

Value StdioPuts(Interp& pc, Parser& p, std::vector<Value>& a) {
  write_out(arg_string(p, pc, a[0]) + "\n");
  return int_result(pc, 1);
}

Value StdioPutchar(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int c = static_cast<unsigned char>(to_int(p, a[0]));
  write_out(std::string(1, static_cast<char>(c)));
  return int_result(pc, c);
}

Value StringStrlen(Interp& pc, Parser& p, std::vector<Value>& a) {
  return int_result(pc, static_cast<int64_t>(arg_string(p, pc, a[0]).size()));
}

Value StringStrcmp(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int c = strcmp(arg_string(p, pc, a[0]).c_str(), arg_string(p, pc, a[1]).c_str());
  return int_result(pc, c < 0 ? -1 : c > 0 ? 1 : 0);
}

Value StringStrcpy(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::string s = arg_string(p, pc, a[1]);
  std::memcpy(pc.mem(p, arg_addr(p, a[0]), s.size() + 1, true), s.c_str(), s.size() + 1);
  return a[0];
}

Value StringStrcat(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::string head = arg_string(p, pc, a[0]);
  const std::string s = arg_string(p, pc, a[1]);
  Addr to = arg_addr(p, a[0]) + head.size();
  std::memcpy(pc.mem(p, to, s.size() + 1, true), s.c_str(), s.size() + 1);
  return a[0];
}

Value tracked_alloc(Interp& pc, Parser& p, int64_t n) {
  Value r = make_pointer(pc.VoidPtrType, 0);
  if (n < 0 || n > 0x7fffffff) return r;
  Addr a = pc.alloc(nullptr, static_cast<size_t>(n), false);
  if (a) pc.blocks[(a >> 32) & 0xffffff].from_malloc = true;
  (void)p;
  r.ival = static_cast<int64_t>(a);
  return r;
}

Value StdlibMalloc(Interp& pc, Parser& p, std::vector<Value>& a) { return tracked_alloc(pc, p, to_int(p, a[0])); }

Value StdlibCalloc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int64_t n = to_int(p, a[0]), s = to_int(p, a[1]);
  if (n < 0 || s < 0 || (s > 0 && n > 0x7fffffff / s)) return make_pointer(pc.VoidPtrType, 0);
  return tracked_alloc(pc, p, n * s);
}

Value StdlibFree(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr x = arg_addr(p, a[0]);
  Value r;
  r.Typ = pc.VoidType;
  if (x == 0) return r;
  const uint32_t slot = static_cast<uint32_t>((x >> 32) & 0xffffff);
  if ((x & 0xffffffffULL) != 0 || slot >= pc.blocks.size() || !pc.blocks[slot].live ||
      pc.blocks[slot].gen != static_cast<uint8_t>(x >> 56) || !pc.blocks[slot].from_malloc)
    ProgramFail(p, "call to free invalid pointer (freed before?)");
  pc.release(x);
  return r;
}

Value StdlibExit(Interp& pc, Parser& p, std::vector<Value>& a) {
  pico_exit_status = static_cast<double>(to_int(p, a[0]));
  pc.ExitValue = static_cast<int>(to_int(p, a[0]));
  throw ScriptEnd{true};
}

Value StdlibAbs(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int64_t v = static_cast<int32_t>(to_int(p, a[0]));
  return int_result(pc, v < 0 ? -v : v);
}

struct Binding {
  const char* name;
  Native fn;
  int ret;                  // 0 int, 1 void, 2 char*, 3 void*
  std::vector<int> params;  // 0 int, 2 char*, 3 void*
  bool varargs;
};

}  // namespace

std::string StdioBasePrintf(Parser& p, Interp& pc, const std::string& format, const std::vector<Value>& args,
                            size_t first) {
  return base_printf(p, pc, format, args, first);
}

bool IsSystemHeader(const std::string& name) {
  static const char* const headers[] = {"stdio.h", "stdlib.h", "string.h",  "math.h",   "time.h",
                                        "errno.h", "ctype.h",  "stdbool.h", "unistd.h", "library_x.h"};
  for (const char* h : headers)
    if (name == h) return true;
  return false;
}

void LibraryInit(Interp& pc) {
  const Binding table[] = {
      {"printf", StdioPrintf, 0, {2}, true},
      {"sprintf", StdioSprintf, 0, {2, 2}, true},
      {"snprintf", StdioSnprintf, 0, {2, 0, 2}, true},
      {"puts", StdioPuts, 0, {2}, false},
      {"putchar", StdioPutchar, 0, {0}, false},
      {"strlen", StringStrlen, 0, {2}, false},
      {"strcmp", StringStrcmp, 0, {2, 2}, false},
      {"strcpy", StringStrcpy, 2, {2, 2}, false},
      {"strcat", StringStrcat, 2, {2, 2}, false},
      {"malloc", StdlibMalloc, 3, {0}, false},
      {"calloc", StdlibCalloc, 3, {0, 0}, false},
      {"free", StdlibFree, 1, {3}, false},
      {"exit", StdlibExit, 1, {0}, false},
      {"abs", StdlibAbs, 0, {0}, false},
  };
  auto type_of = [&](int k) {
    switch (k) {
      case 1:
        return pc.VoidType;
      case 2:
        return pc.CharPtrType;
      case 3:
        return pc.VoidPtrType;
      default:
        return pc.IntType;
    }
  };
  for (const Binding& b : table) {
    auto f = std::make_unique<FuncDef>();
    f->ReturnType = type_of(b.ret);
    for (int k : b.params) {
      f->ParamType.push_back(type_of(k));
      f->ParamName.push_back(pc.empty_name);
    }
    f->VarArgs = b.varargs;
    f->Intrinsic = b.fn;
    auto s = std::make_unique<Symbol>();
    s->what = Symbol::Function;
    s->type = pc.FunctionType;
    s->func = std::move(f);
    pc.globals.emplace(pc.intern(b.name), std::move(s));
  }
  // NULL and EOF as read-only ints.
  Parser p;
  p.pc = &pc;
  Source none;
  none.file = pc.empty_name;
  none.tokens.push_back(Token{});
  none.tokens.back().tok = TokenEOF;
  p.src = &none;
  for (auto [name, value] : {std::pair{"NULL", 0}, std::pair{"EOF", -1}}) {
    Symbol* s = VariableDefine(&p, pc.intern(name), pc.IntType, false);
    const int32_t v = value;
    std::memcpy(pc.mem(p, s->addr, 4), &v, 4);
  }
}

}  // namespace pico
