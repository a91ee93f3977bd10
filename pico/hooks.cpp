// How C scripts answer the core: whether a script runs, the lists of items
// and the tables it hands over, and their share of the reset after an error.
#include "core/core.h"
#include "pico/pico.h"

namespace {

void reset_after_error() {
  pipes_to_zero();
  if (running_pico) {
    free_all_safe_mem(1);
    stop_c_swapping();
    use_treelist_from_pico = use_charlist_from_pico = use_taxlist_from_pico = 0;
    save_tablevals_to_pico = 0;
    if (!doing_pico_progress)
      ProgramFail(pico_parse_state, "");
    else
      running_pico = 0;
  }
  doing_pico_progress = 0;
}

}  // namespace

void install_pico() {
  PicoHooks& h = pico_hooks;
  h.running = [] { return running_pico != 0; };
  h.item_list = script_item_list;
  h.takes_tables = [] { return save_tablevals_to_pico != 0; };
  h.store_int_table = store_table_for_pico_ints;
  h.store_float_table = store_table_for_pico_doubles;
  on_error_reset.add(reset_after_error);
}
