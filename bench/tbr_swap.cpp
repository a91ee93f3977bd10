// Benchmark of TBR swapping: reads data files, packs them for a search, and
// for a number of Wagner trees (random addition sequences) swaps each to a
// TBR local optimum with one tree kept, then swaps the best one keeping
// equally good trees. Prints the best and mean length, the time per swap
// and the rearrangements examined per second, side by side with what
// scoring each of those rearrangements as a whole tree would cost (the
// reference the incremental pricing is measured against). Each file is run
// with node clusters alone, with intersection clusters, and with
// intersection clusters whose lists are ordered by their undecided fields,
// from the same Wagner trees.
//
//   bench_tbr_swap [replications] [file ...]   (default: 10 and the DNA sets of /work/shared/data)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

namespace {

uint64_t rearrangements() { return bigrearrangs * 1000000000ULL + numrearrangs; }

// The screening of candidates a run uses.
struct Screening {
  const char* name;
  int ands, ordering;
};
const Screening screenings[] = {
    {"node clusters", 0, 0}, {"intersection clusters", 1, 0}, {"intersection clusters, ordered lists", 1, 1}};

void run_setting(const Screening& screening, int replications) {
  use_intersection_clusters(screening.ands);
  use_ordering = screening.ordering;
  wipetag(&schtag);
  schpack();
  std::printf(" %s%s:\n", screening.name, screening.ands && !ands_in_use ? " (not in use)" : "");
  std::vector<int> tree(static_cast<size_t>(hinod)), best_tree;
  double best = 1e300, sum = 0, wagner_seconds = 0, swap_seconds = 0;
  uint64_t examined = 0;
  for (int rep = 0; rep < replications; ++rep) {
    auto start = bench::Clock::now();
    wagner(tree.data(), 1 + rep);
    wagner_seconds += bench::seconds_since(start);
    numrearrangs = bigrearrangs = 0;
    start = bench::Clock::now();
    const double score = tbrswap(tree.data(), 0, 0);
    swap_seconds += bench::seconds_since(start);
    examined += rearrangements();
    sum += score;
    if (score < best) {
      best = score;
      best_tree = tree;
    }
  }
  // The reference: whole-tree passes per second on the same trees.
  std::vector<int> copy = best_tree;
  int passes = 0;
  const auto start = bench::Clock::now();
  do {
    for (int i = 0; i < 100; ++i, ++passes) schoptimize(copy.data(), 1);
  } while (bench::seconds_since(start) < 0.5);
  const double pass_seconds = bench::seconds_since(start) / passes;
  std::printf("  %d replications: best %.5g, mean %.5g; Wagner %.4f s, TBR swap %.4f s each\n", replications, best,
              sum / replications, wagner_seconds / replications, swap_seconds / replications);
  std::printf("  rearrangements: %.3g per swap, %.3g per second (scored whole: %.3g per second, %.0fx slower)\n",
              static_cast<double>(examined) / replications, examined / swap_seconds, 1 / pass_seconds,
              examined / swap_seconds * pass_seconds);
  set_trees_in_mem(0);
  empty_treechklist();
  now_being_swapped = -1;
  suboptimal_limit = 1e10;
  const auto multi = bench::Clock::now();
  const double kept = tbrswap(best_tree.data(), 0, maxtrees);
  std::printf("  keeping equally good trees from the best: %.5g, %d trees, %.4f s\n", kept, trees_in_mem,
              bench::seconds_since(multi));
}

void run_file(const std::string& path, int replications) {
  if (!bench::read_data(path)) {
    std::printf("%s: could not be read\n", path.c_str());
    return;
  }
  schpack();
  std::printf("\n%s: %d taxa, %d characters\n", path.c_str(), ntax, nc);
  for (const Screening& screening : screenings) run_setting(screening, replications);
}

}  // namespace

int main(int argc, char** argv) {
  int replications = 10;
  int first = 1;
  if (argc > 1 && std::atoi(argv[1]) > 0) {
    replications = std::atoi(argv[1]);
    first = 2;
  }
  std::vector<std::string> files;
  for (int i = first; i < argc; ++i) files.push_back(argv[i]);
  if (files.empty()) files = {"/work/shared/data/laurasiatherian-dna.nex", "/work/shared/data/sim200-dna.nex"};
  bench::start_quiet_program();
  for (const std::string& f : files) run_file(f, replications);
  return 0;
}
