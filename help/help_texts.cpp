// The help text of every command of the command table, and docomhlp, which
// prints one of them.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "core/core.h"
#include "help/help.h"
#include "macro/macro.h"

namespace {

// One help text: the command's table name and its lines, one line end after
// each; an empty line ends a paragraph (the line before it is printed with a
// line end of its own, which leaves a blank line).
struct HelpEntry {
  const char* name;
  const char* text;
};

#include "help/help_table.inc"

const HelpEntry* find_entry(std::string_view name) {
  for (const HelpEntry& e : help_table)
    if (name == e.name) return &e;
  return nullptr;
}

}  // namespace

std::string_view help_text_of(std::string_view name) {
  const HelpEntry* e = find_entry(name);
  return e ? std::string_view(e->text) : std::string_view();
}

void docomhlp() {
  if (!current_command) errmsg(cmdname, "is not a command");
  const std::string name = current_command;
  if (name[0] == '\n') return;
  newln();
  {
    const Keep<char> echo_on = keep_myecho(1);
    echoit(name.c_str(), nullptr);
  }
  if (name == "barplot") {
    barplot_help();
    return;
  }
  const HelpEntry* e = find_entry(name);
  if (!e) errmsg("Oops!!!", name, " is not included in help list !");
  std::string_view text = e->text;
  // The text of opendlg sets off its syntax, its controls and its notes with blank lines.
  const bool dialog = name == "opendlg";
  int printed = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(0, end));
    text.remove_prefix(std::min(text.size(), end + 1));
    // A paragraph ends with a line end of its own, which spewem follows with a blank line.
    if (!text.empty() && text[0] == '\n') {
      line += '\n';
      text.remove_prefix(1);
    }
    spewem("   ", line);
    ++printed;
    if (dialog && (printed == 1 || printed == 3 || printed == 10)) newln();
  }
}
