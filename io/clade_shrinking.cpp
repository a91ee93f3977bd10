// Clade shrinking: named groups of taxa that tree drawings show as one
// labelled line wherever a clade holds exactly those taxa. The tshrink
// command defines, lists, shows and hides the groups, and writes trees with
// the shrunk clades replaced by their names as a tread command.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "trees/trees.h"  // shrunk clades are found on the trees of the tree store

int* shrinkthenod = nullptr;

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool has_taxon(const CladeShrink& s, int t) { return (s.taxa[t / 32] >> (t % 32)) & 1u; }

[[noreturn]] void bad_record_number() { myerr("Shrink error: must specify a number between %i and %i", 0, nt); }

// "+" and "!": allows or forbids shrinking (no data set needed).
void switch_shrinking(int c) {
  if (c == '+') {
    allow_clade_shrinking(true);
    joinem("A", "llowing shrinking of tree-groups\n");
  } else {
    allow_clade_shrinking(false);
    joinem("Not a", "llowing shrinking of tree-groups\n");
  }
  if (datatag) joinem("N.B. this will only save memory when reading a new dataset!\n");
}

// "=" definitions, the first "=" already taken: reference, name, taxa; more
// definitions follow while the next character is "=".
void define_shrinks() {
  std::vector<signed char> listed(static_cast<size_t>(nt));
  for (;;) {
    const int k = getshrinknu();
    const int len = rdfilename();
    if (len >= Namesize) errmsg("Shrink error: name too long");
    const std::string name(cmdname, static_cast<size_t>(len));
    read_scope(listed.data(), 0, nt, "taxon", taxname);
    CladeShrink& s = tshrink[k];
    std::memcpy(s.name, name.c_str(), name.size() + 1);
    const int words = (nt + 31) / 32;
    std::fill(s.taxa, s.taxa + words, 0u);
    int count = 0;
    long long sum = 0;
    for (int t = 0; t < nt; ++t) {
      if (listed[static_cast<size_t>(t)] <= 0) continue;
      s.taxa[t / 32] |= uint32_t{1} << (t % 32);
      ++count;
      sum += t;
    }
    s.count = count;
    // An empty list leaves a group that matches no clade; its mean is 0
    // rather than a division by zero.
    s.mean = count ? static_cast<double>(sum) / count : 0.0;
    s.defined = s.shown = 1;
    if (!gotc('=')) break;
  }
  recount_shrinks();
}

// "[", "]" or "-" followed by ";": the names of the shown or hidden groups.
void list_shrinks(int c) {
  if (c == '-') {
    recount_shrinks();
    return;
  }
  std::string line = fmt("tshrink %c ", c);
  for (int k = 0; k < nt; ++k) {
    const CladeShrink& s = tshrink[k];
    if (!s.defined || (s.shown != 0) != (c == '[')) continue;
    line += s.name;
    line += ' ';
  }
  line += ";\n";
  joinem(line);
}

// "[", "]" or "-" followed by references and ranges up to ";": shows, hides
// or undefines the records.
void mark_shrinks(int mode) {
  auto apply = [mode](int k) {
    CladeShrink& s = tshrink[k];
    if (mode == '[')
      s.shown = 1;
    else if (mode == ']')
      s.shown = 0;
    else
      s.defined = 0;
  };
  for (;;) {
    int c = gtnb();
    if (c == ';' || c == EOF) break;
    int from = 0;
    if (c != '.') {
      ungtch();
      from = getshrinknu();
      c = gtnb();
      if (c != '.') {
        if (c != EOF) ungtch();
        apply(from);
        continue;
      }
    }
    // A range: up to the number right after the point, or to the last record.
    int to = nt - 1;
    const int d = gtch();
    if (d != EOF) ungtch();
    if (is_digit(d)) {
      to = gtnu();
      if (to >= nt) bad_record_number();
    }
    if (to < from) std::swap(from, to);
    for (int k = from; k <= to; ++k) apply(k);
  }
  recount_shrinks();
}

// Writes one tree's text, node by node, from the child lists.
void write_children(int node) {
  joinem("(");
  for (int c = lef[node]; c >= 0; c = sis[c]) {
    if (c < nt)
      gimetax(c);
    else if (shrinkthenod[c] >= 0)
      joinem(" ", tshrink[shrinkthenod[c]].name, " ");
    else
      write_children(c);
  }
  joinem(")");
}

}  // namespace

int getshrinknu() {
  const int c = peep();
  if (is_digit(c)) {
    const int k = gtnu();
    if (k >= nt) bad_record_number();
    set_next_shrink(k);
    return k;
  }
  if (c == '+') {
    gtch();
    return take_next_shrink();
  }
  rdfilename();
  const std::string name = cmdname;
  for (int k = 0; k < nt; ++k) {
    if (tshrink[k].defined && !brevcomp(name.c_str(), tshrink[k].name)) {
      set_next_shrink(k);
      return k;
    }
  }
  myerr("Shrink error: no group of taxa named %s", name);
}

void show_shrinks() {
  joinem("tshrink\n");
  for (int k = 0; k < nt; ++k) {
    const CladeShrink& s = tshrink[k];
    if (!s.defined) continue;
    // A blank inside a name goes back as "^", so that the listing reads
    // back as the same group.
    std::string name = s.name;
    std::replace(name.begin(), name.end(), ' ', '^');
    joinem(fmt("=%i %s ", k, name));
    for (int t = 0; t < nt; ++t)
      if (has_taxon(s, t)) gimetax(t);
    joinem("\n");
  }
  joinem(";\n");
}

void mark_shrunk_nodes(int end, const int* sizes) {
  for (int v = nt; v < nodz; ++v) shrinkthenod[v] = -1;
  if (!have_some_shrinks || !tshrink) return;
  std::vector<int> stack;
  for (int v = nt; v < end; ++v) {
    if (v != nt && lef[v] < 0) continue;  // not in use
    for (int k = 0; k < nt; ++k) {
      const CladeShrink& s = tshrink[k];
      if (!s.defined || !s.shown || s.count != sizes[v]) continue;
      bool all_in = true;
      stack.assign(1, v);
      while (all_in && !stack.empty()) {
        const int u = stack.back();
        stack.pop_back();
        if (u < nt)
          all_in = has_taxon(s, u);
        else
          for (int c = lef[u]; c >= 0; c = sis[c]) stack.push_back(c);
      }
      if (all_in) {
        shrinkthenod[v] = k;
        break;
      }
    }
  }
}

void find_nodes_to_shrink(const int* tree) {
  mksis(tree);
  std::vector<int> sizes(static_cast<size_t>(nodz) + 1);
  nodsizes(tree, sizes.data());
  mark_shrunk_nodes(std::min(tree[nt], nodz), sizes.data());
}

void tsave_with_shrinks(int node) { write_children(node); }

void save_shrinks_parenthetically() {
  std::vector<signed char> selected(static_cast<size_t>(trees_in_mem) + 1);
  const bool all = !read_scope(selected.data(), 0, trees_in_mem, "tree", nullptr);
  joinem("tread\n'trees with shrunken clades'\n");
  for (int t = 0; t < trees_in_mem; ++t) {
    if (!all && selected[static_cast<size_t>(t)] <= 0) continue;
    dildit(t, trees_in_mem, "Saving");
    find_nodes_to_shrink(mem_tree[t]);
    tsave_with_shrinks(nt);
    joinem("\n");
  }
  if (report_status) erdil();
  joinem(";\n");
}

void tshrinkcom() {
  int c = gtnb();
  if (c == '+' || c == '!') {
    switch_shrinking(c);
    return;
  }
  if (c != EOF) ungtch();
  nodaterror("shrinking trees");
  if (allow_shrinkings != 1 || !tshrink) errmsg("No memory was allocated for shrinking trees!");
  c = gtnb();
  if (c == ';' || c == EOF) {
    show_shrinks();
    return;
  }
  if (c == '*') {
    save_shrinks_parenthetically();
    return;
  }
  if (c == '/') {
    clear_clade_shrinks();
    c = gtnb();
  }
  if (c == '=') {
    define_shrinks();
  } else if (c == '[' || c == ']' || c == '-') {
    if (gotc(';')) {
      list_shrinks(c);
    } else {
      mark_shrinks(c);
    }
  } else if (c != EOF) {
    ungtch();
  }
}

bool any_clade_contracted() {
  if (!tshrink) return false;
  for (int k = 0; k < nt; ++k)
    if (tshrink[k].defined && tshrink[k].shown) return true;
  return false;
}

void show_all_clade_shrinks(bool on) {
  if (!tshrink) return;
  for (int k = 0; k < nt; ++k)
    if (tshrink[k].defined) tshrink[k].shown = on;
  recount_shrinks();
}

int toggle_clade_shrinks_of(const std::vector<int>& taxa) {
  if (!tshrink) return -1;
  int last = -1;
  for (int k = 0; k < nt; ++k) {
    CladeShrink& s = tshrink[k];
    if (!s.defined || s.count != static_cast<int>(taxa.size())) continue;
    if (!std::all_of(taxa.begin(), taxa.end(), [&s](int t) { return has_taxon(s, t); })) continue;
    s.shown = !s.shown;
    last = k;
  }
  recount_shrinks();
  return last;
}
