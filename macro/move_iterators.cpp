// The move iterators sprit and tbrit: every rearrangement of one tree in
// memory that a clipping and regrafting (sprit) or a bisection and
// reconnection (tbrit) makes is shown to a block of commands, which can
// accept it (resetswap) or end the iteration (endswap). Also the scene that
// these iterators share with bandb: one at a time, the commands of the body
// checked, the run state cleared afterwards.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string_view>

#include "core/core.h"
#include "data/data.h"
#include "macro/macro_state.h"
#include "trees/trees.h"

TreeIteration tree_iteration;

namespace {

// What the body may not change while the iteration runs.
struct IterationGround {
  int taxa = 0;
  int slots = 0;
  int* row = nullptr;
};
IterationGround ground;

// Commands that read data, lay out the tree buffer or the input levels
// again, switch the macro memory, or replace the trees in memory: each would
// leave the iteration working on freed or foreign arrays.
constexpr std::string_view REFUSED[] = {
    "alltrees", "bbreak",    "dmerge",  "drift",   "hold",     "hybrid", "ienum",   "keep",
    "kleex",    "macro",     "mrp",     "mult",    "mxproc",   "mxram",  "pfijo",   "pruntax",
    "qnelsen",  "randtrees", "ratchet", "rebuild", "resample", "riddup", "sectsch", "shortread",
    "tchoose",  "tfuse",     "tread",   "tvault",  "unique",   "xmult",  "xread",   "xwipe",
};

// The working arrays of one move iteration, in macro memory.
struct MoveArrays {
  int* forks;    // children of each internal node of the working tree
  int* work;     // the working tree
  int* ref;      // the current tree, canonically numbered
  int* sis;      // next sibling of each node (-1 none)
  int* lef;      // first child of each node (-1 none)
  int* reroots;  // the reroot queue
  int* dests;    // the destination queue
};

int* take_ints() { return static_cast<int*>(macloram(static_cast<long>(nodz) * 4)); }

// Child lists in ascending node number.
void list_children(const MoveArrays& a) {
  const int count = a.work[nt];
  std::fill(a.lef, a.lef + count, -1);
  std::fill(a.sis, a.sis + count, -1);
  for (int i = count - 1; i >= 0; --i) {
    if (i == nt || (i < nt && !a.work[i])) continue;
    const int p = a.work[i];
    a.sis[i] = a.lef[p];
    a.lef[p] = i;
  }
}

// Makes the move (c, r, d) of the working tree in target, renumbered
// canonically unless the target is the working tree itself.
void make_move(const MoveArrays& a, int* target, int c, int r, int d) {
  move_clip(a.work, a.lef, a.sis, a.forks, target, c, r, d);
}

void print_move(bool tbr, int c, int r, int d) {
  const auto loud = keep_silent(0);
  const auto held = keep_breakable(0);
  if (tbr && c >= nt)
    spewem("Move", c, "(", r, ") to", d);
  else
    spewem("Move", c, "to", d);
}

}  // namespace

// ---------------------------------------------------------------------------
// The scene shared with bandb
// ---------------------------------------------------------------------------

TreeIterationScope::TreeIterationScope(int kind, int slot) : menuing_(menuing) {
  if (tree_iteration.running) errmsg("Can't nest \"sprit\", \"tbrit\", or \"bandb\" commands");
  tree_iteration = TreeIteration{};
  tree_iteration.running = kind;
  tree_iteration.slot = slot;
  ground = {nt, nodz, slot < maxtrees ? tree_memory.mem_tree[slot] : nullptr};
  start_iterator_run();
}

TreeIterationScope::~TreeIterationScope() {
  finish_iterator_run();
  tree_iteration.running = 0;
  tree_iteration.sap = nullptr;
  tree_iteration.bandbnum = 0;
  set_menuing(menuing_);
  // Loops that an error abandoned may have given back more already.
  if (body_ && macro_ram.macram_loseg > body_) macro_ram.macram_loseg = body_;
}

void refuse_during_tree_iteration(const char* command) {
  if (!tree_iteration.running) return;
  if (!std::ranges::count(REFUSED, std::string_view(command))) return;
  myerr("Command \"%s\" cannot be run within sprit, tbrit or bandb (it would change the trees or data they work on)",
        command);
}

void run_tree_iteration_body(const char* body) {
  set_menuing(1);
  set_macroswapping(1);
  fake_cmd_loop_for_macroswap(body);
  if (nt != ground.taxa || nodz != ground.slots || trees_in_mem <= tree_iteration.slot ||
      tree_memory.mem_tree[tree_iteration.slot] != ground.row)
    errmsg("The commands of the body took away the trees or the data that sprit, tbrit or bandb works on");
}

// ---------------------------------------------------------------------------
// sprit and tbrit
// ---------------------------------------------------------------------------

void macroswapcom() {
  macro_command_check();
  notreeerror();
  const bool tbr = !std::strcmp(current_command, "tbrit");
  const bool plus = peep() == '+';
  if (plus) gtnb();
  const int n = imacnu();
  if (n < 0) errmsg("Must give tree number");
  if (n >= trees_in_mem) errmsg("No tree number", n);
  TreeIterationScope scope(1, n);
  char* const body = store_stop_body(StopBody::move_iterator);
  scope.release_from(body);
  MoveArrays a{};
  for (int** array : {&a.forks, &a.work, &a.ref, &a.sis, &a.lef, &a.reroots, &a.dests}) *array = take_ints();
  TreeIteration& it = tree_iteration;
  int* const tree = tree_memory.mem_tree[n];
  std::copy(tree, tree + nodz, a.work);
  std::copy(tree, tree + nodz, a.ref);
  it.sap = a.work;
  getnodfork(a.work, a.forks);
  mksis(a.work);
  std::copy(lef, lef + nodz, a.lef);
  std::copy(sis, sis + nodz, a.sis);
  iterator_run.current_clip = -1;
  it.clip_counter = -1;
  int runs = 0;
  spewem("Start to swap");
  time_t started = 0;
  timeset(&started);

  for (;;) {
    if (++it.clip_counter >= a.work[nt]) break;
    it.atcli = std::max(it.atcli, it.clip_counter);
    int c = iterator_run.current_clip + 1;
    if (c >= a.work[nt]) c = 0;
    iterator_run.current_clip = c;
    if (c == nt || (c < nt && !a.work[c]) || (c == outgroup && !plus)) continue;
    it.reset_mark = 0;
    int recorded[3] = {0, 0, 0};
    int reroots = 0;
    a.reroots[reroots++] = c;
    for (int i = 0; i < reroots && !iterator_run.ended; ++i) {
      const int r = a.reroots[i];
      if (tbr && r >= nt)
        for (int k = a.lef[r]; k >= 0; k = a.sis[k]) a.reroots[reroots++] = k;
      if (a.work[r] == c && a.forks[c] <= 2) continue;
      int dests = 0;
      a.dests[dests++] = nt;
      for (int j = 0; j < dests; ++j) {
        const int d = a.dests[j];
        if (d == c || (d == outgroup && !plus)) continue;
        if (d >= nt)
          for (int k = a.lef[d]; k >= 0; k = a.sis[k]) a.dests[dests++] = k;
        if (d == nt || d == a.work[c]) continue;
        make_move(a, tree, c, r, d);
        if (equal_tree(tree, a.ref)) continue;
        it.move[0] = c;
        it.move[1] = r;
        it.move[2] = d;
        if (macroreport) print_move(tbr, c, r, d);
        it.thisisalltrees = 0;
        ++runs;
        run_tree_iteration_body(body);
        // A move accepted in the run that ended the iteration is still made.
        if (it.reset_mark) {
          recorded[0] = c;
          recorded[1] = r;
          recorded[2] = d;
          it.reset_mark = 0;
        }
        if (iterator_run.ended) {
          it.clip_counter = a.work[nt];
          break;
        }
        if (menuing != 1) {
          // Interrupted: tree N keeps the working tree as it stands.
          std::copy(a.work, a.work + nodz, tree);
          spewem("Interrupted swapping");
          return;
        }
        set_menuing(0);
      }
    }
    if (recorded[0] || recorded[1] || recorded[2]) {
      // The accepted move becomes the tree that swapping goes on from.
      make_move(a, a.work, recorded[0], recorded[1], recorded[2]);
      std::copy(a.work, a.work + nodz, a.ref);
      reset_nodz(a.ref, nullptr);
      getnodfork(a.work, a.forks);
      list_children(a);
    }
  }
  std::copy(a.work, a.work + nodz, tree);
  reset_nodz(tree, nullptr);
  erdil();
  myp("Finished swapping (%i swappings done)", runs);
  if (timeit) spewem(tbr ? "TBR swapping," : "SPR swapping,", fmt("%.2f", std::floor(lapsed(started))), "secs.");
}

void resetswapcom() {
  macro_command_check();
  if (!macroswapping) errmsg(cmdname, "valid only within sprit or tbrit");
  tree_iteration.clip_counter = -1;
  tree_iteration.reset_mark = 1;
}

void endswapcom() {
  macro_command_check();
  if (!macroswapping) errmsg(cmdname, "valid only within sprit or tbrit");
  iterator_run.ended = 1;
}

double macroswap_stat(int kind) {
  if (tree_iteration.running != 1) return -1;
  return tree_iteration.move[kind];
}
