// Apomorphy lists and character mapping: the synapomorphies common to several
// trees are those of the single-tree lists found at the same group in every
// tree; with one tree the common reports draw what the single-tree reports
// draw; and the settings that the reports change for their run are back
// however a report ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "tests/support/random_fixtures.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Taxa = uint32_t;
using Report = std::map<Taxa, std::set<int>>;  // group -> characters listed there

// Taxa below each node of a parent-array tree.
std::vector<Taxa> groups_of(const int* tree) {
  std::vector<Taxa> below(static_cast<size_t>(tree[nt]), 0);
  for (int t = 0; t < nt; ++t) {
    if (!tree[t]) continue;
    below[t] = 1u << t;
    for (int v = tree[t];; v = tree[v]) {
      below[v] |= 1u << t;
      if (v == nt) break;
    }
  }
  return below;
}

// The node named by a header line of a list ("Node 12 :" or a taxon name), or -1.
int header_node(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word == "Node") {
    int n = -1;
    in >> n;
    return n;
  }
  std::string colon;
  if (!(in >> colon) || colon != ":") return -1;
  for (int t = 0; t < nt; ++t)
    if (word == taxname[t]) return t;
  return -1;
}

// The characters of "Char. N:" lines after each node header; with
// common_only, only those under "All trees:".
Report read_report(const std::vector<std::string>& lines, const std::vector<Taxa>& groups, bool common_only) {
  Report out;
  int node = -1;
  bool counting = !common_only;
  for (const std::string& line : lines) {
    const int n = header_node(line);
    if (n >= 0) {
      node = n;
      out[groups[n]];
      counting = !common_only;
      continue;
    }
    if (line.find("All trees:") != std::string::npos) counting = true;
    if (line.find("Some trees:") != std::string::npos) counting = false;
    const size_t at = line.find("Char. ");
    if (node < 0 || !counting || at == std::string::npos) continue;
    out[groups[node]].insert(std::stoi(line.substr(at + 6)));
  }
  return out;
}

class Apomorphies : public QuietInterpreterTest {
 protected:
  void random_data(std::mt19937& rng, int taxa, int chars) {
    run(random_xread(rng, taxa, chars, "012", 10, false) + "collapse none;");
    ASSERT_NE(datatag, 0u) << window.all();
  }

  // Trees that all hold the groups (T1 T2) and (T5 T6 T7), the rest random.
  void trees_sharing_groups(std::mt19937& rng, int count) {
    std::string text = "keep 0; tread ";
    for (int i = 0; i < count; ++i) {
      std::vector<std::string> forest = {"(1 2)", "(5 (6 7))", "0", "3", "4", "8"};
      if (rng() % 2) forest[1] = "((5 6) 7)";
      text += (i ? "*" : "") + join_at_random(forest, rng);
    }
    run(text + ";");
    ASSERT_EQ(trees_in_mem, count) << window.all();
  }
};

TEST_F(Apomorphies, CommonListIsTheIntersectionOfTheSingleTreeLists) {
  std::mt19937 rng(21);
  for (int round = 0; round < 4; ++round) {
    random_data(rng, 9, 16);
    trees_sharing_groups(rng, 3);
    // The groups of every tree, with the characters listed there.
    std::map<Taxa, std::set<int>> common;
    std::map<Taxa, int> seen;
    for (int i = 0; i < trees_in_mem; ++i) {
      const Report single = read_report(run("apo- " + std::to_string(i) + ";"), groups_of(mem_tree[i]), false);
      for (const auto& [group, chars] : single) {
        if (!seen[group]++) {
          common[group] = chars;
          continue;
        }
        std::set<int> both;
        std::set_intersection(common[group].begin(), common[group].end(), chars.begin(), chars.end(),
                              std::inserter(both, both.begin()));
        common[group] = both;
      }
    }
    std::vector<signed char> all(static_cast<size_t>(trees_in_mem), 1);
    std::vector<int> consensus(static_cast<size_t>(nodz));
    output_hooks.strict_consensus(all.data(), consensus.data());
    const Report listed = read_report(run("apo [-;"), groups_of(consensus.data()), true);
    ASSERT_FALSE(listed.empty()) << window.all();
    for (const auto& [group, chars] : listed) {
      ASSERT_EQ(seen[group], trees_in_mem) << "group " << group << " is not in every tree";
      EXPECT_EQ(chars, common[group]) << "round " << round << ", group " << group;
    }
    // Groups in every tree are all reported.
    for (const auto& [group, times] : seen)
      if (times == trees_in_mem) {
        EXPECT_TRUE(listed.count(group)) << "group " << group;
      }
  }
}

// The drawing lines after the title line.
std::vector<std::string> drawing(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  bool started = false;
  for (const std::string& line : lines) {
    if (started && !line.empty()) out.push_back(line);
    if (line.find("ynapomorphies") != std::string::npos || line.find("char.") != std::string::npos ||
        line.find("super-sets") != std::string::npos)
      started = true;
  }
  return out;
}

TEST_F(Apomorphies, OneTreeCommonReportsDrawWhatSingleTreeReportsDraw) {
  std::mt19937 rng(4);
  random_data(rng, 9, 8);
  trees_sharing_groups(rng, 2);
  EXPECT_EQ(drawing(run("apo 1;")), drawing(run("apo [ 1;"))) << window.all();
  for (int c = 0; c < nc; ++c) {
    const std::string which = " 1 / " + std::to_string(c) + ";";
    const auto single = drawing(run("map" + which));
    ASSERT_FALSE(single.empty()) << window.all();
    EXPECT_EQ(single, drawing(run("map [" + which))) << "char " << c;
  }
}

// What the reports change for their run.
struct Settings {
  std::vector<uint8_t> active;
  int piwe, linksteps, tags;
  unsigned char extended;
  char breaks;
  char** labels;
  void** sets;
  static Settings now() {
    Settings s;
    for (int c = 0; c < nc; ++c) s.active.push_back(charcodes[c].active);
    s.piwe = dopiwe;
    s.linksteps = must_allocate_linksteps;
    s.tags = new_line_for_tags;
    s.extended = xdopiwe_stat;
    s.breaks = breakable;
    s.labels = nodmsg;
    s.sets = grebs_sets;
    return s;
  }
  bool operator==(const Settings&) const = default;
};

TEST_F(Apomorphies, SettingsComeBackWhenAReportStopsHalfWay) {
  std::mt19937 rng(9);
  random_data(rng, 9, 6);
  trees_sharing_groups(rng, 2);
  run("ccode ] 2;");
  // The optimisation of the first tree stops every report.
  const auto kept = optim_kind(CharKind::links).new_pass;
  optim_kind(CharKind::links).new_pass = [] { errmsg("stopped for the test"); };
  for (const char* command : {"apo;", "apo-;", "apo[;", "apo];", "apo>;", "apo[-;", "map;", "map-;", "map:;", "map[;",
                              "map[-;", "map / 2;", "change / / 0 1;", "change ] / / 0 1;"}) {
    const Settings before = Settings::now();
    const auto lines = run(command);
    EXPECT_TRUE(mentions(lines, "stopped for the test")) << command << "\n" << window.all();
    EXPECT_TRUE(Settings::now() == before) << command;
  }
  optim_kind(CharKind::links).new_pass = kept;
  // Without the stop, the settings are back as well.
  for (const char* command : {"apo;", "apo>;", "map!;", "map / 2;", "map[ / 2;", "change [ / / 0 1;"}) {
    const Settings before = Settings::now();
    run(command);
    EXPECT_TRUE(Settings::now() == before) << command;
  }
}

}  // namespace
