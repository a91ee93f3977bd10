// How the macro language answers the core: whether macros are on, the
// macro reader's own position, the loops and variables each input level
// keeps, tables written to arrays, and its share of the reset after an error.
// For the tree store: trees exchanged with user variables. For the output
// layer: tree tags exchanged with arrays. For the consensus services: the
// check of the array their lists go to. For the links: the iteration of
// reconstructions of complexes.
#include <algorithm>

#include "compare/compare.h"
#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "links/links.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/svg_charts.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// The reconstruction iterator keeps its buffers in its own record, which
// the unwinding gives back: it holds no arena lock to release here.
void reset_after_error() {
  ramreset_after_curse_recs(0);
  // An expansion the error interrupted is dropped with the input.
  macro_reader.macro_expend = nullptr;
  macro_reader.scanning_loopname = 0;
  macro_reader.reading_tbr_insts = 0;
}

}  // namespace

void install_macro() {
  // The dataset comparison's lists of shared and matched taxa and characters.
  dcomp_needs.get_comp_list = get_comp_list;
  dcomp_needs.chk_dcomp_array = chk_dcomp_array;
  dcomp_needs.setvar_for_dcomp = setvar_for_dcomp;
  dcomp_needs.macros_on = [] { return domacros != 0; };
  MacroHooks& h = macro_hooks;
  h.on = [] { return domacros != 0; };
  h.turn_on = turn_macros_on;
  h.switch_word = [] { return &domacros; };
  h.report_switch = [] { return &macroreport; };
  h.true_condition = istruecondition;
  h.run_set = sethere;
  h.get_variable_from_slave = get_variable_from_slave;
  h.variable_for_master = variable_for_master;
  h.error_line = macro_errline;
  h.stop_loops = stop_loops;
  h.set_getnext = set_macro_getnext;
  h.getnext = giveme_macro_getnext;
  h.loop_level = giveme_atloop;
  h.var_base = [] { return addatvar; };
  h.set_var_base = open_level_variables;
  h.set_loop_base = set_addatloop;
  h.var_mark = current_ram_loseg;
  h.highest_var = current_highest;
  h.set_highest_var = set_highest;
  h.close_file_vars = close_file_varnames;
  h.takes_tables = [] { return write_tables_to_arrays != 0; };
  h.store_int_table = store_table_in_array_ints;
  h.store_float_table = store_table_in_array_doubles;
  h.set_listsize = [](int n) { macro_list.listsize = n; };
  h.cell_value = [](int cell) -> double { return nofloats ? macro_vars.iusvar[cell] : macro_vars.usvar[cell]; };
  h.float_cells = [] { return nofloats == 0; };
  h.brlens_array = user_variable_for_brlens;
  h.set_regression = [](double a, double b) {
    macro_regression.last_correl_a = a;
    macro_regression.last_correl_b = b;
  };
  h.set_correlation = [](double a, double b, double r) {
    macro_regression.last_correl_a = a;
    macro_regression.last_correl_b = b;
    macro_regression.last_correl_r = r;
  };
  h.var_state = [] { return VarMark{addatvar, macro_vars.num_defdvarnames, macro_vars.highest_varname}; };
  h.restore_var_state = [](const VarMark& kept) {
    addatvar = kept.base;
    undefine_varnames_for_pico(kept.names);
    macro_vars.num_defdvarnames = std::min(kept.names, macro_vars.num_defdvarnames);
    macro_vars.highest_varname = kept.highest;
  };
  h.set_exit_status = [](double status) { macro_control.last_exstatus = status; };
  // C scripts: an expression read as one term in its parentheses, and the figures they read.
  h.evaluate = [] {
    MacroNumberSwitches& n = macro_numbers;
    const Keep<int> pares(n.pares, 0), balance(n.stop_on_balance, 1);
    return macnu();
  };
  h.figures = [] {
    MacroHooks::Figures f;
    f.seed = macro_control.seed;
    f.maxvars = Maxvars;
    f.allvars = macro_vars.highest_varname;
    f.freevars = Maxvars - macro_vars.highest_varname;
    f.listsize = macro_list.listsize;
    f.regalfa = macro_regression.last_correl_a;
    f.regbeta = macro_regression.last_correl_b;
    f.regr = macro_regression.last_correl_r;
    f.exstatus = macro_control.last_exstatus;
    return f;
  };
  h.iterate_reconstructions = effect_iterrecs;
  h.remove_variables_for_script = [] {
    const int base = giveme_addatloop();
    set_only_addatloop(giveme_atloop());
    struct LoopBase {
      int base;
      ~LoopBase() { set_only_addatloop(base); }
    } keep{base};
    varcom();
  };
  h.random_draw = macrand;
  // C scripts: variables copied to and from their arrays, and progress reports.
  h.find_variable = find_varname;
  h.variable_dims = [](int cell, int* dims) {
    const int n = cell_dims(cell);
    for (int k = 0; k < MAX_DIMS; ++k) dims[k] = n > k ? cell_dim_record(cell).dims[k] : 0;
    return n;
  };
  h.set_cell_value = set_cell_value;
  h.protection = [] { return macprotmod; };
  h.progress = progresscom;
  h.iterate_complex_reconstructions = effect_iternucrecs;
  on_error_reset.add(reset_after_error);
  // Open chart and bar-plot files are completed when the program ends.
  on_quit.add([] { close_svg_chart_at_quit(); });
  on_quit.add([] { close_barplot_at_quit(); });
  tree_store_hooks.trees_to_variables = treetovar;
  // Tree tags and arrays.
  output_hooks.macros_on = [] { return domacros != 0; };
  output_hooks.tags_with_array = tags_with_array;
  output_hooks.svg_target = getvar_for_svg;
  output_hooks.store_svg_coordinates = store_tag_coordinates;
  output_hooks.macro_number = macnu;
  // Tree comparison, supports and reconstructions: the lists of the consensus services.
  set_check_macro_list(isit_array);
  // Complexes: xlinks waits while their reconstructions are iterated, and
  // an optimisation of a complex that such an iteration ran ends it.
  links_needs.iterating_reconstructions = [] { return iterating_nuc_recs >= 0; };
  links_needs.running_reconstruction_loop = [] { return now_doing_iternucrecs != 0; };
  links_needs.end_reconstruction_loop = [] { now_doing_iternucrecs = 0; };
  links_needs.hand_reconstruction = output_nuc_recons;
  links_needs.macros_on = [] { return domacros != 0; };
  links_needs.read_alignment = [](std::vector<std::vector<int>>& rows, int levels, int parts) {
    const int v = get_davar_for_ambaln();
    isit_double_array(levels, parts, "Command \"hambaln\" can't use specified variable;\nit");
    std::vector<int*> table(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) table[r] = rows[r].data();
    copy_var_to_alignment_set(v, table.data(), levels, parts);
    const int base = macro_list.liststart;
    const char* name = macro_vars.usvarname ? macro_vars.usvarname[base] : nullptr;
    return std::string(name ? name : std::to_string(base));
  };
}
