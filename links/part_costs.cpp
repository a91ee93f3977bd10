// User costs of changing from one part of a set of ambiguous homology to
// another: read after "cost >>" followed by a set name, listed as cost >>
// commands.
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"

namespace {

[[noreturn]] void no_sets_error() {
  errmsg(
      "Cannot read transformation costs between parts \nof ambiguous homology unless you have read data AND\ndefined "
      "groups of characters of ambiguous homology!");
}

// The sets in force, in the order of their lowest-numbered character.
template <class Visit>
void each_set_in_force(Visit visit) {
  // The loop below takes only sets whose in_use is 1, so the marks are worked out afresh before it
  // starts.
  set_base_ambaln_usage();
  for (int c = 0; c < nc; ++c) {
    AmbalnSet* s = ambaln_of(c);
    if (!s || s->in_use != 1) continue;
    // Several characters can lead to the same set; marking it 2 at the first of them keeps the
    // later ones from visiting it again.
    s->in_use = 2;
    visit(*s);
  }
  set_base_ambaln_usage();
}

// The defaults of -1 stand for no part; level and part are the two indices into part_names.
struct PartRef {
  int level = -1, part = -1;
};

// Levels are searched from 0 upwards and the first match decides, so a name used at the first
// level is refused even if a higher level has it too. A name that is not found ends in myerr,
// which must not return, as there is no value to give back.
PartRef part_named(const AmbalnSet& s, const std::string& name) {
  for (int l = 0; l < s.levels; ++l)
    for (int p = 0; p < s.groups[static_cast<size_t>(l)]; ++p)
      if (s.part_names[static_cast<size_t>(l)][static_cast<size_t>(p)] == name) {
        if (l == 0)
          myerr(
              "The part called \"%s\" in group %s is at first level\nRemember that costs cannot be defined for base "
              "parts!",
              name, s.name);
        return PartRef{l, p};
      }
  myerr("There is no part called \"%s\" in group %s", name, s.name);
}

// An empty string means that no further word could be read; callers use it as the end of the list.
std::string next_word() { return rdfilename() > 0 ? std::string(cmdname) : std::string(); }

}  // namespace

void read_ustranscosts() {
  if (!datatag) no_sets_error();
  find_nuclei();
  reset_ambalnlist();
  if (!ambaln_is_on()) no_sets_error();
  if (!allow_ustranscosts)
    errmsg(
        "User-costs for transformations between parts have not been enabled!\nYou can enable them prior to reading "
        "the data, with \"costs>>;\"");
  const std::string word = next_word();
  if (word.empty()) return;
  AmbalnSet* found = nullptr;
  each_set_in_force([&](AmbalnSet& s) {
    // The walk cannot be stopped early, so the test on found keeps the first set of that name.
    if (!found && s.name == word) found = &s;
  });
  if (!found) errmsg("Must give name of a group of characters with ambiguous homology");
  AmbalnSet& s = *found;
  // A set defined while these costs were not enabled has no room for them.
  if (s.uscosts.empty())
    errmsg(
        "User-costs for transformations between parts have not been enabled!\nYou can enable them prior to reading "
        "the data, with \"costs>>;\"");
  joinem(fmt("Reading user-transformation costs between parts of %s\n", s.name));
  // Each round reads one triple, from-part, to-part and cost, and stores it at once: triples ahead
  // of a faulty one are already in uscosts when the error is raised.
  for (std::string first = next_word(); !first.empty(); first = next_word()) {
    const PartRef from = part_named(s, first);
    const std::string second = next_word();
    if (second.empty()) errmsg("Expected a name of a part");
    const PartRef to = part_named(s, second);
    // Looking at the next character before gtnu reads the number refuses a sign or a letter, so
    // only the upper limit is left to check.
    const int c = peep();
    if (c < '0' || c > '9') errmsg("Cost expected after name of two parts");
    const int cost = gtnu();
    if (cost > most_part_cost) myerr("Costs of parts of ambiguous homology can be 0 to %i", most_part_cost);
    if (from.level == to.level && from.part == to.part) errmsg("Cannot define cost of transformation to itself!");
    s.uscosts[static_cast<size_t>(s.uscost_index(from.level, from.part, to.level, to.part))] = cost;
  }
}

void save_ustranscosts() {
  find_nuclei();
  reset_ambalnlist();
  if (!ambaln_is_on() || !allow_ustranscosts) return;
  each_set_in_force([](const AmbalnSet& s) {
    if (s.uscosts.empty()) return;
    bool some = false;
    // Negative entries and costs of 1 are not listed, while 0 is. A set holding only such entries
    // is left before the header is written, so no empty command appears.
    for (const int t : s.uscosts) some = some || (t >= 0 && t != 1);
    if (!some) return;
    joinem(fmt("cost >> %s \n", s.name));
    for (int l1 = 0; l1 < s.levels; ++l1)
      for (int p1 = 0; p1 < s.groups[static_cast<size_t>(l1)]; ++p1)
        for (int l2 = 0; l2 < s.levels; ++l2)
          for (int p2 = 0; p2 < s.groups[static_cast<size_t>(l2)]; ++p2) {
            const int t = s.uscosts[static_cast<size_t>(s.uscost_index(l1, p1, l2, p2))];
            if (t >= 0 && t != 1)
              joinem(fmt("   %s %s %i\n", s.part_names[static_cast<size_t>(l1)][static_cast<size_t>(p1)],
                         s.part_names[static_cast<size_t>(l2)][static_cast<size_t>(p2)], t));
          }
    joinem(";\n");
  });
}
