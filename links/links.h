// Character dependences. Only what the built folders reach so far is
// declared here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Fills in the hooks of character dependences; the program calls it once at start (hooks.cpp).
void install_links();

// ---------------------------------------------------------------------------
// Link records and settings (link_model.cpp)
// ---------------------------------------------------------------------------

// State sets of rules are masks of 32 bits, bit s standing for state s (so
// rules name states 0 to 31 only): 0 stands for inapplicable, and the all
// bits of a cell (MISSING) for any state.

// One rule whose dependent character is the slot's character.
struct LinkRecord {
  // 0 a rule on states (restriction, inapplicability or group rule); 1 a
  // cost link applied when the descendant of a branch meets the condition;
  // 2 when both ends meet it; +4 some terms are changes; 8 serial homologs.
  uint32_t kind = 0;
  // Cost links between homologous characters: bit 1, and bit 2 (4) when the
  // first (second) character was marked "!"; serial homologs keep their
  // streak states here.
  uint32_t homolog_mode = 0;
  uint32_t no_start = 0;               // states the dependent may not take when it becomes applicable
  uint32_t from = 0;                   // cost links: start states (homolog form: the first character)
  uint32_t to = 0;                     // cost links: end states (homolog form: the second character)
  int term_count = 0;                  // condition terms (superordinate terms), 1 or more
  int* term_chars = nullptr;           // per term its character (xlinks_allowed entries)
  int penalty = 0;                     // 0 a hard rule; else added to (taken from) breaking combinations
  uint32_t allowed = 0;                // states allowed when the condition holds (MISSING: any; 0: inapplicable)
  char* condition = nullptr;           // the condition over term numbers (condition_size() bytes)
  uint32_t* term_sets = nullptr;       // per term the states asked (change terms: after the change)
  uint32_t* term_from_sets = nullptr;  // per change term the states before the change
  uint32_t change_terms = 0;           // bit i: term i is a change
  int member_count = 0;                // members of a group rule (0: no group)
  int* member_chars = nullptr;         // per member its character
  uint32_t* member_sets = nullptr;     // per member the states asked of it
  char* member_condition = nullptr;    // the group's own condition over member numbers
  uint16_t enum_mark = 0;              // scratch mark of the enumeration of combinations
};

// The rules of one character.
struct LinkSlot {
  int8_t count = 0;               // records in use
  int8_t saved_count = 0;         // records the user defined (count goes back to it after errors)
  LinkRecord* records = nullptr;  // xlinks_allowed records
};

// One character of a user cost of a combination: the character and its
// transformation (0 to 31 a state, 127 any state, 255 inapplicable).
struct UserCostMember {
  int character = 0;
  uint8_t from = 0;
  uint8_t to = 0;
};
// A user cost of a combination of transformations in several characters.
struct UserCostDef {
  int member_count = 0;
  int cost = -1;                      // -1 while no cost has been given
  int8_t mode = 0;                    // 0 absolute cost, 1 penalty added, -1 reward subtracted
  uint8_t applies = 0;                // the definition applies to the complex in hand
  UserCostMember* members = nullptr;  // max_nucusercosts members
};

// The settings of character dependences (set by xlinks; kept across data sets).
struct LinkSettings {
  int xlinks_allowed = 0;              // superordinates per dependent character (0: links disabled; at most 32)
  int allow_ambaln = 0;                // sets of ambiguous homology may be defined
  int disable_existing_links = 0;      // defined links are kept but ignored
  int penalty_handling = 1;            // penalised combinations: 0 skipped, 1 summed, 2 the largest
  int compact_recoding = 1;            // compatible two-state members recoded with fewer states
  int auto_correct_unobs_applics = 0;  // unobserved applicables: 0 an observed state, 1 a new state
  int keep_uninfos_up = 0;             // unique states of non-additive members: 0 all, 1 skipped, 2 combined
  int ignore_invariant_chars = 0;      // members with fewer than two observed states add no cost
  int max_nucusercosts = 24;           // members of one user cost of a combination
};
extern LinkSettings link_settings;

// The links of the data set: allocated with it when links were enabled
// before it was read, gone with it.
struct LinkData {
  LinkSlot* LinkList = nullptr;                    // per character its rules (null: links disabled)
  int slots = 0;                                   // characters the slots were laid out for
  unsigned char* add_state_to_unobsapp = nullptr;  // per character: bit 0 unobserved applicables may be a new state
  int* isinnuc = nullptr;                          // per character its complex (-1: none)
  int* preserve_uninfos = nullptr;                 // per character, for recoding unique states
  int* membstates = nullptr;                       // per character its state in the combination under test
  int* anmembstates = nullptr;                     // per character its state at the ancestor end of a transformation
  UserCostDef** nucusercosts = nullptr;            // per character xlinks_allowed user costs of combinations
  int8_t* numuscosdefs = nullptr;                  // per character its user costs in use
  int inappnucs = 0;                               // complexes of linked characters
  int n_comp_defd = 0;                             // complexes defined by the user so far
  int have_xlinks = 0;                             // some link or set of ambiguous homology exists
  int have_logical_rules = 0;                      // some rule bans combinations (penalty 0)
  int have_serial_homologs = 0;                    // some record of serial homologs has two or more terms
  int have_ambaln = 0;                             // some set of ambiguous homology is in use
  int lik_approx_needs_check = 0;                  // likelihood with dependences checks again whether it is approximate
  int warnd_trianineq = 0;                         // the warning about the triangle inequality was given
  int warnd_hard_rules = 0;                        // the warning about hard rules was given
};
extern LinkData link_data;

inline int& xlinks_allowed = link_settings.xlinks_allowed;
inline const int& allow_ambaln = link_settings.allow_ambaln;
inline const int& disable_existing_links = link_settings.disable_existing_links;
inline const int& penalty_handling = link_settings.penalty_handling;
inline const int& compact_recoding = link_settings.compact_recoding;
inline const int& auto_correct_unobs_applics = link_settings.auto_correct_unobs_applics;
inline const int& keep_uninfos_up = link_settings.keep_uninfos_up;
inline const int& ignore_invariant_chars = link_settings.ignore_invariant_chars;
inline LinkSlot* const& LinkList = link_data.LinkList;
inline unsigned char* const& add_state_to_unobsapp = link_data.add_state_to_unobsapp;
inline int*& isinnuc = link_data.isinnuc;
inline int& inappnucs = link_data.inappnucs;
inline const int& have_xlinks = link_data.have_xlinks;
inline const int& have_logical_rules = link_data.have_logical_rules;
inline const int& have_serial_homologs = link_data.have_serial_homologs;
inline const int& have_ambaln = link_data.have_ambaln;
inline const int& n_comp_defd = link_data.n_comp_defd;
inline const int& lik_approx_needs_check = link_data.lik_approx_needs_check;

// Bytes of a condition text (terminator included): 4 x xlinks_allowed.
int condition_size();
// The per-character link slots of a new data set of n characters, from the
// arena's low end (they live and die with the data set); null when links are
// disabled or n is 0.
LinkSlot* set_xlinks_mem(int n);
// Recomputes the summary flags from the current records.
void set_have_links();
// Removes the links of complexes: listed 1 reads a list of complexes from the
// command input, 0 removes all.
void xunlink(int listed);
// The complexes in effect (regrouped first when no optimisation or search
// memory is held); 0 when no links exist.
int haveXLinks();
// Every slot's count kept as its saved count, and given back (after errors).
void save_nlinks();
void retrieve_nlinks();
// The warning that steps per character are not unique when complexes exist.
void warn_non_unique_steps();
// Stops the optimisation of a complex while its reconstructions are iterated.
void not_in_iternucrecs();
// The links of the data set forgotten (the data set goes, or a new one is laid out).
void forget_links();

// What links ask of the folders above them (filled when the program starts).
struct LinksNeeds {
  // The reconstructions of a complex are being iterated (macro/); stops the
  // optimisation of a complex when the iteration ran it (clears its mark).
  bool (*iterating_reconstructions)() = [] { return false; };
  bool (*running_reconstruction_loop)() = [] { return false; };
  void (*end_reconstruction_loop)() = [] {};
  // The macro language is on.
  bool (*macros_on)() = [] { return false; };
  // Reads a reference to a macro array of an alignment (levels rows, parts
  // columns, row 0 the parts in order), copies its rows from 1 into rows and
  // gives the array's name.
  std::string (*read_alignment)(std::vector<std::vector<int>>& rows, int levels,
                                int parts) = [](std::vector<std::vector<int>>&, int, int) { return std::string(); };
  // Hands one reconstruction of a complex (its number counter, the recoded
  // state of every node) on tree tree to the iterator's body, which marks
  // the loop as running while the body runs.
  void (*hand_reconstruction)(int tree, int counter, const int* values, int complex) = [](int, int, const int*, int) {};
};
extern LinksNeeds links_needs;

// ---------------------------------------------------------------------------
// Reading link definitions (link_reader.cpp)
// ---------------------------------------------------------------------------

// Reads a link definition from the command input up to the ";" that ends
// it (single: the single-level syntax of "xlinks ="); the records it adds
// are taken back whole when the definition is refused.
void read_xlinks(bool single);
// Readers of a character reference (number or name), of one state reference
// of character c and of a state list of c (state masks).
int acharnum();
uint32_t astatenum(int c);
uint32_t astateset(int c);
// Whether names may be used for characters (and states): clears it, with a
// warning the first time, when a name begins with a reserved symbol.
void check_proper_names(bool with_states);
bool names_readable_in_links();  // the last check_proper_names allowed names
// Gives character b exactly one rule: inapplicable whenever a is in state 0
// or inapplicable.
void do_xlink_from_names(int a, int b);

// ---------------------------------------------------------------------------
// Guards and small helpers (link_guards.cpp)
// ---------------------------------------------------------------------------

// Refuses a feature while links are in force (what: the feature, "... is"):
// some active character has rules, or some set of ambiguous homology is not
// realised. Returns at once while links are disabled or switched off.
void banlinks(const char* what);
// The same test whatever the link switches (for callers that test them).
void refuse_with_links(const char* what);
// Warns about inapplicability rules whose condition holds in almost no taxon
// or in almost every one.
void check_silly_inapp_defs();
// Raises the numbers of states to the user maxima (for_likelihood: recoding
// for likelihood, where without user maxima every state counts as observed);
// the largest number raised in gtotsmax.
void follow_user_maximum_states(bool for_likelihood = false);
extern double gtotsmax;
// Weight 0 made -1 while complexes are formed, and back.
void all_null_wts_to_neg();
void all_neg_wts_to_null();
// Clears the enumeration mark of every complex number.
void unmark_isinnuc();
// The recoded states of complex n.
int giveme_nuc_nstates(int n);

// ---------------------------------------------------------------------------
// Rule evaluation (rule_evaluation.cpp)
// ---------------------------------------------------------------------------

// Member values (membstates, anmembstates): 0 inapplicable; a mask with the
// single bit of a state; n x 4 + 3 a new state n of an unobserved
// applicable; -2 a part of a set of ambiguous homology without homolog;
// -(c + 3) a part homologised with character c.
// The state index of a positive value (-1 for none).
int state_index_of(int v);
// Evaluates the text at condpt (it starts with "("): digits (non-zero true)
// joined by "&" and "|", strictly left to right, parentheses grouping;
// leaves condpt after the matching ")".
int valuator(const char*& condpt);
// Reads the number at condpt and leaves condpt after it.
int condnu(const char*& condpt);
// Whether the condition of a rule holds for the current member values (a
// term on an inactive or unweighted character counts as true, but a
// condition without comparisons needs some term that holds on its own).
int follows_the_rule(const LinkRecord& r);
// The penalised cases of the complex being recoded: one per rule of kind 0
// with a penalty and allowed states, members in order and their records in
// order; per recoded state the cases it breaks (case k at bit k % 8 of byte
// k / 8, filled by the enumeration of combinations).
struct PenaltyCases {
  int num_penalized_cases = 0;
  int* case_penalty = nullptr;                  // per case its penalty
  unsigned char** penalties_in_comb = nullptr;  // per recoded state its bit set of cases
  int comb_rows = 0;                            // the rows of penalties_in_comb
};
extern PenaltyCases penalty_cases;
// The penalised cases of the members listed, numbered in order: their
// count, their penalties written to penalties when it is given.
int sequence_penalties(const int* members, int count, int* penalties);
// The cases of the members listed laid out in penalty_cases (from the
// arena's low end, for the recoding of one complex).
void calculate_number_of_penalties(const int* members, int count);
// The penalty of recoded state k: 0 when penalties are skipped or there are
// no cases; else the sum of the penalties of its cases, or (penalty_handling
// 2) the largest of them and 0.
int giveme_penalties_in_comb(int k);
// Clears the enumeration mark of every record of the members listed.
void allpassestozero(const int* members, int count);
// The kinds of the records of complex n, OR-ed.
int dyna_link_status(int n);
// Stops with the error about members of complex n linked serially that
// differ in kind or weight (the count characters listed).
[[noreturn]] void serial_link_error(int n, const int* list, int count);

// ---------------------------------------------------------------------------
// The xlinks command (xlinks_command.cpp)
// ---------------------------------------------------------------------------

void xlinkscom();

// ---------------------------------------------------------------------------
// The vlinks command (vlinks_command.cpp, mapped_rule_check.cpp)
// ---------------------------------------------------------------------------

void vlinkscom();
// Optimises trees with the members of complexes as independent characters
// and reports the internal nodes that break the rules (the rest of "vlinks \"
// from the command input: "\" for a table, a tree list, "> group").
void test_ind_ancestors();

// ---------------------------------------------------------------------------
// Complexes of linked characters (complexes.cpp)
// ---------------------------------------------------------------------------

// One complex of dependent characters, recoded as one character whose states
// (recoded states) are the combinations of its members' states that obey
// all rules, with the cost of changing one combination into another.
// Entries of the combination table: a state number, -1 inapplicable, a
// state number + 67108864 a new state of an unobserved applicable; members
// beyond the first level of a set of ambiguous homology: -2 aligned to no
// character, -3 - c aligned to character c.
struct NucleusRecord {
  int members = 0;            // member count
  int total_weight = 0;       // sum of the members' weights
  int combinations = 0;       // recoded states S
  int set_width = 0;          // 32-bit words of a set of recoded states, (S + 31) / 32
  int lowest_adjustment = 0;  // the most negative penalty part of a transformation (at most 0)
  int* chars = nullptr;       // the member characters in member order
  int** costs = nullptr;      // S x S: row the from-state, column the to-state
  int** combs = nullptr;      // S x members: per recoded state each member's entry
  int mincost = 0;            // the least cost the complex can have on any tree
  int mandatory_extra = 0;    // the part of mincost due to forced gains and new states
  double scored_proportion = 0;
  double concavity = 0;
  double fit_factor = 0;
  double current_steps = 0;  // steps on the tree last optimised
  double score = 0;          // length (or fit) of the last pass
  int weighting_set = -1;    // weighting set of extended implied weighting (-1: none)
  int top_member = 0;        // the character heading the longest chain of dependences
  uint8_t asymmetry = 0;     // 1 asymmetric costs, 2 the root tied to the outgroup
  int extra_steps = 0;       // the members' internal steps times their weights
  int saved_extra_steps = 0;
};
// The complexes: inappnucs records, numbered in the order of their first
// start character; every call regroups from the current links and
// settings, except while optimisation or search memory is held (the
// numbering then stays that of the memory).
void find_nuclei();
extern NucleusRecord* xnuc;
// Flags of the grouping: some link record is an inapplicability rule; some
// complex has asymmetric costs.
extern int have_some_inapplicables;
extern int have_asym_nuclei;
// Recoding switches that an error clears: combinations counted, not stored;
// no triangle-inequality check of the cost matrices.
extern int skip_the_storing, skip_trian_check;

// ---------------------------------------------------------------------------
// Valid combinations, costs and the recoding of complexes (combinations.cpp,
// cost_matrix.cpp, recoding.cpp)
// ---------------------------------------------------------------------------

// Recodes every complex: grouped, checked, enumerated into its valid
// combinations and given its cost matrix and minimum cost. The tables live
// in the arena above the caller's lock level.
void pack_inapp_nuclei();
// Recodes complex n; the number of its recoded states.
int indivcombs(int n);
// Whether user costs of combinations apply to complex n (marks those that do).
int giveme_user_costs(int n);
// Whether taxon t could have complex n's members as its cells show, with
// character c's cell as it is now (1 when c has no inapplicability rule).
int can_replace_unobs_applic(int n, int t, int c);
// Builds the cost matrix of complex n with its figures (total weight, lowest
// adjustment, minimum cost, mandatory extra cost, asymmetry flags).
void alloc_and_do_inappcosts(int n);
// The least cost of complex n on any tree (gain: per member its gain cost, or null).
int min_for_nucleus(int n, const int* gain);
// Checks the triangle inequality of complex n's cost matrix (repairing the
// penalties of dynamic links, which asks for another pass).
void trianineq(int n);
// The first cost link that applies to the transformation from recoded state
// a to b of complex n; sign gets the sign of its penalty.
const LinkRecord* dynapenals(int n, int a, int b, int& sign);
// The unobserved applicable entries of the data replaced by new states (an
// optional "=" and character list read from the command input).
void replace_unobserved_applics();
// The no-start costs added to the cost matrices of all complexes.
void process_non_starters();
// The lowest and highest state of every member character.
void fill_fmin_flength();

// ---------------------------------------------------------------------------
// Complexes on given trees (complex_passes.cpp)
// ---------------------------------------------------------------------------

// Recodes all complexes and lays out their per-node cost vectors and sets.
void alloc_xinapp_optmem();
// The complexes have their per-node buffers for scoring given trees.
bool complexes_laid_out();
// Marks every complex as not yet optimised before a new optimisation.
void nullify_all_nuc_states();
// Summed integer scores of the complexes optimised in the current pass.
extern double score_in_all_nuclei;
// Per complex: 1 once its down pass ran in the current pass, 2 after its up pass.
extern unsigned char* nucisdone;
// Down pass of complex k on a tree (its score; the current steps kept in its record).
double nucleus_downpass(const int* tree, int k);
// Final sets of complex k's nodes after its down pass, written into the matrix.
void nucleus_uppass_all_states(const int* tree, int k);
// Taxon t may have combination s of complex n.
bool nucleus_taxon_may_have(int n, int t, int s);
// Under implied weighting, sets the concavity of every complex (and of its
// members), or counts its entries into its weighting set.
void set_all_nuclei_kas();
// Stores in each complex the packed weighting set of its first member when
// extended implied weighting packs sets (else -1).
void redirect_linked_steps_to_sets();
// Before a search or a sector search: each complex's current steps back to
// its extra steps under implied weighting, else 0.
void reset_all_nuc_steps();
// Rule 3 of collapsing: the down-pass optimal states of every complex kept,
// and written into its members' cells of the internal nodes.
void get_downpass_inapps_into_matrix(const int* tree);

// ---------------------------------------------------------------------------
// Reconstructions of complexes (complex_reconstructions.cpp)
// ---------------------------------------------------------------------------

// Prints the reconstructions of each complex with a member chosen in chars
// on each tree chosen in trees (byte masks), under a title per complex.
void all_recons_for_nuclei(const signed char* trees, const signed char* chars);
// Prints (or hands on) every most parsimonious reconstruction of complex k
// on tree treenum of the buffer, or one drawn at random.
void donucrecons(int k, int treenum);
// One step of the enumeration: the next internal node takes each of its
// best states in turn.
void curse_uppass();
// The reconstructions of complex k on tree treenum handed one by one to the
// iterator of scripts: all of them (n 0) or n drawn at random.
void iterate_a_nucleus_for_user(int treenum, int k, int n);
// While a reconstruction is handed on: the steps on it of the member at
// position m of its complex.
double cost_of_this_nuc_iteration(int m);
// The complex whose reconstructions are being handed to the iterator of scripts (-1: none).
int nucleus_being_iterated();

// ---------------------------------------------------------------------------
// Branches judged by complexes (complex_support.cpp)
// ---------------------------------------------------------------------------

// 1 when some complex of ambiguous homology supports the branch between
// node and its ancestor on the sets of the last optimisation (kind 1 rule 3,
// 2 ambiguous, 3 rule 1).
int some_ambaln_support(int kind, int node, int anc);
// 1 when some complex supports the branch between node and its ancestor in
// the search buffers, under the rule of a kind (1 rule 3, 2 ambiguous, 3 rule 1).
int sch_support_from_nucs(int kind, int node, int anc);
// What collapsing the branch would add to complex k: its extra cost, or
// under implied weighting its change of score.
double if_branch_lost(int k, int node, int anc);
// The sum of if_branch_lost over all complexes for the branch below node in
// the ancestor array anc.
double nuclei_cost_of_loosing_a_branch(int node, const int* anc);
// The length that complexes of ambiguous homology give the branch.
int brlen_4_ambaln(int node, int anc);

// ---------------------------------------------------------------------------
// Rule checks of terminals and internal nodes, and the fix (rule_checks.cpp)
// ---------------------------------------------------------------------------

// The heading of the violation report was printed (callers clear it before a
// series of checks).
extern int reporviols;
// The offending terminals are rewritten instead of reported (the report is
// then silent); any valid combination replaces them (very_random_replacement)
// or one of the closest.
extern int autofix_rule_violations;
extern int very_random_replacement;
// 1 when every active taxon fits some recoded state of complex n; reports
// the offenders (with the least changes while status reports are on) and
// adds them to the taxon groups of the mask groups.
int check_taxon_legality(int n, uint32_t groups);
// 1 when every internal node of tree (an ancestor array; the members' sets
// written into the node rows) fits some recoded state of complex n; the
// complex number is added to the label of every node that does not.
int check_HTU_legality(int n, const int* tree);
// Rewrites the offending terminals of every complex with valid combinations.
void autofix_complexes();
// Prints one change of the fix (state -1: a missing entry).
void report_mat_subs(int n, bool started, bool same_taxon, int taxon, int character, int state);
// Stops the command: terminals of count complexes violate the rules.
[[noreturn]] void rule_violation_msg(int count);
// The check of the set-up for scoring: offenders stop the command, or are
// rewritten while the fix is asked for (the request is then used up); none
// while triangle checks are off and no fix is asked for.
void check_terminals_or_fix();
// The quick fix: offending terminals rewritten with the closest valid
// combinations (very_random: any), the scoring memory built again from the
// fixed data; the switches it sets are given back whatever happens.
void fix_offending_terminals(int very_random);

// ---------------------------------------------------------------------------
// Listing and writing of links (link_listing.cpp, link_writer.cpp)
// ---------------------------------------------------------------------------

// Lists the links complex by complex (an optional complex number read from
// the command input: that complex alone); the complexes grouped first by the caller.
void show_curlinks();
// The character column of link tables: a blank (none while skip_nitspace is
// set) and the name cut or padded to 10, or the number as "%-10i".
extern int skip_nitspace;
std::string character_column(int c);
void ashorcname(int c);
// State s of character c as listings show it; padded: in 11 columns.
void ashorsname(int c, int s, int padded);
std::string show_nuc_state_entry(int c, int s);
// Writes the links, sets of ambiguous homology and serial homologs as xlinks
// commands ("*" next in the command input: the single-level syntax).
void save_curlinks();
// A character and a state as the writer names them (names when names are
// used in output).
std::string save_char_ref(int c);
std::string save_state_ref(int c, int s);
// Reads user costs of combinations after "xlinks :" (";" at once: lists
// them); the whole command is refused or taken.
void define_user_nuc_costs();
// Writes the user costs of combinations as "xlinks :" commands.
void save_nucusercosts();

// ---------------------------------------------------------------------------
// Complexes in searches (complex_search_buffers.cpp, complex_search_passes.cpp,
// complex_reoptimize.cpp, complex_checkers.cpp)
// ---------------------------------------------------------------------------

// Packs the complexes for searches: recoded, checked against the rules, and
// given per-node sets and cost vectors in the search numbering.
void do_nuc_pack();
// The complexes in searches. Whole-tree passes (the current steps set to
// their baseline by reset_all_nuc_steps before a down pass): the down pass
// at a node (its weighted steps); the up pass at a node (while TBR runs its
// branch data taken into its node cluster too); the root's final
// sets made its down-pass sets; a node's final sets cleared; the steps
// subtracted from a step total.
int inappdodn(int node, int tbring);
void inappdoup(int node, int tbring);
void copy_nuclei_root_states();
void clear_nuclei_final_states(int node);
extern int total_xtomin;
// The complexes' current steps kept (in nuctbrbufsteps) and given back.
void keep_nuc_steps();
void give_back_nuc_steps();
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
// The same under extended implied weighting, each complex charged by its
// class (own fit, constant weight, member of a weighting set): the checks
// (members charged through the running values of their sets), the clip
// (the saving returned, the sets' steps lowered) and the exact share of a
// move (members' steps added to their sets' running steps).
double score_checker_xxxpiwexxx_inapps(int m, int d, int mode, int rerooted, double cost, double bound);
double double_score_checker_xxxpiwexxx_inapps(int m, int x, int y, double cost, double bound);
double check_xxxpiwexxx_clip_inapps(int x, int s, int rerooted, double saving);
double check_full_score_xxxpiwexxx_inapps(int m, int d, int rerooted);
// TBR under implied weighting with asymmetric complexes, after the clip of
// clip took the subtree's attachment out of the steps: the steps of each
// asymmetric complex in every rooting of the clipped subtree, their least
// values per cluster, and the change of fit of each rooting added to its
// root change cost (with the cluster minima).
void nuc_rooting_fits(int clip);
// The steps those complexes are checked with pointed at a rooting: 0 the
// subtree's own, 1 the least over cluster at, 2 that of rerooting point at.
void nuc_rooting_steps(int kind, int at);
double check_full_score_piwe_inapps(int m, int d, int tbring);
// The complexes' sets brought up to date after a clip, insertion or move
// (start node, clipped node or -1, TBR in progress, the tree, a move being
// made).
void reoptimize_nuclei(int start, int clipped, int tbring, int* tree, int making_move);

// For complex k, what it adds to the minimum steps of the characters in no
// complex: its minimum cost less its mandatory extra cost.
double xnuc_minimum_extra(int k);

// Per character, its position among its complex's members (-1: none).
extern int* ismembnum;

// ---------------------------------------------------------------------------
// Sets of ambiguous homology (ambiguous_homology.cpp, alignments.cpp,
// part_costs.cpp)
// ---------------------------------------------------------------------------

// A set of characters of ambiguous homology: parts (groups of characters,
// all of one size) in levels; the parts of level 0 are the base parts, and
// each part of a higher level stands, in each taxon, for one of them.
struct AmbalnSet {
  uint8_t kind = 1;      // 1 invertible; 0 non-invertible (">"); 2 non-invertible and contiguous (">>")
  std::string name;      // at most 63 characters
  uint8_t allinapp = 0;  // a taxon may lack every part ("xlinks =*")
  int realised = 0;      // an alignment chosen with hambaln is applied to the data
  // Per level from 1, per base part: the part of the level matched to it (negative: none).
  std::vector<std::vector<int>> alignment;
  // While realised: the entries of taxa scored at level 0 that realising
  // wrote over in the first characters of the higher parts (taxon,
  // character, entry), put back when the set is undone.
  std::vector<std::array<uint32_t, 3>> overwritten;
  int in_use = 0;  // 0 a free record; 1 defined; 2 and 3 visited in a walk over the sets
  // Per level, per part, 32 origination costs: level 0 entry 0 the cost of a
  // base part arising; level L entry b the cost of the part homologous to
  // base part b (-1: not given, counts as 1).
  std::vector<std::vector<std::vector<int>>> costs;
  // Part-to-part user costs (only when enabled before the data): from
  // (level, part) to (level, part) at uscost_index (-1: not given).
  std::vector<int> uscosts;
  int levels = 0;                                    // base level included
  std::vector<int> groups;                           // parts per level
  int chars_per_group = 0;                           // characters of every part
  std::vector<std::vector<uint32_t>> masks;          // per level, per part: bit b, may be homologous to base part b
  std::vector<std::vector<std::string>> part_names;  // per level, per part (at most 31 characters)
  std::vector<std::vector<int>> chars;               // per level its characters, part after part
  // The index in uscosts of the cost from part p1 of level l1 to part p2 of level l2.
  int uscost_index(int l1, int p1, int l2, int p2) const;
};
// The table of sets (ambalnbassiz records, nc / 3, laid out with data read
// after "xlinks=N+"); per character its set, level and part (set -1: none;
// filled for the sets in use that are not realised).
extern AmbalnSet* ambalnbase;
extern int ambalnbassiz;
struct AmbalnPlace {
  int set = -1;
  int level = 0;
  int part = 0;
};
extern AmbalnPlace* antiambaln;
// The most levels a set may have (base level included; changed only before data).
extern int ambaln_max_levels;
constexpr int most_ambaln_levels = 32;
// The largest origination or part-to-part cost (the weights a realised alignment gives).
constexpr int most_part_cost = 1000;
// Reads a reference to a set (its number among the defined sets, or a
// prefix of its name); text is quoted in the error.
AmbalnSet* get_an_ambaln_set(const char* text);
// The n-th defined set (from 0).
AmbalnSet* giveme_ambaln_set(int n);
// The set of character c in force (null: none).
AmbalnSet* ambaln_of(int c);
// Ambiguous homologies are allowed and some character has a set in force.
int ambaln_is_on();
// The least character steps over all alignments of set s plus its least
// origination costs (0 when there is no alignment, or a taxon is scored in
// two levels at one position).
int aln_minimum_of_set(const AmbalnSet& s);
// On the tree last optimised (homology_mapping.cpp): the level of character
// c in its set of ambiguous homology (-1: in none, or not laid out); the
// state set shown for terminal n of c below its ancestor a (0xffffffff: no
// terminal of the base level); the characters homologous to c at node n
// (below a) into list (33 ints, or null), written "/(...)" after text
// (emptied first when list is given), and their count; whether a character
// of another level of c's set is applicable at node n.
int ambaln_level_of(int c);
uint32_t ambaln_terminal_states(int c, int n, int a);
int ambaln_homologs(int c, int n, int a, std::string& text, int* list);
bool ambaln_other_level_applicable(int c, int n);
std::string ambaln_part_name(int c);  // the name of the part that holds c ("" when none)
// hambaln: the most levels of a set (before data), or alignments realised and undone.
void hambalncom();
// The automatic joint-step limit of serial-homolog record r (negative), or a member weight when none applies.
int find_max_serial_penalty(const LinkRecord& r);

// ---------------------------------------------------------------------------
// The dependences as they travel to the tasks of a parallel job
// (link_transfer.cpp)
// ---------------------------------------------------------------------------

// One set of ambiguous homology: per level its parts, each part's
// characters (chars_per_group each, part after part), names, origination
// costs (level 0: one per part; higher levels: one per base part, for each
// part) and masks of possible homologies; the part-to-part costs in the
// order level, part, level, part when they are enabled.
struct AmbalnTransfer {
  int kind = 1, allinapp = 0, levels = 0, chars_per_group = 0;
  std::string name;
  std::vector<int> groups;
  std::vector<std::vector<int>> chars;
  std::vector<std::vector<std::string>> part_names;
  std::vector<std::vector<std::vector<int>>> costs;
  std::vector<std::vector<uint32_t>> masks;
  std::vector<int> uscosts;
};
// One rule of a character: its integer fields and its lists, each list
// with xlinks_allowed entries (conditions 4 x xlinks_allowed bytes).
struct RuleTransfer {
  uint32_t kind = 0, homolog_mode = 0, no_start = 0, from = 0, to = 0, allowed = 0, change_terms = 0;
  int term_count = 0, penalty = 0, member_count = 0;
  std::vector<int> term_chars, member_chars;
  std::string condition, member_condition;  // the bytes, NUL-filled
  std::vector<uint32_t> term_sets, term_from_sets, member_sets;
};
// One user cost of a combination of transformations.
struct UserCostTransfer {
  int cost = -1, mode = 0;
  std::vector<UserCostMember> members;
};
// The settings of character dependences and, when links are enabled, the
// sets, user costs and rules of every character.
struct LinkTransfer {
  int xlinks_allowed = 0, disable_existing_links = 0, auto_correct_unobs_applics = 0, keep_uninfos_up = 0,
      compact_recoding = 0, allow_ambaln = 0, allow_ustranscosts = 0, ambaln_max_levels = 0, penalty_handling = 0;
  std::vector<int> set_of;           // per character, the index of the set that holds it (-1: none)
  std::vector<AmbalnTransfer> sets;  // by index (only the indices used are filled)
  std::vector<int> sets_used;        // per index: 1 when the set travels
  std::vector<std::vector<UserCostTransfer>> user_costs;  // per character
  std::vector<int> counts, saved_counts;                  // per character, the rules in use and those the user defined
  std::vector<std::vector<RuleTransfer>> rules;           // per character, as many as the larger count
};
// The dependences in force (with the characters' sets taken from the sets'
// own lists, so that sets of inactive characters travel too). Errs when a
// set has an alignment realised in the data, which cannot travel.
LinkTransfer link_transfer();
// In a task: puts the settings in force before the data set is laid out
// (the slots and tables of the data follow them).
void put_link_settings(const LinkTransfer& t);
// In a task, once the slots of the data are laid out: fills the sets, user
// costs and rules from t, which the caller has checked.
void put_link_transfer(const LinkTransfer& t);
