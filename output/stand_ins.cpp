// Stand-ins for tree diagnostics, at rest until they are built.
#include "output/output.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"

// Completes and closes an open tree-tag SVG file; none can be open yet.
void close_tags_as_svg() {}
// Node labels: laid out with the data set, none yet.
char** nodmsg = nullptr;
// The state text of a cell, from the output symbol tables of the data layer.
void copystates(int character, uint32_t cell, std::string& text) {
  text.clear();
  if (cell == MISSING) {
    text = "?";
    return;
  }
  if ((cell & INAPPSET) == INAPPSET) {
    text = "-";
    return;
  }
  const CharCode& cc = charcodes[character];
  if (cc.continuous) {
    const uint32_t low = cell & 0xffff, high = cell >> 16;
    const char* lead = outing_data ? " " : "";
    if (high == 0xffff) {
      text = outing_data ? "   ?  " : "?";
      return;
    }
    if (display_in_original_scale && cont_scale_back) {
      text = lead;
      text += floatvert(1, table_precision, give_cont_scale_back(character, low));
      if (high != low) text += fmt("-%s", floatvert(1, table_precision, give_cont_scale_back(character, high)));
    } else if (high == low) {
      text = fmt("%s%.3f", lead, low / 1000.0);
    } else {
      text = fmt("%s%.3f-%.3f", lead, low / 1000.0, high / 1000.0);
    }
    return;
  }
  // States the type's table has no symbol for are written with the numeric symbol.
  const char* table = state_mask;
  int size = 32;
  if (cc.datatype == 2) {
    table = dna_mask;
    size = 5;
  } else if (cc.datatype == 4) {
    table = prot_mask;
    size = 22;
  }
  for (int s = 0; s < 32; ++s)
    if (cell & (1u << s)) text += s < size ? table[s] : state_mask[s];
}
// Optimisation of a given tree: none exists yet.
void optimize(int*) {}
// A taxon's output name: whole, cut to max_namesize_on_output characters, or,
// when that setting is negative, cut before "@" or a run of underscores.
const char* taxname_out(int taxon) {
  static std::string shown;
  shown = taxon >= 0 && taxon < nt && taxname && taxname[taxon] ? taxname[taxon] : "";
  if (max_namesize_on_output > 0) {
    if (shown.size() > static_cast<size_t>(max_namesize_on_output)) shown.resize(max_namesize_on_output);
  } else if (max_namesize_on_output < 0) {
    const size_t cut = std::min(shown.find('@'), shown.find("____"));
    if (cut != std::string::npos) shown.resize(cut);
  }
  return shown.c_str();
}
// Tree tags: texts of 128 bytes, none stored.
int maxtxtsz = 128;
int txtdatin = 0;
// No reference tree.
int defined_ref = 0;
// Tree-drawing arrays: laid out with the data set.
int *taxnum = nullptr, *lineof = nullptr, *doat = nullptr, *drawat = nullptr, *branchlen = nullptr,
    *tmpspace = nullptr, *xpos = nullptr, *ypos = nullptr;
double* avgtermvals = nullptr;
int* shrinkthenod = nullptr;
void allocate_shrinkthenod() { shrinkthenod = zloram_of<int>(static_cast<uint64_t>(nodz)); }
// The tag tree and one tag text per node slot, all empty.
int* txtr = nullptr;
char** txtrmsg = nullptr;
int* txtrsz = nullptr;
int* lastax = nullptr;
std::string globaltitle;
void initmultvaltree() {
  txtr = zloram_of<int>(static_cast<uint64_t>(nodz));
  txtrsz = zloram_of<int>(static_cast<uint64_t>(nodz));
  lastax = zloram_of<int>(static_cast<uint64_t>(nodz));
  txtrmsg = reinterpret_cast<char**>(zloray(nodz, maxtxtsz, 1));
  txtdatin = 0;
}
// Inapplicable entries treated as Sankoff states: the setting as stored (no viewer reads it yet).
static int inapps_as_sankoff = 0;
void set_value_for_inapps_as_sankoff(int value) { inapps_as_sankoff = value; }
// The program's start: taken when the program loads, until a window sets it.
time_t progstartime = std::time(nullptr);
// The tree viewer's redraw mark: no viewer reads it yet.
int recalctree = 0;
// Text drawing of a tree until the drawing routines are built: one line per
// node, indented by depth, children in increasing node number; terminals by
// name, internal nodes as "+"; each node's label in brackets after it.
void drawtree(const int* tree, int node) {
  const int count = tree[nt];
  std::vector<int> depth(static_cast<size_t>(nodz), -1);
  std::function<void(int, int)> draw = [&](int v, int d) {
    std::string line(static_cast<size_t>(2 * d), ' ');
    line += v < nt ? std::string(taxname && taxname[v] ? taxname[v] : intvert(v)) : std::string("+");
    if (nodmsg && nodmsg[v] && *nodmsg[v]) line += fmt(" [%s]", nodmsg[v]);
    spewem(line);
    if (v < nt) return;
    for (int c = 0; c < count; ++c)
      if (c != nt && (c < nt ? tree[c] == v && tree[c] != 0 : tree[c] == v)) draw(c, d + 1);
  };
  draw(node, 0);
}
// Empties every node label.
void tplotmem() {
  if (!nodmsg) return;
  for (int i = 0; i < nodz; ++i) nodmsg[i][0] = 0;
}
// Terminals below every node: 1 for each terminal, summed up every path.
void sizenodz(const int* tree, int* sizes) {
  const int count = tree[nt];
  for (int i = nt; i < count; ++i) sizes[i] = 0;
  for (int t = 0; t < nt; ++t) {
    sizes[t] = 1;
    if (!tree[t]) continue;
    for (int v = tree[t]; v != nt; v = tree[v]) ++sizes[v];
    ++sizes[nt];
  }
}
// Removes the marked nodes (never the root), hanging their children from the
// nearest kept ancestor, and renumbers the kept internal nodes in their order.
void delnodz(int* tree, const int* marks) {
  const int count = tree[nt];
  auto kept_above = [&](int v) {
    int p = tree[v];
    while (p != nt && marks[p]) p = tree[p];
    return p;
  };
  std::vector<int> parent(static_cast<size_t>(count), 0), number(static_cast<size_t>(count) + 1, 0);
  for (int i = 0; i < count; ++i)
    if (i != nt && (i >= nt || tree[i])) parent[i] = kept_above(i);
  int next = nt;
  for (int i = nt; i < count; ++i)
    if (i == nt || !marks[i]) number[i] = next++;
  for (int i = 0; i < nt; ++i)
    if (tree[i]) tree[i] = number[parent[i]];
  for (int i = nt + 1; i < count; ++i)
    if (!marks[i]) tree[number[i]] = number[parent[i]];
  tree[nt] = next;
}
