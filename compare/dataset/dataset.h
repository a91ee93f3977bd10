// Dataset comparison (the dcomp command): two data files are read, their
// taxa, characters and states paired, one combined dataset written and read
// back, settings and cells compared and merged, the results the two data
// files imply compared, and the final merged dataset loaded.
//
// This is the face of the comparison: the state one run shares between its
// steps (settings, layout of the combined dataset, correspondence records,
// difference counters, decision presets and files, the results of the tree
// comparisons) and the operations each step offers the others. Each step
// lives in a file of its own topic in this folder; the landmark comparisons
// live in landmarks/ and are reached through DcompNeeds.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"

// ---------------------------------------------------------------------------
// Records of one run
// ---------------------------------------------------------------------------

// One combined state of a pair of characters: its state in the first
// dataset's character and in the second's (255: none on that side).
struct StatePair {
  unsigned char a = 255;
  unsigned char b = 255;
};
// The state translation list of a pair: entry c is combined state c; the list
// ends with an entry of two 255 bytes unless it holds all 32 entries.
using StateTranslation = std::array<StatePair, 32>;

// The range of a character's unweighted length on each dataset's trees.
struct CharFitRange {
  double min_first = 1e11;   // smallest length on the first dataset's trees
  double min_second = 1e11;  // smallest length on the second dataset's trees
  double max_first = 0;      // largest length on the first dataset's trees
  double max_second = 0;     // largest length on the second dataset's trees
};

// Bits of a column's difference byte (typeofdiff).
enum DiffBits : unsigned char {
  DIFF_CELLS = 1,          // observed entries differ
  DIFF_STATE_ORDER = 2,    // state order differs
  DIFF_ADDITIVITY = 4,     // additivity differs
  DIFF_WEIGHT = 8,         // weight differs
  DIFF_MISSING = 16,       // missing entries differ
  DIFF_SETTINGS = 32,      // a tree difference put down to the settings
  DIFF_BEFORE_RECODE = 64  // cells differ before recoding (also: relevant for Bremer differences)
};

// Everything one dcomp run shares between its steps. Settings are reset at
// the start of every run except where a field says otherwise; sizes, layout,
// correspondence records and counters keep their values after the run until
// the next one (the dcomp expression reads the counters).
struct DatasetComparison {
  // --- Settings of a run (options of the command) ---
  int use_string_matching = 1;  // names compared by similarity (1) or must be equal (0, "!"); kept after the run
  int compare_states = 1;       // state names take part in deciding whether two characters are the same ("-": 0)
  int complete_the_trees = 0;   // the taxa of the other dataset are placed on each tree ("+")
  int keep_added_taxa = 0;      // completed trees keep the added taxa ("++")
  int skip_svgs = 0;            // no SVG files ("]")
  int show_critical = 7;        // 1 synapomorphy criterion, 2 length criterion, 4 favouring report, 8 both criteria
  int show_scoring_diffs = 0;   // the scoring-difference report is printed (">")
  int use_taxorder = 0;         // cell differences asked taxon by taxon ("*")
  int user_wants_brems = 0;     // 1 Bremer differences with their SVG ("&"), 2 as a table ("|")
  double bremer_difflim = 0;    // smallest Bremer-support difference reported; not reset
  // Preset answers per kind of question: 'y', 'n', 'b' (data), 'i' (missing), 0 ask.
  int autoresponse_taxa = 'y';
  int autoresponse_chars = 'y';
  int autoresponse_states = 'y';
  int autoresponse_data = 'y';
  int autoresponse_settings = 'y';
  int autoresponse_stateseq = 'y';
  int autoresponse_contin = 'y';
  int autoresponse_landmarks = 'y';
  int autoresponse_missing = 'i';
  FILE* autoresponse_outfile = nullptr;  // the decisions file being recorded
  FILE* autoresponse_infile = nullptr;   // the decisions file being replayed
  bool forced_matches = false;           // a forced-matches file was named
  std::string forced_matches_filename;   // its name
  // Macro lists of ":X name" (-1: not requested): variable base and cell offset.
  int savtshared = -1, savtmatch = -1, savcshared = -1, savcmatch = -1;
  int shiftshared = 0, shiftmatch = 0, shifcshared = 0, shifcmatch = 0;
  int savetorays = 0;  // letters of one ":X" option (1 c, 2 t, 4 m, 8 s)

  // --- Names and files of a run ---
  std::string name1, name2;       // the data file names as typed; display names once shortened (wipepath)
  std::string user_taxelim_name;  // the name file (taxa left out of consensus trees), empty: none
  std::vector<unsigned char> user_taxelim_list;  // per taxon: 1 left out of consensus trees and group matching
  std::string logfilename;                       // the output file's name
  std::string outdir;            // its directory part with the final "/", or empty; every SVG goes there
  int trunamesize = 0;           // Namesize at the start of the run
  int ussilent = 0;              // the user's output suppression when the run began
  int return_topiwe = 0;         // the implied-weighting switch when the run began
  int warned_sank_chars = 0;     // the Sankoff warning was given in this run
  int warned_straightening = 0;  // the invalid-symbol warning was given in this run
  int inited_report = 0;         // report headings printed: 1 the report's, 2 the current item's
  int numdifsnow = 0;            // differences still to ask about in the current character or taxon

  // --- Layout of the combined dataset ---
  int firstax = 0, firstnc = -1, firstcont = 0;  // taxa, characters, continuous characters of the first dataset
  int sectax = 0, secnc = -1, seccont = 0;       // the same of the second
  int totcont = 0;                               // firstcont + seccont
  int totchars = 0;                              // firstnc + secnc
  int tottax = 0;                                // firstax + sectax
  int combtax = 0;                               // taxa of the combined dataset
  int contnita = 0, contenda = 0, contnitb = 0, contendb = 0;  // continuous ranges (first, second)
  int discnita = 0, discenda = 0, discnitb = 0, discendb = 0;  // other characters' ranges (first, second)
  int trees_are_fake = 0;  // 1: the first dataset's trees are made up, 2: the second's
  int firsttrees = 0;      // trees of the first dataset (first in memory)
  int sharedt = 0;         // shared taxa
  int sharedc = 0;         // shared characters

  // --- Correspondence records ---
  std::vector<std::string> totnames;  // names of the taxa of both datasets (tottax)
  std::vector<int> taxcorresp;        // per taxon of both datasets: partner, -1 unpaired, -2 forced to differ
  std::vector<int> chartochar;        // per column: partner column, -1 unpaired
  std::vector<std::optional<StateTranslation>> gmatchst;  // per column of the first dataset: none or its list
  std::vector<unsigned char> typeofdiff;                  // per column: DiffBits

  // --- Difference counters (the dcomp expression reads them) ---
  int comp_taxa = 0, comp_taxa_add = 0, comp_taxa_del = 0;
  int comp_chars = 0, comp_chars_add = 0, comp_chars_del = 0;
  int comp_states = 0, comp_weights = 0, comp_add = 0, comp_sank = 0, comp_stateseq = 0, comp_ancstate = 0;
  int comp_scales = 0;
  int comp_missing = 0, comp_missing_add = 0, comp_missing_del = 0;
  int comp_cells = 0;
  int comp_landmark = 0, comp_landmiss = 0, comp_landmiss_add = 0, comp_landmiss_del = 0;
  int comp_critical_cells = 0, comp_critical_settings = 0;
  int comp_addtax_scored = 0, comp_deltax_scored = 0;
  int unsolvable_landiffs = 0;  // landmark differences that realigning cannot remove
  int advise_realignment = 0;   // some landmark configurations combine taxon sets

  // --- Results on the trees ---
  std::vector<CharFitRange> complens;   // per column; empty: the character fits were not computed
  double atreesa = -1, atreesb = -1;    // first / second dataset's characters on the first dataset's trees
  double btreesa = -1, btreesb = -1;    // the same on the second dataset's trees
  int warn_discrepancies = 0;           // one dataset's trees differ in length for its own characters
  std::vector<uint32_t> taxuniquetoa;   // bit set over taxa: only in the first dataset
  std::vector<uint32_t> taxuniquetob;   // only in the second dataset
  std::vector<int> consfora, consforb;  // strict consensus of each dataset's trees
  int apocells = 0;                     // 32-bit words of a row of synapomorphy bits ((nc + 31) / 32)
  std::vector<uint32_t> aapobitlis;     // rows per internal node (nt .. 2nt - 1) of apocells words
  std::vector<uint32_t> bapobitlis;
  std::vector<int> nodincons;              // per node: equivalent node of the other consensus, -1 none
  std::vector<unsigned char> taxisperm;    // per taxon: 1 absent from some tree in memory
  std::vector<unsigned char> isuniquetax;  // copy of taxisperm over all trees (Bremer comparison)
  std::vector<int> addtaxlis;              // taxa absent from some tree of the second dataset, then -1
  int critical_cells = 0;                  // 32-bit words of a row of critical-cell bits
  std::vector<uint32_t> acellstat;         // per taxon, critical_cells words: critical for the first's trees
  std::vector<uint32_t> bcellstat;         // critical for the second's trees
  int numcombs = 0, bignumcombs = 0, maxnumelems = 0;  // combinations tried (bignumcombs x 1e8 + numcombs)
  int numchkdcells = 0;                                // combinations since the fit comparison began

  // --- Character and state pairing, settings (character_matching.cpp,
  // state_matching.cpp, settings_comparison.cpp, state_recoding.cpp) ---
  int somedifstats = 0;            // a pair of characters was accepted although its state names differ
  int inited_state_report = 0;     // the "States report" heading was printed in this run
  std::vector<int> stateseq_mark;  // per column: state order of the pair 0 unchanged, 1 shifted, 2 different
  // --- Bremer-support differences ---
  std::vector<signed char> exlist;    // per taxon: 1 left out of the support estimates
  std::vector<signed char> tlist;     // per tree slot: 1 swapped by the support estimates
  std::vector<int> prunconsa;         // consfora pruned of the left-out taxa
  std::vector<double> startbremsup;   // per node of consfora: support before each change
  std::vector<double> endbremsup;     // per node of consfora: support the last change ends at
  std::vector<double> abremsup;       // per node of prunconsa: supports as estimated
  std::vector<double> bbremsup;       // the same, the other change
  std::vector<double> bufdasup;       // per node: working values of the estimate
  std::vector<std::string> bremtags;  // per node of consfora: its tag text
  int filled_tags = 0;                // some tag ran out of room
  std::vector<int> treetoprocess;     // working copy of the tree being scored (nodz entries)
};
extern DatasetComparison dcomp_run;

// The names the steps use for the fields of the run.
inline int& use_string_matching = dcomp_run.use_string_matching;
inline int& compare_states = dcomp_run.compare_states;
inline int& complete_the_trees = dcomp_run.complete_the_trees;
inline int& keep_added_taxa = dcomp_run.keep_added_taxa;
inline int& skip_svgs = dcomp_run.skip_svgs;
inline int& show_critical = dcomp_run.show_critical;
inline int& show_scoring_diffs = dcomp_run.show_scoring_diffs;
inline int& use_taxorder = dcomp_run.use_taxorder;
inline int& user_wants_brems = dcomp_run.user_wants_brems;
inline double& bremer_difflim = dcomp_run.bremer_difflim;
inline int& autoresponse_taxa = dcomp_run.autoresponse_taxa;
inline int& autoresponse_chars = dcomp_run.autoresponse_chars;
inline int& autoresponse_states = dcomp_run.autoresponse_states;
inline int& autoresponse_data = dcomp_run.autoresponse_data;
inline int& autoresponse_settings = dcomp_run.autoresponse_settings;
inline int& autoresponse_stateseq = dcomp_run.autoresponse_stateseq;
inline int& autoresponse_contin = dcomp_run.autoresponse_contin;
inline int& autoresponse_landmarks = dcomp_run.autoresponse_landmarks;
inline int& autoresponse_missing = dcomp_run.autoresponse_missing;
inline FILE*& autoresponse_outfile = dcomp_run.autoresponse_outfile;
inline FILE*& autoresponse_infile = dcomp_run.autoresponse_infile;
inline int& inited_report = dcomp_run.inited_report;
inline int& numdifsnow = dcomp_run.numdifsnow;
inline int& ussilent = dcomp_run.ussilent;
inline int& firstax = dcomp_run.firstax;
inline int& firstnc = dcomp_run.firstnc;
inline int& firstcont = dcomp_run.firstcont;
inline int& sectax = dcomp_run.sectax;
inline int& secnc = dcomp_run.secnc;
inline int& seccont = dcomp_run.seccont;
inline int& totcont = dcomp_run.totcont;
inline int& totchars = dcomp_run.totchars;
inline int& tottax = dcomp_run.tottax;
inline int& combtax = dcomp_run.combtax;
inline int& trees_are_fake = dcomp_run.trees_are_fake;
inline int& firsttrees = dcomp_run.firsttrees;
inline int& sharedt = dcomp_run.sharedt;
inline int& sharedc = dcomp_run.sharedc;
inline std::vector<int>& taxcorresp = dcomp_run.taxcorresp;
inline std::vector<int>& chartochar = dcomp_run.chartochar;
inline std::vector<std::optional<StateTranslation>>& gmatchst = dcomp_run.gmatchst;
inline std::vector<unsigned char>& typeofdiff = dcomp_run.typeofdiff;
inline std::vector<CharFitRange>& complens = dcomp_run.complens;
inline std::vector<uint32_t>& taxuniquetoa = dcomp_run.taxuniquetoa;
inline std::vector<uint32_t>& taxuniquetob = dcomp_run.taxuniquetob;
inline std::vector<uint32_t>& acellstat = dcomp_run.acellstat;
inline std::vector<uint32_t>& bcellstat = dcomp_run.bcellstat;
inline int& critical_cells = dcomp_run.critical_cells;

// The display names of the two datasets.
inline const char* nam1pt() { return dcomp_run.name1.c_str(); }
inline const char* nam2pt() { return dcomp_run.name2.c_str(); }

// Puts every setting of a run back to its start value (settings the run keeps
// are kept); the command calls it before reading its options.
void reset_dcomp_settings();
// Sets every counter to 0.
void reset_dcomp_counters();

// What the comparison needs of the folders above compare/, filled in by them
// when the program starts (landmarks/, macro/, parallel/).
struct DcompNeeds {
  // Landmark configurations: compares and merges the pair of landmark
  // characters whose first-dataset column is a.
  void (*process_landmark_comparisons)(int a) = [](int) {};
  // 0 equal point by point, 2 equal once superimposed, 1 different.
  int (*landisdiff)(int taxon, int a, int b) = [](int, int, int) { return 0; };
  // The per-character landmark tables seen from character `by` on (a
  // negative `by` gives the view back), so that the characters past the
  // continuous ones can be written as a dataset of their own.
  void (*shift_landmark_characters)(int by) = [](int) {};
  // Macro lists of ":X": reads a variable reference (base and cell offset).
  void (*get_comp_list)(int* base, int* cell) = [](int*, int*) {};
  // Tests that a macro array holds n cells (errors with the label).
  void (*chk_dcomp_array)(int base, int cell, int n, const char* label) = [](int, int, int, const char*) {};
  // Sets one cell of a macro list.
  void (*setvar_for_dcomp)(int cell, int offset, int value) = [](int, int, int) {};
  bool (*macros_on)() = [] { return false; };
  // Parallel runs: refuses to run on a task; leaves parallel mode.
  void (*not_in_slave)() = [] {};
  void (*exit_parallel_mode)() = [] {};
};
extern DcompNeeds dcomp_needs;

// ---------------------------------------------------------------------------
// Layout and shared operations (layout.cpp)
// ---------------------------------------------------------------------------

int ortucura(int i);                 // column of character i of the first dataset
int curtoora(int w);                 // number within the first dataset of column w
int ortucurb(int k);                 // column of character k of the second dataset
int curtoorb(int w);                 // number within the second dataset of column w
int isfromfirst(int column);         // 1 when the column belongs to the first dataset
int isfromsecond(int column);        // the complement
int tax_from_one_matrix(int taxon);  // 1 only in the first dataset, 2 only in the second, 0 shared
void set_layout_ranges();            // the range bounds contnita .. discendb from the sizes
void chk_if_sank_chars();            // Sankoff characters become non-additive, with the warning once per run
void skiptread();                    // skips the command input up to the next ";"
void fake_a_tree(int k);             // appends the made-up tree of dataset k (0 first, 1 second)
void wipepath(std::string& name);    // keeps the part after the last "/" and drops a 4-character extension
void getpathin(const std::string& path, std::string& dir);  // the directory part with its "/"
// Runs command text quietly through the nested command loop (output dropped
// unless loud); an error there ends the whole comparison.
void run_quietly(const std::string& text, bool loud = false);
// Prints a report line in the user's output setting, then silences output again.
void report(const std::string& text);

// ---------------------------------------------------------------------------
// The command (dcomp_command.cpp) and its summary (summary.cpp)
// ---------------------------------------------------------------------------

void dcompcom();
void print_comparison_summary();
// Reads a data file again as a nested input, quietly, command word by command
// word: each word goes to on_word, which runs or skips its command and says
// whether it did; the input is then passed over up to the next letter.
// "procedure /" ends the file; its end before that is an error.
void read_data_file_by_words(const std::string& path, const std::function<bool(const char* word)>& on_word);
void skip_data_file_command();  // skips the data file's input up to the next ";" (not past the file's end)
// A file name as the command reader reads it back (blanks as "^", a leading
// option character shielded by "./"); none when no such text can carry it
// (a control character, ";", "^", ",", a quote, or too long for a name).
std::optional<std::string> command_path_text(const std::string& path);
std::string command_path(const std::string& path);  // the same; errors when there is none

// ---------------------------------------------------------------------------
// Forced matches and correspondence groups (forced_matches.cpp)
// ---------------------------------------------------------------------------

void read_forced_matches(int what);  // 0 the taxon section, 1 the character section
[[noreturn]] void readout();
void fill_correspondence_groups();

// ---------------------------------------------------------------------------
// Combined dataset output (combined_output.cpp)
// ---------------------------------------------------------------------------

// What the first reading of the data files found: the combined file has a
// section of each kind only when some file had it.
struct CombinedSections {
  bool trees = false;   // some file holds a tread command
  bool ccodes = false;  // some file holds a ccode command
  bool blocks = false;  // some dataset has data blocks
};
// Writes the combined file into the open output file (step 8 of the command);
// the data files are read again section by section.
void write_combined_file(FILE* out, const CombinedSections& found);
void reconvert_matrix();  // writes and loads the final merged dataset
void check_valid_taxon_names(int k);
void check_all_chars_named(int k);
[[noreturn]] void unnamed_err(int character, int state, int k);  // the unnamed-character errors

// ---------------------------------------------------------------------------
// Taxon matching (taxon_matching.cpp)
// ---------------------------------------------------------------------------

inline std::vector<std::string>& totnames = dcomp_run.totnames;  // names of the taxa of both datasets
void match_taxa_by_name();  // passes 1 (equal names) and 2 (taxisident); lowers combtax per pair
int taxisident(const char* name1, int num1, const char* name2, int num2);
int report_unmatched_taxa();  // the number of paired taxa of the first dataset

// ---------------------------------------------------------------------------
// Character and state matching, settings, recoding (character_matching.cpp,
// state_matching.cpp, settings_comparison.cpp, state_recoding.cpp)
// ---------------------------------------------------------------------------

// Pairs the characters of the two datasets (forced pairs, equal, then
// similar names), reports the unpaired ones and matches the states of every
// pair (chartochar, gmatchst).
void check_char_idents();
// 0 when the two names are equal without regard to case, 1 when they differ
// or either is missing.
int locasediff(const char* s1, const char* s2);
// Matches the states of the pair of columns a (first dataset) and b by name,
// asking about similar names; reports the unpaired states.
void nitstatcorresp(int a, int b);
// Compares additivity, weight and state order of column a and its partner,
// settles each difference and reorders a's state translation.
void report_unmatched_settings(int a);
// The settings of every pair compared, then the cells of both members
// recoded into the combined states.
void charmerge();
// The settings compared, and the pairs whose cells differ marked (before the
// Bremer comparison); chardomerge then recodes the cells.
void charnotmerge();
void chardomerge();

// ---------------------------------------------------------------------------
// Cells (cell_merge.cpp, continuous_comparison.cpp)
// ---------------------------------------------------------------------------

// Continuous cells: the marks of a missing and of an inapplicable entry.
inline constexpr uint32_t CONTINUOUS_MISSING = 0xffff0000u;
inline constexpr uint32_t CONTINUOUS_INAPPLICABLE = 0xfffe0000u;

void do_matrix_cell_merge();
void char_merge_cells(int a);          // every cell of the pair whose first-dataset column is a; the partner inactive
void tax_merge_cells(int t);           // every paired discrete character of taxon t
void merge_cell(int t, int a, int b);  // one cell pair settled by the cell rules
// Prints a cell difference and obtains its decision: a data question gives
// 0 (second dataset), 1 (first) or 2 (both); a missing question 0 (leave
// missing), 1 (use the observed entry) or 2 (use it, nothing printed).
int query_matrix_diffs(int t, int a, uint32_t x, uint32_t y);
// A line of the cell reports, printed in the user's output setting (ussilent).
void cell_report_line(const std::string& text);
// Adds difference bits to a column's typeofdiff (a column outside it is ignored).
void mark_difference(int column, unsigned char bits);
// What the comparison of a pair of landmark configurations found for one taxon.
enum class LandmarkFinding {
  differs,       // both copies present and different as read (comp_landmark)
  unsolvable,    // still different once superimposed (unsolvable_landiffs)
  shared_whole,  // no copy in the first dataset: the second's taken (comp_landmiss_del)
  copied_points  // every point missing in the first dataset: the second's copied (comp_landmiss_add)
};
void record_landmark_finding(LandmarkFinding what);
// Bits of advise_realignment: 1 a copy taken from the second dataset, 2 an
// aligned copy of the second replaced the first's, 4 superimposing barely
// brought a pair closer; settle_realignment_advice leaves 2 when 1 and 4 are
// both set, otherwise bit 2 alone.
void advise_realignment_bits(int bits);
void settle_realignment_advice();
// A name as the cell reports show it: its first 45 characters.
std::string cut_for_column(const char* text);

void process_continuous_comparisons(int a);
// One cell of the taxon as real values into row 0 (first dataset) or 1 of
// the comparison; its lower end (-1 inapplicable, -2 missing).
double scaled_minmax(int taxon, int character, int row);
// Rescales row 1 onto row 0 by the reference taxa t and u: 2 no taxon
// differs, 1 few differ, 0 too many differ.
int is_the_same_contin(int t, int u, int a);
// Prints the pair and asks: 1 the first dataset's values, 0 the second's, 2 both.
int query_continuous_diffs(int a, int kind);
// Writes the merged values of row source (mode 0 that row's, 1 or -1 the
// union where both have values; -1 says nothing) into a's cells.
void cont_put_b_into_a(int a, int source, int mode);

// ---------------------------------------------------------------------------
// Questions and the decisions file (queries.cpp)
// ---------------------------------------------------------------------------

// The yes/no question: a preset ('y' yes, any other letter no; 0 ask)
// decides without a trace; otherwise the replayed file's next decision or the
// yes/no/cancel box (Cancel: "User interrupt"), recorded as 'y' or 'n'.
bool decision_query(int preset, const char* title, const std::string& text);
// The five-answer question of cell differences: the preset when it is not 0;
// otherwise the replayed file's next decision or the Yes/No/Both/Accept/Reject
// box (Escape: the interruption mark is recorded, then "User interrupt"). The
// answer 'y', 'n', 'b', 'a' or 'r' (any other replayed byte is recorded as it
// is and answers 'n'). kind: the kind of question (all share one box).
int cell_decision_query(int preset, const char* title, const std::string& text, int kind);
// Ends the replay (closes the replayed file, says so on standard error): 1, or
// 0 when no file was being replayed.
int close_autoresponse_infile();
[[noreturn]] void wrongfile(const char* what);
void write_decisions_header();  // at the start of a recorded file
void check_decisions_header();  // at the start of a replayed file (wrongfile on a difference), up to its "@"
// Starts recording decisions for the file target: written beside it, it
// takes the target's place only as finish_decisions_files or
// close_decisions_files say. False when it cannot be made.
bool open_decisions_record(const std::string& target);
const std::string& decisions_record_target();  // the file the decisions being recorded are for
// At the end of a run that went well: the replayed file is closed and the
// recorded one takes its target's place (an error when that fails).
void finish_decisions_files();
// Closes both decisions files, also while an error ends the run: the recorded
// one takes its target's place when it holds a decision, else the target is
// left as it was.
void close_decisions_files();
// Closes the decisions files when the run ends, also by an error.
struct DecisionFilesCloser {
  DecisionFilesCloser() = default;
  DecisionFilesCloser(const DecisionFilesCloser&) = delete;
  DecisionFilesCloser& operator=(const DecisionFilesCloser&) = delete;
  ~DecisionFilesCloser() { close_decisions_files(); }
};
// While it lives, report lines go out in the user's own output setting (with
// the transient bit, the temporary switch off); the output setting it found
// (everything silenced, during a run) comes back when it ends.
class UserOutput {
 public:
  UserOutput();
  UserOutput(const UserOutput&) = delete;
  UserOutput& operator=(const UserOutput&) = delete;

 private:
  Keep<unsigned char> silent_;
  Keep<unsigned char> tmpsilent_;
};

// The dcomp expression (get_data_comp_stats) is declared in compare/compare.h.

// ---------------------------------------------------------------------------
// Results on the trees (fit_ranges.cpp, tree_fits.cpp, critical_cells.cpp)
// ---------------------------------------------------------------------------

void setacts(int mode);
void processtree(int tree, const unsigned char* unshared);
int thisisapo(int column, int a, int b);
int thisisambapo(int column, int a, int b, const uint32_t* sets);
void fill_taxuniques();
const char* truncnam(int column);
const char* trutruncnam(int column);
void fill_tree_interactions();
void fill_critical_length();
// Completes tree number tree of the buffer with the taxa it lacks, the
// active flags switched by setacts(mode); the result in treetoprocess.
void do_this_completion(int tree, int mode);
// The length of character c left by the last down pass (real-valued for
// continuous and landmark characters, steps otherwise), unweighted.
double char_length(int c);
// Tree tree of the buffer is in a tree group of mask (bit 1: the first
// dataset's trees, bit 2: the second's).
bool tree_of_set(int tree, uint32_t mask);
// Sets the cell of a node's matrix row at the data's cell width (node_cell of
// output/output.h reads it).
void set_node_cell(int node, int column, uint32_t value);
// Tries combinations of count candidates (sizes 1, 2, ... in lexicographic
// order, no larger size after one in which trial found a combination
// critical; with 20 candidates or more, no candidate numbered 12 or more);
// counts them. Returns whether some combination was critical.
int try_combinations(int count, const std::function<bool(const std::vector<int>&)>& trial);
// The synapomorphy search of one group (node) on one tree for own column a
// and counterpart b; marks critical cells in rows. The tree's node list is
// made here.
void guess_dacells(int a, int b, int tree, int node, std::vector<uint32_t>& rows);
// The length search on one tree over the listed nodes (tree group mask g,
// length the counterpart's length on the tree before any change).
void one_crit_len(int a, int b, int tree, std::vector<uint32_t>& rows, const std::vector<int>& listed, uint32_t g,
                  double length);
// Down passes of b then a on the tree; unless mode is 1 the down-pass sets
// kept, up passes of a then b, and unless mode is 2 the final sets of b kept.
void op2ch(int tree, int a, int b, int mode);
// The length of column on the tree after its down pass alone.
double lenachar(int tree, int column);

// ---------------------------------------------------------------------------
// Reports and diagrams (scoring_report.cpp, difference_matrix.cpp,
// synapomorphy_tags.cpp, bremer_differences.cpp)
// ---------------------------------------------------------------------------

void extra_report_scoring_diffs();
std::string shorcharnam(int c);  // the character's name, cut to 45 characters when longer than 44
void draw_difmat();
void report_tree_interactions();

// Bremer-support differences (bremer_differences.cpp). They read consfora,
// addtaxlis and isuniquetax, left by the fit comparison of both tree sets.
void evaluate_bremers();     // the whole comparison
void fill_relevant_chars();  // bit DIFF_BEFORE_RECODE on the columns whose versions differ
// Adds the entry of a column (and its counterpart, or -1) with its first
// and last change to the tag of a node of consfora.
void build_bremlist(int node, int column, int counterpart, double first, double last);
void build_tax_bremlist(int node, int taxon, double change);  // the entry of a taxon
std::string plain_tag_text(const std::string& tag);           // a coloured tag as plain text
void clean_and_show_tags_as_text();                           // tags as plain text, shown with the notes
// The commands that open the outputs the user had on and draw the tag tree.
std::string tag_display_command(int user_silent);
// The first dataset's trees copied behind slot and pruned of the left-out
// taxa (protect), copied back and pruned (retrieve), copied back (rescue).
void protect_trees(int slot);
void retrieve_trees(int slot);
void rescue_trees(int slot);
void delandit();  // every landmark character inactive

// The difference-matrix diagram: its layout values, set by draw_difmat
// before anything is written; x of drawn column k is taxwid + 12 CELLWID k,
// y of taxon r is UPSPACE + 16 r.
struct DifmatLayout {
  int CELLWID = 2;            // width factor of a column
  int taxwid = 169;           // x of the first column
  int charlabs_height = 36;   // room of the number labels
  int UPSPACE = 236;          // y of the first taxon row
  int width = 0, height = 0;  // of the picture
};
extern DifmatLayout difmat_layout;
int thiscelwid(int column, int taxon);  // characters of a cell's text
int totcnamlen(int column);             // estimated length of a column's bottom label

// Synapomorphy tag trees and the favouring-characters report.
void showthedifftype(int column);  // the five-letter difference code of a paired column, or 5 blanks
// The synapomorphy list of a group (bits over columns) as a tag text, plain
// or coloured, at most Namesize - 1 bytes.
std::string apolis_text(const uint32_t* bits, bool coloured);
void build_apolis(int node, const uint32_t* bits, bool coloured);  // apolis_text into the tag of node
// In the tag tree (a copy of consensus x), the groups that consensus y also
// has get empty tags (black branches when coloured), the others their
// synapomorphy lists (rows of lists per internal node of x).
void tag_exclusive_groups(const std::vector<int>& x, const std::vector<int>& y, const std::vector<uint32_t>& lists,
                          bool coloured);
// The command that saves the tag tree as outdir, xname, "-not-", yname and
// ".svg" (blanks written as "^"); empty when the command reader could not
// carry that path or a name holds a directory.
std::string tag_svg_command(const char* xname, const char* yname);
// Tags the groups of consensus x that consensus y lacks with their
// synapomorphy lists, then shows the tag tree as text or saves it as SVG.
void show_apos(const std::vector<int>& x, const char* xname, const std::vector<int>& y, const char* yname,
               const std::vector<uint32_t>& lists, bool coloured);
