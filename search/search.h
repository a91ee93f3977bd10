// Search scoring, tree building, swapping and search commands. Only what the
// interpreter core reaches so far is declared here.
#pragma once

#include "core/core.h"

// --- stand-ins until searches are built (search/stand_ins.cpp) ---
extern unsigned schtag;
extern int jaking, doing_a_search;
extern double suboptimal, relative_suboptimal;
extern int collapse_consensuses, autocollapse_searches;
extern int ss_recurse_level;
extern int skip_the_storing, skip_trian_check, disallowing;
void precheck(CommandHandler handler, int c);
void end_of_search();
void end_of_jak();
void notinjak();
void reset_pre_recurse_status();
