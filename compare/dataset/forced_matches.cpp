// Forced matches: pairs of taxa or characters named by number in a file, the
// same whatever their names or (marked "!") different even if named alike;
// and the groups of taxa and characters found in one dataset only.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

namespace {

// The open forced-matches file, closed when reading ends (also in an error).
struct ForcedFile {
  FILE* f = nullptr;
  // For the static object this runs at program exit; before that, read_forced_matches and readout
  // call close() themselves.
  ~ForcedFile() { close(); }
  void close() {
    if (f) std::fclose(f);
    // Clearing the pointer lets close() be called again without closing the same stream twice.
    f = nullptr;
  }
};

ForcedFile forced;

// Skips up to and past the next "*"; false when the file ends first.
bool to_next_star() {
  for (int c = std::fgetc(forced.f); c != EOF; c = std::fgetc(forced.f))
    if (c == '*') return true;
  return false;
}

int skip_blanks() {
  int c = std::fgetc(forced.f);
  while (c != EOF && std::isspace(c)) c = std::fgetc(forced.f);
  return c;
}

// The word after a "*": letters, after optional blanks.
std::string section_word() {
  std::string word;
  int c = skip_blanks();
  while (c != EOF && std::isalpha(c)) {
    word += static_cast<char>(c);
    c = std::fgetc(forced.f);
  }
  // The character that ended the word goes back, so that a "*" or a digit directly after it is
  // still there for the next read.
  if (c != EOF) std::ungetc(c, forced.f);
  return word;
}

// A number with an optional sign, in C notation (0x hexadecimal, 0 octal).
bool read_number(long& value) {
  std::string text;
  int c = skip_blanks();
  if (c == '+' || c == '-') {
    text += static_cast<char>(c);
    c = std::fgetc(forced.f);
  }
  // Hexadecimal digits are gathered whatever the base and strtol judges them afterwards: 0x1F
  // gives 31 and 010 gives 8, while 12a stops at the "a" and makes the read fail.
  while (c != EOF && (std::isxdigit(c) || c == 'x' || c == 'X')) {
    text += static_cast<char>(c);
    c = std::fgetc(forced.f);
  }
  if (c != EOF) std::ungetc(c, forced.f);
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 0);
  return end != text.c_str() && *end == '\0';
}

// The number counts from 0 within its own dataset and is turned into a combined index here; an
// index out of range or an absent character name gives an empty text.
const char* member_name(int what, int dataset, int number) {
  if (what == 0) {
    const int t = dataset == 0 ? number : firstax + number;
    return static_cast<size_t>(t) < dcomp_run.totnames.size() ? dcomp_run.totnames[static_cast<size_t>(t)].c_str() : "";
  }
  const int w = dataset == 0 ? ortucura(number) : ortucurb(number);
  return charnames && w >= 0 && w < nc && charnames[w] ? charnames[w] : "";
}

}  // namespace

void readout() {
  // Closed before errmsg, which is relied on not to return: callers go straight on to use forced.f
  // or the numbers just read.
  forced.close();
  errmsg(fmt("Sorry, error in list of taxa/characters (%s)", dcomp_run.forced_matches_filename));
}

void read_forced_matches(int what) {
  if (what != 0 && what != 1) return;
  const char* word = what == 0 ? "taxa" : "characters";
  const int lim1 = what == 0 ? firstax : firstnc, lim2 = what == 0 ? sectax : secnc;
  // One table covers both datasets and is filled in both directions; a negative entry means not
  // paired yet.
  std::vector<int>& corresp = what == 0 ? taxcorresp : chartochar;
  forced.close();
  forced.f = std::fopen(dcomp_run.forced_matches_filename.c_str(), "rb");
  if (!forced.f) readout();
  if (!to_next_star()) readout();
  if (section_word() != word) {
    // The wanted section may be the first or the second in the file. Finding it in neither place
    // is no error and leaves the table as it was, whereas a file without any "*" is refused above.
    if (!to_next_star() || section_word() != word) {
      forced.close();
      return;
    }
  }
  bool first = true;
  for (;;) {
    const int c = skip_blanks();
    // A "*" opens the next section, so it ends this one just as the end of the file does.
    if (c == EOF || c == '*') break;
    std::ungetc(c, forced.f);
    long a = -1, b = -1;
    if (!read_number(a)) readout();
    const int mark = skip_blanks();
    const bool differ = mark == '!';
    // Without a "!" this character already belongs to the second number and must go back: "3 5"
    // pairs the two, "3 ! 5" keeps them apart.
    if (!differ && mark != EOF) std::ungetc(mark, forced.f);
    if (!read_number(b)) readout();
    // Both numbers are checked against their own dataset's size before conversion, since a too
    // large one could land on a column of the other dataset. This also refuses the negative values
    // that read_number accepts.
    if (a < 0 || b < 0 || a >= lim1 || b >= lim2) readout();
    const int i = what == 0 ? static_cast<int>(a) : ortucura(static_cast<int>(a));
    const int j = what == 0 ? firstax + static_cast<int>(b) : ortucurb(static_cast<int>(b));
    if (i < 0 || j < 0 || static_cast<size_t>(i) >= corresp.size() || static_cast<size_t>(j) >= corresp.size())
      readout();
    // A taxon or character may appear in one line only; a "!" line counts too, because it stores
    // an index that is not negative.
    if (corresp[static_cast<size_t>(i)] >= 0 || corresp[static_cast<size_t>(j)] >= 0) readout();
    {
      const Keep<unsigned char> loud = keep_silent(ussilent);
      const Keep<unsigned char> lines = keep_tmpsilent(0);
      if (first)
        joinem(fmt(what == 0 ? "\nTaxon correspondences, pre-defined in %s:\n\n"
                             : "\nCharacter correspondences, pre-defined in %s:\n\n",
                   dcomp_run.forced_matches_filename));
      first = false;
      joinem(fmt("     %45s %c %-45s\n", member_name(what, 0, static_cast<int>(a)), differ ? '!' : '=',
                 member_name(what, 1, static_cast<int>(b))));
    }
    if (differ) {
      // An entry pointing to itself is taken, so later matching leaves it alone, yet it names no
      // partner.
      corresp[static_cast<size_t>(i)] = i;
      corresp[static_cast<size_t>(j)] = j;
    } else {
      corresp[static_cast<size_t>(i)] = j;
      corresp[static_cast<size_t>(j)] = i;
      // Two taxa made one leave the combined dataset one taxon smaller; a "!" pair leaves the
      // count unchanged.
      if (what == 0) --combtax;
    }
  }
  {
    const Keep<unsigned char> loud = keep_silent(ussilent);
    const Keep<unsigned char> lines = keep_tmpsilent(0);
    newln();
  }
  forced.close();
}

namespace {

void name_group(char** names, int group, const char* dataset) {
  if (!names || !names[group]) return;
  const std::string name = fmt("Unique_to_%s", dataset);
  // One byte of Namesize is kept for the closing null, so a long dataset name is cut.
  const size_t room = static_cast<size_t>(Namesize) > 0 ? static_cast<size_t>(Namesize) - 1 : 0;
  const size_t n = std::min(name.size(), room);
  std::memcpy(names[group], name.c_str(), n);
  names[group][n] = '\0';
}

}  // namespace

void fill_correspondence_groups() {
  if (trees_in_mem > 0 && taxgroup) {
    uint32_t groups = 0;
    for (int t = 0; t < trees_in_mem; ++t) groups |= treegroup && treegroup[t] ? treegroup[t][0] : 0;
    // Taxon groups are set only if the trees in memory include some of group 0 and some of group
    // 1, which are bits 1 and 2.
    if ((groups & 3) == 3) {
      const int* first = mem_tree[0];
      const int* last = mem_tree[trees_in_mem - 1];
      for (int t = 0; t < nt; ++t) {
        // A zero ancestor means the taxon is not in that tree. One absent from the first tree goes
        // to group 1, the second dataset's, and one absent from the last tree to group 0.
        if (!first[t]) taxgroup[t] |= 2;
        if (!last[t]) taxgroup[t] |= 1;
      }
      name_group(taxgroupname, 0, nam1pt());
      name_group(taxgroupname, 1, nam2pt());
      mark_taxon_group_defined(0);
      mark_taxon_group_defined(1);
    }
  }
  if (!chargroup) return;
  // An entry holding its own index would pass as paired here, so forced "!" entries must be back
  // at -1 by now.
  const auto unpaired = [](int w) {
    return static_cast<size_t>(w) >= chartochar.size() || chartochar[static_cast<size_t>(w)] < 0;
  };
  for (int i = 0; i < firstnc; ++i) {
    const int w = ortucura(i);
    if (w >= 0 && w < nc && charcodes[w].active && unpaired(w)) chargroup[w] |= 1;
  }
  for (int k = 0; k < secnc; ++k) {
    const int w = ortucurb(k);
    if (w >= 0 && w < nc && charcodes[w].active && unpaired(w)) chargroup[w] |= 2;
  }
  name_group(chargroupname, 0, nam1pt());
  name_group(chargroupname, 1, nam2pt());
  mark_character_group_defined(0);
  mark_character_group_defined(1);
}
