// "math.h" for scripts: the system's functions on doubles, the trigonometry
// in degrees and the rounding that takes halves down, and the constants.
#include <cmath>
#include <cstring>

#include "pico/interpreter.h"

namespace pico {

// Gives scripts the C++ math functions as bindings that read their arguments as doubles and return
// a double. MATH1 and MATH2 generate the plain one- and two-argument bindings, while frexp and
// modf also store a second result through a pointer of the script. MathFunctions ties each binding
// to the prototype that scripts see, and MathSetupFunc enters the constants in an interpreter.
// Both tables end with an entry whose name or prototype is null, and the loops over them stop
// there.
const LibConstant MathDefines[] = {
    {"M_E", 2.718281828459045, 'f'},         {"M_LOG2E", 1.4426950408889634, 'f'},
    {"M_LOG10E", 0.4342944819032518, 'f'},   {"M_LN2", 0.6931471805599453, 'f'},
    {"M_LN10", 2.302585092994046, 'f'},      {"M_PI", 3.141592653589793, 'f'},
    {"M_PI_2", 1.5707963267948966, 'f'},     {"M_PI_4", 0.7853981633974483, 'f'},
    {"M_1_PI", 0.3183098861837907, 'f'},     {"M_2_PI", 0.6366197723675814, 'f'},
    {"M_2_SQRTPI", 1.1283791670955126, 'f'}, {"M_SQRT2", 1.4142135623730951, 'f'},
    {"M_SQRT1_2", 0.7071067811865476, 'f'},  {nullptr, 0, 0},
};

namespace {

constexpr double pi = 3.141592653589793;

// There is no check of k against the number of arguments, so a binding may only ask for positions
// that its prototype declares.
double arg(Parser& p, std::vector<Value>& a, size_t k) { return to_double(p, a[k]); }

// The expression is pasted in with x in scope. A domain error is not reported to the script:
// sqrt(-1) simply returns the NaN that the system gives.
#define MATH1(Name, expr)                                 \
  Value Name(Interp&, Parser& p, std::vector<Value>& a) { \
    const double x = arg(p, a, 0);                        \
    return ret_double(expr);                              \
  }
// The arguments go to fn in script order, so atan2 takes y first. fmod keeps the sign of its first
// argument: fmod(-7, 3) is -1.
#define MATH2(Name, fn) \
  Value Name(Interp&, Parser& p, std::vector<Value>& a) { return ret_double(fn(arg(p, a, 0), arg(p, a, 1))); }

MATH1(MathAcos, std::acos(x))
MATH1(MathAsin, std::asin(x))
MATH1(MathAtan, std::atan(x))
MATH1(MathCos, std::cos(x))
MATH1(MathCosh, std::cosh(x))
MATH1(MathExp, std::exp(x))
MATH1(MathFabs, std::fabs(x))
MATH1(MathLog, std::log(x))
MATH1(MathLog10, std::log10(x))
MATH1(MathSin, std::sin(x))
MATH1(MathSinh, std::sinh(x))
MATH1(MathSqrt, std::sqrt(x))
MATH1(MathTan, std::tan(x))
MATH1(MathTanh, std::tanh(x))
MATH1(MathCeil, std::ceil(x))
MATH1(MathFloor, std::floor(x))
// Degrees: the angle is multiplied by pi before it is divided.
MATH1(MathDSin, std::sin((pi * x) / 180))
MATH1(MathDCos, std::cos((pi * x) / 180))
MATH1(MathDTan, std::tan((pi * x) / 180))
MATH1(MathDAsin, (std::asin(x) * 180) / pi)
MATH1(MathDAcos, (std::acos(x) * 180) / pi)
MATH1(MathDAtan, (std::atan(x) * 180) / pi)
// The nearest integer, halves going down.
MATH1(MathRound, std::ceil(x - 0.5))
MATH2(MathAtan2, std::atan2)
MATH2(MathFmod, std::fmod)
MATH2(MathPow, std::pow)

Value MathFrexp(Interp&, Parser& p, std::vector<Value>& a) {
  int e = 0;
  const double r = std::frexp(arg(p, a, 0), &e);
  // The exponent is stored as exactly four bytes, the script's int: frexp(8) returns 0.5 and
  // stores 4.
  const int32_t v = e;
  std::memcpy(arg_bytes(p, a[1], 4, true), &v, 4);
  return ret_double(r);
}

Value MathModf(Interp&, Parser& p, std::vector<Value>& a) {
  double whole = 0;
  const double r = std::modf(arg(p, a, 0), &whole);
  // A script's float is a double, hence eight bytes. Both parts keep the sign: -3.75 returns -0.75
  // and stores -3.
  std::memcpy(arg_bytes(p, a[1], 8, true), &whole, 8);
  return ret_double(r);
}

Value MathLdexp(Interp&, Parser& p, std::vector<Value>& a) {
  return ret_double(std::ldexp(arg(p, a, 0), static_cast<int>(to_int(p, a[1]))));
}

}  // namespace

const LibFuncEntry MathFunctions[] = {
    {MathAcos, "float acos(float);", nullptr},        {MathAsin, "float asin(float);", nullptr},
    {MathAtan, "float atan(float);", nullptr},        {MathAtan2, "float atan2(float, float);", nullptr},
    {MathCeil, "float ceil(float);", nullptr},        {MathCos, "float cos(float);", nullptr},
    {MathCosh, "float cosh(float);", nullptr},        {MathDSin, "float dsin(float);", nullptr},
    {MathDCos, "float dcos(float);", nullptr},        {MathDTan, "float dtan(float);", nullptr},
    {MathDAsin, "float dasin(float);", nullptr},      {MathDAcos, "float dacos(float);", nullptr},
    {MathDAtan, "float datan(float);", nullptr},      {MathExp, "float exp(float);", nullptr},
    {MathFabs, "float fabs(float);", nullptr},        {MathFloor, "float floor(float);", nullptr},
    {MathFmod, "float fmod(float, float);", nullptr}, {MathFrexp, "float frexp(float, int *);", nullptr},
    {MathLdexp, "float ldexp(float, int);", nullptr}, {MathLog, "float log(float);", nullptr},
    {MathLog10, "float log10(float);", nullptr},      {MathModf, "float modf(float,float*);", nullptr},
    {MathPow, "float pow(float,float);", nullptr},    {MathRound, "float round(float);", nullptr},
    {MathSin, "float sin(float);", nullptr},          {MathSinh, "float sinh(float);", nullptr},
    {MathSqrt, "float sqrt(float);", nullptr},        {MathTan, "float tan(float);", nullptr},
    {MathTanh, "float tanh(float);", nullptr},        {},
};

void MathSetupFunc(Interp& pc) {
  // Entries of a kind other than 'f' are passed over.
  for (const LibConstant* c = MathDefines; c->name; ++c)
    if (c->kind == 'f') define_double_constant(pc, c->name, c->value);
}

}  // namespace pico
