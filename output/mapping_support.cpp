// Shared pieces of the apomorphy lists and the character mapping.
#include "output/mapping_support.h"

#include <algorithm>
#include <cstring>

#include "data/data.h"
#include "optim/optim.h"
#include "trees/trees.h"

namespace {

constexpr int LANDMARK_TYPE = 16;

// The text every fresh label points at until it is given one; tplotmem may
// write its terminator again, which leaves it as it is.
char empty_label[1] = {0};

// The highest bit of a cell at the width in force: 0x80 for one byte, 0x8000 for two, 0x80000000
// for four.
uint32_t top_bit() { return 1u << (8 * celldim - 1); }

}  // namespace

bool is_landmark_char(int c) {
  return charcodes[c].datatype == LANDMARK_TYPE || output_kind(CharKind::landmarks).unit_of(c) >= 0;
}

bool is_complex_member(int c) {
  return output_kind(CharKind::links).units() > 0 && output_kind(CharKind::links).unit_of(c) >= 0;
}

bool is_full_cell(uint32_t v) { return (v & INAPPSET) == INAPPSET; }

std::vector<signed char> read_tree_mask() {
  // With no trees in memory the mask still gets one byte, so that read_scope is handed a real
  // buffer; the resize below drops it again.
  std::vector<signed char> mask(static_cast<size_t>(std::max(trees_in_mem, 1)), 0);
  if (!read_scope(mask.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(mask.begin(), mask.end(), 1);
  mask.resize(static_cast<size_t>(trees_in_mem));
  return mask;
}

int count_listed(const std::vector<signed char>& mask) {
  return static_cast<int>(std::count_if(mask.begin(), mask.end(), [](signed char m) { return m > 0; }));
}

// kept_ must take the old pointer before the body replaces nodmsg. The destructor only puts that
// pointer back, so nested guards have to end in reverse order.
LabelArray::LabelArray() : kept_(nodmsg) {
  nodmsg = static_cast<char**>(safloram(static_cast<uint64_t>(nodz) * sizeof(char*)));
  clear();
}

LabelArray::~LabelArray() { nodmsg = kept_; }

// Every label shares the same one-byte string, so a text must go in through put_label, which swaps
// the pointer, and not be written in place.
void LabelArray::clear() { std::fill(nodmsg, nodmsg + nodz, static_cast<char*>(empty_label)); }

void put_label(int node, const std::string& text) {
  char* label = static_cast<char*>(safloram(text.size() + 1));
  std::memcpy(label, text.c_str(), text.size() + 1);
  nodmsg[node] = label;
}

bool changes_on_branch(int c, int n, int a) {
  if (is_landmark_char(c)) {
    for (int p = 0; p < output_kind(CharKind::landmarks).points(c); ++p)
      if (output_kind(CharKind::landmarks).point_moves(n, a, c, p)) return true;
    return false;
  }
  return cells_change(c, node_row_cell(n, c), node_row_cell(a, c));
}

bool cells_change(int c, uint32_t x, uint32_t y) {
  // The low 16 bits hold the minimum and the high 16 the maximum. Ranges 3-5 and 7-9 differ
  // because 7 > 5; 3-5 and 5-7 touch, which counts as no change.
  if (charcodes[c].continuous) return (x & 0xffff) > (y >> 16) || (y & 0xffff) > (x >> 16);
  if (x & y) return false;
  if (!is_complex_member(c)) return true;
  const int level = homology_level(c);
  // From here the level is 0 or -1, which the last test relies on.
  if (level > 0) return false;
  // A member whose node set holds its inapplicable state changes only as a
  // base character of a set of ambiguous homology.
  return !(x & top_bit()) || level == 0;
}

int homology_level(int c) { return output_kind(CharKind::links).alignment_level(c); }

void optimize_for_report(int* tree) {
  // The guard needs a name: a temporary would end, and restore the switch, before optimize runs.
  const Keep<unsigned char> extended = keep_xdopiwe_stat(0);
  optimize(tree);
}

CommonTree::CommonTree(const std::vector<signed char>& trees) {
  tree.assign(static_cast<size_t>(nodz), 0);
  output_hooks.strict_consensus(trees.data(), tree.data());
  size.assign(static_cast<size_t>(nodz), 0);
  nodsizes(tree.data(), size.data());
  // Key terminals: walking up from each terminal other than 0, highest
  // first, so that the lowest one below a node is written last.
  key.assign(static_cast<size_t>(nodz), -1);
  for (int t = nt - 1; t > 0; --t) {
    if (!tree[t]) continue;
    key[t] = t;
    for (int v = tree[t]; v >= nt && v < nodz; v = tree[v]) {
      key[v] = t;
      if (v == nt) break;
    }
  }
  key[0] = 0;
}

// Climbs in the other tree from the key terminal of m to the first node whose clade is at least as
// large as that of m. With size 3 wanted and sizes 1, 2, 3 on the way up, it stops at the third
// node. Members are not compared, so the other tree must contain the clade, as the trees behind a
// strict consensus do.
int CommonTree::matching(const int* other, const int* other_sizes, int m) const {
  if (m < nt) return other[m] ? m : -1;
  if (m == nt) return nt;
  int v = key[m];
  if (v < 0 || !other[v]) return -1;
  while (v != nt && other_sizes[v] < size[m]) v = other[v];
  return v;
}

// A continuous cell starts as 0xffff, minimum 65535 and maximum 0, so the first merge takes its
// range whole; from zero the minimum would stay 0.
CellRows::CellRows(int rows, bool continuous_start) {
  bytes_.assign(static_cast<size_t>(rows) * nc * celldim, 0);
  if (!continuous_start) return;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < nc; ++c)
      if (charcodes[c].continuous) set(r, c, 0xffff);
}

uint32_t CellRows::get(int row, int c) const {
  // Rows lie end to end in a byte buffer, hence memcpy for the wider cells.
  const unsigned char* p = bytes_.data() + (static_cast<size_t>(row) * nc + c) * celldim;
  switch (celldim) {
    case 1:
      return p[0];
    case 4: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
  }
}

void CellRows::set(int row, int c, uint32_t v) {
  unsigned char* p = bytes_.data() + (static_cast<size_t>(row) * nc + c) * celldim;
  switch (celldim) {
    case 1:
      p[0] = static_cast<unsigned char>(v);
      break;
    case 4:
      std::memcpy(p, &v, 4);
      break;
    default: {
      const uint16_t w = static_cast<uint16_t>(v);
      std::memcpy(p, &w, 2);
    }
  }
}

void CellRows::merge(int row, int c, uint32_t v) {
  const uint32_t old = get(row, c);
  if (!charcodes[c].continuous) {
    set(row, c, old | v);
    return;
  }
  // Merging 3-5 into 4-9 gives 3-9.
  const uint32_t low = std::min(old & 0xffff, v & 0xffff), high = std::max(old >> 16, v >> 16);
  set(row, c, low | high << 16);
}
