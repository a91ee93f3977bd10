// Shape comparison (shpcomp): the placing of the terminal labels that makes
// two trees of the same taxa most alike, without changing either shape, and
// random shuffles or switches of the labels of one tree.
//
// Agreement is the cost of the matrix representation of each tree on the
// other: every group of a tree (but its root) is a binary character, and the
// cost sums the extra steps of every character on the other tree. The search
// exchanges labels (single terminals, or the terminals of two clades pairwise)
// in one tree at a time, keeping exchanges that do not raise the cost, with
// random switches between cycles and between starting points.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

int outshpcycles = 4, inshpcycles = 30, inshpperc = 10, outshpperc = 25, use_RF = 0;
int64_t fixrounds = 5;

namespace {

size_t sz(long long n) { return static_cast<size_t>(n); }

// State byte of one node for one character: bits 0-1 the preliminary set
// (bit 0 state 0, bit 1 state 1), 2-3 the states within one step of the
// optimum, 4-5 the final set, 6 and 7 the change flags (state 0, or state 1,
// arrives here against the set above).
constexpr unsigned char misplaced0 = 0x40, misplaced1 = 0x80;

// One tree with its ordered child lists.
struct ShapeTree {
  std::vector<int> t;                  // parent array (nodz entries)
  std::vector<std::vector<int>> kids;  // children of every node, larger clades first
  std::vector<int> size;               // terminals below every node
  std::vector<int> order;              // internal nodes, parents before children
};

void build_lists(ShapeTree& s) {
  const int count = s.t[sz(nt)];
  s.kids.assign(sz(count), {});
  s.size.assign(sz(count), 0);
  for (int v = 0; v < count; ++v)
    if (v != nt && (v >= nt || s.t[sz(v)])) s.kids[sz(s.t[sz(v)])].push_back(v);
  s.order.assign(1, nt);
  for (size_t i = 0; i < s.order.size(); ++i)
    for (int c : s.kids[sz(s.order[i])])
      if (c >= nt) s.order.push_back(c);
  for (int x = 0; x < nt; ++x) s.size[sz(x)] = s.t[sz(x)] ? 1 : 0;
  for (size_t i = s.order.size(); i-- > 0;) {
    const int v = s.order[i];
    for (int c : s.kids[sz(v)]) s.size[sz(v)] += s.size[sz(c)];
  }
  for (auto& k : s.kids)
    std::stable_sort(k.begin(), k.end(), [&](int a, int b) { return s.size[sz(a)] > s.size[sz(b)]; });
}

// The terminals below every internal node but the root of tree s: one
// character each, 1 for members.
std::vector<std::vector<unsigned char>> characters_of(const ShapeTree& s) {
  std::vector<std::vector<unsigned char>> chars;
  for (size_t i = 1; i < s.order.size(); ++i) {
    std::vector<unsigned char> row(sz(nt), 0);
    std::vector<int> stack{s.order[i]};
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      if (v < nt)
        row[sz(v)] = 1;
      else
        for (int c : s.kids[sz(v)]) stack.push_back(c);
    }
    chars.push_back(row);
  }
  return chars;
}

// Optimises one character on tree u: the state byte of every node, and its
// extra steps (steps - 1).
int optimise(const std::vector<unsigned char>& members, const ShapeTree& u, std::vector<unsigned char>& bytes) {
  const int count = u.t[sz(nt)];
  bytes.assign(sz(count), 0xFF);
  for (int x = 0; x < nt; ++x)
    if (u.t[sz(x)]) bytes[sz(x)] = members[sz(x)] ? 0x22 : 0x11;
  int steps = 0;
  for (size_t i = u.order.size(); i-- > 0;) {
    const int v = u.order[i];
    int c0 = 0, c1 = 0;
    for (int c : u.kids[sz(v)]) {
      c0 += !(bytes[sz(c)] & 1);
      c1 += !(bytes[sz(c)] & 2);
    }
    unsigned char b = 0x0F;
    if (c1 < c0) {
      b = c0 - c1 == 1 ? 0x0E : 0x0A;
      steps += c1;
    } else if (c0 < c1) {
      b = c1 - c0 == 1 ? 0x0D : 0x05;
      steps += c0;
    } else {
      steps += c0;
    }
    bytes[sz(v)] = b;
  }
  for (int v : u.order) {
    unsigned char& b = bytes[sz(v)];
    const unsigned char pre = b & 3;
    if (v == nt) {
      b = static_cast<unsigned char>((b & 0x0F) | pre << 4);
      continue;
    }
    const unsigned char up = (bytes[sz(u.t[sz(v)])] >> 4) & 3;
    if ((up & pre) == up)
      b = static_cast<unsigned char>((b & 0x0F) | up << 4);
    else
      b = static_cast<unsigned char>((b & 0x0F) | (pre | (up & (b >> 2) & 3)) << 4 | pre << 6);
  }
  for (int x = 0; x < nt; ++x) {
    if (!u.t[sz(x)]) continue;
    const unsigned char up = (bytes[sz(u.t[sz(x)])] >> 4) & 3;
    if (!members[sz(x)] && (up & 2)) bytes[sz(x)] |= misplaced0;
    if (members[sz(x)] && (up & 1)) bytes[sz(x)] |= misplaced1;
  }
  return steps - 1;
}

// The two trees being compared: side b is the one being relabelled.
struct ShapeRun {
  ShapeTree* a;
  ShapeTree* b;
  ShapeTree x, y;     // the first and second tree given
  int cost = 0;       // the present cost
  int best = 0;       // the best cost so far
  int globalmax = 0;  // the largest cost the characters can reach
  int64_t best_RF = 2000000000;
  std::vector<int> bestsola, bestsolb;
  std::vector<int> extra_a, extra_b;  // extra steps of the characters of each side
};

// The cost of the present labelling, with the extra steps of every character.
int full_cost(ShapeRun& r) {
  std::vector<unsigned char> bytes;
  int total = 0;
  auto side = [&](const ShapeTree& from, const ShapeTree& on, std::vector<int>& extra) {
    extra.clear();
    for (const auto& c : characters_of(from)) {
      extra.push_back(optimise(c, on, bytes));
      total += extra.back();
    }
  };
  side(*r.a, *r.b, r.extra_a);
  side(*r.b, *r.a, r.extra_b);
  return total;
}

int rf_count(const ShapeRun& r) {
  int n = 0;
  for (int e : r.extra_a) n += e > 0;
  for (int e : r.extra_b) n += e > 0;
  return n;
}

// Keeps the present labelling when it is the best (with "+", only when its
// Robinson-Foulds count is lower than the best one).
void updatit(ShapeRun& r, int cost) {
  double value = 0;
  if (use_RF) {
    const int count = rf_count(r);
    if (count >= r.best_RF) return;
    r.best_RF = count;
    value = 2 * nt - 6 > 0 ? static_cast<double>(count) / (2 * nt - 6) : 0;
  } else {
    value = r.globalmax > 0 ? 1 - static_cast<double>(cost) / r.globalmax : 1;
  }
  dildit(0, 0, fmt("Best: %.3f", value).c_str());
  r.bestsola = r.x.t;
  r.bestsolb = r.y.t;
}

// Exchanges terminals x and y of tree s (each takes the other's place among
// its siblings); nothing when they share a parent or either is the outgroup.
bool taxxchg(ShapeTree& s, int x, int y) {
  const int px = s.t[sz(x)], py = s.t[sz(y)];
  if (px == py || x == outgroup || y == outgroup) return false;
  std::replace(s.kids[sz(px)].begin(), s.kids[sz(px)].end(), x, -1);
  std::replace(s.kids[sz(py)].begin(), s.kids[sz(py)].end(), y, x);
  std::replace(s.kids[sz(px)].begin(), s.kids[sz(px)].end(), -1, y);
  s.t[sz(x)] = py;
  s.t[sz(y)] = px;
  return true;
}

bool is_ancestor(const ShapeTree& s, int up, int v) {
  for (; v != nt; v = s.t[sz(v)])
    if (v == up) return true;
  return up == nt;
}

// The terminals of the clade of v, breadth-first through the child lists.
std::vector<int> clade_terminals(const ShapeTree& s, int v) {
  std::vector<int> queue{v}, terms;
  for (size_t i = 0; i < queue.size(); ++i) {
    const int w = queue[i];
    if (w < nt)
      terms.push_back(w);
    else
      for (int c : s.kids[sz(w)]) queue.push_back(c);
  }
  return terms;
}

// Exchanges nodes x and y of the tree being relabelled when the cost does not
// rise; the change in cost (1 when the exchange cannot be made or was undone).
int try_exchange(ShapeRun& r, int x, int y) {
  ShapeTree& s = *r.b;
  const ShapeTree saved = s;
  if (x < nt && y < nt) {
    if (!taxxchg(s, x, y)) return 0;
  } else if (x >= nt && y >= nt) {
    if (is_ancestor(s, x, y) || is_ancestor(s, y, x)) return 1;
    const std::vector<int> tx = clade_terminals(s, x), ty = clade_terminals(s, y);
    for (size_t i = 0; i < std::min(tx.size(), ty.size()); ++i) taxxchg(s, tx[i], ty[i]);
  } else {
    return 1;
  }
  build_lists(s);
  const int cost = full_cost(r);
  if (cost - r.cost > 0) {
    s = saved;
    r.cost = full_cost(r);
    return 1;
  }
  const int change = cost - r.cost;
  r.cost = cost;
  if (r.cost < r.best) {
    updatit(r, r.cost);
    r.best = r.cost;
  }
  return change;
}

// One pass over the characters of side a, exchanging labels of side b.
void one_pass(ShapeRun& r) {
  std::vector<unsigned char> bytes;
  const size_t chars = characters_of(*r.a).size();
  for (size_t m = 0; m < chars; ++m) {
    auto flags = [&] {
      optimise(characters_of(*r.a)[m], *r.b, bytes);
      return bytes;
    };
    if (r.extra_a[m] <= 0) continue;
    std::vector<unsigned char> now = flags();
    const ShapeTree& s = *r.b;
    std::vector<int> list0, list1;
    for (int v = s.t[sz(nt)] - 1; v >= 0; --v) {
      if (v == nt || (v < nt && !s.t[sz(v)]) || s.t[sz(v)] == nt) continue;
      if (now[sz(v)] & misplaced0) list0.push_back(v);
      if (now[sz(v)] & misplaced1) list1.push_back(v);
    }
    std::vector<char> listed0(list0.size(), 1), listed1(list1.size(), 1);
    auto pair_phase = [&](std::vector<int>& list, std::vector<char>& listed, unsigned char flag) {
      for (size_t i = list.size(); i-- > 1;)
        for (size_t k = i; k-- > 0 && listed[i];) {
          if (!listed[k]) continue;
          const int x = list[i], y = list[k];
          bool done = false;
          const std::vector<int> sx = r.b->kids[sz(r.b->t[sz(x)])];
          for (int sib : sx) {
            if (now[sz(sib)] & flag) continue;
            if (try_exchange(r, y, sib) <= 0) {
              listed[k] = 0;
              now = flags();
              done = true;
              break;
            }
          }
          if (done || !listed[k]) continue;
          const std::vector<int> sy = r.b->kids[sz(r.b->t[sz(y)])];
          for (int sib : sy) {
            if (now[sz(sib)] & flag) continue;
            if (try_exchange(r, x, sib) <= 0) {
              listed[i] = 0;
              now = flags();
              break;
            }
          }
        }
    };
    if (list0.size() >= 2) pair_phase(list0, listed0, misplaced0);
    if (list1.size() >= 2) pair_phase(list1, listed1, misplaced1);
    for (size_t e = 0; e < list0.size(); ++e) {
      const int x = list0[e];
      if (!listed0[e]) continue;
      int top = x;
      while (top != nt && !(now[sz(top)] & misplaced1)) top = r.b->t[sz(top)];
      if (top == x) continue;
      int through = x;
      while (r.b->t[sz(through)] != top) through = r.b->t[sz(through)];
      const std::vector<int> kids = r.b->kids[sz(top)];
      for (int c : kids)
        if (c != through && try_exchange(r, c, x) <= 0) {
          listed0[e] = 0;
          now = flags();
        }
    }
  }
}

// Whether two taxa of tree s may be switched at random: neither the outgroup
// nor absent, different, and not next siblings.
bool switchable(const ShapeTree& s, int x, int y) {
  if (x == y || x == outgroup || y == outgroup || !s.t[sz(x)] || !s.t[sz(y)]) return false;
  const std::vector<int>& k = s.kids[sz(s.t[sz(x)])];
  for (size_t i = 0; i + 1 < k.size(); ++i)
    if ((k[i] == x && k[i + 1] == y) || (k[i] == y && k[i + 1] == x)) return false;
  return true;
}

// Switches n random pairs of taxa of tree s; none when no pair can be
// switched (the draws would never end).
void random_switches(ShapeTree& s, int n) {
  bool any = false;
  for (int x = 0; x < nt && !any; ++x)
    for (int y = 0; y < nt && !any; ++y) any = switchable(s, x, y);
  if (!any) return;
  for (int done = 0; done < n;) {
    const int x = std::rand() % nt;
    const int y = std::rand() % nt;
    if (!switchable(s, x, y)) continue;
    ++done;
    taxxchg(s, x, y);
  }
  build_lists(s);
}

void switch_roles(ShapeRun& r) { std::swap(r.a, r.b); }

void shape_relabel(int first, int second, bool save) {
  for (int x = 0; x < nt; ++x)
    if (!mem_tree[first][x] || !mem_tree[second][x])
      errmsg(
          fmt("To compare tree-shapes, trees must have the\nfull taxon sets. %s is absent from (one of) the tree(s).",
              taxname[x]));
  if (mem_tree[first][nt] <= nt + 1 || mem_tree[second][nt] <= nt + 1) errmsg("Trees must have one or more node(s)");
  ShapeRun r;
  r.x.t.assign(mem_tree[first], mem_tree[first] + nodz);
  r.y.t.assign(mem_tree[second], mem_tree[second] + nodz);
  build_lists(r.x);
  build_lists(r.y);
  r.a = &r.x;
  r.b = &r.y;
  for (const ShapeTree* s : {&r.x, &r.y})
    for (size_t i = 1; i < s->order.size(); ++i) {
      const int members = s->size[sz(s->order[i])];
      r.globalmax += std::min(members, nt - members) - 1;
    }
  r.cost = full_cost(r);
  updatit(r, r.cost);
  r.best_RF = rf_count(r);
  r.best = r.cost;
  const int n_in = inshpperc * nt / 100 > 0 ? inshpperc * nt / 100 : 1;
  const int n_out = outshpperc * nt / 100 > 0 ? outshpperc * nt / 100 : 2;
  bool done = !outshpcycles || !r.cost;
  for (int j = 0; j < outshpcycles && !done; ++j) {
    for (int k = 0; k < inshpcycles && !done; ++k) {
      int two_back = r.cost;
      for (int64_t h = 1; h <= 2 * fixrounds; ++h) {
        one_pass(r);
        if (r.cost < r.best) {
          updatit(r, r.cost);
          r.best = r.cost;
        }
        if (!r.cost) {
          done = true;
          break;
        }
        if (h % 2 == 0) {
          if (r.cost == two_back) break;
          two_back = r.cost;
        }
        switch_roles(r);
      }
      if (done) break;
      if (j + 1 < outshpcycles && k + 1 < inshpcycles) {
        random_switches(*r.b, n_in);
        r.cost = full_cost(r);
        done = !r.cost;
      }
    }
    if (!done && j + 1 < outshpcycles) {
      random_switches(*r.b, n_out);
      r.cost = full_cost(r);
      done = !r.cost;
    }
  }
  erdil();
  if (use_RF)
    joinem(fmt("Best final cost %i, RF-dist: %.3f\n", static_cast<int>(r.best_RF),
               2 * nt - 6 > 0 ? static_cast<double>(r.best_RF) / (2 * nt - 6) : 0.0));
  else
    joinem(fmt("Best final cost %i, similarity: %.3f\n", r.best,
               r.globalmax > 0 ? 1 - static_cast<double>(r.best) / r.globalmax : 1.0));
  if (!save) return;
  std::copy(r.bestsola.begin(), r.bestsola.end(), mem_tree[first]);
  std::copy(r.bestsolb.begin(), r.bestsolb.end(), mem_tree[second]);
  reset_nodz(mem_tree[first], nullptr);
  reset_nodz(mem_tree[second], nullptr);
  mark_trees_changed();
}

// "!" and "!!": a random permutation of the labels of a complete tree.
void shuffle_labels(int tree, bool keep_outgroup) {
  int* t = mem_tree[tree];
  for (int x = 0; x < nt; ++x)
    if (!t[x]) errmsg("Only complete trees can be randomized");
  std::vector<int> perm(sz(nt)), was(t, t + nt);
  randomlist(nt, perm.data(), keep_outgroup ? outgroup : -1, nullptr);
  for (int j = 0; j < nt; ++j) t[j] = was[sz(perm[sz(j)])];
  reset_nodz(t, nullptr);
  mark_trees_changed();
}

// "*N": N random switches of pairs of labels.
void shape_randomize(int tree, int n) {
  ShapeTree s;
  s.t.assign(mem_tree[tree], mem_tree[tree] + nodz);
  build_lists(s);
  random_switches(s, n);
  std::copy(s.t.begin(), s.t.end(), mem_tree[tree]);
  reset_nodz(mem_tree[tree], nullptr);
  mark_trees_changed();
}

}  // namespace

void shpcompcom() {
  randinit();
  use_RF = 0;
  bool save = false;
  for (;;) {
    if (gotc('+'))
      use_RF = 1;
    else if (gotc('='))
      save = true;
    else
      break;
  }
  int first = -1, second = -1;
  const bool listed = peep() == '{';
  if (listed) {
    std::vector<signed char> set(sz(trees_in_mem), 0);
    read_scope(set.data(), 0, trees_in_mem, "tree", nullptr, "x!*");
    std::vector<int> chosen;
    for (int i = 0; i < trees_in_mem; ++i)
      if (set[sz(i)] > 0) chosen.push_back(i);
    if (chosen.size() < 2) errmsg("Group contains less than two trees");
    if (chosen.size() > 2) errmsg("Group must contain only two trees");
    first = chosen[0];
    second = chosen[1];
  } else {
    first = gtnu();
    isatree(first);
  }
  if (gotc('!')) {
    shuffle_labels(first, gotc('!'));
    return;
  }
  if (gotc('*')) {
    const int n = gtnu();
    shape_randomize(first, n < 1 ? 1 : n);
    return;
  }
  if (!listed) {
    second = gtnu();
    isatree(second);
  }
  if (gotc('x')) {
    const char* need = "Specify: number of starting points, cycles, and rounds (all more than 0)";
    int v = gtnu();
    if (v <= 0) errmsg(need);
    outshpcycles = v;
    v = gtnu();
    if (v <= 0) errmsg(need);
    inshpcycles = v;
    v = gtnu();
    if (v <= 0) errmsg(need);
    fixrounds = v;
  }
  myp("Relabeling trees %i and %i (%i starting points, %i cycles, %i rounds).", first, second, outshpcycles,
      inshpcycles, static_cast<int>(fixrounds));
  shape_relabel(first, second, save);
}
