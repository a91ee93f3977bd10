// "stdio.h" for scripts: streams, the printf and scanf families and the
// interpreter's own printers. Output of scripts goes to the process's
// standard streams, never into the program's display. Every buffer a binding
// writes is checked against its block before it is written, and a stream
// is a handle block that names a stream of the system: a script never holds
// a system address.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/core.h"
#include "pico/interpreter.h"

namespace pico {

// Runs the stdio calls of scripts on the C streams of the process. A script holds the address of a
// read-only handle block, and stream_at turns it into the system's stream through the streams map
// in CLibState, which also records what has to be closed at the end. Output is formatted into a
// string by StdioBasePrintf and then written or copied; input goes through StdioBaseScanf, which
// hands the system's scanner one conversion at a time. BasicIOInit must have created the shared
// state before a binding runs, and StdioSetupFunc sees to that before it defines the types,
// constants and standard streams.
const LibConstant StdioDefines[] = {
    {"EOF", -1, 'i'},      {"SEEK_SET", 0, 'i'},        {"SEEK_CUR", 1, 'i'},   {"SEEK_END", 2, 'i'},
    {"BUFSIZ", 8192, 'i'}, {"FILENAME_MAX", 4096, 'i'}, {"_IOFBF", 0, 'i'},     {"_IOLBF", 1, 'i'},
    {"_IONBF", 2, 'i'},    {"L_tmpnam", 20, 'i'},       {"GETS_MAX", 255, 'i'}, {nullptr, 0, 0},
};

// Closing the streams also writes out what they still buffer. The descriptor of the start
// directory is closed last because fchdir needs it.
CLibState::~CLibState() {
  for (std::FILE* f : opened) fclose(f);
  for (int fd : descriptors) close(fd);
  if (start_dir >= 0) {
    // Where the directory is gone the program stays where the script left it.
    [[maybe_unused]] const int back = fchdir(start_dir);
    close(start_dir);
  }
}

// Only the first successful call opens the directory, so later calls keep the original one. When
// open fails, start_dir stays negative: the destructor then skips the return, and the next call
// tries again.
void CLibState::keep_start_dir() {
  if (start_dir < 0) start_dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

namespace {

constexpr int max_field = 4096;  // widths and precisions of printf are cut here
constexpr int max_spec = 80;     // characters of one conversion such as "%-08.3lf"
constexpr int max_scanf_args = 10;

// Requires that BasicIOInit has run, since clib is dereferenced without a test.
CLibState& lib(Interp& pc) { return *pc.clib; }

// A new handle for a stream.
Addr stream_handle(Interp& pc, std::FILE* f) {
  Parser p = library_parser(pc);
  // The size matches the one given to the opaque FILE struct in StdioSetupFunc. The block's
  // contents are never used to find the stream; its slot is the key.
  Addr a = pc.alloc(&p, 216, false);
  // A script can pass the handle around but not write into its block.
  pc.blocks[slot_of(a)].read_only = true;
  lib(pc).streams[slot_of(a)] = f;
  return a;
}

// Resolves a handle in three steps: null fails, the address must lie in a valid block, and the
// block's slot must be in the streams map. The low 32 bits must be zero too, so a pointer moved
// along inside the handle block, such as f + 1, is refused.
std::FILE* stream_at(Parser& p, Addr a) {
  if (a == 0) ProgramFail(p, "NULL pointer dereference");
  p.pc->mem(p, a, 1);
  auto it = lib(*p.pc).streams.find(slot_of(a));
  if (it == lib(*p.pc).streams.end() || (a & 0xffffffffULL) != 0) ProgramFail(p, "not a stream (FILE *)");
  return it->second;
}

std::FILE* arg_stream(Parser& p, const Value& v) { return stream_at(p, arg_addr(p, v)); }

bool is_standard(std::FILE* f) { return f == stdin || f == stdout || f == stderr; }

// Output to stdout and stderr is pushed out at once; other streams keep their normal buffering
// until they are flushed or closed.
void wrote_to(std::FILE* f) {
  if (f == stdout || f == stderr) fflush(f);
}

// Cuts widths and precisions to a sane size.
std::string clean_spec(const std::string& spec) {
  std::string clean;
  for (size_t k = 0; k < spec.size();) {
    if (!isdigit(static_cast<unsigned char>(spec[k]))) {
      clean += spec[k++];
      continue;
    }
    // A zero counts as a flag only where no digit and no dot stands before it. In "%-08.3" the 0
    // is copied as the flag, 8 is the width and 3 the precision; in "%.0" the 0 is read as a
    // number.
    if (spec[k] == '0' && (k == 0 || !isdigit(static_cast<unsigned char>(spec[k - 1]))) && spec[k - 1] != '.') {
      clean += '0';  // the zero flag
      ++k;
      continue;
    }
    size_t e = k;
    while (e < spec.size() && isdigit(static_cast<unsigned char>(spec[e]))) ++e;
    // Six digits are enough to exceed max_field and keep strtol far from overflow: 1234567890 is
    // read as 123456 and becomes 4096.
    const long n = std::min(strtol(spec.substr(k, std::min<size_t>(e - k, 6)).c_str(), nullptr, 10), long{max_field});
    clean += std::to_string(n);
    k = e;
  }
  return clean;
}

// The first snprintf only measures, the second fills a buffer of that size. T must be the type
// that the conversion at the end of f expects, because snprintf cannot check it; the callers add
// the length letters and cast to match.
template <typename T>
void emit(std::string& out, const std::string& f, T value) {
  const int n = snprintf(nullptr, 0, f.c_str(), value);
  if (n <= 0) return;
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  snprintf(buf.data(), buf.size(), f.c_str(), value);
  // Appending by length keeps a zero byte, as "%c" with 0 produces.
  out.append(buf.data(), static_cast<size_t>(n));
}

bool is_pointerish(const Value& v) { return v.Typ->Base == TypePointer || v.Typ->Base == TypeArray; }

}  // namespace

// The printf engine: formats the arguments from `first` on after the format
// into out. Returns the count of characters that count (the marker "XXX" and
// the text of "%m" do not when writing to a stream).
int StdioBasePrintf(Parser& p, const std::string& format, const std::vector<Value>& args, size_t first,
                    std::string& out, bool to_stream) {
  Interp& pc = *p.pc;
  size_t next = first;
  // Characters that are in out but must not show up in the result or in "%n".
  int uncounted = 0;
  auto marker = [&] {
    out += "XXX";
    if (to_stream) uncounted += 3;
  };
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    std::string spec = "%";
    // Set by any "l", which is not copied into spec. The integer cases add "ll" themselves, so
    // "%ld" and "%lld" behave alike.
    bool is_long = false;
    char conv = 0;
    for (++i; i < format.size(); ++i) {
      const char c = format[i];
      if (c == 'l') {
        is_long = true;
      } else if (c == '*') {
        // A width or precision from the arguments.
        int w = 0;
        // A non-numeric argument counts as 0 but is still used up, so the following conversions
        // stay aligned with their arguments. A negative width such as -5 puts "-5" into the spec,
        // which aligns to the left.
        if (next < args.size() && IsNumeric(args[next].Typ)) w = static_cast<int>(to_int(p, args[next]));
        if (next < args.size()) ++next;
        spec += std::to_string(std::clamp(w, -max_field, max_field));
      } else if (strchr("-+ #0123456789.", c)) {
        spec += c;
      } else if (strchr("diouxXcaAeEfFgGspmn%", c)) {
        conv = c;
        break;
      }
      // Other modifiers (h, z, j, t, L, q) and unknown letters are dropped:
      // the argument's own type decides.
      if (static_cast<int>(spec.size()) >= max_spec) break;
    }
    // The unfinished conversion prints nothing; the text formatted so far is kept.
    if (i >= format.size() && !conv) break;  // the format ended inside a conversion
    if (!conv) {
      if (next < args.size()) ++next;  // an overlong conversion uses an argument and prints nothing
      continue;
    }
    if (conv == '%') {
      out += '%';
      continue;
    }
    // Takes no argument: the text comes from the errno of the process.
    if (conv == 'm') {
      const std::string e = strerror(errno);
      out += e;
      if (to_stream) uncounted += static_cast<int>(e.size());
      continue;
    }
    if (conv == 'n') {
      if (next < args.size()) {
        const Value& a = args[next++];
        // Where the argument is not a pointer to int, it is used up and nothing is stored.
        if (is_pointerish(a) && a.Typ->FromType && a.Typ->FromType->Base == TypeInt) {
          const int32_t n = static_cast<int32_t>(out.size()) - uncounted;
          std::memcpy(arg_bytes(p, a, 4, true), &n, 4);
        }
      }
      continue;
    }
    if (next >= args.size()) {
      marker();
      continue;
    }
    const Value& a = args[next++];
    // From here f holds only "%", flags, width and precision; the cases below append the length
    // and the letter that fit the C type they pass.
    const std::string f = clean_spec(spec);
    switch (conv) {
      case 'd':
      case 'i':
        if (!IsNumeric(a.Typ)) {
          marker();
        } else if (is_long) {
          emit(out, f + "lld", static_cast<long long>(to_int(p, a)));
        } else {
          // Without "l" only the low 32 bits count: 4294967297 prints as 1.
          emit(out, f + "d", static_cast<int>(static_cast<int32_t>(to_int(p, a))));
        }
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        if (!IsNumeric(a.Typ)) {
          marker();
        } else if (is_long) {
          emit(out, f + "ll" + conv, static_cast<unsigned long long>(to_int(p, a)));
        } else {
          emit(out, f + conv, static_cast<unsigned>(static_cast<uint32_t>(to_int(p, a))));
        }
        break;
      case 'c':
        if (!IsNumeric(a.Typ)) {
          marker();
        } else {
          emit(out, f + "c", static_cast<int>(static_cast<unsigned char>(to_int(p, a))));
        }
        break;
      case 's':
        if (!is_pointerish(a)) {
          marker();
        } else if (arg_addr(p, a) == 0) {
          // A null pointer prints as text instead of stopping the script, and the width still
          // applies.
          emit(out, f + "s", "(null)");
        } else {
          // With a precision only that much of the text need be there.
          const size_t dot = f.find('.');
          // "%.3s" may therefore be used on a char array that has no terminating zero within
          // reach, while a plain "%s" needs one.
          const std::string s = dot == std::string::npos
                                    ? arg_string(p, a)
                                    : read_bounded(p, arg_addr(p, a), strtoul(f.c_str() + dot + 1, nullptr, 10));
          emit(out, f + "s", s.c_str());
        }
        break;
      case 'p':
        if (!is_pointerish(a)) {
          marker();
        } else {
          const Addr x = arg_addr(p, a);
          if (x == 0) {
            emit(out, f + "s", "(nil)");
          } else {
            emit(out, f + "#llx", static_cast<unsigned long long>(x));
          }
        }
        break;
      default:
        if (!IsNumeric(a.Typ)) {
          marker();
        } else {
          // Integers are accepted here as well and converted, so "%f" with 2 prints 2.000000. An
          // "l" makes no difference, as the value passed is a double either way.
          emit(out, f + conv, to_double(p, a));
        }
        break;
    }
  }
  (void)pc;
  // printf("%d%d", 5) writes "5XXX" and returns 4 - 3 = 1; sprintf with the same arguments returns
  // 4.
  return static_cast<int>(out.size()) - uncounted;
}

namespace {

// The scanf engine: one conversion at a time through the system's scanner
// into a buffer of the program, then copied into the script's storage after
// its type and room are checked.
struct ScanSource {
  // A non-null stream is used first; otherwise text must be set and must outlive this object,
  // since only its address is kept.
  std::FILE* stream = nullptr;
  const std::string* text = nullptr;
  // How far earlier pieces have read into text. A stream keeps its own position, so pos is not
  // used there.
  size_t pos = 0;
  // Scans one piece: the format with "%n" appended; the count the system
  // returned and the characters it took (-1: it stopped before the end).
  int scan(const std::string& piece, void* target, int* taken) {
    // The system reaches the "%n" only when everything before it has matched. A taken that is
    // still -1 therefore means that the piece failed part way.
    const std::string f = piece + "%n";
    *taken = -1;
    int r;
    if (stream) {
      // Without a target the piece must hold no storing conversion, as taken is then the first
      // pointer the scanner writes through.
      r = target ? fscanf(stream, f.c_str(), target, taken) : fscanf(stream, f.c_str(), taken);
    } else {
      const char* at = text->c_str() + std::min(pos, text->size());
      r = target ? sscanf(at, f.c_str(), target, taken) : sscanf(at, f.c_str(), taken);
      // Moves on only after a full match, so the next piece starts right behind it.
      if (*taken >= 0) pos += static_cast<size_t>(*taken);
    }
    return r;
  }
};

// May be null; callers test for that before they look at the type.
ValueType* target_type(const Value& v) { return v.Typ->FromType; }

[[noreturn]] void scan_mismatch(Parser& p, const std::string& spec, int k) {
  ProgramFail(p, "scanf() format '%s' does not fit argument %d after format", {spec, k});
}

// Splits the format into pieces, each made of the literal text so far and one conversion, and
// scans each into a local buffer. Storage of the script is touched only after the piece has
// matched and its pointer type fits. Returns the number of stored conversions, or EOF when the
// input ends before any conversion has succeeded.
int StdioBaseScanf(Parser& p, ScanSource& in, const std::string& format, std::vector<Value>& args, size_t first) {
  Interp& pc = *p.pc;
  if (args.size() - first > max_scanf_args) ProgramFail(p, "too many arguments to scanf() - %d max", {max_scanf_args});
  // All arguments are checked before any input is read, so a wrong call does not eat characters
  // from the stream.
  for (size_t k = first; k < args.size(); ++k)
    if (!is_pointerish(args[k]))
      ProgramFail(p, "non-pointer argument to scanf() - argument %d after format", {static_cast<int>(k - first + 1)});
  size_t next = first;
  int assigned = 0;
  // Characters taken over all pieces, which is what "%n" reports.
  long consumed = 0;
  bool any_input = false;
  size_t i = 0;
  // Plain text and "%%" waiting for the next conversion. It is scanned together with that
  // conversion, or by itself before "%n" and at the end of the format.
  std::string literal;
  while (i < format.size()) {
    if (format[i] != '%' || (i + 1 < format.size() && format[i + 1] == '%')) {
      // Both characters of "%%" are copied, because the system's scanner has to see the escape as
      // well.
      if (format[i] == '%') literal += format[i++];
      literal += format[i++];
      continue;
    }
    // One conversion: "%", "*", a width, length modifiers and the letter.
    size_t j = i + 1;
    const bool suppress = j < format.size() && format[j] == '*';
    if (suppress) ++j;
    int width = 0;
    while (j < format.size() && isdigit(static_cast<unsigned char>(format[j]))) {
      // The cap keeps a long row of digits from overflowing the int.
      width = std::min(width * 10 + (format[j] - '0'), 100000);
      ++j;
    }
    int longs = 0, shorts = 0;
    while (j < format.size() && strchr("hlLqjzt", format[j])) {
      if (format[j] == 'l' || format[j] == 'L' || format[j] == 'q' || format[j] == 'j' || format[j] == 'z') ++longs;
      if (format[j] == 'h') ++shorts;
      ++j;
    }
    if (j >= format.size()) break;
    const char conv = format[j];
    std::string set;
    if (conv == '[') {
      size_t e = j + 1;
      if (e < format.size() && format[e] == '^') ++e;
      // A "]" directly after "[" or "[^" belongs to the set: in "%[]a]" the set is "[]a]".
      if (e < format.size() && format[e] == ']') ++e;
      while (e < format.size() && format[e] != ']') ++e;
      if (e >= format.size()) ProgramFail(p, "scanf() format '%s' has no closing ']'", {format.substr(i)});
      set = format.substr(j, e - j + 1);
      j = e;
    }
    const std::string spec = format.substr(i, j - i + 1);
    i = j + 1;
    if (conv == 'n') {
      int taken = 0;
      // Pending literal text must match first, since the count includes it. With no literal the
      // piece is just "%n" and taken is 0.
      const int r = in.scan(literal, nullptr, &taken);
      (void)r;
      literal.clear();
      if (taken < 0) break;
      consumed += taken;
      // "%n" takes an argument but is not added to assigned, as in C.
      if (!suppress) {
        if (next >= args.size()) ProgramFail(p, "too few arguments for the scanf() format '%s'", {spec});
        const Value& a = args[next++];
        ValueType* t = target_type(a);
        if (!t || t->Base != TypeInt) scan_mismatch(p, spec, static_cast<int>(next - first));
        const int32_t n = static_cast<int32_t>(consumed);
        std::memcpy(arg_bytes(p, a, 4, true), &n, 4);
      }
      continue;
    }
    if (!strchr("diouxXfeEgGaAsc[", conv)) ProgramFail(p, "scanf() format '%s' is not served", {spec});
    const Value* target = nullptr;
    if (!suppress) {
      if (next >= args.size()) ProgramFail(p, "too few arguments for the scanf() format '%s'", {spec});
      target = &args[next++];
    }
    // Counted after next has moved on, so the first argument after the format is 1 in messages.
    const int argno = static_cast<int>(next - first);
    // The piece handed to the system: the literal text before the conversion
    // and the conversion with a width that the buffer holds.
    size_t room = 1 << 16;
    // A text of 5 characters gives room 7, so a "%s" without a width is scanned as "%6s", more
    // than the text can fill.
    if (!in.stream) room = in.text->size() + 2;
    if (conv == 'c') room = static_cast<size_t>(width > 0 ? width : 1);
    if ((conv == 's' || conv == '[') && width > 0) room = std::min(room, static_cast<size_t>(width) + 1);
    std::string piece = literal + "%";
    if (suppress) piece += "*";
    if (conv == 's' || conv == '[' || conv == 'c') {
      piece += std::to_string(width > 0 ? width : conv == 'c' ? 1 : static_cast<int>(room - 1));
      piece += conv == '[' ? set : std::string(1, conv);
    } else {
      if (width > 0) piece += std::to_string(width);
      // Numbers are always scanned in the widest form, double or long long, whatever the script
      // wrote. Its own length letters are checked against the target's type further down.
      piece += strchr("fgeEGaA", conv) ? "l" : "ll";
      piece += conv;
    }
    literal.clear();
    std::vector<char> buf(std::max<size_t>(room, 16) + 1, 0);
    int taken = -1;
    const int r = in.scan(piece, suppress ? nullptr : buf.data(), &taken);
    // "%d" on an empty text returns EOF. "%d%d" on "5" meets the end only at the second conversion
    // and returns 1.
    if (r == EOF) {
      if (!any_input && assigned == 0) return EOF;
      break;
    }
    // The input did not match, as with "%d" on "x"; the count reached so far is returned, here 0.
    if (taken < 0) break;
    any_input = true;
    consumed += taken;
    // A suppressed conversion has used up input but has no argument and does not count as
    // assigned.
    if (suppress) continue;
    ValueType* t = target_type(*target);
    const bool to_void = !t || t->Base == TypeVoid;
    if (conv == 's' || conv == '[' || conv == 'c') {
      if (!to_void && t->Base != TypeChar && t->Base != TypeUnsignedChar) scan_mismatch(p, spec, argno);
      // "%c" copies just the characters asked for and adds no terminating zero; "%s" and "%[" copy
      // theirs with it.
      const size_t n = conv == 'c' ? static_cast<size_t>(width > 0 ? width : 1) : strlen(buf.data()) + 1;
      std::memcpy(arg_bytes(p, *target, n, true), buf.data(), n);
    } else if (strchr("fgeEGaA", conv)) {
      double d;
      std::memcpy(&d, buf.data(), sizeof d);
      // A void pointer is accepted for text but not for numbers, because the type decides how many
      // bytes are written.
      if (to_void || t->Base != TypeFP) scan_mismatch(p, spec, argno);
      std::memcpy(arg_bytes(p, *target, 8, true), &d, 8);
    } else {
      long long v;
      std::memcpy(&v, buf.data(), sizeof v);
      if (to_void || !IsInteger(t)) scan_mismatch(p, spec, argno);
      // The length letters give the size the target must have: "%hd" 2, "%hhd" 1, "%d" 4 and "%ld"
      // 8. A pointer to a type of another size is refused, so neighbouring storage is not
      // overwritten.
      const int want = longs ? 8 : shorts == 1 ? 2 : shorts >= 2 ? 1 : 4;
      if (t->Size != want) scan_mismatch(p, spec, argno);
      // Copies the low bytes of v, which come first on a little-endian machine: 70000 read with
      // "%hd" is stored as 4464.
      std::memcpy(arg_bytes(p, *target, static_cast<size_t>(want), true), &v, static_cast<size_t>(want));
    }
    ++assigned;
  }
  // Literal text after the last conversion is taken as the system would.
  if (!literal.empty() && (in.stream || in.pos < in.text->size())) {
    int taken = 0;
    in.scan(literal, nullptr, &taken);
  }
  (void)pc;
  return assigned;
}

// The printf family: where the text goes.
Value print_to_stream(Parser& p, std::FILE* f, const Value& format, std::vector<Value>& args, size_t first) {
  std::string out;
  const int n = StdioBasePrintf(p, arg_string(p, format), args, first, out, true);
  // The text is complete before anything is written, so an argument that stops the script in the
  // middle of the format leaves no partial output from this call.
  fwrite(out.data(), 1, out.size(), f);
  wrote_to(f);
  return ret_int(n);
}

Value StdioPrintf(Interp&, Parser& p, std::vector<Value>& a) { return print_to_stream(p, stdout, a[0], a, 1); }

Value StdioFprintf(Interp&, Parser& p, std::vector<Value>& a) {
  return print_to_stream(p, arg_stream(p, a[0]), a[1], a, 2);
}

Value StdioSprintf(Interp&, Parser& p, std::vector<Value>& a) {
  std::string out;
  const int n = StdioBasePrintf(p, arg_string(p, a[1]), a, 2, out, false);
  // The arguments have been read into out by now, so sprintf(s, "%sx", s) appends to s as one
  // would expect.
  put_string(p, arg_addr(p, a[0]), out);
  return ret_int(n);
}

Value StdioSnprintf(Interp&, Parser& p, std::vector<Value>& a) {
  std::string out;
  const int n = StdioBasePrintf(p, arg_string(p, a[2]), a, 3, out, false);
  const int64_t room = to_int(p, a[1]);
  // With room 4 and the text "abcdef", "abc" and a zero are stored and 6 is returned, the full
  // length. With room 0 or less the buffer is not touched and may be null.
  if (room > 0) {
    const size_t k = std::min(out.size(), static_cast<size_t>(room - 1));
    uint8_t* d = arg_bytes(p, a[0], k + 1, true);
    std::memcpy(d, out.data(), k);
    d[k] = 0;
  }
  return ret_int(n);
}

// No script can make a va_list of its own: the v-functions have none to read.
Value StdioNoVaList(Interp&, Parser& p, std::vector<Value>&) { ProgramFail(p, "a va_list can't be made in a script"); }

Value StdioScanf(Interp&, Parser& p, std::vector<Value>& a) {
  ScanSource in;
  in.stream = stdin;
  return ret_int(StdioBaseScanf(p, in, arg_string(p, a[0]), a, 1));
}

Value StdioFscanf(Interp&, Parser& p, std::vector<Value>& a) {
  ScanSource in;
  in.stream = arg_stream(p, a[0]);
  return ret_int(StdioBaseScanf(p, in, arg_string(p, a[1]), a, 2));
}

Value StdioSscanf(Interp&, Parser& p, std::vector<Value>& a) {
  // A copy, so a conversion that stores into the source string does not change what later
  // conversions read.
  const std::string text = arg_string(p, a[0]);
  ScanSource in;
  in.text = &text;
  return ret_int(StdioBaseScanf(p, in, arg_string(p, a[1]), a, 2));
}

Value StdioFopen(Interp& pc, Parser& p, std::vector<Value>& a) {
  std::FILE* f = fopen(arg_string(p, a[0]).c_str(), arg_string(p, a[1]).c_str());
  if (!f) return ret_int(0);
  // Recorded before the handle is made, so the destructor closes the file even if making the
  // handle stops the script.
  lib(pc).opened.insert(f);
  return ret_int(static_cast<int64_t>(stream_handle(pc, f)));
}

Value StdioFreopen(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr h = arg_addr(p, a[2]);
  std::FILE* f = stream_at(p, h);
  // The program's own standard streams stay its own.
  if (is_standard(f)) {
    errno = EBADF;
    return ret_int(0);
  }
  lib(pc).opened.erase(f);
  // freopen closes the old stream even when it can't open the new file. The handle then stands for
  // nothing and is given up below; on success the same handle goes on with the new stream.
  std::FILE* g = freopen(arg_string(p, a[0]).c_str(), arg_string(p, a[1]).c_str(), f);
  if (!g) {
    lib(pc).streams.erase(slot_of(h));
    pc.release(h);
    return ret_int(0);
  }
  lib(pc).opened.insert(g);
  lib(pc).streams[slot_of(h)] = g;
  return ret_int(static_cast<int64_t>(h));
}

Value StdioFclose(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr h = arg_addr(p, a[0]);
  std::FILE* f = stream_at(p, h);
  if (is_standard(f)) return ret_int(fflush(f) == 0 ? 0 : EOF);  // not the program's own
  // Taken out of opened before the close, or the destructor would close the stream a second time.
  // The map entry goes too, so a later block in the same slot is not taken for a stream.
  lib(pc).opened.erase(f);
  lib(pc).streams.erase(slot_of(h));
  pc.release(h);
  return ret_int(fclose(f));
}

// Element size times count, refused when negative or past the block.
size_t io_bytes(Parser& p, const Value& size, const Value& count) {
  const int64_t s = static_cast<int32_t>(to_int(p, size)), n = static_cast<int32_t>(to_int(p, count));
  if (s <= 0 || n <= 0) return 0;
  return static_cast<size_t>(s) * static_cast<size_t>(n);
}

Value StdioFread(Interp&, Parser& p, std::vector<Value>& a) {
  const size_t n = io_bytes(p, a[1], a[2]);
  if (n == 0) return ret_int(0);
  uint8_t* d = arg_bytes(p, a[0], n, true);
  return ret_int(static_cast<int32_t>(
      fread(d, static_cast<size_t>(to_int(p, a[1])), static_cast<size_t>(to_int(p, a[2])), arg_stream(p, a[3]))));
}

Value StdioFwrite(Interp&, Parser& p, std::vector<Value>& a) {
  const size_t n = io_bytes(p, a[1], a[2]);
  if (n == 0) return ret_int(0);
  const uint8_t* d = arg_bytes(p, a[0], n, false);
  std::FILE* f = arg_stream(p, a[3]);
  const size_t r = fwrite(d, static_cast<size_t>(to_int(p, a[1])), static_cast<size_t>(to_int(p, a[2])), f);
  wrote_to(f);
  return ret_int(static_cast<int32_t>(r));
}

Value StdioFgetc(Interp&, Parser& p, std::vector<Value>& a) { return ret_int(fgetc(arg_stream(p, a[0]))); }

Value StdioFgets(Interp&, Parser& p, std::vector<Value>& a) {
  const int n = static_cast<int32_t>(to_int(p, a[1]));
  std::FILE* f = arg_stream(p, a[2]);
  // The stream handle has been checked by now, but nothing is read when the size is zero or
  // negative.
  if (n <= 0) return ret_int(0);
  arg_bytes(p, a[0], static_cast<size_t>(n), true);  // the whole room must be the script's
  std::vector<char> buf(static_cast<size_t>(n) + 1, 0);
  if (!fgets(buf.data(), n, f)) return ret_int(0);
  put_string(p, arg_addr(p, a[0]), buf.data());
  return ret_int(static_cast<int64_t>(arg_addr(p, a[0])));
}

Value StdioFputc(Interp&, Parser& p, std::vector<Value>& a) {
  std::FILE* f = arg_stream(p, a[1]);
  const int r = fputc(static_cast<int>(to_int(p, a[0])), f);
  wrote_to(f);
  return ret_int(r);
}

Value StdioFputs(Interp&, Parser& p, std::vector<Value>& a) {
  std::FILE* f = arg_stream(p, a[1]);
  const int r = fputs(arg_string(p, a[0]).c_str(), f);
  wrote_to(f);
  return ret_int(r);
}

Value StdioRemove(Interp&, Parser& p, std::vector<Value>& a) { return ret_int(remove(arg_string(p, a[0]).c_str())); }

Value StdioRename(Interp&, Parser& p, std::vector<Value>& a) {
  return ret_int(rename(arg_string(p, a[0]).c_str(), arg_string(p, a[1]).c_str()));
}

Value StdioRewind(Interp&, Parser& p, std::vector<Value>& a) {
  rewind(arg_stream(p, a[0]));
  return ret_void();
}

Value StdioTmpfile(Interp& pc, Parser&, std::vector<Value>&) {
  std::FILE* f = tmpfile();
  if (!f) return ret_int(0);
  lib(pc).opened.insert(f);
  return ret_int(static_cast<int64_t>(stream_handle(pc, f)));
}

Value StdioClearerr(Interp&, Parser& p, std::vector<Value>& a) {
  clearerr(arg_stream(p, a[0]));
  return ret_void();
}

Value StdioFeof(Interp&, Parser& p, std::vector<Value>& a) { return ret_int(feof(arg_stream(p, a[0])) ? 1 : 0); }
Value StdioFerror(Interp&, Parser& p, std::vector<Value>& a) { return ret_int(ferror(arg_stream(p, a[0])) ? 1 : 0); }

Value StdioFflush(Interp&, Parser& p, std::vector<Value>& a) {
  const Addr h = arg_addr(p, a[0]);
  // A null handle must not reach stream_at, which would stop the script; here it means flushing
  // all output streams, as in C.
  return ret_int(fflush(h ? stream_at(p, h) : nullptr));
}

// A position is kept as the offset from the start, in the int the script gives.
Value StdioFgetpos(Interp&, Parser& p, std::vector<Value>& a) {
  const long at = ftell(arg_stream(p, a[0]));
  if (at < 0) return ret_int(-1);
  const int32_t v = static_cast<int32_t>(at);
  std::memcpy(arg_bytes(p, a[1], 4, true), &v, 4);
  return ret_int(0);
}

Value StdioFsetpos(Interp&, Parser& p, std::vector<Value>& a) {
  int32_t v;
  std::memcpy(&v, arg_bytes(p, a[1], 4, false), 4);
  return ret_int(fseek(arg_stream(p, a[0]), v, SEEK_SET));
}

Value StdioFtell(Interp&, Parser& p, std::vector<Value>& a) {
  return ret_int(static_cast<int32_t>(ftell(arg_stream(p, a[0]))));
}

Value StdioFseek(Interp&, Parser& p, std::vector<Value>& a) {
  // The origin goes to the system unchanged, so SEEK_SET, SEEK_CUR and SEEK_END in StdioDefines
  // must have the system's values.
  return ret_int(fseek(arg_stream(p, a[0]), static_cast<int32_t>(to_int(p, a[1])), static_cast<int>(to_int(p, a[2]))));
}

Value StdioPerror(Interp&, Parser& p, std::vector<Value>& a) {
  const Addr s = arg_addr(p, a[0]);
  // Flushed first so that earlier output appears before the message on stderr.
  fflush(stdout);
  perror(s ? p.pc->read_string(p, s).c_str() : nullptr);
  return ret_void();
}

Value StdioPutc(Interp& pc, Parser& p, std::vector<Value>& a) { return StdioFputc(pc, p, a); }

Value StdioPutchar(Interp&, Parser& p, std::vector<Value>& a) {
  const int r = putchar(static_cast<int>(to_int(p, a[0])));
  fflush(stdout);
  return ret_int(r);
}

// The script's buffer is never handed to the system, which would keep it
// after the block is gone: the system buffers the stream itself.
Value StdioSetbuf(Interp&, Parser& p, std::vector<Value>& a) {
  std::FILE* f = arg_stream(p, a[0]);
  const Addr b = arg_addr(p, a[1]);
  if (!is_standard(f)) setvbuf(f, nullptr, b ? _IOFBF : _IONBF, BUFSIZ);
  return ret_void();
}

Value StdioSetvbuf(Interp&, Parser& p, std::vector<Value>& a) {
  std::FILE* f = arg_stream(p, a[0]);
  const int mode = static_cast<int>(to_int(p, a[2]));
  const int64_t size = to_int(p, a[3]);
  // The mode is compared with the system's own constants, so the values in StdioDefines must equal
  // them. Other modes are ignored, and the size is kept between 1 and 16777216 bytes.
  if (!is_standard(f) && (mode == _IOFBF || mode == _IOLBF || mode == _IONBF))
    setvbuf(f, nullptr, mode, static_cast<size_t>(std::clamp<int64_t>(size, 1, 1 << 24)));
  return ret_void();
}

Value StdioUngetc(Interp&, Parser& p, std::vector<Value>& a) {
  return ret_int(ungetc(static_cast<int>(to_int(p, a[0])), arg_stream(p, a[1])));
}

Value StdioPuts(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string s = arg_string(p, a[0]) + "\n";
  fwrite(s.data(), 1, s.size(), stdout);
  fflush(stdout);
  // The newline is counted: puts("abc") returns 4.
  return ret_int(static_cast<int64_t>(s.size()));
}

Value StdioGets(Interp&, Parser& p, std::vector<Value>& a) {
  // Takes at most 254 characters and the zero; the rest of a longer line stays for the next read.
  // The newline is dropped, as gets does.
  char buf[255];
  if (!fgets(buf, sizeof buf, stdin)) return ret_int(0);
  buf[strcspn(buf, "\n")] = 0;
  put_string(p, arg_addr(p, a[0]), buf);
  return ret_int(static_cast<int64_t>(arg_addr(p, a[0])));
}

Value StdioGetchar(Interp&, Parser&, std::vector<Value>&) { return ret_int(getchar()); }

}  // namespace

// Some bindings serve two names, such as fgetc and getc. The bindings index their arguments
// without checking the count, so a prototype must declare every fixed parameter that its binding
// reads. The empty last entry ends the table.
const LibFuncEntry StdioFunctions[] = {
    {StdioFopen, "FILE *fopen(char *, char *);", nullptr},
    {StdioFreopen, "FILE *freopen(char *, char *, FILE *);", nullptr},
    {StdioFclose, "int fclose(FILE *);", nullptr},
    {StdioFread, "int fread(void *, int, int, FILE *);", nullptr},
    {StdioFwrite, "int fwrite(void *, int, int, FILE *);", nullptr},
    {StdioFgetc, "int fgetc(FILE *);", nullptr},
    {StdioFgetc, "int getc(FILE *);", nullptr},
    {StdioFgets, "char *fgets(char *, int, FILE *);", nullptr},
    {StdioFputc, "int fputc(int, FILE *);", nullptr},
    {StdioFputs, "int fputs(char *, FILE *);", nullptr},
    {StdioRemove, "int remove(char *);", nullptr},
    {StdioRename, "int rename(char *, char *);", nullptr},
    {StdioRewind, "void rewind(FILE *);", nullptr},
    {StdioTmpfile, "FILE *tmpfile();", nullptr},
    {StdioClearerr, "void clearerr(FILE *);", nullptr},
    {StdioFeof, "int feof(FILE *);", nullptr},
    {StdioFerror, "int ferror(FILE *);", nullptr},
    {StdioFflush, "int fflush(FILE *);", nullptr},
    {StdioFgetpos, "int fgetpos(FILE *, int *);", nullptr},
    {StdioFsetpos, "int fsetpos(FILE *, int *);", nullptr},
    {StdioFtell, "int ftell(FILE *);", nullptr},
    {StdioFseek, "int fseek(FILE *, int, int);", nullptr},
    {StdioPerror, "void perror(char *);", nullptr},
    {StdioPutc, "int putc(char , FILE *);", nullptr},
    {StdioPutchar, "int putchar(int);", nullptr},
    {StdioPutchar, "int fputchar(int);", nullptr},
    {StdioSetbuf, "void setbuf(FILE *, char *);", nullptr},
    {StdioSetvbuf, "void setvbuf(FILE *, char *, int, int);", nullptr},
    {StdioUngetc, "int ungetc(int, FILE *);", nullptr},
    {StdioPuts, "int puts(char *);", nullptr},
    {StdioGets, "char *gets(char *);", nullptr},
    {StdioGetchar, "int getchar();", nullptr},
    {StdioPrintf, "int printf(char *, ...);", nullptr},
    {StdioFprintf, "int fprintf(FILE *, char *, ...);", nullptr},
    {StdioSprintf, "int sprintf(char *, char *, ...);", nullptr},
    {StdioSnprintf, "int snprintf(char *, int, char *, ...);", nullptr},
    {StdioScanf, "int scanf(char *, ...);", nullptr},
    {StdioFscanf, "int fscanf(FILE *, char *, ...);", nullptr},
    {StdioSscanf, "int sscanf(char *, char *, ...);", nullptr},
    {StdioNoVaList, "int vprintf(char *, va_list);", nullptr},
    {StdioNoVaList, "int vfprintf(FILE *, char *, va_list);", nullptr},
    {StdioNoVaList, "int vsprintf(char *, char *, va_list);", nullptr},
    {StdioNoVaList, "int vsnprintf(char *, int, char *, va_list);", nullptr},
    {StdioNoVaList, "int vscanf(char *, va_list);", nullptr},
    {StdioNoVaList, "int vfscanf(FILE *, char *, va_list);", nullptr},
    {StdioNoVaList, "int vsscanf(char *, char *, va_list);", nullptr},
    {},
};

void BasicIOInit(Interp& pc) {
  // Existing state is kept, so a second call does not lose open streams and handles.
  if (!pc.clib) pc.clib = std::make_shared<CLibState>();
}

void StdioSetupFunc(Interp& pc) {
  BasicIOInit(pc);
  CLibState& s = lib(pc);
  s.FileType = opaque_struct(pc, "__FILEStruct", 216);
  s.FilePtrType = pc.TypeGetMatching(nullptr, s.FileType, TypePointer, 0, pc.empty_name, true);
  opaque_struct(pc, "__va_listStruct", 216);
  for (const LibConstant* c = StdioDefines; c->name; ++c)
    if (c->kind == 'i') define_int_constant(pc, c->name, static_cast<int64_t>(c->value));
  Parser p = library_parser(pc);
  for (auto [name, f] : {std::pair{"stdin", stdin}, std::pair{"stdout", stdout}, std::pair{"stderr", stderr}}) {
    Symbol* v = define_library_variable(pc, name, s.FilePtrType, false);
    // The variable holds the handle's address, eight bytes, just as a pointer returned by fopen
    // would. The standard streams get handles but are not put into opened, so the destructor
    // leaves them open.
    const Addr h = stream_handle(pc, f);
    std::memcpy(pc.mem(p, v->addr, 8), &h, 8);
  }
  // Defined only if no NULL is there yet.
  if (!VariableLookup(pc, pc.intern("NULL"))) define_int_constant(pc, "NULL", 0);
}

// Gives code outside this file the same checks that the bindings use.
std::FILE* script_stream(Parser& p, Addr a) { return stream_at(p, a); }

}  // namespace pico
