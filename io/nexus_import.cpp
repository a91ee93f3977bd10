// The NEXUS importer: reads a NEXUS file opened as an input level, block by
// block. DATA blocks build a new data set, TREES blocks add trees, the
// ASSUMPTIONS block and a few commands outside blocks change settings, and a
// block named "xol" hands the rest of the file to the command loop.
//
// Every reader here stops at the end of the importer's file: once the level
// has ended it returns EOF instead of reading on into the enclosing level.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"

int nexus_data_read = 0, nexus_interleaved = 0, nexus_usertype_count = 0;
int missis = '?';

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
constexpr int MAX_NUMBER_DIGITS = 15;
constexpr size_t MAX_NAME_TOKEN = 2047;

int import_level = -1;  // input level of the file being imported; -1 = any level
int last_read = EOF;    // the last character handed out (EOF: nothing to put back)

// Dimensions and type of the DATA block being read. They become the data
// set's only when its MATRIX starts, so that an error before it leaves the
// loaded data set as it was.
int pending_nt = 0, pending_nc = 0, pending_type = NUMERIC;
// The TAXA blocks of the file, in order: a CHARACTERS block, whose
// DIMENSIONS give only NCHAR, takes its number of rows from the one it links
// to by title, else from the last one.
struct TaxaBlock {
  std::string title;  // its TITLE (empty: none)
  int ntax = 0;       // its NTAX (0: none given)
};
std::vector<TaxaBlock> taxa_blocks;
// The titles of the TAXA and CHARACTERS blocks of the matrix read from this
// file (empty: untitled, or no matrix read).
std::string matrix_taxa_title, matrix_title;
// What of the file the program does not use and passed over, each named
// once, for the warning given when the file closes; the matrices after the
// first one read.
std::vector<std::string> skipped;
int matrices_skipped = 0;
// The data type or form of the matrix of the block being read that the
// program does not read (empty: none), and why the first such matrix of the
// file was not read: the error of a file that leaves no data set.
std::string pending_unread, unread_matrix;
// The text of EQUATE in the FORMAT command of the matrix being read (not
// used: named when a symbol of it is found).
std::string pending_equate;

void not_read(const char* what, const char* why) {
  pending_unread = what;
  if (unread_matrix.empty()) unread_matrix = why;
}
// The SYMBOLS of the FORMAT command name a state beyond 15: standard data
// then need cells of 4 bytes.
bool pending_wide = false;

// The cells of this file's DNA or protein matrix in which a "-" was read,
// with the sets of their other symbols (key: taxon << 32 | character). A
// gap mode given after the matrix (pset gapmode=...) reads them again.
std::unordered_map<uint64_t, uint32_t> dash_cells;

uint64_t cell_key(int taxon, int ch) { return static_cast<uint64_t>(taxon) << 32 | static_cast<uint32_t>(ch); }

// What a "-" reads as under the gap setting in force: the gap state, or any
// base (DNA) or any residue (proteins).
uint32_t dash_set() {
  if (!read_gaps_as_missing) return tmpmask[static_cast<unsigned char>('-')];
  return tmpmask[static_cast<unsigned char>(data_type == DNA ? 'N' : '*')];
}

bool is_blank(int c) { return c >= 0 && c <= 32; }
bool is_letter(int c) { return c >= 0 && c < 256 && std::isalpha(c); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int raw_gtch() {
  if (!nexus_file_open()) return last_read = EOF;
  return last_read = gtch();
}

// A character read within a command: EOF for the ";" that ends it (put
// back, for the caller of the command's reader) as for the end of the file.
int within_command(int c) {
  if (c != ';') return c;
  nexus_ungtch();
  return EOF;
}

// Passes over quoted text after its opening quote, up to the closing one;
// a doubled quote is a closing and an opening quote, so it is passed over
// too. Comments have no meaning inside.
void skip_quoted(int quote) {
  int c;
  do c = raw_gtch();
  while (c != EOF && c != quote);
}

// The word in cmdname (lower case) equals key.
bool whole(const char* key) { return !std::strcmp(cmdname, key); }
// The word in cmdname is a non-empty abbreviation of key.
bool abbrev(const char* key) {
  const size_t n = std::strlen(cmdname);
  return n && n <= std::strlen(key) && !std::strncmp(cmdname, key, n);
}
bool is_end_word() { return whole("end") || (std::strlen(cmdname) >= 3 && abbrev("endblock")); }

// A comment after its "[", up to its matching "]" (comments nest): passed
// over; one starting with "!" is shown.
void skip_comment() {
  int c;
  do c = raw_gtch();
  while (is_blank(c));
  if (c == ']' || c == EOF) return;
  const bool shown = c == '!';
  if (!shown) nexus_ungtch();
  std::string text;
  pass_comment(raw_gtch, shown ? &text : nullptr);
  if (!shown) return;
  for (char& ch : text)
    if (ch == '\r') ch = ' ';
  joinem("\n", text);
  newln();
}

// A non-negative number of at most 15 digits; -1 when none follows.
int read_number() {
  int c = nexus_gtnb();
  if (!is_digit(c)) {
    nexus_ungtch();
    return -1;
  }
  long long value = 0;
  std::string digits;
  for (; is_digit(c); c = raw_gtch()) {
    digits += static_cast<char>(c);
    if (static_cast<int>(digits.size()) > MAX_NUMBER_DIGITS)
      myerr("%s too long (max.: %i characters)", "Number", MAX_NUMBER_DIGITS);
    value = value * 10 + (c - '0');
  }
  refuse_exponent_after(c, digits, false);
  nexus_ungtch();
  if (value > INT_MAX) myerr("%s too large (max.: %i)", "Number", INT_MAX);
  return static_cast<int>(value);
}

// A taxon name of the matrix: a quoted name, or a token up to a blank, a
// comment or ";", "^" read as a blank. Empty when a ";" or the end of the
// file comes first.
std::string read_name_token() {
  int c = nexus_gtnb();
  if (c == '\'') return read_quoted_name(raw_gtch, nexus_ungtch);
  std::string name;
  while (c != EOF && !is_blank(c) && c != ';' && c != '[') {
    if (name.size() < MAX_NAME_TOKEN) name += c == '^' ? ' ' : static_cast<char>(c);
    c = raw_gtch();
  }
  nexus_ungtch();
  return name;
}

// The next cell symbol: blanks and comments skipped; in line mode a line end
// is returned instead of skipped.
int next_symbol(bool line_mode) {
  int c;
  do c = nexus_gtch();
  while (is_blank(c) && !(line_mode && c == '\n'));
  return c;
}

[[noreturn]] void matrix_cut_short() { errmsg("Unexpected end of file"); }

// The ";" that ends the matrix met where a sequential matrix needs the
// cells of taxon t from character ch on.
[[noreturn]] void matrix_ended_early(int t, int ch) {
  const std::string early = ch ? fmt("The matrix ended early: the row of taxon %i (%s) holds %i of its %i characters",
                                     t + 1, taxname[t], ch, nc)
                               : fmt("The matrix ended early: it holds %i rows, and ntax is %i", t, nt);
  errmsg(fmt("Found alien symbol for taxon %i (%s), char. %i: '%c'", t + 1, taxname[t], ch + 1, ';'), "\n" + early);
}

// The value of SYMBOLS (after the keyword): whether a symbol stands for a
// state beyond 15 in the numbering of standard data (0-9, then A-V for 10-31;
// a range "0~9" counts by its ends).
bool symbols_beyond_sixteen() {
  static const char numbering[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  int c = nexus_gtnb();
  if (c != '=') {
    nexus_ungtch();
    return false;
  }
  c = nexus_gtnb();
  const bool quoted = c == '"';
  if (quoted) c = nexus_gtch();
  bool wide = false;
  while (c != EOF && c != ';' && (quoted ? c != '"' : !is_blank(c))) {
    const char* at = c > 0 && c < 256 ? std::strchr(numbering, std::toupper(c)) : nullptr;
    if (at && at - numbering >= 16) wide = true;
    c = nexus_gtch();
  }
  if (c == ';') nexus_ungtch();
  return wide;
}

// The words of a DIMENSIONS command up to its ";" (left unread): each word
// read into cmdname is handed to take, which reads the value it needs.
template <class Take>
void dimension_words(Take take) {
  for (int c; (c = within_command(nexus_gtnb())) != EOF;) {
    if (!is_letter(c)) continue;
    nexus_ungtch();
    nexus_word();
    take();
  }
}

// The ends of a DIMENSIONS or FORMAT command: both sizes must be known. The
// number of taxa of a CHARACTERS block may come from its TAXA block.
void check_sizes() {
  if (!pending_nt || !pending_nc) nexerr("must set \"ntax\" and \"nchar\"");
  if (pending_nt < 4) nexerr("expected number of taxa (4 or more)");
}

// A TITLE command after its word: the title, the rest passed over.
std::string read_title() {
  std::string title = nexus_name_word();
  skip_nexus_command();
  return title;
}

// A LINK command after its word: each block kind (lower case) and the title
// it links to.
std::vector<std::pair<std::string, std::string>> read_link() {
  std::vector<std::pair<std::string, std::string>> links;
  for (int c; (c = within_command(nexus_gtnb())) != EOF;) {
    if (c == '\'') skip_quoted(c);
    if (!is_letter(c)) continue;
    nexus_ungtch();
    nexus_word();
    std::string kind = cmdname;
    if (nexus_peep() != '=') continue;
    nexus_gtch();
    links.emplace_back(std::move(kind), nexus_name_word());
  }
  return links;
}

// A TAXA block: its DIMENSIONS give the number of rows of a CHARACTERS
// block that links to it or follows it; the labels are passed over (the
// rows carry them).
void read_nexus_taxa() {
  TaxaBlock block;
  for (;;) {
    const int c = nexus_gtnb();
    if (c == EOF) break;
    if (c == '\'') skip_quoted(c);
    if (!is_letter(c)) continue;
    nexus_ungtch();
    nexus_word();
    if (is_end_word()) break;
    if (whole("title")) {
      block.title = read_title();
    } else if (whole("dimensions")) {
      dimension_words([&block] {
        if (!whole("ntax")) return;
        geteq("\"ntax\"");
        block.ntax = std::max(read_number(), 0);
      });
    } else {
      // The labels come with the rows of the matrix.
      if (!whole("taxlabels")) note_skipped(nexus_upper(cmdname) + " (TAXA block)");
      skip_nexus_command();
    }
  }
  taxa_blocks.push_back(block);
}

std::string blanks_as_underscores(std::string name) {
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

// Reading the rows of one matrix.
class NexusMatrix {
 public:
  void read_sequential();
  void read_interleaved();

 private:
  bool warned_long = false, warned_symbol = false;
  bool dash = false;                                // the cell being read holds a "-" of DNA or proteins
  WrittenNames written;                             // the names of the taxa stored, as the file wrote them
  std::unordered_map<std::string, int> rows_named;  // the first row of each name stored
  // The name cut to Namesize - 1 characters, "+", "/" and "-" made "_".
  std::string clean_name(std::string name);
  void store_name(int taxon, const std::string& name, const std::string& as_written);
  uint32_t symbol_set(int symbol, int taxon, int ch);
  void read_cell(int taxon, int ch, int symbol);
};

std::string NexusMatrix::clean_name(std::string name) {
  if (static_cast<int>(name.size()) >= Namesize) {
    if (!warned_long)
      mywarn("Taxon names with more than %i characters will be cut to their first %i", Namesize - 1, Namesize - 1);
    warned_long = true;
  }
  const std::string cleaned = nexus_imported_name(name);
  name = text_utf8(name.c_str(), nullptr);
  for (size_t i = 0; i < cleaned.size() && i < name.size() && !warned_symbol; ++i) {
    if (cleaned[i] == name[i]) continue;
    mywarn("Symbol '%c' in taxon names will be changed to '_' (=underscore).", name[i]);
    warned_symbol = true;
  }
  return cleaned;
}

void NexusMatrix::store_name(int taxon, const std::string& name, const std::string& as_written) {
  std::memcpy(taxname[taxon], name.c_str(), name.size() + 1);
  written.add(taxon, name, as_written);
  // Every row names a taxon of its own: trees and settings by name could
  // reach only one of two rows named alike.
  const auto [first, fresh] = rows_named.emplace(name, taxon);
  if (!fresh)
    errmsg(fmt("Rows %i and %i of the matrix are both named %s: each row must name a taxon of its own",
               first->second + 1, taxon + 1, as_written));
}

uint32_t NexusMatrix::symbol_set(int symbol, int taxon, int ch) {
  if (data_type == NUMERIC) {
    charcodes[ch].datatype = NUMERIC;
  } else {
    checkalpha(symbol, taxon, ch);
    if (symbol == '-') {
      dash = true;
      return 0;
    }
  }
  const uint32_t set = symbol >= 0 && symbol < 256 ? tmpmask[symbol] : 0;
  if (!set) {
    const std::string alien =
        fmt("Found alien symbol for taxon %i (%s), char. %i: '%c'", taxon + 1, taxname[taxon], ch + 1, symbol);
    // Symbols that EQUATE defines are not read: the error names it.
    if (!pending_equate.empty())
      errmsg(alien,
             fmt("\nThe FORMAT command's EQUATE (%s) defines symbols of its own: EQUATE is not read", pending_equate));
    errmsg(alien);
  }
  return set;
}

void NexusMatrix::read_cell(int taxon, int ch, int symbol) {
  uint32_t set = 0;
  dash = false;
  if (symbol == '{' || symbol == '(') {
    const int close = symbol == '{' ? '}' : ')';
    for (;;) {
      const int c = nexus_gtch();
      if (c == EOF) matrix_cut_short();
      if (c == close) break;
      if (is_blank(c) || c == ',') continue;
      set |= symbol_set(c, taxon, ch);
    }
    if (!set && !dash)
      myerr("Found alien symbol for taxon %i (%s), char. %i: '%c'", taxon + 1, taxname[taxon], ch + 1, close);
  } else if (symbol == '.' && data_type != NUMERIC) {
    if (!taxon) errmsg("Can't use \".\" for the first taxon");
    set = matrix_cell(0, ch);
    // A copy of a cell with a "-" holds the "-" too.
    if (const auto copied = dash_cells.find(cell_key(0, ch)); copied != dash_cells.end())
      dash_cells[cell_key(taxon, ch)] = copied->second;
  } else {
    set = symbol_set(symbol, taxon, ch);
  }
  if (dash) {
    dash_cells[cell_key(taxon, ch)] = set;
    set |= dash_set();
  }
  set_matrix_cell(taxon, ch, set);
}

void NexusMatrix::read_sequential() {
  // An error in a row may come from a row before it that holds more cells
  // than nchar on its line (the rest read as the next row's name), or from
  // this row ending its line early: the error tells the line.
  std::string long_row, short_row;
  const ErrorNote rows(
      [&long_row, &short_row] { return long_row + (long_row.empty() || short_row.empty() ? "" : "\n") + short_row; });
  int last_line = 0;  // the line of the last cell of the row before
  for (int t = 0; t < nt; ++t) {
    dildit(t, nt, "Reading matrix");
    const std::string as_written = read_name_token();
    const int name_line = current_input_line();
    // The name is the end of the row before: this row's own lines say nothing more.
    const bool name_ends_row_before = t && name_line == last_line;
    if (name_ends_row_before && long_row.empty())
      long_row =
          fmt("Line %i holds more than the %i characters of the row of taxon %i (%s): it goes on with \"%s\", read as "
              "the name of taxon %i",
              name_line, nc, t, taxname[t - 1], as_written, t + 1);
    store_name(t, clean_name(as_written), as_written);
    short_row.clear();
    for (int ch = 0; ch < nc; ++ch) {
      const int c = next_symbol(false);
      if (c == EOF) matrix_cut_short();
      if (short_row.empty() && !name_ends_row_before && current_input_line() != name_line)
        short_row =
            fmt("Line %i holds %i of the %i characters of the row of taxon %i (%s); the row goes on on the next "
                "line",
                name_line, ch, nc, t + 1, taxname[t]);
      if (c == ';' && !tmpmask[static_cast<unsigned char>(';')]) matrix_ended_early(t, ch);
      read_cell(t, ch, c);
    }
    last_line = current_input_line();
  }
}

void NexusMatrix::read_interleaved() {
  for (int t = 0; t < nt; ++t) taxname[t][0] = '\0';
  std::vector<char> seen(static_cast<size_t>(nt), 0);
  int defined = 0, block = 0, first = 0;
  bool done = false;
  while (!done) {
    const std::string label = fmt("Reading block %i", block + 1);
    const std::string where = fmt("Error reading block %i:", block + 1);
    int pieces = 0, end = -1;
    while (pieces < nt) {
      const int c = nexus_peep();
      if (c == ';' || c == EOF) {
        done = true;
        break;
      }
      dildit(pieces, nt, label.c_str());
      const std::string as_written = read_name_token();
      const std::string name = clean_name(as_written);
      int t = 0;
      while (t < defined && std::strcmp(taxname[t], name.c_str())) ++t;
      // A row may write the blanks of a quoted name as "_" ('t2 the name'
      // and t2_the_name are one name).
      if (t == defined) {
        const std::string plain = blanks_as_underscores(name);
        t = 0;
        while (t < defined && blanks_as_underscores(taxname[t]) != plain) ++t;
      }
      if (t < defined) written.check_row(t, as_written, block + 1);
      if (t == defined) {
        if (defined == nt) {
          spewem(where, name, "?");
          errmsg("All taxon names already defined");
        }
        store_name(defined++, name, as_written);
      }
      if (seen[static_cast<size_t>(t)]) errmsg(where, "each taxon can appear only once -", name, "appears twice");
      seen[static_cast<size_t>(t)] = 1;
      ++pieces;
      int ch = first;
      for (;;) {
        int s = next_symbol(true);
        if (s == '\n' || s == EOF) break;
        if (s == ';') {
          nexus_ungtch();
          break;
        }
        if (ch == nc)
          errmsg(fmt("Error reading block %i, taxon %s:", block + 1, taxname[t]), "\n   ch.", nc,
                 "(last ch.) should be followed by newline");
        read_cell(t, ch++, s);
        if (ch == nc) {
          s = next_symbol(true);
          if (s == '\n' || s == EOF) break;
          if (s == ';' && pieces == nt) {
            nexus_ungtch();
            break;
          }
          errmsg(fmt("Error reading block %i, taxon %s:", block + 1, taxname[t]), "\n   ch.", nc,
                 "(last ch.) should be followed by newline");
        }
      }
      if (end < 0) {
        end = ch;
      } else if (ch != end) {
        errmsg(fmt("Error reading block %i: too", block + 1), ch > end ? "many" : "few", "chars. for", taxname[t]);
      }
    }
    if (!pieces) break;
    ++block;
    for (int ch = first; ch < end; ++ch) charcodes[ch].block = block;
    first = end;
    std::fill(seen.begin(), seen.end(), 0);
    if (nexus_peep() == ';') done = true;
  }
  set_block_count(block);
  if (defined < 4) myerr("Only %i taxon names defined: a matrix needs 4 taxa or more", defined);
  if (defined < nt) {
    warnem("Number of taxa set to", fmt("%i,", nt), "but only", defined,
           "taxon names defined.\nNumber of taxa re-set to", defined);
    set_data_dimensions(defined, nc);
    size_trees_for_taxa();
  }
  if (first < nc) {
    const std::string which =
        first == nc - 1 ? fmt("%i, but character %i", nc, nc - 1) : fmt("%i, but characters %i-%i", nc, first, nc - 1);
    warnem("Number of characters set to", which, "undefined\nNumber of chars. re-set to", first);
    set_data_dimensions(nt, first);
  }
}

// Leaves NEXUS mode: the saved settings are refreshed when this file defined
// a matrix, and what was passed over is named in one warning.
void leave_nexus(const char* message) {
  dash_cells = {};
  if (nexus_data_read) store_ccode();
  set_quote_reading(false);
  if (matrices_skipped)
    skipped.push_back(
        fmt("%i more %s (the first one is read)", matrices_skipped, matrices_skipped > 1 ? "matrices" : "matrix"));
  if (!skipped.empty()) {
    std::string list;
    for (const std::string& what : skipped) list += (list.empty() ? "" : ", ") + what;
    skipped.clear();
    matrices_skipped = 0;
    warnem(fmt("Skipped in %s, as the program does not use them:", skip_path_in(current_input_name())), list);
  }
  spewem(message);
  mark_nexus_reading(false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------

std::string nexus_imported_name(std::string name) {
  // A name written in a single-byte code page is taken in UTF-8, as it is
  // shown, so that every file written with it is UTF-8.
  name = text_utf8(name.c_str(), nullptr);
  // Cut after whole characters: a name in UTF-8 keeps no half character.
  if (Namesize > 0 && static_cast<int>(name.size()) >= Namesize) name.resize(stored_name_fit(name));
  for (char& ch : name)
    if (ch == '+' || ch == '/' || ch == '-') ch = '_';
  return name;
}

std::string read_quoted_name(int (*get)(), void (*unget)()) {
  std::string name;
  for (;;) {
    int c = get();
    if (c == EOF) errmsg("A quoted name has no closing quote:", "'" + name.substr(0, 40));
    if (c == '\'') {
      c = get();
      if (c != '\'') {
        if (c != EOF) unget();
        return name;
      }
    }
    if (name.size() < MAX_NAME_TOKEN) name += static_cast<char>(c);
  }
}

int nexus_raw_gtch() { return raw_gtch(); }

void pass_comment(int (*get)(), std::string* text) {
  int depth = 1;
  for (int c; (c = get()) != EOF;) {
    if (c == '[') {
      ++depth;
    } else if (c == ']' && !--depth) {
      return;
    }
    if (text) *text += static_cast<char>(c);
  }
}

void skip_nexus_command() {
  for (int c; (c = within_command(nexus_gtch())) != EOF;)
    if (c == '\'') skip_quoted(c);
}

int nexus_file_open() {
  if (!curproc || curproc->ended) return 0;
  return import_level < 0 || curlevel() == import_level;
}

int nexus_gtch() {
  int c = raw_gtch();
  while (c == '[') {
    skip_comment();
    c = raw_gtch();
  }
  return c;
}

int nexus_gtnb() {
  int c;
  do c = nexus_gtch();
  while (is_blank(c));
  return c;
}

int nexus_peep() {
  const int c = nexus_gtnb();
  nexus_ungtch();
  return c;
}

void nexus_ungtch() {
  if (last_read != EOF) ungtch();
  last_read = EOF;
}

int nexus_word() {
  int c = nexus_gtnb();
  size_t n = 0;
  while (is_letter(c)) {
    if (n < CMDNAME_SIZE - 1) cmdname[n++] = static_cast<char>(std::tolower(c));
    c = raw_gtch();
  }
  cmdname[n] = '\0';
  nexus_ungtch();
  return static_cast<int>(n);
}

void nexerr(const std::string& text) { errmsg("Error reading NEXUS file:", text); }

std::string nexus_name_word() {
  int c = nexus_gtnb();
  if (c == '\'') return read_quoted_name(raw_gtch, nexus_ungtch);
  std::string name;
  while (c != EOF && !is_blank(c) && c != '(' && c != '=' && c != ',' && c != ';') {
    name += static_cast<char>(c);
    c = raw_gtch();
  }
  nexus_ungtch();
  return name;
}

std::string nexus_upper(std::string word) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

bool same_but_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void note_skipped(const std::string& what) {
  if (std::find(skipped.begin(), skipped.end(), what) == skipped.end()) skipped.push_back(what);
}

bool nexus_link_elsewhere() {
  bool elsewhere = false;
  for (const auto& [kind, title] : read_link()) {
    const std::string& read = kind == "taxa" ? matrix_taxa_title : kind == "characters" ? matrix_title : title;
    if (!read.empty() && !same_but_case(title, read)) elsewhere = true;
  }
  return elsewhere;
}

void geteq(const char* keyword) {
  int c;
  do c = nexus_gtch();
  while (c != EOF && c != '=');
  if (c == EOF) nexerr(fmt("expected '=' after %s", keyword));
}

void getsemic(const char* keyword) {
  if (nexus_gtnb() != ':') nexerr(fmt("expected ':' after %s", keyword));
}

// ---------------------------------------------------------------------------
// The file driver
// ---------------------------------------------------------------------------

void importcom() {
  Keep<int> level(import_level, curlevel());
  last_read = EOF;
  spewem("Reading file", current_input_name(), "as NEXUS");
  nexus_data_read = 0;
  dash_cells = {};
  set_quote_reading(true);
  mark_nexus_reading(true);
  taxa_blocks.clear();
  matrix_taxa_title.clear();
  matrix_title.clear();
  skipped.clear();
  matrices_skipped = 0;
  unread_matrix.clear();
  forget_nexus_sets();
  set_first_tree_of_file(tree_hooks.in_memory());
  while (nexus_file_open()) {
    int c;
    for (c = nexus_gtch(); c != EOF && !is_letter(c); c = nexus_gtch())
      if (c == '\'') skip_quoted(c);
    if (c == EOF) break;
    nexus_ungtch();
    nexus_word();
    if (abbrev("delete")) {
      read_nexus_delete(0);
    } else if (abbrev("undelete")) {
      read_nexus_delete(1);
    } else if (abbrev("ctype")) {
      read_nexus_ctype();
    } else if (abbrev("exclude")) {
      read_nexus_exclude(0);
    } else if (abbrev("include")) {
      read_nexus_exclude(1);
    } else if (abbrev("weights")) {
      read_nexus_weights();
    } else if (whole("pset")) {
      read_nexus_pset();
    } else if (whole("begin")) {
      if (!nexus_word()) continue;
      if (whole("data") || whole("characters")) {
        read_nexus_data();
      } else if (whole("taxa")) {
        read_nexus_taxa();
      } else if (whole("xol")) {
        leave_nexus("Leaving NEXUS mode, parsing XOL commands...");
        return;
      } else if (whole("trees")) {
        read_nexus_trees();
      } else if (whole("assumptions")) {
        read_nexus_assumptions();
      } else if (whole("sets")) {
        read_nexus_sets();
      } else if (!whole("paup")) {
        note_skipped(nexus_upper(cmdname) + " block");
        spewem("  ... Skipping", cmdname, "block ...");
        gotoend();
      }
    }
  }
  const std::string unread = unread_matrix;
  leave_nexus("Closing NEXUS file");
  // A file that leaves no data set is refused: nothing was read from it.
  if (!datatag) {
    if (!unread.empty()) nexerr(unread);
    nexerr("no matrix in the file (a DATA or CHARACTERS block with MATRIX), and no data set is loaded");
  }
  if (macro_hooks.on()) ask("xol*");
}

void gotoend() {
  int previous = ' ';
  for (;;) {
    const int c = nexus_gtch();
    if (c == EOF) return;
    if (c == '\'') skip_quoted(c);
    if ((c == 'e' || c == 'E') && !is_letter(previous)) {
      nexus_ungtch();
      nexus_word();
      if (is_end_word()) return;
      previous = 'e';
      continue;
    }
    previous = c;
  }
}

// ---------------------------------------------------------------------------
// DATA blocks
// ---------------------------------------------------------------------------

void read_nexus_data() {
  const std::string block = cmdname;
  // Only the first matrix of a file is read.
  if (nexus_data_read) {
    ++matrices_skipped;
    gotoend();
    return;
  }
  // A CHARACTERS block takes its number of rows from the TAXA block it links
  // to, else from the last one.
  const TaxaBlock* taxa = nullptr;
  if (block == "characters" && !taxa_blocks.empty()) taxa = &taxa_blocks.back();
  pending_nt = taxa ? taxa->ntax : 0;
  pending_nc = 0;
  pending_type = NUMERIC;
  pending_wide = false;
  pending_unread.clear();
  pending_equate.clear();
  missis = '?';
  std::string title;
  // A block without FORMAT is sequential: the interleaving of an earlier
  // file does not carry over to this one.
  nexus_interleaved = 0;
  for (;;) {
    int c = nexus_gtnb();
    if (c == EOF) break;
    if (c == '\'') skip_quoted(c);
    if (!is_letter(c)) continue;
    nexus_ungtch();
    nexus_word();
    if (whole("dimensions")) {
      get_nexus_dimensions();
    } else if (whole("format")) {
      get_nexus_format();
      if (!pending_unread.empty()) {
        // A matrix of a type or form that is not read.
        note_skipped(fmt("%s block (%s)", nexus_upper(block), pending_unread));
        gotoend();
        return;
      }
    } else if (whole("matrix")) {
      get_nexus_matrix();
      matrix_title = title;
      matrix_taxa_title = taxa ? taxa->title : std::string();
      return;
    } else if (is_end_word()) {
      break;
    } else if (whole("title")) {
      title = read_title();
    } else if (whole("link")) {
      for (const auto& [kind, linked] : read_link())
        for (const TaxaBlock& t : taxa_blocks)
          if (kind == "taxa" && same_but_case(t.title, linked) && block == "characters") {
            taxa = &t;
            pending_nt = t.ntax;
          }
    } else {
      // Labels of taxa come with the rows.
      if (!whole("taxlabels")) note_skipped(nexus_upper(cmdname) + " (" + nexus_upper(block) + " block)");
      skip_nexus_command();
    }
  }
  nexerr(fmt("the %s block ends without a MATRIX", block));
}

void get_nexus_dimensions() {
  dimension_words([] {
    if (whole("ntax")) {
      geteq("\"ntax\"");
      pending_nt = read_number();
      if (pending_nt < 4) {
        pending_nt = 0;
        nexerr("expected number of taxa (4 or more)");
      }
    } else if (whole("nchar")) {
      geteq("\"nchar\"");
      pending_nc = read_number();
      if (pending_nc < 0) {
        pending_nc = 0;
        nexerr("expected number of characters");
      }
    }
  });
  check_sizes();
}

void get_nexus_format() {
  nexus_interleaved = 0;
  for (int c; (c = within_command(nexus_gtnb())) != EOF;) {
    // A quoted value (EQUATE="...") is passed over whole.
    if (c == '"' || c == '\'') skip_quoted(c);
    if (!is_letter(c)) continue;
    nexus_ungtch();
    const int len = nexus_word();
    if (whole("datatype")) {
      geteq("\"datatype\"");
      nexus_word();
      // RNA reads as DNA (U as T), restriction sites as standard data.
      if (abbrev("dna") || abbrev("nucleotides") || whole("rna"))
        pending_type = DNA;
      else if (abbrev("proteins"))
        pending_type = PROTEINS;
      else if (abbrev("standard") || whole("restriction"))
        pending_type = NUMERIC;
      else if (abbrev("continuous"))
        not_read("DATATYPE=CONTINUOUS",
                 "continuous matrices (DATATYPE=CONTINUOUS) are not read: continuous characters are read from the "
                 "program's own matrix format (xread)");
      else if (whole("mixed"))
        not_read("DATATYPE=MIXED", "matrices of mixed data types (DATATYPE=MIXED) are not read");
      else
        nexerr("expected strings \"dna,\" \"proteins,\" or \"standard\" after \"datatype\"");
    } else if (whole("transpose")) {
      not_read("FORMAT TRANSPOSE", "transposed matrices (FORMAT TRANSPOSE) are not read");
    } else if (whole("nolabels") || (whole("labels") && nexus_peep() == '=' && (nexus_gtch(), nexus_word()) &&
                                     (whole("no") || whole("right")))) {
      not_read("FORMAT NOLABELS", "matrices without taxon names before each row (FORMAT NOLABELS) are not read");
    } else if (whole("equate")) {
      note_skipped("EQUATE (FORMAT)");
      pending_equate = "EQUATE";
      if (nexus_peep() == '=') {
        nexus_gtch();
        const int q = nexus_gtnb();
        if (q == '"' || q == '\'') {
          std::string text;
          for (int e; (e = nexus_gtch()) != EOF && e != q;) text += static_cast<char>(e);
          pending_equate = fmt("EQUATE=%c%s%c", q, text, q);
        } else if (q != EOF) {
          nexus_ungtch();
        }
      }
    } else if (whole("tokens")) {
      not_read("FORMAT TOKENS", "matrices of tokens (FORMAT TOKENS: states written as words) are not read");
    } else if (whole("symbols")) {
      pending_wide = symbols_beyond_sixteen();
      // The rest of the command is passed over.
      skip_nexus_command();
    } else if (len >= 5 && abbrev("interleaved")) {
      nexus_interleaved = 1;
      // INTERLEAVE=NO asks for a sequential matrix.
      if (nexus_peep() == '=') {
        nexus_gtch();
        if (nexus_word() && abbrev("no")) nexus_interleaved = 0;
      }
    } else if (whole("missing")) {
      geteq("\"missing\"");
      c = nexus_gtnb();
      if (c != EOF) missis = c;
    }
  }
  check_sizes();
}

const std::string& nexus_unread_matrix() { return unread_matrix; }

void get_nexus_matrix() {
  search_hooks.refuse_while_resampling();
  nexus_peep();
  hold_breaks(true);
  const bool typos_on = admit_typos != 0;
  const bool replacing = datatag != 0;
  if (datatag) {
    warnem("Data from:\n\n      ", dataname, "\n\nwill be replaced with data from:\n\n      ", current_input_name(),
           "\n");
    parallel_hooks.refuse_in_task();
    parallel_hooks.leave_parallel_mode();
    erase_data();
  } else if (typos_on) {
    release_typo_matrix();
  }
  // Memory left locked by an earlier read that failed after the data were locked goes too.
  if (datonlytag) wipe_dataset();
  const ErrorNote no_data(no_data_note(replacing));
  start_new_data_set();

  set_data_dimensions(pending_nt, pending_nc);
  set_cell_format(pending_type, pending_type == DNA ? 1 : pending_type == PROTEINS || pending_wide ? 4 : 2);
  initialize_mask();
  // X stands for any base in DNA and RNA, as N does.
  if (pending_type == DNA)
    for (const unsigned char x : {'x', 'X'})
      if (!tmpmask[x]) tmpmask[x] = tmpmask[static_cast<unsigned char>('N')];
  tmpmask[static_cast<unsigned char>(missis)] = MISSING;

  if (nt > (INT32_MAX - 2) / 2 || nc > INT32_MAX / 4) ramerr();
  lay_out_data_set();
  {
    ArenaMark high_scratch(ArenaMark::High);  // the reader's own scratch, taken from the high end
    nexus_usertype_count = 0;
    set_read_defaults(0);
    for (int t = 0; t < nodz; ++t) taxact[t] = 1;
    for (int t = 0; t < nt; ++t)
      for (int c = 0; c < nc; ++c) set_matrix_cell(t, c, MISSING);

    NexusMatrix reader;
    dash_cells = {};
    forget_nexus_sets();
    set_block_count(0);
    if (nexus_interleaved)
      reader.read_interleaved();
    else
      reader.read_sequential();

    for (int c = 0; c < nc; ++c)
      if (!charcodes[c].datatype) charcodes[c].datatype = static_cast<uint8_t>(data_type);
    set_types_read(data_type);
    set_state_mask();
    erdil();
    name_data_set(current_input_name());
  }
  on_cells_read.run();

  finish_data_read(typos_on);
  nexus_data_read = 1;
}

// ---------------------------------------------------------------------------
// The gap mode
// ---------------------------------------------------------------------------

void read_nexus_pset() {
  for (;;) {
    const int c = nexus_gtnb();
    if (c == EOF || c == ';') return;
    if (!is_letter(c)) continue;
    nexus_ungtch();
    nexus_word();
    if (!whole("gapmode")) continue;
    geteq("\"gapmode\"");
    nexus_word();
    if (abbrev("newstate"))
      read_gaps_as_missing_data(false);
    else if (abbrev("missing"))
      read_gaps_as_missing_data(true);
    else
      nexerr("expected \"newstate\" or \"missing\" after \"gapmode\"");
    spewem(read_gaps_as_missing ? "Gaps will be read as missing" : "Gaps will be read as an additional state");
    // The "-" of this file's matrix are read again under the new mode.
    if (dash_cells.empty() || !datatag) continue;
    on_characters_changed.run();
    const uint32_t gap = dash_set();
    for (const auto& [key, rest] : dash_cells) {
      const int taxon = static_cast<int>(key >> 32), ch = static_cast<int>(key & 0xffffffffu);
      if (taxon < nt && ch < nc) set_matrix_cell(taxon, ch, rest | gap);
    }
    derived_values_out_of_date();
    set_charcodes();
  }
}
