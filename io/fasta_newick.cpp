// FASTA and Newick import: `procedure &` reads an aligned FASTA file into a
// new data set, `procedure [` adds the trees of a Newick file to the tree
// buffer.
//
// The FASTA text is kept apart from the arena while it is read (the data
// set is laid out afterwards, and the arena may grow or move for it): each
// sequence's name as stored and its symbols one byte each, a polymorphic
// cell written in brackets ("[AG]") and counting as one position.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"

int newick_read_tags = 0;

namespace {

// Bytes of the whole characters of the name that fit in a stored name
// (Namesize - 1 bytes): a name in UTF-8 is cut after a whole character.
size_t stored_name_fit(std::string_view name) {
  const size_t room = static_cast<size_t>(std::max(Namesize - 1, 0));
  size_t at = 0;
  for (size_t n; at < name.size() && at + (n = text_char_size(name, at)) <= room;) at += n;
  return at;
}

constexpr int NUMERIC = 1, DNA = 2, PROTEINS = 4;

// The FASTA file's name, kept for the data set after its level is closed.
std::string fasta_file_name;

// The name a sequence gets from its name as kept: "+", "/" and "-" become "_".
std::string stored_name(const std::string& kept) {
  std::string name = kept;
  std::replace_if(
      name.begin(), name.end(), [](char ch) { return ch == '+' || ch == '/' || ch == '-'; }, '_');
  return name;
}

bool is_blank(int c) { return c >= 0 && c <= 32; }

// Reads and stores one sequence after its name; returns its number of
// positions and leaves c at the character that ended it (">" unread, ";"
// or EOF). limit: most positions allowed (-1 = any).
int read_sequence(std::string& symbols, int& c, int limit, const std::string& name, bool equalising) {
  int positions = 0;
  auto put = [&](int symbol) { symbols.push_back(static_cast<char>(symbol)); };
  for (;;) {
    c = newick_gtch();
    if (c == EOF || c == ';') return positions;
    if (c == '>') {
      ungtch();
      return positions;
    }
    if (is_blank(c)) continue;
    if (++positions > limit && limit >= 0) {
      allow_eof_in_command(false);
      if (equalising) errmsg("Cannot equalize to", limit, "characters:", name, "has more than", limit, "positions");
      errmsg("Sequences in FASTA file seem not to be aligned!\n", name, "has more than", limit, "positions");
    }
    put(c);
    if (c != '[') continue;
    // The members of a polymorphic cell, up to its "]" (always stored).
    for (;;) {
      c = newick_gtch();
      if (c == ']' || c == EOF || c == ';' || c == '>') break;
      if (!is_blank(c)) put(c);
    }
    put(']');
    if (c == ';' || c == EOF) return positions;
    if (c == '>') {
      ungtch();
      return positions;
    }
  }
}

[[noreturn]] void alien(int taxon, int character, int symbol) {
  const std::string message =
      fmt("Found alien symbol for taxon %i (%s), char. %i: '%c'", taxon, taxname[taxon], character, symbol);
  // Sequences are read under the data type in force: a letter that numeric
  // data lack most likely means that the type was not set before reading.
  if (data_type != DNA && data_type != PROTEINS && std::isalpha(symbol))
    errmsg(message,
           "\nSequences are read as numeric data: set the data type first with \"nstates dna\" or "
           "\"nstates prot\"");
  errmsg(message);
}

// The state set of one symbol of the sequence of taxon t at position j.
uint32_t symbol_set(int symbol, int t, int j, bool sequence) {
  const int low = std::tolower(static_cast<unsigned char>(symbol));
  if (sequence) {
    checkalpha(low, t, j);
    if (symbol == '-')
      return read_gaps_as_missing ? tmpmask[static_cast<unsigned char>('?')] : tmpmask[static_cast<unsigned char>('-')];
  }
  const uint32_t set = tmpmask[low];
  if (!set) alien(t, j, symbol);
  return set;
}

}  // namespace

int newick_gtch() {
  if (end_of_file() && !*giveme_getnext()) return EOF;
  return gtch();
}

int newick_tree_gtch() {
  int c = newick_gtch();
  while (c == '[') {
    pass_comment(newick_gtch, nullptr);
    c = newick_gtch();
  }
  return c;
}

const char* skip_path_in(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void chkfastmem(uint64_t needed) {
  if (ram_room(needed)) return;
  // (While the file is read its end is no unexpected end of input; the
  // error ends the reading.)
  allow_eof_in_command(false);
  errmsg("Not enough memory to read FASTA sequences. Re-set RAM and re-try");
}

void read_fasta_file(int N) {
  int c;
  do c = newick_gtch();
  while (is_blank(c));
  if (c == '=') {
    const int n = gtnu();
    if (N <= 0 && n > 0) N = n;
    do c = newick_gtch();
    while (is_blank(c));
  }
  const bool equalising = N > 0;
  if (c != '>') errmsg("FASTA taxon names must start with '>'");
  FastaText text;
  int L = equalising ? N : -1;
  // Each sequence's name line whole, to refuse names that cutting makes one.
  std::vector<std::string> lines;
  allow_eof_in_command(true);
  while (c == '>') {
    // The name line: blanks become "_", at most Namesize - 1 characters kept.
    do c = newick_gtch();
    while (is_blank(c) && c != '\n' && c != '\r');
    std::string line;
    for (; c != EOF && c != '\n' && c != '\r'; c = newick_gtch()) line += static_cast<char>(c);
    std::string name = line.substr(0, stored_name_fit(line));
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return is_blank(static_cast<unsigned char>(ch)); }, '_');
    const int count = static_cast<int>(text.names.size());
    const int limit = equalising ? N : count ? L : -1;
    if (limit > 0) {
      // The data set of the sequences read so far and this one (no fewer
      // than the 4 taxa a data set needs), of limit positions each, must be
      // one that the machine can hold: a length beyond it is refused at
      // once, before the data set in memory is touched.
      allow_eof_in_command(false);
      refuse_data_beyond_machine(std::max(count + 1, 4), limit);
      allow_eof_in_command(true);
      // The text read so far, this sequence's name and its positions must
      // fit in the memory the data may have.
      const uint64_t bytes = text.symbols.size() + static_cast<uint64_t>(count + 1) * static_cast<uint64_t>(Namesize) +
                             static_cast<uint64_t>(limit);
      chkfastmem(bytes);
    }
    text.starts.push_back(text.symbols.size());
    const int positions = read_sequence(text.symbols, c, limit, name, equalising);
    // A shorter sequence is padded when the data set is built: the text holds
    // only what the file gives.
    if (!equalising && !count) {
      L = positions;
    } else if (!equalising && positions < L) {
      allow_eof_in_command(false);
      errmsg("Sequences in FASTA file seem not to be aligned!\n", name, "has less than", L, "positions");
    }
    text.names.push_back(std::move(name));
    lines.push_back(std::move(line));
    if (c == '>') c = newick_gtch();
  }
  fasta_file_name = current_input_name();
  closeproc();
  allow_eof_in_command(false);
  const int count = static_cast<int>(text.names.size());
  if (count < 4) errmsg("Sorry, can't read less than 4 taxa");
  WrittenNames written;
  for (int i = 0; i < count; ++i)
    written.add(i, stored_name(text.names[static_cast<size_t>(i)]), lines[static_cast<size_t>(i)]);
  set_fasta_seqs(count, L, text);
}

void set_fasta_seqs(int count, int L, const FastaText& text) {
  search_hooks.refuse_while_resampling();
  hold_breaks(true);
  const bool typos_on = admit_typos != 0;
  const bool replacing = datatag != 0;
  if (datatag) {
    warnem("Data from:\n\n      ", dataname, "\n\nwill be replaced with data from:\n\n      ", fasta_file_name, "\n");
    erase_data();
  } else {
    data_kind(CharKind::landmarks).forget();
    if (typos_on) {
      release_typo_matrix();
    }
  }
  // Memory left locked by an earlier read that failed after the data were locked goes too.
  if (datonlytag) wipe_dataset();
  const ErrorNote no_data(no_data_note(replacing));
  name_data_set(fasta_file_name);

  start_new_data_set();
  initialize_mask();
  set_data_dimensions(count, L);
  // The arena grows as for every other matrix.
  chkfastmem(size_arena_for_data());
  datamem_for_new_data_set();

  const bool sequence = data_type == DNA || data_type == PROTEINS;
  // Types other than DNA and proteins are read as numeric characters.
  const auto type = static_cast<uint8_t>(sequence ? data_type : NUMERIC);
  set_read_defaults(type);
  for (int t = 0; t < nodz; ++t) taxact[t] = 1;
  set_types_read(0);

  bool symbol_warned = false;
  for (int i = 0; i < nt; ++i) {
    dildit(i, nt, "Converting matrix");
    const std::string& name = text.names[static_cast<size_t>(i)];
    if (!symbol_warned)
      if (const size_t at = name.find_first_of("+/-"); at != std::string::npos) {
        symbol_warned = true;
        mywarn("Symbol '%c' in taxon names will be changed to '_' (=underscore).", static_cast<int>(name[at]));
      }
    {
      // Cut after whole characters: a name in UTF-8 keeps no half character.
      const std::string stored = stored_name(text_utf8(name.c_str(), nullptr));
      const size_t n = stored_name_fit(stored);
      std::memcpy(taxname[i], stored.data(), n);
      taxname[i][n] = '\0';
    }
    const char* q = text.symbols.data() + text.starts[static_cast<size_t>(i)];
    // Positions past the end of a sequence shorter than the equalising
    // length are gaps.
    const char* end =
        text.symbols.data() + (i + 1 < nt ? text.starts[static_cast<size_t>(i + 1)] : text.symbols.size());
    for (int j = 0; j < L; ++j) {
      const int symbol = q < end ? static_cast<unsigned char>(*q++) : '-';
      uint32_t set = 0;
      if (!sequence) set_types_read(types_read | NUMERIC);
      if (symbol == '[') {
        // A polymorphic cell; an empty one reads as missing.
        for (int member; (member = static_cast<unsigned char>(*q++)) != ']';) set |= symbol_set(member, i, j, sequence);
        if (!set) set = MISSING;
      } else if (symbol == '.' && sequence) {
        if (!i) errmsg("The match symbol ('.') cannot be used for taxon 0");
        set = matrix_cell(0, j);
      } else {
        set = symbol_set(symbol, i, j, sequence);
      }
      set_matrix_cell(i, j, set);
    }
  }
  if (sequence && nc > 0) set_types_read(types_read | data_type);

  set_state_mask();
  set_block_count(0);
  erdil();
  on_cells_read.run();

  finish_data_read(typos_on);
}

void newick_single_tree() {
  const int labels = read_tree_description(1, skip_path_in(current_input_name()));
  if (labels > 0) newick_read_tags += labels;
}

void read_newick_trees() {
  const int first = tree_hooks.in_memory();
  const ErrorNote kept([first] { return trees_kept_note("Newick tree-file", first); });
  newproc();
  const std::string file = skip_path_in(current_input_name());
  allow_eof_in_command(true);
  newick_read_tags = 0;
  transtable = nullptr;  // tree numbers stand for taxa in order
  set_first_tree_of_file(first);
  struct Names {
    Names() { forget_tree_taxon_names(); }
    ~Names() { forget_tree_taxon_names(); }
  } names;
  for (;;) {
    // After a tree's ";" only white space and comments are passed over, so
    // that a tree written right after it keeps its first character.
    int c;
    do c = newick_tree_gtch();
    while (is_blank(c));
    if (c == EOF) break;
    ungtch();
    if (end_of_file() && !std::strcmp(giveme_getnext(), ";")) break;
    newick_single_tree();
    dildit(tree_hooks.in_memory() - first, tree_hooks.limit() - first, "Reading");
  }
  erdil();
  closeproc();
  assigntgroups(file.c_str(), first, tree_hooks.in_memory());
  const int read = tree_hooks.in_memory() - first;
  const char* word = read > 1 ? "trees" : "tree";
  std::string report = fmt("Read %i %s from Newick tree-file (%s %i", read, word, word, first);
  report += read > 1 ? fmt("-%i)", tree_hooks.in_memory() - 1) : std::string(")");
  if (newick_read_tags) report += " (stored tree-tags as well)";
  myp("%s", report);
  allow_eof_in_command(false);
}
