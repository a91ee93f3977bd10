// The expressions of complexes of dependent characters, sets of characters
// of ambiguous homology (alignment sets) and landmark configurations. Every
// number given for a complex, member, combination, set, level or point is
// bounded before it indexes a table. Also the reading of an alignment that a
// script chose for a set of ambiguous homology, and its copying into the set.
#include <span>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "macro/expression_families.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// The optimisation buffers, which set up the complexes, made ready (there
// are none to make without data).
void ready_optimisation() {
  if (datatag) optmem();
}

// ---------------------------------------------------------------------------
// Complexes of dependent characters
// ---------------------------------------------------------------------------

int complex_of(int c) { return inappnucs > 0 && isinnuc ? isinnuc[c] : -1; }

// The answer is the highest complex number, not the count, so a script can loop from 0 up to it:
// three complexes give 2, and none gives -1.
double nnucs(const std::string&) {
  find_nuclei();
  return inappnucs > 0 ? inappnucs - 1 : -1;
}

// The complex that character C belongs to, or -1 when it is in none. find_nuclei must run before
// complex_of, which reads the membership table; isinnuc_value gives the same answer under another
// name.
double chartonuc(const std::string&) {
  const int c = braknu();
  isachar(c);
  matchbra();
  find_nuclei();
  return complex_of(c);
}

double isinnuc_value(const std::string&) {
  find_nuclei();
  const int c = braknu();
  isachar(c);
  matchbra();
  return complex_of(c);
}

// "[N": a complex.
const NucleusRecord& complex_argument() {
  // The caller must have run find_nuclei or ready_optimisation first, since the bound and the
  // table are read as they stand. The result refers into xnuc itself, which number_of depends on.
  const int n = braknu();
  if (n < 0 || n >= inappnucs || !xnuc) errmsg("No nucleus (=complex)", n);
  return xnuc[n];
}
// The index comes from the distance between the record and the start of xnuc, so k must be a
// reference into that table; a copied record would give a meaningless number.
int number_of(const NucleusRecord& k) { return static_cast<int>(&k - xnuc); }

int member_argument(const NucleusRecord& k) {
  const int m = imacnu();
  if (m < 0 || m >= k.members) myerr("Nucleus (=complex) %i has only %i members", number_of(k), k.members);
  return m;
}

// The highest member number that nucmember accepts: a complex of 4 members gives 3.
double nucsize(const std::string&) {
  find_nuclei();
  const NucleusRecord& k = complex_argument();
  matchbra();
  return k.members - 1;
}

double nucmember(const std::string&) {
  find_nuclei();
  const NucleusRecord& k = complex_argument();
  const int m = member_argument(k);
  matchbra();
  return k.chars[m];
}

// The highest combination number. The combinations and costs are read after the optimisation
// buffers are made ready, whereas nucsize and nucmember need only find_nuclei.
double nucmaxstate(const std::string&) {
  ready_optimisation();
  const NucleusRecord& k = complex_argument();
  matchbra();
  return k.combinations - 1;
}

double nuchascomb(const std::string&) {
  ready_optimisation();
  const NucleusRecord& k = complex_argument();
  const int t = imacnu();
  const int s = imacnu();
  matchbra();
  if (t < 0 || t >= ntax) errmsg("Expected a taxon number");
  // A combination outside the table is one the taxon cannot have, so it answers 0 instead of
  // stopping the script; nuctostate and nuccost treat the same number as an error.
  if (s < 0 || s >= k.combinations) return 0;
  return nucleus_taxon_may_have(number_of(k), t, s) ? 1 : 0;
}

double nuctostate(const std::string&) {
  ready_optimisation();
  const NucleusRecord& k = complex_argument();
  const int m = member_argument(k);
  const int s = imacnu();
  matchbra();
  if (s < 0 || s >= k.combinations)
    myerr("Nucleus (=complex) %i has only %i states in member %i", number_of(k), k.combinations, m);
  // The first index is the combination and the second the member: the result is the state that
  // member m takes when the whole complex is in combination s.
  return k.combs[s][m];
}

double nuccost(const std::string&) {
  ready_optimisation();
  const NucleusRecord& k = complex_argument();
  const int from = imacnu();
  const int to = imacnu();
  matchbra();
  if (from < 0 || to < 0 || from >= k.combinations || to >= k.combinations)
    myerr("Nucleus (=complex) %i has only %i combinations", number_of(k), k.combinations);
  return k.costs[from][to];
}

// The whole cost matrix, row by row into a 2-dimensional array.
double nucsmatrix(const std::string&) {
  ready_optimisation();
  const NucleusRecord& k = complex_argument();
  matchbra();
  const int n = k.combinations;
  isit_double_array(n, n, "Expression \"nucsmatrix\"");
  const MacroListTarget& l = macro_list;
  // The first n cells of the target hold the cell number at which each row starts. With n = 2, if
  // cells 50 and 51 hold 52 and 54, the cost from 1 to 0 goes to cell 54. The target must
  // therefore have passed the size check above before its row cells are followed.
  for (int r = 0; r < n; ++r) {
    const int row = static_cast<int>(cell_value(l.shifted_liststart + r));
    for (int c = 0; c < n; ++c) set_cell_value(row + c, k.costs[r][c]);
  }
  return cell_value(l.liststart);
}

// ---------------------------------------------------------------------------
// Sets of ambiguous homology
// ---------------------------------------------------------------------------

// The sets in use (0 when there are none).
int get_number_of_alnsets() {
  int sets = 0;
  // Records not in use may stand between those in use, so the whole table is scanned; a null table
  // ends the loop at once and leaves 0.
  for (int i = 0; ambalnbase && i < ambalnbassiz; ++i) sets += ambalnbase[i].in_use != 0;
  return sets;
}

void need_alignment_sets() {
  if (!datatag || !allow_ambaln)
    errmsg("Expression is valid only when data have been read,\nand sets of ambiguous homology defined.");
}

// "[S": set S, the (S + 1)-th record in use; its number left in number.
const AmbalnSet& alignment_set_argument(int* number = nullptr) {
  need_alignment_sets();
  const int s = braknu();
  if (number) *number = s;
  if (s < 0 || s >= get_number_of_alnsets()) myerr("No alignment set %i", s);
  // seen advances only on records in use, because the && stops before it on the others. With slots
  // in use, free, in use, set 1 is the record in slot 2.
  for (int i = 0, seen = 0; i < ambalnbassiz; ++i)
    if (ambalnbase[i].in_use && seen++ == s) return ambalnbase[i];
  myerr("No alignment set %i", s);
}

// The highest set number, or -1 both without sets and without data; unlike the other set
// expressions it doesn't raise an error there, so a script can use it as a test.
double ncharaln(const std::string&) { return datatag && allow_ambaln ? get_number_of_alnsets() - 1 : -1; }

double charalnreal(const std::string&) {
  const AmbalnSet& set = alignment_set_argument();
  matchbra();
  return set.realised ? 1 : 0;
}

double charalnlevs(const std::string&) {
  const AmbalnSet& set = alignment_set_argument();
  matchbra();
  return set.levels;
}

double charalngps(const std::string&) {
  int number = 0;
  const AmbalnSet& set = alignment_set_argument(&number);
  const int level = gtnu();
  matchbra();
  if (level < 0 || level >= set.levels || set.groups.empty())
    myerr("Alignment set %i has only %i levels", number, set.levels);
  return set.groups[level];
}

// Which value character c takes when its complex is in combination s. The result is -1 when c
// belongs to no complex or set, and c itself when it stands at level 0, whatever the combination.
double charalnto(const std::string&) {
  need_alignment_sets();
  ready_optimisation();
  const int c = braknu();
  isachar(c);
  const int s = imacnu();
  matchbra();
  const int k = complex_of(c);
  if (k < 0 || !xnuc || !have_ambaln || !antiambaln || antiambaln[c].set < 0) return -1;
  const NucleusRecord& nucleus = xnuc[k];
  if (s < 0 || s >= nucleus.combinations) myerr("No state %i in nucleus (=complex) of char. %i", s, c);
  if (antiambaln[c].level == 0) return c;
  const int member = ismembnum ? ismembnum[c] : -1;
  if (member < 0 || member >= nucleus.members) return -1;
  const int v = nucleus.combs[s][member];
  // The table stores these values shifted below -2, and this undoes the shift: -3 gives 0 and -8
  // gives 5, while -2 gives -1.
  return v == -2 ? -1 : -3 - v;
}

// ---------------------------------------------------------------------------
// Landmark configurations
// ---------------------------------------------------------------------------

// The configuration of character c (-1: none).
int configuration_of(int c) { return landnc > 0 && goestoland ? goestoland[c] : -1; }
int points_of(int g) { return gnumrecs ? gnumrecs[g] : 0; }

void need_landmarks() {
  if (!datatag || landnc <= 0) errmsg("No landmarks were read!");
}

// "[C": a character, once landmarks were read (without data, whatever C).
int landmark_character(bool need_configurations) {
  // The bracket is read apart from the number so that the checks for data and landmarks report
  // before C is parsed. islmark passes false, and so can answer 0 for data without landmarks.
  if (!gotc('[')) errmsg("Need opening brackets");
  if (need_configurations)
    need_landmarks();
  else if (!datatag)
    errmsg("No landmarks were read!");
  const int c = imacnu();
  isachar(c);
  return c;
}

double islmark(const std::string&) {
  const int c = landmark_character(false);
  matchbra();
  return configuration_of(c) >= 0 ? 1 : 0;
}

double lmnchar(const std::string&) { return landnc > 0 ? landnc - 1 : -1; }

double lmdims(const std::string&) {
  const int c = landmark_character(true);
  matchbra();
  const int g = configuration_of(c);
  // A configuration has 2 dimensions unless landims says otherwise. Other characters answer 1 if
  // continuous and 0 if discrete.
  if (g >= 0) return landims ? landims[g] : 2;
  return charcodes[c].continuous ? 1 : 0;
}

// The highest point number, so 5 points give 4. A result of 0 is ambiguous: it comes from a
// configuration of one point and also from a character that is not a landmark.
double lmnpoints(const std::string&) {
  const int c = landmark_character(true);
  matchbra();
  const int g = configuration_of(c);
  return g >= 0 ? points_of(g) - 1 : 0;
}

double lmerror(const std::string&) {
  if (peep() != '[') return 100 * plandsch_errmarg;
  const int n = braknu();
  matchbra();
  if (n < 0 || n > 4) errmsg("Landmark error margin is 0-4");
  return calculate_curlanderror(0, n);
}

// "[C L]" of a point, for its factor, weight and distance.
double point_value(double (*service)(int, int)) {
  // The service takes the configuration number g, not the character number c, and both g and the
  // point are bounded before it is called.
  const int c = landmark_character(true);
  const int l = imacnu();
  matchbra();
  const int g = configuration_of(c);
  if (g < 0) myerr("Char. %i is one-dimensional", c);
  if (l < 0 || l >= points_of(g)) myerr("Char. %i has only %i landmark points", c, points_of(g));
  return service(g, l);
}
double lmfactor(const std::string&) { return point_value(giveme_a_land_factor); }
double lmwt(const std::string&) { return point_value(giveme_a_land_wt); }
double lmmaxdist(const std::string&) { return point_value(giveme_a_land_maxptdist); }

// The configuration of landmark character c, and point l bounded in it.
int landmark_point(int c, int l) {
  const int g = configuration_of(c);
  if (g < 0) errmsg("Character", c, "is not a landmark");
  if (l < 0 || l >= points_of(g)) errmsg("Only", points_of(g), "landmarks in char.", c);
  return g;
}

// The axis is the name's third letter: lmxcoord, lmycell...
int axis_of(const std::string& name) { return name[2] - 'x'; }

double landmark_coordinate(const std::string& name) {
  // The names differ only in the axis letter, so one function serves all three: lmxcoord gives 0,
  // lmycoord 1 and lmzcoord 2.
  const int axis = axis_of(name);
  ready_optimisation();
  const int c = braknu();
  isachar(c);
  const int l = imacnu();
  const int g = landmark_point(c, l);
  const int t = imacnu();
  isatree(t);
  const int node = imacnu();
  // Terminals count as nodes here, so numbers from 0 up to the tree's node count less one pass.
  if (node < 0 || node >= mem_tree[t][nt]) errmsg("No such node in tree", t);
  matchbra();
  return land_point_coordinate(g, l, node, axis);
}

double landmark_cell(const std::string& name) {
  const int axis = axis_of(name);
  ready_optimisation();
  const int c = braknu();
  isachar(c);
  const int l = imacnu();
  matchbra();
  return land_cell_size(landmark_point(c, l), l, axis);
}

// The scope depends on how many numbers follow the tree: none scores all the landmarks, a
// character scores its whole configuration, and a character with a point scores that point alone.
double lmscore(const std::string&) {
  if (!datatag || landnc <= 0) errmsg("Cannot calculate lmscore for datasets with no landmarks!");
  const int t = braknu();
  isatree(t);
  const int next = peep();
  if (next < '0' || next > '9') {
    matchbra();
    return lmarkscore_all(t);
  }
  const int c = imacnu();
  isachar(c);
  if (dopiwe && xdopiwe_stat && xdopiwe_isinset_user && xdopiwe_isinset_user[c] >= 0)
    errmsg("Cannot calculate score for character", c, "individually --it's part of a weight-set",
           xdopiwe_isinset_user[c],
           "But note: you can stilll take the score value from a standard\n          table with \"maketable\" and "
           "\"lmark lscore\"!");
  const int g = configuration_of(c);
  if (g < 0) myerr("Char. %i is one-dimensional", c);
  if (peep() == ']') {
    matchbra();
    return lmarkscore_choice(t, g, 0, 2000000000);
  }
  const int l = imacnu();
  if (l < 0 || l >= points_of(g)) myerr("Char. %i has only %i landmark points", c, points_of(g));
  matchbra();
  // The limits select points from l up to but not including l + 1, hence one point; the call for a
  // whole configuration starts at 0 with an upper limit meant to lie beyond its last point.
  return lmarkscore_choice(t, g, l, l + 1);
}

constexpr ExprEntry COMPLEX_EXPRESSIONS[] = {
    {"charalngps", charalngps},
    {"charalnlevs", charalnlevs},
    {"charalnreal", charalnreal},
    {"charalnto", charalnto},
    {"chartonuc", chartonuc},
    {"isinnuc", isinnuc_value},
    {"islmark", islmark},
    {"lmdims", lmdims},
    {"lmerror", lmerror},
    {"lmfactor", lmfactor},
    {"lmmaxdist", lmmaxdist},
    {"lmnchar", lmnchar},
    {"lmnpoints", lmnpoints},
    {"lmscore", lmscore},
    {"lmwt", lmwt},
    {"lmxcell", landmark_cell},
    {"lmxcoord", landmark_coordinate},
    {"lmycell", landmark_cell},
    {"lmycoord", landmark_coordinate},
    {"lmzcell", landmark_cell},
    {"lmzcoord", landmark_coordinate},
    {"ncharaln", ncharaln},
    {"nnucs", nnucs},
    {"nuccost", nuccost},
    {"nuchascomb", nuchascomb},
    {"nucmaxstate", nucmaxstate},
    {"nucmember", nucmember},
    {"nucsize", nucsize},
    {"nucsmatrix", nucsmatrix},
    {"nuctostate", nuctostate},
};

}  // namespace

std::span<const ExprEntry> complex_expressions() { return COMPLEX_EXPRESSIONS; }

// Besides returning the cell, this records the variable's base in macro_list.liststart, where
// copy_var_to_alignment_set looks up the name for its error message. It must therefore run before
// that function, with no other change to the target between them.
int get_davar_for_ambaln() {
  int base = 0;
  const int cell = read_var_reference(&base, nullptr);
  macro_list.liststart = base;
  macro_list.shifted_liststart = cell;
  return cell;
}

// The cells from v on hold the start of each row. Row 0 must list the groups as 0, 1, 2 and so on,
// and is checked before anything is copied. With 3 levels and 4 groups, rows 1 and 2 are filled
// with 4 values each and rows[0] is left as it was; the caller provides the space.
void copy_var_to_alignment_set(int v, int** rows, int levels, int groups) {
  const int first = static_cast<int>(cell_value(v));
  for (int g = 0; g < groups; ++g) {
    if (cell_value(first + g) == g) continue;
    const int base = macro_list.liststart;
    const char* name = macro_vars.usvarname ? macro_vars.usvarname[base] : nullptr;
    const std::string shown = name ? name : std::to_string(base);
    errmsg("Sorry, values for variable", "\"" + shown + "\"",
           fmt("are badly formed.\nFirst row must be list of groups, 0-%i", groups - 1));
  }
  for (int r = 1; r < levels; ++r) {
    const int row = static_cast<int>(cell_value(v + r));
    for (int g = 0; g < groups; ++g) rows[r][g] = static_cast<int>(cell_value(row + g));
  }
}
