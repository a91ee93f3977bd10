// The settings of sectorial searches: the option words that set them, the
// user's instructions for sectors given in square brackets, their listing,
// and the commands refused inside a recursion level.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/frame/frame.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"

SectorSettings sector_settings;  // the settings of sectorial searches
// (saferedsan, read by the reduced packing, is defined with it in the optimisation layer.)
int ss_maxrecurse = 0;
void set_sector_recursion_limit(int levels) { ss_maxrecurse = levels; }
int is_tracked_sectsch = 0;
int use_user_ss_insts = 0;
char** user_ss_insts = nullptr;
int reading_sectsch_insts = 0;
// Null until the first sectsch command, which then puts the random driver here.
double (*ss_driver)(int* tree) = nullptr;

namespace {

const char* const RECURSION_ERROR =
    "Can't recurse sectorial searches more than %i levels\nMaximum level of recursion must be set BEFORE reading data";

// The commands that would change the data set under a sector's analysis.
constexpr std::string_view banned_in_recursion[] = {"blocks",  "cnames", "xperm",   "xcomp",
                                                    "tshrink", "cstree", "nstates", "mxram"};

// The name under which the command table lists a handler ("" when none).
std::string_view name_of_handler(CommandHandler handler) {
  // The table ends at an entry with a null name. A handler it does not list gives "", which
  // matches no refused command.
  for (const CommandEntry* e = comtable; e && e->name; ++e)
    if (e->handler == handler) return e->name;
  return "";
}

// A number of at least low, else the error.
int number_from(int low, const char* error) {
  const int n = gtnu();
  if (n < low) errmsg(error);
  return n;
}
// A number from low to high, else the error.
int number_within(int low, int high, const char* error) {
  const int n = gtnu();
  if (n < low || n > high) errmsg(error);
  return n;
}

// The next character of the input is c (it is left unread).
bool peep_char_is(int c) {
  // The end of the input is not put back, as there is no character to return.
  const int next = gtch();
  if (next != EOF) ungtch();
  return next == c;
}

// Half the taxa searched: the largest sector.
int half_taxa() { return ntax / 2; }

// Skips the input to the "]" that closes a bracket already read.
void skip_to_matching_bracket() {
  // Counting starts at 1 for the bracket already read. In "a[b]c]" the depth goes 1, 2, 1, 0, so
  // the inner pair does not end the skip.
  for (int depth = 1; depth > 0;) {
    const int c = gtch();
    if (c == EOF) errmsg("Unexpected end of input in sectorial search options");
    if (c == '[') ++depth;
    if (c == ']') --depth;
  }
}

// The xss option: [B[-E]][+R[-G]].
void read_xss_divisions() {
  // The kind becomes exclusive even when no numbers follow, and parts left out keep their earlier
  // values. For example, "xss 3-6+5-2" sets divisions 3 to 6, 5 rounds and a global TBR every 2
  // rounds, while "xss+5" changes only the rounds.
  sector_settings.ss_type = 3;
  if (std::isdigit(peep())) {
    const std::string bad = fmt("Number of divisions must be 2-%i", MAX_XSS_DIVISIONS);
    const int beg = gtnu();
    if (beg < 2 || beg > MAX_XSS_DIVISIONS) errmsg(bad);
    // A single number is both ends of the range: "xss 4" stores 4 and 4.
    int end = beg;
    if (gotc('-')) {
      end = gtnu();
      if (end < 2 || end > MAX_XSS_DIVISIONS) errmsg(bad);
    }
    // Stored only after both ends have passed their checks, so an error leaves the old range
    // whole.
    sector_settings.serial_xss_chunkbeg = beg;
    sector_settings.serial_xss_chunkend = end;
  }
  if (!gotc('+')) return;
  sector_settings.serial_xss_numrounds = number_within(1, 10000, "Number of rounds for xss must be 1-10000");
  if (gotc('-')) sector_settings.serial_xss_tbr_freq = number_from(1, "Global TBR frequency must be 1 or more");
}

// The selfactor option: a number N, or "=" and the numbers of selections for
// the successive sizes.
void read_selection_factor() {
  // The factor N is stored as 100 - N, which lies between 1 and 100 and so can't be a zero
  // divisor. With N = 50, 100 taxa and sectors of 20 nodes, the number of selections is 100 * 100
  // / (20 * 50) = 10. A plain factor also cancels any list given before.
  if (!gotc('=')) {
    sector_settings.ssmaxsubfactor = 100 - number_within(0, 99, "Factor for number of selections must be 0 - 99");
    sector_settings.maxnumusersels = 0;
    return;
  }
  int count = 0;
  bool warned = false;
  // The list ends at the first character that is neither a digit nor a minus sign, which is left
  // for the option loop.
  for (int c = peep(); std::isdigit(c) || c == '-'; c = peep()) {
    const bool negative = c == '-';
    if (negative) gtnb();
    const int n = gtnu();
    if (n < 0) errmsg("Factor for number of selections must be 0 - 99");
    // Numbers past the limit are still read, so that they don't stop the option loop, but they are
    // dropped, with one warning for the whole list.
    if (count == MAX_USER_SELECTIONS) {
      if (!warned)
        mywarn("Can't define more than %i numbers of selections\n(values above %i will be identical to last one)",
               MAX_USER_SELECTIONS, MAX_USER_SELECTIONS);
      warned = true;
      continue;
    }
    // A negative number counts as no selections: "=10 5 -3" stores 10, 5 and 0.
    sector_settings.numusersels[count++] = negative ? 0 : n;
  }
  // An empty list leaves 0 here, which goes back to the numbers worked out from the factor.
  sector_settings.maxnumusersels = count;
}

// The text of one level's instructions, from the input up to the "]" that
// closes the bracket already read: runs of white space stored as their first
// character, comments dropped, "..." standing for the previous level's text.
std::string read_instruction_text() {
  std::string text;
  bool repeat = false;
  for (int depth = 1;;) {
    int c = gtch();
    if (c == EOF) errmsg("Unexpected end of input in sectorial search options");
    if (c == '[') ++depth;
    // The bracket that brings the depth to 0 ends the text and is not stored; inner brackets stay
    // in it, so instructions can hold a nested sectsch with its own bracket. The count comes
    // before the repeat test because it must go on while text is being dropped.
    if (c == ']' && --depth == 0) break;
    if (repeat) continue;
    if (c == '/' && peep_char_is('*')) {
      gtch();
      for (int last = 0;; last = c) {
        c = gtch();
        if (c == EOF) errmsg("Unfinished comment in instructions for sectorial searches");
        if (last == '*' && c == '/') break;
      }
      c = ' ';
    }
    if (text.size() >= SS_INSTRUCTION_LIMIT)
      myerr("Sorry, string for sectors can't exceed %i bytes\n(place instructions in a file)", SS_INSTRUCTION_LIMIT);
    text += static_cast<char>(c);
    // The whole text is compared, so the three dots count only as the first characters stored.
    // What follows them up to the closing bracket is read and dropped. Level 0 has no level before
    // it to repeat.
    if (text == "...") {
      if (!ss_recurse_level) errmsg("Cannot repeat instructions for sectorial search from level 0");
      repeat = true;
    }
    // The peep passes over the rest of the white space, so a run takes one place in the text.
    if (c >= 0 && c < 33) peep();
  }
  // The earlier text was stored with its own ending, so none is added here.
  if (repeat) return user_ss_insts[ss_recurse_level - 1];
  return text + ";\x01";
}

// User instructions: "[" opened them.
void read_user_instructions() {
  // All refusals come before the bracket is taken or the slot written, so a refused bracket leaves
  // the level's earlier instructions in place.
  if (doautowt) errmsg("Sorry, user instructions for sectors can't\nbe used under auto-weighted optimization");
  if (actlandnc) errmsg("Sorry, user instructions for sectors can't be used for landmark data");
  output_kind(CharKind::links).refuse("user-instructions for sectorial searches are");
  // Levels count from 0, so a limit of 2 allows instructions at levels 0 and 1, and a limit of 0
  // allows none.
  if (ss_recurse_level >= ss_maxrecurse || !user_ss_insts) maxrecurserr();
  use_user_ss_insts = 1;
  // Takes the "[" that the option loop only looked at.
  gtnb();
  // "[=" reuses the instructions already in this level's slot: the rest of the bracket is skipped
  // and the slot is not written.
  if (peep() == '=') {
    skip_to_matching_bracket();
    return;
  }
  std::string text;
  {
    // Both values are held for this block only. Macros are switched off so that the text is stored
    // as typed, and reading_sector_instructions() answers true meanwhile.
    Keep<int> no_macros(*macro_hooks.switch_word(), 0);
    Keep<int> reading(reading_sectsch_insts, 1);
    text = read_instruction_text();
  }
  // A text of 1024 characters gets two closing ones and the terminating zero, so the copy can
  // reach 1027 bytes. A slot must have room for that if the limit or the ending is changed.
  std::memcpy(user_ss_insts[ss_recurse_level], text.c_str(), text.size() + 1);
}

}  // namespace

bool reading_sector_instructions() { return reading_sectsch_insts != 0; }

void maxrecurserr() { myerr(RECURSION_ERROR, ss_maxrecurse); }

// Options take effect as they are read: when a later word fails, those before it stay set. Reading
// ends at the first character that is neither a letter nor "[", which is left for the caller.
int parse_ss_options() {
  int words = 0;
  for (int c = peep(); c == '[' || std::isalpha(c); c = peep()) {
    ++words;
    if (c == '[') {
      read_user_instructions();
      continue;
    }
    rdcmd();
    // The words are tried in the order of the chain and the first match wins, so the place of a
    // new option matters. "track" is the exception, compared in full with strcmp.
    const auto is = [](const char* name) { return brevcomp(cmdname, name) == 0; };
    if (is("rss")) {
      sector_settings.ss_type = 1;
    } else if (is("dss")) {
      // Center and diameter are both read and checked before anything is stored, so a bad diameter
      // does not leave a new center behind. The center must be a node from 0 to nodz - 1.
      const int center = gtnu();
      if (center < 0 || center >= nodz) errmsg("Must specify center for DSS");
      const int diameter = gtnu();
      if (diameter < 0) errmsg("Must specify diameter to use for DSS");
      sector_settings.dss_center = center;
      sector_settings.dss_diameter = diameter;
      sector_settings.ss_type = 4;
    } else if (is("recurse")) {
      const int n = gtnu();
      if (n < 0) errmsg("Give max. level of recursion");
      // Once data are read the limit can be lowered but not raised.
      if (datatag && n > ss_maxrecurse)
        errmsg("The level of recursion for sectorial searches\ncannot be increased after reading data...");
      ss_maxrecurse = n;
    } else if (!std::strcmp(cmdname, "track")) {
      if (ss_recurse_level) errmsg("The \"tracking\" option can only be set at the first level of recursion");
      is_tracked_sectsch = 1;
    } else if (is("css")) {
      sector_settings.ss_type = 2;
    } else if (is("xss")) {
      read_xss_divisions();
    } else if (is("xeven")) {
      sector_settings.serial_xss_use_even_sizes = 1;
    } else if (is("chkroot")) {
      sector_settings.xss_addroot = 1;
    } else if (is("nochkroot")) {
      sector_settings.xss_addroot = 0;
    } else if (is("noxeven")) {
      sector_settings.serial_xss_use_even_sizes = 0;
    } else if (is("keepall")) {
      sector_settings.ss_keepall = 1;
    } else if (is("nokeepall")) {
      sector_settings.ss_keepall = 0;
    } else if (is("xbuffer")) {
      allow_sector_buffer(1);
    } else if (is("noxbuffer")) {
      allow_sector_buffer(0);
    } else if (is("nofuse")) {
      sector_settings.num_fuses_all_starts = 0;
    } else if (is("fuse")) {
      sector_settings.num_fuses_all_starts = number_within(0, 99, "Number of fuses for starts must be 0 - 99");
    } else if (is("selfactor")) {
      read_selection_factor();
    } else if (is("slack")) {
      set_sector_slack(number_within(0, 1000, "Extra memory must be a number between 0 and 1000"));
    } else if (is("minsize")) {
      // The lower bound is checked on the number typed and the result is then cut to half the
      // taxa. With 30 taxa, "minsize 20" stores 15, without a message.
      sector_settings.ssminsize = std::min(number_from(5, "Give min. size of random sectors (5 or more)"), half_taxa());
    } else if (is("maxsize")) {
      sector_settings.ssmaxsize = std::min(number_from(1, "Give max. size of random sectors"), half_taxa());
    } else if (is("minfork")) {
      sector_settings.ssminfork =
          std::min(number_from(2, "Give min. fork of constraint sectors (min.=2)"), half_taxa());
    } else if (is("maxfork")) {
      sector_settings.ssmaxfork =
          std::min(number_from(5, "Give max. size of constraint sectors (min.=5)"), half_taxa());
    } else if (is("moveon")) {
      sector_settings.ssmaxfailure = number_from(0, "Give max. number of failures to move on");
    } else if (is("godrift")) {
      sector_settings.ssgotodrift = number_from(0, "Give size of sectors to analyze with tree-drifting");
    } else if (is("gocomb")) {
      sector_settings.ssgotocomb = number_from(0, "Give size of sectors to analyze with combined algorithms");
    } else if (is("nogocomb")) {
      sector_settings.ssgotocomb = 0;
    } else if (is("combstarts")) {
      sector_settings.sscombstarts = number_from(0, "Give num. of starts for large sectors");
    } else if (is("tree")) {
      // The number is checked before it is stored. The choice lasts for one command, since sectsch
      // sets it back to -1 before reading options.
      const int n = gtnu();
      isatree(n);
      sector_settings.ss_dosingle_tree = n;
    } else if (is("starts")) {
      sector_settings.ssnumstarts = number_from(1, "Give num. of starts for small sectors");
    } else if (is("increase")) {
      sector_settings.ssgrowfactor = number_within(0, 100, "Give factor to increase random sector size (0-100)");
    } else if (is("rounds")) {
      sector_settings.ssnumrounds = number_from(1, "Give number of rounds to do (for constraint based selections)");
    } else if (is("drift")) {
      sector_settings.ssdriftcycles = number_from(1, "Give number of cycles to do for drifted selections)");
    } else if (is("nosafesank")) {
      keep_sector_step_matrices(0);
    } else if (is("safesank")) {
      keep_sector_step_matrices(1);
    } else if (is("noglobal")) {
      // Turns off both frequencies, whereas "global" and "dglobal" each set one of them.
      sector_settings.ssglobaltbr = sector_settings.ss_large_globaltbr = 0;
    } else if (is("global")) {
      sector_settings.ssglobaltbr = number_from(1, "Give number of replacements to do global swapping");
    } else if (is("dglobal")) {
      sector_settings.ss_large_globaltbr =
          number_from(1, "Give number of replacements (under drift) to do global swapping ");
    } else if (is("findscore")) {
      // A typed 0 is accepted and means the same as nofindscore.
      const double s = gtdouble();
      if (s < 0) errmsg("Give stopping score (0 = no stop)");
      sector_settings.ssstopscore = s;
    } else if (is("nofindscore")) {
      sector_settings.ssstopscore = 0;
    } else if (is("equals")) {
      sector_settings.sstakequals = 1;
    } else if (is("noequals")) {
      sector_settings.sstakequals = 0;
    } else {
      myerr("Unidentified string in sectorial search options: %s", std::string(cmdname));
    }
  }
  return words;
}

namespace {

// The sizes random sectors go through, with the selections for each: "That
// is, run M sectors of S nodes, ...".
std::string random_schedule() {
  // With 100 taxa, sizes 20 to 51, growth 50% and a divisor of 50, the text lists 10 sectors of 20
  // nodes, then 6 of 30, 4 of 45 and 3 of 51. It only describes the schedule and changes no
  // setting.
  std::string text = "\n          That is, run ";
  int item = 0;
  // The lower bound of 1 keeps a size of 0 out of the division below.
  for (int size = ssminsize; size >= 1 && size <= ssmaxsize;) {
    int m;
    if (maxnumusersels)
      m = numusersels[std::min(item, maxnumusersels - 1)];
    else
      m = ntax * 100 / (size * ssmaxsubfactor);
    // Raised only after the lookup above, which needs an index from 0. Sizes beyond the user's
    // list take its last number.
    ++item;
    if (item == 1) {
      text += fmt("%i sectors of %i nodes", m, size);
    } else {
      text += ", ";
      // New lines start before items 4, 11, 18 and so on, seven items apart.
      if (item == 4 || (item > 4 && (item - 4) % 7 == 0)) text += "\n          ";
      text += fmt("%i of %i", m, size);
    }
    int next = size + size * ssgrowfactor / 100;
    // A step past the maximum is pulled back to it when the maximum is at least 75% of that step.
    // From 45 the next size is 67: a maximum of 51 passes (5100 against 5025) and is used, while
    // 50 does not, and the schedule ends at 45.
    if (next > ssmaxsize && ssmaxsize * 100 >= next * 75) next = ssmaxsize;
    // Without this the loop would not end when the size stops growing: at the maximum, with a
    // growth of 0, or when the growth rounds down to nothing, as 10% of 9 does.
    if (next == size) break;
    size = next;
  }
  return text;
}

}  // namespace

// The listing is gathered in one string, printed at the end by joinem. Each part closes with the
// line break and star that open the next one, so a new part has to do the same.
void show_ss_options() {
  newln();
  std::string text = "Sectorial search settings: \n     * ";
  // The size of the buffer is given only when schtag is set; before that just its use is reported.
  if (!use_sectsch_priv_buf)
    text += "Not using separate matrix-buffer for sectors";
  else if (schtag)
    text += fmt("Using separate matrix-buffer for sectors with up to %i terms", sectsch_priv_bufsize);
  else
    text += "Using separate matrix-buffer for sectors";
  text += "\n     * ";
  if (ss_maxrecurse)
    text += fmt("Allowing recursion with up to %i levels (user-defined searches)\n     * ", ss_maxrecurse);
  else
    text += "Recursion (user-defined searches) disabled\n     * ";
  if (ss_type == 1) {
    text += "Random sector selections\n        - ";
    text += fmt("Min. size %i, max. size %i\n        - ", ssminsize, ssmaxsize);
    // The factor is printed as 100 - ssmaxsubfactor, which gives back the number typed after
    // selfactor.
    if (maxnumusersels)
      text += "Max. selections for each size determined by user\n        - ";
    else
      text += fmt("Max. selections for size S is M = ( T/S * 100 ) / ( 100 - %i )\n        - ", 100 - ssmaxsubfactor);
    text += fmt("Increasing size in %i%% when M selections made", ssgrowfactor);
    if (ssmaxfailure) text += fmt("\n          or %i selections fail to find a better score", ssmaxfailure);
    // The schedule depends on the number of taxa, so it waits until data are read.
    if (datatag) text += random_schedule();
    text += "\n     * ";
  } else if (ss_type == 2) {
    text += "Constrained sector selections\n       - ";
    text += fmt("Cycling %i times through all groups\n     * ", ssnumrounds);
  } else {
    text += "Exclusive sector selections\n       - ";
    text += fmt("Dividing tree in %i-%i chunks", serial_xss_chunkbeg, serial_xss_chunkend);
    text += serial_xss_use_even_sizes ? " (even sizes)" : " (approximm.)";
    text += fmt("\n       - Cycling through entire tree %i times\n     * ", serial_xss_numrounds);
  }
  const int drift = ssgotodrift, comb = ssgotocomb;
  // Small sectors end at the lower of the two thresholds, where a comb of 0 means none. With drift
  // 75 and comb 50 the line says below 50; with comb 0 it says below 75. It is left out when even
  // the smallest random sector reaches a threshold.
  if (ssminsize < drift && (!comb || ssminsize < comb)) {
    text += fmt("Sectors of size below %i analyzed with %i RAS+TBR\n       ", comb ? std::min(drift, comb) : drift,
                ssnumstarts);
    text += fmt("(and extra %i starts if the first %i produce score differences).\n       ", ssnumstarts, ssnumstarts);
    if (num_fuses_all_starts)
      text += fmt("Fusing starting trees for small sectors (%i rounds).\n       ", num_fuses_all_starts);
    else
      text += "Not fusing starting trees for small sectors.\n     * ";
  }
  if (ssmaxsize > drift || (comb && ssmaxsize > comb)) {
    // Drifting has a range of its own only when it starts below the combined analyses. With drift
    // 75 and comb 50 this line is dropped, as combined analyses take over first.
    if (!comb || drift < comb) {
      text += fmt("Sectors of size %i ", drift);
      text += comb ? fmt("to %i ", comb) : std::string("or more ");
      text += fmt("analyzed with tree-drifting (%i cycles)\n     * ", ssdriftcycles);
    }
    if (comb)
      text += fmt(
          "Sectors of size above %i analyzed with %i RAS,\n       drift (%i cycles), and fusing (%i rounds)\n     * ",
          comb, sscombstarts, ssdriftcycles, num_fuses_all_starts ? num_fuses_all_starts : 3);
  }
  // A zero ssglobaltbr gives the "not doing" line for every kind. Otherwise random and
  // constraint-based sectors count substitutions, and the remaining kinds count cycles with a
  // frequency of their own.
  if (!ssglobaltbr)
    text += "Not doing global TBR!\n     * ";
  else if (ss_type == 1 || ss_type == 2)
    text +=
        fmt("Doing global TBR every %i substitutions in small sectors,\n       and every %i substitutions in "
            "large sectors.\n     * ",
            ssglobaltbr, ss_large_globaltbr);
  else
    text += fmt("Doing global TBR every %i cycles\n     * ", serial_xss_tbr_freq);
  // The two openings share the ending "ccepting", so the pieces have to be changed together.
  text += sstakequals ? "A" : "Not a";
  text += "ccepting equally good subtrees";
  if (ssstopscore != 0)
    text += fmt("\n     * Stopping when score %s or better found", std::string(treescoretxt(ssstopscore)));
  if (!ss_keepall) text += "\n     * Keeping only the best trees found";
  text += "\n\n";
  joinem(text);
}

// The first gtch passes over the character between the command and its options. The ";" is only
// looked at, then taken before the listing, while option words are left whole for
// parse_ss_options.
void set_ss_options() {
  gtch();
  if (peep() == ';') {
    gtnb();
    show_ss_options();
    return;
  }
  parse_ss_options();
}

// At level 0 every command passes. Deeper down the handler is turned into its name in the command
// table and looked up among the refused ones, so a command renamed in the table must be renamed in
// that list too.
void ban_commands_from_ss_recursion(CommandHandler handler) {
  if (ss_recurse_level <= 0) return;
  const std::string_view name = name_of_handler(handler);
  if (std::find(std::begin(banned_in_recursion), std::end(banned_in_recursion), name) == std::end(banned_in_recursion))
    return;
  // Unsilenced for good: the error gives the silence of the outer analysis
  // back as it unwinds the recursion.
  unsilence_output();
  newln();
  myerr("Command %s is not valid within sectorial searches", std::string(name));
}
