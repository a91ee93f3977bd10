// The command runc: reads a C script from a file or from the command input,
// runs it in a fresh interpreter instance and gives back the state of the
// command language. Errors of the interpreter are printed with the script's
// line and end the command; a normal end, exit() and an error all leave
// through the same clean-up.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "core/core.h"
#include "pico/interpreter.h"
#include "pico/pico.h"

// ScriptRunGuard sets running_pico to 1 for the length of a script and puts it back to 0; runccom
// tests it to refuse a script started from within a script.
int running_pico = 0, doing_pico_progress = 0;
// Set to 1 only while runccom reads a script typed after "!", and back to 0 before that script
// runs.
int piconsole_file = 0;
int safe_pico_mem = 5000;
void* pico_parse_state = nullptr;

namespace pico {

namespace {

constexpr int max_runc_args = 32;                           // slots of the argument vector
constexpr size_t runc_arg_room = 160;                       // characters of one slot, its end included
constexpr size_t inline_room = 1 << 22;                     // characters of a script typed after "!"
constexpr uintmax_t max_script_bytes = uintmax_t{1} << 26;  // of a script file

// Prints the source line, a caret under the failing column and then the place. The last piece has
// no line end, so the message that the caller prints next continues on the same line.
void show_error_position(Parser& p) {
  const Source& s = *p.src;
  // The parser may stand past the last token, so the index is held to the last one. The token list
  // must hold at least one token; call_main gives its own source an end token for this.
  const Token& t = s.tokens[std::min(p.Pos, s.tokens.size() - 1)];
  const int line = t.line;
  const int column = t.column;
  if (!s.text.empty()) {
    size_t at = 0;
    for (int l = 1; l < line && at < s.text.size(); ++at)
      if (s.text[at] == '\n') ++l;
    size_t end = s.text.find('\n', at);
    if (end == std::string::npos) end = s.text.size();
    std::string shown = s.text.substr(at, end - at);
    std::string marks;
    // Tabs are copied as tabs and other characters become blanks, so the caret lines up with the
    // column whatever the tab width of the display is.
    for (size_t i = 0; i < shown.size() && static_cast<int>(i) < column; ++i) marks += shown[i] == '\t' ? '\t' : ' ';
    joinem(shown, "\n", marks);
  } else {
    // A source without text has no line to show. The max() keeps a negative column from turning
    // into a huge size_t.
    joinem(std::string(static_cast<size_t>(std::max(column + 7, 0)), ' '));
  }
  // Columns are counted from 0 in the tokens and shown from 1.
  joinem(format_message("^\nC-script '%s' (%d:%d): ", {*s.file, line, column + 1}));
}

std::string read_script_file(const std::string& name) {
  std::error_code error;
  // When file_size fails it returns the largest uintmax_t, so the size test also catches a file
  // whose size can't be read.
  if (!std::filesystem::is_regular_file(name, error) || std::filesystem::file_size(name, error) > max_script_bytes)
    ProgramFailNoParser("can't read file %s\n", {name});
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  std::string s = text.str();
  // An empty file is treated like an unreadable one. The failure throws ScriptEnd, so this must
  // run inside the try block of run_script.
  if (!in || s.empty()) ProgramFailNoParser("can't read file %s\n", {name});
  // A first line "#!..." is blanked so that the lines keep their numbers.
  if (s.size() >= 2 && s[0] == '#' && s[1] == '!')
    for (size_t i = 0; i < s.size() && s[i] != '\n' && s[i] != '\r'; ++i) s[i] = ' ';
  return s;
}

// The text of a script typed after "!", up to a "!" at the start of a line.
std::string read_inline_script() {
  ask("C-script");
  Keep<int> quotes = keep_doing_quotes(1);
  std::string text;
  // Starting as if after a line break lets a "!" that is the very first character end the script.
  int prev = '\n';
  while (true) {
    int c = gtch();
    if (c == EOF || c == NESTED_TEXT_END) {
      // The end mark of a nested text is put back, so that the reader of that text still meets it.
      if (c == NESTED_TEXT_END) ungtch();
      break;
    }
    if (c == '!' && (prev == '\n' || prev == '\r')) {
      // The line break before the "!" is not the script's; an empty script
      // ("runc !!") has none.
      if (!text.empty()) text.pop_back();
      break;
    }
    if (text.size() >= inline_room) errmsg("Console instructions too long");
    text += static_cast<char>(c);
    prev = c;
  }
  // PicoParse runs the typed statements as top-level text; the empty main is added because
  // call_main insists on finding one.
  return text + "\nvoid main(){}\n";
}

// Calls the script's main with the arguments.
void call_main(Interp& pc, const std::vector<std::string>& argv) {
  auto it = pc.globals.find(pc.intern("main"));
  if (it == pc.globals.end()) ProgramFailNoParser("main() is not defined");
  if (it->second->what != Symbol::Function) ProgramFailNoParser("main is not a function - can't call it");
  FuncDef& f = *it->second->func;
  Parser p;
  p.pc = &pc;
  // A minimal source with one end token. VariableDefine takes the file and position of a new
  // symbol from the parser, and error messages need a token to point at, although no script text
  // is being parsed here.
  Source boot;
  boot.file = pc.intern("startup");
  boot.tokens.push_back(Token{});
  boot.tokens.back().tok = TokenEOF;
  p.src = &boot;
  std::string call = "main();";
  // A main declared without parameters is called with none, and then neither variable is created.
  if (!f.ParamType.empty()) {
    // __argc and __argv: the script name and its arguments.
    Symbol* ac = VariableDefine(&p, pc.intern("__argc"), pc.IntType, false);
    const int32_t n = static_cast<int32_t>(argv.size());
    std::memcpy(pc.mem(p, ac->addr, 4), &n, 4);
    // Vector and strings live in the interpreter's memory, because script pointers are Addr values
    // that must go through pc.mem. A script name with two arguments takes (3 + 1) * 8 = 32 bytes
    // for the vector.
    Addr vec = pc.alloc(&p, (argv.size() + 1) * 8, false);
    for (size_t i = 0; i < argv.size(); ++i) {
      // The + 1 copies the terminating zero of each string too.
      Addr a = pc.alloc(&p, argv[i].size() + 1, false);
      std::memcpy(pc.mem(p, a, argv[i].size() + 1), argv[i].c_str(), argv[i].size() + 1);
      std::memcpy(pc.mem(p, vec + i * 8, 8), &a, 8);
    }
    Symbol* av = VariableDefine(&p, pc.intern("__argv"), pc.CharPtrPtrType, false);
    std::memcpy(pc.mem(p, av->addr, 8), &vec, 8);
    call = "main(__argc,__argv);";
  }
  // A void main gives no value to fetch, so ExitValue is left as it is.
  if (f.ReturnType->Base == TypeVoid) {
    PicoParse(pc, "startup", call, true);
    return;
  }
  // Defined as writable, unlike __argc and __argv, because the statement parsed next assigns to
  // it. The result is copied out of script memory once main has returned.
  Symbol* ev = VariableDefine(&p, pc.intern("__exit_value"), pc.IntType, true);
  PicoParse(pc, "startup", "__exit_value = " + call, true);
  int32_t v;
  std::memcpy(&v, pc.mem(p, ev->addr, 4), 4);
  pc.ExitValue = v;
}

// An instance with its stack (STACKSIZE bytes, 512000 by default) and every header loaded.
std::unique_ptr<Interp> new_instance() {
  size_t stack = 512000;
  if (const char* env = getenv("STACKSIZE")) {
    long v = strtol(env, nullptr, 10);
    // strtol gives 0 for text that is no number, so STACKSIZE=abc yields the lower bound of 4096
    // bytes and not the default. The upper bound is 1073741824.
    stack = static_cast<size_t>(std::clamp(v, 4096L, 1L << 30));
  }
  auto pc = std::make_unique<Interp>(stack);
  BasicIOInit(*pc);
  TypeInit(*pc);
  LibraryInit(*pc);
  IncludeInit(*pc);
  PlatformLibraryInit(*pc);
  PlatformXLibraryInit(*pc);
  PicoIncludeAllSystemHeaders(*pc);
  return pc;
}

// Builds an instance, runs the script and tears the instance down.
int pico_main(const std::vector<std::string>& argv, const std::string* inline_text) {
  auto pc = new_instance();
  pc->machine_stack_base = static_cast<const char*>(__builtin_frame_address(0));
  running_instance = pc.get();
  // Declared after pc and so destroyed before it: running_instance is null again before the
  // instance it points to is deleted, also when an exception leaves this function.
  struct Forget {
    ~Forget() { running_instance = nullptr; }
  } forget;
  std::string text = inline_text ? *inline_text : read_script_file(argv[0]);
  // This pass defines the script's globals and functions; call_main can find main only after it.
  PicoParse(*pc, argv[0], std::move(text), true);
  call_main(*pc, argv);
  return pc->ExitValue;
}

// Gives back what a script run changed, whichever way the script ended.
struct ScriptRunGuard {
  // The input level that was current when the script began. The destructor writes to this one and
  // not to curproc, which may point elsewhere by then.
  InputLevel* level;
  VarMark vars;
  int atloop, atvar, saved_addatvar, highest;
  void* lovarnam;
  // The initializer list copies the level's values before the body sets up the script's memory and
  // flags. The variable mark comes from the caller, who took it before reading the command's
  // arguments.
  ScriptRunGuard(InputLevel* l, const VarMark& kept)
      : level(l),
        vars(kept),
        atloop(l->atloop),
        atvar(l->atvar),
        saved_addatvar(l->saved_addatvar),
        highest(l->highest),
        lovarnam(l->lovarnam) {
    initialize_safe_mem();
    initialize_my_dirent();
    running_pico = 1;
  }
  // Runs on a normal end and on any exception that passes through run_script, so whatever a script
  // run switches on for itself belongs here to be switched off.
  ~ScriptRunGuard() {
    use_treelist_from_pico = use_charlist_from_pico = use_taxlist_from_pico = 0;
    save_tablevals_to_pico = 0;
    free_all_safe_mem(1);
    initialize_my_dirent();
    running_pico = 0;
    macro_hooks.restore_var_state(vars);
    level->atloop = atloop;
    level->atvar = atvar;
    level->saved_addatvar = saved_addatvar;
    level->highest = highest;
    level->lovarnam = lovarnam;
    pipes_to_zero();
  }
  // A copy would run the clean-up a second time.
  ScriptRunGuard(const ScriptRunGuard&) = delete;
  ScriptRunGuard& operator=(const ScriptRunGuard&) = delete;
};

// Turns the ways a script can end into one result. Exceptions other than the two caught here pass
// on to the caller, and the guard still cleans up on their way.
void run_script(const std::vector<std::string>& argv, const std::string* inline_text, const VarMark& kept) {
  initXolPicoEnv();
  bool failed = false;
  {
    // The guard lives in an inner block so that its clean-up is finished before errmsg is called
    // below.
    ScriptRunGuard guard(curproc, kept);
    try {
      pico_main(argv, inline_text);
    } catch (const ScriptEnd& e) {
      // exit() throws ScriptEnd with by_exit set and counts as a normal end; the failure functions
      // below throw it with false.
      failed = !e.by_exit;
    } catch (const std::bad_alloc&) {
      joinem("out of memory\n");
      failed = true;
    }
  }
  // No text is passed, because the message was already printed where the script failed.
  if (failed) errmsg();
}

}  // namespace

// The instance is destroyed again at once, since nothing keeps the returned pointer;
// running_instance is not touched.
void mini_pico_initialization() { new_instance(); }

// Null outside pico_main, because Forget clears it when the script ends.
Interp* running_interp() { return running_instance; }

// Works from the inside out through FromType: an array of 3 pointers to char gives "char", then
// "char*", then "char*[3]". An array without a size ends in "[]".
std::string type_name(ValueType* t) {
  if (!t) return "?";
  switch (t->Base) {
    case TypeInt:
      return "int";
    case TypeShort:
      return "short";
    case TypeChar:
      return "char";
    case TypeLong:
      return "long";
    case TypeUnsignedInt:
      return "unsigned int";
    case TypeUnsignedShort:
      return "unsigned short";
    case TypeUnsignedLong:
      return "unsigned long";
    case TypeUnsignedChar:
      return "unsigned char";
    case TypeVoid:
      return "void";
    case TypeFunction:
      return "function";
    case TypeMacro:
      return "macro";
    case TypeGotoLabel:
      return "goto label";
    case TypeFP:
      return "double";
    case Type_Type:
      return "type";
    case TypePointer:
      return type_name(t->FromType) + "*";
    case TypeArray:
      return type_name(t->FromType) + "[" + (t->ArraySize ? std::to_string(t->ArraySize) : std::string()) + "]";
    case TypeStruct:
      return "struct " + *t->Identifier;
    case TypeUnion:
      return "union " + *t->Identifier;
    case TypeEnum:
      return "enum " + *t->Identifier;
  }
  return "?";
}

// A small printf over typed arguments, used up in order. A directive with no argument left adds
// nothing, an unknown letter is dropped without using one up, and %t writes a type by type_name.
std::string format_message(const char* format, const std::vector<MsgArg>& args) {
  std::string out;
  size_t next = 0;
  auto arg = [&]() -> const MsgArg* { return next < args.size() ? &args[next++] : nullptr; };
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      out += *f;
      continue;
    }
    ++f;
    // A single '%' at the end of the format is dropped; going on would step past the terminating
    // zero.
    if (!*f) break;
    const MsgArg* a = nullptr;
    switch (*f) {
      case 's':
        // An argument of another kind is used up but prints as empty text.
        if ((a = arg())) out += a->kind == MsgArg::Str ? a->s : std::string();
        break;
      case 'd':
        if ((a = arg())) out += std::to_string(a->i);
        break;
      case 'c':
        if ((a = arg())) out += static_cast<char>(a->i);
        break;
      case 'f':
        if ((a = arg())) out += fmt("%f", a->d);
        break;
      case 't':
        if ((a = arg())) out += type_name(a->t);
        break;
      case '%':
        out += '%';
        break;
      default:
        break;
    }
  }
  return out;
}

// Never returns: the exception unwinds to run_script. Callers depend on that, for instance by
// using a pointer right after its null test.
void ProgramFail(Parser& p, const char* format, const std::vector<MsgArg>& args) {
  unsilence_output();
  show_error_position(p);
  joinem(format_message(format, args), "\n");
  throw ScriptEnd{false};
}

// For errors met where no parser position exists, such as an unreadable file or a missing main.
void ProgramFailNoParser(const char* format, const std::vector<MsgArg>& args) {
  joinem(format_message(format, args), "\n");
  throw ScriptEnd{false};
}

// Joins up to three parts. With format "%t from %t", types int and char*, func "f" and arg 2 it
// prints "can't set int from char* in argument 2 of call to f()". When t1 is null the format
// receives the two numbers instead.
void AssignFail(Parser& p, const char* format, ValueType* t1, ValueType* t2, int n1, int n2, const char* func,
                int arg) {
  unsilence_output();
  show_error_position(p);
  std::string m = format_message("can't %s ", {func ? "set" : "assign"});
  m += t1 ? format_message(format, {t1, t2}) : format_message(format, {n1, n2});
  if (func) m += format_message(" in argument %d of call to %s()", {arg, func});
  joinem(m, "\n");
  throw ScriptEnd{false};
}

}  // namespace pico

// The end of a script that a program error interrupts: the place of the
// library call that ran into it is shown (a command run by xol(), say); the
// error itself unwinds.
void ProgramFail(void* state, const char* message) {
  // Unlike the versions in namespace pico this one returns to its caller. The state must be a
  // pico::Parser or null; with null only the flag is cleared.
  running_pico = 0;
  if (state) {
    unsilence_output();
    pico::show_error_position(*static_cast<pico::Parser*>(state));
    joinem(message ? message : "", "\n");
  }
}

void runccom() {
  // The macro variables a script may define are forgotten after it.
  const VarMark kept = macro_hooks.var_state();
  int c = peep();
  // An error raised while a typed script was being read skips the reset further down, so the flag
  // is cleared at every start of the command.
  piconsole_file = 0;
  if (c == '[') {
    if (running_pico) errmsg("Sorry, cannot change status of safe memory while running a C-script");
    gtch();
    const int n = gtnu();
    // "runc [200" sets the limit to 200; a negative number keeps the present limit, which is then
    // shown.
    if (n >= 0) safe_pico_mem = n;
    joinem(fmt("Safe memory handling will keep track of up to %i allocations\n", safe_pico_mem));
    return;
  }
  if (c == '+' || c == '=') {
    pico::do_pico_help(c);
    return;
  }
  std::vector<std::string> argv;
  if (c == '!') {
    // Refused only at the outermost input level while menuing is on; the same command inside a
    // file has further lines to read the script from.
    if (menuing && curproc == procnest[0])
      errmsg(
          "Cannot run a C-style script from the command line!\n(i.e. can run only from a file containing the script)");
    gtch();
    piconsole_file = 1;
    if (running_pico) errmsg("Cannot call a C-script from a C-script!");
    // The first entry doubles as the file name that error messages show for the script.
    argv.push_back(reading_screen() ? "Console" : giveme_curproc_name());
    const std::string text = pico::read_inline_script();
    piconsole_file = 0;
    pico::run_script(argv, &text, kept);
    return;
  }
  if (running_pico) errmsg("Cannot call a C-script from a C-script!");
  if (c == ';' || c == EOF) return;
  if (rdfilename() == 0) errmsg("Need name of script to run");
  if (strlen(cmdname) >= pico::runc_arg_room) errmsg("Name of C-script too long (max. 159 characters)");
  argv.push_back(cmdname);
  while (true) {
    int d;
    do d = gtch();
    while (d != EOF && d <= 32);
    // The character that ends the list is put back for the command reader, which needs it to see
    // where this command stops.
    if (d == EOF || d == ';' || d == NESTED_TEXT_END) {
      if (d != EOF) ungtch();
      break;
    }
    std::string word;
    while (d != EOF && d > 32 && d != ';' && d != NESTED_TEXT_END) {
      // Blanks separate arguments, so "^" stands for one inside an argument: "my^file" arrives as
      // "my file".
      word += static_cast<char>(d == '^' ? ' ' : d);
      d = gtch();
    }
    if (d != EOF) ungtch();
    // With 31 entries present, 31 + 1 >= 32 refuses the next, so argv holds the script name and up
    // to 30 arguments.
    if (static_cast<int>(argv.size()) + 1 >= pico::max_runc_args) errmsg("Too many arguments for C-script ! (max=32)");
    if (word.size() >= pico::runc_arg_room) errmsg("Argument for C-script too long (max. 159 characters)");
    argv.push_back(word);
  }
  pico::run_script(argv, nullptr, kept);
}
