// File iteration: the command forfiles runs its body once for every entry of
// a directory whose name matches a shell-style pattern, with the entry's path
// as "$curfile" and whether it is a directory as curisdir; killfiles ends the
// iteration after the current run (it deletes nothing). The entry's path
// becomes command text when the body expands it, so names that the reader
// would take for something else than a name are passed over.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "core/core.h"
#include "macro/expression_families.h"
#include "macro/macro_state.h"

namespace {

constexpr size_t MAX_PATTERN = 159;  // characters of a pattern (directory part included)

// The entry the running forfiles is at.
std::string current_file;
int curfileisdir = 0;  // 4 while the entry is a directory, else 0
int killfiles = 0;     // set by killfiles: the iteration ends after this run

// Quotes, "#" and "$" are the sigils of the macro reader.
bool holds_sigils(std::string_view name) { return name.find_first_of("'\"#$") != std::string_view::npos; }

bool is_directory(const dirent* entry, const std::string& path) {
  if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// What a forfiles command changes, given back when it ends or fails: the
// outer command's entry, the memory of the stored body, the open directory
// and the run state it shares with the move iterators.
struct ForfilesScope {
  std::string outer_file = current_file;
  int outer_isdir = curfileisdir;
  char* body = nullptr;
  DIR* dir = nullptr;
  Keep<char> keep_menu = keep_menuing(menuing);
  ~ForfilesScope() {
    if (dir) closedir(dir);
    current_file = std::move(outer_file);
    curfileis = current_file.c_str();
    curfileisdir = outer_isdir;
    killfiles = 0;
    if (body) {
      finish_iterator_run();
      MacroRam& ram = macro_ram;
      if (domacros && body >= ram.ramnovarnames && body <= ram.macram_loseg) ram.macram_loseg = body;
    }
  }
};

double curisdir(const std::string&) { return curfileisdir; }

const ExprEntry FILE_ITERATION[] = {{"curisdir", curisdir}};

}  // namespace

const char* curfileis = "";

bool breaks_commands(std::string_view name) {
  if (name.find_first_of(";,%") != std::string_view::npos || name.find("@@") != std::string_view::npos) return true;
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 127;
  });
}

void forfilescom() {
  macro_command_check();
  rdfilename();
  const std::string pattern = cmdname;
  if (pattern.size() > MAX_PATTERN) errmsg("Pattern for forfiles too long (max.", MAX_PATTERN, "characters)");
  const size_t slash = pattern.rfind('/');
  const bool has_directory = slash != std::string::npos;
  const std::string directory = has_directory ? pattern.substr(0, slash) : "";
  const std::string wanted = has_directory ? pattern.substr(slash + 1) : pattern;
  ForfilesScope scope;
  scope.body = store_stop_body(StopBody::forfiles);
  start_iterator_run();
  if (macroreport) spewem("Start checking files...");
  int runs = 0;
  scope.dir = opendir(has_directory ? (directory.empty() ? "/" : directory.c_str()) : ".");
  if (scope.dir) {
    killfiles = 0;
    bool warned_sigils = false, warned_commands = false;
    while (const dirent* entry = readdir(scope.dir)) {
      const std::string name = entry->d_name;
      if (fnmatch(wanted.c_str(), name.c_str(), 0)) continue;
      if (name == "." || name == "..") continue;
      if (holds_sigils(name)) {
        if (!warned_sigils) warnem("File names with # ' \" or $ will be skipped (they're reserved sigils)");
        warned_sigils = true;
        continue;
      }
      if (breaks_commands(name)) {
        if (!warned_commands)
          warnem("File names with ; , % @@ or control characters will be skipped (they would be read as commands)");
        warned_commands = true;
        continue;
      }
      const std::string path = has_directory ? directory + "/" + name : name;
      curfileisdir = is_directory(entry, path) ? 4 : 0;
      current_file = path;
      std::replace(current_file.begin(), current_file.end(), ' ', '^');
      curfileis = current_file.c_str();
      ++runs;
      allow_hold_for_forfiles = 1;
      fake_cmd_loop_for_macroswap(scope.body);
      // A stop asked for by the user (or the time-out) ends the iteration as killfiles does.
      if (killfiles || iterator_run.ended || userstop == 1) break;
    }
  }
  erdil();
  if (macroreport) myp("Finished checking files (%i found).", runs);
  newln();
}

void killfilescom() {
  macro_command_check();
  killfiles = 1;
}

std::span<const ExprEntry> file_iteration_expressions() { return FILE_ITERATION; }
