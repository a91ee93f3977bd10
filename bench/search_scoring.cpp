// Benchmark of the search scoring engine on real data, beside the reference
// loop (bench/fitch_reference.h): reads each data file through the program,
// packs it for a search, makes random binary trees rooted on the outgroup
// and random clips of them, and prints side by side:
//   - whole-tree search passes per second (schoptimize: the score alone, and
//     with the up pass and the branch sets a swapper needs), next to the
//     reference loop's whole-tree passes over every site and over the sites
//     that can change a length;
//   - candidate insertions priced per second: for every clip, the moving
//     subtree's down-pass set joined to the branch set of every destination
//     by the set-pair checker (without a bound, and under the bound a swapper
//     keeps: the best price so far), and to the union of the branch sets of
//     two destinations by the three-set checker; next to the
//     reference loop's own price of an insertion (the steps of joining the
//     subtree's down-pass set to a destination's set, over every site);
// at each vector width of the engine, with the ratios of the times to the
// reference (the median over interleaved rounds). The search scores are
// compared with the reference's lengths tree by tree.
//
//   bench_search_scoring [-n trees] [-s seconds] [files...]
//
// Default files: laurasiatherian-dna.nex and sim200-dna.nex of /work/shared/data.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bench/fitch_reference.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

struct Options {
  int trees = 100;
  double seconds = 1.0;
  std::vector<std::string> files;
};

// Sites that can change the length of a tree (see bench_given_trees).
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

// A random clip of a packed tree and its destinations: the moving node m
// (its parent is not the root), the clipped tree (m's subtree and m's parent
// left out), and every branch the subtree can go to.
struct Clip {
  int m = 0;
  std::vector<int> cut;
  std::vector<int> dests;
};

Clip random_clip(const std::vector<int>& tree, std::mt19937& rng) {
  Clip clip;
  std::uniform_int_distribution<int> node(0, hinod - 1);
  int m;
  do m = node(rng);
  while (m == ntax || tree[static_cast<size_t>(m)] == ntax);
  const int p = tree[static_cast<size_t>(m)];
  std::vector<bool> below(static_cast<size_t>(hinod), false);
  for (int v = 0; v < hinod; ++v)
    for (int x = v; x != ntax; x = tree[static_cast<size_t>(x)])
      if (x == m) {
        below[static_cast<size_t>(v)] = true;
        break;
      }
  clip.m = m;
  clip.cut = tree;
  int sister = -1;
  for (int v = 0; v < hinod; ++v)
    if (v != m && v != ntax && tree[static_cast<size_t>(v)] == p) sister = v;
  clip.cut[static_cast<size_t>(sister)] = tree[static_cast<size_t>(p)];
  clip.cut[static_cast<size_t>(p)] = 0;
  for (int v = 0; v < hinod; ++v)
    if (below[static_cast<size_t>(v)]) clip.cut[static_cast<size_t>(v)] = 0;
  for (int d = 0; d < hinod; ++d)
    if (d != ntax && !below[static_cast<size_t>(d)] && d != p) clip.dests.push_back(d);
  return clip;
}

void print_line(const char* what, double rate, double ratio) {
  std::printf("  %-52s %12.0f /s   %7.2fx the reference time\n", what, rate, ratio);
}

bool run_file(const std::string& path, const Options& options) {
  if (!bench::read_data(path)) {
    std::fprintf(stderr, "%s could not be read\n", path.c_str());
    return false;
  }
  schpack();
  int states = 0;
  const auto cells = bench::state_sets(states);
  const auto varying = sites_that_vary(cells);
  std::printf("%s\n  %d taxa, %d characters; packed cells: %d of 2-bit, %d of 4-bit, %d of 8-bit fields, %d others\n",
              path.c_str(), nt, nc, nc2, nc4 - nc2, nc8 - nc4, char_cells - nc8);
  bench::FitchReference reference(cells, states);
  bench::FitchReference reduced(varying, states);
  std::printf("  reference: %s, %d sites (%d that can change a length)\n",
              bench::FitchReference::isa_name(reference.isa()), reference.sites(), reduced.sites());

  std::mt19937 rng(2024);
  std::vector<std::vector<int>> plain, packed;
  for (int k = 0; k < options.trees; ++k) {
    plain.push_back(bench::random_outgroup_tree(rng));
    std::vector<int> tree = plain.back();
    pack_one_tree(tree.data());
    tree.resize(static_cast<size_t>(hinod));
    packed.push_back(tree);
  }
  bool same = true;
  for (size_t k = 0; k < plain.size() && same; ++k) {
    std::vector<int> tree = packed[k];
    const double score = schoptimize(tree.data(), 1);
    reference.list_tree(plain[k].data());
    const long long length = reference.score();
    if (score != static_cast<double>(length)) {
      std::printf("  SCORES DIFFER on tree %zu: search %.0f, reference %lld\n", k, score, length);
      same = false;
    }
  }
  if (same) std::printf("  same scores on all %zu trees\n", plain.size());

  // Clips, each with its clipped tree's rows laid down before its moves are priced.
  std::vector<Clip> clips;
  for (size_t k = 0; k < packed.size(); ++k) clips.push_back(random_clip(packed[k], rng));
  long long sink = 0;
  const int widest = engine_vector_width();
  const char* width_names[] = {"64-bit", "AVX2", "AVX-512"};
  for (int width = widest; width >= 0; --width) {
    set_engine_vector_width(width);
    std::printf("  engine %s:\n", width_names[width]);
    const int n = static_cast<int>(packed.size());
    std::vector<std::vector<int>> work = packed;
    double total = 0;
    std::vector<bench::Contender> passes;
    passes.emplace_back(
        [&](int i) {
          reference.list_tree(plain[static_cast<size_t>(i)].data());
          sink += reference.score();
        },
        n);
    passes.emplace_back(
        [&](int i) {
          reduced.list_tree(plain[static_cast<size_t>(i)].data());
          sink += reduced.score();
        },
        n);
    passes.emplace_back([&](int i) { total += schoptimize(work[static_cast<size_t>(i)].data(), 1); }, n);
    passes.emplace_back([&](int i) { total += schoptimize(work[static_cast<size_t>(i)].data(), 3); }, n);
    bench::race(passes, options.seconds);
    print_line("reference whole-tree pass, every site", passes[0].best, passes[0].ratio);
    print_line("reference whole-tree pass, sites that can change", passes[1].best, passes[1].ratio);
    print_line("schoptimize, score", passes[2].best, passes[2].ratio);
    print_line("schoptimize, with up pass and branch sets", passes[3].best, passes[3].ratio);

    // Insertions: clip by clip, the destinations priced by each contender in
    // turn, a few times over; the times per insertion added up.
    enum { REFERENCE, REDUCED, PAIR, PAIR_BOUNDED, THREE, KINDS };
    double seconds[KINDS] = {}, count[KINDS] = {};
    std::vector<double> ratios[KINDS];
    const auto start = bench::Clock::now();
    size_t next = 0;
    do {
      const Clip& clip = clips[next % clips.size()];
      const size_t k = next % clips.size();
      ++next;
      std::vector<int> full = packed[k];
      schoptimize(full.data(), 1);
      std::vector<int> cut = clip.cut;
      optimize_for_swapping(cut.data());
      reference.list_tree(plain[k].data());
      reference.score();
      reduced.list_tree(plain[k].data());
      reduced.score();
      const int repeats = 20;
      const int moves = static_cast<int>(clip.dests.size());
      double took[KINDS];
      for (int kind = 0; kind < KINDS; ++kind) {
        const auto begin = bench::Clock::now();
        for (int r = 0; r < repeats; ++r) {
          switch (kind) {
            case REFERENCE:
              // As many joins of two rows of the reference's own down pass
              // of the tree (a taxon's and the internal nodes' in turn):
              // their price takes the same work whatever the rows hold.
              for (int i = 0; i < moves; ++i) sink += reference.join_price(clip.m % nt, nt + i % (nt - 1));
              break;
            case REDUCED:
              for (int i = 0; i < moves; ++i) sink += reduced.join_price(clip.m % nt, nt + i % (nt - 1));
              break;
            case PAIR:
              for (int i = 0; i < moves; ++i) {
                const uint32_t* dest = pem[clip.dests[static_cast<size_t>(i)]].row[ROW_BRANCH];
                sink +=
                    static_cast<long long>(score_checkers.set_pair(dest, pem[clip.m].row[ROW_DOWN], 2147483647).cost);
              }
              break;
            case PAIR_BOUNDED: {
              double best = 2147483647;
              for (int i = 0; i < moves; ++i) {
                const uint32_t* dest = pem[clip.dests[static_cast<size_t>(i)]].row[ROW_BRANCH];
                const MoveCheck c = score_checkers.set_pair(dest, pem[clip.m].row[ROW_DOWN], best);
                if (c.within && c.cost < best) best = c.cost;
              }
              sink += static_cast<long long>(best);
              break;
            }
            default: {
              // Against the union of the branch sets of two destinations.
              const uint32_t* moving = pem[clip.m].row[ROW_DOWN];
              for (int i = 0; i < moves; ++i) {
                const int x = clip.dests[static_cast<size_t>(i)];
                const int y = clip.dests[static_cast<size_t>((i + 1) % moves)];
                sink += static_cast<long long>(
                    score_checkers.three_set(moving, pem[x].row[ROW_BRANCH], pem[y].row[ROW_BRANCH], 2147483647).cost);
              }
            }
          }
        }
        took[kind] = bench::seconds_since(begin);
        seconds[kind] += took[kind];
        count[kind] += static_cast<double>(repeats) * moves;
      }
      for (int kind = 0; kind < KINDS; ++kind) ratios[kind].push_back(took[kind] / took[REFERENCE]);
    } while (next < clips.size() || bench::seconds_since(start) < options.seconds);
    auto median = [](std::vector<double> v) {
      std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    print_line("reference price of an insertion, every site", count[REFERENCE] / seconds[REFERENCE], 1.0);
    print_line("reference price, sites that can change", count[REDUCED] / seconds[REDUCED], median(ratios[REDUCED]));
    print_line("set-pair checker, no bound", count[PAIR] / seconds[PAIR], median(ratios[PAIR]));
    print_line("set-pair checker, under the best price so far", count[PAIR_BOUNDED] / seconds[PAIR_BOUNDED],
               median(ratios[PAIR_BOUNDED]));
    print_line("three-set checker, no bound", count[THREE] / seconds[THREE], median(ratios[THREE]));
    if (total == 42) std::printf(" ");  // the results are used
  }
  set_engine_vector_width(widest);
  if (sink == 42) std::printf(" ");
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
    } else if (arg[0] == '-') {
      std::fprintf(stderr, "usage: %s [-n trees] [-s seconds] [files...]\n", argv[0]);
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
