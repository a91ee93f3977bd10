// Jumps into command files: a jump opens a file as a new input level, finds
// the line "label <name>" in it and goes on reading right after the name,
// with arguments like a run file. A default target file saves naming the
// file on every jump, and a target for errors and breaks can be armed so
// that, after an error, reading goes on at a chosen label instead of stopping.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/core_private.h"

std::string goto_default_file;
int goto_default_set = 0;
std::string errgoto_file;
std::string errgoto_label;
int errgoto_level = -1;
int pending_goto = 0;

namespace {

constexpr size_t MAX_LABEL = 124;
constexpr size_t MAX_WORD = 2048;

bool same_ci(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Puts a file name where the level operations take it from.
void name_to_cmdname(const std::string& name) {
  if (name.size() >= CMDNAME_SIZE) errmsg("Can't open", name);
  std::memcpy(cmdname, name.c_str(), name.size() + 1);
}

// Reads the jump's arguments into the prepared level's slots, as for a run
// file, and consumes the ";" that ends the command.
void read_jump_arguments(InputLevel* next) {
  read_run_arguments(next);
  if (peep() == ';') gtch();
}

// Reads one white-space delimited word of the level being searched; false
// once that level has reached its end.
bool read_search_word(const InputLevel* level, std::string& word) {
  word.clear();
  int c;
  do {
    if (level->ended) return false;
    c = gtch();
  } while (c >= 0 && c <= 32);
  while (c > 32 && word.size() < MAX_WORD) {
    word += static_cast<char>(c);
    if (level->ended) break;
    c = gtch();
  }
  return c >= 0;
}

// Settings suspended while a file is searched for its label: no macro
// expansion, quotes passed through, and the end of the file is not an
// incomplete command. They are as they were when the guard goes, also when
// an error unwinds through it.
class LabelSearchSettings {
 public:
  LabelSearchSettings() : dollars_(ignore_dollars), quotes_(ignore_quotes), menuing_(menuing) {}
  ~LabelSearchSettings() { restore(); }
  LabelSearchSettings(const LabelSearchSettings&) = delete;
  LabelSearchSettings& operator=(const LabelSearchSettings&) = delete;
  void suspend() {
    ignore_dollars = ignore_quotes = 1;
    menuing = 1;
  }
  void restore() {
    ignore_dollars = dollars_;
    ignore_quotes = quotes_;
    menuing = menuing_;
  }

 private:
  int dollars_, quotes_;
  char menuing_;
};

// Reads the file of the current level up to the wanted label; true when
// found, with reading positioned right after the label's name.
bool find_label(const std::string& label) {
  const InputLevel* level = curproc;
  LabelSearchSettings settings;
  std::string word;
  disallowing = 1;  // the error reset and the caller end the refusal
  settings.suspend();
  while (read_search_word(level, word)) {
    if (!same_ci(word, "label")) continue;
    settings.restore();
    rdfilename();
    if (same_ci(cmdname, label)) return true;
    settings.suspend();
  }
  return false;
}

void arm_error_target() {
  if (errgoto_level >= 0) errmsg("A target has been defined; undefine first, with 'goto ]'");
  if (!rdfilename()) errmsg("Define target file for error/break");
  const std::string file = cmdname;
  if (!rdfilename()) errmsg("Must give label to go to");
  if (std::strlen(cmdname) > MAX_LABEL) errmsg("Label is too long");
  errgoto_file = file;
  errgoto_label = cmdname;
  myp("Target for goto on error/break: %s (label: %s)", errgoto_file, errgoto_label);
  errgoto_level = curlevel();
}

void jump(int verbose) {
  const bool on_error = pending_goto != 0;
  std::string file, label;
  if (on_error) {
    file = errgoto_file;
    label = errgoto_label;
  } else if (goto_default_set) {
    file = goto_default_file;
  } else {
    if (!rdfilename()) errmsg("Must give filename");
    file = cmdname;
  }
  name_to_cmdname(file);
  reopen_ok = 1;
  push_file_input();
  InputLevel* next = procnest[static_cast<size_t>(curlevel()) + 1];
  next->runfile = 1;
  if (!on_error) {
    PreparedLevel guard(next);
    if (!rdfilename()) errmsg("Must give label to go to");
    label = cmdname;
    read_jump_arguments(next);
  }
  {
    Keep<unsigned char> keep_silent(silent);
    if (!verbose) silent = 7;
    push_string_input();
  }

  if (label != "-" && !find_label(label)) {
    while (curproc->ended && curlevel() > 0) closeproc();
    disallowing = 0;
    erdil();
    errmsg("Label \"", label, "\" not found in ", file);
  }
  disallowing = 0;
  erdil();
  if (verbose) {
    std::string line = "Goto Label \"" + label + "\" in " + file;
    if (!next->nargs) {
      line += " (no args.";
    } else {
      line += " (args: ";
      for (int i = 1; i <= next->nargs; ++i) line += std::string(next->args[i]) + " ";
    }
    joinem(line, ")");
  } else {
    spewem("Reading from", file);
  }
  newln();
}

}  // namespace

void do_goto(int verbose) {
  if (verbose && !pending_goto) {
    switch (peep()) {
      case '=':
        gtch();
        if (!rdfilename()) errmsg("Define default target file");
        goto_default_file = cmdname;
        goto_default_set = 1;
        spewem("Default target for goto is", goto_default_file);
        return;
      case '-':
        gtch();
        goto_default_set = 0;
        return;
      case ']':
        gtch();
        errgoto_level = -1;
        spewem("Undefined error/break target");
        return;
      case '[':
        gtch();
        arm_error_target();
        return;
      default:
        break;
    }
  }
  jump(verbose);
}

void gotolabel() { do_goto(0); }

void call_do_goto() { gotolabel(); }

int trapgoto() {
  return with_trap_frame([] { gotolabel(); });
}
