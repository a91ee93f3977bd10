// The layers of the source folders, kept by reading every #include line:
// a folder includes only the faces of the folders below it (a folder's face
// is <folder>/<folder>.h, a sub-folder's <folder>/<sub>/<sub>.h). An include
// of a folder on the same or a higher layer, or of another folder's private
// header, fails unless the allow-list names it with its reason; an entry of
// the allow-list that no include needs any more fails too, so the list only
// shrinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// The layer of each folder: a folder may include the faces of folders with a
// smaller number. The table is the build's (XOL_LAYER_TABLE, "folder:layer"
// words), the one that also links each folder's library with the libraries
// of the lower layers alone.
const std::map<std::string, int> layer_of = [] {
  std::map<std::string, int> layers;
  std::istringstream words(XOL_LAYER_TABLE);
  std::string word;
  while (words >> word) {
    const size_t colon = word.find(':');
    layers[word.substr(0, colon)] = std::stoi(word.substr(colon + 1));
  }
  return layers;
}();

// Folders of the source tree that hold no layer of the program.
const std::set<std::string> outside_the_layers = {"tests", "bench", "fuzz", "examples", "build"};

const fs::path layers_source_dir = XOL_SOURCE_DIR;
const fs::path allow_list_file = layers_source_dir / "tests/layers/allowed_includes.txt";

struct Include {
  std::string file;    // the including file, relative to the source tree
  std::string header;  // what it includes, as written
  bool operator<(const Include& o) const { return file != o.file ? file < o.file : header < o.header; }
};

std::string folder_of(const std::string& path) { return path.substr(0, path.find('/')); }

bool is_source(const fs::path& p) { return p.extension() == ".cpp" || p.extension() == ".h"; }

// Every source file below the layered folders, relative to the source tree.
std::vector<std::string> layered_sources() {
  std::vector<std::string> files;
  for (const auto& [folder, layer] : layer_of) {
    const fs::path dir = layers_source_dir / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && is_source(e.path()))
        files.push_back(fs::relative(e.path(), layers_source_dir).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The quoted includes of one file that name another folder.
std::vector<Include> includes_across_folders(const std::string& file) {
  static const std::regex include_line(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> found;
  std::ifstream in(layers_source_dir / file);
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, include_line) && folder_of(m[1]) != folder_of(file)) found.push_back({file, m[1]});
  return found;
}

bool is_face(const std::string& header) {
  const fs::path p(header);
  return p.stem() == p.parent_path().filename() && p.extension() == ".h";
}

// Why an include breaks the layers, or "" when it keeps them.
std::string breach(const Include& inc) {
  const auto from = layer_of.find(folder_of(inc.file));
  const auto to = layer_of.find(folder_of(inc.header));
  if (to == layer_of.end()) return "includes a header of no layered folder";
  if (to->second >= from->second) return "includes a folder on its own or a higher layer";
  if (!is_face(inc.header)) return "includes another folder's private header";
  return "";
}

struct AllowEntry {
  Include include;
  std::string reason;
  int line;
};

// The allow-list: "file header -- reason" a line; blank lines and lines
// starting with # are comments.
std::vector<AllowEntry> read_allow_list() {
  std::vector<AllowEntry> entries;
  std::ifstream in(allow_list_file);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
    std::istringstream words(line);
    AllowEntry e{{}, {}, n};
    std::string dashes;
    words >> e.include.file >> e.include.header >> dashes;
    std::getline(words, e.reason);
    e.reason.erase(0, std::min(e.reason.find_first_not_of(' '), e.reason.size()));
    if (dashes != "--") e.reason.clear();
    entries.push_back(e);
  }
  return entries;
}

TEST(IncludeLayers, EveryFolderOfTheSourceTreeHasItsLayer) {
  for (const auto& e : fs::directory_iterator(layers_source_dir)) {
    const std::string name = e.path().filename().string();
    if (!e.is_directory() || name[0] == '.' || outside_the_layers.count(name) || name.rfind("build", 0) == 0) continue;
    bool has_sources = false;
    for (const auto& f : fs::recursive_directory_iterator(e.path()))
      if (f.is_regular_file() && is_source(f.path())) has_sources = true;
    if (has_sources) {
      EXPECT_TRUE(layer_of.count(name)) << name << "/ holds sources but has no layer";
    }
  }
}

TEST(IncludeLayers, NoIncludeBreaksTheLayersUnlessTheAllowListSaysWhy) {
  std::set<Include> allowed;
  for (const auto& e : read_allow_list()) allowed.insert(e.include);
  std::vector<std::string> breaches;
  for (const auto& file : layered_sources())
    for (const auto& inc : includes_across_folders(file)) {
      const std::string why = breach(inc);
      if (!why.empty() && !allowed.count(inc)) breaches.push_back(inc.file + " " + why + ": " + inc.header);
    }
  EXPECT_TRUE(breaches.empty()) << [&] {
    std::string all;
    for (const auto& b : breaches) all += b + "\n";
    return all;
  }();
}

TEST(IncludeLayers, EveryAllowListEntryIsNeededAndSaysWhy) {
  const auto entries = read_allow_list();
  ASSERT_TRUE(fs::exists(allow_list_file)) << allow_list_file << " is missing";
  std::set<Include> seen;
  for (const auto& e : entries) {
    const std::string where = "line " + std::to_string(e.line) + " (" + e.include.file + " " + e.include.header + ")";
    EXPECT_FALSE(e.reason.empty()) << where << " gives no reason after \"--\"";
    EXPECT_TRUE(seen.insert(e.include).second) << where << " is listed twice";
    const auto incs = fs::exists(layers_source_dir / e.include.file) ? includes_across_folders(e.include.file)
                                                                     : std::vector<Include>{};
    const bool included =
        std::any_of(incs.begin(), incs.end(), [&](const Include& i) { return i.header == e.include.header; });
    EXPECT_TRUE(included && !breach(e.include).empty()) << where << " is no longer needed: take it off the list";
  }
}

}  // namespace
