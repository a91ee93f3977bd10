// The collapsing rules: which branches of a tree the data support, so that
// consensus, comparisons, condensing and the storing of search results can
// collapse the others. Rules 1, 3 and the ambiguous rule judge each branch
// from the state sets of an optimisation of the tree; rule 4 collapses
// further as long as the length does not grow; the rules that swap are the
// search layer's. The command collapse chooses the rule.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

CollapseRule mark_supported = rule_1;
int dacollrule = 3;
int autocollapse_searches = 0;
char collapse_consensuses = 1;
int warned_collapse_for_sl = 0;
CollapsingHooks collapsing_hooks;

Keep<CollapseRule> keep_mark_supported() { return Keep<CollapseRule>(mark_supported); }
Keep<char> keep_collapse_consensuses(int value) { return Keep<char>(collapse_consensuses, value); }
Keep<int> keep_autocollapse_searches(int value) { return Keep<int>(autocollapse_searches, value); }
void set_autocollapse_searches(int on) { autocollapse_searches = on != 0; }
void stop_collapsing_consensuses() { collapse_consensuses = 0; }

namespace {

constexpr uint8_t LANDMARK_TYPE = 16;

// The rules of the codes 0 to 6.
constexpr CollapseRule rule_of_code[7] = {nocollapse, rule_3, rule_ambiguous, rule_1, rule_4, rule_spr, rule_tbr};

// The three rules that compare state sets, with the code the complexes of
// ambiguous alignment know them by.
enum class SetTest { min_zero = 3, ambiguous = 2, max_zero = 1 };

bool self_weighting() { return dopiwe && doautowt; }

// Under self-weighting rules 3 and 4 fall back on the ambiguous rule and
// rule 1, with a warning once per run.
void warn_self_weighted_collapse() {
  if (warned_collapse_for_sl) return;
  warned_collapse_for_sl = 1;
  warnem(
      "Under auto-weighted optimization, \ncollapsing under \"rule 3\" defaults to \"amb\"\nand collapsing under "
      "\"rule 4\" defaults to \"rule 1\"");
}

uint32_t cell_of(int node, int c) {
  if (celldim == 1) return matrix1[node][c];
  if (celldim == 2) return matrix[node][c];
  return matrix4[node][c];
}
uint32_t highest_cell_bit() { return 1u << (8 * celldim - 1); }

int lp_words() { return lpwords2 + lpwords4 + lpwords8 + lpwords32; }

// Empty-field flags of a word of fields of width W (one bit per empty field).
template <int W>
uint32_t empty_fields(uint32_t x) {
  if constexpr (W == 2) {
    return ~(x | x >> 1) & 0x55555555u;
  } else if constexpr (W == 4) {
    return ~(x | ((x & 0x77777777u) + 0x77777777u)) & 0x88888888u;
  } else if constexpr (W == 8) {
    return ~(x | ((x & 0x7F7F7F7Fu) + 0x7F7F7F7Fu)) & 0x80808080u;
  } else {
    return x ? 0 : 1;
  }
}

// The state sets a judgement reads: the final sets (light-packed rows and
// matrix cells) and, for rule 3, the down-pass sets kept before the up pass.
class SetJudge {
 public:
  SetJudge(SetTest test, int* tree) : test_(test) {
    packdownpass(tree);
    if (test == SetTest::max_zero) keep_down_sets(tree);
    packuppass(tree);
    ambaln_ = optim_kind(CharKind::links).alignments();
  }

  // Whether the data support the branch of node v below its ancestor a.
  bool supports(int v, int a) const {
    if (light_packed_support(v, a) || matrix_support(v, a)) return true;
    if (ambaln_ && optim_kind(CharKind::links).support(static_cast<int>(test_), v, a)) return true;
    return actlandnc && optim_kind(CharKind::landmarks).branch_support(v, a);
  }

 private:
  SetTest test_;
  bool ambaln_ = false;
  ArenaMark scratch_;
  uint8_t** down_cells_ = nullptr;  // per internal node, its matrix row after the down pass
  uint32_t** down_lp_ = nullptr;    // per internal node, its light-packed row after the down pass

  void keep_down_sets(int* tree) {
    fill_planned_down_sets(tree);
    optim_kind(CharKind::links).keep_downpass(tree);
    const int count = std::min(tree[nt], nodz);
    const size_t row_bytes = static_cast<size_t>(nc) * static_cast<size_t>(celldim);
    const int words = lp_words();
    down_cells_ = scratch_.take<uint8_t*>(nodz);
    down_lp_ = scratch_.take<uint32_t*>(nodz);
    for (int v = nt; v < count; ++v) {
      down_cells_[v] = scratch_.take<uint8_t>(static_cast<long long>(row_bytes));
      std::memcpy(down_cells_[v], matrix1[v], row_bytes);
      down_lp_[v] = scratch_.take<uint32_t>(words);
      if (words) std::memcpy(down_lp_[v], lpsets[v], sizeof(uint32_t) * static_cast<size_t>(words));
    }
  }

  uint32_t down_cell(int v, int c) const {
    const uint8_t* row = down_cells_[v] + static_cast<size_t>(c) * static_cast<size_t>(celldim);
    if (celldim == 1) return row[0];
    if (celldim == 2) {
      uint16_t x;
      std::memcpy(&x, row, sizeof x);
      return x;
    }
    uint32_t x;
    std::memcpy(&x, row, sizeof x);
    return x;
  }

  template <int W>
  bool word_support(const uint32_t* fv, const uint32_t* fa, const uint32_t* dv, int w0, int w1) const {
    for (int w = w0; w < w1; ++w) {
      switch (test_) {
        case SetTest::min_zero:
          if (empty_fields<W>(fv[w] & fa[w])) return true;
          break;
        case SetTest::ambiguous:
          if (fv[w] != fa[w]) return true;
          break;
        case SetTest::max_zero:
          if (fa[w] & ~dv[w]) return true;
          break;
      }
    }
    return false;
  }

  bool light_packed_support(int v, int a) const {
    const uint32_t *fv = lpsets[v], *fa = lpsets[a];
    const uint32_t* dv = down_lp_ ? down_lp_[v] : nullptr;
    const int e2 = lpwords2, e4 = e2 + lpwords4, e8 = e4 + lpwords8, e32 = e8 + lpwords32;
    return word_support<2>(fv, fa, dv, 0, e2) || word_support<4>(fv, fa, dv, e2, e4) ||
           word_support<8>(fv, fa, dv, e4, e8) || word_support<32>(fv, fa, dv, e8, e32);
  }

  bool matrix_support(int v, int a) const {
    using charpass::high_end;
    using charpass::low_end;
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      if (!cc.active || !cc.weight || cc.datatype == LANDMARK_TYPE || cc.packed) continue;
      if (ambaln_ && optim_kind(CharKind::links).in_alignment(c)) continue;
      const uint32_t x = cell_of(v, c), y = cell_of(a, c);
      switch (test_) {
        case SetTest::min_zero:
          if (cc.continuous) {
            if (high_end(x) < low_end(y) || high_end(y) < low_end(x)) return true;
          } else {
            if ((x & highest_cell_bit()) && optim_kind(CharKind::links).unit_of(c) >= 0) continue;
            if (!(x & y)) return true;
          }
          break;
        case SetTest::ambiguous:
          if (x != y) return true;
          break;
        case SetTest::max_zero: {
          const uint32_t d = down_cell(v, c);
          if (cc.continuous) {
            if (low_end(y) < low_end(d) || high_end(y) > high_end(d)) return true;
          } else if (y & ~d) {
            return true;
          }
          break;
        }
      }
    }
    return false;
  }
};

// The common frame of the rules that compare state sets.
void mark_by_sets(SetTest test, int* tree, int* marks, const signed char* ignore) {
  if (!datatag) nodaterror("collapsing trees");
  optmem();
  ArenaMark scratch;
  const SetJudge judge(test, tree);
  const int count = std::min(tree[nt], nodz);
  marks[nt] = 1;
  // With taxa ignored, a node is real when at least two of its children
  // hold kept taxa.
  int* kept = nullptr;
  int listed = 0;
  if (ignore) {
    kept = scratch.take<int>(nodz);
    for (int t = 0; t < nt; ++t) kept[t] = ignore[t] > 0 ? 0 : 1;
    listed = mkoptlist(nodlist, tree);
    for (int at = listed - 1; at >= 0; --at) {
      const int v = nodlist[at];
      kept[v] = 0;
      for (int ch = lef[v]; ch >= 0; ch = sis[ch])
        if (kept[ch] > 0) ++kept[v];
    }
  }
  auto real = [&](int v) { return kept[v] >= 2; };
  for (int v = count - 1; v > nt; --v) {
    const int a = tree[v];
    marks[v] = 0;
    if (a == nt) {
      marks[v] = 1;
      continue;
    }
    if (!ignore) {
      marks[v] = judge.supports(v, a) ? 1 : 0;
      continue;
    }
    if (!real(v)) continue;
    for (int up = a, steps = 0; steps < nodz; up = tree[up], ++steps) {
      if (judge.supports(v, up)) {
        marks[v] = 1;
        break;
      }
      if (up == nt || real(up)) break;
    }
  }
  if (!ignore) return;
  for (int at = listed - 1; at > 0; --at) {
    const int v = nodlist[at];
    if (marks[v] || real(v)) continue;
    for (int ch = lef[v]; ch >= 0; ch = sis[ch])
      if (ch > nt && marks[ch]) marks[v] = 1;
  }
}

// The marks of a rule turned into those of the branches to collapse (1 =
// unsupported; terminals and the root 0), as delnodz wants them.
void unsupported_under(CollapseRule rule, int* tree, int* marks) {
  std::fill(marks, marks + nodz, 0);
  {
    Keep<CollapseRule> in_force(mark_supported, rule);
    rule(tree, marks, nullptr);
  }
  const int count = std::min(tree[nt], nodz);
  for (int v = count - 1; v >= nt; --v) marks[v] = 1 - marks[v];
  marks[nt] = 0;
}

// Rule 4: the scratch of one run.
struct Rule4 {
  int* tree = nullptr;
  int* clist = nullptr;   // the candidates, from the highest node number down
  int* coli = nullptr;    // per candidate, 1 when the combination collapses it
  int* culi = nullptr;    // per node, the marks of the tree being tried
  int* nutree = nullptr;  // the tree being tried
  int* ttt = nullptr;     // per node, the branches of the combination to collapse
  int totno = 0;          // candidates
  int dicle = 0;          // the integer part of the tree's length
  int srctree = -1;       // the tree's slot in the tree buffer, -1 when it is none of them
  long long tried = 0, combinations = 0;

  // The copy of the tree with the chosen candidates collapsed, renumbered.
  void collapse_chosen() {
    std::copy_n(tree, nodz, nutree);
    std::fill(ttt, ttt + nodz, 0);
    for (int k = 0; k < totno; ++k)
      if (coli[k]) ttt[clist[k]] = 1;
    delnodz(nutree, ttt);
    reset_nodz(nutree, nullptr);
  }

  // Marks the copy under rule 1; when rule 1 leaves every branch whose
  // parent is not the root, the copy joins the tree buffer.
  void rule4_store_tree() {
    unsupported_under(rule_1, nutree, culi);
    const int count = std::min(nutree[nt], nodz);
    for (int v = count - 1; v > nt; --v)
      if (culi[v] && nutree[v] != nt) return;
    if (trees_in_mem >= maxtrees) errmsg("Tree buffer is full -", trees_in_mem, "trees in memory");
    std::copy_n(nutree, nodz, mem_tree[trees_in_mem]);
    if (treegroupcells > 0) {
      uint32_t* groups = treegroup[trees_in_mem];
      if (srctree >= 0)
        std::copy_n(treegroup[srctree], treegroupcells, groups);
      else
        std::fill(groups, groups + treegroupcells, 0u);
    }
    take_next_tree_slot();
  }

  // One complete combination: scored, and stored when it is no longer.
  void chknutree() {
    dildit(tried++, combinations, "Collapsing with rule 4");
    if (userstop) return;
    collapse_chosen();
    if (static_cast<int>(packdownpass(nutree)) <= dicle) rule4_store_tree();
  }

  // Keeps candidate atno, then collapses it, depth first. Collapsing never
  // shortens a tree, so once the candidates collapsed so far make it longer
  // than the tree, no combination that adds to them is tried.
  void recucol(int atno) {
    if (userstop) return;
    if (atno == totno) {
      chknutree();
      return;
    }
    coli[atno] = 0;
    recucol(atno + 1);
    coli[atno] = 1;
    for (int k = atno + 1; k < totno; ++k) coli[k] = 0;
    collapse_chosen();
    if (static_cast<int>(packdownpass(nutree)) <= dicle)
      recucol(atno + 1);
    else
      tried += 1LL << (totno - atno - 1);
    coli[atno] = 0;
  }
};

void collapse_in_place(int* tree, const int* flags) {
  delnodz(tree, flags);
  reset_nodz(tree, nullptr);
}

}  // namespace

void reset_collapsers(int code) {
  if (code >= 0 && code < 7) mark_supported = rule_of_code[code];
}

int current_collapsing_rule() {
  for (int code = 0; code < 6; ++code)
    if (mark_supported == rule_of_code[code]) return code;
  return 6;
}

int collapse_is() {
  for (int code = 0; code < 7; ++code)
    if (mark_supported == rule_of_code[code]) return 100 + code;
  return 0;
}

void report_collapse_rule() {
  const CollapseRule r = mark_supported;
  if (r == nocollapse) {
    joinem("(not collapsing)");
  } else if (r == rule_3 && !self_weighting()) {
    joinem("(when max. branch length = 0 )");
  } else if (r == rule_ambiguous || r == rule_3) {
    joinem("(when anc. and desc. MP sets are equal)");
  } else if (r == rule_4 && !self_weighting()) {
    joinem("(with rule 4)");
  } else if (r == rule_1 || r == rule_4) {
    joinem("(when min. branch length = 0", doing_a_search ? " - trees may become longer!)" : ")");
  } else if (r == rule_spr) {
    joinem("(with SPR)");
  } else if (r == rule_tbr) {
    joinem("(with TBR)");
  }
}

void nocollapse(int* tree, int* marks, const signed char*) {
  const int count = std::min(tree[nt], nodz);
  for (int v = nt; v < count; ++v) marks[v] = 1;
}

void rule_1(int* tree, int* marks, const signed char* ignore) { mark_by_sets(SetTest::min_zero, tree, marks, ignore); }

void rule_ambiguous(int* tree, int* marks, const signed char* ignore) {
  mark_by_sets(SetTest::ambiguous, tree, marks, ignore);
}

void rule_3(int* tree, int* marks, const signed char* ignore) {
  if (self_weighting()) {
    warn_self_weighted_collapse();
    rule_ambiguous(tree, marks, ignore);
    return;
  }
  mark_by_sets(SetTest::max_zero, tree, marks, ignore);
}

void rule_4(int* tree, int* marks, const signed char* ignore) {
  if (self_weighting()) {
    warn_self_weighted_collapse();
    if (marks) rule_1(tree, marks, ignore);
    return;
  }
  if (!datatag) nodaterror("collapsing trees");
  optmem();
  ArenaMark scratch;
  Rule4 r;
  r.tree = tree;
  r.culi = scratch.take<int>(nodz);
  r.ttt = scratch.take<int>(nodz);
  r.nutree = scratch.take<int>(nodz);
  r.clist = scratch.take<int>(nodz);
  r.coli = scratch.take<int>(nodz);
  r.dicle = static_cast<int>(packdownpass(tree));
  Keep<CollapseRule> in_force(mark_supported, rule_4);
  unsupported_under(rule_ambiguous, tree, r.culi);
  collapse_in_place(tree, r.culi);
  unsupported_under(rule_1, tree, r.culi);
  const int count = std::min(tree[nt], nodz);
  for (int v = count - 1; v > nt; --v)
    if (r.culi[v] && tree[v] != nt) r.clist[r.totno++] = v;
  if (r.totno < 2) {
    collapse_in_place(tree, r.culi);
    return;
  }
  // Every combination of the candidates may have to be scored: their number
  // is bounded, and the user may interrupt the trial.
  if (r.totno > RULE4_MAX_CANDIDATES)
    errmsg(fmt("Cannot collapse with \"rule 4\": %i branches to try (max. %i)", r.totno, RULE4_MAX_CANDIDATES));
  for (int i = 0; i < trees_in_mem; ++i)
    if (mem_tree[i] == tree) r.srctree = i;
  r.combinations = 1LL << r.totno;
  std::fill(r.coli, r.coli + r.totno, 0);
  const Keep<int> no_stop = keep_userstop(0);
  r.recucol(0);
  erdil();
  if (userstop) {
    joinem("Collapsing with \"rule 4\" was interrupted: not every combination was tried");
    newln();
  }
}

void rule_spr(int* tree, int* marks, const signed char* ignore) {
  collapsing_hooks.swap_collapse(0, tree, marks, ignore);
}

void rule_tbr(int* tree, int* marks, const signed char* ignore) {
  collapsing_hooks.swap_collapse(1, tree, marks, ignore);
}

namespace {

const char* rule_line() {
  switch (current_collapsing_rule()) {
    case 0:
      return "Not collapsing unsupported branches";
    case 1:
      return "Collapsing branches with no possible support (\"rule 3\")";
    case 2:
      return "Collapsing branches when sets of ancestor and descendant are identical";
    case 3:
      return "Collapsing branches if supported ambiguously (\"rule 1\")";
    case 4:
      return "Collapsing branches under \"rule 4\"";
    case 5:
      return "Collapsing trees with SPR";
    default:
      return "Collapsing trees with TBR";
  }
}

void print_rule_line() { spewem(rule_line()); }
void print_consensus_line() {
  spewem(collapse_consensuses ? "Collapsing trees temporarily for consensus calculation"
                              : "Not collapsing trees temporarily for consensus calculation");
}
void print_auto_line() { spewem("Auto-collapse searches is", autocollapse_searches ? "ON" : "OFF"); }

void set_rule(int code) {
  reset_collapsers(code);
  print_rule_line();
}

void read_collapse_option() {
  const int c = peep();
  if (std::isdigit(c)) {
    const int code = gtcount();
    if (code > 6) errmsg("Unidentified string in collapse options:", code);
    set_rule(code);
    return;
  }
  if (std::isalpha(c)) {
    rdcmd();
    const std::string word = cmdname;
    gtch();
    static const char* const options[] = {"rule", "spr",    "tbr",          "amb",           "none",
                                          "auto", "noauto", "tempcollapse", "notempcollapse"};
    int which = -1;
    for (int i = 0; i < 9 && which < 0; ++i)
      if (namtrun(word.c_str(), options[i])) which = i;
    switch (which) {
      case 0: {
        const int n = gtcount();
        if (n != 1 && n != 3 && n != 4) errmsg("Only rules for collapsing are rule 1, rule 3, and rule 4");
        set_rule(n == 1 ? 3 : n == 3 ? 1 : 4);
        return;
      }
      case 1:
        set_rule(5);
        return;
      case 2:
        set_rule(6);
        return;
      case 3:
        set_rule(2);
        return;
      case 4:
        set_rule(0);
        return;
      case 5:
      case 6:
        autocollapse_searches = which == 5;
        print_auto_line();
        return;
      case 7:
      case 8:
        collapse_consensuses = which == 7;
        print_consensus_line();
        return;
      default:
        errmsg("Unidentified string in collapse options:", word);
    }
  }
  switch (c) {
    case '+':
    case '-':
      gtnb();
      collapse_consensuses = c == '+';
      print_consensus_line();
      return;
    case '[':
    case ']':
      gtnb();
      autocollapse_searches = c == '[';
      if (report_status) print_auto_line();
      return;
    case ';':
      print_rule_line();
      print_consensus_line();
      print_auto_line();
      return;
    default:
      errmsg("Unidentified string in collapse options:", charvert(c));
  }
}

}  // namespace

void collapsecom() {
  read_collapse_option();
  dacollrule = current_collapsing_rule();
}
