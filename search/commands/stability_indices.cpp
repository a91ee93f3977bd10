// resample sibyl: how stable the results of a search are. Jackknife
// replicates of the stored search command are run, and the strict consensus
// of each is compared with the trees that were in memory before the command
// (and optionally with one reference tree); the averages over the replicates
// are printed and kept for macros and scripts. The trees in memory, the
// weights and the tolerances come back however the run ends.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/commands/commands.h"
#include "search/commands/resampling.h"
#include "search/search.h"
#include "trees/trees.h"

int sibyl_delprob = 33;
int sibyl_replications = 10;
int sibyl_default_pending = 1;

namespace {

constexpr int LANDMARK_TYPE = 16;
constexpr int VALUES = 10;

// The ten accumulators (in units of 1/10000) and the replicates completed.
int sibyl_values[VALUES] = {};
int sibyl_completed = 0;
int sibyl_normal_factor = 1;

// The groups of a tree as sets of the terminals that count (present in the
// tree and not left out): every internal node but the root whose set holds
// at least two of them and not all, each set once.
using Group = std::vector<bool>;

std::vector<Group> groups_of(const int* tree, const std::vector<signed char>& left_out) {
  const int nodes = tree[nt] & 0x7fffffff;
  std::vector<Group> sets(static_cast<size_t>(std::max(nodes, nt + 1)), Group(static_cast<size_t>(nt), false));
  std::vector<int> size(sets.size(), 0);
  int all = 0;
  for (int t = 0; t < nt; ++t) {
    if (!(tree[t] & 0x7fffffff) || left_out[static_cast<size_t>(t)] > 0) continue;
    ++all;
    for (int v = tree[t] & 0x7fffffff; v > nt && v < nodes; v = tree[v] & 0x7fffffff) {
      sets[static_cast<size_t>(v)][static_cast<size_t>(t)] = true;
      ++size[static_cast<size_t>(v)];
    }
  }
  std::vector<Group> groups;
  for (int v = nt + 1; v < nodes; ++v) {
    const int s = size[static_cast<size_t>(v)];
    if (s < 2 || s >= all) continue;
    const Group& g = sets[static_cast<size_t>(v)];
    if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
  }
  return groups;
}

// Two groups contradict each other when they overlap and neither holds the other.
bool contradicts(const Group& a, const Group& b) {
  bool shared = false, only_a = false, only_b = false;
  for (size_t t = 0; t < a.size(); ++t) {
    shared |= a[t] && b[t];
    only_a |= a[t] && !b[t];
    only_b |= b[t] && !a[t];
  }
  return shared && only_a && only_b;
}

bool present(const Group& g, const std::vector<Group>& tree) {
  return std::find(tree.begin(), tree.end(), g) != tree.end();
}

bool compatible(const Group& g, const std::vector<Group>& tree) {
  for (const Group& x : tree)
    if (contradicts(g, x)) return false;
  return true;
}

// The groups of one tree absent from another, as 10000 x the share of the
// first tree's groups, into absent, and of those the ones the other tree
// contradicts into contradicted; nothing when the first tree has no group.
void add_absent(const std::vector<Group>& groups, const std::vector<Group>& other, int& absent, int& contradicted) {
  if (groups.empty()) return;
  const int n = static_cast<int>(groups.size());
  int missing = 0, incompatible = 0;
  for (const Group& g : groups) {
    if (present(g, other)) continue;
    ++missing;
    incompatible += !compatible(g, other);
  }
  absent += 10000 * missing / n;
  contradicted += 10000 * incompatible / n;
}

// The largest distortion coefficient of the trees on the dummy characters of
// the reference; no reference groups, no coefficient (-1).
double largest_distortion(const int* reference, const std::vector<const int*>& trees,
                          const std::vector<unsigned char>& excluded) {
  ArenaMark scratch;
  tree_2_dummies(reference, excluded.data());
  double largest = -1;
  for (const int* tree : trees) largest = std::max(largest, calculate_discoeff(tree));
  return largest;
}

// Adds one replicate consensus to the accumulators: its groups against the
// pre-existing trees, the distortions both ways, and with a reference tree
// the wrong and missed groups.
void sibyl_counts(const int* consensus, const std::vector<std::vector<int>>& kept, const int* reference,
                  const std::vector<signed char>& left_out) {
  const std::vector<Group> c = groups_of(consensus, left_out);
  std::vector<std::vector<Group>> trees;
  for (const std::vector<int>& tree : kept) trees.push_back(groups_of(tree.data(), left_out));
  const int h = static_cast<int>(c.size());
  std::vector<unsigned char> excluded(static_cast<size_t>(nodz), 0);
  for (int t = 0; t < nt; ++t) excluded[static_cast<size_t>(t)] = left_out[static_cast<size_t>(t)] > 0;
  if (h) {
    int supported = 0, agreeing = 0;
    for (const Group& g : c) {
      bool everywhere = true, contradicted = false;
      for (const std::vector<Group>& tree : trees) {
        everywhere = everywhere && present(g, tree);
        contradicted = contradicted || !compatible(g, tree);
      }
      supported += everywhere;
      agreeing += !contradicted;
    }
    sibyl_values[0] += 10000 * supported / h;
    sibyl_values[1] += 10000 * agreeing / h;
    sibyl_values[2] += 10000 * supported / sibyl_normal_factor;
    sibyl_values[3] += 10000 * agreeing / sibyl_normal_factor;
    std::vector<const int*> others;
    for (const std::vector<int>& tree : kept) others.push_back(tree.data());
    const double on_kept = largest_distortion(consensus, others, excluded);
    if (on_kept >= 0) sibyl_values[4] += static_cast<int>(on_kept * 10000);
  }
  double on_consensus = -1;
  for (size_t k = 0; k < kept.size(); ++k)
    if (!trees[k].empty() && h)
      on_consensus = std::max(on_consensus, largest_distortion(kept[k].data(), {consensus}, excluded));
  if (on_consensus >= 0) sibyl_values[5] += static_cast<int>(on_consensus * 10000);
  if (!reference) return;
  const std::vector<Group> r = groups_of(reference, left_out);
  add_absent(c, r, sibyl_values[6], sibyl_values[7]);
  add_absent(r, c, sibyl_values[8], sibyl_values[9]);
}

// The trees in memory before the run (collapse marks cleared), put back in
// the buffer when the guard ends, however the run ends.
class PreExistingTrees {
 public:
  PreExistingTrees() {
    for (int i = 0; i < trees_in_mem; ++i) {
      std::vector<int> tree(mem_tree[i], mem_tree[i] + nodz);
      for (int& entry : tree) entry &= 0x7fffffff;
      trees_.push_back(std::move(tree));
    }
  }
  ~PreExistingTrees() {
    mark_trees_packed(false);
    for (size_t i = 0; i < trees_.size(); ++i) std::copy(trees_[i].begin(), trees_[i].end(), mem_tree[i]);
    set_trees_in_mem(static_cast<int>(trees_.size()));
  }
  PreExistingTrees(const PreExistingTrees&) = delete;
  PreExistingTrees& operator=(const PreExistingTrees&) = delete;
  const std::vector<std::vector<int>>& trees() const { return trees_; }

 private:
  std::vector<std::vector<int>> trees_;
};

struct SibylOptions {
  std::vector<signed char> left_out;
  int reference = -1;  // "errcount"
};

void read_sibyl_options(SibylOptions& o) {
  read_run_items(o.left_out, sibyl_default_pending, [&o](int) {
    const auto is = [](const char* name) { return brevcomp(cmdname, name) == 0; };
    if (is("command_name")) {
      return true;
    } else if (is("allow")) {
      allow_all_commands = 1;
    } else if (is("errcount")) {
      const int n = gtnu();
      isatree(n);
      o.reference = n;
    } else if (is("probability")) {
      const int n = gtnu();
      if (n < 1 || n > 99) errmsg("Must specify probability, 1-99");
      sibyl_delprob = n;
    } else if (is("replications")) {
      sibyl_replications = replications_option();
    } else {
      errmsg("Unidentified string in sibyl options:", cmdname);
    }
    return true;
  });
}

double average(int k) { return sibyl_values[k] / ((sibyl_completed ? sibyl_completed : 1) * 10000.0); }

void print_indices(bool with_reference) {
  joinem(fmt("Stability indices, for p(del)=%i%%\n    Supported %.3f, compatible %.3f\n", sibyl_delprob, average(0),
             average(1)));
  joinem(fmt("    Normalized: supported %.3f, compatible %.3f\n", average(2), average(3)));
  joinem(fmt("    Average distortion coeff.: %.3f", average(4)), fmt("-%.3f", average(5)));
  newln();
  if (with_reference) {
    joinem(fmt("    Wrong groups %.3f, wrong and incompatible %.3f", average(6), average(7)));
    newln();
    joinem(fmt("    Missed groups %.3f, missed and incompatible %.3f", average(8), average(9)));
    newln();
  }
}

}  // namespace

double sibylcom(int query) {
  if (query >= 1 && query <= VALUES) return average(query - 1);
  if (query) return 0;
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].datatype == LANDMARK_TYPE) errmsg("Sorry, cannot run \"sibyl\" option with landmark characters");
  sibyl_completed = 0;
  refuse_while_replicating();
  SibylOptions options;
  options.left_out.assign(static_cast<size_t>(nodz) + 1, 0);
  read_sibyl_options(options);
  check_left_out(options.left_out);
  install_default_command(sibyl_default_pending, "mult5=ho5 tb nok norat;");

  time_t started;
  timeset(&started);
  const int N = sibyl_replications;
  std::vector<signed char>& left_out = options.left_out;
  // Inactive taxa are in no replicate tree: they take no part in the comparisons.
  for (int t = 0; t < nt; ++t)
    if (!taxact[t]) left_out[static_cast<size_t>(t)] = 1;
  std::vector<int> reference;
  if (options.reference >= 0) {
    reference.assign(mem_tree[options.reference], mem_tree[options.reference] + nodz);
    for (int& entry : reference) entry &= 0x7fffffff;
  }
  std::vector<int> consensus(static_cast<size_t>(nodz), 0);
  {
    ReplicateSeeds seeds(N);
    PreExistingTrees pre_existing;
    SavedWeights saved;
    set_trees_in_mem(0);
    ReplicateRunScope run;
    const int user_seed = ranseed;
    sibyl_normal_factor = std::max(taxa_not_left_out(left_out) - 2, 1);
    std::fill(sibyl_values, sibyl_values + VALUES, 0);
    for (int r = 1; r <= N; ++r) {
      if (replicate_interrupted(fmt("Running (rep. %i of %i)", r, N), r, N)) break;
      seeds.start(r);
      jak_resampler(sibyl_delprob);
      wipetag(&schtag);
      wipetag(&opttag);
      set_trees_in_mem(0);
      fake_cmd_loop(resample_command.c_str());
      if (!userstop) {
        const Keep<int> replicating = keep_jaking(1);
        replicate_consensus(run, consensus.data(), left_out);
        wipetag(&schtag);
        wipetag(&opttag);
        sibyl_counts(consensus.data(), pre_existing.trees(), reference.empty() ? nullptr : reference.data(), left_out);
        ++sibyl_completed;
      }
      out_of_bufcharwts();
      set_random_seed(user_seed);
      if (userstop) break;
    }
    set_trees_in_mem(0);
    run.end_normally();
  }
  if (sibyl_completed) {
    const Keep<char> no_breaks = keep_breakable(0);
    print_indices(!reference.empty());
    closing_notes("Note: resampling was done under currently defined constraints.", "%.2f secs. to complete resampling",
                  started);
  }
  return 0;
}
