// Reduced packings of sectors: which fields of the whole packing a sector
// keeps, and the whole packing given back intact after one was set aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "search/commands/resampling.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

struct FieldCase {
  const char* what;
  int group;
  std::vector<uint32_t> values;
  uint32_t kept;
  int new_group;
};

TEST(ReducedFieldRule, KeepsStatesSeenTwiceUnlessCommonToAll) {
  const uint32_t miss16 = 0xFFFF;
  const std::vector<FieldCase> cases = {
      {"binary: state 2 seen once, 3 is missing", 0, {1, 1, 2, 3}, 0, -1},
      {"binary: both states twice", 0, {1, 2, 1, 2}, 3, 0},
      {"binary: both twice, with missing", 0, {3, 1, 2, 3, 1, 2}, 3, 0},
      {"4-bit: states 0, 1 and 2 each in two terminals", 1, {1, 3, 2, 4, 4}, 7, 1},
      {"4-bit: every terminal holds state 0", 1, {1, 3, 1, 1}, 0, -1},
      {"4-bit: two states kept go to group 0", 1, {1, 1, 2, 2, 4}, 3, 0},
      {"4-bit: missing terminals add nothing", 1, {15, 15, 1, 2}, 0, -1},
      {"8-bit: five states go to group 2", 2, {1, 1, 2, 2, 4, 4, 8, 8, 16, 16}, 31, 2},
      {"8-bit: four states go to group 1", 2, {0x11, 0x11, 2, 2, 4, 4}, 0x17, 1},
      {"16-bit: nine states stay", 3, {0x1FF, 0x1FF, 3, 4}, 0x1FF, 3},
      {"16-bit: six states to group 2", 3, {0x3F, 0x3E, 0x01, miss16}, 0x3F, 2},
      {"16-bit: state 0 common to all", 3, {0x7, 0x7, miss16, 1}, 0, -1},
      {"16-bit: three states, no common one", 3, {0x3, 0x6, 0x5}, 0x7, 1},
      {"32-bit: two states to group 0", 4, {0x10000, 0x10000, 1, 1, ~0u}, 0x10001, 0},
      {"32-bit: nine states stay 32-bit", 4, {0x1FF00000, 0x1FF00000, 1}, 0x1FF00000, 4},
  };
  for (const FieldCase& c : cases) {
    const ReducedField r = red_field_rule(c.values.data(), static_cast<int>(c.values.size()), c.group);
    EXPECT_EQ(r.kept, c.kept) << c.what;
    EXPECT_EQ(r.group, c.new_group) << c.what;
  }
}

// The rule from a tally of whole words agrees with the rule from each
// field's values, for every field width, with missing fields, fields of
// every bit set and states common to all.
TEST(ReducedFieldRule, WordTallyChoosesAsFieldValuesDo) {
  std::mt19937 rng(4110);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int group = 0; group <= 4; ++group) {
    const int width = arfldsz[group], fields = 32 / width;
    const uint32_t all = width == 32 ? ~0u : (1u << width) - 1;
    for (int round = 0; round < 300; ++round) {
      const int count = 2 + pick(9), words = 1 + pick(3);
      // Per field a few states to draw from, so that states repeat.
      std::vector<uint32_t> pool(static_cast<size_t>(words * fields * 3));
      for (uint32_t& p : pool) p = (pick(4) ? 1u << pick(std::min(width, 5)) : static_cast<uint32_t>(rng())) & all;
      std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(count), std::vector<uint32_t>(words, 0));
      for (auto& row : rows)
        for (int k = 0; k < words * fields; ++k) {
          const uint32_t v = pick(6) == 0 ? all : pool[static_cast<size_t>(3 * k + pick(3))];
          row[static_cast<size_t>(k / fields)] |= v << (k % fields * width % 32);
        }
      std::vector<uint32_t> once(words, 0), twice(words, 0), common(words, ~0u);
      const FieldTally t{once.data(), twice.data(), common.data()};
      for (const auto& row : rows) red_tally_words(row.data(), 0, words, width, t);
      for (int k = 0; k < words * fields; ++k) {
        const int word = k / fields, shift = k % fields * width % 32;
        std::vector<uint32_t> values;
        for (const auto& row : rows) values.push_back(row[static_cast<size_t>(word)] >> shift & all);
        const ReducedField by_values = red_field_rule(values.data(), count, group);
        const ReducedField by_words = red_field_choice(twice[static_cast<size_t>(word)] >> shift & all,
                                                       common[static_cast<size_t>(word)] >> shift & all, group);
        ASSERT_EQ(by_words.kept, by_values.kept) << "group " << group << ", round " << round << ", field " << k;
        ASSERT_EQ(by_words.group, by_values.group) << "group " << group << ", round " << round << ", field " << k;
      }
    }
  }
}

class ReducedPacking : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{4109};
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // Random characters of 2 to 10 states, some additive, some of weight 2,
  // some Sankoff.
  void random_data(int taxa, int chars) {
    std::string text = "piwe-; nstates 16; xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    std::vector<int> states(static_cast<size_t>(chars));
    for (int& s : states) s = 2 + pick(9);
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < chars; ++c) {
        const int s = pick(states[static_cast<size_t>(c)] + 1);
        text += s == states[static_cast<size_t>(c)] ? '?' : static_cast<char>(s < 10 ? '0' + s : 'A' + s - 10);
      }
      text += "\n";
    }
    text += ";\n";
    for (int c = 0; c < chars; ++c) {
      const std::string n = std::to_string(c);
      switch (pick(5)) {
        case 0:
          text += "ccode + " + n + ";";
          break;
        case 1:
          text += "ccode /2 " + n + ";";
          break;
        case 2:
          text += "ccode ( " + n + "; costs " + n + " = 0/1 2 0/2 3 1/2 2;";
          break;
        default:
          break;
      }
    }
    run(text);
    ASSERT_NE(datatag, 0u) << window.all();
  }
};

// Scores of random trees on the whole packing are the same after the packing
// was set aside, overwritten and given back; a forgotten packing is not given back.
TEST_F(ReducedPacking, WholePackingComesBackExactly) {
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    random_data(6 + pick(14), 3 + pick(30));
    if (round % 3 == 2) run("piwe=;");
    schpack();
    std::vector<std::vector<int>> trees;
    std::vector<double> scores;
    for (int k = 0; k < 4; ++k) {
      trees.push_back(random_active_tree(rng));
      pack_one_tree(trees.back().data());
      scores.push_back(schoptimize(trees.back().data(), 1));
    }
    const int whole_ntax = ntax, whole_cells = char_cells;
    PackedNodeSets* const whole_pem = pem;
    debuf_reduced_data(0);
    EXPECT_EQ(reduced_packing_saved, 1);
    // What a sector's packing would put in their place.
    packing_state.ntax = 3;
    packing_state.hinod = 5;
    nc2 = nc4 = nc8 = nc16 = nc32 = ncsan16 = ncsan32 = 1;
    char_cells = totnc = num_packed_chars = belowsan = 1;
    step_lag = 12345;
    indcc = nullptr;
    globwts = nullptr;
    pem = nullptr;
    wkcostmat = nullptr;
    contmat = nullptr;
    uniform_weights = store_individual_weights = 1;
    debuf_reduced_data(1);
    EXPECT_EQ(reduced_packing_saved, 0);
    EXPECT_EQ(ntax, whole_ntax);
    EXPECT_EQ(char_cells, whole_cells);
    EXPECT_EQ(pem, whole_pem);
    for (size_t k = 0; k < trees.size(); ++k) EXPECT_EQ(schoptimize(trees[k].data(), 1), scores[k]);
    // Forgetting: a later restore leaves the globals as they are.
    debuf_reduced_data(0);
    packing_state.ntax = 3;
    debuf_reduced_data(2);
    debuf_reduced_data(1);
    EXPECT_EQ(ntax, 3);
    packing_state.ntax = whole_ntax;
  }
}

// A continuous character is kept exactly when the smallest length over all
// trees of the terminals differs from the length of a star; both are found
// here by brute force over every value of a small scale.
TEST(ReducedContinuousRule, KeptWhenSomeTreeIsShorterThanTheStar) {
  std::mt19937 rng(110);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int round = 0; round < 400; ++round) {
    const int count = 2 + pick(6);
    std::vector<uint32_t> v(static_cast<size_t>(count));
    std::vector<int> lo(v.size()), hi(v.size());
    for (size_t j = 0; j < v.size(); ++j) {
      if (pick(6) == 0) {
        v[j] = 0xFFFF0000u;
        lo[j] = -1;
        continue;
      }
      lo[j] = pick(30);
      hi[j] = lo[j] + (pick(3) == 0 ? pick(8) : 0);
      v[j] = static_cast<uint32_t>(hi[j]) << 16 | static_cast<uint32_t>(lo[j]);
    }
    auto dist = [&](int x, size_t j) { return lo[j] < 0 ? 0 : x < lo[j] ? lo[j] - x : x > hi[j] ? x - hi[j] : 0; };
    // The star: one value for the centre.
    int star = 1 << 30;
    for (int x = 0; x < 40; ++x) {
      int sum = 0;
      for (size_t j = 0; j < v.size(); ++j) sum += dist(x, j);
      star = std::min(star, sum);
    }
    // The shortest tree: a path through the ranges sorted by position costs
    // the gap between the outermost ones, and no tree can cost less.
    int top = -1, bottom = 1 << 30;
    bool any = false;
    for (size_t j = 0; j < v.size(); ++j)
      if (lo[j] >= 0) {
        any = true;
        top = std::max(top, lo[j]);
        bottom = std::min(bottom, hi[j]);
      }
    const int expected = any && std::max(0, top - bottom) < star;
    EXPECT_EQ(red_continuous_kept(v.data(), count), expected) << "round " << round;
  }
}

// ---------------------------------------------------------------------------
// Sectors packed from a whole tree
// ---------------------------------------------------------------------------

// What a data set of the sector tests holds besides plain non-additive
// characters of 2 to 8 states.
struct SectorDataKind {
  const char* what;
  bool additive, wide, matrices, continuous, implied, weights;
};

class SectorPacking : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{41090};
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  static char symbol(int s) { return static_cast<char>(s < 10 ? '0' + s : 'A' + s - 10); }

  // A random data set of the kind: missing entries and polymorphic cells
  // here and there; continuous characters numbered first.
  void read_data(const SectorDataKind& kind, int taxa, int chars) {
    const int conts = kind.continuous ? 2 + pick(3) : 0;
    std::vector<int> states(static_cast<size_t>(chars));
    std::string settings;
    for (int c = 0; c < chars; ++c) {
      int n = 2 + pick(7);
      if (kind.wide && pick(3) == 0) n = pick(2) ? 9 + pick(8) : 17 + pick(15);
      states[static_cast<size_t>(c)] = n;
      const std::string name = std::to_string(c + conts);
      if (kind.additive && n > 2 && n < 9 && pick(2)) settings += "ccode + " + name + ";";
      if (kind.matrices && n == 3 && pick(2))
        settings += "ccode ( " + name + "; costs " + name + " = 0>1 2 1>0 1 0/2 3 1/2 1;";
      if (kind.matrices && n == 4 && pick(2))
        settings += "ccode ( " + name + "; costs " + name + " = 0/1 1 0/2 2 0/3 2 1/2 3 1/3 1 2/3 2;";
      if (kind.weights && pick(3) == 0) settings += "ccode /" + std::to_string(2 + pick(3)) + " " + name + ";";
    }
    std::string text = "piwe-; nstates 32; xread " + std::to_string(chars + conts) + " " + std::to_string(taxa) + "\n";
    if (conts) {
      text += "&[cont]\n";
      for (int t = 0; t < taxa; ++t) {
        text += "T" + std::to_string(t);
        for (int c = 0; c < conts; ++c) {
          if (pick(10) == 0) {
            text += " ?";
            continue;
          }
          const int lo = pick(8000);
          text += " " + std::to_string(lo / 1000.0);
          if (pick(4) == 0) text += "-" + std::to_string((lo + pick(2000)) / 1000.0);
        }
        text += "\n";
      }
      text += "&[num]\n";
    }
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < chars; ++c) {
        const int n = states[static_cast<size_t>(c)];
        // Few states per character, so that sectors share them.
        const int a = pick(std::min(n, 2 + pick(n))), b = pick(n);
        if (pick(20) == 0)
          text += "?";
        else if (a != b && pick(12) == 0)
          text += std::string("[") + symbol(std::min(a, b)) + symbol(std::max(a, b)) + "]";
        else
          text += symbol(a);
      }
      text += "\n";
    }
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    if (kind.implied) settings += "piwe=" + std::to_string(2 + pick(10)) + ";";
    run(settings);
  }

  // A sector of a whole tree in packed numbering: terminal 0 and the root
  // with some clades collapsed into terminals, so that every sector
  // terminal's states are the down-pass sets of its subtree and the whole
  // length is the sector's length plus the steps inside the collapsed
  // clades.
  struct Sector {
    std::vector<int> terminals;  // whole-tree nodes, terminal 0 first
    std::vector<int> internal;   // the whole tree's other internal nodes of the sector
    std::vector<int> collapsed;  // the collapsed clades
  };

  static std::vector<int> clade_sizes(const std::vector<int>& tree) {
    std::vector<int> size(tree.size(), 0);
    for (int t = 0; t < ntax; ++t)
      for (int v = t;; v = tree[static_cast<size_t>(v)]) {
        ++size[static_cast<size_t>(v)];
        if (v == ntax) break;
      }
    return size;
  }

  Sector choose_sector(const std::vector<int>& tree) {
    const std::vector<int> size = clade_sizes(tree);
    std::vector<int> order;
    for (int v = ntax + 1; v < hinod; ++v) order.push_back(v);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<char> taken(static_cast<size_t>(hinod), 0);
    auto above = [&](int x, int v) {  // v is x or one of its ancestors
      for (; x != ntax; x = tree[static_cast<size_t>(x)])
        if (x == v) return true;
      return false;
    };
    auto terminals = [&] {
      int count = ntax;
      for (int x = 0; x < hinod; ++x)
        if (taken[static_cast<size_t>(x)]) count -= size[static_cast<size_t>(x)] - 1;
      return count;
    };
    Sector s;
    // Clades collapsed in random order; a clade takes the place of those
    // collapsed inside it, until at most half the terminals are left.
    for (const int v : order) {
      if (terminals() <= ntax / 2 && pick(3) == 0) break;
      bool inside = false;
      for (int x = 0; x < hinod; ++x)
        if (taken[static_cast<size_t>(x)] && x != v && above(v, x)) inside = true;
      if (inside || size[static_cast<size_t>(v)] > ntax - 4) continue;
      std::vector<char> before = taken;
      for (int x = 0; x < hinod; ++x)
        if (taken[static_cast<size_t>(x)] && above(x, v)) taken[static_cast<size_t>(x)] = 0;
      taken[static_cast<size_t>(v)] = 1;
      if (terminals() < 4) taken = before;
    }
    for (int x = 0; x < hinod; ++x)
      if (taken[static_cast<size_t>(x)]) s.collapsed.push_back(x);
    // Every node below a collapsed clade's root is outside the sector.
    std::vector<char> outside(static_cast<size_t>(hinod), 0);
    for (int x = 0; x < hinod; ++x) {
      if (x == ntax) continue;
      for (int y = tree[static_cast<size_t>(x)]; y != ntax; y = tree[static_cast<size_t>(y)])
        if (taken[static_cast<size_t>(y)]) outside[static_cast<size_t>(x)] = 1;
    }
    for (int x = 1; x < hinod; ++x) {
      if (x == ntax || outside[static_cast<size_t>(x)]) continue;
      if (x < ntax || taken[static_cast<size_t>(x)])
        s.terminals.push_back(x);
      else
        s.internal.push_back(x);
    }
    std::shuffle(s.terminals.begin(), s.terminals.end(), rng);
    s.terminals.insert(s.terminals.begin(), 0);
    return s;
  }

  // The data packed for searching (false when they could not be), a random
  // whole tree in packed numbering and a sector of it.
  bool pack_with_sector(std::vector<int>& tree, Sector& s) {
    schpack();
    if (!schtag) return false;
    tree = random_packed_tree(rng, ntax, hinod);
    tree.resize(static_cast<size_t>(nodz), 0);
    s = choose_sector(tree);
    return true;
  }

  // The whole tree with the sector arranged as the reduced tree t (parent
  // array of the sector's terminals, root at their count).
  static std::vector<int> whole_with(const std::vector<int>& tree, const Sector& s, const std::vector<int>& t) {
    const int n = static_cast<int>(s.terminals.size());
    auto node = [&](int r) {
      if (r < n) return s.terminals[static_cast<size_t>(r)];
      if (r == n) return ntax;
      return s.internal[static_cast<size_t>(r - n - 1)];
    };
    std::vector<int> w = tree;
    for (int r = 0; r < 2 * n - 1; ++r)
      if (r != n) w[static_cast<size_t>(node(r))] = node(t[static_cast<size_t>(r)]);
    return w;
  }
};

// The length (or fit) of every tree of a sector on its reduced packing
// differs from the length of the whole tree so arranged by the same amount:
// what lies outside the sector. Under implied weighting the record step
// counters carry, as the sector code gives them, the steps inside the
// collapsed clades, and the fits then agree too. Afterwards the whole
// packing scores as before. Half the rounds run without slack: a sector
// whose fields need more records or cells than the whole packing's rows and
// arrays hold scores in room of its own.
TEST_F(SectorPacking, SectorLengthsDifferFromWholeLengthsByAConstant) {
  const std::vector<SectorDataKind> kinds = {
      {"non-additive", false, false, false, false, false, false},
      {"additive and weights", true, false, false, false, false, true},
      {"16- and 32-state characters", false, true, false, false, false, false},
      {"step matrices", false, false, true, false, false, false},
      {"continuous characters", false, false, false, true, false, false},
      {"everything, weighted", true, true, true, true, false, true},
      {"implied weighting", true, true, false, false, true, false},
      {"implied weighting with step matrices and continuous characters", true, false, true, true, true, false},
  };
  int own_room = 0;
  for (const SectorDataKind& kind : kinds) {
    int packed = 0;
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(std::string(kind.what) + ", round " + std::to_string(round));
      read_data(kind, 14 + pick(20), 4 + pick(40));
      // Fields may need more records in narrower groups than in the whole
      // packing: with the slack, room is set aside for them.
      packing_settings.mem_slack_for_sectors = round % 4 < 2 ? 100 : 0;
      // Every other round, step matrices are tested by the cheapest tree of
      // their states as well: a field left out must still not change length.
      packing_settings.saferedsan = round % 2;
      std::vector<int> tree;
      Sector s;
      ASSERT_TRUE(pack_with_sector(tree, s)) << window.all();
      const int n = static_cast<int>(s.terminals.size());
      if (n > ntax / 2) continue;  // the clades drawn did not make the sector small enough
      ASSERT_EQ(static_cast<int>(s.internal.size()), n - 2);
      std::vector<std::vector<int>> small, big;
      std::vector<double> whole_scores;
      for (int k = 0; k < 6; ++k) {
        small.push_back(random_packed_tree(rng, n, 2 * n - 1));
        small.back().resize(static_cast<size_t>(nodz), 0);
        big.push_back(whole_with(tree, s, small.back()));
        whole_scores.push_back(schoptimize(big.back().data(), 1));
      }
      // The whole tree's down-pass sets, and under implied weighting the
      // steps each field takes inside the collapsed clades.
      std::vector<int> outside(static_cast<size_t>(totnc), 0), contoutside(static_cast<size_t>(num_cont), 0);
      if (dopiwe) {
        std::vector<int> sizes(static_cast<size_t>(hinod), 0);
        fuse_steps = fuse_steps_a;
        fuse_indsteps = fuse_indsteps_a;
        contfuse_steps = contfuse_steps_a;
        contfuse_indsteps = contfuse_indsteps_a;
        ASSERT_NE(fuse_indsteps, nullptr);
        fusoptimize(tree.data(), 0, sizes.data());
        for (const int v : s.collapsed) {
          for (int k = 0; k < totnc; ++k) outside[static_cast<size_t>(k)] += fuse_indsteps[v][k];
          for (int c = 0; c < num_cont; ++c) contoutside[static_cast<size_t>(c)] += contfuse_indsteps[v][c];
        }
      }
      schoptimize(tree.data(), 1);
      for (int k = 0; k < totnc; ++k) indcc[k].steps = outside[static_cast<size_t>(k)];
      for (int c = 0; c < num_cont; ++c) contcodes[c].steps = contoutside[static_cast<size_t>(c)];
      for (int j = 0; j < n; ++j) sectonod[j] = s.terminals[static_cast<size_t>(j)];
      const int whole_ntax = ntax, whole_totnc = totnc;
      if (!pack_reduced_data(n)) {
        EXPECT_EQ(ntax, whole_ntax);
        EXPECT_EQ(reduced_packing_saved, 0);
        continue;
      }
      ++packed;
      EXPECT_EQ(ntax, n);
      EXPECT_EQ(step_lag, 0);
      if (mem_slack_for_sectors) {
        EXPECT_LE(totnc, slacked_totnc);
      }
      if (totnc > slacked_totnc || char_cells > slacked_char_cells) ++own_room;
      std::vector<double> sector_scores;
      for (auto& t : small) sector_scores.push_back(schoptimize(t.data(), 1));
      const double outside_score = whole_scores[0] - sector_scores[0];
      for (size_t k = 1; k < small.size(); ++k)
        EXPECT_NEAR(whole_scores[k] - sector_scores[k], outside_score, 1e-6)
            << "sector tree " << k << ": whole " << whole_scores[k] << ", sector " << sector_scores[k];
      debuf_reduced_data(1);
      EXPECT_EQ(ntax, whole_ntax);
      EXPECT_EQ(totnc, whole_totnc);
      for (size_t k = 0; k < big.size(); ++k) EXPECT_EQ(schoptimize(big[k].data(), 1), whole_scores[k]);
      wipetag(&schtag);
    }
    EXPECT_GT(packed, 3) << kind.what;
  }
  EXPECT_GT(own_room, 0);
}

// A sector's rows are filled a terminal at a time or sixteen at a time
// (vector instructions): both give the same rows and the same internal steps
// of every record, with sectors of fewer and of more than sixteen terminals,
// fields of every width of the whole packing, missing entries and terminals
// that have none of a field's kept states.
TEST_F(SectorPacking, RowsFilledSixteenTerminalsAtATimeAreTheSame) {
  if (set_sector_rows_vector_width(1) != 1) GTEST_SKIP() << "no AVX-512 here";
  const std::vector<SectorDataKind> kinds = {
      {"non-additive", false, false, false, false, false, false},
      {"wide, additive and weighted", true, true, false, false, false, true},
      {"step matrices and continuous characters", false, false, true, true, false, false},
  };
  struct Filled {
    std::vector<uint32_t> rows;
    std::vector<int> internal;
  };
  int above_sixteen = 0;
  for (const SectorDataKind& kind : kinds) {
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(std::string(kind.what) + ", round " + std::to_string(round));
      read_data(kind, 20 + pick(60), 10 + pick(60));
      packing_settings.mem_slack_for_sectors = 100;
      std::vector<int> tree;
      Sector s;
      ASSERT_TRUE(pack_with_sector(tree, s)) << window.all();
      const int n = static_cast<int>(s.terminals.size());
      if (n > ntax / 2) continue;
      std::vector<Filled> filled;
      for (const int width : {0, 1}) {
        set_sector_rows_vector_width(width);
        schoptimize(tree.data(), 1);
        for (int j = 0; j < n; ++j) sectonod[j] = s.terminals[static_cast<size_t>(j)];
        if (!pack_reduced_data(n)) break;
        Filled f;
        for (int j = 0; j < n; ++j)
          f.rows.insert(f.rows.end(), pem[j].row[ROW_DOWN], pem[j].row[ROW_DOWN] + char_cells);
        for (int k = 0; k < totnc; ++k) f.internal.push_back(indcc[k].internal_steps);
        filled.push_back(f);
        debuf_reduced_data(1);
      }
      wipetag(&schtag);
      if (filled.size() < 2) continue;
      above_sixteen += n > 16;
      EXPECT_EQ(filled[0].rows, filled[1].rows) << n << " terminals";
      EXPECT_EQ(filled[0].internal, filled[1].internal) << n << " terminals";
    }
  }
  set_sector_rows_vector_width(1);
  EXPECT_GT(above_sixteen, 2);
}

// Sectors of taxa only: their states are the taxa's own.
class SectorOfTaxa : public SectorPacking {
 protected:
  // 26 taxa, three characters of ten states, each state held by two of the
  // taxa 6 to 25 (so the whole packing keeps 32-bit fields); the states of
  // taxa 0 to 5 given.
  void read_ten_state_data(const std::string& first_six) {
    std::string text = "piwe-; nstates 32; xread 3 26\n";
    for (int t = 0; t < 26; ++t) {
      const char c = t < 6 ? first_six[static_cast<size_t>(t)] : symbol((t - 6) % 10);
      text += "T" + std::to_string(t) + " " + std::string(3, c) + "\n";
    }
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    schpack();
    ASSERT_NE(schtag, 0u) << window.all();
    ASSERT_EQ(nc32, 3);
    for (int j = 0; j < 6; ++j) sectonod[j] = j;
  }
};

// Three 32-bit fields that keep two states each need a 2-bit cell of 16
// records in the sector, where the whole packing has 3. Without slack the
// sector gets rows and record arrays of its own; with the slack it packs in
// the room set aside. Either way the whole packing comes back.
TEST_F(SectorOfTaxa, NarrowerFieldsGetTheRoomTheyNeed) {
  for (const int slack : {0, 434}) {
    SCOPED_TRACE("slack " + std::to_string(slack));
    packing_settings.mem_slack_for_sectors = slack;
    wipetag(&schtag);
    read_ten_state_data("001123");
    PackedNodeSets* const whole_rows = pem;
    int* const whole_steps = onclip_lendiff;
    ASSERT_EQ(pack_reduced_data(6), 1) << window.all();
    EXPECT_EQ(ntax, 6);
    EXPECT_EQ(nc2, 1);  // one 2-bit cell holds the three fields
    EXPECT_EQ(nc32, 0);
    EXPECT_EQ(totnc, 16);
    EXPECT_EQ(totnc > slacked_totnc, slack == 0);
    // The arrays of one value per record are the sector's own only when the
    // whole packing's are too short.
    EXPECT_EQ(onclip_lendiff != whole_steps, slack == 0);
    debuf_reduced_data(1);
    EXPECT_EQ(ntax, 26);
    EXPECT_EQ(nc32, 3);
    EXPECT_EQ(pem, whole_rows);
    EXPECT_EQ(onclip_lendiff, whole_steps);
  }
}

// When the arena cannot hold the sector's own room, the error names the
// least slack that would have set it aside. The whole packing comes back,
// also when the reset of the error gives the search memory back first (as
// it does for an error in a resampling run). The free arena left grows
// until the sector's packing gets past the memory it takes before its room.
TEST_F(SectorOfTaxa, NoRoomLeftAsksForTheSlackThatHoldsThem) {
  const std::string message =
      "Out of memory re-packing data for sectorial searches.\nIncrease slack for sectors to 434 or more (with "
      "sect:slack 434), and try again";
  Keep<int> no_slack(packing_settings.mem_slack_for_sectors, 0);
  // A machine that gives no more than the arena has.
  Keep<uint64_t> ceiling(ram_ceiling, Minram);
  bool asked = false;
  for (long long left = 256; left <= 65536 && !asked; left *= 2) {
    SCOPED_TRACE(std::to_string(left) + " bytes left");
    read_ten_state_data("001123");
    const char* const before = lomark();
    std::string error;
    {
      SavedWeights resampling;
      ArenaMark full(ArenaMark::High);
      full.take<char>(static_cast<long long>(vailram()) - left);
      error = error_of([] { pack_reduced_data(6); });
    }
    ASSERT_NE(error, "") << "the sector was packed before the arena was too small for its room";
    asked = error.substr(0, message.size()) == message;
    EXPECT_EQ(reduced_packing_saved, 0);
    EXPECT_EQ(ntax, 26);
    EXPECT_EQ(nc32, 3);
    EXPECT_LE(lomark(), before);
  }
  EXPECT_TRUE(asked);
}

// A sector of more than half the taxa, or one where nothing can change
// length, is not packed and changes nothing.
TEST_F(SectorOfTaxa, NothingToAnalyseLeavesTheWholePacking) {
  read_ten_state_data("000012");
  const int cells = char_cells;
  EXPECT_EQ(pack_reduced_data(6), 0);
  for (int j = 0; j < 14; ++j) sectonod[j] = j;
  EXPECT_EQ(pack_reduced_data(14), 0);
  EXPECT_EQ(reduced_packing_saved, 0);
  EXPECT_EQ(ntax, 26);
  EXPECT_EQ(char_cells, cells);
  EXPECT_EQ(nc32, 3);
}

// The sector's rows hold, field by field, the kept states of each terminal
// on consecutive bits, polymorphic sets as the union of their codes, and
// all ones where the terminal is missing or has only states no other
// sector terminal has; also for a field of ten states (16 or 32 bits in the whole
// packing). Taxa 0 to 6 form the sector; the fields are read back wherever
// the packer put them (all ones read as -1).
TEST_F(SectorOfTaxa, RowsHoldKeptStatesOnConsecutiveBits) {
  const std::vector<std::string> sector = {"00112?0", "0[01]1122?", "3311330", "99889?7"};
  const std::vector<std::vector<int>> expected = {
      {1, 1, 2, 2, -1, -1, 1}, {1, 3, 2, 2, 4, 4, -1}, {2, 2, 1, 1, 2, 2, -1}, {2, 2, 1, 1, 2, -1, -1}};
  std::string text = "piwe-; nstates 32; xread 4 26\n";
  for (int t = 0; t < 26; ++t) {
    text += "T" + std::to_string(t) + " ";
    for (int c = 0; c < 4; ++c) {
      if (t >= 7) {
        text += symbol(c < 3 ? t % 4 : t % 10);
        continue;
      }
      // The t-th entry of the character's sector text, a bracket counted as one.
      const std::string& s = sector[static_cast<size_t>(c)];
      size_t at = 0;
      for (int k = 0; k < t; ++k) at = s[at] == '[' ? s.find(']', at) + 1 : at + 1;
      text += s[at] == '[' ? s.substr(at, s.find(']', at) + 1 - at) : s.substr(at, 1);
    }
    text += "\n";
  }
  run(text + ";\n");
  ASSERT_NE(datatag, 0u) << window.all();
  schpack();
  ASSERT_NE(schtag, 0u) << window.all();
  ASSERT_EQ(nc16 + nc32, 1) << "the ten-state character takes a field of 16 or 32 bits";
  for (int j = 0; j < 7; ++j) sectonod[j] = j;
  ASSERT_EQ(pack_reduced_data(7), 1) << window.all();
  std::vector<std::vector<int>> columns;
  for (int r = 0; r < non_sankoff_chars; ++r) {
    if (!indcc[r].weight) continue;
    int cell, shift, width;
    if (r < 16 * nc2) {
      cell = r / 16, width = 2, shift = 2 * (r % 16);
    } else if (r < 16 * nc2 + 8 * (nc4 - nc2)) {
      cell = nc2 + (r - 16 * nc2) / 8, width = 4, shift = 4 * ((r - 16 * nc2) % 8);
    } else if (r < num_packed_chars) {
      cell = nc4 + (r - 16 * nc2 - 8 * (nc4 - nc2)) / 4, width = 8, shift = 8 * ((r - 16 * nc2) % 4);
    } else if (r < num_packed_chars + nc16 + nc16 % 2) {
      cell = nc8 + (r - num_packed_chars) / 2, width = 16, shift = 16 * ((r - num_packed_chars) % 2);
    } else {
      cell = type32shift + r - num_packed_chars - nc16 - nc16 % 2, width = 32, shift = 0;
    }
    const uint32_t all = width == 32 ? ~0u : (1u << width) - 1;
    std::vector<int> column;
    for (int j = 0; j < 7; ++j) {
      const uint32_t v = pem[j].row[ROW_DOWN][cell] >> shift & all;
      column.push_back(v == all ? -1 : static_cast<int>(v));
    }
    columns.push_back(column);
  }
  std::vector<std::vector<int>> want = expected;
  std::sort(columns.begin(), columns.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(columns, want);
  debuf_reduced_data(1);
}

// Four step matrices over 12 taxa and a sector of taxa 0 to 5, of which
// `informative` characters take states 0, 0, 1, 1, 2, 2 there and the
// others state 0 only: when at least three of the four can change length,
// all keep their slots (the others weigh nothing and have no states);
// otherwise only those that can change are packed.
TEST_F(SectorOfTaxa, StepMatricesKeepTheirSlotsWhenMostCanChange) {
  for (const int informative : {3, 1}) {
    SCOPED_TRACE(std::to_string(informative) + " informative");
    std::string text = "piwe-; nstates 32; xread 4 12\n";
    for (int t = 0; t < 12; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < 4; ++c) text += symbol(t >= 6 ? (t - 6) % 3 : c < informative ? t / 2 : 0);
      text += "\n";
    }
    text += ";\nccode ( .; costs . = 0>1 2 1>0 1 0/2 3 1/2 1;";
    run(text);
    ASSERT_NE(datatag, 0u) << window.all();
    schpack();
    ASSERT_EQ(ncsan32, 4) << window.all();
    for (int j = 0; j < 6; ++j) sectonod[j] = j;
    ASSERT_EQ(pack_reduced_data(6), 1);
    const int expect_fields = informative == 3 ? 4 : 1;
    EXPECT_EQ(ncsan32, expect_fields);
    EXPECT_EQ(num_sankoff_chars, expect_fields);
    for (int k = 0; k < expect_fields; ++k) {
      const bool kept = k < informative;
      EXPECT_EQ(indcc[belowsan + k].weight, kept ? 1 : 0) << "field " << k;
      EXPECT_EQ(indcc[belowsan + k].states, kept ? 3 : 0) << "field " << k;
    }
    debuf_reduced_data(1);
    EXPECT_EQ(ncsan32, 4);
  }
}

// A sector keeps the constraint groups it can break: of the groups [b c d e]
// and [h i j k], a sector of the taxa a to f keeps only the first, with its
// terminals in and out of it as before.
TEST_F(SectorOfTaxa, ConstraintGroupsTheSectorCanBreak) {
  std::string text = "piwe-; xread 2 14\n";
  for (int t = 0; t < 14; ++t) text += std::string(1, static_cast<char>('a' + t)) + " " + (t % 2 ? "01" : "10") + "\n";
  run(text + ";\ntaxname =; force + [b c d e] [h i j k] ; constrain =;");
  ASSERT_NE(datatag, 0u) << window.all();
  schpack();
  ASSERT_EQ(numcpos, 2) << window.all();
  PackedNodeSets* const whole_groups = cpempos;
  const int whole_cells = cncpos;
  for (int j = 0; j < 6; ++j) sectonod[j] = j;
  ASSERT_EQ(pack_reduced_data(6), 1);
  EXPECT_EQ(cncpos, 1);
  ASSERT_NE(cpempos, whole_groups);
  const uint32_t expected[6] = {1, 2, 2, 2, 2, 1};
  for (int j = 0; j < 6; ++j) {
    const uint32_t row = cpempos[j].row[ROW_DOWN][0];
    EXPECT_EQ(row & 3, expected[j]) << "terminal " << j;
    EXPECT_EQ(row >> 2, 0x3FFFFFFFu) << "terminal " << j;  // the other slots stand for nothing
  }
  debuf_reduced_data(1);
  EXPECT_EQ(cpempos, whole_groups);
  EXPECT_EQ(cncpos, whole_cells);
}

}  // namespace
