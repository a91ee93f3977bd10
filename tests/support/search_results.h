// What the search commands print, read back by tests: the best score of a
// search's summary and the matrix text that xread reads for a test matrix.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"

// The score of the summary line of a search ("Best score (TBR): N." or, for
// Wagner trees alone, "Best score: N."), -1 when none.
inline double reported_best_score(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    size_t at = line.find("Best score (");
    if (at == std::string::npos) at = line.find("Best score:");
    if (at == std::string::npos) continue;
    std::istringstream in(line.substr(line.find(':', at) + 1));
    double score = -1;
    in >> score;
    return score;
  }
  return -1;
}

// The lengths in the table that `length;` prints ("--" past the last tree skipped).
inline std::vector<double> reported_lengths(const std::vector<std::string>& lines) {
  std::vector<double> lengths;
  const std::string bar = "\u2502";  // the vertical bar of the tables (UTF-8)
  for (const std::string& line : lines) {
    if (line.rfind(bar, 0) != 0) continue;
    std::vector<std::string> cells;
    size_t from = 0;
    for (size_t at; (at = line.find(bar, from)) != std::string::npos; from = at + bar.size())
      cells.push_back(line.substr(from, at - from));
    cells.push_back(line.substr(from));
    // cells: "", the row label, then the lengths.
    for (size_t k = 2; k < cells.size(); ++k) {
      std::istringstream in(cells[k]);
      double value;
      if (in >> value) lengths.push_back(value);
    }
  }
  return lengths;
}

// An xread command for a matrix of state sets per taxon and character
// (taxa T0, T1, ...; a set of several states is written "?").
inline std::string xread_text(const std::vector<std::vector<uint32_t>>& m) {
  std::string text = "xread " + std::to_string(m[0].size()) + " " + std::to_string(m.size()) + "\n";
  for (size_t t = 0; t < m.size(); ++t) {
    text += "T" + std::to_string(t) + " ";
    for (const uint32_t cell : m[t]) text += (cell & (cell - 1)) ? '?' : static_cast<char>('0' + flobix(cell));
    text += "\n";
  }
  return text + ";";
}
