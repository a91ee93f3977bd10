// The expression evaluator of C scripts: one pass over the tokens that
// parses and, while the parser runs, evaluates. Integer arithmetic follows
// the C types of the operands; every division, dereference and index is
// checked before it is done.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "pico/interpreter.h"
#include "pico/pico.h"

namespace pico {

namespace {

// An Addr has two halves: the upper 32 bits tell which memory block is meant, the lower 32 bits
// are the byte offset inside it. Shifting right by this count leaves the block half.
constexpr int shift_to_offset = 32;
constexpr int max_expression_depth = 400;  // operators and brackets inside one another

// Moves the offset half only, so that no step carries into the block half and lands in another
// block. Offset 4 with delta -8 gives -4, which becomes offset 0xffffffff of the same block; a sum
// above 0xfffffffe ends there too.
Addr ptr_add(Addr a, int64_t delta) {
  const int64_t off = static_cast<int64_t>(a & 0xffffffffULL) + delta;
  const Addr high = a & ~Addr{0xffffffffULL};
  if (off < 0 || off > 0xfffffffeLL) return high | 0xffffffffULL;  // can never be reached
  return high | static_cast<Addr>(off);
}

// Keeps the rule that ival holds a value its type can have, by wrapping it to the type's width and
// sign: 300 becomes 44 as an unsigned char, 0xffffffff becomes -1 as an int and 4294967295 as an
// unsigned int. Unsigned long passes through, so its values above INT64_MAX sit in ival as
// negative numbers and have to be cast to uint64_t before use.
int64_t norm(Kind k, int64_t v) {
  switch (k) {
    case TypeInt:
    case TypeEnum:
      return static_cast<int32_t>(v);
    case TypeUnsignedInt:
      return static_cast<uint32_t>(v);
    case TypeShort:
      return static_cast<int16_t>(v);
    case TypeUnsignedShort:
      return static_cast<uint16_t>(v);
    case TypeChar:
      return static_cast<int8_t>(v);
    case TypeUnsignedChar:
      return static_cast<uint8_t>(v);
    default:
      return v;
  }
}

// Integer promotion: char, short and enum become int. The default branch would also turn a pointer
// or struct into int, so callers test for numbers first. The result is one of the interpreter's
// own type objects, which lets common_type compare by pointer.
ValueType* promote(Interp& pc, ValueType* t) {
  switch (t->Base) {
    case TypeUnsignedInt:
      return pc.UnsignedIntType;
    case TypeLong:
      return pc.LongType;
    case TypeUnsignedLong:
      return pc.UnsignedLongType;
    case TypeFP:
      return pc.FPType;
    default:
      return pc.IntType;
  }
}

// The order of the tests is the ranking. Unsigned int with long gives long, because an 8-byte long
// holds every unsigned int value; unsigned int with int gives unsigned int.
ValueType* common_type(Interp& pc, ValueType* a, ValueType* b) {
  if (a->Base == TypeFP || b->Base == TypeFP) return pc.FPType;
  a = promote(pc, a);
  b = promote(pc, b);
  if (a == pc.UnsignedLongType || b == pc.UnsignedLongType) return pc.UnsignedLongType;
  if (a == pc.LongType || b == pc.LongType) return pc.LongType;
  if (a == pc.UnsignedIntType || b == pc.UnsignedIntType) return pc.UnsignedIntType;
  return pc.IntType;
}

// Integer results go through here so that they are wrapped to their type; filling ival by hand
// would skip norm.
Value make_typed(ValueType* t, int64_t v) {
  Value r;
  r.Typ = t;
  r.ival = norm(t->Base, v);
  return r;
}

Value make_double(Interp& pc, double d) {
  Value r;
  r.Typ = pc.FPType;
  r.fval = d;
  return r;
}

// Bytes a scalar takes in script memory. The default of 8 covers long, unsigned long, double and
// pointers; structs and arrays must be handled before calling, since their size is in Size.
int width(ValueType* t) {
  switch (t->Base) {
    case TypeChar:
    case TypeUnsignedChar:
      return 1;
    case TypeShort:
    case TypeUnsignedShort:
      return 2;
    case TypeInt:
    case TypeUnsignedInt:
    case TypeEnum:
      return 4;
    default:
      return 8;
  }
}

bool is_pointer(ValueType* t) { return t->Base == TypePointer; }
bool is_struct(ValueType* t) { return t->Base == TypeStruct || t->Base == TypeUnion; }

// The address a pointer or array value stands for.
Addr to_addr(Parser& p, const Value& v0) {
  // An array stays an address through rvalue, so its place is read from addr, while a pointer
  // carries its target in ival. An integer of value 0 passes as the null pointer; another integer
  // is refused.
  Value v = rvalue(p, v0);
  if (v.Typ->Base == TypePointer) return static_cast<Addr>(v.ival);
  if (v.Typ->Base == TypeArray) return v.addr;
  if (IsInteger(v.Typ) && v.ival == 0) return 0;
  ProgramFail(p, "invalid operation");
}

// The step of pointer arithmetic in bytes. Void and zero-sized targets step by 1, which also keeps
// the pointer subtraction in arith from dividing by zero.
int elem_size(ValueType* pointer_type) {
  ValueType* f = pointer_type->FromType;
  return (!f || f->Base == TypeVoid || f->Size == 0) ? 1 : f->Size;
}

// Writes a value that already has the form of type t: nothing is converted here and Writable is
// not looked at. Callers convert first and do their own lvalue check, as ExpressionAssign and
// inc_dec do.
void store(Parser& p, Addr a, ValueType* t, const Value& v) {
  Interp& pc = *p.pc;
  if (is_struct(t) || t->Base == TypeArray) {
    // An array value without a blob is only an address, so its bytes come from script memory. They
    // pass through a temporary copy because source and destination can be the same storage, as
    // when an array is assigned to itself, and memcpy must not get overlapping ranges.
    if (!v.blob && t->Base == TypeArray) {
      uint8_t* from = pc.mem(p, v.addr, static_cast<size_t>(t->Size));
      std::vector<uint8_t> copy(from, from + t->Size);
      std::memcpy(pc.mem(p, a, copy.size(), true), copy.data(), copy.size());
      return;
    }
    // The blob has to cover the whole type, or the copy below would read past its end.
    if (!v.blob || static_cast<int>(v.blob->size()) < t->Size) ProgramFail(p, "%t from %t", {t, v.Typ});
    std::memcpy(pc.mem(p, a, static_cast<size_t>(t->Size), true), v.blob->data(), static_cast<size_t>(t->Size));
    return;
  }
  uint8_t* d = pc.mem(p, a, static_cast<size_t>(width(t)), true);
  if (t->Base == TypeFP) {
    std::memcpy(d, &v.fval, 8);
    return;
  }
  // The signed casts just keep the low bytes, whatever the sign of t. An unsigned char 200 is
  // written as byte 0xC8; rvalue reads it back as -56 and norm makes it 200 again.
  const int64_t x = v.ival;
  switch (width(t)) {
    case 1: {
      int8_t y = static_cast<int8_t>(x);
      std::memcpy(d, &y, 1);
      break;
    }
    case 2: {
      int16_t y = static_cast<int16_t>(x);
      std::memcpy(d, &y, 2);
      break;
    }
    case 4: {
      int32_t y = static_cast<int32_t>(x);
      std::memcpy(d, &y, 4);
      break;
    }
    default:
      std::memcpy(d, &x, 8);
      break;
  }
}

// Declared ahead because the grammar is recursive: a primary can be a call or a bracket whose
// contents are full assignments.
Value call_function(Parser& p, Name name);
Value parse_assign(Parser& p);
Value parse_unary(Parser& p);

// The test behind !, &&, || and ?:, and behind conditions read by ExpressionParseTruth. An array
// counts as true without a look at its contents, since it stands for a real address. A NaN is true
// as well, as it differs from 0.
bool truthy(Parser& p, const Value& v0) {
  Value v = rvalue(p, v0);
  if (v.Typ->Base == TypeFP) return v.fval != 0;
  if (v.Typ->Base == TypePointer || IsInteger(v.Typ)) return v.ival != 0;
  if (v.Typ->Base == TypeArray) return true;
  ProgramFail(p, "a void value isn't much use here");
}

// The value handed up while the parser only skips. It lets the callers go on consuming tokens, but
// its type and value say nothing about the skipped operand.
Value dummy(Parser& p) { return make_int(*p.pc, 0); }

bool is_comparison(Tok op) {
  return op == TokenEqual || op == TokenNotEqual || op == TokenLessThan || op == TokenGreaterThan ||
         op == TokenLessEqual || op == TokenGreaterEqual;
}

// One of the six comparisons (is_comparison) of two addresses or numbers.
template <typename T>
bool compare(Tok op, T x, T y) {
  switch (op) {
    case TokenEqual:
      return x == y;
    case TokenNotEqual:
      return x != y;
    case TokenLessThan:
      return x < y;
    case TokenGreaterThan:
      return x > y;
    case TokenLessEqual:
      return x <= y;
    // Greater-or-equal falls here, and so would any other token: callers test is_comparison first.
    default:
      return x >= y;
  }
}

// Loads both operands, then sorts the cases in a fixed order: pointers and arrays, doubles,
// shifts, and last the integers in their common type. Each stage relies on the earlier ones having
// returned or failed.
Value arith(Parser& p, Tok op, const Value& a0, const Value& b0) {
  Interp& pc = *p.pc;
  Value a = rvalue(p, a0), b = rvalue(p, b0);
  const bool ap = is_pointer(a.Typ) || a.Typ->Base == TypeArray;
  const bool bp = is_pointer(b.Typ) || b.Typ->Base == TypeArray;
  if (ap || bp) {
    if (ap && bp) {
      Addr x = to_addr(p, a), y = to_addr(p, b);
      // The whole addresses are compared, so pointers into different blocks are unequal and are
      // ordered by their block halves.
      if (is_comparison(op)) return make_int(pc, compare(op, x, y));
      switch (op) {
        case TokenMinus: {
          // Offsets can only be subtracted inside one block, so the block halves have to agree
          // first.
          if ((x >> shift_to_offset) != (y >> shift_to_offset))
            ProgramFail(p, "subtraction of pointers into different arrays");
          ValueType* pt =
              is_pointer(a.Typ) ? a.Typ : pc.TypeGetMatching(&p, a.Typ->FromType, TypePointer, 0, pc.empty_name, true);
          // The byte distance is divided by the element size: offsets 24 and 8 in an array of
          // 4-byte ints give 16 / 4 = 4. The result is a long and can be negative.
          int64_t diff = static_cast<int64_t>(x & 0xffffffffULL) - static_cast<int64_t>(y & 0xffffffffULL);
          return make_typed(pc.LongType, diff / elem_size(pt));
        }
        default:
          ProgramFail(p, "invalid operation");
      }
    }
    // Addition takes the pointer on either side; the subtraction case below uses ap to refuse a
    // number minus a pointer.
    const Value& ptr = ap ? a : b;
    const Value& num = ap ? b : a;
    if (!IsInteger(num.Typ)) ProgramFail(p, "invalid operation");
    ValueType* pt =
        is_pointer(ptr.Typ) ? ptr.Typ : pc.TypeGetMatching(&p, ptr.Typ->FromType, TypePointer, 0, pc.empty_name, true);
    Addr x = to_addr(p, ptr);
    switch (op) {
      case TokenEqual:
      case TokenNotEqual:
        // A pointer can be compared for equality with an integer only when that integer is 0, the
        // null test.
        if (num.ival != 0) ProgramFail(p, "invalid operation");
        // With a null pointer, == gives true == true, so 1, and != gives true == false, so 0. A
        // pointer that isn't null turns both round.
        return make_int(pc, (x == 0) == (op == TokenEqual));
      case TokenPlus:
      case TokenMinus:
        if (op == TokenMinus && !ap) ProgramFail(p, "invalid operation");
        // Refused before any arithmetic, since a null pointer plus an offset would no longer look
        // null to the later checks for 0.
        if (x == 0) ProgramFail(p, "c. invalid use of a NULL pointer");
        // The number counts elements: adding 3 to a pointer to 4-byte ints moves the offset by 12
        // bytes.
        return make_pointer(pt, ptr_add(x, (op == TokenMinus ? -num.ival : num.ival) * elem_size(pt)));
      default:
        ProgramFail(p, "invalid operation");
    }
  }
  if (!IsNumeric(a.Typ) || !IsNumeric(b.Typ)) {
    if (a.Typ->Base == TypeVoid || b.Typ->Base == TypeVoid) ProgramFail(p, "a void value isn't much use here");
    ProgramFail(p, "invalid operation");
  }
  ValueType* ct = common_type(pc, a.Typ, b.Typ);
  // One double operand is enough to do the whole operation in double. Comparisons still answer
  // with an int.
  if (ct == pc.FPType) {
    const double x = to_double(p, a), y = to_double(p, b);
    if (is_comparison(op)) return make_int(pc, compare(op, x, y));
    switch (op) {
      case TokenPlus:
        return make_double(pc, x + y);
      case TokenMinus:
        return make_double(pc, x - y);
      case TokenAsterisk:
        return make_double(pc, x * y);
      case TokenSlash:
        return make_double(pc, x / y);
      // Remainder, shifts and bit operations end up here, as C has none of them for floating
      // operands.
      default:
        ProgramFail(p, "invalid operation");
    }
  }
  if (op == TokenShiftLeft || op == TokenShiftRight) {
    // A shift takes the promoted type of its left operand alone; the type of the count plays no
    // part, so an int shifted by a long stays an int.
    ValueType* lt = promote(pc, a.Typ);
    // The count is cut to 0..63 because C++ leaves shifts of a 64-bit value by more, or by a
    // negative count, undefined. A count of 64 thus shifts by 0.
    const int n = static_cast<int>(b.ival & 63);
    // Shifted as unsigned to keep clear of signed overflow, then wrapped to the type: 1 << 31 as
    // an int gives -2147483648, and 1 << 33 gives 0.
    if (op == TokenShiftLeft) return make_typed(lt, static_cast<int64_t>(static_cast<uint64_t>(a.ival) << n));
    // An unsigned value is filled with zeros from the left; the signed one on the next line keeps
    // its sign, so -8 >> 1 is -4.
    if (IsUnsigned(lt)) return make_typed(lt, static_cast<int64_t>(static_cast<uint64_t>(norm(lt->Base, a.ival)) >> n));
    return make_typed(lt, norm(lt->Base, a.ival) >> n);
  }
  // Both sides are converted to the common type before anything is compared or computed. In -1 <
  // 1u the -1 becomes 4294967295 and the answer is 0, as in C.
  const int64_t x = norm(ct->Base, a.ival), y = norm(ct->Base, b.ival);
  const uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
  const bool uns = IsUnsigned(ct);
  if (is_comparison(op)) return make_int(pc, uns ? compare(op, ux, uy) : compare(op, x, y));
  switch (op) {
    case TokenPlus:
      // Sum, difference and product are taken in uint64_t, where overflow wraps instead of being
      // undefined, and make_typed cuts the result to its type: 2147483647 + 1 as an int gives
      // -2147483648.
      return make_typed(ct, static_cast<int64_t>(ux + uy));
    case TokenMinus:
      return make_typed(ct, static_cast<int64_t>(ux - uy));
    case TokenAsterisk:
      return make_typed(ct, static_cast<int64_t>(ux * uy));
    case TokenSlash:
    case TokenModulus:
      // Tested before both the signed and the unsigned division, as an integer division by zero
      // would bring down the interpreter itself and not just the script.
      if (y == 0) ProgramFail(p, "division by zero");
      // Unsigned operands have to leave here, before the next test: for them a y of -1 is the
      // pattern of the largest unsigned long, not minus one.
      if (uns) return make_typed(ct, static_cast<int64_t>(op == TokenSlash ? ux / uy : ux % uy));
      // The one signed quotient that doesn't fit into 64 bits; the remainder is refused with it.
      // For an int, -2147483648 / -1 is worked out in 64 bits and wraps back to -2147483648.
      if (x == INT64_MIN && y == -1) ProgramFail(p, "integer overflow in division");
      return make_typed(ct, op == TokenSlash ? x / y : x % y);
    case TokenAmpersand:
      return make_typed(ct, x & y);
    case TokenBitOr:
      return make_typed(ct, x | y);
    case TokenBitXor:
      return make_typed(ct, x ^ y);
    default:
      ProgramFail(p, "invalid operation");
  }
}

// A higher number binds tighter. 0 means the token is no binary operator and ends the loop in
// parse_binary; the lowest real level, 4, is the one parse_conditional starts with.
int precedence(Tok t) {
  switch (t) {
    case TokenLogicalOr:
      return 4;
    case TokenLogicalAnd:
      return 5;
    case TokenBitOr:
      return 6;
    case TokenBitXor:
      return 7;
    case TokenAmpersand:
      return 8;
    case TokenEqual:
    case TokenNotEqual:
      return 9;
    case TokenLessThan:
    case TokenGreaterThan:
    case TokenLessEqual:
    case TokenGreaterEqual:
      return 10;
    case TokenShiftLeft:
    case TokenShiftRight:
      return 11;
    case TokenPlus:
    case TokenMinus:
      return 12;
    case TokenAsterisk:
    case TokenSlash:
    case TokenModulus:
      return 13;
    default:
      return 0;
  }
}

// Precedence climbing: the right operand is read with prec + 1, so an operator of the same level
// ends it and operators group to the left. In 10 - 4 - 3 the right side of the first minus is just
// 4, and the result is 6 - 3 = 3; in 2 + 3 * 4 the * is taken into the right side, giving 14.
Value parse_binary(Parser& p, int min_prec) {
  Value left = parse_unary(p);
  while (true) {
    const Tok op = p.peek();
    const int prec = precedence(op);
    if (prec == 0 || prec < min_prec) return left;
    p.take();
    if (op == TokenLogicalAnd || op == TokenLogicalOr) {
      // Remembered before the mode may change: after a decided left side the parser skips, yet
      // this operator must still deliver a real value.
      const bool run = p.running();
      bool decided = false, value = false;
      if (run) {
        value = truthy(p, left);
        decided = (op == TokenLogicalAnd) ? !value : value;
      }
      const RunMode was = p.Mode;
      // A false left side of && or a true one of || settles the result. The right side still has
      // to be parsed to get past its tokens, but in skip mode it calls no function and assigns
      // nothing.
      if (decided) p.Mode = ModeSkip;
      Value right = parse_binary(p, prec + 1);
      p.Mode = was;
      if (!run) {
        left = dummy(p);
      } else if (decided) {
        left = make_int(*p.pc, value ? 1 : 0);
      } else {
        // Reached when the left side settled nothing, so the truth of the right side alone is the
        // result, as an int 0 or 1.
        left = make_int(*p.pc, truthy(p, right) ? 1 : 0);
      }
      continue;
    }
    Value right = parse_binary(p, prec + 1);
    left = p.running() ? arith(p, op, left, right) : dummy(p);
  }
}

// Both arms are always parsed, since the position has to end up after the whole expression, but at
// most one runs; the mode is put back after each arm.
Value parse_conditional(Parser& p) {
  Value c = parse_binary(p, 4);
  if (p.peek() != TokenQuestionMark) return c;
  p.take();
  const bool run = p.running();
  bool cond = false;
  if (run) {
    Value cv = rvalue(p, c);
    if (!IsNumeric(cv.Typ) && !is_pointer(cv.Typ)) ProgramFail(p, "first argument to '?' should be a number");
    cond = truthy(p, cv);
  }
  const RunMode was = p.Mode;
  if (run && !cond) p.Mode = ModeSkip;
  Value a = parse_assign(p);
  p.Mode = was;
  if (p.take().tok != TokenColon) ProgramFail(p, "':' expected");
  if (run && cond) p.Mode = ModeSkip;
  // Reading the last arm as another conditional makes a ? b : c ? d : e group to the right. An
  // assignment there isn't taken in, while the middle arm accepts one.
  Value b = parse_conditional(p);
  p.Mode = was;
  if (!run) return dummy(p);
  Value chosen = rvalue(p, cond ? a : b);
  // Numbers of two types meet in their common type, as in C.
  if (IsNumeric(a.Typ) && IsNumeric(b.Typ)) {
    ValueType* ct = common_type(*p.pc, a.Typ, b.Typ);
    if (ct == p.pc->FPType) return make_double(*p.pc, to_double(p, chosen));
    return make_typed(ct, to_int(p, chosen));
  }
  return chosen;
}

// Maps a compound assignment to the operator arith has to apply. TokenNone tells parse_assign that
// the token is no compound assignment, so a new one has to be added both here and in the tokens.
Tok assign_base(Tok t) {
  switch (t) {
    case TokenAddAssign:
      return TokenPlus;
    case TokenSubtractAssign:
      return TokenMinus;
    case TokenMultiplyAssign:
      return TokenAsterisk;
    case TokenDivideAssign:
      return TokenSlash;
    case TokenModulusAssign:
      return TokenModulus;
    case TokenShiftLeftAssign:
      return TokenShiftLeft;
    case TokenShiftRightAssign:
      return TokenShiftRight;
    case TokenBitAndAssign:
      return TokenAmpersand;
    case TokenBitOrAssign:
      return TokenBitOr;
    case TokenBitXorAssign:
      return TokenBitXor;
    default:
      return TokenNone;
  }
}

void need_lvalue(Parser& p, const Value& v) {
  if (!v.IsLValue || !v.Writable) ProgramFail(p, "can't assign to this");
}

// Puts the text into script memory on its first use and finds it again through string_literals
// afterwards, so a literal in a loop doesn't allocate on each pass and keeps its address.
Value string_literal(Parser& p, Name text) {
  Interp& pc = *p.pc;
  // One more for the closing zero: the literal "abc" has the type array of 4 chars, and sizeof
  // gives 4.
  const int size = static_cast<int>(text->size()) + 1;
  auto it = pc.string_literals.find(text);
  Addr a;
  if (it != pc.string_literals.end()) {
    a = it->second;
  } else {
    a = pc.alloc(&p, static_cast<size_t>(size), false);
    std::memcpy(pc.mem(p, a, static_cast<size_t>(size)), text->c_str(), static_cast<size_t>(size));
    // Marked only after the text has been copied in. The index is the low 24 bits of the block
    // half of the address.
    pc.blocks[(a >> shift_to_offset) & 0xffffff].read_only = true;
    pc.string_literals.emplace(text, a);
  }
  Value r;
  r.Typ = pc.TypeGetMatching(&p, pc.CharType, TypeArray, size, pc.empty_name, true);
  r.addr = a;
  return r;
}

// The value of a macro without parameters: its body read as an expression.
Value expand_macro(Parser& p, Symbol* s) {
  p.pc->check_depth(p);
  // A copy of the parser walks the body, so p stays just behind the macro's name. The body is
  // evaluated as a unit: with a body of 1 + 2, the macro times 2 gives 6.
  Parser q = p;
  q.src = s->macro->body_source;
  q.Pos = s->macro->body;
  // An empty body counts as int 0. It has to be caught here because ExpressionParse doesn't treat
  // an end of line as an empty expression.
  if (q.peek() == TokenEndOfLine) return dummy(p);
  Value v;
  ExpressionParse(q, &v);
  // The body must be used up by one expression; a body such as 3 4 is refused after the 3.
  if (q.peek() != TokenEndOfLine && q.peek() != TokenEOF) ProgramFail(q, "invalid expression");
  return v;
}

Value parse_primary(Parser& p) {
  Interp& pc = *p.pc;
  const Token& t = p.take();
  switch (t.tok) {
    case TokenIntegerConstant: {
      // The suffix marks of the token choose one of four types, and make_typed then wraps the
      // constant to that type.
      ValueType* ty = t.is_long ? (t.is_unsigned ? pc.UnsignedLongType : pc.LongType)
                                : (t.is_unsigned ? pc.UnsignedIntType : pc.IntType);
      return make_typed(ty, t.ival);
    }
    case TokenFloatConstant:
      return make_double(pc, t.fval);
    case TokenCharacterConstant:
      return make_int(pc, t.ival);
    case TokenStringConstant:
      // Skipped code allocates nothing for its strings.
      return p.running() ? string_literal(p, t.text) : dummy(p);
    case TokenOpenBracket: {
      Value v;
      if (!ExpressionParse(p, &v)) ProgramFail(p, "expression expected");
      if (p.take().tok != TokenCloseBracket) ProgramFail(p, "brackets not closed");
      return v;
    }
    case TokenIdentifier: {
      Name name = t.text;
      // A bracket after a name makes it a call, whether of a function or of a macro with
      // parameters, so this test comes before the lookup as a plain value.
      if (p.peek() == TokenOpenBracket) return call_function(p, name);
      // Names in skipped code are not looked up, so an undefined one there raises no error.
      if (!p.running()) return dummy(p);
      Symbol* s = VariableGet(p, name);
      switch (s->what) {
        case Symbol::Variable: {
          // Only the place is returned, not the contents. That is what allows the same result to
          // be read, assigned to or have its address taken; rvalue does the load when a value is
          // needed.
          Value v = lvalue_at(s->type, s->addr);
          v.Writable = s->writable;
          return v;
        }
        case Symbol::Macro:
          if (s->macro->function_like) ProgramFail(p, "macro arguments missing");
          return expand_macro(p, s);
        case Symbol::Typedef:
          ProgramFail(p, "type not expected here");
        default:
          ProgramFail(p, "'%s' can't be used as a value here", {*name});
      }
    }
    case TokenEOF:
    case TokenEndOfFunction:
    case TokenEndOfLine:
    case TokenSemicolon:
    case TokenCloseBracket:
    case TokenComma:
    case TokenRightBrace:
    case TokenRightSquareBracket:
      ProgramFail(p, "expression expected");
    default:
      ProgramFail(p, "operator not expected here");
  }
}

// With an arrow the base is loaded and its ival is the struct's address; with a dot the base is
// the struct itself, either in storage or as a temporary held in a blob. The member name is
// consumed before the running test, so skipped code advances too.
Value member(Parser& p, Value base, bool arrow) {
  if (p.peek() != TokenIdentifier) ProgramFail(p, "need an structure or union member after '%s'", {arrow ? "->" : "."});
  Name name = p.take().text;
  if (!p.running()) return dummy(p);
  ValueType* st;
  Addr a = 0;
  if (arrow) {
    Value b = rvalue(p, base);
    if (!is_pointer(b.Typ) || !is_struct(b.Typ->FromType))
      ProgramFail(p, "can't use '%s' on something that's not a struct or union %s : it's a %t",
                  {"->", "pointer", b.Typ});
    st = b.Typ->FromType;
    a = static_cast<Addr>(b.ival);
    if (a == 0) ProgramFail(p, "NULL pointer dereference");
  } else {
    if (!is_struct(base.Typ))
      ProgramFail(p, "can't use '%s' on something that's not a struct or union %s : it's a %t", {".", "", base.Typ});
    st = base.Typ;
  }
  for (const Member& m : st->Members) {
    if (m.name != name) continue;
    if (arrow || base.IsLValue) {
      Value v = lvalue_at(m.type, ptr_add(arrow ? a : base.addr, m.offset));
      // Through a pointer the member is writable; with a dot it takes over the flag of the struct
      // it belongs to.
      v.Writable = arrow || base.Writable;
      return v;
    }
    // A member of a struct value that has no storage: read from its contents.
    Value v;
    v.Typ = m.type;
    // The bytes are copied out because the struct is a temporary, for instance one returned by a
    // call. The result is no lvalue, so it can't be assigned to.
    auto part = std::make_shared<std::vector<uint8_t>>(base.blob->begin() + m.offset,
                                                       base.blob->begin() + m.offset + m.type->Size);
    if (is_struct(m.type) || m.type->Base == TypeArray) {
      v.blob = part;
      return v;
    }
    if (m.type->Base == TypeFP) {
      std::memcpy(&v.fval, part->data(), 8);
    } else {
      int64_t x = 0;
      std::memcpy(&x, part->data(), static_cast<size_t>(width(m.type)));
      // The bytes were copied into a zeroed 64-bit x, which leaves the sign to be restored: on a
      // little-endian machine a short stored as FE FF gives 65534 and becomes -2.
      v.ival = norm(m.type->Base, x);
    }
    return v;
  }
  ProgramFail(p, "doesn't have a member called '%s'", {*name});
}

// Loads once, stores once and returns the old value for the postfix form, the new one for the
// prefix form. Neither result is an lvalue.
Value inc_dec(Parser& p, Value v, bool increment, bool postfix) {
  Interp& pc = *p.pc;
  need_lvalue(p, v);
  Value old = rvalue(p, v);
  Value now;
  if (old.Typ->Base == TypeFP) {
    now = make_double(pc, old.fval + (increment ? 1 : -1));
  } else if (IsInteger(old.Typ)) {
    // Keeps the variable's own type, so the step wraps there: an unsigned char of 255 becomes 0.
    now = make_typed(old.Typ, old.ival + (increment ? 1 : -1));
  } else if (is_pointer(old.Typ)) {
    if (old.ival == 0)
      ProgramFail(p, postfix ? "b. invalid use of a NULL pointer" : "a. invalid use of a NULL pointer");
    now = make_pointer(old.Typ, ptr_add(static_cast<Addr>(old.ival), (increment ? 1 : -1) * elem_size(old.Typ)));
  } else {
    ProgramFail(p, "invalid operation");
  }
  store(p, v.addr, v.Typ, now);
  return postfix ? old : now;
}

// Applies the suffixes from left to right, each to the result of the one before, so a[1].b++
// indexes, then selects, then increments.
Value parse_postfix(Parser& p, Value v) {
  while (true) {
    const Tok t = p.peek();
    if (t == TokenLeftSquareBracket) {
      p.take();
      Value idx;
      if (!ExpressionParse(p, &idx)) ProgramFail(p, "expression expected");
      if (p.take().tok != TokenRightSquareBracket) ProgramFail(p, "']' expected");
      if (!p.running()) continue;
      if (v.Typ->Base != TypeArray && !is_pointer(v.Typ)) ProgramFail(p, "this %t is not an array", {v.Typ});
      Value ix = rvalue(p, idx);
      if (!IsInteger(ix.Typ)) ProgramFail(p, "array index must be an integer");
      if (v.Typ->Base == TypeArray) {
        // Tested against the declared size: index 3 of an array of 3 is refused, as is -1. An
        // array without a positive size gets no test here, nor does a pointer, whose target size
        // isn't known at this point.
        if (v.Typ->ArraySize > 0 && (ix.ival < 0 || ix.ival >= v.Typ->ArraySize))
          ProgramFail(p, "array index %d is outside the array of %d elements",
                      {static_cast<long long>(ix.ival), v.Typ->ArraySize});
        // The element can itself be an array: for int a[2][3], a[1] lies 12 bytes on and has the
        // type array of 3 ints, which the next round of the loop can index.
        Value e = lvalue_at(v.Typ->FromType, ptr_add(v.addr, ix.ival * v.Typ->FromType->Size));
        e.Writable = v.Writable || !v.IsLValue;
        v = e;
      } else {
        Value b = rvalue(p, v);
        if (b.ival == 0) ProgramFail(p, "NULL pointer dereference");
        if (!b.Typ->FromType || b.Typ->FromType->Base == TypeVoid) ProgramFail(p, "invalid operation");
        v = lvalue_at(b.Typ->FromType, ptr_add(static_cast<Addr>(b.ival), ix.ival * elem_size(b.Typ)));
      }
    } else if (t == TokenDot || t == TokenArrow) {
      p.take();
      v = member(p, v, t == TokenArrow);
    } else if (t == TokenIncrement || t == TokenDecrement) {
      p.take();
      if (p.running()) v = inc_dec(p, v, t == TokenIncrement, true);
    } else {
      return v;
    }
  }
}

// Converts by the target type. Unlike an assignment, a cast takes any integer as a pointer and any
// pointer as an integer; structs and arrays are refused as targets.
Value cast_to(Parser& p, ValueType* t, const Value& v0) {
  Interp& pc = *p.pc;
  Value v = rvalue(p, v0);
  if (t->Base == TypeVoid) {
    Value r;
    r.Typ = pc.VoidType;
    return r;
  }
  Value tmp;
  tmp.Typ = t;
  if (t->Base == TypeFP) return make_double(pc, to_double(p, v));
  if (IsInteger(t)) {
    // The address is cut to the target's width: a long keeps all of it, an int just the offset
    // half.
    if (is_pointer(v.Typ)) return make_typed(t, v.ival);
    return make_typed(t, to_int(p, v));
  }
  if (is_pointer(t)) {
    if (IsInteger(v.Typ)) return make_pointer(t, static_cast<Addr>(v.ival));
    return make_pointer(t, to_addr(p, v));
  }
  ProgramFail(p, "%t from %t", {t, v.Typ});
}

Value parse_unary(Parser& p) {
  Interp& pc = *p.pc;
  pc.check_depth(p);
  if (pc.expression_depth >= max_expression_depth) ProgramFail(p, "expression nested too deeply");
  // Counts the nesting for as long as this call lasts. The destructor takes the count back on each
  // of the many returns below, so none of them has to do it.
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } depth(pc.expression_depth);
  const Tok t = p.peek();
  switch (t) {
    case TokenMinus:
    case TokenPlus:
    case TokenNot:
    case TokenBitNot: {
      p.take();
      // The operand is again a unary expression, which lets operators stack up as in !!x or - -x.
      Value v = parse_unary(p);
      if (!p.running()) return dummy(p);
      v = rvalue(p, v);
      if (t == TokenNot) return make_int(pc, truthy(p, v) ? 0 : 1);
      // A ~ on a double is left out here and so reaches the refusal on the next line.
      if (v.Typ->Base == TypeFP && t != TokenBitNot) return make_double(pc, t == TokenMinus ? -v.fval : v.fval);
      if (!IsInteger(v.Typ)) ProgramFail(p, "invalid operation");
      // Promotion comes before the operator: minus an unsigned char of 200 is the int -200, while
      // minus 1u stays unsigned and gives 4294967295.
      ValueType* pt = promote(pc, v.Typ);
      // Subtracting as unsigned avoids the undefined negation of INT64_MIN, which simply comes out
      // as itself.
      if (t == TokenMinus) return make_typed(pt, static_cast<int64_t>(0 - static_cast<uint64_t>(v.ival)));
      if (t == TokenBitNot) return make_typed(pt, ~v.ival);
      return make_typed(pt, v.ival);
    }
    case TokenAsterisk: {
      p.take();
      Value v = parse_unary(p);
      if (!p.running()) return dummy(p);
      v = rvalue(p, v);
      if (v.Typ->Base == TypeArray) return lvalue_at(v.Typ->FromType, v.addr);
      if (!is_pointer(v.Typ)) ProgramFail(p, "invalid operation");
      if (v.ival == 0) ProgramFail(p, "NULL pointer dereference");
      if (!v.Typ->FromType || v.Typ->FromType->Base == TypeVoid) ProgramFail(p, "invalid operation");
      // Nothing is read from memory yet, so *p can stand on the left of an assignment and &*p
      // never touches the target.
      return lvalue_at(v.Typ->FromType, static_cast<Addr>(v.ival));
    }
    case TokenAmpersand: {
      p.take();
      Value v = parse_unary(p);
      if (!p.running()) return dummy(p);
      if (!v.IsLValue) ProgramFail(p, "can't get the address of this");
      // Needs the place and not the contents, which is why the operand isn't passed through rvalue
      // first.
      return make_pointer(pc.TypeGetMatching(&p, v.Typ, TypePointer, 0, pc.empty_name, true), v.addr);
    }
    case TokenIncrement:
    case TokenDecrement: {
      p.take();
      Value v = parse_unary(p);
      if (!p.running()) return dummy(p);
      return inc_dec(p, v, t == TokenIncrement, false);
    }
    case TokenSizeof: {
      p.take();
      if (p.peek() == TokenOpenBracket) {
        size_t at = p.Pos;
        p.take();
        bool st = false;
        // A type is tried first. When there is none, the position goes back to the bracket, which
        // then opens an ordinary operand.
        ValueType* base = TypeParseFront(p, &st);
        if (base) {
          Name ident;
          ValueType* ty = TypeParseIdentPart(p, base, &ident);
          if (p.take().tok != TokenCloseBracket) ProgramFail(p, "')' expected");
          return make_typed(pc.UnsignedLongType, ty->Size);
        }
        p.Pos = at;
      }
      // The operand is not evaluated: only its type counts.
      Value v = parse_unary(p);
      if (!p.running()) return dummy(p);
      return make_typed(pc.UnsignedLongType, v.Typ->Size);
    }
    case TokenOpenBracket: {
      size_t at = p.Pos;
      p.take();
      bool st = false;
      ValueType* base = IsTypeToken(p) ? TypeParseFront(p, &st) : nullptr;
      if (base) {
        Name ident;
        ValueType* ty = TypeParseIdentPart(p, base, &ident);
        if (p.take().tok != TokenCloseBracket) ProgramFail(p, "')' expected");
        // A cast takes just the unary expression after it: (char)300 + 1 casts 300 to 44 and then
        // adds, giving 45.
        Value v = parse_unary(p);
        if (!p.running()) return dummy(p);
        return cast_to(p, ty, v);
      }
      // It was no type, so the position returns to the bracket and parse_primary reads it as a
      // grouped expression.
      p.Pos = at;
      return parse_postfix(p, parse_primary(p));
    }
    default:
      return parse_postfix(p, parse_primary(p));
  }
}

// Reads the left side as a conditional first and looks for an assignment operator only then. The
// recursion for the right side makes a = b = 3 assign b before a.
Value parse_assign(Parser& p) {
  Value left = parse_conditional(p);
  const Tok op = p.peek();
  if (op != TokenAssign && assign_base(op) == TokenNone) return left;
  p.take();
  Value right = parse_assign(p);
  if (!p.running()) return dummy(p);
  if (!left.IsLValue) ProgramFail(p, "can't assign to this");
  if (!left.Writable) ProgramFail(p, "not an lvalue");
  Value r = right;
  if (op != TokenAssign) {
    // The left side is read after the right side has run, so changes made there count: with x at
    // 1, x += (x = 2) gives 4.
    Value cur = rvalue(p, left);
    r = arith(p, assign_base(op), cur, right);
  }
  ExpressionAssign(p, left, r, false, nullptr, 0, false);
  // The result is read back from the variable, so it shows the conversion: assigning 300 to a char
  // gives 44 as the value of the whole expression.
  return rvalue(p, left);
}

// Calls a script function, a library function or a macro with parameters.
Value call_function(Parser& p, Name name) {
  Interp& pc = *p.pc;
  p.take();  // "("
  const bool run = p.running();
  std::vector<Value> args;
  Symbol* s = nullptr;
  // The name is resolved before the arguments are read, so a wrong name fails before any argument
  // has had an effect.
  if (run) {
    s = VariableGet(p, name);
    if (s->what != Symbol::Function && s->what != Symbol::Macro)
      ProgramFail(p, "%t is not a function - can't call", {s->type});
  }
  ParseBracketedList(p, [&] {
    Value a;
    if (!ExpressionParse(p, &a)) ProgramFail(p, "bad argument");
    // Loaded at once, so that a later argument's side effect can't change an earlier scalar or
    // struct. An array stays an address.
    if (run) args.push_back(rvalue(p, a));
  });
  if (!run) return dummy(p);
  if (s->what == Symbol::Macro) {
    MacroDef& m = *s->macro;
    if (!m.function_like) ProgramFail(p, "%t is not a function - can't call", {pc.MacroType});
    if (args.size() > m.ParamName.size()) ProgramFail(p, "too many arguments to %s()", {*name});
    if (args.size() < m.ParamName.size()) ProgramFail(p, "not enough arguments to '%s'", {*name});
    VariableStackFrameAdd(p, name, pc.VoidType);
    Parser q = p;
    q.src = m.body_source;
    q.Pos = m.body;
    // The parameters are defined with scope -1, here as in the function call below.
    q.ScopeId = -1;
    for (size_t i = 0; i < args.size(); ++i) {
      // A macro parameter has no type of its own and takes that of its argument. The argument has
      // been evaluated once already, so i++ counts once even if the body names the parameter
      // twice.
      Symbol* v = VariableDefine(&q, m.ParamName[i], args[i].Typ, true);
      store(q, v->addr, args[i].Typ, args[i]);
    }
    Value r;
    if (!ExpressionParse(q, &r)) ProgramFail(q, "expression expected");
    // The result may be a variable of the macro's frame, so it is loaded before the frame is
    // removed.
    r = rvalue(q, r);
    if (r.Typ->Base == TypeArray)
      r = make_pointer(pc.TypeGetMatching(&p, r.Typ->FromType, TypePointer, 0, pc.empty_name, true), r.addr);
    VariableStackFramePop(pc);
    return r;
  }
  FuncDef& f = *s->func;
  if (args.size() < f.ParamType.size()) ProgramFail(p, "not enough arguments to '%s'", {*name});
  if (args.size() > f.ParamType.size() && !f.VarArgs) ProgramFail(p, "too many arguments to %s()", {*name});
  // Only declared parameters are converted; the extra arguments of a VarArgs function keep the
  // types they came with.
  for (size_t i = 0; i < f.ParamType.size(); ++i) {
    // Converted as an assignment to the parameter would be.
    args[i] = ExpressionConvert(p, f.ParamType[i], args[i], name->c_str(), static_cast<int>(i) + 1);
  }
  if (f.Intrinsic) {
    // The script's errno and the system's are one across the call.
    if (pc.errno_addr) errno = static_cast<int>(to_int(p, lvalue_at(pc.IntType, pc.errno_addr)));
    // A program error inside the binding shows this call's place in the script.
    struct CallPlace {
      // Saves the previous place, so that when a binding leads to another call the outer place is
      // back once the inner one ends.
      void* was = pico_parse_state;
      explicit CallPlace(Parser* at) { pico_parse_state = at; }
      ~CallPlace() { pico_parse_state = was; }
      CallPlace(const CallPlace&) = delete;
      CallPlace& operator=(const CallPlace&) = delete;
    } place(&p);
    Value r = f.Intrinsic(pc, p, args);
    // Taken over straight after the call, before other library calls of the interpreter can change
    // errno.
    if (pc.errno_addr) store(p, pc.errno_addr, pc.IntType, make_int(pc, errno));
    // A binding can leave the type of its result unset; the declared return type is then filled
    // in.
    if (!r.Typ) r.Typ = f.ReturnType;
    return r;
  }
  if (!f.has_body) ProgramFail(p, "ExpressionParseFunctionCall FuncName: '%s' is undefined", {*name});
  VariableStackFrameAdd(p, name, f.ReturnType);
  // The body's expressions count their nesting afresh.
  struct Reset {
    int& d;
    int was;
    explicit Reset(int& x) : d(x), was(x) { d = 0; }
    ~Reset() { d = was; }
  } reset(pc.expression_depth);
  // The body runs on a copy, so p still stands behind the closing bracket of the call when it
  // returns.
  Parser q = p;
  q.src = f.body_source;
  q.Pos = f.body;
  q.Mode = ModeRun;
  q.ScopeId = -1;
  for (size_t i = 0; i < f.ParamType.size(); ++i) {
    // An unnamed parameter has had its argument converted and checked, but gets no variable.
    if (!f.ParamName[i] || f.ParamName[i] == pc.empty_name) continue;
    Symbol* v = VariableDefine(&q, f.ParamName[i], f.ParamType[i], true);
    store(q, v->addr, f.ParamType[i], args[i]);
  }
  // The parameters are in place, so the body starts in scope 0.
  q.ScopeId = 0;
  if (q.peek() != TokenLeftBrace) ProgramFail(q, "function body expected");
  if (ParseStatement(q, true) != ParseOk) ProgramFail(q, "function body expected");
  // A goto still pending at the end of the body has found its label nowhere in it.
  if (q.Mode == ModeGoto) ProgramFail(q, "couldn't find goto label '%s'", {*q.GotoLabel});
  Value r;
  if (f.ReturnType->Base == TypeVoid) {
    r.Typ = pc.VoidType;
  } else if (q.Mode != ModeReturn) {
    // The error comes at the end of the call, even when the caller doesn't use the result.
    if (*name != "main") ProgramFail(q, "no value returned from a function returning %t", {f.ReturnType});
    r = make_int(pc, 0);  // main falls off its end: status 0
  } else {
    // The return value is kept in the function's frame, so it must be fetched before the frame is
    // popped below.
    r = pc.frames.back()->result;
  }
  VariableStackFramePop(pc);
  return r;
}

}  // namespace

Value make_int(Interp& pc, int64_t v) { return make_typed(pc.IntType, v); }

// A pointer's target goes into ival; addr is left alone, as that field tells where an lvalue or an
// array lies.
Value make_pointer(ValueType* t, Addr a) {
  Value r;
  r.Typ = t;
  r.ival = static_cast<int64_t>(a);
  return r;
}

// Describes a place without reading it. Writable isn't set here, so callers that know better, such
// as those for variables and members, set it themselves.
Value lvalue_at(ValueType* t, Addr a) {
  Value v;
  v.Typ = t;
  v.IsLValue = true;
  v.addr = a;
  return v;
}

// Turns a place into its contents; a value that is no lvalue comes back as it is, so a second call
// does no harm. Reads go through pc.mem with the size of the type.
Value rvalue(Parser& p, const Value& v) {
  if (!v.IsLValue || v.Typ->Base == TypeArray) {
    Value r = v;
    r.IsLValue = false;
    // An array is not loaded but goes on as an address with its lvalue mark, which indexing looks
    // at later.
    if (v.Typ->Base == TypeArray) r.IsLValue = v.IsLValue;
    return r;
  }
  Interp& pc = *p.pc;
  Value r;
  r.Typ = v.Typ;
  if (is_struct(v.Typ)) {
    uint8_t* d = pc.mem(p, v.addr, static_cast<size_t>(v.Typ->Size));
    // The struct's bytes are copied, so the value stays the same when the variable is changed
    // afterwards.
    r.blob = std::make_shared<std::vector<uint8_t>>(d, d + v.Typ->Size);
    return r;
  }
  if (v.Typ->Base == TypeVoid || v.Typ->Base == TypeFunction) ProgramFail(p, "a void value isn't much use here");
  uint8_t* d = pc.mem(p, v.addr, static_cast<size_t>(width(v.Typ)));
  if (v.Typ->Base == TypeFP) {
    std::memcpy(&r.fval, d, 8);
    return r;
  }
  int64_t x = 0;
  switch (width(v.Typ)) {
    case 1: {
      int8_t y;
      std::memcpy(&y, d, 1);
      x = y;
      break;
    }
    case 2: {
      int16_t y;
      std::memcpy(&y, d, 2);
      x = y;
      break;
    }
    case 4: {
      int32_t y;
      std::memcpy(&y, d, 4);
      x = y;
      break;
    }
    default:
      std::memcpy(&x, d, 8);
      break;
  }
  // The integers were read as signed, so norm has to turn them into the type's own range: byte
  // 0xC8 arrives as -56 and becomes 200 for an unsigned char. A pointer keeps its 64 bits.
  r.ival = is_pointer(v.Typ) ? x : norm(v.Typ->Base, x);
  return r;
}

int64_t to_int(Parser& p, const Value& v0) {
  Value v = rvalue(p, v0);
  if (IsInteger(v.Typ) || is_pointer(v.Typ)) return v.ival;
  if (v.Typ->Base == TypeFP) {
    // Casting a double that doesn't fit is undefined in C++, so values outside the range are
    // clamped. The test is written so that a NaN fails it too and gives INT64_MIN. Values inside
    // lose their fraction: -2.7 becomes -2.
    if (!(v.fval > -9.2e18 && v.fval < 9.2e18)) return v.fval > 0 ? INT64_MAX : INT64_MIN;
    return static_cast<int64_t>(v.fval);
  }
  if (v.Typ->Base == TypeVoid) ProgramFail(p, "a void value isn't much use here");
  ProgramFail(p, "integer value expected instead of %t", {v.Typ});
}

double to_double(Parser& p, const Value& v0) {
  Value v = rvalue(p, v0);
  if (v.Typ->Base == TypeFP) return v.fval;
  // Has to come before the signed case: the largest unsigned long is held as -1 and would
  // otherwise turn into -1.0 instead of about 1.8e19.
  if (IsUnsigned(v.Typ)) return static_cast<double>(static_cast<uint64_t>(v.ival));
  if (IsInteger(v.Typ)) return static_cast<double>(v.ival);
  if (v.Typ->Base == TypeVoid) ProgramFail(p, "a void value isn't much use here");
  ProgramFail(p, "integer value expected instead of %t", {v.Typ});
}

// Converts a value to the type of its destination and stores it, or reports why it can't. The
// argument force skips the lvalue test, which ExpressionConvert needs for its temporary; func and
// param serve only the error messages, and pointer_coercion lifts the type rules between pointers
// and integers.
void ExpressionAssign(Parser& p, const Value& dest, const Value& src0, bool force, const char* func, int param,
                      bool pointer_coercion) {
  Interp& pc = *p.pc;
  if (!force && (!dest.IsLValue || !dest.Writable)) AssignFail(p, "not an lvalue", nullptr, nullptr, 0, 0, func, param);
  ValueType* dt = dest.Typ;
  Value src = rvalue(p, src0);
  ValueType* st = src.Typ;
  if (IsNumeric(dt)) {
    if (IsNumeric(st)) {
      if (dt->Base == TypeFP) {
        store(p, dest.addr, dt, make_double(pc, to_double(p, src)));
      } else {
        // First to a 64-bit integer, then to the width of the target: 3.9 gives 3 in an int, and
        // 300 gives 44 in a char.
        store(p, dest.addr, dt, make_typed(dt, to_int(p, src)));
      }
      return;
    }
    if (is_pointer(st) && pointer_coercion && dt->Base != TypeFP) {
      store(p, dest.addr, dt, make_typed(dt, src.ival));
      return;
    }
    AssignFail(p, "%t from %t", dt, st, 0, 0, func, param);
  }
  if (is_pointer(dt)) {
    Addr a = 0;
    if (is_pointer(st)) {
      // Pointer types have to be the same type object, unless one side is the void pointer.
      if (st != dt && st != pc.VoidPtrType && dt != pc.VoidPtrType && !pointer_coercion)
        AssignFail(p, "%t from %t", dt, st, 0, 0, func, param);
      a = static_cast<Addr>(src.ival);
    } else if (st->Base == TypeArray) {
      if (st->FromType != dt->FromType && dt != pc.VoidPtrType && !pointer_coercion)
        AssignFail(p, "%t from %t", dt, st, 0, 0, func, param);
      // An array gives the address of its first element; its length is lost from here on.
      a = src.addr;
    } else if (IsInteger(st) && (src.ival == 0 || pointer_coercion)) {
      a = static_cast<Addr>(src.ival);
    } else {
      AssignFail(p, "%t from %t", dt, st, 0, 0, func, param);
    }
    store(p, dest.addr, dt, make_pointer(dt, a));
    return;
  }
  if (dt->Base == TypeArray) {
    if (st->Base != TypeArray || st->FromType != dt->FromType) AssignFail(p, "%t from %t", dt, st, 0, 0, func, param);
    // Arrays are copied whole, so their lengths must agree; otherwise the copy would read or write
    // past the shorter one.
    if (st->ArraySize != dt->ArraySize)
      AssignFail(p, "from an array of size %d to one of size %d", nullptr, nullptr, st->ArraySize, dt->ArraySize, func,
                 param);
    store(p, dest.addr, dt, src);
    return;
  }
  if (is_struct(dt)) {
    // The same type object is required: two structs with equal members are still different types.
    if (st != dt) AssignFail(p, "%t from %t", dt, st, 0, 0, func, param);
    store(p, dest.addr, dt, src);
    return;
  }
  AssignFail(p, "%t", dt, nullptr, 0, 0, func, param);
}

// Returns false, with nothing consumed and result untouched, when the next token ends an
// expression. The caller decides whether an empty one is allowed, as in an empty argument list, or
// an error.
bool ExpressionParse(Parser& p, Value* result) {
  const Tok t = p.peek();
  if (t == TokenSemicolon || t == TokenCloseBracket || t == TokenComma || t == TokenEOF || t == TokenEndOfFunction ||
      t == TokenRightSquareBracket || t == TokenRightBrace)
    return false;
  *result = parse_assign(p);
  return true;
}

// Sends the value through a temporary block of script memory, so that a parameter gets the
// conversions and refusals of ExpressionAssign.
Value ExpressionConvert(Parser& p, ValueType* t, const Value& v, const char* func, int param) {
  Interp& pc = *p.pc;
  // At least one byte is asked for, so a type of size 0 still gets a block.
  Addr a = pc.alloc(&p, static_cast<size_t>(std::max(t->Size, 1)), true);
  Value dest = lvalue_at(t, a);
  ExpressionAssign(p, dest, v, true, func, param, false);
  // Read back before the block is released, since the value has to be fetched from it.
  Value r = rvalue(p, dest);
  pc.release(a);
  return r;
}

bool ExpressionParseTruth(Parser& p) {
  Value v;
  if (!ExpressionParse(p, &v)) ProgramFail(p, "expression expected");
  // False also comes back while skipping, so a caller that must tell the two apart has to look at
  // the mode as well.
  if (!p.running()) return false;
  return truthy(p, v);
}

// The comma operator: each expression overwrites result, so the last one counts. An empty list
// returns false, but nothing after a comma is an error.
bool ExpressionParseList(Parser& p, Value* result) {
  if (!ExpressionParse(p, result)) return false;
  while (p.peek() == TokenComma) {
    p.take();
    if (!ExpressionParse(p, result)) ProgramFail(p, "expression expected");
  }
  return true;
}

int64_t ExpressionParseInt(Parser& p) {
  Value v;
  if (!ExpressionParse(p, &v)) ProgramFail(p, "expression expected");
  // Skipped code gives 0, which is no real value of the expression.
  if (!p.running()) return 0;
  Value r = rvalue(p, v);
  if (!IsNumeric(r.Typ) && !is_pointer(r.Typ)) ProgramFail(p, "integer value expected instead of %t", {r.Typ});
  // A double is cut towards zero by to_int; integers and pointers give their ival as it is.
  if (r.Typ->Base == TypeFP) return to_int(p, r);
  return r.ival;
}

}  // namespace pico
