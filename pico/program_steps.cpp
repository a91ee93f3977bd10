// Script functions on the bounds of steps and on other scores of trees: the
// least and most possible steps of the characters, the weights of further
// extra steps under implied weighting, the fewest and most transformations
// between states over trees, and the likelihoods of a tree under the
// program's models.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "lik/lik.h"
#include "links/links.h"
#include "optim/optim.h"
#include "output/output.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "trees/trees.h"

namespace pico {

namespace {

constexpr int LANDMARK_TYPE = 16;

bool is_landmark(const CharCode& cc) { return cc.datatype == LANDMARK_TYPE; }

// minsteps, maxsteps and their forms over active taxa: C or -1, and a point of a landmark character.
Value steps_bound(Interp& pc, Parser& p, std::vector<Value>& a, bool least, bool active_taxa) {
  const int c = num_arg(p, a[0]);
  const std::vector<int> more = CatchArgs(p, a, 1);
  if (c == -1) {
    CheckDataLoaded(p);
    CheckNumArgs(more.size(), 0, 0, p);
    return double_value(pc, total_steps_bound(least, active_taxa));
  }
  CheckCharNum(c, p);
  CheckNumArgs(more.size(), 0, 1, p);
  const CharCode& cc = charcodes[c];
  int point = -1;
  if (is_landmark(cc) && !more.empty()) {
    point = more[0];
    const int g = goestoland ? goestoland[c] : -1;
    const int points = g >= 0 && gnumrecs ? gnumrecs[g] : 0;
    if (point < 0 || point >= points) library_fail(p, fmt("No landmark %d in char. %d", point, c));
  }
  return double_value(pc, character_steps_bound(c, point, least, active_taxa));
}

}  // namespace

Value MaxstepsFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return steps_bound(pc, p, a, false, false); }
Value MaxstepsactFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return steps_bound(pc, p, a, false, true); }
Value MinstepsFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return steps_bound(pc, p, a, true, false); }
Value MinstepsactFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return steps_bound(pc, p, a, true, true); }

Value ImpWtListFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr save = addr_arg(p, a[0]);
  const std::vector<int> more = CatchArgs(p, a, 1);
  CheckNumArgs(more.size(), 0, 1, p);
  if (!datatag) {
    set_script_listsize(pc, 0);
    return int_value(pc, 0);
  }
  const bool one = !more.empty();
  if (one) {
    CheckCharNum(more[0], p);
    optmem();
  }
  const KeepFitTable kept;
  ArenaMark scratch;
  int n = piwe_init(1);
  const double* f = fitf;
  bool fixed = false;
  if (one) fixed = character_step_weights(more[0], scratch, f, n);
  std::vector<double> out;
  const double b = fixed ? fitf[1] - fitf[0] : f[1] - f[0];
  for (int i = 0; i + 1 < n; ++i) out.push_back(b != 0 ? (f[i + 1] - f[i]) / b : 0);
  write_doubles(pc, p, save, out.data(), out.size());
  set_script_listsize(pc, n);
  return int_value(pc, n);
}

namespace {

// mintrans and maxtrans: the options of the change command read from the script's text.
Value transformations(Interp& pc, Parser& p, std::vector<Value>& a, int sign) {
  const Addr at = addr_arg(p, a[0]);
  if (at == 0) library_fail(p, "NULL pointer given for a text");
  const std::string options = pc.read_string(p, at) + " ;";
  const Keep<unsigned char> quiet = keep_silent(silent);
  tmp_input(options.c_str(), &p);
  const int total = dotrans(sign);
  closetmpproc();
  return int_value(pc, total);
}

int likelihood_tree(Parser& p, const Value& v) {
  const int t = num_arg(p, v);
  CheckTreeNum(t, p);
  return t;
}

}  // namespace

Value MaxTransFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return transformations(pc, p, a, '+'); }
Value MinTransFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return transformations(pc, p, a, '-'); }

Value LikFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int t = likelihood_tree(p, a[0]);
  const Keep<unsigned char> quiet = keep_silent(silent);
  tmp_input("];", &p);
  const double v = lik4scripts(t);
  closetmpproc();
  return double_value(pc, v);
}
Value SmplikFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return double_value(pc, smplik(likelihood_tree(p, a[0])));
}
Value ImplikFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return double_value(pc, implik(likelihood_tree(p, a[0])));
}
Value MplikFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return double_value(pc, mplik(likelihood_tree(p, a[0])));
}
Value SimplikFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return double_value(pc, simplik(likelihood_tree(p, a[0])));
}
Value MklikFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return double_value(pc, mklik(likelihood_tree(p, a[0])));
}

Value FixlikFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  // The tree number is checked like the other likelihoods'; the lengths are one per node slot.
  const int t = likelihood_tree(p, a[0]);
  const Addr at = addr_arg(p, a[1]);
  if (at == 0) return double_value(pc, fixlik(t, -1, nullptr));
  std::vector<double> lengths(static_cast<size_t>(nodz));
  std::memcpy(lengths.data(), pc.mem(p, at, lengths.size() * 8), lengths.size() * 8);
  return double_value(pc, fixlik(t, -1, lengths.data()));
}

}  // namespace pico
