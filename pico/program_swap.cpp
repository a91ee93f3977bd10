// Branch swapping driven by a script (swaptree): every clipping and
// regrafting (SPR) or bisection and reconnection (TBR) of a tree in memory
// is put in the tree's place in the buffer and shown to a function of the
// script with the clip node, the rooting node and the destination. The
// function answers 0 to stop, 2 to accept the rearrangement (swapping then
// starts again from it), anything else to go on.
#include <algorithm>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "trees/trees.h"

namespace {

int doing_c_swap = 0;  // 1 while a script's swap runs

// The working arrays of one swap: the binding owns them, so that nothing
// the called function does (reading data, resizing the macro memory) can
// take them away.
struct SwapArrays {
  std::vector<int> forks;    // children of each internal node of the working tree
  std::vector<int> work;     // the tree being swapped
  std::vector<int> ref;      // the working tree as last stored, canonically numbered
  std::vector<int> sis;      // next sibling of each node (-1 for the last)
  std::vector<int> lef;      // first child of each node (-1 for none)
  std::vector<int> reroots;  // the clip node and, under TBR, its subtree breadth-first
  std::vector<int> dests;    // the nodes outside the clipped subtree, breadth-first
};

[[noreturn]] void rearranging_error() { errmsg("Unexpected error rearranging tree"); }

// Child lists of the working tree in ascending node number, and its forks.
void list_children(SwapArrays& a) {
  const int count = a.work[nt];
  std::fill(a.lef.begin(), a.lef.end(), -1);
  std::fill(a.sis.begin(), a.sis.end(), -1);
  std::fill(a.forks.begin(), a.forks.end(), 0);
  for (int i = count - 1; i >= 0; --i) {
    if (i == nt || (i < nt && !a.work[i])) continue;
    const int p = a.work[i];
    if (p < nt || p >= count) rearranging_error();
    a.sis[i] = a.lef[p];
    a.lef[p] = i;
    ++a.forks[p];
  }
}

// A node number for a node the move adds; refused when the tree has no room left.

// Makes the move (clip c, rooting r, destination d) of the working tree in
// target, renumbered canonically unless the target is the working tree.
void make_move(const SwapArrays& a, int* target, int c, int r, int d) {
  move_clip(a.work.data(), a.lef.data(), a.sis.data(), a.forks.data(), target, c, r, d);
}

// Clears the running mark when the swap ends, whichever way.
struct SwapRun {
  SwapRun() { doing_c_swap = 1; }
  ~SwapRun() { doing_c_swap = 0; }
  SwapRun(const SwapRun&) = delete;
  SwapRun& operator=(const SwapRun&) = delete;
};

}  // namespace

void stop_c_swapping() { doing_c_swap = 0; }

namespace pico {

Value SwapTreeFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> more = CatchArgs(p, a, 2);
  const std::string name = callback_name(pc, p, a[0]);
  const int t = num_arg(p, a[1]);
  CheckTreeNum(t, p);
  const int swaptype = more.empty() ? 0 : more[0];
  if (more.size() > 1) library_fail(p, "too many arguments");
  if (swaptype < 0 || swaptype > 2)
    library_fail(p, fmt("wrong argument\n\n   Swap type (=%i) must be 0-2:\n\n         0 (spr)\n         1 (spr "
                        "swapping outgroup)\n         2 (tbr)\n",
                        swaptype));
  if (!macro_hooks.on()) macro_hooks.turn_on();
  if (doing_c_swap) library_fail(p, "Sorry, cannot recurse swapping function");
  pico_parse_state = &p;
  const bool tbr = swaptype == 2, fixed_outgroup = swaptype == 0;
  const size_t slots = static_cast<size_t>(nodz);
  SwapArrays w{std::vector<int>(slots), std::vector<int>(slots), std::vector<int>(slots), std::vector<int>(slots),
               std::vector<int>(slots), std::vector<int>(slots), std::vector<int>(slots)};
  int* const tree = mem_tree[t];
  std::copy(tree, tree + nodz, w.work.begin());
  std::copy(tree, tree + nodz, w.ref.begin());
  if (w.work[nt] <= nt || w.work[nt] > nodz) library_fail(p, fmt("tree %i cannot be swapped", t));
  list_children(w);
  // A node with a single descendant has no branch to clip against.
  for (int i = nt; i < w.work[nt]; ++i)
    if (w.forks[i] < 2) library_fail(p, fmt("tree %i has a node with a single descendant; cannot swap it", t));
  // What the called function must leave in place for the swap to go on.
  const int taxa = nt, slots_now = nodz;
  auto check_ground = [&] {
    if (nt != taxa || nodz != slots_now || trees_in_mem <= t || mem_tree[t] != tree)
      library_fail(p, "The function called by swaptree changed the data or the trees being swapped");
  };
  const SwapRun running;
  return_val_hook = 1;
  set_script_percswap(pc, 0);
  int offered = 0, candidate = -1, largest = 0;
  bool stopped = false;
  for (int run = 0; !stopped && run < w.work[nt]; ++run) {
    largest = std::max(largest, run);
    const int n = w.work[nt];
    int c = candidate + 1;
    if (c >= n) c = 0;
    candidate = c;
    if (c == nt || (c < nt && !w.work[c]) || (c == outgroup && fixed_outgroup)) continue;
    int accepted[3] = {-1, -1, -1};
    int reroots = 0;
    w.reroots[reroots++] = c;
    for (int i = 0; i < reroots && !stopped; ++i) {
      const int r = w.reroots[i];
      if (tbr && r >= nt)
        for (int k = w.lef[r]; k >= 0; k = w.sis[k]) w.reroots[reroots++] = k;
      // Rooting at a child of a dichotomous clip node repeats the rooting at the clip node.
      if (w.work[r] == c && w.forks[c] <= 2) continue;
      int dests = 0;
      w.dests[dests++] = nt;
      for (int j = 0; j < dests && !stopped; ++j) {
        const int d = w.dests[j];
        if (d == c || (d == outgroup && fixed_outgroup)) continue;
        if (d >= nt)
          for (int k = w.lef[d]; k >= 0; k = w.sis[k]) w.dests[dests++] = k;
        if (d == nt || d == w.work[c]) continue;
        make_move(w, tree, c, r, d);
        if (equal_tree(tree, w.ref.data())) continue;
        ++offered;
        const int answer = run_call(pc, fmt("%s(%i,%i,%i);", name.c_str(), c, r, d));
        check_ground();
        if (answer == 0) {
          stopped = true;
        } else if (answer == 2) {
          accepted[0] = c;
          accepted[1] = r;
          accepted[2] = d;
          run = -1;
        }
      }
    }
    set_script_percswap(pc, largest * 100.0 / n);
    if (accepted[0] >= 0) {
      // The accepted move becomes the tree that swapping goes on from.
      make_move(w, w.work.data(), accepted[0], accepted[1], accepted[2]);
      std::copy(w.work.begin(), w.work.end(), w.ref.begin());
      reset_nodz(w.ref.data(), nullptr);
      list_children(w);
    }
  }
  std::copy(w.work.begin(), w.work.end(), tree);
  reset_nodz(tree, nullptr);
  // The called function may have scored trees.
  if (opttag) wipetag(&opttag);
  if (schtag) wipetag(&schtag);
  return int_value(pc, offered);
}

}  // namespace pico
