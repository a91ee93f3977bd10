// The export command: the data set, its settings, the trees in memory and the
// tree tags written as a NEXUS file, the sequences as FASTA, the trees as
// plain Newick, or a landmark configuration as TPS.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "trees/trees.h"

FILE* nexusfile = nullptr;
char nex_tag_char = ' ';
const int* ttosav = nullptr;

namespace {

constexpr int DNA = 2;
constexpr int PROTEINS = 4;
constexpr int LANDMARK = 16;
constexpr int MAX_EXPORT_NAME = 31;
constexpr int FASTA_LINE = 60;
const char DNA_LETTERS[] = "AGCT-";
const char PROTEIN_LETTERS[] = "ACDEFGHIKLMNPQRSTVWYU-";
// Protein states: the twenty residues that NEXUS and FASTA readers name,
// then U (which NEXUS protein data lack) and the gap.
constexpr uint32_t RESIDUES = (1u << 20) - 1;
constexpr uint32_t U_STATE = 1u << 20;
constexpr uint32_t PROTEIN_GAP = 1u << 21;

// The symbols that states are written with: digits and then letters from A,
// the DNA letters, or the residue letters.
enum class Letters { numbers, dna, protein };

void put(std::string_view text) {
  if (nexusfile && !text.empty()) std::fwrite(text.data(), 1, text.size(), nexusfile);
}

// The options of one export command.
struct Options {
  bool pure_newick = false;            // =
  bool costs = false;                  // +
  bool trees = false;                  // *
  bool trees_only = false;             // -
  bool tags = false;                   // < or >
  int fasta = 0;                       // number of "!"
  bool tps = false;                    // |
  Letters letters = Letters::numbers;  // [ DNA letters, ] numbers; by default as the data type
};

Options read_options() {
  Options o;
  o.letters = data_type == DNA ? Letters::dna : data_type == PROTEINS ? Letters::protein : Letters::numbers;
  for (;;) {
    const int c = gtnb();
    switch (c) {
      case '*':
        o.trees = true;
        continue;
      case '-':
        o.trees_only = true;
        continue;
      case '<':
        o.tags = true;
        continue;
      case '>':
        o.tags = true;
        nex_tag_char = ':';
        continue;
      case '+':
        o.costs = true;
        continue;
      case '=':
        o.pure_newick = true;
        continue;
      case '!':
        ++o.fasta;
        continue;
      case '[':
        o.letters = Letters::dna;
        continue;
      case ']':
        o.letters = Letters::numbers;
        continue;
      case '|':
        o.tps = true;
        continue;
      case '&':
      case '(':
      case ')':
      case '.':
      case '{':
      case '}':
      case '@':
        continue;
      default:
        break;
    }
    if (c != EOF) ungtch();
    return o;
  }
}

void check_options(const Options& o) {
  if (o.tps) {
    if (o.fasta) errmsg("Cannot save as both Fasta and TPS");
    if (o.costs || o.trees || o.trees_only || o.tags || o.pure_newick || o.letters == Letters::dna)
      errmsg("Cannot save in TPS with costs or trees");
  }
  if (o.tags && !txtdatin) errmsg("No tree-tags to save!");
  if (o.fasta && (o.costs || o.trees || o.trees_only || o.tags))
    errmsg("Saving trees as FASTA doesn't allow saving trees/costs");
  if ((o.trees_only || o.tags) && !tree_hooks.in_memory() && !txtdatin) errmsg("No trees to save to NEXUS file!");
}

bool cell_is_missing(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }

// The symbol of state s in a matrix or a user type.
char state_symbol(int s, Letters letters) {
  switch (letters) {
    case Letters::dna:
      return s < 5 ? DNA_LETTERS[s] : '?';
    case Letters::protein:
      return s < 22 ? PROTEIN_LETTERS[s] : '?';
    default:
      return s < 10 ? static_cast<char>('0' + s) : static_cast<char>('A' + s - 10);
  }
}

// ---------------------------------------------------------------------------
// Taxa in trees
// ---------------------------------------------------------------------------

// How each taxon is written in a tree: its name when the name reads back as
// that taxon, else its number from 1. The flag tells which.
std::vector<std::pair<std::string, bool>> tree_taxa;
// The tree taxa are for a file that carries the matrix rows.
bool trees_follow_matrix = false;
// The trees go to a NEXUS file, where a TRANSLATE table can name the taxa
// written by number.
bool trees_in_nexus = false;

// Forgets the file when the command ends, also early through an error (the
// file itself is given up unless it was finished), and how it wrote its taxa.
struct OpenExport {
  ~OpenExport() {
    nexusfile = nullptr;
    tree_taxa.clear();
    trees_follow_matrix = trees_in_nexus = false;
  }
};

// The name reads in a tree as one name token (a token that starts with a
// digit could be taken as a number).
bool is_tree_token(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '@' && c != '.' && c != '?' && c != '_') return false;
  return true;
}

// A name in quotes, each quote in it doubled.
std::string quoted(const std::string& name) {
  std::string text = "'";
  for (char c : name) {
    if (c == '\'') text += c;
    text += c;
  }
  return text + "'";
}

// How a taxon is called in a NEXUS file (matrix rows, TAXLABELS, TRANSLATE):
// in quotes when it is empty or holds blanks, quotes or the punctuation of
// NEXUS, so that every reader takes it as one name.
std::string nexus_label(const std::string& name) {
  if (name.empty()) return quoted(name);
  for (unsigned char c : name)
    if (c <= ' ' || std::strchr("()[]{}/\\,;:=*'\"`+-<>", c)) return quoted(name);
  return name;
}

// What taxon t is called by in the file: the name of its matrix row, or,
// without the matrix, its name.
std::string file_label(int t) { return trees_follow_matrix ? export_taxon_name(t) : std::string(taxname[t]); }

// A name is written in a NEXUS tree only when the tree readers take it as
// one name token (no quotes: some readers take no quoted name with
// punctuation in a tree) and it reads back as that taxon: no other taxon
// reads back under the same name and, in a file with the matrix, the rows
// carry the name unchanged. In a NEXUS file the taxa are all written by name
// or all by number (with a TRANSLATE table): some readers take no mixture of
// the two. A plain Newick file has no table, and a number there names no
// taxon to other readers: every taxon goes by its name, in quotes where
// NEXUS needs them.
void prepare_tree_taxa() {
  if (!trees_in_nexus) {
    tree_taxa.assign(static_cast<size_t>(nt), {});
    for (int t = 0; t < nt; ++t) {
      const std::string name = taxname[t];
      tree_taxa[static_cast<size_t>(t)] = {nexus_label(name), true};
    }
    return;
  }
  tree_taxa.assign(static_cast<size_t>(nt), {});
  std::vector<std::string> read_back(static_cast<size_t>(nt));
  std::unordered_map<std::string, int> uses;
  for (int t = 0; t < nt; ++t) {
    read_back[static_cast<size_t>(t)] = trees_follow_matrix ? nexus_imported_name(file_label(t)) : taxname[t];
    ++uses[read_back[static_cast<size_t>(t)]];
  }
  bool all_by_name = true;
  for (int t = 0; t < nt; ++t) {
    const std::string name = taxname[t];
    const bool by_name =
        usetaxnames && is_tree_token(name) && read_back[static_cast<size_t>(t)] == name && uses[name] == 1;
    all_by_name = all_by_name && by_name;
    tree_taxa[static_cast<size_t>(t)] =
        by_name ? std::make_pair(name, true) : std::make_pair(std::to_string(t + 1), false);
  }
  if (trees_in_nexus && !all_by_name)
    for (int t = 0; t < nt; ++t) tree_taxa[static_cast<size_t>(t)] = {std::to_string(t + 1), false};
}

const std::pair<std::string, bool>& tree_taxon(int t) {
  if (static_cast<int>(tree_taxa.size()) != nt) prepare_tree_taxa();
  return tree_taxa[static_cast<size_t>(t)];
}

// The tag tree goes into a NEXUS file with its trees ("*" and "-"): the
// tags are written so that other readers take them (tag_for_readers), not
// after a blank or ":".
bool tags_for_readers = false;

// A decimal number, as readers take a branch length.
bool is_number(std::string_view text) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i > from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool whole = digits(), fraction = false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digits();
  }
  if (!whole && !fraction) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == text.size();
}

// A tag as other readers take it after a node: a number as the branch
// length (":0.5"); a text and a number after its last ":" (a support and a
// length, "90:0.5") as a comment and the length ("[90]:0.5"); anything else
// in a comment ("[tag]"). No node gets a label of its own: some readers
// refuse labels of internal nodes in a block with a TRANSLATE table. Brackets
// in a tag are written as braces, since some readers do not nest comments.
std::string tag_for_readers(std::string tag) {
  if (tag.empty()) return tag;
  if (is_number(tag)) return ":" + tag;
  std::string length;
  const size_t colon = tag.rfind(':');
  if (colon != std::string::npos && colon && is_number(std::string_view(tag).substr(colon + 1))) {
    length = tag.substr(colon);
    tag.resize(colon);
  }
  for (char& c : tag)
    if (c == '[' || c == ']') c = c == '[' ? '{' : '}';
  return "[" + tag + "]" + length;
}

// The text of the subtree of node: children in increasing number, terminals
// as tree_taxon gives them; with tags, every node's tag follows it.
std::string subtree_text(const int* tree, int node, char** tags) {
  const int count = tree[nt];
  std::vector<std::vector<int>> children(static_cast<size_t>(count > nt ? count : nt + 1));
  for (int i = 0; i < count; ++i) {
    if (i == nt) continue;
    const int p = tree[i];
    if (p >= nt && p < count && p != i) children[static_cast<size_t>(p)].push_back(i);
  }
  std::string text;
  auto terminal = [&](int t) {
    const auto& [name, is_name] = tree_taxon(t);
    text += name;
    if (!tags) {
      if (is_name) text += ' ';
      return;
    }
    if (tags_for_readers) {
      text += tag_for_readers(tags[t]);
      return;
    }
    text += nex_tag_char;
    text += tags[t];
  };
  if (node < nt) {
    terminal(node);
    return text;
  }
  // Depth-first without recursion: the node and the next child to write.
  std::vector<std::pair<int, size_t>> stack{{node, 0}};
  text += '(';
  while (!stack.empty()) {
    auto& [v, next] = stack.back();
    const auto& kids = children[static_cast<size_t>(v)];
    if (next == kids.size()) {
      text += ')';
      if (tags && tags_for_readers) {
        text += tag_for_readers(tags[v]);
      } else if (tags && (nex_tag_char == ' ' || v != nt)) {
        if (nex_tag_char != ' ') text += nex_tag_char;
        text += tags[v];
      }
      stack.pop_back();
      continue;
    }
    if (next) text += ',';
    const int child = kids[next++];
    if (child < nt) {
      terminal(child);
    } else if (child < count && stack.size() < static_cast<size_t>(count)) {
      text += '(';
      stack.emplace_back(child, 0);
    }
  }
  return text;
}

// ---------------------------------------------------------------------------
// NEXUS data block and settings
// ---------------------------------------------------------------------------

int largest_allstates() {
  int most = 0;
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].allstates > most) most = charcodes[c].allstates;
  return most;
}

// A protein cell that holds every residue means any residue: missing, when
// gaps are no state or the cell holds the gap as well ("?" to every
// reader), else every residue but the gap (U, which no reader names, left
// out). Other cells are written by their states; a cell with U among them
// has no NEXUS form (0).
char protein_cell(uint32_t cell, bool gaps, uint32_t& states) {
  states = cell;
  if ((cell & RESIDUES) != RESIDUES) return cell & U_STATE ? 0 : 1;
  if (!gaps || (cell & PROTEIN_GAP)) return '?';
  states = RESIDUES;
  return 1;
}

void write_cell(uint32_t cell, Letters letters, bool gaps, std::string& row) {
  if (cell_is_missing(cell)) {
    row += '?';
    return;
  }
  if (letters == Letters::protein) {
    const char kind = protein_cell(cell, gaps, cell);
    if (kind != 1) {
      row += '?';
      return;
    }
  }
  const bool several = (cell & (cell - 1)) != 0;
  if (several) row += '{';
  for (int s = 0; s < 32; ++s)
    if (cell & (1u << s)) row += state_symbol(s, letters);
  if (several) row += '}';
}

// Gaps are a state of the letters written when they are read so now, or when
// a cell that is not written as missing holds the gap.
bool gaps_are_a_state(Letters letters) {
  if (!read_gaps_as_missing) return true;
  const uint32_t gap = letters == Letters::dna ? 1u << 4 : PROTEIN_GAP;
  for (int t = 0; t < nt; ++t)
    for (int c = 0; c < nc; ++c) {
      const uint32_t cell = matrix_cell(t, c);
      if ((cell & gap) && !cell_is_missing(cell)) return true;
    }
  return false;
}

// The data checks, made before the file is opened so that a refused export
// leaves an existing file as it was; what the file cannot hold is said then,
// so that the user may stop.
void check_data(Letters letters, bool costs) {
  set_charcodes();
  for (int c = 0; c < nc; ++c) {
    if (charcodes[c].continuous) errmsg("Cannot export data sets with continuous characters");
    if (charcodes[c].datatype == LANDMARK) errmsg("Cannot export data sets with landmark characters");
  }
  const int most = largest_allstates();
  if (most > 32) errmsg("Cannot export data sets with more than 32 states");
  if (letters == Letters::dna && most > 5) errmsg("Cannot save data as DNA (too many states!)");
  if (letters == Letters::protein && most > 22) errmsg("Cannot save data as proteins (too many states!)");
  if (letters == Letters::protein) {
    const bool gaps = gaps_are_a_state(letters);
    int count = 0, first_taxon = 0, first_char = 0;
    for (int t = 0; t < nt; ++t)
      for (int c = 0; c < nc; ++c) {
        const uint32_t cell = matrix_cell(t, c);
        uint32_t states;
        if (cell_is_missing(cell) || protein_cell(cell, gaps, states)) continue;
        if (!count++) {
          first_taxon = t;
          first_char = c;
        }
      }
    if (count)
      mywarn(
          "Cells holding state U, which NEXUS protein data have no symbol for: %i (the first: taxon %i (%s), char. "
          "%i);\nthey will be written as \"?\"",
          count, first_taxon, taxname[first_taxon], first_char);
  }
  // Step matrices (semi-additive characters are step-matrix characters too)
  // go to the file only as user types.
  if (!costs) {
    int count = 0, first = 0;
    for (int c = 0; c < nc; ++c)
      if (charcodes[c].sankoff && !count++) first = c;
    if (count)
      mywarn(
          "The file will not hold the costs of the step-matrix or semi-additive characters: %i (the first: char. "
          "%i);\nthey will read back as non-additive (\"export +\" writes their costs as user types)",
          count, first);
  }
}

void write_data_block(Letters letters) {
  const int most = largest_allstates();
  if (letters == Letters::dna) {
    put(fmt("begin data;\ndimensions ntax=%i nchar=%i;\nformat missing=? datatype=dna gap=- ;\nmatrix\n", nt, nc));
  } else if (letters == Letters::protein) {
    put(fmt("begin data;\ndimensions ntax=%i nchar=%i;\nformat missing=? datatype=protein gap=- ;\nmatrix\n", nt, nc));
  } else {
    // Every symbol listed (some readers take no range "0~9"); a matrix
    // without any state still declares state 0.
    std::string symbols;
    for (int s = 0; s < std::max(most, 1); ++s) symbols += state_symbol(s, Letters::numbers);
    put(fmt("begin data;\ndimensions ntax=%i nchar=%i;\nformat missing=? symbols=\"%s\";\nmatrix\n", nt, nc, symbols));
  }
  const bool gaps = letters != Letters::numbers && gaps_are_a_state(letters);
  std::string row;
  for (int t = 0; t < nt; ++t) {
    row = nexus_label(export_taxon_name(t));
    // The cells line up whatever bytes the letters of the names take.
    const size_t width = text_width(row);
    row += ' ';
    if (width <= 15) row.append(17 - width - 1, ' ');
    for (int c = 0; c < nc; ++c) write_cell(matrix_cell(t, c), letters, gaps, row);
    row += '\n';
    put(row);
  }
  put(";\nend;\n");
  if (letters != Letters::numbers) put(gaps ? "pset gapmode=newstate;\n" : "pset gapmode=missing;\n");
}

// "\n<word>" and the numbers from 1 of the items chosen, then ";\n"; nothing
// when none is chosen.
template <class Pick>
void write_list(const char* word, int count, Pick chosen) {
  std::string text;
  for (int i = 0; i < count; ++i)
    if (chosen(i)) text += std::to_string(i + 1) + ' ';
  if (!text.empty()) put(std::string("\n") + word + text + ";\n");
}

void write_settings() {
  write_list("delete ", nt, [](int t) { return !taxact[t]; });
  write_list("exclude ", nc, [](int c) { return !charcodes[c].active; });
  write_list("ctype ord: ", nc, [](int c) { return charcodes[c].additive != 0; });
  std::string weights;
  for (int c = 0; c < nc; ++c) {
    if (charcodes[c].weight == 1) continue;
    if (!weights.empty()) weights += ", ";
    weights += fmt("%i: %i ", charcodes[c].weight, c + 1);
  }
  if (!weights.empty()) put("\nweights " + weights + ";\n");
}

bool is_asymmetric(const CharCode& cc) {
  for (int i = 0; i < cc.allstates; ++i)
    for (int j = 0; j < i; ++j)
      if (cc.costs[i][j] != cc.costs[j][i]) return true;
  return false;
}

bool costs_agree(const CharCode& a, const CharCode& b) {
  const int n = a.allstates < b.allstates ? a.allstates : b.allstates;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (a.costs[i][j] != b.costs[i][j]) return false;
  return true;
}

// The user types of the Sankoff characters, each group of characters whose
// costs agree written once; returns 1 when some cost matrix is asymmetric
// (the trees are then rooted, on the outgroup).
bool write_user_types(Letters letters) {
  auto sankoff = [](int c) { return charcodes[c].sankoff && charcodes[c].costs; };
  bool rooted = false;
  for (int c = 0; c < nc; ++c)
    if (sankoff(c) && is_asymmetric(charcodes[c])) rooted = true;
  std::vector<char> written(static_cast<size_t>(nc), 0);
  int group = 0;
  for (int first = 0; first < nc; ++first) {
    if (!sankoff(first) || written[static_cast<size_t>(first)]) continue;
    written[static_cast<size_t>(first)] = 1;
    std::vector<int> members{first};
    int widest = first;
    for (int c = first + 1; c < nc; ++c) {
      if (!sankoff(c) || written[static_cast<size_t>(c)] || !costs_agree(charcodes[first], charcodes[c])) continue;
      written[static_cast<size_t>(c)] = 1;
      members.push_back(c);
      if (charcodes[c].allstates > charcodes[widest].allstates) widest = c;
    }
    const int size = charcodes[widest].allstates;
    int32_t** costs = charcodes[widest].costs;
    ++group;
    std::string text = fmt("\nbegin assumptions ; \nusertype ustyp%i = %i\n", group, size);
    for (int s = 0; s < size; ++s)
      text += (letters != Letters::numbers || s >= 10) ? fmt("  %c ", state_symbol(s, letters)) : fmt("%3i ", s);
    for (int i = 0; i < size; ++i) {
      text += '\n';
      for (int j = 0; j < size; ++j) text += i == j ? std::string("  - ") : fmt("%3i ", costs[i][j]);
    }
    text += fmt("\n;end;\nctype ustyp%i: %i ", group, first + 1);
    for (size_t m = 1; m < members.size(); ++m) text += fmt("%i ", members[m] + 1);
    put(text + ";\n");
  }
  if (rooted) {
    std::string text = fmt("\nconstraints outout [ MONOPHYLY ] =\n(%i (", outgroup + 1);
    for (int t = 0; t < nt; ++t)
      if (t != outgroup) text += fmt("%i ", t + 1);
    put(text + "))\n;\n");
  }
  return rooted;
}

// Without a matrix, a TAXA block names the taxa for readers that need them
// declared before the trees.
void write_taxa_block() {
  std::string text = fmt("\nbegin taxa;\ndimensions ntax=%i;\ntaxlabels\n", nt);
  for (int t = 0; t < nt; ++t) text += nexus_label(file_label(t)) + "\n";
  put(text + ";\nend;\n");
}

// The TRANSLATE table of trees written by number: each number and the name
// the file calls that taxon by.
void write_translation() {
  if (tree_taxon(0).second) return;
  std::string text = "translate\n";
  for (int t = 0; t < nt; ++t) text += fmt("%i %s%s\n", t + 1, nexus_label(file_label(t)), t + 1 < nt ? "," : ";");
  put(text);
}

void write_trees_block(bool rooted, bool tags_only) {
  const char kind = rooted ? 'R' : 'U';
  if (!trees_follow_matrix) write_taxa_block();
  // "begin trees;" and "end;" with nothing before the ";": some readers take no other form.
  put("\nbegin trees;\n");
  write_translation();
  if (txtdatin) {
    put(fmt("tree tagged_tree = [&%c] \n", kind));
    // With the trees, the tags are written for other readers; "<" and ">"
    // keep their separators.
    const Keep<bool> for_readers(tags_for_readers, !tags_only);
    savetagtonexus(nt);
    put(";\n");
  }
  if (!tags_only)
    for (int k = 0; k < tree_hooks.in_memory(); ++k) {
      put(fmt("tree xol_%i = [&%c] \n", k + 1, kind));
      ttosav = tree_hooks.tree(k);
      savetreenexus(nt);
      put(";\n");
    }
  put("\nend;\n");
}

// After "+": the rest of the command up to and including its ";", with ".,"
// written as ";" so that a command can carry semicolons. Commas come through
// as they are also at the window's level.
void append_command_text() {
  std::string text = "\n";
  {
    const Keep<int> quotes = keep_doing_quotes(1);
    for (;;) {
      const int c = gtch();
      if (c == EOF) break;
      if (c == '.') {
        const int next = gtch();
        if (next == ',') {
          text += ';';
          continue;
        }
        text += '.';
        if (next == EOF) break;
        ungtch();
        continue;
      }
      text += static_cast<char>(c);
      if (c == ';') break;
    }
  }
  put(text);
}

// ---------------------------------------------------------------------------
// FASTA
// ---------------------------------------------------------------------------

bool is_sequence(int c) { return charcodes[c].datatype == DNA || charcodes[c].datatype == PROTEINS; }

// The symbols that cells are written with in FASTA: DNA and protein cells
// by the reading table of the data type, numeric cells by their states.
class FastaSymbols {
 public:
  FastaSymbols() : gap_(tmpmask[static_cast<unsigned char>('-')]), gaps_(gaps_are_a_state(Letters::protein)) {
    // One-byte cells: the last code that stands for each set ("u" left out,
    // so that T is written, and "x", which stands for N).
    if (celldim == 1)
      for (int code = 1; code < 256; ++code)
        if (code != 'u' && code != 'U' && code != 'x' && code != 'X' && tmpmask[code] && tmpmask[code] < 256)
          one_byte_[tmpmask[code]] = static_cast<char>(std::toupper(code));
    // DNA beside other data (whose symbols the reading table holds): the
    // bases are the same states (A, G, C, T and the gap as states 0 to 4),
    // named by their IUPAC codes.
    for (int c = 0; c < nc && !mixed_; ++c) mixed_ = charcodes[c].datatype != DNA;
    const char* const codes = "?AGRCMSVTWKDYHBN";
    for (uint32_t set = 1; set < 16; ++set) dna_[set] = codes[set];
    dna_[DNA_GAP] = '-';
  }

  // The cell of character c is a gap; numeric data have none.
  bool is_gap(int c, uint32_t cell) const {
    if (dna_beside_other(c)) return cell == DNA_GAP;
    return is_sequence(c) && cell == gap_;
  }

  // The symbol of a cell of character c; 0 when no symbol stands for its
  // states (a numeric polymorphism, a set without a letter).
  char of(int c, uint32_t cell) const {
    if (!is_sequence(c)) {
      if (cell == MISSING) return '?';
      if (cell == static_cast<uint32_t>(INAPPSET)) return '*';
      if (cell && !(cell & (cell - 1))) return state_symbol(__builtin_ctz(cell), Letters::numbers);
      return 0;
    }
    if (dna_beside_other(c)) return cell_is_missing(cell) ? '?' : cell < 32 ? dna_[cell] : 0;
    if (celldim == 1) return one_byte_[cell & 0xff];
    if (cell_is_missing(cell)) return '?';
    // Every residue: missing, or any residue but the gap when gaps are a
    // state.
    if (charcodes[c].datatype == PROTEINS && (cell & RESIDUES) == RESIDUES)
      return !gaps_ || (cell & PROTEIN_GAP) ? '?' : 'X';
    for (int letter = 'a'; letter <= 'y'; ++letter)
      if (tmpmask[letter] == cell) return static_cast<char>(std::toupper(letter));
    return 0;
  }

 private:
  static constexpr uint32_t DNA_GAP = 1u << 4;
  // Character c is DNA in a data set with characters of other types.
  bool dna_beside_other(int c) const { return mixed_ && charcodes[c].datatype == DNA; }
  bool mixed_ = false;
  char one_byte_[256] = {};
  char dna_[32] = {};  // DNA cells of wider cells, by their sets (0: no symbol)
  uint32_t gap_;
  bool gaps_;  // gaps of protein data are a state
};

// The cells that FASTA has no symbol for are written as "?": said before
// the file is opened, so that the user may stop.
void check_fasta() {
  const FastaSymbols symbols;
  int count = 0, first_taxon = 0, first_char = 0;
  for (int t = 0; t < nt; ++t) {
    if (!taxact[t]) continue;
    for (int c = 0; c < nc; ++c) {
      const uint32_t cell = matrix_cell(t, c);
      if (!charcodes[c].active || symbols.is_gap(c, cell) || symbols.of(c, cell)) continue;
      if (!count++) {
        first_taxon = t;
        first_char = c;
      }
    }
  }
  if (count)
    mywarn("Cells without a symbol in FASTA: %i (the first: taxon %i (%s), char. %i);\nthey will be written as \"?\"",
           count, first_taxon, taxname[first_taxon], first_char);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public writers
// ---------------------------------------------------------------------------

std::string export_taxon_name(int taxon) {
  std::string name = taxname[taxon];
  // Cut after whole characters, however many bytes they take.
  size_t limit = MAX_EXPORT_NAME;
  if (max_namesize_on_output > 0 && static_cast<size_t>(max_namesize_on_output) < limit)
    limit = static_cast<size_t>(max_namesize_on_output);
  name.resize(text_prefix(name, limit));
  return name;
}

void savetreenexus(int node) { put(subtree_text(ttosav, node, nullptr)); }

void savetagtonexus(int node) { put(subtree_text(txtr, node, txtrmsg)); }

void save_pure_newick(int tags) {
  if (tags) {
    savetagtonexus(nt);
    put(";\n");
    return;
  }
  for (int k = 0; k < tree_hooks.in_memory(); ++k) {
    ttosav = tree_hooks.tree(k);
    savetreenexus(nt);
    put(";\n");
  }
}

void save_fasta_file(FILE* file, int level) {
  const FastaSymbols symbols;
  std::string text;
  for (int t = 0; t < nt; ++t) {
    if (!taxact[t]) continue;
    text = ">";
    text += taxname[t];
    int written = 0;
    for (int c = 0; c < nc; ++c) {
      if (!charcodes[c].active) continue;
      const uint32_t cell = matrix_cell(t, c);
      char symbol = '-';
      if (symbols.is_gap(c, cell)) {
        if (level > 1) continue;
      } else if (!(symbol = symbols.of(c, cell))) {
        symbol = '?';
      }
      if (written++ % FASTA_LINE == 0) text += '\n';
      text += symbol;
    }
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), file);
  }
}

void exportcom() {
  nodaterror("exporting");
  nex_tag_char = ' ';
  const Options o = read_options();
  check_options(o);
  if (!rdfilename()) errmsg("Must give name of file");
  const std::string name = cmdname;
  const bool nexus = !o.pure_newick && !o.fasta && !o.tps;
  const bool with_data = nexus && !o.trees_only && !o.tags;
  if (with_data) check_data(o.letters, o.costs);
  if (o.fasta) check_fasta();
  if (!menuing) {
    if (FILE* old = std::fopen(name.c_str(), "rb")) {
      std::fclose(old);
      mywarn("File \"%s\" already exists.  It will be overwritten.", name);
    }
  }
  // The file replaces an old one only once it is written whole.
  CheckedFile file;
  if (!file.open(name, "export file")) myerr("Can't open file \"%s\" for writing...", name);
  if (o.tps) {
    data_kind(CharKind::landmarks).save_tps(file);
    file.finish_or_refuse();
    return;
  }
  OpenExport closer;
  nexusfile = file.stream();
  trees_follow_matrix = with_data;
  trees_in_nexus = nexus;
  tree_taxa.clear();
  if (o.pure_newick) {
    save_pure_newick(o.tags);
    file.finish_or_refuse();
    return;
  }
  if (o.fasta) {
    save_fasta_file(file.stream(), o.fasta);
    file.finish_or_refuse();
    return;
  }
  put("#NEXUS\n");
  bool rooted = false;
  if (with_data) {
    write_data_block(o.letters);
    write_settings();
    if (o.costs && nc > 0) rooted = write_user_types(o.letters);
  }
  if ((o.trees || o.trees_only || o.tags) && (tree_hooks.in_memory() || txtdatin)) write_trees_block(rooted, o.tags);
  if (gotc('+')) append_command_text();
  file.finish_or_refuse();
  std::string what = (o.trees_only || o.tags) ? "trees" : o.trees ? "data and trees" : "data";
  spewem("Saved", what, "(Nexus format) to file", name);
}
