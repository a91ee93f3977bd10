// The parenthetical tree reader: the tread command, the parser of one tree
// (leatre, also used by the constraint readers), the repair of trees with
// unbalanced parentheses, and the merging of tree tags read with the tags
// that already exist.
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

int cattags = 0;
int cattagseparator = 0;

namespace {

// The tag texts of the tag tree, kept while tags are added to them.
std::vector<std::string> tmptreetags;

// The tags read for the tree being parsed, by scratch slot, and whether any was read.
std::vector<std::string> slot_tags;
bool tags_were_read = false;

bool is_white(int c) { return c >= 0 && c <= 32; }

// The name of the input being read, without its directory.
std::string input_file_name() {
  std::string name = giveme_curproc_name() ? giveme_curproc_name() : "";
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}

// Prints a text of any length through the output layer, which takes at most
// one line buffer per call.
void print_long(const std::string& text) {
  constexpr size_t piece = 1024;
  for (size_t at = 0; at < text.size(); at += piece) joinem(std::string_view(text).substr(at, piece));
}

// A tag after "=": the characters up to the first white space, or up to and
// including a "*" or ";", or maxtxtsz characters; the last character taken
// is dropped, so at most maxtxtsz - 1 remain.
std::string read_tag() {
  std::string tag;
  for (;;) {
    const int c = gtch();
    if (c < 0) return tag;
    tag.push_back(static_cast<char>(c));
    if (is_white(c) || c == '*' || c == ';' || static_cast<int>(tag.size()) >= maxtxtsz) break;
  }
  tag.pop_back();
  return tag;
}

void store_tag(int slot) {
  tags_were_read = true;
  if (static_cast<size_t>(slot) >= slot_tags.size()) slot_tags.resize(static_cast<size_t>(slot) + 1);
  slot_tags[static_cast<size_t>(slot)] = read_tag();
}

const char* parens_warning =
    "Parenthetical tree contains excess/unbalanced parentheses;\nexcess parentheses will be ignored";

// The scratch tree of one parse: 3 x nodz slots, so that redundant
// parentheses can be read before they are removed.
struct Scratch {
  std::vector<int> anc;
  int open;        // the node being filled
  int next;        // the next free slot
  int placed = 0;  // terminals placed (an insertion of a group counts two)
  Scratch() : anc(static_cast<size_t>(3) * static_cast<size_t>(nodz), 0), open(nt), next(nt + 1) {}
  int new_slot() {
    if (next >= 3 * nodz) errmsg("Parenthetical tree contains too many opening parents ... can't read it");
    return next++;
  }
};

// "+T N": node N of stored tree T with everything below it, as a child of
// the open node. The inner structure of N is copied: every internal node
// between N and its terminals gets a slot of its own.
void insert_node(Scratch& s) {
  const int t = gtnu();
  isatree(t);
  const int n = gtnu();
  isanod(n, t);
  const int* src = mem_tree[t];
  const int count = src[nt];
  if (n < nt) {
    // A terminal stands for itself.
    if (!src[n]) return;
    if (s.anc[static_cast<size_t>(n)])
      myerr("Can't insert node %i of tree %i:\n   node %i contains taxon %s, already placed )", n, t, n, taxname[n]);
    s.anc[static_cast<size_t>(n)] = s.open;
    ++s.placed;
    count_taxa_read_in_tree(1);
    return;
  }
  std::vector<int> slot_of(static_cast<size_t>(count), -1);
  slot_of[static_cast<size_t>(n)] = s.new_slot();
  s.anc[static_cast<size_t>(slot_of[static_cast<size_t>(n)])] = s.open;
  std::vector<int> path;
  for (int taxon = 0; taxon < nt; ++taxon) {
    if (!src[taxon]) continue;
    // The path from the taxon's parent up to n; a taxon not below n is left.
    path.clear();
    int v = src[taxon];
    bool below = false;
    for (int steps = 0; steps <= count && v >= nt && v < count; ++steps) {
      if (v == n) {
        below = true;
        break;
      }
      path.push_back(v);
      if (v == nt) break;
      v = src[v];
    }
    if (!below) continue;
    if (s.anc[static_cast<size_t>(taxon)])
      myerr("Can't insert node %i of tree %i:\n   node %i contains taxon %s, already placed )", n, t, n,
            taxname[taxon]);
    // Slots for the new nodes of the path, from the top down.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      int& slot = slot_of[static_cast<size_t>(*it)];
      if (slot >= 0) continue;
      slot = s.new_slot();
      s.anc[static_cast<size_t>(slot)] = slot_of[static_cast<size_t>(src[*it])];
    }
    s.anc[static_cast<size_t>(taxon)] = slot_of[static_cast<size_t>(src[taxon])];
    count_taxa_read_in_tree(1);
  }
  s.placed += 2;
}

// A taxon reference: one taxon, or several of which those not yet placed are taken.
void place_taxa(Scratch& s, int c) {
  const int t = rdtax();
  if (t < 0) errmsg("Unidentified taxon name:", std::string(1, static_cast<char>(c)));
  if (!read_multitaxa) {
    if (s.anc[static_cast<size_t>(t)]) errmsg("Taxon", t, "repeated");
    s.anc[static_cast<size_t>(t)] = s.open;
    ++s.placed;
    if (peep() == '=') {
      gtch();
      store_tag(t);
    }
    return;
  }
  for (int i = 0; i < nt; ++i)
    if (ladd[i] && !s.anc[static_cast<size_t>(i)]) {
      s.anc[static_cast<size_t>(i)] = s.open;
      ++s.placed;
    }
}

// Number of children of every slot below slots.
std::vector<int> count_children(const int* tree, int slots) {
  std::vector<int> forks(static_cast<size_t>(slots > nt ? slots : nt + 1), 0);
  for (int i = 0; i < slots; ++i) {
    if (i == nt) continue;
    const int p = tree[i];
    if (p >= nt && p < slots) ++forks[static_cast<size_t>(p)];
  }
  return forks;
}

bool has_thin_node(const std::vector<int>& forks, int slots) {
  for (int v = nt; v < slots; ++v)
    if (forks[static_cast<size_t>(v)] < 2) return true;
  return false;
}

// Joins an old tag and a new one with the separator; too long is an error.
// A node that has neither keeps no tag (a lone separator is no tag).
std::string joined_tag(const std::string& old_text, const std::string& new_text) {
  if (old_text.empty() && new_text.empty()) return {};
  std::string text = old_text;
  if (cattagseparator) text.push_back(static_cast<char>(cattagseparator));
  text += new_text;
  if (static_cast<int>(text.size()) >= maxtxtsz - 1)
    errmsg("Sorry, concatenated tags are too long (change max. with \"taxname+\")");
  return text;
}

void set_tag_text(int node, const std::string& text) {
  char* dst = txtrmsg[node];
  const size_t room = maxtxtsz > 0 ? static_cast<size_t>(maxtxtsz) - 1 : 0;
  const size_t len = text.size() < room ? text.size() : room;
  text.copy(dst, len);
  dst[len] = '\0';
}

// The tags read with tree (in its node numbers) become the tree tags, or,
// in adding mode, are added to the existing ones.
void merge_tags(const int* tree, const std::vector<std::string>& texts) {
  auto text_of = [&](int v) {
    return static_cast<size_t>(v) < texts.size() ? texts[static_cast<size_t>(v)] : std::string();
  };
  globaltitle = "Tree-tags from " + input_file_name();
  // Replacing tags makes the tree read the tag tree, so that every text
  // stays on the group it was read for.
  if (!txtdatin || !cattags) {
    set_tag_tree(tree);
    for (int v = 0; v < nodz; ++v) set_tag_text(v, text_of(v));
    tree_memory.txtdatin = 1;
    return;
  }
  hideoldtags();
  for (int v = 0; v < nodz; ++v) set_tag_text(v, text_of(v));
  bool same = txtr[nt] == tree[nt];
  for (int v = 0; same && v < tree[nt]; ++v) same = v == nt || txtr[v] == tree[v];
  if (!same) {
    cattags_from(tree);
    return;
  }
  std::vector<std::string> result(static_cast<size_t>(nodz));
  for (int v = 0; v < nodz; ++v)
    result[static_cast<size_t>(v)] = joined_tag(tmptreetags[static_cast<size_t>(v)], text_of(v));
  for (int v = 0; v < nodz; ++v) set_tag_text(v, result[static_cast<size_t>(v)]);
}

void empty_tree_group(int g) {
  const uint32_t bit = uint32_t{1} << (g % 32);
  for (int i = 0; i < trees_in_mem; ++i) treegroup[i][g / 32] &= ~bit;
}

// Makes room for one more tree, growing the buffer by 100 trees when full.
void room_for_a_tree() {
  if (trees_in_mem < maxtrees) return;
  reset_maxtrees(maxtrees + 100, 0);
  if (trees_in_mem >= maxtrees) errmsg("Tree buffer is full");
}

// tread [ or tread ]: whether tags read are added to the existing ones, and
// the separator between an old and an added tag.
void set_tag_mode(int c) {
  cattags = c == '[';
  const int d = gtnb();
  if (d == '&') {
    const int code = gtnu();
    if (code < 0) errmsg("Give ASCII number for tag separator");
    cattagseparator = code % 256 ? code % 256 : 1;
  } else if (d == ';' || d < 0) {
    cattagseparator = 0;
    if (d == ';') ungtch();
  } else {
    cattagseparator = d;
  }
  joinem("When reading tags from parenthetical trees, ", cattags ? "add" : "don't add", " them to existing tags\n");
}

}  // namespace

void hideoldtags() {
  tmptreetags.assign(static_cast<size_t>(nodz), std::string());
  for (int v = 0; v < nodz; ++v) tmptreetags[static_cast<size_t>(v)] = txtrmsg[v];
}

void cattags_from(const int* tree) {
  std::vector<unsigned char> mask(static_cast<size_t>(nodz), 0);
  bool masked = false;
  if (tree_store_hooks.ignore_unshared_taxa())
    for (int t = 0; t < nt; ++t)
      if (!tree[t] || !txtr[t]) {
        mask[static_cast<size_t>(t)] = 1;
        masked = true;
      }
  std::vector<int> map(static_cast<size_t>(nodz), -1);
  tree_store_hooks.node_equivalences(tree, txtr, map.data(), masked ? mask.data() : nullptr);
  // The new texts, by the node numbers of tree, before they are overwritten.
  std::vector<std::string> fresh(static_cast<size_t>(nodz));
  for (int v = 0; v < nodz; ++v) fresh[static_cast<size_t>(v)] = txtrmsg[v];
  std::vector<std::string> result(static_cast<size_t>(nodz));
  const int count = txtr[nt] < nodz ? txtr[nt] : nodz;
  for (int v = 0; v < nodz; ++v) {
    std::string added;
    if (v < count) {
      if (v < nt)
        added = fresh[static_cast<size_t>(v)];
      else if (map[static_cast<size_t>(v)] > 0)
        added = fresh[static_cast<size_t>(map[static_cast<size_t>(v)])];
      result[static_cast<size_t>(v)] = joined_tag(tmptreetags[static_cast<size_t>(v)], added);
    } else {
      result[static_cast<size_t>(v)] = tmptreetags[static_cast<size_t>(v)];
    }
  }
  for (int v = 0; v < nodz; ++v) set_tag_text(v, result[static_cast<size_t>(v)]);
}

void fix_unbalpars(int* tree, int slots, int tags) {
  const std::vector<int> forks = count_children(tree, slots);
  // Children of every slot in increasing slot order.
  std::vector<std::vector<int>> children(static_cast<size_t>(slots));
  for (int i = 0; i < slots; ++i) {
    if (i == nt) continue;
    const int p = tree[i];
    if (p >= nt && p < slots) children[static_cast<size_t>(p)].push_back(i);
  }
  if (tags) {
    const Keep<unsigned char> loud = keep_silent(0);
    for (int v = nt; v < slots; ++v) {
      if (forks[static_cast<size_t>(v)] > 1) continue;
      for (int c : children[static_cast<size_t>(v)])
        if (c < nt) myp("Note: error seems to be around terminal %i (%s)\n", c, taxname[c]);
    }
    errmsg("Sorry, for reading trees with tags, parentheses *must* be balanced");
  }
  // Breadth-first from the root: thin nodes are dropped, the others numbered
  // from nt on; every node hangs from its nearest kept ancestor.
  std::vector<int> number(static_cast<size_t>(slots), -1);
  std::vector<int> kept_above(static_cast<size_t>(slots), nt);
  const size_t size = static_cast<size_t>(slots > nodz ? slots : nodz);
  std::vector<int> out(size, 0);
  int next_number = nt;
  std::vector<int> queue{nt};
  for (size_t at = 0; at < queue.size(); ++at) {
    const int v = queue[at];
    const int above = kept_above[static_cast<size_t>(v)];
    int here = above;
    if (forks[static_cast<size_t>(v)] >= 2) {
      here = number[static_cast<size_t>(v)] = next_number++;
      if (here != nt) out[static_cast<size_t>(here)] = above;
    }
    for (int c : children[static_cast<size_t>(v)]) {
      if (c < nt) {
        out[static_cast<size_t>(c)] = here;
      } else {
        kept_above[static_cast<size_t>(c)] = here;
        queue.push_back(c);
      }
    }
  }
  out[static_cast<size_t>(nt)] = next_number;
  const std::vector<int> again = count_children(out.data(), next_number);
  if (next_number == nt || has_thin_node(again, next_number))
    errmsg("Sorry, couldn't fix excess of opening parentheses!");
  for (size_t i = 0; i < size; ++i) tree[i] = out[i];
}

int leatre(int* tree) {
  Scratch s;
  slot_tags.clear();
  tags_were_read = false;
  bool excess = false;
  int end = ';';
  for (int c = gtnb();; c = gtnb()) {
    if (c < 0 || c == '*' || c == ';') {
      end = c == '*' ? '*' : ';';
      break;
    }
    if (c == '(') {
      const int slot = s.new_slot();
      s.anc[static_cast<size_t>(slot)] = s.open;
      s.open = slot;
    } else if (c == ')') {
      if (peep() == '=') {
        gtch();
        store_tag(s.open);
      }
      if (s.open != nt) {
        s.open = s.anc[static_cast<size_t>(s.open)];
      } else if (!excess) {
        // Closing the root right before the end of the tree is normal.
        excess = true;
        const int d = peep();
        if (d != ';' && d != '*') warnem(parens_warning);
      }
    } else if (c == '+') {
      insert_node(s);
    } else {
      place_taxa(s, c);
    }
  }
  // The tree may end without the root's own ")", but every group opened
  // inside it must be closed: a group left open is not guessed at.
  int unclosed = 0;
  for (int v = s.open; v != nt; v = s.anc[static_cast<size_t>(v)]) ++unclosed;
  if (unclosed)
    myerr("Parenthetical tree contains unbalanced parentheses (%i %s not closed) ... can't read it", unclosed,
          unclosed == 1 ? "group" : "groups");
  if (s.placed < 2) errmsg("A parenthetical tree must contain two or more terminals");
  int* anc = s.anc.data();
  if (send_to_base) {
    bool absent = false;
    for (int t = 0; t < nt && !absent; ++t) absent = !anc[t];
    if (absent) {
      const int base = s.new_slot();
      for (int i = 0; i < base; ++i)
        if (i != nt && anc[i] == nt) anc[i] = base;
      anc[base] = nt;
      for (int t = 0; t < nt; ++t)
        if (!anc[t]) anc[t] = nt;
    }
  }
  anc[nt] = s.next;
  if (has_thin_node(count_children(anc, s.next), s.next)) {
    if (!excess) warnem(parens_warning);
    fix_unbalpars(anc, s.next, tags_were_read);
  }
  if (tags_were_read) {
    // Renumber, and carry each slot's tag to the node's new number.
    std::vector<int> old_slot(s.anc.size());
    for (size_t i = 0; i < old_slot.size(); ++i) old_slot[i] = static_cast<int>(i);
    reset_nodz(anc, old_slot.data());
    std::vector<std::string> texts(static_cast<size_t>(nodz));
    for (int v = 0; v < anc[nt] && v < nodz; ++v) {
      const size_t from = static_cast<size_t>(old_slot[static_cast<size_t>(v)]);
      if (from < slot_tags.size()) texts[static_cast<size_t>(v)] = slot_tags[from];
    }
    merge_tags(anc, texts);
  } else {
    reset_nodz(anc, nullptr);
  }
  movi(nodz, anc, tree);
  return end;
}

void treadcom() {
  if (!datatag) errmsg("Must read data first");
  room_for_a_tree();
  // Trees, tags and titles are read literally.
  const Keep<int> keep_quotes = keep_ignore_quotes(1);
  int c = gtnb();
  if (c == '[' || c == ']') {
    set_tag_mode(c);
    return;
  }
  int group = -1;
  if (c == '=' || c == '>') {
    group = gtnu();
    if (group < 0 || group >= num_treegroups) myerr("Can store trees only as groups 0-%i", num_treegroups - 1);
    if (c == '=') empty_tree_group(group);
    c = gtnb();
  } else if (autotreegroups && num_treegroups > 0) {
    group = nextautotreegroup;
    tree_memory.nextautotreegroup = (nextautotreegroup + 1) % num_treegroups;
    empty_tree_group(group);
  }
  if (c == '\'') {
    std::string title = "'";
    for (int d = gtch(); d >= 0; d = gtch()) {
      // The ";" of the end marker: the input ended inside the title.
      if (d == ';' && end_of_file()) errmsg("Title of tree file has no closing quote");
      if (d == '\r') continue;
      title.push_back(static_cast<char>(d));
      if (d == '\'') break;
    }
    print_long(title);
    joinem("\n");
    if (group >= 0) {
      const std::string name = input_file_name().substr(0, static_cast<size_t>(Namesize > 1 ? Namesize - 1 : 0));
      name.copy(treegroupname[group], name.size());
      treegroupname[group][name.size()] = '\0';
    }
    c = gtnb();
  }
  if (c == ';' || c < 0) {
    if (c == ';') ungtch();
    return;
  }
  recalctree = 1;
  if (c != '(') ungtch();
  const int first = trees_in_mem;
  // The trees may name every taxon many times.
  const TaxonNameIndexUse by_name;
  // A tree in error leaves those read before it in the buffer: say how many.
  const ErrorNote kept([first] {
    const int read = trees_in_mem - first;
    if (!read) return std::string();
    if (read == 1) return fmt("1 tree read (tree %i) before the error; it stays in memory", first);
    return fmt("%i trees read (trees %i-%i) before the error; they stay in memory", read, first, trees_in_mem - 1);
  });
  for (;;) {
    start_taxa_read_in_tree();
    dildit(trees_in_mem, maxtrees, "Reading trees");
    int* slot = mem_tree[trees_in_mem];
    const int end = leatre(slot);
    if (taxa_read_in_tree < 2) mkbush(slot);
    for (int w = 0; w < treegroupcells; ++w) treegroup[trees_in_mem][w] = 0;
    if (group >= 0) treegroup[trees_in_mem][group / 32] |= uint32_t{1} << (group % 32);
    ++tree_memory.trees_in_mem;
    if (end == ';') break;
    if (trees_in_mem >= maxtrees) room_for_a_tree();
    c = gtnb();
    if (c == ';' || c < 0) break;
    // The next tree's opening parenthesis; a tree may also begin without one.
    if (c != '(') ungtch();
  }
  erdil();
  if (group >= 0) treegroupdef[group / 32] |= uint32_t{1} << (group % 32);
  movi(nodz, mem_tree[trees_in_mem - 1], anx);
  joinem(trees_in_mem - first, " trees read (trees ", first, "-", trees_in_mem - 1, ")\n");
}
