// The expression reader of the macro language: terms combined strictly from
// left to right, with arithmetic, bitwise, comparison and logical operators,
// parenthesised sub-expressions and bracketed lists; the evaluation of a
// condition held in memory, and the refusals shared by the macro commands.
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "macro/macro_state.h"

// Reads an expression from the macro input one term at a time and folds each term into a running
// value, so there is no operator precedence: 1+2*3 gives 9. expresval calls itself for every
// parenthesised part, while the open parentheses and the depth of nesting are counted in the
// shared macro_numbers. istruecondition points the reader at stored text, runs the same expresval
// with a parenthesis count of its own, and then sets the reader back to where it was. Refusals go
// through errmsg, which does not return, so the code after a refused case relies on the case being
// excluded.
MacroExpressionState macro_expressions;

namespace {

// The two-character operators: comparisons and logical operators. "> " and
// "< " stand for ">" and "<" followed by a blank or by the start of a term.
constexpr const char* OPERATOR_TABLE[] = {"==", ">=", "<=", "> ", "< ", "!=", "&&", "||"};

bool in_operator_table(int c1, int c2) {
  for (const char* op : OPERATOR_TABLE)
    if (op[0] == c1 && op[1] == c2) return true;
  return false;
}

// A character after a one-character operator that leaves it one character:
// the start of a term or white space.
bool starts_term_or_blank(int c) {
  // The range test comes first because isalnum is only defined for unsigned char values and EOF.
  // "-" is not in the set, so "5>-1" is refused as the operator ">-", while "5> -1" is read as a
  // comparison.
  return (c > 0 && c < 128 && std::isalnum(c)) || c == '\'' || c == '"' || c == '(' || c == ';' || (c >= 0 && c <= 32);
}

// The integer part of a value for the bitwise operators.
long long integer_part(double v) {
  // Written as a negated "<" so that NaN is refused too. The bound lies just under 2^63 (about
  // 9.223e18), which keeps the cast below defined.
  if (!(std::fabs(v) < 9.2e18)) errmsg("Value out of range for an integer:", fmt("%g", v));
  return static_cast<long long>(v);
}

double combine(int op, double acc, double term) {
  switch (op) {
    case '+':
      return acc + term;
    case '-':
      return acc - term;
    case '*':
      return acc * term;
    case '/':
      if (term == 0) errmsg("Can't divide by zero");
      return acc / term;
    case '&':
      return static_cast<double>(integer_part(acc) & integer_part(term));
    case '|':
      return static_cast<double>(integer_part(acc) | integer_part(term));
    default:  // '^'
      return static_cast<double>(integer_part(acc) ^ integer_part(term));
  }
}

[[noreturn]] void not_an_operator(int c1, int c2) {
  errmsg("\nSymbol", fmt("%c%c", c1, c2), "is not a logical expression or operator");
}

enum class Logic { none, and_, or_ };

}  // namespace

void echo_condition(const std::string& text) {
  if (macro_expressions.doingif && macroreport && !reading_screen()) joinem(text);
}

// On a mismatch the last character read is also given back to the input, so the call does more
// than answer the question.
int islog(int c1, int c2) {
  if (in_operator_table(c1, c2)) return 1;
  ungtch();
  return 0;
}

// Comparisons are exact, without tolerance: 0.1+0.2 == 0.3 gives 0. An operator that is not one of
// the six also gives 0.
int compis(const char* op, double a, double b) {
  if (op[0] == '=' && op[1] == '=') return a == b;
  if (op[0] == '!' && op[1] == '=') return !(a == b);
  if (op[0] == '>' && op[1] == ' ') return a > b;
  if (op[0] == '<' && op[1] == ' ') return a < b;
  if (op[0] == '>' && op[1] == '=') return a >= b;
  if (op[0] == '<' && op[1] == '=') return a <= b;
  return 0;
}

namespace {

[[noreturn]] void nested_too_deeply() {
  errmsg("Expression nested too deeply: more than", MAX_EXPRESSION_NESTING,
         "levels of parentheses and expressions inside one another;", "compute its inner parts first with \"set\"");
}

}  // namespace

ExpressionNesting::ExpressionNesting() {
  // The limit is tested before the count goes up, so a refusal leaves the count as it was.
  if (macro_numbers.nesting >= MAX_EXPRESSION_CALLS) nested_too_deeply();
  ++macro_numbers.nesting;
}

ExpressionLevel::ExpressionLevel() {
  if (macro_numbers.levels >= MAX_EXPRESSION_NESTING) nested_too_deeply();
  ++macro_numbers.levels;
}

double expresval() {
  const ExpressionNesting nested;
  MacroNumberSwitches& n = macro_numbers;
  int c = peep();
  ++n.pares;
  bool list = false;
  if (c == '[') {
    gtnb();
    ++n.pares;
    list = true;
    c = peep();
  }
  bool negate = false;
  if (c == '-') {
    gtnb();
    negate = true;
  } else if (!list && c > 0 && std::strchr("=+&*/^|", c)) {
    // The test for c > 0 is needed because strchr also finds the terminating zero, which would
    // make an end of input look like an operator.
    errmsg("Cannot start expression with", fmt("'%c'", c));
  }
  double acc = 0, left = 0;
  // Starting from 0 with "+" lets the first term take the same path as all later ones.
  int op = '+';
  char comparison[3] = {};
  Logic logic = Logic::none;
  for (bool first = true;; first = false) {
    // One term.
    bool negated_term = false;
    if (peep() == '!') {
      gtnb();
      negated_term = true;
      echo_condition(" !");
    }
    double term;
    if (peep() == '(') {
      gtnb();
      echo_condition(" (");
      // Lives until the end of this block, so the level covers the whole inner expression.
      const ExpressionLevel level;
      term = expresval();
    } else {
      term = macnu();
      echo_condition(fmt(" %g", term));
    }
    if (negated_term) term = term == 0 ? 1 : 0;
    // A leading minus belongs to the first term alone, and is applied after "!": -2+5 gives 3, and
    // -!0 gives -1.
    if (first && negate) term = -term;
    acc = combine(op, acc, term);
    if (logic != Logic::none) {
      const bool a = left != 0, b = acc != 0;  // unordered values count as non-zero
      acc = logic == Logic::and_ ? (a && b) : (a || b);
      logic = Logic::none;
    }
    // A comparison takes just one term on its right: 1+2 == 3+4 compares 3 with 3 and then adds 4,
    // giving 5. Anything longer on the right needs parentheses.
    if (comparison[0]) {
      acc = compis(comparison, left, acc);
      comparison[0] = 0;
    }
    // Ends a condition without a ";". For "(2 > 1)" pares goes from 0 to 1 on entry, to 2 in the
    // inner call and back to 1 at ")", so reading stops right there.
    if (n.stop_on_balance == 1 && n.pares == 1) return acc;

    // The operator that follows, or the end.
    c = gtnb();
    if (list && (c == ',' || c == ']')) {
      if (c == ',') {
        // The comma is given back for the caller, and found_comma tells it that another list
        // element follows.
        ungtch();
        macro_expressions.found_comma = 1;
      }
      --n.pares;
      return acc;
    }
    switch (c) {
      case ')':
        if (n.pares-- == 1) errmsg("Unbalanced ')' in expression");
        return acc;
      case ';':
        if (n.stop_on_balance == 1) errmsg("Found unexpected ';'");
        // Every parenthesis still open leaves pares above 0 here: "(1+2;" arrives with 2 and is
        // refused at 1.
        if (--n.pares != 0) errmsg("Unbalanced '(' in expression");
        return acc;
      case '+':
      case '-':
      case '*':
      case '/':
        op = c;
        echo_condition(fmt(" %c", c));
        continue;
      case '&':
      case '|':
      case '^': {
        const int c2 = gtch();
        if (starts_term_or_blank(c2)) {
          ungtch();
          op = c;
          echo_condition(fmt(" %c", c));
          continue;
        }
        if (c == '^' || c2 != c) not_an_operator(c, c2);
        echo_condition(fmt(" %c%c", c, c2));
        // The left side is reduced to 0 or 1 and the sum restarted; the next term alone completes
        // the operation. "1 && 2 == 2" is therefore (1 && 2) == 2, which gives 0.
        left = acc != 0 || std::isnan(acc) ? 1 : 0;
        acc = 0;
        op = '+';
        logic = c == '&' ? Logic::and_ : Logic::or_;
        continue;
      }
      case '=':
      case '!':
      case '<':
      case '>': {
        int c2 = gtch();
        if (starts_term_or_blank(c2)) {
          ungtch();
          c2 = ' ';
        }
        if (!islog(c, c2)) not_an_operator(c, c2);
        echo_condition(fmt(" %c%c", c, c2));
        comparison[0] = static_cast<char>(c);
        comparison[1] = static_cast<char>(c2);
        left = acc;
        acc = 0;
        op = '+';
        continue;
      }
      default:
        // A "(" directly after a term is no operator either: it would drop a term.
        if (c <= 0) errmsg("Found illegal character in expression:", "end of input");
        errmsg("Found illegal character in expression:", fmt("%c", c));
    }
  }
}

int istruecondition(char* text) {
  MacroNumberSwitches& n = macro_numbers;
  char* const resume = giveme_macro_getnext();
  double value;
  {
    // pares starts at 0 so that the condition's parentheses are counted apart from those of any
    // expression around it.
    Keep<int> doing(macro_expressions.doingif, 1), pares(n.pares, 0), balance(n.stop_on_balance, 1);
    set_macro_getnext(text);
    value = expresval();
  }
  set_macro_getnext(resume);
  // The fraction is dropped, so a condition worth 0.5 yields 0.
  return whole_value(value);
}

int whole_value(double v) {
  // NaN fails this test as well. Fractions are cut towards zero: 3.9 becomes 3 and -3.9 becomes
  // -3.
  if (!(std::fabs(v) < 2147483648.0)) errmsg("Value out of range for an integer:", fmt("%g", v));
  return static_cast<int>(v);
}

void goback() { errmsg("Unknown command:", cmdname); }

void looperror(const char* message) {
  spewem("Usage: loop (from)[+increase] (to) ... action(s)... stop");
  errmsg(message);
}
