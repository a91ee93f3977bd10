// Iterations that call back a function of the script: the traversals of a
// tree, with every node in one of eight orders ("up", "up-", "up+", "down",
// "down+", "below", "path", "des"), and the reconstructions of a character
// on a tree, with the score of each. The function answers through its
// return value: 0 ends the iteration; in the "up" orders 2 skips the node's
// descendants.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "trees/trees.h"

namespace pico {

int return_val_hook = 1;

// The name of the script function to call back, checked.
std::string callback_name(Interp& pc, Parser& p, const Value& v) {
  const Addr at = addr_arg(p, v);
  if (at == 0) library_fail(p, "Name of user function to call can't be NULL");
  std::string name = pc.read_string(p, at);
  if (name.size() > 63) library_fail(p, "Name of function too long; please redefine within 64 characters");
  // Only a name goes into the text of the call, and it names a function.
  const bool identifier =
      !name.empty() && !isdigit(static_cast<unsigned char>(name[0])) &&
      std::all_of(name.begin(), name.end(), [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; });
  const Symbol* s = identifier ? VariableLookup(pc, pc.intern(name)) : nullptr;
  if (!s || s->what != Symbol::Function) library_fail(p, fmt("%s is not a function to call", name.c_str()));
  return name;
}

int run_call(Interp& pc, std::string text) {
  struct DropSource {
    Interp& pc;
    size_t at;
    ~DropSource() {
      if (pc.sources.size() > at) pc.sources.erase(pc.sources.begin() + static_cast<std::ptrdiff_t>(at));
    }
  } drop{pc, pc.sources.size()};
  return_val_hook = 1;
  PicoParse(pc, "CallerFunction", std::move(text), true);
  return return_val_hook;
}

namespace {

// Calls the function with one node; its answer.
int call_back(Interp& pc, const std::string& name, int node) {
  return run_call(pc, fmt("%s(%i);", name.c_str(), node));
}

// The children of every node of a tree in the order of its child lists.
std::vector<std::vector<int>> children_of(const int* tree) {
  std::vector<std::vector<int>> of(static_cast<size_t>(std::max(nodz, 1)));
  mksis(tree);
  for (int n = nt; n < tree[nt] && n < nodz; ++n)
    for (int c = lef[n]; c >= 0; c = sis[c]) of[n].push_back(c);
  return of;
}

}  // namespace

Value TravTreeFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> nodes = CatchArgs(p, a, 3);
  if (!macro_hooks.on()) macro_hooks.turn_on();
  const Addr travel_at = addr_arg(p, a[0]);
  if (travel_at == 0) library_fail(p, "Type of travel can't be NULL");
  const std::string travel = pc.read_string(p, travel_at);
  const std::string name = callback_name(pc, p, a[1]);
  const int t = num_arg(p, a[2]);
  CheckTreeNum(t, p);
  static const char* const travels[] = {"up", "up-", "up+", "down", "down+", "below", "path", "des"};
  if (std::none_of(std::begin(travels), std::end(travels), [&](const char* w) { return travel == w; }))
    library_fail(p, fmt("Unrecognized travel type: %s", travel.c_str()));
  const bool up = travel.compare(0, 2, "up") == 0;
  int pivot = nt, other = -1;
  if (travel == "path") {
    if (nodes.empty()) library_fail(p, "must indicate tree node for travel");
    if (nodes.size() < 2) library_fail(p, "for traveling \"path\", must indicate two nodes");
    pivot = nodes[0];
    other = nodes[1];
    CheckTreeNod(t, other, p);
  } else if (up || travel == "down") {
    if (nodes.size() > 1) library_fail(p, fmt("too many nodes indicated for travelling \"%s\"", travel.c_str()));
    if (!nodes.empty()) pivot = nodes[0];
  } else {
    if (nodes.empty()) library_fail(p, "must indicate tree node for travel");
    if (nodes.size() > 1) library_fail(p, fmt("too many nodes indicated for travelling \"%s\"", travel.c_str()));
    pivot = nodes[0];
  }
  CheckTreeNod(t, pivot, p);
  // The tree's shape is copied before any call: the called function may change the trees.
  const std::vector<int> tree(mem_tree[t], mem_tree[t] + nodz);
  const std::vector<std::vector<int>> kids = children_of(tree.data());
  auto parent = [&](int n) { return n == nt ? -1 : tree[n]; };
  return_val_hook = 1;
  int taken = 0;
  if (up) {
    std::vector<int> queue{pivot};
    for (size_t i = 0; i < queue.size(); ++i) {
      const int n = queue[i];
      ++taken;
      int answer = 1;
      if (!(travel == "up-" && i == 0)) answer = call_back(pc, name, n);
      if (answer == 0) break;
      if (n >= nt && answer == 1)
        for (int c : kids[n])
          if (c >= nt || travel == "up+") queue.push_back(c);
    }
    return int_value(pc, taken);
  }
  std::vector<int> list;
  if (travel == "down" || travel == "down+") {
    std::vector<int> order{pivot};
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i] >= nt)
        for (int c : kids[order[i]])
          if (c >= nt || travel == "down+") order.push_back(c);
    if (travel == "down" && pivot < nt) order.clear();
    list.assign(order.rbegin(), order.rend());
  } else if (travel == "below") {
    for (int n = pivot; n >= 0; n = parent(n)) list.push_back(n);
  } else if (travel == "path") {
    std::vector<int> from_a, from_b;
    for (int n = pivot; n >= 0; n = parent(n)) from_a.push_back(n);
    for (int n = other; n >= 0; n = parent(n)) from_b.push_back(n);
    // The common node is the first ancestor of the second node that is also one of the first's.
    size_t ib = 0;
    while (std::find(from_a.begin(), from_a.end(), from_b[ib]) == from_a.end()) ++ib;
    const int common = from_b[ib];
    for (int n : from_a) {
      list.push_back(n);
      if (n == common) break;
    }
    for (size_t k = ib; k-- > 0;) list.push_back(from_b[k]);
  } else if (pivot >= nt) {
    list = kids[pivot];
  }
  for (int n : list) {
    ++taken;
    if (call_back(pc, name, n) == 0) break;
  }
  return int_value(pc, taken);
}

}  // namespace pico

namespace pico {

namespace {

// What the reconstruction iterator hands back to each call of the script's function.
struct RecsCall {
  Interp* pc;
  Parser* p;
  std::string name;
  Addr values;
  std::vector<double>* nodes;
  size_t shown;  // the values the script's array takes: the tree's node slots
};

int reconstruction_call(double score, void* context) {
  RecsCall& r = *static_cast<RecsCall*>(context);
  write_doubles(*r.pc, *r.p, r.values, r.nodes->data(), r.shown);
  return run_call(*r.pc, fmt("%s( %.15f);", r.name.c_str(), score));
}

}  // namespace

Value IterRecsFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> more = CatchArgs(p, a, 4);
  if (!macro_hooks.on()) macro_hooks.turn_on();
  const Addr values = addr_arg(p, a[0]);
  if (values == 0) library_fail(p, "Buffer for values can't be NULL");
  const std::string name = callback_name(pc, p, a[1]);
  const int t = num_arg(p, a[2]), c = num_arg(p, a[3]);
  CheckTreeNum(t, p);
  CheckCharNum(c, p);
  const bool landmark = charcodes[c].datatype == 16;
  int options = 0, sample = 0, increment = 0;
  if (more.empty()) {
    if (landmark) library_fail(p, fmt("Character %i is a landmark configuration; can't reconstruct", c));
  } else {
    options = more[0];
    const bool sampled = options & 6;
    if ((options & 2) && (options & 4)) library_fail(p, "Indicate a single type of random sample");
    if (sampled) {
      if (more.size() < 2)
        library_fail(p, "For a sample of reconstructions, you\nneed to specify sample size after options");
      sample = more[1];
      if (options & 8) {
        if (more.size() < 3)
          library_fail(p, "For incremental increases, you\nneed to specify increase after sample size");
        increment = more[2];
      }
    } else if (options & 8) {
      if (more.size() < 2) library_fail(p, "For incremental increases, you\nneed to specify increase after options");
      increment = more[1];
    }
    if (landmark) library_fail(p, fmt("Character %i is a landmark configuration; can't reconstruct", c));
    if ((options & 8) && !charcodes[c].continuous)
      library_fail(p, fmt("Character %i is not continuous; can't reconstruct with increments", c));
    if (sampled && sample < 1) library_fail(p, "Sample size must be 1 or more");
  }
  // One value per node slot of the tree; the script's array is checked whole first.
  const size_t shown = static_cast<size_t>(std::min(mem_tree[t][nt], nodz));
  std::vector<double> work(static_cast<size_t>(nodz), 0);
  std::memcpy(work.data(), pc.mem(p, values, shown * 8, true), shown * 8);
  RecsCall call{&pc, &p, name, values, &work, shown};
  return_val_hook = 1;
  const int first = (options & 6) ? sample : increment, second = (options & 6) ? increment : 0;
  macro_hooks.iterate_reconstructions(work.data(), reconstruction_call, &call, t, c, options, first, second);
  return void_value(pc);
}

}  // namespace pico

namespace pico {

namespace {

// What the iteration of a complex's reconstructions hands back to each call.
struct NucRecsCall {
  Interp* pc;
  Parser* p;
  std::string name;
  std::vector<Addr> rows;                  // the script's row of each member
  std::vector<std::vector<double>>* work;  // the values of each member
  size_t shown;                            // the values each row takes: the tree's node slots
};

int nuc_reconstruction_call(double score, void* context) {
  NucRecsCall& r = *static_cast<NucRecsCall*>(context);
  for (size_t m = 0; m < r.rows.size(); ++m) write_doubles(*r.pc, *r.p, r.rows[m], (*r.work)[m].data(), r.shown);
  return run_call(*r.pc, fmt("%s( %.15f);", r.name.c_str(), score));
}

}  // namespace

Value IterNucRecsFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> more = CatchArgs(p, a, 4);
  if (!macro_hooks.on()) macro_hooks.turn_on();
  const Addr values = addr_arg(p, a[0]);
  if (values == 0) library_fail(p, "Buffer for values can't be NULL");
  const std::string name = callback_name(pc, p, a[1]);
  const int t = num_arg(p, a[2]), n = num_arg(p, a[3]);
  CheckTreeNum(t, p);
  const int sample = more.empty() ? 0 : more[0];
  if (sample < 0) library_fail(p, "Sample size must be 1 or more");
  // One row per member (the iteration refuses a complex that does not exist).
  find_nuclei();
  const size_t members = n >= 0 && n < inappnucs ? static_cast<size_t>(xnuc[n].members) : 0;
  const size_t shown = static_cast<size_t>(std::min(mem_tree[t][nt], nodz));
  NucRecsCall call{&pc, &p, name, std::vector<Addr>(members), nullptr, shown};
  if (members) std::memcpy(call.rows.data(), pc.mem(p, values, members * sizeof(Addr)), members * sizeof(Addr));
  std::vector<std::vector<double>> work(members, std::vector<double>(static_cast<size_t>(nodz), 0));
  std::vector<double*> rows(members);
  for (size_t m = 0; m < members; ++m) {
    if (call.rows[m] == 0) library_fail(p, "Buffer for values can't be NULL");
    std::memcpy(work[m].data(), pc.mem(p, call.rows[m], shown * 8, true), shown * 8);
    rows[m] = work[m].data();
  }
  call.work = &work;
  return_val_hook = 1;
  // (A complex without members still runs its callback, with no rows.)
  double* none = nullptr;
  macro_hooks.iterate_complex_reconstructions(members ? rows.data() : &none, nuc_reconstruction_call, &call, t, n,
                                              sample);
  return void_value(pc);
}

}  // namespace pico
