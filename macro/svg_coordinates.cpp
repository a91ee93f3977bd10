// The node coordinates of a tree-tag SVG picture stored into a macro array,
// so that a script can place its own marks on the picture: the array is read
// and checked when the export's options are read, and filled once the layout
// of the picture is known.
#include "core/core.h"
#include "data/data.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "trees/trees.h"

int getvar_for_svg() {
  if (peep() == ';') errmsg("Expected name/number of variable");
  int base = 0;
  const int cell = read_var_reference(&base, nullptr);
  MacroListTarget& l = macro_list;
  l.liststart = base;
  l.shifted_liststart = cell;
  macro_vars.dims_already_checked = 0;
  isit_double_array(txtr[nt], 2, "Saving SVG node coordinates");
  // The check has made the target its table of row pointers.
  const int rows = macro_list.shifted_liststart;
  // Every row must lead to two cells before anything is written.
  for (int i = 0; i < txtr[nt]; ++i) row_start(rows + i, 2);
  return rows;
}

void store_tag_coordinates(int rows, const int* x, const int* y) {
  const int count = txtr[nt];
  for (int i = 0; i < count; ++i) {
    const int row = row_start(rows + i, 2);
    set_cell_value(row, x[i]);
    set_cell_value(row + 1, y[i]);
  }
}
