// Converting TPS landmark files into a native data file (`dmerge |`): each
// file is one landmark configuration, each of its records one specimen.
// Specimens are matched by name across files; a specimen that a file lacks
// has no row in that configuration's block, and so no landmarks there.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

namespace {

// One record of a TPS file: a specimen and its points.
struct TpsRecord {
  std::string name;
  std::vector<float> coords;  // dims numbers per point
};

// One TPS file: one configuration.
struct TpsFile {
  int dims = 0;
  int points = -1;  // the points of the file's first record
  std::vector<TpsRecord> records;
};

bool starts_with_ci(const std::string& line, size_t at, const char* word) {
  for (size_t i = 0; word[i]; ++i)
    if (at + i >= line.size() || std::toupper(static_cast<unsigned char>(line[at + i])) != word[i]) return false;
  return true;
}

size_t first_nonblank(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  return i;
}

// The specimen name of an ID line: the rest of the line after "=", with the
// blanks around it dropped and those inside it turned into "_", cut to fit a
// taxon name.
std::string specimen_name(const std::string& text) {
  size_t a = first_nonblank(text);
  size_t b = text.size();
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  std::string name = text.substr(a, b - a);
  for (char& c : name)
    if (std::isspace(static_cast<unsigned char>(c))) c = '_';
  if (name.size() > static_cast<size_t>(Namesize - 1)) name.resize(static_cast<size_t>(Namesize - 1));
  return name;
}

[[noreturn]] void cannot_parse(const std::string& path) { errmsg("Sorry, cannot parse file", path); }

// Reads one TPS file whole, refusing any break of its structure.
TpsFile read_tps_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) errmsg("Sorry, can't open file", path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (in.bad()) errmsg("Sorry, can't open file", path);
  TpsFile file;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    size_t at = first_nonblank(line);
    if (!starts_with_ci(line, at, "LM")) continue;
    at += 2;
    int dims = 2;
    if (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
      dims = line[at++] - '0';
      if (dims != 2 && dims != 3) errmsg("Sorry, cannot parse file: dimensions must be either 2-3", path);
    }
    if (at >= line.size() || line[at] != '=') cannot_parse(path);
    char* end = nullptr;
    errno = 0;
    const long count = std::strtol(line.c_str() + at + 1, &end, 10);
    if (end == line.c_str() + at + 1 || errno || count < 0 || count > 1000000) cannot_parse(path);
    if (file.points < 0) {
      file.points = static_cast<int>(count);
      file.dims = dims;
    } else if (count != file.points) {
      errmsg("Sorry, cannot parse file: different numbers of points!", path);
    } else if (dims != file.dims) {
      cannot_parse(path);
    }
    // The coordinates: dims numbers per point, over the lines that follow.
    TpsRecord record;
    const size_t wanted = static_cast<size_t>(count) * static_cast<size_t>(dims);
    std::istringstream rest;
    while (record.coords.size() < wanted) {
      std::string word;
      if (!(rest >> word)) {
        if (++i >= lines.size()) cannot_parse(path);
        rest.clear();
        rest.str(lines[i]);
        continue;
      }
      errno = 0;
      const float v = std::strtof(word.c_str(), &end);
      if (*end || errno) cannot_parse(path);
      record.coords.push_back(v);
    }
    std::string extra;
    if (rest >> extra) cannot_parse(path);
    // The specimen: the first later line that starts with ID, before the next record.
    size_t id = i + 1;
    while (id < lines.size() && !starts_with_ci(lines[id], first_nonblank(lines[id]), "ID") &&
           !starts_with_ci(lines[id], first_nonblank(lines[id]), "LM"))
      ++id;
    if (id >= lines.size() || !starts_with_ci(lines[id], first_nonblank(lines[id]), "ID")) cannot_parse(path);
    const size_t eq = lines[id].find('=');
    if (eq == std::string::npos) cannot_parse(path);
    record.name = specimen_name(lines[id].substr(eq + 1));
    if (record.name.empty()) cannot_parse(path);
    file.records.push_back(std::move(record));
    i = id;
  }
  return file;
}

}  // namespace

const char* find_trunam(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void merge_tps(const std::string& output, CheckedFile& out, int count, const std::vector<std::string>& files) {
  // The first pass reads and checks every file and counts the specimens.
  std::vector<TpsFile> configs;
  std::set<std::string> specimens;
  for (int f = 0; f < count; ++f) {
    configs.push_back(read_tps_file(files[static_cast<size_t>(f)]));
    for (const TpsRecord& r : configs.back().records) specimens.insert(r.name);
  }
  if (specimens.empty()) errmsg("Sorry, input files don't seem to be in TPS format");
  std::string text =
      fmt("xread\n'Landmark data, imported from TPS to XOL'\n%i %i\n", count, static_cast<int>(specimens.size()));
  for (const TpsFile& config : configs) {
    text += fmt("\n&[ landmark %id ]\n", config.dims);
    for (const TpsRecord& r : config.records) {
      text += r.name + " ";
      for (size_t p = 0; p < r.coords.size(); p += static_cast<size_t>(config.dims)) {
        if (r.coords[p] == 9999 && r.coords[p + 1] == 9999) {
          text += "?";
        } else {
          for (int d = 0; d < config.dims; ++d) text += fmt(d ? ",%f" : "%f", double{r.coords[p + d]});
        }
        text += " ";
      }
      text += "\n";
    }
  }
  text += "\n;\ncnames \n";
  for (int f = 0; f < count; ++f) text += fmt("{%i %s;\n", f, find_trunam(files[static_cast<size_t>(f)].c_str()));
  text += "\n;\nproc/;\n";
  out.write(text);
  out.finish_or_refuse();
  spewem(
      fmt("Saved to %s data set with %i configs. and %i taxa...", output, count, static_cast<int>(specimens.size())));
}

void convert_tps_files(const std::string& output, const std::vector<std::string>& files) {
  CheckedFile out;
  if (!out.open(output, "data file")) errmsg("Sorry, error creating file", output);
  merge_tps(output, out, static_cast<int>(files.size()), files);
}
