// The folders' files are compiled in groups, each group as one unit that
// includes them. A function that one file of a group keeps to itself (in an
// anonymous namespace, or static) and that another file of the group also
// defines for itself would be a second overload of one name in that unit: a
// call in either file could then take the other file's function without a
// word from the compiler. No name is such a file-local function of two files
// of one unit; a file whose helpers share names with its neighbours' is
// compiled alone (xol_unity_excluded.cmake).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// The files a unit includes, as it names them (relative to the source tree).
std::vector<std::string> files_of_unit(const fs::path& unit) {
  std::vector<std::string> files;
  std::ifstream in(unit);
  std::string line;
  const std::string mark = "#include \"";
  while (std::getline(in, line))
    if (line.rfind(mark, 0) == 0) files.push_back(line.substr(mark.size(), line.find('"', mark.size()) - mark.size()));
  return files;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The name a definition line at file scope gives a function: the word just
// before its first parenthesis ("" when the line defines no function).
std::string defined_function(const std::string& line) {
  if (line.empty() || std::isspace(static_cast<unsigned char>(line[0]))) return "";
  for (const char* not_a_function : {"}", "#", "/", "namespace", "using", "struct", "class", "enum", "template",
                                     "typedef", "extern", "return", "case", "default"})
    if (starts_with(line, not_a_function)) return "";
  const size_t paren = line.find('(');
  if (paren == std::string::npos || paren == 0) return "";
  // A variable set from a call or a macro's use is no definition of a function.
  if (line.find('=') < paren || line.find(' ') > paren) return "";
  size_t end = paren;
  while (end > 0 && line[end - 1] == ' ') --end;
  size_t begin = end;
  while (begin > 0 && (std::isalnum(static_cast<unsigned char>(line[begin - 1])) || line[begin - 1] == '_')) --begin;
  const std::string name = line.substr(begin, end - begin);
  if (name.empty() || name == "operator" || std::isdigit(static_cast<unsigned char>(name[0]))) return "";
  if (begin > 0 && line[begin - 1] == ':') return "";  // a member defined out of its class
  return name;
}

// The functions a source file defines for itself: at file scope inside an
// anonymous namespace, or declared static.
std::set<std::string> file_local_functions(const fs::path& file) {
  std::set<std::string> names;
  std::ifstream in(file);
  std::string line;
  bool anonymous = false;
  while (std::getline(in, line)) {
    if (line == "namespace {") {
      anonymous = true;
      continue;
    }
    if (anonymous && starts_with(line, "}  // namespace")) {
      anonymous = false;
      continue;
    }
    std::string definition = line;
    const bool is_static = starts_with(line, "static ");
    if (!anonymous && !is_static) continue;
    for (const char* word : {"static ", "inline ", "constexpr ", "[[nodiscard]] ", "[[noreturn]] "})
      while (starts_with(definition, word)) definition.erase(0, std::string(word).size());
    const std::string name = defined_function(definition);
    if (!name.empty()) names.insert(name);
  }
  return names;
}

const fs::path source_dir = XOL_SOURCE_DIR;

fs::path grouped_dir() {
  const char* dir = std::getenv("XOL_GROUPED_UNITS");
  return dir ? fs::path(dir) : fs::path();
}

TEST(GroupedUnits, NoFileLocalFunctionNameIsTwoFilesOfOneUnit) {
  const fs::path dir = grouped_dir();
  ASSERT_TRUE(fs::is_directory(dir)) << "XOL_GROUPED_UNITS names no folder of grouped units: " << dir;
  int units = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".cpp") continue;
    ++units;
    std::map<std::string, std::vector<std::string>> files_defining;
    for (const std::string& file : files_of_unit(entry.path())) {
      ASSERT_TRUE(fs::exists(source_dir / file)) << entry.path() << " includes " << file;
      for (const std::string& name : file_local_functions(source_dir / file)) files_defining[name].push_back(file);
    }
    for (const auto& [name, files] : files_defining)
      if (files.size() > 1) {
        std::string list;
        for (const std::string& f : files) list += " " + f;
        ADD_FAILURE() << entry.path().filename().string() << ": " << name << " is a file-local function of" << list
                      << "; give them names of their own or list one in xol_unity_excluded.cmake";
      }
  }
  EXPECT_GT(units, 10);
}

// The reading of definitions that the check above relies on.
TEST(GroupedUnits, DefinitionLinesAreRead) {
  const struct {
    const char* line;
    const char* name;
  } cases[] = {{"void refuse(const std::string& why) {", "refuse"},
               {"int count_of(const T& list,", "count_of"},
               {"std::vector<int> tids_of(int job) {", "tids_of"},
               {"bool operator<(const A& a, const A& b) {", ""},
               {"const int LIMIT = size_of(table);", ""},
               {"  int indented(int a) {", ""},
               {"void Tree::member(int a) {", ""},
               {"XOL_MACRO(name, 3)", ""},
               {"}  // namespace", ""},
               {"template <class T>", ""}};
  for (const auto& c : cases) EXPECT_EQ(defined_function(c.line), c.name) << c.line;
}

}  // namespace
