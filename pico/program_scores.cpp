// Script functions that score the trees in memory: length, fit and score of
// a tree or of one character on it (polytomies hard or soft), homoplasy, the
// state sets of nodes after optimisation, the cost of a change, the ranges
// of continuous characters and the cost of extra steps under implied
// weighting. The weighting switches a score changes are held by guards, so
// that an error half-way leaves the settings as they were.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "optim/optim.h"
#include "output/output.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "trees/trees.h"

namespace pico {

namespace {

// An inapplicable continuous character in a 4-byte cell.
constexpr uint32_t CONT_INAPPLICABLE = 0xFFFE0000u;

using Measure = ScoreMeasure;

// The score of tree T, or of character C on it: T and an optional C.
Value scored(Interp& pc, Parser& p, std::vector<Value>& a, Measure m, bool soft) {
  const std::vector<int> n = CatchArgs(p, a, 0);
  pico_parse_state = &p;
  CheckNumArgs(n.size(), 1, 2, p);
  CheckTreeNum(n[0], p);
  int* tree = mem_tree[n[0]];
  if (n.size() == 1) {
    const double value = measured_tree_score(tree, m, soft);
    return double_value(pc, m == Measure::homo ? tree_homoplasy(value) : value);
  }
  const int c = n[1];
  CheckCharNum(c, p);
  const int set = weight_set_barring(c, m, soft);
  if (set >= 0)
    library_fail(p, fmt("Cannot calculate score for character %i individually --it's part of weight-set %i", c, set));
  const double value = measured_character_score(tree, c, m, soft);
  return double_value(pc, m == Measure::homo ? character_extra_steps(c) : value);
}

}  // namespace

Value ScoreFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return scored(pc, p, a, Measure::score, false); }
Value SoftScoreFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return scored(pc, p, a, Measure::score, true); }
Value HomoFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return scored(pc, p, a, Measure::homo, false); }
Value SoftHomoFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return scored(pc, p, a, Measure::homo, true); }
Value LengthFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return scored(pc, p, a, Measure::length, false); }
Value FitFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return scored(pc, p, a, Measure::fit, false); }
Value SoftLengthFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return scored(pc, p, a, Measure::length, true); }
Value SoftFitFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return scored(pc, p, a, Measure::fit, true); }

namespace {

// states and downstates: the sets of the terminals, or of a tree's nodes after optimising it.
Value state_sets(Interp& pc, Parser& p, std::vector<Value>& a, bool down) {
  const Addr save = addr_arg(p, a[0]);
  const std::vector<int> n = CatchArgs(p, a, 1);
  if (n.size() > 3) library_fail(p, "too many arguments");
  if (!datatag) library_fail(p, "No dataset loaded in memory");
  const int t = n.size() > 0 ? n[0] : -1, c = n.size() > 1 ? n[1] : -1, node = n.size() > 2 ? n[2] : -1;
  if (t >= 0) CheckTreeNum(t, p);
  if (c >= 0) CheckCharNum(c, p);
  if (node >= 0) {
    if (t < 0) {
      if (node >= nt) library_fail(p, "To retrieve states from internal nodes, specify a tree");
      CheckTaxNum(node, p);
    } else {
      CheckTreeNod(t, node, p);
    }
  }
  const int rows = t >= 0 ? std::min(mem_tree[t][nt], nodz) : nt;
  pico_parse_state = &p;
  // The sizes the call needs, told in regalfa and regbeta.
  int dims, alfa, beta;
  if (c < 0 && node < 0) {
    dims = 2, alfa = nc, beta = rows;
  } else if (c >= 0 && node >= 0) {
    dims = 0, alfa = 1, beta = 0;
  } else if (c >= 0) {
    dims = 1, alfa = rows, beta = 0;
  } else {
    dims = 1, alfa = nc, beta = 0;
  }
  macro_hooks.set_regression(alfa, beta);
  refresh_platform_variables(pc);
  if (!save) return int_value(pc, dims);
  // Every target is checked before the tree is optimised or anything written.
  std::vector<Addr> rowp;
  if (dims == 2) {
    const uint8_t* m = pc.mem(p, save, static_cast<size_t>(nc) * 8);
    rowp.resize(static_cast<size_t>(nc));
    std::memcpy(rowp.data(), m, rowp.size() * 8);
    for (Addr r : rowp) {
      if (r == 0) library_fail(p, "NULL pointer given for a list");
      pc.mem(p, r, static_cast<size_t>(rows) * 4, true);
    }
  } else {
    pc.mem(p, save, static_cast<size_t>(dims == 0 ? 1 : alfa) * 4, true);
  }
  auto write_all = [&] {
    std::vector<int> v;
    if (dims == 0) {
      v.push_back(static_cast<int>(node_row_cell(node, c)));
      write_ints(pc, p, save, v.data(), 1);
    } else if (dims == 1 && c >= 0) {
      for (int i = 0; i < rows; ++i) v.push_back(static_cast<int>(node_row_cell(i, c)));
      write_ints(pc, p, save, v.data(), v.size());
    } else if (dims == 1) {
      for (int ch = 0; ch < nc; ++ch) v.push_back(static_cast<int>(node_row_cell(node, ch)));
      write_ints(pc, p, save, v.data(), v.size());
    } else {
      for (int ch = 0; ch < nc; ++ch) {
        v.clear();
        for (int i = 0; i < rows; ++i) v.push_back(static_cast<int>(node_row_cell(i, ch)));
        write_ints(pc, p, rowp[static_cast<size_t>(ch)], v.data(), v.size());
      }
    }
  };
  if (t < 0 || (node >= 0 && node < nt)) {
    write_all();
    return int_value(pc, dims);
  }
  with_state_sets(mem_tree[t], c, down, write_all);
  return int_value(pc, dims);
}

// contmin, contmax, contmins, contmaxs: C, N and an optional tree.
Value continuous_range(Interp& pc, Parser& p, std::vector<Value>& a, bool maximum, bool stored) {
  const std::vector<int> n = CatchArgs(p, a, 0);
  CheckNumArgs(n.size(), 2, 3, p);
  const int c = n[0], node = n[1], t = n.size() > 2 ? n[2] : -1;
  if (n.size() > 2) {
    CheckTreeNod(t, node, p);
  } else {
    CheckDataLoaded(p);
    if (node < 0 || node >= nt) library_fail(p, fmt("wrong taxon number (expected %i-%i)", 0, nt - 1));
  }
  CheckCharNum(c, p);
  if (!charcodes[c].continuous) return double_value(pc, -1);
  uint32_t cell;
  if (node >= nt) {
    pico_parse_state = &p;
    const ReleaseOptimBuffers release;
    const OnlyCharacterActive only(c);
    optmem();
    optimize(mem_tree[t]);
    cell = node_row_cell(node, c);
  } else {
    cell = node_row_cell(node, c);
  }
  if (maximum && !stored && (cell == CONT_MISSING || cell == CONT_INAPPLICABLE)) return double_value(pc, MISSING);
  const double value = (maximum ? cell >> 16 : cell & 0xFFFF) / 1000.0;
  if (stored || !cont_scale_back) return double_value(pc, value);
  return double_value(pc, give_cont_scale_back(c, value * 1000));
}

}  // namespace

Value StatesFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return state_sets(pc, p, a, false); }
Value DownStatesFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return state_sets(pc, p, a, true); }
Value ContminsFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return continuous_range(pc, p, a, false, true); }
Value ContmaxsFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return continuous_range(pc, p, a, true, true); }
Value ContminFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return continuous_range(pc, p, a, false, false); }
Value ContmaxFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return continuous_range(pc, p, a, true, false); }

Value CostFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int c = num_arg(p, a[0]), s1 = num_arg(p, a[1]), s2 = num_arg(p, a[2]);
  CheckCharNum(c, p);
  if (s1 < 0 || s2 < 0) library_fail(p, "states cannot be negative");
  // The costs as the optimisation uses them: a table that breaks the
  // triangle inequality is repaired first.
  set_charcodes();
  const CharCode& cc = charcodes[c];
  const int states = std::max(cc.numstates, 1);
  if (s1 >= states || s2 >= states) library_fail(p, fmt("Max. state for character %i is %i", c, states - 1));
  if (s1 == s2) return double_value(pc, 0);
  if (cc.sankoff && cc.costs && s1 < maxstate && s2 < maxstate) return double_value(pc, cc.costs[s1][s2]);
  if (cc.additive) return double_value(pc, std::abs(s1 - s2));
  return double_value(pc, 1);
}

Value WHomoFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int h = num_arg(p, a[0]);
  if (!datatag) library_fail(p, "Cannot calculate cost of homoplasy without data");
  if (h < 0) library_fail(p, "Extra steps cannot be negative");
  const auto answer = [&] {
    if (!fitf || h >= globmaxh) library_fail(p, fmt("Maximum expected homoplasy is %i", globmaxh));
    return double_value(pc, h == 0 ? 0.0 : fitf[h] - fitf[h - 1]);
  };
  if ((opttag || schtag) && fitf) return answer();
  // The table built for the answer goes; the one in force is kept.
  const KeepFitTable kept;
  ArenaMark scratch;
  piwe_init(1);
  return answer();
}

}  // namespace pico
