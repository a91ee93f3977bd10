// Benchmark of the scoring of given trees: reads a large random matrix,
// scores many random binary trees with the light packing (packdownpass) and,
// for comparison, with the per-character passes (downpass), and prints the
// trees scored per second.
//
//   bench_score_trees [taxa [characters [trees]]]     (default 200 2000 2000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "program/program.h"
#include "trees/trees.h"

namespace {

// A random matrix in the native format: half two-state characters, the rest
// non-additive characters of three or four states, every tenth additive
// with four states and every twentieth non-additive with six states (left to
// the per-character passes); a few polymorphic and missing entries.
std::string random_matrix(int taxa, int characters, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<int> states(static_cast<size_t>(characters));
  for (int c = 0; c < characters; ++c)
    states[static_cast<size_t>(c)] = c % 20 == 19 ? 6 : c % 10 == 9 ? 4 : c % 2 ? 3 + c % 4 / 2 : 2;
  std::string text = "xread\n" + std::to_string(characters) + " " + std::to_string(taxa) + "\n";
  for (int t = 0; t < taxa; ++t) {
    text += "T" + std::to_string(t) + " ";
    for (int c = 0; c < characters; ++c) {
      const int n = states[static_cast<size_t>(c)];
      const double u = unit(rng);
      const int s = static_cast<int>(unit(rng) * n);
      if (u < 0.03) {
        text += '?';
      } else if (u < 0.06) {
        text += '[';
        text += static_cast<char>('0' + s);
        text += static_cast<char>('0' + (s + 1) % n);
        text += ']';
      } else {
        text += static_cast<char>('0' + s);
      }
    }
    text += '\n';
  }
  text += ";\n";
  for (int c = 9; c < characters; c += 10)
    if (c % 20 != 19) text += "ccode + " + std::to_string(c) + ";\n";
  return text + "proc/;\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int taxa = argc > 1 ? std::atoi(argv[1]) : 200;
  const int characters = argc > 2 ? std::atoi(argv[2]) : 2000;
  const int count = argc > 3 ? std::atoi(argv[3]) : 2000;
  if (taxa < 4 || characters < 1 || count < 1) {
    std::fprintf(stderr, "usage: %s [taxa >= 4 [characters [trees]]]\n", argv[0]);
    return 2;
  }
  std::mt19937 rng(12345);
  char path[] = "/tmp/bench_score_trees_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    std::perror("mkstemp");
    return 1;
  }
  const std::string data = random_matrix(taxa, characters, rng);
  const bool written = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  close(fd);
  if (!written) {
    std::perror("write");
    unlink(path);
    return 1;
  }

  initialize_winbufsiz(250);
  clear_text_buffer();
  start_program();
  gtkXol(";");
  report_status = 0;
  gtkXol("mxram 200; nstates 8;");
  gtkXol((std::string("p ") + path + ";").c_str());
  unlink(path);
  if (!datatag || nt != taxa || nc != characters) {
    std::fprintf(stderr, "the random matrix could not be read\n");
    return 1;
  }

  optmem();
  int packed = 0;
  for (int c = 0; c < nc; ++c) packed += charcodes[c].packed;
  std::printf("%d taxa, %d characters (%d light-packed in %d + %d words)\n", nt, nc, packed, lpwords2, lpwords4);

  std::vector<std::vector<int>> trees(static_cast<size_t>(count), std::vector<int>(static_cast<size_t>(nodz)));
  for (auto& tree : trees) tree = bench::random_tree(rng);

  double total = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto& tree : trees) total += packdownpass(tree.data());
  const double packed_time = bench::seconds_since(start);
  std::printf("packdownpass: %d trees in %.3f s, %.0f trees per second (mean length %.1f)\n", count, packed_time,
              count / packed_time, total / count);

  const int slow = std::max(1, count / 10);
  double check = 0;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < slow; ++i) {
    downpass(trees[static_cast<size_t>(i)].data());
    long long length = 0;
    for (int c = 0; c < nc; ++c) length += static_cast<long long>(charcodes[c].cursteps) * charcodes[c].weight;
    check += static_cast<double>(length);
  }
  const double slow_time = bench::seconds_since(start);
  double again = 0;
  for (int i = 0; i < slow; ++i) again += packdownpass(trees[static_cast<size_t>(i)].data());
  std::printf("downpass:     %d trees in %.3f s, %.0f trees per second (%s)\n", slow, slow_time, slow / slow_time,
              check == again ? "same lengths" : "LENGTHS DIFFER");
  return check == again ? 0 : 1;
}
