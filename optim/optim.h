// Character optimisation, weighting and search data packing. Only what the
// interpreter core reaches so far is declared here.
#pragma once

// --- stand-ins until optimisation is built (optim/stand_ins.cpp) ---
extern unsigned opttag, sanktag, packtag;
extern double konk;
extern int dopiwe;
extern int userdef_weighting_func;
extern unsigned char defstepmat[128];
extern double multik_missfactor, multik_maxprop;
extern int multik_is_on;
extern int is_packed_for_xlik, pack_for_xlik, skip_pack_one;
extern void (*mark_supported)();
void rule_1();
void real_wt_reset();
void reaffirm_packed_trees();  // marks the trees in memory as in packed numbering
extern int warn_some_piwe_error;
