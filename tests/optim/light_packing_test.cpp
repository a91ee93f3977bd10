// Light packing and whole-tree scores: the bit-parallel passes against the
// per-character passes on random data and trees (every character kind, cell
// width and weighting), and the small cases whose results can be counted by
// hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "optim/tree_dummies.h"
#include "search/search.h"
#include "tests/support/brute_lengths.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

enum class Kind { two_state, nonadditive, additive, additive_gap, cstree, sankoff, continuous };

struct CharSpec {
  Kind kind;
  int states;  // states used (non-additive, additive)
};

class LightPacking : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{20240611};

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

  static char symbol(int s) { return static_cast<char>(s < 10 ? '0' + s : 'A' + s - 10); }

  // One discrete cell: a state, now and then two of them (a range for
  // additive characters) or a missing entry.
  std::string cell(const CharSpec& spec) {
    std::vector<int> pool;
    switch (spec.kind) {
      case Kind::two_state:
        pool = {1, 3};
        break;
      case Kind::additive_gap:
        pool = {0, 3};
        break;
      case Kind::cstree:
        pool = {0, 1, 2, 3, 4};
        break;
      case Kind::sankoff:
        pool = {0, 1, 2};
        break;
      default:
        for (int s = 0; s < spec.states; ++s) pool.push_back(s);
    }
    if (chance(0.08)) return "?";
    const int a = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
    if (chance(0.12)) {
      const int b = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
      if (b == a) return std::string(1, symbol(a));
      std::string text = "[";
      if (spec.kind == Kind::additive) {
        for (int s = std::min(a, b); s <= std::max(a, b); ++s) text += symbol(s);
      } else {
        text += symbol(std::min(a, b));
        text += symbol(std::max(a, b));
      }
      return text + "]";
    }
    return std::string(1, symbol(a));
  }

  std::string continuous_cell() {
    if (chance(0.08)) return "?";
    const int lo = pick(9000);
    if (chance(0.2)) return std::to_string(lo / 1000.0) + "-" + std::to_string((lo + pick(3000)) / 1000.0);
    return std::to_string(lo / 1000.0);
  }

  // Reads a matrix of `taxa` taxa with the characters of specs (continuous
  // ones first) and sets their kinds, weights, activity and internal steps.
  void read_random_data(int taxa, int cells, const std::vector<CharSpec>& specs) {
    run("piwe-; nstates " + std::to_string(8 * cells) + ";");
    int conts = 0;
    for (const CharSpec& s : specs) conts += s.kind == Kind::continuous;
    std::string text = "xread " + std::to_string(specs.size()) + " " + std::to_string(taxa) + "\n";
    if (conts) {
      text += "&[cont]\n";
      for (int t = 0; t < taxa; ++t) {
        text += "T" + std::to_string(t);
        for (int c = 0; c < conts; ++c) text += " " + continuous_cell();
        text += "\n";
      }
      text += "&[num]\n";
    }
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (size_t c = static_cast<size_t>(conts); c < specs.size(); ++c) text += cell(specs[c]);
      text += "\n";
    }
    text += ";\n";
    if (text.size() < 4000) {
      run(text);
    } else {
      // Too long for one command: read from a file.
      ScratchDir scratch;
      run("p " + scratch.write("data.xol", text + "proc/;\n") + ";");
    }
    ASSERT_NE(datatag, 0u) << window.all();
    std::string settings;
    for (size_t i = 0; i < specs.size(); ++i) {
      const std::string c = std::to_string(i);
      switch (specs[i].kind) {
        case Kind::additive:
        case Kind::additive_gap:
          settings += "ccode + " + c + ";";
          break;
        case Kind::cstree:
          settings += "cstree " + c + " =\n0-1-2-3\n  |\n  4\n\n;";
          break;
        case Kind::sankoff:
          settings += "ccode ( " + c + "; costs " + c + " = 0>1 2 1>0 1 0/2 3 1/2 1;";
          break;
        default:
          break;
      }
      if (chance(0.3)) settings += "ccode /" + std::to_string(1 + pick(4)) + " " + c + ";";
      if (chance(0.1)) settings += "ccode ] " + c + ";";
      if (chance(0.2)) settings += "ccode =" + std::to_string(pick(4)) + " " + c + ";";
    }
    run(settings);
  }

  // A random tree of the taxa given: taxa join the branch of a random node
  // or, now and then, an existing node (which makes polytomies).
  std::vector<int> random_tree(std::vector<int> taxa) {
    std::vector<int> tree(static_cast<size_t>(nodz), 0);
    std::shuffle(taxa.begin(), taxa.end(), rng);
    int next = nt + 1;
    std::vector<int> placed = {taxa[0], taxa[1]};
    tree[static_cast<size_t>(taxa[0])] = tree[static_cast<size_t>(taxa[1])] = nt;
    for (size_t k = 2; k < taxa.size(); ++k) {
      const int t = taxa[k];
      if (chance(0.25)) {
        const int node = nt + pick(next - nt);
        tree[static_cast<size_t>(t)] = node;
      } else {
        const int x = placed[static_cast<size_t>(pick(static_cast<int>(placed.size())))];
        const int n = next++;
        tree[static_cast<size_t>(n)] = tree[static_cast<size_t>(x)];
        tree[static_cast<size_t>(x)] = n;
        tree[static_cast<size_t>(t)] = n;
        placed.push_back(n);
      }
      placed.push_back(t);
    }
    tree[static_cast<size_t>(nt)] = next;
    return tree;
  }

  // A random tree whose root has `bush` children, the other taxa added by
  // random addition (no more polytomies).
  std::vector<int> tree_with_bush(int bush) {
    std::vector<int> taxa = all_taxa();
    std::shuffle(taxa.begin(), taxa.end(), rng);
    std::vector<int> tree(static_cast<size_t>(nodz), 0);
    std::vector<int> placed;
    int next = nt + 1;
    for (int k = 0; k < nt; ++k) {
      const int t = taxa[static_cast<size_t>(k)];
      if (k < bush) {
        tree[static_cast<size_t>(t)] = nt;
      } else {
        const int x = placed[static_cast<size_t>(pick(static_cast<int>(placed.size())))];
        const int n = next++;
        tree[static_cast<size_t>(n)] = tree[static_cast<size_t>(x)];
        tree[static_cast<size_t>(x)] = n;
        tree[static_cast<size_t>(t)] = n;
        placed.push_back(n);
      }
      placed.push_back(t);
    }
    tree[static_cast<size_t>(nt)] = next;
    return tree;
  }

  // The case of CharactersThatCannotChangeALength with cells of `states` states.
  void cannot_change_a_length(int states) {
    run("piwe-; nstates " + std::to_string(states) + ";");
    // Characters: 0 constant, 1 missing but in one taxon, 2 singletons of a
    // two-state character, 3 uninformative with six states, 4 a polymorphic
    // singleton, 5 two states that each take two taxa (informative), 6 the
    // same inactive, 7 additive with states 0 and 3 in one taxon, 8 a
    // singleton with missing entries, 9 informative with three states, 10 a
    // polymorphic cell that makes a single step possible on every tree
    // (0, 1, [01]), 11 uninformative except for the inactive taxon 11.
    run("xread 12 12\n"
        "A 0?00000000 0 0\n"
        "B 0?01010001 1 0\n"
        "C 0?02000000 [01] 0\n"
        "D 0?03000?02 0 0\n"
        "E 0?04001100 0 0\n"
        "F 0?05[01]01100 0 0\n"
        "G 0?00001101 0 0\n"
        "H 0?000000?2 0 0\n"
        "I 0?00000002 0 0\n"
        "J 0?00000000 0 0\n"
        "K 00000000?0 0 1\n"
        "L 0?10000300 0 1\n;\n"
        "ccode + 7; ccode ] 6;");
    ASSERT_NE(datatag, 0u) << window.all();
    run("taxcode - 11;");
    ASSERT_EQ(taxact[11], 0);
    std::vector<int> active = all_taxa();
    active.pop_back();
    for (int weighting : {0, 1}) {
      SCOPED_TRACE(weighting ? "implied weights" : "equal weights");
      if (weighting) run("piwe=;");
      optmem();
      EXPECT_FALSE(charcodes[2].packed);
      EXPECT_FALSE(charcodes[3].packed);
      for (int k = 0; k < 30; ++k) {
        std::vector<int> taxa_in = active;
        // Fewer taxa (the steps of the bush no longer hold), or the inactive
        // taxon too, under equal weights.
        if (!weighting && k % 3 == 1) taxa_in.erase(taxa_in.begin() + pick(static_cast<int>(taxa_in.size())));
        if (!weighting && k % 3 == 2) taxa_in.push_back(11);
        check_tree(random_tree(taxa_in));
        if (HasFatalFailure()) return;
      }
    }
  }

  // The least steps of character c on a tree by brute force: the cheapest
  // cost of every state at every node (a step between two states, or their
  // distance for additive characters).
  static int brute_steps(const std::vector<int>& tree, int c) {
    const bool additive = charcodes[c].additive;
    const Costs cost = [additive](int s, int t) { return additive ? std::abs(s - t) : s != t; };
    std::vector<std::vector<int>> children(static_cast<size_t>(nodz));
    for (int v = 0; v < tree[static_cast<size_t>(nt)]; ++v)
      if (v != nt && (v >= nt || tree[static_cast<size_t>(v)]))
        children[static_cast<size_t>(tree[static_cast<size_t>(v)])].push_back(v);
    std::function<StateCosts(int)> below = [&](int v) {
      if (v < nt) return leaf(matrix_cell_any(v, c), maxstate);
      std::vector<StateCosts> parts;
      for (int ch : children[static_cast<size_t>(v)]) parts.push_back(below(ch));
      return join(parts, cost);
    };
    return root_length(below(nt));
  }

  std::vector<int> all_taxa() {
    std::vector<int> taxa(static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t) taxa[static_cast<size_t>(t)] = t;
    return taxa;
  }

  // The field a packed character's state set gives (missing: every bit);
  // j counts the fields of an additive character.
  static uint32_t field_of_set(const CharCode& cc, uint32_t set, int j, int width) {
    const uint32_t states = static_cast<uint32_t>(cc.states);
    const int lo = __builtin_ctz(states);
    const uint32_t all = width == 32 ? ~0u : (1u << width) - 1;
    if (set == MISSING) return all;
    if (width > 2) {
      uint32_t bits = 0;
      int k = 0;
      for (int s = 0; s < 32; ++s)
        if (states >> s & 1) bits |= (set >> s & 1) << k++;
      return bits;
    }
    if (!cc.additive) {
      const int hi = 31 - __builtin_clz(states);
      return (set >> lo & 1) | (set >> hi & 1) << 1;
    }
    const int threshold = lo + j + 1;
    return ((set & ((1u << threshold) - 1)) ? 1u : 0u) | ((set >> threshold) ? 2u : 0u);
  }

  // Field f of a row of the light packing.
  static uint32_t packed_field(const uint32_t* row, int f) {
    const int base4 = 16 * lpwords2, base8 = base4 + 8 * lpwords4, base32 = base8 + 4 * lpwords8;
    if (f < base4) return row[f / 16] >> (2 * (f % 16)) & 3;
    if (f < base8) return row[lpwords2 + (f - base4) / 8] >> (4 * ((f - base4) % 8)) & 15;
    if (f < base32) return row[lpwords2 + lpwords4 + (f - base8) / 4] >> (8 * ((f - base8) % 4)) & 255;
    return row[lpwords2 + lpwords4 + lpwords8 + (f - base32)];
  }

  // Compares every set of the packed fields of non-additive and additive
  // characters on the internal nodes with the cells the per-character pass
  // left (only the states the field stands for).
  void compare_sets(const std::vector<int>& tree, const std::vector<std::vector<uint32_t>>& packed, const char* what) {
    for (int f = 0; f < lpnfields; ++f) {
      if (lpfield_spare(f)) continue;
      const int width = lpfield_width(f);
      const int c = lpfieldchar[f];
      const CharCode& cc = charcodes[c];
      if (cc.sankoff) continue;
      int j = 0;
      while (j < f && lpfieldchar[f - j - 1] == c) ++j;
      const int observed = __builtin_popcount(static_cast<uint32_t>(cc.states));
      const uint32_t real = width == 2 ? 3 : observed >= 32 ? ~0u : (1u << observed) - 1;
      for (int v = nt; v < tree[static_cast<size_t>(nt)]; ++v) {
        const uint32_t want = field_of_set(cc, matrix_cell_any(v, c), j, width) & real;
        const uint32_t got = packed_field(packed[static_cast<size_t>(v - nt)].data(), f) & real;
        ASSERT_EQ(got, want) << what << ": char " << c << " field " << f << " node " << v;
      }
    }
  }

  // The matrix cells of the internal nodes of every character the light
  // packing leaves out.
  std::vector<uint32_t> unpacked_cells(const std::vector<int>& tree) {
    std::vector<uint32_t> cells;
    for (int c = 0; c < nc; ++c)
      if (!charcodes[c].packed)
        for (int v = nt; v < tree[static_cast<size_t>(nt)]; ++v) cells.push_back(matrix_cell_any(v, c));
    return cells;
  }

  static uint32_t matrix_cell_any(int v, int c) {
    switch (celldim) {
      case 1:
        return matrix1[v][c];
      case 4:
        return matrix4[v][c];
      default:
        return matrix[v][c];
    }
  }

  std::vector<std::vector<uint32_t>> internal_rows(const std::vector<int>& tree) {
    std::vector<std::vector<uint32_t>> rows;
    const int words = lpwords2 + lpwords4 + lpwords8 + lpwords32;
    for (int v = nt; v < tree[static_cast<size_t>(nt)]; ++v) rows.emplace_back(lpsets[v], lpsets[v] + words);
    return rows;
  }

  // packdownpass and packuppass against the per-character passes on one tree.
  void check_tree(std::vector<int> tree) {
    optmem();
    const double score = packdownpass(tree.data());
    std::vector<int> steps(static_cast<size_t>(nc));
    std::vector<double> fits(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) {
      steps[static_cast<size_t>(c)] = charcodes[c].cursteps;
      fits[static_cast<size_t>(c)] = charcodes[c].charfit;
    }
    const auto down_sets = internal_rows(tree);
    packuppass(tree.data());
    const auto final_sets = internal_rows(tree);
    const auto final_cells = unpacked_cells(tree);

    mkoptlist(nodlist, tree.data());
    optim_kind(CharKind::links).new_pass();
    double expected = 0;
    for (int c = 0; c < nc; ++c) expected += chardownpass(tree.data(), c);
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      if (dopiwe) {
        ASSERT_NEAR(fits[static_cast<size_t>(c)], cc.charfit, 1e-12)
            << "char " << c << " packed " << int(cc.packed) << " additive " << int(cc.additive) << " sankoff "
            << int(cc.sankoff) << " states " << cc.states << " internal " << cc.internal << " min " << cc.minsteps
            << " max " << cc.maxsteps;
        if (!cc.packed) {
          ASSERT_EQ(steps[static_cast<size_t>(c)], cc.cursteps) << "char " << c;
        }
      } else {
        ASSERT_EQ(steps[static_cast<size_t>(c)], cc.cursteps) << "char " << c;
        if (!cc.continuous) {
          ASSERT_EQ(fits[static_cast<size_t>(c)], cc.cursteps) << "char " << c;
        }
      }
    }
    ASSERT_NEAR(score, expected, 1e-9);
    compare_sets(tree, down_sets, "down pass");
    uppass(tree.data());
    compare_sets(tree, final_sets, "up pass");
    // The final sets of the characters left to the per-character passes,
    // those the down pass took without a pass included.
    ASSERT_EQ(final_cells, unpacked_cells(tree));
  }
};

// Random matrices of every character kind at every cell width, scored on
// random trees with polytomies and absent taxa, under equal and implied
// weights: the packed scores, steps, fits and state sets are those of the
// per-character passes.
TEST_F(LightPacking, EqualsPerCharacterPasses) {
  std::vector<int> packed_kinds(7, 0);
  std::vector<int> packed_widths(33, 0);
  for (int cells : {1, 2, 4, 1, 2, 4}) {
    for (int weighting : {0, 1}) {
      SCOPED_TRACE("cell bytes " + std::to_string(cells) + (weighting ? ", implied weights" : ", equal weights"));
      std::vector<CharSpec> specs;
      if (cells == 4) specs = {{Kind::continuous, 0}, {Kind::continuous, 0}};
      for (int i = 0; i < 20; ++i) specs.push_back({Kind::two_state, 2});
      for (int i = 0; i < 12; ++i) specs.push_back({Kind::nonadditive, 3 + i % 2});
      for (int i = 0; i < 4; ++i) specs.push_back({Kind::nonadditive, 5 + i % 3});
      // Up to all the states a cell holds (8-bit and 32-bit fields).
      for (int i = 0; i < 4; ++i) specs.push_back({Kind::nonadditive, std::min(8 * cells, 16 + i)});
      for (int i = 0; i < 6; ++i) specs.push_back({Kind::additive, 2 + i % 5});
      for (int i = 0; i < 2; ++i) specs.push_back({Kind::additive_gap, 2});
      for (int i = 0; i < 3; ++i) specs.push_back({Kind::cstree, 5});
      for (int i = 0; i < 3; ++i) specs.push_back({Kind::sankoff, 3});
      std::shuffle(specs.begin() + (cells == 4 ? 2 : 0), specs.end(), rng);
      const int taxa = 9 + pick(6);
      read_random_data(taxa, cells, specs);
      if (weighting) run("piwe=;");
      ASSERT_EQ(dopiwe, weighting) << window.all();
      optmem();
      for (int c = 0; c < nc; ++c)
        if (charcodes[c].packed) ++packed_kinds[static_cast<size_t>(specs[static_cast<size_t>(c)].kind)];
      for (int f = 0; f < lpnfields; ++f)
        if (!lpfield_spare(f)) ++packed_widths[static_cast<size_t>(lpfield_width(f))];
      for (int k = 0; k < 40; ++k) {
        std::vector<int> taxa_in = all_taxa();
        if (!weighting) {
          while (taxa_in.size() > 4 && chance(0.3))
            taxa_in.erase(taxa_in.begin() + pick(static_cast<int>(taxa_in.size())));
        }
        check_tree(random_tree(taxa_in));
        if (HasFatalFailure()) return;
      }
    }
  }
  // Every packable kind was packed somewhere.
  for (Kind k : {Kind::two_state, Kind::nonadditive, Kind::additive, Kind::additive_gap, Kind::cstree})
    EXPECT_GT(packed_kinds[static_cast<size_t>(k)], 0) << static_cast<int>(k);
  EXPECT_EQ(packed_kinds[static_cast<size_t>(Kind::sankoff)], 0);
  EXPECT_EQ(packed_kinds[static_cast<size_t>(Kind::continuous)], 0);
  for (int width : {2, 4, 8, 32}) EXPECT_GT(packed_widths[static_cast<size_t>(width)], 0) << width << "-bit fields";
}

// Every vector width gives the same sets, union rows, field steps and
// scores as the plain 64-bit words (a width the machine lacks runs as the
// widest it has), and the per-character passes' score: on trees with
// polytomies, with a root of 40 children (step counters emptied while one
// node is counted) and with 299 internal nodes (byte counters emptied part
// way through the tree).
TEST_F(LightPacking, EveryVectorWidthGivesTheSameResults) {
  for (int taxa : {30, 300}) {
    SCOPED_TRACE(std::to_string(taxa) + " taxa");
    std::vector<CharSpec> specs;
    for (int i = 0; i < 40; ++i) specs.push_back({Kind::two_state, 2});
    for (int i = 0; i < 30; ++i) specs.push_back({Kind::nonadditive, 3 + i % 2});
    for (int i = 0; i < 10; ++i) specs.push_back({Kind::nonadditive, 5 + i % 4});
    for (int i = 0; i < 6; ++i) specs.push_back({Kind::nonadditive, 16});
    for (int i = 0; i < 6; ++i) specs.push_back({Kind::additive, 2 + i % 5});
    std::shuffle(specs.begin(), specs.end(), rng);
    read_random_data(taxa, 2, specs);
    optmem();
    ASSERT_GT(lpwords2, 1);
    ASSERT_GT(lpwords4, 1);
    ASSERT_GT(lpwords8, 0);
    ASSERT_GT(lpwords32, 0);
    const int words = lpwords2 + lpwords4 + lpwords8 + lpwords32;
    const int slots = 16 * lpwords2 + 8 * lpwords4 + 4 * lpwords8 + lpwords32;
    for (int k = 0; k < 6; ++k) {
      std::vector<int> tree = k < 2 ? random_tree(all_taxa()) : tree_with_bush(k < 4 ? 40 : 2);
      double first_score = 0;
      std::vector<uint32_t> first_rows;
      std::vector<int> first_steps;
      for (int width : {0, 1, 2}) {
        SCOPED_TRACE("vector width " + std::to_string(width) + ", tree " + std::to_string(k));
        Keep<int> simd(lpsimd, width);
        const double score = packdownpass(tree.data());
        std::vector<uint32_t> rows;
        for (int v = nt; v < tree[static_cast<size_t>(nt)]; ++v) {
          rows.insert(rows.end(), lpsets[v], lpsets[v] + words);
          rows.insert(rows.end(), lpunions[v], lpunions[v] + words);
        }
        const std::vector<int> steps(lpfieldsteps, lpfieldsteps + slots);
        if (width == 0) {
          first_score = score;
          first_rows = rows;
          first_steps = steps;
          downpass(tree.data());
          long long length = 0;
          for (int c = 0; c < nc; ++c) length += static_cast<long long>(charcodes[c].cursteps) * charcodes[c].weight;
          ASSERT_EQ(score, static_cast<double>(length));
        } else {
          ASSERT_EQ(score, first_score);
          ASSERT_EQ(steps, first_steps);
          ASSERT_EQ(rows, first_rows);
        }
      }
    }
  }
}

// Characters that cannot change a length (constant, inactive, uninformative
// ones and the others whose least possible steps are the steps of the bush)
// take their steps without a pass on trees of the active taxa, through the
// pass on others: steps, fits, scores and final sets as the per-character
// passes give them, under equal and implied weights.
TEST_F(LightPacking, CharactersThatCannotChangeALength) {
  for (int states : {8, 16, 32}) {
    SCOPED_TRACE(std::to_string(states) + " states a cell");
    cannot_change_a_length(states);
    if (HasFatalFailure()) return;
  }
}

// The steps of every two-state, non-additive and additive character on
// random trees (polytomies, absent taxa) at every cell width are the least
// steps counted by brute force.
TEST_F(LightPacking, StepsAreTheLeastPossible) {
  for (int cells : {1, 2, 4}) {
    SCOPED_TRACE("cell bytes " + std::to_string(cells));
    std::vector<CharSpec> specs;
    for (int i = 0; i < 8; ++i) specs.push_back({Kind::two_state, 2});
    for (int i = 0; i < 16; ++i) specs.push_back({Kind::nonadditive, 3 + i % (8 * cells - 2)});
    for (int i = 0; i < 6; ++i) specs.push_back({Kind::additive, 2 + i % 5});
    for (int i = 0; i < 2; ++i) specs.push_back({Kind::additive_gap, 2});
    std::shuffle(specs.begin(), specs.end(), rng);
    read_random_data(6 + pick(4), cells, specs);
    optmem();
    for (int k = 0; k < 20; ++k) {
      std::vector<int> taxa_in = all_taxa();
      if (chance(0.5)) taxa_in.erase(taxa_in.begin() + pick(static_cast<int>(taxa_in.size())));
      std::vector<int> tree = random_tree(taxa_in);
      const double score = packdownpass(tree.data());
      long long length = 0;
      for (int c = 0; c < nc; ++c) {
        if (!charcodes[c].active) continue;
        const int least = brute_steps(tree, c);
        ASSERT_EQ(charcodes[c].cursteps, least) << "char " << c << ", tree " << k;
        length += static_cast<long long>(least) * charcodes[c].weight;
      }
      ASSERT_EQ(score, static_cast<double>(length));
    }
  }
}

// Hand-counted cases: 17 two-state characters (two words, fields 17 to 31
// spare), a four-state character and an additive one with states 0 to 3
// (three fields), on a trichotomy (A, B, C) below a root with three more
// children.
TEST_F(LightPacking, HandCountedFields) {
  run("piwe-; nstates 16;");
  run("xread 19 6\n"
      "A 00000000000000000 0 0\n"
      "B 00000000000000000 1 1\n"
      "C 11111111111111111 2 3\n"
      "D 11111111111111111 3 3\n"
      "E 01010101010101010 0 2\n"
      "F 10101010101010101 1 0\n;ccode + 18;");
  ASSERT_NE(datatag, 0u) << window.all();
  optmem();
  EXPECT_EQ(lpwords2, 2);
  EXPECT_EQ(lpused2, 20);
  EXPECT_EQ(lpwords4, 1);
  EXPECT_EQ(lpused, 33);
  for (int t = 0; t < nt; ++t) EXPECT_EQ(lpsets[t][1] >> 8, 0xFFFFFFu) << "spare fields of taxon " << t;
  std::vector<int> tree(static_cast<size_t>(nodz), 0);
  tree[0] = tree[1] = tree[2] = 7;
  tree[3] = tree[4] = tree[5] = tree[7] = 6;
  tree[6] = 8;
  // Two-state characters: one step at the trichotomy, two at the root.
  // Four-state: {0}, {1}, {2} take two steps to {0, 1, 2} (union all four
  // states); the root, {0, 1, 2}, {3}, {0}, {1}, two more to {0, 1}.
  // Additive: thresholds 1, 2, 3 take 1 + 1, 1 + 2 and 1 + 1 steps.
  EXPECT_EQ(packdownpass(tree.data()), 17 * 3 + 4 + 7);
  for (int c = 0; c < 17; ++c) EXPECT_EQ(charcodes[c].cursteps, 3) << "char " << c;
  EXPECT_EQ(lpfieldchar[32], 17);
  EXPECT_EQ(lpfieldsteps[32], 4);
  EXPECT_EQ(lpsets[7][2] & 15, 7u);
  EXPECT_EQ(lpunions[7][2] & 15, 15u);
  EXPECT_EQ(lpsets[6][2] & 15, 3u);
  EXPECT_EQ(charcodes[18].cursteps, 7);
  EXPECT_EQ(charcodes[18].charfit, 7);
  for (int f = 20; f < 32; ++f) EXPECT_EQ(lpfieldsteps[f], 0) << "spare field " << f;
  // A bush of five (F left out): three children hold state 0 and two state 1
  // of character 0: the set {0} and two steps.
  std::vector<int> bush(static_cast<size_t>(nodz), 0);
  for (int t = 0; t < 5; ++t) bush[static_cast<size_t>(t)] = 6;
  bush[6] = 7;
  packdownpass(bush.data());
  // Fields are given from the last character down: character 0 has the last
  // real 2-bit field.
  const int field_of_char0 = lpused2 - 1;
  ASSERT_EQ(lpfieldchar[field_of_char0], 0);
  EXPECT_EQ(lpfieldsteps[field_of_char0], 2);
  EXPECT_EQ(lpsets[6][field_of_char0 / 16] >> (2 * (field_of_char0 % 16)) & 3, 1u);
  // A tree whose only internal node is the root: the up pass changes nothing.
  const std::vector<uint32_t> root_row(lpsets[6], lpsets[6] + 3);
  packuppass(bush.data());
  EXPECT_EQ(std::vector<uint32_t>(lpsets[6], lpsets[6] + 3), root_row);
  // Under implied weighting the light-packed characters keep 0 steps; their
  // steps are in the fields.
  run("piwe=;");
  optmem();
  const double fit = packdownpass(tree.data());
  EXPECT_EQ(charcodes[17].cursteps, 0);
  EXPECT_EQ(charcodes[18].cursteps, 0);
  EXPECT_EQ(lpfieldsteps[32], 4);
  EXPECT_GT(charcodes[17].charfit, 0);
  EXPECT_GT(fit, 0);
}

// Data with nothing to pack: every character goes through its own pass.
TEST_F(LightPacking, NothingToPack) {
  run("piwe-; nstates 16;");
  run("xread 2 5\nA 00\nB 12\nC 24\nD 35\nE 41\n;");
  ASSERT_NE(datatag, 0u) << window.all();
  optmem();
  EXPECT_EQ(lpwords2, 0);
  EXPECT_EQ(lpwords4, 0);
  std::vector<int> tree(static_cast<size_t>(nodz), 0);
  tree[0] = tree[1] = 6;
  tree[2] = tree[6] = 7;
  tree[3] = tree[4] = tree[7] = 5;
  tree[5] = 8;
  // Character 0: A0 B1 | C2 | D3 E4: 4 steps; character 1: 0 2 | 4 | 5 1: 4 steps.
  EXPECT_EQ(packdownpass(tree.data()), 8);
}

// optmem builds once, releases the search memory, and scoring trees takes
// no memory.
TEST_F(LightPacking, MemoryLaidOutOnce) {
  run("piwe-; nstates 16;");
  run("xread 3 6\nA 000\nB 011\nC 120\nD 131\nE 102\nF 013\n;");
  ASSERT_NE(datatag, 0u) << window.all();
  lockram(&schtag);
  optmem();
  EXPECT_EQ(schtag, 0u);
  ASSERT_NE(opttag, 0u);
  char* const low = lomark();
  char* const high = himark();
  optmem();
  EXPECT_EQ(lomark(), low);
  std::vector<int> tree(static_cast<size_t>(nodz), 0);
  for (int k = 0; k < 200; ++k) {
    std::vector<int> taxa = all_taxa();
    packdownpass(random_tree(taxa).data());
    packuppass(random_tree(taxa).data());
  }
  EXPECT_EQ(lomark(), low);
  EXPECT_EQ(himark(), high);
}

// The memory held stands as a fresh layout only while it is the top level,
// laid from the floor below it, with nothing taken above it: then it takes
// exactly what laying it out again would take.
TEST_F(LightPacking, HeldMemoryStandsAsAFreshLayout) {
  run("piwe-; nstates 16;");
  run("xread 3 6\nA 000\nB 011\nC 120\nD 131\nE 102\nF 013\n;");
  ASSERT_NE(datatag, 0u) << window.all();
  wipetag(&opttag);
  EXPECT_FALSE(optmem_as_fresh());
  optmem();
  ASSERT_TRUE(optmem_as_fresh());
  const uint64_t held = used_ram();
  wipetag(&opttag);
  optmem();
  EXPECT_EQ(used_ram(), held);
  {
    // Something taken above it, low or high.
    ArenaMark scratch;
    loram(64);
    EXPECT_FALSE(optmem_as_fresh());
  }
  EXPECT_TRUE(optmem_as_fresh());
  {
    ArenaMark scratch(ArenaMark::High);
    hiram(64);
    EXPECT_FALSE(optmem_as_fresh());
  }
  EXPECT_TRUE(optmem_as_fresh());
  // Laid over memory taken below it without a lock: a fresh layout would
  // begin lower.
  wipetag(&opttag);
  loram(64);
  optmem();
  EXPECT_FALSE(optmem_as_fresh());
  // A level locked above it.
  wipetag(&opttag);
  optmem();
  unsigned above = 0;
  lockram(&above);
  EXPECT_FALSE(optmem_as_fresh());
  wipetag(&above);
  EXPECT_TRUE(optmem_as_fresh());
}

TEST_F(LightPacking, StepDistributionAndWordPrint) {
  run("piwe-; nstates 16;");
  run("xread 17 4\nA 00000000000000000\nB 00000000000000000\nC 11111111111111111\nD 11111111111111111\n;");
  ASSERT_NE(datatag, 0u) << window.all();
  optmem();
  ASSERT_EQ(lpnfields, 32);
  std::fill(lpfieldsteps, lpfieldsteps + lpnfields, 0);
  distri2(0x80000005u, 1);  // fields 0, 1 and 15 of word 1
  distri2(0x2u, 0);         // bit 1 of field 0
  EXPECT_EQ(lpfieldsteps[16], 1);
  EXPECT_EQ(lpfieldsteps[17], 1);
  EXPECT_EQ(lpfieldsteps[31], 1);
  EXPECT_EQ(lpfieldsteps[0], 1);
  EXPECT_EQ(std::count(lpfieldsteps, lpfieldsteps + lpnfields, 0), 28);
  window.shown.clear();
  gibi("word", 0xF0000001u, 8, " ");
  EXPECT_EQ(window.lines(), std::vector<std::string>{"word  11110000 00000000 00000000 00000001"});
}

// A complex of linked characters plugged in through the links kind: its
// member is left to the per-character pass, which hands it to the complex
// once per pass, and the complex's score replaces the member's steps. Trees
// as dummy characters pass without the kinds of character.
namespace linked {
int passes = 0, complex_runs = 0;
bool ran = false;
}  // namespace linked

TEST_F(LightPacking, ComplexesPlugInThroughTheirHooks) {
  run("piwe-; nstates 16;");
  run("xread 3 6\nA 000\nB 011\nC 120\nD 131\nE 102\nF 013\n;");
  ASSERT_NE(datatag, 0u) << window.all();
  const std::vector<int> tree = random_tree(all_taxa()), other = random_tree(all_taxa());
  optmem();
  ASSERT_TRUE(charcodes[1].packed);
  std::vector<int> scored = tree;
  const double plain = packdownpass(scored.data());
  const int member_steps = charcodes[1].cursteps;
  ASSERT_GT(member_steps, 0);
  const double coefficient = calculate_sym_coeff(tree.data(), other.data(), nullptr);

  linked::passes = linked::complex_runs = 0;
  {
    Keep<std::array<OptimKind, char_kinds>> hooks(optim_kinds);
    OptimKind& h = optim_kind(CharKind::links);
    h.units = [] { return 1; };
    h.unit_of = [](int c) { return c == 1 ? 0 : -1; };
    h.new_pass = [] {
      ++linked::passes;
      linked::ran = false;
    };
    h.downpass = [](const int*, int c) {
      if (c != 1) return -1;
      if (linked::ran) return 0;
      linked::ran = true;
      ++linked::complex_runs;
      return 1;
    };
    h.pass_score = [] { return 100.0; };
    wipetag(&opttag);
    optmem();
    EXPECT_FALSE(charcodes[1].packed);
    EXPECT_EQ(packdownpass(scored.data()), plain - member_steps + 100);
    EXPECT_EQ(linked::passes, 1);
    EXPECT_EQ(linked::complex_runs, 1);
    EXPECT_EQ(calculate_sym_coeff(tree.data(), other.data(), nullptr), coefficient);
    EXPECT_EQ(linked::passes, 1);
  }
  wipetag(&opttag);
}

}  // namespace
