// Implicit enumeration: the exact search. The taxa are added one at a time
// in a fixed order to every branch of every partial tree; a partial tree is
// abandoned as soon as its score, plus a lower bound of the steps the taxa
// still to add must cost, passes the best score known (plus the accepted
// slack). The complete trees go to the move-acceptance callback, which
// stores them (or keeps a uniform sample of them). Also the lower bounds of
// the taxa not yet added and the command ienum that prepares and reports it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/commands/commands.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

int is_for_ienum = 0;
int out_of_new_ienumcom = 0;
int useadmins = 1, ie_take_sample = 0, ie_pair_precheck = 1, qcolon = 0;
int** ielist = nullptr;
std::string iestring;
int steps_in_uninfstates = 0;

namespace {

// The state of the recursion (see ienum_add_taxon).
int ie_level = 3;                    // the index in ladd of the taxon being added
double ie_best_score = 0;            // the best score of a complete tree so far
double ie_bound = 0;                 // the partial tree's score plus the lower bound of the taxa after the level
int ie_progress = 0;                 // partial trees of five taxa done, out of 15
int* bound_tree = nullptr;           // the Wagner + SPR tree that gave the first upper bound
double* sbeyond = nullptr;           // per level, the steps the taxa after ladd[0 .. level] still add at least
CandidateMove** ie_moves = nullptr;  // per level, the records of the destinations that passed
uint32_t* fullsets = nullptr;        // per character, the states observed over all active taxa
// With tree constraints, per level the four arrays of the constraint
// bookkeeping as they were before the level's taxon went in.
int** saved_wagsz = nullptr;
int** saved_constsz = nullptr;
int** saved_constlast = nullptr;
int** saved_nodeisfix = nullptr;

constexpr double NO_BOUND = 2147483647.0;

const uint32_t* down_row(int node) { return pem[node].row[ROW_DOWN]; }
uint32_t* branch_row(int node) { return pem[node].row[ROW_BRANCH]; }

// The bound the checkers stop at for a destination of the current level;
// the 0.999 for continuous characters only when the search data hold some
// (the continuous checker takes it off again).
double level_cost_bound() {
  const double bound = accept_slack + ie_best_score - ie_bound;
  return num_cont && !dopiwe ? bound + 0.999 : bound;
}

// The cost of x on the branch above d within the bound (set-pair check, the
// characters outside the packed cells, matrix constraints).
MoveCheck passes(int x, int d, double bound) {
  MoveCheck c = check_pair(branch_row(d), down_row(x), x, d, 0, bound);
  if (c.within && use_matconstraints) c.within = isavalidpos(x, d) != 0;
  return c;
}

// The line that ends a run: trees, score, tolerance and buffer state.
std::string result_line(bool with_sample) {
  std::string text =
      fmt("Implicit enumeration, %i trees found, score %s", trees_in_mem, std::string(treescoretxt(ie_best_score)));
  if (suboptimal != 0) text += fmt("-%s", std::string(treescoretxt(ie_best_score + suboptimal)));
  if (trees_in_mem >= maxtrees) {
    if (with_sample && ie_take_sample)
      text += fmt(" (sampled from %i trees)", static_cast<int>(ie_sample_count));
    else
      text += " (overflow)";
  }
  return text + ".";
}

// The tree-constraint arrays of level e saved and given back.
void save_constraint_arrays(int e) {
  std::copy_n(wagsz, hinod, saved_wagsz[e]);
  std::copy_n(constsz, hinod, saved_constsz[e]);
  std::copy_n(constlast, hinod, saved_constlast[e]);
  std::copy_n(nodeisfix, hinod, saved_nodeisfix[e]);
}
void restore_constraint_arrays(int e) {
  std::copy_n(saved_wagsz[e], hinod, wagsz);
  std::copy_n(saved_constsz[e], hinod, constsz);
  std::copy_n(saved_constlast[e], hinod, constlast);
  std::copy_n(saved_nodeisfix[e], hinod, nodeisfix);
}

// The interrupted run reports what it found and ends the command. A run
// stopped before any complete tree was stored keeps the tree of the upper
// bound, whose score it reports.
// An enumeration stopped inside the commands that another command runs
// (a resampling replicate, a sector's instructions): it ends there, with
// the trees found so far, and the running command sees the stop.
struct EnumerationStopped {};

[[noreturn]] void stop_enumeration() {
  erdil();
  if (!trees_in_mem && maxtrees > 0) full_store_tree(bound_tree, 0);
  isaconstsch();
  joinem(fmt("NOTE: implicit enumeration completed only %i%% of total work...\n", ie_progress * 100 / 15));
  joinem(result_line(false));
  newln();
  if (jaking) throw EnumerationStopped{};
  errtrap();
}

// The accepted slack after the complete trees of a last level were offered.
void reset_slack_after_storing() {
  if (dopiwe) {
    if (trees_in_mem < maxtrees) accept_slack = suboptimal + 0.002;
  } else if (trees_in_mem >= maxtrees && !ie_take_sample) {
    accept_slack = -1;
  } else {
    accept_slack = suboptimal;
  }
}

}  // namespace

void ienum_add_taxon() {
  const int e = ie_level, x = ladd[e];
  const double entry_bound = ie_bound;
  const bool last = e == ntax - 1;
  const bool implied = dopiwe != 0;
  double level_bound = level_cost_bound();

  // Every level looks for a time-out or an interrupt: with data that prune
  // little, the subtrees under one partial tree may take hours.
  if (e == 5 || ntax - e == 9) iestring = fmt("Searching (score %s)", std::string(treescoretxt(ie_best_score)));
  dildit(ie_progress, 15, iestring.c_str());
  if (userstop) stop_enumeration();
  if (e == 5) ++ie_progress;
  search_anc[x] = search_anc[ntax];
  if (cncneg) {
    const uint32_t all = last ? ~0u : 0u;
    std::fill(cneginfomsk, cneginfomsk + cncneg, all);
    std::fill(cnegsets, cnegsets + cncneg, all);
    cneginfomsk[cncneg - 1] &= last_infomsk;
  }

  int m = use_treeconstraints ? constraint_node_for_wagner(x) : sis[0];
  if (m == ntax) m = sis[0];
  int* list = last ? waglist : ielist[e];
  CandidateMove* moves = last ? gooddest : ie_moves[e];
  int n = 0;              // records made
  bool marker = false;    // a last-level bound fell below the best
  bool improved = false;  // ... and became the best
  // A destination that passed gets its record; at the last level one below
  // the best becomes the best at once (not under implied weights, whose
  // candidates are scored exactly afterwards), and the records that it puts
  // beyond the tolerance are dropped, the new record first.
  auto record = [&](int d, double cost) {
    const double score = cost + ie_bound;
    if (last && score < ie_best_score) {
      marker = true;
      if (!implied) {
        ie_best_score = score;
        level_bound = level_cost_bound();
        improved = true;
        int kept = 0;
        for (int i = 0; i < n; ++i)
          if (!score_beyond(moves[i].score, ie_best_score + suboptimal)) moves[kept++] = moves[i];
        moves[kept] = moves[0];
        moves[0].score = score;
        moves[0].destination = d;
        n = kept + 1;
        return;
      }
    }
    moves[n].score = score;
    moves[n].destination = d;
    ++n;
  };
  auto try_branch = [&](int d) {
    const MoveCheck c = passes(x, d, level_bound);
    if (c.within) record(d, c.cost);
  };

  try_branch(m);
  ie_level = e + 1;
  int listed = 0;
  if (!(use_treeconstraints && (m < ntax || nodeisfix[m]))) list[listed++] = m;
  for (int at = 0; at < listed; ++at) {
    const int p = list[at];
    const int l = lef[p], r = rig[p];
    for (const int c : {l, r})
      if (c > ntax && !(use_treeconstraints && nodeisfix[c])) list[listed++] = c;
    if (ie_pair_precheck && !check_three(down_row(x), branch_row(l), branch_row(r), x, l, r, level_bound).within)
      continue;
    for (const int c : {l, r}) try_branch(c);
  }

  if (!last) {
    for (int i = 0; i < n; ++i) {
      const double bound = moves[i].score;
      const int node = moves[i].destination;
      if ((ncsan16 || ncsan32) && bound > suboptimal + ie_best_score) continue;
      if (bound == ie_best_score && trees_in_mem >= maxtrees && !ie_take_sample) continue;
      insert_node(x, node);
      ++search_anc[ntax];
      if (implied) piwe_unclip_steps(x, node);
      reoptimize_after_move(x);
      if (use_treeconstraints) {
        save_constraint_arrays(e);
        constraint_sizes_for_wagner(x, node);
      }
      if (use_matconstraints) constraint_chars_on_unclip(node, x, 0);
      ie_bound = bound + (useadmins ? sbeyond[e + 1] - sbeyond[e] : 0.0);
      if (ie_bound <= ie_best_score + accept_slack) ienum_add_taxon();
      clip_node(x);
      reoptimize_after_move(node);
      if (implied) best_move_cost = implied_clip_steps(x, node, branch_row(node), down_row(x));
      if (use_matconstraints) constraint_chars_on_clip(node, x);
      if (use_treeconstraints) restore_constraint_arrays(e);
      --search_anc[ntax];
    }
  } else if (n > 0) {
    if (use_treeconstraints) constraint_sizes_for_wagner(x, m);
    if (implied) {
      CandidateMove* best_record = nullptr;
      int best_destination = m;
      const double best = piwe_best_destination(moves + n, &best_record, x, &best_destination, ie_best_score);
      if (best_record && best < ie_best_score) {
        ie_best_score = best;
        reorganize_treechklist(0, best);
      }
    } else if (improved) {
      reorganize_treechklist(0, ie_best_score);
    }
    {
      Keep<char> no_quick_collapse(quick_collapse, 0);
      move_checker(moves + n, marker ? moves : nullptr, x, x, ntax);
    }
    reset_slack_after_storing();
  }
  ie_level = e;
  ie_bound = entry_bound;
}

void set_steps_in_uninfstates() {
  long long steps = 0;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (!cc.active || cc.continuous) continue;
    const uint32_t single = uninf_states[c];
    const uint32_t others = fullsets[c] & ~single;
    if (!single || !others) continue;
    for (int t = 0; t < nt; ++t) {
      if (!taxact[t]) continue;
      const uint32_t cell = matrix_cell(t, c);
      if (cell == MISSING || !cell || (cell & ~single)) continue;
      int forced = 1;
      if (cc.additive) {
        const int low = __builtin_ctz(cell), high = 31 - __builtin_clz(cell);
        const int other_low = __builtin_ctz(others), other_high = 31 - __builtin_clz(others);
        if (low > other_high)
          forced = low - other_high;
        else if (high < other_low)
          forced = other_low - high;
        else
          forced = 0;
      }
      steps += static_cast<long long>(forced) * cc.weight;
    }
  }
  steps_in_uninfstates = static_cast<int>(steps);
}

void fill_sbeyond() {
  if (!useadmins) return;
  sbeyond = static_cast<double*>(loram(sizeof(double) * static_cast<size_t>(ntax + 1)));
  std::fill(sbeyond, sbeyond + ntax + 1, 0.0);
  fullsets = static_cast<uint32_t*>(loram(sizeof(uint32_t) * static_cast<size_t>(std::max(nc, 1))));
  bool* counted = static_cast<bool*>(loram(static_cast<size_t>(std::max(nc, 1))));
  const Keep<char> no_reports = keep_report_status(0);
  const Keep<char> no_interrupts = keep_breakable(0);
  set_all_charcodes();
  for (int c = 0; c < nc; ++c) fullsets[c] = static_cast<uint32_t>(charcodes[c].states);
  set_steps_in_uninfstates();
  // The least weighted steps of the remembered characters over the active taxa.
  auto least_steps = [&]() {
    double sum = 0;
    for (int c = 0; c < nc; ++c) {
      if (!counted[c]) continue;
      const CharCode& cc = charcodes[c];
      sum += cc.weight * (cc.continuous ? cc.contmin : static_cast<double>(cc.minsteps));
    }
    return sum;
  };
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    counted[c] = cc.active && (cc.continuous ? cc.contmax > cc.contmin : cc.minsteps < cc.maxsteps);
  }
  const double full = least_steps() - steps_in_uninfstates;
  sbeyond[ntax - 1] = full;
  for (int i = ntax - 1; i >= 3; --i) {
    if (ladd[i] != 0) taxact[backfrompack[ladd[i]]] = 0;
    set_all_charcodes();
    set_steps_in_uninfstates();
    sbeyond[i - 1] = least_steps() - steps_in_uninfstates;
  }
  for (int k = ntax - 1; k >= 2; --k) sbeyond[k] = full - sbeyond[k];
  sbeyond[ntax] = 0;
  for (int t = 0; t < ntax; ++t) taxact[backfrompack[t]] = 1;
}

void ienumcom() {
  nodaterror("implicit enumeration");
  if (use_treeconstraints) ban_float_constrees("using exact solutions");
  useadmins = 1;
  ie_pair_precheck = 1;
  ie_take_sample = 0;
  for (int c = gtnb(); c != ';'; c = gtnb()) {
    if (c == '!')
      ie_pair_precheck = 0;
    else if (c == '-')
      useadmins = 0;
    else if (c == '&')
      ie_take_sample = 1;
    else
      myerr("Wrong argument: %c", c);
  }
  if (ncsan16 || ncsan32 || dopiwe || actlandnc) useadmins = 0;
  if (engine_kind(CharKind::links).units()) useadmins = ie_pair_precheck = 0;
  if (ie_take_sample) {
    if (suboptimal != 0) errmsg("A sample can be taken only for optimal trees (set suboptimal to 0)");
    if (collapse_level) errmsg("A sample can be taken only for uncollapsed trees (set collapse to \"none\")");
  }
  out_of_new_ienumcom = 1;
  search_anc = anx;

  // The per-level lists (the last level uses the swappers' shared ones).
  ielist = static_cast<int**>(loram(sizeof(int*) * static_cast<size_t>(ntax)));
  ie_moves = static_cast<CandidateMove**>(loram(sizeof(CandidateMove*) * static_cast<size_t>(ntax)));
  for (int level = 0; level < ntax; ++level) {
    ielist[level] = nullptr;
    ie_moves[level] = nullptr;
    if (level < 3 || level > ntax - 2) continue;
    const size_t room = static_cast<size_t>(2 * level - 1);
    ielist[level] = static_cast<int*>(loram(sizeof(int) * room));
    ie_moves[level] = static_cast<CandidateMove*>(loram(sizeof(CandidateMove) * room));
  }
  if (use_treeconstraints)
    for (int*** saved : {&saved_wagsz, &saved_constsz, &saved_constlast, &saved_nodeisfix}) {
      int**& per_level = *saved;
      per_level = static_cast<int**>(loram(sizeof(int*) * static_cast<size_t>(ntax)));
      for (int level = 0; level < ntax; ++level)
        per_level[level] = static_cast<int*>(loram(sizeof(int) * static_cast<size_t>(hinod)));
    }

  // The upper bound: a Wagner tree improved by SPR, quietly.
  {
    const KeepStatusRecords no_records = keep_no_status_records();
    const Keep<char> no_report = keep_report_status(0);
    const Keep<char> no_interrupts = keep_breakable(0);
    derived_values_out_of_date();
    wagner(anx, ranseed);
    ie_best_score = sprswap(anx, 0, 0);
    bound_tree = static_cast<int*>(loram(sizeof(int) * static_cast<size_t>(hinod)));
    std::copy_n(anx, hinod, bound_tree);
  }
  accept_slack = suboptimal + (dopiwe ? 0.002 : 0.0);
  move_checker = check_good_moves_multiple_trees;

  // The order of addition: the outgroup first, then each time the taxon
  // that costs most joined to each taxon already ordered.
  {
    const bool implied = dopiwe != 0;
    const Keep<int> plain = keep_dopiwe(0);
    const Keep<int> equal = keep_uniform_weights(implied ? 1 : uniform_weights);
    if (implied) set_score_checkers();
    for (int t = 0; t < ntax; ++t) {
      std::memcpy(branch_row(t), down_row(t), sizeof(uint32_t) * static_cast<size_t>(char_cells));
      if (contmat && num_cont)
        std::memcpy(contmat[t].row[2], contmat[t].row[0], sizeof(uint32_t) * static_cast<size_t>(num_cont));
    }
    bool* placed = static_cast<bool*>(loram(static_cast<size_t>(ntax)));
    std::fill(placed, placed + ntax, false);
    ladd[0] = 0;
    placed[0] = true;
    for (int k = 1; k < ntax; ++k) {
      double most = -1;
      int chosen = -1;
      for (int t = ntax - 1; t >= 1; --t) {
        if (placed[t]) continue;
        double sum = 0;
        for (int j = 0; j < k; ++j) sum += score_checkers.set_pair(branch_row(ladd[j]), down_row(t), NO_BOUND).cost;
        if (sum > most) {
          most = sum;
          chosen = t;
        }
      }
      ladd[k] = chosen;
      placed[chosen] = true;
    }
  }
  if (dopiwe) set_score_checkers();

  fill_sbeyond();
  Keep<int> enumerating(is_for_ienum, 1);
  Keep<int> no_duplicate_test(skip_duplicate_check, collapse_level ? skip_duplicate_check : 1);
  netnit(ladd[0], ladd[1], ladd[2]);
  const double start = netnitlen(ladd[1], ladd[2], 0);
  ie_bound = start + (useadmins ? sbeyond[3] : 0.0) - (true_num_cont ? 1e-9 : 0.0);
  if (dopiwe) {
    use_implied_weights_set_pair_checker(false);
    suboptimal_limit = suboptimal + ie_best_score;
  } else if (suboptimal != 0) {
    suboptimal_limit = suboptimal + ie_best_score;
  }
  qcolon = quick_collapse;
  iestring = fmt("Searching (score %s)", std::string(treescoretxt(ie_best_score)));
  refresh_report();
  dildit(0, 15, iestring.c_str());
  if (ie_take_sample) {
    randinit();
    ie_sample_count = 0;
    move_checker = check_good_moves_ie_sample;
  }
  ie_level = 3;
  ie_progress = 0;
  try {
    ienum_add_taxon();
  } catch (const EnumerationStopped&) {
    return;
  }

  {
    const Keep<int> reporting = keep_doing_a_search(0);
    erdil();
    if (useadmins) set_all_charcodes();
    put_in_autotreegroups(0, trees_in_mem, "exact_solution");
    isaconstsch();
    joinem(result_line(true));
    newln();
    subcollawarn();
  }
}
