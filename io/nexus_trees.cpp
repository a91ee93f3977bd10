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
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "trees/trees.h"  // TREES blocks and Newick files are read into the tree store

int* transtable = nullptr;

namespace {

// Where the characters of a tree come from: the NEXUS importer's readers
// (comments removed; raw leaves them in, for quoted names) or the Newick
// file.
struct TreeSource {
  int (*get)();
  void (*unget)();
  int (*raw)();
};

void plain_ungtch() { ungtch(); }

const TreeSource nexus_source{nexus_gtch, nexus_ungtch, nexus_raw_gtch};
const TreeSource newick_source{newick_gtch, plain_ungtch, newick_gtch};
const TreeSource* source = &nexus_source;

bool is_blank(int c) { return c >= 0 && c <= 32; }

bool is_token_char(int c) {
  return c > 0 && c < 128 && (std::isalnum(c) || c == '@' || c == '.' || c == '?' || c == '_');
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

void identity_translation() {
  translation.assign(static_cast<size_t>(nt) + 1, 0);
  for (int i = 1; i <= nt; ++i) translation[static_cast<size_t>(i)] = i - 1;
  transtable = translation.data();
}

void release_translation() {
  transtable = nullptr;
  translation.clear();
  translation.shrink_to_fit();
}

// Labels of the tree being read, by node number as read.
std::vector<std::string> pending_labels;

// A taxon token: at most Namesize - 1 characters of the token set. quoted
// tells whether it was a quoted name (which may hold any character).
std::string read_token(bool* quoted = nullptr) {
  std::string token;
  int c = source->get();
  if (quoted) *quoted = c == '\'';
  if (c == '\'') return read_quoted_name(source->raw, source->unget);
  while (is_token_char(c) && static_cast<int>(token.size()) < Namesize - 1) {
    token.push_back(static_cast<char>(c));
    c = source->get();
  }
  if (c != EOF) source->unget();
  return token;
}

// The taxon of a name: the one named so exactly, else the one whose matrix
// row the name reads as (cut, "+", "/" and "-" made "_"); -1 when none. When
// several taxa share the name, the taxon preferred is taken.
int taxon_named(const std::string& name, int preferred = -1) {
  auto is = [](int t, const std::string& n) { return taxname[t] && n == taxname[t]; };
  if (preferred >= 0 && preferred < nt && is(preferred, name)) return preferred;
  for (int t = 0; t < nt; ++t)
    if (is(t, name)) return t;
  const std::string row = nexus_imported_name(name);
  if (preferred >= 0 && preferred < nt && is(preferred, row)) return preferred;
  for (int t = 0; t < nt; ++t)
    if (is(t, row)) return t;
  return -1;
}

int find_taxon(const std::string& token) {
  if (token.empty()) errmsg("Expected taxon name");
  const int t = taxon_named(token);
  if (t < 0) errmsg("Unidentified taxon name:", token);
  return t;
}

// A taxon reference in a description: a number (through the translation
// table) or a name; a quoted name is always a name.
int read_taxon_reference() {
  bool quoted = false;
  const std::string token = read_token(&quoted);
  if (!quoted && !token.empty() && token.find_first_not_of("0123456789") == std::string::npos) {
    long long k = 0;
    for (char d : token) k = k < 1000000000LL ? k * 10 + (d - '0') : k;
    if (k < 1 || k > nt) myerr("No taxon %i", k);
    return transtable ? transtable[k] : static_cast<int>(k) - 1;
  }
  return find_taxon(token);
}

// The label that may follow a taxon or a ")" in a NEXUS tree.
int nexus_label(int node, int count) {
  const int c = peek_nonblank();
  if (c == EOF || c == '(' || c == ')' || c == ',' || c == ';') return 0;
  read_nexus_tree_label(node, count, c == ':');
  return 1;
}

[[noreturn]] void unbalanced() { errmsg("Sorry, couldn't read tree (unbalanced parents.)"); }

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
  ~BlockState() {
    take_quotes_literally(false);
    source = &nexus_source;
    release_translation();
  }
};

}  // namespace

int newick_rdtax() { return find_taxon(read_token()); }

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

void read_nexus_tree_label(int node, int count, int skip) {
  if (skip) source->get();
  std::string text;
  int c = source->get();
  while (!is_blank(c) && c != EOF && c != '(' && c != ')' && c != ',' && c != ';') {
    // A quoted part of a label ('clade one':0.5) is taken without its quotes.
    if (c == '\'')
      text += read_quoted_name(source->raw, source->unget);
    else
      text.push_back(static_cast<char>(c));
    c = source->get();
  }
  if (c != EOF) source->unget();
  set_tree_label(node, count, std::move(text));
}

int read_tree_description(int newick, const std::string& file) {
  Keep<const TreeSource*> restore(source, newick ? &newick_source : &nexus_source);
  if (trees_in_mem >= maxtrees) errmsg("No space to store new trees");

  // One slot more than a tree can use, for the node of the basal attachment.
  std::vector<int> anc(static_cast<size_t>(nodz) + 2, 0);
  int open = -1;  // the open node; -1 before the first "(" and after the root closes
  int next = nt;  // number of the next internal node
  int labels = 0;
  auto label_after = [&](int node) { labels += newick ? get_a_newick_label(node, labels) : nexus_label(node, labels); };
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
      label_after(closed);
    } else if (c == ',') {
      continue;
    } else {
      source->unget();
      const int t = read_taxon_reference();
      if (anc[static_cast<size_t>(t)]) errmsg("Taxon", taxname[t], "repeated");
      if (open < 0) unbalanced();
      anc[static_cast<size_t>(t)] = open;
      label_after(t);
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
    long long k = 0;
    bool digits = false;
    while (c >= '0' && c <= '9') {
      digits = true;
      if (k < 1000000000LL) k = k * 10 + (c - '0');
      c = nexus_gtch();
    }
    if (!digits || k < 1 || k > nt) nexerr(fmt("no taxon number %i", k));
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
    const int taxon = taxon_named(name, static_cast<int>(k) - 1);
    if (taxon < 0) nexerr(fmt("unrecognized name in translation table (%s)", name));
    transtable[k] = taxon;
    if (c == ';') return;
    // The "," that separates this entry from the next, if the name did not take it.
    if (c != ',' && nexus_peep() == ',') nexus_gtch();
  }
}

void read_single_tree() {
  if (trees_in_mem >= maxtrees) errmsg("No space to store new trees");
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
    } else {
      skip_nexus_command();
    }
  }
  take_quotes_literally(false);
  myp("Read %i trees (%i-%i) from NEXUS file", trees_in_mem - first, first, trees_in_mem - 1);
  assigntgroups(file.c_str(), first, trees_in_mem);
}
