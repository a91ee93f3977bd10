// Character dependences. Only what the built folders reach so far is
// declared here.
#pragma once

// Fills in the hooks of character dependences; the program calls it once at start (hooks.cpp).
void install_links();

// --- stand-ins until character dependences are built (links/stand_ins.cpp) ---
// Gives every character back the link count it had before a command changed
// it; runs after errors.
void retrieve_nlinks();
// Complexes of linked characters: their number and each character's complex
// (-1 for none); find_nuclei brings them up to date.
extern int inappnucs;
extern int* isinnuc;
void find_nuclei();
// Stops with the links message when character links are in force for some
// active character; no links exist yet.
void banlinks(const char* what);
// Link flags and counts cleared for a new data set; links enabled before reading.
extern int have_xlinks, n_comp_defd, xlinks_allowed;
// Per-character link slots of a new data set (null when links are disabled).
void* set_xlinks_mem(int characters);
extern void* LinkList;
// Removes all links of complexes of dependent characters.
void xunlink(int mode);
// Set when a character's activity flips, so that likelihood with dependences checks again whether it is approximate.
extern int lik_approx_needs_check;
// Recomputes the link flags (have_ambaln among them) from the current definitions.
void set_have_links();
// Some set of characters of ambiguous homology is defined and active.
extern int have_ambaln;
// Recodes all complexes and allocates their per-node matrices.
void alloc_xinapp_optmem();
// Under implied weighting, sets the concavity of every complex (and of its members).
void set_all_nuclei_kas();
// For complex k, its own minimum steps less the part its characters already count (from its record).
double xnuc_minimum_extra(int k);
// Reads (after "cost >>") the user transformation costs between parts of sets of ambiguous homology.
void read_ustranscosts();
// Writes those costs as cost >> commands; nothing when there are none.
void save_ustranscosts();
// Defined links are switched off (non-zero).
extern int disable_existing_links;
// A set of characters of ambiguous homology: its name, its number of levels,
// per level its number of groups, the characters per group (the same for all
// groups), and per level the character numbers of its groups one after
// another (group G of a level holds entries G * k to G * k + k - 1).
struct AmbalnSet {
  const char* name = nullptr;
  int in_use = 0;    // the record holds a set (0: a free slot of the table)
  int realised = 0;  // an alignment chosen for the set is in force
  int levels = 0;
  int* groups = nullptr;
  int chars_per_group = 0;
  int** chars = nullptr;
};
// Reads from the command input a reference to a set of ambiguous homology
// (its number or a prefix of its name) and returns the set.
AmbalnSet* get_an_ambaln_set(const char* text);
// Marks every complex as not yet optimised before a new optimisation.
void nullify_all_nuc_states();
// Summed integer scores of the complexes optimised in the current pass.
extern double score_in_all_nuclei;
// Stores in each complex the weighting set of its first member; no complexes yet.
void redirect_linked_steps_to_sets();
// Per complex: 1 once its down pass ran in the current pass, 2 after its up pass.
extern unsigned char* nucisdone;
// Down pass of complex k on a tree (its score; steps and fits left in its members' records).
double nucleus_downpass(const int* tree, int k);
// Final sets of complex k's nodes after its down pass, written into the matrix.
void nucleus_uppass_all_states(const int* tree, int k);
// The complexes in searches. Whole-tree passes: the current steps set to
// their baseline (under implied weighting, else 0) before a down pass; the
// down pass at a node (its weighted steps); the up pass at a node; the
// root's final sets made its down-pass sets; a node's final sets cleared;
// the steps subtracted from a step total.
void reset_all_nuc_steps();
int inappdodn(int node, int tbring);
void inappdoup(int node);
void copy_nuclei_root_states();
void clear_nuclei_final_states(int node);
extern int total_xtomin;
// The fits of the complexes added to f (extended: under extended implied
// weighting, their steps added to their weighting sets).
double add_nuclei_fits(double f, int extended);
// Move checkers: the cost so far with the complexes added, for a move of m
// to the branch above d and for a move against the union of x and y; then
// their implied-weights forms.
double score_checker_standard_inapps(int m, int d, int mode, int tbring, double cost, double bound);
double double_score_checker_standard_inapps(int m, int x, int y, double cost, double bound);
double score_checker_piwe_inapps(int m, int d, int mode, int tbring, double cost, double bound);
double double_score_checker_piwe_inapps(int m, int x, int y, double cost, double bound);
// Implied weighting at clips: the fit after the complexes' attachment steps
// are taken out, their steps given back, and their share of an exact move
// score.
double check_piwe_clip_inapps(int x, int s, int tbring, double fit);
void check_piwe_unclip_inapps(int x, int t, int branch_set);
double check_full_score_piwe_inapps(int m, int d, int tbring);
// Some complex has asymmetric costs.
extern int have_asym_nuclei;
// 1 when the complexes support the branch between node and its ancestor
// under the rule of a code (1 rule 3, 2 ambiguous, 3 rule 1).
int sch_support_from_nucs(int code, int node, int ancestor);
// The complexes' sets brought up to date after a clip, insertion or move
// (start node, clipped node or -1, TBR in progress, the tree, a move being
// made).
void reoptimize_nuclei(int start, int clipped, int tbring, int* tree, int making_move);

// --- complexes and sets of ambiguous homology as scripts read them (stand-ins) ---
// One complex of dependent characters: its members, its recoded states (the
// combinations of the members' states), the cost of changing one
// combination into another, and per combination each member's state (-1
// inapplicable; members beyond the first level of a set of ambiguous
// homology: -2 aligned to no character, -3 - c aligned to character c).
struct NucleusRecord {
  int members = 0;
  int combinations = 0;
  int* chars = nullptr;   // the member characters in order
  int** costs = nullptr;  // combinations x combinations
  int** combs = nullptr;  // combinations x members
  int mincost = 0;        // the complex's minimum cost
};
extern NucleusRecord* xnuc;  // inappnucs records
extern int* ismembnum;       // per character, its position among its complex's members
// Taxon t may have combination s of complex n.
bool nucleus_taxon_may_have(int n, int t, int s);
// Sets of ambiguous homology may be defined; the table of their records
// (ambalnbassiz slots, those in use holding a set); per character its set
// (-1: none) and its part (level) within the set.
extern int allow_ambaln;
extern AmbalnSet* ambalnbase;
extern int ambalnbassiz;
struct AmbalnPlace {
  int set = -1;
  int part = 0;
};
extern AmbalnPlace* antiambaln;
