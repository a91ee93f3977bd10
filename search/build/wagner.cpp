// Wagner trees: a tree of all search terminals made by stepwise addition.
// The build starts from three terminals and adds the others one at a time
// in the order of an addition sequence, each on the branch where the score
// checkers find it adds least; ties go by the order in which the branches
// are visited, which a random draw per terminal chooses. Also the helpers
// that shape the addition sequence (most informative terminals first,
// negative constraints kept buildable) and undo a randomised outgroup.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/engine/field_rules.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

int informative_addseqs = 0, selected_addseqs = 0, use_minimum_addseq = 0;

double build_bound = 0;

MoveCheck score_wagner_branch(int m, int d) {
  MoveCheck c = check_pair(pem[d].row[ROW_BRANCH], pem[m].row[ROW_DOWN], m, d, 0, build_bound);
  if (c.within && use_matconstraints) c.within = isavalidpos(m, d) != 0;
  return c;
}

double bound_below(double c) {
  if (dopiwe) return c + 0.01;
  // The continuous part of the checkers admits costs up to the bound less
  // 0.999: a bound of c - 1 would take a branch only when it is nearly two
  // steps cheaper.
  return num_cont ? c - 1 + 0.999 : c - 1;
}

void take_as_best_branch(double c) {
  best_move_cost = c;
  build_bound = bound_below(c);
}

int list_wagner_branches(int* tree, int m) {
  build_bound = ABSENT_BOUND;
  const int o = sis[0];
  waglist[0] = o;
  const MoveCheck first = score_wagner_branch(m, o);
  const bool valid = first.within;
  double score = first.cost;
  if (actlandnc) {
    engine_kind(CharKind::landmarks).wagner_refine(tree);
    score += engine_kind(CharKind::landmarks).insertion_increase(tree, m, o);
  }
  take_as_best_branch(score);
  if (use_matconstraints && !valid) best_move_cost = build_bound = ABSENT_BOUND;
  int n = 1;
  for (int at = 0; at < n; ++at)
    for (const int child : {lef[waglist[at]], rig[waglist[at]]})
      if (child > ntax) waglist[n++] = child;
  return n;
}

void fold_negative_constraints(int m) {
  const uint32_t* x = cpemneg[m].row[ROW_DOWN];
  for (int c = 0; c < cncneg; ++c) {
    const uint32_t d = field_rules::field_mask<2>((x[c] ^ x[c] >> 1) & 0x55555555u);
    cnegsets[c] |= cnegsinglesets[c] & x[c] & d;
    cnegsinglesets[c] |= x[c] & d;
    const uint32_t both = cnegsets[c] & cnegsets[c] >> 1 & 0x55555555u;
    cneginfomsk[c] = both | both << 1;
  }
}

namespace {

const uint32_t* down_row(int node) { return pem[node].row[ROW_DOWN]; }
const uint32_t* branch_row(int node) { return pem[node].row[ROW_BRANCH]; }

// Constraint bookkeeping after m went on the branch of chosen (pseudo-
// characters whose m field shares no state with the branch take a step).
void count_constraint_steps(int m, int chosen, int cells, PackedNodeSets* rows, int32_t* steps) {
  const uint32_t* a = rows[m].row[ROW_DOWN];
  const uint32_t* b = rows[chosen].row[ROW_BRANCH];
  for (int c = 0; c < cells; ++c) {
    uint32_t empty = field_rules::empty_flags<2>(a[c] & b[c]);
    while (empty) {
      const int bit = __builtin_ctz(empty);
      empty &= empty - 1;
      ++steps[16 * c + bit / 2];
    }
  }
}

// Adds the terminal m = ladd[i] to the tree; false when the user stopped the search.
bool add_terminal(int* tree, int i, bool random_insertion) {
  const int m = ladd[i];
  if (i > 150 && i % 25 == 0) {
    report_search_status_noscore();
    if (userstop) return false;
  }
  build_bound = ABSENT_BOUND;
  tree[m] = tree[ntax];
  int o = sis[0];
  if (use_constraints) {
    if (cncneg) fold_negative_constraints(m);
    if (use_treeconstraints) o = constraint_node_for_wagner(m);
    if (o == ntax) o = sis[0];
  }
  waglist[0] = o;
  const MoveCheck first = score_wagner_branch(m, o);
  const bool valid = first.within;
  double score = first.cost;
  if (actlandnc) {
    if (i >= 4) engine_kind(CharKind::landmarks).wagner_refine(tree);
    score += engine_kind(CharKind::landmarks).insertion_increase(tree, m, o);
  }
  take_as_best_branch(score);
  int n = 1;
  if (use_treeconstraints && (o < ntax || (nodeisfix && nodeisfix[o]))) n = 0;
  if (use_matconstraints && !valid) best_move_cost = build_bound = ABSENT_BOUND;
  if (n) {
    for (int at = 0; at < n; ++at)
      for (const int child : {lef[waglist[at]], rig[waglist[at]]}) {
        if (child <= ntax) continue;
        if (use_treeconstraints && nodeisfix && nodeisfix[child] &&
            !(is_float_constree && (hardconst[m] == 0 || child == hardfixpoint)))
          continue;
        waglist[n++] = child;
      }
  }
  add_to_wagner_tree(tree, i, m, scan_wagner_branches(tree, m, waglist, n, random_insertion, true));
  return true;
}

}  // namespace

int scan_wagner_branches(int* tree, int m, const int* list, int n, bool random_insertion, bool stop_at_zero) {
  const int o = list[0];
  int chosen = o;
  // In the backward order the first branch scored is taken whatever its
  // cost, and the first branch o wins back only when strictly cheaper than
  // the best: compared with o's exact score, so that fractional scores
  // (implied weights, continuous characters) are not truncated away.
  bool backward = false;
  double o_score = 0;
  bool lef_first = true;
  if (random_insertion) {
    lef_first = std::rand() % 2 == 1;
  } else {
    backward = std::rand() % 2 == 1;
    if (backward) {
      o_score = best_move_cost;
      build_bound = ABSENT_BOUND;
    }
  }
  for (int k = 0; k < n; ++k) {
    const int e = random_insertion ? list[xrandseq[k]] : list[backward ? n - 1 - k : k];
    if (e < ntax) continue;
    const int x = lef_first ? lef[e] : rig[e];
    const int w = lef_first ? rig[e] : lef[e];
    if (!check_three(down_row(m), branch_row(x), branch_row(w), m, x, w, build_bound).within) continue;
    for (const int b : {x, w}) {
      MoveCheck c = score_wagner_branch(m, b);
      if (!c.within) continue;
      if (actlandnc) {
        c.cost += engine_kind(CharKind::landmarks).insertion_increase(tree, m, b);
        if (c.cost > best_move_cost) continue;
      }
      take_as_best_branch(c.cost);
      chosen = b;
    }
    if (stop_at_zero && best_move_cost == 0) break;
  }
  if (random_insertion)
    extend_random_visit_order(n);
  else if (backward && best_move_cost > o_score)
    chosen = o;
  return chosen;
}

void extend_random_visit_order(int n) {
  const int at = std::rand() % (n + 1);
  for (int k = n; k > at; --k) xrandseq[k] = xrandseq[k - 1];
  xrandseq[at] = n;
  for (int k = n + 1; k >= 1; --k) std::swap(xrandseq[k - 1], xrandseq[std::rand() % k]);
}

void add_to_wagner_tree(int* tree, int i, int m, int chosen) {
  insert_node(m, chosen);
  ++tree[ntax];
  if (dopiwe) piwe_unclip_steps(m, chosen);
  reoptimize_after_move(m);
  if (actlandnc && engine_kind(CharKind::landmarks).slower_wagner())
    engine_kind(CharKind::landmarks).wagner_recalculate(m, waglist, tree);

  if (use_constraints) {
    if (i == ntax - 1 && (cncneg || cncpos) && !isavalidpos(m, chosen))
      errmsg("Sorry, cannot build a tree with specified constraints");
    if (use_treeconstraints) constraint_sizes_for_wagner(m, chosen);
    if (cncpos) {
      count_constraint_steps(m, chosen, cncpos, cpempos, cpossteps);
      constraint_chars_repass(m, cncpos, cpempos);
    }
    if (cncneg) {
      count_constraint_steps(m, chosen, cncneg, cpemneg, cnegsteps);
      constraint_chars_repass(m, cncneg, cpemneg);
    }
  }
}

void netnit(int a, int b, int c) {
  int* tree = search_anc;
  for (int t = 0; t < ntax; ++t) tree[t] = 0;
  const int top = ntax, node = ntax + 1;
  tree[a] = top;
  tree[node] = top;
  tree[b] = tree[c] = node;
  tree[top] = ntax + 2;
  lef[top] = a;
  rig[top] = node;
  lef[node] = b;
  rig[node] = c;
  sis[a] = node;
  sis[node] = a;
  sis[b] = c;
  sis[c] = b;
  int (*down)(int) = uniform_weights            ? dodn_no_weights
                     : store_individual_weights ? dodn_individual_weights
                                                : dodn_global_weights;
  if (dopiwe) {
    down = dodn_piwe;
    prepare_step_counters();
  }
  if (nc8 > 0) {
    down(node);
    down(top);
  }
  if (have_unpacked) {
    xdodn(node);
    xdodn(top);
  }
  std::memcpy(pem[top].row[ROW_FINAL], pem[top].row[ROW_DOWN], sizeof(uint32_t) * static_cast<size_t>(char_cells));
  if (have_unpacked) copy_sankoff_costs_for_search();
  for (const int v : {node, b, c}) doup(v);
  if (have_unpacked)
    for (const int v : {node, b, c}) xdoup(v);
  if (use_constraints) {
    if (use_treeconstraints) init_treeconsts();
    if (use_matconstraints) {
      if (cncpos) init_constraint_chars(cncpos, cpempos, cpossteps, nullptr, nullptr);
      if (cncneg) init_constraint_chars(cncneg, cpemneg, cnegsteps, cnegsets, cnegsinglesets);
    }
  }
}

void wagner(int* tree, int seed) {
  // dopiwe may be cleared for the build (landmarks, self-weighting): it
  // comes back however the build ends.
  const Keep<int> piwe = keep_dopiwe(dopiwe);
  const int remembered_piwe = dopiwe;
  if (actlandnc && (selected_addseqs || cluster_wagner))
    errmsg("Wagner with clusters or selected add. seqs. not implemented for landmarks");
  if (selected_addseqs) {
    wagner_with_sas(tree, seed);
    return;
  }
  if (cluster_wagner && cluster_wagner < ntax && !doautowt) {
    wagner_with_clusters(tree, seed);
    return;
  }
  search_anc = tree;
  const int remembered_seed = ranseed;
  const Keep<int> seeded = keep_ranseed(seed);
  randomlist(ntax, ladd, 0, nullptr);
  const int r = draw_wagner_outgroup();
  const ExchangedTerminalRows exchanged(r);
  if (informative_addseqs) get_informative_sequence();
  if (cncneg && (cncpos || use_treeconstraints)) check_addition_sequence();
  if (doautowt) {
    use_implied_weighting(0);
    set_score_checkers();
    use_implied_weighting(1);
  }
  netnit(ladd[0], ladd[1], ladd[2]);
  const bool random_insertion = xrandom_addseq && !use_constraints;
  if (random_insertion) xrandseq[0] = 0;
  if (actlandnc) {
    use_implied_weighting(0);
    engine_kind(CharKind::landmarks).wagner_start(ladd[0], ladd[1], ladd[2]);
  }
  set_random_seed(remembered_seed);
  if (dopiwe && !doautowt) use_implied_weights_set_pair_checker(xdopiwe_stat);
  wagner_percentage = 0;
  for (int i = 3; i < ntax; ++i)
    if (!add_terminal(tree, i, random_insertion)) return;
  if (actlandnc) use_implied_weighting(remembered_piwe);
  if (r) fix_outgroup(r);
}

int draw_wagner_outgroup() {
  if (randomize_outgroup && !use_constraints && !have_asymmetric && !engine_kind(CharKind::links).asymmetric())
    return std::rand() % ntax;
  return 0;
}

void fix_outgroup(int r) {
  int* anc = search_anc;
  const int top = ntax;
  auto label = [&](int v) { return v == 0 ? r : v == r ? 0 : v; };
  // The labels 0 and r exchanged in every array.
  const int anc0 = anc[0], ancr = anc[r];
  const int sis0 = sis[0], sisr = sis[r];
  anc[r] = anc0;
  anc[0] = ancr;
  sis[r] = label(sis0);
  sis[0] = label(sisr);
  sis[sis[r]] = r;
  sis[sis[0]] = 0;
  for (const int p : {anc0, ancr}) {
    lef[p] = label(lef[p]);
    rig[p] = label(rig[p]);
    if (anc0 == ancr) break;
  }
  const int p = anc[0];
  if (p == top) return;
  // Rerooted on taxon 0: every node of the path from p up to the node t that
  // hangs from the root takes its former parent in the slot of its path
  // child; t keeps its other child and takes the root's other child; the
  // root holds taxon 0 and p. The path is listed in htulist.
  int k = 0;
  for (int v = p; v != top; v = anc[v]) htulist[k++] = v;
  const int t = htulist[k - 1];
  const int other_root = lef[top] == t ? rig[top] : lef[top];
  for (int j = 0; j < k; ++j) {
    const int v = htulist[j];
    const int child = j == 0 ? 0 : htulist[j - 1];
    if (j == k - 1) {
      const int kept = lef[v] == child ? rig[v] : lef[v];
      lef[v] = kept;
      rig[v] = other_root;
    } else if (lef[v] == child) {
      lef[v] = htulist[j + 1];
    } else {
      rig[v] = htulist[j + 1];
    }
  }
  lef[top] = 0;
  rig[top] = p;
  // Parents and sisters follow the children.
  auto relink = [&](int v) {
    anc[lef[v]] = anc[rig[v]] = v;
    sis[lef[v]] = rig[v];
    sis[rig[v]] = lef[v];
  };
  relink(top);
  for (int j = 0; j < k; ++j) relink(htulist[j]);
}

namespace {

// The number of fields of a packed row's cells folded in: 2-bit fields in
// which v holds both states; set bits of 4- and 8-bit cells; 16- and 32-bit
// fields present in r in which v holds more than one state.
int informative_count(const uint32_t* once, const uint32_t* twice, const uint32_t* r) {
  int n = 0;
  for (int w = 0; w < nc8; ++w) {
    const uint32_t v = twice[w] | (once[w] & r[w]);
    n += w < nc2 ? std::popcount(v & v >> 1 & 0x55555555u) : fmems(v);
  }
  if (have_unpacked) {
    for (int i = 0; i < nc16; ++i) {
      const int cell = nc8 + i / 2, shift = 16 * (i & 1);
      const uint32_t f = r[cell] >> shift & 0xFFFF;
      const uint32_t v = (twice[cell] | (once[cell] & r[cell])) >> shift & 0xFFFF;
      if (f != 0xFFFF && std::popcount(v) > 1) ++n;
    }
    for (int i = type32shift; i < type32shift + nc32; ++i) {
      const uint32_t v = twice[i] | (once[i] & r[i]);
      if (r[i] != 0xFFFFFFFFu && std::popcount(v) > 1) ++n;
    }
  }
  return n;
}

// Folds the row r into the states seen once and twice.
void fold_in(uint32_t* once, uint32_t* twice, const uint32_t* r) {
  for (int w = 0; w < nc8; ++w) {
    twice[w] |= once[w] & r[w];
    once[w] |= r[w];
  }
  if (!have_unpacked) return;
  for (int i = 0; i < nc16; ++i) {
    const int cell = nc8 + i / 2, shift = 16 * (i & 1);
    const uint32_t f = r[cell] >> shift & 0xFFFF;
    if (f == 0xFFFF) continue;
    twice[cell] |= (once[cell] & f << shift);
    once[cell] |= f << shift;
  }
  for (int i = type32shift; i < type32shift + nc32; ++i) {
    if (r[i] == 0xFFFFFFFFu) continue;
    twice[i] |= once[i] & r[i];
    once[i] |= r[i];
  }
}

// Rewrites the bit-packed cells of every terminal's down-pass row, field by
// field, with rewrite(word) for its field width.
template <class Rewrite>
void rewrite_terminal_cells(Rewrite&& rewrite) {
  for (int t = 0; t < ntax; ++t) {
    uint32_t* row = pem[t].row[ROW_DOWN];
    field_rules::for_each_group([&]<int W>(int s, int e, int) {
      for (int w = s; w < e; ++w) row[w] = rewrite.template operator()<W>(row[w]);
    });
  }
}

// Field j (0 .. 15 of each cell) of a pseudo-character row.
inline int pseudo_field(const uint32_t* row, int j) { return row[j / 16] >> (2 * (j % 16)) & 3; }

// One pair of a negative constraint j and a group P (in_p tells its
// members): when the first two members of P in the sequence are both in
// the negative group G, the first later terminal of G outside P (or of P
// outside G) moves to the place of the first.
template <class InP>
void separate_pair(int j, InP&& in_p) {
  auto in_g = [&](int t) { return pseudo_field(cpemneg[t].row[ROW_DOWN], j) == 2; };
  int c = 0, a = -1, l = -1;
  for (int pos = 0; pos < ntax && l < 0; ++pos) {
    const int t = ladd[pos];
    if (in_g(t)) {
      if (!in_p(t) || c > 1) return;
      if (a < 0) {
        a = pos;
        ++c;
      } else {
        l = pos;
      }
    } else if (in_p(t)) {
      ++c;
    }
  }
  if (l < 0) return;
  for (int q = l + 1; q < ntax; ++q) {
    const int t = ladd[q];
    if ((in_g(t) && !in_p(t)) || (in_p(t) && pseudo_field(cpemneg[t].row[ROW_DOWN], j) == 1)) {
      for (int k = q; k > a; --k) ladd[k] = ladd[k - 1];
      ladd[a] = t;
      return;
    }
  }
}

}  // namespace

void all_miss_to_zero() {
  rewrite_terminal_cells([]<int W>(uint32_t w) {
    return w & ~field_rules::field_mask<W>(field_rules::empty_flags<W>(static_cast<uint32_t>(~w)));
  });
}

void all_zero_to_miss() {
  rewrite_terminal_cells(
      []<int W>(uint32_t w) { return w | field_rules::field_mask<W>(field_rules::empty_flags<W>(w)); });
}

void get_best_quartet() {
  const int criterion = use_minimum_addseq;
  double record = criterion == 1 ? ABSENT_BOUND : -1.0;
  const long long look = selected_addseqs;
  int best[3] = {-1, -1, -1};
  for (int i = 1; i < ntax - 2 && i - 1 < look; ++i)
    for (int j = i + 1; j < ntax - 1 && j - i - 1 < look; ++j) {
      const int b = ladd[i], c = ladd[j];
      netnit(0, b, c);
      for (int k = j + 1; k < ntax && k - j - 1 < look; ++k) {
        const int d = ladd[k];
        double lo = ABSENT_BOUND, hi = -ABSENT_BOUND;
        for (const int node : {ntax + 1, b, c}) {
          const double cost =
              check_pair(pem[node].row[ROW_BRANCH], pem[d].row[ROW_DOWN], d, node, 0, ABSENT_BOUND).cost;
          lo = std::min(lo, cost);
          hi = std::max(hi, cost);
        }
        const double value = criterion == 0 ? hi - lo : criterion == 1 ? lo : hi;
        if (criterion == 1 ? value < record : value > record) {
          record = value;
          best[0] = b;
          best[1] = c;
          best[2] = d;
        }
      }
    }
  if (best[0] < 0) return;
  int n = 0;
  waglist[n++] = 0;
  for (const int t : best) waglist[n++] = t;
  for (int k = 0; k < ntax; ++k)
    if (ladd[k] != 0 && ladd[k] != best[0] && ladd[k] != best[1] && ladd[k] != best[2]) waglist[n++] = ladd[k];
  std::copy(waglist, waglist + ntax, ladd);
}

void get_informative_sequence() {
  if (ntax <= 5) return;
  {
    Keep<int> look(selected_addseqs, informative_addseqs);
    get_best_quartet();
  }
  all_miss_to_zero();
  // Scratch rows: states seen in at least two terminals, and in at least one.
  uint32_t* twice = pem[ntax].row[ROW_DOWN];
  uint32_t* once = pem[ntax + 1].row[ROW_DOWN];
  std::fill(twice, twice + char_cells, 0u);
  std::fill(once, once + char_cells, 0u);
  for (int p = 0; p < 4; ++p) fold_in(once, twice, pem[ladd[p]].row[ROW_DOWN]);
  for (int p = 4; p < ntax; ++p) {
    int at = p, most = -1;
    for (int q = p; q < ntax; ++q) {
      const int n = informative_count(once, twice, pem[ladd[q]].row[ROW_DOWN]);
      if (n > most) {
        most = n;
        at = q;
      }
    }
    std::swap(ladd[p], ladd[at]);
    fold_in(once, twice, pem[ladd[p]].row[ROW_DOWN]);
  }
  all_zero_to_miss();
}

void check_addition_sequence() {
  if (numcneg <= 0) return;
  if (cncpos)
    for (int j = 0; j < numcneg; ++j)
      for (int k = 0; k < numcpos; ++k)
        separate_pair(j, [&](int t) { return pseudo_field(cpempos[t].row[ROW_DOWN], k) == 2; });
  if (use_treeconstraints)
    for (int j = 0; j < numcneg; ++j)
      for (int g = hardconst[ntax] - 1; g > ntax; --g)
        separate_pair(j, [&](int t) {
          for (int v = hardconst[t]; v >= ntax && v != 0; v = v == ntax ? -1 : hardconst[v])
            if (v == g) return true;
          return false;
        });
}
