// Type-safe printf-style formatting: each conversion takes the next argument
// and converts it to the type that the conversion asks for, so that a
// number of any width, or a text, prints correctly whatever the format says.
#include <cstdio>
#include <cstring>

#include "core/core.h"

namespace {

long long as_signed(const FmtArg& a) {
  switch (a.kind) {
    case FmtArg::Int:
      return a.i;
    case FmtArg::Uint:
      return static_cast<long long>(a.u);
    case FmtArg::Dbl:
      return static_cast<long long>(a.d);
    case FmtArg::Str:
      return 0;
  }
  return 0;
}

unsigned long long as_unsigned(const FmtArg& a) {
  switch (a.kind) {
    case FmtArg::Int:
      return static_cast<unsigned long long>(a.i);
    case FmtArg::Uint:
      return a.u;
    case FmtArg::Dbl:
      return static_cast<unsigned long long>(a.d);
    case FmtArg::Str:
      return 0;
  }
  return 0;
}

double as_double(const FmtArg& a) {
  switch (a.kind) {
    case FmtArg::Int:
      return static_cast<double>(a.i);
    case FmtArg::Uint:
      return static_cast<double>(a.u);
    case FmtArg::Dbl:
      return a.d;
    case FmtArg::Str:
      return 0.0;
  }
  return 0.0;
}

std::string as_text(const FmtArg& a) {
  switch (a.kind) {
    case FmtArg::Str:
      return a.s;
    case FmtArg::Int:
      return std::to_string(a.i);
    case FmtArg::Uint:
      return std::to_string(a.u);
    case FmtArg::Dbl:
      return std::to_string(a.d);
  }
  return {};
}

// Formats one value with a conversion spec that has no length modifier.
template <class T>
void put(std::string& out, const std::string& spec, T value) {
  int n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n <= 0) return;
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(buf.data(), buf.size(), spec.c_str(), value);
  out.append(buf.data(), static_cast<size_t>(n));
}

}  // namespace

std::string vfmt(const char* format, const std::vector<FmtArg>& args) {
  std::string out;
  if (!format) return out;
  size_t next = 0;
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      p += 2;
      continue;
    }
    // Collect flags, width and precision; a '*' takes an int argument.
    std::string spec = "%";
    ++p;
    while (*p && std::strchr("-+ #0'", *p)) spec += *p++;
    auto number_or_star = [&]() {
      if (*p == '*') {
        long long w = next < args.size() ? as_signed(args[next]) : 0;
        ++next;
        spec += std::to_string(w);
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') spec += *p++;
      }
    };
    number_or_star();
    if (*p == '.') {
      spec += *p++;
      number_or_star();
    }
    // Length modifiers are dropped: the argument's own type decides.
    while (*p && std::strchr("hlLqjzt", *p)) ++p;
    char conv = *p;
    if (!conv) break;
    ++p;
    static const FmtArg none(std::string_view{});
    const FmtArg& a = next < args.size() ? args[next] : none;
    const bool have = next < args.size();
    ++next;
    switch (conv) {
      case 'd':
      case 'i':
        put(out, spec + "lld", have ? as_signed(a) : 0LL);
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        put(out, spec + "ll" + conv, have ? as_unsigned(a) : 0ULL);
        break;
      case 'c':
        put(out, spec + "c", static_cast<int>(have ? as_signed(a) : 0));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        put(out, spec + conv, have ? as_double(a) : 0.0);
        break;
      case 's': {
        std::string text = have ? as_text(a) : std::string();
        put(out, spec + "s", text.c_str());
        break;
      }
      case 'p':
        put(out, spec + "llx", have ? as_unsigned(a) : 0ULL);
        break;
      default:  // an unknown conversion is copied as it stands
        out += spec;
        out += conv;
        --next;
        break;
    }
  }
  return out;
}
