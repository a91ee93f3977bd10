// matchtax !: correspondences between the taxa of one tree only found
// heuristically, for more unmatched taxa than the enumeration can take. The
// taxa of the second tree take labels of taxa of the first, and the
// relabelling search improves the labelling, with moves that pair and
// unpair taxa, from several random starts.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/label_matching.h"
#include "core/core.h"
#include "data/data.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// Throughout the file lm.taxstat[t] is 1 for a taxon of the first tree only, 2 for one of the
// second tree only and 3 for a shared one. rl.matchkey goes from a taxon of the second tree to the
// label it wears, rl.antikey from the label back to the taxon.
LabelMatching& lm = label_matching;
Relabelling& rl = relabelling;

// Per taxon, the partners found over the repetitions (bit nt: none).
std::vector<std::vector<uint32_t>> matchlist;
// Copy of rl.antikey for the best labelling of the current repetition. It is kept outside the
// arena because the search goes on changing rl.antikey after its best point.
std::vector<int> finalantikey;

// Tests bit b in row a of the permission sets, each row being lm.set_words words long: b = 37 is
// bit 5 of word 1. The relation is not assumed to be symmetric, so callers ask both ways round.
bool allows(int a, int b) {
  return (lm.posseqs[static_cast<size_t>(a) * static_cast<size_t>(lm.set_words) + b / 32] >> (b % 32)) & 1u;
}
void mark(int t, int bit) { matchlist[t][bit / 32] |= uint32_t{1} << (bit % 32); }
bool marked(int t, int bit) { return (matchlist[t][bit / 32] >> (bit % 32)) & 1u; }

// Fisher-Yates shuffle from the end: element i - 1 changes places with one at 0 .. i - 1. Lists of
// fewer than two elements stay as they are.
void shuffle(std::vector<int>& v) {
  for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[static_cast<size_t>(std::rand()) % i]);
}

// A move that lowers the cost is kept and one that raises it is refused. A neutral move is kept
// for remainders 66 to 99, about one time in three, which lets the search drift between labellings
// of equal cost.
bool keep_move(long long c) { return c < 0 || (c == 0 && std::rand() % 100 > 65); }

// Tries moves that change which taxa are paired, and returns the summed cost change of those kept;
// relabel_search calls it through end_of_half_round. Each move is made first and judged by the
// change it returns, and a refused one is undone by the opposite swap.
long long try_some_in_outs() {
  // Brings matchkey into line with antikey, since the unpairing loop below looks up each taxon's
  // label in matchkey.
  for (int t = 0; t < nt; ++t)
    if (rl.antikey[t] >= 0) rl.matchkey[rl.antikey[t]] = t;
  std::vector<int> free_labels, free_taxa, paired;
  for (int t = 0; t < nt; ++t) {
    if (lm.taxstat[t] == 1 && rl.unassigned[t]) free_labels.push_back(t);
    if (lm.taxstat[t] == 2 && rl.unassigned[t]) free_taxa.push_back(t);
    // This list is complete before any pairing is tried, so a pair made in this call is not taken
    // apart again in the same call.
    if (lm.taxstat[t] == 2 && !rl.unassigned[t]) paired.push_back(t);
  }
  shuffle(free_labels);
  shuffle(free_taxa);
  long long total = 0;
  std::vector<char> taken(static_cast<size_t>(nt), 0);
  for (int x : free_labels)
    for (int y : free_taxa) {
      if (taken[x] || taken[y] || !allows(x, y) || !allows(y, x)) continue;
      const long long c = swapin_taxon(y, x);
      if (keep_move(c)) {
        total += c;
        // A label and a taxon can enter one new pair per call; without these flags the loops would
        // go on offering both to other partners.
        taken[x] = taken[y] = 1;
      } else {
        swapout_taxon(x, y);
      }
    }
  for (int y : paired) {
    const int x = rl.matchkey[y];
    if (x < 0 || x == y) continue;
    const long long c = swapout_taxon(x, y);
    if (keep_move(c))
      total += c;
    else
      swapin_taxon(y, x);
  }
  return total;
}

void note_improvement() { std::copy(rl.antikey, rl.antikey + nt, finalantikey.begin()); }

bool both_of_first_tree_only(int x, int y) { return lm.taxstat[x] == 1 && lm.taxstat[y] == 1; }

// The correspondence of the best labelling of the repetition, into myeqis.
void correspondence_reached() {
  // Shared taxa correspond to themselves, and -1 stands for a taxon without a partner. Pairs are
  // then written in both directions, so myeqis can be read from either tree's side.
  for (int t = 0; t < nt; ++t) lm.myeqis[t] = lm.taxstat[t] == 3 ? t : -1;
  for (int x = 0; x < nt; ++x) {
    if (lm.taxstat[x] != 1) continue;
    const int y = finalantikey[x];
    if (y < 0 || y == x || lm.taxstat[y] != 2) continue;
    lm.myeqis[x] = y;
    lm.myeqis[y] = x;
  }
}

// Tells whether myeqis is worth storing: it must differ from every stored correspondence and rest
// on enough matches. Shared taxa weigh two and pairs one, and the sum must exceed 3: one shared
// taxon with one pair gives 3 and is refused, with two pairs 4 and may pass.
bool is_new_heur_equalization() {
  int shared = 0, pairs = 0;
  for (int t = 0; t < nt; ++t) {
    shared += lm.taxstat[t] == 3;
    pairs += lm.taxstat[t] == 1 && lm.myeqis[t] >= 0;
  }
  if (2 * shared + pairs <= 3) return false;
  for (int s = 0; s < lm.numstordeqs; ++s)
    if (std::equal(lm.myeqis, lm.myeqis + nt, lm.stordeqs[s])) return false;
  return true;
}

// Builds the tree lm.arbdos with each paired taxon of the second tree replaced by its partner, and
// appends it unless an equal tree was saved in this run. When the tree buffer is full it returns
// without a message.
void save_heuristic_equalization() {
  if (!lm.save_equalized_trees || trees_in_mem >= maxtrees) return;
  std::vector<int> copy(lm.arbdos, lm.arbdos + nodz);
  for (int y = 0; y < nt; ++y) {
    if (lm.taxstat[y] != 2 || lm.myeqis[y] < 0) continue;
    // The partner takes over the ancestor of y, and the 0 below takes y out of the tree. The two
    // slots belong to taxa of different status, so the order of the loop does not matter.
    copy[lm.myeqis[y]] = lm.arbdos[y];
    copy[y] = 0;
  }
  reset_nodz(copy.data(), nullptr);
  for (int t = lm.num_unequalized_trees; t < trees_in_mem; ++t)
    if (mem_tree[t][nt] == copy[nt] && std::equal(copy.begin(), copy.begin() + copy[nt], mem_tree[t])) return;
  movi(nodz, copy.data(), mem_tree[trees_in_mem]);
  trinc(nullptr, 0);
}

// Keeps the results of the repetitions that tie for the lowest cost b, o being the lowest before
// this one. With costs 12, 10, 10, 11 the second discards what the first left, the third adds to
// the second, and the fourth is ignored.
void record_repetition(long long b, long long o, int list_mode) {
  correspondence_reached();
  if (b > o) return;
  if (b < o) {
    if (list_mode)
      for (auto& set : matchlist) std::fill(set.begin(), set.end(), 0u);
    else
      lm.numstordeqs = 0;
    // Trees saved from costlier labellings go too; those in memory before the run lie below this
    // limit and stay.
    truncate_tree_buffer(lm.num_unequalized_trees);
  }
  save_heuristic_equalization();
  if (!list_mode) {
    // At most 100 correspondences are stored; further ones are dropped silently.
    if (lm.numstordeqs < 100 && is_new_heur_equalization()) movi(nt, lm.myeqis, lm.stordeqs[lm.numstordeqs++]);
    return;
  }
  for (int t = 0; t < nt; ++t) {
    if (lm.taxstat[t] != 1 && lm.taxstat[t] != 2) continue;
    mark(t, lm.myeqis[t] >= 0 ? lm.myeqis[t] : nt);
  }
}

// The trees can be matched: two or more taxa in one tree only, and both
// trees rooted on the outgroup.
void check_matchable(const int* first, const int* second) {
  int unshared = 0;
  for (int t = 0; t < nt; ++t) unshared += lm.taxstat[t] == 1 || lm.taxstat[t] == 2;
  if (unshared < 2)
    errmsg("This algorithm can be used to match labels for 2 or more unshared taxa\nNo taxa to match in given trees");
  if (first[outgroup] != nt || second[outgroup] != nt)
    errmsg("To match labels, both trees must be rooted on the outgroup");
}

// Switches the engine's correspondence hooks off when a repetition ends,
// also when an error or an interrupt ends it, so that no later relabelling
// reads the repetition's released arrays.
struct CorrespondenceHooks {
  // Has to be declared because the deleted copy constructor suppresses the implicit default one.
  CorrespondenceHooks() = default;
  CorrespondenceHooks(const CorrespondenceHooks&) = delete;
  CorrespondenceHooks& operator=(const CorrespondenceHooks&) = delete;
  ~CorrespondenceHooks() {
    rl.hooks_on = 0;
    rl.antikey = rl.matchkey = nullptr;
    rl.unassigned = rl.eliots = nullptr;
    rl.posseqs = nullptr;
    rl.has_posseqs = nullptr;
  }
};

// Runs the relabelling search from a new random pairing in each of the repetitions, records the
// results that tie for best, and returns the lowest cost. Trees a and b are copied for every
// repetition, so the originals in memory are not relabelled.
long long match_the_labels(int a, int b, int times, int list_mode) {
  const int* first = mem_tree[a];
  const int* second = mem_tree[b];
  check_matchable(first, second);
  RelabelSearch search;
  search.exchange_roles = false;
  search.stop_at_zero = false;
  search.n_in = std::max(relabel_settings.inshpperc * nt / 100, 1);
  search.n_out = relabel_settings.outshpperc * nt / 100;
  // Only a percentage that rounds down to 0 becomes 2. With 20 taxa, 4 percent gives 0 and so 2,
  // while 5 percent gives 1 and stays 1.
  if (search.n_out < 1) search.n_out = 2;
  search.end_of_half_round = try_some_in_outs;
  search.on_improvement = note_improvement;
  search.switch_allowed = both_of_first_tree_only;
  finalantikey.assign(static_cast<size_t>(nt), -1);
  std::vector<unsigned char> has_set(static_cast<size_t>(nt) + 1, 0);
  for (int t = 0; t < nt; ++t) has_set[t] = lm.taxstat[t] == 1 || lm.taxstat[t] == 2;
  // Starts above the expected costs, so that the first repetition counts as an improvement in
  // record_repetition.
  long long overall = 2000000000;
  const int P = lm.misspenalty;
  for (int r = 1; r <= times; ++r) {
    dildit(r, times, "Working");
    ArenaMark repetition;
    // Declared after the arena mark and so destroyed before it: the hooks are off and the pointers
    // null by the time the arrays are released.
    const CorrespondenceHooks hooks_off;
    const uint64_t n = static_cast<uint64_t>(nodz) + 1;
    int* copy_a = repetition.take<int>(static_cast<long long>(n));
    int* copy_b = repetition.take<int>(static_cast<long long>(n));
    std::copy(first, first + nodz, copy_a);
    std::copy(second, second + nodz, copy_b);
    rl.antikey = repetition.take<int>(static_cast<long long>(n));
    rl.matchkey = repetition.take<int>(static_cast<long long>(n));
    rl.unassigned = repetition.take<unsigned char>(static_cast<long long>(n));
    rl.eliots = repetition.take<unsigned char>(static_cast<long long>(n));
    std::fill(rl.antikey, rl.antikey + n, -1);
    std::fill(rl.matchkey, rl.matchkey + n, -1);
    std::fill(rl.unassigned, rl.unassigned + n, 0);
    std::fill(rl.eliots, rl.eliots + n, 0);
    std::vector<int> order(static_cast<size_t>(nt)), listed;
    quick_randomlist(nt, order.data(), 0, -1);
    for (int t : order) {
      if (lm.taxstat[t] == 3) rl.eliots[t] = 1;
      if (lm.taxstat[t] == 1 || lm.taxstat[t] == 2) rl.unassigned[t] = 1;
      if (lm.taxstat[t] == 1) listed.push_back(t);
    }
    // The first random order arranged the labels in listed, this one arranges the taxa that
    // choose. Each taxon takes the first label still free that is allowed both ways, or stays
    // unassigned if there is none.
    quick_randomlist(nt, order.data(), 0, -1);
    for (int y : order) {
      if (lm.taxstat[y] != 2) continue;
      for (int x : listed)
        if (rl.unassigned[x] && allows(y, x) && allows(x, y)) {
          rl.matchkey[y] = x;
          rl.unassigned[x] = rl.unassigned[y] = 0;
          break;
        }
    }
    int left = 0;
    for (int t = 0; t < nt; ++t) left += (lm.taxstat[t] == 1 || lm.taxstat[t] == 2) && rl.unassigned[t];
    // Every unpaired taxon of either tree costs P + 1: with P = 2 and three left over, 9 is added
    // to the cost of the tree comparison.
    rl.addtosum = static_cast<long long>(P + 1) * left;
    for (int t = 0; t < nt; ++t) {
      if (!copy_b[t]) continue;
      if (lm.taxstat[t] == 2 && rl.matchkey[t] >= 0) {
        const int x = rl.matchkey[t];
        copy_b[x] = copy_b[t];
        copy_b[t] = 0;
        rl.antikey[x] = t;
      } else {
        rl.matchkey[t] = t;
        rl.antikey[t] = t;
      }
    }
    // Records the starting labelling, to go with search.best set below. Without it, a search that
    // finds nothing better would report the labelling of the previous repetition.
    note_improvement();
    rl.hooks_on = 1;
    rl.posseqs = lm.posseqs;
    rl.set_words = lm.set_words;
    rl.has_posseqs = has_set.data();
    rl.misspenalty = P;
    search.cost = relabel_begin(copy_a, copy_b) + rl.addtosum;
    // Internal nodes holding a shared taxon never move.
    for (int t = 0; t < nt; ++t)
      if (lm.taxstat[t] == 3)
        for (int v = copy_b[t]; v > nt && !rl.eliots[v]; v = copy_b[v]) rl.eliots[v] = 1;
    rl.best_RF = 2000000000;
    double value = 0;
    updatit(search.cost, &value);
    rl.best_RF = calc_RF();
    search.best = search.cost;
    relabel_search(search);
    // Must come before overall is lowered, since it compares this result with the best of the
    // earlier repetitions.
    record_repetition(search.best, overall, list_mode);
    overall = std::min(overall, search.best);
  }
  erdil();
  return overall;
}

void prepare_heuristic_taxnamespace() {
  // The vector gets its full size before pointers into its strings are taken, because growing it
  // later could move them. Unshared taxa point to their own copies, all other entries directly to
  // taxname.
  lm.labels.assign(static_cast<size_t>(nodz) + 1, std::string());
  lm.label_ptrs.assign(static_cast<size_t>(nodz) + 1, nullptr);
  for (int t = 0; t <= nodz; ++t) lm.label_ptrs[t] = taxname[t];
  for (int t = 0; t < nt; ++t) {
    if (lm.taxstat[t] != 1 && lm.taxstat[t] != 2) continue;
    lm.labels[t].reserve(2 * static_cast<size_t>(Namesize) + 4);
    lm.labels[t] = taxname[t];
    lm.label_ptrs[t] = lm.labels[t].data();
  }
}

// Writes the partners marked for taxon to out in ascending order, then -1 if some best labelling
// left it unpaired. A shared or out-of-range taxon gives a list of size 0.
void heuristic_store_eqs(int taxon, int* out) {
  int n = 0;
  if (taxon >= 0 && taxon < nt && (lm.taxstat[taxon] == 1 || lm.taxstat[taxon] == 2)) {
    for (int u = 0; u < nt; ++u)
      if (marked(taxon, u)) out[n++] = u;
    if (marked(taxon, nt)) out[n++] = -1;
  }
  macro_hooks.set_listsize(n);
}

}  // namespace

// Serves both the command (taxon negative, results printed) and a script's query (partners of
// taxon written to out, nothing saved as trees).
void heur_label_match(int taxon, int* out) {
  const bool command = taxon < 0;
  randinit();
  rl.use_RF = 0;
  // The "!" that chose the heuristic (a script's query has taken it already).
  gotc('!');
  read_matching_trees(true);
  if (gotc('x')) {
    const char* const need = "Specify: number of starting points, cycles, and rounds (all more than 0)";
    int v = gtnu();
    if (v < 1) errmsg(need);
    relabel_settings.outshpcycles = v;
    v = gtnu();
    if (v < 1) errmsg(need);
    relabel_settings.inshpcycles = v;
    v = gtnu();
    if (v < 1) errmsg(need);
    relabel_settings.fixrounds = v;
    // The three numbers before are required after x; the number of repetitions is optional and is
    // read only if a digit follows.
    if (std::isdigit(peep())) lm.heuristic_times = gtnu();
  }
  lay_out_taxon_status(lm.tree_a, lm.tree_b);
  // The reading stands first in the test so that it also happens for a query; only the printing is
  // limited to the command.
  if (read_user_eqs() && command) print_user_eqs();
  lm.num_unequalized_trees = trees_in_mem;
  if (!command) lm.save_equalized_trees = 0;
  check_matchable(mem_tree[lm.tree_a], mem_tree[lm.tree_b]);
  const int times = lm.heuristic_times;
  const std::string heading =
      fmt("Matching labels (%i times) for trees %i and %i\n(with %i starting points, %i cycles, %i rounds).", times,
          lm.tree_a, lm.tree_b, relabel_settings.outshpcycles, relabel_settings.inshpcycles,
          static_cast<int>(relabel_settings.fixrounds));
  lay_out_match_work();
  // A query needs the partners gathered over all repetitions, so it works in list mode whatever
  // the setting. Outside list mode matchlist is empty and must not be indexed.
  const int list_mode = !command || lm.list_mode;
  if (command && !lm.list_mode) {
    tplotmem();
    no_temp_colla_warn("To establish taxon correspondences, ");
  }
  if (command) {
    joinem(heading);
    newln();
  }
  matchlist.assign(list_mode ? static_cast<size_t>(nt) + 1 : 0,
                   std::vector<uint32_t>(static_cast<size_t>(lm.set_words), 0u));
  const long long best = match_the_labels(lm.tree_a, lm.tree_b, times, list_mode);
  if (!command) {
    heuristic_store_eqs(taxon, out);
    return;
  }
  if (!lm.list_mode) {
    prepare_heuristic_taxnamespace();
    for (int s = 0; s < lm.numstordeqs; ++s) display_an_eq(s);
  } else {
    joinem(fmt("Heuristic matchings (best score: %i)\n", static_cast<int>(best)));
    for (int t = 0; t < nt; ++t) {
      if (lm.taxstat[t] != 1 && lm.taxstat[t] != 2) continue;
      int count = 0;
      // Counts different outcomes, not repetitions, with "no partner" as one of them: two partners
      // and a "?" print as x3.
      for (int u = 0; u <= nt; ++u) count += marked(t, u);
      std::string line = fmt("   %s (x%i): ", taxname[t], count);
      for (int u = 0; u < nt; ++u)
        if (marked(t, u)) line += fmt("%s, ", taxname[u]);
      if (marked(t, nt)) line += "?, ";
      joinem(line);
      newln();
    }
    newln();
  }
  report_saved_matchings();
}
