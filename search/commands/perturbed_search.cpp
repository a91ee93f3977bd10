// The iterations that the ratchet and tree drifting share: each iteration
// draws its own seed, perturbs the tree, searches it by TBR (constrained, in
// the autoconstrained iterations, to the groups the perturbation left), and
// keeps it when it is as good as the best so far.
#include "search/commands/perturbed_search.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/commands/commands.h"
#include "search/frame/frame.h"
#include "search/newtech/fuse.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

void PerturbedSearch::room_for_autoconstraints() {
  if (!autoconst_) return;
  make_space_for_temp_constraints();
  // Until an iteration imposes its constraints, the permanent ones hold.
  reset_constraints();
}

void PerturbedSearch::seed_iteration(int h) {
  set_random_seed(static_cast<int>(seeds_[static_cast<size_t>(h)]));
  randinit();
  uint32_t next = static_cast<uint32_t>(std::rand());
  chkseed(seeds_.data(), h + 1, &next);
  // The random lists of the iteration go on from its stream.
  continue_random_sequence();
}

double PerturbedSearch::search(int* tree, int slot, double best) {
  // Under self-weighting the quick setting spares the search of a
  // perturbed tree that is still as good as the best.
  if (doautowt && slquickrat) {
    const double score = schoptimize(tree, 1);
    if (score <= best) return score;
  }
  return tbrswap(tree, slot, 0);
}

namespace {

// The permanent constraints back however the iterations end (the
// temporary ones live in the run's scratch memory).
struct PermanentConstraints {
  bool temporary;
  ~PermanentConstraints() {
    if (temporary) reset_constraints();
  }
};

}  // namespace

double PerturbedSearch::run(int* tree, double score, int first_slot, int* iterations_out, int report) {
  PermanentConstraints back{autoconst_ != 0};
  const Keep<int> user_seed = keep_ranseed(ranseed);
  // Inside a driver that keeps one random stream (ranseed -1) the first
  // seed comes from that stream.
  if (ranseed != -1) randinit();
  seeds_.assign(static_cast<size_t>(iterations_) + 1, 0);
  seeds_[0] = static_cast<uint32_t>(std::rand());
  const bool whole = ntax == realntax;
  const int slot = std::max(first_slot, 0);
  std::vector<int> best_tree(tree, tree + hinod);
  double best = score;
  if (report) {
    current_replication = 0;
    report_search_status(0, -1);
  }
  int done = 0;
  int since_fusing = 0, stored_at_fusing = trees_in_mem;
  for (int h = 0; h < iterations_; ++h) {
    if (report) current_replication = h;
    seed_iteration(h);
    const bool constrained = autoconst_ && h % autoconst_ != 0 && h != iterations_ - 1;
    prepare(h);
    if (constrained)
      std::copy_n(tree, hinod, bufprvtree);
    else if (autoconst_)
      reset_constraints();
    perturb(h, tree);
    if (userstop) break;
    settle();
    if (constrained) create_temporary_constraints(tree, bufprvtree);
    const double u = search(tree, slot, best);
    if (autoconst_) reset_constraints();
    if (ends_at(h)) break;
    if (u <= best) {
      if (whole && !xmulting && !ss_recurse_level && (overall_bestscore < 0 || u < overall_bestscore))
        overall_bestscore = u;
      report_search_status(0, u);
      if (first_slot < 0 || fusefreq_)
        std::copy_n(tree, hinod, best_tree.begin());
      else if (u < best)
        reorganize_treechklist(first_slot, u);
      best = u;
    }
    // The search goes on from the tree it has, kept or not.
    if ((fusefreq_ || (first_slot >= 0 && !score_beyond(u, best + suboptimal))) && trees_in_mem < maxtrees)
      full_store_tree(tree, trees_in_mem);
    if (fusefreq_ && first_slot >= 0 && !userstop) {
      const bool last = h == iterations_ - 1 || (stop_ != 0 && u <= stop_);
      if (++since_fusing >= fusefreq_ || last) {
        if (trees_in_mem - stored_at_fusing > 2) {
          fuse_stored(first_slot, tree, &best);
          since_fusing = 0;
        }
        stored_at_fusing = trees_in_mem;
      }
    }
    done = h + 1;
    if (report && xreport_status_reps > 0 && done % xreport_status_reps == 0) report_search_status(1, -1);
    if ((stop_ != 0 && u <= stop_) || userstop) break;
  }
  if (first_slot < 0) std::copy(best_tree.begin(), best_tree.end(), tree);
  if (iterations_out) *iterations_out = done;
  return best;
}

void PerturbedSearch::fuse_stored(int first_slot, int* tree, double* best) {
  const int n = trees_in_mem - first_slot;
  const int rounds = std::min(fuserounds_, maxtrees - trees_in_mem);
  if (n < 2 || rounds < 1) return;
  std::vector<int*> list(static_cast<size_t>(n + rounds));
  for (int k = 0; k < n + rounds; ++k) list[static_cast<size_t>(k)] = mem_tree[first_slot + k];
  int count = n;
  const double fused = dofuse(&count, list.data(), rounds, 0);
  if (ntax == realntax) curalg = algorithm_;
  const bool better = fused < *best;
  if (!better && !fusedump_) {
    // The fused trees stay in the buffer beside the others.
    for (int k = n; k < count; ++k) full_store_tree(list[static_cast<size_t>(k)], trees_in_mem);
    return;
  }
  const double keep = better ? fused : *best;
  // The trees of the best score, set aside before the buffer is reorganised.
  std::vector<int> kept;
  for (int k = 0; k < count; ++k) {
    int* t = list[static_cast<size_t>(k)];
    if (schoptimize(t, 1) == keep) kept.insert(kept.end(), t, t + hinod);
  }
  if (better) {
    *best = fused;
    if (ntax == realntax && !xmulting && !ss_recurse_level && (overall_bestscore < 0 || fused < overall_bestscore))
      overall_bestscore = fused;
    report_search_status(0, fused);
  }
  reorganize_treechklist(first_slot, keep);
  for (size_t at = 0; at < kept.size() && trees_in_mem < maxtrees; at += static_cast<size_t>(hinod))
    full_store_tree(kept.data() + at, trees_in_mem);
  if (better && !kept.empty()) std::copy_n(kept.begin(), hinod, tree);
}

std::vector<int> working_copy(const int* tree) {
  std::vector<int> copy(tree, tree + hinod);
  for (int& entry : copy) entry &= 0x7FFFFFFF;
  return copy;
}

int read_percentage() {
  const int n = gtcount();
  if (n < 0) errmsg("Give percentage of full swap to complete");
  if (n > 100) myerr("Percentage can't be %i (must be 0-100)", n);
  return n;
}

void read_fusing(int* frequency, int* rounds) {
  const int n = gtcount();
  const bool times = gotc('x') || gotc('X');
  if (n == 1 || n == 2 || n > 100 || (n < 0 && !times))
    errmsg("Give frequency for auto-fusing (3-100, no fusing = 0 )");
  if (n >= 0) *frequency = n;
  if (!times) return;
  const int r = gtcount();
  if (r < 1 || r > 100) errmsg("Give number of rounds for auto-fusing (1-100)");
  *rounds = r;
}

namespace {

int read_count(const char* missing, const char* too_many, int most) {
  const int n = gtcount();
  if (n < 0) errmsg(missing);
  if (n > most) myerr(too_many, n);
  return n;
}

}  // namespace

int read_iterations(const char* missing, const char* too_many) { return read_count(missing, too_many, 100000); }

int read_substitutions(const char* missing, const char* too_many) { return read_count(missing, too_many, 1000000); }

double read_positive(const char* missing) {
  const double x = gtdouble();
  if (x <= 0) errmsg(missing);
  return x;
}

bool perturbed_command_runs(const char* wrong_argument, int* iterations, const char* missing, const char* too_many,
                            int (*set_options)()) {
  int c = gtnb();
  if (c >= 0 && std::isdigit(c)) {
    ungtch();
    *iterations = read_iterations(missing, too_many);
    c = gtnb();
  }
  if (c != ';' && c != '=' && c != ':') myerr(wrong_argument, c);
  return c == ';' || (set_options() != 0 && c != ':');
}

int run_perturbed_command(PerturbedEngine engine, int algorithm) {
  randinit();
  current_replication = current_treenum = 0;
  overall_bestscore = -1;
  curalg = algorithm;
  search_settings.xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
  report_search_status(0, -1);
  const int seed = std::rand();
  int done = 0;
  engine(schgettree(mem_tree[0]), seed, 0, &done, 1);
  if (xreport_status_reps <= 0 || done % xreport_status_reps != 0) report_search_status(1, -1);
  return done;
}

void report_perturbed_command(const std::string& done_line, double best) {
  myp_text(done_line);
  show_numrearrangs();
  isaconstsch();
  std::string text = fmt("Saved %i trees of score %s", trees_in_mem, std::string(treescoretxt(best)));
  if (suboptimal != 0) text += "-" + std::string(treescoretxt(best + suboptimal));
  myp_text(text + ".");
}
