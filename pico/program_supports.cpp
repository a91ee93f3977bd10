// Supports and tree comparisons for C scripts, run with options written as
// for the program's commands: Bremer supports and group frequencies with
// their values per node, the distances and coefficients of tcomp, the
// statistics of the last dataset comparison, the last sibyl values and the
// possible synonyms of a taxon between two trees. The options are opened as
// a quiet temporary input and the routine reads them as its command would.
#include <algorithm>
#include <cstring>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "search/commands/commands.h"
#include "trees/trees.h"

namespace pico {

namespace {

std::string options_arg(Interp& pc, Parser& p, const Value& v) {
  return text_arg(pc, p, v, "NULL pointer given for options");
}

// Runs a routine over the options as a quiet temporary input; the silence
// mask is given back whichever way the routine ends.
template <class Routine>
auto with_options(Parser& p, const std::string& options, Routine routine) {
  const Keep<unsigned char> quiet = keep_silent(silent);
  tmp_input(options.c_str(), &p);
  auto result = routine();
  closetmpproc();
  return result;
}

// The tree comparisons of tcomp: trees must be in memory, as for the command.
template <class Routine>
Value comparison(Interp& pc, Parser& p, std::vector<Value>& a, Routine routine) {
  const std::string options = options_arg(pc, p, a[0]);
  pico_parse_state = &p;
  notreeerror();
  return double_value(pc, with_options(p, options, routine));
}

// One value per node slot into the script's save: 0 for the terminals and
// for the slots past the tree's nodes.
template <class T>
void write_node_values(Interp& pc, Parser& p, Addr save, const T* values, int nodes) {
  std::vector<T> out(static_cast<size_t>(nodz), T{});
  for (int v = nt; v < std::min(nodes, nodz); ++v) out[static_cast<size_t>(v)] = values[v];
  if constexpr (std::is_same_v<T, double>)
    write_doubles(pc, p, save, out.data(), out.size());
  else
    write_ints(pc, p, save, out.data(), out.size());
}

// The frequencies of majority and freqdifs per node.
Value frequencies(Interp& pc, Parser& p, std::vector<Value>& a, int (*routine)(int**, int)) {
  const Addr save = addr_arg(p, a[0]);
  const std::string options = options_arg(pc, p, a[1]);
  pico_parse_state = &p;
  CheckDataLoaded(p);
  pc.mem(p, save, static_cast<size_t>(nodz) * 4, true);  // save takes a value per node slot
  ArenaMark scratch;
  int* values = nullptr;
  const int nodes = with_options(p, options, [&] { return routine(&values, -1); });
  write_node_values(pc, p, save, values, nodes);
  return int_value(pc, nodes);
}

}  // namespace

Value BremlistFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr save = addr_arg(p, a[0]);
  const std::string options = options_arg(pc, p, a[1]);
  pico_parse_state = &p;
  CheckDataLoaded(p);
  pc.mem(p, save, static_cast<size_t>(nodz) * 8, true);  // save takes a value per node slot
  ArenaMark scratch;
  double* values = nullptr;
  const int nodes = with_options(p, options, [&] { return macro_bremlist(&values); });
  write_node_values(pc, p, save, values, nodes);
  return int_value(pc, nodes);
}

Value FreqlistFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return frequencies(pc, p, a, macro_freqlist); }
Value FreqDiflistFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return frequencies(pc, p, a, macro_freqdiflist); }

Value OSRFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] { return calculOSR(0); });
}

Value TripDistFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] {
    set_abstripdis(0);
    return do_tripdis(0);
  });
}
Value TripDistpFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] {
    set_abstripdis(1);
    return do_tripdis(0);
  });
}

Value SymCoeffFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] {
    set_isteomax(false);
    return do_multiple_tree_ris(0, 1);
  });
}
Value SymCoeffpFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] {
    set_isteomax(true);
    return do_multiple_tree_ris(0, 1);
  });
}
Value DisCoeffFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] { return do_multiple_tree_ris(0, 0); });
}

Value ClusDistFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] {
    set_abscid(0);
    return do_multiple_tree_CLs();
  });
}
Value aClusDistFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] {
    set_abscid(1);
    return do_multiple_tree_CLs();
  });
}

Value RFdistFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] { return do_multiple_tree_RFs(0, 0, 0); });
}
Value RRFdistFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] { return do_multiple_tree_RFs(0, 1, 0); });
}
Value RFdistPFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] { return do_multiple_tree_RFs(0, 0, 1); });
}
Value RRFdistPFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] { return do_multiple_tree_RFs(0, 1, 1); });
}

Value GrpDistFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] {
    set_absrel(0);
    return do_group_distances(0);
  });
}
Value aGrpDistFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return comparison(pc, p, a, [] {
    set_absrel(1);
    return do_group_distances(0);
  });
}

Value DcompFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::string key = options_arg(pc, p, a[0]);
  pico_parse_state = &p;
  return double_value(pc, with_options(p, fmt(" [ %s ] ;", key.c_str()), [] { return get_data_comp_stats(); }));
}

Value LastsibylFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  CheckDataLoaded(p);
  const int n = num_arg(p, a[0]);
  if (n < 0 || n > 9) library_fail(p, "\"lastsibyl\" can only take values 0-9");
  pico_parse_state = &p;
  return double_value(pc, sibylcom(n + 1));
}

Value MatchTaxFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr save = addr_arg(p, a[0]);
  const int taxon = num_arg(p, a[1]);
  const bool heuristic = num_arg(p, a[2]) != 0;
  const std::string options = options_arg(pc, p, a[3]);
  CheckTaxNum(taxon, p);
  pico_parse_state = &p;
  // Room for every candidate the routines may list, whatever the trees hold.
  std::vector<int> candidates(static_cast<size_t>(std::max(nt, nodz)) + 1, -1);
  macro_hooks.set_listsize(0);
  const int found = with_options(p, options, [&] {
    if (heuristic)
      heur_label_match(taxon, candidates.data());
    else
      enumsyntax(taxon, candidates.data());
    return static_cast<int>(macro_hooks.figures().listsize);
  });
  const int n = std::clamp(found, 0, static_cast<int>(candidates.size()));
  write_ints(pc, p, save, candidates.data(), static_cast<size_t>(n));
  set_script_listsize(pc, n);
  return int_value(pc, n ? candidates[0] : -1);
}

}  // namespace pico
