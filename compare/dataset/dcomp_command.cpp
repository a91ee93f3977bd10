// The dcomp command: reads its options and file names, reads both data files
// quietly, pairs their taxa, writes the combined dataset into the output file
// and reads it back, then runs the comparison steps in their fixed order and
// ends with the final merged dataset loaded and the summary.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

using FirstReading = CombinedSections;

// The files a run holds open, closed when the command ends (also in an error).
// The output file is written beside its target and renamed over it.
struct OpenFiles {
  // Being a local of dcompcom, this object reaches its destructor on every way out. The members
  // are destroyed in reverse order, so the decisions closer runs before the output file's.
  CheckedFile out;
  DecisionFilesCloser decisions;
};

// Presets of the nine kinds of question, in the order of the kind letters.
constexpr const char* KIND_LETTERS = "ctsdomqla";

// The table must keep the order of KIND_LETTERS, since callers turn a letter's position into k:
// "m" is at position 5 and entry 5 is autoresponse_missing. There is no range check, so k has to
// be 0 to 8.
int* preset_of_kind(int k) {
  int* presets[] = {&autoresponse_chars,  &autoresponse_taxa,      &autoresponse_states,
                    &autoresponse_data,   &autoresponse_settings,  &autoresponse_missing,
                    &autoresponse_contin, &autoresponse_landmarks, &autoresponse_stateseq};
  return presets[k];
}

// A file name of the action group: read by the file-name reader, a ")" at
// its end removed (then it also ends the group).
bool read_group_file_name(std::string& name, const char* missing) {
  // The name comes back through cmdname and is copied at once, because that buffer is shared by
  // the readers. For "pairs.txt)" the caller gets "pairs.txt" and true, and must then stop without
  // looking for another ")". A lone ")" leaves an empty name and is refused.
  if (!rdfilename()) errmsg(missing);
  name = cmdname;
  bool ends = false;
  if (!name.empty() && name.back() == ')') {
    name.pop_back();
    ends = true;
  }
  if (name.empty()) errmsg(missing);
  return ends;
}

// Kind letters pile up in a bit mask until an answer letter uses them up. In "(cty sn)" the "c"
// and "t" give mask 3, "y" goes into the character and taxon presets and clears the mask, then "s"
// and "n" set the states preset to "n".
void read_action_group() {
  gtch();  // the "("
  int mask = 0;
  bool forced = false, recording = false, replaying = false;
  for (;;) {
    const int c = gtnb();
    if (c == ')') return;
    if (c == EOF || c == ';') errmsg(fmt("Unrecognized option for action: %c", c == EOF ? ' ' : c));
    // The test for zero is needed because strchr also finds the terminating null, which would
    // count as a tenth kind.
    if (const char* kind = c ? std::strchr(KIND_LETTERS, c) : nullptr) {
      mask |= 1 << (kind - KIND_LETTERS);
    } else if (c == 'y' || c == 'n' || c == 'b' || c == '?') {
      // An empty mask stands for all nine kinds, so a bare "y" presets every one. A "?" stores 0,
      // which takes a preset away again.
      for (int k = 0; k < 9; ++k)
        if (!mask || (mask >> k) & 1) *preset_of_kind(k) = c == '?' ? 0 : c;
      mask = 0;
    } else if (c == 'i') {
      // Bit 5 is the position of "m" in KIND_LETTERS; a change in the order of the letters has to
      // be followed here too.
      if (!(mask & (1 << 5))) errmsg("Option \"i\" is only for missing entries (\"m\")");
      autoresponse_missing = 'i';
      mask = 0;
    } else if (c == 'f') {
      if (forced) errmsg("Can open only one file for forced matches");
      forced = true;
      std::string name;
      const bool ends = read_group_file_name(name, "Filename expected after \"f\"");
      // Opened only to find out now, before any work is done, whether it can be read. The run
      // keeps the name, and pair_taxa has the matches read later.
      FILE* f = std::fopen(name.c_str(), "rb");
      if (!f) errmsg("Cannot open file", name, "for reading");
      std::fclose(f);
      dcomp_run.forced_matches_filename = name;
      dcomp_run.forced_matches = true;
      if (ends) return;
    } else if (c == '>' || c == '<') {
      // The reference picks the flag of this direction, so one group may both record and replay,
      // but each of them only once.
      bool& taken = c == '>' ? recording : replaying;
      if (taken) errmsg(fmt("Unexpected option: %c\n", c));
      taken = true;
      std::string name;
      const bool ends = read_group_file_name(name, "Filename expected after \">\" or \"<\"");
      // A recorded file is written beside the file it is for, which stays as
      // it was until the run has decided something.
      if (c == '>') {
        if (!open_decisions_record(name)) errmsg(fmt("Sorry, can't open file \"%s\"", name));
      } else {
        FILE* f = std::fopen(name.c_str(), "rb");
        if (!f) errmsg(fmt("Sorry, can't open file \"%s\"", name));
        // Unlike the forced-matches file, this one stays open, since the decisions are taken from
        // the stream during the run.
        autoresponse_infile = f;
      }
      joinem(fmt("Opening file \"%s\" for ", name), c == '>' ? "storing " : "retrieving", " decisions\n");
      if (ends) return;
    } else {
      errmsg(fmt("Unrecognized option for action: %c", c));
    }
  }
}

// Takes letters after ":" until one is not in "ctms"; that character is consumed as well. The bits
// are c=1, t=2, m=4 and s=8, so ":ts" gives 10 and selects the pair savtshared and shiftshared.
void read_macro_list() {
  gtch();  // the ":"
  if (!dcomp_needs.macros_on()) errmsg("To save lists to arrays, macros must be ON");
  int letters = 0;
  peep();
  for (;;) {
    const int c = gtch();
    // End of file and a null character must not reach strchr: the null would match the end of the
    // string and be taken for a letter.
    const char* at = c > 0 ? std::strchr("ctms", c) : nullptr;
    if (!at) break;
    letters |= 1 << (at - "ctms");
  }
  dcomp_run.savetorays = letters;
  const bool chars = letters & 1, taxa = letters & 2, matched = letters & 4, shared = letters & 8;
  // Equality catches both wrong cases at once, neither letter given and both given. The next test
  // does the same for "s" and "m".
  if (chars == taxa) errmsg("Must specify either 'c' or 't' --and only one of those");
  if (matched == shared) errmsg("Must specify either 's' or 'm' --and only one of those");
  DatasetComparison& r = dcomp_run;
  // Base and cell must be chosen from the same combination of letters. The later array checks
  // treat a negative base as "no list asked for".
  int* base = taxa ? (shared ? &r.savtshared : &r.savtmatch) : (shared ? &r.savcshared : &r.savcmatch);
  int* cell = taxa ? (shared ? &r.shiftshared : &r.shiftmatch) : (shared ? &r.shifcshared : &r.shifcmatch);
  dcomp_needs.get_comp_list(base, cell);
}

// Looks at each character with peep before taking it, so the first one that is no option stays
// unread and begins the output file name. Cases that leave the switch with break have their
// character consumed at the foot of the loop; those that use continue have already consumed
// theirs.
void read_options() {
  bool slash_taken = false;
  for (;;) {
    const int c = peep();
    switch (c) {
      case '!':
        use_string_matching = 0;
        break;
      case '-':
        compare_states = 0;
        break;
      case ']':
        skip_svgs = 1;
        break;
      case '<':
        show_critical &= ~4;
        break;
      case '>':
        show_scoring_diffs = 1;
        break;
      case '*':
        use_taxorder = 1;
        break;
      case '|':
        user_wants_brems |= 2;
        break;
      case '+':
        gtch();
        complete_the_trees = 1;
        if (peep() == '+') {
          gtch();
          keep_added_taxa = 1;
        }
        continue;
      // Only the first "/" is an option. A second one ends the options and is left unread, so that
      // an absolute path can follow, as in "/2 /tmp/out.tnt".
      case '/': {
        if (slash_taken) return;
        slash_taken = true;
        gtch();
        const int n = gtnu();
        if (n < 0 || n > 4) errmsg("Number 0-4 expected after \"/\"");
        // Starting from 7, "/2" keeps 7 & 6 = 6 and "/0" keeps 4: bit 4 is never cleared here,
        // only by "<". "/4" adds bit 8 and gives 15. The options work on the current value, so
        // they combine in the order typed.
        if (n < 4)
          show_critical &= n | 4;
        else
          show_critical |= 1 | 2 | 8;
        continue;
      }
      // A number is optional: "&" alone leaves the limit at 5, while "&2.5" or "&.5" replaces it.
      // The character after "&" is put back after the look, so gtdouble sees the whole number.
      case '&': {
        gtch();
        user_wants_brems |= 1;
        bremer_difflim = 5;
        const int next = gtch();
        ungtch();
        if (std::isdigit(next) || next == '.') bremer_difflim = gtdouble();
        continue;
      }
      case ':':
        read_macro_list();
        continue;
      case '(':
        read_action_group();
        continue;
      default:
        return;
    }
    gtch();
  }
}

// A data file name: taken raw up to the next blank or ";".
std::string read_raw_name() {
  std::string name;
  int c = gtnb();
  while (c != EOF && c > ' ' && c != ';') {
    name += static_cast<char>(c);
    c = gtch();
  }
  // The character that ended the name goes back, because dcompcom peeps for ";" to learn whether
  // more names follow. Nothing before the ";" gives an empty name.
  if (c != EOF) ungtch();
  return name;
}

// A name as the header shows it: no directory, no 4-character extension.
std::string shown_name(const std::string& path) {
  std::string name = path;
  wipepath(name);
  return name;
}

// Whether two names lead to one file: the same file when both exist; when
// neither does yet, the same place.
bool same_file(const std::string& a, const std::string& b) {
  // Empty names never match, which lets callers pass the name of a file that is not in use without
  // testing it first.
  if (a.empty() || b.empty()) return false;
  struct stat sa {
  }, sb{};
  const bool has_a = stat(a.c_str(), &sa) == 0, has_b = stat(b.c_str(), &sb) == 0;
  // Device and inode are compared instead of the text, so links and different spellings of one
  // path are recognized.
  if (has_a && has_b) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // When just one of the two exists they cannot be the same file.
  if (has_a || has_b) return false;
  std::error_code ea, eb;
  // weakly_canonical resolves the part of the path that exists and tidies up the rest: with an
  // existing directory "data", "data/./out.tnt" and "data/out.tnt" compare equal. If either call
  // fails, the names count as different.
  const std::filesystem::path pa = std::filesystem::weakly_canonical(a, ea);
  const std::filesystem::path pb = std::filesystem::weakly_canonical(b, eb);
  return !ea && !eb && pa == pb;
}

// The open-stream form, for the replayed decisions file, of which only the stream is kept. A null
// stream gives false, so a run without replay needs no special case.
bool same_file(const std::string& a, FILE* f) {
  struct stat sa {
  }, sf{};
  if (!f || stat(a.c_str(), &sa) || fstat(fileno(f), &sf)) return false;
  return sa.st_dev == sf.st_dev && sa.st_ino == sf.st_ino;
}

// The output file must be none of the files the run reads or records.
void refuse_output_over_input() {
  const DatasetComparison& r = dcomp_run;
  const std::string& out = r.logfilename;
  bool clash = same_file(out, r.name1) || same_file(out, r.name2);
  clash = clash || (!r.user_taxelim_name.empty() && same_file(out, r.user_taxelim_name));
  clash = clash || (r.forced_matches && same_file(out, r.forced_matches_filename));
  // Stays empty when nothing is recorded, and the comparisons with it then give false.
  const std::string recorded = autoresponse_outfile ? decisions_record_target() : std::string();
  clash = clash || same_file(out, recorded) || same_file(out, autoresponse_infile);
  if (clash) errmsg("Sorry, output file", out, "is also a file to be read or recorded");
  // A recorded decisions file must not be a file the run reads either.
  if (autoresponse_outfile) {
    bool read_too = same_file(r.name1, recorded) || same_file(r.name2, recorded);
    read_too = read_too || same_file(r.forced_matches_filename, recorded);
    read_too = read_too || same_file(r.user_taxelim_name, recorded) || same_file(recorded, autoresponse_infile);
    if (read_too) errmsg("Sorry, decisions file is also a file to be read");
  }
}

// Counts the continuous characters of the loaded dataset.
int continuous_characters() {
  int n = 0;
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].continuous) ++n;
  return n;
}

// Lets the name-comparison costs be computed for names of the current size.
void prepare_name_costs() {
  // Any earlier typo matrix is released before the new allocation. The side is the larger of
  // Namesize and 47, so this has to be called again whenever Namesize may have grown; dcompcom and
  // pair_taxa do so after their readings or resizing.
  if (!use_string_matching) return;
  if (admit_typos) release_typo_matrix();
  const int len = std::max(Namesize, 47);
  alloc_needwunsch_mem(len, len);
}

// Learns the sizes of one file and which kinds of commands it holds. The two calls share "found",
// whose flags are only ever switched on, so afterwards it describes both files together. The
// totals are added to, so dcompcom must zero them first.
void first_reading(int k, FirstReading& found) {
  const std::string& path = k == 1 ? dcomp_run.name1 : dcomp_run.name2;
  bool read = false;
  erase_data();
  read_data_file_by_words(path, [&](const char* word) {
    if (!brevcomp(word, "xread")) {
      // A second matrix would overwrite the first and count its taxa and characters twice in the
      // totals.
      if (read) errmsg("Only one data set per file allowed");
      read = true;
      erase_data();
      xreadcom();
      if (datatag) {
        totchars += nc;
        combtax += nt;
        (k == 1 ? firstax : sectax) = nt;
        (k == 1 ? firstnc : secnc) = nc;
      }
      return true;
    }
    if (!brevcomp(word, "xlinks"))
      errmsg("Sorry, file", path, "seems to contain definition of links.",
             "\nDatasets with character links cannot be compared!",
             "\nPlease remove command(s) for links and retry comparison.");
    if (!brevcomp(word, "tread")) {
      // Tree descriptions can hold letters, which the word reader would take for commands, so the
      // whole command is passed over up to its ";".
      skip_data_file_command();
      found.trees = true;
      return true;
    }
    if (!brevcomp(word, "blocks")) {
      blockscom();
      return true;
    }
    if (!brevcomp(word, "ccode")) {
      ccodecom();
      found.ccodes = true;
      return true;
    }
    if (!brevcomp(word, "costs") || !brevcomp(word, "ancstates")) return false;
    if (!brevcomp(word, "cnames")) {
      cnamescom();
      return true;
    }
    return false;
  });
  if (nblocks > 0) found.blocks = true;
  if (!read) errmsg(path, "contains no data!");
  chk_if_sank_chars();
  // The count is stored only when it is above zero; dcompcom has set both counters to 0 before the
  // first file is read.
  if (const int cont = continuous_characters()) (k == 1 ? firstcont : seccont) = cont;
  check_valid_taxon_names(k);
  check_all_chars_named(k);
}

// The second reading: the taxon names of both files into totnames.
void read_taxon_names(int k) {
  const std::string& path = k == 1 ? dcomp_run.name1 : dcomp_run.name2;
  read_data_file_by_words(path, [&](const char* word) {
    if (!brevcomp(word, "xread")) {
      erase_data();
      xreadcom();
      if (k == 1) {
        const DatasetComparison& r = dcomp_run;
        // These two checks sit here because they need nc of the first file, which is replaced as
        // soon as the second file is read.
        if (r.savcshared >= 0)
          dcomp_needs.chk_dcomp_array(r.savcshared, r.shifcshared, nc, "List of shared characters");
        if (r.savcmatch >= 0)
          dcomp_needs.chk_dcomp_array(r.savcmatch, r.shifcmatch, nc, "List of best-matched characters");
      }
      // Names of the second file follow those of the first: with 10 taxa in the first file, taxon
      // 0 of the second goes to place 10. The bound keeps the writes inside totnames, which
      // pair_taxa sized from the first reading.
      const int from = k == 1 ? 0 : firstax;
      for (int t = 0; t < nt && from + t < tottax; ++t) dcomp_run.totnames[static_cast<size_t>(from + t)] = taxname[t];
      return true;
    }
    if (!brevcomp(word, "tread")) {
      skip_data_file_command();
      return true;
    }
    if (!brevcomp(word, "cnames")) {
      cnamescom();
      return true;
    }
    return false;
  });
}

// Needs combtax and firstax from first_reading. Taxa of both files share one numbering, the second
// file's starting at firstax, and taxcorresp holds for each the number of its partner, with -1 as
// the starting value.
void pair_taxa() {
  erase_data();
  prepare_name_costs();
  tottax = combtax;
  dcomp_run.totnames.assign(static_cast<size_t>(tottax), std::string());
  taxcorresp.assign(static_cast<size_t>(tottax), -1);
  read_taxon_names(1);
  read_taxon_names(2);
  reset_dcomp_counters();
  const DatasetComparison& r = dcomp_run;
  if (r.savtshared >= 0) dcomp_needs.chk_dcomp_array(r.savtshared, r.shiftshared, firstax, "List of shared taxa");
  if (r.savtmatch >= 0) dcomp_needs.chk_dcomp_array(r.savtmatch, r.shiftmatch, firstax, "List of best-matched taxa");
  erdil();
  // Forced matches go in first and matching by name follows, so the table must be blank before
  // either of them runs.
  std::fill(taxcorresp.begin(), taxcorresp.end(), -1);
  if (r.forced_matches) read_forced_matches(0);
  match_taxa_by_name();
  // With a forced-matches file, an entry that points to itself becomes -2, which keeps it apart
  // both from a real partner and from the plain -1.
  if (r.forced_matches)
    for (int t = 0; t < tottax; ++t)
      if (taxcorresp[static_cast<size_t>(t)] == t) taxcorresp[static_cast<size_t>(t)] = -2;
  // With 10 taxa in the first file, taxcorresp[0] must be 10, the second file's first taxon. The
  // size tests come first, so an empty file on either side ends here and element 0 is not looked
  // up in an empty table.
  if (firstax <= 0 || tottax <= firstax || taxcorresp[0] != firstax)
    errmsg("Cannot compare matrices: first taxon must be the same in both matrices");
  {
    // dcompcom has silenced output by now. Bit 2 is lifted from the user's own setting just for
    // this report, and both values go back at the end of the block.
    const Keep<unsigned char> loud = keep_silent(ussilent & ~2);
    const Keep<unsigned char> lines = keep_tmpsilent(0);
    newln();
    sharedt = report_unmatched_taxa();
  }
}

// Every character of the combined dataset gets the block of its range.
void number_blocks_by_range() {
  const DatasetComparison& r = dcomp_run;
  // The shift leaves room for a block of the second file's continuous characters. With such
  // characters the blocks are 0 and 1 for the continuous ranges and 2 and 3 for the discrete ones;
  // without them the discrete ranges get 1 and 2. The ranges must already be set by
  // set_layout_ranges.
  const int s = seccont ? 1 : 0;
  for (int c = 0; c < nc; ++c) {
    int block = 0;
    if (c >= r.contnitb && c < r.contendb) block = 1;
    if (c >= r.discnita && c < r.discenda) block = 1 + s;
    if (c >= r.discnitb && c < r.discendb) block = 2 + s;
    if (c < r.contenda) block = 0;
    charcodes[c].block = block;
  }
}

// Walks the first file's characters, maps each with ortucura to its number in the loaded dataset,
// and counts those that are active and have a chartochar entry above zero. Numbers outside the
// dataset or the table are skipped.
int count_shared_characters() {
  int n = 0;
  for (int i = 0; i < firstnc; ++i) {
    const int w = ortucura(i);
    if (w < 0 || w >= nc || static_cast<size_t>(w) >= chartochar.size()) continue;
    if (charcodes[w].active && chartochar[static_cast<size_t>(w)] > 0) ++n;
  }
  return n;
}

}  // namespace

// Turns a path into a form that can stand in a command line: "my data.tnt" becomes "my^data.tnt".
// A "^" already in the name is refused, since it could not be told from a blank, and so are
// characters such as ";" and quotes. Returns nothing when the path cannot be written this way.
std::optional<std::string> command_path_text(const std::string& path) {
  std::string text;
  for (const char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < ' ' || u == 127 || c == ';' || c == '^' || c == ',' || c == '\'' || c == '"') return std::nullopt;
    text += c == ' ' ? '^' : c;
  }
  // Commands read a leading "-", "&" or "[" of a file name as an option.
  if (text.empty() || std::strchr("-&[", text[0])) text = "./" + text;
  // Tested after the "./" may have been added, so the two extra characters count towards the
  // limit.
  if (text.size() + 1 >= static_cast<size_t>(CMDNAME_SIZE)) return std::nullopt;
  return text;
}

std::string command_path(const std::string& path) {
  const std::optional<std::string> text = command_path_text(path);
  if (!text)
    errmsg("Sorry, file name", path,
           "cannot be used: it is too long or holds a quote, comma, semicolon, \"^\" or control character;",
           "choose another name");
  // Relies on errmsg not returning; otherwise an empty optional would be read here.
  return *text;
}

// Opens the file as a new input level and hands each command word to on_word until "proc/" is met.
// The callback must consume the arguments it cares about; its result is not used. What is left is
// skipped up to the next letter, which starts the next word. Ending without "proc/" is an error.
void read_data_file_by_words(const std::string& path, const std::function<bool(const char* word)>& on_word) {
  if (path.size() >= CMDNAME_SIZE) errmsg("Can't open input file", path);
  std::memcpy(cmdname, path.c_str(), path.size() + 1);
  const Keep<int> quotes = keep_ignore_quotes(1);
  newproc();
  // Taken right after the file is opened. A different level later means that this input has been
  // closed, and reading on would take characters from another one.
  const int level = giveme_curproc_level();
  const auto ended = [&] { return giveme_curproc_level() != level || end_of_file(); };
  const auto eof_error = [&] {
    if (giveme_curproc_level() == level) closeproc();
    errmsg("Unexpected EOF reading", path, "(missing \"proc/;\" at the end?)");
  };
  erase_data();
  while (peep() == ';' && !ended()) gtch();
  rdcmd();
  for (;;) {
    if (ended()) eof_error();
    dildit(0, 0, "Checking data...");
    // Copied because the handlers read further input and may overwrite cmdname.
    const std::string word = cmdname;
    if (!word.empty() && !brevcomp(word.c_str(), "procedure") && peep() == '/') break;
    if (!word.empty()) on_word(word.c_str());
    // On to the next letter.
    for (;;) {
      if (ended()) eof_error();
      const int c = gtch();
      if (ended()) eof_error();
      if (std::isalpha(c)) {
        ungtch();
        break;
      }
    }
    rdcmd();
  }
  if (giveme_curproc_level() == level) closeproc();
}

void skip_data_file_command() {
  const int level = giveme_curproc_level();
  const Keep<int> quotes = keep_ignore_quotes(1);
  for (;;) {
    // Stops without consuming anything if the input level has changed, and leaves it to
    // read_data_file_by_words to report the early end.
    if (giveme_curproc_level() != level || end_of_file()) return;
    const int c = gtch();
    if (c == ';' || c == EOF) return;
  }
}

void dcompcom() {
  // This state outlives a run, so whatever an earlier comparison left must be reset here before
  // use.
  DatasetComparison& r = dcomp_run;
  // 1. Entry: what the run changes and gives back.
  const Keep<char> reports = keep_report_status(report_status);
  const Keep<int> name_width = keep_output_name_width(max_namesize_on_output);
  const SuboptimalKept subopt = keep_suboptimal();
  // Kept as plain values too, because they are put back midway, before the tree reports, and not
  // only when the command ends.
  const double user_suboptimal = suboptimal, user_relative = relative_suboptimal;
  const Keep<unsigned char> user_silence = keep_silent(silent);
  const Keep<unsigned char> user_tmpsilent = keep_tmpsilent(tmpsilent);
  // Remembers the user's setting before everything is muted; pair_taxa and the final summary go by
  // it.
  ussilent = silent;
  inited_report = 0;
  show_critical = 7;
  compare_states = 1;
  r.trunamesize = Namesize;
  r.warned_straightening = 0;
  if (peep() == ';') return;
  // 2. Set-up.
  if (datatag) {
    warnem("Data from", dataname, "will be replaced");
    erase_data();
  }
  if (Namesize < 2048) set_name_size(2048);
  // 419430400 is 400 * 1024 * 1024, the same 400 megabytes that the command asks for.
  if (vailram() < 419430400ull) run_quietly("mxram 400;");
  if (use_string_matching) {
    if (admit_typos && admit_inner_typos) errmsg("Must run comparison without admitting inner typos (i.e. \"help <;\"");
    prepare_name_costs();
  }
  dcomp_needs.not_in_slave();
  dcomp_needs.exit_parallel_mode();
  trees_are_fake = 0;
  r.warned_sank_chars = 0;
  numdifsnow = 0;
  r.numcombs = r.bignumcombs = r.maxnumelems = 0;
  use_string_matching = 1;
  r.return_topiwe = dopiwe;
  reset_dcomp_settings();
  // Must exist before read_options, which may already open decisions files; an error in a later
  // option then still closes them.
  OpenFiles files;
  // 3. Options and names.
  read_options();
  r.outdir.clear();
  if (!rdfilename()) return;
  fbuf_flush();
  r.logfilename = cmdname;
  if (peep() == ';') errmsg("Must specify TWO input files");
  std::vector<std::string> names;
  while (names.size() < 3) {
    names.push_back(read_raw_name());
    if (peep() == ';') break;
  }
  if (names.size() < 2) errmsg("Must specify TWO input files");
  for (const std::string& name : names) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) errmsg("Can't open input file", name);
    std::fclose(f);
  }
  r.name1 = names[0];
  r.name2 = names[1];
  r.user_taxelim_name = names.size() > 2 ? names[2] : std::string();
  // Every name is checked before anything is written: the output file is
  // read back by a command, and the data files through the word buffer.
  command_path(r.logfilename);
  for (const std::string& name : names)
    if (name.size() >= CMDNAME_SIZE) errmsg("Can't open input file", name, "(the name is too long)");
  // Has to come after the options and all names are known, and before the output file is opened.
  refuse_output_over_input();
  if (!files.out.open(r.logfilename, "output file")) errmsg("Sorry, error creating file", r.logfilename);
  getpathin(r.logfilename, r.outdir);
  totchars = combtax = 0;
  // 4. Header.
  const std::string a = shown_name(r.name1), b = shown_name(r.name2), o = shown_name(r.logfilename);
  report("\n               Combining datasets " + a + " and " + b + " into " + o + "\n");
  report(std::string(14, ' ') + std::string(32 + a.size() + b.size() + o.size(), '-') + "\n");
  // From here the steps run muted; what the user should see has to lift this for itself, as
  // pair_taxa does.
  set_silent(7);
  set_tmpsilent(1);
  // 5. First reading of both data files.
  set_cell_format(1, 4);
  initialize_mask();
  firstnc = secnc = -1;
  firstcont = seccont = 0;
  FirstReading found;
  first_reading(1, found);
  first_reading(2, found);
  erdil();
  if (!combtax) errmsg("No file contains any data");
  totcont = firstcont + seccont;
  // 6. Decisions-file header.
  if (autoresponse_outfile) write_decisions_header();
  if (autoresponse_infile) check_decisions_header();
  // 7. Taxon names and pairing.
  pair_taxa();
  // 8. The combined file, written and read back.
  write_combined_file(files.out.stream(), found);
  // The file must be complete under its final name before the next line reads it back.
  files.out.finish_or_refuse();
  run_quietly("p " + command_path(r.logfilename) + ";\n");
  // Keeps room for more than five further trees: with 98 in memory and a limit of 100, 103 >= 100
  // raises the limit to 108.
  if (trees_in_mem + 5 >= maxtrees) run_quietly(fmt("hold %i;", trees_in_mem + 10));
  check_valid_taxon_names(0);
  check_all_chars_named(0);
  prepare_name_costs();
  // 9. Preparation of the comparison.
  set_layout_ranges();
  if (totcont) number_blocks_by_range();
  // Both data files have been read for the last time here, so the names can be cut down to what
  // the reports show.
  wipepath(r.name1);
  wipepath(r.name2);
  if (trees_are_fake & 1) user_wants_brems = 0;
  // 10. Characters, reports and merging.
  check_char_idents();
  sharedc = count_shared_characters();
  fill_correspondence_groups();
  fill_tree_interactions();
  extra_report_scoring_diffs();
  if (firstnc != -1 && secnc != -1) {
    if (user_wants_brems) {
      // With Bremer supports wanted, merging is split in two so that evaluate_bremers runs between
      // the halves; otherwise charmerge does it in one step.
      charnotmerge();
      evaluate_bremers();
      chardomerge();
    } else {
      charmerge();
    }
  }
  // Put back here so that the remaining steps work with the user's own values.
  set_suboptimal(user_suboptimal, user_relative);
  if (!skip_svgs) {
    if (!complens.empty() && (show_critical & 4)) report_tree_interactions();
    draw_difmat();
  }
  do_matrix_cell_merge();
  finish_decisions_files();
  // 11. The final file.
  reconvert_matrix();
  // 12. Summary in the user's setting.
  set_silent(static_cast<unsigned char>(ussilent));
  set_tmpsilent(0);
  print_comparison_summary();
}
