// The C interpreter's own records: tokens, types, values, the script's
// checked memory, variables and frames, and the parser state. Only pico/
// sees this header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pico {

// Tokens, in the order of their numbers.
enum Tok : uint8_t {
  TokenNone,
  TokenComma,
  TokenAssign,
  TokenAddAssign,
  TokenSubtractAssign,
  TokenMultiplyAssign,
  TokenDivideAssign,
  TokenModulusAssign,
  TokenShiftLeftAssign,
  TokenShiftRightAssign,
  TokenBitAndAssign,
  TokenBitOrAssign,
  TokenBitXorAssign,
  TokenQuestionMark,
  TokenColon,
  TokenLogicalOr,
  TokenLogicalAnd,
  TokenBitOr,
  TokenBitXor,
  TokenAmpersand,
  TokenEqual,
  TokenNotEqual,
  TokenLessThan,
  TokenGreaterThan,
  TokenLessEqual,
  TokenGreaterEqual,
  TokenShiftLeft,
  TokenShiftRight,
  TokenPlus,
  TokenMinus,
  TokenAsterisk,
  TokenSlash,
  TokenModulus,
  TokenIncrement,
  TokenDecrement,
  TokenNot,
  TokenBitNot,
  TokenSizeof,
  TokenCast,
  TokenLeftSquareBracket,
  TokenRightSquareBracket,
  TokenDot,
  TokenArrow,
  TokenOpenBracket,
  TokenCloseBracket,
  TokenIdentifier,
  TokenIntegerConstant,
  TokenFloatConstant,
  TokenStringConstant,
  TokenCharacterConstant,
  TokenSemicolon,
  TokenEllipsis,
  TokenLeftBrace,
  TokenRightBrace,
  TokenIntType,
  TokenCharType,
  TokenFloatType,
  TokenDoubleType,
  TokenVoidType,
  TokenEnumType,
  TokenLongType,
  TokenSignedType,
  TokenShortType,
  TokenStaticType,
  TokenAutoType,
  TokenRegisterType,
  TokenExternType,
  TokenStructType,
  TokenUnionType,
  TokenUnsignedType,
  TokenTypedef,
  TokenContinue,
  TokenDo,
  TokenElse,
  TokenFor,
  TokenGoto,
  TokenIf,
  TokenWhile,
  TokenBreak,
  TokenSwitch,
  TokenCase,
  TokenDefault,
  TokenReturn,
  TokenHashDefine,
  TokenHashInclude,
  TokenHashIf,
  TokenHashIfdef,
  TokenHashIfndef,
  TokenHashElse,
  TokenHashEndif,
  TokenNew,
  TokenDelete,
  TokenOpenMacroBracket,
  TokenEOF,
  TokenEndOfLine,
  TokenEndOfFunction
};

using Name = const std::string*;  // an interned name: names compare by address

struct Token {
  Tok tok = TokenNone;
  int line = 0;
  int column = 0;
  int64_t ival = 0;      // integer and character constants
  double fval = 0;       // floating constants
  Name text = nullptr;   // identifiers and string constants
  bool is_long = false;  // an integer constant with an l suffix or too large for an int
  bool is_unsigned = false;
};

// One parsed text: its name, its characters and its tokens, kept until the
// instance ends because function bodies point into them.
struct Source {
  Name file = nullptr;
  std::string text;
  std::vector<Token> tokens;
};

enum Kind {
  TypeInt,
  TypeShort,
  TypeChar,
  TypeLong,
  TypeUnsignedInt,
  TypeUnsignedShort,
  TypeUnsignedLong,
  TypeUnsignedChar,
  TypeVoid,
  TypeFunction,
  TypeMacro,
  TypeGotoLabel,
  TypeFP,
  TypePointer,
  TypeArray,
  TypeStruct,
  TypeUnion,
  TypeEnum,
  Type_Type
};

struct ValueType;
struct Member {
  Name name = nullptr;
  ValueType* type = nullptr;
  int offset = 0;
};

struct ValueType {
  Kind Base = TypeVoid;
  int ArraySize = 0;  // element count of an array (0: unsized)
  int Size = 0;       // bytes of storage
  int AlignBytes = 1;
  Name Identifier = nullptr;      // tag of a struct, union or enum
  ValueType* FromType = nullptr;  // pointed-to or element type
  bool Defined = false;           // a struct or union whose members are known
  std::vector<Member> Members;
  std::vector<std::unique_ptr<ValueType>> Derived;
};

// An address in the script's memory: block number and generation above the
// 32-bit offset; 0 is the null pointer. Every access is checked against the
// block, so no script address reaches memory the program owns.
using Addr = uint64_t;

struct Block {
  std::vector<uint8_t> bytes;
  uint8_t gen = 0;
  bool live = false;
  bool on_stack = false;  // counted against the stack size
  bool from_malloc = false;
  bool read_only = false;
};

struct Value {
  ValueType* Typ = nullptr;
  bool IsLValue = false;  // stands for storage at addr that may be assigned
  bool Writable = true;
  Addr addr = 0;                               // storage of an lvalue, or of an array
  int64_t ival = 0;                            // an integer or an address (rvalue)
  double fval = 0;                             // a double (rvalue)
  std::shared_ptr<std::vector<uint8_t>> blob;  // contents of a struct rvalue
};

struct Parser;
class Interp;
using Native = Value (*)(Interp& pc, Parser& p, std::vector<Value>& args);

// One entry of a library table: the binding, the C prototype that scripts
// see (its name is the name they call) and, for the program library only,
// the help text. A table ends with an entry whose prototype is null.
struct LibFuncEntry {
  Native Func = nullptr;
  const char* Prototype = nullptr;
  const char* Help = nullptr;
};

// One registered header: its set-up, its definitions in C and its functions
// (each may be absent).
struct IncludeLibrary {
  Name IncludeName = nullptr;
  void (*SetupFunction)(Interp& pc) = nullptr;
  const LibFuncEntry* FuncList = nullptr;
  const char* SetupCSource = nullptr;
};

// What the C libraries keep for one run: the streams a script can name (each
// a handle block of its own), strtok's place and the descriptors a script
// made. What the script opened is closed with its instance.
struct CLibState {
  std::unordered_map<uint32_t, std::FILE*> streams;  // handle block -> stream
  std::unordered_set<std::FILE*> opened;             // streams the script opened
  std::unordered_set<int> descriptors;               // descriptors the script made
  Addr strtok_next = 0;                              // where strtok goes on
  Addr tm_static = 0;                                // the broken-down time gmtime and localtime share
  // The blocks functions with an answer in a buffer of the system's
  // (ctime, strerror, getenv...) write over at every call.
  std::unordered_map<std::string, Addr> kept_texts;
  int start_dir = -1;  // the working directory before the script's first chdir, given back at the end
  void keep_start_dir();
  ValueType* FileType = nullptr;
  ValueType* FilePtrType = nullptr;
  ~CLibState();
};

struct FuncDef {
  ValueType* ReturnType = nullptr;
  std::vector<ValueType*> ParamType;
  std::vector<Name> ParamName;
  bool VarArgs = false;
  Native Intrinsic = nullptr;
  Source* body_source = nullptr;
  size_t body = 0;
  bool has_body = false;
};

struct MacroDef {
  std::vector<Name> ParamName;
  bool function_like = false;
  Source* body_source = nullptr;
  size_t body = 0;  // the first token of the body; it ends at the line end
};

struct Symbol {
  enum What { Variable, Function, Macro, Typedef, Mark } what = Variable;
  ValueType* type = nullptr;
  Addr addr = 0;
  bool writable = true;
  std::unique_ptr<FuncDef> func;
  std::unique_ptr<MacroDef> macro;
  int ScopeId = -1;
  bool OutOfScope = false;
  Name file = nullptr;
  int line = 0, column = 0;
};

using Table = std::unordered_map<Name, std::unique_ptr<Symbol>>;

enum RunMode { ModeRun, ModeSkip, ModeReturn, ModeCaseSearch, ModeBreak, ModeContinue, ModeGoto };
enum ParseResult { ParseEof, ParseError, ParseOk };

struct Parser {
  Interp* pc = nullptr;
  Source* src = nullptr;
  size_t Pos = 0;
  RunMode Mode = ModeRun;
  int64_t CaseValue = 0;
  Name GotoLabel = nullptr;
  int ScopeId = 0;
  bool CaseDefault = false;  // a switch's second search: default labels match
  const Token& tok() const { return src->tokens[Pos]; }
  Tok peek() const { return src->tokens[Pos].tok; }
  Tok peek2() const { return Pos + 1 < src->tokens.size() ? src->tokens[Pos + 1].tok : TokenEOF; }
  const Token& take() {
    const Token& t = src->tokens[Pos];
    if (t.tok != TokenEOF && t.tok != TokenEndOfFunction) ++Pos;
    return t;
  }
  bool running() const { return Mode == ModeRun; }
};

struct StackFrame {
  Name name = nullptr;
  Table locals;
  ValueType* ReturnType = nullptr;
  Value result;
  std::vector<Addr> blocks;  // storage of the frame's variables
  size_t stack_bytes = 0;
};

// A formatted piece of an interpreter message.
struct MsgArg {
  enum { Str, Int, Dbl, Typ } kind;
  std::string s;
  long long i = 0;
  double d = 0;
  ValueType* t = nullptr;
  MsgArg(const char* v) : kind(Str), s(v ? v : "") {}
  MsgArg(const std::string& v) : kind(Str), s(v) {}
  MsgArg(int v) : kind(Int), i(v) {}
  MsgArg(long v) : kind(Int), i(v) {}
  MsgArg(long long v) : kind(Int), i(v) {}
  MsgArg(double v) : kind(Dbl), d(v) {}
  MsgArg(ValueType* v) : kind(Typ), t(v) {}
};

// An interpreter error or the script's own end: the message has been printed.
struct ScriptEnd {
  bool by_exit = false;
};

// One interpreter instance: lives for one script run.
class Interp {
 public:
  explicit Interp(size_t stack_size);
  ~Interp();

  // Names and sources.
  Name intern(const std::string& s);
  Name empty_name;
  std::unordered_set<std::string> strings;
  std::deque<std::unique_ptr<Source>> sources;
  int include_depth = 0;

  // Memory.
  std::vector<Block> blocks;
  std::vector<uint32_t> free_blocks;
  size_t StackSize;
  size_t stack_used = 0;
  size_t heap_used = 0;
  size_t malloc_blocks = 0;
  Addr alloc(Parser* p, size_t n, bool on_stack);
  void release(Addr a);
  uint8_t* mem(Parser& p, Addr a, size_t n, bool write = false);
  std::string read_string(Parser& p, Addr a);

  // Types.
  ValueType RootType;
  ValueType *IntType, *ShortType, *CharType, *LongType, *UnsignedIntType, *UnsignedShortType, *UnsignedLongType,
      *UnsignedCharType, *VoidType, *FunctionType, *MacroType, *FPType, *TypeType;
  ValueType *CharArrayType, *CharPtrType, *CharPtrPtrType, *VoidPtrType;
  int temp_names = 0;
  ValueType* TypeGetMatching(Parser* p, ValueType* parent, Kind k, int count, Name tag, bool dup);

  // Variables.
  Table globals;
  std::unordered_map<Name, Addr> string_literals;
  std::vector<std::unique_ptr<StackFrame>> frames;
  Table& current_table() { return frames.empty() ? globals : frames.back()->locals; }
  bool defining_function = false;

  // The machine stack at the start of the run: deep recursion of the script
  // is refused before it can exhaust the program's own stack.
  const char* machine_stack_base = nullptr;
  void check_depth(Parser& p);
  int expression_depth = 0;  // prefix operators and brackets being read inside one another

  // Libraries: the registered headers (the last registered first), the C
  // libraries' own state, and the script's errno, which follows the system's
  // across every library call.
  std::deque<IncludeLibrary> includes;
  std::shared_ptr<CLibState> clib;
  Addr errno_addr = 0;

  unsigned loop_passes = 0;  // passes of loops, for the polls of a user stop
  int ExitValue = 0;
  std::string last_printed;
};

// Messages (run_script.cpp).
std::string format_message(const char* format, const std::vector<MsgArg>& args);
std::string type_name(ValueType* t);
[[noreturn]] void ProgramFail(Parser& p, const char* format, const std::vector<MsgArg>& args = {});
[[noreturn]] void ProgramFailNoParser(const char* format, const std::vector<MsgArg>& args = {});
[[noreturn]] void AssignFail(Parser& p, const char* format, ValueType* t1, ValueType* t2, int n1, int n2,
                             const char* func, int arg);

// Lexer (lex.cpp).
Source* LexAnalyse(Interp& pc, const std::string& file, std::string text);

// Types (types.cpp).
void TypeInit(Interp& pc);
int TypeSize(ValueType* t);
bool IsNumeric(ValueType* t);
bool IsInteger(ValueType* t);
bool IsUnsigned(ValueType* t);
ValueType* TypeParseFront(Parser& p, bool* is_static);
ValueType* TypeParseIdentPart(Parser& p, ValueType* basic, Name* ident);
bool IsTypeToken(Parser& p);

// Variables (variable.cpp).
Symbol* VariableDefine(Parser* p, Name name, ValueType* t, bool writable);
Symbol* VariableDefineButIgnoreIdentical(Parser& p, Name name, ValueType* t, bool is_static, bool* first);
Symbol* VariableLookup(Interp& pc, Name name);
Symbol* VariableGet(Parser& p, Name name);
int VariableScopeBegin(Parser& p, int* old);
void VariableScopeEnd(Parser& p, int scope, int old);
void VariableStackFrameAdd(Parser& p, Name name, ValueType* ret);
void VariableStackFramePop(Interp& pc);

// Expressions (expression.cpp).
bool ExpressionParse(Parser& p, Value* result);
int64_t ExpressionParseInt(Parser& p);
bool ExpressionParseTruth(Parser& p);
// Expressions separated by commas, where a statement or a for clause allows
// them; the value is the last one's.
bool ExpressionParseList(Parser& p, Value* result);  // a condition: false when not running
Value ExpressionConvert(Parser& p, ValueType* t, const Value& v, const char* func, int param);
Value rvalue(Parser& p, const Value& v);
int64_t to_int(Parser& p, const Value& v);
double to_double(Parser& p, const Value& v);
Value make_int(Interp& pc, int64_t v);
Value make_pointer(ValueType* t, Addr a);
void ExpressionAssign(Parser& p, const Value& dest, const Value& src, bool force, const char* func, int param,
                      bool pointer_coercion);
Value lvalue_at(ValueType* t, Addr a);

// Statements (parse.cpp).
ParseResult ParseStatement(Parser& p, bool check_semicolon);
// The items of a list in brackets separated by commas, after its "(" and up
// to and with its ")"; item reads one.
template <typename Item>
void ParseBracketedList(Parser& p, Item item) {
  if (p.peek() != TokenCloseBracket) {
    while (true) {
      item();
      if (p.peek() == TokenComma) {
        p.take();
      } else if (p.peek() == TokenCloseBracket) {
        break;
      } else {
        ProgramFail(p, "comma expected");
      }
    }
  }
  p.take();
}
void PicoParse(Interp& pc, const std::string& file, std::string text, bool run);

void ParseFunctionDefinition(Parser& p, ValueType* ret, Name name);

// Libraries (library.cpp): registration, headers and what bindings share.
void LibraryInit(Interp& pc);  // PICO_VERSION, BIG_ENDIAN, LITTLE_ENDIAN
void LibraryAdd(Interp& pc, const LibFuncEntry* table);
void IncludeRegister(Interp& pc, const char* name, void (*setup)(Interp&), const LibFuncEntry* table, const char* defs);
void IncludeInit(Interp& pc);           // the nine C headers
void PlatformLibraryInit(Interp& pc);   // "pico_test.h"
void PlatformXLibraryInit(Interp& pc);  // "library_x.h", the program library
// Builds an instance with every header loaded and tears it down, running no script (run_script.cpp).
void mini_pico_initialization();
// Includes a registered header once (false when no header has that name).
bool IncludeFile(Parser& p, const std::string& name);
void PicoIncludeAllSystemHeaders(Interp& pc);
Parser library_parser(Interp& pc);  // a parser with no text, for definitions made by the libraries
void define_int_constant(Interp& pc, const char* name, int64_t v, bool writable = false);
void define_double_constant(Interp& pc, const char* name, double v);
Symbol* define_library_variable(Interp& pc, const char* name, ValueType* t, bool writable);
ValueType* opaque_struct(Interp& pc, const char* tag, int size);
// Arguments of bindings: an address (a pointer, an array or a literal 0),
// checked bytes behind it, a string read whole within its block.
Addr arg_addr(Parser& p, const Value& v);
uint8_t* arg_bytes(Parser& p, const Value& v, size_t n, bool write);
std::string arg_string(Parser& p, const Value& v);
// At most max bytes from a, stopping before a terminating 0; the bytes read
// must lie in a's block.
std::string read_bounded(Parser& p, Addr a, size_t max);
// Writes text and its terminating 0 at a, within a's block.
void put_string(Parser& p, Addr a, const std::string& s);
// The block number of an address.
inline uint32_t slot_of(Addr a) { return static_cast<uint32_t>((a >> 32) & 0xffffff); }
// A text of the system's handed to the script in the block kept under key
// (the function's name, or what a text of its own stands for): each call
// with the same key writes over the last, as the system's own buffer
// would (0 for no text).
Addr kept_text(Parser& p, const std::string& key, const char* s);
// The stream of a script's FILE* handle (library_stdio.cpp); refuses anything else.
std::FILE* script_stream(Parser& p, Addr a);
// Results: typed as the prototype declares.
Value ret_int(int64_t v);
Value ret_double(double v);
Value ret_void();
// The library tables and their constants.
extern const LibFuncEntry StdioFunctions[], StdlibFunctions[], StringFunctions[], MathFunctions[], StdTimeFunctions[],
    StdCtypeFunctions[], UnistdFunctions[], XFunctions[];
struct LibConstant {
  const char* name;
  double value;
  char kind;  // 'i' int, 'f' double
};
extern const LibConstant StdioDefines[], StdlibDefines[], MathDefines[], TimeDefines[];
void StdioSetupFunc(Interp& pc);
void BasicIOInit(Interp& pc);
void StdlibSetupFunc(Interp& pc);
void StringSetupFunc(Interp& pc);
void MathSetupFunc(Interp& pc);
void StdTimeSetupFunc(Interp& pc);
void StdErrnoSetupFunc(Interp& pc);
void StdboolSetupFunc(Interp& pc);
void UnistdSetupFunc(Interp& pc);
// The printf engine: formats the arguments from first on into out; returns
// the count of characters written (library_stdio.cpp).
int StdioBasePrintf(Parser& p, const std::string& format, const std::vector<Value>& args, size_t first,
                    std::string& out, bool to_stream);
// Tracked allocations (library_stdlib.cpp): a block as malloc gives it, and
// the record of a new block (the count of free records left).
Addr script_malloc(Interp& pc, size_t n);
int alloc_goes_in(Addr block);
Interp* running_interp();  // the instance of the running script (none between runs)
// The help on the libraries: "runc +" and "runc =" (library_help.cpp).
void do_pico_help(int c);
// The instance of the script that runs (null when none).
extern Interp* running_instance;
// The value of the last return with a value from a function that returns one:
// the answer of a script function that a library function calls back.
extern int return_val_hook;

}  // namespace pico
