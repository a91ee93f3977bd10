// The types of C scripts: the basic types, the tree of derived types (each
// derived type exists once, so types compare by identity), storage sizes and
// the parser of type declarations.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "pico/interpreter.h"

namespace pico {

namespace {

// Basic types hang directly under RootType, which owns them. The returned pointer stays valid when
// later insertions move the vector's elements, because the type itself is on the heap.
ValueType* add_basic(Interp& pc, Kind k, int size, int align) {
  auto t = std::make_unique<ValueType>();
  t->Base = k;
  t->Size = size;
  t->AlignBytes = align;
  t->Identifier = pc.empty_name;
  ValueType* r = t.get();
  pc.RootType.Derived.insert(pc.RootType.Derived.begin(), std::move(t));
  return r;
}

// Rounds n up to a multiple of a: (5, 4) gives (5 + 3) / 4 * 4 = 8, and 8 stays 8. Alignments of 0
// and 1 leave n as it is.
int align_up(int n, int a) { return a > 1 ? (n + a - 1) / a * a : n; }

// Called with the keyword already taken. Handles a mere mention, a forward declaration and a
// definition alike: the type enters the tree before its body is read, so "struct node { struct
// node *next; }" finds itself while still undefined.
void parse_struct(Parser& p, ValueType** typ, bool is_union) {
  Interp& pc = *p.pc;
  Name tag;
  if (p.peek() == TokenIdentifier) {
    tag = p.take().text;
  } else {
    // A "^" can't occur in a C identifier, so the made-up tag of an unnamed struct never meets one
    // written in a script.
    tag = pc.intern("^s" + std::to_string(pc.temp_names++));
  }
  ValueType* t = pc.TypeGetMatching(&p, &pc.RootType, is_union ? TypeUnion : TypeStruct, 0, tag, true);
  *typ = t;
  if (p.peek() != TokenLeftBrace) return;
  // Mentioning a struct inside a function is fine; only a body in braces is refused there.
  if (!pc.frames.empty() || pc.defining_function) ProgramFail(p, "struct/union definitions can only be globals");
  if (t->Defined) ProgramFail(p, "data type '%t' is already defined", {t});
  p.take();
  int size = 0, align = 1;
  std::vector<Member> members;
  while (p.peek() != TokenRightBrace) {
    bool st = false;
    ValueType* base = TypeParseFront(p, &st);
    if (!base) ProgramFail(p, "invalid type in struct");
    while (true) {
      // Each name of a list starts again from base, so in "int a, *b;" the star belongs to b
      // alone.
      Name name = nullptr;
      ValueType* mt = TypeParseIdentPart(p, base, &name);
      if (!mt || !name || name == pc.empty_name) ProgramFail(p, "invalid type in struct");
      for (const Member& m : members)
        if (m.name == name) ProgramFail(p, "member '%s' already defined", {*name});
      // Such types have no size yet, so no offset could follow them. This also refuses a struct
      // that contains itself by value, while a pointer to it passes.
      if (mt->Base == TypeVoid || ((mt->Base == TypeStruct || mt->Base == TypeUnion) && !mt->Defined))
        ProgramFail(p, "invalid type in struct");
      Member m{name, mt, 0};
      // Union members all stay at offset 0 and the largest sets the size. In a struct, "char c;
      // int i; char d;" puts c at 0, i at 4 and d at 8, which makes 9 bytes, rounded up to 12 at
      // the end.
      if (is_union) {
        size = std::max(size, mt->Size);
      } else {
        size = align_up(size, mt->AlignBytes);
        // Tested before the addition, and with 16 bytes to spare, so that neither the sum nor the
        // final rounding overflows an int.
        if (size > 0x7fffffff - 16 - mt->Size) ProgramFail(p, "(VariableAlloc) out of memory");
        m.offset = size;
        size += mt->Size;
      }
      align = std::max(align, mt->AlignBytes);
      members.push_back(m);
      if (p.peek() != TokenComma) break;
      p.take();
    }
    if (p.take().tok != TokenSemicolon) ProgramFail(p, "semicolon expected");
  }
  p.take();
  // The type is filled in only after the closing brace, so until then the members see it as
  // undefined.
  t->Members = std::move(members);
  t->AlignBytes = align;
  t->Size = align_up(size, align);
  t->Defined = true;
}

// Variables of an enum type are plain int: the caller gets IntType, and the tagged type in the
// tree only records that the enum was defined.
void parse_enum(Parser& p, ValueType** typ) {
  Interp& pc = *p.pc;
  Name tag = p.peek() == TokenIdentifier ? p.take().text : pc.intern("^e" + std::to_string(pc.temp_names++));
  ValueType* t = pc.TypeGetMatching(&p, &pc.RootType, TypeEnum, 0, tag, true);
  *typ = pc.IntType;
  if (p.peek() != TokenLeftBrace) {
    if (!t->Defined) ProgramFail(p, "enum '%s' isn't defined", {*tag});
    return;
  }
  if (!pc.frames.empty() || pc.defining_function) ProgramFail(p, "enum definitions can only be globals");
  if (t->Defined) ProgramFail(p, "data type '%s' is already defined", {*tag});
  p.take();
  t->Defined = true;
  // The value of the next constant: "enum { A, B = 5, C }" gives 0, 5 and 6. The expression is
  // parsed in other modes too, to move past its tokens, but it counts only in ModeRun.
  int64_t v = 0;
  while (p.peek() != TokenRightBrace) {
    if (p.peek() != TokenIdentifier) ProgramFail(p, "identifier expected");
    Name name = p.take().text;
    if (p.peek() == TokenAssign) {
      p.take();
      const int64_t given = ExpressionParseInt(p);
      if (p.Mode == ModeRun) v = given;
    }
    if (p.Mode == ModeRun || p.Mode == ModeSkip) {
      // Constants are int variables that can't be written, so ordinary name lookup finds them.
      Symbol* s = VariableDefine(&p, name, pc.IntType, false);
      int32_t iv = static_cast<int32_t>(v);
      std::memcpy(pc.mem(p, s->addr, 4), &iv, 4);
    }
    ++v;
    if (p.peek() == TokenComma) {
      p.take();
    } else if (p.peek() != TokenRightBrace) {
      ProgramFail(p, "comma expected");
    }
  }
  p.take();
}

// Takes the leftmost bound first but builds from the right: "int a[2][3]" becomes int[3] with 12
// bytes, then 2 of those with 24. Without a bracket the type stays unchanged, which also ends the
// recursion.
void parse_array_bounds(Parser& p, ValueType** typ) {
  if (p.peek() != TokenLeftSquareBracket) return;
  p.take();
  int64_t count = 0;
  bool sized = false;
  if (p.peek() != TokenRightSquareBracket) {
    // Bounds are worked out only where the declaration runs: text passed
    // over runs nothing, and its types make no storage.
    count = p.Mode == ModeRun ? ExpressionParseInt(p) : (ExpressionParseInt(p), 1);
    sized = true;
    if (count <= 0 || count > 0x7fffffff) ProgramFail(p, "array size must be a positive number");
  }
  if (p.take().tok != TokenRightSquareBracket) ProgramFail(p, "']' expected");
  parse_array_bounds(p, typ);
  ValueType* elem = *typ;
  // Only the leftmost bound may be left empty: "[][3]" is accepted, while in "[3][]" the element
  // type has no size and is refused.
  if (elem->Base == TypeArray && elem->ArraySize == 0) ProgramFail(p, "bad type declaration");
  // The product is worked out in 64 bits, since TypeGetMatching multiplies in int. "int
  // a[600000000]" would need 2400000000 bytes and is refused here.
  if (sized && elem->Size > 0 && count * elem->Size > 0x7fffffff) ProgramFail(p, "(VariableAlloc) out of memory");
  *typ = p.pc->TypeGetMatching(&p, elem, TypeArray, static_cast<int>(count), p.pc->empty_name, true);
}

}  // namespace

// Must run before anything is parsed, as the parser hands out these pointers. The derived types at
// the end need their parents made first, and no parser is passed because there is no source
// position yet.
void TypeInit(Interp& pc) {
  pc.RootType.Base = TypeVoid;
  pc.IntType = add_basic(pc, TypeInt, 4, 4);
  pc.ShortType = add_basic(pc, TypeShort, 2, 2);
  pc.CharType = add_basic(pc, TypeChar, 1, 1);
  pc.LongType = add_basic(pc, TypeLong, 8, 8);
  pc.UnsignedIntType = add_basic(pc, TypeUnsignedInt, 4, 4);
  pc.UnsignedShortType = add_basic(pc, TypeUnsignedShort, 2, 2);
  pc.UnsignedLongType = add_basic(pc, TypeUnsignedLong, 8, 8);
  pc.UnsignedCharType = add_basic(pc, TypeUnsignedChar, 1, 1);
  pc.VoidType = add_basic(pc, TypeVoid, 0, 1);
  pc.FunctionType = add_basic(pc, TypeFunction, 8, 8);
  pc.MacroType = add_basic(pc, TypeMacro, 8, 8);
  add_basic(pc, TypeGotoLabel, 0, 1);
  pc.FPType = add_basic(pc, TypeFP, 8, 8);
  pc.TypeType = add_basic(pc, Type_Type, 8, 8);
  pc.CharArrayType = pc.TypeGetMatching(nullptr, pc.CharType, TypeArray, 0, pc.empty_name, true);
  pc.CharPtrType = pc.TypeGetMatching(nullptr, pc.CharType, TypePointer, 0, pc.empty_name, true);
  pc.CharPtrPtrType = pc.TypeGetMatching(nullptr, pc.CharPtrType, TypePointer, 0, pc.empty_name, true);
  pc.VoidPtrType = pc.TypeGetMatching(nullptr, pc.VoidType, TypePointer, 0, pc.empty_name, true);
}

// Looks among the parent's derived types and creates one only if none fits. Names are interned, so
// comparing the tag pointers is enough, and two uses of "char *" get the same object. With dup
// false an existing type is an error, provided there is a parser to report it.
ValueType* Interp::TypeGetMatching(Parser* p, ValueType* parent, Kind k, int count, Name tag, bool dup) {
  for (auto& d : parent->Derived)
    if (d->Base == k && d->ArraySize == count && d->Identifier == tag) {
      if (!dup && p) ProgramFail(*p, "data type '%s' is already defined", {*tag});
      return d.get();
    }
  auto t = std::make_unique<ValueType>();
  t->Base = k;
  t->ArraySize = count;
  t->Identifier = tag;
  // Types directly under the root, such as structs and enums, have no FromType.
  t->FromType = parent == &RootType ? nullptr : parent;
  switch (k) {
    case TypePointer:
      t->Size = 8, t->AlignBytes = 8;
      break;
    case TypeArray:
      t->Size = count * parent->Size, t->AlignBytes = parent->AlignBytes;
      break;
    case TypeEnum:
      t->Size = 4, t->AlignBytes = 4;
      break;
    // A struct or union starts with size 0 and gets its real layout in parse_struct.
    default:
      t->Size = 0, t->AlignBytes = 1;
      break;
  }
  ValueType* r = t.get();
  parent->Derived.insert(parent->Derived.begin(), std::move(t));
  return r;
}

// Gives 0 for void, for an array without bounds and for a struct that is not yet defined.
int TypeSize(ValueType* t) { return t->Size; }

bool IsInteger(ValueType* t) {
  switch (t->Base) {
    case TypeInt:
    case TypeShort:
    case TypeChar:
    case TypeLong:
    case TypeUnsignedInt:
    case TypeUnsignedShort:
    case TypeUnsignedLong:
    case TypeUnsignedChar:
    case TypeEnum:
      return true;
    default:
      return false;
  }
}

bool IsNumeric(ValueType* t) { return IsInteger(t) || t->Base == TypeFP; }

bool IsUnsigned(ValueType* t) {
  return t->Base == TypeUnsignedInt || t->Base == TypeUnsignedShort || t->Base == TypeUnsignedLong ||
         t->Base == TypeUnsignedChar;
}

// Only looks and takes nothing. An identifier counts if lookup finds a typedef, so a local
// variable of the same name hides a global typedef.
bool IsTypeToken(Parser& p) {
  Tok t = p.peek();
  // Relies on the type keywords being contiguous in the token enumeration; a new one must be
  // placed between these two ends.
  if (t >= TokenIntType && t <= TokenUnsignedType) return true;
  if (t == TokenIdentifier) {
    Symbol* s = VariableLookup(*p.pc, p.tok().text);
    return s && s->what == Symbol::Typedef;
  }
  return false;
}

// Reads the part of a declaration shared by all its names, without stars and bounds. If there is
// no type it returns null with the position back at the start, so the caller can try the text as
// something else.
ValueType* TypeParseFront(Parser& p, bool* is_static) {
  Interp& pc = *p.pc;
  pc.check_depth(p);
  size_t start = p.Pos;
  while (p.peek() == TokenStaticType || p.peek() == TokenAutoType || p.peek() == TokenRegisterType ||
         p.peek() == TokenExternType) {
    // auto, register and extern are accepted and have no effect on the type; only static is
    // reported.
    if (p.take().tok == TokenStaticType && is_static) *is_static = true;
  }
  bool has_sign = false, is_unsigned = false;
  if (p.peek() == TokenSignedType || p.peek() == TokenUnsignedType) {
    has_sign = true;
    is_unsigned = p.take().tok == TokenUnsignedType;
    Tok n = p.peek();
    // "unsigned x" means unsigned int. The following token is left for the caller.
    if (n != TokenIntType && n != TokenLongType && n != TokenShortType && n != TokenCharType)
      return is_unsigned ? pc.UnsignedIntType : pc.IntType;
  }
  ValueType* t = nullptr;
  switch (p.peek()) {
    case TokenIntType:
      p.take();
      t = is_unsigned ? pc.UnsignedIntType : pc.IntType;
      break;
    case TokenShortType:
      p.take();
      if (p.peek() == TokenIntType) p.take();
      t = is_unsigned ? pc.UnsignedShortType : pc.ShortType;
      break;
    case TokenCharType:
      p.take();
      t = is_unsigned ? pc.UnsignedCharType : pc.CharType;
      break;
    // "long", "long int" and "long long" are all the 8-byte type, and "long double" is the same
    // type as double.
    case TokenLongType:
      p.take();
      if (p.peek() == TokenLongType) p.take();
      if (p.peek() == TokenIntType) p.take();
      if (p.peek() == TokenDoubleType) {
        p.take();
        t = pc.FPType;
        break;
      }
      t = is_unsigned ? pc.UnsignedLongType : pc.LongType;
      break;
    case TokenFloatType:
    case TokenDoubleType:
      p.take();
      t = pc.FPType;
      break;
    case TokenVoidType:
      p.take();
      t = pc.VoidType;
      break;
    case TokenStructType:
    case TokenUnionType: {
      bool u = p.take().tok == TokenUnionType;
      parse_struct(p, &t, u);
      break;
    }
    case TokenEnumType:
      p.take();
      parse_enum(p, &t);
      break;
    case TokenIdentifier: {
      if (has_sign) break;
      Symbol* s = VariableLookup(pc, p.tok().text);
      if (s && s->what == Symbol::Typedef) {
        p.take();
        t = s->type;
      }
      break;
    }
    default:
      break;
  }
  // Gives back any storage-class words taken above as well.
  if (!t) p.Pos = start;
  return t;
}

// Reads what belongs to one name: stars, the name, then bounds. "char *a[4]" first becomes a
// pointer to char and then an array of 4 such pointers, 32 bytes. Without a name, ident stays at
// the empty name.
ValueType* TypeParseIdentPart(Parser& p, ValueType* basic, Name* ident) {
  ValueType* t = basic;
  *ident = p.pc->empty_name;
  while (true) {
    Tok k = p.peek();
    if (k == TokenAsterisk) {
      p.take();
      if (!t) ProgramFail(p, "bad type declaration");
      t = p.pc->TypeGetMatching(&p, t, TypePointer, 0, p.pc->empty_name, true);
    } else if (k == TokenIdentifier) {
      *ident = p.take().text;
      break;
    } else if (k == TokenOpenBracket) {
      // Declarators in parentheses, such as pointers to functions, are refused.
      ProgramFail(p, "bad type declaration");
    } else {
      break;
    }
  }
  if (!t) ProgramFail(p, "bad type declaration");
  parse_array_bounds(p, &t);
  return t;
}

}  // namespace pico
