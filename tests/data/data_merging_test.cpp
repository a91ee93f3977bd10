// Merging data files: random files with overlapping taxa, merged and read
// back, every cell compared with the cell of its source file found by taxon
// name (missing where the file lacks the taxon). TPS conversion: random
// coordinates read back from the converted file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"

namespace {

// One source file: its taxa (by name) and their cells (-1: "?").
struct Source {
  int chars = 0;
  std::vector<std::string> taxa;
  // cells[t] is the row of taxa[t] and holds chars entries, so both vectors must grow together.
  std::vector<std::vector<int>> cells;
};

// The pool needs at least four names: with three, the modulus below would be zero. Every draw
// comes from rng, so a seed fixes the file, and adding or reordering draws changes all later ones.
Source random_source(std::mt19937& rng, const std::vector<std::string>& pool) {
  Source s;
  s.chars = 1 + static_cast<int>(rng() % 6);
  // At least four taxa, drawn from the pool in a random order.
  std::vector<std::string> names = pool;
  std::shuffle(names.begin(), names.end(), rng);
  // The pool of eight gives 4 + (0 to 4), so four to eight taxa; two files may share some names,
  // or all of them, in different orders.
  names.resize(4 + rng() % (pool.size() - 3));
  s.taxa = names;
  for (size_t t = 0; t < names.size(); ++t) {
    std::vector<int> row;
    // About one cell in seven is missing; the others stay within 0 to 9 because source_text()
    // writes each state as a single digit.
    for (int c = 0; c < s.chars; ++c) row.push_back(rng() % 7 == 0 ? -1 : static_cast<int>(rng() % 10));
    s.cells.push_back(row);
  }
  return s;
}

// A row {3, -1, 0} of taxon Aa becomes "Aa 3?0".
std::string source_text(const Source& s) {
  std::string text = "xread\n" + std::to_string(s.chars) + " " + std::to_string(s.taxa.size()) + "\n";
  for (size_t t = 0; t < s.taxa.size(); ++t) {
    text += s.taxa[t] + " ";
    for (int v : s.cells[t]) text += v < 0 ? '?' : static_cast<char>('0' + v);
    text += "\n";
  }
  return text + ";\nproc/;\n";
}

class DataMerging : public QuietInterpreterTest {};

TEST_F(DataMerging, EveryCellLandsInItsTaxonAndCharacter) {
  ScratchDir scratch;
  scratch.enter();
  const std::vector<std::string> pool = {"Aa", "Bb", "Cc", "Dd", "Ee", "Ff", "Gg", "Hh"};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // One to four files, so merging a single file is covered too.
    const int files = 1 + static_cast<int>(rng() % 4);
    std::vector<Source> sources;
    std::string command = "dmerge merged.xol";
    for (int f = 0; f < files; ++f) {
      sources.push_back(random_source(rng, pool));
      const std::string name = "f" + std::to_string(f) + ".xol";
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // the command reads it. Later seeds reuse the names and overwrite the files.
      std::ofstream(name) << source_text(sources.back());
      command += " " + name;
    }
    run(command + ";");
    ASSERT_NE(datatag, 0u) << window.all();
    // The merged taxa: every distinct name, once.
    std::map<std::string, int> row;
    // A name held by two rows would collapse into one entry here, which is why nt is compared with
    // the distinct names as well as row.size().
    for (int t = 0; t < nt; ++t) row[taxname[t]] = t;
    std::map<std::string, int> distinct;
    for (const Source& s : sources)
      for (const std::string& n : s.taxa) distinct[n] = 1;
    ASSERT_EQ(row.size(), distinct.size());
    ASSERT_EQ(nt, static_cast<int>(distinct.size()));
    // Column where the current source's characters begin; sources follow each other in command
    // order. After a source of 3 characters, character 2 of the next is column 5.
    int first = 0;
    for (const Source& s : sources) {
      for (const auto& [name, t] : row) {
        const auto at = std::find(s.taxa.begin(), s.taxa.end(), name);
        for (int c = 0; c < s.chars; ++c) {
          // Stays MISSING in two cases: the source lacks the taxon, or its cell is "?".
          uint32_t want = MISSING;
          if (at != s.taxa.end()) {
            const int v = s.cells[static_cast<size_t>(at - s.taxa.begin())][static_cast<size_t>(c)];
            // A state is one bit of the cell: state 3 is 1u << 3 = 8.
            if (v >= 0) want = 1u << v;
          }
          EXPECT_EQ(matrix_cell(t, first + c), want) << name << " char " << first + c;
        }
      }
      first += s.chars;
    }
    EXPECT_EQ(nc, first);
  }
}

// The coordinates of a converted file's rows, by specimen (one list per
// configuration; "?" points as 9999).
std::map<std::string, std::vector<std::vector<double>>> converted_rows(const std::string& path, int configs) {
  // The configs argument must cover every landmark header in the file, since the running header
  // count indexes the lists.
  std::map<std::string, std::vector<std::vector<double>>> rows;
  std::ifstream in(path);
  std::string line;
  int config = -1, dims = 2;
  while (std::getline(in, line)) {
    if (line.rfind("&[ landmark", 0) == 0) {
      ++config;
      // The prefix "&[ landmark" fills positions 0 to 10 and a blank follows, so position 12 is
      // the digit of "2d" or "3d".
      dims = line[12] - '0';
      continue;
    }
    if (config < 0 || line.empty() || line == ";") continue;
    // Without this stop, the lines of the cnames block would be taken for specimens.
    if (line.rfind("cnames", 0) == 0) break;
    std::istringstream words(line);
    std::string name, point;
    words >> name;
    auto& coords = rows[name];
    // Repeating the resize for a later block keeps the coordinates already stored; a specimen
    // absent from a block keeps an empty list there.
    coords.resize(static_cast<size_t>(configs));
    while (words >> point) {
      if (point == "?") {
        for (int d = 0; d < dims; ++d) coords[static_cast<size_t>(config)].push_back(9999);
        continue;
      }
      // "1.5,2.25" becomes "1.5 2.25", which the stream splits into two values.
      std::replace(point.begin(), point.end(), ',', ' ');
      std::istringstream values(point);
      for (double v; values >> v;) coords[static_cast<size_t>(config)].push_back(v);
    }
  }
  return rows;
}

TEST_F(DataMerging, TpsCoordinatesSurviveTheConversion) {
  ScratchDir scratch;
  scratch.enter();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-500.0f, 500.0f);
  const int dims[2] = {2, 3};
  std::map<std::string, std::vector<std::vector<double>>> want;
  for (int f = 0; f < 2; ++f) {
    std::string text;
    const int points = 3 + f;
    // File 0 holds specimens 0 to 3 and file 1 holds 1 to 5, so the merge has six taxa, three of
    // them in a single file.
    for (int r = 0; r < 4 + f; ++r) {
      const std::string name = "spec " + std::to_string(r + f);  // the blank becomes "_"
      text += dims[f] == 2 ? "LM=" : "LM3=";
      text += std::to_string(points) + "\n";
      std::vector<double> coords;
      for (int p = 0; p < points; ++p) {
        for (int d = 0; d < dims[f]; ++d) {
          const float v = (p == 1 && r == 2 && d < 2) ? 9999.0f : coord(rng);
          coords.push_back(v);
          char number[64];
          // Nine significant digits are enough to recover any float exactly.
          std::snprintf(number, sizeof number, "%.9g ", static_cast<double>(v));
          text += number;
        }
        text += "\n";
      }
      text += "IMAGE=x.jpg\nID=" + name + "  \n";
      auto& slot = want["spec_" + std::to_string(r + f)];
      slot.resize(2);
      slot[static_cast<size_t>(f)] = coords;
      // Point 1 of a 3D row starts at index 3, so its third coordinate is index 5. The file has a
      // random number there, but converted_rows() yields 9999 for the whole "?".
      if (dims[f] == 3 && r == 2) slot[1][5] = 9999;  // a "?" point has no third coordinate
    }
    std::ofstream("c" + std::to_string(f) + ".tps") << text;
  }
  const std::vector<std::string> lines = run("dmerge | out.xol c0.tps c1.tps;");
  EXPECT_TRUE(has(lines, "Saved to out.xol data set with 2 configs. and 6 taxa...")) << window.all();
  const auto got = converted_rows("out.xol", 2);
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [name, configs] : want) {
    ASSERT_TRUE(got.count(name)) << name;
    for (size_t f = 0; f < 2; ++f) {
      const std::vector<double>& g = got.at(name)[f];
      ASSERT_EQ(g.size(), configs[f].size()) << name << " config " << f;
      // The tolerance grows with the value: near 500 it is about 0.0005, near zero 0.000001.
      for (size_t i = 0; i < g.size(); ++i)
        EXPECT_NEAR(g[i], configs[f][i], 1e-6 + std::fabs(configs[f][i]) * 1e-6) << name << " " << f << " " << i;
    }
  }
}

TEST_F(DataMerging, TpsFileText) {
  ScratchDir scratch;
  scratch.enter();
  std::ofstream("one.tps") << "LM=2\n1.5 2.25\n9999 9999\nIMAGE=a.jpg\nID=Homo  sapiens \nlm=2\n3 4\n5 6\nID=Pan\n";
  std::filesystem::create_directory("dir");
  // The spaced "ID = Pan" must match the "ID=Pan" of the first file, and the expected cnames entry
  // carries no folder.
  std::ofstream("dir/two.tps") << "LM3=1\n1 2 3\nID = Pan\n";
  run("dmerge | out.xol one.tps dir/two.tps;");
  EXPECT_EQ(file_text("out.xol"),
            "xread\n'Landmark data, imported from TPS to XOL'\n2 2\n\n&[ landmark 2d ]\n"
            "Homo__sapiens 1.500000,2.250000 ? \nPan 3.000000,4.000000 5.000000,6.000000 \n\n"
            "&[ landmark 3d ]\nPan 1.000000,2.000000,3.000000 \n\n;\ncnames \n{0 one.tps;\n{1 two.tps;\n\n;\nproc/;\n");
}

}  // namespace
