// The native matrix reader behind the xread command, and the symbol tables
// through which cells are read and written.
//
// A matrix is read straight from the command stream: an optional title, the
// dimensions, then either one row per taxon, or interleaved blocks ("&") of
// rows whose taxa are matched by name. Every count read is checked against
// the dimensions. A matrix cut short by the end of its file is an error,
// except that the end of the file after a whole row of a block reads as the
// ";" that ends the matrix.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

uint32_t tmpmask[257] = {};
unsigned char anti_mask[33] = {};
char state_mask[33] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
char dna_mask[6] = "AGCT-";
char prot_mask[23] = "ACDEFGHIKLMNPQRSTVWYU-";
int read_gaps_as_missing = 1;
void read_gaps_as_missing_data(bool missing) { read_gaps_as_missing = missing ? 1 : 0; }
int blocks_were_named = 0;
int loose_name_matching = 0;
int last_cut_value_is = 0;
uint16_t* cut_name_to = nullptr;

namespace {

// Bytes of the whole characters of the name that fit in a stored name
// (Namesize - 1 bytes): a name in UTF-8 is cut after a whole character.
size_t stored_name_fit(std::string_view name) {
  const size_t room = static_cast<size_t>(std::max(Namesize - 1, 0));
  size_t at = 0;
  for (size_t n; at < name.size() && at + (n = text_char_size(name, at)) <= room;) at += n;
  return at;
}

constexpr int NUMERIC = 1, DNA = 2, PROTEINS = 4, CONTINUOUS = 8, LANDMARK = 16;
constexpr uint32_t CONT_MISSING = 0xffff0000u;  // minimum 0, maximum 65535
constexpr uint32_t CONT_INAPP = 0xfffe0000u;    // minimum 0, maximum 65534
constexpr double HELD_NONE = 1e10;              // rescaled values: the bounds of missing entries

const char* const protein_letters = "ACDEFGHIKLMNPQRSTVWYU";

// The gap warning is given once per program run.
bool gaps_warned = false;

void set_union(int symbol, uint32_t set) {
  tmpmask[std::tolower(symbol)] = set;
  tmpmask[std::toupper(symbol)] = set;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Blanks are the codes up to 32, except the block separator 0x04.
bool is_blank(int c) { return c >= 0 && c <= 32 && c != 4; }

// The next character that is no blank (not consumed). With stop_at_newline,
// a line end is returned instead of skipped.
int peek_nonblank(bool stop_at_newline) {
  int c;
  do c = gtch();
  while (is_blank(c) && !(stop_at_newline && c == '\n'));
  if (c != EOF) ungtch();
  return c;
}

[[noreturn]] void end_of_input_error() { errmsg("Unexpected end of file (possibly missing \"procedure/;\")"); }

// A ";" or the end of the input where the matrix goes on: when the input
// ended there, the matrix was cut short.
void stop_if_cut_short(int c) {
  if (c < 0 || (c == ';' && curproc->ended)) end_of_input_error();
}

// The title in quotes that may open a matrix, printed as it is read; quotes
// are taken literally meanwhile.
void print_title() {
  const Keep<int> quotes = keep_ignore_quotes(1);
  if (peep() != '\'') return;
  gtch();
  std::string line;
  for (;;) {
    const int c = gtch();
    if (c == '\'') break;
    stop_if_cut_short(c);
    if (c == '\r') continue;
    line += static_cast<char>(c);
    if (c == '\n' || line.size() >= 1000) {
      joinem(line);
      line.clear();
    }
  }
  if (!line.empty()) joinem(line);
  newln();
}

// A character shown in a message; the end of the input shows as a blank.
int shown(int c) { return c >= 0 ? c : ' '; }

// One matrix being read: the options of the block in force and what has
// been read so far.
class MatrixReader {
 public:
  bool blocks = false;

  // Reads the bracketed options of a block ("&" already consumed).
  void read_block_options();
  // Reads plain rows: every taxon in order, cells across lines.
  void read_plain_rows();
  // Reads the blocks, the first one's options already read.
  void read_blocks(unsigned char* seen_flags);
  // The rescaled continuous characters are stored.
  void finish_rescaling();
  // Blocks read, and their names ("all" first) once any was named.
  int blocks_read = 0;
  std::vector<std::string> block_names;
  bool named_blocks = false;
  int named_taxa = 0;
  int chars_read = 0;
  const std::vector<std::string>& names_as_written() const { return written.as_written(); }

 private:
  int first_char = 0;  // first character of the block being read
  int width = 0;       // characters of the block (fixed by its first row)
  bool verbose = false, trimtail = false, trimhead = false;
  int land_dims = 2;
  int previous_type = 0;
  unsigned char* seen = nullptr;  // taxon already read in this block
  double** minima = nullptr;      // rescaled continuous characters (null = none)
  double** maxima = nullptr;
  bool warned_long = false, warned_symbol = false, warned_rescale = false;
  std::string last_written;  // the last name read, as the file wrote it
  WrittenNames written;      // the names of the taxa stored, as the file wrote them

  int block_number() const { return blocks_read + 1; }
  std::string read_name();
  void store_name(int taxon, const std::string& name);
  int find_block_taxon(const std::string& name, std::vector<int>& marked);
  void read_cell(int taxon, int character, bool plain_first_row, bool in_block);
  uint32_t read_discrete(int taxon, int character, bool plain_first_row);
  uint32_t discrete_symbol(int symbol, int taxon, int character, bool in_bracket);
  void read_continuous(int taxon, int character, bool in_block);
  double read_number(int taxon, int character, bool in_block);
  void hold_rescaled(int character, int taxon);
  void end_block();
  void trim_gaps();
  [[noreturn]] void alien(int taxon, int character, int symbol);
};

std::string MatrixReader::read_name() {
  std::string name;
  {
    const Keep<int> word = keep_getting_cmd(macro_hooks.on() ? 1 : getting_cmd);
    const int len = rdfilename();
    name.assign(cmdname, static_cast<size_t>(len));
    // A word longer than the name buffer: take the rest of it too.
    if (len == CMDNAME_SIZE - 1) {
      int c;
      while ((c = gtch()) != EOF && c > 32 && c != ';') name += static_cast<char>(c == '^' ? ' ' : c);
      if (c != EOF) ungtch();
    }
  }
  // A name written in a single-byte code page is taken in UTF-8, as it is
  // shown, so that every file written with it is UTF-8.
  name = text_utf8(name.c_str(), nullptr);
  last_written = name;
  if (name.size() >= static_cast<size_t>(Namesize)) {
    if (!warned_long) {
      warned_long = true;
      warnem("Taxon names over", Namesize - 1, "letters will be cut to their first", Namesize - 1);
    }
    name.resize(stored_name_fit(name));
  }
  for (size_t i = name.size(); i-- > 0;) {
    const char c = name[i];
    if (c != '+' && c != '/' && c != '-') continue;
    if (!warned_symbol) {
      warned_symbol = true;
      mywarn("Symbol '%c' in taxon names will be changed to '_' (=underscore).", c);
    }
    name[i] = '_';
  }
  return name;
}

void MatrixReader::store_name(int taxon, const std::string& name) {
  const size_t n = stored_name_fit(name);
  std::memcpy(taxname[taxon], name.data(), n);
  taxname[taxon][n] = '\0';
  written.add(taxon, taxname[taxon], last_written);
}

// Finds the taxa of the stored names (last named first) that a block row's
// name refers to; marked receives them, lowest first. Returns the taxon that
// receives the row, or -1.
int MatrixReader::find_block_taxon(const std::string& name, std::vector<int>& marked) {
  marked.clear();
  name_lengther(name.c_str());
  const int cut = last_cut_value_is;
  const bool dots = istripledot != 0;
  for (int t = named_taxa - 1; t >= 0; --t) {
    bool match;
    if (loose_name_matching) {
      match = needwunsch_matchdiff(name.c_str(), t) == 0;
    } else {
      const int stored = cut_name_to[t];
      const bool prefix = dots && cut <= stored;
      match = (prefix || cut == stored) && !std::strncmp(name.c_str(), taxname[t], static_cast<size_t>(cut));
    }
    if (!match) continue;
    marked.push_back(t);
    if (!dots) break;
  }
  if (marked.empty()) return -1;
  std::sort(marked.begin(), marked.end());
  return marked.front();
}

[[noreturn]] void MatrixReader::alien(int taxon, int character, int symbol) {
  stop_if_cut_short(symbol);
  myerr("Found alien symbol for taxon %i (%s), char. %i (block %i): '%c'", taxon, taxname[taxon], character,
        block_number(), shown(symbol));
}

// The set of a DNA, protein or numeric symbol (gaps by the setting in force).
uint32_t MatrixReader::discrete_symbol(int symbol, int taxon, int character, bool in_bracket) {
  const bool sequence = data_type == DNA || data_type == PROTEINS;
  if (symbol == '-' && sequence) {
    if (read_gaps_as_missing) return tmpmask[static_cast<unsigned char>(data_type == DNA ? 'N' : '*')];
    if (!gaps_warned) {
      gaps_warned = true;
      warnem("Gaps will be read as an additional state\nTo read gaps as missing entries, change data format");
    }
    return tmpmask[static_cast<unsigned char>('-')];
  }
  if (in_bracket) return is_it_an_ok_state(symbol, taxon, character);
  const uint32_t set = symbol >= 0 && symbol < 257 ? tmpmask[symbol] : 0;
  if (!set) alien(taxon, character, symbol);
  return set;
}

uint32_t MatrixReader::read_discrete(int taxon, int character, bool plain_first_row) {
  const bool sequence = data_type == DNA || data_type == PROTEINS;
  if (data_type == NUMERIC || !sequence) {
    charcodes[character].datatype = NUMERIC;
    types_read |= NUMERIC;
  }
  const int symbol = gtch();
  if (symbol == '[') {
    const bool check = sequence && celldim != 2;
    uint32_t set = 0;
    for (;;) {
      int s;
      do s = gtch();
      while (s >= 0 && s <= 32);
      if (s == ']') break;
      if (s < 0) end_of_input_error();
      if (check) checkalpha(s, taxon, character);
      set |= discrete_symbol(s, taxon, character, true);
    }
    // A bracket with no states holds no information: it reads as missing.
    return set ? set : MISSING;
  }
  if (symbol == '.' && sequence) {
    if (plain_first_row) errmsg("The match symbol ('.') cannot be used for taxon 0");
    return matrix_cell(0, character);
  }
  const uint32_t set = discrete_symbol(symbol, taxon, character, false);
  if (sequence) checkalpha(symbol, taxon, character);
  return set;
}

double MatrixReader::read_number(int taxon, int character, bool in_block) {
  const int c = peek_nonblank(in_block);
  if (!is_digit(c) && c != '.') {
    stop_if_cut_short(c);
    myerr("Taxon %i (%s), char. %i (block %i): expecting real number; found '%c'", taxon, taxname[taxon], character,
          block_number(), shown(c));
  }
  return gtdouble();
}

// From its first value beyond 65 on, a character's values are held as
// doubles in thousandths; the cells read so far are converted.
void MatrixReader::hold_rescaled(int character, int taxon) {
  if (!minima) {
    minima = zloram_of<double*>(static_cast<uint64_t>(nc));
    maxima = zloram_of<double*>(static_cast<uint64_t>(nc));
  }
  if (minima[character]) return;
  if (!warned_rescale) {
    warned_rescale = true;
    mywarn(
        "Taxon %i (%s), char. %i (block %i): continuous characters with\nmaximum beyond 65.000 will be rescaled to fit "
        "the 0-65 range",
        taxon, taxname[taxon], character, block_number());
  }
  double* lo = loram_of<double>(static_cast<uint64_t>(nt));
  double* hi = loram_of<double>(static_cast<uint64_t>(nt));
  for (int t = 0; t < nt; ++t) {
    const uint32_t cell = matrix_cell(t, character);
    if (cell == MISSING || cell == CONT_MISSING) {
      lo[t] = -HELD_NONE;
      hi[t] = HELD_NONE;
    } else if (cell == CONT_INAPP) {
      lo[t] = 0;
      hi[t] = HELD_NONE;
    } else {
      lo[t] = cell & 0xffff;
      hi[t] = cell >> 16;
    }
  }
  minima[character] = lo;
  maxima[character] = hi;
}

void MatrixReader::read_continuous(int taxon, int character, bool in_block) {
  CharCode& cc = charcodes[character];
  cc.datatype = CONTINUOUS;
  cc.continuous = 1;
  cc.additive = 1;
  types_read |= CONTINUOUS;
  double lo, hi;
  bool missing = false, inapplicable = false;
  const int c = peek_nonblank(in_block);
  if (c == '?' || c == '*') {
    gtch();
    missing = c == '?';
    inapplicable = c == '*';
    lo = hi = 0;
  } else {
    lo = hi = read_number(taxon, character, in_block);
    const int next = peek_nonblank(true);
    int second = 0;
    if (next == '-' || next == '/' || next == 0xb1 || next == 0xf1) {
      gtch();
      second = next;
    } else if (next == 0xc2) {  // the plus-minus sign written in UTF-8
      gtch();
      if (peek_nonblank(true) == 0xb1) {
        gtch();
        second = 0xb1;
      } else {
        ungtch();
      }
    }
    if (second == '-') {
      hi = read_number(taxon, character, true);
      if (hi < lo) std::swap(lo, hi);
    } else if (second) {
      const double d = read_number(taxon, character, true);
      const double v = lo;
      lo = std::max(v - d, 0.0);
      hi = v + d;
    }
  }
  if (!missing && !inapplicable && hi > 65.0) hold_rescaled(character, taxon);
  if (minima && minima[character]) {
    if (missing) {
      minima[character][taxon] = -HELD_NONE;
      maxima[character][taxon] = HELD_NONE;
    } else if (inapplicable) {
      minima[character][taxon] = 0;
      maxima[character][taxon] = HELD_NONE;
    } else {
      minima[character][taxon] = lo * 1000.0;
      maxima[character][taxon] = hi * 1000.0;
    }
    set_matrix_cell(taxon, character, CONT_MISSING);
    return;
  }
  if (missing) {
    set_matrix_cell(taxon, character, CONT_MISSING);
  } else if (inapplicable) {
    set_matrix_cell(taxon, character, CONT_INAPP);
  } else {
    // Thousandths, truncated; the small allowance keeps values such as 2.3
    // (2299.9999... in binary) at their decimal value.
    const auto lo_t = static_cast<uint32_t>(lo * 1000.0 + 1e-6);
    const auto hi_t = static_cast<uint32_t>(hi * 1000.0 + 1e-6);
    set_matrix_cell(taxon, character, lo_t | (hi_t << 16));
  }
}

void MatrixReader::read_cell(int taxon, int character, bool plain_first_row, bool in_block) {
  if (data_type == CONTINUOUS) {
    read_continuous(taxon, character, in_block);
    return;
  }
  set_matrix_cell(taxon, character, read_discrete(taxon, character, plain_first_row));
}

void MatrixReader::finish_rescaling() {
  if (!minima) return;
  // Stores the cells and the scales, and gives the arrays back to the arena.
  rescale_large_continuous(chars_read, minima, maxima);
  minima = maxima = nullptr;
}

void MatrixReader::read_block_options() {
  verbose = trimtail = trimhead = false;
  loose_name_matching = 0;
  const int type_before = data_type;
  if (peek_nonblank(false) == '[') {
    gtch();
    for (;;) {
      int c = peek_nonblank(false);
      if (c == ']') {
        gtch();
        break;
      }
      if (c == '/') {
        gtch();
        std::string name;
        c = peek_nonblank(false);
        while (c != EOF && !is_blank(c) && c != ']' && c != ';' && c != 4) {
          name += static_cast<char>(gtch());
          c = gtch();
          if (c != EOF) ungtch();
        }
        if (name.empty()) errmsg("Expected block name after slash");
        if (!named_blocks) {
          named_blocks = true;
          block_names.assign(static_cast<size_t>(blocks_read) + 1, std::string());
          block_names[0] = "all";
        }
        block_names.resize(static_cast<size_t>(blocks_read) + 2);
        block_names[static_cast<size_t>(blocks_read) + 1] = name;
        continue;
      }
      std::string word;
      while (c != EOF && (std::isalnum(c) || c == '_')) {
        word += static_cast<char>(std::tolower(gtch()));
        c = gtch();
        if (c != EOF) ungtch();
      }
      if (word.empty()) {
        stop_if_cut_short(c);
        errmsg("Expected format (dna, prot, contin, num) or closing bracket");
      }
      // Options may be abbreviated to any prefix; the first match wins.
      auto is = [&](const char* option) {
        return word.size() <= std::strlen(option) && !std::strncmp(word.c_str(), option, word.size());
      };
      if (is("dna")) {
        data_type = DNA;
      } else if (is("landmark")) {
        std::string dims;
        c = peek_nonblank(false);
        while (c != EOF && std::isalnum(c)) {
          dims += static_cast<char>(std::tolower(gtch()));
          c = gtch();
          if (c != EOF) ungtch();
        }
        if (dims != "2d" && dims != "3d") errmsg("Landmark data must be 2D or 3D");
        land_dims = dims[0] - '0';
        data_type = LANDMARK;
      } else if (is("continuous")) {
        if (celldim != 4) errmsg("To read data as continuous, must set nstates to 32 before reading matrix");
        if (blocks_read && previous_type != CONTINUOUS) errmsg("Continuous characters must precede all other ones!");
        data_type = CONTINUOUS;
      } else if (is("proteins")) {
        if (celldim != 4) errmsg("To read data as protein, must set nstates to 32 before reading matrix");
        data_type = PROTEINS;
      } else if (is("numeric")) {
        data_type = NUMERIC;
      } else if (is("verbose")) {
        verbose = true;
      } else if (is("gaps")) {
        read_gaps_as_missing = 0;
      } else if (is("nogaps")) {
        read_gaps_as_missing = 1;
      } else if (is("trimtail")) {
        trimtail = true;
      } else if (is("trimhead")) {
        trimhead = true;
      } else if (is("match")) {
        loose_name_matching = 1;
        c = peek_nonblank(false);
        if (is_digit(c) || c == '.') set_name_match_limit(gtdouble());
      } else {
        errmsg("Unrecognized string in format command:", word);
      }
    }
  }
  // The values of rescaled continuous characters are stored once their blocks end.
  if (data_type != CONTINUOUS) finish_rescaling();
  if (data_type != type_before) initialize_mask();
}

void MatrixReader::read_plain_rows() {
  if (data_type == CONTINUOUS && celldim != 4)
    errmsg("To read data as continuous, must set nstates to 32 before reading matrix");
  if (data_type == PROTEINS && celldim != 4)
    errmsg("To read data as protein, must set nstates to 32 before reading matrix");
  for (int t = 0; t < nt; ++t) {
    store_name(t, read_name());
    name_lengther(taxname[t]);
    dildit(t, nt, "Reading matrix");
    for (int c = 0; c < nc;) {
      if (data_type == LANDMARK) {
        const int next = data_kind(CharKind::landmarks).read_cells(c, land_dims, t, t == 0);
        if (next > nc) errmsg("Too many landmark configurations (number of characters set too low?)");
        // A row that ends before its configurations leaves the rest out, as
        // in a block; reading on at its line end would never get further.
        if (next == c) break;
        c = next;
        continue;
      }
      if (data_type != CONTINUOUS) peek_nonblank(false);
      read_cell(t, c, t == 0, false);
      ++c;
    }
  }
  named_taxa = nt;
  chars_read = nc;
}

void MatrixReader::trim_gaps() {
  const uint32_t gap = tmpmask[static_cast<unsigned char>('-')];
  const int end = first_char + width;
  for (int t = 0; t < nt; ++t) {
    if (!seen[t]) continue;
    if (trimtail)
      for (int c = end - 1; c >= first_char && matrix_cell(t, c) == gap; --c) set_matrix_cell(t, c, MISSING);
    if (trimhead)
      for (int c = first_char; c < end && matrix_cell(t, c) == gap; ++c) set_matrix_cell(t, c, MISSING);
  }
}

void MatrixReader::end_block() {
  int rows = 0;
  for (int t = 0; t < nt; ++t) rows += seen[t];
  ++blocks_read;
  if (verbose) {
    erdil_forgood();
    myp("\nBlock %i: %i taxa (%i total), %i characters (%i total)", blocks_read, rows, named_taxa, width,
        first_char + width);
  }
  if ((data_type == DNA || data_type == PROTEINS) && !read_gaps_as_missing && (trimtail || trimhead)) trim_gaps();
  for (int c = first_char; c < first_char + width; ++c) charcodes[c].block = blocks_read;
  first_char += width;
  chars_read = first_char;
  loose_name_matching = 0;
}

void MatrixReader::read_blocks(unsigned char* seen_flags) {
  seen = seen_flags;
  std::vector<int> marked;
  for (;;) {
    // One block: rows until "&", ";" or 0x04.
    std::memset(seen, 0, static_cast<size_t>(nt));
    width = 0;
    if (data_type == CONTINUOUS && celldim != 4)
      errmsg("To read data as continuous, must set nstates to 32 before reading matrix");
    if (data_type == PROTEINS && celldim != 4)
      errmsg("To read data as protein, must set nstates to 32 before reading matrix");
    int rows = 0;
    int next;
    while ((next = peek_nonblank(false)) != '&' && next != ';' && next != 4) {
      if (next == EOF) end_of_input_error();
      if (rows == nt) errmsg("Error reading block", block_number(), ": can't have more than", nt, "taxa in a block");
      const std::string name = read_name();
      int taxon = find_block_taxon(name, marked);
      // A name matched whole (not by its leading part) must name the same taxon.
      if (taxon >= 0 && !loose_name_matching && !istripledot && last_cut_value_is == static_cast<int>(name.size()))
        written.check_row(taxon, last_written, block_number());
      if (taxon < 0) {
        if (named_taxa == nt) {
          spewem(fmt("Error reading block %i:", block_number()), name, "?");
          errmsg("All taxon names already defined");
        }
        taxon = named_taxa++;
        store_name(taxon, name);
        name_lengther(name.c_str());
        cut_name_to[taxon] = static_cast<uint16_t>(std::min(last_cut_value_is, 65535));
        marked.assign(1, taxon);
      }
      for (int t : marked)
        if (seen[t])
          errmsg(fmt("Error reading block %i:", block_number()), "each taxon can appear only once -", name,
                 "appears twice");
      for (int t : marked) seen[t] = 1;
      dildit(rows, nt, fmt("Reading block %i", block_number()).c_str());

      // The cells of the row, up to the line end.
      const bool first_row = rows == 0;
      const int limit = first_row ? nc : first_char + width;
      int c = first_char;
      for (;;) {
        const int s = peek_nonblank(true);
        if (s == '\n' || s == EOF) break;
        if (c >= limit) {
          if (first_row)
            errmsg(fmt("Error reading block %i, taxon %s: too many characters", block_number(), name), "\n   char.",
                   nc - 1, "(last char.) should be followed by newline");
          errmsg(fmt("Error reading block %i: too many", block_number()), "chars. for", name);
        }
        if (data_type == LANDMARK) {
          const int after = data_kind(CharKind::landmarks).read_cells(c, land_dims, taxon, first_row);
          if (after > nc) errmsg("Too many landmark configurations (number of characters set too low?)");
          // The configurations stop where the row gives none (the start of
          // the next block): reading on there would never get further.
          if (after == c) break;
          c = after;
          continue;
        }
        read_cell(taxon, c, false, true);
        ++c;
      }
      if (first_row)
        width = c - first_char;
      else if (c < limit && data_type != LANDMARK)  // a landmark row may leave configurations out
        errmsg(fmt("Error reading block %i: too few", block_number()), "chars. for", name);
      // Rows naming several taxa ("...") fill all of them.
      for (int t : marked)
        if (t != taxon)
          for (int k = first_char; k < first_char + width; ++k) set_matrix_cell(t, k, matrix_cell(taxon, k));
      ++rows;
    }
    // A ";" that the end of the file stands for ends the matrix too: the
    // writer leaves a block matrix so when it writes no settings after it.
    end_block();
    previous_type = data_type;
    if (next == ';') return;
    gtch();
    read_block_options();
  }
}

const char* type_name(int bit) {
  switch (bit) {
    case NUMERIC:
      return "numeric";
    case DNA:
      return "DNA";
    case PROTEINS:
      return "proteins";
    case CONTINUOUS:
      return "continuous";
    default:
      return "landmark";
  }
}

// Dimensions that the node arrays can hold.
void check_dimensions() {
  if (nt > (INT32_MAX - 2) / 2 || nc > INT32_MAX / 4) ramerr();
}

// The type of the random matrix: continuous, or the type of generated
// discrete characters (numeric after landmark data: random landmark
// configurations are not made).
int random_data_type() { return data_type == CONTINUOUS ? CONTINUOUS : generated_data_type(); }

// The random matrix of "xread /": states 0 to states - 1, or thousandths
// below 10 for continuous data.
void fill_random(int states) {
  for (int c = 0; c < nc; ++c) {
    CharCode& cc = charcodes[c];
    cc.datatype = static_cast<uint8_t>(random_data_type());
    if (data_type == CONTINUOUS) cc.continuous = cc.additive = 1;
  }
  for (int t = 0; t < nt; ++t) {
    std::snprintf(taxname[t], static_cast<size_t>(Namesize), "TAX%i", t);
    for (int c = 0; c < nc; ++c) {
      if (data_type == CONTINUOUS) {
        const auto r = static_cast<uint32_t>(std::rand() % 10000);
        set_matrix_cell(t, c, r | (r << 16));
      } else {
        set_matrix_cell(t, c, states ? 1u << (std::rand() % states) : MISSING);
      }
    }
  }
}

}  // namespace

void set_rd_mask(int letter, int state) { set_union(letter, 1u << state); }

void initialize_mask() {
  switch (celldim) {
    case 1:
      MISSING = 0xff;
      INAPPSET = 0x7f;
      break;
    case 4:
      MISSING = 0xffffffffu;
      INAPPSET = 0x7fffffff;
      break;
    default:
      MISSING = 0xffff;
      INAPPSET = 0x7fff;
      break;
  }
  std::fill(std::begin(tmpmask), std::end(tmpmask), 0u);
  if (data_type == DNA) {
    for (int d = 0; d < 8; ++d) set_rd_mask('0' + d, d);
    set_rd_mask('A', 0);
    set_rd_mask('G', 1);
    set_rd_mask('C', 2);
    set_rd_mask('T', 3);
    set_rd_mask('U', 3);
    set_rd_mask('-', 4);
    constexpr uint32_t A = 1, G = 2, C = 4, T = 8;
    set_union('R', A | G);
    set_union('Y', C | T);
    set_union('M', A | C);
    set_union('K', G | T);
    set_union('S', G | C);
    set_union('W', A | T);
    set_union('B', G | C | T);
    set_union('D', A | G | T);
    set_union('H', A | C | T);
    set_union('V', A | G | C);
    set_union('N', A | G | C | T);
    tmpmask[static_cast<unsigned char>('?')] = MISSING;
    tmpmask[static_cast<unsigned char>('*')] = 0x7f;
  } else if (data_type == PROTEINS) {
    for (int d = 0; d < 10; ++d) set_rd_mask('0' + d, d);
    for (int s = 0; protein_letters[s]; ++s) set_rd_mask(protein_letters[s], s);
    set_rd_mask('-', 21);
    set_union('B', (1u << 2) | (1u << 11));
    set_union('Z', (1u << 3) | (1u << 13));
    set_union('X', MISSING);
    tmpmask[static_cast<unsigned char>('?')] = MISSING;
    tmpmask[static_cast<unsigned char>('*')] = (1u << 21) - 1;
  } else {
    for (int d = 0; d < 8; ++d) set_rd_mask('0' + d, d);
    if (celldim > 1) {
      set_rd_mask('8', 8);
      set_rd_mask('9', 9);
      for (int s = 10; s < 16; ++s) set_rd_mask('A' + s - 10, s);
    }
    if (celldim == 4) {
      for (int s = 16; s < 32; ++s) set_rd_mask('A' + s - 10, s);
      set_union('X', MISSING);
    }
    tmpmask[static_cast<unsigned char>('?')] = MISSING;
    tmpmask[static_cast<unsigned char>('-')] = MISSING;
    tmpmask[static_cast<unsigned char>('*')] = static_cast<uint32_t>(INAPPSET);
  }
  std::fill(std::begin(anti_mask), std::end(anti_mask), 0);
  for (int code = 0; code < 255; ++code) {
    const uint32_t set = tmpmask[code];
    if (set && !(set & (set - 1))) anti_mask[__builtin_ctz(set)] = static_cast<unsigned char>(code);
  }
}

void set_state_mask() {
  std::memcpy(state_mask, "0123456789ABCDEFGHIJKLMNOPQRSTUV", 33);
  if (types_read & DNA) std::memcpy(dna_mask, "AGCT-", 6);
  if (types_read & PROTEINS) std::memcpy(prot_mask, "ACDEFGHIKLMNPQRSTVWYU-", 23);
}

void xreadcom() { read_matrix(0, 0, 0); }

void make_empty_matrix(int characters, int taxa, int continuous, int cell_bytes) {
  set_cell_format(NUMERIC, cell_bytes);
  read_matrix(characters, taxa, continuous);
}

void read_matrix(int characters, int taxa, int continuous) {
  search_hooks.refuse_while_resampling();
  int random_states = -1;
  bool random = false;
  bool from_tree = false;       // "+": the data evolve on a tree of the old data set
  std::vector<int> model_tree;  // that tree, kept while the old data set goes
  int model_stasis = 0;
  if (taxa == 0) {
    const int c = [] {
      const Keep<int> quotes = keep_ignore_quotes(1);
      return peep();
    }();
    switch (c) {
      case '!':
      case '*':
      case '-':
      case ':':
      case '[':
        gtch();
        data_needs.write_matrix(c, nullptr);
        return;
      case '=':
        gtch();
        changedatcom();
        return;
      case '<':
      case '>':
      case '&': {
        gtch();
        data_needs.simulate_characters(c);
        data_set.ccodetag = 0;
        on_characters_changed.run();
        set_charcodes();
        return;
      }
      case '+': {
        gtch();
        nodaterror("generating data from a tree");
        ask("tree nr.");
        if (gotc('!')) {
          // The tag tree, with the branch lengths written in its tags.
          const int* tree = data_needs.tag_lengths_tree();
          model_tree.assign(tree, tree + nodz);
          model_stasis = -1;
        } else {
          const int n = gtnu();
          isatree(n);
          const int* tree = tree_hooks.tree(n);
          model_tree.assign(tree, tree + nodz);
          ask("prob. stasis");
          const double p = gtdouble();
          model_stasis = p < 0 ? -1 : static_cast<int>((p + 1e-8) * 100);
          if (model_stasis < 0 || model_stasis > 10000) errmsg("Probability of stasis must be 0-100");
        }
        ask("nchar.");
        characters = gtnu();
        if (characters < 0) errmsg("Must specify number of characters");
        ask("states");
        random_states = gtnu();
        if (random_states < 0) random_states = 2;
        taxa = nt;
        from_tree = true;
        celldim = random_states <= 8 ? 1 : random_states <= 16 ? 2 : 4;
        maxstate = 8 * celldim;
        if (characters > 0 && random_states > 8 * celldim)
          errmsg("With current settings, can have", 8 * celldim, "states at the most");
        randinit();
        break;
      }
      case '/': {
        gtch();
        random = true;
        characters = gtnu();
        taxa = gtnu();
        if (characters < 0) errmsg("Must specify number of characters");
        if (taxa < 4) errmsg("Must specify number of taxa (4 or more)");
        random_states = gtnu();
        if (random_states < 0) random_states = 2;
        if (characters > 0 && random_states > 8 * celldim)
          errmsg("With current settings, can have", 8 * celldim, "states at the most");
        if (data_type == CONTINUOUS && celldim != 4)
          errmsg("To read data as continuous, must set nstates to 32 before reading matrix");
        randinit();
        break;
      }
      default:
        break;
    }
  }
  const bool from_input = taxa == 0;
  hold_breaks(true);

  const bool typos_on = admit_typos != 0;
  const bool replacing = datatag != 0;
  if (!datatag) {
    data_kind(CharKind::landmarks).forget();
    if (typos_on) {
      release_typo_matrix();
    }
  } else {
    warnem("Data from:\n\n      ", dataname, "\n\nwill be replaced with data from:\n\n      ", current_input_name(),
           "\n");
  }
  // Memory left locked by an earlier read that failed after the data were locked goes too.
  if (datonlytag) wipe_dataset();
  // The jobs of a master were given the data it had: new data end parallel mode.
  if (!iamslave) parallel_hooks.leave_parallel_mode();
  const ErrorNote no_data(no_data_note(replacing));
  const int old_nt = nt, old_nc = nc;

  start_new_data_set();
  initialize_mask();

  if (from_input) {
    // The dimensions are taken only when both are valid.
    print_title();
    const int declared_nc = gtnu();
    if (declared_nc < 0) errmsg("Must specify number of characters");
    const int declared_nt = gtnu();
    if (declared_nt < 4) errmsg("Must specify number of taxa (4 or more)");
    data_set.nc = declared_nc;
    data_set.nt = declared_nt;
  } else {
    data_set.nc = std::max(characters, 0);
    data_set.nt = taxa;
    if (nt < 4) errmsg("Must specify number of taxa (4 or more)");
  }
  if (iamslave && data_needs.sector_task() && (nc > old_nc || nt > old_nt)) {
    myp("Dimensions of new data set (%ix%i) exceed those of inherited data (%ix%i)", nc, nt, old_nc, old_nt);
    parallel_hooks.refuse_in_task();
    parallel_hooks.leave_parallel_mode();
  }

  MatrixReader reader;
  {
    // Blocks of other types change the missing entry while the cells are
    // read; the data set's one comes back after them.
    Keep<uint32_t> missing(MISSING);
    check_dimensions();
    {
      Keep<int> generating(generating_from_tree, from_tree ? 1 : 0);
      lay_out_data_set();
    }
    ArenaMark high_scratch(ArenaMark::High);  // the reader's own scratch, taken from the high end

    set_read_defaults(0);
    for (int i = 0; i < nc; ++i) charcodes[i].states = 1000000;  // until the derived values are computed
    for (int t = 0; t < nt; ++t) {
      taxact[t] = 1;
      for (int c = 0; c < nc; ++c) set_matrix_cell(t, c, MISSING);
    }

    nblocks = 0;
    if (from_input) {
      const int c = peek_nonblank(false);
      if (c == '&' || c == 4) {
        gtch();
        reader.blocks = true;
        cut_name_to = static_cast<uint16_t*>(zhiram(2 * static_cast<uint64_t>(nt)));
        reader.read_block_options();
        for (int t = 0; t < nt; ++t) {
          taxname[t][0] = '\0';
          for (int k = 0; k < nc; ++k) set_matrix_cell(t, k, tmpmask[static_cast<unsigned char>('?')]);
        }
      }
    }
    types_read = random ? random_data_type() : 0;

    if (from_tree) {
      data_needs.generate_on_tree(model_tree.data(), random_states, model_stasis);
      types_read = generated_data_type();
    } else if (random) {
      fill_random(random_states);
    } else if (!from_input) {
      // An empty matrix for the window's dialog.
      if (continuous > 0 && celldim != 4)
        errmsg("To read data as continuous, must set nstates to 32 before reading matrix");
      for (int t = 0; t < nt; ++t) std::snprintf(taxname[t], static_cast<size_t>(Namesize), "Taxon%i", t);
      for (int c = 0; c < nc; ++c) {
        CharCode& cc = charcodes[c];
        const bool cont = c < continuous;
        cc.datatype = static_cast<uint8_t>(cont ? CONTINUOUS : NUMERIC);
        cc.continuous = cc.additive = cont ? 1 : 0;
        for (int t = 0; t < nt; ++t) set_matrix_cell(t, c, cont ? CONT_MISSING : MISSING);
      }
    } else if (reader.blocks) {
      reader.read_blocks(static_cast<unsigned char*>(zhiram(static_cast<uint64_t>(nt))));
    } else {
      reader.read_plain_rows();
    }

    reader.finish_rescaling();
    if (!cont_scale_back && nc > 0 && charcodes[0].datatype == CONTINUOUS) {
      int leading = 0;
      while (leading < nc && charcodes[leading].datatype == CONTINUOUS) ++leading;
      data_set.cont_scale_back = loram_of<ContScale>(static_cast<uint64_t>(leading));
      for (int i = 0; i < leading; ++i) cont_scale_back[i] = ContScale();
    }

    if (reader.named_blocks) {
      blocks_were_named = 1;
      if (data_kind(CharKind::landmarks).units())
        errmsg("Sorry, if data matrix contains landmarks, blocks cannot be named data matrix");
      reader.block_names.resize(static_cast<size_t>(reader.blocks_read) + 1);
      blockname = loram_of<char*>(reader.block_names.size());
      for (size_t b = 0; b < reader.block_names.size(); ++b) {
        const std::string& name = reader.block_names[b];
        if (name.empty() && b) {
          blockname[b] = nullptr;
          continue;
        }
        blockname[b] = static_cast<char*>(loram(name.size() + 1));
        std::memcpy(blockname[b], name.c_str(), name.size() + 1);
      }
    }
    if (reader.blocks) cut_name_to = nullptr;

    if (nc > 0 && !charcodes[0].datatype) charcodes[0].datatype = NUMERIC;
    for (int c = 1; c < nc; ++c)
      if (!charcodes[c].datatype) charcodes[c].datatype = charcodes[c - 1].datatype;

    if (reader.blocks) {
      // Blocks that end early (with ";" or the end of the file) may name fewer
      // taxa than declared, but never fewer than a matrix needs.
      if (reader.named_taxa < 4) myerr("Only %i taxon names defined: a matrix needs 4 taxa or more", reader.named_taxa);
      if (reader.named_taxa < nt) {
        if (warning)
          warnem(" \n", "Number of taxa set to", fmt("%i,", nt), "but only", reader.named_taxa,
                 "taxon names defined.\nNumber of taxa will be re-set to", reader.named_taxa);
        else
          warnem("Number of taxa set to", fmt("%i,", nt), "but only", reader.named_taxa,
                 "taxon names defined.\nNumber of taxa will be re-set to", reader.named_taxa);
        for (int t = reader.named_taxa; t < nodz; ++t) {
          taxname[t] = nullptr;
          matrix[t] = nullptr;
          matrix1[t] = nullptr;
          matrix4[t] = nullptr;
        }
        set_data_dimensions(reader.named_taxa, nc);
        size_trees_for_taxa();
      }
      if (reader.chars_read != nc) {
        const std::string which = reader.chars_read == nc - 1
                                      ? fmt("%i, but character %i", nc, nc - 1)
                                      : fmt("%i, but characters %i-%i", nc, reader.chars_read, nc - 1);
        warnem("Number of characters set to", which, "undefined\nNumber of chars. will be re-set to",
               reader.chars_read);
        set_data_dimensions(nt, reader.chars_read);
      }
    }
    for (int c = 0; c < nc && charcodes[c].datatype == CONTINUOUS; ++c)
      for (int t = 0; t < nt; ++t)
        if (matrix_cell(t, c) == MISSING) set_matrix_cell(t, c, CONT_MISSING);

    if (types_read & (types_read - 1)) {
      erdil_forgood();
      std::vector<const char*> names;
      for (int bit = NUMERIC; bit <= LANDMARK; bit <<= 1)
        if (types_read & bit) names.push_back(type_name(bit));
      std::string list;
      for (size_t i = 0; i < names.size(); ++i) {
        if (i) list += ", ";
        if (i + 1 == names.size()) list += "and ";
        list += names[i];
      }
      joinem("Data were read as mixed types: ", list, " \n");
    }
  }

  set_state_mask();
  nblocks = reader.blocks_read;
  xread_names_as_written = from_input ? reader.names_as_written() : std::vector<std::string>();
  on_cells_read.run();

  if (random)
    dataname = fmt("Random Data (%i states)", random_states);
  else if (from_tree)
    dataname = model_stasis > 0 ? fmt("Data, p(stasis)=%.2f", model_stasis / 100.0) : "Data (jukes-cantor)";
  else if (!from_input)
    dataname = "New Matrix";
  else
    dataname = current_input_name();

  finish_data_read(typos_on);
  if (from_tree) data_needs.keep_model_tree(model_tree, model_stasis);
}
