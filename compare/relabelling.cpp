// The relabelling engine: two trees scored by the matrix representation of
// each on the other, and label and clade exchanges on one of them judged by
// incremental updates along the paths of the taxa that move.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compare/compare.h"
#include "compare/label_matching.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

// Scores two trees by coding the groups of each as two-state characters, counting their parsimony
// steps on the other, and searching for exchanges that lower the count. Side B is the one
// relabelled; both sides share one global state, its scratch lists and a depth array valid for
// side B alone. relabel_begin must come first: it allocates everything and makes the full passes,
// after which exchanges keep steps current through dn_n_up. relabel_search repeats rounds of
// exchanges, with random switches between them that leave steps stale and so need a full recount.
Relabelling relabelling;

namespace {

Relabelling& rl = relabelling;
RelabelSide& side_a() { return rl.side[0]; }
RelabelSide& side_b() { return rl.side[1]; }

// Preliminary set, one-step set and steps of internal node v from its children.
unsigned char node_prelim(const RelabelSide& on, const unsigned char* row, int v, int* steps) {
  // A row byte packs four sets of two bits: preliminary in bits 0-1, one-step in bits 2-3, final
  // in bits 4-5, change flags in bits 6-7. Within a set, 1 is state 0 and 2 is state 1. c0 and c1
  // count the children lacking each state; an absent taxon, 0xFF, lacks neither and costs nothing.
  int c0 = 0, c1 = 0, kids = 0;
  for (int c = on.lef[v]; c >= 0; c = on.sis[c]) {
    ++kids;
    c0 += !(row[c] & 1);
    c1 += !(row[c] & 2);
  }
  if (!kids) {
    *steps = 0;
    return 0x0F;
  }
  // Children with sets 1, 2, 2 give c0 = 2 and c1 = 1: one step, preliminary set 2, and a one-step
  // set of both states because the counts differ by one, hence 0x0E. A wider gap leaves state 0
  // out of both sets.
  if (c1 < c0) {
    *steps = c1;
    return c0 - c1 == 1 ? 0x0E : 0x0A;
  }
  if (c0 < c1) {
    *steps = c0;
    return c1 - c0 == 1 ? 0x0D : 0x05;
  }
  *steps = c0;
  return 0x0F;
}

// Final set and change flags of internal node v under its parent's final set.
unsigned char node_final(unsigned char byte, int parent_final) {
  const int p = byte & 3, one = (byte >> 2) & 3;
  // The old final set and flags are dropped here, so callers that compare them must save the byte
  // first.
  byte &= 0x0F;
  if (parent_final < 0) return static_cast<unsigned char>(byte | (p << 4));
  if ((parent_final & p) == parent_final) return static_cast<unsigned char>(byte | (parent_final << 4));
  // The parent's final set is not contained in p, so p is a single state and p << 6 flags a change
  // towards it: 0x40 for state 0, 0x80 for state 1. Byte 0x0E under a parent final set of 1
  // becomes 0xBE.
  const int f = p | (parent_final & one);
  return static_cast<unsigned char>(byte | (f << 4) | (p << 6));
}

// Change flags of terminal t under its parent's final set.
void terminal_flags(unsigned char* row, int t, int parent_final) {
  unsigned char b = row[t];
  // An absent taxon must keep 0xFF; clearing its top bits would turn it into an ordinary byte.
  if (b == 0xFF) return;
  b &= 0x3F;
  if ((b & 3) == 1 && (parent_final & 2)) b |= 0x40;
  if ((b & 3) == 2 && (parent_final & 1)) b |= 0x80;
  row[t] = b;
}

// The first step is free because a group needs one step even on a tree that holds it. gmsteps
// stores steps minus 1, so callers holding that value add 1 back.
int extra(int steps) { return std::max(steps - 1, 0); }

// Walks node u up to depth d.
int climb_to(const int* tree, int u, int d) {
  while (rl.danoddis[u] > d) u = tree[u];
  return u;
}

void fresh_depths(const RelabelSide& s) {
  rl.danoddis[nt] = 0;
  // lis must run from parents to children, since a child's depth is taken from its parent's.
  for (int i = 0; i < s.nlis; ++i) {
    const int v = s.lis[i];
    for (int c = s.lef[v]; c >= 0; c = s.sis[c]) rl.danoddis[c] = rl.danoddis[v] + 1;
  }
}

// The place in its parent's child list that holds node x.
int* child_slot(const RelabelSide& s, int x) {
  // Returns the link itself, either the parent's lef or the previous sibling's sis, so a first
  // child needs no special case. The walk has no end test: x must be in its parent's list.
  int* at = &s.lef[s.wktr[x]];
  while (*at != x) at = &s.sis[*at];
  return at;
}

// x and y exchange places in the tree being relabelled (different parents).
void exchange_places(int x, int y) {
  RelabelSide& b = side_b();
  int* sx = child_slot(b, x);
  int* sy = child_slot(b, y);
  *sx = y;
  *sy = x;
  std::swap(b.sis[x], b.sis[y]);
  std::swap(b.wktr[x], b.wktr[y]);
  // Only the depths of x and y change, which is enough for terminals; an internal node would leave
  // the depths below it wrong.
  std::swap(rl.danoddis[x], rl.danoddis[y]);
}

// t2 takes the place of t1 (which leaves the tree).
void substitute(int t1, int t2) {
  RelabelSide& b = side_b();
  int* s1 = child_slot(b, t1);
  *s1 = t2;
  b.sis[t2] = b.sis[t1];
  b.sis[t1] = -1;
  b.wktr[t2] = b.wktr[t1];
  // A parent of 0 marks t1 as out of the tree, which is why its slot is looked up before this.
  b.wktr[t1] = 0;
  rl.danoddis[t2] = rl.danoddis[t1];
}

// Updates every character of the side coded on tree on whose bytes of x and y
// differ, as when x and y exchanged places: from x while y carries x's byte,
// then from y.
long long update_pair(RelabelSide& coded, const RelabelSide& on, int x, int y) {
  long long change = 0;
  for (int k = 0; k < coded.numchars; ++k) {
    unsigned char* row = coded.datmat[k];
    if ((row[x] & 3) == (row[y] & 3)) continue;
    const unsigned char keep = row[y];
    // dn_n_up corrects the path of one changed place. With y carrying x's byte, y's new place
    // looks as it did before the exchange, so the first walk sees a change at x alone; restoring y
    // then makes the second change, followed from y.
    row[y] = row[x];
    change += dn_n_up(x, on, row, coded.nddel[k], &coded.gmsteps[k]);
    row[y] = keep;
    change += dn_n_up(y, on, row, coded.nddel[k], &coded.gmsteps[k]);
  }
  return change;
}

// The characters of the tree being relabelled after x and y changed labels:
// their bytes of x and y exchange, updated on side A's tree.
long long exchange_own_bytes(int x, int y) {
  RelabelSide& b = side_b();
  long long change = 0;
  for (int k = 0; k < b.numchars; ++k) {
    unsigned char* row = b.datmat[k];
    if ((row[x] & 3) == (row[y] & 3)) continue;
    // On side A's tree x and y stay put, and it is their membership in side B's groups that
    // changes. The same two-step update follows, with y first showing the byte it had before the
    // swap.
    std::swap(row[x], row[y]);
    const unsigned char keep = row[y];
    row[y] = row[x];
    change += dn_n_up(x, side_a(), row, b.nddel[k], &b.gmsteps[k]);
    row[y] = keep;
    change += dn_n_up(y, side_a(), row, b.nddel[k], &b.gmsteps[k]);
  }
  return change;
}

// The correspondence check of an exchange of labels x and y; when allowed,
// x and y exchange the taxa they stand for.
bool correspondence_allows(int x, int y) {
  if (!rl.hooks_on) return true;
  if (rl.unassigned[x] || rl.unassigned[y]) return false;
  const int px = rl.antikey[x], py = rl.antikey[y];
  auto lacks = [](int t, int p) {
    if (!rl.posseqs || !rl.has_posseqs || !rl.has_posseqs[t] || p < 0) return false;
    // posseqs holds set_words words of 32 bits for each taxon, and bit p tells whether the taxon
    // may stand for p. A negative p is no partner and restricts nothing.
    return !((rl.posseqs[static_cast<size_t>(t) * static_cast<size_t>(rl.set_words) + p / 32] >> (p % 32)) & 1u);
  };
  if (lacks(x, py) || lacks(y, px)) return false;
  // The swap is a side effect of a successful check, so undoing an exchange has to pass through
  // this function again.
  std::swap(rl.antikey[x], rl.antikey[y]);
  return true;
}

// Terminals of the clade of u, breadth-first through the ordered child lists.
int clade_terminals(int u, int* out) {
  const RelabelSide& b = side_b();
  int n = 0, terms = 0;
  // xlis is also the queue of dn_n_up, so the list in out must be complete before an exchange is
  // made.
  rl.xlis[n++] = u;
  for (int i = 0; i < n; ++i) {
    const int v = rl.xlis[i];
    if (v < nt) {
      out[terms++] = v;
      continue;
    }
    for (int c = b.lef[v]; c >= 0; c = b.sis[c]) rl.xlis[n++] = c;
  }
  return terms;
}

}  // namespace

void fill_shape_matrix(const int* t, const int* u, RelabelSide& side) {
  // One character for each internal node other than the root; a tree without such a node is
  // refused.
  const int count = t[nt] - nt - 1;
  if (count < 1) errmsg("Trees must have one or more node(s)");
  (void)u;
  side.numchars = count;
  side.datmat = loram_of<unsigned char*>(static_cast<uint64_t>(count));
  side.nddel = loram_of<int*>(static_cast<uint64_t>(count));
  side.gmsteps = loram_of<int>(static_cast<uint64_t>(count));
  for (int k = 0; k < count; ++k) {
    side.datmat[k] = loram_of<unsigned char>(static_cast<uint64_t>(nodz) + 1);
    side.nddel[k] = zloram_of<int>(static_cast<uint64_t>(nodz) + 1);
    side.gmsteps[k] = 0;
  }
  reset_shape_matrix(t, side);
  for (int k = 0; k < count; ++k) {
    int members = 0, others = 0;
    for (int x = 0; x < nt; ++x) {
      if (side.datmat[k][x] == 0x22) ++members;
      if (side.datmat[k][x] == 0x11) ++others;
    }
    // A two-state character needs at most as many steps as its rarer state has taxa, the first
    // being free: 4 members against 6 others add 3. The sum runs over both sides, so globalmax
    // must be zeroed before the first of them is filled.
    rl.globalmax += std::max(std::min(members, others) - 1, 0);
  }
}

void reset_shape_matrix(const int* t, RelabelSide& side) {
  for (int k = 0; k < side.numchars; ++k) {
    unsigned char* row = side.datmat[k];
    // 0xFF stays on absent taxa, and on internal nodes until a full pass fills them.
    std::memset(row, 0xFF, static_cast<size_t>(nodz) + 1);
    const int node = nt + 1 + k;
    for (int x = 0; x < nt; ++x) {
      if (!t[x]) continue;
      int v = t[x];
      while (v != node && v != nt) v = t[v];
      row[x] = v == node ? 0x22 : 0x11;
    }
  }
}

void sizorder(RelabelSide& side) {
  side.nlis = mkoptlist(side.lis, side.wktr);
  // lef and sis here are globals rewritten by the list builder, so each side needs its own copy.
  std::copy(lef, lef + nodz, side.lef);
  std::copy(sis, sis + nodz, side.sis);
  for (int x = 0; x < nt; ++x) side.wksiz[x] = side.wktr[x] ? 1 : 0;
  std::vector<int> kids;
  // Backwards through lis the children come before their parent, so their sizes are ready to be
  // added.
  for (int i = side.nlis - 1; i >= 0; --i) {
    const int v = side.lis[i];
    kids.clear();
    side.wksiz[v] = 0;
    for (int c = side.lef[v]; c >= 0; c = side.sis[c]) {
      kids.push_back(c);
      side.wksiz[v] += side.wksiz[c];
    }
    // Largest first; equal sizes end in the reverse of the listed order.
    std::reverse(kids.begin(), kids.end());
    std::stable_sort(kids.begin(), kids.end(), [&](int a, int b) { return side.wksiz[a] > side.wksiz[b]; });
    side.lef[v] = kids.empty() ? -1 : kids[0];
    for (size_t j = 0; j < kids.size(); ++j) side.sis[kids[j]] = j + 1 < kids.size() ? kids[j + 1] : -1;
  }
}

long long shape_dnpass(RelabelSide& side, const RelabelSide& other) {
  long long total = 0;
  for (int k = side.numchars - 1; k >= 0; --k) {
    unsigned char* row = side.datmat[k];
    int* steps = side.nddel[k];
    int sum = 0;
    // Backwards for the preliminary sets, which need the children, then forwards for the final
    // sets, which need the parent.
    for (int i = other.nlis - 1; i >= 0; --i) {
      const int v = other.lis[i];
      row[v] = node_prelim(other, row, v, &steps[v]);
      sum += steps[v];
    }
    // Three steps are stored as 2 and one as 0, so a value above 0 means the other tree does not
    // hold this group.
    side.gmsteps[k] = sum - 1;
    total += extra(sum);
    for (int i = 0; i < other.nlis; ++i) {
      const int v = other.lis[i];
      row[v] = node_final(row[v], v == nt ? -1 : (row[other.wktr[v]] >> 4) & 3);
      for (int c = other.lef[v]; c >= 0; c = other.sis[c])
        if (c < nt) terminal_flags(row, c, (row[v] >> 4) & 3);
    }
  }
  return total;
}

int dn_n_up(int x, const RelabelSide& on, unsigned char* row, int* steps, int* gm) {
  const int* tree = on.wktr;
  const int before = extra(*gm + 1);
  int depth = 0;
  // Changing one terminal can affect preliminary sets only between it and the root. An absent x
  // has parent 0, so the loop does not run and the change returned is 0.
  for (int v = tree[x]; v >= nt; v = v == nt ? -1 : tree[v]) {
    int s = 0;
    const unsigned char b = node_prelim(on, row, v, &s);
    *gm += s - steps[v];
    steps[v] = s;
    // The old final set stays in the upper bits for refresh to compare with.
    row[v] = static_cast<unsigned char>((row[v] & 0xF0) | b);
    rl.alis[depth++] = v;
    if (v == nt) break;
  }
  // Final sets from the root down the path, then wherever they changed.
  int queued = 0;
  auto refresh = [&](int v, int next_on_path) {
    const unsigned char old = row[v];
    row[v] = node_final(row[v], v == nt ? -1 : (row[tree[v]] >> 4) & 3);
    if ((old & 0x30) == (row[v] & 0x30) && next_on_path != -2) {
      for (int c = on.lef[v]; c >= 0; c = on.sis[c])
        if (c < nt) terminal_flags(row, c, (row[v] >> 4) & 3);
      return;
    }
    for (int c = on.lef[v]; c >= 0; c = on.sis[c]) {
      // Internal children off the path need a new final set only if this node's own changed. The
      // child on the path is left out because the path loop reaches it next.
      if (c < nt)
        terminal_flags(row, c, (row[v] >> 4) & 3);
      else if (c != next_on_path)
        rl.xlis[queued++] = c;
    }
  };
  for (int i = depth - 1; i >= 0; --i) refresh(rl.alis[i], i > 0 ? rl.alis[i - 1] : -1);
  // The wave goes on below nodes whose final set changed and stops elsewhere. A node has one
  // parent, so it is queued at most once.
  for (int q = 0; q < queued; ++q) {
    const int v = rl.xlis[q];
    const unsigned char old = row[v];
    row[v] = node_final(row[v], (row[tree[v]] >> 4) & 3);
    for (int c = on.lef[v]; c >= 0; c = on.sis[c])
      if (c < nt) terminal_flags(row, c, (row[v] >> 4) & 3);
    if ((old & 0x30) == (row[v] & 0x30)) continue;
    for (int c = on.lef[v]; c >= 0; c = on.sis[c])
      if (c >= nt) rl.xlis[queued++] = c;
  }
  return extra(*gm + 1) - before;
}

long long relabel_begin(int* a, int* b) {
  rl.nita = a;
  rl.nitb = b;
  rl.globalmax = 0;
  rl.visto = 0;
  rl.best_RF = 2000000000;
  const uint64_t n = static_cast<uint64_t>(nodz) + 1;
  rl.danoddis = zloram_of<int>(n);
  rl.alis = loram_of<int>(2 * n);
  rl.xlis = loram_of<int>(n);
  rl.wlis = loram_of<int>(n);
  rl.cerolis = loram_of<int>(n);
  rl.bestsola = loram_of<int>(n);
  rl.bestsolb = loram_of<int>(n);
  for (int s = 0; s < 2; ++s) {
    RelabelSide& side = rl.side[s];
    // The caller's parent arrays are used in place, so exchanges on side B rewrite the tree passed
    // in.
    side.wktr = s ? b : a;
    side.lef = loram_of<int>(n);
    side.sis = loram_of<int>(n);
    side.lis = loram_of<int>(n);
    side.wksiz = zloram_of<int>(n);
  }
  int taxa = 0;
  for (int x = 0; x < nt; ++x) taxa += a[x] != 0;
  // Two fully resolved unrooted trees of n taxa have n - 3 groups each, so they can differ in at
  // most 2n - 6: 14 for 10 taxa.
  rl.RF_denominator = 2 * taxa - 6;
  fill_shape_matrix(a, b, side_a());
  fill_shape_matrix(b, a, side_b());
  sizorder(side_a());
  sizorder(side_b());
  fresh_depths(side_b());
  return shape_dnpass(side_a(), side_b()) + shape_dnpass(side_b(), side_a());
}

// Prepares side B alone for switching places. No matrices and no lists for dn_n_up are allocated,
// so only moves that leave steps alone, such as rantaxswitch, may rely on it.
void relabel_begin_one(int* t) {
  const uint64_t n = static_cast<uint64_t>(nodz) + 1;
  rl.danoddis = zloram_of<int>(n);
  RelabelSide& b = side_b();
  b = RelabelSide();
  b.wktr = t;
  b.lef = loram_of<int>(n);
  b.sis = loram_of<int>(n);
  b.lis = loram_of<int>(n);
  b.wksiz = zloram_of<int>(n);
  sizorder(b);
  fresh_depths(b);
}

// Draws that cannot count (the outgroup, an absent taxon, the same taxon
// twice, next siblings) are drawn again, at most a bounded number of times,
// so that a tree with no pair to switch cannot hold the caller.
void relabel_random_switches(int count, bool (*switch_allowed)(int x, int y), bool with_matrices) {
  const RelabelSide& b = side_b();
  long long redraws = 1000LL * (nt + 1);
  for (int done = 0; done < count && redraws > 0;) {
    const int x = std::rand() % nt;
    const int y = std::rand() % nt;
    if (switch_allowed && !switch_allowed(x, y)) {
      // A refused pair uses up one of the requested switches, whereas a draw that cannot count
      // costs one of the redraws.
      ++done;
      continue;
    }
    if (x == outgroup || y == outgroup || x == y || b.sis[x] == y || b.sis[y] == x || !b.wktr[x] || !b.wktr[y]) {
      --redraws;
      continue;
    }
    ++done;
    if (with_matrices)
      dorantaxswitch(x, y);
    else
      rantaxswitch(x, y);
  }
}

// Adds up the stored steps without any pass, so it is right only while gmsteps is current;
// addtosum is not included.
long long relabel_cost() {
  long long total = 0;
  for (const RelabelSide& s : rl.side)
    for (int k = 0; k < s.numchars; ++k) total += extra(s.gmsteps[k] + 1);
  return total;
}

// Returns the change in total extra steps, with 0 also for pairs that cannot be exchanged. A
// second call with the same pair puts both back.
int taxxchg(int x, int y) {
  RelabelSide& b = side_b();
  if (b.wktr[x] == b.wktr[y] || x == outgroup || y == outgroup || !b.wktr[x] || !b.wktr[y]) return 0;
  // The places must change first, because the walks on side B's tree start from the new parents.
  exchange_places(x, y);
  const long long change = update_pair(side_a(), b, x, y) + exchange_own_bytes(x, y);
  return static_cast<int>(change);
}

int taxswitch(int x, int y) {
  if (!correspondence_allows(x, y)) return 0;
  return taxxchg(x, y);
}

int cladxchg(int u, int v) {
  const int* tree = side_b().wktr;
  const int du = rl.danoddis[u], dv = rl.danoddis[v];
  // The deeper node is lifted to the other's depth; meeting it there means one clade contains the
  // other. The 1 returned is a refusal, as the search keeps only changes of 0 or less.
  if (du > dv ? climb_to(tree, u, dv) == v : climb_to(tree, v, du) == u) return 1;
  const int nu = clade_terminals(u, rl.wlis);
  const int nv = clade_terminals(v, rl.cerolis);
  long long change = 0;
  // Terminals are paired in list order and the surplus of the larger clade stays: clades of 5 and
  // 3 exchange three pairs, and the shape of the tree is kept.
  for (int i = 0; i < std::min(nu, nv); ++i)
    change += rl.hooks_on ? taxswitch(rl.wlis[i], rl.cerolis[i]) : taxxchg(rl.wlis[i], rl.cerolis[i]);
  return static_cast<int>(change);
}

int nodxchg(int x, int y) {
  if (rl.hooks_on && (x == outgroup || y == outgroup || (rl.eliots && (rl.eliots[x] || rl.eliots[y])))) return 1;
  if (x < nt && y < nt) return rl.hooks_on ? taxswitch(x, y) : taxxchg(x, y);
  if (x >= nt && y >= nt) return cladxchg(x, y);
  // A terminal and an internal node are not exchanged; nothing moves and the positive value makes
  // the search turn the pair down.
  return 1;
}

void rantaxswitch(int x, int y) {
  if (!correspondence_allows(x, y)) return;
  const RelabelSide& b = side_b();
  if (b.wktr[x] == b.wktr[y] || x == outgroup || y == outgroup) return;
  exchange_places(x, y);
}

void dorantaxswitch(int x, int y) {
  if (!correspondence_allows(x, y)) return;
  RelabelSide& b = side_b();
  if (b.wktr[x] == b.wktr[y] || x == outgroup || y == outgroup) return;
  exchange_places(x, y);
  // Side B's group membership follows the labels, but no steps are updated here, so costs are
  // stale until relabel_full_cost runs.
  for (int k = 0; k < b.numchars; ++k) std::swap(b.datmat[k][x], b.datmat[k][y]);
}

namespace {

// What a substitution of t1 by t2 changes in the steps of both matrices.
long long substitution_steps(int t1, int t2, int update_from) {
  RelabelSide& a = side_a();
  RelabelSide& b = side_b();
  long long change = 0;
  // One walk is enough: t1 has left side B's tree, so a single place changed there.
  for (int k = 0; k < a.numchars; ++k) change += dn_n_up(t2, b, a.datmat[k], a.nddel[k], &a.gmsteps[k]);
  for (int k = 0; k < b.numchars; ++k) {
    unsigned char* row = b.datmat[k];
    // Absent bytes have both low bits set and so differ from either state.
    if ((row[t1] & 3) == (row[t2] & 3)) continue;
    std::swap(row[t1], row[t2]);
    change += dn_n_up(update_from, a, row, b.nddel[k], &b.gmsteps[k]);
  }
  return change;
}

}  // namespace

int swapout_taxon(int t1, int t2) {
  substitute(t1, t2);
  if (rl.antikey) {
    rl.antikey[t1] = -1;
    rl.antikey[t2] = t2;
  }
  if (rl.matchkey) rl.matchkey[t2] = t2;
  if (rl.unassigned) rl.unassigned[t1] = rl.unassigned[t2] = 1;
  ++rl.visto;
  // swapin_taxon takes back exactly this amount: with misspenalty 3 the two add 10 and -10. It
  // goes into addtosum because the stored steps know nothing of it.
  const long long penalty = 2LL * rl.misspenalty + 4;
  rl.addtosum += penalty;
  return static_cast<int>(penalty + substitution_steps(t1, t2, t1));
}

int swapin_taxon(int t1, int t2) {
  substitute(t1, t2);
  if (rl.antikey) rl.antikey[t2] = t1;
  if (rl.matchkey) rl.matchkey[t1] = t2;
  if (rl.unassigned) rl.unassigned[t1] = rl.unassigned[t2] = 0;
  ++rl.visto;
  const long long penalty = -2LL * (rl.misspenalty + 2);
  rl.addtosum += penalty;
  return static_cast<int>(penalty + substitution_steps(t1, t2, t2));
}

long long calc_RF() {
  long long count = rl.addtosum;
  // More than one step on the other tree means the group is missing there, so this counts the
  // groups found in one tree only.
  for (const RelabelSide& s : rl.side)
    for (int k = 0; k < s.numchars; ++k) count += s.gmsteps[k] > 0;
  return count;
}

int updatit(long long cost, double* value) {
  if (rl.use_RF) {
    const long long count = calc_RF();
    // When counting groups a tie is not recorded, and value is left untouched.
    if (count >= rl.best_RF) return 0;
    rl.best_RF = count;
    // With three taxa or fewer no group can differ: the distance is 0.
    *value = rl.RF_denominator > 0 ? static_cast<double>(count) / rl.RF_denominator : 0.0;
  } else {
    // Trees without any informative group agree fully.
    *value = rl.globalmax > 0 ? 1.0 - static_cast<double>(cost) / static_cast<double>(rl.globalmax) : 1.0;
  }
  if (!rl.hooks_on) dildit(0, 0, fmt("Best: %.3f", *value).c_str());
  // nita and nitb keep the order given to relabel_begin even after the sides are exchanged, so
  // bestsola is always the first tree.
  movi(nodz, rl.nita, rl.bestsola);
  movi(nodz, rl.nitb, rl.bestsolb);
  return 1;
}

void exchange_relabel_sides() {
  std::swap(rl.side[0], rl.side[1]);
  // There is one depth array and it describes side B, so it must be redone when another tree takes
  // that role.
  fresh_depths(side_b());
}

RelabelSettings relabel_settings;

long long relabel_full_cost() {
  // Child lists are rebuilt from the parent arrays before the passes that walk them; unlike
  // relabel_cost, the result includes addtosum.
  sizorder(side_a());
  sizorder(side_b());
  fresh_depths(side_b());
  return shape_dnpass(side_a(), side_b()) + shape_dnpass(side_b(), side_a()) + rl.addtosum;
}

namespace {

struct SearchRun {
  explicit SearchRun(RelabelSearch& search) : s(search) {}
  RelabelSearch& s;
  bool stopped = false;
  std::vector<int> list;
  std::vector<char> listed;

  void offer() {
    if (s.cost >= s.best) return;
    double value = 0;
    updatit(s.cost, &value);
    s.best = s.cost;
    if (s.on_improvement) s.on_improvement();
  }

  // Tries the exchange of x and y; kept when it changes the cost by 0 or less.
  bool try_exchange(int x, int y) {
    const int change = nodxchg(x, y);
    // Exchanges without gain are kept too, which lets the search move between equally good
    // labellings. The others are undone by repeating the call.
    if (change <= 0) {
      s.cost += change;
      offer();
      return true;
    }
    nodxchg(x, y);
    return false;
  }

  // The misplaced nodes of the tree being relabelled for one character.
  void candidates(const unsigned char* row, unsigned char flag) {
    const RelabelSide& b = side_b();
    list.clear();
    for (int v = b.wktr[nt] - 1; v >= 0; --v) {
      // Skips the root, unused nodes and the root's own children.
      if (v == nt || !b.wktr[v] || b.wktr[v] == nt) continue;
      if (row[v] & flag) list.push_back(v);
    }
    listed.assign(list.size(), 1);
  }

  // Exchanges of a listed node with the siblings of another that lack the flag.
  bool try_with_siblings(int mover, int of, const unsigned char* row, unsigned char flag) {
    const RelabelSide& b = side_b();
    int guard = nodz + 1;
    for (int c = b.lef[b.wktr[of]]; c >= 0 && guard-- > 0;) {
      // The next sibling is read before the trial, since a kept exchange relinks the list. row is
      // live as well: its flags change with each exchange that is kept.
      const int next = b.sis[c];
      if (!(row[c] & flag) && try_exchange(mover, c)) return true;
      c = next;
    }
    return false;
  }

  void pair_phase(const unsigned char* row, unsigned char flag) {
    const int n = static_cast<int>(list.size());
    for (int i = n - 1; i >= 1; --i)
      for (int k = i - 1; k >= 0 && listed[i]; --k) {
        if (!listed[k]) continue;
        const int x = list[i], y = list[k];
        // First y is tried in place of x's unflagged siblings, then x in place of y's. The one
        // that moved is struck off, and losing x ends the inner loop.
        if (try_with_siblings(y, x, row, flag)) {
          listed[k] = 0;
          continue;
        }
        if (listed[k] && try_with_siblings(x, y, row, flag)) listed[i] = 0;
      }
  }

  void ancestor_phase(const unsigned char* row) {
    const RelabelSide& b = side_b();
    for (size_t e = 0; e < list.size(); ++e) {
      if (!listed[e]) continue;
      const int x = list[e];
      // Climbs from x to the nearest node flagged 0x80, or to the root; a flag on x itself leaves
      // nothing to try.
      int top = x;
      while (top != nt && !(row[top] & 0x80)) top = b.wktr[top];
      if (top == x) continue;
      int guard = nodz + 1;
      for (int c = b.lef[top]; c >= 0 && guard-- > 0;) {
        const int next = b.sis[c];
        // hang is the child of top above x. It is found anew for each sibling because a kept
        // exchange may have moved x.
        int hang = x;
        while (hang != nt && b.wktr[hang] != top) hang = b.wktr[hang];
        if (c != hang && try_exchange(c, x)) listed[e] = 0;
        c = next;
      }
    }
  }

  void pass() {
    RelabelSide& a = side_a();
    for (int m = 0; m < a.numchars; ++m) {
      // Groups that side B's tree already holds are passed over. The count is read when the
      // character's turn comes, so earlier exchanges in the same pass are taken into account.
      if (a.gmsteps[m] <= 0) continue;
      const unsigned char* row = a.datmat[m];
      candidates(row, 0x40);
      if (list.size() >= 2) pair_phase(row, 0x40);
      // candidates overwrites both lists, and the ancestor phase needs the 0x40 nodes together
      // with the marks of those already moved.
      const std::vector<int> zeros = list;
      const std::vector<char> zeros_listed = listed;
      candidates(row, 0x80);
      if (list.size() >= 2) pair_phase(row, 0x80);
      list = zeros;
      listed = zeros_listed;
      ancestor_phase(row);
    }
  }

  // Progress; an interrupt or the time-out ends the search with the best
  // labelling found so far.
  long long done = 0, total = 0;
  bool must_stop() {
    // Heuristic label matching shows its own progress around the search.
    if (!rl.hooks_on) dildit(done, total, "Relabeling");
    if (userstop || (mytimeout && timed_out_as_search())) stopped = true;
    return stopped;
  }

  void rounds() {
    long long before = s.cost;
    const long long halves = 2 * relabel_settings.fixrounds;
    for (long long h = 1; h <= halves; ++h) {
      if (must_stop()) return;
      pass();
      if (s.end_of_half_round) s.cost += s.end_of_half_round();
      offer();
      if (s.stop_at_zero && s.cost == 0) {
        stopped = true;
        return;
      }
      // Cost is compared after every second half, so that with exchanged roles both trees have had
      // a turn before the search gives up.
      if (h % 2 == 0) {
        if (s.cost == before) return;
        before = s.cost;
      }
      if (s.exchange_roles && h < halves) exchange_relabel_sides();
    }
  }

  void random_switches(int count) { relabel_random_switches(count, s.switch_allowed, true); }

  void after_switches() {
    // Random switches may raise the cost; the best labelling is not lost, as offer stored it
    // earlier.
    s.cost = relabel_full_cost();
    if (s.stop_at_zero && s.cost == 0) stopped = true;
  }
};

}  // namespace

void relabel_search(RelabelSearch& search) {
  SearchRun run{search};
  const int outs = relabel_settings.outshpcycles, ins = relabel_settings.inshpcycles;
  if (search.stop_at_zero && search.cost == 0) return;
  run.total = static_cast<long long>(outs) * ins;
  for (int j = 0; j < outs && !run.stopped; ++j) {
    for (int k = 0; k < ins && !run.stopped; ++k) {
      run.done = static_cast<long long>(j) * ins + k;
      run.rounds();
      if (run.stopped) return;
      // With 3 outer and 4 inner cycles there are 12 calls of rounds, small switches after the
      // first three inner cycles of outer cycles 0 and 1, and large ones after those two outer
      // cycles. No switch follows the final rounds.
      if (j != outs - 1 && k != ins - 1) {
        run.random_switches(search.n_in);
        run.after_switches();
      }
    }
    if (j != outs - 1 && !run.stopped) {
      run.random_switches(search.n_out);
      run.after_switches();
    }
  }
}
