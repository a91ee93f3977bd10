// The taxonomy carried in taxon names: after the taxon's own name, "@" and
// the categories that hold the taxon, the most inclusive first, separated by
// underscores. The categories become a taxonomy tree over the same taxa
// whose internal nodes are the categories. Here: building that tree, the
// category lists and selections that commands name categories with, the
// ordered list of categories, and drawing, listing, storing and contracting
// the taxonomy.
#include "compare/taxonomy.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "output/output.h"
#include "trees/trees.h"

// While this is 0, set_taxonomy returns at once, so no taxonomy is built.
int allow_taxonomy = 0;

void set_allow_taxonomy(int allow) { allow_taxonomy = allow; }
// Parent of each taxon and node, with nt as the root. The root has no parent, so its own slot
// holds the first node number not in use, which serves as the node count.
int* taxonomy_tree = nullptr;
// One text of at most Namesize bytes per node: the categories that hold exactly the taxa of that
// node, joined by ",". Terminals have a text too, for categories holding just that taxon.
char** taxonomy_names = nullptr;
int* list_of_taxonomic_categs = nullptr;
int num_of_taxonomic_categs = 0;

// Drops the pointers and the list count only; the arena memory they point to is not released here.
void forget_taxonomy() {
  taxonomy_tree = nullptr;
  taxonomy_names = nullptr;
  list_of_taxonomic_categs = nullptr;
  num_of_taxonomic_categs = 0;
}

int taxonomy_nodes_in_use() { return taxonomy_tree ? taxonomy_tree[nt] : 0; }
// Terminals and the root are not counted: with nt = 10 and 14 nodes in use there are 3 groups. The
// number has a meaning only while a taxonomy is stored.
int taxonomy_groups() { return taxonomy_nodes_in_use() - nt - 1; }
const char* taxo_name(int v) { return taxonomy_names && taxonomy_names[v] ? taxonomy_names[v] : ""; }

// Cuts the text to size - 1 bytes and ends it with a 0, so "Aves" in a buffer of 4 becomes "Ave".
// A size of 0 or less writes nothing.
void copy_cut(char* buffer, int size, const std::string& text) {
  if (size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// Joins first and cuts afterwards, so a label that is too long loses its tail, unlike
// append_category, which leaves out the whole word.
void append_label(char* label, int size, const std::string& text) {
  std::string joined = label;
  if (!joined.empty()) joined += ",";
  joined += text;
  copy_cut(label, size, joined);
}

// Climbs from the taxon to the root. The test against g comes before the root test, so g == nt
// holds for every taxon in the tree, and a taxon is in its own category g == t. A parent of 0
// means the taxon is not in the tree. A taxonomy must be stored.
bool taxon_in_category(int t, int g) {
  if (!taxonomy_tree[t]) return false;
  for (int v = t;; v = taxonomy_tree[v]) {
    if (v == g) return true;
    if (v == nt) return false;
  }
}

namespace {

// The cast is needed because tolower is undefined for negative values, which a plain char above
// 127 can give.
int lower(int c) { return std::tolower(static_cast<unsigned char>(c)); }

// The next word of a classification from position pos: underscores skipped,
// then up to the next "_" or the end. Empty when none is left; end receives
// the position behind the word.
std::string next_word(const char* name, size_t pos, size_t& end) {
  const size_t len = std::strlen(name);
  while (pos < len && name[pos] == '_') ++pos;
  size_t stop = pos;
  while (stop < len && name[stop] != '_') ++stop;
  end = stop;
  return std::string(name + pos, stop - pos);
}

// Whether part is word or a leading part of it, case ignored.
bool leading_part(const std::string& part, const std::string& word) {
  // An empty part is refused, so a taxon whose classification is used up never joins a group. The
  // test has a direction: "Av" is a leading part of "Aves", but not the reverse.
  if (part.empty() || part.size() > word.size()) return false;
  for (size_t i = 0; i < part.size(); ++i)
    if (lower(part[i]) != lower(word[i])) return false;
  return true;
}

// Appends a category to a node's name text, after a ","; a name that would
// not fit in Namesize bytes is left out whole.
void append_category(int v, const std::string& word) {
  char* text = taxonomy_names[v];
  const size_t have = std::strlen(text);
  const size_t need = have + (have ? 1 : 0) + word.size();
  // need leaves out the closing 0, hence the + 1: "Aves" plus "Neornithes" needs 4 + 1 + 10 = 15
  // bytes and the terminator.
  if (need + 1 > static_cast<size_t>(Namesize)) return;
  if (have) text[have] = ',';
  std::memcpy(text + have + (have ? 1 : 0), word.data(), word.size());
  text[need] = 0;
}

}  // namespace

namespace {

// The three arrays of the taxonomy, taken from the low end of the arena.
void take_taxonomy_memory() {
  taxonomy_tree = zloram_of<int>(static_cast<uint64_t>(nodz) + 1);
  taxonomy_names = reinterpret_cast<char**>(zloray(nodz + 1, Namesize, 1));
  list_of_taxonomic_categs = zloram_of<int>(static_cast<uint64_t>(nodz) + 1);
}

// The taxonomy while the tree buffer it lies with is laid out again.
struct TaxonomyAside {
  bool held = false;
  std::vector<int> tree, list;
  std::vector<std::string> names;
} aside;

}  // namespace

uint64_t taxonomy_bytes() {
  // Follows the arrays of take_taxonomy_memory: per slot two ints, one pointer and one text, with
  // 64 bytes on top. A change to those arrays has to be repeated here.
  if (!taxonomy_tree) return 0;
  const uint64_t slots = static_cast<uint64_t>(nodz) + 1;
  return slots * (2 * sizeof(int) + sizeof(char*) + static_cast<uint64_t>(Namesize)) + 64;
}

void set_taxonomy_aside(const char* from) {
  // Any earlier copy is dropped first, so that lay_out_taxonomy_again cannot bring back an old
  // one. A taxonomy lying below from is not copied and keeps its pointers.
  aside = TaxonomyAside{};
  if (!taxonomy_tree || reinterpret_cast<const char*>(taxonomy_tree) < from) return;
  const size_t slots = static_cast<size_t>(nodz) + 1;
  aside.held = true;
  aside.tree.assign(taxonomy_tree, taxonomy_tree + slots);
  aside.list.assign(list_of_taxonomic_categs, list_of_taxonomic_categs + slots);
  for (size_t v = 0; v < slots; ++v) aside.names.emplace_back(taxonomy_names[v]);
  // Until it is laid out again nothing may read the released memory.
  taxonomy_tree = nullptr;
  taxonomy_names = nullptr;
  list_of_taxonomic_categs = nullptr;
}

void lay_out_taxonomy_again() {
  if (!aside.held) return;
  // The copy is moved out and the holder emptied before anything else, so a second call does
  // nothing.
  TaxonomyAside kept = std::move(aside);
  aside = TaxonomyAside{};
  // The copied arrays fit only the nodz they were taken with; if it has changed, the copy is
  // discarded and the pointers stay null.
  if (kept.tree.size() != static_cast<size_t>(nodz) + 1) return;
  take_taxonomy_memory();
  std::copy(kept.tree.begin(), kept.tree.end(), taxonomy_tree);
  std::copy(kept.list.begin(), kept.list.end(), list_of_taxonomic_categs);
  for (size_t v = 0; v < kept.names.size(); ++v) copy_cut(taxonomy_names[v], Namesize, kept.names[v]);
}

// Starts with all taxa at the root and reads the classifications word by word, splitting off a
// node whenever some, but not all, of a group's taxa share a word. With rebuild set, the arrays
// already in place are filled again, so they must exist.
void set_taxonomy(int rebuild) {
  if (!allow_taxonomy || nt <= 0) return;
  if (!rebuild) {
    take_taxonomy_memory();
    num_of_taxonomic_categs = 0;
  }
  std::vector<size_t> posfortax(static_cast<size_t>(nt));
  std::vector<int> count(static_cast<size_t>(nodz) + 1, 0);
  for (int t = 0; t < nt; ++t) {
    const char* at = std::strchr(taxname[t], '@');
    // Without an "@" the position is the end of the name, so next_word finds nothing and the taxon
    // stays at the root.
    posfortax[static_cast<size_t>(t)] = at ? static_cast<size_t>(at - taxname[t]) + 1 : std::strlen(taxname[t]);
    taxonomy_tree[t] = nt;
  }
  for (int v = 0; v <= nodz; ++v) taxonomy_names[v][0] = 0;
  // count holds the number of taxa a node received when it was made. It is not lowered when
  // subgroups split off, as it is compared with the size of a candidate group to tell whether that
  // group is the whole parent.
  count[static_cast<size_t>(nt)] = nt;
  int next_free = nt + 1;
  bool superfluous = false;
  {
    const Keep<char> quiet = keep_breakable(0);
    // A pass is not strictly one level: a taxon k > i that joins the group of i has its position
    // moved on, and is visited later in the same pass with its next word. The loop ends after a
    // pass in which no taxon had a word left.
    for (int pass = 1;; ++pass) {
      bool some_word = false;
      dildit(0, 0, fmt("Tax-level %i", pass).c_str());
      for (int i = 0; i < nt; ++i) {
        size_t end = 0;
        const std::string word = next_word(taxname[i], posfortax[static_cast<size_t>(i)], end);
        if (word.empty()) continue;
        some_word = true;
        posfortax[static_cast<size_t>(i)] = end;
        const int parent = taxonomy_tree[i];
        const int made = next_free;
        std::vector<int> sharing;
        for (int k = 0; k < nt; ++k) {
          // Only taxa under the same parent are compared, so the same word in two different groups
          // gives two separate nodes.
          if (k == i || taxonomy_tree[k] != parent) continue;
          size_t kend = 0;
          const std::string other = next_word(taxname[k], posfortax[static_cast<size_t>(k)], kend);
          if (!leading_part(other, word)) continue;
          // The move is provisional: made is not yet a node, and the last branch below puts these
          // taxa back. Their positions stay advanced in either case, because the word has been
          // dealt with.
          taxonomy_tree[k] = made;
          posfortax[static_cast<size_t>(k)] = kend;
          sharing.push_back(k);
        }
        const int j = static_cast<int>(sharing.size()) + 1;
        // j counts taxon i as well, so 1 means that nobody shares the word; it goes to the taxon's
        // own text and no node is made.
        if (j == 1) {
          append_category(i, word);
        } else if (j < count[static_cast<size_t>(parent)] && made < nodz) {
          taxonomy_tree[made] = parent;
          count[static_cast<size_t>(made)] = j;
          copy_cut(taxonomy_names[made], Namesize, word);
          taxonomy_tree[i] = made;
          ++next_free;
        } else {
          // Reached when the word covers the whole parent, or when no node number is left. If all
          // 5 taxa carry "Aves", j = 5 is not below count[nt] = 5, and the root takes the name
          // instead of a node with the same taxa.
          for (int k : sharing) taxonomy_tree[k] = parent;
          // A copy is needed, since append_category changes the text in place and the warning
          // quotes the earlier names.
          const std::string before = taxonomy_names[parent];
          append_category(parent, word);
          if (!before.empty()) {
            superfluous = true;
            if (warning)
              joinem(
                  fmt("WARNING: taxonomic category \"%s\" is (for this matrix) identical to \"%s\"\n", word, before));
          }
        }
      }
      erdil();
      if (!some_word) break;
    }
  }
  taxonomy_tree[nt] = next_free;
  // Canonical numbering, each group's name text going with it.
  reset_nodz_keep_ptrs(taxonomy_tree, taxonomy_names);
  // The word "use" is split between the two pieces: with warnings on, each category was already
  // reported and the note reads "NOTE: use ..."; otherwise a summary line comes first and "Use"
  // starts a new one.
  if (superfluous)
    joinem(warning ? "NOTE: u" : "NOTE: some taxonomic categories are superfluous!\nU",
           "se \"taxonomy];\" to get rid of superfluous categories\n");
  joinem(fmt("Processed taxonomy contained in names, storing tree of %i nodes", next_free - nt - 1));
  newln();
}

// ---------------------------------------------------------------------------
// Category lists and selections
// ---------------------------------------------------------------------------

namespace {

// Whether one of the ","-separated names of a name text begins with word, case ignored.
bool some_name_begins_with(const char* text, const std::string& word) {
  const char* p = text;
  while (*p) {
    const char* comma = std::strchr(p, ',');
    const std::string name(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
    if (leading_part(word, name)) return true;
    if (!comma) break;
    p = comma + 1;
  }
  return false;
}

// The test for c being nonzero matters because strchr finds the terminating 0 of its string and
// would report a match.
bool ends_category_list(int c) { return c < 0 || (c && std::strchr("/;<=>[\\]}", c)); }

bool opens_range(int c) { return c < 0 || c <= ' ' || std::strchr("!&()*+-./@;<=>[]{}|", c); }

}  // namespace

// Fills one entry per node in use: 1 for selected, -1 for named after a "-", 0 for not mentioned.
// A sign holds until the next sign, and a later item overrides an earlier one: "3.5 - 4" leaves 3
// and 5 at 1 and 4 at -1. The mask must have room for all nodes in use.
void get_list_of_categories(signed char* mask) {
  const int count = taxonomy_nodes_in_use();
  std::fill(mask, mask + count, 0);
  if (use_menuscopes) {
    if (taxscopelist)
      for (int v = 0; v < count; ++v) mask[v] = static_cast<signed char>(taxscopelist[v]);
    return;
  }
  signed char mark = 1;
  // A category number: it must be one of the nodes in use.
  auto number = [count]() {
    const int c = peep();
    const int n = gtnu();
    if (n < 0) errmsg("No category number", c < 0 ? std::string() : std::string(1, static_cast<char>(c)));
    if (n >= count) errmsg("No category number", n);
    return n;
  };
  for (;;) {
    const int c = peep();
    if (ends_category_list(c)) return;
    if (c == '-' || c == '+') {
      gtch();
      mark = c == '-' ? -1 : 1;
      continue;
    }
    // ".7" runs from 0 to 7, "4.7" from 4 to 7, and "4." to the last node in use when a blank, a
    // closing sign or the end follows the point. "7.4" is turned round to 4 to 7.
    if (std::isdigit(c) || c == '.') {
      int from = 0, to = 0;
      if (c == '.') {
        gtch();
        to = number();
      } else {
        from = number();
        to = from;
        if (peep() == '.') {
          gtch();
          const int behind = gtch();
          if (behind >= 0) ungtch();
          if (opens_range(behind)) {
            to = count - 1;
          } else {
            to = number();
          }
        }
      }
      if (from > to) std::swap(from, to);
      for (int v = from; v <= to; ++v) mask[v] = mark;
      continue;
    }
    // With ":" the word may stand anywhere in the text; without it, one of the names must begin
    // with it. Every match is marked, terminals with categories of their own included.
    const bool anywhere = c == ':';
    if (anywhere) gtch();
    if (!getdastr()) errmsg("Expected a category name");
    const std::string word = cmdname;
    bool found = false;
    for (int v = 0; v < count; ++v) {
      const bool hit = anywhere ? find_isinstring_all_low(taxo_name(v), word.c_str()) != 0
                                : some_name_begins_with(taxo_name(v), word);
      if (!hit) continue;
      mask[v] = mark;
      found = true;
    }
    if (!found) errmsg("No category named", anywhere ? ":" + word : word);
  }
}

// A "_" in the pattern stands for the end of a name, either a "," or the end of the text, which is
// why i may reach len. Pattern "idae_" is found in "Cats,Felidae" at the end of the text. An empty
// pattern matches every text.
bool name_holds_pattern(const char* text, const std::string& pattern) {
  const size_t len = std::strlen(text), plen = pattern.size();
  if (!plen) return true;
  size_t i = 0, j = 0;
  while (i <= len) {
    const bool at_end = i == len;
    const bool match = pattern[j] == '_' ? at_end || text[i] == ',' : !at_end && lower(text[i]) == lower(pattern[j]);
    if (match) {
      ++j;
      if (j == plen) return true;
      ++i;
    } else if (j) {
      j = 0;
    } else {
      ++i;
    }
  }
  return false;
}

// Looks at the very next character and puts it back, so the number is taken only if it follows
// directly; otherwise -1 tells the caller that there was none.
int number_right_behind() {
  const int c = gtch();
  if (c >= 0) ungtch();
  return std::isdigit(c) ? gtnu() : -1;
}

bool sign_right_behind(int sign) {
  const int c = gtch();
  if (c == sign) return true;
  if (c >= 0) ungtch();
  return false;
}

// Reads the optional "level>size" behind "/" or "\": "/2>5" gives level 2 and size 5. A missing
// level takes the fallback, but a ">" must be followed by a number, as the -1 for none fails the
// range test. A min_size of 0 means no limit.
void read_level_and_size(int fallback, int lowest, int& level, int& min_size) {
  level = number_right_behind();
  if (level < 0) level = fallback;
  if (level < lowest || level > nt) myerr("Sub-division level must be 1-%i", nt);
  min_size = 0;
  if (sign_right_behind('>')) {
    min_size = number_right_behind();
    if (min_size < 1 || min_size > nt) myerr("Sub-division size must be 1-%i", nt);
  }
}

// Selections add up over all specifiers read. "/" takes the listed groups with their named
// subgroups down to the level, "\" takes the subdivisions at that level in place of the groups,
// and "=" takes the nodes whose text holds a pattern. The result is false when no specifier was
// present.
bool get_full_taxo_list(std::vector<signed char>& selected) {
  const int count = taxonomy_nodes_in_use();
  nodsizes(taxonomy_tree, taxnum);
  selected.assign(static_cast<size_t>(nodz) + 1, 0);
  std::vector<signed char> listed(static_cast<size_t>(nodz) + 1, 0);
  std::vector<int> levels(static_cast<size_t>(nodz) + 1, 0);
  bool any = false;
  for (int c = peep(); c == '/' || c == '\\' || c == '='; c = peep()) {
    gtch();
    any = true;
    mksis(taxonomy_tree);
    if (c == '=') {
      if (!rdfilename()) errmsg("Expected a category name");
      const std::string pattern = cmdname;
      for (int v = 0; v < count; ++v)
        if (name_holds_pattern(taxo_name(v), pattern)) selected[static_cast<size_t>(v)] = 1;
      continue;
    }
    int level = 0, min_size = 0;
    read_level_and_size(c == '/' ? 0 : 1, c == '/' ? 0 : 1, level, min_size);
    get_list_of_categories(listed.data());
    mksis(taxonomy_tree);
    for (int start = nt; start < count; ++start) {
      // Starting from nt ignores listed terminals, and the test for <= 0 also passes over those
      // marked -1.
      if (listed[static_cast<size_t>(start)] <= 0) continue;
      std::deque<int> queue{start};
      levels[static_cast<size_t>(start)] = 0;
      if (c == '/') selected[static_cast<size_t>(start)] = 1;
      while (!queue.empty()) {
        const int v = queue.front();
        queue.pop_front();
        if (v < nt) continue;
        const int lv = levels[static_cast<size_t>(v)];
        if (c == '/') {
          for (int k = lef[v]; k >= 0; k = sis[k]) {
            // A child that is too deep, too small or unnamed is not queued either, so nothing
            // below it is reached from here.
            if (lv + 1 > level || taxnum[k] < min_size || !*taxo_name(k)) continue;
            selected[static_cast<size_t>(k)] = 1;
            levels[static_cast<size_t>(k)] = lv + 1;
            queue.push_back(k);
          }
          continue;
        }
        bool named_child = false;
        for (int k = lef[v]; k >= 0; k = sis[k]) named_child = named_child || *taxo_name(k);
        // A group that cannot be divided into named parts, or is no larger than min_size, stands
        // for itself, even above the requested level.
        if (!named_child || taxnum[v] <= min_size) {
          selected[static_cast<size_t>(v)] = 1;
          continue;
        }
        for (int k = lef[v]; k >= 0; k = sis[k]) {
          levels[static_cast<size_t>(k)] = lv + 1;
          // Above the last level, internal children are queued whether named or not; at the last
          // level only named ones are selected. With "\1" the named children of the listed group
          // are taken directly.
          if (lv + 1 < level) {
            if (k >= nt) queue.push_back(k);
          } else if (*taxo_name(k)) {
            selected[static_cast<size_t>(k)] = 1;
          }
        }
      }
    }
  }
  mksis(taxonomy_tree);
  return any;
}

// ---------------------------------------------------------------------------
// The ordered list; drawing, listing, storing and contracting
// ---------------------------------------------------------------------------

void make_taxo_list() {
  mksis(taxonomy_tree);
  int n = 0;
  std::vector<int> stack{nt};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    // Internal nodes are listed even without a name, terminals only if they have a category of
    // their own.
    if (v >= nt || *taxo_name(v)) list_of_taxonomic_categs[n++] = v;
    if (v < nt) continue;
    std::vector<int> children;
    for (int k = lef[v]; k >= 0; k = sis[k]) children.push_back(k);
    // Pushed in reverse so that the first child is popped first; each group is thus followed by
    // its whole contents before the next sibling.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  num_of_taxonomic_categs = n;
}

void draw_taxonomy() {
  tplotmem();
  const int count = taxonomy_nodes_in_use();
  for (int v = 0; v < count; ++v) copy_cut(nodmsg[v], 2 * Namesize, taxo_name(v));
  std::snprintf(treetitle, sizeof treetitle, "Taxonomy tree");
  drawtree(taxonomy_tree, nt);
}

namespace {

// Depth shared by the recursive calls of printout_taxonomic_names. Each call raises it for its
// children and lowers it on return, and list_taxonomy sets it to 0 before the first call.
int curtax_level = 0;

void printout_taxonomic_names(int node) {
  for (int i = 0; i < curtax_level; ++i) joinem("   ");
  ++curtax_level;
  if (*taxo_name(node)) joinem(fmt("%s (%i)\n", taxo_name(node), htulist[node]));
  for (int k = lef[node]; k >= 0; k = sis[k]) {
    if (k >= nt) {
      printout_taxonomic_names(k);
    } else if (*taxo_name(k)) {
      for (int i = 0; i < curtax_level; ++i) joinem("   ");
      joinem(fmt("%s (1)\n", taxo_name(k)));
    }
  }
  --curtax_level;
}

}  // namespace

void list_taxonomy() {
  if (*taxo_name(nt))
    joinem(fmt("\nFull taxonomy of %s:\n\n", taxo_name(nt)));
  else
    joinem("\nFull taxonomy:\n\n");
  // The printing routine reads the sizes from htulist and the children from lef and sis, so both
  // must be filled for this tree beforehand.
  nodsizes(taxonomy_tree, htulist);
  mksis(taxonomy_tree);
  curtax_level = 0;
  printout_taxonomic_names(nt);
  newln();
}

void store_taxonomy_as_tree() {
  if (trees_in_mem >= maxtrees) reset_maxtrees(maxtrees + 1, 0);
  // Room is tested again because the enlargement may not have succeeded.
  if (trees_in_mem >= maxtrees) errmsg("Sorry, not enough RAM to store more trees");
  std::memcpy(mem_tree[trees_in_mem], taxonomy_tree, sizeof(int) * static_cast<size_t>(nodz));
  trinc("Taxonomy_Tree", 0);
  joinem(fmt("Storing taxonomy as a RAM tree (tree %i)", trees_in_mem - 1));
  newln();
}

void contract_taxonomy() {
  const int count = taxonomy_nodes_in_use();
  int cut = 0;
  for (int v = 0; v < count; ++v) {
    char* text = taxonomy_names[v];
    if (v == nt) {
      // Names are appended from the most inclusive on, and the root keeps the last while other
      // nodes keep the first: "Animalia,Chordata,Aves" at the root becomes "Aves", whereas
      // "Neornithes,Passeres" at a group becomes "Neornithes".
      const char* last = std::strrchr(text, ',');
      if (!last) continue;
      // Source and target overlap, hence memmove; the + 1 takes the terminating 0 along.
      std::memmove(text, last + 1, std::strlen(last + 1) + 1);
      ++cut;
    } else if (char* comma = std::strchr(text, ',')) {
      *comma = 0;
      ++cut;
    }
  }
  joinem(fmt("Contracted the categories for %i nodes", cut));
  newln();
}
