// The matchtax command: correspondences between the taxa present in only
// one of two trees (the same organisms coded under different names), found
// by enumerating every partial matching and scoring it by the nodes of the
// consensus of the two relabelled trees.
#include "compare/label_matching.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

// Searches exhaustively for the best pairing of taxa found only in the first tree with taxa found
// only in the second, keeping its state in one global record. enumsyntax drives it: options and
// trees are read, partner sets laid out and restricted by the user, then curseqs recurses over the
// first tree's own taxa and hands complete choices to try_an_eq. That scores the consensus of
// relabelled, pruned copies and stores the ties at the best score. Order matters: partner sets and
// work arrays are built from taxstat, and drawing needs the label table.
LabelMatching label_matching;

namespace {

LabelMatching& lm = label_matching;

// Ties beyond this many are not stored, so the number of optimal correspondences printed stops at
// 100 even when more were found.
constexpr int MAX_STORED_SETS = 100;

const char* const TAXON_NOT_IN_ONE_TREE =
    "Taxa for user-set correspondences must be present\nin one (and only one) of each of the trees";
const char* const SINGLE_TAXON_SYNTAX =
    "Must specify a single taxon, followed by \"=\" and a taxon list:\n\n   /tax_a = tax_x tax_y\n\nyou can "
    "also replace the \"=\" by \"!\" for \"not\"";

bool in_one_tree(int t) { return lm.taxstat[t] == 1 || lm.taxstat[t] == 2; }

// The sets lie in one flat block, a row of set_words words per taxon.
uint32_t* partners_of(int t) { return lm.posseqs + static_cast<size_t>(t) * static_cast<size_t>(lm.set_words); }

// Taxon b is one bit of a's row: b = 37 is bit 5 of word 1. The relation has a direction, so
// changing a pair both ways takes two writes.
bool allows(int a, int b) { return (partners_of(a)[b / 32] >> (b % 32)) & 1u; }
void allow(int a, int b) { partners_of(a)[b / 32] |= uint32_t{1} << (b % 32); }
void forbid(int a, int b) { partners_of(a)[b / 32] &= ~(uint32_t{1} << (b % 32)); }
bool any_partner(int a) {
  const uint32_t* s = partners_of(a);
  return std::any_of(s, s + lm.set_words, [](uint32_t w) { return w != 0; });
}

// Reads the options that come before the tree numbers.
void read_options(bool heuristic) {
  // Options may come in any order and may repeat; the first character that is none of them is left
  // unread for the tree numbers.
  for (;;) {
    const int c = peep();
    if (c == '-' || c == '+') {
      gtnb();
      lm.equalize_bremer = c == '+';
    } else if (c == ':') {
      gtnb();
      const double p = gtdouble_signed();
      if (p < 0) errmsg("Penalty for unassigned taxa must be >= 0");
      // The cap keeps the conversion within int; a fraction is cut, so 2.7 counts as 2.
      lm.misspenalty = static_cast<int>(std::min(p, 1e9));
    } else if (c == '*') {
      gtnb();
      lm.save_equalized_trees = 1;
    } else if (c == '&') {
      gtnb();
      lm.list_mode = 1;
    } else if (heuristic && c == '[') {
      gtnb();
      const int n = gtnu();
      // Zero or a negative number leaves the earlier setting in force.
      if (n > 0) lm.heuristic_times = n;
      if (!gotc(']')) errmsg("Need closing bracket");
    } else {
      return;
    }
  }
}

}  // namespace

void lay_out_taxon_status(int a, int b) {
  // These point into the tree buffer itself, which is why relabelling and pruning work on copies.
  lm.arbuno = mem_tree[a];
  lm.arbdos = mem_tree[b];
  lm.taxstat = loram_of<unsigned char>(static_cast<uint64_t>(nt) + 1);
  lm.set_words = nt / 32 + 1;
  lm.posseqs = loram_of<uint32_t>(static_cast<uint64_t>(lm.set_words) * static_cast<uint64_t>(nt + 1));
  std::fill(lm.posseqs, lm.posseqs + static_cast<size_t>(lm.set_words) * static_cast<size_t>(nt + 1), 0u);
  // A nonzero entry means the taxon is in that tree. Each tree has its own bit, so a shared taxon
  // gets 1 | 2 = 3, and the AND of two statuses is zero exactly when no tree holds both taxa.
  for (int t = 0; t < nt; ++t)
    lm.taxstat[t] = static_cast<unsigned char>((lm.arbuno[t] != 0 ? 1 : 0) | (lm.arbdos[t] != 0 ? 2 : 0));
  // A taxon of one tree may stand for any taxon missing from its own tree;
  // only taxa of the other tree are ever paired with it.
  for (int t = 0; t < nt; ++t) {
    if (!in_one_tree(t)) continue;
    for (int u = 0; u < nt; ++u)
      if (!(lm.taxstat[u] & lm.taxstat[t])) allow(t, u);
  }
}

int count_unshared_taxa() {
  int n = 0;
  for (int t = 0; t < nt; ++t) n += in_one_tree(t);
  return n;
}

// Each "/" clause edits the sets left by the clauses before it, so lay_out_taxon_status must have
// filled in the defaults first.
int read_user_eqs() {
  int given = 0;
  std::vector<signed char> mask(static_cast<size_t>(nt) + 1);
  while (gotc('/')) {
    given = 1;
    std::fill(mask.begin(), mask.end(), 0);
    if (!read_scope(mask.data(), 0, nt, "taxon", taxname, "!")) errmsg(SINGLE_TAXON_SYNTAX);
    int x = -1, listed = 0;
    for (int t = 0; t < nt; ++t)
      if (mask[t] > 0) {
        x = t;
        ++listed;
      }
    // The scope reader accepts a whole list, so the left side is counted here to insist on exactly
    // one taxon.
    if (listed != 1) errmsg(SINGLE_TAXON_SYNTAX);
    if (!in_one_tree(x)) errmsg(TAXON_NOT_IN_ONE_TREE);
    const int op = gtnb();
    if (op != '=' && op != '!') errmsg(SINGLE_TAXON_SYNTAX);
    std::fill(mask.begin(), mask.end(), 0);
    if (!read_scope(mask.data(), 0, nt, "taxon", taxname, "!")) errmsg(SINGLE_TAXON_SYNTAX);
    // Only "=" demands that the listed taxa belong to the opposite tree; a "!" list may name
    // others, since they are barred anyway.
    if (op == '=')
      for (int t = 0; t < nt; ++t)
        if (mask[t] > 0 && (!in_one_tree(t) || lm.taxstat[t] == lm.taxstat[x])) errmsg(TAXON_NOT_IN_ONE_TREE);
    uint32_t* own = partners_of(x);
    if (op == '=') {
      // With "=", x keeps the listed taxa alone, and x is struck from the sets of unlisted taxa.
      // Listed taxa keep their other partners too. The mirrored writes matter because curseqs
      // reads just the rows of first-tree taxa: a clause about a second-tree taxon takes effect
      // through them.
      std::fill(own, own + lm.set_words, 0u);
      for (int t = 0; t < nt; ++t) {
        if (mask[t] > 0) {
          allow(x, t);
          allow(t, x);
        } else if (in_one_tree(t)) {
          forbid(t, x);
        }
      }
    } else {
      // With "!", x's row is opened completely, then cut down to the unlisted taxa of the opposite
      // tree.
      for (int t = 0; t < nt; ++t) allow(x, t);
      for (int t = 0; t < nt; ++t) {
        if (in_one_tree(t) && lm.taxstat[t] != lm.taxstat[x] && mask[t] <= 0) continue;
        forbid(x, t);
        if (in_one_tree(t)) forbid(t, x);
      }
    }
  }
  return given;
}

void print_user_eqs() {
  joinem("User-set possible correspondences:\n");
  for (int t = 0; t < nt; ++t) {
    if (!in_one_tree(t) || !any_partner(t)) continue;
    std::string line = fmt("  %s ", taxname[t]);
    for (int u = 0; u < nt; ++u)
      if (allows(t, u) && !(lm.taxstat[u] & lm.taxstat[t])) line += fmt(" =%s, ", taxname[u]);
    joinem(line);
    newln();
  }
}

int read_matching_trees(bool heuristic) {
  notreeerror();
  // These two apply to one command and are cleared before the options are read; the consensus
  // type, penalty and repetitions carry over from earlier commands.
  lm.save_equalized_trees = 0;
  lm.list_mode = 0;
  read_options(heuristic);
  const int a = gtnu();
  isatree(a);
  const int b = gtnu();
  isatree(b);
  lm.tree_a = a;
  lm.tree_b = b;
  // True means the same tree was given twice, which the caller must handle.
  return a == b;
}

namespace {

// The relabelled second tree of the present correspondence: each paired
// taxon of the second tree hands its place to its partner.
void relabel_second_tree(const int* source, int* copy) {
  // Places are read from source, so the order of the pairs cannot matter. If taxon 7 of the second
  // tree is paired with 3, copy[3] takes source[7] and copy[7] becomes 0.
  std::copy(source, source + nodz, copy);
  for (int t = 0; t < nt; ++t) {
    if (lm.taxstat[t] != 2 || lm.myeqis[t] < 0) continue;
    copy[lm.myeqis[t]] = source[t];
    copy[t] = 0;
  }
}

// The two working trees of the present correspondence, without the pruned
// taxa, and their consensus into result. The number of consensus nodes, or
// -1 when fewer than 4 taxa are left.
int copy_and_prune_eq(int* result) {
  int* first = lm.toequalize[0];
  int* second = lm.toequalize[1];
  std::copy(lm.arbuno, lm.arbuno + nodz, first);
  relabel_second_tree(lm.arbdos, second);
  std::vector<unsigned char> prune1(static_cast<size_t>(nodz), 0), prune2(static_cast<size_t>(nodz), 0);
  std::vector<signed char> excluded(static_cast<size_t>(nt) + 1, 0);
  int left = 0;
  for (int t = 0; t < nt; ++t) {
    // A taxon unique to one tree and left unpaired cannot appear in both working trees, so it goes
    // before the consensus is made.
    const bool pruned = lm.taxtoremove[t] || (in_one_tree(t) && lm.myeqis[t] < 0);
    prune1[t] = pruned && first[t] != 0;
    prune2[t] = pruned && second[t] != 0;
    if (!first[t] || pruned) excluded[t] = 1;
    left += first[t] != 0 && !pruned;
  }
  // Just the unpaired taxa of the first tree are charged: two of them at a penalty of 3 give 6.
  // Unpaired taxa of the second tree cost nothing.
  lm.addtosum = 0;
  for (int t = 0; t < nt; ++t)
    if (prune1[t]) lm.addtosum += lm.misspenalty;
  const Keep<char> quiet = keep_report_status(0);
  // Leaving here keeps result untouched, so callers must test for a negative count before using
  // it.
  if (left < 4) return -1;
  pruntaxa(first, prune1.data());
  pruntaxa(second, prune2.data());
  int* pair[2] = {first, second};
  shortset(issupp, nodz, 1);
  if (lm.equalize_bremer) {
    std::vector<int> values(static_cast<size_t>(nodz) + 1, 0);
    dobremercons(pair, result, 2, nullptr, excluded.data(), values.data());
  } else {
    dostrict(pair, result, 2, nullptr, excluded.data(), 0);
  }
  // The entry at nt holds the first unused node number, so with nt = 10 and a value of 15 the
  // consensus has 5 nodes, the root included.
  return result[nt] - nt;
}

// Saves the second tree relabelled by the present correspondence as a new
// tree of the buffer.
void save_this_equalization() {
  // A full buffer ends the saving quietly; the search and the stored sets go on.
  if (trees_in_mem >= maxtrees) return;
  std::vector<int> copy(static_cast<size_t>(nodz) + 1);
  relabel_second_tree(lm.arbdos, copy.data());
  reset_nodz(copy.data(), nullptr);
  movi(nodz, copy.data(), mem_tree[trees_in_mem]);
  trinc(nullptr, 0);
}

void try_an_eq() {
  // A pair counts twice in kept, once for each partner, so 5 shared taxa and 2 pairs give 9
  // although 7 terminals remain.
  long long kept = 0, unpaired_first = 0;
  for (int t = 0; t < nt; ++t) {
    if (!lm.taxstat[t]) continue;
    if (lm.myeqis[t] >= 0)
      ++kept;
    else if (lm.taxstat[t] == 1)
      ++unpaired_first;
  }
  // The product is formed in 64 bits, as a penalty near the cap times a few taxa would overflow an
  // int.
  const long long penalty = unpaired_first * lm.misspenalty;
  // A consensus has fewer nodes than terminals, so kept less the penalty is a ceiling on the
  // score. Matchings that cannot even tie are skipped before the costly consensus, and are not
  // counted as tried.
  if (kept <= 3 || kept - penalty < lm.dabesteq) return;
  ++lm.num_tried_eqs;
  const int nodes = copy_and_prune_eq(lm.equalized);
  if (nodes < 0) return;
  const long long score = nodes - lm.addtosum;
  if (score < lm.dabesteq) return;
  // A strictly better score voids the earlier ties, both the stored rows and the relabelled trees
  // saved for them. An equal score falls through and is added.
  if (score > lm.dabesteq) {
    lm.dabesteq = score;
    lm.numstordeqs = 0;
    truncate_tree_buffer(lm.num_unequalized_trees);
  }
  // Saving comes before the test of the row limit, so ties past the hundredth still yield trees
  // while the buffer has room.
  if (lm.save_equalized_trees) save_this_equalization();
  if (lm.numstordeqs >= MAX_STORED_SETS) return;
  movi(nt, lm.myeqis, lm.stordeqs[lm.numstordeqs++]);
}

// Progress of the enumeration: the choice made for the first two taxa of
// the first tree only, out of their choices. Every so many steps progress is
// shown, and an interrupt or the time-out ends the enumeration with the best
// correspondences found so far.
struct EnumerationProgress {
  long long steps = 0;
  // The totals start at 1 so that the product still holds when there is just one taxon to match
  // and depth 1 is not reached.
  int at[2] = {0, 0}, of[2] = {1, 1};
  bool stopped = false;
} progress;

bool enumeration_must_stop() {
  // The flag stays set once raised, which lets all pending levels of the recursion unwind.
  if (progress.stopped) return true;
  // The display and the checks for an interrupt run on one call in 64.
  if (++progress.steps % 64) return false;
  // The two depths are read as digits: with 5 and 4 choices, positions 2 and 3 give 2 * 4 + 3 = 11
  // of 20.
  const long long done = static_cast<long long>(progress.at[0]) * progress.of[1] + progress.at[1];
  dildit(done, static_cast<long long>(progress.of[0]) * progress.of[1], "Matching taxa");
  if (userstop || (mytimeout && timed_out_as_search())) progress.stopped = true;
  return progress.stopped;
}

// Every partial matching of the taxa of the first tree only, from depth d on.
void curseqs(int d) {
  if (enumeration_must_stop()) return;
  const int a = lm.listeqs[d];
  const bool last = d + 1 == lm.numeqs;
  const auto choices = [&] {
    // Starts at 1 for the choice of leaving the taxon unpaired.
    int n = 1;
    for (int t = 0; t < nt; ++t) n += lm.taxstat[t] == 2 && lm.myeqis[t] < 0 && allows(a, t);
    return n;
  };
  if (d < 2) {
    progress.of[d] = choices();
    progress.at[d] = 0;
  }
  for (int t = 0; t < nt && !progress.stopped; ++t) {
    // A second-tree taxon already taken at a shallower depth is passed over, which keeps the
    // matching one to one.
    if (lm.taxstat[t] != 2 || lm.myeqis[t] >= 0 || !allows(a, t)) continue;
    lm.myeqis[a] = t;
    lm.myeqis[t] = a;
    if (last)
      try_an_eq();
    else
      curseqs(d + 1);
    // Only t is released here; the entry of a is overwritten by the next partner or reset after
    // the loop.
    lm.myeqis[t] = -1;
    if (d < 2) ++progress.at[d];
  }
  // Last comes the choice of no partner. Two taxa on each side, with all partners allowed, thus
  // give 2 + 4 + 1 = 7 matchings.
  lm.myeqis[a] = -1;
  if (progress.stopped) return;
  if (last)
    try_an_eq();
  else
    curseqs(d + 1);
}

void prepare_taxnamespace() {
  lm.labels.assign(static_cast<size_t>(nodz) + 1, std::string());
  lm.label_ptrs.assign(static_cast<size_t>(nodz) + 1, nullptr);
  for (int t = 0; t <= nodz; ++t) lm.label_ptrs[t] = taxname[t];
  for (int t = 0; t < nt; ++t) {
    // Shared taxa go on pointing at their ordinary names; the others get a string of their own
    // that display_an_eq can rewrite.
    if (lm.taxstat[t] == 3) continue;
    lm.labels[t].reserve(2 * static_cast<size_t>(Namesize) + 4);
    lm.labels[t] = taxname[t];
    lm.label_ptrs[t] = lm.labels[t].data();
  }
}

void summarize_all_eqs() {
  joinem(fmt("%i sets of correspondences maximize consensus nodes: \n", lm.numstordeqs));
  for (int s = 0; s < lm.numstordeqs; ++s) {
    const int* row = lm.stordeqs[s];
    std::string line = "    ";
    for (int t = 0; t < nt; ++t) {
      // Shared taxa are their own partners and are left out. Of a pair, the lower number prints
      // it, so 3 and 7 appear once, at 3.
      if (!lm.taxstat[t] || row[t] == t) continue;
      if (row[t] < 0)
        line += fmt("%s = ?, ", taxname[t]);
      else if (t < row[t])
        line += fmt("%s = %s, ", taxname[t], taxname[row[t]]);
    }
    joinem(line);
    newln();
  }
  newln();
  joinem("Taxon-by-taxon summary:\n");
  for (int t = 0; t < nt; ++t) {
    if (!in_one_tree(t)) continue;
    std::string line = std::string("   ") + taxname[t] + "= ";
    bool any = false, none = false;
    for (int u = 0; u < nt; ++u) {
      bool partner = false;
      // Gathers the partners over all stored sets, naming each once however many sets contain it.
      for (int s = 0; s < lm.numstordeqs && !partner; ++s) partner = lm.stordeqs[s][t] == u;
      if (!partner) continue;
      if (any) line += ", ";
      line += taxname[u];
      any = true;
    }
    // "none" is added when at least one stored set leaves the taxon unpaired, even if others pair
    // it.
    for (int s = 0; s < lm.numstordeqs && !none; ++s) none = lm.stordeqs[s][t] < 0;
    if (none) line += any ? ", none" : "none";
    joinem(line);
    newln();
  }
}

// Writes the distinct partners in increasing number, then -1 if some stored set leaves the taxon
// unpaired. A taxon out of range, shared or in neither tree gives a list of size 0.
void store_eqs(int taxon, int* out) {
  int n = 0;
  if (taxon >= 0 && taxon < nt && in_one_tree(taxon)) {
    bool none = false;
    for (int u = 0; u < nt; ++u)
      for (int s = 0; s < lm.numstordeqs; ++s)
        if (lm.stordeqs[s][taxon] == u) {
          out[n++] = u;
          break;
        }
    for (int s = 0; s < lm.numstordeqs && !none; ++s) none = lm.stordeqs[s][taxon] < 0;
    if (none) out[n++] = -1;
  }
  macro_hooks.set_listsize(n);
}

}  // namespace

void display_an_eq(int set) {
  // The stored row goes back into myeqis because the relabelling and pruning read the
  // correspondence from there.
  movi(nt, lm.stordeqs[set], lm.myeqis);
  std::string line = fmt("Correspondence %i: ", set);
  for (int t = 0; t < nt; ++t) {
    if (!lm.taxstat[t] || lm.myeqis[t] == t) continue;
    if (lm.myeqis[t] < 0) {
      line += fmt("%s = ?, ", taxname[t]);
    } else if (lm.taxstat[t] == 1) {
      line += fmt("%s = %s, ", taxname[t], taxname[lm.myeqis[t]]);
      lm.labels[t] = std::string(taxname[t]) + " = " + taxname[lm.myeqis[t]];
      // The pointer is taken again because the assignment may have moved the string's storage.
      lm.label_ptrs[t] = lm.labels[t].data();
    }
  }
  joinem(line);
  newln();
  // The consensus is computed afresh, since the search left in equalized whatever it scored last.
  const int nodes = copy_and_prune_eq(lm.equalized);
  if (nodes < 0) return;
  std::snprintf(treetitle, sizeof treetitle,
                lm.equalize_bremer ? "Semi-strict consensus (%i nodes)" : "Strict consensus (%i nodes)", nodes);
  {
    // The composed labels stand in for the taxon names just within this block, and the names
    // return when it closes.
    const Keep<char**> names_back = keep_taxname(lm.label_ptrs.data());
    drawtree(lm.equalized, nt);
  }
  newln();
}

void report_saved_matchings() {
  if (!lm.save_equalized_trees) return;
  // Trees saved by the search lie above the count noted at its start, so the difference is their
  // number.
  const int added = trees_in_mem - lm.num_unequalized_trees;
  if (added <= 0) {
    joinem("Saved no trees (no matching produced a consensus with any nodes)");
  } else {
    put_in_autotreegroups(lm.num_unequalized_trees, trees_in_mem, "matched_taxa");
    joinem(fmt("Saved %i copies of tree %i (as trees %i-%i), with\ntaxa replaced for each set of correspondences",
               added, lm.tree_b, lm.num_unequalized_trees, trees_in_mem - 1));
  }
  newln();
}

void lay_out_match_work() {
  lm.myeqis = loram_of<int>(static_cast<uint64_t>(nodz) + 1);
  lm.taxtoremove = loram_of<unsigned char>(static_cast<uint64_t>(nodz) + 1);
  lm.toequalize[0] = loram_of<int>(static_cast<uint64_t>(nodz) + 1);
  lm.toequalize[1] = loram_of<int>(static_cast<uint64_t>(nodz) + 1);
  lm.equalized = loram_of<int>(static_cast<uint64_t>(nodz) + 1);
  lm.stordeqs = loram_of<int*>(MAX_STORED_SETS);
  for (int s = 0; s < MAX_STORED_SETS; ++s) lm.stordeqs[s] = loram_of<int>(static_cast<uint64_t>(nt) + 1);
  lm.numstordeqs = 0;
  for (int t = 0; t < nt; ++t) {
    // curseqs relies on this start: -1 marks a taxon as free, while shared taxa hold their own
    // number and so count as kept.
    lm.myeqis[t] = lm.taxstat[t] == 3 ? t : -1;
    lm.taxtoremove[t] = lm.taxstat[t] == 0;
  }
}

// A negative taxon means the command itself, which prints its results; otherwise that taxon's
// partners are stored in out.
void enumsyntax(int taxon, int* out) {
  const bool command = taxon < 0;
  if (read_matching_trees(false)) errmsg("Synonymizing taxa requires TWO trees");
  lay_out_taxon_status(lm.tree_a, lm.tree_b);
  if (!count_unshared_taxa()) errmsg("Trees have identical taxon sets. Nothing to match!");
  // The reading stands first in the condition so that user clauses are consumed and applied even
  // when nothing is to be printed.
  if (read_user_eqs() && command) print_user_eqs();
  lay_out_match_work();
  lm.listeqs = loram_of<int>(static_cast<uint64_t>(nt) + 1);
  lm.numeqs = 0;
  for (int t = 0; t < nt; ++t)
    if (lm.taxstat[t] == 1) lm.listeqs[lm.numeqs++] = t;
  lm.ateq = 0;
  tplotmem();
  no_temp_colla_warn("To establish taxon correspondences, ");
  lm.dabesteq = -2000000000;
  lm.num_tried_eqs = 0;
  lm.addtosum = 0;
  // Marks where saved trees begin; a better score truncates the buffer back to this point.
  lm.num_unequalized_trees = trees_in_mem;
  // The record is global, so a stop in an earlier run would otherwise end this one at once.
  progress = EnumerationProgress{};
  // If the first tree has no taxa of its own, listeqs is empty and the search is skipped, leaving
  // zero stored sets.
  if (lm.numeqs) curseqs(0);
  erdil_forgood();
  joinem(std::string(22, ' '));
  joinem(fmt("\nTried %llu correspondences; %i ", static_cast<unsigned long long>(lm.num_tried_eqs), lm.numstordeqs));
  joinem(lm.numstordeqs == 1 ? "is optimal\n" : "are optimal\n");
  prepare_taxnamespace();
  if (!command) {
    store_eqs(taxon, out);
  } else if (lm.list_mode) {
    summarize_all_eqs();
  } else {
    for (int s = 0; s < lm.numstordeqs; ++s) display_an_eq(s);
  }
  report_saved_matchings();
}

void matchtaxcom() {
  randinit();
  // These switches belong to the state shared with the relabelling engine, so values left by an
  // earlier use are cleared.
  relabelling.use_RF = 0;
  relabelling.hooks_on = 0;
  if (peep() == '!')
    heur_label_match(-1, nullptr);
  else
    enumsyntax(-1, nullptr);
}
