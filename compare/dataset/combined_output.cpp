// The combined dataset written into the output file (both datasets' rows,
// settings, trees, blocks and names, fetched by reading the data files
// again), the final merged dataset that overwrites it, and the name checks
// run on every dataset the comparison reads.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

const char* dataset_name(int k) { return k == 2 ? nam2pt() : nam1pt(); }

// The warning given before the first replacement of the run.
void warn_straightening(const std::string& text) {
  if (dcomp_run.warned_straightening) return;
  dcomp_run.warned_straightening = 1;
  const Keep<unsigned char> loud = keep_silent(ussilent);
  const Keep<unsigned char> lines = keep_tmpsilent(0);
  warnem(text);
}

// Replaces every character that the test picks by "_"; true when some was.
template <class Test>
bool straighten(char* name, Test bad) {
  bool changed = false;
  for (char* p = name; p && *p; ++p)
    if (bad(static_cast<unsigned char>(*p))) {
      *p = '_';
      changed = true;
    }
  return changed;
}

bool high_code(unsigned char c) { return c > 127; }

bool bad_in_taxon_name(unsigned char c) { return c > 127 || c == '"' || c == '\'' || c == '<' || c == '>'; }

bool has(const char* name, bool (*bad)(unsigned char)) {
  for (const char* p = name; p && *p; ++p)
    if (bad(static_cast<unsigned char>(*p))) return true;
  return false;
}

// Shown whatever the output setting.
void dataset_error_line(int k) {
  const Keep<unsigned char> loud = keep_silent(0);
  const Keep<unsigned char> lines = keep_tmpsilent(0);
  joinem(fmt("Error reading dataset %i\n", k));
}

void straighten_names(char* name, int character, int k) {
  if (!has(name, high_code)) return;
  warn_straightening(
      fmt("Invalid symbols in taxon/char/state names\n(e.g. char. %i of %s,\ninvalid for an SVG file)\nwill be changed "
          "to \"_\"",
          character, dataset_name(k)));
  straighten(name, high_code);
}

}  // namespace

void unnamed_err(int character, int state, int k) {
  dataset_error_line(k);
  if (character < 0 && state < 0) errmsg("Cannot compare/combine matrices: all characters and states must be named");
  if (state < 0) errmsg("Cannot compare/combine matrices: character", character, "is not named");
  const char* name = charnames && charnames[character] ? charnames[character] : "";
  errmsg(fmt("Cannot compare/combine matrices: character %i (%s), state %i is unnamed", character, name, state));
}

void check_valid_taxon_names(int k) {
  for (int t = 0; t < nt; ++t) {
    char* name = taxname[t];
    if (!has(name, bad_in_taxon_name)) continue;
    warn_straightening(fmt(
        "Invalid symbols in taxon/char/state names\n(e.g. taxon %i of %s,\ninvalid for an SVG file)\nwill be changed "
        "to \"_\"",
        t, dataset_name(k)));
    straighten(name, bad_in_taxon_name);
  }
}

void check_all_chars_named(int k) {
  if (!charnames || !statenames) unnamed_err(-1, -1, k);
  for (int c = 0; c < nc; ++c) {
    const CharCode& code = charcodes[c];
    // Continuous characters and landmark configurations have no states to
    // name: the reader refuses state names for them.
    const bool stateless = code.continuous || code.datatype == 16;
    if (!charnames[c] || (!stateless && !statenames[c])) unnamed_err(c, -1, k);
    if (stateless) continue;
    straighten_names(charnames[c], c, k);
    for (int s = 0; s < code.numstates; ++s) {
      if (!statenames[c][s]) unnamed_err(c, s, k);
      straighten_names(statenames[c][s], c, k);
    }
  }
}

namespace {

// Text that goes to the output file only.
void put(const std::string& text) {
  const Keep<unsigned char> to_file = keep_tmpsilent(2);
  joinem(text);
}

// A line of the file: the text, a blank and a line end.
void put_line(const std::string& text) { put(text + " \n"); }

// Reads data file k (1 or 2) again, running the commands named (in the order
// the prefix rule tries them) and passing over every other command.
void reread(int k, std::initializer_list<const char*> commands) {
  const std::string& path = k == 1 ? dcomp_run.name1 : dcomp_run.name2;
  const Keep<unsigned char> quiet = keep_tmpsilent(1);
  bool read = false;
  read_data_file_by_words(path, [&](const char* word) {
    for (const char* wanted : commands) {
      if (brevcomp(word, wanted)) continue;
      if (!std::strcmp(wanted, "xread")) {
        // A second dataset in the file was refused by the first reading.
        if (read) return false;
        read = true;
        erase_data();
        xreadcom();
      } else if (!std::strcmp(wanted, "tread")) {
        treadcom();
      } else if (!std::strcmp(wanted, "cnames")) {
        cnamescom();
      } else if (!std::strcmp(wanted, "blocks")) {
        blockscom();
      } else if (!std::strcmp(wanted, "ccode")) {
        ccodecom();
      }
      return true;
    }
    if (!brevcomp(word, "tread")) {
      skip_data_file_command();
      return true;
    }
    return false;
  });
}

// Copies text into a name buffer of the dataset (Namesize bytes).
void set_name(char* buffer, const std::string& text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(Namesize > 0 ? Namesize - 1 : 0));
  std::memcpy(buffer, text.c_str(), n);
  buffer[n] = '\0';
}

// The taxa of dataset k as the combined rows name them: taxa forced to
// differ get "_A" or "_B", the second dataset's paired taxa their partners'
// names, so that the reader merges each pair into one taxon.
void rename_taxa_for_rows(int k) {
  const DatasetComparison& r = dcomp_run;
  for (int t = 0; t < nt; ++t) {
    const size_t at = static_cast<size_t>(k == 1 ? t : firstax + t);
    if (at >= taxcorresp.size()) break;
    const int partner = taxcorresp[at];
    if (partner == -2) {
      set_name(taxname[t], std::string(taxname[t]) + (k == 1 ? "_A" : "_B"));
    } else if (k == 2 && partner >= 0 && partner < firstax) {
      set_name(taxname[t], r.totnames[static_cast<size_t>(partner)]);
    }
  }
}

// The loaded dataset seen by the matrix writer as its discrete characters
// only: the characters, names, rows and the landmark tables start past the
// continuous ones, which the dataset holds first, and the discrete characters
// form one block. Every pointer, count and block number is given back when
// the guard ends.
class DiscreteCharactersOnly {
 public:
  explicit DiscreteCharactersOnly(int cont)
      : cont_(cont),
        nc_(data_set.nc),
        codes_(data_set.charcodes),
        names_(data_set.charnames),
        states_(data_set.statenames),
        first_cont_(data_set.num_continuous_chars) {
    for (int c = cont_; c < nc_; ++c) blocks_.push_back(codes_[c].block);
    for (int t = 0; t < nt; ++t) {
      if (matrix && matrix[t]) matrix[t] += cont_;
      if (matrix1 && matrix1[t]) matrix1[t] += cont_;
      if (matrix4 && matrix4[t]) matrix4[t] += cont_;
    }
    data_set.charcodes = codes_ + cont_;
    if (names_) data_set.charnames = names_ + cont_;
    if (states_) data_set.statenames = states_ + cont_;
    data_set.nc = nc_ - cont_;
    data_set.num_continuous_chars = 0;
    for (int c = 0; c < data_set.nc; ++c) data_set.charcodes[c].block = 0;
    dcomp_needs.shift_landmark_characters(cont_);
  }
  ~DiscreteCharactersOnly() {
    dcomp_needs.shift_landmark_characters(-cont_);
    for (size_t i = 0; i < blocks_.size(); ++i) codes_[cont_ + static_cast<int>(i)].block = blocks_[i];
    data_set.nc = nc_;
    data_set.charcodes = codes_;
    data_set.charnames = names_;
    data_set.statenames = states_;
    data_set.num_continuous_chars = first_cont_;
    for (int t = 0; t < nt; ++t) {
      if (matrix && matrix[t]) matrix[t] -= cont_;
      if (matrix1 && matrix1[t]) matrix1[t] -= cont_;
      if (matrix4 && matrix4[t]) matrix4[t] -= cont_;
    }
  }
  DiscreteCharactersOnly(const DiscreteCharactersOnly&) = delete;
  DiscreteCharactersOnly& operator=(const DiscreteCharactersOnly&) = delete;

 private:
  int cont_, nc_;
  CharCode* codes_;
  char** names_;
  char*** states_;
  int first_cont_;
  std::vector<int> blocks_;
};

// The continuous characters of the loaded dataset (its first ones).
int leading_continuous() {
  int n = 0;
  while (n < nc && charcodes[n].continuous) ++n;
  return n;
}

// The rows of the loaded dataset written by the matrix writer without its
// header lines: all characters (part 0), the continuous ones only (part 1)
// or the discrete ones only, as one block (part 2).
void write_rows_of_loaded(int part, bool first_file) {
  const int cont = leading_continuous();
  // The settings derived now, so that the writer does not derive them from
  // a shifted view of the characters.
  set_charcodes();
  // The writer takes no options here: it reads them from a text of its own.
  {
    const Keep<unsigned char> quiet = keep_tmpsilent(1);
    auto_local_parser(";");
  }
  {
    const Keep<unsigned char> to_file = keep_tmpsilent(2);
    if (part == 1) {
      const Keep<int> only_continuous = keep_character_count(cont);
      if (cont > 0) {
        data_needs.write_matrix('$', nullptr);
      } else if (first_file) {
        // The reader numbers the taxa as it first meets them: a block of
        // names without cells keeps the first dataset's taxa first when only
        // the second dataset has continuous rows to write here.
        std::string names = "&[cont]\n";
        for (int t = 0; t < nt; ++t) names += fmt("%s\n", taxname[t]);
        put(names);
      }
    } else if (part == 2) {
      const DiscreteCharactersOnly discrete(cont);
      if (nc > 0) data_needs.write_matrix('$', nullptr);
    } else {
      data_needs.write_matrix('$', nullptr);
    }
  }
  closetmpproc();
}

// With continuous characters in either dataset the rows go in two passes,
// the continuous characters of both files and then their discrete ones, so
// that the combined dataset holds all continuous characters first.
void write_rows() {
  const bool two_passes = firstcont || seccont;
  for (int pass = two_passes ? 1 : 2; pass <= 2; ++pass) {
    if (pass == 2 && two_passes) put("\n&[num]\n");
    for (int k = 1; k <= 2; ++k) {
      dildit(k - 1, 2, "Saving data...");
      reread(k, {"xread"});
      rename_taxa_for_rows(k);
      write_rows_of_loaded(two_passes ? pass : 0, k == 1);
    }
  }
}

std::string ccode_entry(const CharCode& cc, int position) {
  std::string text(1, cc.sankoff ? '(' : cc.additive ? '+' : '-');
  text += cc.active ? '[' : ']';
  text += fmt("/%-2i %-4i ", cc.weight, position);
  if ((position + 1) % 5 == 0) text += '\n';
  return text;
}

// Two ccode commands: the continuous characters of both files, then the
// others, numbered on across files and commands.
void write_ccodes() {
  int position = 0;
  for (int pass = 0; pass < 2; ++pass) {
    put("ccode\n");
    for (int k = 1; k <= 2; ++k) {
      dildit(k - 1, 2, "Saving ccodes...");
      reread(k, {"xread", "ccode"});
      chk_if_sank_chars();
      std::string text;
      for (int c = 0; c < nc; ++c)
        if ((charcodes[c].continuous != 0) == (pass == 0)) text += ccode_entry(charcodes[c], position++);
      put(text);
    }
    put_line(";");
  }
}

// The tree below node in parenthetical notation: the children in increasing
// node number, each terminal as the number convert gives it.
template <class Convert>
void tree_text(const int* tree, int node, Convert convert, std::string& text) {
  text += '(';
  const int end = std::min(tree[nt], nodz);
  for (int n = 0; n < end; ++n) {
    if (n == nt || n == node || tree[n] != node) continue;
    if (n < nt)
      text += fmt("%i ", convert(n));
    else
      tree_text(tree, n, convert, text);
  }
  text += ')';
}

// The second dataset's taxa without a partner get their numbers in the
// combined dataset, after the first dataset's taxa.
void number_unpaired_taxa() {
  int n = 0;
  for (int j = 0; j < sectax; ++j) {
    const size_t at = static_cast<size_t>(firstax + j);
    if (at < taxcorresp.size() && taxcorresp[at] < 0) taxcorresp[at] = -(firstax + n++);
  }
}

void write_tree_list(int k, const char* title) {
  const std::string& path = k == 1 ? dcomp_run.name1 : dcomp_run.name2;
  put(fmt(title, path));
  if (k == 1)
    firsttrees = trees_in_mem;
  else
    number_unpaired_taxa();
  std::string text;
  for (int t = 0; t < trees_in_mem; ++t) {
    if (t) text += " * \n";
    const int* tree = mem_tree[t];
    if (k == 1) {
      tree_text(
          tree, nt, [](int n) { return n; }, text);
    } else {
      tree_text(
          tree, nt,
          [](int n) {
            const int v = taxcorresp[static_cast<size_t>(firstax + n)];
            return v < 0 ? -v : v;
          },
          text);
    }
  }
  put(text + "\n;\n");
}

void check_trees_of_file(int k) {
  const std::string& path = k == 1 ? dcomp_run.name1 : dcomp_run.name2;
  for (int t = 0; t < trees_in_mem; ++t) {
    const int* tree = mem_tree[t];
    if (complete_the_trees && tree[0] != nt) errmsg("Sorry, trees in files must be rooted on the first taxon");
    for (int x = 0; x < nt; ++x)
      if (!tree[x])
        errmsg(fmt("sorry, trees in files must be complete\ntree %i in file %s does not include %s (%i)\n", t, path,
                   taxname[x], x));
  }
}

void write_trees(bool files_have_trees) {
  for (int k = 1; k <= 2; ++k) {
    if (files_have_trees) {
      dildit(k - 1, 2, "Saving trees...");
      reread(k, {"xread", "tread"});
      if (!trees_in_mem) fake_a_tree(k - 1);
      check_trees_of_file(k);
      write_tree_list(k, "\ntread\n'tree(s) from %s'\n");
    } else {
      reread(k, {"xread"});
      truncate_tree_buffer(0);
      fake_a_tree(k - 1);
      write_tree_list(k, "\ntread\n'tree(s) for %s'\n");
    }
  }
}

// The block starts and names of both files, then the character names.
void write_blocks_and_names(bool files_have_blocks) {
  const DatasetComparison& r = dcomp_run;
  if (files_have_blocks && !totcont) {
    put("blocks \n");
    std::string names = "cnames\n";
    int position = 0, number = 1;
    for (int k = 1; k <= 2; ++k) {
      dildit(k - 1, 2, "Saving blocks...");
      reread(k, {"xread", "blocks", "cnames"});
      const std::string& path = k == 1 ? r.name1 : r.name2;
      std::string starts;
      if (nblocks > 0) {
        int running = 0;
        for (int c = 0; c < nc; ++c)
          if (charcodes[c].block != running) {
            starts += fmt("%i ", position + c);
            running = charcodes[c].block;
          }
        for (int b = 1; b <= nblocks; ++b) {
          if (blockname && blockname[b])
            names += fmt("[%i %s_(%s);\n", number++, blockname[b], path);
          else
            names += fmt("[%i block_%i_(%s);\n", number++, b, path);
        }
      } else {
        starts += fmt("%i ", position);
        names += fmt("[%i %s;\n", number++, path);
      }
      position += nc;
      put(starts);
    }
    put_line(";");
    put(names);
    put_line(";");
    put("cnames\n");
  } else if (!totcont) {
    put(fmt("cnames\n[%i %s ;\n[%i %s ;\n", 1, r.name1, 2, r.name2));
  } else {
    std::string names = "cnames\n";
    int number = 1;
    if (firstcont) names += fmt("[%i cont_%s ;\n", number++, r.name1);
    if (seccont) names += fmt("[%i cont_%s ;\n", number++, r.name2);
    if (firstnc > firstcont) names += fmt("[%i %s ;\n", number++, r.name1);
    put(names);
    for (int k = 1; k <= 2; ++k) {
      reread(k, {"xread", "cnames"});
      const Keep<unsigned char> to_file = keep_tmpsilent(2);
      for (int c = 0; c < nc; ++c)
        if (charcodes[c].continuous && charnames && charnames[c]) savecharnames(c, k == 1 ? ortucura(c) : ortucurb(c));
    }
  }
  int position = 0;
  for (int k = 1; k <= 2; ++k) {
    dildit(k - 1, 2, "Saving char. names...");
    reread(k, {"xread", "cnames"});
    const Keep<unsigned char> to_file = keep_tmpsilent(2);
    for (int c = 0; c < nc; ++c) {
      const int at = totcont ? (k == 1 ? ortucura(c) : ortucurb(c)) : position + c;
      if (!charcodes[c].continuous && charnames && charnames[c]) savecharnames(c, at);
    }
    position += nc;
  }
  put_line(";");
}

}  // namespace

void write_combined_file(FILE* out, const CombinedSections& found) {
  const DatasetComparison& r = dcomp_run;
  // An error points the log back at the user's.
  FILE* const user = trulogfile ? trulogfile : logfile;
  const KeepLog log = keep_log_to(out, r.logfilename);
  const Keep<FILE*> user_log = keep_trulogfile(user);
  const Keep<unsigned char> to_file = keep_silent(6);
  const Keep<int> quotes = keep_ignore_quotes(1);
  {
    const Keep<int> width = keep_output_name_width(0);
    put(fmt("nstates 32;\nxread\n'Data from \n   %s, %s\nmerged together'\n%i %i\n", r.name1, r.name2, totchars,
            combtax));
    write_rows();
  }
  put(";\n");
  if (found.ccodes) write_ccodes();
  write_trees(found.trees);
  write_blocks_and_names(found.blocks);
  erdil();
  put("\n");
  put_line(";\nproc/;");
  fbuf_flush();
}

namespace {

// The state names of a discrete character as the final file names them: a
// first-dataset character with a translation list names its combined states
// by the first dataset's state or, where it has none, by its partner's.
std::string final_state_names(int w) {
  std::string text;
  const auto state_name = [](int c, int s) -> const char* {
    if (c < 0 || c >= nc || s < 0 || !statenames || !statenames[c]) return "";
    const char* name = statenames[c][s];
    return name ? name : "";
  };
  const size_t at = static_cast<size_t>(w);
  if (isfromfirst(w) && at < gmatchst.size() && gmatchst[at]) {
    const int partner = at < chartochar.size() ? chartochar[at] : -1;
    for (const StatePair& pair : *gmatchst[at]) {
      if (pair.a == 255 && pair.b == 255) break;
      text += fmt("%s ", pair.a != 255 ? state_name(w, pair.a) : state_name(partner, pair.b));
    }
    return text;
  }
  for (int s = 0; s < charcodes[w].numstates; ++s) text += fmt("%s ", state_name(w, s));
  return text;
}

// Characters of a group, numbered among the active characters.
std::string active_members(uint32_t bit) {
  std::string text;
  int n = 0;
  for (int c = 0; c < nc; ++c) {
    if (!charcodes[c].active) continue;
    if (chargroup && chargroup[c] & bit) text += fmt("%i ", n);
    ++n;
  }
  return text;
}

// The trees the final file keeps: the made-up ones go.
void drop_made_up_trees() {
  if (trees_are_fake == 3) {
    truncate_tree_buffer(0);
    return;
  }
  if (trees_are_fake & 1 && trees_in_mem > 0) {
    for (int t = 0; t + 1 < trees_in_mem; ++t) std::copy(mem_tree[t + 1], mem_tree[t + 1] + nodz, mem_tree[t]);
    truncate_tree_buffer(trees_in_mem - 1);
    firsttrees = 0;
  }
  if (trees_are_fake & 2 && trees_in_mem > firsttrees) truncate_tree_buffer(firsttrees);
}

void shield_group_name(std::string& name) {
  for (char& c : name)
    if (std::strchr("!&()*+-./;<=>@[]{|}", c)) c = '_';
}

}  // namespace

void reconvert_matrix() {
  DatasetComparison& r = dcomp_run;
  wipetag(&schtag);
  wipetag(&opttag);
  fbuf_flush();
  CheckedFile out;
  if (!out.open(r.logfilename, "output file"))
    errmsg("Sorry, unknown error trying to write final matrix to", r.logfilename);
  {
    FILE* const user = trulogfile ? trulogfile : logfile;
    const KeepLog log = keep_log_to(out.stream(), r.logfilename);
    const Keep<FILE*> user_log = keep_trulogfile(user);
    const Keep<unsigned char> to_file = keep_silent(6);
    if (!totcont)
      for (int c = 0; c < nc; ++c) charcodes[c].block = 0;
    {
      const Keep<unsigned char> quiet = keep_tmpsilent(1);
      auto_local_parser(";");
    }
    {
      const Keep<unsigned char> file_only = keep_tmpsilent(2);
      data_needs.write_matrix('-', nullptr);
    }
    closetmpproc();
    put("\n;\n");
    put_line("ccode");
    std::string text;
    int n = 0;
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      if (!cc.active) continue;
      text += std::string(1, cc.sankoff ? '(' : cc.additive ? '+' : '-') + "[" + fmt("/%-2i %-4i ", cc.weight, n);
      if (++n % 5 == 0) text += '\n';
    }
    put(text);
    put_line(";");
    drop_made_up_trees();
    // The trees in parenthetical notation, written by the tree plotter with
    // its lines going to the file only.
    if (trees_in_mem) {
      static const LoopStyle style{
          .level_name = "search commands",
          .no_level_message = "Can't run \"dcomp\" with %i open files\nYou may increase \"mxproc\" and try again",
          .jak = Jak::Untouched,
          .quiet_close = true,
          .before_command = [] { set_tmpsilent(2); },
      };
      const Keep<unsigned char> quiet = keep_tmpsilent(1);
      restore_start_time(run_nested(style, std::string("tplot*;") + NESTED_TEXT_END));
    }
    // The names go into group commands also when no trees are written.
    shield_group_name(r.name1);
    shield_group_name(r.name2);
    if (trees_are_fake != 3) {
      std::string groups = "\ntgroup - . ;\n";
      if (firsttrees) groups += fmt("tgroup =0 ( from_%s ) 0.%i ; \n", nam1pt(), firsttrees - 1);
      if (trees_in_mem > firsttrees) groups += fmt("tgroup =1 ( from_%s ) %i. ; \n", nam2pt(), firsttrees);
      put(groups);
    }
    std::string anc;
    n = 0;
    for (int c = 0; c < nc; ++c) {
      if (!charcodes[c].active) continue;
      if (charcodes[c].ancestral) anc += fmt("%i ", n);
      ++n;
    }
    if (!anc.empty()) put("ancstates + " + anc + ";\n");
    std::string names = "\ncnames \n";
    n = 0;
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      if (!cc.active) continue;
      names += fmt("{%i %s ", n++, charnames && charnames[c] ? charnames[c] : "");
      if (!cc.continuous && cc.datatype != 16) names += final_state_names(c);
      names += ";\n";
    }
    put(names + "\n;\n");
    std::string sets;
    if (taxgroupdef && taxgroup) {
      sets += fmt("\nagroup =0 (Unique_to_%s) ", nam1pt());
      for (int t = 0; t < nt; ++t)
        if (taxgroup[t] & 1) sets += fmt("%i ", t);
      sets += fmt(";\nagroup =1 (Unique_to_%s) ", nam2pt());
      for (int t = 0; t < nt; ++t)
        if (taxgroup[t] & 2) sets += fmt("%i ", t);
      sets += ";\n";
    }
    sets += fmt("\nxgroup =0 (Unique_to_%s) ", nam1pt()) + active_members(1);
    sets += fmt(";\nxgroup =1 (Unique_to_%s) ", nam2pt()) + active_members(2) + ";\n\nproc/;\n";
    put(sets);
    fbuf_flush();
  }
  out.finish_or_refuse();
  erase_data();
  run_quietly("p " + command_path(r.logfilename) + ";\n");
}
