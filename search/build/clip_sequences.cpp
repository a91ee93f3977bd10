// The order in which the swappers clip the nodes of a tree, the destinations
// and rerooting points of the swappers limited by distance, and the counter
// of rearrangements examined.
//
// The preprocessed clipping sequence puts first the nodes whose branch
// carries states that some nearby node already has (those moves are the
// likeliest to save steps), with the most such fields first; the rest follow
// in decreasing node number.
#include <algorithm>
#include <cstdint>

#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/field_rules.h"
#include "search/search.h"
#include "trees/trees.h"

int* prearranglist = nullptr;
uint64_t numrearrangs = 0;
uint64_t bigrearrangs = 0;

void clear_rearrangement_count() { numrearrangs = bigrearrangs = 0; }

namespace {

using field_rules::empty_flags;
using field_rules::field_mask;
using field_rules::filled_flags;

// The set a node shows to its neighbours: a terminal's own states, an
// internal node's final set.
const uint32_t* shown_set(int node) { return pem[node].row[node < ntax ? ROW_DOWN : ROW_FINAL]; }

bool fixed(int node) { return use_treeconstraints && nodeisfix && nodeisfix[node]; }

// The change set of node i (the states of its own set in the fields where
// it shares none with its parent's final set), written into its branch row;
// returns the quick change count: the one bits of each word folded into 16.
int write_change_set(int i) {
  const uint32_t* x = shown_set(i);
  const uint32_t* a = pem[search_anc[i]].row[ROW_FINAL];
  uint32_t* c = pem[i].row[ROW_BRANCH];
  int count = 0;
  field_rules::for_each_group([&]<int W>(int s, int e, int) {
    for (int w = s; w < e; ++w) {
      c[w] = x[w] & ~a[w] & field_mask<W>(empty_flags<W>(x[w] & a[w]));
      count += tmems[(c[w] | c[w] >> (W == 2 ? 15 : 17)) & 0xFFFF];
    }
  });
  return count;
}

// The fields in which the change set c shares a state with the set v.
int shared_fields(const uint32_t* c, const uint32_t* v) {
  int n = 0;
  field_rules::for_each_group([&]<int W>(int s, int e, int) {
    for (int w = s; w < e; ++w) n += field_rules::count(filled_flags<W>(c[w] & v[w]));
  });
  return n;
}

// Under tree constraints a node that no clip can move: its parent closes a
// group, it is a terminal or both its children close groups, and its sister
// closes a group or is a terminal.
bool pinned(int i) {
  if (!fixed(search_anc[i])) return false;
  if (i > ntax && !(fixed(lef[i]) && fixed(rig[i]))) return false;
  return fixed(sis[i]) || sis[i] < ntax;
}

// The score of node i: the most fields its change set shares with a node of
// its neighbourhood (the sister's descendants, the sisters of up to ten
// ancestors and their descendants down to twenty levels), the sister itself
// left out. list and mark are scratch of hinod entries.
int neighbourhood_score(int i, int* list, int* mark) {
  if (fixed(i)) return 0;
  int n = 0;
  list[n++] = sis[i];
  mark[sis[i]] = 1;
  int level = 2;
  for (int a = search_anc[i]; level <= 10 && a != ntax && !fixed(a); a = search_anc[a]) {
    list[n++] = sis[a];
    mark[sis[a]] = level++;
  }
  for (int at = 0; at < n; ++at) {
    const int e = list[at];
    if (e <= ntax || e == i || mark[e] > 19 || fixed(e)) continue;
    mark[lef[e]] = mark[rig[e]] = mark[e] + 1;
    list[n++] = lef[e];
    list[n++] = rig[e];
  }
  const uint32_t* change = pem[i].row[ROW_BRANCH];
  int best = 0;
  for (int at = 1; at < n; ++at) best = std::max(best, shared_fields(change, shown_set(list[at])));
  return best;
}

}  // namespace

void create_clip_list() {
  int* tree = search_anc;
  schoptimize(tree, 2);
  ArenaMark scratch;
  int* quick = scratch.take<int>(hinod);
  int* score = scratch.take<int>(hinod);
  int* list = scratch.take<int>(hinod);
  int* mark = scratch.take<int>(hinod);
  std::fill(quick, quick + hinod, 0);
  score[0] = 32700;
  prearranglist[0] = 0;
  for (int i = 0; i < hinod; ++i)
    if (i != ntax) quick[i] = write_change_set(i);
  if (use_constraints && use_treeconstraints) prepare_constraints(tree);
  if (hinod < 2) return;
  int b = 1;
  int front = 1;     // next free entry of the front part
  int back = hinod;  // first entry of the back part
  const int half = ntax / 2;
  for (int i = 1; i < hinod; ++i) {
    // Nodes that no clip can move go to the back part too, so that every
    // entry names a node (an entry left at 0 would clip terminal 0).
    if (i == ntax || search_anc[i] == ntax || quick[i] < b || (use_treeconstraints && pinned(i))) {
      prearranglist[--back] = i;
      continue;
    }
    const int w = neighbourhood_score(i, list, mark);
    if (w < b) {
      prearranglist[--back] = i;
      continue;
    }
    if (front - 1 >= half) b = score[half];
    int at = 1;
    while (at < front && score[at] > w) ++at;
    for (int k = front; k > at; --k) {
      prearranglist[k] = prearranglist[k - 1];
      score[k] = score[k - 1];
    }
    prearranglist[at] = i;
    score[at] = w;
    ++front;
  }
}

void make_root_n_target_lists(int c, int s, int** rerooting_end, int** destination_end) {
  const int d = tbr_distlim;
  int* mark = nodlist;
  int n = 0;
  const bool constrained = use_treeconstraints && !(is_float_constree && float_nodsize && float_nodsize[c] == 0);
  if (sis[0] == 0) {
    deslist[n++] = 0;
  } else if (!constrained) {
    const int a = search_anc[s];
    mark[a] = 0;
    int top = 0;  // ancestors listed
    if (d >= 3)
      for (int x = a; top < d - 2 && x != ntax; x = search_anc[x]) {
        deslist[n++] = x;
        mark[search_anc[x]] = mark[x] + 1;
        ++top;
      }
    const int first = n;
    deslist[n++] = s;
    if (sis[s] != 0) deslist[n++] = sis[s];
    for (int k = top - 1; k >= 0; --k)
      if (sis[deslist[k]] != 0) deslist[n++] = sis[deslist[k]];
    for (int at = first; at < n; ++at) {
      const int e = deslist[at];
      mark[e] = mark[search_anc[e]] + 1;
      if (e > ntax && mark[e] < d) {
        deslist[n++] = lef[e];
        deslist[n++] = rig[e];
      }
    }
  } else {
    std::fill(mark, mark + hinod, 0);
    const int root_child = sis[0];
    int start;
    bool climbed = true;  // a start above s may be expanded although it closes a group
    if (fixed(search_anc[c])) {
      start = s == ntax ? root_child : s;
      mark[start] = 2;
      climbed = false;
    } else {
      const int a = search_anc[s];
      if (a == ntax) {
        start = root_child;
      } else if (fixed(a) || d < 2) {
        start = a;
        mark[a] = 2;
      } else {
        int x = a;
        mark[x] = 2;
        for (;;) {
          const int next = search_anc[x];
          if (next == ntax) {
            start = root_child;
            break;
          }
          mark[next] = mark[x] + 1;
          if (fixed(next) || mark[next] >= d) {
            start = next;
            break;
          }
          x = next;
        }
      }
    }
    deslist[n++] = start;
    for (int at = 0; at < n; ++at) {
      const int e = deslist[at];
      if (e <= ntax || mark[e] >= d) continue;
      if (fixed(e) && !(at == 0 && climbed)) continue;
      for (const int child : {lef[e], rig[e]}) {
        if (!mark[child]) mark[child] = mark[e] + 1;
        deslist[n++] = child;
      }
    }
  }
  *destination_end = deslist + n;

  // Rerooting points: the right child's part of the subtree, then the left
  // child's children and their parts (the left child's own branch is the
  // right child's).
  n = 0;
  if (c < ntax) {
    rootlist[n++] = c;
  } else {
    auto expand = [&](int from) {
      for (int at = from; at < n; ++at) {
        const int e = rootlist[at];
        if (e < ntax || mark[e] >= d || (constrained && fixed(e))) continue;
        mark[lef[e]] = mark[rig[e]] = mark[e] + 1;
        rootlist[n++] = lef[e];
        rootlist[n++] = rig[e];
      }
    };
    rootlist[n++] = rig[c];
    mark[rig[c]] = 1;
    expand(0);
    const int l = lef[c];
    if (l > ntax && !(constrained && fixed(l))) {
      const int from = n;
      mark[lef[l]] = mark[rig[l]] = 2;
      rootlist[n++] = lef[l];
      rootlist[n++] = rig[l];
      expand(from);
    }
  }
  *rerooting_end = rootlist + n;
}

void add_rearrangements(uint64_t count) {
  numrearrangs += count;
  while (numrearrangs > 999999999) {
    numrearrangs -= 1000000000;
    ++bigrearrangs;
  }
}

void tbr_reset_numrearrangs(int c) {
  if (c == ntax) return;
  const long long s = tnodsize[c];
  long long dests = 2 * (ntax - s) - 3;
  if (dests <= 0) dests = 1;
  const long long roots = 2 * s - 3;
  add_rearrangements(static_cast<uint64_t>(roots < 0 ? dests : dests * roots));
}

void limited_tbr_reset_numrearrangs(int c, const int* destination_end, const int* rerooting_end) {
  if (c == ntax) return;
  long long dests = destination_end - deslist;
  if (dests <= 0) dests = 1;
  const long long roots = rerooting_end - rootlist;
  add_rearrangements(static_cast<uint64_t>(dests * std::max(roots, 0LL)));
}

void limited_spr_reset_numrearrangs(int c, const int* destination_end) {
  if (c == ntax) return;
  const long long dests = destination_end - deslist;
  add_rearrangements(static_cast<uint64_t>(dests <= 0 ? 1 : dests));
}

double quick_land_rfd(int a, int b) {
  engine_kind(CharKind::landmarks).quick_move_update();
  return score_checkers.relative_fit_difference(a, b);
}
