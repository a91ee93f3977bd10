// Topological constraints: groups that must be monophyletic (positive), groups
// that must not be (negative), and a constraint tree whose groups must all be
// present. Every group is a two-state pseudo-character: a taxon is out (1), in
// (2) or floating (3) in it, 16 groups to a 32-bit word of the taxon's row.
// The command force defines and reports them, constrain switches their use in
// searches. The set lives in the low arena under consttag.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

// Parses the force command into rows of two-bit states and at most one constraint tree, and prints
// them back in the command's own notation. forcecom discards the old set, then each sign character
// picks a reader that appends groups or reads a tree. Global floaters and step counters wait until
// the whole command is read, because they depend on the final group counts. The set is written
// through constraint_set and read under the members' bare names. A nonzero consttag is what the
// reports and constrain take to mean that constraints exist, so the memory is locked under it
// last.
unsigned consttag = 0;
void set_constraint_tag(unsigned tag) { consttag = tag; }
ConstraintSet constraint_set;  // the topological constraints in force, as group matrices and as a tree
// Final sets of the up pass, poscells words per node. They are allocated on demand when this is
// null, so it must return to null with each new set, or rows of the old width would be reused.
uint32_t** upconstmat = nullptr;
int float_constree = 0;
int *consteps = nullptr, *anticonsteps = nullptr;

void set_constraint_step_counters(int* positive, int* negative) {
  consteps = positive;
  anticonsteps = negative;
}
void set_float_constree(int floats) { float_constree = floats; }

// Bits of the slots in use in the last word of a positive row. Code that walks whole words needs
// it, because the slots beyond the last group hold padding.
uint32_t mask_for_last = 0;
// One byte per taxon in each: constbuf holds the state (1 to 3) in the group being read,
// globfloats has bit 1 for floating in the positive groups and bit 2 for the negative ones.
unsigned char *constbuf = nullptr, *globfloats = nullptr;

void put_constraint_set(const ConstraintSet& next) { constraint_set = next; }
void enforce_constraints(int on) { constraint_set.do_constraints = on; }
Keep<int> keep_enforce_constraints(int on) { return Keep<int>(constraint_set.do_constraints, on); }

// Drops the pointers and counts only. consttag and do_constraints are left alone, so a new set
// defined by force inherits the current on or off state.
void forget_constraint_set() {
  constraint_set.constmat = constraint_set.anticonstmat = upconstmat = nullptr;
  constraint_set.poscells = constraint_set.anticells = constraint_set.constnum = constraint_set.anticonstnum = 0;
  constraint_set.constree = nullptr;
  constraint_set.constreenum = float_constree = 0;
  consteps = anticonsteps = nullptr;
  mask_for_last = 0;
  constbuf = globfloats = nullptr;
}

// Group 18, for example, is in word 1 at shift 4, since 18 / 16 = 1 and 2 * (18 % 16) = 4.
uint32_t constraint_value(const uint32_t* row, int g) { return row[g / 16] >> (2 * (g % 16)) & 3u; }

// v must lie in 0 to 3, as it is not masked. The old pair is cleared first because the slot may
// hold padding of 3, and or-ing 1 or 2 into that would leave 3.
void set_constraint_value(uint32_t* row, int g, uint32_t v) {
  const int s = 2 * (g % 16);
  row[g / 16] = (row[g / 16] & ~(3u << s)) | v << s;
}

// With 20 groups in 2 cells, 4 slots of the last word are used and the mask is 0xFF. With 16
// groups in 2 cells the last word is all spare and the mask is 0. The full word is returned
// separately because a shift by 32 is undefined.
uint32_t used_slots_mask(int groups, int cells) {
  const int used = groups - 16 * (cells - 1);
  if (used >= 16) return ~0u;
  if (used <= 0) return 0;
  return (1u << (2 * used)) - 1;
}

namespace {

// The matrix with rows of newcells words (the contents kept). The rows are
// taken afresh from the low end and the old ones left behind, so that growing
// never writes over what was taken after them (the constraint tree, the other
// matrix).
uint32_t** widen_rows(uint32_t** old, int oldcells, int newcells) {
  // There is a row for each node, not just each taxon, because the down pass writes the states of
  // internal nodes into the same matrix.
  auto** wider = reinterpret_cast<uint32_t**>(zloray(nodz, newcells, sizeof(uint32_t)));
  if (old)
    for (int r = 0; r < nodz; ++r) std::memcpy(wider[r], old[r], sizeof(uint32_t) * static_cast<size_t>(oldcells));
  return wider;
}

// The slots after the last group, in the word that holds them, set to 3 in every taxon row.
void fill_gaps(uint32_t** rows, int groups, int cells) {
  if (!rows || cells <= 0) return;
  const uint32_t used = used_slots_mask(groups, cells);
  // A slot that is 3 in every taxon costs no step, and it lets the down pass take its whole-word
  // shortcut. Zeros here would count as steps and defeat that shortcut.
  for (int t = 0; t < nt; ++t) rows[t][cells - 1] |= ~used;
}

void constpack(uint32_t** rows, int g) {
  for (int t = 0; t < nt; ++t) {
    // The first group of a word starts it from zero; later groups replace only their own pair.
    if (g % 16 == 0) rows[t][g / 16] = 0;
    set_constraint_value(rows[t], g, constbuf[t]);
  }
}

// Marks the taxa of one reference read by rdtax (c its first character, already read).
bool mark_reference(unsigned char mark) {
  const int t = rdtax();
  if (t < 0) return false;
  // A reference may stand for several taxa; they are then flagged in ladd and the returned number
  // is not used.
  if (read_multitaxa) {
    for (int i = 0; i < nt; ++i)
      if (ladd[i]) constbuf[i] = mark;
  } else {
    constbuf[t] = mark;
  }
  return true;
}

// Reads bracketed groups until another character appears, which is pushed back for the caller. In
// "[a b (c)]" a and b get 2, c gets 3 and the remaining taxa keep 1. A taxon named twice takes its
// last mark, and an empty "[]" still counts as a group.
void rdconstgroups(uint32_t**& rows, int& count, int& cells) {
  while (true) {
    const int c = gtnb();
    if (c != '[') {
      ungtch();
      return;
    }
    std::memset(constbuf, 1, static_cast<size_t>(nt));
    unsigned char mark = 2;
    while (true) {
      const int d = gtnb();
      if (d == ']') break;
      if (d == '(') {
        mark = 3;
        continue;
      }
      if (d == ')') {
        mark = 2;
        continue;
      }
      if (d < 0 || d == ';') errmsg("Expected taxon name");
      if (!mark_reference(mark)) errmsg("Expected taxon name");
    }
    constpack(rows, count);
    ++count;
    // Group g is written to word g / 16, so once the count reaches 16 the next group needs a
    // second word before it is packed. The word is added even if no group follows, and is then all
    // padding.
    if (count % 16 == 0) {
      rows = widen_rows(rows, cells, cells + 1);
      ++cells;
    }
  }
}

// The test is on the negative matrix, not its count, so even a "-" without groups bars later
// positive ones.
void grupconst() {
  if (anticonstmat) errmsg("Must define all positive constraints before the negative ones");
  if (!constmat) {
    constraint_set.constmat = widen_rows(nullptr, 0, 1);
    constraint_set.poscells = 1;
  }
  if (peep() != ';') rdconstgroups(constraint_set.constmat, constraint_set.constnum, constraint_set.poscells);
}

void anticonst() {
  if (!anticonstmat) {
    constraint_set.anticonstmat = widen_rows(nullptr, 0, 1);
    constraint_set.anticells = 1;
  }
  if (peep() != ';') rdconstgroups(constraint_set.anticonstmat, constraint_set.anticonstnum, constraint_set.anticells);
  // Padding is renewed after each "-" section; the positive matrix gets its own once the command
  // is read.
  fill_gaps(anticonstmat, anticonstnum, anticells);
}

// "&N" or "&/": the number of a tree of the buffer ("&" already read).
int buffer_tree_number() {
  int n;
  if (peep() == '/') {
    gtnb();
    // With an empty buffer this gives -1, which the range check below rejects.
    n = trees_in_mem - 1;
  } else {
    n = gtnu();
  }
  if (n < 0 || n >= trees_in_mem) errmsg("& must be followed by a tree number ( 0 -", trees_in_mem - 1, ")");
  return n;
}

// The constraint tree after "="; false when the tree ended the command.
bool rdtreeconst() {
  if (constree) errmsg("Cannot define two trees for strict constraint at the same time");
  float_constree = 0;
  // The first "=" was taken by forcecom, so this looks for a second one.
  const bool floating = gotc('=') != 0;
  const int c = peep();
  bool more = true;
  if (c == '&') {
    gtnb();
    const int n = buffer_tree_number();
    constraint_set.constree = loram_of<int>(static_cast<uint64_t>(nodz));
    // A copy, so later changes to the buffer tree do not alter the constraint.
    std::memcpy(constree, mem_tree[n], sizeof(int) * static_cast<size_t>(nodz));
  } else if (c == '(') {
    gtnb();
    int* tree = loram_of<int>(static_cast<uint64_t>(nodz));
    Keep<int> base(send_to_base, floating ? 0 : 1);
    // A ";" after the tree has already been consumed here, so the caller must stop reading instead
    // of peeking for another section.
    more = leatre(tree) != ';';
    constraint_set.constree = tree;
  } else {
    return true;
  }
  // Element nt of a tree holds its node count, one past the highest node; internal groups are
  // therefore nt + 1 to constreenum - 1, with nt the root.
  constraint_set.constreenum = constree[nt];
  // Floating is decided by the tree itself: a taxon with parent 0 is absent from it, so a buffer
  // tree lacking taxa floats them even after a single "=".
  for (int t = 0; t < nt; ++t)
    if (!constree[t]) float_constree = 1;
  return more;
}

}  // namespace

// Turns each internal node of a tree into a group, positive for type 1 and negative otherwise. A
// negative treenum reads the tree from the input; otherwise treenum must be a valid buffer index
// and no input is read. Returns false when the tree's own ";" ended the command.
bool softconst(int type, int treenum) {
  const int* tree = nullptr;
  bool more = true;
  std::vector<int> parsed;
  if (treenum < 0) {
    const int c = peep();
    if (c == '&') {
      gtnb();
      tree = mem_tree[buffer_tree_number()];
    } else if (c == '(') {
      gtnb();
      parsed.assign(static_cast<size_t>(nodz), 0);
      Keep<int> base(send_to_base, 0);
      more = leatre(parsed.data()) != ';';
      tree = parsed.data();
    } else {
      return true;
    }
  } else {
    tree = mem_tree[treenum];
  }
  if (type == 1 && anticonstmat) errmsg("Must define all positive constraints before the negative ones");
  const int count = tree[nt];
  // The root's internal child is no group when the root has two children, one a terminal.
  int children = 0, internal_child = -1;
  bool terminal_child = false;
  for (int v = 0; v < count; ++v) {
    if (v == nt || tree[v] != nt) continue;
    ++children;
    if (v < nt)
      terminal_child = true;
    else
      internal_child = v;
  }
  // Such a child holds all taxa of the tree but one, which separates nothing: in (a(b(c d))) the
  // group b c d is skipped and c d is kept.
  const int skipped = children == 2 && terminal_child ? internal_child : -1;
  std::vector<int> group_of(static_cast<size_t>(count), -1);
  uint32_t**& rows = type == 1 ? constraint_set.constmat : constraint_set.anticonstmat;
  int& groups = type == 1 ? constraint_set.constnum : constraint_set.anticonstnum;
  int& cells = type == 1 ? constraint_set.poscells : constraint_set.anticells;
  int added = 0;
  for (int v = nt + 1; v < count; ++v)
    if (v != skipped) group_of[static_cast<size_t>(v)] = groups + added++;
  if (!added) return more;
  // Rounds up to whole words: 14 groups plus 5 new ones make 19, and (19 + 15) / 16 gives 2 cells.
  // The width never shrinks here.
  const int needed = std::max(cells, (groups + added + 15) / 16);
  if (!rows || needed > cells) {
    rows = widen_rows(rows, cells, needed);
    cells = needed;
  }
  // Taxa in the tree start as out and absent ones as floating; the climb below then turns out into
  // in.
  for (int t = 0; t < nt; ++t)
    for (int g = groups; g < groups + added; ++g) set_constraint_value(rows[t], g, tree[t] ? 1 : 3);
  for (int t = 0; t < nt; ++t) {
    if (!tree[t] || tree[t] == nt || tree[t] == skipped) continue;
    // Each ancestor below the root is a group containing the taxon. The skipped node hangs from
    // the root, so stopping there loses no group.
    for (int v = tree[t]; v != nt && v != skipped; v = tree[v]) {
      const int g = group_of[static_cast<size_t>(v)];
      if (g >= 0) set_constraint_value(rows[t], g, 2);
    }
  }
  groups += added;
  fill_gaps(rows, groups, cells);
  return more;
}

namespace {

void read_globfloats(unsigned char bit) {
  while (true) {
    const int c = gtnb();
    // strchr also matches a zero character, so that ends the list too. The sign is pushed back
    // because forcecom must see it to choose the next section.
    if (c < 0 || std::strchr(">=<;:/-+*", c)) {
      if (c >= 0) ungtch();
      break;
    }
    const int t = rdtax();
    if (t < 0) errmsg("Expected taxon name");
    if (read_multitaxa) {
      for (int i = 0; i < nt; ++i)
        if (ladd[i]) globfloats[i] |= bit;
    } else {
      globfloats[t] |= bit;
    }
  }
  // Taxa selected in the menus are added to the ones named in the command.
  if (use_menuscopes && taxscopelist)
    for (int i = 0; i < nt; ++i)
      if (taxscopelist[i] > 0) globfloats[i] |= bit;
}

void makefloat(uint32_t* row, int n) {
  for (int g = 0; g < n; ++g) set_constraint_value(row, g, 3);
}

void fill_constmat_gaps() {
  fill_gaps(constmat, constnum, poscells);
  mask_for_last = used_slots_mask(constnum, poscells);
}

// A half-read set is forgotten when force fails: the error gives back its memory.
class NewSetGuard {
 public:
  // This also runs on a normal exit without keep, so a command that defined no group leaves no
  // pointers to unlocked memory.
  ~NewSetGuard() {
    if (!kept_) forget_constraint_set();
  }
  void keep() { kept_ = true; }

 private:
  bool kept_ = false;
};

// "[", the members of group g, " (" and its floaters ")" when it has any, "]".
void print_group(uint32_t** rows, int g) {
  // Parentheses mark floaters just as rdconstgroups reads them.
  tojoin("[");
  bool floaters = false;
  for (int t = 0; t < nt; ++t) {
    const uint32_t v = constraint_value(rows[t], g);
    if (v == 2) gimetax(t);
    floaters |= v == 3;
  }
  if (floaters) {
    tojoin(" (");
    for (int t = 0; t < nt; ++t)
      if (constraint_value(rows[t], g) == 3) gimetax(t);
    tojoin(")");
  }
  joinem("]");
}

// The children of v in the constraint tree, in decreasing node number.
std::vector<int> constree_children(int v) {
  std::vector<int> children;
  for (int c = constreenum - 1; c >= 0; --c)
    if (c != nt && constree[c] == v) children.push_back(c);
  return children;
}

}  // namespace

// Walks down from v, so taxa floating in the constraint tree, which have no place below the root,
// are not printed.
void display_constraint_parents(int v) {
  tojoin("(");
  for (const int c : constree_children(v)) {
    if (c < nt)
      gimetax(c);
    else
      display_constraint_parents(c);
  }
  tojoin(")");
}

// Flag 0 prints the set as a force command; other values print a numbered list with a drawing of
// the constraint tree.
void reportconst(int flag) {
  if (!consttag) {
    joinem("const - ;\n");
    return;
  }
  if (flag == 0) {
    joinem("force \n");
    if (constnum) joinem("\n+\n");
    for (int g = 0; g < constnum; ++g) {
      print_group(constmat, g);
      joinem("\n");
    }
    if (anticonstnum) joinem("\n-\n");
    for (int g = 0; g < anticonstnum; ++g) {
      print_group(anticonstmat, g);
      joinem("\n");
    }
    if (constree) {
      // The doubled sign matters on rereading, as it turns send_to_base off while the tree is
      // parsed.
      joinem(float_constree ? "\n== \n" : "\n= \n");
      display_constraint_parents(nt);
      joinem(";\n");
    } else {
      joinem(";\n");
    }
    return;
  }
  joinem("\nList of constraints:\n");
  if (constnum) joinem("\n  Positive constraints:\n");
  for (int g = 0; g < constnum; ++g) {
    joinem("    Group ", g, ": ");
    print_group(constmat, g);
    joinem("\n");
  }
  if (anticonstnum) joinem("\n  Negative constraints:\n");
  for (int g = 0; g < anticonstnum; ++g) {
    joinem("    Group ", constnum + g, ": ");
    print_group(anticonstmat, g);
    joinem("\n");
  }
  if (!constree) return;
  joinem("\n");
  std::vector<std::string> labels(static_cast<size_t>(nodz));
  // Numbers run on through positive groups, negative groups and tree nodes, matching the table
  // order of the group-by-group mono report. With 3 positive and 2 negative groups, node nt + 1 is
  // labelled (5).
  for (int v = nt + 1; v < constreenum; ++v)
    labels[static_cast<size_t>(v)] = fmt("(%i)", constnum + anticonstnum + (v - nt - 1));
  tree_store_hooks.draw_labelled(constree, "Tree constraints", labels);
  if (float_constree) {
    int floating = 0;
    for (int t = 0; t < nt; ++t) floating += !constree[t];
    joinem(fmt("With %i taxa floating:\n     ", floating));
    int shown = 0;
    for (int t = 0; t < nt; ++t) {
      if (constree[t]) continue;
      if (shown && shown % 9 == 0) joinem("\n     ");
      gimetax(t);
      ++shown;
    }
  }
  joinem("\n\n");
}

void forcecom() {
  nodaterror("defining constraints");
  const int c = peep();
  if (c == ';' || c == '*') {
    gtnb();
    reportconst(c == '*' ? 1 : 0);
    return;
  }
  // Reports have returned by now, so only commands that may change the set give up this memory.
  tree_store_hooks.release_search_memory();
  tree_store_hooks.release_optimisation_memory();
  if (c == '[') {
    gtnb();
    const int n = gtnu();
    // Only a smaller count has any effect; a number at or above the current count leaves the set
    // as it is.
    if (n < 0 || n >= constnum || !consttag) return;
    if (n == 0) errmsg("To erase constraints, use \"force];\"");
    constraint_set.constnum = n;
    // Nothing is moved or freed. Cutting 40 groups to 20 gives 2 cells, and the padding below
    // overwrites groups 20 to 31 with 3 so they cost no steps.
    constraint_set.poscells = (n + 15) / 16;
    fill_constmat_gaps();
    return;
  }
  // A new definition replaces the old set rather than adding to it.
  wipetag(&consttag);
  forget_constraint_set();
  if (c == ']') {
    gtnb();
    constraint_set.do_constraints = 0;
    spewem("No constraints defined");
    return;
  }
  NewSetGuard guard;
  constbuf = loram_of<unsigned char>(static_cast<uint64_t>(nt));
  globfloats = zloram_of<unsigned char>(static_cast<uint64_t>(nt));
  bool more = true;
  while (more) {
    const int d = peep();
    // The zero test is needed because strchr would find the string's terminator.
    if (!d || !std::strchr("+-/:=><", d)) break;
    gtnb();
    switch (d) {
      case '+':
        grupconst();
        break;
      case '-':
        anticonst();
        break;
      case '/':
        more = softconst(1, -1);
        break;
      case ':':
        more = softconst(2, -1);
        break;
      case '=':
        more = rdtreeconst();
        break;
      case '>':
        read_globfloats(1);
        break;
      default:
        read_globfloats(2);
        break;
    }
  }
  // Applied after all sections so that a floater also covers groups defined later in the command.
  // It overrides membership given in brackets, and does not touch the constraint tree.
  for (int t = 0; t < nt; ++t) {
    if ((globfloats[t] & 1) && constmat) makefloat(constmat[t], constnum);
    if ((globfloats[t] & 2) && anticonstmat) makefloat(anticonstmat[t], anticonstnum);
  }
  spewem("Read");
  spewem("    ", anticonstnum, "negative constraints");
  spewem("    ", constnum, "positive constraints");
  if (constree) {
    int floating = 0;
    for (int t = 0; t < nt; ++t) floating += !constree[t];
    joinem("     ", constreenum - nt - 1, " tree-constraints",
           float_constree ? fmt(" (with %i taxa as global floaters)", floating) : std::string(), "\n");
  }
  if (constnum) {
    fill_constmat_gaps();
    // Sized by whole words, not groups, because the down pass clears and adds to all 16 counters
    // of each cell: 20 groups need 32.
    consteps = zloram_of<int>(16 * static_cast<uint64_t>(poscells));
  }
  if (anticonstnum) anticonsteps = zloram_of<int>(16 * static_cast<uint64_t>(anticells));
  if (constnum || anticonstnum || constree) {
    // keep follows the lock, so the guard still clears the set if anything before this point
    // fails.
    lockram(&consttag);
    guard.keep();
  } else {
    constraint_set.do_constraints = 0;
  }
}

void constraincom() {
  if (peep() == '=' && !consttag) errmsg("Cannot activate constraints (constraints undefined)");
  char sw = static_cast<char>(do_constraints);
  const int before = do_constraints;
  constraint_set.do_constraints = onoff(&sw, "Constraints");
  // Compared with the earlier value so that merely asking for the state, or setting it again,
  // keeps the search memory.
  if (do_constraints != before) tree_store_hooks.release_search_memory();
}
