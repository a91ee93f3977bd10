// The command qnelsen: an estimate of the consensus of the optimal trees
// without finding them all. A quick search is repeated on the unperturbed
// data; each replicate's best score and the strict consensus of its trees
// are kept, and the replicates are combined into one tree: the strict
// consensus of the best-scoring replicates, reduced by the groups that too
// few replicates share. It replaces the trees in memory as tree 0.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/commands/resampling.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "trees/trees.h"

int qnelsen_replications = 15;
int qnelsen_select = 100;
int qnelsen_strictperc = 25;
int qnelsen_majorcut = 85;
int qnelsen_default_pending = 1;

namespace {

struct QnelsenOptions {
  std::vector<signed char> left_out;
};

int percentage() {
  const int n = gtnu();
  if (n < 0 || n > 100) errmsg("Must specify a percentage 0-100");
  return n;
}

// Words it does not know are passed over.
void read_qnelsen_options(QnelsenOptions& o) {
  read_run_items(o.left_out, qnelsen_default_pending, [](int) {
    const auto is = [](const char* name) { return brevcomp(cmdname, name) == 0; };
    if (is("replications")) {
      qnelsen_replications = replications_option();
    } else if (is("allow")) {
      allow_all_commands = 1;
    } else if (is("select")) {
      qnelsen_select = percentage();
    } else if (is("strictperc")) {
      qnelsen_strictperc = percentage();
    } else if (is("majorcut")) {
      const int n = gtnu();
      if (n < 50 || n > 100) errmsg("Must specify a cutoff percentage 0-100");
      qnelsen_majorcut = n;
    }
    return true;
  });
}

// The best score of the trees a replicate search left in memory (1e10 when none).
// Searches that release their memory when they end (ienum, xmult) leave the
// data unpacked: packing them renumbers the trees in memory as well, and a
// second renumbering would scramble every tree unless all taxa are active
// with the first one as outgroup.
double best_score_in_memory() {
  double best = 1e10;
  if (schtag)
    pack_trees();
  else
    schpack();
  for (int i = 0; i < trees_in_mem; ++i) best = std::min(best, schoptimize(schgettree(mem_tree[i]), 1));
  unpack_trees();
  return best;
}

std::vector<int> all_replicates(int n) {
  std::vector<int> all(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i;
  return all;
}

// The replicates of the list with the lowest score.
std::vector<int> best_of(const std::vector<double>& scores, const std::vector<int>& list) {
  double best = 1e10;
  for (int i : list) best = std::min(best, scores[static_cast<size_t>(i)]);
  std::vector<int> chosen;
  for (int i : list)
    if (scores[static_cast<size_t>(i)] == best) chosen.push_back(i);
  return chosen;
}

}  // namespace

std::vector<int> qnelsen_selection(const std::vector<double>& scores, std::vector<int>& kept) {
  const int n = static_cast<int>(scores.size());
  kept.clear();
  for (int i = 0; i < n; ++i) {
    int not_better = 0;
    for (int j = 0; j < n; ++j)
      not_better += j != i && scores[static_cast<size_t>(j)] >= scores[static_cast<size_t>(i)];
    if (qnelsen_select >= 100 || not_better * 100 / n >= qnelsen_select) kept.push_back(i);
  }
  if (kept.empty()) kept = best_of(scores, all_replicates(n));
  const int remaining = static_cast<int>(kept.size());
  std::vector<int> strict;
  for (int i : kept) {
    int not_worse = 0;
    for (int j : kept) not_worse += j != i && scores[static_cast<size_t>(j)] <= scores[static_cast<size_t>(i)];
    if (not_worse * 100 / remaining < qnelsen_strictperc) strict.push_back(i);
  }
  if (strict.empty()) strict = best_of(scores, kept);
  return strict;
}

void qnelsencom() {
  refuse_while_replicating();
  nodaterror("Estimating consensus");
  allow_all_commands = 0;
  // Searches that collapse their trees would hide the groups the
  // replicates share: collapsing is off for the run and comes back after it.
  if (autocollapse_searches) warnem("Auto-collapse searches will be turned off to estimate consensus");
  const Keep<int> no_autocollapse = keep_autocollapse_searches(0);
  wipetag(&schtag);
  wipetag(&opttag);
  QnelsenOptions options;
  options.left_out.assign(static_cast<size_t>(nodz) + 1, 0);
  read_qnelsen_options(options);
  check_left_out(options.left_out);
  use_typed_scopes();
  install_default_command(qnelsen_default_pending, "mult1=ho1 tb norat;");

  time_t started;
  timeset(&started);
  const int N = qnelsen_replications;
  std::vector<signed char>& left_out = options.left_out;
  const int user_left_out = nt - taxa_not_left_out(left_out);
  for (int t = 0; t < nt; ++t)
    if (!taxact[t]) left_out[static_cast<size_t>(t)] = 1;
  std::vector<std::vector<int>> replicate(static_cast<size_t>(N), std::vector<int>(static_cast<size_t>(nodz), 0));
  std::vector<double> scores;
  {
    ReplicateSeeds seeds(N);
    set_trees_in_mem(0);
    ReplicateRunScope run;
    const int user_seed = ranseed;
    optim_kind(CharKind::landmarks).start_threads();
    for (int i = 0; i < N; ++i) {
      if (replicate_interrupted("Estimating", i, N)) break;
      seeds.start(i + 1);
      set_trees_in_mem(0);
      {
        const Keep<int> replicating = keep_jaking(1);
        fake_cmd_loop(resample_command.c_str());
        if (!userstop) {
          const double score = best_score_in_memory();
          replicate_consensus(run, replicate[static_cast<size_t>(i)].data(), left_out);
          scores.push_back(score);
        }
      }
      set_random_seed(user_seed);
      if (userstop) break;
    }
    set_trees_in_mem(0);
    run.end_normally();
  }
  const int done = static_cast<int>(scores.size());
  if (!done) return;  // interrupted before the first replicate ended

  // Selection and combination.
  std::vector<int> kept;
  const std::vector<int> strict = qnelsen_selection(scores, kept);
  std::vector<int*> strict_trees, kept_trees;
  for (int i : strict) strict_trees.push_back(replicate[static_cast<size_t>(i)].data());
  for (int i : kept) kept_trees.push_back(replicate[static_cast<size_t>(i)].data());
  std::vector<int> strict_part(static_cast<size_t>(nodz), 0), majority(static_cast<size_t>(nodz), 0),
      result(static_cast<size_t>(nodz), 0);
  {
    std::vector<signed char> excluded(left_out);
    resampling_hooks.strict_of_trees(strict_trees.data(), strict_part.data(), static_cast<int>(strict_trees.size()),
                                     excluded.data());
  }
  {
    std::vector<signed char> excluded(left_out);
    resampling_hooks.frequencies(4, -1, kept_trees.data(), static_cast<int>(kept_trees.size()), majority.data(),
                                 qnelsen_majorcut, 1, 0, excluded.data());
  }
  {
    std::vector<signed char> excluded(left_out);
    int* pair[2] = {strict_part.data(), majority.data()};
    resampling_hooks.strict_of_trees(pair, result.data(), 2, excluded.data());
  }
  set_trees_in_mem(0);
  std::copy(result.begin(), result.end(), mem_tree[0]);
  set_trees_in_mem(1);

  std::string title = fmt("Estimated consensus, %i nodes", result[static_cast<size_t>(nt)] - nt);
  if (user_left_out) title += fmt(" (%i taxa excluded)", user_left_out);
  if (use_constraints) title += ", constrained";
  title += fmt(", saved as tree %i", 0);
  std::snprintf(treetitle, sizeof treetitle, "%s", title.c_str());
  tplotmem();
  drawtree(mem_tree[0], nt);
  newln();
  closing_notes("Note: consensus estimated with currently defined constraints.", "%.2f secs. to complete estimation",
                started);
}
