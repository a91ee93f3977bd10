// Consensus, support and tree comparison. Only what the built folders reach
// so far is declared here.
#pragma once

#include <cstdint>

// Fills in the hooks of consensus and comparison; the program calls it once at start (hooks.cpp).
void install_compare();

// What the comparisons ask of the character dependences above them (links/),
// filled in when links installs: the complexes of linked characters found
// anew, and their number.
struct CompareNeeds {
  int (*find_complexes)() = [] { return 0; };
};
extern CompareNeeds compare_needs;

// Runs the commands of a dataset comparison (nested_loops.cpp).
void fake_cmd_loop_for_dcomp(const char* text);

// Group sizes and representatives of a tree's nodes (group_matching.cpp):
// sizes[t] = 1 and reps[t] = t for terminals, the internal nodes listed by
// mkoptlist into list (leaving lef, sis and nodfork describing the tree), each
// internal node summing its children's sizes and taking the representative of
// its last child. Returns the number of internal nodes.
int prepare_bremer_gcomps(const int* tree, int* sizes, int* reps, int* list);
// ---------------------------------------------------------------------------
// Group table and the helpers the consensus commands share (group_table.cpp)
// ---------------------------------------------------------------------------
//
// An excluded-taxa list holds one signed byte per taxon: a mark above 0 sets
// the taxon aside. Consensus routines complete it by OR-ing 2 into the taxa
// absent from some used tree (when unshared taxa are ignored); callers that
// must keep the user's list AND every entry with 1 afterwards.

// Taxa absent from some tree are left out of consensus and group matching
// (1 at start; the `unshared` command).
extern char ignore_unshared_taxa;
// The last consensus options asked for results as a table ("(" of getops).
extern char usetables;
// Cutoffs of majority-rule, frequency-difference and relative summaries.
extern int majorcut, freqdifcut, relativecut;
// The majority and frequency-difference cut-offs, as the window's consensus
// dialog sets them.
void set_consensus_cuts(int major, int freqdif);
// Reference tree (-1: none) and cut of group-frequency summaries.
extern int cons_ref_tree, cons_cut_percent;
// Some taxa are excluded from the consensus being computed (set by completexlist).
extern char excluding_taxa;
// Non-excluded taxa of the consensus being computed.
extern int cons_taxa_in_use;

// Completes the excluded list (nt bytes) for a consensus of the trees of the
// list whose tree-mask byte is above 0 (all when the mask is null): negative
// marks become 0 and, with unshared taxa ignored, taxa absent from some used
// tree get 2 OR-ed in. Sets cons_taxa_in_use and excluding_taxa; fewer than
// two taxa left is an error.
void completexlist(const signed char* tree_mask, signed char* excluded, int* const* trees, int n);
// Size (non-excluded terminals) and one non-excluded terminal (-1: none) of
// every node of tree; rebuilds its node list and child lists (mkoptlist).
void calcusizes(const int* tree, int* sizes, int* reps, const signed char* excluded);
// Reads one option of the consensus commands ("[N]", "(N)", "[{group}]" or
// "=N" into setting); the reference tree number, or -1 when none was given.
int getops(int* setting);
// Makes room in the tree buffer for one more tree ("No space to store new trees").
void chktreespace();
// Number of bytes equal to 1 among the first n of list.
int countlist(const signed char* list, int n);
// Fills the first n ints of array with value.
void shortset(int* array, int n, int value);
// Sets the reference tree and the cut of group-frequency summaries.
void set_groups_from_and_cutis(int tree, int cut);
// Handler of unshared (taxa absent from some tree are ignored in consensus).
void unsharedcom();

// ---------------------------------------------------------------------------
// Temporary collapsing for consensus (temporary_collapsing.cpp)
// ---------------------------------------------------------------------------

// Whether trees are collapsed temporarily for consensus and comparisons is
// collapse_consensuses of the collapsing rules (optim/optim.h).
// Prepares collapsing under the rule in force when collapse_consensuses is
// on and the rule is not none; allow_swap says whether the SPR and TBR rules
// may be used, purpose names the calculation when they are refused.
void prepare_collapsing_for_consensus(int allow_swap, const char* purpose);
// The same without the tests: prints the note, refuses rule 4 (and the swap
// rules without allow_swap) and prepares what the rule needs.
void consensus_collapse_setup(int allow_swap, const char* purpose);
// prepare_collapsing_for_consensus with swapping allowed (nelsen, tcomp).
void comparison_collapse_setup();
// Switches temporary collapsing off with a warning that starts with message.
void no_temp_colla_warn(const char* message);
// The code of the rule in force; an error for rule 4.
int no_rule4_in_cons();

// ---------------------------------------------------------------------------
// Strict consensus (strict_consensus.cpp)
// ---------------------------------------------------------------------------

// 1: the low-memory consensus is always used; 0: only when the standard one
// does not fit (nelsen < and >).
extern int use_low_budget_only;
// The note on the low-memory consensus, chosen for want of memory, was printed.
extern char cons_lowmem_noted;
// Prints that note once, when the low-memory consensus runs although the
// setting asks for it only when memory is short.
void note_lowmem_consensus();
// Strict consensus of the first n trees of trees whose tree-mask byte is
// above 0 (all when the mask is null) into result (nodz ints, canonical
// numbering). Taxa with an excluded mark above 0 (the list may be null) and,
// with unshared taxa ignored, taxa absent from some used tree come out with
// parent 0; the list is completed (see completexlist). Every entry of issupp
// must be 1 on entry; collapsing must have been prepared when it is on.
// search_numbering: 0 ordinary trees, 1 trees of a search in packed numbering.
void dostrict(int** trees, int* result, int n, const signed char* tree_mask, signed char* excluded,
              int search_numbering);
// dostrict of all n trees.
void build_strict_groups(int** trees, int* result, int n, signed char* excluded, int search_numbering);
// The low-memory algorithm directly (search_numbering 2: the excluded list
// is taken as it is, not completed).
void strict_on_low_budget(int** trees, int* result, int n, const signed char* tree_mask, signed char* excluded,
                          int search_numbering);
// 1 when the standard algorithm fits in the free arena.
int enomem_for_strict();
// Strict consensus of the trees in memory after a resampling replicate
// (collapse: temporarily under the rule in force).
void do_strict_for_jak(int* result, signed char* excluded, int collapse);
// Strict consensus of the trees of a running search (packed numbering),
// always collapsed under the rule in force.
void do_strict_for_consensus_stabilization(int* result, int** trees, int n, signed char* excluded);
// Turns a tree in packed numbering into the data set's numbering in place.
void depack_result(int* tree);
// Handler of nelsen (strict consensus, its algorithm, floating taxa).
void strictcom();

// ---------------------------------------------------------------------------
// Node equivalences (node_equivalences.cpp)
// ---------------------------------------------------------------------------

// For every node of target, map (nodz ints) receives the node of source
// holding the same taxa, taxa marked above 0 in excluded (may be null) left
// out, or -1. mode 0 or more completes the excluded list over source first
// (completexlist); a negative mode takes the list as it is. Terminals map to
// themselves when present in both trees and not excluded (always with mode
// 1 or more), else to -1. Mode 1 or more also draws target under treetitle
// with each node labelled by its equivalent ("X" for none). Uses issupp as
// the per-node candidate mark.
void do_node_equivalences(const int* source, const int* target, int* map, signed char* excluded, int mode);
// The matching of do_node_equivalences for the internal nodes only, the
// candidate marks in candidate (nodz ints); terminals are left at -1.
void match_groups(const int* source, const int* target, int* map, const signed char* excluded, int* candidate);
// The node of second holding exactly the taxa below node of first; a
// terminal is returned as it is; -1 when there is none.
int find_matching_group(const int* first, int node, const int* second);
// Makes the root a dichotomy between node (one of its children) and a new
// node, numbered with the old node count, holding the other children.
void set_basal_dicho(int* tree, int node);
// Depth of every node of tree (root 0), kept for sup_between.
void locdistoroot(const int* tree, int* depths);
// The largest value over the nodes on the path between u and v (u and v
// counted when internal, their common ancestor and the root never); 0 when
// no node counts. Reads the depths of the last locdistoroot.
int sup_between(const int* tree, int u, int v, const int* values);
// table[a][b] = sup_between of nodes[a] and nodes[b] for all pairs (0 on the diagonal).
void fill_portsep(const int* tree, const int* values, int** table, const int* nodes, int n);

// ---------------------------------------------------------------------------
// Tree comparison: tcomp (tcomp.cpp), distances (tree_distances.cpp),
// clustering information (cid.cpp), degree of recovery (recovery.cpp)
// ---------------------------------------------------------------------------

// Filter of the default tcomp comparison: bit 1 compatible groups only,
// bit 2 contradicted groups only.
extern char compcont;
// Set by tcomp before a comparison runs: the triplet variant (0-3), the
// clustering information rescaled by two pectinate trees, the group
// distances normalised by two resolved trees. (The pectinate maximum of the
// symmetric coefficient is isteomax of optim.)
extern int abstripdis, abscid, absrel;
void set_abstripdis(int variant);
void set_abscid(int rescaled);
void set_absrel(int normalised);
// Handler of tcomp.
void tcompcom();
// Reads a "[" (compatible only) or "]" (contradicted only) into compcont.
void chkcompcont();
// 1 when the free arena holds what dogroupsin needs.
int enomem_for_tcomp();
// The tree of the groups of a absent from b into result (nodz ints), with
// values (nodz ints) marking each node 2 (compatible with b) or 1
// (contradicted by b); excluded (nt bytes) is completed over the two trees.
void dogroupsin(const int* a, const int* b, int* result, signed char* excluded, int* values);
// The same tree by sizes and climbs, without marks and without filters.
void dogroupsin_low_budget(const int* a, const int* b, int* result, signed char* excluded);

// Robinson-Foulds distances between two tree sets read from the input:
// printed as tables (print 1) or the smallest one returned (1000 for none).
double do_multiple_tree_RFs(int print, int rooted, int by_groups);
// The Robinson-Foulds distance of one pair, taxa marked above 0 in ignore
// (may be null) and taxa missing from either tree left out.
double robinson_foulds_on_low_budget(const int* a, const int* b, const signed char* ignore, int rooted, int by_groups);
// Internal nodes of b (root included) whose group is not a group of a.
int in_one_not_other(const int* a, const int* b);
// Sizes and representatives of every node, every terminal counting one.
void in_one_not_other_sizes(const int* tree, int* sizes, int* reps);
// Distortion (symmetric 0) or symmetric coefficients between two tree sets;
// the largest (0 for none).
double do_multiple_tree_ris(int print, int symmetric);
// Clustering information distances between two tree sets: the smallest
// (1000 for none); do_clustinfos prints them as tables.
double do_multiple_tree_CLs();
void do_clustinfos();
// Observed success of resolution between two tree sets; the largest (0 for none).
double calculOSR(int print);
// The flip distance of the data to tree; a negative cost01 means unit costs.
int get_flipd(const int* tree, int cost01, int cost10);

// The clustering information distance of trees i and j of the buffer over
// the T taxa of mask (a taxon bit set); 0 when i equals j.
double clusterInfo(int i, int j, const uint32_t* mask, int T);
double cluster_info_pair(int i, int j, const uint32_t* mask, int T);
// Sets the taxon's bit of a taxon bit set.
void setNotPrunedTaxa(uint32_t* set, int taxon);
// (assignment.cpp)
// Solves the square linear assignment problem on the n x n costs (rows of
// 64-bit integers): every row gets a distinct column so that the total cost
// is smallest. rowcol receives the column of each row, colrow the row of
// each column, u and v the dual prices of rows and columns (n entries each,
// u[i] = cost[i][rowcol[i]] - v[rowcol[i]]). Returns the total cost; n = 0
// returns 0. Costs must stay well below 2^55 in magnitude.
long long lap(int n, long long* const* cost, int* rowcol, int* colrow, long long* u, long long* v);
// Whether b is above a by more than rounding would explain: by more than 8
// once a is above 2^22, by anything below that (the row reduction of lap).
bool nontrivially_less_than(long long a, long long b);

// The node of second (not its root) most similar to node of first by
// degree of recovery, or 0 when none passes the filter. The shared, removed
// and added taxa of the best node are left for the regression values.
int most_similar_group(const int* first, int node, const int* second);
extern int simgroup_shared, simgroup_removed, simgroup_added;
// values (nodz doubles) receive, for each internal node of reference above
// the root, the sum of its degrees of recovery in the trees selected (one
// byte per tree in memory, null = all).
void do_rough_frequencies(const int* reference, const signed char* selection, const signed char* excluded,
                          double* values);
// The group distance of two trees.
double symmetric_rfreqs(const int* a, const int* b, const signed char* excluded);
// Group distances between two tree sets; the smallest (1000 for none).
double do_group_distances(int print);
// Handler of rfreqs.
void rfreqscom();

// ---------------------------------------------------------------------------
// Majority-rule consensus (majority.cpp)
// ---------------------------------------------------------------------------

// One group of the low-memory majority consensus: the tree in which it was
// first found, its node there, the trees holding it and its non-excluded taxa.
struct MajorityCandidate {
  int tree;
  int node;
  int count;
  int size;
};
// Checks that the macro list receiving a list of values can hold that many
// (what names the list in the error); the macro language fills it in.
extern void (*check_macro_list)(int values, const char* what);
void set_check_macro_list(void (*check)(int values, const char* what));
// Majority-rule consensus, with cut cons_cut_percent, of the first n trees
// whose mask byte is above 0 (all when the mask is null), or with
// cons_ref_tree set the reference tree with the frequency of its groups; the
// result tree (canonical numbering, excluded taxa with parent 0) and the
// trees holding each node's group into counts. Preconditions as for dostrict.
void domajority(int** trees, int* result, int n, const signed char* mask, signed char* excluded, int* counts);
// domajority of all n trees.
void build_majority_groups(int** trees, int* result, int n, signed char* excluded, int* counts);
// The low-memory algorithm directly.
void majority_on_low_budget(int** trees, int* result, int n, const signed char* mask, signed char* excluded,
                            int* counts);
// The tree of the candidates that reach cons_trees_added (and are neither a
// single taxon nor all taxa in use), their counts into counts.
void low_budget_formtree(int* result, int* counts, const signed char* excluded, const MajorityCandidate* candidates,
                         int number, int** trees);
// Group frequencies of resampling replicates (kind 0 symmetric resampling, 1
// jackknifing, 2 Poisson bootstrap, 3 standard bootstrap, 4 compute only),
// drawn on the consensus or the reference tree; the sum of the node
// percentages (0 for kind 4).
double do_major_for_jak(int kind, int reference, int** trees, int number, int* result, int cut, int label_tree,
                        int probability, signed char* excluded);
// The freqlist values of macros and scripts: reads the options of majority,
// computes without drawing, and hands back through array nodz ints (100 at
// the root, each internal node's percentage, 0 elsewhere); the node count.
// With mode 0 or more the receiving macro list is checked first.
int macro_freqlist(int** array, int mode);
// Handler of majority.
void majoritycom();

// ---------------------------------------------------------------------------
// Frequency differences (freqdif.cpp)
// ---------------------------------------------------------------------------

// The frequency-difference consensus of the first n trees whose selection
// byte is above 0 (all when null), keeping the groups whose GC value (trees
// holding it less trees holding its most frequent contradicting group)
// reaches cons_cut_percent x used / 100 + 1; with cons_ref_tree set, that
// tree with the GC values of its groups on the other trees. The GC value of
// each node into values. The excluded list (may be null) is completed.
void dofreqdifs(int** trees, int* result, int n, const signed char* selection, signed char* excluded, int* values);
// dofreqdifs of all n trees, the reference tree (when set) not counted.
void build_gc_groups(int** trees, int* result, int n, signed char* excluded, int* values);
// The freqdlist values of macros and scripts: reads the options of freqdifs,
// computes without drawing, and hands back through array nodz ints (100 at
// the root, each internal node's GC percentage, 0 elsewhere); the node
// count. With list_start 0 or more the receiving macro list is checked first.
int macro_freqdiflist(int** array, int list_start);
// Handler of freqdifs.
void freqdifscom();

// ---------------------------------------------------------------------------
// Combinable component consensus (combinable.cpp)
// ---------------------------------------------------------------------------

// The groups found supported in some of the selected trees (all when null)
// and contradicted by none, into result; the trees holding each into values.
void dobremercons(int** trees, int* result, int n, const signed char* selection, signed char* excluded, int* values);
// Handler of comcomp.
void comcompcom();

// ---------------------------------------------------------------------------
// Single groups and tzert (group_queries.cpp)
// ---------------------------------------------------------------------------

// The unshared-taxa setting, for the dialogs.
int inorito();
// Percentage of the trees in memory (or of those a C script selects) that
// hold the group of internal node node of tree tree.
int single_group_freq(int tree, int node);
// How node1 of tree1 relates to node2 of tree2: 0 incompatible, 1 includes
// it, 2 is included in it, 3 equal, 4 disjoint.
int group_compatibility(int tree1, int node1, int tree2, int node2);
// The internal nodes of tree2 into which the group of node of tree1 is split,
// each with at least the proportion limit of its terminals in the group,
// into output; their number.
int find_split_group(int tree1, int node, int tree2, int* output, double limit);
// Removes from an excluded list (may be null) the marks for taxa missing
// from some tree, keeping the user's own.
void reset_taxexlist(signed char* excluded);
// Sets to 0 the count of every stored group after the first n that
// contradicts one of them, to 2 that of the others.
void get_rid_of_contradicted_groups(int n);
// The groups of tree source with those of tree target that contradict none
// of them, into result.
void zert_groups_onto_tree(int source, int target, int* result);
// Handler of tzert.
void tzertcom();

// ---------------------------------------------------------------------------
// Summaries of resampling (resampling_summaries.cpp)
// ---------------------------------------------------------------------------

// GC values of the replicate trees (type as for do_major_for_jak), on the
// frequency-difference consensus or on the reference tree (index in trees,
// -1 none), drawn with the title naming tree_number; the sum of the labelled
// percentages.
double do_gc_for_jak(int type, int reference, int** trees, int number, int* result, int cut, int tree_number,
                     int probability, signed char* excluded);
// Frequency slopes of the groups of tree 0 over the trees in memory (changed
// and unchanged: characters per replicate), drawn.
void do_slope_for_jak(int type, int number, const int* changed, const int* unchanged, int probability);

// ---------------------------------------------------------------------------
// Supertrees (mixtrees.cpp)
// ---------------------------------------------------------------------------

// Handler of mixtrees.
void mixtreescom();

// ---------------------------------------------------------------------------
// Pruned consensus, agreement subtrees, resolutions and staged pruning
// (pruned_consensus.cpp, agreement.cpp, resolutions.cpp, prunmajor.cpp, prupdn.cpp)
// ---------------------------------------------------------------------------

// Handlers of prunnelsen (strict consensus) and pruncom (combinable components).
void pruntreecom();
void pruncomcom();
// Handler of resols (resolutions of the polytomies of the strict consensus).
void resolscom();
// Settings of the degree of recovery (prunmajor): the largest proportion of
// taxa added to or removed from a group, the weights of an added and a
// removed taxon, and the taxa of the reference group's tree.
extern double maxgpprop;
extern int wtoutside, wtinside, numtaxintree;
// Handler of prunmajor (taxa to prune for better majority or frequency-difference trees).
void prunmajorcom();
// Handler of prupdn (staged pruning and unpruning of a taxon group).
void prupdncom();
// The PCR values or leaf stability indices of taxa (tcomp "!", the "!" taken),
// read with their options, trees, taxa and taxon group (pcr_values.cpp).
void show_pcrvals();
// Settings of pcrprune (pcr_pruning.cpp): the cost of removing a taxon (also
// the penalty factor of prupdn)
// (0-100) and the triplet frequency of majority pruning (50-100).
extern double taxremwt;
extern int pcr_majority_freq;
// Handler of pcrprune (iterative pruning of unstable taxa by their PCR values).
void pcrprunecom();
// Number of combinations of n elements taken k at a time (0 for k > n, 1 for
// k = 0), a product scaled on the way so that it does not overflow.
double combinatorial(int k, int n);

// ---------------------------------------------------------------------------
// Bremer supports (bremer.cpp) and their estimate by swapping (bremer_swapping.cpp)
// ---------------------------------------------------------------------------

// Groups whose support lies below the cut are collapsed (at or below it when
// supports come from swapping); the printf format of support values.
extern float bremercut;
extern char bremer_value_format[8];
// Sets the decimals of printed support values (they follow the table
// precision under implied weighting).
void set_bremer_precision(int decimals);
// Handler of bsupport.
void bsupportcom();
// The bremlist values of macros and scripts: reads the options of bsupport,
// computes without printing, and points out at nodz doubles from the low
// arena (0 for terminals and root, each internal node's support, unbounded
// ones as 100 for relative supports, else the largest score difference or
// the suboptimal value); the node count of the result.
int macro_bremlist(double** out);
// Supports of the groups of reference (root slot = node count) from one TBR
// swap of each tree whose scope byte is above 0, taxa marked above 0 in
// excluded (may be null) pruned: variant 0 score differences, 1 relative, 2
// combined values in percent, 1e10 for unbounded groups, into result per
// node (work: nodz doubles of scratch). plus adds each tree's own cost.
void bremer_with_branch_swapping(double* result, double* work, const int* reference, int plus, const signed char* scope,
                                 const signed char* excluded, int variant);
// Combined supports by swapping with fixed settings (X 0.36; F 0.25 under
// implied weighting, else 1), for dataset comparisons.
void external_bremer_swapper(double* result, double* work, const signed char* scope, signed char* excluded,
                             const int* reference);
// Carries the values of one swapped tree over to the reference groups
// (swapping must have described the reference tree).
void compare_and_store_swap_bremers(const int* swapped, const double* values, double* reference_values,
                                    const int* reference);
// The tree without the excluded taxa into pruned, values re-indexed (a kept
// node below dropped ones takes the largest value of the chain).
void prune_excluded_taxa(const int* tree, int* pruned, const signed char* excluded, double* values);
// Removes the internal nodes marked 1 (never the root), carrying the values
// along; renumber makes the numbering canonical afterwards.
void bremer_shrinknodz(int* tree, const int* marks, double* values, int renumber);
void reset_nodz_for_swap_bremer(int* tree, double* values);

// ---------------------------------------------------------------------------
// Taxonomy carried in taxon names (taxonomy.cpp, taxonomy_fit.cpp,
// taxonomy_report.cpp, taxonomy_colours.cpp, taxonomy_edit.cpp)
// ---------------------------------------------------------------------------

// Taxonomy is handled for data sets read from now on (the taxonomy command
// sets and clears it); the taxonomy as a parent array over taxa and category
// nodes (root nt, whose entry holds the node slots in use; laid out with the
// data set, null without taxonomy), and the name text of every node
// (categories joined by ",", "" for none).
extern int allow_taxonomy;
void set_allow_taxonomy(int allow);  // allow_taxonomy for data sets read from now on
extern int* taxonomy_tree;
extern char** taxonomy_names;
// Builds the taxonomy from the categories carried in the taxon names:
// rebuild 0 lays out its arrays (a new data set), 1 reuses them.
void set_taxonomy(int rebuild);
// The data set goes: the taxonomy with it.
void forget_taxonomy();
// Reads a list of categories into mask (one byte per node of the taxonomy in
// use): 1 listed, -1 removed, 0 not listed.
void get_list_of_categories(signed char* mask);
// The node of tree (not its root) closest to the group below node g of
// reference, 0 when none qualifies; leaves in taxadded and taxsubtr the taxa
// it holds in excess and lacks. prepare 1 recomputes what depends on the
// pair of trees; later searches against the same pair may pass 0.
int find_similar_group(const int* reference, int g, const int* tree, int prepare);
extern int taxadded, taxsubtr;
// Handler of taxonomy.
void taxonomycom();
// The taxname form that starts with ":" (the ":" already taken): moves the
// listed taxa into a taxonomic group and rebuilds the taxonomy.
void reset_taxon_taxonomy();
// Makes the tree tags the taxonomy (copytree [), the tags becoming category
// names, and rewrites the taxon names to carry it.
void copy_tree_tags_to_taxonomy();
// The colouring and shrinking of taxonomic groups for the groups marked in
// the tree viewer (MarkedNod): the colours are reconstructed on tree n and
// shown unless skip is set (the value handed back); the marked groups are
// shrunk on tree n and the tree drawn.
int color_taxonomic_groups_for_GTK(int n, int skip);
void shrink_taxonomic_groups_for_GTK(int n);
// The legend of the colours shown (a row of taxonomy nodes per colour, their
// lengths, the highest colour used); 1 while the colours of taxonomic groups
// are shown; set by a caller so that the next colouring is stored, not shown.
extern int** listofstatecodes;
extern int numofstatecodes[10];
extern int max_taxonomic_color, displaying_taxonomy, skip_tree_display;
void skip_next_tree_display();  // the next colouring of taxonomic groups is stored, not shown

// ---------------------------------------------------------------------------
// Tree shapes (tree_shapes.cpp), shape comparison (shape_comparison.cpp) and
// triplet distances (triplet_distances.cpp)
// ---------------------------------------------------------------------------

// Fills the tree buffer with every rooted tree shape of the taxa (alltrees *).
void generate_tree_shapes();
// The number of rooted binary tree shapes of n leaves (0 ... 30; an error beyond).
int64_t countshapes(int n);
// Writes shape k (in the order of alltrees *) of n leaves into a parent array:
// leaves 0 ... n - 1 hang below node parent, internal nodes numbered from first_node.
void shape_of_leaves(int* row, int n, int64_t k, int parent, int first_node);
// Handler of shpcomp (shape comparison); its search settings are the
// relabelling engine's (compare/label_matching.h).
void shpcompcom();
// Triplet distances between two tree sets (tcomp "(" and ")"): printed as
// tables (print 1) or the largest value over pairs of different trees returned.
double do_tripdis(int print);
// The root taxon of the pair of trees being compared by triplets.
extern int outtax;
// Checks that trees a and b of the buffer have the same taxa and are rooted
// on the same terminal taxon (errors otherwise); returns that taxon.
int trees_ok_for_tripdis(int a, int b);
// One triplet comparison of two trees under abstripdis, leaving out outtax.
double calcu_tripdis(const int* a, const int* b);

// ---------------------------------------------------------------------------
// SPR distances (spr_distance.cpp)
// ---------------------------------------------------------------------------

// Settings, kept between commands: K of weighted moves (a move D nodes away
// costs D / (K + D)); weighted moves are counted; moves that resolve or
// collapse polytomies are counted (0 no, 1 yes, 2 as half a move); moves
// onto a branch of the moved node's own ancestors are refused; stratified
// estimates alternate with regular ones (1, "+") or all are stratified (0, "x").
extern double sprdiff_kkk;
extern int use_node_distances, count_resolving_moves, forbid_time_viols, combined_est;
// Weighted moves on or off (use_node_distances) and their K (sprdiff_kkk),
// as the window's SPR distance dialog sets them.
void set_spr_weighting(int weighted, double kkk);
void set_combined_est(int combined);
// Left by every estimate: its unweighted moves (resolve/collapse moves
// included), its resolve/collapse moves, whether the source and (when such
// moves are counted) the target have a polytomy, and the number of target
// groups coded as characters.
extern int rawnumber, shortest_collref, srcispoly, tgtispoly, num_group_chars;
// The number of SPR moves (or their weighted cost) estimated to turn tree a
// into tree b, over the given replications and strata (0 none); with show,
// the consensus, the report and every move are drawn. Not capped.
double dosprdiff(int show, int a, int b, int replications, int strata);
// map[w] = the constraint group whose taxa node w of the working tree holds.
void set_tttomix(const int* tree, const int* sizes, int* map);
// 1 when tree b has a node with exactly the taxa below node of tree a.
int group_is_at_the_end(int node, const int* a, const int* b);
// Handler of sprdiff.
void sprdiffcom();

// --- counters of the last dataset comparison (dataset/counters.cpp) ---
// Reads a key in brackets (with an optional suffix "+", "-" or "=") and
// returns the counter of the last dataset comparison that it selects.
double get_data_comp_stats();

// ---------------------------------------------------------------------------
// Taxon-label matching between two trees (label_matching.cpp)
// ---------------------------------------------------------------------------

// Handler of matchtax.
void matchtaxcom();
// Reads the options of taxon matching, the two trees and the user-set
// correspondences, enumerates every matching and reports; with taxon 0 or
// more (scripts) writes the possible correspondences of taxon into out,
// setting the macro listsize to their number.
void enumsyntax(int taxon, int* out);
// The same for matchtax ! (the "!" not yet read), by the heuristic search.
void heur_label_match(int taxon, int* out);
