// "string.h" for scripts. Every string is read within its block and every
// copy is checked against the room of its target before a byte is written,
// so an overrun ends the script with its position instead of reaching the
// program's memory.
#include <algorithm>
#include <cstring>

#include "pico/interpreter.h"

namespace pico {

namespace {

// Carries out the string and memory functions on script addresses, mostly by copying the script's
// text into a std::string, letting the C or C++ library work on the copy, and turning the
// resulting offset back into a script address. Writes go through put_string, arg_bytes or mem,
// which take the script address and not a raw pointer. Lengths pass through length_arg, which ends
// the script on a negative value before it could turn into a huge size_t. Only strtok keeps state
// between calls, in the interpreter's clib; strtok_r keeps its state in the script's own variable.
size_t length_arg(Parser& p, const Value& v) {
  const int64_t n = static_cast<int32_t>(to_int(p, v));
  if (n < 0) ProgramFail(p, "negative length %d", {static_cast<int>(n)});
  return static_cast<size_t>(n);
}

// pos is an offset in the copied string and equally valid from base: a hit at 2 in a string at A
// gives A + 2, and npos gives the script a null pointer.
Value at_or_null(Addr base, size_t pos) {
  return ret_int(pos == std::string::npos ? 0 : static_cast<int64_t>(base + pos));
}

// The C standard fixes only the sign of memcmp's result, so scripts get -1, 0 or 1 on any
// platform.
int sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

Value StringStrchr(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string s = arg_string(p, a[0]);
  const char c = static_cast<char>(to_int(p, a[1]));
  // The terminator is not among the characters find looks at, yet C lets strchr search for it: for
  // 0 in "abc" at A the result is A + 3.
  const size_t at = c == 0 ? s.size() : s.find(c);
  return at_or_null(arg_addr(p, a[0]), at);
}

Value StringStrrchr(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string s = arg_string(p, a[0]);
  const char c = static_cast<char>(to_int(p, a[1]));
  const size_t at = c == 0 ? s.size() : s.rfind(c);
  return at_or_null(arg_addr(p, a[0]), at);
}

Value StringMemcpy(Interp&, Parser& p, std::vector<Value>& a) {
  const size_t n = length_arg(p, a[2]);
  if (n > 0) {
    const uint8_t* from = arg_bytes(p, a[1], n, false);
    // The temporary copy makes overlapping ranges work, which is why memmove can share this
    // function. With n = 0 no bytes are asked for at either address.
    std::vector<uint8_t> copy(from, from + n);
    std::memcpy(arg_bytes(p, a[0], n, true), copy.data(), n);
  }
  return ret_int(static_cast<int64_t>(arg_addr(p, a[0])));
}

Value StringMemchr(Interp&, Parser& p, std::vector<Value>& a) {
  const size_t n = length_arg(p, a[2]);
  if (n == 0) return ret_int(0);
  const uint8_t* s = arg_bytes(p, a[0], n, false);
  // The value is cut to one byte as in C, so searching for -1 finds a byte of 255.
  const void* at = memchr(s, static_cast<unsigned char>(to_int(p, a[1])), n);
  return ret_int(at ? static_cast<int64_t>(arg_addr(p, a[0]) + (static_cast<const uint8_t*>(at) - s)) : 0);
}

Value StringMemcmp(Interp&, Parser& p, std::vector<Value>& a) {
  const size_t n = length_arg(p, a[2]);
  // Zero bytes compare equal, and neither address is asked for memory.
  if (n == 0) return ret_int(0);
  return ret_int(sign(memcmp(arg_bytes(p, a[0], n, false), arg_bytes(p, a[1], n, false), n)));
}

Value StringMemset(Interp&, Parser& p, std::vector<Value>& a) {
  const size_t n = length_arg(p, a[2]);
  if (n > 0) std::memset(arg_bytes(p, a[0], n, true), static_cast<int>(to_int(p, a[1])), n);
  return ret_int(static_cast<int64_t>(arg_addr(p, a[0])));
}

Value StringStrcat(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string head = arg_string(p, a[0]);
  // Both strings are copied out before anything is written, so appending a string to itself ends
  // properly: "ab" becomes "abab". Writing starts on the old terminator.
  put_string(p, arg_addr(p, a[0]) + head.size(), arg_string(p, a[1]));
  return a[0];
}

Value StringStrncat(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string head = arg_string(p, a[0]);
  // At most n characters are taken from the source, so it needs no terminator within them.
  put_string(p, arg_addr(p, a[0]) + head.size(), read_bounded(p, arg_addr(p, a[1]), length_arg(p, a[2])));
  return a[0];
}

Value StringStrcmp(Interp&, Parser& p, std::vector<Value>& a) {
  return ret_int(strcmp(arg_string(p, a[0]).c_str(), arg_string(p, a[1]).c_str()));
}

Value StringStrncmp(Interp&, Parser& p, std::vector<Value>& a) {
  const size_t n = length_arg(p, a[2]);
  // Bounding both reads lets the script compare fields that fill their n bytes without a
  // terminator.
  return ret_int(
      strncmp(read_bounded(p, arg_addr(p, a[0]), n).c_str(), read_bounded(p, arg_addr(p, a[1]), n).c_str(), n));
}

Value StringStrcoll(Interp&, Parser& p, std::vector<Value>& a) {
  // The order follows the locale set in the program, so it may differ from strcmp's.
  return ret_int(strcoll(arg_string(p, a[0]).c_str(), arg_string(p, a[1]).c_str()));
}

Value StringStrcpy(Interp&, Parser& p, std::vector<Value>& a) {
  put_string(p, arg_addr(p, a[0]), arg_string(p, a[1]));
  return a[0];
}

Value StringStrncpy(Interp&, Parser& p, std::vector<Value>& a) {
  const size_t n = length_arg(p, a[2]);
  // Read before the target is cleared, so source and target may overlap. The copy below relies on
  // s being no longer than n.
  const std::string s = read_bounded(p, arg_addr(p, a[1]), n);
  if (n > 0) {
    uint8_t* d = arg_bytes(p, a[0], n, true);
    // Pads as C requires: "ab" with n = 5 gives two letters and three zeros. When the source has n
    // or more characters, no terminator is written.
    std::memset(d, 0, n);
    std::memcpy(d, s.data(), s.size());
  }
  return a[0];
}

Value StringStrcspn(Interp&, Parser& p, std::vector<Value>& a) {
  return ret_int(static_cast<int64_t>(strcspn(arg_string(p, a[0]).c_str(), arg_string(p, a[1]).c_str())));
}

Value StringStrspn(Interp&, Parser& p, std::vector<Value>& a) {
  return ret_int(static_cast<int64_t>(strspn(arg_string(p, a[0]).c_str(), arg_string(p, a[1]).c_str())));
}

Value StringStrpbrk(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string s = arg_string(p, a[0]);
  return at_or_null(arg_addr(p, a[0]), s.find_first_of(arg_string(p, a[1])));
}

Value StringStrstr(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string s = arg_string(p, a[0]);
  // An empty search text is found at offset 0, so the result is then the start of s, as in C.
  return at_or_null(arg_addr(p, a[0]), s.find(arg_string(p, a[1])));
}

// A copy that the script may free: taken like malloc's blocks.
Value StringStrdup(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::string s = arg_string(p, a[0]);
  // One byte more for the terminator. If no block could be had, the write is skipped and the
  // script gets null.
  const Addr b = script_malloc(pc, s.size() + 1);
  if (b) put_string(p, b, s);
  return ret_int(static_cast<int64_t>(b));
}

// Each known message has a block of its own, as the system's are fixed
// texts; the messages of unknown numbers share one, written over.
Value StringStrerror(Interp&, Parser& p, std::vector<Value>& a) {
  const int n = static_cast<int>(to_int(p, a[0]));
  const std::string text = strerror(n);
  // The key is made from the text, so two numbers with the same message share a block. "Unknown
  // error 9999" and "Unknown error 9998" both use the plain key, which keeps a script that walks
  // through numbers from taking a block for each.
  const std::string key = text.compare(0, 13, "Unknown error") == 0 ? "strerror" : "strerror " + text;
  return ret_int(static_cast<int64_t>(kept_text(p, key, text.c_str())));
}

Value StringStrlen(Interp&, Parser& p, std::vector<Value>& a) {
  return ret_int(static_cast<int64_t>(arg_string(p, a[0]).size()));
}

// One token of s from start (0: none is left); where the next begins.
Addr next_token(Parser& p, Addr start, const std::string& delims, Addr* rest) {
  *rest = 0;
  if (start == 0) return 0;
  const std::string s = p.pc->read_string(p, start);
  // Leading delimiters are skipped, so empty fields yield no token. For "a,,b" at A with "," the
  // first call returns A, writes 0 at A + 1 and sets rest to A + 2; the second returns A + 3.
  const size_t b = s.find_first_not_of(delims);
  // rest is still 0 here, so a further call that continues from it also returns null.
  if (b == std::string::npos) return 0;
  const size_t e = s.find_first_of(delims, b);
  // The last token already ends at the string's own terminator, so nothing is written. rest points
  // at that terminator, where the next call finds an empty string and returns null.
  if (e == std::string::npos) {
    *rest = start + s.size();
  } else {
    *p.pc->mem(p, start + e, 1, true) = 0;
    *rest = start + e + 1;
  }
  return start + b;
}

Value StringStrtok(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr s = arg_addr(p, a[0]);
  Addr& next = pc.clib->strtok_next;
  // The start is passed by value, so it survives when next_token clears next through the pointer.
  // There is one such position per interpreter: starting on a second string loses the place in the
  // first.
  const Addr t = next_token(p, s ? s : next, arg_string(p, a[1]), &next);
  return ret_int(static_cast<int64_t>(t));
}

Value StringStrtok_r(Interp& pc, Parser& p, std::vector<Value>& a) {
  Addr s = arg_addr(p, a[0]);
  // The script's pointer variable is asked for before the string is cut, so a failure here leaves
  // the string whole.
  uint8_t* save = arg_bytes(p, a[2], 8, true);
  // A null string means continue, from the address that the previous call saved in these 8 bytes.
  if (!s) std::memcpy(&s, save, 8);
  Addr rest = 0;
  const Addr t = next_token(p, s, arg_string(p, a[1]), &rest);
  std::memcpy(pc.mem(p, arg_addr(p, a[2]), 8, true), &rest, 8);
  return ret_int(static_cast<int64_t>(t));
}

Value StringStrxfrm(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string s = arg_string(p, a[1]);
  const size_t n = length_arg(p, a[2]);
  const size_t need = strxfrm(nullptr, s.c_str(), 0);
  // need does not count the terminator: with need = 5, n = 6 writes 6 bytes, while n = 5 writes
  // none. The result is returned either way, so a script can call with n = 0 to learn the size.
  if (need < n) {
    std::vector<char> buf(need + 1);
    strxfrm(buf.data(), s.c_str(), need + 1);
    std::memcpy(arg_bytes(p, a[0], need + 1, true), buf.data(), need + 1);
  }
  return ret_int(static_cast<int64_t>(need));
}

}  // namespace

// index and rindex are older names served by the strchr and strrchr functions. A prototype must
// declare as many parameters as its function reads from a, and the empty entry must stay last.
const LibFuncEntry StringFunctions[] = {
    {StringStrchr, "char *index(char *,int);", nullptr},
    {StringMemcpy, "void *memcpy(void *,void *,int);", nullptr},
    {StringMemcpy, "void *memmove(void *,void *,int);", nullptr},
    {StringMemchr, "void *memchr(char *,int,int);", nullptr},
    {StringMemcmp, "int memcmp(void *,void *,int);", nullptr},
    {StringMemset, "void *memset(void *,int,int);", nullptr},
    {StringStrrchr, "char *rindex(char *,int);", nullptr},
    {StringStrcat, "char *strcat(char *,char *);", nullptr},
    {StringStrchr, "char *strchr(char *,int);", nullptr},
    {StringStrcoll, "int strcoll(char *,char *);", nullptr},
    {StringStrcmp, "int strcmp(char *,char *);", nullptr},
    {StringStrcpy, "char *strcpy(char *,char *);", nullptr},
    {StringStrcspn, "int strcspn(char *,char *);", nullptr},
    {StringStrdup, "char *strdup(char *);", nullptr},
    {StringStrerror, "char *strerror(int);", nullptr},
    {StringStrlen, "int strlen(char *);", nullptr},
    {StringStrncat, "char *strncat(char *,char *,int);", nullptr},
    {StringStrncmp, "int strncmp(char *,char *,int);", nullptr},
    {StringStrncpy, "char *strncpy(char *,char *,int);", nullptr},
    {StringStrpbrk, "char *strpbrk(char *,char *);", nullptr},
    {StringStrrchr, "char *strrchr(char *,int);", nullptr},
    {StringStrspn, "int strspn(char *,char *);", nullptr},
    {StringStrstr, "char *strstr(char *,char *);", nullptr},
    {StringStrtok, "char *strtok(char *,char *);", nullptr},
    {StringStrxfrm, "int strxfrm(char *,char *,int);", nullptr},
    {StringStrtok_r, "char *strtok_r(char *,char *,char **);", nullptr},
    {},
};

void StringSetupFunc(Interp& pc) {
  // A second definition is avoided when the stdlib setup has already run in this interpreter.
  if (!VariableLookup(pc, pc.intern("NULL"))) define_int_constant(pc, "NULL", 0);
}

}  // namespace pico
