// The search collapsers: the twins of collapsing rules 1, 3 and ambiguous
// that work on the packed data of a search tree the search scorer has just
// optimised, so that the store of search trees can tell whether two trees
// are equal once their unsupported branches are collapsed. Each compares the
// final set of a node (row 1) with its parent's, or for rule 3 the parent's
// final set with the node's down-pass set (row 0), group by group.
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/engine/engine_kernels.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

int collapse_level = 0;
void (*schcollapser)(int* tree, int* supported) = schnocollapser;

namespace {

enum class Twin { rule_3 = 1, ambiguous = 2, rule_1 = 3 };

int parent_in(const int* tree, int v) { return static_cast<int>(static_cast<uint32_t>(tree[v]) & 0x7FFFFFFFu); }

// Rules 3 and ambiguous over the bit-packed words, whose fields need not be
// told apart: a word that differs, or a parent's state outside the node's.
template <Twin T>
bool packed_words(const uint32_t* dv, const uint32_t* fv, const uint32_t* fa) {
  for (int w = 0; w < nc8; ++w) {
    if constexpr (T == Twin::ambiguous) {
      if (fv[w] != fa[w]) return true;
    } else {
      if (fa[w] & ~dv[w]) return true;
    }
  }
  return false;
}

// One cell of fields of w bits (16 or 32).
template <Twin T>
bool cell_support(uint32_t d, uint32_t f, uint32_t p, int bits) {
  if constexpr (T == Twin::rule_1) {
    const uint32_t shared = f & p;
    if (bits == 32) return shared == 0;
    return (shared & 0xFFFFu) == 0 || (shared >> 16) == 0;
  } else if constexpr (T == Twin::ambiguous) {
    return f != p;
  } else {
    return (p & ~d) != 0;
  }
}

template <Twin T>
bool cells(const uint32_t* dv, const uint32_t* fv, const uint32_t* fa, int c0, int c1, int bits) {
  for (int c = c0; c < c1; ++c)
    if (cell_support<T>(dv[c], fv[c], fa[c], bits)) return true;
  return false;
}

template <Twin T>
bool ranges(int v, int a) {
  const uint32_t *dv = contmat[v].row[0], *fv = contmat[v].row[1], *fa = contmat[a].row[1];
  for (int c = 0; c < num_cont; ++c) {
    if constexpr (T == Twin::rule_1) {
      if (range_hi(fv[c]) < range_lo(fa[c]) || range_hi(fa[c]) < range_lo(fv[c])) return true;
    } else if constexpr (T == Twin::ambiguous) {
      if (fv[c] != fa[c]) return true;
    } else {
      if (range_lo(fa[c]) < range_lo(dv[c]) || range_hi(fa[c]) > range_hi(dv[c])) return true;
    }
  }
  return false;
}

template <Twin T>
bool supported(int v, int a) {
  const uint32_t* dv = pem[v].row[ROW_DOWN];
  const uint32_t* fv = pem[v].row[ROW_FINAL];
  const uint32_t* fa = pem[a].row[ROW_FINAL];
  if constexpr (T == Twin::rule_1) {
    // A field without a state in common: the vector kernel of the steps of
    // a pair of rows stops at the first block that has one.
    long long empty_fields = 0;
    if (!engine_kernels.pair_steps(fv, fa, 0, &empty_fields)) return true;
  } else if (packed_words<T>(dv, fv, fa)) {
    return true;
  }
  if (have_unpacked) {
    // 16-bit cells (two fields each), 32-bit cells, 16-bit and 32-bit
    // Sankoff cells; unused halves hold all states and never count.
    if (cells<T>(dv, fv, fa, nc8, type32shift, 16) || cells<T>(dv, fv, fa, type32shift, san16shift, 32) ||
        cells<T>(dv, fv, fa, san16shift, san32shift, 16) || cells<T>(dv, fv, fa, san32shift, char_cells, 32))
      return true;
    if (num_cont && ranges<T>(v, a)) return true;
  }
  return engine_kind(CharKind::links).units() && engine_kind(CharKind::links).support(static_cast<int>(T), v, a);
}

template <Twin T>
void twin(int* tree, int* marks) {
  if (dopiwe && doautowt) {
    sl_schcollapser(tree, marks);
    return;
  }
  marks[ntax] = 1;
  for (int v = hinod - 1; v > ntax; --v) {
    const int a = parent_in(tree, v);
    marks[v] = a == ntax || supported<T>(v, a) ? 1 : 0;
  }
  if (use_constraints) constcollapser(tree, marks);
  if (actlandnc) engine_kind(CharKind::landmarks).add_supports(marks);
}

}  // namespace

void schnocollapser(int*, int* supported) {
  for (int v = ntax; v < hinod; ++v) supported[v] = 1;
}

void schcollapser_rule_1(int* tree, int* supported) { twin<Twin::rule_1>(tree, supported); }
void schcollapser_rule_ambig(int* tree, int* supported) { twin<Twin::ambiguous>(tree, supported); }
void schcollapser_rule_3(int* tree, int* supported) { twin<Twin::rule_3>(tree, supported); }

void constcollapser(int* tree, int* supported) {
  // The fields of the last cell of the positive pseudo-characters in use.
  const int last_fields = numcpos % 16;
  const uint32_t last_mask = last_fields ? (1u << (2 * last_fields)) - 1 : ~0u;
  for (int v = ntax + 1; v < hinod; ++v) {
    if (supported[v]) continue;
    if (use_treeconstraints && nodeisfix && nodeisfix[v]) {
      supported[v] = 1;
      continue;
    }
    if (cncpos <= 0 || !cpempos) continue;
    const uint32_t* fa = cpempos[parent_in(tree, v)].row[ROW_FINAL];
    const uint32_t* fv = cpempos[v].row[ROW_FINAL];
    for (int c = 0; c < cncpos && !supported[v]; ++c) {
      uint32_t outside = fa[c] & ~fv[c] & 0x55555555u;
      if (c == cncpos - 1) outside &= last_mask;
      if (outside) supported[v] = 1;
    }
  }
}

void set_collapse_level() {
  collapse_level = current_collapsing_rule();
  switch (collapse_level) {
    case 0:
      schcollapser = schnocollapser;
      break;
    case 1:
      schcollapser = schcollapser_rule_3;
      break;
    case 2:
      schcollapser = schcollapser_rule_ambig;
      break;
    default:
      schcollapser = schcollapser_rule_1;
  }
}
