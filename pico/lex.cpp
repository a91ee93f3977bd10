// The lexer of C scripts: a whole text becomes a token buffer in one pass.
// Names and string constants are interned; every constant is bounded.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "pico/interpreter.h"

namespace pico {

namespace {

struct Word {
  const char* text;
  Tok tok;
};

const Word reserved_words[] = {
    {"sizeof", TokenSizeof},
    {"int", TokenIntType},
    {"char", TokenCharType},
    {"float", TokenFloatType},
    {"double", TokenDoubleType},
    {"void", TokenVoidType},
    {"enum", TokenEnumType},
    {"long", TokenLongType},
    {"signed", TokenSignedType},
    {"short", TokenShortType},
    {"static", TokenStaticType},
    {"auto", TokenAutoType},
    {"register", TokenRegisterType},
    {"extern", TokenExternType},
    {"struct", TokenStructType},
    {"union", TokenUnionType},
    {"unsigned", TokenUnsignedType},
    {"typedef", TokenTypedef},
    {"continue", TokenContinue},
    {"do", TokenDo},
    {"else", TokenElse},
    {"for", TokenFor},
    {"goto", TokenGoto},
    {"if", TokenIf},
    {"while", TokenWhile},
    {"break", TokenBreak},
    {"switch", TokenSwitch},
    {"case", TokenCase},
    {"default", TokenDefault},
    {"return", TokenReturn},
    {"new", TokenNew},
    {"delete", TokenDelete},
};

const Word directives[] = {
    {"define", TokenHashDefine}, {"include", TokenHashInclude}, {"if", TokenHashIf},       {"ifdef", TokenHashIfdef},
    {"ifndef", TokenHashIfndef}, {"else", TokenHashElse},       {"endif", TokenHashEndif},
};

struct LexState {
  Interp& pc;
  Source& src;
  const std::string& s;
  size_t Pos = 0;
  int Line = 1;
  size_t line_start = 0;
  int Column() const { return static_cast<int>(Pos - line_start); }
};

// Reports a lexing error at the position reached and ends the script.
[[noreturn]] void LexFail(LexState& ls, const char* format, const std::vector<MsgArg>& args = {}) {
  Parser p;
  p.pc = &ls.pc;
  p.src = &ls.src;
  Token t;
  t.tok = TokenEOF;
  t.line = ls.Line;
  t.column = ls.Column();
  ls.src.tokens.push_back(t);
  p.Pos = ls.src.tokens.size() - 1;
  ProgramFail(p, format, args);
}

int hexval(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One character of a string or character constant, escapes resolved.
int unescape(LexState& ls) {
  const std::string& s = ls.s;
  if (ls.Pos >= s.size()) LexFail(ls, "unterminated constant");
  int c = static_cast<unsigned char>(s[ls.Pos++]);
  if (c != '\\') return c;
  if (ls.Pos >= s.size()) LexFail(ls, "unterminated constant");
  c = static_cast<unsigned char>(s[ls.Pos++]);
  switch (c) {
    case 'n':
      return '\n';
    case 't':
      return '\t';
    case 'r':
      return '\r';
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'v':
      return '\v';
    case 'x': {
      int v = 0, n = 0;
      while (ls.Pos < s.size() && hexval(s[ls.Pos]) >= 0 && n < 2) v = v * 16 + hexval(s[ls.Pos++]), ++n;
      return v;
    }
    default:
      if (c >= '0' && c <= '7') {
        int v = c - '0', n = 1;
        while (ls.Pos < s.size() && s[ls.Pos] >= '0' && s[ls.Pos] <= '7' && n < 3) v = v * 8 + (s[ls.Pos++] - '0'), ++n;
        return v & 0xff;
      }
      return c;  // \\ \' \" \? and any other character stand for themselves
  }
}

void number(LexState& ls, Token& t) {
  const std::string& s = ls.s;
  const char* start = s.c_str() + ls.Pos;
  char* end = nullptr;
  bool is_float = false;
  size_t k = ls.Pos;
  if (s[k] == '0' && k + 1 < s.size() && (s[k + 1] == 'x' || s[k + 1] == 'X')) {
    errno = 0;
    unsigned long long v = strtoull(start, &end, 16);
    if (end == start + 2) LexFail(ls, "bad number");
    t.ival = static_cast<int64_t>(v);
    if (errno == ERANGE || v > 0xffffffffULL) t.is_long = true;
    if (v > 0x7fffffffULL && v <= 0xffffffffULL) t.is_unsigned = true;
  } else {
    while (k < s.size() && isdigit(static_cast<unsigned char>(s[k]))) ++k;
    if (k < s.size() && (s[k] == '.' || s[k] == 'e' || s[k] == 'E')) is_float = true;
    if (is_float) {
      t.fval = strtod(start, &end);
    } else {
      errno = 0;
      unsigned long long v = (s[ls.Pos] == '0') ? strtoull(start, &end, 8) : strtoull(start, &end, 10);
      t.ival = static_cast<int64_t>(v);
      if (errno == ERANGE || v > 0x7fffffffULL) t.is_long = true;
    }
  }
  ls.Pos = static_cast<size_t>(end - s.c_str());
  t.tok = is_float ? TokenFloatConstant : TokenIntegerConstant;
  // Suffixes.
  while (ls.Pos < s.size() && strchr("uUlLfF", s[ls.Pos])) {
    char c = s[ls.Pos++];
    if (c == 'l' || c == 'L') t.is_long = true;
    if (c == 'u' || c == 'U') t.is_unsigned = true;
  }
  if (ls.Pos < s.size() && (isalnum(static_cast<unsigned char>(s[ls.Pos])) || s[ls.Pos] == '_'))
    LexFail(ls, "bad number");
}

}  // namespace

Source* LexAnalyse(Interp& pc, const std::string& file, std::string text) {
  auto owned = std::make_unique<Source>();
  Source* src = owned.get();
  pc.sources.push_back(std::move(owned));
  src->file = pc.intern(file);
  src->text = std::move(text);
  LexState ls{pc, *src, src->text};
  const std::string& s = src->text;
  bool line_begins = true;
  bool in_define = false;     // tokens of a #define line: the line end is kept
  bool after_define = false;  // the next identifier is the macro's name
  while (true) {
    // Blanks, comments and line ends.
    while (ls.Pos < s.size()) {
      char c = s[ls.Pos];
      if (c == '\n') {
        if (in_define) {
          Token e;
          e.tok = TokenEndOfLine;
          e.line = ls.Line;
          e.column = ls.Column();
          src->tokens.push_back(e);
          in_define = false;
        }
        ++ls.Pos;
        ++ls.Line;
        ls.line_start = ls.Pos;
        line_begins = true;
      } else if (c == '\\' && ls.Pos + 1 < s.size() && s[ls.Pos + 1] == '\n') {
        ls.Pos += 2;
        ++ls.Line;
        ls.line_start = ls.Pos;
      } else if (isspace(static_cast<unsigned char>(c))) {
        ++ls.Pos;
      } else if (c == '/' && ls.Pos + 1 < s.size() && s[ls.Pos + 1] == '/') {
        while (ls.Pos < s.size() && s[ls.Pos] != '\n') ++ls.Pos;
      } else if (c == '/' && ls.Pos + 1 < s.size() && s[ls.Pos + 1] == '*') {
        ls.Pos += 2;
        while (ls.Pos < s.size() && !(s[ls.Pos] == '*' && ls.Pos + 1 < s.size() && s[ls.Pos + 1] == '/')) {
          if (s[ls.Pos] == '\n') ++ls.Line, ls.line_start = ls.Pos + 1;
          ++ls.Pos;
        }
        if (ls.Pos >= s.size()) LexFail(ls, "comment not closed");
        ls.Pos += 2;
      } else {
        break;
      }
    }
    Token t;
    t.line = ls.Line;
    t.column = ls.Column();
    if (ls.Pos >= s.size()) {
      if (in_define) {
        Token e = t;
        e.tok = TokenEndOfLine;
        src->tokens.push_back(e);
      }
      t.tok = TokenEOF;
      src->tokens.push_back(t);
      break;
    }
    const bool first_on_line = line_begins;
    line_begins = false;
    const char c = s[ls.Pos];
    const char n1 = ls.Pos + 1 < s.size() ? s[ls.Pos + 1] : 0;
    const char n2 = ls.Pos + 2 < s.size() ? s[ls.Pos + 2] : 0;
    if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t b = ls.Pos;
      while (ls.Pos < s.size() && (isalnum(static_cast<unsigned char>(s[ls.Pos])) || s[ls.Pos] == '_')) ++ls.Pos;
      std::string w = s.substr(b, ls.Pos - b);
      t.tok = TokenIdentifier;
      for (const Word& r : reserved_words)
        if (w == r.text) t.tok = r.tok;
      if (t.tok == TokenIdentifier) t.text = pc.intern(w);
      src->tokens.push_back(t);
      if (after_define && t.tok == TokenIdentifier) {
        after_define = false;
        if (ls.Pos < s.size() && s[ls.Pos] == '(') {
          Token o;
          o.tok = TokenOpenMacroBracket;
          o.line = ls.Line;
          o.column = ls.Column();
          ++ls.Pos;
          src->tokens.push_back(o);
        }
      }
      continue;
    }
    after_define = false;
    if (c == '#' && first_on_line) {
      ++ls.Pos;
      while (ls.Pos < s.size() && (s[ls.Pos] == ' ' || s[ls.Pos] == '\t')) ++ls.Pos;
      size_t b = ls.Pos;
      while (ls.Pos < s.size() && isalpha(static_cast<unsigned char>(s[ls.Pos]))) ++ls.Pos;
      std::string w = s.substr(b, ls.Pos - b);
      t.tok = TokenNone;
      for (const Word& d : directives)
        if (w == d.text) t.tok = d.tok;
      if (t.tok == TokenNone) LexFail(ls, "unknown directive '#%s'", {w});
      src->tokens.push_back(t);
      if (t.tok == TokenHashDefine) in_define = after_define = true;
      if (t.tok == TokenHashInclude) {
        // A header name in angle brackets is read as a string constant.
        while (ls.Pos < s.size() && (s[ls.Pos] == ' ' || s[ls.Pos] == '\t')) ++ls.Pos;
        if (ls.Pos < s.size() && s[ls.Pos] == '<') {
          Token h;
          h.line = ls.Line;
          h.column = ls.Column();
          size_t e = s.find('>', ls.Pos);
          size_t nl = s.find('\n', ls.Pos);
          if (e == std::string::npos || (nl != std::string::npos && nl < e)) LexFail(ls, "\"filename.h\" expected");
          h.tok = TokenStringConstant;
          h.text = pc.intern(s.substr(ls.Pos + 1, e - ls.Pos - 1));
          ls.Pos = e + 1;
          src->tokens.push_back(h);
        }
      }
      continue;
    }
    if (isdigit(static_cast<unsigned char>(c)) || (c == '.' && isdigit(static_cast<unsigned char>(n1)))) {
      number(ls, t);
      src->tokens.push_back(t);
      continue;
    }
    if (c == '"') {
      std::string v;
      // Adjacent string constants join into one.
      while (ls.Pos < s.size() && s[ls.Pos] == '"') {
        ++ls.Pos;
        while (true) {
          if (ls.Pos >= s.size() || s[ls.Pos] == '\n') LexFail(ls, "string not closed");
          if (s[ls.Pos] == '"') break;
          v += static_cast<char>(unescape(ls));
        }
        ++ls.Pos;
        size_t k = ls.Pos;
        while (k < s.size() && isspace(static_cast<unsigned char>(s[k])) && !in_define) ++k;
        if (k < s.size() && s[k] == '"') {
          for (size_t j = ls.Pos; j < k; ++j)
            if (s[j] == '\n') ++ls.Line, ls.line_start = j + 1;
          ls.Pos = k;
        }
      }
      t.tok = TokenStringConstant;
      t.text = pc.intern(v);
      src->tokens.push_back(t);
      continue;
    }
    if (c == '\'') {
      ++ls.Pos;
      if (ls.Pos < s.size() && s[ls.Pos] == '\'') LexFail(ls, "empty character constant");
      int v = unescape(ls);
      if (ls.Pos >= s.size() || s[ls.Pos] != '\'') LexFail(ls, "character constant not closed");
      ++ls.Pos;
      t.tok = TokenCharacterConstant;
      t.ival = static_cast<signed char>(v);
      src->tokens.push_back(t);
      continue;
    }
    // Operators: the longest match first.
    struct Op {
      const char* text;
      Tok tok;
    };
    static const Op ops[] = {
        {"<<=", TokenShiftLeftAssign},
        {">>=", TokenShiftRightAssign},
        {"...", TokenEllipsis},
        {"+=", TokenAddAssign},
        {"-=", TokenSubtractAssign},
        {"*=", TokenMultiplyAssign},
        {"/=", TokenDivideAssign},
        {"%=", TokenModulusAssign},
        {"&=", TokenBitAndAssign},
        {"|=", TokenBitOrAssign},
        {"^=", TokenBitXorAssign},
        {"||", TokenLogicalOr},
        {"&&", TokenLogicalAnd},
        {"==", TokenEqual},
        {"!=", TokenNotEqual},
        {"<=", TokenLessEqual},
        {">=", TokenGreaterEqual},
        {"<<", TokenShiftLeft},
        {">>", TokenShiftRight},
        {"++", TokenIncrement},
        {"--", TokenDecrement},
        {"->", TokenArrow},
        {",", TokenComma},
        {"=", TokenAssign},
        {"?", TokenQuestionMark},
        {":", TokenColon},
        {"|", TokenBitOr},
        {"^", TokenBitXor},
        {"&", TokenAmpersand},
        {"<", TokenLessThan},
        {">", TokenGreaterThan},
        {"+", TokenPlus},
        {"-", TokenMinus},
        {"*", TokenAsterisk},
        {"/", TokenSlash},
        {"%", TokenModulus},
        {"!", TokenNot},
        {"~", TokenBitNot},
        {"[", TokenLeftSquareBracket},
        {"]", TokenRightSquareBracket},
        {".", TokenDot},
        {"(", TokenOpenBracket},
        {")", TokenCloseBracket},
        {";", TokenSemicolon},
        {"{", TokenLeftBrace},
        {"}", TokenRightBrace},
    };
    bool found = false;
    for (const Op& o : ops) {
      size_t len = strlen(o.text);
      if (o.text[0] == c && (len < 2 || o.text[1] == n1) && (len < 3 || o.text[2] == n2)) {
        ls.Pos += len;
        t.tok = o.tok;
        found = true;
        break;
      }
    }
    if (!found) {
      char bad[2] = {c, 0};
      if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) bad[0] = '?';
      LexFail(ls, "illegal character '%s'", {bad});
    }
    src->tokens.push_back(t);
  }
  return src;
}

}  // namespace pico
