// The help command: the list of commands, help texts by word, all of them or
// by topic, the macro commands, and the switches of typo-tolerant matching;
// and the thanks command.
#include <cctype>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "help/help.h"
#include "macro/macro.h"
#include "trees/trees.h"

namespace {

// The topic words in the order typed words are matched against them; the
// last one has no bit and asks for the list of topics.
struct HelpTopic {
  const char* word;
  HelpTopicMask bit;
};
constexpr HelpTopic help_topics[] = {
    {"input", 0x1},       {"output", 0x2},    {"save", 0x4},        {"mapping", 0x8},    {"searching", 0x10},
    {"diagnosis", 0x20},  {"compare", 0x40},  {"consensus", 0x80},  {"settings", 0x200}, {"various", 0x400},
    {"scripts", 0x800},   {"memory", 0x1000}, {"supports", 0x2000}, {"trees", 0x4000},   {"characters", 0x8000},
    {"weights", 0x10000}, {"topics", 0},
};

// Prints names seven to a row, each right-aligned in 11 characters; longer
// names are printed as they are. Counts the names in the row so far.
class NameColumns {
 public:
  void add(const char* name) {
    // Right-aligned in 11 columns; a name of 11 letters or more gets one
    // blank before it, so that it does not run into the name before.
    std::string field(name);
    field.insert(0, field.size() < 11 ? 11 - field.size() : 1, ' ');
    tojoin(field.c_str());
    if (++in_row_ == 7) {
      spewout();
      in_row_ = 0;
    } else {
      spewjn();
    }
  }
  bool row_open() const { return in_row_ != 0; }

 private:
  int in_row_ = 0;
};

void show_possible_topics() {
  newln();
  joinem("Possible help topics are:");
  newln();
  joinem(
      "\n   input      output     save       mapping    searching\n   diagnosis  compare    consensus  settings   "
      "various\n   scripts    memory     supports   trees      characters\n   weights\n");
  newln();
  joinem("Specifying multiple topics shows commands that share all topics.\n");
  newln();
}

bool is_separator(const CommandEntry& e) { return e.name[0] == '\n'; }

// Typo-tolerant matching on; inner: also for option words.
void typos_on(bool inner) {
  gtnb();
  const bool lay_out_again = !admit_typos && datatag;
  set_typo_matching(true, inner, datatag);
  if (lay_out_again) reset_maxtrees(maxtrees, 0);
  if (std::isdigit(peep())) set_name_match_limit(gtdouble());
  joinem(fmt("Searching closest string in lists of names (threshold=%.2f)...", name_match_limit));
  newln();
}

void typos_off() {
  gtnb();
  const bool lay_out_again = admit_typos && datatag;
  set_typo_matching(false, false, datatag);
  if (lay_out_again) reset_maxtrees(maxtrees, 0);
  joinem("String match must be exact...");
  newln();
}

void all_help_texts() {
  gtnb();
  const Keep<char> no_breaks = keep_breakable(0);
  for (CommandEntry* e = comtable; e->name; ++e) {
    set_current_command(e->name);
    docomhlp();
  }
}

void macro_commands() {
  gtnb();
  if (peep() == ';') {
    CommandEntry* e = comtable;
    while (e->name && !is_separator(*e)) ++e;
    if (e->name) {
      NameColumns columns;
      columns.add(e->name);
      newln();
      NameColumns macros;
      for (++e; e->name; ++e) macros.add(e->name);
    }
  }
  macrohelp();
}

void command_list() {
  joinem("For help on command \"xxxx\" enter \"help xxxx\"");
  newln();
  spewem("For help on ALL commands, enter \"help*\"");
  spewem("For help with scripting language, enter \"help+\"");
  spewem("Enter \"help [ topic ]\" for possible help topics.\n");
  spewem("COMMANDS:");
  NameColumns columns;
  for (CommandEntry* e = comtable; e->name && !is_separator(*e); ++e) columns.add(e->name);
  newln();
}

void help_on_word() {
  set_current_command("help");
  ask("help");
  if (end_of_input()) {
    stop_go_on();
    return;
  }
  if (!std::isalpha(peep()))
    errmsg("\"Help\" requires a command as argument",
           "\nEnter \"help;\" for the list of commands, or \"help\" and a command for its help");
  rdcmd();
  const std::string word = cmdname;
  bool any = false;
  for (CommandEntry* e = comtable; e->name; ++e) {
    std::strcpy(cmdname, word.c_str());
    if (optcomp(e->name)) continue;
    any = true;
    set_current_command(e->name);
    docomhlp();
  }
  if (!any) errmsg(fmt("%s: command not recognized", word.c_str()), "\nEnter \"help;\" for the list of commands");
}

}  // namespace

void show_topics_heading() { joinem("\nTopic(s): "); }

void topic_help() {
  gtnb();
  HelpTopicMask wanted = 0;
  bool heading_pending = true, list_asked = false;
  while (peep() != ']' && peep() != ';' && std::isalpha(peep())) {
    rdcmd();
    const HelpTopic* topic = nullptr;
    for (const HelpTopic& t : help_topics)
      if (!optcomp(t.word)) {
        topic = &t;
        break;
      }
    if (!topic) {
      const std::string word = cmdname;
      spewem("Unrecognized help topic:", word);
      newln();
      show_possible_topics();
      errmsg();
    }
    if (topic->bit) {
      if (heading_pending) show_topics_heading();
      joinem(topic->word, ", ");
      wanted |= topic->bit;
    } else {
      list_asked = true;
    }
    heading_pending = false;
  }
  gtnb();
  if (!wanted || list_asked) {
    show_possible_topics();
    return;
  }
  newln();
  spewem("Commands on specified topic(s):");
  newln();
  NameColumns columns;
  bool any = false;
  for (CommandEntry* e = comtable; e->name; ++e)
    if (!is_separator(*e) && (e->topics & wanted) == wanted) {
      columns.add(e->name);
      any = true;
    }
  if (!any) joinem("    none found!");
  if (columns.row_open()) newln();
  newln();
}

void helpcom() {
  untime_running_command();
  const Keep<char> breaks = keep_breakable(breakable);
  switch (peep()) {
    case '!':
    case '>':
      typos_on(peep() == '>');
      break;
    case '<':
      typos_off();
      break;
    case '*':
      all_help_texts();
      break;
    case '+':
      macro_commands();
      break;
    case '[':
      topic_help();
      break;
    case ';':
      command_list();
      break;
    default:
      help_on_word();
  }
}
