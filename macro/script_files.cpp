// Script text files: the command hifile opens ordinary text files for a
// script to read, makes one of them the active file, moves within them and
// closes them; the expressions hifchar, hifeof, hifline, hifnumber, hifspy
// and hiftext read from them. Every read stops at the end of the file: no
// byte past it is stored or counted.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/core.h"
#include "macro/expression_families.h"
#include "macro/macro_state.h"

namespace {

constexpr int MAX_SEEK = 200;         // characters of the string seeks looks for
constexpr int MAX_TERMINATORS = 255;  // terminating characters of hiftext

HifileRecord& record(int slot) { return macro_script_files.hifiles[slot]; }
int slots() { return macro_script_files.hifiles ? macro_settings.maxhifiles : 0; }

// The open record holding that name; -1 when none.
int slot_named(const std::string& name) {
  for (int i = 0; i < slots(); ++i)
    if (record(i).file && name == record(i).name) return i;
  return -1;
}

// One byte of the file; a line feed is counted in the selected file's lines.
int read_byte(FILE* file) {
  const int c = std::fgetc(file);
  if (c == '\n') pluslins();
  return c;
}

// White space passed over (and counted); the first other byte, or EOF.
int skip_white(FILE* file) {
  int c;
  do c = read_byte(file);
  while (c != EOF && std::isspace(c));
  return c;
}

// A byte pushed back is not counted again when read: its line feed is taken off.
void push_back(int c, FILE* file) {
  if (c == EOF) return;
  std::ungetc(c, file);
  if (c == '\n') --record(macro_script_files.curhifile).lines;
}

// A count that follows an option only when the next character is a digit.
int optional_count() {
  const int c = peep();
  return c >= '0' && c <= '9' ? imacnu() : 1;
}

// The code after "&": its digits, the character after them left in the input
// (in a string to seek, "&98c" is "b" followed by "c").
int character_code() {
  if (peep() == '-') errmsg("Terminating character must be an ASCII number, 0 or more");
  long code = 0;
  int digits = 0;
  int c;
  while ((c = truly_clean_gtch()) >= '0' && c <= '9')
    if (++digits <= 3) code = code * 10 + (c - '0');
  ungtch();
  if (!digits) errmsg("Expected integral number");
  if (code > 255) errmsg("Character codes go from 0 to 255");
  return static_cast<int>(code);
}

// A character given in the command: itself, or "&" and its code.
int given_character() {
  int c;
  do c = truly_clean_gtch();
  while (c >= 0 && c <= 32);
  if (c == '&') c = character_code();
  return c;
}

void list_files() {
  const MacroScriptFiles& f = macro_script_files;
  bool any = false;
  if (f.numhifiles) {
    std::vector<int> open;
    for (int i = 0; i < slots(); ++i)
      if (record(i).file) open.push_back(i);
    std::sort(open.begin(), open.end(), [](int a, int b) { return record(a).order < record(b).order; });
    for (int i : open) {
      if (!any) myp("\nList of open input files (* = active):");
      any = true;
      myp("    %s%s", record(i).name, i == f.acthifile ? " *" : "");
    }
  }
  if (!any) myp("No input files are open");
  newln();
}

void open_file() {
  MacroScriptFiles& f = macro_script_files;
  int slot = -1;
  for (int i = 0; i < slots() && slot < 0; ++i)
    if (!record(i).file) slot = i;
  if (slot < 0) errmsg("Can't have more than", macro_settings.maxhifiles, "files open simultaneously");
  rdfilename();
  const std::string name = cmdname;
  // The record holds the name whole, or the file is not opened.
  if (static_cast<int>(name.size()) >= HIFILE_NAME)
    errmsg("File name too long for an input file (max.", HIFILE_NAME - 1, "characters)");
  if (slot_named(name) >= 0) myerr("File \"%s\" is already open", name);
  FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) myerr("Can't open file %s", name);
  HifileRecord& r = record(slot);
  std::memset(r.name, 0, sizeof r.name);
  std::memcpy(r.name, name.data(), name.size());
  r.order = f.numhifiles++;
  r.lines = 0;
  r.file = file;
  f.acthifile = slot;
  spewem("Opened file", name, "for input");
}

void close_file() {
  MacroScriptFiles& f = macro_script_files;
  int slot = 0;
  getdafp(&slot);
  HifileRecord& r = record(slot);
  std::fclose(r.file);
  r.file = nullptr;
  const std::string name = r.name;
  if (r.order == f.numhifiles - 1) --f.numhifiles;
  if (slot == f.acthifile) {
    f.acthifile = -1;
    for (int i = 0; i < slots(); ++i)
      if (record(i).file && record(i).order < r.order &&
          (f.acthifile < 0 || record(i).order > record(f.acthifile).order))
        f.acthifile = i;
  }
  if (f.acthifile < 0)
    myp("Closed file %s (no file is active now)", name);
  else
    myp("Closed file %s (active file is now %s)", name, record(f.acthifile).name);
}

void set_active() {
  MacroScriptFiles& f = macro_script_files;
  int slot = 0;
  {
    Keep<int> keep(f.setting_active, 1);
    getdafp(&slot);
  }
  f.acthifile = slot;
  myp("Setting file \"%s\" as active (=default) input file", record(slot).name);
}

// Bytes read up to and including the n-th occurrence of c, or to the end.
void seek_character(FILE* file, int c, int n) {
  for (int found = 0; found < n;) {
    const int got = read_byte(file);
    if (got == EOF) return;
    if (got == c) ++found;
  }
}

void seek_string(FILE* file) {
  std::string wanted;
  for (;;) {
    int c = truly_clean_gtch();
    if (c == EOF || c == ';' || (c >= 0 && c <= 32)) {
      if (c == ';') ungtch();
      if (wanted.empty() && c >= 0 && c <= 32) continue;
      break;
    }
    if (c == '&') c = character_code();
    if (static_cast<int>(wanted.size()) == MAX_SEEK) errmsg("String to seek is too long (max. 200 chars.)");
    wanted += static_cast<char>(c);
  }
  if (wanted.empty()) errmsg("No string specified");
  const int n = optional_count();
  // The last bytes read, as long as the string, compared after every byte.
  std::string window;
  for (int found = 0; found < n;) {
    const int c = read_byte(file);
    if (c == EOF) return;
    window += static_cast<char>(c);
    if (window.size() > wanted.size()) window.erase(0, 1);
    if (window == wanted) {
      ++found;
      window.clear();
    }
  }
}

void skip_words(FILE* file, int n) {
  for (int k = 0; k < n; ++k) {
    int c = skip_white(file);
    while (c != EOF && !std::isspace(c)) c = read_byte(file);
    if (c == EOF) return;
  }
}

void run_option(const std::string& option) {
  MacroScriptFiles& f = macro_script_files;
  if (option == "list") return list_files();
  if (option == "open") return open_file();
  if (option == "active") return set_active();
  if (option == "close") return close_file();
  static const char* const moving[] = {"rewind", "skip", "skips", "seeks", "seek", "skipline"};
  bool known = false;
  for (const char* m : moving) known = known || option == m;
  if (!known) errmsg("Unidentified option in hifile command");
  FILE* file = getdafp(nullptr);
  if (option == "rewind") {
    std::rewind(file);
    myp("Rewinded file \"%s\"", record(f.curhifile).name);
  } else if (option == "skip") {
    const int n = optional_count();
    for (int k = 0; k < n && read_byte(file) != EOF; ++k) {
    }
  } else if (option == "skips") {
    skip_words(file, optional_count());
  } else if (option == "skipline") {
    seek_character(file, '\n', optional_count());
  } else if (option == "seek") {
    const int c = given_character();
    const int n = optional_count();
    if (read_byte(file) != EOF) seek_character(file, c, n);
  } else {
    seek_string(file);
  }
}

// ---------------------------------------------------------------------------
// The expressions
// ---------------------------------------------------------------------------

double hifchar(const std::string&) {
  FILE* file = getdafp(nullptr);
  return read_byte(file);
}

double hifspy(const std::string&) {
  FILE* file = getdafp(nullptr);
  const int c = skip_white(file);
  push_back(c, file);
  return c;
}

double hifeof(const std::string&) { return std::feof(getdafp(nullptr)) ? 1 : 0; }

double hifline(const std::string&) {
  int slot = 0;
  getdafp(&slot);
  return num_lines_in_hifile(slot);
}

double hifnumber(const std::string&) {
  FILE* file = getdafp(nullptr);
  int c = skip_white(file);
  std::string digits;
  while (c != EOF && (std::isdigit(c) || c == '.')) {
    digits += static_cast<char>(c);
    c = read_byte(file);
  }
  if (!macro_script_files.eat_terminating_char) push_back(c, file);
  return digits.empty() ? 0 : std::strtod(digits.c_str(), nullptr);
}

// The terminating characters of hiftext after "/": one, or a list in parentheses.
std::vector<int> terminators() {
  std::vector<int> set;
  int c = truly_clean_gtch();
  const bool list = c == '(';
  for (;;) {
    if (list) {
      do c = truly_clean_gtch();
      while (c >= 0 && c <= 32);
      if (c == ')' || c == EOF) break;
    }
    if (c == '&') c = character_code();
    if (static_cast<int>(set.size()) == MAX_TERMINATORS) errmsg("Maximum number of options is 255");
    set.push_back(c & 0xFF);
    if (!list) break;
  }
  return set;
}

double hiftext(const std::string&) {
  if (!macprotmod) errmsg("Expression \"hiftext\" valid only under protection mode 1 or 2");
  adjust_list_target();
  const int cell = macro_list.shifted_liststart;
  safevarnum(cell);
  if (cell_dims(cell) != 1) errmsg("Expression \"hiftext\" requires one-dim arrays");
  long capacity = static_cast<long>(cell_dim_record(cell).dims[0]) * (nofloats ? 4 : 8) - 1;
  if (capacity > bytes_from(cell) - 1) capacity = bytes_from(cell) - 1;
  long limit = capacity;
  if (gotc(':')) {
    limit = imacnu();
    if (limit < 1) errmsg("Size of text to copy must be >= 1");
    if (limit > capacity) errmsg("Cannot store that many bytes in variable");
  }
  std::vector<int> ends{'\n'};
  if (gotc('/')) ends = terminators();
  FILE* file = getdafp(nullptr);
  unsigned char* bytes = cell_bytes(cell);
  long stored = 0;
  long before_end = -1;
  int last = 0;
  while (stored < limit) {
    last = read_byte(file);
    if (last == EOF) break;
    bytes[stored++] = static_cast<unsigned char>(last);
    if (std::find(ends.begin(), ends.end(), last) != ends.end()) {
      before_end = stored - 1;
      break;
    }
  }
  bytes[stored] = 0;
  macro_list.listsize = static_cast<int>(before_end >= 0 ? before_end : stored);
  macro_control.last_exstatus = static_cast<signed char>(last);
  return cell_value(cell);
}

const ExprEntry SCRIPT_FILES[] = {
    {"hifchar", hifchar},     {"hifeof", hifeof}, {"hifline", hifline},
    {"hifnumber", hifnumber}, {"hifspy", hifspy}, {"hiftext", hiftext},
};

}  // namespace

void hifilecom() {
  MacroScriptFiles& f = macro_script_files;
  const int c = peep();
  if (c == '[' || c == ']') {
    gtch();
    f.eat_terminating_char = c == '[';
    return;
  }
  if (c == '=') {
    gtch();
    if (domacros) errmsg("Max. number of input files can't be set with macros ON");
    if (peep() == ';') return;
    const int n = imacnu();
    if (n > 0) macro_settings.maxhifiles = n;
    return;
  }
  if (!domacros) errmsg("hifile legal only when macros are enabled");
  while (peep() != ';' && peep() != EOF) {
    if (!rdcmd()) errmsg("Unidentified option in hifile command");
    run_option(cmdname);
  }
}

FILE* getdafp(int* slot) {
  MacroScriptFiles& f = macro_script_files;
  int s = f.acthifile;
  const bool named = f.setting_active || peep() == '[';
  if (named) {
    if (!f.setting_active) gtch();
    rdfilename();
    const std::string name = cmdname;
    if (!f.setting_active && !gotc(']')) errmsg("Need closing brackets");
    s = slot_named(name);
    if (s < 0) myerr("No open file named %s", name);
  } else if (s < 0 || s >= slots() || !record(s).file) {
    errmsg("No input file is active");
  }
  f.curhifile = s;
  if (slot) *slot = s;
  return record(s).file;
}

void pluslins() {
  if (macro_script_files.curhifile < slots()) ++record(macro_script_files.curhifile).lines;
}

int num_lines_in_hifile(int slot) { return record(slot).lines; }

std::span<const ExprEntry> script_file_expressions() { return SCRIPT_FILES; }
