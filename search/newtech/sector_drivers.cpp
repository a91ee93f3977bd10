// Sectorial search drivers: a tree improved by analysing sectors of it one
// at a time, chosen at random with a size that grows, by the groups of the
// tree constraint, or around one node; and the frame every sector goes through.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector_search.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

char* ramwasat = nullptr;
SectorState sector_state;  // the state of the sector being searched
int* css_saved_hardconst = nullptr;
int* fake_hardconst_css_sank_asym = nullptr;
int sector_user_insts = 0;
double grand_overall_bestscore = 0;
int xcuralgtype = 0;
int last_sector_ntax = 0, last_sector_base = 0;

namespace {

bool asymmetric_costs() { return have_asymmetric || engine_kind(CharKind::links).asymmetric(); }

// Loads tree into the working tree unless it is the working tree.
void load_tree(int* tree) {
  if (tree != anx) schgettree(tree);
}

// Gives the working tree back to the caller's array.
void give_back(int* tree) {
  if (tree != anx) std::copy(anx, anx + hinod, tree);
}

// With user instructions at the first level the drivers keep the best score
// of the whole search.
void offer_grand_score(int user, double score) {
  if (user && !ss_recurse_level && score < grand_overall_bestscore) grand_overall_bestscore = score;
}

// A global TBR swap of the working tree; its score.
double global_tbr() {
  curalg = 2;
  const double score = tbrswap(anx, 0, 0);
  curalg = xcuralgtype + 3;
  return score;
}

}  // namespace

int analyze_prepared_sector(int kind, int user, int restore, double* score) {
  if (report_ss_type && kind) xcuralgtype = kind;
  const int n = ntax;
  last_sector_ntax = n;
  const double old = *score;
  const bool css_asym = kind == 7 && asymmetric_costs();
  if (css_asym) sank_asym_css_prepare_constraints(1);
  int accepted = minianal(user);
  if (css_asym) use_hard_constraint(css_saved_hardconst);
  last_sector_base = rezertree(user);
  // An interruption during an exclusive sector leaves its tree in place and
  // the score from before it.
  if (kind == 9 && userstop) return -1;
  const bool priv = use_sectsch_priv_buf && sectsch_priv_bufsize >= n;
  double s = old;
  int result = accepted ? 1 : 0;
  if (accepted) {
    if (priv) {
      fix_again_sector(n);
      s = dopiwe ? calculate_tree_fits() : old - minianal_score_gain;
    } else {
      s = schoptimize(anx, 1);
    }
    if (restore && wiped_some_sankoff && s > old) {
      // The reduced data left out Sankoff characters that the new
      // resolution makes worse: the whole tree goes back as it was, its
      // sets recomputed for it.
      std::copy(wholetree, wholetree + hinod, anx);
      binmksis(anx);
      binoptlist(anx, nodlist);
      schoptimize(anx, 1);
      s = old;
      result = 2;
    } else if (s < overall_bestscore) {
      overall_bestscore = s;
    }
  } else if (priv && restore) {
    // The base's own down-pass sets (the preparation gave it the outside
    // set), and the counters as they were before the sector.
    binmksis(anx);
    binoptlist(anx, nodlist);
    fix_down_states_in_sector(below_was, 0);
    if (dopiwe)
      for (int i = 0; i < non_sankoff_chars; ++i) indcc[i].steps = secsch_bupiste_all[i];
  }
  offer_grand_score(user, s);
  *score = s;
  report_search_status(0, s);
  return result;
}

double random_ss(int* tree) {
  double score = schoptimize(tree, 1);
  if (ntax < 8) return score;
  const int half = ntax / 2;
  sector_settings.sscursize = ssminsize;
  if (ssminsize > half) sector_settings.ssminsize = sector_settings.ssmaxsize = sector_settings.sscursize = half;
  if (ssmaxsize < ssminsize) sector_settings.ssmaxsize = ssminsize;
  if (ssmaxsize > half) sector_settings.ssmaxsize = half;

  const int user = use_user_ss_insts;
  Keep<int> user_insts(use_user_ss_insts);
  ArenaMark arena;
  // The marks go with the arena they sit in: a recursion level saves and
  // restores them only while they are in use.
  const Keep<unsigned char*> selected(sector_state.nodwaselected_at, arena.take<unsigned char>(hinod));
  std::fill(nodwaselected_at, nodwaselected_at + hinod, 0);
  ramwasat = lomark();
  load_tree(tree);
  if (user && !ss_recurse_level) grand_overall_bestscore = score;
  const auto clear_selected = [] { std::fill(nodwaselected_at + ntax, nodwaselected_at + hinod, 0); };

  int accepted = 0, failures = 0, at_list = 0;
  while (sscursize <= ssmaxsize) {
    if (userstop) {
      accepted = 0;
      break;
    }
    if (!maxnumusersels)
      sector_settings.ssmaxsels = ntax * 100 / std::max(1, ssmaxsubfactor * sscursize);
    else if (at_list < maxnumusersels)
      sector_settings.ssmaxsels = numusersels[at_list++];
    clear_selected();
    for (int k = 0; k < ssmaxsels && !userstop; ++k) {
      sector_user_insts = user;
      if (!arandsel(sscursize)) {
        loset(ramwasat);  // a refused sector leaves nothing behind
        continue;
      }
      const int r = analyze_prepared_sector(8, user, 1, &score);
      if (r == 1 || r == 2) {
        if (r == 1) ++accepted;
        const bool large = sscursize > ssgotodrift;
        const bool due =
            large ? accepted == ss_large_globaltbr
                  : accepted == ssglobaltbr || (ssgotocomb && sscursize > ssgotocomb && accepted == ss_large_globaltbr);
        if (due && accepted) {
          clear_selected();
          score = global_tbr();
          if (score < overall_bestscore) overall_bestscore = score;
          accepted = 0;
        }
        failures = 0;
      } else if (++failures == ssmaxfailure) {
        break;
      }
    }
    const int old = sscursize;
    int grown = sscursize + sscursize * ssgrowfactor / 100;
    if (grown > ssmaxsize && grown * 75 / 100 <= ssmaxsize) grown = ssmaxsize;
    sector_settings.sscursize = grown;
    if (grown > ntax / 2 || grown == old) break;
  }
  if (accepted > 0 && !userstop && (ssglobaltbr || ss_large_globaltbr)) score = global_tbr();
  give_back(tree);
  return score;
}

namespace {

// The constrained terminals below every node of the working tree.
void refresh_realtreesizes(bool floating) {
  binmksis(anx);
  binoptlist(anx, nodlist);
  if (floating) {
    fill_realtreesizes();
  } else {
    std::copy(tnodsize + ntax, tnodsize + hinod, realtreesize_at + ntax);
    std::fill(realtreesize_at, realtreesize_at + ntax, 1);
  }
}

}  // namespace

int prepare_constraint_sectors() {
  const int c = hardconst[ntax];
  sector_state.constsectsize_at = loram_of<int>(static_cast<uint64_t>(c + 1));
  std::fill(constsectsize_at, constsectsize_at + c + 1, 0);
  sector_state.constsectlast_at = loram_of<int>(static_cast<uint64_t>(c + 1));
  sector_state.constsectlist_at = loram_of<int>(static_cast<uint64_t>(c - ntax + 1));
  sector_state.constsect_nodes = c + 1;
  sector_state.constsect_groups = c - ntax + 1;
  sector_state.realtreesize_at = loram_of<int>(static_cast<uint64_t>(hinod));
  int* children = loram_of<int>(static_cast<uint64_t>(c + 1));
  std::fill(children, children + c + 1, 0);
  if (asymmetric_costs()) fake_hardconst_css_sank_asym = loram_of<int>(static_cast<uint64_t>(hinod));
  refresh_realtreesizes(is_float_constree);
  for (int k = 0; k < c; ++k)
    if (k != ntax && hardconst[k]) ++children[hardconst[k]];
  for (int j = 0; j < ntax; ++j) {
    if (!hardconst[j]) continue;
    for (int w = hardconst[j];; w = hardconst[w]) {
      constsectlast_at[w] = j;
      ++sector_state.constsectsize_at[w];
      if (w == ntax) break;
    }
  }
  int groups = 0;
  for (int x = ntax; x < c; ++x)
    if (children[x] > ssminfork && children[x] < ssmaxfork && children[x] < ntax / 2 - 1)
      constsectlist_at[groups++] = x;
  return groups;
}

double const_ss(int* tree) {
  if (!use_treeconstraints) errmsg("Can't run constrained sectorial searches without tree constraints");
  double score = schoptimize(tree, 1);
  if (ntax < 8) return score;
  const int user = use_user_ss_insts;
  ArenaMark arena;
  load_tree(tree);
  const int groups = prepare_constraint_sectors();
  ramwasat = lomark();

  int since_tbr = 0;
  {
    // The reduced data sets carry no tree constraint.
    const Keep<int> constraints = keep_use_treeconstraints(0);
    if (user && !ss_recurse_level) grand_overall_bestscore = score;
    if (ssnumrounds >= 1 && !userstop) {
      for (int round = 0, idle = 0; round < ssnumrounds && !userstop && idle <= 1; ++round) {
        int done = 0;
        for (int i = 0; i < groups && !userstop; ++i) {
          sector_user_insts = user;
          if (!aconstsel(constsectlist_at[i])) {
            loset(ramwasat);
            continue;
          }
          const int r = analyze_prepared_sector(7, user, 1, &score);
          if (user && is_float_constree) refresh_realtreesizes(true);
          if (r == 1) {
            ++done;
            idle = 0;
            ++since_tbr;
          }
          const bool big = ntax >= ssgotodrift || (ssgotocomb && ntax >= ssgotocomb);
          if (since_tbr && ((!big && since_tbr == ssglobaltbr) || (big && since_tbr == ss_large_globaltbr))) {
            curalg = 2;
            {
              const Keep<int> whole_tree = keep_use_treeconstraints(1);
              score = tbrswap(anx, 0, 0);
            }
            curalg = xcuralgtype + 3;
            since_tbr = 0;
          }
          if (score < overall_bestscore) overall_bestscore = score;
          refresh_realtreesizes(is_float_constree && !user);
        }
        if (!done) ++idle;
      }
    }
  }
  debuf_reduced_data(0);
  if (since_tbr > 0 && !userstop && (ssglobaltbr || ss_large_globaltbr)) score = global_tbr();
  give_back(tree);
  sector_state.constsectsize_at = nullptr;
  return score;
}

double run_diameter_ss(int* tree) {
  double score = schoptimize(tree, 1);
  if (ntax <= 5) return score;
  const int user = use_user_ss_insts;
  Keep<int> user_insts(use_user_ss_insts);
  ArenaMark arena;
  ramwasat = lomark();
  load_tree(tree);
  if (user && !ss_recurse_level) grand_overall_bestscore = score;
  sector_user_insts = user;
  if (!make_diameter_selection()) return score;
  analyze_prepared_sector(0, user, 0, &score);
  give_back(tree);
  dss_sizewas = last_sector_ntax;
  return score;
}

int give_true_real_actual_nt() {
  if (ss_recurse_level > 0) return ___rec_nt[0] - 1;
  if (iamslave && optim_hooks.sector_task()) return optim_hooks.sector_task_nt();
  return nt;
}

void set_set_insteps_to_zero() {
  for (int i = 0; i < totnc; ++i)
    if (indcc[i].set_code > 0x1fffffff) indcc[i].internal_steps = 0;
  for (int i = 0; i < num_cont; ++i)
    if (contcodes[i].set_code > 0x1fffffff) contcodes[i].internal_steps = 0;
}

namespace {

void saveit_below(const int* tree, int node) {
  for (int v = 0; v < hinod; ++v) {
    if (v == ntax || tree[v] != node) continue;
    if (v < ntax) {
      joinem(fmt("%i ", v));
    } else {
      joinem("(");
      saveit_below(tree, v);
      joinem(" ) ");
    }
  }
}

}  // namespace

void saveit(const int* tree, int node) {
  joinem("(");
  saveit_below(tree, node);
  joinem(" ) ");
}

void reset_search_records() {
  drift_settings = DriftSettings{};
  search_settings = SearchSettings{};
  sector_settings = SectorSettings{};
  sector_state = SectorState{};
}
