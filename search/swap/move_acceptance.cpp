// Move acceptance and the tree buffer during swapping: how much worse than
// the best known move a candidate may be and still count, the storing of
// equally good rearrangements as new trees of the buffer (collapsed,
// renumbered, looked up in the chain of their checksum), the writing of a
// better tree over the tree being swapped, and the rebuilding of the chains
// when a better tree makes held trees obsolete.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

MoveAcceptanceHooks move_acceptance_hooks;
// The tree-buffer slot of the tree being swapped; negative while the swap
// runs on a tree that is not in the buffer (or no swap runs).
int now_being_swapped = -1;

// The copy of the working tree in row, collapsed by the search collapser and
// renumbered: its checksum.
int collapse_and_renumber(int* row) {
  std::copy_n(search_anc, hinod, row);
  std::fill(tmpsuprt, tmpsuprt + hinod, 0);
  schcollapser(row, tmpsuprt);
  return nodreset(row, tmpsuprt);
}

namespace {

// Scores within this distance are taken as equal where rounding may part them.
constexpr double SCORE_TOLERANCE = 1e-8;

// Which held trees of the chain may equal a candidate of a given score.
enum class Compare { not_above, equal };

// 1 when a tree of the chain k equals the renumbered tree.
bool held_already(const int* tree, int k, double score, Compare how, bool tolerant) {
  ChainTwins twins(tree, k);
  while (const TreeCheck* r = twins.next()) {
    if (r->tree == tree) continue;
    const bool comparable = how == Compare::not_above
                                ? r->score <= score + (tolerant ? SCORE_TOLERANCE : 0.0)
                                : (tolerant ? std::fabs(r->score - score) < SCORE_TOLERANCE : r->score == score);
    if (comparable && equal_trees(tree, r->tree)) return true;
  }
  return false;
}

// Depth of a node of the working tree below the root (bounded walk).
int depth_of(int v) {
  int d = 0;
  while (v != ntax && d < hinod) {
    v = search_anc[v];
    ++d;
  }
  return d;
}

// Whether node a lies in the subtree of node top (walking up from a to stop).
bool lies_below(int a, int top, int stop) {
  for (int v = a, steps = 0; steps < hinod; v = search_anc[v], ++steps) {
    if (v == top) return true;
    if (v == stop) return false;
  }
  return false;
}

// The work both callbacks share around one clip: the weighting flag and the
// negative constraint cells cleared, the constraint arrays kept, the flag
// of a callback's move set; the rerooting of a TBR subtree once, with the
// step counters kept; each candidate inserted, copied and taken back.
class MoveTrial {
 public:
  MoveTrial(int x, int a)
      : x_(x),
        a_(a),
        was_piwe_(dopiwe != 0),
        piwe_(keep_dopiwe(0)),
        neg_cells_(cncneg, 0),
        making_(making_move, 1),
        hanging_(search_anc[x]),
        clip_sister_(sis[x]),
        hanging_entries_{search_anc[hanging_], lef[hanging_], rig[hanging_], sis[hanging_]} {
    if (use_treeconstraints) {
      // The root and every internal node: inactive taxa put the data set's
      // taxon count above the first internal node of the packed numbering.
      const int n = hinod - ntax;
      std::copy_n(tnodsize + ntax, n, bufnodsize + ntax);
      std::copy_n(nodeisfix + ntax, n, bufnodeisfix + ntax);
      if (is_float_constree) std::copy_n(float_nodsize + ntax, n, buffloat_nodsize + ntax);
    }
  }
  ~MoveTrial() {
    // Each trial leaves the entries of the clipped subtree's hanging node
    // and x's sister entry as of its destination: they are set back to the
    // clip's, so that the swapper finds the clip as it made it.
    if (hanging_ != x_) {
      search_anc[hanging_] = hanging_entries_[0];
      lef[hanging_] = hanging_entries_[1];
      rig[hanging_] = hanging_entries_[2];
      sis[hanging_] = hanging_entries_[3];
    }
    sis[x_] = clip_sister_;
    if (use_treeconstraints) {
      const int n = hinod - ntax;
      std::copy_n(bufnodsize + ntax, n, tnodsize + ntax);
      std::copy_n(bufnodeisfix + ntax, n, nodeisfix + ntax);
      if (is_float_constree) std::copy_n(buffloat_nodsize + ntax, n, float_nodsize + ntax);
    }
  }
  MoveTrial(const MoveTrial&) = delete;
  MoveTrial& operator=(const MoveTrial&) = delete;

  bool was_piwe() const { return was_piwe_; }

  // Under TBR with an internal x rooted elsewhere than at the clip: reroots
  // the subtree at a (once), keeping the step counters and redoing the down
  // pass of the rerooted subtree when the collapsed tree needs exact sets.
  void reroot_once() {
    if (rerooted_ || !tbring || x_ <= ntax || a_ == x_ || search_anc[a_] == x_) return;
    const int left = lef[x_];
    restore_to_ = lies_below(a_, left, x_) ? sis[left] : left;
    reroot_clipped(a_, x_);
    rerooted_ = true;
    if (collapse_level > 0) {
      keep_counters();
      redo_down_pass_on_path(left, x_);
    }
  }

  // Joins x above d, with the incremental update the collapser needs.
  void insert(int d) {
    insert_node(x_, d);
    if (collapse_level <= 0) return;
    if (tbr_distlim)
      reoptimize_after_move_noclusters(x_);
    else
      reoptimize_after_move(x_);
    if (use_constraints) {
      update_node_sizes(x_, sister_before_, d);
      constraint_chars_on_unclip(d, x_, 1);
    }
  }

  // Takes the move back: x clipped again from beside d.
  void take_back(int d) {
    clip_node(x_);
    ++acceprearrangs;
    last_destination_ = d;
    if (collapse_level <= 0) return;
    if (use_constraints) {
      update_node_sizes(x_, d, sister_before_);
      constraint_chars_on_clip(d, x_);
    }
    const int r = tbring ? x_ : -1;
    if (tbr_distlim)
      reoptimize_after_clip_noclusters(d, r);
    else
      reoptimize_after_clip(d, r);
  }

  // The clip's own rooting back, with its sets and counters.
  void restore_rooting() {
    if (!rerooted_) return;
    reroot_clipped(restore_to_, x_);
    if (collapse_level <= 0) return;
    redo_down_pass_on_path(a_, x_);
    give_back_counters();
    if (tbr_distlim)
      reoptimize_after_clip_noclusters(last_destination_, x_);
    else
      reoptimize_after_clip(last_destination_, x_);
  }

  void set_clip_site(int s) { sister_before_ = s; }

 private:
  int x_, a_;
  bool was_piwe_;
  Keep<int> piwe_;
  Keep<int> neg_cells_;
  Keep<int> making_;
  bool rerooted_ = false;
  bool counters_kept_ = false;
  int restore_to_ = -1;
  int last_destination_ = 0;
  int sister_before_ = 0;
  int hanging_, clip_sister_;
  int hanging_entries_[4];  // parent, children and sister of the hanging node

  bool counters_matter() const { return !uniform_weights || was_piwe_; }
  void keep_counters() {
    if (!counters_matter()) return;
    for (int i = num_packed_chars; i < totnc; ++i) tbrbufsteps[i] = indcc[i].steps;
    for (int i = 0; i < num_cont; ++i) conttbrbufsteps[i] = contcodes[i].steps;
    counters_kept_ = true;
  }
  void give_back_counters() {
    if (!counters_kept_) return;
    for (int i = num_packed_chars; i < totnc; ++i) indcc[i].steps = tbrbufsteps[i];
    for (int i = 0; i < num_cont; ++i) contcodes[i].steps = conttbrbufsteps[i];
  }
};

// Whether the quick-collapse filter may judge the moves of this clip: not
// for a better move, and not under TBR when a supported node lies between
// a's parent and x (the rerooting itself changes the collapsed tree).
bool quick_filter_allowed(const CandidateMove* best, int x, int a) {
  if (best) return false;
  if (!tbring || x <= ntax || a == x) return true;
  for (int v = search_anc[a], steps = 0; v != x && steps < hinod; v = search_anc[v], ++steps)
    if (nodsuprt[v]) return false;
  return true;
}

}  // namespace

// The move of x to d gives the collapsed tree it was clipped from: d hangs
// below the unsupported node s, or d's parent is reached from s's parent
// (or the other way) through unsupported branches only.
bool same_collapsed_tree(int d, int s) {
  if (search_anc[d] == s && !nodsuprt[s]) return true;
  int c = search_anc[s], b = search_anc[d];
  int dc = depth_of(c), db = depth_of(b);
  int deep = c, other = b, steps = dc - db;
  if (db > dc) {
    deep = b;
    other = c;
    steps = db - dc;
  }
  for (; steps > 0; --steps) {
    if (nodsuprt[deep]) return false;
    deep = search_anc[deep];
  }
  return deep == other;
}

double set_accept_slack(int keep_equal, int buffer_full, double score) {
  const bool landmarks = actlandnc != 0;
  if (swapcollapse || (keep_equal && !buffer_full)) {
    if (suboptimal == 0) {
      accept_slack = dopiwe ? 0.001 : landmarks ? 1 : 0;
    } else {
      suboptimal_limit = std::min(suboptimal_limit, score + suboptimal);
      accept_slack = std::max(0.0, suboptimal_limit - score);
      if (dopiwe || landmarks) accept_slack += 0.001;
    }
  } else {
    accept_slack = dopiwe ? 0.001 : landmarks ? 1 : num_cont ? 0 : -1;
  }
  return accept_slack;
}

double set_accept_slack_twin(int buffer_full, double score) { return set_accept_slack(1, buffer_full, score); }

void reset_move_checker() { move_checker = check_good_moves_multiple_trees; }

int check_good_moves_multiple_trees(CandidateMove* end, CandidateMove* best, int x, int a, int s) {
  int result = 0;
  std::optional<double> filled_at;  // the score at which the buffer filled up
  {
    MoveTrial trial(x, a);
    trial.set_clip_site(s);
    const bool quick = quick_filter_allowed(best, x, a) && quick_collapse && collapse_level;
    const bool tolerant = num_cont || actlandnc || trial.was_piwe();
    int best_was_at = 0;
    double best_score = 0;
    if (best) {
      best_was_at = static_cast<int>(best - gooddest);
      best_score = best->score;
      std::swap(best->score, gooddest[0].score);
      std::swap(best->destination, gooddest[0].destination);
    }
    // In its own rooting the subtree joined beside s or beside s's new
    // sister gives the tree it was clipped from, or one that the clip of
    // that sister gives; rerooted, both are rearrangements of their own.
    const bool own_rooting = !tbring || x < ntax || a == x || search_anc[a] == x;
    for (CandidateMove* r = gooddest; r < end; ++r) {
      if (trees_in_mem >= maxtrees) break;
      const int d = r->destination;
      if (d < 0) continue;
      const bool best_move = best && r == gooddest;
      if (best && score_beyond(r->score, best_score + suboptimal)) continue;
      if (!best_move) {
        if (own_rooting && search_anc[d] == search_anc[s]) continue;
        if (quick && same_collapsed_tree(d, s)) continue;
      }
      if (relative_suboptimal > 0) {
        if (actlandnc) move_acceptance_hooks.set_curland_updn(r->land_up, r->land_down);
        if (score_checkers.relative_fit_difference(a, d) > relative_suboptimal) continue;
      }
      trial.reroot_once();
      trial.insert(d);
      const int n = trees_in_mem;
      int position = static_cast<int>(r - gooddest);
      if (best && position == 0)
        position = best_was_at;
      else if (best && position == best_was_at)
        position = 0;
      if (actlandnc) engine_kind(CharKind::landmarks).tree_to_set(position);
      int* row = mem_tree[n];
      const int k = collapse_and_renumber(row);
      const bool duplicate = !skip_duplicate_check && held_already(row, k, r->score, Compare::not_above, tolerant);
      if (!duplicate) {
        treechk[n].score = r->score;
        treechk[n].checksum = k;
        push_record(n);
        set_trees_in_mem(trees_in_mem + 1);
      }
      trial.take_back(d);
      if (best_move && duplicate && suboptimal == 0) result = 1;
      if (trees_in_mem == maxtrees) {
        filled_at = r->score;
        break;
      }
    }
    trial.restore_rooting();
  }
  // With the weighting flag back, so that the slack is that of the weighting in force.
  if (filled_at) set_accept_slack(0, 0, *filled_at);
  return result;
}

int replace_in_mem_tree(CandidateMove* record, int x, int a) {
  MoveTrial trial(x, a);
  const int d = record->destination;
  trial.set_clip_site(sis[x]);
  if (actlandnc) engine_kind(CharKind::landmarks).tree_to_set(static_cast<int>(record - gooddest));
  trial.reroot_once();
  trial.insert(d);
  const int k = collapse_and_renumber(bufprvtree);
  const int duplicate = overwrite_swapped_tree(bufprvtree, k, record->score, trial.was_piwe());
  trial.take_back(d);
  trial.restore_rooting();
  return duplicate;
}

int overwrite_swapped_tree(const int* row, int k, double score, bool implied) {
  if (!skip_duplicate_check) {
    const Compare how = num_cont ? Compare::not_above : Compare::equal;
    const bool tolerant = num_cont || actlandnc || implied;
    if (held_already(row, k, score, how, tolerant)) return 1;
  }
  const int n = now_being_swapped;
  unchain_record(n);
  std::copy_n(row, hinod, mem_tree[n]);
  treechk[n].score = score;
  treechk[n].checksum = k;
  push_record(n);
  return 0;
}

void reorganize_treechklist(int N, double score) {
  if (suboptimal != 0) {
    suboptimal_limit = std::min(suboptimal_limit, score + suboptimal);
    if (chained_scores_within(trees_in_mem, suboptimal_limit)) {
      // No tree is beyond the limit: every tree keeps its slot.
      if (current_treenum >= trees_in_mem && current_treenum >= N) current_treenum = trees_in_mem;
      rechain_in_slot_order(trees_in_mem);
      return;
    }
    for (int i = N; i < trees_in_mem; ++i)
      if (i != now_being_swapped && score_beyond(treechk[i].score, suboptimal_limit))
        treechk[i].checksum = TREECHK_DISCARD;
    int kept = N, current = current_treenum, swapped = now_being_swapped;
    for (int i = N; i < trees_in_mem; ++i) {
      // A tree marked for discarding hands its number on to the next kept one.
      if (i == current_treenum) current = kept;
      if (i == now_being_swapped) swapped = kept;
      if (treechk[i].checksum == TREECHK_DISCARD) continue;
      if (kept != i) {
        std::copy_n(mem_tree[i], hinod, mem_tree[kept]);
        treechk[kept].score = treechk[i].score;
        treechk[kept].checksum = treechk[i].checksum;
      }
      ++kept;
    }
    if (current_treenum >= trees_in_mem && current_treenum >= N) current = kept;
    // Trees moved down: their records are chained afresh.
    if (kept != trees_in_mem) empty_treechklist();
    set_trees_in_mem(kept);
    current_treenum = current;
    now_being_swapped = swapped;
  } else {
    set_trees_in_mem(N);
    current_treenum = N;
  }
  rechain_in_slot_order(trees_in_mem);
}
