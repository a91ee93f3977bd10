// What a test program made of several test files (compiled as one unit)
// needs to run the cases of one of them as that file's own program would.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace xol_test_file {

// Whether NAME matches a pattern of a GoogleTest filter ('*' any run of
// characters, '?' any one).
inline bool glob_matches(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*') return glob_matches(pattern + 1, name) || (*name != '\0' && glob_matches(pattern, name + 1));
  if (*name == '\0') return false;
  return (*pattern == '?' || *pattern == *name) && glob_matches(pattern + 1, name + 1);
}

// Whether NAME matches one of the ':'-separated patterns of PATTERNS.
inline bool any_matches(const std::string& patterns, const std::string& name) {
  size_t begin = 0;
  for (;;) {
    const size_t end = patterns.find(':', begin);
    if (glob_matches(patterns.substr(begin, end - begin).c_str(), name.c_str())) return true;
    if (end == std::string::npos) return false;
    begin = end + 1;
  }
}

// Whether a case passes a GoogleTest filter: "POSITIVE[-NEGATIVE]", each a
// list of patterns; an empty positive part matches every case.
inline bool passes_filter(const std::string& filter, const std::string& name) {
  const size_t dash = filter.find('-');
  const std::string positive = filter.substr(0, dash);
  if (!positive.empty() && !any_matches(positive, name)) return false;
  return dash == std::string::npos || !any_matches(filter.substr(dash + 1), name);
}

// Whether PATH (as the compiler named the file) is the file FILE of the
// source tree.
inline bool is_file(const std::string& path, const std::string& file) {
  return path == file ||
         (path.size() > file.size() && path.compare(path.size() - file.size(), file.size(), file) == 0 &&
          path[path.size() - file.size() - 1] == '/');
}

// Keeps the cases of the file that XOL_TEST_FILE names (its path relative
// to the source tree), if it names one: --gtest_filter and --gtest_list_tests
// then see only that file's cases. Called after InitGoogleTest; false (with
// a message) when the program holds no case of that file.
inline bool keep_cases_of_test_file(const char* program) {
  const char* file = std::getenv("XOL_TEST_FILE");
  if (file && *file) {
    // The filter becomes the list of the file's cases that the given filter
    // lets through.
    const std::string filter = GTEST_FLAG_GET(filter);
    const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
    std::string cases;
    bool has_cases = false;
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
      const testing::TestSuite& suite = *tests.GetTestSuite(i);
      for (int j = 0; j < suite.total_test_count(); ++j) {
        const testing::TestInfo& test = *suite.GetTestInfo(j);
        if (!is_file(test.file(), file)) continue;
        has_cases = true;
        const std::string name = std::string(suite.name()) + "." + test.name();
        if (!passes_filter(filter, name)) continue;
        if (!cases.empty()) cases += ':';
        cases += name;
      }
    }
    if (!has_cases) {
      std::fprintf(stderr, "%s: no case of this program is in %s\n", program, file);
      return false;
    }
    GTEST_FLAG_SET(filter, cases.empty() ? std::string("-*") : cases);
  }
  return true;
}

}  // namespace xol_test_file
