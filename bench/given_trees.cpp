// Benchmark of the scoring of given trees on real data: reads each data file
// through the program, makes random binary trees of all its taxa, and prints
// side by side, in trees per second on the same trees:
//   - the program's scoring of given trees as `length` and `scores` do it
//     (optmem, then packdownpass per tree);
//   - the per-character passes (downpass) of every character;
//   - the reference: a minimal bit-parallel Fitch loop over every site
//     (bench/fitch_reference.h), and the same loop over the sites that can
//     change a length only;
// and how many times slower than the reference each one is (the median over
// interleaved rounds of the ratio of the times per tree; the rates are those
// of the best rounds). The lengths are compared tree by tree.
//
//   bench_given_trees [-n trees] [-s seconds] [-isa 64|avx2|avx512]
//                     [-only reference|packed|passes] [files...]
//
// Default files: laurasiatherian-dna.nex and sim200-dna.nex of /work/shared/data.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/fitch_reference.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

namespace {

struct Options {
  int trees = 1000;
  double seconds = 1.0;
  bench::FitchReference::Isa isa = bench::FitchReference::best_isa();
  std::string only;  // one measurement alone (for profiling): reference, packed or passes
  std::vector<std::string> files;
};

// Sites that can change the length of a tree: at least two states each seen
// alone in two taxa or more, or some taxon with more than one state.
std::vector<std::vector<uint32_t>> sites_that_vary(const std::vector<std::vector<uint32_t>>& cells) {
  std::vector<int> keep;
  const size_t sites = cells.empty() ? 0 : cells[0].size();
  for (size_t s = 0; s < sites; ++s) {
    uint32_t once = 0, twice = 0;
    bool poly = false;
    for (const auto& row : cells) {
      const uint32_t set = row[s];
      if (!set) continue;
      if (set & (set - 1)) {
        poly = true;
        continue;
      }
      twice |= once & set;
      once |= set;
    }
    if (poly || __builtin_popcount(twice) >= 2) keep.push_back(static_cast<int>(s));
  }
  std::vector<std::vector<uint32_t>> out(cells.size());
  for (size_t t = 0; t < cells.size(); ++t)
    for (int s : keep) out[t].push_back(cells[t][static_cast<size_t>(s)]);
  return out;
}

void print_rate(const char* what, const bench::Contender& c, bool against_reference) {
  if (against_reference)
    std::printf("  %-44s %12.0f trees/s   %7.2fx the reference time\n", what, c.best, c.ratio);
  else
    std::printf("  %-44s %12.0f trees/s\n", what, c.best);
}

bool run_file(const std::string& path, const Options& options) {
  if (!bench::read_data(path)) {
    std::fprintf(stderr, "%s could not be read\n", path.c_str());
    return false;
  }
  optmem();
  int packed = 0, constant = 0;
  for (int c = 0; c < nc; ++c) {
    packed += charcodes[c].packed;
    constant += charcodes[c].packed_alt;
  }
  int states = 0;
  const auto cells = bench::state_sets(states);
  const auto varying = sites_that_vary(cells);
  const int varying_sites = varying.empty() ? 0 : static_cast<int>(varying[0].size());
  std::printf("%s\n  %d taxa, %d characters (%d light-packed in %d + %d words, %d constant), %d states\n", path.c_str(),
              nt, nc, packed, lpwords2, lpwords4, constant, states);

  std::mt19937 rng(12345);
  const auto trees = bench::random_trees(options.trees, rng);
  bench::FitchReference reference(cells, states, options.isa);
  bench::FitchReference reduced(varying, states, options.isa);
  std::printf("  reference: %s, %d sites (%d that can change a length)\n",
              bench::FitchReference::isa_name(reference.isa()), reference.sites(), varying_sites);

  // The same lengths, tree by tree; the reduced reference differs from the
  // whole by the same number of steps on every tree.
  bool same = true;
  long long offset = 0;
  for (size_t i = 0; i < trees.size(); ++i) {
    std::vector<int> tree = trees[i];
    const double length = packdownpass(tree.data());
    reference.list_tree(tree.data());
    const long long want = reference.score();
    reduced.list_tree(tree.data());
    const long long part = reduced.score();
    if (i == 0) offset = want - part;
    if (length != static_cast<double>(want) || want - part != offset) {
      std::printf("  LENGTHS DIFFER on tree %zu: packdownpass %.0f, reference %lld (%lld + %lld)\n", i, length, want,
                  part, offset);
      same = false;
      break;
    }
  }
  if (same) std::printf("  same lengths on all %zu trees\n", trees.size());

  const int n = static_cast<int>(trees.size());
  std::vector<std::vector<int>> work = trees;
  long long sink = 0;
  double total = 0;
  auto wanted = [&](const char* name) { return options.only.empty() || options.only == name; };
  std::vector<bench::Contender> race;
  std::vector<const char*> names;
  if (wanted("reference")) {
    race.push_back({[&](int i) {
                      reference.list_tree(work[static_cast<size_t>(i)].data());
                      sink += reference.score();
                    },
                    n});
    names.push_back("reference loop, every site");
    race.push_back({[&](int i) {
                      reduced.list_tree(work[static_cast<size_t>(i)].data());
                      sink += reduced.score();
                    },
                    n});
    names.push_back("reference loop, sites that can change");
  }
  if (wanted("packed")) {
    race.push_back({[&](int i) {
                      optmem();
                      total += packdownpass(work[static_cast<size_t>(i)].data());
                    },
                    n});
    names.push_back("packdownpass (optmem + packdownpass)");
  }
  if (wanted("passes")) {
    race.push_back({[&](int i) {
                      downpass(work[static_cast<size_t>(i)].data());
                      for (int c = 0; c < nc; ++c) sink += charcodes[c].cursteps;
                    },
                    std::max(1, n / 50)});
    names.push_back("downpass (per-character passes)");
  }
  bench::race(race, options.seconds);
  for (size_t k = 0; k < race.size(); ++k) print_rate(names[k], race[k], wanted("reference"));
  if (sink == 42 && total == 42) std::printf(" ");  // the results are used
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-n" && i + 1 < argc) {
      options.trees = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "-s" && i + 1 < argc) {
      options.seconds = std::atof(argv[++i]);
    } else if (arg == "-only" && i + 1 < argc) {
      options.only = argv[++i];
    } else if (arg == "-isa" && i + 1 < argc) {
      const std::string isa = argv[++i];
      options.isa = isa == "64"     ? bench::FitchReference::Isa::plain64
                    : isa == "avx2" ? bench::FitchReference::Isa::avx2
                                    : bench::FitchReference::Isa::avx512;
    } else if (arg[0] == '-') {
      std::fprintf(
          stderr,
          "usage: %s [-n trees] [-s seconds] [-isa 64|avx2|avx512] [-only reference|packed|passes] [files...]\n",
          argv[0]);
      return 2;
    } else {
      options.files.push_back(arg);
    }
  }
  if (options.files.empty())
    options.files = {"/work/shared/data/laurasiatherian-dna.nex", "/work/shared/data/sim200-dna.nex"};
  bool same = true;
  for (const std::string& file : options.files) same = run_file(file, options) && same;
  return same ? 0 : 1;
}
