// The internal expressions of the macro language: named values that the
// program computes when a script asks for them (name[arg arg ...]). The
// evaluator recognises the name, reads the arguments, computes the value and
// hands it to the number reader. Also the argument readers the expressions
// share and the checks of the array that list-making expressions fill.
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "macro/expression_families.h"
#include "macro/macro_state.h"
#include "optim/optim.h"
#include "search/commands/commands.h"
#include "search/newtech/newtech.h"
#include "search/search.h"
#include "trees/trees.h"

MacroListTarget macro_list;

namespace {

using Handler = ExprHandler;

constexpr size_t MAX_WORD = 500;     // characters of a variable name read as an argument
constexpr size_t MAX_STRING = 1023;  // characters of a word argument

}  // namespace

// ---------------------------------------------------------------------------
// Shared argument checks
// ---------------------------------------------------------------------------

int character_argument() {
  const int c = braknu();
  matchbra();
  if (c < 0 || c >= nc) errmsg("Character number required ( 0 -", nc - 1, ")");
  return c;
}

int taxon_argument() {
  const int t = braknu();
  matchbra();
  if (t < 0 || t >= nt) errmsg("Taxon number required ( 0 -", nt - 1, ")");
  return t;
}

// A tree number (the opening bracket read): negative numbers and numbers of no tree in memory refused.
int expr_tree_number() {
  const int t = imacnu();
  if (t < 0) errmsg("Give number");
  if (t >= trees_in_mem) errmsg("Only", trees_in_mem, "trees in memory");
  return t;
}

// Groups given by number are bounded here: a number of no group holds nothing.
bool has_bit(uint32_t word, int g) { return g >= 0 && g < 32 && (word >> g & 1u); }

// "[" and a number, then "]".
double one_number(const char* opening) {
  if (!gotc('[')) errmsg(opening);
  const double n = macnu();
  matchbra();
  return n;
}

// The next word of the input, up to white space (so "]" must stand apart from it).
std::string input_word() {
  std::string word;
  int c = gtnb();
  for (; c > 32; c = gtch()) {
    if (word.size() == MAX_STRING) errmsg("String too long");
    word += static_cast<char>(c);
  }
  if (c >= 0) ungtch();
  return word;
}

bool same_text_ci(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

namespace {

// ---------------------------------------------------------------------------
// Characters, taxa and blocks
// ---------------------------------------------------------------------------

double ntax(const std::string&) { return nt - 1; }
double nchar(const std::string&) { return nc - 1; }
double nblocks_value(const std::string&) { return nblocks; }
double missing(const std::string&) { return MISSING; }
double isact(const std::string&) { return charcodes[character_argument()].active ? 1 : 0; }
double iscont(const std::string&) { return charcodes[character_argument()].continuous ? 1 : 0; }
double isadd(const std::string&) {
  const CharCode& code = charcodes[character_argument()];
  return !code.sankoff && code.additive ? 1 : 0;
}
double issank(const std::string&) {
  const CharCode& code = charcodes[character_argument()];
  if (!code.sankoff) return 0;
  if (!code.asymmetric) return 1;
  return code.ancestral ? 3 : 2;
}
double weight(const std::string&) { return charcodes[character_argument()].weight; }
double isactax(const std::string&) { return taxact[taxon_argument()] ? 1 : 0; }

// Taxon groups (kind 'a') and character groups ('x'): their words and items.
struct DataGroupWords {
  const uint32_t* words;
  int items;
  const char* item;   // the item's word in messages
  const char* group;  // the group's word in messages
};
DataGroupWords group_words(int kind) {
  if (kind == 'a') return {taxgroup, nt, "taxon", "taxon groups"};
  return {chargroup, nc, "character", "char. groups"};
}

// "[G]": the items of group G.
double members(int kind) {
  const DataGroupWords k = group_words(kind);
  if (!datatag) errmsg("Must read data before", "referring to", k.group);
  const int g = get_num_for_group(kind);
  matchbra();
  int n = 0;
  for (int i = 0; i < k.items; ++i) n += has_bit(k.words[i], g);
  return n;
}
// "[G N]": item N is in group G.
double is_member(int kind) {
  const DataGroupWords k = group_words(kind);
  const int g = get_num_for_group(kind);
  const int i = imacnu();
  matchbra();
  if (i < 0 || i >= k.items) errmsg("No", k.item, "number", i);
  return has_bit(k.words[i], g) ? 1 : 0;
}
double taxingp(const std::string&) { return members('a'); }
double charsingp(const std::string&) { return members('x'); }
double isinagroup(const std::string&) { return is_member('a'); }
double isinxgroup(const std::string&) { return is_member('x'); }

// ---------------------------------------------------------------------------
// Trees and nodes
// ---------------------------------------------------------------------------

double ntrees(const std::string&) { return trees_in_mem - 1; }
double root(const std::string&) { return nt; }
double maxtrees_value(const std::string&) { return maxtrees; }
double anc(const std::string&) {
  int t, n;
  get_treenod(&t, &n);
  return mem_tree[t][n];
}
double isanc(const std::string&) {
  int t, a, b;
  get_treenodnod(&t, &a, &b);
  const int* tree = mem_tree[t];
  for (int v = b, steps = 0; steps <= tree[nt]; v = tree[v], ++steps) {
    if (v == a) return 1;
    if (v == nt) return 0;
  }
  return 0;
}
double tsize(const std::string&) {
  const int* tree = mem_tree[get_treenu()];
  int present = 0;
  for (int i = 0; i < nt; ++i) present += tree[i] != 0;
  return present;
}
double nnodes(const std::string&) { return mem_tree[get_treenu()][nt] - 1; }
double tnodes(const std::string&) { return mem_tree[get_treenu()][nt] - nt - 1; }
double isintree(const std::string&) {
  const int t = braknu();
  if (t < 0 || t >= trees_in_mem) errmsg("Only", trees_in_mem, "trees in memory");
  const int n = imacnu();
  matchbra();
  const int* tree = mem_tree[t];
  return n >= 0 && n < tree[nt] && tree[n] ? 1 : 0;
}
double eqtrees(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  const int a = expr_tree_number();
  const int b = expr_tree_number();
  matchbra();
  // Moves leave the numbering of internal nodes arbitrary.
  if (macroswapping) {
    reset_nodz(mem_tree[a], nullptr);
    reset_nodz(mem_tree[b], nullptr);
  }
  return equal_tree(mem_tree[a], mem_tree[b]) ? 1 : 0;
}

bool in_tree_group(int tree, int g) {
  return g >= 0 && g < num_treegroups && (treegroup[tree][g / 32] >> (g % 32) & 1u);
}
double treesingp(const std::string&) {
  if (!datatag) errmsg("Must read data before", "referring to tree groups");
  const int g = get_num_for_group('t');
  matchbra();
  int n = 0;
  for (int t = 0; t < trees_in_mem; ++t) n += in_tree_group(t, g);
  return n;
}
// "[G H]": host H is in host group G (parallel mode only).
double isinhgroup(const std::string&) {
  const int hosts = parallel_hooks.hosts_entered();
  if (hosts <= 0) errmsg("P-XOL: must enter parallel mode before", "accessing", "\"isinhgroup\"");
  const int g = get_num_for_group('h');
  const int h = imacnu();
  if (h < 0 || h >= std::min(hosts, 1000)) errmsg("No", "host", "number", h);
  matchbra();
  const ItemGroups groups = item_groups[static_cast<int>(ItemKind::Host)]();
  return g >= 0 && g < groups.count && groups.member && groups.member(h, g) ? 1 : 0;
}
double isintgroup(const std::string&) {
  const int g = get_num_for_group('t');
  const int t = imacnu();
  matchbra();
  if (t < 0 || t >= trees_in_mem) errmsg("No", "tree", "number", t);
  return in_tree_group(t, g) ? 1 : 0;
}
double isdup(const std::string&) {
  const int t = braknu();
  if (t < 0 || t >= trees_in_mem) errmsg("Only", trees_in_mem, "trees in memory");
  matchbra();
  for (int o = trees_in_mem - 1; o >= 0; --o)
    if (o != t && equal_tree(mem_tree[t], mem_tree[o])) return 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Variables, the macro language and settings
// ---------------------------------------------------------------------------

double allvars(const std::string&) { return macro_vars.highest_varname; }
double exstatus(const std::string&) { return macro_control.last_exstatus; }
double macseed_value(const std::string&) { return macro_control.seed; }
double freevars(const std::string&) { return Maxvars - macro_vars.highest_varname; }
double maxvars(const std::string&) { return Maxvars - 1; }
double protmode(const std::string&) { return macprotmod; }
double listsize(const std::string&) { return macro_list.listsize; }
double maxtgroup(const std::string&) { return num_treegroups; }
double outgroup_value(const std::string&) { return outgroup; }
double break_value(const std::string&) { return breakable; }
double report(const std::string&) { return report_status; }
double varsize(const std::string&) {
  if (!macprotmod) errmsg("Variable \"varsize\" valid only in macro protection mode");
  const int cell = imacnu();
  safevarnum(cell);
  return cell_dims(cell) > 0 ? cell_dim_record(cell).dims[0] : 0;
}

double absincl(const std::string&) { return send_to_base; }
double collapse(const std::string&) { return current_collapsing_rule(); }
double kval(const std::string&) { return konk; }
double rseed(const std::string&) { return static_cast<uint32_t>(ranseed); }
double subopt(const std::string&) { return suboptimal; }
double rsubopt(const std::string&) { return relative_suboptimal; }
double argnumber(const std::string&) { return give_narg(); }
double piwe(const std::string&) {
  if (!dopiwe) return 0;
  if (xdopiwe_stat) return xdopiwe_numsets > 0 ? 4 : 3;
  return doautowt ? 2 : 1;
}
// "[name]": 1 when a variable has that name. The name runs from the first
// non-blank character to a blank or a character that ends names, so that
// anything but "]" after it is refused.
double isdefd(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  std::string word;
  {
    const Keep<int> quotes = keep_ignore_quotes(1);
    int c = gtnb();
    for (; c > 32 && !std::strchr("!&()*+-/@;<=>[].{}\"',:|", c) && word.size() < MAX_WORD; c = gtch())
      word += static_cast<char>(c);
    if (c >= 0) ungtch();
  }
  matchbra();
  return find_varname(word.c_str()) >= 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Search state
// ---------------------------------------------------------------------------

double accepted(const std::string&) { return static_cast<double>(acceprearrangs); }
double numhits(const std::string&) { return macro_last_numhits; }
double seclevel(const std::string&) { return ss_recurse_level; }
double grandscore(const std::string&) { return give_grand_overall_bestscore(); }
double bigntax(const std::string&) {
  // At the first level of a sectorial search, and in a parallel task that
  // analyses a sector of its master's data: the last taxon of the whole data.
  if (ss_recurse_level == 1) return give_true_real_actual_nt();
  if (iamslave && optim_hooks.sector_task()) return give_true_real_actual_nt() - 1;
  errmsg("Expression", "\"bigntax\"", "invalid in present context");
}

// ---------------------------------------------------------------------------
// Numbers, words and the system
// ---------------------------------------------------------------------------

double neper(const std::string&) { return 2.718281828459045; }
double exp_value(const std::string&) { return std::exp(one_number("Expected opening brackets")); }
double log_value(const std::string&) {
  const double n = one_number();
  if (!(n > 0)) errmsg("Cannot do natural logarithm of", fmt("%g", n));
  return std::log(n);
}
double logten(const std::string&) {
  const double n = one_number();
  if (!(n > 0)) errmsg("Cannot do logarithm of", fmt("%g", n));
  return std::log10(n);
}
double power(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  const double x = macnu();
  const double y = macnu();
  matchbra();
  if ((x == 0 && y <= 0) || (x < 0 && y != std::trunc(y))) errmsg("Can't calculate power");
  return std::pow(x, y);
}
double numbits(const std::string&) {
  const int n = braknu();
  matchbra();
  return std::popcount(static_cast<uint32_t>(n));
}
double numclads(const std::string&) {
  const int n = braknu();
  matchbra();
  if (n > 150) errmsg("Cannot calculate number of cladograms for more than 150 taxa!");
  double trees = 1;
  for (int k = 4; k <= n; ++k) trees *= 2 * k - 5;
  return trees;
}
double bittype(const std::string&) { return 64; }
double gtk(const std::string&) { return 1; }
double linux_value(const std::string&) { return 1; }
double windows(const std::string&) { return 0; }
double cygwin(const std::string&) { return 0; }
double usdram(const std::string&) { return static_cast<double>(maxram_so_far); }
double mypid(const std::string&) { return my_linux_ID; }

double lenstring(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  const std::string word = input_word();
  matchbra();
  return static_cast<double>(word.size());
}
double eqstring(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  const std::string a = input_word(), b = input_word();
  matchbra();
  return same_text_ci(a, b) ? 1 : 0;
}
// Where b ends in a (the position just after its first occurrence), or 0.
double isinstring(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  const std::string a = input_word(), b = input_word();
  matchbra();
  const size_t at = b.empty() ? std::string::npos : a.find(b);
  return at == std::string::npos ? 0 : static_cast<double>(at + b.size());
}

// ---------------------------------------------------------------------------
// Answers, supports and iterators
// ---------------------------------------------------------------------------

double yes(const std::string&) { return 1; }
double no(const std::string&) { return 0; }
double cancel(const std::string&) { return 2; }

double lastsupp(const std::string&) { return do_the_resample(1); }
double lastsibyl(const std::string&) {
  const int n = braknu();
  if (n < 0 || n > 9) errmsg("\"lastsibyl\" can take 10 values (0-9)");
  matchbra();
  return sibylcom(n + 1);
}

double thismove(const std::string&) {
  const int n = braknu();
  if (n < 0 || n > 2) errmsg("Options are 0-2");
  matchbra();
  if (!macroswapping) return -1;
  return macroswap_stat(n);
}

// ---------------------------------------------------------------------------
// Parallel runs
// ---------------------------------------------------------------------------

// The values of jobs and tasks: parallel runs read the arguments themselves.
double parallel_value(const std::string& name) { return parallel_hooks.job_value(name); }
double bground(const std::string&) { return inbground ? 1 : 0; }
// "[J]": the tasks' speeds, then their sum, into the list being made.
double speed(const std::string&) {
  const std::vector<double> speeds =
      parallel_hooks.task_speeds([](int values) { isit_array(values, "List of speeds"); });
  MacroListTarget& l = macro_list;
  for (size_t i = 0; i < speeds.size(); ++i) set_cell_value(l.shifted_liststart + static_cast<int>(i), speeds[i]);
  l.listsize = static_cast<int>(speeds.size()) - 1;
  return static_cast<int>(cell_value(l.liststart));
}
// "[N T]": the exclusive sectors that tree T is cut into for N tasks.
double treeparts(const std::string&) {
  const int parts = braknu();
  const int tree = imacnu();
  isatree(tree);
  matchbra();
  // The same seed gives the same division.
  randinit();
  return calculate_sectors_to_launch(tree, parts, 0);
}

// ---------------------------------------------------------------------------
// The names
// ---------------------------------------------------------------------------

struct Accepted {
  const char* name;
  Handler handler;
};

// Every name the evaluator accepts (some have no row of their own in the
// help table), with its handler.
constexpr Accepted ACCEPTED[] = {
    // Variables, the macro language and settings.
    {"absincl", absincl},
    {"allvars", allvars},
    {"argnumber", argnumber},
    {"break", break_value},
    {"collapse", collapse},
    {"exstatus", exstatus},
    {"freevars", freevars},
    {"isdefd", isdefd},
    {"kval", kval},
    {"listsize", listsize},
    {"macseed", macseed_value},
    {"maxtgroup", maxtgroup},
    {"maxtgroups", maxtgroup},
    {"maxtrees", maxtrees_value},
    {"maxvars", maxvars},
    {"outgroup", outgroup_value},
    {"piwe", piwe},
    {"protmode", protmode},
    {"report", report},
    {"rseed", rseed},
    {"rsubopt", rsubopt},
    {"subopt", subopt},
    {"varsize", varsize},
    // Numbers, strings, statistics and the system.
    {"bittype", bittype},
    {"cancel", cancel},
    {"cygwin", cygwin},
    {"eqstring", eqstring},
    {"exp", exp_value},
    {"gtk", gtk},
    {"isinstring", isinstring},
    {"lenstring", lenstring},
    {"linux", linux_value},
    {"log", log_value},
    {"logten", logten},
    {"mypid", mypid},
    {"neper", neper},
    {"no", no},
    {"numbits", numbits},
    {"numclads", numclads},
    {"power", power},
    {"usdram", usdram},
    {"windows", windows},
    {"yes", yes},
    // Trees and nodes.
    {"anc", anc},
    {"eqtrees", eqtrees},
    {"isanc", isanc},
    {"isdup", isdup},
    {"isintgroup", isintgroup},
    {"isintree", isintree},
    {"nnodes", nnodes},
    {"ntrees", ntrees},
    {"root", root},
    {"tnodes", tnodes},
    {"treesingp", treesingp},
    {"tsize", tsize},
    // Characters, taxa, blocks and groups.
    {"charsingp", charsingp},
    {"isact", isact},
    {"isactax", isactax},
    {"isadd", isadd},
    {"iscont", iscont},
    {"isinagroup", isinagroup},
    {"isinxgroup", isinxgroup},
    {"issank", issank},
    {"missing", missing},
    {"nblocks", nblocks_value},
    {"nchar", nchar},
    {"ntax", ntax},
    {"taxingp", taxingp},
    {"weight", weight},
    // Scores, steps and likelihood.
    // Complexes, alignment sets and landmarks.
    // Search state.
    {"accepted", accepted},
    {"bigntax", bigntax},
    {"grandscore", grandscore},
    {"numhits", numhits},
    {"seclevel", seclevel},
    // Iterators and parallel runs.
    {"acttasks", parallel_value},
    {"attag", parallel_value},
    {"bestscore", parallel_value},
    {"bground", bground},
    {"deltascore", parallel_value},
    {"hostload", parallel_value},
    {"isinhgroup", isinhgroup},
    {"npsisters", parallel_value},
    {"ntasksbelow", parallel_value},
    {"numerrors", parallel_value},
    {"numhosts", [](const std::string&) { return static_cast<double>(parallel_hooks.host_count()); }},
    {"numjobs", parallel_value},
    {"numrearrangs", parallel_value},
    {"numreps", parallel_value},
    {"numtasks", parallel_value},
    {"numtrees", parallel_value},
    {"percdone", parallel_value},
    {"pexstatus", parallel_value},
    {"plevel", parallel_value},
    {"pmode", [](const std::string&) { return 1.0; }},
    {"runtime", parallel_value},
    {"schalg", parallel_value},
    {"slavenum", parallel_value},
    {"speed", speed},
    {"tagsum", parallel_value},
    {"tasksatsch", parallel_value},
    {"tasksin", parallel_value},
    {"tasksleft", parallel_value},
    {"tasksrecvd", parallel_value},
    {"tasktoh", parallel_value},
    {"taskvar", parallel_value},
    {"thismove", thismove},
    {"treeparts", treeparts},
    {"waitsuccess", parallel_value},
    // Tree comparison, supports and reconstructions.
    {"lastsibyl", lastsibyl},
    {"lastsupp", lastsupp},
};

Handler handler_of(std::string_view name) {
  static const std::unordered_map<std::string_view, Handler> handlers = [] {
    std::unordered_map<std::string_view, Handler> m;
    for (const Accepted& a : ACCEPTED) m.emplace(a.name, a.handler);
    // The families built in files of their own answer in place of the plain refusal.
    for (const auto family :
         {character_expressions, tree_expressions, tree_tag_expressions, score_expressions, setting_expressions,
          regression_expressions, numeric_expressions, complex_expressions, comparison_expressions,
          iterator_expressions, script_file_expressions, file_iteration_expressions})
      for (const ExprEntry& e : family()) m.insert_or_assign(e.name, e.handler);
    return m;
  }();
  const auto it = handlers.find(name);
  return it == handlers.end() ? nullptr : it->second;
}

}  // namespace

void adjust_list_target() {
  MacroListTarget& l = macro_list;
  if (l.shifted_liststart == l.liststart) return;
  // The designated cell holds the start of a row of a multi-dimensional array.
  safevarnum(l.shifted_liststart);
  l.liststart = l.shifted_liststart;
  l.shifted_liststart = static_cast<int>(cell_value(l.liststart));
}

double internal_variable(int* recognized) {
  *recognized = 1;
  // The name is kept before any argument is read: arguments are read into the same buffer.
  const std::string name = str_space;
  const Handler handler = handler_of(name);
  if (!handler) {
    *recognized = 0;
    return 0;
  }
  return handler(name);
}

int braknu() {
  if (!gotc('[')) errmsg("Need opening brackets");
  return imacnu();
}

void matchbra() {
  if (!gotc(']')) errmsg("Need closing brackets");
}

int get_num_for_group(int kind) {
  if (!gotc('[')) errmsg("Expected opening brackets");
  if (const int c = peep(); c >= '0' && c <= '9') return imacnu();
  std::string name;
  for (;;) {
    const int c = gtch();
    if (c == ')') break;
    if (c <= 32 || static_cast<int>(name.size()) == Namesize || std::strchr("|!&(*+-/@;<=>[]{}.", c)) {
      ungtch();
      break;
    }
    name += static_cast<char>(c);
  }
  const char* kind_name = kind == 'a' ? "taxon" : kind == 'x' ? "character" : kind == 't' ? "tree" : "host";
  if (kind == 'a' || kind == 'x' || kind == 't') {
    const int groups = kind == 't' ? num_treegroups : 32;
    char* const* names = kind == 'a' ? taxgroupname : kind == 'x' ? chargroupname : treegroupname;
    for (int g = 0; g < groups && names; ++g)
      if (names[g] && name == names[g]) return g;
  } else {
    for (int g = 0; g < 32 && !name.empty(); ++g)
      if (name == parallel_hooks.host_group_name(g)) return g;
  }
  errmsg(fmt("Expected number or name for a %s-group", kind_name));
}

int get_block_number() {
  if (const int c = peep(); c >= '0' && c <= '9') {
    const int b = imacnu();
    if (b > nblocks) errmsg(fmt("Only %i blocks (1-%i) defined", nblocks, nblocks));
    return b;
  }
  rdfilename();
  const std::string word = cmdname;
  if (blockname)
    for (int b = 1; b <= nblocks; ++b)
      if (blockname[b] && *blockname[b] && !brevcomp(word.c_str(), blockname[b])) return b;
  errmsg("No block called", word);
}

void isit_array(int n, const char* label) {
  adjust_list_target();
  MacroVars& v = macro_vars;
  const int s = macro_list.shifted_liststart;
  if (!(s >= 0 && static_cast<long long>(s) + n < Maxvars)) errmsg("Cannot store", n, "values in variable");
  v.dims_already_checked = 1;
  if (!macprotmod) return;
  const int dims = cell_dims(s);
  if (dims <= 0) errmsg(label, "requires arrays");
  if (macprotmod == 2 && dims > 1) errmsg(label, "requires 1-dimensional arrays");
  const int size = cell_dim_record(s).dims[0];
  if (size < n) errmsg(label, "has", n, "values, but array can store only", size);
}

void isit_double_array(int rows, int columns, const char* label) {
  adjust_list_target();
  macro_vars.dims_already_checked = 1;
  if (!macprotmod) errmsg("Option is valid only with protection mode 1 or 2");
  const int s = macro_list.shifted_liststart;
  safevarnum(s);
  const int dims = cell_dims(s);
  if (dims < 2 || (macprotmod == 2 && dims != 2)) errmsg(label, "requires 2-dimensional arrays");
  const MacroVarDims& d = cell_dim_record(s);
  if (d.dims[0] < rows || d.dims[1] < columns)
    myerr("%s uses %ix%i values, array can store only %ix%i", label, rows, columns, d.dims[0], d.dims[1]);
}
