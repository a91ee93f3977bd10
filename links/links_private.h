// What only the files of links/ share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "data/data.h"
#include "links/links.h"

// Whether c is a decimal digit (also for the EOF of the input readers).
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
// Data types of characters that take no part in links.
inline constexpr uint8_t continuous_type = 8, landmark_type = 16;
// Continuous and landmark characters take no part in links.
inline bool is_discrete(int c) {
  return !charcodes[c].continuous && charcodes[c].datatype != continuous_type && charcodes[c].datatype != landmark_type;
}
// The states character c has (the highest observed state + 1).
inline int states_of(int c) { return charcodes[c].numstates; }
// The mask of all states of character c (states 0 to 31).
inline uint32_t all_states_of(int c) {
  const int n = states_of(c);
  return n >= 32 ? 0xffffffffu : n <= 0 ? 0u : (1u << n) - 1;
}
// The characters that have link slots (those of the data set the slots
// were laid out for, while it is in force).
inline int linked_characters() { return link_data.LinkList ? std::min(nc, link_data.slots) : 0; }
// The optimisation and search memory go: the next scoring groups and recodes again.
void release_link_buffers();

// The working state of the recoding of one complex (its enumeration of
// valid combinations and its cost passes).
struct RecodingState {
  int now_handling_nuc = 0;        // the complex being recoded
  int* thisnuclis = nullptr;       // its members in enumeration order
  int inthisnuc = 0;               // their number
  int* case_base = nullptr;        // per member position: the penalised cases of the members before it
  int curslev = 0;                 // members assigned so far
  int validcombs = 0;              // valid combinations found (the row the next one takes)
  int count_valid_combs_only = 0;  // the counting sweep
  int store_info_as_you_go = 0;    // the storing sweep
  int permanent_storage = 0;       // combination tables stay in memory
  int packreportskipped = 0;       // validity tests since the last progress report
  int must_chk_triang = 0;         // another cost pass is needed
  int first_alloc_pass = 0;        // the cost matrix is taken on this pass
  std::vector<int> fmin, flength;  // per character its lowest and highest state
  // Unobserved applicables read as new states: per taxon and character the
  // new state given to its entry (0: none), per character the highest one.
  std::vector<uint16_t> unobsapps, sumunobsapps;
  int handle_unobs_applics = 0;  // the sweep that adds the new states
  int curtaxcomb = -1;           // the terminal whose combinations are being added
  // Sets of ambiguous homology in the complex: their members come first,
  // up to this position.
  int ambaln_level_ends_at = 0;
  int nuc_has_ambaln = 0;
  // Per set of the complex: the position of its first member, and every
  // alignment it may take: none (the base parts hold their own states), or
  // the parts of one higher level matched with base parts. An alignment is
  // given as the values of the members of higher levels (-2 a part aligned
  // with nothing, -(c + 3) aligned with base character c) and, per base
  // character, where its states come from: -1 its own, -2 none (its part
  // is absent), else the character of the part that stands for it.
  struct SetAlignments {
    int first = 0;
    int set = -1;
    std::vector<int> higher;  // positions of the members of higher levels
    std::vector<std::vector<int>> options;
    std::vector<std::vector<int>> sources;  // per option, per base character of the set
  };
  std::vector<SetAlignments> set_alignments;
  // Per character: for a base character of a set, where its states come
  // from in the alignment being tried (as in SetAlignments::sources).
  std::vector<int> chosen;
  // Per character: its inapplicability stands for a base part without data (no rule needed).
  std::vector<char> isagoodinapp;
  // The recoding is made while the data are packed for a search: only the
  // active taxa count for the combinations of particular terminals.
  int packing_for_search = 0;
  // Unique states combined among the taxa that have them ("xlinks@2"), per
  // member position: its unique states; the listed taxa in which it has an
  // entry of unique states or a new state (one flag per listed taxon); per
  // state the taxon that shows it (-1 none); per listed taxon where it is
  // flagged and per other member, the values that may go with it; the
  // states it is tried in.
  struct ValueSet {
    uint32_t states = 0;  // state s at bit s (new states of unobserved applicables too)
    bool inapplicable = false;
  };
  std::vector<uint32_t> uninfsets;
  std::vector<std::vector<char>> bikys;
  std::vector<std::vector<int>> state2tax;
  std::vector<std::vector<std::vector<ValueSet>>> setstodo;
  std::vector<uint32_t> globsets;
};
extern RecodingState recoding;
// A character counts in conditions only while it is active and weighted.
inline bool counts_in_rules(int c) { return charcodes[c].active && charcodes[c].weight != 0; }
// Character c has an inapplicability rule (a record whose allowed states are none).
bool has_inapp_rule(int c);
// A member value (membstates) lies in a state mask: inapplicable only in
// the empty set, a state only in a set that holds it.
bool lies_in(int v, uint32_t set);
// Reading a rule's condition into a text of digits for valuator: the
// connectives and opening parentheses before term i copied into eval, then
// term i's number read (a condition without it is refused).
void enter_term(const char*& p, int i, std::string& eval);
// The number of term j, the second of a comparison, read after its sign (a
// condition of count terms without it is refused).
void enter_subordinate(const char*& p, int j, int count);
// A reference term "@j" or "@!j" read from its "@" on (j the term after
// it); says whether it is negated.
bool enter_reference(const char*& p, int j, int count);
// The digit of a reference term: value v refers to character ref (negated:
// v is inapplicable or refers to another character).
const char* reference_digit(int v, int ref, bool negated);
// The closing parentheses copied, and the value of the whole condition.
int close_condition(const char* p, std::string& eval);
// Bit 30 of isinnuc marks a member assigned by the enumeration.
inline constexpr int assigned_mark = 1 << 30;
// The bit of a new state of an unobserved applicable in a combination entry.
inline constexpr int new_state_mark = 67108864;
// The impossible cost.
inline constexpr int impossible_cost = 100000000;
// Enumerates the valid combinations from the current level on.
void curse_nucleus();
// Lays out the alignments that the sets of the complex being recoded may
// take (after check_ambalnsets).
void prepare_set_alignments();
// Whether the members assigned so far break no rule that can be decided.
int isvalid_combination();
// The complexes of the data set forgotten with it.
void forget_complexes();
// The new state of character c in taxon t (0: none).
int unobserved_new_state(int t, int c);
// Gives every unobserved applicable entry that may be applicable a new state.
void count_unobserved_applics();
// Adds the combinations that terminals with new states or unique states need.
void add_unique_states();
// The combinations of the unique and new states of the listed taxa, each
// with the values of the other members in the taxa that show them
// ("xlinks@2").
void dotaxcombs2(const std::vector<int>& listed);
// The states of non-additive member c that a single taxon shows (none for
// additive and step-matrix characters); while the data are packed for a
// search, among the active taxa.
uint32_t unique_states_of(int c);
// Taxon t counts for the combinations of particular terminals (while the
// data are packed for a search, only the active taxa do).
bool counts_for_terminal_combinations(int t);
// The symbol of state s of character c in the symbol table of its data type.
char state_symbol_of(int c, int s);

// ---------------------------------------------------------------------------
// Sets of ambiguous homology (ambiguous_homology.cpp, alignments.cpp,
// part_costs.cpp)
// ---------------------------------------------------------------------------

// Lays out the table of sets for a data set of n characters (empty when
// ambiguous homologies are not allowed); forgets the sets of the last one.
void lay_out_ambaln_sets(int n);
// Reads a set definition after "xlinks ==" up to the ";" (left unread); a
// refused definition leaves no trace.
void read_ambaln();
// Reads the list after "xlinks =*" and flags each set named as one whose parts may all be absent.
void read_list_of_all_inapplicable_sets();
// A record of the table given its empty start values (as a definition starts).
void blank_ambaln_record(AmbalnSet& s);
// Character c belongs to the set of index set (-1: to none).
void place_in_ambaln_set(int c, int set);
// Every non-zero mark back to 1, before a walk over the sets.
void set_base_ambaln_usage();
// Rebuilds the per-character set entries: sets not realised whose
// characters are all active (mixing active and inactive ones is an error).
void reset_ambalnlist();
// Some set of ambiguous homology is in use by the last grouping.
extern int have_some_ambaln;
// Fills antiambaln for the characters of every defined set (realised sets: -1).
void fill_antiambaln();
// Stops with the activity error when character c, of a set, is inactive.
void chk_ambaln_act(int c);
// Character c as its number, and its name in parentheses when it has one.
std::string outachar(int c);
// Refuses a rule that homologises character x with character c unless the
// sets of ambiguous homology allow it.
void is_a_possible_homolog_of(int x, int c);
// The alignment status of one character of the sets checked last.
struct CharAlnStatus {
  int set = -1;  // index of its set in the table (-1: none)
  uint8_t level = 0;
  uint8_t base_mark = 0;  // 2 first character of base part 0; 1 of other base parts
  uint8_t part = 0;
  uint8_t position = 0;                  // within the part
  std::vector<uint8_t> parts_per_level;  // base characters: the parts of each level
  std::vector<std::vector<int>>
      candidates;         // base characters, per level from 1: the character at the same position of each part
  int chosen = 0;         // -1 for base characters when built
  uint8_t invariant = 0;  // it and all its possible homologs share at most one observed state
};
// Checks the sets of complex n (n negative: set -1 - n of the table alone) and builds
// the status of their characters; the members of the sets, level by level,
// in the order the sets are met.
std::vector<int> check_ambalnsets(int n);
const std::vector<CharAlnStatus>& charalnstat();
// Warns (once per program run) when characters that may be aligned with
// each other differ in weight, additivity or costs.
void ambaln_warn_dissimilar_weights();
// Alignment minimum: the least character steps over all alignments of the
// sets of complex n plus their least origination costs; gain holds the gain
// costs of the members, p the np recoded states the outgroup may have,
// og_code per character its outgroup code of the minimum, some_ig whether
// some other taxon lacks every part; 0 when some taxon is scored in two
// levels at one position.
int do_all_aln_combs(int n, const int* gain, const int* p, int np, const uint8_t* og_code, int some_ig);
// Applies (undoes) the alignment chosen for a set.
void realize_homology(AmbalnSet& set);
void unrealize_homology(AmbalnSet& set);
// Reads (after "cost >>") the user transformation costs between parts of sets of ambiguous homology.
void read_ustranscosts();
// Writes those costs as cost >> commands; nothing when there are none.
void save_ustranscosts();

// ---------------------------------------------------------------------------
// Serial homologs (serial_homologs.cpp)
// ---------------------------------------------------------------------------

// Reads "xlinks *": streak states, members and the joint-step limit.
void link_serial_homologs();
// The discount (0 or negative) that serial-homolog record r gives the
// transformation from recoded state a to b of complex n.
int is_serial_decrease(int a, int b, int n, const LinkRecord& r);
// The largest number of members, less one, that can take a state members change into jointly.
extern int xserial_multiplier;
// Checks the serial homologs of complex n, points their trackers at the
// member positions and chooses the limits not given.
void fill_serial_trackers(int n);
// Gives the members of every set of serial homologs one weight (after resampling).
void straighten_serial_homo_wts();

// ---------------------------------------------------------------------------
// Implicit links of compact recoding (implicit_links.cpp)
// ---------------------------------------------------------------------------

// Adds temporary rules between members of the complex being recoded whose
// states never vary independently in the data.
void create_fake_links();
// Character a alone (b < 0), or the pair, may receive implicit links.
int is_cand_for_fake(int a, int b);
// Some character of complex n (every character when n < 0) has a rule comparing characters.
int have_equal_chars(int n);

// ---------------------------------------------------------------------------
// Complexes on given trees (complex_passes.cpp)
// ---------------------------------------------------------------------------

// An impossible recoded state at a node: far above any length a tree can
// have (the costs are summed in 64 bits, so that no sum is ever cut short).
inline constexpr long long nuc_no_way = 1LL << 56;
// Of complex k at a node: its down-pass cost of each recoded state, its set
// of recoded states (terminals: the compatible ones; internal nodes: the
// final ones, or the drawn one), and its down-pass optimal states.
long long* nuc_costs_at(int k, int node);
uint32_t* nuc_set_at(int k, int node);
uint32_t* nuc_down_set_at(int k, int node);
// The internal nodes of the tree whose lef and sis are built, from the root
// down (children after parents).
std::vector<int> nuc_internal_nodes();
// The cell of a member's entry: its state, the inapplicable bit, or every
// bit for a new state or an entry without homolog.
uint32_t member_cell_of_entry(int e);
// Per node the recoded state chosen in a drawn or enumerated reconstruction,
// and one member's entry there.
// Counts the layouts of the buffers of complexes (so that a walk over them
// notices when they were laid out anew under it).
extern unsigned nuc_layout_generation;
extern int* nuc_nod_values;
extern int* char_nod_values;
// Of S values: the index of one minimal entry chosen at random, the ties set
// impossible and the chosen one to 0; every minimal entry set to 0. Ties are
// taken only when the minimum is possible. list holds S ints.
int select_a_nuc_minimum(long long* values, int states, int* list);
void set_nuc_minima_to_zero(long long* values, int states, int* list);
// Draws one most parsimonious reconstruction of complex k into
// nuc_nod_values and the internal nodes' sets (the root's costs changed).
void nucleus_uppass_single_state(const int* tree, int k);
// The recoded state of node given the state chosen at its ancestor: the
// cheapest of its set from there (lowest on ties); with none chosen there,
// its lowest state, or -1 when it may be any.
int select_best_state_of_desc(int k, int node, int ancestor);
// The steps of every member of complex k on the reconstruction in
// nuc_nod_values (terminals chosen here), written to their records and
// their cells of the internal nodes.
void fill_character_steps_for_nucleus(const int* tree, int k);
// The fit (per unit of its total weight) that complex k would have with
// these steps under implied weighting.
double nuc_fit_of_steps(int k, double steps);
// The internal cells of complex k's members from its down-pass optimal sets.
void transfer_nuc_downpass(int k, const int* tree);

// The likelihood's part of the costs of the transformations of recoded
// complex n (see the data hook of the same purpose).
bool likelihood_transformation_costs(int n, int* cost, unsigned char* byuser);
// A cost link in the homolog form matches the change of a part of a higher
// level of a set from entry ea to eb by the base characters they stand for.
bool homolog_link_matches(const LinkRecord& r, int ea, int eb);
