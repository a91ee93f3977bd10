// The compact tree file: each tree is coded as the sequence in which its
// terminals, taken in taxon order, join the tree built from the terminals
// before them. A code names the branch that the terminal splits (even) or the
// node at the upper end of a branch that it joins (odd); branches are named by
// labels handed out as the tree grows. Up to 16383 taxa counts and words are
// 16-bit, above that 32-bit; every number is written low byte first.
#include <cstdio>
#include <memory>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

namespace {

// Mask 2^i - 1: a width index i holds every label up to the mask.
constexpr uint32_t width_mask(int i) { return (uint32_t{1} << i) - 1; }

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// Writes n bytes of value, low byte first; false when writing failed.
bool put_number(FILE* f, uint32_t value, int bytes) {
  for (int b = 0; b < bytes; ++b)
    if (std::fputc(static_cast<int>((value >> (8 * b)) & 0xff), f) == EOF) return false;
  return true;
}

// Reads n bytes, low byte first. Returns 1 when read, 0 at a clean end of
// file (nothing read), -1 when the file ends inside the number.
int get_number(FILE* f, uint32_t& value, int bytes) {
  value = 0;
  for (int b = 0; b < bytes; ++b) {
    const int c = std::fgetc(f);
    if (c == EOF) return b == 0 ? 0 : -1;
    value |= static_cast<uint32_t>(c) << (8 * b);
  }
  return 1;
}

// Codes the tree in anx into words (nt words, cleared here); returns the
// number of bits. lef and sis hold the child order of mksis afterwards, rig
// the count of children each node has in the partial tree.
template <class Word>
long code_tree(Word* words) {
  constexpr int word_bits = 8 * sizeof(Word);
  for (int w = 0; w < nt; ++w) words[w] = 0;
  if (nt < 3) return 0;
  ArenaMark scratch;
  int* label = loram_of<int>(static_cast<uint64_t>(nodz));
  int* inside = rig;  // children already in the partial tree
  mksis(anx);
  for (int v = 0; v < nodz; ++v) label[v] = -1;
  // The partial tree of terminals 0 and 1: the branches of 0 (label 0), of 1
  // (label 1) and the root branch from their join up to the root (label 2).
  for (int v = 0;; v = anx[v]) {
    label[v] = 0;
    if (v == nt) break;
  }
  int v = 1;
  while (label[v] < 0) {
    label[v] = 1;
    v = anx[v];
  }
  for (;; v = anx[v]) {
    label[v] = 2;
    if (v == nt) break;
  }
  for (int n = nt; n < anx[nt]; ++n) inside[n] = 0;
  for (v = anx[0];; v = anx[v]) {
    ++inside[v];
    if (v == nt) break;
  }
  for (v = anx[1]; !inside[v]; v = anx[v]) inside[v] = 1;
  ++inside[v];

  long bits = 0;
  int K = 2, width = 2;
  for (int j = 2; j < nt; ++j) {
    int m = anx[j];
    while (label[m] < 0) m = anx[m];
    while (static_cast<uint32_t>(K) & ~width_mask(width)) ++width;
    uint32_t code;
    const int lower = label[m];
    if (++inside[m] > 2) {
      // m is a node of the partial tree: join it through its first child
      // (in mksis order) that already carries a label.
      int c = lef[m];
      while (label[c] < 0) c = sis[c];
      code = 2 * static_cast<uint32_t>(label[c]) + 1;
    } else {
      code = 2 * static_cast<uint32_t>(lower);
    }
    label[j] = K + 1;
    for (v = anx[j]; v != m; v = anx[v]) {
      inside[v] = 1;
      label[v] = K + 1;
    }
    if (code & 1) {
      K += 1;
    } else {
      // m splits branch `lower`: the part from m up takes the new label K + 2.
      for (v = m; label[v] == lower; v = anx[v]) {
        label[v] = K + 2;
        if (v == nt) break;
      }
      K += 2;
    }
    const int size = width + 1;
    const long at = bits / word_bits;
    const int shift = static_cast<int>(bits % word_bits);
    const uint64_t placed = static_cast<uint64_t>(code) << shift;
    words[at] |= static_cast<Word>(placed);
    if (shift + size > word_bits) words[at + 1] |= static_cast<Word>(placed >> word_bits);
    bits += size;
  }
  return bits;
}

// Decodes one tree of words words (word count W) into tree; false when the
// codes cannot come from a tree of nt terminals (a damaged file).
// node_of_label needs 3 * nt + 1 entries, parent nodz.
template <class Word>
bool decode_tree(const Word* words, long W, int* tree, int* node_of_label, int* parent) {
  constexpr int word_bits = 8 * sizeof(Word);
  const long available = W * word_bits;
  long pos = 0;
  parent[0] = parent[1] = nt;
  parent[nt] = -1;
  node_of_label[0] = 0;
  node_of_label[1] = 1;
  node_of_label[2] = nt;
  int K = 2, width = 2, next = nt + 1, top = nt;
  for (int j = 2; j < nt; ++j) {
    const int size = width + 1;
    if (pos + size > available) return false;
    const long at = pos / word_bits;
    const int shift = static_cast<int>(pos % word_bits);
    uint64_t chunk = words[at];
    if (at + 1 < W) chunk |= static_cast<uint64_t>(words[at + 1]) << word_bits;
    const uint32_t u = static_cast<uint32_t>((chunk >> shift) & ((uint64_t{1} << size) - 1));
    pos += size;
    if (u / 2 > static_cast<uint32_t>(K)) return false;
    const int x = node_of_label[u / 2];
    if (u & 1) {
      if (x == top) return false;  // the root has no node above it to join
      parent[j] = parent[x];
      node_of_label[K + 1] = j;
      K += 1;
    } else {
      const int y = next++;
      parent[y] = parent[x];
      parent[x] = y;
      parent[j] = y;
      node_of_label[K + 1] = j;
      node_of_label[K + 2] = y;
      K += 2;
      if (x == top) top = y;
    }
    while (static_cast<uint32_t>(K) & ~width_mask(width)) ++width;
  }
  if ((pos + word_bits - 1) / word_bits != W) return false;
  // The root takes number nt again.
  auto renamed = [&](int v) { return v == top ? nt : v == nt ? top : v; };
  for (int v = 0; v < next; ++v)
    if (v != top) tree[renamed(v)] = renamed(parent[v]);
  tree[nt] = next;
  reset_nodz(tree, nullptr);
  return true;
}

template <class Word>
int save_coded_anx() {
  ArenaMark scratch;
  Word* words = zloram_of<Word>(static_cast<uint64_t>(nt));
  const long bits = code_tree(words);
  constexpr int word_bytes = sizeof(Word);
  const long W = (bits + 8 * word_bytes - 1) / (8 * word_bytes);
  bool ok = put_number(treefile, static_cast<uint32_t>(W), word_bytes);
  for (long w = 0; ok && w < W; ++w) ok = put_number(treefile, words[w], word_bytes);
  return ok ? 1 : 0;
}

// The file name without its directory.
std::string without_directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Room for one more tree: the buffer grows by 100 trees when it is full.
bool room_for_a_tree() {
  if (trees_in_mem < maxtrees) return true;
  return reset_maxtrees(maxtrees + 100, 0) && trees_in_mem < maxtrees;
}

template <class Word>
void read_compact_file() {
  constexpr int word_bytes = sizeof(Word);
  nodaterror("reading trees");
  if (!room_for_a_tree()) errmsg("Tree buffer is full");
  // The tree group the trees go to, as tread takes it.
  int group = -1, empty_group = 0;
  const int sign = peep();
  if (sign == '=' || sign == '>') {
    gtnb();
    group = gtnu();
    if (group < 0 || group >= num_treegroups) myerr("Can store trees only as groups 0-%i", num_treegroups - 1);
    empty_group = sign == '=';
  } else if (autotreegroups) {
    group = nextautotreegroup;
    tree_memory.nextautotreegroup = (nextautotreegroup + 1) % num_treegroups;
    empty_group = 1;
  }
  const uint32_t group_bit = group < 0 ? 0 : uint32_t{1} << (group % 32);
  if (empty_group && treegroup)
    for (int t = 0; t < trees_in_mem; ++t) treegroup[t][group / 32] &= ~group_bit;

  if (!rdfilename()) errmsg("Must give file name");
  const std::string name = cmdname;
  FileHandle file(std::fopen(name.c_str(), "rb"));
  if (!file) errmsg("Can't open", name);
  FILE* f = file.get();
  if (group >= 0 && treegroupname) {
    const std::string short_name = without_directory(name).substr(0, static_cast<size_t>(Namesize - 1));
    std::snprintf(treegroupname[group], static_cast<size_t>(Namesize), "%s", short_name.c_str());
  }

  // Header.
  uint32_t count = 0;
  if (word_bytes == 4) {
    uint32_t lead = 0;
    if (get_number(f, lead, 2) != 1) errmsg("Unexpected end of file");
    if (lead != 0) errmsg("Tree file", name, "is not for", nt, "taxa");
  }
  if (get_number(f, count, word_bytes) != 1) errmsg("Unexpected end of file");
  if (count == 0) errmsg("Tree file", name, "doesn't look like a tree file for", nt, "taxa");
  if (count != static_cast<uint32_t>(nt))
    errmsg("Tree file", name, "is for", static_cast<long long>(count), "taxa - Current data file has", nt, "taxa");

  recalctree = 1;
  // Scratch from the high end: growing the tree buffer lays its region out
  // again over the low end, which would overwrite low scratch.
  Word* words = hiram_of<Word>(static_cast<uint64_t>(nt));
  int* node_of_label = hiram_of<int>(3 * static_cast<uint64_t>(nt) + 1);
  int* parent = hiram_of<int>(static_cast<uint64_t>(nodz));
  std::fseek(f, 0, SEEK_END);
  const long file_size = std::ftell(f);
  std::fseek(f, word_bytes == 4 ? 6 : 2, SEEK_SET);

  const int first = trees_in_mem;
  int read = 0;
  uint32_t W = 0;
  int got = get_number(f, W, word_bytes);
  if (got == 0 && word_bytes == 4) errmsg("Unexpected end of file");
  while (got) {
    if (got < 0) errmsg("Unexpected end of file");
    dildit(std::ftell(f), file_size, "Reading trees");
    if (W > static_cast<uint32_t>(nt)) errmsg("Tree file", name, "is damaged: can't decode tree", read);
    for (uint32_t w = 0; w < W; ++w) {
      uint32_t value = 0;
      if (get_number(f, value, word_bytes) != 1) errmsg("Unexpected end of file");
      words[w] = static_cast<Word>(value);
    }
    int* slot = mem_tree[trees_in_mem];
    if (!decode_tree(words, static_cast<long>(W), slot, node_of_label, parent))
      errmsg("Tree file", name, "is damaged: can't decode tree", read);
    if (treegroup) {
      for (int cell = 0; cell < treegroupcells; ++cell) treegroup[trees_in_mem][cell] = 0;
      if (group >= 0) treegroup[trees_in_mem][group / 32] |= group_bit;
    }
    ++tree_memory.trees_in_mem;
    ++read;
    got = get_number(f, W, word_bytes);
    if (got && !room_for_a_tree()) errmsg("Tree buffer is full");
  }
  erdil();
  file.reset();
  if (group >= 0 && treegroupdef) treegroupdef[group / 32] |= group_bit;
  myp("%i trees read from %s (trees %i-%i)\n", read, name, first, trees_in_mem - 1);
  if (trees_in_mem) movi(nodz, mem_tree[0], anx);
}

}  // namespace

long convertree(uint16_t* words) { return code_tree(words); }
long x_convertree(uint32_t* words) { return code_tree(words); }

int write_compact_header(FILE* f) {
  if (nt > COMPACT_SMALL_MAXTAXA) return put_number(f, 0, 2) && put_number(f, static_cast<uint32_t>(nt), 4);
  return put_number(f, static_cast<uint32_t>(nt), 2);
}

int saveshort() { return save_coded_anx<uint16_t>(); }
int x_saveshort() { return save_coded_anx<uint32_t>(); }

void shortreadcom() {
  nodaterror("reading trees");
  if (nt > COMPACT_SMALL_MAXTAXA) {
    x_shortreadcom();
    return;
  }
  read_compact_file<uint16_t>();
}

void x_shortreadcom() { read_compact_file<uint32_t>(); }
