// Stand-ins for tree diagnostics, at rest until they are built.
#include "output/output.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

// Completes and closes an open tree-tag SVG file; none can be open yet.
void close_tags_as_svg() {}
// Tree tags: texts of 128 bytes, none stored.
int maxtxtsz = 128;
int txtdatin = 0;
// No reference tree.
int defined_ref = 0;
// Tree-drawing arrays: laid out with the data set.
int *branchlen = nullptr, *tmpspace = nullptr, *xpos = nullptr, *ypos = nullptr;
double* avgtermvals = nullptr;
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
// The tag store never collects labels yet: every tree is drawn.
int multvaltree(const int*) { return 0; }
// SVG margins of tree-tag drawings (left, top, right, bottom).
int SVG_xmargin_left = 0, SVG_xmargin_top = 0, SVG_xmargin_right = 0, SVG_xmargin_bottom = 0;
// No box-tree viewer exists: every tree is printed as text.
int ShowBoxTreeGtk(void*, const int*, int, int) { return 2; }
// The tree-format file of the window's tree viewer: no viewer settings exist to keep.
void save_treestory(const char*) { errmsg("Tree-format files are not available yet"); }
void read_treestory(const char*) { errmsg("Tree-format files are not available yet"); }
// Command recall of the console: the console is not built.
int recall_commands = 0;
// Branch-length bounds: no report asks for them yet.
int calcmaxincrdecr = 0;
int *maxblenincr = nullptr, *maxblendecr = nullptr;

// The tag tree of the tree-tag store, with its clade sizes and lowest terminals.
void set_tag_tree(const int* tree) {
  movi(nodz, tree, txtr);
  if (txtrsz) nodsizes(txtr, txtrsz);
  if (!lastax) return;
  for (int v = 0; v < nodz; ++v) lastax[v] = v < nt ? v : -1;
  for (int t = nt - 1; t >= 0; --t) {
    if (!txtr[t]) continue;
    for (int v = txtr[t], steps = 0; v >= nt && v < txtr[nt] && steps < nodz; ++steps) {
      lastax[v] = t;
      if (v == nt) break;
      v = txtr[v];
    }
  }
}
