// Values moved between the variables of the macro language and the arrays
// of a script: varget copies a variable (or the part its indices select)
// into an array of the same shape (double*, double**, ... one level of
// pointers per dimension), varset copies back; getvardims tells a
// variable's number of dimensions and records their sizes, lastvardim
// gives one recorded size.
#include <array>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "pico/pico.h"
#include "pico/program_library.h"

namespace pico {

namespace {

constexpr int MAX_VAR_DIMS = 5;
std::array<int, MAX_VAR_DIMS> my_vardims{};  // the sizes recorded by the last getvardims

// The name argument of the variable functions.
std::string variable_name(Interp& pc, Parser& p, const Value& v) {
  return text_arg(pc, p, v, "Name of variable can't be NULL");
}

// One value to move: a cell of the variable and its place in the script's array.
struct CellPlace {
  int cell;
  uint8_t* place;
};

// The shape of one transfer: the variable's first cell, its dimension
// sizes, the indices given, and how far the cells go.
struct Transfer {
  Interp& pc;
  Parser& p;
  const std::string& name;
  std::vector<int> basdim;
  const std::vector<int>& index;
  int cells;
  bool write_array;
  std::vector<CellPlace> moves;

  void check_cell(int cell) {
    if (cell < 0 || cell >= cells)
      library_fail(p, fmt("Variable \"%s\" refers to cell %i, beyond the variables", name.c_str(), cell));
  }

  // Collects dimension atdimdep of the variable from cell c, with the array at a.
  void collect(size_t atdimdep, int c, Addr a) {
    if (a == 0) library_fail(p, "NULL pointer given for a list");
    const int size = basdim[atdimdep];
    const bool innermost = atdimdep + 1 == basdim.size();
    int from = 0, to = size;
    if (atdimdep < index.size()) from = index[atdimdep], to = from + 1;
    for (int j = from; j < to; ++j) {
      check_cell(c + j);
      if (innermost) {
        moves.push_back({c + j, pc.mem(p, a + 8 * static_cast<Addr>(j), 8, write_array)});
        continue;
      }
      // The cell holds the first cell of the row of the next dimension; the
      // array holds the pointer to the row of its next level.
      const double row = macro_hooks.cell_value(c + j);
      Addr next = 0;
      std::memcpy(&next, pc.mem(p, a + 8 * static_cast<Addr>(j), 8), 8);
      collect(atdimdep + 1, static_cast<int>(row), next);
    }
  }
};

// Finds the variable and collects every value the call moves, all checked
// before anything is copied.
Transfer plan_transfer(Interp& pc, Parser& p, std::vector<Value>& a, bool write_array, const std::string& name,
                       const std::vector<int>& index) {
  const int first = macro_hooks.find_variable(name.c_str());
  if (first < 0) library_fail(p, fmt("Variable \"%s\" not found", name.c_str()));
  int dims[MAX_VAR_DIMS] = {};
  const int dimnest = macro_hooks.variable_dims(first, dims);
  if (static_cast<int>(index.size()) > dimnest)
    library_fail(p, fmt("Variable \"%s\" has %i dimensions,\ncan't specify %i dimensions for transferring values ",
                        name.c_str(), dimnest, static_cast<int>(index.size())));
  Transfer t{pc, p, name, {}, index, static_cast<int>(macro_hooks.figures().maxvars), write_array, {}};
  // A single value is a variable of one dimension of size 1.
  if (dimnest == 0)
    t.basdim.push_back(1);
  else
    t.basdim.assign(dims, dims + dimnest);
  for (size_t k = 0; k < index.size(); ++k)
    if (index[k] < 0 || index[k] >= t.basdim[k])
      library_fail(p, fmt("Index %i out of range for dimension %i of variable \"%s\" (size %i)", index[k],
                          static_cast<int>(k), name.c_str(), t.basdim[k]));
  t.collect(0, first, addr_arg(p, a[0]));
  return t;
}

}  // namespace

Value VarGetFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> index = CatchArgs(p, a, 2);
  pico_parse_state = &p;
  if (!macro_hooks.float_cells()) library_fail(p, "Cannot copy from XOL variables to C arrays under \"macfloat int\"");
  const std::string name = variable_name(pc, p, a[1]);
  const Transfer t = plan_transfer(pc, p, a, true, name, index);
  for (const CellPlace& m : t.moves) {
    const double v = macro_hooks.cell_value(m.cell);
    std::memcpy(m.place, &v, 8);
  }
  return void_value(pc);
}

Value VarSetFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> index = CatchArgs(p, a, 2);
  pico_parse_state = &p;
  if (!macro_hooks.float_cells()) library_fail(p, "Cannot copy from C arrays to XOL variables under \"macfloat int\"");
  const std::string name = variable_name(pc, p, a[1]);
  const Transfer t = plan_transfer(pc, p, a, false, name, index);
  for (const CellPlace& m : t.moves) {
    double v;
    std::memcpy(&v, m.place, 8);
    macro_hooks.set_cell_value(m.cell, v);
  }
  return void_value(pc);
}

Value GetVarDimsFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  pico_parse_state = &p;
  if (macro_hooks.protection() == 0)
    library_fail(p, "Dimensions of XOL variables recorded only under \"macro prot 1\" or more");
  const std::string name = variable_name(pc, p, a[0]);
  const int first = macro_hooks.find_variable(name.c_str());
  if (first < 0) library_fail(p, fmt("No variable named \"%s\"", name.c_str()));
  int dims[MAX_VAR_DIMS] = {};
  const int n = macro_hooks.variable_dims(first, dims);
  for (int k = 0; k < MAX_VAR_DIMS; ++k) my_vardims[k] = k < n ? dims[k] : 0;
  return int_value(pc, n);
}

Value VarDimFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int d = num_arg(p, a[0]);
  if (d < 0 || d >= MAX_VAR_DIMS) library_fail(p, "No variable has that many dimensions");
  return int_value(pc, my_vardims[static_cast<size_t>(d)]);
}

}  // namespace pico
