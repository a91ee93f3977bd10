// Reader of NEXUS TREES blocks (TRANSLATE and TREE commands), and the
// tree-description grammar that the Newick reader shares with it.
//
// A description is read into a scratch parent array: "(" opens an internal
// node (numbered nt, nt + 1, ... in order of opening), a taxon hangs from the
// node open at that moment, ")" closes it. Labels after a taxon or a ")" are
// kept aside and reach the tag store only once the whole tree has been read,
// so a tree in error leaves the tags of the last good tree as they were.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "trees/trees.h"  // TREES blocks and Newick files are read into the tree store

int* transtable = nullptr;

namespace {

// Where the characters of a tree come from: the NEXUS importer's readers or
// the Newick file. get passes over comments, raw leaves them in (for quoted
// names, and for the comment that may stand for a label).
struct TreeSource {
  int (*get)();
  int (*raw)();
  void (*unget)();
  bool keeps_bracket;  // a comment read as a label keeps its "[" (Newick files)
};

void plain_ungtch() { ungtch(); }

const TreeSource nexus_source{nexus_gtch, nexus_raw_gtch, nexus_ungtch, false};
const TreeSource newick_source{newick_tree_gtch, newick_gtch, plain_ungtch, true};
const TreeSource* source = &nexus_source;

constexpr size_t MAX_LABEL_TOKEN = 2047;

// The trees in memory when the tree file being read was opened.
int first_tree_of_file = 0;

bool is_blank(int c) { return c >= 0 && c <= 32; }

// What ends a label written without quotes: a quote inside it is one of its
// characters (O'Brien's_frog), and so is every letter beyond ASCII.
bool ends_unquoted_label(int c) {
  return c == EOF || is_blank(c) || c == '(' || c == ')' || c == ',' || c == ':' || c == ';' || c == '[' || c == ']';
}

// The next character that is no blank, left unread (EOF when none).
int peek_nonblank() {
  int c;
  do c = source->get();
  while (is_blank(c));
  if (c != EOF) source->unget();
  return c;
}

// The translation table of one block: identity until TRANSLATE changes it.
std::vector<int> translation;
// The keys of the block's TRANSLATE commands, each the taxon it stands for.
// A key is any token (0, 1, 2 ... or names); a tree token that is a key is
// that taxon before all else.
std::unordered_map<std::string, int> translation_keys;

void identity_translation() {
  translation.assign(static_cast<size_t>(nt) + 1, 0);
  for (int i = 1; i <= nt; ++i) translation[static_cast<size_t>(i)] = i - 1;
  transtable = translation.data();
  translation_keys.clear();
}

void release_translation() {
  transtable = nullptr;
  translation.clear();
  translation.shrink_to_fit();
  translation_keys.clear();
}

// A label that is a number and a taxon's name at once was taken as the
// name: said once per file, with the first such label.
bool said_numbers_are_names = false;

// Labels of the tree being read, by node number as read.
std::vector<std::string> pending_labels;

// A taxon token: a quoted name, or a label up to a blank or the punctuation
// of trees. quoted tells whether it was a quoted name.
std::string read_token(bool* quoted = nullptr) {
  std::string token;
  int c = source->get();
  if (quoted) *quoted = c == '\'';
  if (c == '\'') return read_quoted_name(source->raw, source->unget);
  while (!ends_unquoted_label(c)) {
    if (token.size() < MAX_LABEL_TOKEN) token.push_back(static_cast<char>(c));
    c = source->raw();
  }
  if (c != EOF) source->unget();
  return token;
}

// The taxa by the names that trees may call them: as stored, with blanks
// written as "_", and the latter in lower case. Built for the data set in
// memory when a tree reader first needs it.
struct TaxonIndex {
  bool built = false;
  std::unordered_map<std::string, std::vector<int>> stored, underscored, folded;
};
TaxonIndex taxon_index;

std::string underscored(std::string name) {
  for (char& c : name)
    if (is_blank(static_cast<unsigned char>(c))) c = '_';
  return name;
}

std::string folded(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The taxon of those found that is preferred, else the first one (only
// when it is the only one, if unique is asked); -1 when none.
int pick(const std::unordered_map<std::string, std::vector<int>>& index, const std::string& key, int preferred,
         bool unique) {
  const auto found = index.find(key);
  if (found == index.end()) return -1;
  const std::vector<int>& taxa = found->second;
  if (std::find(taxa.begin(), taxa.end(), preferred) != taxa.end()) return preferred;
  return unique && taxa.size() > 1 ? -1 : taxa.front();
}

// The taxon of a name: the one named so exactly, else the one whose matrix
// row the name reads as (cut, "+", "/" and "-" made "_"), else one whose
// name is the same with "_" for blanks, else the only one that is the same
// in any case; -1 when none. When several taxa share the name, the taxon
// preferred is taken.
int taxon_named(const std::string& name, int preferred = -1) {
  TaxonIndex& index = taxon_index;
  if (!index.built) {
    for (int t = 0; t < nt; ++t) {
      if (!taxname[t]) continue;
      index.stored[taxname[t]].push_back(t);
      const std::string plain = underscored(taxname[t]);
      index.underscored[plain].push_back(t);
      index.folded[folded(plain)].push_back(t);
    }
    index.built = true;
  }
  int t = pick(index.stored, name, preferred, false);
  if (t >= 0) return t;
  const std::string row = nexus_imported_name(name);
  if ((t = pick(index.stored, row, preferred, false)) >= 0) return t;
  const std::string plain = underscored(row);
  if ((t = pick(index.underscored, plain, preferred, false)) >= 0) return t;
  return pick(index.folded, folded(plain), preferred, true);
}

int find_taxon(const std::string& token) {
  if (token.empty()) errmsg("Expected taxon name");
  const int t = taxon_named(token);
  if (t < 0) errmsg("Unidentified taxon name:", token);
  return t;
}

// The taxon named exactly so (or whose matrix row reads so); -1 when none.
int taxon_of_exact_name(const std::string& name) {
  taxon_named(name);  // builds the index
  const int t = pick(taxon_index.stored, name, -1, false);
  return t >= 0 ? t : pick(taxon_index.stored, nexus_imported_name(name), -1, false);
}

// A taxon reference in a description: a key of the block's TRANSLATE
// table; else a name; a number that no taxon is named is the taxon of that
// number (through the translation table). A quoted name is never a number.
int read_taxon_reference() {
  bool quoted = false;
  const std::string token = read_token(&quoted);
  if (const auto key = translation_keys.find(token); key != translation_keys.end()) return key->second;
  if (!quoted && !token.empty() && token.find_first_not_of("0123456789") == std::string::npos) {
    long long k = 0;
    for (char d : token) k = k < 1000000000LL ? k * 10 + (d - '0') : k;
    const int position = k >= 1 && k <= nt ? (transtable ? transtable[k] : static_cast<int>(k) - 1) : -1;
    const int named = taxon_of_exact_name(token);
    if (named >= 0) {
      if (position >= 0 && position != named && !said_numbers_are_names) {
        said_numbers_are_names = true;
        myp("Tree labels that are numbers are read as taxon names where a taxon has that name: label %s is the "
            "taxon named %s (row %i of the matrix), not the taxon of row %i (named %s)",
            token, taxname[named], named + 1, position + 1, taxname[position]);
      }
      return named;
    }
    if (position < 0) myerr("No taxon %i", k);
    return position;
  }
  return find_taxon(token);
}

// A label after a taxon or a ")" (after its ":" when skip): up to a blank or
// the punctuation of trees, comments left out, quoted parts taken without
// their quotes ('clade one':0.5).
std::string label_text(bool skip) {
  if (skip) source->get();
  std::string text;
  int c = source->get();
  while (!is_blank(c) && c != EOF && c != '(' && c != ')' && c != ',' && c != ';') {
    if (c == '\'')
      text += read_quoted_name(source->raw, source->unget);
    else
      text.push_back(static_cast<char>(c));
    c = source->get();
  }
  if (c != EOF) source->unget();
  return text;
}

// The label that may follow a taxon or a ")": what follows a ":", or a
// label written directly. A comment right after the taxon or ")" is part of
// the label: alone, it is the label (its text, with its "[" in Newick
// files); before a ":" and a length, the label is the comment, ":" and the
// length (with the brackets in Newick files). Other comments are passed
// over. 1 when a label was read.
int label_after(int node, int count) {
  std::string comment;
  bool commented = false;
  int c;
  for (;;) {
    c = source->raw();
    if (is_blank(c)) continue;
    if (c != '[') break;
    std::string text;
    pass_comment(source->raw, &text);
    if (!commented) comment = std::move(text);
    commented = true;
  }
  if (c == EOF || c == '(' || c == ')' || c == ',' || c == ';') {
    if (c != EOF) source->unget();
    if (!commented) return 0;
    set_tree_label(node, count, source->keeps_bracket ? "[" + comment : comment);
    return 1;
  }
  source->unget();
  std::string text = label_text(c == ':');
  if (commented && c == ':') text = (source->keeps_bracket ? "[" + comment + "]" : comment) + ":" + text;
  set_tree_label(node, count, std::move(text));
  return 1;
}

[[noreturn]] void unbalanced() { errmsg("Sorry, couldn't read tree (unbalanced parents.)"); }

// The TREE commands of the rest of the TREES block, the one whose word was
// just read included.
int nexus_trees_left() {
  int count = 1;
  for (;;) {
    skip_nexus_command();
    if (nexus_gtch() != ';') return count;
    if (!nexus_word()) {
      if (nexus_peep() == EOF) return count;
      continue;
    }
    if (!std::strcmp(cmdname, "end") || !std::strcmp(cmdname, "endblock")) return count;
    if (!std::strcmp(cmdname, "tree")) ++count;
  }
}

// The trees of the rest of the Newick file: descriptions ended by ";" (or
// by the end of the file), comments and quoted names passed over.
int newick_trees_left() {
  int count = 0;
  bool content = false;
  for (int c; (c = newick_gtch()) != EOF;) {
    if (c == '[') {
      pass_comment(newick_gtch, nullptr);
    } else if (c == '\'') {
      while ((c = newick_gtch()) != EOF && c != '\'') {
      }
      content = true;
    } else if (c == ';') {
      count += content ? 1 : 0;
      content = false;
    } else if (!is_blank(c)) {
      content = true;
    }
  }
  return count + (content ? 1 : 0);
}

// The tree buffer is full: how many trees the file holds, and the hold
// that keeps them all.
[[noreturn]] void no_space_for_trees() {
  const int first = std::min(first_tree_of_file, trees_in_mem);
  const int line = curproc->line;  // the tree that does not fit starts there
  const int total = trees_in_mem - first + (source == &newick_source ? newick_trees_left() : nexus_trees_left());
  errmsg("No space to store new trees",
         fmt("\nThe file holds %i trees and the tree buffer %i: tree %i of the file (line %i) is the first that does "
             "not fit. \"keep %i; hold %i;\" before reading the file again keeps them all",
             total, maxtrees, trees_in_mem - first + 1, line, first, first + total));
}

// The tree carried labels: they become the tag store, on the tree's
// canonical numbering, and the tree becomes the tag tree.
void store_labels(int* tree, const std::string& file) {
  const int count = tree[nt];
  std::vector<char*> texts(static_cast<size_t>(nodz) + 1, nullptr);
  for (int v = 0; v < count; ++v) texts[static_cast<size_t>(v)] = pending_labels[static_cast<size_t>(v)].data();
  reset_nodz_keep_ptrs(tree, texts.data());
  set_tag_title("Tree-tags from " + file);
  if (!txtrmsg || !txtr) return;
  const size_t room = maxtxtsz > 0 ? static_cast<size_t>(maxtxtsz) - 1 : 0;
  for (int v = 0; v < nodz; ++v) {
    const char* text = v < tree[nt] && texts[static_cast<size_t>(v)] ? texts[static_cast<size_t>(v)] : "";
    const size_t len = std::min(std::strlen(text), room);
    std::memcpy(txtrmsg[v], text, len);
    txtrmsg[v][len] = '\0';
  }
  set_tag_tree(tree);
  mark_tags_stored();
}

// Restores the settings a TREES block changes when it ends or an error
// unwinds it.
struct BlockState {
  BlockState() { forget_tree_taxon_names(); }
  ~BlockState() {
    take_quotes_literally(false);
    source = &nexus_source;
    release_translation();
    forget_tree_taxon_names();
  }
};

}  // namespace

int newick_rdtax() { return find_taxon(read_token()); }

int get_a_newick_label(int node, int count) { return label_after(node, count); }

void forget_tree_taxon_names() {
  taxon_index = TaxonIndex();
  said_numbers_are_names = false;
}

void set_first_tree_of_file(int first) { first_tree_of_file = first; }

std::string trees_kept_note(const char* file_kind, int first) {
  const int read = trees_in_mem - first;
  if (!read) return {};
  if (read == 1) return fmt("Read 1 tree from %s (tree %i) before the error; it stays in memory", file_kind, first);
  return fmt("Read %i trees from %s (trees %i-%i) before the error; they stay in memory", read, file_kind, first,
             trees_in_mem - 1);
}

void set_tree_label(int node, int count, std::string text) {
  if (!count) pending_labels.assign(static_cast<size_t>(nodz) + 1, std::string());
  if (!text.empty() && text[0] == '.') text.insert(text.begin(), '0');
  const size_t room = maxtxtsz > 0 ? static_cast<size_t>(maxtxtsz) - 1 : 0;
  if (text.size() > room) text.resize(room);
  if (node >= 0 && static_cast<size_t>(node) < pending_labels.size())
    pending_labels[static_cast<size_t>(node)] = std::move(text);
}

void read_nexus_tree_label(int node, int count, int skip) { set_tree_label(node, count, label_text(skip != 0)); }

int read_tree_description(int newick, const std::string& file) {
  Keep<const TreeSource*> restore(source, newick ? &newick_source : &nexus_source);
  if (trees_in_mem >= maxtrees) no_space_for_trees();

  // One slot more than a tree can use, for the node of the basal attachment.
  std::vector<int> anc(static_cast<size_t>(nodz) + 2, 0);
  int open = -1;  // the open node; -1 before the first "(" and after the root closes
  int next = nt;  // number of the next internal node
  int labels = 0;
  auto label_of = [&](int node) { labels += label_after(node, labels); };
  int c = peek_nonblank();
  if (newick && c == ';') {
    source->get();
    return -1;
  }
  for (;;) {
    c = source->get();
    if (is_blank(c)) continue;
    if (c == ';' || c == EOF) break;
    if (c == '(') {
      if (open < 0 && next > nt) unbalanced();  // a second tree after the root closed
      if (next >= nodz) unbalanced();           // more nodes than a tree of nt taxa can hold
      anc[static_cast<size_t>(next)] = open < 0 ? 0 : open;
      open = next++;
    } else if (c == ')') {
      if (open < 0) errmsg("Too many trailing parentheses in tread");
      const int closed = open;
      open = closed == nt ? -1 : anc[static_cast<size_t>(closed)];
      label_of(closed);
    } else if (c == ',') {
      continue;
    } else {
      source->unget();
      const int t = read_taxon_reference();
      if (anc[static_cast<size_t>(t)]) errmsg("Taxon", taxname[t], "repeated");
      if (open < 0) unbalanced();
      anc[static_cast<size_t>(t)] = open;
      label_of(t);
    }
  }
  if (next == nt) unbalanced();  // no node at all
  if (open >= 0) unbalanced();   // a group, or the root, not closed

  if (send_to_base) {
    bool missing = false;
    for (int t = 0; t < nt && !missing; ++t) missing = !anc[static_cast<size_t>(t)];
    if (missing) {
      const int base = next++;
      for (int i = 0; i < base; ++i)
        if (i != nt && anc[static_cast<size_t>(i)] == nt) anc[static_cast<size_t>(i)] = base;
      anc[static_cast<size_t>(base)] = nt;
      for (int t = 0; t < nt; ++t)
        if (!anc[static_cast<size_t>(t)]) anc[static_cast<size_t>(t)] = nt;
    }
  }
  if (next > nodz) unbalanced();
  anc[static_cast<size_t>(nt)] = next;
  std::vector<int> children(static_cast<size_t>(next), 0);
  for (int i = 0; i < next; ++i)
    if (i != nt && (i >= nt || anc[static_cast<size_t>(i)]))
      ++children[static_cast<size_t>(anc[static_cast<size_t>(i)])];
  for (int v = nt; v < next; ++v)
    if (children[static_cast<size_t>(v)] < 2) unbalanced();

  int* tree = anc.data();
  if (labels)
    store_labels(tree, file);
  else
    reset_nodz(tree, nullptr);
  movi(nodz, tree, mem_tree[trees_in_mem]);
  trinc(nullptr, 0);
  mark_trees_changed();
  return labels;
}

void read_transtable() {
  if (!transtable) identity_translation();
  for (;;) {
    int c = nexus_gtnb();
    if (c == ';' || c == EOF) return;
    if (c == ',') continue;
    // The key: a token (a quoted one too) up to a blank, "," or ";"; keys
    // 1 to nt are the numbers of the table as well.
    std::string key;
    if (c == '\'') {
      key = read_quoted_name(nexus_raw_gtch, nexus_ungtch);
      c = nexus_gtch();
    } else {
      while (c != EOF && !is_blank(c) && c != ';' && c != ',') {
        if (key.size() < CMDNAME_SIZE - 1) key.push_back(static_cast<char>(c));
        c = nexus_gtch();
      }
    }
    long long k = 0;
    if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos)
      for (char d : key) k = k < 1000000000LL ? k * 10 + (d - '0') : k;
    if (key.empty() || c == ';' || c == ',') nexerr("expected taxon name in translation table");
    // The name: a quoted name, or a token up to a blank or ";", "^" read as
    // a blank, cut at its first ",".
    while (is_blank(c)) c = nexus_gtch();
    std::string name;
    if (c == '\'') {
      name = read_quoted_name(nexus_raw_gtch, nexus_ungtch);
      c = ' ';
    } else {
      while (c != EOF && !is_blank(c) && c != ';' && c != ',') {
        if (name.size() < CMDNAME_SIZE - 1) name.push_back(c == '^' ? ' ' : static_cast<char>(c));
        c = nexus_gtch();
      }
    }
    if (name.empty()) nexerr("expected taxon name in translation table");
    // Taxa that share a name are told apart by the entry's number.
    const int taxon = taxon_named(name, k >= 1 && k <= nt ? static_cast<int>(k) - 1 : -1);
    if (taxon < 0) nexerr(fmt("unrecognized name in translation table (%s)", name));
    if (k >= 1 && k <= nt) transtable[k] = taxon;
    translation_keys[key] = taxon;
    if (c == ';') return;
    // The "," that separates this entry from the next, if the name did not take it.
    if (c != ',' && nexus_peep() == ',') nexus_gtch();
  }
}

void read_single_tree() {
  if (trees_in_mem >= maxtrees) no_space_for_trees();
  // The tree's name: a quoted name or a token up to a blank, ";" or "=" (not kept).
  int c = nexus_gtnb();
  if (c == '\'') {
    read_quoted_name(nexus_raw_gtch, nexus_ungtch);
    c = nexus_gtch();
  }
  while (c != EOF && !is_blank(c) && c != ';' && c != '=') c = nexus_gtch();
  while (c != '=') {
    if (c == EOF) nexerr(fmt("expected '=' after %s", "tree name"));
    c = nexus_gtch();
  }
  read_tree_description(0, skip_path_in(current_input_name()));
}

void read_nexus_trees() {
  nexus_peep();
  // Without data, a matrix of the file that is not read is the cause.
  if (!datatag && !nexus_unread_matrix().empty())
    nexerr(nexus_unread_matrix() + "; the trees that follow need the data, and none are loaded");
  nodaterror("reading trees");
  const std::string file = skip_path_in(current_input_name());
  const int first = trees_in_mem;
  const ErrorNote kept([first] { return trees_kept_note("NEXUS file", first); });
  BlockState restore;
  identity_translation();
  take_quotes_literally(true);
  for (;;) {
    int c = nexus_gtnb();
    if (c == EOF) break;
    if (!std::isalpha(c)) continue;
    nexus_ungtch();
    nexus_word();
    const std::string word = cmdname;
    if (word == "end" || word == "endblock") break;
    if (word == "translate") {
      read_transtable();
    } else if (word == "tree") {
      read_single_tree();
    } else if (word == "link") {
      // Trees of other taxa than the matrix read from this file.
      if (nexus_link_elsewhere()) {
        note_skipped("TREES block of other taxa");
        gotoend();
        return;
      }
    } else {
      if (word != "title") note_skipped(nexus_upper(word) + " (TREES block)");
      skip_nexus_command();
    }
  }
  take_quotes_literally(false);
  myp("Read %i trees (%i-%i) from NEXUS file", trees_in_mem - first, first, trees_in_mem - 1);
  assigntgroups(file.c_str(), first, trees_in_mem);
}
