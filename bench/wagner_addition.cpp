// Benchmark of the Wagner builds: reads data files, packs them for a search,
// and builds the same number of Wagner trees from the seeds 1 .. N plainly
// (random addition sequence), with node clusters, and with look-ahead over
// selected addition sequences under each criterion (largest difference,
// closest, furthest); prints the mean, least and largest length of each
// side by side, with the time per tree.
//
//   bench_wagner_addition [trees [look-ahead [file ...]]]
//     (default: 50 trees, look-ahead 5, the DNA sets of /work/shared/data;
//     a look-ahead of 1000000000 or more: all remaining terminals)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

struct Build {
  const char* name;
  int look, criterion, clusters;  // selected_addseqs, use_minimum_addseq, cluster_wagner
};

void run_file(const std::string& path, int trees, int look) {
  if (!bench::read_data(path)) {
    std::printf("%s: could not be read\n", path.c_str());
    return;
  }
  schpack();
  std::printf("\n%s: %d taxa, %d characters; %d Wagner trees from the seeds 1 .. %d\n", path.c_str(), ntax, nc, trees,
              trees);
  std::printf("%-34s %10s %8s %8s %12s\n", "build", "mean", "least", "largest", "ms per tree");
  const std::string sas = look >= 1000000000 ? "look-ahead all" : "look-ahead " + std::to_string(look);
  const std::string clusters = "node clusters from " + std::to_string(std::max(3, ntax / 4)) + " taxa";
  const std::string names[] = {sas + ", largest difference", sas + ", closest", sas + ", furthest"};
  const Build builds[] = {
      {"plain (random addition)", 0, 0, 0}, {clusters.c_str(), 0, 0, std::max(3, ntax / 4)},
      {names[0].c_str(), look, 0, 0},       {names[1].c_str(), look, 1, 0},
      {names[2].c_str(), look, 2, 0},
  };
  std::vector<int> tree(static_cast<size_t>(hinod));
  for (const Build& b : builds) {
    selected_addseqs = b.look;
    use_minimum_addseq = b.criterion;
    search_settings.cluster_wagner = b.clusters;
    double sum = 0, least = 1e300, largest = -1e300, seconds = 0;
    for (int seed = 1; seed <= trees; ++seed) {
      std::fill(tree.begin(), tree.end(), 0);
      const auto start = bench::Clock::now();
      wagner(tree.data(), seed);
      seconds += bench::seconds_since(start);
      const double length = schoptimize(tree.data(), 1);
      sum += length;
      least = std::min(least, length);
      largest = std::max(largest, length);
    }
    std::printf("%-34s %10.1f %8.0f %8.0f %12.2f\n", b.name, sum / trees, least, largest, 1000 * seconds / trees);
  }
  selected_addseqs = use_minimum_addseq = search_settings.cluster_wagner = 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int trees = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const int look = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<std::string> files;
  for (int i = 3; i < argc; ++i) files.push_back(argv[i]);
  if (files.empty()) files = {"/work/shared/data/laurasiatherian-dna.nex", "/work/shared/data/sim200-dna.nex"};
  bench::start_quiet_program();
  for (const std::string& f : files) run_file(f, trees, look);
  return 0;
}
