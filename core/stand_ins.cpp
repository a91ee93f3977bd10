// Interpreter services whose topics are not built yet (progress and
// interrupts, goto and labels, typo matching, scope lists, table printers),
// held at rest so that the command loop and the error path can call them.
#include "core/core.h"

// Interrupt state: no interrupt, no time-out.
int userstop = 0;
int mytimeout = 0;
// Random seed of the C library generator.
int ranseed = 1;
// A user-defined progress display: none.
int doing_user_progress = 0;
// Goto on error: nothing armed, nothing pending.
int pending_goto = 0, errgoto_level = -1;
// Scope lists taken from the window's menus: off.
int use_menuscopes = 0;
int check_only_active_taxa = 0;
// Table printing state: no table in progress.
int ischartable = 0;
int print_double_table = 0;
int use_user_ss_insts = 0;
// Approximate implied-weighting scores: not met.
int warn_some_piwe_error = 0;

// Clears the progress line; no progress line is drawn yet.
void erdil_forgood() {}
// Starts the stopwatch of the watch command.
static time_t lasttime = 0;
void set_inittime() { time(&lasttime); }
// Carries out a pending goto; gotos cannot be armed yet.
int trapgoto() { return 1; }
// Typo-tolerant matching is not built: a misspelt word is never accepted.
int needwunsch_typo(const char*, const char*, const char*) { return 0; }
// Takes the typo-matching matrix in the arena; nothing is taken while typo matching is not built.
void alloc_needwunsch_mem(int, int) {}
// Restores the node-message and taxon-name tables; they are never switched yet.
void reset_nodmsg() {}
