// Dollar conversions: "$" followed by a string variable or by one of twenty
// conversion words becomes text inside any command: the characters held in
// the variable, or the name of a taxon, character, state, block, group,
// host, set of ambiguous homology or taxonomic group, the name of the data
// file, of forfiles' current file or of the working directory, the next word
// of a script text file, or the letters of a bit set. A modifier after the
// word cuts the text at a character, fits it into a field, drops its first
// characters or picks one of its backslash-separated segments. The text is
// read on as expansion text of the macro reader, never longer than its buffer.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "links/links.h"
#include "macro/macro_state.h"
#include "trees/trees.h"

namespace {

// The kinds of conversion words (makedollars).
enum Word {
  TAXON = 1,
  CHARACTER = 2,
  STATE = 3,
  HOST = 4,
  DATASET = 5,
  TTAG = 6,
  BLOCK = 7,
  HIFSTRING = 8,
  AGROUP = 9,
  TGROUP = 10,
  XGROUP = 11,
  HGROUP = 12,
  TAXONOMY = 13,
  CURFILE = 14,
  CURWD = 15,
  BITSET = 16,
  DNABITSET = 17,
  PROTBITSET = 18,
  ALNSET = 19,
  ALNGRP = 20,
};

constexpr int MAX_TEXT = STR_SPACE - 1;  // characters of a conversion's text
constexpr int MAX_WORD = 10000;          // characters of a word read from a script file
constexpr int MAX_CWD = 160;             // characters of the working directory
constexpr int GROUPS = 32;               // groups of taxa, characters and hosts
constexpr int LANDMARK_TYPE = 16;        // the data type of landmark configurations

[[noreturn]] void too_long() { errmsg("Cannot make string conversion so long ( max. 8500)"); }

// The modifier written right after the word or variable.
struct Modifier {
  int cut = 0;         // '<': keep what comes before cut_at, '>': what comes after it
  int cut_at = 0;      // the character of the cut
  int width = 0;       // fit into this many characters (0: as it is)
  bool right = false;  // the field is right-aligned
  int drop = 0;        // leading characters dropped
  int segment = -1;    // the backslash-separated segment kept (-1: none)
};

// A count of a modifier: a whole number from 0 below limit.
int modifier_number(int limit) {
  const int n = imacnu();
  if (n < 0) errmsg("String conversions need a number of 0 or more after \":\"");
  if (n >= limit) too_long();
  return n;
}

Modifier read_modifier() {
  Modifier m;
  const int c = next_in_stream();
  if (c == '<' || c == '>') {
    truly_clean_gtch();
    m.cut = c;
    m.cut_at = truly_clean_gtch();
    return m;
  }
  if (c != ':') return m;
  truly_clean_gtch();
  bool drop = false, right = false;
  if (next_in_stream() == '+') {
    truly_clean_gtch();
    drop = true;
  }
  if (next_in_stream() == '-') {
    truly_clean_gtch();
    right = true;
  }
  if (next_in_stream() == ':') {
    truly_clean_gtch();
    m.segment = modifier_number(STR_SPACE - 1);
    return m;
  }
  const int n = modifier_number(STR_SPACE);
  if (drop)
    m.drop = n;
  else {
    m.width = n;
    m.right = right;
  }
  return m;
}

// A number that may not be negative (the table gives it an upper limit only).
int counted(const char* message) {
  const int n = imacnu();
  if (n < 0) myerr(message, n);
  return n;
}

// The next word of a script text file: white space passed over, then the
// characters up to the next white space, which is taken with it.
std::string script_file_word() {
  int slot = -1;
  FILE* file = getdafp(&slot);
  int c;
  do {
    c = std::fgetc(file);
    if (c == '\n') pluslins();
  } while (c != EOF && std::isspace(c));
  std::string word;
  while (c != EOF && !std::isspace(c)) {
    if (static_cast<int>(word.size()) == MAX_WORD - 1) errmsg("String too long, can't convert it");
    word += static_cast<char>(c);
    c = std::fgetc(file);
  }
  if (c == '\n') pluslins();
  return word;
}

std::string working_directory() {
  std::error_code failed;
  std::string path = std::filesystem::current_path(failed).string();
  if (failed) path.clear();
  if (static_cast<int>(path.size()) > MAX_CWD) path.resize(MAX_CWD);
  // The path becomes command text: one that would be read as commands is refused.
  if (breaks_commands(path))
    errmsg("The working directory holds ; , % @@ or control characters, which would be read as commands");
  std::replace(path.begin(), path.end(), ' ', '^');
  return path;
}

// The letters of the bits set in n: 0 to 9, then A to V.
std::string bit_letters(int n) {
  if (!n) return " ";
  std::string text;
  const uint32_t bits = static_cast<uint32_t>(n);
  for (int b = 0; b < 32; ++b)
    if (bits >> b & 1) text += static_cast<char>(b < 10 ? '0' + b : 'A' + b - 10);
  return text;
}

std::string dna_letter(int n) {
  if (n < 0 || n > 15) errmsg("A dna bit-set cannot exceed 15!");
  if (!n) return " ";
  fill_antidnamask();
  return std::string(1, antidnamask[n]);
}

std::string protein_letter(int n) {
  constexpr int LAST_BIT = 21;
  if (n < 0 || n > 1 << LAST_BIT) myerr("A protein bit-set cannot exceed %i!", 1048576);
  if (!n) return " ";
  if (n == 2052) return "B";
  if (n == 8200) return "Z";
  const uint32_t bits = static_cast<uint32_t>(n);
  if (bits & (bits - 1)) errmsg("Unknown protein polymorphism");
  return std::string(1, prot_mask[std::countr_zero(bits)]);
}

std::string state_name(int c, int s) {
  const CharCode& code = charcodes[c];
  if (code.datatype == LANDMARK_TYPE) {
    const int points = data_kind(CharKind::landmarks).points(c);
    if (s < 0 || s >= points) myerr("Character (landmark config.) %i doesn't have a landmark %i", c, s);
  } else if (s < 0 || s >= std::max(code.numstates, code.allstates)) {
    myerr("Character %i doesn't have a state %i", c, s);
  }
  const int points = data_kind(CharKind::landmarks).points(c);
  const int slots = points >= 0 ? points : maxstate;
  const char* name = charnames && charnames[c] && statenames && statenames[c] && s < slots ? statenames[c][s] : nullptr;
  if (name && *name) return name;
  return fmt(code.datatype == LANDMARK_TYPE ? "Land. %i" : "State %i", s);
}

bool group_defined(uint32_t defined, int g) { return defined >> g & 1; }

std::string text_or_empty(const char* text) { return text ? text : ""; }

// Set n of ambiguous homology, counted among the sets in use.
const AmbalnSet& ambaln_set_in_use(int n) {
  int seen = 0;
  for (int i = 0; ambalnbase && i < ambalnbassiz; ++i)
    if (ambalnbase[i].in_use && seen++ == n) return ambalnbase[i];
  myerr("No align set number %i", n);
}

// The name of part group of level level of set n in use.
const std::string& ambaln_group_name(int n, int level, int group) {
  const AmbalnSet& s = ambaln_set_in_use(n);
  if (level >= s.levels) myerr("Align set %i does not have a level %i", n, level);
  if (group >= s.groups[static_cast<size_t>(level)])
    myerr("Level %i of Align set %i does not have a group %i", level, n, group);
  return s.part_names[static_cast<size_t>(level)][static_cast<size_t>(group)];
}

// The text of a conversion word, its arguments read; *blank_if_empty is set
// for the words whose empty text becomes a blank under set +.
std::string word_text(int word, bool* blank_if_empty) {
  *blank_if_empty = false;
  switch (word) {
    case TAXON: {
      const int t = imacnu();
      isatax(t);
      return taxname[t];
    }
    case CHARACTER: {
      const int c = imacnu();
      isachar(c);
      if (charnames && charnames[c] && *charnames[c]) return charnames[c];
      return fmt("Char. %i", c);
    }
    case STATE: {
      const int c = imacnu();
      isachar(c);
      return state_name(c, gtnu());
    }
    case HOST:
      return parallel_hooks.host_name(imacnu());
    case DATASET:
      if (!datatag) errmsg("No data file has been read!");
      return dataname;
    case TTAG: {
      *blank_if_empty = true;
      const int n = imacnu();
      const bool tags = txtdatin && txtr && txtrmsg;
      if (n < 0 || (tags && (n >= txtr[nt] || n >= nodz))) myerr("No node %i in tagged tree", n);
      return tags ? text_or_empty(txtrmsg[n]) : "";
    }
    case BLOCK: {
      const int b = counted("No block %i");
      if (b > nblocks) myerr("Only %i blocks of data have been defined", nblocks);
      if (blockname && blockname[b] && *blockname[b]) return blockname[b];
      return fmt("Block %i", b);
    }
    case HIFSTRING:
      return script_file_word();
    case AGROUP: {
      const int g = counted("Cannot have more than 32 groups of taxa");
      if (g >= GROUPS) errmsg("Cannot have more than 32 groups of taxa");
      if (!datatag) errmsg("No data file has been read!");
      return group_defined(taxgroupdef, g) && taxgroupname ? text_or_empty(taxgroupname[g]) : "";
    }
    case TGROUP: {
      const int g = imacnu();
      if (g < 0 || g >= num_treegroups) myerr("No tree group %i (%i tree groups)", g, num_treegroups);
      const bool defined = treegroupdef && group_defined(treegroupdef[g / 32], g % 32);
      return defined && treegroupname ? text_or_empty(treegroupname[g]) : "";
    }
    case XGROUP: {
      const int g = counted("Cannot have more than 32 groups of characters");
      if (g >= GROUPS) errmsg("Cannot have more than 32 groups of characters");
      return datatag && group_defined(chargroupdef, g) && chargroupname ? text_or_empty(chargroupname[g]) : "";
    }
    case HGROUP: {
      const int g = counted("Cannot have more than 32 groups of hosts");
      if (g >= GROUPS) errmsg("Cannot have more than 32 groups of hosts");
      return text_or_empty(parallel_hooks.host_group_name(g));
    }
    case TAXONOMY: {
      *blank_if_empty = true;
      const int n = imacnu();
      if (!allow_taxonomy) errmsg("Taxonomy is not enabled");
      if (!datatag) errmsg("Cannot refer to taxonomy before reading matrix");
      if (n < 0 || !taxonomy_tree || n >= taxonomy_tree[nt]) myerr("No group %i in taxonomy", n);
      return taxonomy_names ? text_or_empty(taxonomy_names[n]) : "";
    }
    case CURFILE:
      *blank_if_empty = true;
      return text_or_empty(curfileis);
    case CURWD:
      *blank_if_empty = true;
      return working_directory();
    case BITSET:
      return bit_letters(imacnu());
    case DNABITSET:
      return dna_letter(imacnu());
    case PROTBITSET:
      return protein_letter(imacnu());
    case ALNSET: {
      *blank_if_empty = true;
      const int n = imacnu();
      if (n < 0) myerr("No align set number %i", n);
      find_nuclei();
      return ambaln_set_in_use(n).name;
    }
    default: {
      *blank_if_empty = true;
      const int n = imacnu();
      const int level = imacnu();
      const int group = imacnu();
      if (n < 0) myerr("No align set number %i", n);
      if (level < 0) myerr("Align set %i does not have a level %i", n, level);
      if (group < 0) myerr("Level %i of Align set %i does not have a group %i", level, n, group);
      find_nuclei();
      return ambaln_group_name(n, level, group);
    }
  }
}

// A variable named or numbered inside the text, between quotes: its value
// (quote '), or the value of the variable whose number it holds (quote ").
std::string quoted_value(const std::string& text, size_t* at) {
  const size_t open = *at;
  const char quote = text[open];
  const unsigned char first = static_cast<unsigned char>(open + 1 < text.size() ? text[open + 1] : 0);
  if (!std::isalnum(first)) errmsg("Variables within strings can be expanded only with simple expressions");
  size_t close = open + 1;
  while (close < text.size() && static_cast<unsigned char>(text[close]) > ' ' && text[close] != quote) ++close;
  if (close >= text.size() || text[close] != quote) errmsg("Each quote or single quote must be matched");
  const int cell = get_varnum_from(text.c_str() + open + 1, quote);
  double value = cell_value(cell);
  if (quote == '"') {
    if (!(value >= 0)) errmsg("No variable", fmt("%g", value), "!");
    if (!(value < Maxvars)) maxvarerr();
    value = cell_value(static_cast<int>(value));
  }
  *at = close + 1;
  return value_text(value);
}

// The source text as the conversion gives it: quoted variables and "%"
// run-file arguments in it expanded, at most the room of the buffer.
std::string expanded(const std::string& source) {
  std::string out;
  for (size_t i = 0; i < source.size() && static_cast<int>(out.size()) < MAX_TEXT;) {
    const char c = source[i];
    if (c == '\'' || c == '"') {
      out += quoted_value(source, &i);
    } else if (c == '%') {
      if (i + 1 < source.size()) {
        const int number = source[i + 1] - '0';
        const char* argument = number >= 0 && number <= give_narg() ? give_runarg(number) : nullptr;
        if (argument) out += argument;
      }
      i += 2;
    } else {
      out += c;
      ++i;
    }
  }
  if (static_cast<int>(out.size()) > MAX_TEXT) out.resize(MAX_TEXT);
  return out;
}

// The modifier applied; false when the result is a single blank at once.
bool apply(const Modifier& m, std::string& text) {
  if (m.cut) {
    const size_t at = text.find(static_cast<char>(m.cut_at));
    if (at != std::string::npos) text = m.cut == '<' ? text.substr(0, at) : text.substr(at + 1);
  } else if (m.segment >= 0) {
    size_t from = 0;
    for (int k = 0; k < m.segment; ++k) {
      from = text.find('\\', from);
      if (from == std::string::npos) return false;
      ++from;
    }
    text = text.substr(from, text.find('\\', from) - from);
  } else if (m.drop) {
    if (m.drop > static_cast<int>(text.size())) return false;
    text.erase(0, static_cast<size_t>(m.drop));
  } else if (m.width) {
    const size_t width = static_cast<size_t>(m.width);
    if (text.size() < width)
      text = m.right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
    else
      text = m.right ? text.substr(text.size() - width) : text.substr(0, width);
  }
  return true;
}

}  // namespace

int dollar_conversion() {
  const int next = peek_ahead();
  if (next != '(' && !std::isalnum(next)) return '$';
  MacroVars& v = macro_vars;
  std::string text;
  {
    const Keep<int> dollars = keep_ignore_dollars(1);
    v.makedollars = 0;
    macro_numbers.is_for_dollars = 1;
    const int cell = get_varnum('$');
    const Modifier m = read_modifier();
    bool blank_if_empty = false;
    const std::string source = cell >= 0 ? cell_string(cell) : word_text(v.makedollars, &blank_if_empty);
    text = expanded(source);
    if (text.empty() && blank_if_empty && add_dollar_space) text = " ";
    if (!apply(m, text))
      text = " ";
    else if (add_dollar_space)
      text += ' ';
    else if (text.empty())
      text = " ";
  }
  // Inside the text of another expansion, what is left of that text follows
  // the conversion, and reading goes on where that expansion would have.
  MacroReader& r = macro_reader;
  char* resume = getnext;
  if (r.macro_expend && getnext >= r.expansion_start && getnext < r.macro_expend) {
    text += getnext;
    resume = r.macro_resume;
  }
  if (static_cast<int>(text.size()) > MAX_TEXT) too_long();
  std::memcpy(str_space, text.c_str(), text.size() + 1);
  return begin_expansion(str_space, resume);
}
