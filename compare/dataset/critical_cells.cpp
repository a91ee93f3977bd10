// The cells responsible for the differences between the two datasets'
// trees. Two searches, both over combinations of the cells (or branches) in
// which a character and its counterpart disagree: the synapomorphy search
// gives a character the counterpart's cells until it stops being a
// synapomorphy of a group; the length search gives the counterpart the own
// character's cells until it gets shorter on every tree of the own dataset
// by more than on any tree of the other.
#include <algorithm>
#include <deque>

#include "compare/compare.h"
#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

constexpr int landmark_type = 16;
constexpr int combinations_per_unit = 100000000;
// With this many candidates or more, no combination holds a candidate
// numbered at or above the cut-off.
constexpr int many_candidates = 20;
constexpr int candidate_cutoff = 12;

// The values saved while one search runs, per node (nodz entries).
struct SavedSets {
  std::vector<uint32_t> bufdasts;    // the tested character's own cells of the taxa
  std::vector<uint32_t> bufident;    // states shared by all terminals below each node
  std::vector<uint32_t> bufcadn;     // down-pass sets of the own character
  std::vector<uint32_t> bufcbdn;     // down-pass sets of the counterpart
  std::vector<uint32_t> bufcbup;     // final sets of the counterpart (internal nodes)
  std::vector<double> globtreelens;  // the counterpart's length on every tree in memory
};
SavedSets saved;

uint32_t all_states() { return celldim == 4 ? ~0u : (1u << (8 * celldim)) - 1; }

// While a search rewrites column c with the cells of column other, c takes
// the larger number of states and the states of both (so that the two-state
// path of the down pass is taken only when both have the same two states).
class RewrittenColumn {
 public:
  RewrittenColumn(int c, int other) : c_(c), kept_(charcodes[c]) {
    CharCode& cc = charcodes[c];
    const CharCode& o = charcodes[other];
    cc.numstates = std::max(cc.numstates, o.numstates);
    cc.allstates = std::max(cc.allstates, o.allstates);
    cc.states |= o.states;
    cc.fewstates = cc.fewstates && o.fewstates;
  }
  ~RewrittenColumn() {
    CharCode& cc = charcodes[c_];
    cc.numstates = kept_.numstates;
    cc.allstates = kept_.allstates;
    cc.states = kept_.states;
    cc.fewstates = kept_.fewstates;
    erdil();
  }
  RewrittenColumn(const RewrittenColumn&) = delete;
  RewrittenColumn& operator=(const RewrittenColumn&) = delete;

 private:
  int c_;
  CharCode kept_;
};

// Cells of one column rewritten for a trial, given back when the guard goes
// (also when an error unwinds through the trial).
class TrialCells {
 public:
  explicit TrialCells(int column) : column_(column) {}
  ~TrialCells() {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) set_node_cell(it->first, column_, it->second);
  }
  TrialCells(const TrialCells&) = delete;
  TrialCells& operator=(const TrialCells&) = delete;
  void set(int taxon, uint32_t value) {
    kept_.emplace_back(taxon, node_cell(taxon, column_));
    set_node_cell(taxon, column_, value);
  }

 private:
  int column_;
  std::vector<std::pair<int, uint32_t>> kept_;
};

// The terminals below node v (v itself when it is a terminal), descending
// only through children whose cells differ between columns a and b when
// differing is set. Needs the child lists of the tree (mkoptlist).
void terminals_below(int v, int a, int b, bool differing, std::vector<int>& out) {
  if (v < nt) {
    out.push_back(v);
    return;
  }
  for (int ch = lef[v]; ch >= 0; ch = sis[ch])
    if (!differing || node_cell(ch, a) != node_cell(ch, b)) terminals_below(ch, a, b, differing, out);
}

void mark(std::vector<uint32_t>& rows, int taxon, int pair) {
  rows[static_cast<size_t>(taxon) * static_cast<size_t>(critical_cells) + static_cast<size_t>(pair / 32)] |=
      1u << (pair % 32);
}

int listed_internal(const int* tree) { return mkoptlist(nodlist, tree); }

}  // namespace

int try_combinations(int count, const std::function<bool(const std::vector<int>&)>& trial) {
  DatasetComparison& r = dcomp_run;
  const bool cut = count >= many_candidates;
  bool found = false;
  std::vector<int> idx;
  for (int k = 1; k <= count && !found; ++k) {
    idx.resize(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) idx[static_cast<size_t>(i)] = i;
    while (!(cut && idx.back() >= candidate_cutoff)) {
      if (++r.numchkdcells % 3737 == 0) {
        const Keep<char> reports = keep_report_status(1);
        dildit(0, 0, "Trying cell combinations");
      }
      if (trial(idx)) found = true;
      if (++r.numcombs == combinations_per_unit) {
        r.numcombs = 0;
        ++r.bignumcombs;
      }
      r.maxnumelems = std::max(r.maxnumelems, k);
      // The next combination of this size in lexicographic order.
      int i = k - 1;
      while (i >= 0 && idx[static_cast<size_t>(i)] == count - k + i) --i;
      if (i < 0) break;
      ++idx[static_cast<size_t>(i)];
      for (int j = i + 1; j < k; ++j) idx[static_cast<size_t>(j)] = idx[static_cast<size_t>(j - 1)] + 1;
    }
  }
  return found;
}

void guess_dacells(int a, int b, int treeno, int n, std::vector<uint32_t>& rows) {
  const int* tree = gettre(treeno);
  const int pair = std::min(a, b);
  const int p = tree[n];
  const CharCode& ca = charcodes[a];
  const CharCode& cb = charcodes[b];
  SavedSets& s = saved;
  s.bufdasts.assign(static_cast<size_t>(nt), 0);
  std::vector<int> differing;
  for (int t = 0; t < nt; ++t) {
    s.bufdasts[static_cast<size_t>(t)] = node_cell(t, a);
    if (node_cell(t, a) != node_cell(t, b)) differing.push_back(t);
  }
  if (differing.empty()) {
    typeofdiff[static_cast<size_t>(pair)] |= DIFF_SETTINGS;
    return;
  }
  listed_internal(tree);
  std::vector<int> candidates;
  if (differing.size() == 1) {
    candidates = differing;
  } else {
    downpass_of_character(tree, a);
    downpass_of_character(tree, b);
    uppass_of_character(tree, a);
    uppass_of_character(tree, b);
    // The counterpart changes on the group's own branch: nothing to explain here.
    if (thisisapo(b, n, p)) return;
    s.bufident.assign(static_cast<size_t>(nodz), all_states());
    if (!ca.continuous) {
      for (int t = 0; t < nt; ++t) s.bufident[static_cast<size_t>(t)] = s.bufdasts[static_cast<size_t>(t)];
      const int count = listed_internal(tree);
      for (int i = count - 1; i >= 0; --i) {
        const int v = nodlist[i];
        uint32_t h = all_states();
        for (int ch = lef[v]; ch >= 0; ch = sis[ch]) h &= s.bufident[static_cast<size_t>(ch)];
        s.bufident[static_cast<size_t>(v)] = h;
      }
    }
    std::deque<int> queue;
    auto differs = [&](int v) { return node_cell(v, a) != node_cell(v, b); };
    auto consider = [&](int c) {
      if (c < nt || ca.continuous) {
        candidates.push_back(c);
        return;
      }
      const uint32_t h = s.bufident[static_cast<size_t>(c)];
      if (node_cell(c, b) == h) return;
      if (h)
        candidates.push_back(c);
      else
        queue.push_back(c);
    };
    const uint32_t B = node_cell(p, a), v = node_cell(n, a), u = node_cell(p, b), w = node_cell(n, b);
    if (B == u) {
      if (w != v && (w & B & ~v)) queue.push_back(n);
    } else {
      for (int cur = n; cur != nt;) {
        const int q = tree[cur];
        if (!differs(q)) break;
        for (int c = lef[q]; c >= 0; c = sis[c])
          if (c != cur && differs(c)) consider(c);
        cur = q;
      }
      if (w != v && (w & u & ~v)) queue.push_back(n);
    }
    while (!queue.empty()) {
      const int x = queue.front();
      queue.pop_front();
      if (!differs(x)) errmsg("UNEXPECTED EQUALITY --will you please report this case?");
      for (int c = lef[x]; c >= 0; c = sis[c])
        if (differs(c)) consider(c);
    }
  }
  bool found = false;
  if (!candidates.empty()) {
    const RewrittenColumn widened(a, b);
    found = try_combinations(static_cast<int>(candidates.size()), [&](const std::vector<int>& combo) {
      std::vector<int> taxa;
      for (int i : combo) terminals_below(candidates[static_cast<size_t>(i)], a, b, false, taxa);
      TrialCells trial(a);
      for (int t : taxa) trial.set(t, node_cell(t, b));
      downpass_of_character(tree, a);
      uppass_of_character(tree, a);
      const bool critical = !thisisapo(a, n, p);
      if (critical)
        for (int i : combo) {
          const int c = candidates[static_cast<size_t>(i)];
          std::vector<int> below;
          terminals_below(c, a, b, false, below);
          for (int t : below)
            if (c < nt || node_cell(t, b) != s.bufdasts[static_cast<size_t>(t)]) mark(rows, t, pair);
        }
      return critical;
    });
  }
  if (found) return;
  if (ca.additive != cb.additive || ca.sankoff != cb.sankoff || (ca.sankoff && ca.ancestral != cb.ancestral))
    typeofdiff[static_cast<size_t>(pair)] |= DIFF_SETTINGS;
}

double lenachar(int tree, int column) {
  const int* t = gettre(tree);
  downpass_of_character(t, column);
  return char_length(column);
}

void op2ch(int treeno, int a, int b, int mode) {
  const int* tree = gettre(treeno);
  downpass_of_character(tree, b);
  downpass_of_character(tree, a);
  if (mode == 1) return;
  SavedSets& s = saved;
  s.bufcadn.assign(static_cast<size_t>(nodz), 0);
  s.bufcbdn.assign(static_cast<size_t>(nodz), 0);
  const int nodes = tree[nt];
  for (int v = 0; v < nodes; ++v) {
    s.bufcadn[static_cast<size_t>(v)] = node_cell(v, a);
    s.bufcbdn[static_cast<size_t>(v)] = node_cell(v, b);
  }
  uppass_of_character(tree, a);
  uppass_of_character(tree, b);
  if (mode == 2) return;
  s.bufcbup.assign(static_cast<size_t>(nodz), 0);
  for (int v = nt; v < nodes; ++v) s.bufcbup[static_cast<size_t>(v)] = node_cell(v, b);
}

void one_crit_len(int a, int b, int treeno, std::vector<uint32_t>& rows, const std::vector<int>& listed, uint32_t g,
                  double length) {
  const int* tree = gettre(treeno);
  const int pair = std::min(a, b);
  SavedSets& s = saved;
  const int nodes = tree[nt];
  const RewrittenColumn widened(b, a);
  try_combinations(static_cast<int>(listed.size()), [&](const std::vector<int>& combo) {
    // The terminals that take the own character's cells, found while the
    // node rows hold the final sets of both characters.
    std::vector<int> taxa;
    for (int i : combo) terminals_below(listed[static_cast<size_t>(i)], a, b, true, taxa);
    double d = 0;
    double bound = -100000000;
    {
      TrialCells trial(b);
      for (int t : taxa) trial.set(t, node_cell(t, a));
      downpass_of_character(tree, b);
      d = length - char_length(b);
      if (d > 0)
        for (int u = 0; u < trees_in_mem; ++u) {
          if (u == treeno) continue;
          const int* other = gettre(u);
          downpass_of_character(other, b);
          const double dec = s.globtreelens[static_cast<size_t>(u)] - char_length(b);
          if (tree_of_set(u, g))
            d = std::min(d, dec);
          else
            bound = std::max(bound, dec);
        }
    }
    for (int v = 0; v < nodes; ++v) set_node_cell(v, b, s.bufcbdn[static_cast<size_t>(v)]);
    for (int v = nt; v < nodes; ++v) set_node_cell(v, b, s.bufcbup[static_cast<size_t>(v)]);
    listed_internal(tree);
    // A trial that does not shorten the counterpart on this tree is never critical.
    const bool critical = d > 0 && d > bound;
    if (critical)
      for (int t : taxa)
        if (node_cell(t, a) != s.bufcbdn[static_cast<size_t>(t)]) mark(rows, t, pair);
    return critical;
  });
}

namespace {

// The length search of the pairs whose own column belongs to the dataset of
// tree group mask g.
void critical_lengths_of_set(uint32_t g, std::vector<uint32_t>& rows) {
  SavedSets& s = saved;
  for (int a = 0; a < nc; ++a) {
    if (isfromfirst(a) != (g == 1)) continue;
    const int b = chartochar.size() > static_cast<size_t>(a) ? chartochar[static_cast<size_t>(a)] : -1;
    if (b < 0 || charcodes[a].datatype == landmark_type) continue;
    s.globtreelens.assign(static_cast<size_t>(trees_in_mem), 0);
    for (int t = 0; t < trees_in_mem; ++t) s.globtreelens[static_cast<size_t>(t)] = lenachar(t, b);
    for (int t = 0; t < trees_in_mem; ++t) {
      if (!tree_of_set(t, g)) continue;
      op2ch(t, a, b, 3);
      const int* tree = gettre(t);
      std::vector<int> listed;
      const int nodes = tree[nt];
      for (int v = 0; v < nodes; ++v) {
        if (v == nt || (v < nt && !tree[v])) continue;
        const int p = tree[v];
        if (thisisambapo(b, v, p, s.bufcbdn.data()) && !thisisambapo(a, v, p, s.bufcadn.data())) listed.push_back(v);
      }
      if (!listed.empty()) one_crit_len(a, b, t, rows, listed, g, s.globtreelens[static_cast<size_t>(t)]);
    }
  }
}

}  // namespace

void fill_critical_length() {
  std::vector<uint32_t> bufacellstat, bufbcellstat;
  const bool both = show_critical & 8;
  if (both) {
    bufacellstat.swap(acellstat);
    bufbcellstat.swap(bcellstat);
    acellstat.assign(bufacellstat.size(), 0);
    bcellstat.assign(bufbcellstat.size(), 0);
  }
  critical_lengths_of_set(1, acellstat);
  critical_lengths_of_set(2, bcellstat);
  if (both) {
    for (size_t i = 0; i < acellstat.size(); ++i) acellstat[i] &= bufacellstat[i];
    for (size_t i = 0; i < bcellstat.size(); ++i) bcellstat[i] &= bufbcellstat[i];
  }
}
