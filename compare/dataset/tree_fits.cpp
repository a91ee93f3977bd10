// The fits of every character on both datasets' trees: each tree scored
// against the combined matrix, the warnings when a dataset's own trees are
// not the shortest for its own characters, the strict consensus of each
// dataset's trees with the characters that are synapomorphies of each of its
// groups in every tree, the critical-cell searches and their counts, and the
// data the Bremer-support comparison reads.
#include <algorithm>
#include <cstdio>
#include <set>

#include "compare/compare.h"
#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

constexpr int landmark_type = 16;

const char* const longer_trees_warning =
    "Under given weights, the trees provided for one of the matrices are\n"
    "longer than the trees for the other.  This may be because of some\n"
    "errors in tree searches, or because you searched trees with a\n"
    "criterion different from equal weights parsimony (e.g. implied weights).\n"
    "Synapomorphies and comparisons of individual character scores are\n"
    "still valid, if you didn't use auto-weighted optimization.\n ";
const char* const own_lengths_warning =
    "Under given weights, the trees provided for the matrices have\n"
    "different lengths for its own matrix.  This may be because of some\n"
    "errors in tree searches, or because you searched trees with a\n"
    "criterion different from equal weights parsimony (e.g. implied\n"
    "weights). Synapomorphies and comparisons of individual character\n"
    "scores are still valid, if you didn't use auto-weighted optimization.\n ";

bool bit_of(const std::vector<uint32_t>& bits, size_t at, int k) { return bits[at + k / 32] >> (k % 32) & 1; }

// Output at the user's own setting for the guard's life.
struct AtUsersLevel {
  Keep<unsigned char> shown = keep_silent(ussilent);
  Keep<unsigned char> lines = keep_tmpsilent(0);
};

// taxisperm: 1 for the taxa absent from some tree of the set of mask (0: every tree in memory).
void mark_absent_taxa(uint32_t mask) {
  dcomp_run.taxisperm.assign(static_cast<size_t>(nt), 0);
  for (int t = 0; t < trees_in_mem; ++t) {
    if (mask && !tree_of_set(t, mask)) continue;
    const int* tree = gettre(t);
    for (int x = 0; x < nt; ++x)
      if (!tree[x]) dcomp_run.taxisperm[static_cast<size_t>(x)] = 1;
  }
}

// The taxa that a consensus of one set leaves out: the user's and those
// absent from some tree of the set (marked in taxisperm).
std::vector<signed char> left_out_taxa() {
  std::vector<signed char> out(static_cast<size_t>(nodz), 0);
  for (int x = 0; x < nt; ++x) {
    const bool user = static_cast<size_t>(x) < dcomp_run.user_taxelim_list.size() &&
                      dcomp_run.user_taxelim_list[static_cast<size_t>(x)];
    out[static_cast<size_t>(x)] = user || dcomp_run.taxisperm[static_cast<size_t>(x)];
  }
  return out;
}

// Strict consensus of the trees of the set of mask, pruned of the taxa
// marked in taxisperm.
std::vector<int> consensus_of_set(uint32_t mask) {
  std::vector<signed char> trees(static_cast<size_t>(trees_in_mem));
  for (int t = 0; t < trees_in_mem; ++t) trees[static_cast<size_t>(t)] = tree_of_set(t, mask) ? 1 : 0;
  std::vector<signed char> excluded = left_out_taxa();
  std::vector<int> result(static_cast<size_t>(nodz), 0);
  std::fill(issupp, issupp + nodz, 1);
  dostrict(mem_tree, result.data(), trees_in_mem, trees.data(), excluded.data(), 0);
  pruntaxa(result.data(), dcomp_run.taxisperm.data());
  return result;
}

// The taxa to leave out of consensus trees and group matching, read from
// the named file: blank-separated taxon names, case counting.
void read_taxa_to_leave_out(const std::string& name) {
  std::vector<unsigned char>& list = dcomp_run.user_taxelim_list;
  list.assign(static_cast<size_t>(nt), 0);
  FILE* file = std::fopen(name.c_str(), "r");
  if (!file) errmsg("Cannot open file", name);
  std::string word;
  bool ended = false;
  while (!ended) {
    const int ch = std::fgetc(file);
    ended = ch == EOF;
    if (!ended && ch > ' ') {
      word += static_cast<char>(ch);
      continue;
    }
    if (word.empty()) continue;
    int found = -1;
    for (int t = 0; t < nt && found < 0; ++t)
      if (word == taxname[t]) found = t;
    if (found < 0) {
      std::fclose(file);
      errmsg("Sorry, unrecognized taxon name in", name, ":", word);
    }
    list[static_cast<size_t>(found)] = 1;
    word.clear();
  }
  std::fclose(file);
  const int marked = static_cast<int>(std::count(list.begin(), list.end(), 1));
  const AtUsersLevel loud;
  myp_text(fmt("\nRead from %s %i taxa to eliminate from consensus/comparisons\n", name, marked));
}

// The synapomorphy rows of the consensus of the set of mask: a character's
// bit stays in the row of a group only when it changes unambiguously on the
// group's branch in every tree of the set.
void fill_synapomorphy_rows(uint32_t mask, const std::vector<int>& cons, std::vector<uint32_t>& rows) {
  DatasetComparison& r = dcomp_run;
  std::vector<signed char> excluded = left_out_taxa();
  r.nodincons.assign(static_cast<size_t>(nodz), -1);
  for (int t = 0; t < trees_in_mem; ++t) {
    if (!tree_of_set(t, mask)) continue;
    int* tree = gettre(t);
    do_node_equivalences(cons.data(), tree, r.nodincons.data(), excluded.data(), -1);
    optimize(tree);
    const int nodes = tree[nt];
    for (int v = nt + 1; v < nodes; ++v) {
      const int x = r.nodincons[static_cast<size_t>(v)];
      if (x < nt) continue;
      uint32_t* row = rows.data() + static_cast<size_t>(x - nt) * static_cast<size_t>(r.apocells);
      for (int k = 0; k < nc; ++k)
        if ((row[k / 32] >> (k % 32) & 1) && !thisisapo(k, v, tree[v])) row[k / 32] &= ~(1u << (k % 32));
    }
  }
}

// The synapomorphy search of the set of mask: own characters that are
// synapomorphies of a group whose counterpart is not.
void synapomorphy_searches(uint32_t mask, const std::vector<int>& cons, const std::vector<uint32_t>& rows,
                           std::vector<uint32_t>& result) {
  DatasetComparison& r = dcomp_run;
  std::vector<signed char> excluded = left_out_taxa();
  for (int t = 0; t < trees_in_mem; ++t) {
    if (!tree_of_set(t, mask)) continue;
    int* tree = gettre(t);
    r.nodincons.assign(static_cast<size_t>(nodz), -1);
    do_node_equivalences(cons.data(), tree, r.nodincons.data(), excluded.data(), -1);
    const int nodes = tree[nt];
    for (int v = nt + 1; v < nodes; ++v) {
      const int x = r.nodincons[static_cast<size_t>(v)];
      if (x < nt) continue;
      const size_t at = static_cast<size_t>(x - nt) * static_cast<size_t>(r.apocells);
      for (int m = 0; m < nc; ++m) {
        if (charcodes[m].datatype == landmark_type || !bit_of(rows, at, m)) continue;
        const int b = chartochar[static_cast<size_t>(m)];
        if (b < 0 || (mask == 1 ? b <= m : b >= m) || bit_of(rows, at, b)) continue;
        guess_dacells(m, b, t, v, result);
      }
    }
  }
}

int count_bit(const std::vector<uint32_t>& rows, int taxon, int column) {
  return rows[static_cast<size_t>(taxon) * static_cast<size_t>(critical_cells) + static_cast<size_t>(column / 32)] >>
             (column % 32) &
         1;
}

}  // namespace

void fill_tree_interactions() {
  DatasetComparison& r = dcomp_run;
  r.numchkdcells = 0;
  complens.clear();
  typeofdiff.assign(static_cast<size_t>(nc), 0);
  const size_t taxwords = static_cast<size_t>((nt + 31) / 32);
  taxuniquetoa.assign(taxwords, 0);
  taxuniquetob.assign(taxwords, 0);
  fill_taxuniques();
  if (!trees_in_mem || trees_are_fake) return;
  uint32_t groups = 0;
  for (int t = 0; t < trees_in_mem; ++t)
    if (treegroup && treegroup[t]) groups |= treegroup[t][0];
  if ((groups & 3) != 3 || !show_critical) return;

  const Keep<int> weighting = keep_dopiwe(0);
  optmem();
  r.apocells = (nc + 31) / 32;
  int highest_first = -1;
  for (int c = 0; c < nc; ++c)
    if (isfromfirst(c)) highest_first = c;
  critical_cells = highest_first / 32 + 1;
  const long long trees = trees_in_mem;
  const long long need =
      48LL * nt + 32LL * nc +
      4LL * (3LL * nodz + 2 * trees + 2LL * nt * r.apocells + ((show_critical & 8) ? 4LL : 2LL) * nt * critical_cells);
  if (static_cast<long long>(vailram()) < need) {
    {
      const Keep<unsigned char> shown = keep_silent(0);
      const Keep<unsigned char> lines = keep_tmpsilent(0);
      myp_text("Not enough RAM available to compare character fits on trees");
    }
    typeofdiff.assign(static_cast<size_t>(nc), 0);
    taxuniquetoa.assign(taxwords, 0);
    taxuniquetob.assign(taxwords, 0);
    fill_taxuniques();
    show_critical = 0;
    return;
  }
  wipetag(&opttag);
  const bool brems = user_wants_brems != 0;
  if (brems && r.firsttrees + trees_in_mem + 2 >= maxtrees)
    run_quietly(fmt("hold %i;\n", r.firsttrees + trees_in_mem + 2));
  if (!r.user_taxelim_name.empty())
    read_taxa_to_leave_out(r.user_taxelim_name);
  else
    r.user_taxelim_list.assign(static_cast<size_t>(nt), 0);

  // The arrays of the comparison, its searches and the Bremer comparison.
  const size_t nodes = static_cast<size_t>(nodz);
  const size_t internal_rows = static_cast<size_t>(nt) * static_cast<size_t>(r.apocells);
  r.aapobitlis.assign(internal_rows, ~0u);
  r.bapobitlis.assign(internal_rows, ~0u);
  for (int c = 0; c < nc; ++c)
    if (!charcodes[c].active)
      for (size_t row = 0; row < static_cast<size_t>(nt); ++row) {
        r.aapobitlis[row * static_cast<size_t>(r.apocells) + static_cast<size_t>(c / 32)] &= ~(1u << (c % 32));
        r.bapobitlis[row * static_cast<size_t>(r.apocells) + static_cast<size_t>(c / 32)] &= ~(1u << (c % 32));
      }
  const size_t cellwords = static_cast<size_t>(nt) * static_cast<size_t>(critical_cells);
  acellstat.assign(cellwords, 0);
  bcellstat.assign(cellwords, 0);
  r.nodincons.assign(nodes, -1);
  r.treetoprocess.assign(nodes, 0);
  complens.assign(static_cast<size_t>(nc), CharFitRange{});
  for (int c = 0; c < nc; ++c)
    if (!charcodes[c].active)
      complens[static_cast<size_t>(c)].min_first = complens[static_cast<size_t>(c)].min_second = 0;
  if (brems) {
    r.addtaxlis.assign(static_cast<size_t>(nt) + 1, -1);
    r.exlist.assign(static_cast<size_t>(nt), 0);
    r.tlist.assign(static_cast<size_t>(trees_in_mem) + 1, 0);
    r.prunconsa.assign(nodes, 0);
    for (auto* values : {&r.startbremsup, &r.endbremsup, &r.abremsup, &r.bbremsup, &r.bufdasup})
      values->assign(nodes, 0);
  }
  optmem();

  mark_absent_taxa(0);
  if (brems) r.isuniquetax = r.taxisperm;

  r.warn_discrepancies = 0;
  r.atreesa = r.atreesb = r.btreesa = r.btreesb = -1;
  for (int t = 0; t < trees_in_mem; ++t) processtree(t, r.taxisperm.data());

  {
    const AtUsersLevel loud;
    if ((r.btreesa > 0 && r.btreesa <= r.atreesa) || (r.atreesb > 0 && r.atreesb <= r.btreesb))
      warnem(longer_trees_warning);
    else if (r.warn_discrepancies)
      warnem(own_lengths_warning);
  }

  {
    const Keep<char> collapsing = keep_collapse_consensuses(0);
    mark_absent_taxa(1);
    r.consfora = consensus_of_set(1);
    mark_absent_taxa(2);
    if (brems) {
      int n = 0;
      for (int x = 0; x < nt; ++x)
        if (r.taxisperm[static_cast<size_t>(x)]) r.addtaxlis[static_cast<size_t>(n++)] = x;
    }
    r.consforb = consensus_of_set(2);
  }
  optmem();

  // Synapomorphy rows and searches, each set against its own consensus (the
  // taxa absent from some tree of the set left out, as its consensus leaves them).
  mark_absent_taxa(1);
  fill_synapomorphy_rows(1, r.consfora, r.aapobitlis);
  if (show_critical & 1) synapomorphy_searches(1, r.consfora, r.aapobitlis, acellstat);
  mark_absent_taxa(2);
  fill_synapomorphy_rows(2, r.consforb, r.bapobitlis);
  if (show_critical & 1) synapomorphy_searches(2, r.consforb, r.bapobitlis, bcellstat);
  mark_absent_taxa(0);

  if (show_critical & 2) fill_critical_length();

  for (int c = 0; c < nc; ++c) {
    const int other = chartochar.size() > static_cast<size_t>(c) ? chartochar[static_cast<size_t>(c)] : -1;
    if (other < 0) continue;
    if (isfromfirst(c)) {
      if (typeofdiff[static_cast<size_t>(c)] & DIFF_SETTINGS) ++r.comp_critical_settings;
      for (int t = 0; t < nt; ++t) r.comp_critical_cells += count_bit(acellstat, t, c);
    } else {
      for (int t = 0; t < nt; ++t)
        r.comp_critical_cells += count_bit(bcellstat, t, other) && !count_bit(acellstat, t, other);
    }
  }
}
