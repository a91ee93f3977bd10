// The replication sets of xmult: each replication builds a Wagner tree and
// improves it by SPR, TBR, sectorial searches, rebuilding, ratchet and
// drifting, and stores it in the tree buffer. Replications may be
// autoconstrained: after one stage of the build the groups shared by the
// previous replication's tree and the current tree are kept as temporary
// constraints for the next stages.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/commands/commands.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/newtech/fuse.h"
#include "search/newtech/sector_search.h"
#include "search/newtech/sectsch.h"
#include "search/newtech/xmult.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

int* xmult_saved_hardconst = nullptr;

namespace {

// The state of one call of nreplics.
struct ReplicationSet {
  int* prevtree;
  double best = 1e10;
  bool stored = false;  // a tree was stored by this call
};

// The replication gave up (score at or below the give-up score): the stop
// code is set so that the call ends.
bool gives_up(double score) {
  if (xmult_giveupscore >= 0 && score <= xmult_giveupscore) {
    if (!userstop) stop_search_for(5);
    return true;
  }
  return false;
}

// The autoconstraint step after stage (1 Wagner, 2 SPR, 3 TBR).
void prepare_autoconst(ReplicationSet& set, int stage) {
  if (stage != xmult_autoconst) return;
  if (!set.stored && !(xmult_xmix && (current_treenum > 1 || (xmult_prvmix && trees_in_mem)))) return;
  if (!set.prevtree[ntax]) return;
  // A ratchet (in this call or an earlier one) took the room with the search
  // memory it laid out again: it is made anew.
  make_space_for_temp_constraints();
  create_temporary_constraints(anx, set.prevtree);
}

// The drift's own temporary constraints need room after a ratchet.
void watch_out_for_hardconstraint_space_in_drift() {
  if (!xmult_drift || !dfthard) return;
  Keep<int> off(autoxmulting, 0);
  make_space_for_temp_constraints();
  autoxmulting = 1;
}

// The last tree of the buffer, collapse marks cleared, as the previous tree.
void last_tree_as_previous(int* prevtree) {
  if (!trees_in_mem) return;
  const int* row = mem_tree[trees_in_mem - 1];
  for (int i = 0; i < hinod; ++i) prevtree[i] = row[i] & 0x7fffffff;
}

// The working tree stored after an interruption or a give-up.
void store_after_stop(ReplicationSet& set, int limit) {
  autoxmulting = 0;
  const double score = schoptimize(anx, 1);
  if (trees_in_mem < limit) force_store_tree(anx, trees_in_mem, score);
  withdraw_stop(5);
  set.best = std::min(set.best, score);
}

// Stores the working tree as a new tree of this call.
void store_working_tree(ReplicationSet& set, double score) {
  force_store_tree(anx, trees_in_mem, score);
  set.stored = true;
}

}  // namespace

void force_store_tree(const int* tree, int slot, double score) {
  int* row = mem_tree[slot];
  if (row != tree) std::copy(tree, tree + hinod, row);
  schoptimize(row, 2);
  std::fill(nodsuprt, nodsuprt + hinod, 0);
  schcollapser(row, nodsuprt);
  if (use_constraints) constcollapser(row, nodsuprt);
  unchain_record(slot);
  TreeCheck& rec = treechk[slot];
  rec.checksum = nodreset(row, nodsuprt);
  rec.score = score;
  push_record(slot);
  set_trees_in_mem(slot + 1);
}

double nreplics(int n, int seed, uint32_t* seedlist, int* prevtree) {
  const Keep<int> user_seed = keep_ranseed(ranseed);
  const Keep<int> buffer_limit = keep_maxtrees(maxtrees);
  const int limit = maxtrees;
  int hold = xmult_hold;
  if (n < 1) n = 1;
  set_random_seed(seed);
  randinit();
  uint32_t next = static_cast<uint32_t>(std::rand());
  seedlist[0] = next;

  // Room for the trees of every replication; a rebuilt tree and a perturbed
  // one are both stored when rebuilding goes with ratchet or drift.
  const int per_tree = num_rebuilds && (xmult_ratchet || xmult_drift) && hold == 1 ? 2 : 1;
  while (hold > 0 && static_cast<long long>(n) * hold * per_tree > maxtrees - trees_in_mem) --hold;
  if (hold <= 0) {
    setxmulfull();
    return 1e10;
  }

  ReplicationSet set{prevtree};
  if (!xmult_autoconst) {
    autoxmulting = 0;
  } else {
    autoxmulting = 1;
    if (xmult_autoconst == 1) {
      if (xmult_xmix && (current_treenum || xmult_prvmix) && trees_in_mem) last_tree_as_previous(prevtree);
    } else if (!prevtree[ntax]) {
      last_tree_as_previous(prevtree);
    }
  }

  sub_replication = 0;
  bool stopped = false;
  while (sub_replication < n && !stopped) {
    ++current_treenum;
    ++sub_replication;
    set_random_seed(static_cast<int>(next));
    randinit();
    next = static_cast<uint32_t>(std::rand());
    curalg = 0;
    if (use_treeconstraints && xmult_autoconst) reset_constraints();
    wagner(anx, static_cast<int>(next));
    if (userstop) break;
    prepare_autoconst(set, 1);
    next = static_cast<uint32_t>(std::rand());
    if (sub_replication < 100) chkseed(seedlist, sub_replication, &next);

    curalg = 1;
    set_maxtrees(trees_in_mem);
    const bool spr = !skip_spr_phase && !actlandnc;
    if (spr) sprswap(anx, 0, 0);
    if (userstop) {
      stopped = true;
      break;
    }
    prepare_autoconst(set, 2);
    curalg = 2;
    set_late_plandsch_errmarg();
    double score = tbrswap(anx, 0, spr ? -1 : 0);
    if (userstop) {
      stopped = true;
      break;
    }
    prepare_autoconst(set, 3);

    if (xmult_css && (!xmult_autoconst || set.stored || (xmult_xmix && current_treenum > 1))) score = const_ss(anx);
    if (xmult_autoconst) {
      reset_constraints();
      install_hard_constraint(xmult_saved_hardconst);
    }
    const auto halt = [&](double s) {
      stopped = gives_up(s) || userstop;
      return stopped;
    };
    if (halt(score)) break;
    if (xmult_rss) {
      score = random_ss(anx);
      if (halt(score)) break;
    }
    if (xmult_xss) {
      score = serial_xss(anx);
      if (halt(score)) break;
    }

    bool rebuilt = false;
    if (num_rebuilds) {
      set_maxtrees(limit);
      const int k = trees_in_mem;
      int count = 1;
      {
        // The rebuilt trees are kept in the rows from slot k on.
        const Keep<int> room = keep_maxtrees(std::max(1, limit - k));
        score = rebuild_tree(anx, mem_tree + k, &count, num_rebuilds, xmult_giveupscore > 0 ? xmult_giveupscore : 0);
      }
      if (hold == 1)
        store_working_tree(set, score);
      else
        set_trees_in_mem(k + std::min(hold, std::max(count + 1, 1)));
      set.stored = true;
      rebuilt = true;
      set.best = std::min(set.best, score);
      if (overall_bestscore < 0 || score < overall_bestscore) overall_bestscore = score;
      set_maxtrees(trees_in_mem);
      if (halt(score)) break;
    }

    if (hold == 1) {
      if (xmult_ratchet) {
        Keep<int> iterations(ratiters, xmult_ratchet);
        score = ratatree(anx, static_cast<int>(next), -1, nullptr, 0);
        watch_out_for_hardconstraint_space_in_drift();
        if (halt(score)) break;
      }
      if (xmult_drift) {
        Keep<int> iterations(drift_settings.dftiters, xmult_drift);
        score = dftree(anx, static_cast<int>(next), -1, nullptr, 0);
        if (halt(score)) break;
      }
      if (xmult_ratchet || xmult_drift || !rebuilt) store_working_tree(set, score);
    } else if (xmult_ratchet || xmult_drift) {
      const int k = trees_in_mem;
      store_working_tree(set, score);
      set_maxtrees(k + hold);
      if (xmult_ratchet) {
        Keep<int> iterations(ratiters, xmult_ratchet);
        score = ratatree(anx, static_cast<int>(next), k, nullptr, 0);
        watch_out_for_hardconstraint_space_in_drift();
        if (gives_up(score)) stopped = true;
        schgettree(mem_tree[trees_in_mem - 1]);
        if (stopped || userstop) {
          stopped = true;
          break;
        }
      }
      set_maxtrees(k + hold);
      if (xmult_drift) {
        Keep<int> iterations(drift_settings.dftiters, xmult_drift);
        score = dftree(anx, static_cast<int>(next), k, nullptr, 0);
        schgettree(mem_tree[trees_in_mem - 1]);
        if (halt(score)) break;
      }
    } else if (!rebuilt) {
      store_working_tree(set, score);
    }

    if (xmult_autoconst) std::copy(anx, anx + hinod, prevtree);
    set.best = std::min(set.best, score);
    if (overall_bestscore < 0 || score < overall_bestscore) overall_bestscore = score;
    if (xreports && xreport_status_trees > 0 && current_treenum % xreport_status_trees == 0)
      report_search_status(1, score);
    if (userstop) stopped = true;
  }
  if (stopped) store_after_stop(set, limit);
  autoxmulting = 0;
  return set.best;
}
