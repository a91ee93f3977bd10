// The tree-tag store: one tag tree and a text per node slot, which tree
// files read and write, tree diagnostics fill and the command ttags shows
// and edits. It is laid out with the data set (nodz texts of maxtxtsz bytes).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

// Per-node arrays hold the tag tree, its clade sizes, one terminal for each node and a text, while
// txtdatin tells whether tags are present. initmultvaltree allocates the arrays before a tree can
// go in. set_tag_tree fills all but the texts and leaves the flag to start_tags, mark_tags_stored
// or a loan.
int maxtxtsz = 128;
int* txtr = nullptr;
char** txtrmsg = nullptr;
int* txtrsz = nullptr;
int* lastax = nullptr;
std::string globaltitle;

void start_tags(const char* title) {
  globaltitle = title;
  tree_memory.txtdatin = 1;
}

void append_tag_title(const char* title) {
  const size_t length = std::strlen(title);
  // With 500 characters held and 3 to add, 512 fails this test but 509 passes the next, so the
  // title ends at 508 and later calls add nothing.
  if (globaltitle.size() + length + 9 < 512)
    globaltitle += std::string("/") + title;
  else if (globaltitle.size() + 9 < 512)
    globaltitle += "/ (etc.)";
}

void set_tag_title(const std::string& title) { globaltitle = title; }

void initmultvaltree() {
  txtr = zloram_of<int>(static_cast<uint64_t>(nodz));
  txtrsz = zloram_of<int>(static_cast<uint64_t>(nodz));
  lastax = zloram_of<int>(static_cast<uint64_t>(nodz));
  txtrmsg = reinterpret_cast<char**>(zloray(nodz, maxtxtsz, 1));
  tree_memory.txtdatin = 0;
  globaltitle.clear();
}

void resetmultvaltree() {
  tree_memory.txtdatin = 0;
  if (!txtrmsg) return;
  for (int v = 0; v < nodz; ++v) txtrmsg[v][0] = 0;
}

void set_tag_tree(const int* tree) {
  movi(nodz, tree, txtr);
  if (txtrsz) nodsizes(txtr, txtrsz);
  if (!lastax) return;
  for (int v = 0; v < nodz; ++v) lastax[v] = v < nt ? v : -1;
  // Going down through the terminals lets lower ones overwrite, so a node ends with the
  // lowest-numbered terminal below it.
  for (int t = nt - 1; t >= 0; --t) {
    if (!txtr[t]) continue;
    for (int v = txtr[t], steps = 0; v >= nt && v < txtr[nt] && steps < nodz; ++steps) {
      lastax[v] = t;
      if (v == nt) break;
      v = txtr[v];
    }
  }
}

void mark_tags_stored() { tree_memory.txtdatin = 1; }

LentTagStore::LentTagStore(int* tree, char** labels) : own_tree_(txtr), had_tags_(txtdatin) {
  if (!txtrmsg || !labels) errmsg("No data file has been read!");
  const int count = std::min(tree[nt], nodz);
  // Only pointers are swapped: labels must supply count entries that outlive the loan, until the
  // destructor puts the old ones back.
  own_texts_.assign(txtrmsg, txtrmsg + count);
  for (int v = 0; v < count; ++v) txtrmsg[v] = labels[v];
  txtr = tree;
  tree_memory.txtdatin = 1;
}

LentTagStore::~LentTagStore() {
  std::copy(own_texts_.begin(), own_texts_.end(), txtrmsg);
  txtr = own_tree_;
  tree_memory.txtdatin = had_tags_;
}

void forget_tag_store() {
  txtr = txtrsz = lastax = nullptr;
  txtrmsg = nullptr;
  tree_memory.txtdatin = 0;
}
