// What the files of the program library of C scripts share: the checks of
// arguments, the collection of optional numbers and pointers, and the
// bindings of each family, which the table in program_library.cpp names.
#pragma once

#include <cstdint>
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
// The text a pointer argument points at; a null pointer ends the script with
// null_message.
std::string text_arg(Interp& pc, Parser& p, const Value& v, const char* null_message = "NULL pointer given for a text");

// A missing entry of a continuous character in a 4-byte cell.
constexpr uint32_t CONT_MISSING = 0xFFFF0000u;

// The optional numbers of a call from position skip on, at most 15.
std::vector<int> CatchArgs(Parser& p, const std::vector<Value>& args, size_t skip);
// The addresses of the optional pointer arguments from position skip on, at most 5.
std::vector<Addr> CatchPointerArgs(Parser& p, const std::vector<Value>& args, size_t skip);

// The checks: each returns only when the value is good.
void CheckDataLoaded(Parser& p);
void CheckTaxNum(int taxon, Parser& p);
void CheckCharNum(int c, Parser& p);
void CheckTreeNum(int tree, Parser& p);
// A tree number given as an argument, checked as CheckTreeNum does.
int checked_tree(Parser& p, const Value& v);
void CheckTreeNod(int tree, int node, Parser& p);
void CheckNumArgs(size_t count, size_t min, size_t max, Parser& p);

// Writes n ints (or doubles) into a script array, the whole range checked first.
void write_ints(Interp& pc, Parser& p, Addr to, const int* values, size_t n);
void write_doubles(Interp& pc, Parser& p, Addr to, const double* values, size_t n);
// Reads n ints of a script array.
std::vector<int> read_ints(Interp& pc, Parser& p, Addr from, size_t n);
// Sets the count of the last list-making function (listsize, for scripts and macros).
void set_script_listsize(Interp& pc, int n);

// The name of the script function to call back, checked: not null, at most
// 63 characters, the name of a function of the script.
std::string callback_name(Interp& pc, Parser& p, const Value& v);
// Runs the text of one call of the script's function; its answer, 1 when
// it gives none. The text's source goes when the call ends.
int run_call(Interp& pc, std::string text);
// Sets percswap, the progress of the script's swap, for the running script.
void set_script_percswap(Interp& pc, double percent);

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
Value SwapTreeFunc(Interp&, Parser&, std::vector<Value>&);

Value VarGetFunc(Interp&, Parser&, std::vector<Value>&);
Value VarSetFunc(Interp&, Parser&, std::vector<Value>&);
Value GetVarDimsFunc(Interp&, Parser&, std::vector<Value>&);
Value VarDimFunc(Interp&, Parser&, std::vector<Value>&);

Value GetName(Interp&, Parser&, std::vector<Value>&);
Value NamToNumFunc(Interp&, Parser&, std::vector<Value>&);
Value IsinAgroupFunc(Interp&, Parser&, std::vector<Value>&);
Value IsinXgroupFunc(Interp&, Parser&, std::vector<Value>&);
Value IsinTgroupFunc(Interp&, Parser&, std::vector<Value>&);
Value IsinHgroupFunc(Interp&, Parser&, std::vector<Value>&);

Value XoLLogFunc(Interp&, Parser&, std::vector<Value>&);
Value MyProgressFunc(Interp&, Parser&, std::vector<Value>&);
Value IterRecsFunc(Interp&, Parser&, std::vector<Value>&);
Value IterNucRecsFunc(Interp&, Parser&, std::vector<Value>&);

// Character, taxon and block queries (program_chars.cpp).
Value IscontFunc(Interp&, Parser&, std::vector<Value>&);
Value WeightFunc(Interp&, Parser&, std::vector<Value>&);
Value IsactFunc(Interp&, Parser&, std::vector<Value>&);
Value IsaddFunc(Interp&, Parser&, std::vector<Value>&);
Value IssankFunc(Interp&, Parser&, std::vector<Value>&);
Value NstatesFunc(Interp&, Parser&, std::vector<Value>&);
Value MAXStateFunc(Interp&, Parser&, std::vector<Value>&);
Value MaxstateFunc(Interp&, Parser&, std::vector<Value>&);
Value IsinfoFunc(Interp&, Parser&, std::vector<Value>&);
Value ContscaleFunc(Interp&, Parser&, std::vector<Value>&);
Value LmdimsFunc(Interp&, Parser&, std::vector<Value>&);
Value LmnpointsFunc(Interp&, Parser&, std::vector<Value>&);
Value IslmarkFunc(Interp&, Parser&, std::vector<Value>&);
Value IsactaxFunc(Interp&, Parser&, std::vector<Value>&);
Value NummissingFunc(Interp&, Parser&, std::vector<Value>&);
Value TaxinblockFunc(Interp&, Parser&, std::vector<Value>&);
Value BlockstartFunc(Interp&, Parser&, std::vector<Value>&);
Value BlockendFunc(Interp&, Parser&, std::vector<Value>&);
Value BlockListFunc(Interp&, Parser&, std::vector<Value>&);
Value IscategFunc(Interp&, Parser&, std::vector<Value>&);
Value HaveTgpFunc(Interp&, Parser&, std::vector<Value>&);

// Lists, tables and variables shared with commands (program_lists.cpp).
Value CharsingpFunc(Interp&, Parser&, std::vector<Value>&);
Value TaxingpFunc(Interp&, Parser&, std::vector<Value>&);
Value TreesingpFunc(Interp&, Parser&, std::vector<Value>&);
Value SetTableCollector(Interp&, Parser&, std::vector<Value>&);
Value DispTableFunc(Interp&, Parser&, std::vector<Value>&);
Value SetTreelist(Interp&, Parser&, std::vector<Value>&);
Value SetCharlist(Interp&, Parser&, std::vector<Value>&);
Value SetTaxlist(Interp&, Parser&, std::vector<Value>&);
Value VarDecFunc(Interp&, Parser&, std::vector<Value>&);
Value VarDelFunc(Interp&, Parser&, std::vector<Value>&);
Value SetatsFunc(Interp&, Parser&, std::vector<Value>&);

// Complexes of dependent characters (program_complexes.cpp).
Value NucSizeFunc(Interp&, Parser&, std::vector<Value>&);
Value NucMemberFunc(Interp&, Parser&, std::vector<Value>&);
Value NucMaxstateFunc(Interp&, Parser&, std::vector<Value>&);
Value NucCostFunc(Interp&, Parser&, std::vector<Value>&);
Value NucHasCombFunc(Interp&, Parser&, std::vector<Value>&);
Value NucToStateFunc(Interp&, Parser&, std::vector<Value>&);
Value IsinNucFunc(Interp&, Parser&, std::vector<Value>&);
Value CharAlnToFunc(Interp&, Parser&, std::vector<Value>&);
Value NucMemStepsFunc(Interp&, Parser&, std::vector<Value>&);

// Landmark queries (program_landmarks.cpp).
Value LmfactorFunc(Interp&, Parser&, std::vector<Value>&);
Value LmmaxdistFunc(Interp&, Parser&, std::vector<Value>&);
Value LmwtFunc(Interp&, Parser&, std::vector<Value>&);
Value LmscoreFunc(Interp&, Parser&, std::vector<Value>&);
Value LmxcellFunc(Interp&, Parser&, std::vector<Value>&);
Value LmycellFunc(Interp&, Parser&, std::vector<Value>&);
Value LmzcellFunc(Interp&, Parser&, std::vector<Value>&);
Value LmxcoordFunc(Interp&, Parser&, std::vector<Value>&);
Value LmycoordFunc(Interp&, Parser&, std::vector<Value>&);
Value LmzcoordFunc(Interp&, Parser&, std::vector<Value>&);
// Numeric and string helpers; supports and tree comparisons run from options;
// combinations, directory listing, memory tags and hosts.
Value DegtoRadFunc(Interp&, Parser&, std::vector<Value>&);
Value RadtoDegFunc(Interp&, Parser&, std::vector<Value>&);
Value MinValFunc(Interp&, Parser&, std::vector<Value>&);
Value MaxValFunc(Interp&, Parser&, std::vector<Value>&);
Value MeanValFunc(Interp&, Parser&, std::vector<Value>&);
Value SumValFunc(Interp&, Parser&, std::vector<Value>&);
Value StdDevFunc(Interp&, Parser&, std::vector<Value>&);
Value SortListFunc(Interp&, Parser&, std::vector<Value>&);
Value IntpolFunc(Interp&, Parser&, std::vector<Value>&);
Value NumbitsFunc(Interp&, Parser&, std::vector<Value>&);
Value NumcladsFunc(Interp&, Parser&, std::vector<Value>&);
Value IsinstringFunc(Interp&, Parser&, std::vector<Value>&);
Value StringsimFunc(Interp&, Parser&, std::vector<Value>&);
Value EditcostFunc(Interp&, Parser&, std::vector<Value>&);
Value StatediffFunc(Interp&, Parser&, std::vector<Value>&);
Value RandomListFunc(Interp&, Parser&, std::vector<Value>&);
Value MDScalingFunc(Interp&, Parser&, std::vector<Value>&);
Value BremlistFunc(Interp&, Parser&, std::vector<Value>&);
Value FreqlistFunc(Interp&, Parser&, std::vector<Value>&);
Value FreqDiflistFunc(Interp&, Parser&, std::vector<Value>&);
Value OSRFunc(Interp&, Parser&, std::vector<Value>&);
Value TripDistFunc(Interp&, Parser&, std::vector<Value>&);
Value TripDistpFunc(Interp&, Parser&, std::vector<Value>&);
Value SymCoeffFunc(Interp&, Parser&, std::vector<Value>&);
Value SymCoeffpFunc(Interp&, Parser&, std::vector<Value>&);
Value DisCoeffFunc(Interp&, Parser&, std::vector<Value>&);
Value ClusDistFunc(Interp&, Parser&, std::vector<Value>&);
Value aClusDistFunc(Interp&, Parser&, std::vector<Value>&);
Value RFdistFunc(Interp&, Parser&, std::vector<Value>&);
Value RRFdistFunc(Interp&, Parser&, std::vector<Value>&);
Value RFdistPFunc(Interp&, Parser&, std::vector<Value>&);
Value RRFdistPFunc(Interp&, Parser&, std::vector<Value>&);
Value GrpDistFunc(Interp&, Parser&, std::vector<Value>&);
Value aGrpDistFunc(Interp&, Parser&, std::vector<Value>&);
Value DcompFunc(Interp&, Parser&, std::vector<Value>&);
Value LastsibylFunc(Interp&, Parser&, std::vector<Value>&);
Value MatchTaxFunc(Interp&, Parser&, std::vector<Value>&);
Value CombineFunc(Interp&, Parser&, std::vector<Value>&);
Value PrepDirFunc(Interp&, Parser&, std::vector<Value>&);
Value NextDirEntFunc(Interp&, Parser&, std::vector<Value>&);
Value TagMemFunc(Interp&, Parser&, std::vector<Value>&);
Value FreeTagMemFunc(Interp&, Parser&, std::vector<Value>&);
Value FreaAllFunc(Interp&, Parser&, std::vector<Value>&);
Value NumHostsFunc(Interp&, Parser&, std::vector<Value>&);

// Comparing trees and groups (program_comparisons.cpp).
Value EqtreesFunc(Interp&, Parser&, std::vector<Value>&);
Value EqgroupFunc(Interp&, Parser&, std::vector<Value>&);
Value GcompFunc(Interp&, Parser&, std::vector<Value>&);
Value SimgroupFunc(Interp&, Parser&, std::vector<Value>&);
Value SplitGroupFunc(Interp&, Parser&, std::vector<Value>&);
Value GrptoGrpFunc(Interp&, Parser&, std::vector<Value>&);
Value GfreqFunc(Interp&, Parser&, std::vector<Value>&);
Value FlipdFunc(Interp&, Parser&, std::vector<Value>&);
Value SprDiffFunc(Interp&, Parser&, std::vector<Value>&);
Value SprSimFunc(Interp&, Parser&, std::vector<Value>&);

}  // namespace pico
