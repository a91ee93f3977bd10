// Every most parsimonious reconstruction of discrete characters on trees,
// one drawing per reconstruction with the state of every node on its
// branch. The reconstructions are enumerated by a depth-first walk over the
// internal nodes, root first: each node takes in turn every state that keeps
// the reconstruction most parsimonious given its parent's state. The value a
// drawing returns steps the walk: forwards, backwards (negative) or out (0).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "trees/trees.h"

// Settings of reconstructions of complexes of dependent characters.
int skip_inapplicables = 1, choose_a_random_rec = 0, all_nuc_together = 1, lab_nam_wid = 0, lab_stat_wid = 0;

namespace {

bool is_landmark(int c) { return (charcodes[c].datatype & 16) || output_kind(CharKind::landmarks).unit_of(c) >= 0; }
bool in_complex(int c) { return output_kind(CharKind::links).units() && output_kind(CharKind::links).unit_of(c) >= 0; }

void set_cell(int v, int c, uint32_t x) {
  if (celldim == 1)
    matrix1[v][c] = static_cast<uint8_t>(x);
  else if (celldim == 2)
    matrix[v][c] = static_cast<uint16_t>(x);
  else
    matrix4[v][c] = x;
}

int lowest_state(uint32_t set) { return set ? __builtin_ctz(set) : -1; }
int highest_state(uint32_t set) { return set ? 31 - __builtin_clz(set) : -1; }
// The state of a set at position k, counting from its lowest state.
int nth_state(uint32_t set, int k) {
  for (; k > 0; --k) set &= set - 1;
  return lowest_state(set);
}

// Every state from the lowest of a set to its highest.
void widen_to_range(uint32_t& set) {
  if (!set || set == MISSING) return;
  const int top = highest_state(set);
  set = (top >= 31 ? ~0u : (2u << top) - 1) & ~((1u << lowest_state(set)) - 1);
}

// Distance from state s to the nearest state of a set (0 inside; an empty
// set counts as missing).
int distance_to(int s, uint32_t set) {
  if (!set || (set >> s & 1)) return 0;
  int best = INT_MAX;
  for (int t = 0; t < 32; ++t)
    if (set >> t & 1) best = std::min(best, std::abs(s - t));
  return best;
}

// The walk over the internal nodes of one tree for one character. A random
// walk gives each node, from the root on, one of the states it may take at
// random (each with the same chance), and draws the one reconstruction so made.
class ReconstructionWalk {
 public:
  ReconstructionWalk(int treenum, int c, int* done, bool random)
      : treenum_(treenum), tree_(mem_tree[treenum]), c_(c), done_(*done), random_(random) {
    count_ = tree_[nt];
    list_.assign(static_cast<size_t>(nodz) + 1, 0);
    limit_ = mklist(list_.data(), tree_, nt, nt);
    states_.assign(static_cast<size_t>(count_), 0);
    down_.assign(static_cast<size_t>(count_), 0);
    children_.assign(static_cast<size_t>(count_), {});
    for (int v = 0; v < count_; ++v)
      if (v != nt && (v >= nt || tree_[v])) children_[static_cast<size_t>(tree_[v])].push_back(v);
  }

  // One level of the walk: the node at depth; the last value of a drawing.
  int allrecons(int depth) {
    const int node = list_[static_cast<size_t>(depth)];
    uint32_t candidates;
    if (depth == 0) {
      for (int v = 0; v < count_; ++v) states_[static_cast<size_t>(v)] = node_cell(v, c_);
      {
        const Keep<unsigned char> extended = keep_xdopiwe_stat(0);
        downpass_of_character(tree_, c_);
      }
      for (int v = 0; v < count_; ++v) down_[static_cast<size_t>(v)] = node_cell(v, c_);
      // An additive character of two observed states is optimised as a
      // binary one, whose sets leave out the states between the two; a
      // node may take those too, so its down-pass and final sets become
      // the whole range (for other additive characters they are ranges
      // already).
      if (charcodes[c_].additive && !charcodes[c_].sankoff)
        for (int v = nt; v < count_; ++v) {
          widen_to_range(down_[static_cast<size_t>(v)]);
          widen_to_range(states_[static_cast<size_t>(v)]);
        }
      candidates = states_[static_cast<size_t>(node)];
    } else {
      candidates = set_recstates(node);
    }
    const uint32_t final_set = states_[static_cast<size_t>(node)];
    const int top = highest_state(final_set);
    if (top < 31) candidates &= (2u << top) - 1;
    if (random_ && candidates) candidates = 1u << nth_state(candidates, std::rand() % __builtin_popcount(candidates));
    int r = 1;
    int s = downrecons_ ? highest_state(candidates) : lowest_state(candidates);
    while (s >= 0 && s <= 31 && s <= top) {
      if (!(candidates >> s & 1)) {
        s += downrecons_ ? -1 : 1;
        continue;
      }
      states_[static_cast<size_t>(node)] = 1u << s;
      r = depth + 1 == limit_ ? showrecons() : allrecons(depth + 1);
      downrecons_ = r < 0;
      states_[static_cast<size_t>(node)] = final_set;
      if (r == 0) break;
      s += r;
    }
    return r;
  }

 private:
  int treenum_;
  int* tree_;
  int c_;
  int& done_;
  bool random_;
  int count_ = 0, limit_ = 0;
  bool downrecons_ = false;
  std::vector<int> list_;
  std::vector<uint32_t> states_, down_;
  std::vector<std::vector<int>> children_;

  // The states a node may take, given the single state of its parent.
  uint32_t set_recstates(int node) {
    const uint32_t parent = states_[static_cast<size_t>(tree_[node])];
    const int p = lowest_state(parent);
    const uint32_t own = down_[static_cast<size_t>(node)];
    if (own == parent) return parent;
    const CharCode& cc = charcodes[c_];
    const int n = std::min(32, std::max(cc.numstates, highest_state(own) + 1));
    const int* costs = cc.sankoff ? down_pass_costs(c_, node) : nullptr;
    long long best = LLONG_MAX;
    uint32_t result = 0;
    for (int s = 0; s < n; ++s) {
      long long cost;
      if (cc.sankoff && cc.costs && costs) {
        cost = static_cast<long long>(cc.costs[p][s]) + costs[s];
      } else if (cc.additive) {
        cost = std::abs(s - p);
        for (int k : children_[static_cast<size_t>(node)]) {
          if (cost > best) break;
          cost += distance_to(s, down_[static_cast<size_t>(k)]);
        }
      } else {
        cost = s != p;
        for (int k : children_[static_cast<size_t>(node)]) {
          if (cost > best) break;
          cost += !(down_[static_cast<size_t>(k)] >> s & 1);
        }
      }
      if (cost < best) {
        best = cost;
        result = 0;
      }
      if (cost == best) result |= 1u << s;
    }
    return result;
  }

  // Writes the reconstruction into the matrix and draws it. The progress call
  // lets the window take its events now and then, so that a key can stop an
  // enumeration that would not end for a long time.
  int showrecons() {
    dildit(0, 0, "Reconstructing");
    for (int v = nt; v < count_; ++v) set_cell(v, c_, states_[static_cast<size_t>(v)]);
    ArenaMark scratch;
    std::vector<char*> labels(nodmsg, nodmsg + nodz);
    struct LabelsBack {
      std::vector<char*>& saved;
      ~LabelsBack() { std::copy(saved.begin(), saved.end(), nodmsg); }
    } back{labels};
    tplotmem();
    const CharCode& cc = charcodes[c_];
    const bool names = use_charnames && statenames && statenames[c_];
    const bool lines = names && cc.sankoff && cc.contmin > 0;
    const size_t room = 2 * static_cast<size_t>(Namesize);
    for (int v = 0; v < count_; ++v) {
      if (v < nt && !tree_[v]) continue;
      if (lines) {
        copy_inapp_statenames(v, c_, 0);
      } else if (names) {
        if (v != nt && node_cell(v, c_) == node_cell(tree_[v], c_))
          nodmsg[v][0] = 0;
        else
          copystatenames(v, c_);
      } else {
        std::string text;
        const uint32_t cell = node_cell(v, c_);
        if (v < nt && cell == MISSING) {
          copystates(c_, node_cell(tree_[v], c_), text);
          text = "?=" + text;
        } else {
          copystates(c_, cell, text);
        }
        std::snprintf(nodmsg[v], room, "%s", text.c_str());
      }
    }
    std::string title = random_ ? fmt("Tree %i, char. %i (a randomly chosen reconstruction)", treenum_, c_)
                                : fmt("Tree %i, char. %i, reconstruction %i", treenum_, c_, done_);
    if (charnames && charnames[c_] && *charnames[c_]) title += std::string(" - ") + charnames[c_];
    std::snprintf(treetitle, sizeof treetitle, "%s", title.c_str());
    int r;
    if (lines) {
      const Keep<char> no_breaks = keep_breakable(0);
      r = alt_drawtree(tree_, nt);
    } else {
      r = drawtree(tree_, nt);
    }
    done_ += r;
    return r;
  }
};

// recons ( W [: S] ): the label widths of reconstructions of complexes.
void read_widths() {
  const int w = gtnu();
  if (w <= 0) errmsg("Expected character name width (width > 0 )");
  lab_nam_wid = w;
  int c = gtnb();
  if (c == ':') {
    const int s = gtnu();
    if (s <= 0) errmsg("Expected state name width (width > 0 )");
    lab_stat_wid = s;
    c = gtnb();
    if (c != ')') errmsg("Expected closing parenthesis");
  } else if (c != ')') {
    errmsg("Syntax for Character:State name widths is \"(CxS)\"");
  }
}

// The complexes warning is given once while the program runs.
bool complexes_noted = false;

}  // namespace

void reconscom() {
  skip_inapplicables = 1;
  choose_a_random_rec = 0;
  all_nuc_together = 1;
  for (int c = peep(); c == '[' || c == '*' || c == '(' || c == '|'; c = peep()) {
    gtnb();
    if (c == '|') all_nuc_together = 0;
    if (c == '*') choose_a_random_rec = 1;
    if (c == '[') skip_inapplicables = 0;
    if (c == '(') read_widths();
  }
  notreeerror();
  optmem();
  tplotmem();
  const TreeChoice trees = read_tree_choice();
  if (peep() == '/') gtnb();
  std::vector<signed char> listed(static_cast<size_t>(std::max(nc, 1)), 0);
  if (!read_scope(listed.data(), 0, nc, "character", charnames))
    for (int c = 0; c < nc; ++c) listed[static_cast<size_t>(c)] = !charcodes[c].continuous;
  bool warned = false, any_complex = false;
  std::vector<int> chars;
  for (int c = 0; c < nc; ++c) {
    if (listed[static_cast<size_t>(c)] <= 0) continue;
    if (charcodes[c].continuous || is_landmark(c)) {
      if (!warned) warnem("Cannot do reconstructions for continuous/landmark\ncharacter(s); those will be ignored");
      warned = true;
      continue;
    }
    if (in_complex(c)) {
      if (!complexes_noted)
        warnem("Some characters are linked in complexes. Character\ncomplexes will be reconstructed as units, first");
      complexes_noted = true;
      any_complex = true;
      continue;
    }
    chars.push_back(c);
  }
  if (!trees.total) errmsg("No trees specified");
  if (chars.empty() && !any_complex) errmsg("No (discrete) character specified");
  if (any_complex) {
    output_kind(CharKind::links).reconstruct(trees.mask.data(), listed.data());
    if (chars.empty()) return;
  }
  // The same seed draws the same reconstructions.
  if (choose_a_random_rec) randinit();
  std::vector<int> saved(static_cast<size_t>(nc), 0);
  for (int i = 0; i < trees_in_mem; ++i) {
    if (!trees[i]) continue;
    int* tree = mem_tree[i];
    if (!(dopiwe && doautowt)) {
      KeepActiveFlags active;
      for (int c = 0; c < nc; ++c) charcodes[c].active = listed[static_cast<size_t>(c)] > 0 && !charcodes[c].continuous;
      optimize(tree);
    }
    const int count = tree[nt];
    bool back = false;
    for (int j = 0; j < static_cast<int>(chars.size());) {
      const int c = chars[static_cast<size_t>(j)];
      int done = back ? saved[static_cast<size_t>(c)] : 0;
      std::vector<uint32_t> cells;
      for (int v = nt; v < count; ++v) cells.push_back(node_cell(v, c));
      int u;
      if (dopiwe && doautowt) {
        u = slfwt_allrecons(i, c, choose_a_random_rec);
      } else {
        ReconstructionWalk walk(i, c, &done, choose_a_random_rec);
        u = walk.allrecons(0);
      }
      if (u > 0) saved[static_cast<size_t>(c)] = done - 1;
      for (int v = nt; v < count; ++v) set_cell(v, c, cells[static_cast<size_t>(v - nt)]);
      if (u == 0) {
        erdil();
        return;
      }
      back = u < 0;
      j = std::max(0, j + (u > 0 ? 1 : -1));
    }
  }
  erdil();
}
