// Taxon-label matching between two trees (matchtax) and the relabelling
// engine it shares with the shape comparison: the records of their state and
// the operations the two files call of each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// State of one matchtax command. The arrays come from the low end of the
// arena and live for the command; the settings marked as kept persist.
struct LabelMatching {
  int misspenalty = 0;                   // penalty of each unmatched taxon (kept)
  int equalize_bremer = 1;               // 1 semi-strict, 0 strict consensus (kept)
  int heuristic_times = 50;              // repetitions of the heuristic matching (kept)
  int save_equalized_trees = 0;          // save relabelled copies of the second tree ("*")
  int list_mode = 0;                     // list and taxon-by-taxon summary ("&")
  int num_unequalized_trees = 0;         // trees in the buffer when the search began
  long long addtosum = 0;                // penalty of the correspondence being scored
  int tree_a = 0, tree_b = 0;            // the two tree numbers
  const int* arbuno = nullptr;           // the first tree
  const int* arbdos = nullptr;           // the second tree
  unsigned char* taxstat = nullptr;      // per taxon: 1 first tree only, 2 second only, 3 both, 0 neither
  int set_words = 0;                     // words of one taxon bit set (nt / 32 + 1)
  uint32_t* posseqs = nullptr;           // per taxon its possible partners (set_words words)
  int* myeqis = nullptr;                 // per taxon its partner (itself when shared, -1 none)
  int* listeqs = nullptr;                // the taxa of the first tree only, in increasing number
  int numeqs = 0;                        // their number
  int ateq = 0;                          // depth of the enumeration
  int** stordeqs = nullptr;              // the optimal correspondences stored (100 rows of nt ints)
  int numstordeqs = 0;                   // rows in use
  long long dabesteq = -2000000000;      // the best score so far
  uint64_t num_tried_eqs = 0;            // correspondences scored
  unsigned char* taxtoremove = nullptr;  // per taxon: pruned
  int* toequalize[2] = {};               // the two working trees
  int* equalized = nullptr;              // their consensus
  std::vector<std::string> labels;       // the composed label of each taxon of one tree only
  std::vector<char*> label_ptrs;         // the label each node is drawn with
};
extern LabelMatching label_matching;

// The options, the two tree numbers (each checked); 1 when they are the same tree.
int read_matching_trees(bool heuristic);
// taxstat and the default possible partners of the two trees.
void lay_out_taxon_status(int a, int b);
// The taxa present in exactly one of the two trees.
int count_unshared_taxa();
// Reads the user-set correspondences ("/taxon = list" or "/taxon ! list");
// 1 when any was given.
int read_user_eqs();
// Prints the user-set possible correspondences.
void print_user_eqs();
// The correspondence arrays and the 100 rows of stored sets; shared taxa
// paired with themselves, every other taxon unpaired.
void lay_out_match_work();
// Prints stored set number set with the consensus of the two relabelled trees.
void display_an_eq(int set);
// Reports the relabelled trees saved ("*"), putting them in a tree group.
void report_saved_matchings();

// ---------------------------------------------------------------------------
// The relabelling engine (relabelling.cpp)
// ---------------------------------------------------------------------------
//
// Two trees on the same taxa are scored by the matrix representation of each
// on the other: every group of a tree (internal node but the root) is a
// binary character, members 1 and the other taxa 0, and the cost is the sum
// of the extra steps of all those characters on the other tree. Side B's
// tree is the one relabelled; exchanging labels keeps the costs up to date
// along the paths of the taxa involved.
//
// State byte of a node for one character: bits 0-1 the preliminary set
// (bit 0 state 0, bit 1 state 1), 2-3 the states at most one step above the
// optimum, 4-5 the final set, 6 and 7 the change flags (state 0 or state 1
// arrives against the set above). Terminals hold 0x11 or 0x22 with their
// flags; a taxon missing from the coded tree holds 0xFF.

// One side: its tree, and its tree's groups coded as characters placed on
// the other side's tree.
struct RelabelSide {
  int* wktr = nullptr;               // the side's tree
  int* lef = nullptr;                // first child of each node (-1: none), largest clade first
  int* sis = nullptr;                // next sibling (-1: none)
  int* lis = nullptr;                // the internal nodes breadth-first from the root
  int nlis = 0;                      // their number
  unsigned char** datmat = nullptr;  // per character, a state byte per node of the other tree
  int** nddel = nullptr;             // per character, the steps charged at each node of the other tree
  int* gmsteps = nullptr;            // per character, its extra steps (steps - 1) on the other tree
  int numchars = 0;                  // characters of this side
  int* wksiz = nullptr;              // terminals below each node of this side's tree
};

struct Relabelling {
  RelabelSide side[2];             // A (0) and B (1), the tree being relabelled
  int* nita = nullptr;             // the first tree given, whatever the roles
  int* nitb = nullptr;             // the second tree given
  int* danoddis = nullptr;         // depth of every node of the tree being relabelled
  long long globalmax = 0;         // the largest cost the two matrices can reach
  int RF_denominator = 0;          // 2 n - 6 for n taxa
  long long best_RF = 2000000000;  // the lowest Robinson-Foulds count found
  int use_RF = 0;                  // judge the best labelling by that count
  int* bestsola = nullptr;         // the two trees at the best labelling
  int* bestsolb = nullptr;
  // Correspondence hooks of label matching (inactive when hooks_on is 0).
  int hooks_on = 0;
  int* matchkey = nullptr;                     // per taxon of the first tree, the label standing for it
  int* antikey = nullptr;                      // per label of the tree relabelled, the taxon it stands for (-1: none)
  unsigned char* unassigned = nullptr;         // per taxon: unassigned
  const uint32_t* posseqs = nullptr;           // per taxon its allowed partners (null: any)
  int set_words = 0;                           // words of one partner set
  const unsigned char* has_posseqs = nullptr;  // per taxon: it has a partner set
  unsigned char* eliots = nullptr;             // per node: never moved
  int misspenalty = 0;
  long long addtosum = 0;  // penalties added to the Robinson-Foulds count
  long long visto = 0;     // substitutions made
  int* alis = nullptr;     // node stack of the incremental update
  int* xlis = nullptr;     // queue of the incremental update
  int* wlis = nullptr;     // clade lists of the clade exchange
  int* cerolis = nullptr;
};
extern Relabelling relabelling;

// Tree t's groups as characters placed on tree u, into side's matrix (an
// error when t has no group but its root); adds to globalmax.
void fill_shape_matrix(const int* t, const int* u, RelabelSide& side);
// Rewrites the terminal bytes of the side's matrix from tree t.
void reset_shape_matrix(const int* t, RelabelSide& side);
// Child lists largest clade first, the node list and the sizes of side's tree.
void sizorder(RelabelSide& side);
// Full optimisation of side's characters on tree other (with its child
// lists); the summed extra steps of the characters of two steps or more.
long long shape_dnpass(RelabelSide& side, const RelabelSide& other);
// Incremental update of one character after terminal x of tree on changed
// its state or place; the change in cost.
int dn_n_up(int x, const RelabelSide& on, unsigned char* row, int* steps, int* gm);
// Sets up both sides on trees a and b (working copies; b is relabelled); the
// full cost.
long long relabel_begin(int* a, int* b);
// Sets up tree t alone as the tree being relabelled (child lists and depths,
// no matrices), for random switches.
void relabel_begin_one(int* t);
// Switches count random pairs of taxa of the tree being relabelled (in its
// matrices too when with_matrices); a pair that switch_allowed refuses counts
// without moving.
void relabel_random_switches(int count, bool (*switch_allowed)(int x, int y), bool with_matrices);
// Exchanges on the tree being relabelled; each returns the change in cost
// (see the definitions for what they return when nothing can be done).
int taxxchg(int x, int y);
int cladxchg(int u, int v);
int nodxchg(int x, int y);
int taxswitch(int x, int y);
// Random-move exchanges without cost update (with and without matrices).
void dorantaxswitch(int x, int y);
void rantaxswitch(int x, int y);
// Substitutions of label matching: t2 takes t1's place; the change in cost.
int swapout_taxon(int t1, int t2);
int swapin_taxon(int t1, int t2);
// Keeps the present labelling when it is the best; 1 when kept, its value in *value.
int updatit(long long cost, double* value);
// The Robinson-Foulds count of the present labelling.
long long calc_RF();
// Exchanges the roles of the two sides.
void exchange_relabel_sides();
// The present cost, from the extra steps of every character.
long long relabel_cost();

// The settings of the relabelling search, kept between commands.
struct RelabelSettings {
  int outshpcycles = 4;     // starting points
  int inshpcycles = 30;     // cycles per starting point
  long long fixrounds = 5;  // rounds per cycle (each of two half-rounds)
  int inshpperc = 10;       // percentage of taxa switched at random between cycles
  int outshpperc = 25;      // percentage of taxa switched at random between starting points
};
extern RelabelSettings relabel_settings;

// What a caller changes in the relabelling search.
struct RelabelSearch {
  bool exchange_roles = true;                  // the sides exchange roles between half-rounds
  bool stop_at_zero = true;                    // a cost of 0 ends the search
  int n_in = 1, n_out = 2;                     // random switches between cycles and between starting points
  long long (*end_of_half_round)() = nullptr;  // further moves after each half-round; their change
  void (*on_improvement)() = nullptr;          // called whenever the best cost falls
  // Whether a drawn pair is switched (false: the draw counts, nothing moves).
  bool (*switch_allowed)(int x, int y) = nullptr;
  long long cost = 0;  // the present cost
  long long best = 0;  // the best cost of the search
};
// Runs the starting points, cycles and rounds of the relabelling search from
// the present labelling (relabel_begin done, search.cost and search.best set).
void relabel_search(RelabelSearch& search);
// The cost after a full optimisation of both matrices, plus addtosum.
long long relabel_full_cost();
