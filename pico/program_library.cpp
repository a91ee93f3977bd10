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
  // Lowercase names hold the number of the last element and uppercase ones the number of elements.
  // With 10 taxa dP_nt is 9 and dP_NT is 10, so a script loops with "<= ntax" or "< Ntax". With no
  // trees in memory dP_trees_in_mem is -1.
  double dP_nt = 0, dP_NT = 0, dP_nc = 0, dP_NC = 0, dP_trees_in_mem = 0, dP_NTREES = 0, dP_maxtrees = 0, dP_root = 0;
  // dP_landnc follows the lowercase rule and holds landnc - 1, while dP_nblocks and
  // dP_num_treegroups are plain copies of the program's own figures.
  double dP_nnucs = 0, dP_Nnucs = 0, dP_have_ambaln = 0, dP_landnc = 0, dP_nblocks = 0, dP_num_treegroups = 0;
  // dP_trees_in_vault is also a last number, so -1 stands both for an empty vault and for no
  // vault. The figures for the variables of XOL scripts come from macro_hooks.
  double dP_numcategs = 0, dP_trees_in_vault = 0, dP_Maxvars = 0, dP_highest_varname = 0, dP_freevars = 0;
  double dP_maxcfork = 0, dP_outgroup = 0, dP_MISSING = 0, dP_kval = 0, dP_piwe = 0, dP_subopt = 0, dP_rsubopt = 0;
  // dP_plandsch_errmarg is kept as a percentage: a program value of 0.05 is shown to scripts as 5.
  double dP_collapse = 0, dP_cutswapis = 0, dP_breakable = 0, dP_seed = 0, dP_ranseed = 0, dP_plandsch_errmarg = 0;
  // Rearrangement counts are kept as doubles because they can pass the range of an int. Whole
  // numbers stay exact up to 2^53.
  double dP_acceprearrangs = 0, dP_rearrangs = 0, dP_last_tcount = 0, dP_listsize = 0, dP_maxram_so_far = 0;
  // A dP_nprocessors below 0 means that the number has not been asked for yet. initXolPicoEnv
  // fills it once and keeps it from then on. dP_percswap is left alone by initXolPicoEnv and
  // changes only through set_script_percswap.
  double dP_percswap = 0, dP_nprocessors = -1, dP_slavenum = 0, dP_neper = 0;
  // These three are constants for the scripts: no code assigns them, so bittype reads 64, and
  // linux and gtk read 1.
  int iP_bittype = 64, iP_linux = 1, iP_gtk = 1;
};
// The table's value functions read from this one copy. A change here reaches a script only when
// write_variable copies it into the instance's memory.
PlatformValues platform;

// One platform variable: its name, its kind and its value now.
enum class VarKind { Double, Int, Char };
// The table drives the definition, the first value and each refresh of a variable, so a new
// variable needs a row here and, unless its function reads the program directly, a field in
// PlatformValues set by initXolPicoEnv.
struct PlatformVariable {
  // The name is also the key by which write_variable finds the variable, and set_script_listsize
  // and set_script_percswap compare it as text. Renaming a row means changing those comparisons
  // too.
  const char* name;
  // The kind decides both the script type given at definition and the number of bytes written at
  // each refresh: 8 for Double, 4 for Int and 1 for Char. The two must agree, or a write would
  // spill over the next variable or fill only part of this one.
  VarKind kind;
  // A plain function pointer, so the lambdas in the table cannot capture anything and work from
  // globals. The value travels as a double whatever the kind, which loses nothing for an int or a
  // char.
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
// This is a position in the table, not a property of a row. A variable inserted among the first 48
// must raise this number by one, or the last listed name drops out of the help.
constexpr int listed_variables = 48;

// The names of the single-word variables, each ended by a zero, the list by an empty name.
constexpr size_t NAMESTORSIZ = 512;
// The names lie end to end: "absincl" takes bytes 0 to 6, its zero is byte 7 and "accepted" starts
// at byte 8. Starting zero-filled, the buffer is a valid empty list before the first name is
// stored.
char all_variable_names[NAMESTORSIZ] = {};
// Points at the zero that closes the list, which is where the next name goes. While it still
// equals the start of the buffer, no name has been recorded; both PlatformXLibraryInit and
// show_single_word_variables use that test.
char* all_variable_names_pt = all_variable_names;
// Nonzero only while the first instance defines the listed variables. At other times
// store_the_name_of_this_var returns without doing anything.
int store_variable_names = 0;

}  // namespace

namespace pico {

// The instance whose variables initXolPicoEnv refreshes. It is null when there is none, and then
// the new values simply wait in platform.
Interp* running_instance = nullptr;

namespace {

// A parser for the library's own writes into the instance's memory.
struct QuietParser {
  // The parser keeps a pointer to this member, so a QuietParser must stay where it was built: a
  // copy would have a parser that still points into the first object. The functions here use it as
  // a local and pass on only a reference or pointer to p.
  Source none;
  Parser p;
  explicit QuietParser(Interp& pc) {
    none.file = pc.empty_name;
    // One end-of-file token gives the parser a token list that is not empty and has nothing to
    // run.
    none.tokens.push_back(Token{});
    none.tokens.back().tok = TokenEOF;
    // The parser is tied to the instance and to the empty source by hand, since no text is parsed.
    // It serves only as the Parser argument that pc.mem and VariableDefine ask for.
    p.pc = &pc;
    p.src = &none;
  }
};

// Copies the present value of one variable into the script's memory. It goes through the
// instance's own table of globals instead of keeping addresses, so it works for whichever instance
// it is given.
void write_variable(Interp& pc, Parser& p, const PlatformVariable& v) {
  auto it = pc.globals.find(pc.intern(v.name));
  // A name that is not defined, or that stands for something other than a variable, is passed over
  // in silence. In PlatformXLibraryInit the variable must therefore be defined before this is
  // called, or its first value would be lost.
  if (it == pc.globals.end() || it->second->what != Symbol::Variable) return;
  // The value is taken at this moment. Rows that read platform give what the last initXolPicoEnv
  // left there, while rows such as "report" or "numhits" read the program's global directly.
  const double x = v.value();
  switch (v.kind) {
    case VarKind::Double:
      // memcpy puts the bytes in place without assuming that the script's address is aligned for a
      // double. The size asked of pc.mem is the size copied, and the two have to change together.
      std::memcpy(pc.mem(p, it->second->addr, 8), &x, 8);
      break;
    case VarKind::Int: {
      // The value is narrowed before the copy. Copying the first four bytes of the double would
      // give part of its floating-point pattern and not the number.
      const int32_t i = static_cast<int32_t>(x);
      std::memcpy(pc.mem(p, it->second->addr, 4), &i, 4);
      break;
    }
    case VarKind::Char: {
      // As for Int, the number is converted first, and exactly one byte is written, because the
      // script's variable is a char.
      const char c = static_cast<char>(x);
      std::memcpy(pc.mem(p, it->second->addr, 1), &c, 1);
      break;
    }
  }
}

}  // namespace

// Rewrites all the table's variables from the values at hand without computing them.
// initXolPicoEnv calls it last, after filling platform; called alone, it would show old figures
// for the rows that read platform.
void refresh_platform_variables(Interp& pc) {
  QuietParser q(pc);
  for (const PlatformVariable& v : platform_variables) write_variable(pc, q.p, v);
}

// Each row gives the binding, the prototype that the script's calls are checked against, and the
// help text. A "..." in the prototype marks optional arguments, which the binding must collect and
// count itself. Nnodes and Maxstate have an empty help text because the row after each explains
// both spellings. The row of nulls marks the end for code that gets the table without a count, so
// new rows go before it.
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
    // Character, taxon and block queries; lists, tables and variables shared
    // with commands; complexes of dependent characters; landmark points.
    {IscontFunc, "int iscont(int);", "int iscont (int C)\n      1 if character C is continuous"},
    {WeightFunc, "int weight(int);", "int weight (int C)\n      the weight of character C"},
    {IsactFunc, "int isact(int);", "int isact (int C)\n      1 if character C is active"},
    {IsaddFunc, "int isadd(int);",
     "int isadd (int C)\n      1 if character C is additive (0 for step-matrix characters)"},
    {IssankFunc, "int issank(int);",
     "int issank (int C)\n      0 not a step-matrix character; 1 symmetric; 2 asymmetric; 3 asymmetric with "
     "ancestral states"},
    {NstatesFunc, "int nstates(int);", "int nstates (int C)\n      the number of states observed in character C"},
    {MAXStateFunc, "double Maxstate(int);", ""},
    {MaxstateFunc, "double maxstate(int);",
     "double maxstate (int C)\n      the highest state of character C (Maxstate(C): the number of states; "
     "continuous: the largest value)"},
    {IsinfoFunc, "int isinfo(int,...);",
     "int isinfo (int C, ... [int active_only] )\n      1 if character C is informative (1: over the active taxa "
     "only)"},
    {ContscaleFunc, "double contscale(int,double);",
     "double contscale (int C, double V)\n      value V of continuous character C in the scale the data were read "
     "in (-1 for other characters)"},
    {LmdimsFunc, "double lmdims(int);",
     "double lmdims (int C)\n      the dimensions of character C: 2 or 3 landmarks, 1 continuous, 0 discrete"},
    {LmnpointsFunc, "double lmnpoints(int);",
     "double lmnpoints (int C)\n      the number of the last point of landmark character C (0 for others)"},
    {IslmarkFunc, "int islmark(int);", "int islmark (int C)\n      1 if character C is a landmark configuration"},
    {IsactaxFunc, "int isactax(int);", "int isactax (int N)\n      1 if taxon N is active"},
    {NummissingFunc, "int nummissing(int);",
     "int nummissing (int N)\n      the number of active characters missing in taxon N"},
    {TaxinblockFunc, "int taxinblock(int,int);",
     "int taxinblock (int N, int B)\n      1 if taxon N is scored for some character of block B"},
    {BlockstartFunc, "int blockstart(int);", "int blockstart (int B)\n      the first character of block B"},
    {BlockendFunc, "int blockend(int);", "int blockend (int B)\n      the last character of block B"},
    {BlockListFunc, "int blocklist(int*,int);",
     "int blocklist (int * save, int N)\n      writes the blocks in which taxon N is scored; the index of the last "
     "one written (-1: none)"},
    {IscategFunc, "int iscateg(int);", "int iscateg (int N)\n      1 if node N of the taxonomy is a named category"},
    {HaveTgpFunc, "int havetgp(char*);",
     "int havetgp (char * name)\n      1 if a tree group of that name (or beginning so) exists"},
    {CharsingpFunc, "int charsingp(int);", "int charsingp (int G)\n      the number of characters in group G"},
    {TaxingpFunc, "int taxingp(int);", "int taxingp (int G)\n      the number of taxa in group G"},
    {TreesingpFunc, "int treesingp(int);", "int treesingp (int G)\n      the number of trees in group G"},
    {SetTableCollector, "int collectable(double*);",
     "int collectable (double * save)\n      every table printed from now on is also copied into save (NULL: no "
     "more); 1 when set"},
    {DispTableFunc, "void disptable(double*,int,char*,...);",
     "void disptable (double * values, int N, char * title, ... [int precision, int names] )\n      prints N values "
     "as a table of the program (names 1: of characters, 2: of taxa)"},
    {SetTreelist, "int treelist(char*);",
     "int treelist (char * list)\n      commands take their lists of trees from the list (NULL: from their text "
     "again); the number of trees listed"},
    {SetCharlist, "int charlist(char*);",
     "int charlist (char * list)\n      commands take their lists of characters from the list (NULL: from their "
     "text again); the number listed"},
    {SetTaxlist, "int taxlist(char*, ...);",
     "int taxlist (char * list, ... [int nodes] )\n      commands take their lists of taxa (nodes) from the list "
     "(NULL: from their text again); the number listed"},
    {VarDecFunc, "void vardec(char*,...);",
     "void vardec (char * name, ... [int dim1, int dim2 ...] )\n      declares a variable of XOL scripts, with its "
     "dimensions"},
    {VarDelFunc, "void vardel(char*);",
     "void vardel (char * name)\n      removes the variable of XOL scripts and those declared after it (\"-\": all "
     "of this file)"},
    {SetatsFunc, "void setats(int**,int,int);",
     "void setats (int ** src, int C, int N)\n      the matrix becomes src (C rows of N state sets); other sizes make "
     "a new matrix"},
    {NucSizeFunc, "int nucsize(int);", "int nucsize (int N)\n      the number of characters of complex N"},
    {NucMemberFunc, "int nucmember(int,int);",
     "int nucmember (int N, int M)\n      the character number of member M of complex N"},
    {NucMaxstateFunc, "int nucmaxstate(int);",
     "int nucmaxstate (int N)\n      the highest recoded state (combination) of complex N"},
    {NucCostFunc, "int nuccost(int,int,int);",
     "int nuccost (int N, int C1, int C2)\n      the cost from recoded state C1 to C2 in complex N"},
    {NucHasCombFunc, "int nuchascomb(int,int,int);",
     "int nuchascomb (int N, int T, int C)\n      1 if terminal T has recoded state C of complex N"},
    {NucToStateFunc, "int nuctostate(int,int,int);",
     "int nuctostate (int N, int M, int S)\n      the state of member M in recoded state S of complex N"},
    {IsinNucFunc, "int isinnuc(int);", "int isinnuc (int C)\n      the complex of character C (-1: none)"},
    {CharAlnToFunc, "int charalnto(int,int);",
     "int charalnto (int C, int S)\n      the character that C (of ambiguous homology) aligns to in recoded state S "
     "of its complex (-1: none)"},
    {NucMemStepsFunc, "int nucmemsteps(int);",
     "int nucmemsteps (int M)\n      the steps of member M in the reconstruction being iterated (only from "
     "functions called by iternucrecs)"},
    {LmfactorFunc, "double lmfactor(int,int);",
     "double lmfactor (int C, int L)\n      the scaling factor of point L of landmark character C"},
    {LmmaxdistFunc, "double lmmaxdist(int,int);",
     "double lmmaxdist (int C, int L)\n      the largest distance between the terminals' positions of point L"},
    {LmscoreFunc, "double lmscore(int,...);",
     "double lmscore (int T, ... [int C [, int L]] )\n      the landmark score of tree T (of character C, of its "
     "point L)"},
    {LmwtFunc, "double lmwt(int,int);",
     "double lmwt (int C, int L)\n      the user weight of point L of landmark character C (1 when unset)"},
    {LmxcellFunc, "double lmxcell(int,int);", "double lmxcell (int C, int L)\n      the cell size of point L along x"},
    {LmycellFunc, "double lmycell(int,int);", "double lmycell (int C, int L)\n      the cell size of point L along y"},
    {LmzcellFunc, "double lmzcell(int,int);", "double lmzcell (int C, int L)\n      the cell size of point L along z"},
    {LmxcoordFunc, "double lmxcoord(int,int,int,int);",
     "double lmxcoord (int C, int L, int T, int N)\n      the x coordinate of point L at node N, as the last "
     "landmark optimisation left it"},
    {LmycoordFunc, "double lmycoord(int,int,int,int);",
     "double lmycoord (int C, int L, int T, int N)\n      the y coordinate of point L at node N"},
    {LmzcoordFunc, "double lmzcoord(int,int,int,int);",
     "double lmzcoord (int C, int L, int T, int N)\n      the z coordinate of point L at node N"},
    // Numeric and string helpers; supports and tree comparisons run from
    // options; combinations, directory listing, memory tags and hosts.
    {DegtoRadFunc, "double degtorad(double);", "double degtorad (double A)\n      angle A in degrees, in radians"},
    {RadtoDegFunc, "double radtodeg(double);", "double radtodeg (double A)\n      angle A in radians, in degrees"},
    {MinValFunc, "double minval(double*,int);",
     "double minval (double * values, int N)\n      the smallest of the first N values"},
    {MaxValFunc, "double maxval(double*,int);",
     "double maxval (double * values, int N)\n      the largest of the first N values"},
    {MeanValFunc, "double meanval(double*,int);",
     "double meanval (double * values, int N)\n      the mean of the first N values"},
    {SumValFunc, "double sumval(double*,int);",
     "double sumval (double * values, int N)\n      the sum of the first N values"},
    {StdDevFunc, "double stddev(double*,int);",
     "double stddev (double * values, int N)\n      the sample standard deviation of the first N values"},
    {SortListFunc, "void sortlist(int*,double*,int);",
     "void sortlist (int * save, double * values, int N)\n      writes the indices of the N values in ascending order "
     "of value"},
    {IntpolFunc, "double intpol(double*,double);",
     "double intpol (double * table, double X)\n      the value of the table (values at 0, 1, 2 ...) interpolated "
     "at X"},
    {NumbitsFunc, "int numbits(int);", "int numbits (int N)\n      the number of bits set in N"},
    {NumcladsFunc, "double numclads(int);",
     "double numclads (int N)\n      the number of unrooted binary trees of N taxa (at most 150)"},
    {IsinstringFunc, "int isinstring(char*,char*);",
     "int isinstring (char * A, char * B)\n      the position in A of the last letter of the first B in A, 0 for "
     "none"},
    {StringsimFunc, "double stringsim(char*,char*);",
     "double stringsim (char * A, char * B)\n      the similarity of A and B, 0 to 1 (letter case ignored)"},
    {EditcostFunc, "double editcost(int,int,...);",
     "double editcost (int t1, int t2, ... [int subst, int gapopen, int gapext, int gapsonly] )\n      the edit cost "
     "between the sequences of taxa t1 and t2"},
    {StatediffFunc, "int statediff(int,int,...);",
     "int statediff (int S1, int S2, ... [int additive] )\n      the difference between state sets S1 and S2 (0 when "
     "they share a state)"},
    {RandomListFunc, "void randomlist(int*,int,...);",
     "void randomlist (int * save, int N, ... [int F] )\n      writes a random order of 0 to N-1 (F first; F < 0 "
     "shuffles the values in save), from the macro seed"},
    {MDScalingFunc, "double mdscaling(double**,int,double**,int,void *, int);",
     "double mdscaling (double ** coords, int D, double ** dists, int N, void * weights, int W)\n      scales the N "
     "elements into D dimensions (weights NULL and W 0, or W 1 for one weight per element, 2 for a matrix); the "
     "correlation"},
    {BremlistFunc, "int bremlist(double*,char*);",
     "int bremlist (double * save, char * options)\n      writes the Bremer support of each node (options as for "
     "bsupport); the nodes of the tree"},
    {FreqlistFunc, "int freqlist(int*,char*);",
     "int freqlist (int * save, char * options)\n      writes the frequency of each group (options as for majority); "
     "the nodes of the consensus"},
    {FreqDiflistFunc, "int freqdlist(int*,char*);",
     "int freqdlist (int * save, char * options)\n      writes the frequency difference of each group (options as for "
     "freqdifs); the nodes of the consensus"},
    {OSRFunc, "double osr(char*);",
     "double osr (char * options)\n      the observed success of resolution (options as for tcomp |)"},
    {TripDistFunc, "double tripdist(char*);",
     "double tripdist (char * options)\n      the triplet distance (options as for tcomp ( )"},
    {TripDistpFunc, "double tripdistp(char*);",
     "double tripdistp (char * options)\n      the triplet distance (options as for tcomp (! )"},
    {SymCoeffFunc, "double symcoeff(char*);",
     "double symcoeff (char * options)\n      the symmetric distortion coefficient (options as for tcomp ==)"},
    {SymCoeffpFunc, "double symcoeffp(char*);",
     "double symcoeffp (char * options)\n      the symmetric distortion coefficient (options as for tcomp =!)"},
    {DisCoeffFunc, "double discoeff(char*);",
     "double discoeff (char * options)\n      the distortion coefficient (options as for the discoeff expression)"},
    {ClusDistFunc, "double clusdist(char*);",
     "double clusdist (char * options)\n      the clustering-information distance (options as for tcomp @)"},
    {aClusDistFunc, "double aclusdist(char*);",
     "double aclusdist (char * options)\n      the same, normalised by two pectinate trees"},
    {RFdistFunc, "double rfdist(char*);",
     "double rfdist (char * options)\n      the Robinson-Foulds distance (options as for tcomp <)"},
    {RRFdistFunc, "double rrfdist(char*);",
     "double rrfdist (char * options)\n      the rooted Robinson-Foulds distance (options as for tcomp >)"},
    {RFdistPFunc, "double rfdistp(char*);",
     "double rfdistp (char * options)\n      the Robinson-Foulds distance by groups present (options as for tcomp <<)"},
    {RRFdistPFunc, "double rrfdistp(char*);",
     "double rrfdistp (char * options)\n      the rooted distance by groups present (options as for tcomp >>)"},
    {GrpDistFunc, "double grpdist(char*);",
     "double grpdist (char * options)\n      the best group-to-group comparison value (options as for tcomp :)"},
    {aGrpDistFunc, "double agrpdist(char*);",
     "double agrpdist (char * options)\n      the same, normalised (options as for tcomp :!)"},
    {DcompFunc, "double dcomp(char*);",
     "double dcomp (char * key)\n      a statistic of the last dataset comparison (as the dcomp expression)"},
    {LastsibylFunc, "double lastsibyl(int);", "double lastsibyl (int N)\n      value N (0-9) of the last sibyl run"},
    {MatchTaxFunc, "int matchtax(int*,int,int,char*);",
     "int matchtax (int * save, int N, int heuristic, char * options)\n      writes the possible synonyms of taxon N "
     "(options as for matchtax); the first, -1 for none"},
    {CombineFunc, "double combine(int*,char*,int,int,...);",
     "double combine (int * list, char * function, int N, int min, ... [int max] )\n      calls the function with "
     "every subset of min to max of the elements 0 to N-1 (min < 0: every order of them) in list; their number "
     "(list NULL: only counts)"},
    {PrepDirFunc, "int prepdir(char*);",
     "int prepdir (char * dirname)\n      opens directory dirname for nextdirent; the number of its entries"},
    {NextDirEntFunc, "char* nextdirent(void);",
     "char * nextdirent ( void )\n      the name of the next entry of the directory opened by prepdir (NULL at the "
     "end)"},
    {TagMemFunc, "int tagmem(void);",
     "int tagmem ( void )\n      a new tag for the memory allocated from now on (memory must be tracked)"},
    {FreeTagMemFunc, "void freetag(int);",
     "void freetag (int ID)\n      frees the memory allocated under tag ID and later tags"},
    {FreaAllFunc, "void freeall(void);", "void freeall ( void )\n      frees all the memory the script allocated"},
    {NumHostsFunc, "int numhosts(void);", "int numhosts ( void )\n      the number of hosts of parallel runs"},
    // Comparing trees and groups.
    {EqtreesFunc, "int eqtrees(int,int);",
     "int eqtrees (int T1, int T2)\n      1 if the two trees are identical, else 0"},
    {EqgroupFunc, "int eqgroup(int,int,int);",
     "int eqgroup (int T1, int N, int T2)\n      the node of tree T2 with the group of node N of tree T1; -1 if none"},
    {GcompFunc, "int gcomp(int,int,int,int);",
     "int gcomp (int T1, int N1, int T2, int N2)\n      0 the groups are incompatible, 1 N1 includes N2, 2 N1 is "
     "included in N2, 3 equal, 4 disjoint"},
    {SimgroupFunc, "int simgroup(int,int,int);",
     "int simgroup (int T1, int N, int T2)\n      the group of tree T2 most similar to node N of tree T1 (T1 -1: the "
     "taxonomy, -2: the constraints)"},
    {SplitGroupFunc, "int splitgroup(int*,int,int,int,double);",
     "int splitgroup (int * save, int T1, int N, int T2, double limit)\n      writes the nodes of tree T2 among which "
     "node N of tree T1 is split, each with at least the proportion limit; their number"},
    {GrptoGrpFunc, "int grptogrp(int*,int,int);",
     "int grptogrp (int * save, int T1, int T2)\n      for each node of tree T2, the node of tree T1 with the same "
     "group (-1 if none); the number of nodes of T2"},
    {GfreqFunc, "double gfreq(int,int);",
     "double gfreq (int T, int N)\n      the percentage of the trees in memory (or of those of treelist) with the "
     "group of node N of tree T"},
    {FlipdFunc, "double flipd(int,...);",
     "double flipd (int T, ... [int j, int k] )\n      the flip distance of the data to tree T (j the cost of 0->1, k "
     "of 1->0)"},
    {SprDiffFunc, "double sprdiff(int,int,int,int);",
     "double sprdiff (int T1, int T2, int R, int P)\n      the SPR moves that turn tree T1 into T2 (R replications, P "
     "passes; P below 0: combined estimates), at most the number of taxa - 3"},
    {SprSimFunc, "double sprsim(int,int,int,int);",
     "double sprsim (int T1, int T2, int R, int P)\n      1 - sprdiff / (the number of taxa - 3)"},
    // Branch swapping, macro variables, names and groups, the log sent to a script, progress reports.
    {SwapTreeFunc, "int swaptree(char*,int,...);",
     "int swaptree (char * function, int T, ... [int swaptype] )\n      calls the function with every rearrangement "
     "of tree T (swaptype 0: SPR, the outgroup fixed; 1: SPR; 2: TBR); the function gets the clip node, the "
     "rooting node and the destination, and answers 0 to stop, 2 to accept the tree and swap on from it, 1 to go "
     "on; returns the number of rearrangements offered"},
    {VarGetFunc, "void varget(void*,char*,...);",
     "void varget (void * save, char * name, ... [int i1, int i2 ...] )\n      copies the values of the variable "
     "(a double*, double**, ... of its shape), or those the indices select, into save"},
    {VarSetFunc, "void varset(void*,char*,...);",
     "void varset (void * values, char * name, ... [int i1, int i2 ...] )\n      copies values (of the variable's "
     "shape) into the variable, or into the cells the indices select"},
    {GetVarDimsFunc, "int getvardims(char*);",
     "int getvardims (char * name)\n      the number of dimensions of the variable (0 for a single value); records "
     "their sizes for lastvardim (needs \"macro prot 1\" or more)"},
    {VarDimFunc, "int lastvardim(int);",
     "int lastvardim (int D)\n      the size of dimension D of the variable of the last getvardims"},
    {GetName, "char* name(char*,...);",
     "char* name (char * option, ... [int N [, int N2]] )\n      the name of element N: option \"taxon\", "
     "\"character\", \"state\" (character N, state N2), \"block\", \"agroup\", \"xgroup\", \"tgroup\", "
     "\"hgroup\", \"host\", \"taxonomy\", \"ttag\", \"bitset\", \"dnabitset\", or \"dataset\" (no number); "
     "the text is replaced by the next call"},
    {NamToNumFunc, "int namtonum(char*,char*,...);",
     "int namtonum (char * type, char * name, ... [int exact] )\n      the number of the element of that type "
     "(\"taxon\", \"character\", \"block\", \"agroup\", \"xgroup\", \"tgroup\", \"hgroup\", \"taxonomy\") "
     "named name; exact 0 takes the first whose name begins with name, case ignored; -1 when none"},
    {IsinAgroupFunc, "int isinagroup(int,char*,...);",
     "int isinagroup (int N, char * name, ... [int G] )\n      1 if taxon N is in the taxon group named name (NULL: "
     "group number G)"},
    {IsinXgroupFunc, "int isinxgroup(int,char*,...);",
     "int isinxgroup (int C, char * name, ... [int G] )\n      1 if character C is in the character group named "
     "name (NULL: group number G)"},
    {IsinTgroupFunc, "int isintgroup(int,char*,...);",
     "int isintgroup (int T, char * name, ... [int G] )\n      1 if tree T is in the tree group named name (NULL: "
     "group number G)"},
    {IsinHgroupFunc, "int isinhgroup(int,char*,...);",
     "int isinhgroup (int H, char * name, ... [int G] )\n      1 if host H is in the host group named name (NULL: "
     "group number G); parallel mode only"},
    {XoLLogFunc, "int xollog(void*,char*,...);",
     "int xollog (void * stream, char * format, ... )\n      runs the commands of the formatted text with their log "
     "written into stream; returns 1"},
    {MyProgressFunc, "void progress(int,int,char*,...);",
     "void progress (int done, int to_do, char * format, ... )\n      shows the progress report at done of to_do "
     "with the formatted message (done negative: redraws it; format NULL: removes it)"},
    {nullptr, nullptr, nullptr},
};

static void XSetupFunc() {}

// Prepares a new instance: defines the variables, gives them their first values, then adds the
// functions and registers the header. The values come from platform as it stands, so
// initXolPicoEnv has to have run for them to reflect the program's state.
void PlatformXLibraryInit(Interp& pc) {
  // Names are recorded only while the list is empty. A second instance finds the pointer already
  // moved on and defines its variables without adding the same names again.
  if (all_variable_names_pt == all_variable_names) store_variable_names = 1;
  QuietParser q(pc);
  int k = 0;
  for (const PlatformVariable& v : platform_variables) {
    // k is compared before it is raised, so the test is true at the 49th row, after 48 names have
    // been stored. "Nchar" and the rows after it are defined like the others but stay out of the
    // list.
    if (k++ == listed_variables) store_variable_names = 0;
    // The type must match the number of bytes write_variable copies for the same kind. A new
    // VarKind needs a case in both places.
    ValueType* t = v.kind == VarKind::Double ? pc.FPType : v.kind == VarKind::Int ? pc.IntType : pc.CharType;
    // The definition comes first because write_variable looks the name up among the globals and
    // does nothing when it is not there.
    VariableDefine(&q.p, pc.intern(v.name), t, false);
    store_the_name_of_this_var(v.name);
    write_variable(pc, q.p, v);
  }
  // Recording is switched off here as well, so that it also ends if the table ever has no more
  // rows than listed_variables and the test in the loop is not reached.
  store_variable_names = 0;
  XSetupFunc();
  // Functions are added after the variables, and the header is registered last, when everything it
  // stands for is defined.
  LibraryAdd(pc, XFunctions);
  // "#include "library_x.h"" finds the library already in place.
  IncludeRegister(pc, "library_x.h", nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// What the bindings share
// ---------------------------------------------------------------------------

void library_fail(Parser& p, const std::string& message) {
  // Records the parser that fails before control leaves through ProgramFail, so pico_parse_state
  // refers to the call that went wrong. Callers count on not getting control back: text_arg, for
  // one, goes straight on to read the address it has just found to be null.
  pico_parse_state = &p;
  // The message goes in as the value of a "%s" and not as the format, so a percent sign in it is
  // printed as it is.
  ProgramFail(p, "%s", {message});
}

// The type is tested for null before it is passed on, so a value without a type counts as no
// number.
bool is_number_arg(const Value& v) { return v.Typ && IsNumeric(v.Typ); }

// Gives an argument as an int, with values outside the range held at the nearest limit. Callers
// that must refuse a pointer or a text test with is_number_arg first, as CatchArgs does.
int num_arg(Parser& p, const Value& v) {
  const int64_t n = to_int(p, v);
  // A bare cast would wrap: 4294967296 would become 0 and pass as a good tree or taxon number.
  // Clamped, it becomes 2147483647 and the range checks refuse it.
  return static_cast<int>(std::clamp<int64_t>(n, INT_MIN, INT_MAX));
}

// Reads a text argument out of the script's memory. The caller supplies the message for a null
// pointer, so that it can say which text was expected.
std::string text_arg(Interp& pc, Parser& p, const Value& v, const char* null_message) {
  const Addr at = addr_arg(p, v);
  // The test comes before the read because address 0 is the script's NULL and not a place in its
  // memory.
  if (at == 0) library_fail(p, null_message);
  return pc.read_string(p, at);
}

// Turns an argument into an address in the script's memory. The result is an Addr and not a host
// pointer, so it must go through pc.mem or pc.read_string before it is used. It may be 0, and each
// caller decides whether NULL is allowed.
Addr addr_arg(Parser& p, const Value& v) {
  // For a pointer the address is the value held.
  if (v.Typ->Base == TypePointer) return static_cast<Addr>(v.ival);
  // An array stands for the address of its first element, as in C, so the place where the value
  // lies is used and not its contents.
  if (v.Typ->Base == TypeArray) return v.addr;
  // The integer 0 is accepted as NULL, so a script can write 0 where a pointer is due. Any other
  // integer falls through to the failure below.
  if (IsInteger(v.Typ) && v.ival == 0) return 0;
  // The function has no return after this, so it depends on ProgramFail not coming back.
  ProgramFail(p, "%t is not a pointer", {v.Typ});
}

// Collects the optional numbers of a binding. skip is the number of fixed arguments, which the
// binding reads itself: for "int sister(int,int,...)" it is 2. The size of the result tells the
// binding which options were given, and it is empty when there were none.
std::vector<int> CatchArgs(Parser& p, const std::vector<Value>& args, size_t skip) {
  std::vector<int> got;
  for (size_t i = skip; i < args.size(); ++i) {
    // The test comes before the push, so 15 numbers are accepted and the 16th raises the error.
    if (got.size() == 15) errmsg("Sorry, cannot pass that many arguments to function");
    // A value that is no number is refused: the script meant a number there.
    if (!is_number_arg(args[i])) library_fail(p, fmt("argument %i must be a number", static_cast<int>(i) + 1));
    // Numbers go through num_arg, so an option too large for an int arrives as INT_MAX or INT_MIN
    // and not as a wrapped value.
    got.push_back(num_arg(p, args[i]));
  }
  return got;
}

// The counterpart of CatchArgs for optional pointers. A NULL is kept as 0 in its place, so
// positions in the result still match the arguments, and the binding has to test for it.
std::vector<Addr> CatchPointerArgs(Parser& p, const std::vector<Value>& args, size_t skip) {
  std::vector<Addr> got;
  for (size_t i = skip; i < args.size(); ++i) {
    // Five pointers are accepted and the sixth raises the error.
    if (got.size() == 5) errmsg("Sorry, cannot pass that many arguments to function");
    // No separate test of the type is needed here, because addr_arg itself refuses what cannot be
    // an address.
    got.push_back(addr_arg(p, args[i]));
  }
  return got;
}

// The checks of taxa and characters call this first, since nt and nc give a meaningful range only
// when there is a data set.
void CheckDataLoaded(Parser& p) {
  if (!datatag) library_fail(p, "No data file has been read!");
}

// Accepts terminals only. With nt at 10 the numbers 0 to 9 pass and 10, the root's number, is
// refused; nodes are checked with CheckTreeNod.
void CheckTaxNum(int taxon, Parser& p) {
  CheckDataLoaded(p);
  if (taxon < 0 || taxon >= nt) library_fail(p, fmt("wrong taxon number (expected %i-%i)", 0, nt - 1));
}

// Accepts 0 to nc - 1. Negative numbers are refused too, so a binding that gives -1 a meaning,
// such as "all characters", must deal with it before calling this.
void CheckCharNum(int c, Parser& p) {
  CheckDataLoaded(p);
  if (c < 0 || c >= nc) library_fail(p, fmt("wrong character number (expected %i-%i)", 0, nc - 1));
}

// Accepts trees in memory only. The special negative numbers some functions take, such as -1 for
// the constraints in gettree, have to be handled before this check.
void CheckTreeNum(int tree, Parser& p) {
  // Tested apart so that with no trees the script gets a plain message and not a range of 0 to -1.
  if (trees_in_mem <= 0) library_fail(p, "no trees in memory");
  if (tree < 0 || tree >= trees_in_mem) library_fail(p, fmt("wrong tree number (expected %i-%i)", 0, trees_in_mem - 1));
}

// Checks that a node exists in a given tree, terminal or internal. The tree's number is checked
// first, because it is used as an index into mem_tree in the next step.
void CheckTreeNod(int tree, int node, Parser& p) {
  CheckTreeNum(tree, p);
  const int* t = mem_tree[tree];
  // t is a parent array, and the root's cell t[nt] holds the end of the node numbers. With nt 10
  // and t[10] at 17, nodes up to 16 can exist. A parent of 0 marks a node that is not in this
  // tree, for instance a taxon left out of it. The limits are tested before t[node] is read, so a
  // bad number is not used as an index.
  if (node < 0 || node >= nodz || node >= t[nt] || (node != nt && t[node] == 0))
    library_fail(p, fmt("no node %i in tree %i", node, tree));
}

// Both limits are included: with min 2 and max 4, counts of 2, 3 and 4 pass. A binding that takes
// an exact number gives the same value twice.
void CheckNumArgs(size_t count, size_t min, size_t max, Parser& p) {
  if (count < min) library_fail(p, "too few arguments");
  if (count > max) library_fail(p, "too many arguments");
}

// Copies a finished list into the script's array at once. Bindings can build their result on the
// host's side and write it only when it is complete, so a failure midway leaves the array as it
// was.
void write_ints(Interp& pc, Parser& p, Addr to, const int* values, size_t n) {
  // An empty list succeeds even with a NULL pointer, because nothing is to be written. That is why
  // this test precedes the one for NULL.
  if (n == 0) return;
  if (to == 0) library_fail(p, "NULL pointer given for a list");
  // An int of the script takes 4 bytes. pc.mem is asked for the full n * 4 bytes, so the whole
  // stretch is checked before the first byte is written.
  std::memcpy(pc.mem(p, to, n * 4, true), values, n * 4);
}

// Works as write_ints does, with 8 bytes for each value.
void write_doubles(Interp& pc, Parser& p, Addr to, const double* values, size_t n) {
  // As for integers, a count of 0 is accepted before the pointer is looked at.
  if (n == 0) return;
  if (to == 0) library_fail(p, "NULL pointer given for a list");
  std::memcpy(pc.mem(p, to, n * 8, true), values, n * 8);
}

// Brings a list of the script over as a copy, so later changes in the script's memory, for example
// by a function the binding calls back, do not alter what the binding works on.
std::vector<int> read_ints(Interp& pc, Parser& p, Addr from, size_t n) {
  // A count of 0 gives an empty list and accepts any pointer, NULL included.
  if (n == 0) return {};
  if (from == 0) library_fail(p, "NULL pointer given for a list");
  // The script's block is checked before anything is sized by its count.
  const void* block = pc.mem(p, from, n * 4);
  // The vector lies in the host's own memory and not in the script's, so creating it leaves block
  // valid for the copy that follows.
  std::vector<int> v(n);
  std::memcpy(v.data(), block, n * 4);
  return v;
}

// Makes a new list size visible at once, without the cost of a full initXolPicoEnv. Three places
// are brought into line: the macro side, the shared platform value and the script's variable.
void set_script_listsize(Interp& pc, int n) {
  // The macro side must be told as well, because initXolPicoEnv takes dP_listsize from
  // macro_hooks.figures(). Without this, the next refresh would work from the macro side's earlier
  // number.
  macro_hooks.set_listsize(n);
  // Set before write_variable runs, since the table's function for "listsize" reads this field.
  platform.dP_listsize = n;
  QuietParser q(pc);
  // Only the row named "listsize" is written. The other variables keep the values of their last
  // refresh, and comparing names spares a fixed position in the table.
  for (const PlatformVariable& v : platform_variables)
    if (!strcmp(v.name, "listsize")) write_variable(pc, q.p, v);
}

// Shows the percentage of swapping done to the running script. initXolPicoEnv does not touch this
// field, so the last value given here stays until the next call.
void set_script_percswap(Interp& pc, double percent) {
  platform.dP_percswap = percent;
  QuietParser q(pc);
  for (const PlatformVariable& v : platform_variables)
    if (!strcmp(v.name, "percswap")) write_variable(pc, q.p, v);
}

// Builds the text for bindings with a printf-like format. first is the position of the format
// among the arguments: for "int xollog(void*,char*,...)" it is 1, and the values to format begin
// at position 2.
std::string library_format(Interp& pc, Parser& p, const std::vector<Value>& args, size_t first) {
  // A missing format gives an empty text and is not an error, while a format given as NULL is
  // refused below.
  if (first >= args.size()) return "";
  const Addr a = addr_arg(p, args[first]);
  if (a == 0) library_fail(p, "NULL pointer given for a text");
  std::string out;
  // The format is read out of the script's memory first. StdioBasePrintf then takes the values
  // from args itself, starting after the format, and leaves the result in out.
  StdioBasePrintf(p, pc.read_string(p, a), args, first + 1, out, false);
  return out;
}

Value int_value(Interp& pc, int64_t v) { return make_int(pc, v); }

// Sets the type together with fval, the field that holds floating-point values. A double put in
// ival under this type would not be found there.
Value double_value(Interp& pc, double v) {
  Value r;
  r.Typ = pc.FPType;
  r.fval = v;
  return r;
}

// A binding declared void still has to return a Value; this one carries the void type and no
// number.
Value void_value(Interp& pc) {
  Value r;
  r.Typ = pc.VoidType;
  return r;
}

}  // namespace pico

// Appends one name to the list shown by the help. PlatformXLibraryInit calls it for each variable,
// and the flag tested first decides whether the name is kept.
void store_the_name_of_this_var(const char* name) {
  if (!store_variable_names) return;
  const size_t used = static_cast<size_t>(all_variable_names_pt - all_variable_names);
  // The 2 allows for the zero that ends the name and the one that closes the list. With 500 bytes
  // used, a name of 9 letters fits (511) and one of 10 does not (512). The test comes before the
  // copy, so a name that is too long is not written.
  if (strlen(name) + used + 2 > NAMESTORSIZ - 1)
    myerr("Too many variable names for the program library (room for %i characters)\n",
          static_cast<int>(NAMESTORSIZ - 1));
  // Overwrites the zero that closed the list, so the new name follows directly on the one before
  // it.
  strcpy(all_variable_names_pt, name);
  // Steps over the name and its zero. The zero then written there closes the list again, so the
  // list can be read correctly after every call.
  all_variable_names_pt += strlen(name) + 1;
  *all_variable_names_pt = 0;
}

// Prints the names for the help. It can be asked for before a script has run, when the list is
// still empty, and then an instance has to be set up first to fill it.
void show_single_word_variables() {
  if (all_variable_names_pt == all_variable_names) {
    // An instance records the names as it defines them.
    pico::mini_pico_initialization();
  }
  joinem("\nThe following expressions have the same meaning as in XOL scripts:\n\n    ");
  int k = 0;
  // Walks from name to name by their lengths and stops at the empty name, so it needs neither a
  // count nor the table itself.
  for (const char* n = all_variable_names; *n; n += strlen(n) + 1) {
    // The name is padded to 13 columns and followed by a blank, so columns are 14 wide and five of
    // them take 70. The longest listed name, "maxtgroups", has 10 letters and keeps the columns
    // straight.
    joinem(fmt("%-13s ", n));
    // Starts a new indented line after every fifth name. The 48 names make nine full lines and a
    // last one of three.
    if (++k % 5 == 0) joinem("\n    ");
  }
  newln();
  joinem(
      "\nNote: to facilitate use in a C-context, upper case expressions\nfor ntax, ntrees, nchar, and nnodes refer to "
      "the number of elements\n(instead of elements - 1, as in a XOL-scripting context)\n");
  newln();
}

// Takes a fresh picture of the program's state for the scripts. Everything is stored in platform
// first and copied to the running script at the end, in a single pass. Code that changes one of
// these figures while a script runs has to call this before the script can see the change.
void initXolPicoEnv() {
  PlatformValues& v = platform;
  // The number of processors is asked for once; later calls find it at 0 or above and keep it.
  if (v.dP_nprocessors < 0) v.dP_nprocessors = give_nprocs();
  v.dP_NT = nt;
  v.dP_neper = 2.718281828459045;
  // The last taxon's number, one below the count stored in dP_NT. With no taxa it is -1, so a loop
  // from 0 to ntax does not run.
  v.dP_nt = nt - 1;
  v.dP_NC = nc;
  v.dP_nc = nc - 1;
  // Must stay ahead of the two reads of inappnucs below. It is done only when there is a data set
  // and opttag is not set.
  if (!opttag && datatag) find_nuclei();
  v.dP_nnucs = inappnucs - 1;
  v.dP_Nnucs = inappnucs;
  v.dP_NTREES = trees_in_mem;
  v.dP_breakable = breakable;
  v.dP_acceprearrangs = static_cast<double>(acceprearrangs);
  // Taken once, so the figures copied from it below belong to the same moment. exstatus, regr,
  // regalfa and regbeta are not copied: their rows in the table ask macro_hooks at the time of
  // writing.
  const MacroHooks::Figures f = macro_hooks.figures();
  v.dP_highest_varname = f.allvars;
  v.dP_collapse = dacollrule;
  v.dP_freevars = f.freevars;
  v.dP_plandsch_errmarg = 100 * plandsch_errmarg;
  // Follows the lowercase rule: with 3 landmark characters it is 2, and with none it is -1.
  v.dP_landnc = landnc - 1;
  v.dP_seed = f.seed;
  v.dP_cutswapis = cutswapis;
  v.dP_num_treegroups = num_treegroups;
  v.dP_maxtrees = maxtrees;
  v.dP_Maxvars = f.maxvars;
  v.dP_MISSING = MISSING;
  v.dP_nblocks = nblocks;
  // The number of the last tree, so it can be given directly to functions that CheckTreeNum
  // guards, as long as it is not -1.
  v.dP_trees_in_mem = trees_in_mem - 1;
  v.dP_outgroup = outgroup;
  // The count is held in two parts, with bigrearrangs counting thousands of millions: 2 and 500
  // give 2000000500. Both parts are made double before the arithmetic, so the product cannot
  // overflow an integer.
  v.dP_rearrangs = static_cast<double>(bigrearrangs) * 1e9 + static_cast<double>(numrearrangs);
  // The root's number is the same as the number of taxa, because terminals are numbered from 0 to
  // nt - 1 and the internal nodes follow.
  v.dP_root = nt;
  v.dP_ranseed = ranseed;
  v.dP_maxram_so_far = static_cast<double>(static_cast<uint64_t>(maxram_so_far));
  // trees_in_vault is looked at only when there is a vault; without one the result is -1, the same
  // as for an empty vault.
  v.dP_trees_in_vault = have_vault ? trees_in_vault - 1 : -1;
  v.dP_listsize = f.listsize;
  v.dP_slavenum = parallel_hooks.task_number();
  v.dP_kval = konk;
  v.dP_subopt = suboptimal;
  v.dP_rsubopt = relative_suboptimal;
  // The tests run in order of precedence: 0 when dopiwe is off, then 4 or 3 when xdopiwe_stat is
  // set, with or without xdopiwe_numsets, then 2 for doautowt, else 1. With both xdopiwe_stat and
  // doautowt set, a script reads 3 or 4 and not 2.
  v.dP_piwe = !dopiwe ? 0 : xdopiwe_stat ? (xdopiwe_numsets ? 4 : 3) : doautowt ? 2 : 1;
  // Reset first, so that the value goes back to 0 when the constraints are switched off or there
  // is no constraint tree.
  v.dP_maxcfork = 0;
  if (consttag && constraint_set.constree) {
    const int* ctree = constraint_set.constree;
    // One cell for each possible node and one more. Taking at least 1 for nodz keeps the size
    // positive even when no node numbers have been set up.
    std::vector<int> forks(static_cast<size_t>(std::max(nodz, 1)) + 1, 0);
    getnodfork(ctree, forks.data());
    int most = 0;
    // Starts after nt, so the root's own number of branches does not count. ctree[nt] is the end
    // of the node numbers in this tree, and nodz keeps the index inside forks. If the root has 5
    // branches and two inner nodes have 3 and 2, the result is 3; a tree with no inner node
    // besides the root gives 0.
    for (int i = nt + 1; i < ctree[nt] && i < nodz; ++i) most = std::max(most, forks[i]);
    v.dP_maxcfork = most;
  }
  // Comes last, when all fields are set. With no running instance the values stay in platform, and
  // PlatformXLibraryInit copies them when the next instance is prepared.
  if (pico::running_instance) pico::refresh_platform_variables(*pico::running_instance);
}

// Undoes the redirections a script can set up through collectable, treelist, charlist, taxlist and
// xollog. Afterwards commands take their lists from their own text again, and tables are no longer
// copied to the script.
void pipes_to_zero() {
  save_tablevals_to_pico = 0;
  use_charlist_from_pico = use_treelist_from_pico = use_taxlist_from_pico = 0;
  // The log needs a call of its own, because ending its redirection takes more than clearing one
  // of the variables above.
  end_log_bounce();
}
