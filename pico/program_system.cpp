// Script functions that do not touch the data set: combinations and
// permutations of elements with a call of a script function for each, the
// listing of a directory (read only: names are read, nothing is run or
// changed), the release of the script's tracked allocations by tag, and the
// number of hosts of parallel runs.
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "pico/pico.h"
#include "pico/program_library.h"

namespace {

// The one directory listing of scripts and its last entry.
DIR* cdirp = nullptr;
dirent* cdirentp = nullptr;

// The permutation generator: the current order (plen values and a closing 0)
// and a mixed-radix counter whose digit i runs from 0 to plen - 1 - i.
struct Permutations {
  int plen = 0;
  std::vector<int> perm, poly;
};

void xperminit(Permutations& g, int n) {
  g.plen = n;
  g.perm.assign(static_cast<size_t>(n) + 1, 0);
  g.poly.assign(static_cast<size_t>(n) + 1, 0);
}

// The order of the counter's digits applied to source: each non-zero digit
// exchanges its place with the place that many further on.
void xbuildperm(Permutations& g, const std::vector<int>& source) {
  std::copy(source.begin(), source.end(), g.perm.begin());
  for (int j = 0; j + 1 < g.plen; ++j)
    if (g.poly[static_cast<size_t>(j)] > 0)
      std::swap(g.perm[static_cast<size_t>(j)], g.perm[static_cast<size_t>(j + g.poly[static_cast<size_t>(j)])]);
}

// Advances the counter; 0 when it has gone round all plen! orders.
int xpermtick(Permutations& g) {
  for (int d = g.plen - 2; d >= 0; --d) {
    int& digit = g.poly[static_cast<size_t>(d)];
    if (++digit < g.plen - d) return 1;
    digit = 0;
  }
  return 0;
}

// Counts beyond an int: the running count goes into the total past a billion.
struct Tally {
  double total = 0;
  int count = 0;
  void add() {
    if (++count >= 1000000000) {
      total += count;
      count = 0;
    }
  }
  double value() const { return total + count; }
};

// The count alone, without enumerating: num! orders, or the subsets of sizes
// min to max (one empty subset for size 0).
double count_only(int num, int min, int max) {
  double n = 0;
  if (min < 0) {
    n = 1;
    for (int k = 2; k <= num; ++k) n *= k;
    return n;
  }
  for (int s = min; s <= std::min(max, num); ++s) {
    double c = 1;
    for (int k = 1; k <= s; ++k) c = c * (num - s + k) / k;
    n += std::round(c);
  }
  return n;
}

}  // namespace

namespace pico {

Value CombineFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> more = CatchArgs(p, a, 4);
  const Addr list = addr_arg(p, a[0]);
  std::string name;
  if (list) name = callback_name(pc, p, a[1]);
  const int num = num_arg(p, a[2]), min = num_arg(p, a[3]);
  const int max = more.empty() ? min : more[0];
  if (num < 1) library_fail(p, "Number of elements must be 1 or more");
  return_val_hook = 1;
  pico_parse_state = &p;
  if (!list) return double_value(pc, count_only(num, min, max));
  // The list must take every element it is given before the first call.
  const size_t width = static_cast<size_t>(min < 0 ? num : std::clamp(max, 0, num));
  if (width) pc.mem(p, list, width * 4, true);
  Tally tally;
  if (min < 0) {
    if (!macro_hooks.on()) macro_hooks.turn_on();
    Permutations g;
    xperminit(g, num);
    std::vector<int> identity(static_cast<size_t>(num));
    for (int i = 0; i < num; ++i) identity[static_cast<size_t>(i)] = i + 1;
    const std::string call = fmt("%s(%i);", name.c_str(), num);
    do {
      xbuildperm(g, identity);
      std::vector<int> elements(static_cast<size_t>(num));
      for (int i = 0; i < num; ++i) elements[static_cast<size_t>(i)] = g.perm[static_cast<size_t>(i)] - 1;
      write_ints(pc, p, list, elements.data(), elements.size());
      run_call(pc, call);
      tally.add();
    } while (xpermtick(g) && return_val_hook);
    return double_value(pc, tally.value());
  }
  for (int s = min; s <= max && s <= num && return_val_hook; ++s) {
    const std::string call = fmt("%s(%i);", name.c_str(), s);
    // The subsets of size s in lexicographic order of their increasing elements.
    std::vector<int> subset(static_cast<size_t>(s));
    for (int i = 0; i < s; ++i) subset[static_cast<size_t>(i)] = i;
    while (true) {
      write_ints(pc, p, list, subset.data(), subset.size());
      run_call(pc, call);
      tally.add();
      if (!return_val_hook) break;
      int i = s - 1;
      while (i >= 0 && subset[static_cast<size_t>(i)] == num - s + i) --i;
      if (i < 0) break;
      ++subset[static_cast<size_t>(i)];
      for (int j = i + 1; j < s; ++j) subset[static_cast<size_t>(j)] = subset[static_cast<size_t>(j - 1)] + 1;
    }
  }
  return double_value(pc, tally.value());
}

Value PrepDirFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr at = addr_arg(p, a[0]);
  if (at == 0) library_fail(p, "NULL pointer given for a text");
  const std::string dirname = pc.read_string(p, at);
  initialize_my_dirent();
  DIR* d = opendir(dirname.c_str());
  if (!d) return int_value(pc, 0);
  int count = 0;
  while (readdir(d)) ++count;
  closedir(d);
  cdirp = opendir(dirname.c_str());
  return int_value(pc, cdirp ? count : 0);
}

Value NextDirEntFunc(Interp& pc, Parser& p, std::vector<Value>&) {
  if (!cdirp) library_fail(p, "before getting directories, must open with \"prepdir\"");
  cdirentp = readdir(cdirp);
  if (!cdirentp) {
    initialize_my_dirent();
    return make_pointer(pc.CharPtrType, 0);
  }
  return make_pointer(pc.CharPtrType, kept_text(p, "nextdirent", cdirentp->d_name));
}

Value TagMemFunc(Interp& pc, Parser& p, std::vector<Value>&) {
  if (safe_pico_mem <= 0) library_fail(p, "Function \"tagmem()\" requires that memory is being tracked");
  return int_value(pc, increase_cur_mem_tag());
}

Value FreeTagMemFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  if (safe_pico_mem <= 0) library_fail(p, "Function \"freetag()\" requires that memory is being tracked");
  free_tagged_mem(num_arg(p, a[0]));
  return void_value(pc);
}

Value FreaAllFunc(Interp& pc, Parser&, std::vector<Value>&) {
  if (safe_pico_mem > 0) free_all_safe_mem(0);
  return void_value(pc);
}

Value NumHostsFunc(Interp& pc, Parser& p, std::vector<Value>&) {
  pico_parse_state = &p;
  return int_value(pc, parallel_hooks.host_count());
}

}  // namespace pico

void initialize_my_dirent() {
  if (cdirp) closedir(cdirp);
  cdirp = nullptr;
  cdirentp = nullptr;
}
