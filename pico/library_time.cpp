// "time.h", "errno.h", "ctype.h" and "stdbool.h" for scripts. Broken-down
// times are opaque blocks of the script that hold the system's record; the
// record is copied in and out around each call, so a script never hands the
// system an address of its own.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "pico/interpreter.h"

namespace pico {

// Gives scripts their time, character-class, errno and bool headers. A handler takes its arguments
// from a vector of script values, converts them to the system's types, makes the system call and
// packs the outcome into one Value. The read and write helpers at the top move times between
// script memory and the system's record, and text results go through kept_text, because the local
// buffers end with the call. gmtime and localtime answer with the same block, kept in the
// interpreter's library state, so a later call overwrites an earlier result. The setup functions
// define the names and constants, and the two tables pair handlers with their script prototypes.
const LibConstant TimeDefines[] = {
    {"CLOCKS_PER_SEC", 1000000, 'i'},
    {nullptr, 0, 0},
};

namespace {

// The script's struct tm is declared with this size, and the copies ask for this many bytes of
// script memory. The system's record may be smaller than 56 bytes but not larger: the copies move
// sizeof(std::tm) bytes and would then run past the range that was asked for.
constexpr size_t tm_bytes = 56;
static_assert(sizeof(std::tm) <= tm_bytes, "a broken-down time fits the script's record");

// The record a script holds, as the system's: its zone name is the system's
// own, never what the script's bytes say.
std::tm read_tm(Parser& p, const Value& v) {
  std::tm t{};
  std::memcpy(&t, arg_bytes(p, v, tm_bytes, false), sizeof t);
  // tzset fills tzname from the time zone settings, so it has to run before the name is picked. A
  // positive tm_isdst takes the summer name in slot 1; zero and the negative "unknown" take slot
  // 0. Without the replacement, a format with %Z would follow whatever pointer the script's bytes
  // happen to form.
  tzset();
  t.tm_zone = tzname[t.tm_isdst > 0 ? 1 : 0];
  return t;
}

// The record handed to the script: the system's zone name stays the
// system's, the script's copy holds no address of it.
void write_tm(Parser& p, Addr a, const std::tm& t) {
  std::tm copy = t;
  copy.tm_zone = nullptr;
  std::memcpy(p.pc->mem(p, a, tm_bytes, true), &copy, sizeof copy);
}

// A time read from the script's int.
time_t read_time(Parser& p, const Value& v) {
  // The script keeps a time in four bytes, while time_t may be wider. Exactly four bytes are read
  // and then widened with their sign, so -1 stands for one second before the start of 1970.
  int32_t x;
  std::memcpy(&x, arg_bytes(p, v, 4, false), 4);
  return static_cast<time_t>(x);
}

// gmtime and localtime share one record, as the system's do.
Value shared_tm(Parser& p, const std::tm* t) {
  // A failed conversion arrives as a null pointer and becomes the script's null; the shared record
  // then keeps its earlier contents.
  if (!t) return ret_int(0);
  Interp& pc = *p.pc;
  // A reference, so that the address allocated on first use is stored in the library state and
  // found again by the next call.
  Addr& a = pc.clib->tm_static;
  if (!a) a = pc.alloc(&p, tm_bytes, false);
  write_tm(p, a, *t);
  return ret_int(static_cast<int64_t>(a));
}

Value StdAsctime(Interp&, Parser& p, std::vector<Value>& a) {
  const std::tm t = read_tm(p, a[0]);
  char buf[64];
  // The layout is that of asctime: %e pads the day with a space, as in "Thu Jan  1 00:00:00 1970"
  // and a line end. strftime is given the size of buf, so odd field values in the script's record
  // can't make it write past the end.
  strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y\n", &t);
  return ret_int(static_cast<int64_t>(kept_text(p, "asctime", buf)));
}

Value StdClock(Interp&, Parser&, std::vector<Value>&) { return ret_int(static_cast<int32_t>(clock())); }

Value StdCtime(Interp&, Parser& p, std::vector<Value>& a) {
  const time_t t = read_time(p, a[0]);
  char buf[64];
  return ret_int(static_cast<int64_t>(kept_text(p, "ctime", ctime_r(&t, buf))));
}

Value StdDifftime(Interp&, Parser& p, std::vector<Value>& a) {
  // The prototype passes both times as plain ints, not as pointers, so they are converted directly
  // and read_time is not used.
  return ret_double(difftime(static_cast<time_t>(to_int(p, a[0])), static_cast<time_t>(to_int(p, a[1]))));
}

Value StdGmtime(Interp&, Parser& p, std::vector<Value>& a) {
  const time_t t = read_time(p, a[0]);
  std::tm r{};
  return shared_tm(p, gmtime_r(&t, &r));
}

Value StdGmtime_r(Interp&, Parser& p, std::vector<Value>& a) {
  const time_t t = read_time(p, a[0]);
  std::tm r{};
  // On failure the script's record is left untouched and the answer is null; on success the answer
  // is the address the script passed in.
  if (!gmtime_r(&t, &r)) return ret_int(0);
  write_tm(p, arg_addr(p, a[1]), r);
  return ret_int(static_cast<int64_t>(arg_addr(p, a[1])));
}

Value StdLocaltime(Interp&, Parser& p, std::vector<Value>& a) {
  const time_t t = read_time(p, a[0]);
  std::tm r{};
  return shared_tm(p, localtime_r(&t, &r));
}

Value StdMktime(Interp&, Parser& p, std::vector<Value>& a) {
  std::tm t = read_tm(p, a[0]);
  // mktime reads the fields as local time and also brings them into range: 32 January becomes 1
  // February. That is why the record is written back afterwards, with the weekday and the day of
  // the year filled in.
  const time_t r = mktime(&t);
  write_tm(p, arg_addr(p, a[0]), t);
  return ret_int(static_cast<int32_t>(r));
}

Value StdTimegm(Interp&, Parser& p, std::vector<Value>& a) {
  std::tm t = read_tm(p, a[0]);
  // Same path as mktime, but the fields are read as UTC, so the local time zone doesn't shift the
  // result.
  const time_t r = timegm(&t);
  write_tm(p, arg_addr(p, a[0]), t);
  return ret_int(static_cast<int32_t>(r));
}

Value StdTime(Interp&, Parser& p, std::vector<Value>& a) {
  const time_t t = time(nullptr);
  const int32_t v = static_cast<int32_t>(t);
  // A null argument is allowed and means that only the return value is wanted; otherwise the same
  // four bytes are stored through the pointer as well.
  if (arg_addr(p, a[0])) std::memcpy(arg_bytes(p, a[0], 4, true), &v, 4);
  return ret_int(v);
}

Value StdStrftime(Interp&, Parser& p, std::vector<Value>& a) {
  const int64_t max = static_cast<int32_t>(to_int(p, a[1]));
  const std::string format = arg_string(p, a[2]);
  const std::tm t = read_tm(p, a[3]);
  // The size is tested after the other arguments have been read, so a size of zero or less gives 0
  // without touching the target.
  if (max <= 0) return ret_int(0);
  // The working buffer follows the script's size but stops at 1048576 bytes, so a huge size
  // doesn't allocate as much. strftime is told the size without the extra byte, so with a size of
  // 10 it yields at most 9 characters and its terminator, which is what the script's buffer holds.
  std::vector<char> buf(static_cast<size_t>(std::min<int64_t>(max, 1 << 20)) + 1, 0);
  const size_t n = strftime(buf.data(), buf.size() - 1, format.c_str(), &t);
  if (n == 0) return ret_int(0);
  put_string(p, arg_addr(p, a[0]), std::string(buf.data(), n));
  return ret_int(static_cast<int64_t>(n));
}

Value StdStrptime(Interp&, Parser& p, std::vector<Value>& a) {
  const std::string s = arg_string(p, a[0]);
  // Parsing starts from the script's present record, since strptime sets only the fields its
  // format names; the others come back unchanged.
  std::tm t = read_tm(p, a[2]);
  const char* end = strptime(s.c_str(), arg_string(p, a[1]).c_str(), &t);
  if (!end) return ret_int(0);
  write_tm(p, arg_addr(p, a[2]), t);
  // end points into the local copy of the text, which is of no use to the script. Its distance
  // from the start is added to the script's own address: after 10 characters read, the answer is
  // the argument plus 10.
  return ret_int(static_cast<int64_t>(arg_addr(p, a[0]) + static_cast<Addr>(end - s.c_str())));
}

// The character classes: defined for a char value, EOF and an unsigned char.
bool in_range(int64_t c) { return c >= -128 && c <= 255; }
// The C functions accept 0 to 255 and EOF only. A negative char is moved up by 256, so -2 is
// looked up as 254, while -1 stays EOF and belongs to no class.
int as_char(int64_t c) { return c < 0 && c != EOF ? static_cast<int>(c + 256) : static_cast<int>(c); }

// The range test stands before the call, as the system's functions are undefined outside it: 300
// gives 0 without a lookup. The system may answer with any nonzero number, which is turned into 1.
#define CTYPE(Name, fn)                                      \
  Value Name(Interp&, Parser& p, std::vector<Value>& a) {    \
    const int64_t c = static_cast<int32_t>(to_int(p, a[0])); \
    return ret_int(in_range(c) && fn(as_char(c)) ? 1 : 0);   \
  }

CTYPE(StdIsalnum, isalnum)
CTYPE(StdIsalpha, isalpha)
CTYPE(StdIscntrl, iscntrl)
CTYPE(StdIsdigit, isdigit)
CTYPE(StdIsgraph, isgraph)
CTYPE(StdIslower, islower)
CTYPE(StdIsprint, isprint)
CTYPE(StdIspunct, ispunct)
CTYPE(StdIsspace, isspace)
CTYPE(StdIsupper, isupper)
CTYPE(StdIsxdigit, isxdigit)

Value StdIsblank(Interp&, Parser& p, std::vector<Value>& a) {
  const int64_t c = static_cast<int32_t>(to_int(p, a[0]));
  return ret_int(c == 9 || c == 32 ? 1 : 0);
}

Value StdIsascii(Interp&, Parser& p, std::vector<Value>& a) {
  // The unsigned cast lets one comparison cover both ends: -1 becomes 4294967295 and fails like
  // 128 does.
  return ret_int(static_cast<uint32_t>(to_int(p, a[0])) < 128 ? 1 : 0);
}

Value StdToascii(Interp&, Parser& p, std::vector<Value>& a) { return ret_int(to_int(p, a[0]) & 0x7f); }

Value StdTolower(Interp&, Parser& p, std::vector<Value>& a) {
  const int64_t c = static_cast<int32_t>(to_int(p, a[0]));
  // EOF and values outside the range come back unchanged. A negative char is looked up in its
  // unsigned form, and the answer is in that form too.
  return ret_int(in_range(c) && c != EOF ? tolower(as_char(c)) : c);
}

Value StdToupper(Interp&, Parser& p, std::vector<Value>& a) {
  const int64_t c = static_cast<int32_t>(to_int(p, a[0]));
  return ret_int(in_range(c) && c != EOF ? toupper(as_char(c)) : c);
}

}  // namespace

// Handlers index their arguments without testing the count, so a prototype must declare at least
// as many parameters as its handler reads. The empty entry closes the table.
const LibFuncEntry StdTimeFunctions[] = {
    {StdAsctime, "char *asctime(struct tm *);", nullptr},
    {StdClock, "time_t clock();", nullptr},
    {StdCtime, "char *ctime(int *);", nullptr},
    {StdDifftime, "double difftime(int, int);", nullptr},
    {StdGmtime, "struct tm *gmtime(int *);", nullptr},
    {StdGmtime_r, "struct tm *gmtime_r(int *, struct tm *);", nullptr},
    {StdLocaltime, "struct tm *localtime(int *);", nullptr},
    {StdMktime, "int mktime(struct tm *ptm);", nullptr},
    {StdTime, "int time(int *);", nullptr},
    {StdStrftime, "int strftime(char *, int, char *, struct tm *);", nullptr},
    {StdStrptime, "char *strptime(char *, char *, struct tm *);", nullptr},
    {StdTimegm, "int timegm(struct tm *);", nullptr},
    {},
};

const LibFuncEntry StdCtypeFunctions[] = {
    {StdIsalnum, "int isalnum(int);", nullptr},
    {StdIsalpha, "int isalpha(int);", nullptr},
    {StdIsascii, "int isascii(int);", nullptr},
    {StdIsblank, "int isblank(int);", nullptr},
    {StdIscntrl, "int iscntrl(int);", nullptr},
    {StdIsdigit, "int isdigit(int);", nullptr},
    {StdIsgraph, "int isgraph(int);", nullptr},
    {StdIslower, "int islower(int);", nullptr},
    {StdIsprint, "int isprint(int);", nullptr},
    {StdIspunct, "int ispunct(int);", nullptr},
    {StdIsspace, "int isspace(int);", nullptr},
    {StdIsupper, "int isupper(int);", nullptr},
    {StdIsxdigit, "int isxdigit(int);", nullptr},
    {StdToascii, "int toascii(int);", nullptr},
    {StdTolower, "int tolower(int);", nullptr},
    {StdToupper, "int toupper(int);", nullptr},
    {},
};

void StdTimeSetupFunc(Interp& pc) {
  opaque_struct(pc, "tm", static_cast<int>(tm_bytes));
  // The entry with a null name ends the loop, and only entries of kind 'i' are defined as ints.
  for (const LibConstant* c = TimeDefines; c->name; ++c)
    if (c->kind == 'i') define_int_constant(pc, c->name, static_cast<int64_t>(c->value));
}

void StdErrnoSetupFunc(Interp& pc) {
  static const std::pair<const char*, int> numbers[] = {
      {"EACCES", EACCES},
      {"EADDRINUSE", EADDRINUSE},
      {"EADDRNOTAVAIL", EADDRNOTAVAIL},
      {"EAFNOSUPPORT", EAFNOSUPPORT},
      {"EAGAIN", EAGAIN},
      {"EALREADY", EALREADY},
      {"EBADF", EBADF},
      {"EBADMSG", EBADMSG},
      {"EBUSY", EBUSY},
      {"ECANCELED", ECANCELED},
      {"ECHILD", ECHILD},
      {"ECONNABORTED", ECONNABORTED},
      {"ECONNREFUSED", ECONNREFUSED},
      {"ECONNRESET", ECONNRESET},
      {"EDEADLK", EDEADLK},
      {"EDESTADDRREQ", EDESTADDRREQ},
      {"EDOM", EDOM},
      {"EDQUOT", EDQUOT},
      {"EEXIST", EEXIST},
      {"EFAULT", EFAULT},
      {"EFBIG", EFBIG},
      {"EHOSTUNREACH", EHOSTUNREACH},
      {"EIDRM", EIDRM},
      {"EILSEQ", EILSEQ},
      {"EINPROGRESS", EINPROGRESS},
      {"EINTR", EINTR},
      {"EINVAL", EINVAL},
      {"EIO", EIO},
      {"EISCONN", EISCONN},
      {"EISDIR", EISDIR},
      {"ELOOP", ELOOP},
      {"EMFILE", EMFILE},
      {"EMLINK", EMLINK},
      {"EMSGSIZE", EMSGSIZE},
      {"EMULTIHOP", EMULTIHOP},
      {"ENAMETOOLONG", ENAMETOOLONG},
      {"ENETDOWN", ENETDOWN},
      {"ENETRESET", ENETRESET},
      {"ENETUNREACH", ENETUNREACH},
      {"ENFILE", ENFILE},
      {"ENOBUFS", ENOBUFS},
      {"ENODATA", ENODATA},
      {"ENODEV", ENODEV},
      {"ENOENT", ENOENT},
      {"ENOEXEC", ENOEXEC},
      {"ENOLCK", ENOLCK},
      {"ENOLINK", ENOLINK},
      {"ENOMEM", ENOMEM},
      {"ENOMSG", ENOMSG},
      {"ENOPROTOOPT", ENOPROTOOPT},
      {"ENOSPC", ENOSPC},
      {"ENOSR", ENOSR},
      {"ENOSTR", ENOSTR},
      {"ENOSYS", ENOSYS},
      {"ENOTCONN", ENOTCONN},
      {"ENOTDIR", ENOTDIR},
      {"ENOTEMPTY", ENOTEMPTY},
      {"ENOTRECOVERABLE", ENOTRECOVERABLE},
      {"ENOTSOCK", ENOTSOCK},
      {"ENOTSUP", ENOTSUP},
      {"ENOTTY", ENOTTY},
      {"ENXIO", ENXIO},
      {"EOPNOTSUPP", EOPNOTSUPP},
      {"EOVERFLOW", EOVERFLOW},
      {"EOWNERDEAD", EOWNERDEAD},
      {"EPERM", EPERM},
      {"EPIPE", EPIPE},
      {"EPROTO", EPROTO},
      {"EPROTONOSUPPORT", EPROTONOSUPPORT},
      {"EPROTOTYPE", EPROTOTYPE},
      {"ERANGE", ERANGE},
      {"EROFS", EROFS},
      {"ESPIPE", ESPIPE},
      {"ESRCH", ESRCH},
      {"ESTALE", ESTALE},
      {"ETIME", ETIME},
      {"ETIMEDOUT", ETIMEDOUT},
      {"ETXTBSY", ETXTBSY},
      {"EWOULDBLOCK", EWOULDBLOCK},
      {"EXDEV", EXDEV},
  };
  for (const auto& [name, value] : numbers) define_int_constant(pc, name, value);
  // errno: the script's copy follows the system's across every library call.
  Symbol* e = define_library_variable(pc, "errno", pc.IntType, true);
  Parser p = library_parser(pc);
  const int32_t now = errno;
  // The variable gets the current errno first, and its address is put into errno_addr only after
  // that.
  std::memcpy(pc.mem(p, e->addr, 4, true), &now, 4);
  pc.errno_addr = e->addr;
}

void StdboolSetupFunc(Interp& pc) {
  define_int_constant(pc, "true", 1);
  define_int_constant(pc, "false", 0);
  define_int_constant(pc, "__bool_true_false_are_defined", 1);
}

}  // namespace pico
