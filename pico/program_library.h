// What the files of the program library of C scripts share: the checks of
// arguments, the collection of optional numbers and pointers, and the
// bindings of each family, which the table in program_library.cpp names.
#pragma once

#include <string>
#include <vector>

#include "pico/interpreter.h"

namespace pico {

// Ends the script with a message of the program library (already formatted).
[[noreturn]] void library_fail(Parser& p, const std::string& message);

// An argument read as a number (a double is truncated toward zero); numbers
// beyond the range of an int are taken as the nearest end of the range.
int num_arg(Parser& p, const Value& v);
// The address a pointer or array argument holds (0 for a null pointer).
Addr addr_arg(Parser& p, const Value& v);
// An argument of a numeric kind.
bool is_number_arg(const Value& v);

// The optional numbers of a call from position skip on, at most 15.
std::vector<int> CatchArgs(Parser& p, const std::vector<Value>& args, size_t skip);
// The addresses of the optional pointer arguments from position skip on, at most 5.
std::vector<Addr> CatchPointerArgs(Parser& p, const std::vector<Value>& args, size_t skip);

// The checks: each returns only when the value is good.
void CheckDataLoaded(Parser& p);
void CheckTaxNum(int taxon, Parser& p);
void CheckCharNum(int c, Parser& p);
void CheckTreeNum(int tree, Parser& p);
void CheckTreeNod(int tree, int node, Parser& p);
void CheckNumArgs(size_t count, size_t min, size_t max, Parser& p);

// Writes n ints (or doubles) into a script array, the whole range checked first.
void write_ints(Interp& pc, Parser& p, Addr to, const int* values, size_t n);
void write_doubles(Interp& pc, Parser& p, Addr to, const double* values, size_t n);
// Reads n ints of a script array.
std::vector<int> read_ints(Interp& pc, Parser& p, Addr from, size_t n);
// Sets the count of the last list-making function (listsize, for scripts and macros).
void set_script_listsize(Interp& pc, int n);

// Formats a text as the script's printf does: the format at position first, the values after it.
std::string library_format(Interp& pc, Parser& p, const std::vector<Value>& args, size_t first);

// Results.
Value int_value(Interp& pc, int64_t v);
Value double_value(Interp& pc, double v);
Value void_value(Interp& pc);

// Writes the current program values into the platform variables of the running instance.
void refresh_platform_variables(Interp& pc);

// The bindings, by family.
Value CallXOL(Interp&, Parser&, std::vector<Value>&);
Value MyRunError(Interp&, Parser&, std::vector<Value>&);
Value XolprintFunc(Interp&, Parser&, std::vector<Value>&);
Value XOLEvalFunc(Interp&, Parser&, std::vector<Value>&);
Value ChkBreakFunc(Interp&, Parser&, std::vector<Value>&);
Value TagSet(Interp&, Parser&, std::vector<Value>&);
Value TagTree(Interp&, Parser&, std::vector<Value>&);

Value AncFunc(Interp&, Parser&, std::vector<Value>&);
Value FirstdesFunc(Interp&, Parser&, std::vector<Value>&);
Value SisterFunc(Interp&, Parser&, std::vector<Value>&);
Value NodforkFunc(Interp&, Parser&, std::vector<Value>&);
Value NumdesFunc(Interp&, Parser&, std::vector<Value>&);
Value GetarepFunc(Interp&, Parser&, std::vector<Value>&);
Value IsancFunc(Interp&, Parser&, std::vector<Value>&);
Value DistnodeFunc(Interp&, Parser&, std::vector<Value>&);
Value ComNodFunc(Interp&, Parser&, std::vector<Value>&);
Value IsMonoFunc(Interp&, Parser&, std::vector<Value>&);
Value GroupListFunc(Interp&, Parser&, std::vector<Value>&);
Value DesListFunc(Interp&, Parser&, std::vector<Value>&);
Value RepsPolyFunc(Interp&, Parser&, std::vector<Value>&);
Value DownListFunc(Interp&, Parser&, std::vector<Value>&);
Value UpListFunc(Interp&, Parser&, std::vector<Value>&);
Value SetTree(Interp&, Parser&, std::vector<Value>&);

Value GetTree(Interp&, Parser&, std::vector<Value>&);
Value TsizeFunc(Interp&, Parser&, std::vector<Value>&);
Value NNODESFunc(Interp&, Parser&, std::vector<Value>&);
Value NnodesFunc(Interp&, Parser&, std::vector<Value>&);
Value TnodesFunc(Interp&, Parser&, std::vector<Value>&);
Value IsintreeFunc(Interp&, Parser&, std::vector<Value>&);
Value MonoFunc(Interp&, Parser&, std::vector<Value>&);
Value WithOnlyFunc(Interp&, Parser&, std::vector<Value>&);
Value WithSomeFunc(Interp&, Parser&, std::vector<Value>&);

Value StatesFunc(Interp&, Parser&, std::vector<Value>&);
Value DownStatesFunc(Interp&, Parser&, std::vector<Value>&);
Value ScoreFunc(Interp&, Parser&, std::vector<Value>&);
Value SoftScoreFunc(Interp&, Parser&, std::vector<Value>&);
Value HomoFunc(Interp&, Parser&, std::vector<Value>&);
Value SoftHomoFunc(Interp&, Parser&, std::vector<Value>&);
Value CostFunc(Interp&, Parser&, std::vector<Value>&);
Value ContminsFunc(Interp&, Parser&, std::vector<Value>&);
Value ContmaxsFunc(Interp&, Parser&, std::vector<Value>&);
Value ContminFunc(Interp&, Parser&, std::vector<Value>&);
Value ContmaxFunc(Interp&, Parser&, std::vector<Value>&);

Value LengthFunc(Interp&, Parser&, std::vector<Value>&);
Value FitFunc(Interp&, Parser&, std::vector<Value>&);
Value SoftLengthFunc(Interp&, Parser&, std::vector<Value>&);
Value SoftFitFunc(Interp&, Parser&, std::vector<Value>&);
Value WHomoFunc(Interp&, Parser&, std::vector<Value>&);

Value MaxstepsFunc(Interp&, Parser&, std::vector<Value>&);
Value MaxstepsactFunc(Interp&, Parser&, std::vector<Value>&);
Value MinstepsFunc(Interp&, Parser&, std::vector<Value>&);
Value MinstepsactFunc(Interp&, Parser&, std::vector<Value>&);
Value ImpWtListFunc(Interp&, Parser&, std::vector<Value>&);
Value MaxTransFunc(Interp&, Parser&, std::vector<Value>&);
Value MinTransFunc(Interp&, Parser&, std::vector<Value>&);
Value LikFunc(Interp&, Parser&, std::vector<Value>&);
Value SmplikFunc(Interp&, Parser&, std::vector<Value>&);
Value ImplikFunc(Interp&, Parser&, std::vector<Value>&);
Value MplikFunc(Interp&, Parser&, std::vector<Value>&);
Value SimplikFunc(Interp&, Parser&, std::vector<Value>&);
Value MklikFunc(Interp&, Parser&, std::vector<Value>&);
Value FixlikFunc(Interp&, Parser&, std::vector<Value>&);
Value TravTreeFunc(Interp&, Parser&, std::vector<Value>&);
Value IterRecsFunc(Interp&, Parser&, std::vector<Value>&);
Value IterNucRecsFunc(Interp&, Parser&, std::vector<Value>&);

}  // namespace pico
