// The TBR swapper: every subtree of the tree is clipped in turn and tried in
// every rooting on every branch of the remaining tree, a better
// rearrangement being made as soon as one is found. Candidates are priced
// incrementally by the score checkers on the state sets kept current after
// each clip; destinations and rerooting points are screened by node cluster
// first, so that one failed check on the unions rejects a whole cluster. In
// multiple-tree mode the moves as good as the best (or within the
// suboptimal tolerance) go to the move checker, which stores their trees.
//
// The shared steps of the swap (also those of the limited swapper) are the
// members of TbrSwap.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "search/swap/tbr_swap.h"
#include "trees/trees.h"

int skipclips = 0;
int keep_destination_lists = 1;
unsigned char* skipcliplist = nullptr;

namespace {

// The floor of insertion costs: no insertion costs less.
constexpr double FLOOR = 0;

bool fixed(int v) { return use_treeconstraints && nodeisfix && nodeisfix[v]; }

}  // namespace

void set_swap_reports() {
  search_settings.xreports = ntax == realntax && !swapcollapse
                                 ? xreport_status_reps | xreport_status_time | xreport_status_trees | report_status
                                 : 0;
}

TbrSwap::TbrSwap(int* tree, int treenum, int mode, bool limited, PerturbationRule* perturbation)
    : suboptimal_(suboptimal),
      tbring_(tbring),
      order_list_(prearranglist),
      tree_(tree),
      treenum_(treenum),
      limited_(limited),
      perturbation_(perturbation),
      update_(ands_in_use ? reoptimize_after_clip_inters : reoptimize_after_clip) {
  // No parallel task shares out the clips (zapswap).
  search_anc = tree;
  const bool all_terminals = ntax == realntax;
  // The clipping order: preprocessed (asked for once), random, or plain.
  bool random_order = false;
  if (perturbation_) {
    // The perturbation pass clips in an order of its own.
  } else if (all_terminals && use_prearrangs == 2) {
    use_prearrangs = 1;
    order_ = order_memory_.take<int>(hinod);
    std::fill(order_, order_ + hinod, 0);
    prearranglist = order_;
    create_clip_list();
  } else if (randomize_clipping_sequence) {
    order_ = order_memory_.take<int>(hinod);
    quick_randomlist(hinod, order_, 0, 0);
    random_order = true;
  }
  tbring = 1;
  landmark_ = actlandnc > 0;
  if (landmark_) engine_kind(CharKind::landmarks).minimum_changed(1);
  score_ = exact_ = optimize_for_swapping(tree);
  clips_per_report = 10;
  if (ntax <= 49 && all_terminals) clips_per_report = 2;
  // A negative mode starts at the internal nodes and passes over the small
  // clips that the SPR swap before it has tried; with a random order it
  // keeps trees as a positive mode does.
  small_clips_ = mode < 0;
  const bool single = mode == 0 || (mode < 0 && !random_order);
  if (mode < 0 && !random_order) {
    failures_ = ntax - 1;
    cursor_ = ntax;
  } else {
    failures_ = 1;
    // Entry 0 of a clipping order names no clip.
    cursor_ = order_ ? 1 : 0;
  }
  if (use_constraints) prepare_constraints(tree);
  if (asymmetric_fits()) set_sankoff_base_steps();
  if (perturbation_) {
    // Ratchet form: moves as good as the last one taken; drift form: moves
    // up to suboptimal worse than it.
    accept_slack = perturbation_->drift ? suboptimal : 0;
    mode_flag_ = 0;
  } else if (single) {
    suboptimal = 0;
    set_accept_slack(0, buffer_full(), score_);
    mode_flag_ = 0;
  } else {
    set_accept_slack(mode, buffer_full(), score_);
    mode_flag_ = mode;
    if (swapcollapse) {
      // No move is made: every acceptable candidate goes to the collapsing
      // (or Bremer) callback, which walks the paths of the moves on the whole tree.
      if (swapcollapse_exlist) collapse_exclusion_list();
      filldistoroot();
      move_checker = swapcollapse == 2 ? check_good_moves_for_bremer : check_good_moves_for_collapsing;
      if (swapcollapse == 2) bremer_compval = score_;
      if (mark_the_floaters) {
        mark_the_floaters = 0;
        move_checker = check_good_moves_for_floaters;
      }
    } else if (quick_collapse && collapse_level) {
      filldistoroot();
      schcollapser(tree, nodsuprt);
    }
  }
  if (user_cuts_for_report) clips_per_report = user_cuts_for_report;
  if (perturbation_) clips_per_report = have_asymmetric ? 3 : 15;
  // The limited swapper finds its candidates without clusters: every node in cluster 0.
  if (limited_) std::fill(isinclu, isinclu + hinod, 0);
  if (pre_clip_fits_wanted()) store_pre_clip_fits();
  keep_orders_ = keep_destination_lists && !limited_ && !swapcollapse;
  if (landmark_) {
    // Every clip reports; the moves are made by whole optimisations, so no
    // destination lists are kept.
    clips_per_report = 1;
    keep_orders_ = false;
    const EngineKind& lm = engine_kind(CharKind::landmarks);
    if (!limited_ && !perturbation_) {
      if (lm.dynamic_margin()) lm.start_phase();
      if (suboptimal != 0) suboptimal_limit = suboptimal + score_ + 1e-7;
    }
  }
}

bool TbrSwap::next_node(int& node) {
  // A new stage of the landmark error margin starts a whole cycle of clips.
  if (landmark_ && !perturbation_) failures_ = handle_late_plandsch_errmarg(failures_);
  if (failures_ >= hinod) return false;
  if (cursor_ % clips_per_report == 0) {
    if (landmark_ && swapcollapse && !perturbation_) {
      // A collapsing swap has no score to show: it shows the tree whose
      // moves it marks, and how far its cycle of clips has come.
      const int marking = engine_kind(CharKind::landmarks).marking_tree();
      if (marking >= 0) dildit(failures_, hinod, fmt("Swapping %i", marking).c_str());
    } else {
      report_search_status(0, score_);
    }
    if (userstop) return false;
  }
  if (order_) {
    node = order_[cursor_];
    if (++cursor_ == hinod) cursor_ = 1;
  } else {
    if (++cursor_ == hinod) cursor_ = 1;
    node = cursor_;
  }
  return true;
}

bool TbrSwap::pass_after_count(int node) const {
  if (small_clips_ && tnodsize[node] < 3) return true;
  if (!use_treeconstraints || !nodeisfix) return false;
  // Under hard tree constraints a node between closed groups has nowhere to go.
  const int p = search_anc[node];
  if (!(fixed(p) && fixed(sis[node]) && (node < ntax || (fixed(lef[node]) && fixed(rig[node]))))) return false;
  if (!is_float_constree || !float_nodsize) return true;
  return float_nodsize[node] != 0 && p != ntax && float_nodsize[p] != float_nodsize[search_anc[p]];
}

void TbrSwap::clip(int node, bool lists) {
  // A search walks the clusters: those of the moves made are formed first.
  if (lists) form_due_clusters();
  node_ = node;
  s_ = sis[node];
  r0_ = node < ntax ? node : rig[node];
  // With asymmetric step matrices a subtree of three or more terminals
  // costs more or less in another rooting: no insertion cost is a floor then.
  rerooting_ = (have_asymmetric || engine_kind(CharKind::links).asymmetric()) && node > ntax;
  const bool kept = lists && kept_orders();
  if (kept) orders_.ready();
  clip_node(node);
  shape_.touch(search_anc[s_]);
  hang_ = search_anc[node];
  undo_.open();
  if (!lists) {
    desend_ = deslist;
    rootend_ = rootlist;
  }
  if (limited_) {
    if (lists) make_root_n_target_lists(node, s_, &rootend_, &desend_);
    reoptimize_after_clip_noclusters(s_, node);
  } else {
    if (lists && (!kept || !orders_.lists_after_clip(node, s_, &rootend_, &desend_)))
      reassign_clusters(node, s_, &rootend_, &desend_);
    update_(s_, node);
  }
  if (use_constraints) constraint_chars_on_clip(s_, node);
  if (s_ == 0) restart_outgroup_cluster();
}

void TbrSwap::form_due_clusters() {
  if (!clusters_due_) return;
  clusters_due_ = false;
  // Formed on the child order the last move left, as if formed right after
  // it: the put-backs since (of moves refused) turn child slots, and the
  // tree keeps them turned.
  shape_.settled_order_in(turned_);
  rebuild_node_clusters(true);
  shape_.settled_order_out(turned_);
}

void TbrSwap::redo_only_missing() {
  // The move changes the terminals below the nodes of the old and the new
  // path and, with a rerooting, below the nodes of the subtree's path to its
  // new root: every node's row is formed again (children before parents),
  // and every cluster's mask from the rows of its members, so that no mask
  // claims a cell missing in which a member now holds a state.
  const int n = binoptlist(search_anc, nodlist);
  for (int at = n - 1; at >= 0; --at) set_onlymissmat(nodlist[at]);
  for (int k = 0; k < numclusters; ++k) std::fill(clusmat[k].missmask, clusmat[k].missmask + onlymissmat_size, ~0u);
  for (int v = 0; v < hinod; ++v) {
    if (v == ntax || isinclu[v] >= numclusters) continue;
    uint32_t* mask = clusmat[isinclu[v]].missmask;
    const uint32_t* row = onlymissmat[v];
    for (int w = 0; w < onlymissmat_size; ++w) mask[w] &= row[w];
  }
}

void TbrSwap::set_bound(double best) { bound_ = best + accept_slack + (num_cont && !dopiwe ? 0.999 : 0.0); }

bool TbrSwap::price_former_place() {
  const uint32_t* place = pem[s_].row[ROW_BRANCH];
  const uint32_t* moving = node_ < ntax ? pem[node_].row[ROW_DOWN] : pem[lef[node_]].row[ROW_BRANCH];
  double x0;
  if (dopiwe) {
    // The steps of the subtree's attachment leave the counters until it goes
    // back; with asymmetric step matrices the steps of every rooting follow.
    x0 = implied_clip_steps(node_, s_, place, moving);
    if (asymmetric_fits()) asym_cluster_cost_minima(node_);
    if (asymmetric_complex_fits()) engine_kind(CharKind::links).rooting_fits(node_);
  } else {
    x0 = check_pair(place, moving, node_ < ntax ? node_ : lef[node_], s_, 0, ABSENT_BOUND).cost;
  }
  if (landmark_) {
    // The landmark part of the clip is estimated on the divided tree.
    onedimdec_ = x0;
    onedimdiv_ = onedimwhole - x0;
    twodimdec_ = engine_kind(CharKind::landmarks).decrease(tree_, node_, s_);
    twodimdiv_ = twodimwhole - twodimdec_;
    x0 += twodimdec_;
  }
  best_move_cost = flushed_cost_ = x0;
  set_bound(x0);
  best_dest_ = flushed_dest_ = s_;
  best_root_ = flushed_root_ = r0_;
  candidate_end_ = gooddest;
  better_ = nullptr;
  if (perturbation_) {
    // Every clip is searched: a move of equal cost perturbs the tree too.
    perturbation_->reference = x0;
    if (perturbation_->drift) bound_ = score_checkers.fill_onclip_diff(node_, s_, moving, bound_);
    // The landmark ratchet takes moves worse by its tolerance factor.
    if (landmark_ && !perturbation_->drift) bound_ += (perturbation_->factor - 1) * score_;
    return true;
  }
  if (suboptimal > 0 && relative_suboptimal > 0 && mode_flag_ && collecting())
    bound_ = score_checkers.fill_onclip_diff(node_, s_, moving, bound_);
  // Kept to one tree, a subtree that costs nothing where it is cannot go anywhere cheaper.
  return !((mode_flag_ == 0 || !collecting()) && x0 == FLOOR && !rerooting_);
}

bool TbrSwap::consider(int d, int q, double x) {
  if (landmark_) return perturbation_ ? perturb_landmark(d, q, x) : consider_landmark(d, q, x);
  if (perturbation_) {
    // The move taken last stands; the bound follows it.
    if (perturbation_->takes(d, q, x)) {
      best_dest_ = d;
      best_root_ = q;
      if (!dopiwe) score_ -= best_move_cost - x;
      best_move_cost = x;
      set_bound(x);
    }
    return false;
  }
  const bool better = x < best_move_cost && !swapcollapse;
  if (mode_flag_ || dopiwe) {
    CandidateMove* r = candidate_end_++;
    r->score = score_ - (best_move_cost - x);
    r->destination = d;
    r->land_up = r->land_down = 0;
    if (better) better_ = r;
  }
  if (better) {
    best_dest_ = d;
    best_root_ = q;
    if (!dopiwe) score_ -= best_move_cost - x;
    best_move_cost = x;
    set_bound(x);
  }
  return mode_flag_ == 0 && !dopiwe && x == FLOOR && !rerooting_;
}

void TbrSwap::lower_bound_by(double cost) {
  bound_ += bound_shift_ - cost;
  bound_shift_ = cost;
}

bool TbrSwap::flush(int q) {
  CandidateMove* const end = candidate_end_;
  candidate_end_ = gooddest;
  CandidateMove* better = better_;
  better_ = nullptr;
  if (landmark_) {
    flush_landmark(end, q, better);
    if (swapcollapse) return stop_ != 0;
  } else if (swapcollapse) {
    return flush_for_collapsing(end, q);
  }
  if (dopiwe && !landmark_) {
    // The candidates scored exactly: the best one is a move only when it
    // beats the tree as it stands. (The landmark recheck has scored them
    // already, and dropped candidates carry no destination.)
    CandidateMove* record = nullptr;
    int destination = -1;
    const double best = piwe_best_destination(end, &record, q, &destination, exact_);
    if (record && best < exact_ - SCORE_MARGIN) {
      best_dest_ = destination;
      best_root_ = q;
      score_ = exact_ = best;
      better = record;
    } else {
      better = nullptr;
      best_dest_ = flushed_dest_;
      best_root_ = flushed_root_;
      best_move_cost = flushed_cost_;
    }
  }
  const bool changed = best_dest_ != flushed_dest_ || best_root_ != flushed_root_;
  flushed_dest_ = best_dest_;
  flushed_root_ = best_root_;
  flushed_cost_ = best_move_cost;
  if (mode_flag_ == 0) {
    set_bound(best_move_cost);
    return false;
  }
  // The move checker tries the candidates on the tree, and a trial may turn
  // the children of a destination's parent or of the clipped subtree: the
  // kept lists are formed afresh at the next clip.
  orders_.forget();
  if (!changed || !better) {
    if (!buffer_full()) stop_ = move_checker(end, nullptr, node_, q, s_);
  } else {
    // A better tree: the trees now beyond the limit leave the buffer, and
    // the improved tree takes the place of the one being swapped.
    reorganize_treechklist(treenum_, score_);
    set_accept_slack_twin(buffer_full(), score_);
    bool call = true;
    const bool held = now_being_swapped >= 0 && now_being_swapped < trees_in_mem;
    if (held && (buffer_full() || score_beyond(treechk[now_being_swapped].score, score_ + suboptimal))) {
      if (replace_in_mem_tree(better, node_, q)) {
        stop_ = 1;
        call = false;
      } else {
        better->destination = -1;
      }
    }
    if (call && !buffer_full()) stop_ = move_checker(end, better, node_, q, s_);
  }
  // The slack may have changed with the buffer: the bound follows it.
  set_bound(best_move_cost);
  return stop_ != 0;
}

bool TbrSwap::flush_for_collapsing(CandidateMove* end, int q) {
  // Under implied weighting the candidates are scored exactly, and those
  // beyond the acceptance limit dropped.
  if (dopiwe)
    for (CandidateMove* r = gooddest; r < end; ++r) {
      r->score = (xdopiwe_stat ? xpiwe_full_move_score : piwe_full_move_score)(q, r->destination);
      if (r->score > exact_ + accept_slack + SCORE_MARGIN) r->destination = -1;
    }
  stop_ = move_checker(end, nullptr, node_, q, s_);
  return stop_ != 0;
}

bool TbrSwap::finish_clip() {
  if (best_dest_ == s_ && best_root_ == r0_) {
    put_back();
    return true;
  }
  return make_move();
}

void TbrSwap::put_back() {
  shape_.touch_rerooting(r0_, node_);
  reroot_clipped(r0_, node_);
  insert_node(node_, s_);
  shape_.touch_insertion(node_);
  if (kept_orders()) orders_.after_put_back(node_, s_);
  if (dopiwe) piwe_unclip_steps(node_, s_);
  // The rows of the tree before the clip from the log, else by a walk.
  if (!undo_.restore()) {
    if (limited_)
      reoptimize_after_move_noclusters(s_);
    else
      update_(s_, -1);
  }
  // Clusters still to be formed are formed from the nodes' sets as the tree
  // stands again: the sets the move left marked changed are formed again
  // with those of the clip.
  if (clusters_due_)
    form_due_clusters();
  else if (!limited_)
    refresh_cluster_sets();
  if (use_constraints) constraint_chars_on_unclip(s_, node_, 0);
  ++failures_;
}

void TbrSwap::take_move(int q, int d, double x, double score) {
  best_dest_ = d;
  best_root_ = q;
  best_move_cost = x;
  score_ = exact_ = score;
}

void TbrSwap::place_only() {
  form_due_clusters();
  undo_.drop();
  orders_.forget();
  shape_.forget();
  reroot_clipped(best_root_, node_);
  insert_node(node_, best_dest_);
}

bool TbrSwap::make_move() {
  const int d = best_dest_, q = best_root_;
  undo_.drop();
  orders_.forget();
  if (mode_flag_ == 0) ++acceprearrangs;
  if (mode_flag_ && stop_) {
    // The improved tree is already held: the swap ends with it.
    shape_.forget();
    reroot_clipped(q, node_);
    insert_node(node_, d);
    return false;
  }
  const double running = score_;
  double fresh = score_;
  // Under asymmetric step matrices (of characters or complexes) the costs
  // kept per node for rerooting follow no incremental update: the tree is
  // optimised whole after a move.
  if (landmark_ || use_safe_unclip || have_asymmetric || engine_kind(CharKind::links).asymmetric()) {
    // With landmarks the tree is built as the exact rescoring built it, so
    // that its whole optimisation gives the same score.
    shape_.forget();
    // The whole optimisation forms the clusters afresh.
    clusters_due_ = false;
    if (landmark_) {
      engine_kind(CharKind::landmarks).make_move(tree_, node_, q, d);
    } else {
      reroot_clipped(q, node_);
      insert_node(node_, d);
    }
    fresh = optimize_for_swapping(tree_);
    if (limited_) std::fill(isinclu, isinclu + hinod, 0);
    if (asymmetric_fits()) set_sankoff_base_steps();
  } else {
    if (dopiwe) {
      // The exact score, then the counters of the tree with the subtree
      // joined in its new rooting (its branch rows at q).
      fresh = (xdopiwe_stat ? xpiwe_full_move_score : piwe_full_move_score)(q, d);
      Keep<int> branch_rows(unclip_uses_branch_set, 1);
      piwe_unclip_steps(q, d);
    }
    if (node_ > ntax && search_anc[q] != node_) {
      const int left = lef[node_];
      shape_.touch_rerooting(q, node_);
      reroot_clipped(q, node_);
      // The down passes redone along the rerooted path count steps that
      // the counters already hold.
      const bool keep = !uniform_weights || dopiwe;
      if (keep) {
        for (int i = num_packed_chars; i < totnc; ++i) tbrbufsteps[i] = indcc[i].steps;
        for (int i = 0; i < num_cont; ++i) conttbrbufsteps[i] = contcodes[i].steps;
      }
      redo_down_pass_on_path(left, node_);
      if (keep) {
        for (int i = num_packed_chars; i < totnc; ++i) indcc[i].steps = tbrbufsteps[i];
        for (int i = 0; i < num_cont; ++i) contcodes[i].steps = conttbrbufsteps[i];
      }
    }
    insert_node(node_, d);
    shape_.touch_insertion(node_);
    if (limited_) {
      shape_.forget();
      reoptimize_after_move_noclusters(d);
      // The clade sizes follow the move (the counts and the small-clip rule read them).
      binmksis(tree_);
      binoptlist(tree_, nodlist);
    } else {
      update_(d, -1);
      const bool settled = kept_shape();
      if (settled)
        shape_.settle();
      else
        shape_.forget();
      // With the shape kept nothing reads the clusters before the next
      // search: moves made one after another without a search between them
      // (those another copy of a shared swap reports) form them once.
      if (settled && !ands_in_use)
        clusters_due_ = true;
      else
        rebuild_node_clusters(settled);
      if (ands_in_use) redo_only_missing();
    }
  }
  // (A landmark perturbation keeps the exact score of the move taken.)
  if (!(landmark_ && perturbation_)) score_ = fresh;
  if (dopiwe) exact_ = fresh;
  // The sets' fits of the tree as the move left it.
  if (pre_clip_fits_wanted()) store_pre_clip_fits();
  const bool continuous = num_cont && !dopiwe && !landmark_;
  if (continuous) {
    const double n = std::floor(score_);
    score_ = n + std::trunc((score_ - n + 0.0001) * 1000) / 1000;
  }
  failures_ = mode_flag_ ? 1 : 2;
  // (A perturbation pass under implied weighting keeps no running score.)
  const bool running_kept = !(perturbation_ && (dopiwe || landmark_));
  if (!continuous && running_kept && std::fabs(running - fresh) > 1e-11) {
    std::string what;
    if (landmark_ && !limited_)
      what = fmt("\nOOpps --- tbr-lmrk, move %i(%i) -> %i, score is %s", node_, q, d, treescoretxt(fresh));
    else if (spr_form_)
      what = fmt("\nOOpps --- spr, move %i -> %i, score is %s", node_, d, treescoretxt(fresh));
    else
      what = fmt("\nOOpps --- tbr, move %i(%i) -> %i, score is %s", node_, q, d, treescoretxt(fresh));
    joinem(what, fmt(" error: %g", std::fabs(running - fresh)), "\n");
  }
  if (use_constraints) prepare_constraints(tree_);
  if (mode_flag_ && quick_collapse && collapse_level) {
    filldistoroot();
    schcollapser(tree_, nodsuprt);
  }
  small_clips_ = false;
  return true;
}

double TbrSwap::finish() {
  form_due_clusters();
  tbring = 0;
  if (landmark_ && !perturbation_) {
    // The margin of the last stage holds after the swap.
    at_stage_plandsch_errmarg = 6;
    if (numstages_plandsch_errmarg > 0)
      plandsch_errmarg = stage_plandsch_errmarg[std::min(numstages_plandsch_errmarg, ERRMARG_STAGES) - 1];
  }
  // A swap with landmarks stopped by the user or the time-out does not
  // score its tree once more to check it: the scoring is costly, and the
  // tree is scored again when it is stored.
  if (landmark_ && userstop) return best_move_cost = score_;
  const double result = optimize_for_limited_swapping(tree_);
  best_move_cost = result;
  const double expected = dopiwe && !landmark_ ? exact_ : score_;
  if (std::fabs(result - expected) > 1e-8) {
    // Landmark minima lowered during the search change the scores of trees seen before.
    if (landmark_ && engine_kind(CharKind::landmarks).minimum_changed(0))
      warnem(
          fmt("\nThe score after finishing TBR was expected to be %.10f\nbut it is %.10f, probably as a result "
              "of the\nchange during the search for the minimum in some chars.",
              expected, result));
    else
      errmsg(fmt("\nInternal error in TBR calculations, expected %.10f, is %.10f", expected, result));
  }
  if (landmark_ && swapcollapse) erdil();
  return result;
}

bool TbrSwap::consider_landmark(int d, int q, double x) {
  const EngineKind& lm = engine_kind(CharKind::landmarks);
  const double twodiminc = lm.join_increase(tree_, node_, q, d);
  const double cost = x + twodiminc;
  const double estimate = onedimdiv_ + twodimdiv_ + cost;
  // Collecting suboptimal trees: the relative fit difference screens first.
  if (mode_flag_ && suboptimal > 0 && relative_suboptimal > 0 && estimate > score_) {
    double r = cost > 0 ? (cost - (onedimdec_ + twodimdec_)) / cost : 0;
    if (r <= relative_suboptimal) {
      lm.quick_move_update();
      r = score_checkers.relative_fit_difference(q, d);
    }
    if (r > relative_suboptimal) {
      lm.restore_working(node_, hang_);
      return false;
    }
  }
  // An estimate beyond the limit by less than its error margin gets a
  // second guess, which relaxes the nodes around the insertion.
  const double limit = score_ + suboptimal;
  if (estimate > limit) {
    if (estimate - plandsch_errmarg * twodiminc > limit || !lm.second_guesses()) {
      lm.restore_working(node_, hang_);
      return false;
    }
    if (estimate - lm.second_guess(tree_, node_, q, d) > limit) return false;
  } else {
    lm.restore_working(node_, hang_);
  }
  CandidateMove* r = candidate_end_++;
  r->score = onedimdiv_ + x;
  r->estimate = estimate;
  r->destination = d;
  r->land_up = r->land_down = 0;
  // The bound is tightened by half the landmark estimate only, so that
  // moves whose exact score may still be better pass the checks.
  const double half = cost + 0.5 * twodiminc;
  if (swapcollapse) return false;
  if (cost < best_move_cost) better_ = r;
  if (half < best_move_cost) {
    best_dest_ = d;
    best_root_ = q;
    best_move_cost = half;
    set_bound(half);
  }
  return false;
}

void TbrSwap::flush_landmark(CandidateMove* end, int q, CandidateMove*& better) {
  CandidateMove* record = nullptr;
  int destination = -1;
  const double m =
      engine_kind(CharKind::landmarks).recheck(tree_, end, &record, node_, q, &destination, score_, mode_flag_);
  if (ntax > 20) report_search_status(0, std::min(m, score_));
  if (record && m < score_ - 1e-9 && !swapcollapse) {
    best_dest_ = destination;
    best_root_ = q;
    score_ = m;
    best_move_cost = m - onedimdiv_ - twodimdiv_;
    better = record;
    if (!limited_ && suboptimal != 0) suboptimal_limit = suboptimal + score_ + 1e-7;
    return;
  }
  // Nothing better: the best move is the one held before the block.
  better = nullptr;
  best_dest_ = flushed_dest_;
  best_root_ = flushed_root_;
  best_move_cost = flushed_cost_;
  if (swapcollapse && mode_flag_) stop_ = move_checker(end, nullptr, node_, q, s_);
}

bool TbrSwap::cluster_status() {
  if (!landmark_ || ntax <= 20) return false;
  if (perturbation_)
    report_search_status_noscore();
  else
    report_search_status(0, score_);
  return userstop != 0;
}

bool TbrSwap::perturb_landmark(int d, int q, double x) {
  const EngineKind& lm = engine_kind(CharKind::landmarks);
  PerturbationRule& rule = *perturbation_;
  const double twodiminc = lm.join_increase(tree_, node_, q, d);
  const double cost = x + twodiminc;
  const double estimate = onedimdiv_ + twodimdiv_ + cost;
  const double put_back = onedimdec_ + twodimdec_;
  double exact = estimate;
  if (!rule.drift) {
    // The ratchet: estimate and exact score within the tolerance factor.
    const double limit = score_ * rule.factor;
    if (estimate <= limit) exact = onedimdiv_ + x + lm.exact_move(tree_, node_, q, d);
    lm.restore_working(node_, hang_);
    if (estimate > limit || exact > limit) return false;
  } else if (cost > put_back) {
    // Drift: worse than putting the subtree back, by chance.
    double threshold = static_cast<double>(std::rand() % 100) / ((3 * rule.worsening + (cost - put_back)) * 100);
    threshold += dftxfactor * threshold;
    double r = (cost - put_back) / cost;
    if (r <= relative_suboptimal) {
      lm.quick_move_update();
      r = score_checkers.relative_fit_difference(q, d);
    }
    if (r > threshold) {
      lm.restore_working(node_, hang_);
      return false;
    }
    exact = onedimdiv_ + x + lm.exact_move(tree_, node_, q, d);
    lm.restore_working(node_, hang_);
    gooddest->score = onedimdiv_ + x;
    lm.fill_parts(gooddest);
    lm.quick_move_update();
    if (score_checkers.relative_fit_difference(q, d) > threshold) return false;
  } else {
    // Not worse than putting it back: taken at once, on its estimate.
    lm.restore_working(node_, hang_);
  }
  rule.worsening = std::max(0.0, rule.worsening + exact - score_);
  score_ = exact;
  best_dest_ = d;
  best_root_ = q;
  return true;
}

namespace {

// One destination member d for the moving node q (its branch set mv): with
// intersection clusters the two list stages of the cluster's lists (the
// safe stage giving the cost), else the pair of sets and the unpacked
// characters.
MoveCheck check_member(int q, int d, const uint32_t* mv, double bound) {
  const uint32_t* a = pem[d].row[ROW_BRANCH];
  if (ands_in_use) {
    const MoveCheck first = and_list_checker(q, d, a, mv, bound);
    return first.within ? safe_and_list_checker(q, d, a, mv, bound) : first;
  }
  return check_pair(a, mv, q, d, 0, bound);
}

// Subtrees of one or two terminals keep their rooting: V (the terminal, or
// the left child) tried on every destination cluster and its members.
void destination_search(TbrSwap& swap) {
  const int node = swap.node(), s = swap.sister(), r0 = swap.former_root();
  const int v = node < ntax ? node : lef[node];
  uint32_t* mv = TbrSwap::moving_row(v);
  TbrSwap::steps_of_own_rooting();
  for (const int* c = deslist; c < swap.desend(); ++c) {
    // A landmark perturbation pass follows each destination cluster.
    if (swap.perturbing() && swap.cluster_status()) return;
    const NodeCluster& k = clusmat[*c];
    if (!check_pair(k.unionrow, mv, *c, v, 1, swap.bound()).within) continue;
    if (ands_in_use) score_checkers.and_list_builder(v, *c, 0);
    bool done = false;
    for (int m = 0; m < k.ndest && !done; ++m) {
      const int d = k.members[m];
      const MoveCheck member = check_member(v, d, mv, swap.bound());
      if (!member.within) continue;
      if (use_matconstraints && !isavalidpos(v, d)) continue;
      if (d == s) continue;
      done = swap.consider(d, r0, member.cost);
    }
    if (swap.candidates_waiting() && swap.flush(r0)) return;
    if (done) return;
  }
}

// Subtrees of three or more terminals: every pair of a rerooting cluster and
// a destination cluster screened by their unions, then each rerooting point
// by its branch set against the destination cluster, then each destination.
void tbr_search(TbrSwap& swap) {
  const int s = swap.sister(), r0 = swap.former_root();
  for (const int* rc = rootlist; rc < swap.rootend(); ++rc) {
    if (swap.cluster_status()) {
      swap.lower_bound_by(0);
      return;
    }
    const NodeCluster& rk = clusmat[*rc];
    for (const int* dc = deslist; dc < swap.desend(); ++dc) {
      // A landmark perturbation pass follows each destination cluster too.
      if (swap.perturbing() && swap.cluster_status()) {
        swap.lower_bound_by(0);
        return;
      }
      const NodeCluster& dk = clusmat[*dc];
      // The checks of a rerooting cluster or point allow for the least
      // change of the subtree's cost in those rootings.
      swap.lower_bound_by(swap.cluster_reroot_cost(*rc));
      TbrSwap::steps_of_cluster(*rc);
      if (!check_pair(dk.unionrow, rk.unionrow, *rc, *dc, 2, swap.bound()).within) continue;
      if (ands_in_use) score_checkers.and_list_builder(*rc, *dc, 1);
      for (int j = 0; j < rk.nroot; ++j) {
        const int q = rk.rootmembers[j];
        const double reroot = swap.reroot_cost(q);
        swap.lower_bound_by(reroot);
        TbrSwap::steps_of_point(q);
        const uint32_t* mv = TbrSwap::moving_row(q);
        // The lists of the pair of clusters bound every member of the
        // destination cluster at once; they hold the 16- and 32-bit fields
        // too, so no unpacked check follows.
        const MoveCheck cluster = ands_in_use ? and_list_checker_cluster(*dc, q, mv, dk.unionrow, swap.bound())
                                              : check_pair(dk.unionrow, mv, *dc, q, 1, swap.bound());
        if (!cluster.within) continue;
        bool done = false;
        for (int m = 0; m < dk.ndest && !done; ++m) {
          const int d = dk.members[m];
          swap.lower_bound_by(reroot);
          const MoveCheck member = check_member(q, d, mv, swap.bound());
          if (!member.within) continue;
          if (use_matconstraints && !isavalidpos(q, d)) continue;
          if (d == s && q == r0) continue;
          swap.lower_bound_by(0);
          done = swap.consider(d, q, member.cost + reroot);
        }
        swap.lower_bound_by(0);
        if (swap.candidates_waiting() && swap.flush(q)) return;
        if (done) return;
      }
    }
  }
  swap.lower_bound_by(0);
}

// The last tree that a one-tree swap left after a whole cycle of clips
// without a move, with the sizes of its packing and the down-pass rows of
// its terminals (the data every clip is priced on). Whatever a clip costs
// is a function of the tree, those rows and the checks in use; with all
// the same, every clip of the tree fails again.
struct SwappedOptimum {
  std::vector<int> tree;
  std::vector<uint32_t> rows;
  std::vector<int> sizes;
  bool held = false;

  static std::vector<int> packing_sizes() { return {ntax, hinod, char_cells, nc2, nc4, nc8, nc16, nc32}; }
  bool matches(const int* t) const {
    if (!held || sizes != packing_sizes() || !std::equal(tree.begin(), tree.end(), t)) return false;
    const size_t cells = static_cast<size_t>(char_cells);
    for (int v = 0; v < ntax; ++v)
      if (!std::equal(rows.begin() + static_cast<ptrdiff_t>(v * cells),
                      rows.begin() + static_cast<ptrdiff_t>((v + 1) * cells), pem[v].row[ROW_DOWN]))
        return false;
    return true;
  }
  void keep(const int* t) {
    sizes = packing_sizes();
    tree.assign(t, t + hinod);
    const size_t cells = static_cast<size_t>(char_cells);
    rows.resize(static_cast<size_t>(ntax) * cells);
    for (int v = 0; v < ntax; ++v)
      std::copy_n(pem[v].row[ROW_DOWN], cells, rows.begin() + static_cast<ptrdiff_t>(v * cells));
    held = true;
  }
};

SwappedOptimum swapped_optimum;

// A swap whose clips are priced only from the tree and the terminals'
// bit-packed rows, under the uniform checks: one tree, all clips, no
// constraints, weights, implied weighting or characters outside the rows.
bool priced_from_rows_alone(int mode, bool marked_only) {
  return mode == 0 && !marked_only && !swapcollapse && !use_constraints && !use_treeconstraints &&
         !use_matconstraints && !have_unpacked && !num_cont && !num_sankoff_chars && !dopiwe && !actlandnc &&
         (score_checkers.set_pair == set_pair_checker_uniform ||
          score_checkers.set_pair == set_pair_checker_uniform_alt);
}

// Marks every internal node of the tree whose two children are marked,
// children before parents, so that a node is marked exactly when all the
// terminals below it are.
void mark_whole_clades(int* tree) {
  const int n = binoptlist(tree, nodlist);
  for (int at = n - 1; at >= 0; --at) {
    const int v = nodlist[at];
    if (v > ntax) skipcliplist[v] = skipcliplist[lef[v]] && skipcliplist[rig[v]];
  }
}

// After a move the hanging node of the moved subtree has new children: the
// marks on the path from it up to the root follow. (The ancestors of the
// former place lost only marked terminals, which changes none of theirs.)
void remark_path(int node) {
  for (int v = search_anc[node]; v != ntax; v = search_anc[v])
    skipcliplist[v] = skipcliplist[lef[v]] && skipcliplist[rig[v]];
}

}  // namespace

void search_clip_own_rooting(TbrSwap& swap) { destination_search(swap); }

void search_clip(TbrSwap& swap) {
  if (tnodsize[swap.node()] < 3)
    destination_search(swap);
  else
    tbr_search(swap);
}

double tbrswap(int* tree, int treenum, int mode) {
  if (use_constraints && use_treeconstraints) fill_constree_sizes();
  choose_reassign_clusters();
  set_swap_reports();
  if (dopiwe && doautowt) return sl_swapper(tree, treenum, mode, 1);
  if (actlandnc) return landmark_swapper(tree, treenum, mode, 1);
  if (tbr_distlim > 0) return limited_tbrswap(tree, treenum, mode, 1);
  // The switch holds for this swap only.
  const bool marked_only = skipclips && skipcliplist;
  skipclips = 0;
  TbrSwap swap(tree, treenum, mode, false);
  if (marked_only) mark_whole_clades(tree);
  const bool from_rows = priced_from_rows_alone(mode, marked_only);
  // A tree on which every clip is known to fail: each clip counted and passed over.
  const bool known_optimum = from_rows && swapped_optimum.matches(tree);
  int node = 0;
  while (swap.next_node(node)) {
    if (node == ntax || (marked_only && !skipcliplist[node])) {
      swap.pass_over();
      continue;
    }
    tbr_reset_numrearrangs(node);
    if (known_optimum || swap.pass_after_count(node)) {
      swap.pass_over();
      continue;
    }
    swap.clip(node);
    if (swap.price_former_place()) search_clip(swap);
    const bool moved = swap.found_move();
    if (!swap.finish_clip()) break;
    if (marked_only && moved) remark_path(node);
  }
  const double score = swap.finish();
  if (from_rows && swap.whole_cycle_without_move())
    swapped_optimum.keep(tree);
  else
    swapped_optimum.held = false;
  return score;
}

void forget_swapped_optimum() { swapped_optimum.held = false; }
