// Argument readers and shared helpers. Command handlers read their own
// arguments one character at a time through gtch/ungtch; the readers here
// build numbers, file names and name words on top of that pair. The rest of
// the file holds the standard checks of tree, node, taxon and character
// numbers and the small name, string, bit-table, fill and sort helpers that
// the whole program shares.
#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/core_private.h"

namespace {

// Every code from 0 to 32 (space, tab, line ends, control characters) is a
// blank for the readers. Negative values (the end-of-input value, or bytes
// above 127 delivered as signed chars) are not.
bool isblank32(int c) { return c >= 0 && c <= 32; }

bool isdig(int c) { return c >= '0' && c <= '9'; }

// White space of the C library, safe for any value gtch may return.
bool isspc(int c) { return c >= 0 && c <= UCHAR_MAX && std::isspace(c); }

int lowc(int c) { return std::tolower(static_cast<unsigned char>(c)); }

// Delimiters that end a name word and stay in the input.
bool isnamedelim(int c) {
  switch (c) {
    case '!':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '/':
    case '@':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '|':
      return true;
    default:
      return false;
  }
}

// Pushes back the character just read, unless it was the end of the input
// (stepping back then would give back the character before it).
void unget_unless_eof(int c) {
  if (c != EOF) ungtch();
}

// Bits set in each 16-bit value. The count of v + 1 is the count of v plus
// one, minus the trailing ones of v.
constexpr std::array<unsigned char, 65536> count_table() {
  std::array<unsigned char, 65536> t{};
  for (unsigned v = 0; v + 1 < 65536; ++v) {
    int trailing = 0;
    for (unsigned x = v; x & 1; x >>= 1) ++trailing;
    t[v + 1] = static_cast<unsigned char>(t[v] + 1 - trailing);
  }
  return t;
}

// The lowest (or highest) bit set in each byte; 8 (or 255) for none.
constexpr std::array<unsigned char, 256> bit_index_table(bool lowest) {
  std::array<unsigned char, 256> t{};
  t[0] = lowest ? 8 : 255;
  for (int b = 1; b < 256; ++b) {
    int lo = 0, hi = 0;
    while (!((b >> lo) & 1)) ++lo;
    for (int k = 0; k < 8; ++k)
      if ((b >> k) & 1) hi = k;
    t[b] = static_cast<unsigned char>(lowest ? lo : hi);
  }
  return t;
}

constexpr int MAX_INT_DIGITS = 15;
constexpr int MAX_DOUBLE_CHARS = 25;
constexpr size_t MAX_WORD_SHOWN = 64;  // characters of a word read by gtnumber kept for messages
constexpr double SORT_PLACED = 1e10;   // marks an entry already placed by mysorter

// The character c that ended a number's digits (and was read) starts an
// exponent ("1e3", "2.5E-4"): an "e" followed at once by a digit or a sign.
// The character after the "e" is looked at and left in the input.
bool exponent_follows(int c) {
  if (c != 'e' && c != 'E') return false;
  const int next = gtch();
  unget_unless_eof(next);
  return isdig(next) || next == '+' || next == '-';
}

// A number that a reader cannot take whole (one written with an exponent, or
// a count with a fraction) is not read up to there, its rest then running as
// another command or option: it is refused whole. word holds what was read of
// it; the rest of it, to a blank or ";", is taken for the message; taken says
// what the command takes.
[[noreturn]] void refuse_number(std::string word, const char* taken) {
  int c = gtch();
  while (c != EOF && !isblank32(c) && c != ';') {
    if (word.size() < MAX_WORD_SHOWN) word += static_cast<char>(c);
    c = gtch();
  }
  unget_unless_eof(c);
  errmsg(fmt("\"%s\" takes %s: cannot read \"%s\"", current_command ? current_command : "", taken, word));
}

// An unsigned decimal integer (see gtnu); with whole, a point followed by a
// digit right after the digits ("1.5") refuses the number, so that its
// fraction is not left to run as a command.
int read_integer(bool whole) {
  if (!isdig(peep())) return -1;
  long long value = 0;
  std::string digits;
  int c;
  while (isdig(c = gtch())) {
    digits += static_cast<char>(c);
    if (static_cast<int>(digits.size()) > MAX_INT_DIGITS)
      myerr("%s too long (max.: %i characters)\n", "Number", MAX_INT_DIGITS);
    value = value * 10 + (c - '0');
  }
  refuse_exponent_after(c, digits, false);
  if (whole && c == '.') {
    const int next = gtch();
    unget_unless_eof(next);
    if (isdig(next)) refuse_number(digits + '.', "whole numbers");
  }
  // A blank that ends the number is taken with it; anything else stays.
  if (!isblank32(c)) unget_unless_eof(c);
  if (value > INT_MAX) myerr("%s too large (max.: %i)\n", "Number", INT_MAX);
  return static_cast<int>(value);
}

}  // namespace

void refuse_exponent_after(int c, const std::string& digits, bool with_point) {
  if (exponent_follows(c))
    refuse_number(digits + static_cast<char>(c),
                  with_point ? "numbers in digits with at most one point" : "numbers in digits");
}

constexpr std::array<unsigned char, 65536> tmems = count_table();
constexpr std::array<unsigned char, 256> lobix = bit_index_table(true);
constexpr std::array<unsigned char, 256> hibix = bit_index_table(false);

// ---------------------------------------------------------------------------
// Readers of the command input
// ---------------------------------------------------------------------------

int peep() {
  int c = gtnb();
  unget_unless_eof(c);
  return c;
}

int gtnb() {
  int c;
  do c = gtch();
  while (isblank32(c));
  return c;
}

int gotc(int c) {
  int got = gtnb();
  if (got == c) return 1;
  unget_unless_eof(got);
  return 0;
}

void gott(int c) {
  int got;
  do got = gtch();
  while (got != c && got != EOF);
  unget_unless_eof(got);
}

// An unsigned decimal integer of at most 15 digits; -1 when none follows.
// The digits are converted wide, so a value that does not fit an int is
// refused instead of wrapping around.
int gtnu() { return read_integer(false); }

int gtcount() { return read_integer(true); }

// An unsigned decimal number with at most one point; -1.0 when none follows.
double gtdouble() {
  int c = peep();
  if (!isdig(c) && c != '.') return -1.0;
  std::string text;
  int points = 0;
  while (true) {
    c = gtch();
    if (c == '.') {
      if (points) break;
      ++points;
    } else if (!isdig(c)) {
      break;
    }
    if (static_cast<int>(text.size()) == MAX_DOUBLE_CHARS)
      myerr("%s too long (max.: %i characters)\n", "Number", MAX_DOUBLE_CHARS);
    text += static_cast<char>(c);
  }
  refuse_exponent_after(c, text, true);
  // A line end stays for the caller; other blanks are taken with the number.
  if (!isblank32(c) || c == '\n') unget_unless_eof(c);
  return std::strtod(text.c_str(), nullptr);
}

double gtdouble_signed() {
  const bool minus = gotc('-') != 0;
  const double x = gtdouble();
  return minus ? -std::abs(x) : x;
}

bool gtnumber(double* value, std::string* text) {
  text->clear();
  int c = gtnb();
  while (c != EOF && !isblank32(c) && c != ';') {
    if (text->size() < MAX_WORD_SHOWN) *text += static_cast<char>(c);
    c = gtch();
  }
  unget_unless_eof(c);
  // Digits with at most one point, then an optional exponent with its own digits.
  size_t i = 0, digits = 0;
  const std::string& t = *text;
  while (i < t.size() && isdig(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && isdig(t[i]); ++i) ++digits;
  if (!digits) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t exponent_start = i;
    while (i < t.size() && isdig(t[i])) ++i;
    if (i == exponent_start) return false;
  }
  if (i != t.size() || t.size() == MAX_WORD_SHOWN) return false;
  *value = std::strtod(t.c_str(), nullptr);
  return true;
}

int gtnubrack() {
  if (!gotc('[')) return -1;
  int n = gtnu();
  if (n < 0 || !gotc(']')) errmsg("Usage: \"[ Number ]\"");
  return n;
}

// A file name up to the next blank or ";" into cmdname; "^" stands for a
// blank. A name longer than cmdname holds is cut there and the rest stays in
// the input.
int rdfilename() {
  int len = 0;
  int c = gtnb();
  while (c != EOF && !isblank32(c) && c != ';' && len < CMDNAME_SIZE - 1) {
    cmdname[len++] = c == '^' ? ' ' : static_cast<char>(c);
    c = gtch();
  }
  cmdname[len] = '\0';
  unget_unless_eof(c);
  return len;
}

// A name word into cmdname: ends at white space (taken) or at a delimiter
// (left in the input). A word longer than cmdname holds is cut there and the
// rest stays in the input.
int getdastr() {
  int len = 0;
  int c = gtnb();
  while (true) {
    if (c == EOF) break;
    if (isspc(c)) break;
    if (isnamedelim(c) || len == CMDNAME_SIZE - 1) {
      ungtch();
      break;
    }
    cmdname[len++] = static_cast<char>(c);
    c = gtch();
  }
  cmdname[len] = '\0';
  return len;
}

// ---------------------------------------------------------------------------
// Checks of numbers already read
// ---------------------------------------------------------------------------

void isatree(int n) {
  isneg(n, "tree");
  islarg(n, tree_hooks.in_memory(), "Tree");
}

void isatax(int n) {
  isneg(n, "taxon");
  islarg(n, data_hooks.taxa(), "Taxon");
}

void isachar(int n) {
  isneg(n, "character");
  islarg(n, data_hooks.characters(), "Character");
}

void isanod(int n, int t) {
  isneg(n, "node");
  if (n >= tree_hooks.tree(t)[data_hooks.taxa()]) errmsg("No node", n, "in tree", t);
}

void isneg(int n, const char* what) {
  if (n < 0) errmsg("Must give", what, "number");
}

void islarg(int n, int limit, const char* what) {
  if (n >= limit) errmsg(what, "number", n, "?");
}

void chk_strlen(int len, int max, const char* what) {
  if (len > max) myerr("%s too long (max.: %i characters)\n", what, max);
}

// ---------------------------------------------------------------------------
// Strings, fills and bit tables
// ---------------------------------------------------------------------------

void makelower(char* s) {
  for (; *s; ++s) *s = static_cast<char>(lowc(*s));
}

int absol(int n) { return n < 0 ? -n : n; }

void chigra(int* a, int* b) {
  if (*b < *a) {
    int t = *a;
    *a = *b;
    *b = t;
  }
}

char* strend(char* s) { return s + std::strlen(s); }

int strlength(const char* s) { return static_cast<int>(std::strlen(s)); }

char* namov(const char* src, char* dst) {
  while ((*dst = *src++)) ++dst;
  return dst;
}

unsigned char* setb(int n, int v, unsigned char* dst) {
  if (n <= 0) return dst;
  std::memset(dst, v, n);
  return dst + n;
}

unsigned char* identb(int n, int first, unsigned char* dst) {
  for (int i = 0; i < n; ++i) *dst++ = static_cast<unsigned char>(first + i);
  return dst;
}

int* seti(int n, int v, int* dst) {
  for (int i = 0; i < n; ++i) *dst++ = v;
  return dst;
}

int* movi(int n, const int* src, int* dst) {
  if (n < 1) return dst;
  std::memmove(dst, src, n * sizeof(int));
  return dst + n;
}

int flobix(uint32_t w) {
  for (int shift = 0; shift < 32; shift += 8) {
    unsigned b = (w >> shift) & 0xff;
    if (b) return shift + lobix[b];
  }
  return 32;
}

int fhibix(uint32_t w) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned b = (w >> shift) & 0xff;
    if (b) return shift + hibix[b];
  }
  return -1;
}

int fmems(uint32_t w) { return tmems[w >> 16] + tmems[w & 0xffff]; }

// ---------------------------------------------------------------------------
// Name comparisons
// ---------------------------------------------------------------------------

int namecomp(const char* a, const char* b) {
  while (*a && lowc(*a) == lowc(*b)) ++a, ++b;
  return static_cast<signed char>(lowc(*a)) - static_cast<signed char>(lowc(*b));
}

int namtrun(const char* a, const char* b) { return namediff(a, b) == 0; }

int namediff(const char* a, const char* b) {
  for (; *a; ++a, ++b)
    if (lowc(*a) != lowc(*b)) return static_cast<unsigned char>(*a);
  return 0;
}

int namdiff(const char* b, const char* a) { return namediff(a, b); }

int find_isinstring_all_low(const char* s, const char* t) {
  if (!*t) return 0;
  for (; *s; ++s) {
    const char* p = s;
    const char* q = t;
    while (*q && lowc(*p) == lowc(*q)) ++p, ++q;
    if (!*q) return 1;
    if (!*p) return 0;  // s is shorter than t from here on
  }
  return 0;
}

// Matches an option word: exact prefix, or through the typo question when
// typos inside words are admitted.
int brevcomp(const char* typed, const char* name) {
  if (admit_inner_typos == 1) return needwunsch_typo(typed, name, "option") == 1 ? 0 : 1;
  for (; *typed; ++typed, ++name)
    if (*typed != *name) return static_cast<unsigned char>(*typed) - static_cast<unsigned char>(*name);
  return 0;
}

// ---------------------------------------------------------------------------
// Taxon names on output
// ---------------------------------------------------------------------------

const char* gimetrunc(const char* name) {
  junkstr = name;
  if (max_namesize_on_output > 0) {
    if (junkstr.size() > static_cast<size_t>(max_namesize_on_output)) junkstr.resize(max_namesize_on_output);
  } else if (max_namesize_on_output < 0) {
    size_t cut = std::min(junkstr.find('@'), junkstr.find("____"));
    if (cut != std::string::npos) junkstr.resize(cut);
  }
  return junkstr.c_str();
}

void gimetax(int i) {
  if (i >= data_hooks.taxa() || !data_hooks.taxon_names_on()) {
    joinem(i, " ");
    return;
  }
  const char* name = data_hooks.taxon_names()[i];
  int m = max_namesize_on_output;
  if (m < 0) {
    joiname(name);
    joinem(" ");
  } else if (m > 0 && m < Namesize) {
    size_t len = 0;
    while (len < static_cast<size_t>(m) && name[len]) ++len;
    joinem(std::string_view(name, len), " ");
  } else {
    joinem(name, " ");
  }
}

void termslist(const int* anc, int node, const char* t1, const char* t2, const char* t3, const char* t4) {
  auto text = [](const char* t) { return t ? t : ""; };
  joinem("(", text(t1), text(t2), text(t3), text(t4));
  // A chain of ancestors of a valid tree has fewer links than the tree has
  // nodes; the bound keeps a damaged array from looping.
  const int taxon_count = data_hooks.taxa();
  const int maxsteps = 2 * taxon_count + 2;
  for (int i = taxon_count - 1; i >= 0; --i) {
    if (anc[i] < taxon_count) continue;  // not in this tree
    bool inside = i == node;
    for (int x = anc[i], steps = 0; !inside && x >= taxon_count && steps < maxsteps; x = anc[x], ++steps) {
      if (x == node)
        inside = true;
      else if (x == taxon_count)
        break;
    }
    if (inside) gimetax(i);
  }
  joinem(")");
}

// ---------------------------------------------------------------------------
// Number lists, binary files, runner state
// ---------------------------------------------------------------------------

namespace {
int ndigits(int v) {
  int d = 1;
  while (v >= 10) v /= 10, ++d;
  return d;
}
}  // namespace

int numstrilen(const unsigned char* mask, int n) {
  int len = 1;
  for (int i = 0; i < n; ++i)
    if (mask[i]) len += ndigits(i) + 1;
  return len;
}

char* copynumstri(const unsigned char* mask, int n, char* dst) {
  *dst = '\0';
  bool first = true;
  for (int i = 0; i < n; ++i) {
    if (!mask[i]) continue;
    if (!first) *dst++ = ',';
    first = false;
    // Digits of i, written backwards into place.
    int d = ndigits(i);
    for (int k = d - 1, v = i; k >= 0; --k, v /= 10) dst[k] = static_cast<char>('0' + v % 10);
    dst += d;
    *dst = '\0';
  }
  return dst;
}

int geforbis(FILE* f, int check) {
  unsigned char b[4] = {0, 0, 0, 0};
  size_t got = std::fread(b, 1, 4, f);
  if (got < 4 && check) errmsg("Unexpected end of file");
  uint32_t v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return static_cast<int>(v);
}

// ---------------------------------------------------------------------------
// Sorting
// ---------------------------------------------------------------------------

// Writes into order the indices of the values in ascending order of value,
// ties in descending index order. The range of values is cut into buckets of
// equal width; within a bucket, each pass appends the entries equal to the
// current level and finds the next level.
void mysorter(const double* values, int* order, int n) {
  if (n <= 0) return;
  // The range is taken over the sortable values only (finite, below the
  // placed mark); the others could never be reached by the bucket walk.
  double lo = SORT_PLACED, hi = 0;
  for (int i = 0; i < n; ++i) {
    double v = values[i];
    if (!std::isfinite(v) || v >= SORT_PLACED) continue;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  if (lo == hi) {
    for (int i = 0; i < n; ++i) order[i] = i;
    return;
  }
  ArenaMark scratch;
  // One block: the doubles first (aligned), then the indices.
  double* vals = static_cast<double*>(loram(static_cast<uint64_t>(n) * (sizeof(double) + sizeof(int))));
  int* idx = reinterpret_cast<int*>(vals + n);
  int buckets = std::clamp(n / 10000, 2, 100);
  double width = (hi - lo) / buckets;
  int placed = 0;
  double from = lo;
  while (from <= hi) {
    double to = from + width;
    // When the width is lost to rounding at this magnitude, step to the next
    // representable value so the walk always moves on.
    if (to <= from) to = std::nextafter(from, HUGE_VAL);
    int cnt = 0;
    for (int i = 0; i < n; ++i)
      if (values[i] >= from && values[i] < to) {
        vals[cnt] = values[i];
        idx[cnt++] = i;
      }
    double level = from;
    while (true) {
      double next = SORT_PLACED;
      for (int k = cnt - 1; k >= 0; --k) {
        if (vals[k] == level) {
          order[placed++] = idx[k];
          vals[k] = SORT_PLACED;
        } else if (vals[k] < next) {
          next = vals[k];
        }
      }
      if (next == SORT_PLACED) break;
      level = next;
    }
    from = to;
  }
  // Values outside the sortable range (1e10 and above, infinite, not a
  // number) have no bucket; they go last in index order so that order is
  // always complete.
  if (placed < n) {
    unsigned char* seen = static_cast<unsigned char*>(zloram(n));
    for (int k = 0; k < placed; ++k) seen[order[k]] = 1;
    for (int i = 0; i < n; ++i)
      if (!seen[i]) order[placed++] = i;
  }
}
