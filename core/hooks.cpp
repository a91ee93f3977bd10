// The hooks through which the core reaches the folders above it, and the
// modes of the interpreter that the core owns. Every hook starts with the
// answer of a program that lacks the folder; the folders fill them in when
// the program starts.
#include "core/core.h"

HookList on_startup;
HookList on_command_start;
HookList on_command_end;
HookList on_command_done;
HookList on_error_message;
HookList on_abandon;
HookList on_error_reset;
HookList on_quit;

DataHooks data_hooks;
TreeHooks tree_hooks;
SearchHooks search_hooks;
MacroHooks macro_hooks;
PicoHooks pico_hooks;
ParallelHooks parallel_hooks;
OtherHooks other_hooks;

ItemGroups (*item_groups[static_cast<int>(ItemKind::Other) + 1])() = {};

int iamslave = 0;
int jaking = 0;
int doing_a_search = 0;
Keep<int> keep_iamslave(int value) { return Keep<int>(iamslave, value); }
Keep<int> keep_jaking(int value) { return Keep<int>(jaking, value); }
Keep<int> keep_doing_a_search(int value) { return Keep<int>(doing_a_search, value); }
void mark_search_running(bool on) {
  if (on != (doing_a_search != 0)) note_search_running(on);
  doing_a_search = on ? 1 : 0;
}
int macroswapping = 0;
void set_macroswapping(int value) { macroswapping = value; }
int ignore_quotes = 0;
int ignore_dollars = 0;
int reading_literal_file = 0;
int disallowing = 0;
int taxa_read_in_tree = 0;

void start_taxa_read_in_tree() { taxa_read_in_tree = 0; }
void count_taxa_read_in_tree(int count) { taxa_read_in_tree += count; }

bool timed_out_as_search() {
  Keep<int> searching(doing_a_search, 1);
  return timeisout() != 0;
}

Keep<int> keep_ignore_quotes(int value) { return Keep<int>(ignore_quotes, value); }
void take_quotes_literally(bool on) { ignore_quotes = on ? 1 : 0; }
Keep<int> keep_ignore_dollars(int value) { return Keep<int>(ignore_dollars, value); }
void take_dollars_literally(bool on) { ignore_dollars = on ? 1 : 0; }
Keep<int> keep_disallowing(int value) { return Keep<int>(disallowing, value); }
void set_disallowing(bool on) { disallowing = on ? 1 : 0; }
Keep<int> keep_reading_literal_file(int value) { return Keep<int>(reading_literal_file, value); }
void set_reading_literal_file(int state) { reading_literal_file = state; }
