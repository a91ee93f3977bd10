// Lists of items in the command text: trees, taxa, characters, blocks, hosts
// and the items of other kinds that commands name by number or by name.
// read_scope turns a list into a scope list (one signed byte per item),
// getscope reads one number or range, rdtax reads one taxon reference. The
// small range checks and the reset of the node-label and taxon-name tables
// belong here as well.
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"

int scopis[2] = {0, 0};
int read_multitaxa = 0;
int use_menuscopes = 0;

Keep<int> keep_use_menuscopes(int value) { return Keep<int>(use_menuscopes, value); }
void use_typed_scopes() { use_menuscopes = 0; }

namespace {

bool isdig(int c) { return c >= '0' && c <= '9'; }
bool isblank32(int c) { return c >= 0 && c <= 32; }
bool isalpha_c(int c) { return c >= 0 && c <= UCHAR_MAX && std::isalpha(c); }

void unget_unless_eof(int c) {
  if (c != EOF) ungtch();
}

// Characters that end a list and stay unread; a caller may add its own.
bool ends_list(int c, const char* also) {
  return c < 0 || (c && (std::strchr("&/;<=>\\]", c) || (also && std::strchr(also, c))));
}

// Characters that, right after the point of a range, leave its end omitted.
bool ends_open_range(int c, const char* also) {
  return c < 0 || isblank32(c) || (c && (std::strchr("|.!&()*+-/@;<=>[]{}", c) || (also && std::strchr(also, c))));
}

// Characters of a taxon name in a taxon reference.
bool taxname_char(int c) {
  return isalpha_c(c) || isdig(c) || c == '.' || c == ':' || c == '?' || c == '@' || c == '_';
}

// Typo questions are asked only when typo matching is on and the command
// allows questions; needwunsch_typo itself declines in background runs.
bool typo_questions() { return admit_typos && time_for_needwun(); }

using Kind = ItemKind;

Kind kind_of(const char* kind) {
  struct Entry {
    const char* word;
    Kind kind;
  };
  static const Entry table[] = {
      {"tree", Kind::Tree},           {"vault-tree", Kind::VaultTree}, {"taxon", Kind::Taxon},
      {"character", Kind::Character}, {"block", Kind::Block},          {"host", Kind::Host},
  };
  for (const Entry& e : table)
    if (!std::strcmp(kind, e.word)) return e.kind;
  return Kind::Other;
}

bool is_tree_kind(Kind k) { return k == Kind::Tree || k == Kind::VaultTree; }

// The groups that a kind refers to in braces, as the folder that keeps them gives them.
ItemGroups groups_of(Kind k) {
  auto groups = item_groups[static_cast<int>(k)];
  return groups ? groups() : ItemGroups{};
}

int taxa() { return data_hooks.taxa(); }
int characters() { return data_hooks.characters(); }

// Reads the tree number T and node number N of an "@" reference and returns
// tree T, with the standard checks.
const int* read_tree_node(int* node) {
  const int t = gtnu();
  isatree(t);
  const int n = gtnu();
  isanod(n, t);
  *node = n;
  return tree_hooks.tree(t);
}

// Whether the taxon is present in the tree and is the node or lies below it.
bool taxon_below(const int* tree, int taxon, int node) { return tree[taxon] != 0 && is_below(tree, taxon, node); }

// One list being read by read_scope.
class ScopeReader {
 public:
  ScopeReader(signed char* mask, int first, int end, const char* kind, const char* const* names, const char* also_ends,
              ItemCounts* counts)
      : mask_(mask),
        first_(first),
        end_(end),
        kind_(kind),
        k_(kind_of(kind)),
        names_(names),
        also_ends_(also_ends),
        groups_(groups_of(k_)),
        lo_(first),
        hi_(end),
        counts_(counts) {}

  int run();

 private:
  signed char* mask_;
  int first_, end_;
  const char* kind_;
  Kind k_;
  const char* const* names_;
  const char* also_ends_;
  ItemGroups groups_;
  int sign_ = 1;
  int count_ = 0;
  bool any_ = false;
  // The current range of items: the whole list, or a block of characters.
  bool in_block_ = false;
  int block_ = 0;
  int lo_, hi_;
  // The counts of "(N)" after items, and the items the last item marked.
  ItemCounts* counts_;
  std::vector<int> last_item_;

  void mark(int item);
  void item_count();
  void mark_counted(int item);
  [[noreturn]] void no_item(int n);
  int read_end_of_range();
  int check(int n);
  void numbers(bool omitted_start);
  void names();
  void tree_node();
  void block_context();
  void complexes();
  void group_reference();
  void use_group(int g, int from, int to);
};

// Gives an item the current sign without touching the running count.
void ScopeReader::mark(int item) {
  if (item < first_ || item >= end_) return;
  mask_[item] = static_cast<signed char>(sign_);
  if (counts_) last_item_.push_back(item);
}

// Gives an item the current sign and keeps the running count.
void ScopeReader::mark_counted(int item) {
  if (sign_ > 0) {
    if (!mask_[item]) ++count_;
  } else if (mask_[item]) {
    --count_;
  }
  mask_[item] = static_cast<signed char>(sign_);
  if (counts_) last_item_.push_back(item);
}

// "(N)" after an item: N tasks on each item it marked (stored for included items).
void ScopeReader::item_count() {
  gtch();
  const int n = gtnu();
  if (n < 1) errmsg("Expected number of jobs per host (must be >= 1)");
  if (!gotc(')')) errmsg("Expected closing parenthesis reading jobs per host");
  counts_->given = true;
  for (int item : last_item_)
    if (mask_[item] > 0) counts_->count[static_cast<size_t>(item - first_)] = n;
  last_item_.clear();
}

void ScopeReader::no_item(int n) {
  if (in_block_) errmsg("No", kind_, n, "in block", block_);
  errmsg("No", kind_, n);
}

// A number read as a start or end of a range: the item it stands for.
int ScopeReader::check(int n) {
  if (n < 0 || n >= hi_ - lo_) no_item(n);
  return lo_ + n;
}

int ScopeReader::run() {
  for (int i = first_; i < end_; ++i) mask_[i] = 0;
  if (counts_) {
    counts_->count.assign(static_cast<size_t>(end_ > first_ ? end_ - first_ : 0), 0);
    counts_->given = false;
  }
  while (true) {
    const int c = peep();
    if (ends_list(c, also_ends_)) return count_ ? count_ : (any_ ? 1 : 0);
    if (c == '(' && counts_) {
      item_count();
      continue;
    }
    if (counts_) last_item_.clear();
    if (c == '+' || c == '-') {
      gtch();
      sign_ = c == '+' ? 1 : -1;
    } else if (c == '@') {
      gtch();
      if (k_ == Kind::Taxon)
        tree_node();
      else if (k_ == Kind::Character)
        block_context();
      else
        errmsg("@ can be used only in reference to taxa or characters");
    } else if (c == '^' && k_ == Kind::Character) {
      gtch();
      complexes();
    } else if (c == '{' && groups_.count) {
      group_reference();
    } else if (c == '.') {
      numbers(true);
    } else if (isdig(c)) {
      numbers(false);
    } else if (!names_) {
      errmsg("Expecting", kind_, "number");
    } else {
      names();
    }
  }
}

// A number or a range of numbers; with omitted_start the range begins at
// the first item and the point that follows is still unread.
void ScopeReader::numbers(bool omitted_start) {
  int a = check(omitted_start ? 0 : gtnu());
  int b = a;
  if (peep() == '.') {
    gtch();
    b = read_end_of_range();
  }
  if (b < a) std::swap(a, b);
  for (int i = a; i <= b; ++i) mark_counted(i);
  any_ = true;
}

// The end of a range, right after its point: omitted when the point is
// followed by a blank or a delimiter.
int ScopeReader::read_end_of_range() {
  const int c = gtch();
  unget_unless_eof(c);
  if (ends_open_range(c, also_ends_)) return hi_ - 1;
  return check(gtnu());
}

// A name word: every item whose name begins with it, or, after ":", every
// item whose name contains the rest.
void ScopeReader::names() {
  if (!getdastr()) errmsg("Expected a", kind_, "name");
  const std::string word = cmdname;
  if (k_ == Kind::Host) {
    int host = -2;
    if (word == "master")
      host = 0;
    else
      host = parallel_hooks.host_named(word);
    if (host != -2) {
      mark(host);
      count_ = 1;
      any_ = true;
      return;
    }
  }
  bool found = false;
  const bool substring = word[0] == ':';
  if (k_ == Kind::Taxon && !substring && names_ == data_hooks.taxon_names()) {
    // Taxa through their index of names.
    std::vector<int> named;
    taxa_by_name(word.c_str(), named);
    for (int i : named)
      if (i >= lo_ && i < hi_) {
        mark(i);
        found = true;
      }
  } else {
    for (int i = lo_; i < hi_; ++i) {
      const char* name = names_[i];
      if (!name) continue;
      if (substring ? find_isinstring_all_low(name, word.c_str() + 1) : !namediff(word.c_str(), name)) {
        mark(i);
        found = true;
      }
    }
  }
  if (!found && typo_questions()) {
    for (int i = lo_; i < hi_; ++i) {
      if (!names_[i]) continue;
      const int answer = needwunsch_typo(word.c_str(), names_[i], kind_);
      if (answer < 0) break;
      if (answer == 1) {
        mark(i);
        found = true;
      }
    }
  }
  if (!found) {
    if (in_block_) errmsg("No", kind_, "named", word, "in block", block_);
    errmsg("No", kind_, "named", word);
  }
  count_ = 1;
  any_ = true;
}

// "@T N": the taxa of tree T at or below node N.
void ScopeReader::tree_node() {
  int node;
  const int* tree = read_tree_node(&node);
  if (node < taxa()) {
    mark(node);
  } else {
    for (int i = 0; i < taxa(); ++i)
      if (taxon_below(tree, i, node)) mark(i);
  }
  count_ = 1;
  any_ = true;
}

// "@B": the following numbers count within data block B (0: the whole matrix).
void ScopeReader::block_context() {
  const int b = read_block_ref();
  if (!b) {
    in_block_ = false;
    lo_ = first_;
    hi_ = end_;
    return;
  }
  in_block_ = true;
  block_ = b;
  lo_ = hi_ = first_;
  const int last = end_ < characters() ? end_ : characters();
  int i = first_;
  while (i < last && data_hooks.character_block(i) != b) ++i;
  if (i == last) return;  // no character in that block: an empty context
  lo_ = i;
  while (i < last && data_hooks.character_block(i) == b) ++i;
  hi_ = i;
}

// "^": every character whose complex lies in the number or range that follows.
void ScopeReader::complexes() {
  const int complexes = data_hooks.complexes();
  if (!complexes) errmsg("No character complexes defined");
  const int c = peep();
  if (!isdig(c) && c != '.') errmsg("Expected a complex number after \"^\" symbol");
  getscope(0, complexes - 1, "character complex");
  const int last = end_ < characters() ? end_ : characters();
  for (int i = first_; i < last; ++i) {
    const int complex = data_hooks.complex_of(i);
    if (complex >= scopis[0] && complex <= scopis[1]) mark(i);
  }
  any_ = true;
}

// The members of group g among items from to to - 1 take the current sign.
void ScopeReader::use_group(int g, int from, int to) {
  if (to > groups_.items) to = groups_.items;
  for (int i = from; i < to; ++i)
    if (groups_.member(i, g)) mark(i);
}

// "{...}": groups by number, range or name.
void ScopeReader::group_reference() {
  gtch();
  while (true) {
    const int c = peep();
    if (c == '}') break;
    if (c == ';') errmsg("Unexpected semicolon within brackets");
    if (isdig(c) || c == '.') {
      getscope(0, groups_.count - 1, groups_.name_kind);
      for (int g = scopis[0]; g <= scopis[1]; ++g) use_group(g, lo_, hi_);
      continue;
    }
    if (!getdastr()) errmsg("Found allien character within brackets");
    const std::string word = cmdname;
    bool found = false;
    for (int g = groups_.count - 1; g >= 0; --g) {
      const char* name = groups_.name(g);
      if (name && !namediff(word.c_str(), name)) {
        use_group(g, first_, end_);
        found = true;
      }
    }
    if (!found && typo_questions()) {
      const char* asked = is_tree_kind(k_) ? "tree-group" : kind_;
      for (int g = groups_.count - 1; g >= 0; --g) {
        const char* name = groups_.name(g);
        if (!name) continue;
        const int answer = needwunsch_typo(word.c_str(), name, asked);
        if (answer < 0) break;
        if (answer == 1) {
          use_group(g, first_, end_);
          found = true;
        }
      }
    }
    if (!found) errmsg("No", kind_, "group named", word);
  }
  gtch();
  any_ = true;
}

// Clears the marks of all taxa; returns the marks.
int* clear_marks() {
  int* marks = data_hooks.taxon_marks();
  for (int i = 0; i < taxa(); ++i) marks[i] = 0;
  return marks;
}

int count_marks() {
  const int* marks = data_hooks.taxon_marks();
  int n = 0;
  for (int i = 0; i < taxa(); ++i) n += marks[i] != 0;
  return n;
}

// "{...}" in a taxon reference: the members of the taxon groups named.
void rdtax_groups() {
  gtch();
  int* marks = clear_marks();
  read_multitaxa = 2;
  const ItemGroups groups = groups_of(Kind::Taxon);
  auto use = [&](int g) {
    if (!groups.member) return;
    for (int i = 0; i < taxa(); ++i)
      if (groups.member(i, g)) marks[i] = 1;
  };
  auto name_of = [&](int g) { return groups.name ? groups.name(g) : nullptr; };
  while (true) {
    const int c = peep();
    if (c == '}') break;
    if (c == ';') errmsg("Unexpected semicolon within brackets");
    if (isdig(c) || c == '.') {
      getscope(0, 31, "group");
      for (int g = scopis[0]; g <= scopis[1]; ++g) use(g);
      continue;
    }
    if (!getdastr()) errmsg("Found allien character within brackets");
    const std::string word = cmdname;
    bool found = false;
    for (int g = 31; g >= 0; --g) {
      const char* name = name_of(g);
      if (name && !namediff(word.c_str(), name)) {
        use(g);
        found = true;
      }
    }
    if (!found && typo_questions()) {
      for (int g = 31; g >= 0; --g) {
        const char* name = name_of(g);
        if (!name) continue;
        const int answer = needwunsch_typo(word.c_str(), name, "taxon");
        if (answer < 0) break;
        if (answer == 1) {
          use(g);
          found = true;
        }
      }
    }
    if (!found) errmsg("No taxon group named", word);
  }
  gtch();
  taxa_read_in_tree += count_marks() - 1;
}

// The result of a reference that marked taxa: a single marked taxon is
// treated as a plain reference.
int marked_result(int marked, int result) {
  read_multitaxa = marked == 1 ? 0 : marked;
  return result;
}

// The taxon names offered to the typo question: a plain name takes the
// first accepted taxon, a partial name marks every accepted taxon.
int rdtax_typos(const std::string& name, bool partial) {
  char** names = data_hooks.taxon_names();
  int* marks = data_hooks.taxon_marks();
  int first = -1, marked = 0;
  for (int i = 0; i < taxa(); ++i) {
    const int answer = needwunsch_typo(name.c_str(), names[i], "taxon");
    if (answer < 0) break;
    if (answer != 1) continue;
    if (!partial) return i;
    marks[i] = 1;
    ++marked;
    if (first < 0) first = i;
  }
  if (first < 0) return -1;
  return marked_result(marked, first);
}

}  // namespace

int read_block_ref() {
  const int blocks = data_hooks.blocks();
  int b = gtnu();
  if (b < 0) {
    if (!data_hooks.block_name(0) || !rdfilename()) errmsg("Must give a block number ( 0 -", blocks, "after @");
    const std::string word = cmdname;
    for (int i = 0; i <= blocks && b < 0; ++i)
      if (data_hooks.block_name(i) && !cmdnamediff(data_hooks.block_name(i))) b = i;
    if (b < 0 && typo_questions()) {
      for (int i = 0; i <= blocks && b < 0; ++i) {
        const char* name = data_hooks.block_name(i);
        if (!name) continue;
        const int answer = needwunsch_typo(word.c_str(), name, "block");
        if (answer < 0) break;
        if (answer == 1) b = i;
      }
    }
    if (b < 0) errmsg("No block named", word);
  }
  if (b > blocks) errmsg("Only valid blocks are 0 -", blocks);
  return b;
}

int read_scope(signed char* mask, int first, int end, const char* kind, const char* const* names, const char* also_ends,
               ItemCounts* counts) {
  peep();
  const Kind k = kind_of(kind);
  if (use_menuscopes) {
    const int* selection = tree_hooks.selection(is_tree_kind(k) ? Kind::Tree : k);
    if (selection)
      for (int i = first; i < end; ++i) mask[i] = static_cast<signed char>(selection[i]);
    return 1;
  }
  const unsigned char* script_list = pico_hooks.item_list(is_tree_kind(k) ? Kind::Tree : k);
  if (script_list) {
    for (int i = first; i < end; ++i) mask[i] = static_cast<signed char>(script_list[i]);
    return 1;
  }
  // A list of taxa may name many.
  const TaxonNameIndexUse by_name;
  return ScopeReader(mask, first, end, kind, names, also_ends, counts).run();
}

void getscope(int lo, int hi, const char* what) {
  const bool taxon = !std::strcmp(what, "taxon");
  int c = gtnb();
  int a, b;
  bool range = true;
  if (c == '.') {
    a = lo;
  } else {
    if (c == EOF) {
      a = -1;
    } else if (taxon && !isdig(c)) {
      a = rdtax();
    } else {
      unget_unless_eof(c);
      a = gtnu();
    }
    c = gtch();
    if (c != '.') {
      unget_unless_eof(c);
      range = false;
    }
  }
  b = a;
  if (range) {
    c = peep();
    if (isdig(c)) {
      b = gtnu();
    } else if (isalpha_c(c)) {
      if (taxon) {
        gtch();
        b = rdtax();
      } else {
        b = -1;
      }
    } else {
      b = hi;
    }
  }
  if (b < a) std::swap(a, b);
  if (a < lo || a > hi) errmsg("Error in scope:", what, a, "?");
  if (b < lo || b > hi) errmsg("Error in scope:", what, b, "?");
  scopis[0] = a;
  scopis[1] = b;
}

int rdtax() {
  ungtch();
  const int c = peep();
  ++taxa_read_in_tree;
  read_multitaxa = 0;
  if (isdig(c)) {
    const int n = gtnu();
    if (n >= taxa()) errmsg("Error: no taxon", n);
    return n;
  }
  if (c == '{') {
    rdtax_groups();
    return 0;
  }
  if (c == '@') {
    gtch();
    int node;
    const int* tree = read_tree_node(&node);
    int* marks = clear_marks();
    int marked = 0, highest = -1;
    for (int i = 0; i < taxa(); ++i)
      if (taxon_below(tree, i, node)) {
        marks[i] = 1;
        ++marked;
        highest = i;
      }
    taxa_read_in_tree += marked - 1;
    return marked_result(marked, highest);
  }
  // A taxon name, cut where cmdname or a taxon name ends.
  int limit = Namesize - 1;
  if (limit > CMDNAME_SIZE - 1) limit = CMDNAME_SIZE - 1;
  int len = 0;
  while (len < limit) {
    const int d = gtch();
    if (!taxname_char(d)) {
      unget_unless_eof(d);
      break;
    }
    cmdname[len++] = static_cast<char>(d);
  }
  cmdname[len] = '\0';
  if (!len) return -1;
  const std::string typed = cmdname;
  char** names = data_hooks.taxon_names();
  if (typed[0] == ':') {
    int* marks = clear_marks();
    const char* part = typed.c_str() + 1;
    int marked = 0, first = -1;
    for (int i = 0; i < taxa(); ++i)
      if (find_isinstring_all_low(names[i], part)) {
        marks[i] = 1;
        ++marked;
        if (first < 0) first = i;
      }
    if (!marked) errmsg("No name contains", part);
    return marked_result(marked, first);
  }
  const bool partial = len >= 3 && typed.compare(len - 3, 3, "...") == 0;
  // A name typed in a single-byte code page is compared in UTF-8, as names
  // are stored.
  const std::string name = text_utf8((partial ? typed.substr(0, len - 3) : typed).c_str(), nullptr);
  if (partial) {
    cmdname[len - 3] = '\0';
    int* marks = clear_marks();
    std::vector<int> found;
    taxa_by_name(name.c_str(), found);
    for (int i : found) marks[i] = 1;
    if (!found.empty()) return marked_result(static_cast<int>(found.size()), found.front());
  } else {
    const int t = taxon_by_name(name.c_str());
    if (t >= 0) return t;
  }
  if (typo_questions() && taxa() > 0 && names) {
    const int found = rdtax_typos(name, partial);
    if (found >= 0) return found;
  }
  errmsg("Unidentified taxon name:", typed);
}

void chkgroupnum(int n, const char* what) {
  if (n >= 32) errmsg("No", what, "group number", n);
}

void chktreenum(int n) {
  const int trees = tree_hooks.in_memory();
  if (n >= trees) errmsg("No tree number", n, "(only", trees, "trees in memory)");
}

void chk_large_block(int n) {
  const int blocks = data_hooks.blocks();
  if (n > blocks) errmsg("No block", n, "(only blocks 0 -", blocks, "exist)");
}

int issatisf(int op, double a, double b, double x) {
  switch (op) {
    case '=':
      return x == a;
    case '<':
      return x < a;
    case '>':
      return x > a;
    case '[':
      return x <= a;
    case ']':
      return x >= a;
    case '(':
      return a <= x && x <= b;
    default:
      return 0;
  }
}

// Whether node is the given node or lies below it in the parent-array tree.
// The walk stops at the root and at anything that is no node in use, so a
// damaged array cannot make it loop.
bool is_below(const int* tree, int i, int node) {
  if (i == node) return true;
  const int terminals = taxa();
  const int nodes = tree[terminals];
  int x = tree[i];
  for (int steps = 0; x > terminals && x < nodes && steps < nodes; ++steps) {
    if (x == node) return true;
    x = tree[x];
  }
  return x == node;
}
