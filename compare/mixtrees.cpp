// Supertrees by mixing trees: trees with different taxa are combined into
// one tree holding only groups that no input contradicts. Each group is known
// only for the taxa of its own tree; the groups of different trees infer,
// pair by pair and pass after pass, whether their missing taxa lie inside or
// outside them. Groups left undefined, duplicated or contradicted are
// dropped. As the outcome depends on the order of the groups, several random
// orders can be mixed and their strict consensus taken, or repeated until
// that consensus is stable.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/group_table.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

using Set = std::vector<uint32_t>;

int random_mixes = 1;  // sequences (random orders of the groups)
int stabilize = 0;     // stable consensuses required (0: no stabilisation)
int cyclesize = 5;     // sequences between consensus checks
int isconslike = 0;    // every tree has the same taxa
int show_incomps = 0;  // a single sequence: warn about incompatible input

// The groups of one sequence and what is known of them.
struct Mix {
  int words = 0;
  Set in_use;                         // taxa not set aside
  std::vector<Set> present, missing;  // taxa known inside; taxa not yet placed
  std::vector<int> sizes, missing_count, tree, marks, chgdat;
  int lastouch = 1;
  bool quiet = false;  // more than one sequence: no progress of its own
  Set tmpmis;

  // Taxa certainly outside group h: those placed and not inside it.
  Set outside(int h) const {
    Set out(static_cast<size_t>(words));
    for (int w = 0; w < words; ++w)
      out[static_cast<size_t>(w)] = in_use[static_cast<size_t>(w)] &
                                    ~present[static_cast<size_t>(h)][static_cast<size_t>(w)] &
                                    ~missing[static_cast<size_t>(h)][static_cast<size_t>(w)];
    return out;
  }
};

bool meet(const Set& a, const Set& b) {
  for (size_t w = 0; w < a.size(); ++w)
    if (a[w] & b[w]) return true;
  return false;
}
bool has_outside(const Set& a, const Set& b) {  // a has a taxon not in b
  for (size_t w = 0; w < a.size(); ++w)
    if (a[w] & ~b[w]) return true;
  return false;
}
int members(const Set& a) {
  int n = 0;
  for (uint32_t w : a) n += fmems(w);
  return n;
}
Set both(const Set& a, const Set& b) {
  Set r(a.size());
  for (size_t w = 0; w < a.size(); ++w) r[w] = a[w] & b[w];
  return r;
}

// Group i with the missing taxa in tmpmis contradicts a group other than i
// and k: they share a taxon and each has one certainly outside the other.
int chekontra(const Mix& m, int i, int k) {
  Set out_i(static_cast<size_t>(m.words));
  for (int w = 0; w < m.words; ++w)
    out_i[static_cast<size_t>(w)] = m.in_use[static_cast<size_t>(w)] &
                                    ~m.present[static_cast<size_t>(i)][static_cast<size_t>(w)] &
                                    ~m.tmpmis[static_cast<size_t>(w)];
  for (size_t j = 0; j < m.present.size(); ++j) {
    const int g = static_cast<int>(j);
    if (g == i || g == k || !m.marks[j]) continue;
    if (meet(m.present[static_cast<size_t>(i)], m.present[j]) &&
        meet(m.present[static_cast<size_t>(i)], m.outside(g)) && meet(m.present[j], out_i))
      return 1;
  }
  return 0;
}

// One pass of inference over the pairs of groups of different trees; 1 when
// anything changed.
int fillmissing(Mix& m) {
  const int groups = static_cast<int>(m.present.size());
  bool changed = false;
  auto touch = [&](int g) {
    m.sizes[static_cast<size_t>(g)] = members(m.present[static_cast<size_t>(g)]);
    m.missing_count[static_cast<size_t>(g)] = members(m.missing[static_cast<size_t>(g)]);
    m.chgdat[static_cast<size_t>(g)] = m.lastouch;
    changed = true;
  };
  // Moves the taxa of take out of the missing set of g (into its present set when inside).
  auto settle = [&](int g, const Set& take, bool inside) {
    Set& miss = m.missing[static_cast<size_t>(g)];
    Set& pres = m.present[static_cast<size_t>(g)];
    bool any = false;
    for (size_t w = 0; w < take.size(); ++w) {
      const uint32_t bits = take[w] & miss[w];
      if (!bits) continue;
      any = true;
      miss[w] &= ~bits;
      if (inside) pres[w] |= bits;
    }
    if (any) touch(g);
  };
  for (int g = 0; g < groups; ++g) {
    if (!m.quiet) dildit(g, groups, "Creating super-tree");
    for (int h = g + 1; h < groups; ++h) {
      const size_t gi = static_cast<size_t>(g), hi = static_cast<size_t>(h);
      if (m.tree[gi] == m.tree[hi] || !m.marks[gi] || !m.marks[hi]) continue;
      if (!m.missing_count[gi] && !m.missing_count[hi]) continue;
      if (m.chgdat[gi] < m.lastouch - 1 && m.chgdat[hi] < m.lastouch - 1) continue;
      const Set &pg = m.present[gi], &ph = m.present[hi];
      const Set &mg = m.missing[gi], &mh = m.missing[hi];
      const Set og = m.outside(g), oh = m.outside(h);
      const bool overlap = meet(pg, ph);
      const bool g_out = meet(pg, oh), h_out = meet(ph, og);  // each has a taxon certainly outside the other
      if (overlap && g_out && h_out) {
        m.marks[gi] = m.marks[hi] = 0;
        m.chgdat[gi] = m.chgdat[hi] = m.lastouch;
        changed = true;
        continue;
      }
      if (!overlap) {
        if (g_out && h_out && (meet(pg, mh) || meet(ph, mg)) && !meet(mg, mh)) {
          const Set take_h = pg, take_g = ph;
          settle(h, take_h, false);
          settle(g, take_g, false);
        }
        continue;
      }
      const bool g_extra = has_outside(pg, ph), h_extra = has_outside(ph, pg);
      if (g_extra && h_extra) {
        // One group holds the other's known taxa: the smaller one lies inside.
        const bool no_missing_outside = !meet(mg, oh) && !meet(mh, og);
        if (!g_out && meet(pg, mh) && (no_missing_outside || h_out)) {
          const Set take = both(pg, mh);
          settle(h, take, true);
        } else if (!h_out && meet(ph, mg) && (no_missing_outside || g_out)) {
          const Set take = both(ph, mg);
          settle(g, take, true);
        }
        continue;
      }
      if (!g_extra && h_extra) {
        settle(g, both(mg, oh), false);
      } else if (g_extra && !h_extra) {
        settle(h, both(mh, og), false);
      } else {
        m.tmpmis = both(mg, mh);
        if (!chekontra(m, g, h) && (has_outside(mg, m.tmpmis) || has_outside(mh, m.tmpmis))) {
          const Set keep = m.tmpmis;
          m.missing[gi] = keep;
          m.missing[hi] = keep;
          touch(g);
          touch(h);
        }
      }
    }
  }
  ++m.lastouch;
  return changed ? 1 : 0;
}

// Usable groups with missing taxa become undefined; groups whose known taxa
// conflict are contradicted; of equal groups the later usable one stays.
void touchfreqs(Mix& m) {
  const int groups = static_cast<int>(m.present.size());
  for (int g = 0; g < groups; ++g)
    if (m.marks[static_cast<size_t>(g)] == 1 && m.missing_count[static_cast<size_t>(g)])
      m.marks[static_cast<size_t>(g)] = -1;
  for (int h = groups - 1; h > 0; --h) {
    if (!m.quiet) dildit(groups - h, groups, "Creating super-tree");
    for (int g = 0; g < h; ++g) {
      const size_t gi = static_cast<size_t>(g), hi = static_cast<size_t>(h);
      if (!m.marks[gi] && !m.marks[hi]) continue;
      const Set &pg = m.present[gi], &ph = m.present[hi];
      if (!meet(pg, ph)) continue;
      const bool g_extra = has_outside(pg, ph), h_extra = has_outside(ph, pg);
      if (g_extra && h_extra) {
        m.marks[gi] = m.marks[hi] = 0;
      } else if (!g_extra && !h_extra && m.marks[hi] == 1) {
        m.marks[gi] = -2;
      }
    }
  }
}

// Marks the taxa not set aside that are missing for an undefined group.
void record_missing(const Mix& m, std::vector<char>& misstax) {
  for (size_t g = 0; g < m.present.size(); ++g) {
    if (m.marks[g] != -1) continue;
    for (int t = 0; t < nt; ++t)
      if ((m.missing[g][static_cast<size_t>(t) / 32] >> (t % 32)) & 1) misstax[static_cast<size_t>(t)] = 1;
  }
}

// One sequence: the groups of the used trees in a random order, inferred and
// marked; its supertree is stored as the next tree. Returns 1 when it is the
// first sequence, more than two trees are used and some groups contradict.
int domix(const std::vector<signed char>& used, const signed char* excluded, int seed, int trees, bool first,
          std::vector<char>& misstax) {
  Mix m;
  m.words = (nt + 31) / 32;
  m.quiet = random_mixes > 1;
  m.in_use.assign(static_cast<size_t>(m.words), 0);
  for (int t = 0; t < nt; ++t)
    if (excluded[t] <= 0) m.in_use[static_cast<size_t>(t) / 32] |= 1u << (t % 32);
  std::vector<int> order(static_cast<size_t>(trees)), nodes(static_cast<size_t>(nodz));
  std::vector<unsigned char> selected(static_cast<size_t>(trees));
  int used_trees = 0;
  for (int i = 0; i < trees; ++i) used_trees += selected[static_cast<size_t>(i)] = used[static_cast<size_t>(i)] > 0;
  {
    const Keep<int> seeded = keep_ranseed(seed);
    randomlist(trees, order.data(), -1, selected.data());
    continue_random_sequence();
    for (int k = 0; k < used_trees; ++k) {
      const int i = order[static_cast<size_t>(k)];
      const int* tree = mem_tree[i];
      const int inner = tree[nt] - nt - 1;
      if (inner <= 0) continue;
      randomlist(inner, nodes.data(), -1, nullptr);
      Set absent(static_cast<size_t>(m.words), 0);
      for (int t = 0; t < nt; ++t)
        if (!tree[t] && excluded[t] <= 0) absent[static_cast<size_t>(t) / 32] |= 1u << (t % 32);
      for (int j = 0; j < inner; ++j) {
        const int v = nt + 1 + nodes[static_cast<size_t>(j)];
        Set below(static_cast<size_t>(m.words), 0);
        for (int t = 0; t < nt; ++t)
          if (tree[t] && excluded[t] <= 0 && is_below(tree, t, v)) below[static_cast<size_t>(t) / 32] |= 1u << (t % 32);
        m.present.push_back(below);
        m.missing.push_back(absent);
        m.sizes.push_back(members(below));
        m.missing_count.push_back(members(absent));
        m.tree.push_back(i);
        m.marks.push_back(1);
        m.chgdat.push_back(1);
      }
    }
  }
  while (fillmissing(m)) {
  }
  touchfreqs(m);
  int contradicted = 0;
  for (int mark : m.marks) contradicted |= mark == 0;
  const int result = first && used_trees > 2 && contradicted ? 1 : 0;
  if (first && contradicted && show_incomps && !isconslike)
    warnem(fmt("You are about to combine %i trees\nwith incompatibilities\n", used_trees),
           "\nThe heuristic supertree algorithms of ", "\nXOL can create spurious groups when",
           "\nmore than two incompatible trees are", "\ncombined with only one sequence.", "\n");
  // The supertree from the usable groups, through the group table.
  const int groups = static_cast<int>(m.present.size());
  {
    ArenaMark low(ArenaMark::Low), high(ArenaMark::High);
    cons_set_words = m.words;
    cons_group_sets = reinterpret_cast<uint32_t**>(loray(std::max(groups, 1), m.words + 1, sizeof(uint32_t)));
    gsstored = hiram_of<GroupRecord>(static_cast<uint64_t>(std::max(groups, 1)));
    for (int g = 0; g < groups; ++g) {
      GroupRecord& rec = gsstored[g];
      const Set& set = m.present[static_cast<size_t>(g)];
      std::copy(set.begin(), set.end(), cons_group_sets[g]);
      rec.size = m.sizes[static_cast<size_t>(g)];
      rec.count = m.marks[static_cast<size_t>(g)];
      rec.pending = 0;
      rec.first_word = -1;
      rec.last_word = 0;
      for (int w = 0; w < m.words; ++w)
        if (set[static_cast<size_t>(w)]) {
          if (rec.first_word < 0) rec.first_word = w;
          rec.last_word = w;
        }
      rec.first_word = std::max(rec.first_word, 0);
    }
    cons_group_count = cons_group_capacity = groups;
    cons_trees_added = 1;
    formtree(mem_tree[trees_in_mem], nullptr, excluded);
  }
  record_missing(m, misstax);
  trinc(nullptr, 0);
  return result;
}

// Number of groups of a tree: its internal nodes other than the root.
int groups_of(const int* tree) { return tree[nt] - nt - 1; }

// The strict consensus of the trees, the taxa set aside left out.
std::vector<int> strict_of(std::vector<int*> trees, const std::vector<signed char>& excluded) {
  std::vector<int> out(static_cast<size_t>(nodz), 0);
  std::vector<signed char> aside(excluded);
  shortset(issupp, nodz, 1);
  dostrict(trees.data(), out.data(), static_cast<int>(trees.size()), nullptr, aside.data(), 0);
  return out;
}

// Prints names in rows of per_line, after an indent, separated by ", ".
void list_names(const std::vector<int>& taxa, int indent, int per_line) {
  for (size_t k = 0; k < taxa.size(); ++k) {
    if (k % static_cast<size_t>(per_line) == 0) {
      if (k) newln();
      joinem(std::string(static_cast<size_t>(indent), ' '));
    } else {
      joinem(", ");
    }
    joinem(taxname[taxa[k]]);
  }
  newln();
}

// Runs the sequences (with the consensus checks of stabilisation) and
// gives the strict consensus of their supertrees; the supertrees leave the
// tree buffer again.
std::vector<int> mix_sequences(const std::vector<signed char>& used, std::vector<signed char>& excluded,
                               const int* seeds, int trees, int used_trees, std::vector<char>& misstax) {
  const Keep<char> no_collapsing = keep_collapse_consensuses(0);
  const Keep<int> buffer = keep_trees_in_mem(trees_in_mem);
  std::vector<int> result;
  int run = 0;
  if (!stabilize) {
    for (; run < random_mixes; ++run) {
      if (random_mixes > 1) dildit(run, random_mixes, "Working");
      const int contradict = domix(used, excluded.data(), seeds[run], trees, run == 0, misstax);
      if (run == 0 && !contradict) {
        if (used_trees >= 3) {
          erdil();
          joinem("Input trees are congruent (multiple sequences not needed)");
          newln();
        }
        ++run;
        break;
      }
    }
    std::vector<int*> supertrees;
    for (int i = trees; i < trees_in_mem; ++i) supertrees.push_back(mem_tree[i]);
    result = strict_of(supertrees, excluded);
  } else {
    std::vector<std::vector<int>> stable;
    std::vector<int> partial;
    bool congruent = false;
    while (run < random_mixes && static_cast<int>(stable.size()) < stabilize && !congruent) {
      truncate_tree_buffer(trees);
      for (int c = 0; c < cyclesize && run < random_mixes; ++c, ++run) {
        dildit(c, cyclesize, fmt("%i stabilizations to go", stabilize - static_cast<int>(stable.size())).c_str());
        const int contradict = domix(used, excluded.data(), seeds[run], trees, run == 0, misstax);
        if (run == 0 && !contradict) {
          congruent = true;
          ++run;
          break;
        }
      }
      std::vector<int*> list;
      for (int i = trees; i < trees_in_mem; ++i) list.push_back(mem_tree[i]);
      if (!partial.empty()) list.push_back(partial.data());
      std::vector<int> next = strict_of(list, excluded);
      if (congruent) {
        stable.push_back(next);
      } else if (!partial.empty() && next[nt] == partial[nt]) {
        stable.push_back(next);
        partial.clear();
      } else {
        partial = next;
      }
    }
    erdil();
    if (congruent && used_trees >= 3) {
      joinem("Input trees are congruent (multiple sequences not needed)");
      newln();
    }
    if (stable.empty()) stable.push_back(partial);
    std::vector<int*> list;
    for (auto& s : stable) list.push_back(s.data());
    result = strict_of(list, excluded);
    if (report_status) {
      spewem("Stabilized", static_cast<int>(stable.size()), "times (average:", run / static_cast<int>(stable.size()),
             "randomizations to stability)");
      joinem("Partial Nodes: ");
      for (size_t k = 0; k < stable.size(); ++k) joinem(k ? ", " : "", groups_of(stable[k].data()));
    }
    joinem(". Final nodes: ", groups_of(result.data()), ".");
    newln();
  }
  erdil();
  return result;
}

}  // namespace

void mixtreescom() {
  stabilize = 0;
  isconslike = 0;
  random_mixes = 1;
  notreeerror();
  if (trees_in_mem > 32766) errmsg("Can't mix so many trees");
  tplotmem();
  bool store = false;
  for (;;) {
    if (gotc('*')) {
      store = true;
    } else if (gotc('=')) {
      if (gotc('[')) {
        const int times = gtnu();
        const int every = gtnu();
        if (times < 1 || every < 1 || !gotc(']')) errmsg("Use [stabs every]");
        stabilize = times;
        cyclesize = every;
      } else {
        random_mixes = gtnu();
        if (random_mixes < 1) errmsg("Must specify number of mixes");
      }
    } else {
      break;
    }
  }
  // Counts as given can pass the int range: sums and products in 64 bits.
  const long long held = trees_in_mem;
  if (stabilize) {
    if (held + cyclesize + 1 >= maxtrees)
      errmsg("To do", stabilize, " stabilizations must re-set maxtrees to", held + cyclesize + 1, "or more");
    random_mixes = static_cast<int>(std::min<long long>(200LL * stabilize, INT_MAX));
  } else if (held + random_mixes >= maxtrees) {
    errmsg("To do", random_mixes, " sequences must re-set maxtrees to", held + random_mixes + 1, "or more");
  }
  const int trees = trees_in_mem;
  std::vector<signed char> used(static_cast<size_t>(trees), 0), excluded(static_cast<size_t>(nodz), 0);
  if (!read_scope(used.data(), 0, trees, "tree", nullptr)) std::fill(used.begin(), used.end(), 1);
  if (gotc('/')) read_scope(excluded.data(), 0, nt, "taxon", taxname);
  for (int t = 0; t < nt; ++t)
    if (excluded[static_cast<size_t>(t)] < 0) excluded[static_cast<size_t>(t)] = 0;
  cons_taxa_in_use = 0;
  for (int t = 0; t < nt; ++t) cons_taxa_in_use += excluded[static_cast<size_t>(t)] <= 0;
  if (cons_taxa_in_use < 2) errmsg("Cannot exclude ALL taxa");
  // Taxa present in every used tree, in some of them, in none.
  std::vector<int> holding(static_cast<size_t>(nt), 0);
  int used_trees = 0;
  for (int i = 0; i < trees; ++i) {
    if (used[static_cast<size_t>(i)] <= 0) continue;
    ++used_trees;
    for (int t = 0; t < nt; ++t) holding[static_cast<size_t>(t)] += mem_tree[i][t] != 0;
  }
  if (!used_trees) errmsg("No trees specified");
  bool same_taxa = true;
  for (int t = 0; t < nt; ++t)
    if (excluded[static_cast<size_t>(t)] <= 0 && holding[static_cast<size_t>(t)] &&
        holding[static_cast<size_t>(t)] != used_trees)
      same_taxa = false;
  if (same_taxa) {
    warnem("All the trees have the same taxa", "\nConsensus and supertree produce same results");
    isconslike = 1;
  }
  // One seed per sequence, drawn before the first one runs. They are drawn
  // for the most sequences the command may run, which a stabilisation count
  // can make far more than it ever runs: the arena does not grow for them,
  // and refuses more than it holds.
  randinit();
  ArenaMark seed_room;
  int* seeds = nullptr;
  {
    const Keep<int> fixed = keep_arena_size();
    seeds = seed_room.take<int>(random_mixes);
  }
  for (int k = 0; k < random_mixes; ++k) seeds[k] = std::rand() % 32767 + 1;
  std::vector<int> never;
  for (int t = 0; t < nt; ++t)
    if (excluded[static_cast<size_t>(t)] <= 0 && !holding[static_cast<size_t>(t)]) {
      excluded[static_cast<size_t>(t)] = 1;
      never.push_back(t);
    }
  if (!never.empty() && report_status) {
    joinem("WARNING:");
    newln();
    list_names(never, 4, 5);
    joinem("missing from all trees (excluded)");
    newln();
  }
  cons_taxa_in_use = 0;
  for (int t = 0; t < nt; ++t) cons_taxa_in_use += excluded[static_cast<size_t>(t)] <= 0;
  if (cons_taxa_in_use < 2) errmsg("Cannot exclude ALL taxa");
  show_incomps = random_mixes == 1;
  std::vector<char> misstax(static_cast<size_t>(nt), 0);
  const std::vector<int> result = mix_sequences(used, excluded, seeds, trees, used_trees, misstax);
  if (report_status && !isconslike) {
    std::vector<int> undefined;
    for (int t = 0; t < nt; ++t)
      if (misstax[static_cast<size_t>(t)] && excluded[static_cast<size_t>(t)] <= 0) undefined.push_back(t);
    if (!undefined.empty()) {
      joinem("NOTE: some taxa have undefined positions:");
      newln();
      list_names(undefined, 5, 6);
      joinem("Eliminating taxa with undefined positions may improve resolution");
      newln();
    }
  }
  if (store) {
    const int slot = trees_in_mem;
    movi(nodz, result.data(), mem_tree[slot]);
    trinc("Super_tree", 0);
    spewem("Mixed trees as tree", slot);
    return;
  }
  std::snprintf(treetitle, sizeof treetitle, "Super-tree");
  drawtree(result.data(), nt);
}
