// Scoring the trees of both datasets against the combined matrix: the
// switching of the active flags between the two datasets' characters, the
// completion (or pruning) of one tree and the ranges of every character's
// length on each dataset's trees; the two tests of whether a character
// changes between two nodes; the taxa found in one dataset only; the
// character names as tag texts take them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "compare/compare.h"
#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

constexpr int landmark_type = 16;

// The last escaped character name (at most 256 bytes of text).
std::string truncharnam;

// The escaped name of the column from at most limit input characters.
const char* escaped_name(int column, int limit) {
  truncharnam.clear();
  const char* name = charnames && column >= 0 && column < nc ? charnames[column] : nullptr;
  if (!name) return truncharnam.c_str();
  limit = std::min(limit, 256);
  for (int i = 0; i < limit && name[i]; ++i) {
    const auto ch = static_cast<unsigned char>(name[i]);
    if (ch == '<')
      truncharnam += '-';
    else if (ch == '>')
      truncharnam += '+';
    else if (ch == '&')
      truncharnam += 'n';
    else if (ch == '"' || ch == '\'' || ch == 145 || ch == 146)
      continue;
    else
      truncharnam += static_cast<char>(ch);
  }
  return truncharnam.c_str();
}

}  // namespace

double char_length(int c) {
  const CharCode& cc = charcodes[c];
  if (cc.continuous || cc.datatype == landmark_type) return cc.auxsteps;
  return cc.cursteps;
}

bool tree_of_set(int tree, uint32_t mask) { return treegroup && treegroup[tree] && (treegroup[tree][0] & mask); }

void set_node_cell(int node, int column, uint32_t value) {
  if (celldim == 1)
    matrix1[node][column] = static_cast<uint8_t>(value);
  else if (celldim == 2)
    matrix[node][column] = static_cast<uint16_t>(value);
  else
    matrix4[node][column] = value;
}

void setacts(int mode) {
  if (!mode) {
    for (int c = 0; c < nc; ++c) oldccodes[c].active = charcodes[c].active;
    return;
  }
  for (int c = 0; c < nc; ++c) charcodes[c].active = oldccodes[c].active;
  if (mode == 1 || mode == 2)
    for (int c = 0; c < nc; ++c)
      if (isfromfirst(c) == (mode == 2)) charcodes[c].active = 0;
}

void do_this_completion(int tree, int mode) {
  setacts(mode);
  chktreespace();
  const int slot = trees_in_mem;
  std::copy(mem_tree[tree], mem_tree[tree] + nodz, mem_tree[slot]);
  {
    const Keep<int> weighting = keep_dopiwe(dcomp_run.return_topiwe);
    set_trees_in_mem(slot + 1);
    run_quietly(fmt("forc/&%i;const=;hyb*%i;", slot, slot));
  }
  set_trees_in_mem(slot);
  dcomp_run.treetoprocess.assign(mem_tree[slot], mem_tree[slot] + nodz);
  if (keep_added_taxa) std::copy(mem_tree[slot], mem_tree[slot] + nodz, mem_tree[tree]);
  optmem();
}

void processtree(int tree, const unsigned char* unshared) {
  DatasetComparison& r = dcomp_run;
  {
    const Keep<int> weighting = keep_dopiwe(0);
    const int* source = gettre(tree);
    r.treetoprocess.assign(source, source + nodz);
    bool complete = true;
    for (int t = 0; t < nt; ++t)
      if (!source[t]) complete = false;
    const bool first = tree_of_set(tree, 1);
    if (complete_the_trees) {
      setacts(0);
      do_this_completion(tree, first ? 2 : 1);
      setacts(3);
    } else if (unshared) {
      pruntaxa(r.treetoprocess.data(), unshared);
    }
    optmem();
    packdownpass(r.treetoprocess.data());
    double mine = 0, theirs = 0;  // the totals A (first dataset's columns) and B
    if (complens.size() < static_cast<size_t>(nc)) complens.resize(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      if (!cc.active || !cc.weight) continue;
      const double len = char_length(c);
      (isfromfirst(c) ? mine : theirs) += cc.weight * len;
      CharFitRange& fit = complens[static_cast<size_t>(c)];
      double& lo = first ? fit.min_first : fit.min_second;
      double& hi = first ? fit.max_first : fit.max_second;
      lo = std::min(lo, len);
      hi = std::max(hi, len);
    }
    // The first dataset's trees come first: their totals are only stored;
    // the second dataset's trees are compared with each other.
    if (r.atreesa < 0 || r.btreesa < 0) {
      if (first) {
        r.atreesa = mine;
        if (complete) r.atreesb = theirs;
      } else {
        if (complete) r.btreesa = mine;
        r.btreesb = theirs;
      }
    } else if (first) {
      if (mine != r.atreesa || std::isnan(mine) || std::isnan(r.atreesa)) {
        r.warn_discrepancies = 1;
        r.atreesa = std::min(r.atreesa, mine);
      }
      if (complete && theirs < r.atreesb) r.atreesb = theirs;
    } else {
      if (theirs != r.btreesb || std::isnan(theirs) || std::isnan(r.btreesb)) {
        r.warn_discrepancies = 1;
        r.btreesb = std::min(r.btreesb, theirs);
      }
      if (complete && mine < r.btreesa) r.btreesa = mine;
    }
  }
  run_quietly("const-;");
}

namespace {

// Whether some point of landmark character c moves between nodes a and b.
bool landmark_moves(int c, int a, int b) {
  const OutputKind& lm = output_kind(CharKind::landmarks);
  const int points = lm.points(c);
  for (int p = 0; p < points; ++p)
    if (lm.point_moves(a, b, c, p)) return true;
  return false;
}

long low_of(uint32_t cell) { return static_cast<long>(cell & 0xFFFF); }
long high_of(uint32_t cell) { return static_cast<long>(cell >> 16); }

}  // namespace

int thisisapo(int column, int a, int b) {
  const CharCode& cc = charcodes[column];
  if (!cc.active || !cc.weight) return 0;
  if (cc.datatype == landmark_type && landmark_moves(column, a, b)) return 1;
  const uint32_t x = node_cell(a, column), y = node_cell(b, column);
  if (cc.continuous) return low_of(x) > high_of(y) || low_of(y) > high_of(x);
  return !(x & y);
}

int thisisambapo(int column, int a, int b, const uint32_t* sets) {
  const CharCode& cc = charcodes[column];
  if (!cc.active || !cc.weight) return 0;
  if (cc.datatype == landmark_type && landmark_moves(column, a, b)) return 1;
  const uint32_t c = node_cell(b, column), v = sets[a];
  if (cc.continuous) return high_of(v) < high_of(c) || low_of(c) < low_of(v);
  return (c & ~v) != 0;
}

void fill_taxuniques() {
  if (trees_in_mem <= 0) return;
  const size_t words = static_cast<size_t>((nt + 31) / 32);
  if (taxuniquetoa.size() < words) taxuniquetoa.resize(words, 0);
  if (taxuniquetob.size() < words) taxuniquetob.resize(words, 0);
  const int* last = gettre(trees_in_mem - 1);
  const int* first = gettre(0);
  for (int t = 0; t < nt; ++t) {
    if (t < firstax && !last[t]) taxuniquetoa[static_cast<size_t>(t / 32)] |= 1u << (t % 32);
    if (t >= firstax && !first[t]) taxuniquetob[static_cast<size_t>(t / 32)] |= 1u << (t % 32);
  }
}

const char* truncnam(int column) { return escaped_name(column, std::max(dcomp_run.trunamesize, 32)); }

const char* trutruncnam(int column) { return escaped_name(column, 32); }
