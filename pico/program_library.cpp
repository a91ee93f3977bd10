// The program library of C scripts ("library_x.h"): the table of its
// functions, the registration of the header and of the read-only variables
// that show the program's state, their refresh after the commands a script
// runs, and what every binding shares: the collection of optional arguments
// and the checks of tree, node, taxon and character numbers.
#include "pico/program_library.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "optim/optim.h"
#include "pico/pico.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// The refreshed values that scripts read (recomputed by initXolPicoEnv).
struct PlatformValues {
  double dP_nt = 0, dP_NT = 0, dP_nc = 0, dP_NC = 0, dP_trees_in_mem = 0, dP_NTREES = 0, dP_maxtrees = 0, dP_root = 0;
  double dP_nnucs = 0, dP_Nnucs = 0, dP_have_ambaln = 0, dP_landnc = 0, dP_nblocks = 0, dP_num_treegroups = 0;
  double dP_numcategs = 0, dP_trees_in_vault = 0, dP_Maxvars = 0, dP_highest_varname = 0, dP_freevars = 0;
  double dP_maxcfork = 0, dP_outgroup = 0, dP_MISSING = 0, dP_kval = 0, dP_piwe = 0, dP_subopt = 0, dP_rsubopt = 0;
  double dP_collapse = 0, dP_cutswapis = 0, dP_breakable = 0, dP_seed = 0, dP_ranseed = 0, dP_plandsch_errmarg = 0;
  double dP_acceprearrangs = 0, dP_rearrangs = 0, dP_last_tcount = 0, dP_listsize = 0, dP_maxram_so_far = 0;
  double dP_percswap = 0, dP_nprocessors = -1, dP_slavenum = 0, dP_neper = 0;
  int iP_bittype = 64, iP_linux = 1, iP_gtk = 1;
};
PlatformValues platform;

// One platform variable: its name, its kind and its value now.
enum class VarKind { Double, Int, Char };
struct PlatformVariable {
  const char* name;
  VarKind kind;
  double (*value)();
};

// The variables in the order they are defined; the first 48 are the names
// the help lists, the last five are the counts of the C convention.
const PlatformVariable platform_variables[] = {
    {"absincl", VarKind::Char, [] { return double(send_to_base); }},
    {"accepted", VarKind::Double, [] { return platform.dP_acceprearrangs; }},
    {"allvars", VarKind::Double, [] { return platform.dP_highest_varname; }},
    {"bittype", VarKind::Int, [] { return double(platform.iP_bittype); }},
    {"break", VarKind::Double, [] { return platform.dP_breakable; }},
    {"collapse", VarKind::Double, [] { return platform.dP_collapse; }},
    {"cpus", VarKind::Double, [] { return platform.dP_nprocessors; }},
    {"cutswap", VarKind::Double, [] { return platform.dP_cutswapis; }},
    {"exstatus", VarKind::Double, [] { return macro_hooks.figures().exstatus; }},
    {"freevars", VarKind::Double, [] { return platform.dP_freevars; }},
    {"gtk", VarKind::Int, [] { return double(platform.iP_gtk); }},
    {"kval", VarKind::Double, [] { return platform.dP_kval; }},
    {"lastsupp", VarKind::Double, [] { return jaksumtotfreq; }},
    {"linux", VarKind::Int, [] { return double(platform.iP_linux); }},
    {"listsize", VarKind::Double, [] { return platform.dP_listsize; }},
    {"lmerror", VarKind::Double, [] { return platform.dP_plandsch_errmarg; }},
    {"lmnchar", VarKind::Double, [] { return platform.dP_landnc; }},
    {"macseed", VarKind::Double, [] { return platform.dP_seed; }},
    {"maxcfork", VarKind::Double, [] { return platform.dP_maxcfork; }},
    {"maxtgroups", VarKind::Double, [] { return platform.dP_num_treegroups; }},
    {"maxtrees", VarKind::Double, [] { return platform.dP_maxtrees; }},
    {"maxvars", VarKind::Double, [] { return platform.dP_Maxvars; }},
    {"missing", VarKind::Double, [] { return platform.dP_MISSING; }},
    {"nblocks", VarKind::Double, [] { return platform.dP_nblocks; }},
    {"nchar", VarKind::Double, [] { return platform.dP_nc; }},
    {"neper", VarKind::Double, [] { return platform.dP_neper; }},
    {"nnucs", VarKind::Double, [] { return platform.dP_nnucs; }},
    {"ntax", VarKind::Double, [] { return platform.dP_nt; }},
    {"ntrees", VarKind::Double, [] { return platform.dP_trees_in_mem; }},
    {"numcategs", VarKind::Double, [] { return platform.dP_numcategs; }},
    {"numhits", VarKind::Double, [] { return double(macro_last_numhits); }},
    {"outgroup", VarKind::Double, [] { return platform.dP_outgroup; }},
    {"percswap", VarKind::Double, [] { return platform.dP_percswap; }},
    {"piwe", VarKind::Double, [] { return platform.dP_piwe; }},
    {"rearrangs", VarKind::Double, [] { return platform.dP_rearrangs; }},
    {"regalfa", VarKind::Double, [] { return macro_hooks.figures().regalfa; }},
    {"regbeta", VarKind::Double, [] { return macro_hooks.figures().regbeta; }},
    {"regr", VarKind::Double, [] { return macro_hooks.figures().regr; }},
    {"report", VarKind::Char, [] { return double(report_status); }},
    {"root", VarKind::Double, [] { return platform.dP_root; }},
    {"rseed", VarKind::Double, [] { return platform.dP_ranseed; }},
    {"rsubopt", VarKind::Double, [] { return platform.dP_rsubopt; }},
    {"slavenum", VarKind::Double, [] { return platform.dP_slavenum; }},
    {"slerrmarg", VarKind::Double, [] { return double(SLERRMARGIN); }},
    {"subopt", VarKind::Double, [] { return platform.dP_subopt; }},
    {"tcount", VarKind::Double, [] { return platform.dP_last_tcount; }},
    {"usdram", VarKind::Double, [] { return platform.dP_maxram_so_far; }},
    {"vtrees", VarKind::Double, [] { return platform.dP_trees_in_vault; }},
    {"Nchar", VarKind::Double, [] { return platform.dP_NC; }},
    {"Nnucs", VarKind::Double, [] { return platform.dP_Nnucs; }},
    {"ncharaln", VarKind::Double, [] { return platform.dP_have_ambaln; }},
    {"Ntax", VarKind::Double, [] { return platform.dP_NT; }},
    {"Ntrees", VarKind::Double, [] { return platform.dP_NTREES; }},
};
constexpr int listed_variables = 48;

// The names of the single-word variables, each ended by a zero, the list by an empty name.
constexpr size_t NAMESTORSIZ = 512;
char all_variable_names[NAMESTORSIZ] = {};
char* all_variable_names_pt = all_variable_names;
int store_variable_names = 0;

}  // namespace

namespace pico {

Interp* running_instance = nullptr;

namespace {

// A parser for the library's own writes into the instance's memory.
struct QuietParser {
  Source none;
  Parser p;
  explicit QuietParser(Interp& pc) {
    none.file = pc.empty_name;
    none.tokens.push_back(Token{});
    none.tokens.back().tok = TokenEOF;
    p.pc = &pc;
    p.src = &none;
  }
};

void write_variable(Interp& pc, Parser& p, const PlatformVariable& v) {
  auto it = pc.globals.find(pc.intern(v.name));
  if (it == pc.globals.end() || it->second->what != Symbol::Variable) return;
  const double x = v.value();
  switch (v.kind) {
    case VarKind::Double:
      std::memcpy(pc.mem(p, it->second->addr, 8), &x, 8);
      break;
    case VarKind::Int: {
      const int32_t i = static_cast<int32_t>(x);
      std::memcpy(pc.mem(p, it->second->addr, 4), &i, 4);
      break;
    }
    case VarKind::Char: {
      const char c = static_cast<char>(x);
      std::memcpy(pc.mem(p, it->second->addr, 1), &c, 1);
      break;
    }
  }
}

}  // namespace

void refresh_platform_variables(Interp& pc) {
  QuietParser q(pc);
  for (const PlatformVariable& v : platform_variables) write_variable(pc, q.p, v);
}

const LibFuncEntry XFunctions[] = {
    // Driving the program.
    {CallXOL, "int xol(char *,...);",
     "int xol (char * format, ... )\n      runs the commands of the formatted text; returns 1"},
    {MyRunError, "int error(char *,...);",
     "int error (char * format, ... )\n      stops the script with the formatted message"},
    {TagSet, "int tagset(int,char*,...);",
     "int tagset (int N, char * format, ... )\n      writes the formatted text as the tag of node N of the tag tree"},
    {TagTree, "int tagtree(int);", "int tagtree (int T)\n      makes tree T the tag tree, with every tag empty"},
    {XolprintFunc, "int xolprintf(char*,...);",
     "int xolprintf (char * format, ... )\n      prints the formatted text in the program's output"},
    {XOLEvalFunc, "double xval(char *, ... );",
     "double xval (char * format, ... )\n      the value of an expression of the command language"},
    {ChkBreakFunc, "void chkbreak(void);", "void chkbreak ( void )\n      polls for an interruption by the user"},
    // Node relations and node lists.
    {AncFunc, "int anc(int,int);", "int anc (int T, int N)\n      the ancestor of node N in tree T"},
    {FirstdesFunc, "int firstdes(int,int);",
     "int firstdes (int T, int N)\n      the first descendant of node N in tree T (-1 for a terminal)"},
    {SisterFunc, "int sister(int,int,...);",
     "int sister (int T, int N, ... [int as_poly] )\n      the sister of node N in tree T (-1 for none)"},
    {NodforkFunc, "int nodfork(int,int);",
     "int nodfork (int T, int N)\n      the number of branches of node N in tree T (0 for a terminal)"},
    {NumdesFunc, "int numdes(int,int);",
     "int numdes (int T, int N)\n      the number of terminals below node N in tree T (0 for a terminal)"},
    {GetarepFunc, "int getarep(int,int);", "int getarep (int T, int N)\n      a terminal below node N of tree T"},
    {IsancFunc, "int isanc(int,int,int);",
     "int isanc (int T, int N1, int N2)\n      1 if N1 is N2 or an ancestor of N2 in tree T"},
    {DistnodeFunc, "int distnode(int,int,int);",
     "int distnode (int T, int N1, int N2)\n      the number of branches between nodes N1 and N2 of tree T"},
    {ComNodFunc, "int comnod(int,...);",
     "int comnod (int T, ... [char * list] or [int N1, int N2 ...] )\n      the common node of the nodes listed "
     "(list: one entry per node, at least 2 x Ntax)"},
    {IsMonoFunc, "int ismono(int,...);",
     "int ismono (int T, ... [char * list] or [int t1, int t2 ...] )\n      the common node of the taxa if they "
     "are monophyletic in tree T, else 0"},
    {GroupListFunc, "int grouplist(int*,int,int);",
     "int grouplist (int * save, int T, int N)\n      writes the terminals below node N of tree T; their number"},
    {DesListFunc, "int deslist(int*,int,int);",
     "int deslist (int * save, int T, int N)\n      writes the immediate descendants of node N; their number"},
    {RepsPolyFunc, "int repspoly(int*,int,int);",
     "int repspoly (int * save, int T, int N)\n      writes one terminal per descendant of node N; their number"},
    {DownListFunc, "int downlist(int*,int,...);",
     "int downlist (int * save, int T, ... [int N] )\n      writes the internal nodes in down-pass order; their "
     "number"},
    {UpListFunc, "int uplist(int*,int,...);",
     "int uplist (int * save, int T, ... [int N, int terminals] )\n      writes the nodes in up-pass order; their "
     "number"},
    {SetTree, "int settree(int*,...);",
     "int settree (int * tree, ... [int T] )\n      stores the tree (a parent array) as tree T or as a new tree"},
    // Tree queries.
    {GetTree, "int gettree(int*,...);",
     "int gettree (int * save, ... [int T] )\n      copies tree T (-1 constraints, -2 tags); its number of nodes"},
    {TsizeFunc, "int tsize(int);", "int tsize (int T)\n      the number of taxa in tree T"},
    {NNODESFunc, "int Nnodes(int);", ""},
    {NnodesFunc, "int nnodes(int);",
     "int nnodes (int T)\n      the number of the last node of tree T (Nnodes(T): the number of nodes)"},
    {TnodesFunc, "int tnodes(int);", "int tnodes (int T)\n      the number of groups below the root of tree T"},
    {IsintreeFunc, "int isintree(int,int);", "int isintree (int T, int N)\n      1 if node or taxon N is in tree T"},
    {MonoFunc, "int mono(int);", "int mono (int T)\n      1 if tree T satisfies the constraints"},
    {WithOnlyFunc, "void withonly(int,int*,int*);",
     "void withonly (int T, int * list, int * out)\n      marks the nodes of tree T that hold only listed taxa"},
    {WithSomeFunc, "void withsome(int,int*,int*);",
     "void withsome (int T, int * list, int * out)\n      marks the nodes of tree T that hold some listed taxon"},
    // Characters on trees.
    {StatesFunc, "int states(void*,...);",
     "int states (void * save, ... [int T, int C, int N] )\n      writes the state sets; the dimensions needed"},
    {DownStatesFunc, "int downstates(void*,...);",
     "int downstates (void * save, ... [int T, int C, int N] )\n      writes the down-pass state sets"},
    {ScoreFunc, "double score(int,...);", "double score (int T, ... [int C] )\n      the score of tree T (or of C)"},
    {SoftScoreFunc, "double softscore(int,...);",
     "double softscore (int T, ... [int C] )\n      the score with polytomies as soft"},
    {HomoFunc, "double homo(int,...);", "double homo (int T, ... [int C] )\n      the homoplasy of tree T (or of C)"},
    {SoftHomoFunc, "double softhomo(int,...);",
     "double softhomo (int T, ... [int C] )\n      the homoplasy with polytomies as soft"},
    {CostFunc, "double cost(int,int,int);",
     "double cost (int C, int S1, int S2)\n      the cost of a change from state S1 to S2 in character C"},
    {ContminsFunc, "double contmins(int,int,...);",
     "double contmins (int C, int N, ... [int T] )\n      the minimum of continuous character C at node N"},
    {ContmaxsFunc, "double contmaxs(int,int,...);",
     "double contmaxs (int C, int N, ... [int T] )\n      the maximum of continuous character C at node N"},
    {ContminFunc, "double contmin(int,int,...);",
     "double contmin (int C, int N, ... [int T] )\n      the minimum, in the scale of the data as read"},
    {ContmaxFunc, "double contmax(int,int,...);",
     "double contmax (int C, int N, ... [int T] )\n      the maximum, in the scale of the data as read"},
    // Tree scores.
    {LengthFunc, "double length(int,...);",
     "double length (int T, ... [int C] )\n      the length of tree T (or of C), without implied weights"},
    {FitFunc, "double fit(int,...);",
     "double fit (int T, ... [int C] )\n      the fit of tree T under implied weights"},
    {SoftLengthFunc, "double softlength(int,...);",
     "double softlength (int T, ... [int C] )\n      the length with polytomies as soft"},
    {SoftFitFunc, "double softfit(int,...);",
     "double softfit (int T, ... [int C] )\n      the fit with polytomies as soft"},
    {WHomoFunc, "double whomo(int);",
     "double whomo (int H)\n      the cost of the H-th extra step under implied weighting"},
    {MaxstepsFunc, "double maxsteps(int,...);",
     "double maxsteps (int C, ... [int L] )\n      the most possible steps of character C (-1: all, weighted)"},
    {MaxstepsactFunc, "double maxstepsact(int,...);",
     "double maxstepsact (int C, ... [int L] )\n      the same, counting the active taxa only"},
    {MinstepsFunc, "double minsteps(int,...);",
     "double minsteps (int C, ... [int L] )\n      the least possible steps of character C (-1: all, weighted)"},
    {MinstepsactFunc, "double minstepsact(int,...);",
     "double minstepsact (int C, ... [int L] )\n      the same, counting the active taxa only"},
    {ImpWtListFunc, "int impwtlist(double *,...);",
     "int impwtlist (double * save, ... [int C] )\n      writes the weight of each further extra step relative "
     "to the first"},
    {MaxTransFunc, "int maxtrans(char*);",
     "int maxtrans (char * options)\n      the most transformations, options as for the change command"},
    {MinTransFunc, "int mintrans(char*);",
     "int mintrans (char * options)\n      the fewest transformations, options as for the change command"},
    {LikFunc, "double lik(int);", "double lik (int T)\n      the log-likelihood of tree T (Jukes-Cantor)"},
    {SmplikFunc, "double smplik(int);",
     "double smplik (int T)\n      log-likelihood, one branch length, the optimal reconstruction"},
    {ImplikFunc, "double implik(int);",
     "double implik (int T)\n      log-likelihood, one length per character, over all reconstructions"},
    {MplikFunc, "double mplik(int);",
     "double mplik (int T)\n      log-likelihood, one branch length, over all reconstructions"},
    {SimplikFunc, "double simplik(int);",
     "double simplik (int T)\n      log-likelihood, one length per character, the optimal reconstruction"},
    {MklikFunc, "double mklik(int);", "double mklik (int T)\n      log-likelihood under the Mk model"},
    {FixlikFunc, "double fixlik(int,double*);",
     "double fixlik (int T, double * lengths)\n      log-likelihood with the branch lengths given (NULL: the tags)"},
    {TravTreeFunc, "int travtree(char*,char*,int,...);",
     "int travtree (char * travel, char * function, int T, ... [int N [, int N2]] )\n      calls the function with "
     "the nodes of tree T in the order of travel (up, up-, up+, down, down+, below, path, des)"},
    {IterRecsFunc, "void iterrecs(double*,char*,int,int,...);",
     "void iterrecs (double * values, char * function, int T, int C, ... [int options, int sample, int increment] )"
     "\n      calls the function with the score of every reconstruction of character C on tree T, its states in "
     "values"},
    {IterNucRecsFunc, "void iternucrecs(double**,char*,int,int,...);",
     "void iternucrecs (double ** values, char * function, int T, int N, ... [int sample] )\n      calls the function "
     "with the length of every reconstruction of complex N on tree T, the state of member M at node X in "
     "values[M][X]"},
    {nullptr, nullptr, nullptr},
};

static void XSetupFunc() {}

void PlatformXLibraryInit(Interp& pc) {
  if (all_variable_names_pt == all_variable_names) store_variable_names = 1;
  QuietParser q(pc);
  int k = 0;
  for (const PlatformVariable& v : platform_variables) {
    if (k++ == listed_variables) store_variable_names = 0;
    ValueType* t = v.kind == VarKind::Double ? pc.FPType : v.kind == VarKind::Int ? pc.IntType : pc.CharType;
    VariableDefine(&q.p, pc.intern(v.name), t, false);
    store_the_name_of_this_var(v.name);
    write_variable(pc, q.p, v);
  }
  store_variable_names = 0;
  XSetupFunc();
  LibraryAdd(pc, XFunctions);
  // "#include "library_x.h"" finds the library already in place.
  IncludeRegister(pc, "library_x.h", nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// What the bindings share
// ---------------------------------------------------------------------------

void library_fail(Parser& p, const std::string& message) {
  pico_parse_state = &p;
  ProgramFail(p, "%s", {message});
}

bool is_number_arg(const Value& v) { return v.Typ && IsNumeric(v.Typ); }

int num_arg(Parser& p, const Value& v) {
  const int64_t n = to_int(p, v);
  return static_cast<int>(std::clamp<int64_t>(n, INT_MIN, INT_MAX));
}

Addr addr_arg(Parser& p, const Value& v) {
  if (v.Typ->Base == TypePointer) return static_cast<Addr>(v.ival);
  if (v.Typ->Base == TypeArray) return v.addr;
  if (IsInteger(v.Typ) && v.ival == 0) return 0;
  ProgramFail(p, "%t is not a pointer", {v.Typ});
}

std::vector<int> CatchArgs(Parser& p, const std::vector<Value>& args, size_t skip) {
  std::vector<int> got;
  for (size_t i = skip; i < args.size(); ++i) {
    if (got.size() == 15) errmsg("Sorry, cannot pass that many arguments to function");
    // A value that is no number is refused: the script meant a number there.
    if (!is_number_arg(args[i])) library_fail(p, fmt("argument %i must be a number", static_cast<int>(i) + 1));
    got.push_back(num_arg(p, args[i]));
  }
  return got;
}

std::vector<Addr> CatchPointerArgs(Parser& p, const std::vector<Value>& args, size_t skip) {
  std::vector<Addr> got;
  for (size_t i = skip; i < args.size(); ++i) {
    if (got.size() == 5) errmsg("Sorry, cannot pass that many arguments to function");
    got.push_back(addr_arg(p, args[i]));
  }
  return got;
}

void CheckDataLoaded(Parser& p) {
  if (!datatag) library_fail(p, "No data file has been read!");
}

void CheckTaxNum(int taxon, Parser& p) {
  CheckDataLoaded(p);
  if (taxon < 0 || taxon >= nt) library_fail(p, fmt("wrong taxon number (expected %i-%i)", 0, nt - 1));
}

void CheckCharNum(int c, Parser& p) {
  CheckDataLoaded(p);
  if (c < 0 || c >= nc) library_fail(p, fmt("wrong character number (expected %i-%i)", 0, nc - 1));
}

void CheckTreeNum(int tree, Parser& p) {
  if (trees_in_mem <= 0) library_fail(p, "no trees in memory");
  if (tree < 0 || tree >= trees_in_mem) library_fail(p, fmt("wrong tree number (expected %i-%i)", 0, trees_in_mem - 1));
}

void CheckTreeNod(int tree, int node, Parser& p) {
  CheckTreeNum(tree, p);
  const int* t = mem_tree[tree];
  if (node < 0 || node >= nodz || node >= t[nt] || (node != nt && t[node] == 0))
    library_fail(p, fmt("no node %i in tree %i", node, tree));
}

void CheckNumArgs(size_t count, size_t min, size_t max, Parser& p) {
  if (count < min) library_fail(p, "too few arguments");
  if (count > max) library_fail(p, "too many arguments");
}

void write_ints(Interp& pc, Parser& p, Addr to, const int* values, size_t n) {
  if (n == 0) return;
  if (to == 0) library_fail(p, "NULL pointer given for a list");
  std::memcpy(pc.mem(p, to, n * 4, true), values, n * 4);
}

void write_doubles(Interp& pc, Parser& p, Addr to, const double* values, size_t n) {
  if (n == 0) return;
  if (to == 0) library_fail(p, "NULL pointer given for a list");
  std::memcpy(pc.mem(p, to, n * 8, true), values, n * 8);
}

std::vector<int> read_ints(Interp& pc, Parser& p, Addr from, size_t n) {
  std::vector<int> v(n);
  if (n == 0) return v;
  if (from == 0) library_fail(p, "NULL pointer given for a list");
  std::memcpy(v.data(), pc.mem(p, from, n * 4), n * 4);
  return v;
}

void set_script_listsize(Interp& pc, int n) {
  macro_hooks.set_listsize(n);
  platform.dP_listsize = n;
  QuietParser q(pc);
  for (const PlatformVariable& v : platform_variables)
    if (!strcmp(v.name, "listsize")) write_variable(pc, q.p, v);
}

std::string library_format(Interp& pc, Parser& p, const std::vector<Value>& args, size_t first) {
  if (first >= args.size()) return "";
  const Addr a = addr_arg(p, args[first]);
  if (a == 0) library_fail(p, "NULL pointer given for a text");
  std::string out;
  StdioBasePrintf(p, pc.read_string(p, a), args, first + 1, out, false);
  return out;
}

Value int_value(Interp& pc, int64_t v) { return make_int(pc, v); }

Value double_value(Interp& pc, double v) {
  Value r;
  r.Typ = pc.FPType;
  r.fval = v;
  return r;
}

Value void_value(Interp& pc) {
  Value r;
  r.Typ = pc.VoidType;
  return r;
}

}  // namespace pico

void store_the_name_of_this_var(const char* name) {
  if (!store_variable_names) return;
  const size_t used = static_cast<size_t>(all_variable_names_pt - all_variable_names);
  if (strlen(name) + used + 2 > NAMESTORSIZ - 1)
    errmsg("INTERNAL ERROR - INCREASE SIZE OF \"NAMESTORSIZ\" IN LIBRARY_X.C\n");
  strcpy(all_variable_names_pt, name);
  all_variable_names_pt += strlen(name) + 1;
  *all_variable_names_pt = 0;
}

void show_single_word_variables() {
  if (all_variable_names_pt == all_variable_names) {
    // An instance records the names as it defines them.
    pico::Interp pc(4096);
    pico::TypeInit(pc);
    pico::PlatformXLibraryInit(pc);
  }
  joinem("\nThe following expressions have the same meaning as in XOL scripts:\n\n    ");
  int k = 0;
  for (const char* n = all_variable_names; *n; n += strlen(n) + 1) {
    joinem(fmt("%-13s ", n));
    if (++k % 5 == 0) joinem("\n    ");
  }
  newln();
  joinem(
      "\nNote: to facilitate use in a C-context, upper case expressions\nfor ntax, ntrees, nchar, and nnodes refer to "
      "the number of elements\n(instead of elements - 1, as in a XOL-scripting context)\n");
  newln();
}

void initXolPicoEnv() {
  PlatformValues& v = platform;
  if (v.dP_nprocessors < 0) v.dP_nprocessors = give_nprocs();
  v.dP_NT = nt;
  v.dP_neper = 2.718281828459045;
  v.dP_nt = nt - 1;
  v.dP_NC = nc;
  v.dP_nc = nc - 1;
  if (!opttag && datatag) find_nuclei();
  v.dP_nnucs = inappnucs - 1;
  v.dP_Nnucs = inappnucs;
  v.dP_NTREES = trees_in_mem;
  v.dP_breakable = breakable;
  v.dP_acceprearrangs = static_cast<double>(acceprearrangs);
  const MacroHooks::Figures f = macro_hooks.figures();
  v.dP_highest_varname = f.allvars;
  v.dP_collapse = dacollrule;
  v.dP_freevars = f.freevars;
  v.dP_plandsch_errmarg = 100 * plandsch_errmarg;
  v.dP_landnc = landnc - 1;
  v.dP_seed = f.seed;
  v.dP_cutswapis = cutswapis;
  v.dP_num_treegroups = num_treegroups;
  v.dP_maxtrees = maxtrees;
  v.dP_Maxvars = f.maxvars;
  v.dP_MISSING = MISSING;
  v.dP_nblocks = nblocks;
  v.dP_trees_in_mem = trees_in_mem - 1;
  v.dP_outgroup = outgroup;
  v.dP_rearrangs = static_cast<double>(bigrearrangs) * 1e9 + static_cast<double>(numrearrangs);
  v.dP_root = nt;
  v.dP_ranseed = ranseed;
  v.dP_maxram_so_far = static_cast<double>(static_cast<uint64_t>(maxram_so_far));
  v.dP_trees_in_vault = have_vault ? trees_in_vault - 1 : -1;
  v.dP_listsize = f.listsize;
  v.dP_kval = konk;
  v.dP_subopt = suboptimal;
  v.dP_rsubopt = relative_suboptimal;
  v.dP_piwe = !dopiwe ? 0 : xdopiwe_stat ? (xdopiwe_numsets ? 4 : 3) : doautowt ? 2 : 1;
  v.dP_maxcfork = 0;
  if (consttag && constraint_set.constree) {
    const int* ctree = constraint_set.constree;
    std::vector<int> forks(static_cast<size_t>(std::max(nodz, 1)) + 1, 0);
    getnodfork(ctree, forks.data());
    int most = 0;
    for (int i = nt + 1; i < ctree[nt] && i < nodz; ++i) most = std::max(most, forks[i]);
    v.dP_maxcfork = most;
  }
  if (pico::running_instance) pico::refresh_platform_variables(*pico::running_instance);
}

void pipes_to_zero() {
  save_tablevals_to_pico = 0;
  use_charlist_from_pico = use_treelist_from_pico = use_taxlist_from_pico = 0;
}
