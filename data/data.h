// The data matrix and character settings: the loaded dataset, its names,
// groups and blocks, the native matrix reader and writer, the character
// settings and the values derived from them. This header is the face of the
// data layer for the folders above it; what only the data layer uses is in
// data/data_private.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/core.h"

// ---------------------------------------------------------------------------
// The loaded dataset (dataset.cpp)
// ---------------------------------------------------------------------------

// One character's settings and derived values.
struct CharCode {
  int32_t states = 0;         // states observed in the counted taxa (bit k = state k)
  int32_t shared_states = 0;  // states observed in two or more counted taxa
  int32_t readmark = 0;       // set by every data reader
  int32_t maxsteps = 0;       // maximum possible steps (compared unsigned)
  int32_t haspoly = 0;        // a counted cell is polymorphic
  int32_t minsteps = 0;       // minimum possible steps
  int32_t weight = 1;         // 1 to 1000
  int32_t savedweight = 1;    // the weight as it was before the search packing multiplied it
  int32_t usermin = 0;        // user minimum steps (0 = none)
  int32_t cursteps = 0;       // steps on the tree last optimised
  double charfit = 0;         // score left by the last likelihood/self-weighting/complex evaluation
  double auxsteps = 0;        // continuous: steps in units; landmark: maximum steps
  double contmin = -1;        // continuous: minimum steps in units
  double contmax = -1;        // continuous: maximum steps in units
  int32_t numstates = 0;      // highest observed state + 1 over the counted taxa
  int32_t allstates = 0;      // highest state + 1 over all taxa with data
  uint8_t datatype = 0;       // 0, 1 numeric, 2 DNA, 4 proteins, 8 continuous, 16 landmark
  uint8_t continuous = 0;
  uint8_t active = 1;
  uint8_t additive = 0;
  uint8_t sankoff = 0;
  uint8_t cstree = 0;
  uint8_t autosank = 0;
  uint8_t informative = 0;
  uint8_t ancestral = 0;
  uint8_t fewstates = 0;
  uint8_t changed = 1;
  uint8_t permuted = 0;
  int32_t internal = 0;  // internal steps under implied weighting, 0 to 100
  uint8_t packed = 0;
  uint8_t packed_alt = 0;
  int32_t block = 0;          // data block (1 to nblocks; 0 = one block)
  int32_t** costs = nullptr;  // maxstate x maxstate step matrix, while Sankoff characters are allowed
  uint8_t asymmetric = 0;     // some cost of the step matrix differs from its reverse
  int32_t costunit = 1;       // smallest cost between two different states (at least 1)
  double usermaxstate = -1;   // user maximum state of a Sankoff character (negative = none)
  // A structure character recoded with its dependent characters into one
  // Sankoff character: its former gain cost in the low 10 bits and, when the
  // loss cost was not 1, that cost shifted left by 10 (-1: not recoded); its
  // former Sankoff flag in bit 0, when its weight went into the costs that
  // weight in bits 1 to 15, and its former ancestral-state mark in bit 16.
  double former_costs = -1;
  double former_sankoff = 0;
};
struct CladeShrink;
struct ContScale;
// The data set: its sizes, taxa, characters, names, matrix rows, character settings and groups.
struct DataSet {
  int nt = 0;                            // taxa of the data set
  int nc = 0;                            // characters of the data set
  int nodz = 0;                          // node slots of a tree (2 nt - 1)
  int root = 0;                          // the root's number (2 nt - 2)
  int ccodetag = 0;                      // non-zero while the derived values are up to date
  uint16_t** matrix = nullptr;           // the rows of the taxa as 16-bit cells
  uint8_t** matrix1 = nullptr;           // the same rows as 8-bit cells
  uint32_t** matrix4 = nullptr;          // the same rows as 32-bit cells
  uint8_t* taxact = nullptr;             // 1 = taxon active
  CharCode* charcodes = nullptr;         // the settings and derived values of the nc characters
  CharCode* oldccodes = nullptr;         // the stored default settings of the characters (nc records)
  char** taxname = nullptr;              // taxon names, Namesize bytes each (nodz + 1 entries)
  char** charnames = nullptr;            // character names (none = unnamed)
  char*** statenames = nullptr;          // state names per character
  int* ladd = nullptr;                   // per-taxon marks left by references that name several taxa
  CladeShrink* tshrink = nullptr;        // nt records while shrinking is allowed
  int have_some_shrinks = 0;             // shrunk clades defined and shown (0: every clade shown)
  uint32_t* taxgroup = nullptr;          // per taxon its groups (bit g = member of group g)
  uint32_t* chargroup = nullptr;         // per character its groups (bit g = member of group g)
  char** taxgroupname = nullptr;         // the 32 names of taxon groups
  char** chargroupname = nullptr;        // the 32 names of character groups
  uint8_t have_sankoff = 0;              // some character is Sankoff (set by set_charcodes)
  int num_continuous_chars = 0;          // one past the last active continuous character
  ContScale* cont_scale_back = nullptr;  // per leading continuous character its original scale (null: none)
  uint32_t taxgroupdef = 0;              // defined taxon groups (bit g = group g defined)
  uint32_t chargroupdef = 0;             // defined character groups (bit g = group g defined)
};
extern DataSet data_set;
// Puts a data set made otherwise than by a reader (a sector's) in force and
// gives back the one it replaces.
DataSet swap_data_set(const DataSet& next);
// The data set and the weighting switches back to their start-up values (for
// test fixtures that lent them arrays of their own).
void reset_data_records();
// The stored default settings of the characters (ckeep), nc records.
inline CharCode* const& oldccodes = data_set.oldccodes;
// The stored settings of a data set made otherwise than by a reader (a
// sector's): nc records laid out anew, holding the current settings.
void lay_out_stored_settings();

inline const int& nt = data_set.nt;
inline const int& nc = data_set.nc;  // taxa and characters of the data set
inline const int& nodz = data_set.nodz;
inline const int& root = data_set.root;              // node slots of a tree (2 nt - 1) and the root's number (2 nt - 2)
extern int celldim;                                  // bytes per cell: 1, 2 or 4
extern int maxstate;                                 // 8 x celldim
extern uint32_t MISSING;                             // all bits of a cell
extern uint64_t INAPPSET;                            // all state bits but the top one of a cell
inline uint16_t** const& matrix = data_set.matrix;   // the rows of the taxa as 16-bit cells
inline uint8_t** const& matrix1 = data_set.matrix1;  // the same rows as 8-bit cells
inline uint32_t** const& matrix4 = data_set.matrix4;  // the same rows as 32-bit cells
inline char** const& taxname = data_set.taxname;      // taxon names, Namesize bytes each (nodz + 1 entries)
// nt and nodz for the guard's life: those of a tree set of taxa terminals,
// or (taxa < 0) as they are.
struct TaxaInForce {
  Keep<int> taxa, nodes;
};
[[nodiscard]] TaxaInForce keep_taxa_in_force(int taxa);
[[nodiscard]] TaxaInForce keep_taxa_in_force(int taxa, int slots);  // nt = taxa and nodz = slots for the guard's life
[[nodiscard]] Keep<int> keep_root_node(int node);                   // root for the guard's life
// nt and nc of the data set a reader lays out or cuts down to what it read.
void set_data_dimensions(int taxa, int characters);
void size_trees_for_taxa();                                    // nodz and root for nt taxa
[[nodiscard]] Keep<int> keep_taxon_count(int taxa);            // nt alone for the guard's life
[[nodiscard]] Keep<int> keep_character_count(int characters);  // nc alone for the guard's life
[[nodiscard]] Keep<char**> keep_taxname(char** names);         // the taxon names for the guard's life
inline uint8_t* const& taxact = data_set.taxact;               // 1 = taxon active
inline CharCode* const& charcodes = data_set.charcodes;        // the settings and derived values of the nc characters
// Renames a character and its states from the command input: its number,
// then up to ";" its new name and its state names (as cnames + does).
void auto_define_charname();
extern std::string dataname;                  // name of the data set (input file name, or a generated name)
void name_data_set(const std::string& name);  // dataname
extern uint16_t* ancstates;                   // the outgroup's row (16-bit cells)
extern uint8_t* ancstates1;                   // the same row as 8-bit cells
extern uint32_t* ancstates4;                  // the same row as 32-bit cells
// Lock tags of the data: the matrix alone, the data with the tree buffer,
// and the character-name store.
extern unsigned datatag, datonlytag, cnamestag;
// The three tags, set aside and given back whole (a sectorial search's levels).
struct DataTags {
  unsigned data, datonly, cnames;
};
DataTags data_tags();
void restore_data_tags(const DataTags& tags);
void clear_character_names_tag();                // cnamestag 0: no character-name store locked
inline const int& ccodetag = data_set.ccodetag;  // non-zero while the derived values are up to date
void derived_values_out_of_date();               // clears ccodetag: set_charcodes computes them again
void derived_values_up_to_date();                // sets ccodetag (set_charcodes, when done)
extern int nblocks;                              // data blocks (0: the data were read in one block)
void set_block_count(int blocks);                // nblocks
// The data block from which the window's character selections are made (0:
// none, all characters offered).
extern int active_block;
void set_active_block(int block);  // active_block
extern char** blockname;           // nblocks + 1 entries: 0 = "all"
extern int outgroup;               // the taxon the trees are rooted on
void set_outgroup(int taxon);      // outgroup alone (change_outgroup also releases what depends on it)
extern int usetaxnames;            // output names taxa by name (1) or by number (0)
void use_taxon_names(int on);      // usetaxnames
inline char** const& charnames = data_set.charnames;     // character names (none = unnamed)
inline char*** const& statenames = data_set.statenames;  // state names per character
// Moves the pointers to the character names, and to the state names and
// block names when they lie in the moved block, by d bytes.
void shift_name_tables(ptrdiff_t d, bool states_inside, bool blocks_inside);
// Settings and state of the data set that the window's menus show.
extern int data_type;             // 1 numeric, 2 DNA, 4 proteins, 8 continuous, 16 landmark
extern int read_gaps_as_missing;  // gaps of DNA and protein data read as missing (1)
// A new data set of missing entries in place of the current one (the
// window's new matrix): characters by taxa, the first continuous of them
// continuous, discrete cells of cell_bytes bytes. Errors as the reader's.
void make_empty_matrix(int characters, int taxa, int continuous, int cell_bytes);
// The data type and the bytes of a cell (maxstate follows) of the matrix a
// reader lays out.
void set_cell_format(int type, int cell_bytes);
void set_data_type(int type);  // data_type alone
// The type of the discrete characters that the generators of data make: the
// type of the data being read when that is DNA or proteins, else numeric
// (landmark configurations are never generated, and continuous cells only by
// the random matrix).
int generated_data_type();
[[nodiscard]] Keep<int> keep_data_type(int type);  // data_type for the guard's life
// The continuous flag of character c for the guard's life (nothing changes
// when the data set has no character c).
[[nodiscard]] Keep<uint8_t> keep_continuous_flag(int c, int on);
void read_gaps_as_missing_data(bool missing);                // read_gaps_as_missing
inline const uint8_t& have_sankoff = data_set.have_sankoff;  // some character is Sankoff (set by set_charcodes)
// have_sankoff and num_continuous_chars: no character counted yet, then
// character c counted (set_charcodes goes through the characters in order).
void clear_character_kinds();
void count_character_kind(int c);

// One weighting set of extended implied weighting (nc of them in xdopiwe_setlist).
struct WeightingSet {
  uint32_t total_weight = 0;    // weights of the set's active characters
  uint32_t extra_range = 0;     // sum of weight x (maximum - minimum steps)
  double* fit_table = nullptr;  // fit for each number of extra steps (user weighting function)
  double full_base = 0;         // extra steps held before any tree is scored, full data
  double pre_clip_steps = 0;    // extra steps before the clip (relative fit differences)
  double pre_clip_fit = 0;      // fit of those extra steps
  double outside_sector = 0;    // extra steps in the characters outside the current sector
  double reduced_base = 0;      // base used when the data are reduced
  double current_steps = 0;     // extra steps accumulated on the tree being scored
  double saved_steps = 0;       // copy kept before a subtree is clipped
  double fit = 0;               // fit on the last tree; observed entries while concavities are derived
  double possible = 0;          // possible entries while concavities are derived
  double concavity = 0;         // the set's k
  double factor = 0;            // (k + 1) / (konk + 1)
  double running_steps = 0;     // extra steps of the move being priced (while stamp is current)
  double running_fit = 0;       // fit of those extra steps
  int32_t stamp = 0;            // the running values belong to the check with this stamp
};

// A named group of taxa shown as one line in tree drawings.
struct CladeShrink {
  uint32_t* taxa = nullptr;  // bit set over taxa, (nt + 31) / 32 words
  char* name = nullptr;      // Namesize bytes
  int32_t count = 0;         // taxa in the set
  int32_t shown = 0;         // 1 = drawn shrunk
  double mean = 0;           // mean of the taxon numbers in the set
  int32_t defined = 0;       // 1 = the record holds a group
};
inline CladeShrink* const& tshrink = data_set.tshrink;  // nt records while shrinking is allowed
inline const int& have_some_shrinks =
    data_set.have_some_shrinks;  // shrunk clades defined and shown (0: drawings show every clade)
[[nodiscard]] Keep<int> keep_have_some_shrinks(int value);  // have_some_shrinks for the guard's life
void recount_shrinks();                                     // have_some_shrinks: the records both defined and shown
extern int allow_shrinkings;  // 0 not allowed, 1 allowed (table exists), 2 from the next data set
extern int nexshrink;         // the record that the next "+" of a shrunk-clade reference takes
// Shrinking of clades allowed (from the next data set on when it was not) or
// forbidden, with no shrunk clade shown any more.
void allow_clade_shrinking(bool on);
void clear_clade_shrinks();        // no shrunk clade defined or shown
void set_next_shrink(int record);  // nexshrink
int take_next_shrink();            // the record a "+" takes (nexshrink, then the next, round after nt)

// Taxon and character group sets: one word per taxon / character (bit g =
// member of group g).
inline uint32_t* const& taxgroup = data_set.taxgroup;
inline uint32_t* const& chargroup = data_set.chargroup;
// Points the group sets at words the tree buffer laid out (nt and nc words).
void place_group_words(uint32_t* taxa_words, uint32_t* character_words);
// Defined taxon and character groups (bit g = group g defined).
inline const uint32_t& taxgroupdef = data_set.taxgroupdef;
inline const uint32_t& chargroupdef = data_set.chargroupdef;
void mark_taxon_group_defined(int group);                        // sets the group's bit of taxgroupdef
void mark_character_group_defined(int group);                    // sets the group's bit of chargroupdef
void set_taxon_group_member(int taxon, int group, bool member);  // a taxon's bit of a taxon group
// The taxon groups as they stand when the guard starts (every taxon's group
// word and the defined groups), given back when it ends; nothing is given
// back when the data set was laid out anew meanwhile.
class TaxonGroupsKept {
 public:
  TaxonGroupsKept();
  ~TaxonGroupsKept();
  TaxonGroupsKept(const TaxonGroupsKept&) = delete;
  TaxonGroupsKept& operator=(const TaxonGroupsKept&) = delete;

 private:
  uint32_t* words_;
  uint32_t defined_;
  std::vector<uint32_t> saved_;
};
void set_taxon_groups_defined(uint32_t bits);  // taxgroupdef (a saved word given back)
// The 32 group names of taxa and of characters, Namesize bytes each.
inline char** const& taxgroupname = data_set.taxgroupname;
inline char** const& chargroupname = data_set.chargroupname;

// Set while a reader lays out a new data set (datamem clears it once the
// folders above have laid out theirs).
extern int reading_a_new_data_set;
// Per-taxon marks left by taxon references that name several taxa.
inline int* const& ladd = data_set.ladd;
// Discards the data set when one is loaded.
void erase_data();
// Handler of `xwipe`.
void xwipecom();
// Takes the typo-matching matrix again (locked) when matching is on and its
// lock level was released.
void retake_typo_matrix(bool typos_on);
// The taxon names in force become the ones an abandoned command gives back
// (also when a sector's data set replaces the data and when it goes).
void reset_taxname_reset();
// Points ancstates, ancstates1 and ancstates4 at the outgroup's row.
void set_ancstates_ptrs();
// The cell of a taxon and character, at the cell width in force (MISSING
// beyond the matrix).
uint32_t matrix_cell(int taxon, int c);
void set_matrix_cell(int taxon, int c, uint32_t value);
// Sets the nc cells of a taxon's row from cells, one value a character, at
// the cell width in force (nothing beyond the matrix). Cells of the width in
// force are copied as they are.
void set_matrix_row(int taxon, const uint32_t* cells);
void set_matrix_row(int taxon, const uint16_t* cells);
void set_matrix_row(int taxon, const uint8_t* cells);
// The cell of any node's row, internal nodes included, unchecked.
uint32_t node_row_cell(int node, int c);
void set_node_row_cell(int node, int c, uint32_t value);

// ---------------------------------------------------------------------------
// Building a data set (dataset.cpp, matrix_reader.cpp, names.cpp)
// ---------------------------------------------------------------------------
//
// A reader that builds a new data set outside this layer (NEXUS, FASTA, the
// matrix representation of trees) goes through these steps in this order:
// start_new_data_set, then (with typo matching on) release_typo_matrix, then
// nt, nc, celldim and maxstate set and lay_out_data_set (or
// size_arena_for_data and datamem's layout through it), set_read_defaults,
// the cells written, initialize_mask and set_state_mask, and at last
// finish_data_read. wipe_dataset discards what a failed reader laid out.

extern int types_read;                               // or of the types met while reading
void set_types_read(int types);                      // types_read
[[nodiscard]] Keep<int> keep_types_read(int types);  // types_read for the guard's life
// Discards the data set and everything locked after it.
void wipe_dataset();
// Column type check of one cell symbol of DNA or protein data.
void checkalpha(int symbol, int taxon, int character);
// What every data reader sets once the new data set is laid out: no names or
// continuous scales yet, the outgroup row as taxon 0's, and each character's
// settings (weight 1, active, non-additive, unit costs...) with the data type.
void set_read_defaults(int type);
// Character c becomes a landmark configuration (type 16, additive, not
// Sankoff), as the landmark block reader defines it.
void make_landmark_character(int c);
// The set-up that ends every reader that builds a data set: derived values,
// stored settings, outgroup 0, the data locked, groups named, what the
// folders above set up on a new data set, locked with it.
void finish_data_read(bool typos_on);
// What every reader does before it reads the dimensions of a new data set:
// no shrunk clades or continuous characters yet, and the folders above forget
// the settings tied to the old characters.
void start_new_data_set();
// Sets nodz and root for nt, prints the memory estimate and returns it; when
// automatic sizing is on and the free arena is less than four times the
// estimate, makes a new arena of that size.
uint64_t size_arena_for_data();
// The refusal of size_arena_for_data for a data set of taxa by characters
// (of the cell width and state count in force), made before a reader keeps
// anything of such a data set; the data set in memory stays as it is.
void refuse_data_beyond_machine(int taxa, int characters);
// Sizes the arena as size_arena_for_data does and lays out
// the data set from the low end.
void lay_out_data_set();
// datamem for the new data set of a reader that sized the arena itself.
void datamem_for_new_data_set();
// Lays out every per-data-set array for the current nt, nc, nodz, celldim,
// maxstate and Namesize, from the low end of the arena, and raises the
// layout events for the folders above.
void datamem();
// The line that an error adds once a reader has discarded the data set it
// replaces (replaced: one was loaded): nothing is loaded until a matrix is
// read whole. None when no data set was loaded before.
inline const char* no_data_note(bool replaced) { return replaced ? "No data are loaded now" : ""; }
// The taxon names of one matrix as the file wrote them. A reader stores a
// name cut to Namesize - 1 characters, with "+", "/" and "-" (and in FASTA
// blanks) made "_": two different names could thereby become one, and trees
// and later blocks would then find one taxon where the file meant two. The
// readers refuse such a matrix, naming both taxa. A name written twice alike
// is not this reader's business.
class WrittenNames {
 public:
  // Taxon t is stored as stored, written as written: an error when another
  // taxon is stored alike under a different written name.
  void add(int taxon, const std::string& stored, const std::string& written);
  // A row of block `block`, written as written, was found to be taxon t by
  // its stored name: an error when the row's name was cut and the taxon was
  // written otherwise (the two are different taxa).
  void check_row(int taxon, const std::string& written, int block) const;
  // The written names, by taxon.
  const std::vector<std::string>& as_written() const { return written_; }

 private:
  std::vector<std::string> written_;                // per taxon, its name as written
  std::unordered_map<std::string, int> by_stored_;  // first taxon stored under each name
};
// Fills tmpmask for celldim and data_type; sets MISSING and INAPPSET.
void initialize_mask();
// Fills the output symbol tables from types_read.
void set_state_mask();
// The settings become the stored default; run by every reader after reading.
void store_ccode();
// Gives the characters of a new data set the names listed (the store replaced whole).
void name_characters(const std::vector<std::string>& names);
// The same with the names of their states (an empty string: unnamed).
void name_characters_and_states(const std::vector<std::string>& names,
                                const std::vector<std::vector<std::string>>& states);

// ---------------------------------------------------------------------------
// Native matrix format and reader (matrix_reader.cpp)
// ---------------------------------------------------------------------------

// Reading table: the state set each symbol stands for (0 = not a state symbol).
extern uint32_t tmpmask[257];
// Per state number, the highest-coded symbol that stands for that state alone.
extern unsigned char anti_mask[33];
// Output symbols of the states: numeric (0-9, A-V), DNA (AGCT-), proteins.
extern char state_mask[33], dna_mask[6], prot_mask[23];
// Handler of `xread`.
void xreadcom();

// ---------------------------------------------------------------------------
// Character settings and the ccode command (character_settings.cpp)
// ---------------------------------------------------------------------------

inline const int& num_continuous_chars =
    data_set.num_continuous_chars;  // one past the last active continuous character (they come first)
extern int actlandnc;               // some landmark character is active (set by set_charcodes)
extern int32_t* san_state_coex;     // maxstate words lent during set_charcodes / set_one_charcode
// The data view of a pass over characters that are not the data's (the
// dummies of a tree) for the guard's life: count characters with records as
// their settings, no implied weighting, no continuous or landmark characters.
struct ForeignCharacters {
  Keep<int> characters;
  Keep<CharCode*> records;
  Keep<int> weighting, continuous, landmarks;
};
[[nodiscard]] ForeignCharacters keep_foreign_characters(int count, CharCode* records);

// Handler of `ccode`.
void ccodecom();
// Prints the settings of every character in the form of a ccode command.
void display_charcodes();
// Handler of `ckeep`: the settings become the stored default once data are loaded.
void ckeepcom();
// Brings the derived values of all changed characters up to date; no-op while ccodetag is set.
void set_charcodes();

// Recomputes the derived values of one character, whatever its flags.
void set_one_charcode(int ch);
// Only character ch active for the guard's life (a script's state sets of
// one character); the activity of every character is given back after.
class OnlyCharacterActive {
 public:
  explicit OnlyCharacterActive(int ch);
  ~OnlyCharacterActive();
  OnlyCharacterActive(const OnlyCharacterActive&) = delete;
  OnlyCharacterActive& operator=(const OnlyCharacterActive&) = delete;

 private:
  std::vector<uint8_t> saved_;
};

// While set, the derived values count only the active taxa (the tables of
// `minmax -` and standardisation); an error puts it back to 0.
extern int check_only_active_taxa;
[[nodiscard]] Keep<int> keep_check_only_active_taxa(int value);  // check_only_active_taxa for the guard's life
void count_only_active_taxa(int on);                             // check_only_active_taxa (minmax over the active taxa)
void set_active_landmarks(int on);                               // actlandnc (the derived values find active landmarks)
[[nodiscard]] Keep<int> keep_active_landmarks(int on);           // actlandnc for the guard's life
// Minima of non-additive characters found exactly (1, `nstates exactmin`)
// or heuristically (0).
extern int use_exact_mincalc;

// ---------------------------------------------------------------------------
// State counts and data types: nstates (data_types.cpp)
// ---------------------------------------------------------------------------

extern int display_in_original_scale;  // continuous values shown in the scale they were read in
// Handler of `nstates`.
void nstatescom();

// ---------------------------------------------------------------------------
// Scaling and standardisation of continuous characters (continuous_scaling.cpp)
// ---------------------------------------------------------------------------

// How the stored thousandths of a leading continuous character map back to
// the values as read.
struct ContScale {
  double scale = 1;     // stored units per thousandth of the original value
  double shift = 0;     // original value of stored 0
  double logscale = 0;  // > 0: log form; original = exp(stored * logscale + logshift)
  double logshift = 0;  // natural logarithm of the original value of stored 0 in log form
};
// One record per leading continuous character (nc when the reader rescaled);
// null without continuous characters. Lives in the data set's memory.
inline ContScale* const& cont_scale_back = data_set.cont_scale_back;
// The value as read of a stored value of a character (thousandths unless rescaled).
double give_cont_scale_back(int character, double stored);

// ---------------------------------------------------------------------------
// Weighting switches (weighting_switches.cpp); the piwe command that sets
// them lives in optim
// ---------------------------------------------------------------------------

// Which weighting the analysis uses.
struct WeightingSwitches {
  int dopiwe = 0;    // implied weighting is in effect
  int doautowt = 0;  // self-weighted optimisation (only with implied weighting)
};
extern WeightingSwitches weighting_switches;

// Implied weighting is in effect; auto-weighted (self-weighted)
// optimisation, in effect only together with implied weighting.
inline const int& dopiwe = weighting_switches.dopiwe;
inline const int& doautowt = weighting_switches.doautowt;
[[nodiscard]] Keep<int> keep_dopiwe(int value);  // dopiwe for the guard's life
// dopiwe and doautowt for the guard's life.
[[nodiscard]] Keep<WeightingSwitches> keep_weighting_switches(int implied, int autoweighted);
void use_implied_weighting(int on);                          // dopiwe alone (piwe also discards the scoring memory)
void turn_implied_weighting_on();                            // dopiwe (individual concavities need it)
void set_weighting_switches(int implied, int autoweighted);  // dopiwe and doautowt (the piwe command)

// ---------------------------------------------------------------------------
// Taxon and character names (names.cpp)
// ---------------------------------------------------------------------------

extern char use_charnames;                               // character and state names are used in output
void use_character_names(int on);                        // use_charnames
[[nodiscard]] Keep<char> keep_use_charnames(int value);  // use_charnames for the guard's life
// A taxon's name as output cuts it (max_namesize_on_output); valid until the next call.
const char* taxname_out(int taxon);
// Writes the character names as a cnames command ('*' all, '!' the active
// characters under their numbers in the order written).
void save_all_charnames(int mode);
// Handlers of `cnames`, `taxname`, `taxlabels` and `taxcode`.
void cnamescom();
void taxnamecom();
void taxnamescom();
void taxcodecom();
// Every taxon active again; when that changed anything, the memory built for
// the old set of active taxa goes as after taxcode.
void activate_all_taxa();

// ---------------------------------------------------------------------------
// Groups of taxa, characters and hosts (groups.cpp)
// ---------------------------------------------------------------------------

// Handlers of `agroup` and `xgroup`.
void agroupcom();
void xgroupcom();

// The one group reader shared by the group commands of taxa, characters,
// hosts and trees.
// One kind of group and where its memberships, definitions and names live.
// Group g of an item is bit g % 32 of word g / 32 of the item's set.
struct GroupKind {
  enum Which { Taxa, Characters, Hosts, Trees };
  Which which = Taxa;
  const char* kind = "taxa";    // kind word of messages and listings
  int ngroups = 32;             // groups of the kind
  int count = 0;                // items of the kind
  char** names = nullptr;       // ngroups names of Namesize bytes
  char** itemnames = nullptr;   // count item names (null: unnamed items)
  uint32_t* words = nullptr;    // one word per item (the 32-group kinds)
  uint32_t** sets = nullptr;    // per tree, its words (trees)
  uint32_t* defined = nullptr;  // defined-group words
  // Trees only: the group the next automatic filing takes, and the reader
  // of a condition word ("mono", "len"...) that marks the trees meeting it
  // in selection (optimised: the scoring memory is prepared in this command).
  int* next_auto = nullptr;
  void (*tree_condition)(std::vector<unsigned char>& selection, bool& optimised) = nullptr;

  uint32_t* set_of(int item) const { return sets ? sets[item] : words + item; }
  bool in(int item, int g) const { return (set_of(item)[g / 32] >> (g % 32)) & 1; }
  void put(int item, int g, bool on) const {
    const uint32_t bit = uint32_t{1} << (g % 32);
    uint32_t& w = set_of(item)[g / 32];
    w = on ? (w | bit) : (w & ~bit);
  }
  bool is_defined(int g) const { return (defined[g / 32] >> (g % 32)) & 1; }
  void define(int g, bool on) const {
    const uint32_t bit = uint32_t{1} << (g % 32);
    defined[g / 32] = on ? (defined[g / 32] | bit) : (defined[g / 32] & ~bit);
  }
};

// Reads one or more definitions, the first operator still unread, up to ";"
// (left unread) and carries them out.
void read_group_definitions(const GroupKind& k);
// Reads group numbers, ranges and names up to ";" and undefines those groups;
// the "-" is taken already.
void undefine_group_list(const GroupKind& k);
// The listing or, after "*" or "!" (taken here), the command form.
void write_groups(const GroupKind& k);
// The rest of a group command after its kind: a listing, "-" undefining,
// "/" (characters only) the groups of the data blocks, or definitions.
void group_command(const GroupKind& k);

// ---------------------------------------------------------------------------
// Data blocks (blocks.cpp)
// ---------------------------------------------------------------------------

// Handler of `blocks`; also run by the dataset comparison and merge.
void blockscom();

// Handler of `xperm` (data_editing.cpp).
void xpermcom();
// Character c's cells were changed in place (the window's data editors):
// its derived values are computed again by the next set_charcodes, and the
// optimisation and search memory built on the cells goes (data_editing.cpp).
void character_cells_changed(int c);
// Handler of `rcompl` (reverse_complements.cpp).
void rcomplcom();
// Handler of `dmerge` (data_merging.cpp).
void xmergecom();

// ---------------------------------------------------------------------------
// What the data layer tells and asks the folders above (hooks.cpp)
// ---------------------------------------------------------------------------
//
// The data layer needs nothing of the folders above it. The changes of the
// data set are events that those folders answer in their hooks.cpp (answers
// run in the order the program installs the folders: trees, optim, output,
// search, compare, ..., parallel); what it must ask of them is a single
// answer that starts as the answer of a program that lacks that folder.

// The layout of a new data set (datamem): first what the old data set sized
// is forgotten, then, once the data layer has laid out its own arrays, each
// folder lays out the arrays that the data set sizes (nt, nc, nodz...).
extern HookList on_data_layout_start;
extern HookList on_data_laid_out;
// A reader starts a new data set: the settings tied to the old data set's
// characters are forgotten (before the dimensions are read).
extern HookList on_new_data_set;
// A reader has read every cell of the new data set.
extern HookList on_cells_read;
// A reader has built the new data set and locked it (under datonlytag): each
// folder sets up what rests on it; what the answers take from the arena is
// locked with the data (under datatag).
extern HookList on_data_read;
// The data set goes (xwipe, a new data set, a new data type), before its
// memory is released: each folder forgets what rests on it.
extern HookList on_data_erased;
// Cells or settings of characters changed: the optimisation and search
// memory built from them goes.
extern HookList on_characters_changed;
// Taxa were activated or deactivated: the memory built for the old set goes.
extern HookList on_taxa_activity_changed;

// ---------------------------------------------------------------------------
// Kinds of character that plug in from their own folders
// ---------------------------------------------------------------------------

// The kinds of character whose folders stand above the layers that score
// and report them: character dependences (complexes and sets of ambiguous
// alignment, links/), landmark characters (landmarks/) and likelihood (lik/).
// Each kind has one record of operations per layer that asks it something
// (DataKind here; OptimKind, EngineKind and OutputKind above), every record
// indexed by the kind and filled by the kind's folder when the program
// starts; the layers below with no record of their own ask DataKind (the
// core through the data layer's hooks). What a kind does not fill answers as
// a data set without such characters.
enum class CharKind { links, landmarks, lik };
inline constexpr std::size_t char_kinds = 3;

// What the data layer asks of a kind of character.
// A complex of dependent characters as the likelihood reads it: its members
// in member order and its recoded states (per state each member's entry: a
// state number, -1 inapplicable).
struct ComplexView {
  int members = 0;
  const int* chars = nullptr;
  int combinations = 0;
  int* const* combs = nullptr;
  bool user_costs = false;  // some user cost of a combination of its members applies
};
// One rule of a character as the likelihood reads it (see the link records).
struct RuleView {
  uint32_t kind = 0;   // 0 a rule on states; 8 serial homologs; other bits cost links
  int term_count = 0;  // the characters of its condition (superordinates)
  const int* term_chars = nullptr;
  const uint32_t* term_sets = nullptr;  // per term the states asked
  const char* condition = nullptr;      // the condition over term numbers
  uint32_t allowed = 0;                 // states allowed when it holds (0: inapplicable)
  uint32_t no_start = 0;                // states the character may not take when it becomes applicable
  int penalty = 0;                      // penalised transformation (0: a hard rule); serial divisor
  int member_count = 0;                 // the subordinate characters of a group rule
  const int* member_chars = nullptr;
  const uint32_t* member_sets = nullptr;   // per subordinate character the states asked of it
  const char* member_condition = nullptr;  // the subordinate condition over member numbers
};

struct DataKind {
  // Link slots per character (0: links are off).
  int (*allowed)() = [] { return 0; };
  // Units of the kind known so far: complexes found (not brought up to
  // date), landmark configurations read.
  int (*units)() = [] { return 0; };
  // The units brought up to date first (complexes found when none is known
  // yet), their number; the unit of character c (-1: none).
  int (*find_units)() = [] { return 0; };
  int (*unit_of)(int c) = [](int) { return -1; };
  // Some set of ambiguous alignment exists.
  bool (*alignments)() = [] { return false; };
  // The characters of the alignment set named by word (its level and group
  // read from the command input), each given to pick.
  void (*alignment_set_characters)(const std::string& word, const std::function<void(int)>& pick) =
      [](const std::string& word, const std::function<void(int)>&) { errmsg("No alignment set named", word); };
  // Of character c of the kind: its unit as messages number it; its points
  // (-1: no configuration) and dimensions (0: no configuration); whether a
  // taxon has points, and how many; whether some point has a positive
  // weight; its minimum steps.
  int (*unit_number)(int c) = [](int) { return 0; };
  int (*points)(int c) = [](int) { return -1; };
  int (*dims)(int c) = [](int) { return 0; };
  bool (*taxon_has_points)(int c, int taxon) = [](int, int) { return false; };
  int (*points_present)(int c, int taxon) = [](int, int) { return 0; };
  bool (*weighted_points)(int c) = [](int) { return false; };
  double (*minimum)(int c) = [](int) { return 0.0; };
  // What the units add to the minimum steps of the data set.
  double (*minimum_extra)() = [] { return 0.0; };
  // The units' optimisation memory laid out; their concavities under
  // implied weighting set.
  void (*lay_out)() = [] {};
  void (*set_concavities)() = [] {};
  // A character, resp. taxa, changed activity; the character settings were
  // set by ccode.
  void (*character_activity_changed)() = [] {};
  void (*taxon_activity_changed)() = [] {};
  void (*settings_changed)() = [] {};
  // Refuses what the kind rules out while in force (what: the command).
  void (*refuse)(const char* what) = [](const char*) {};
  // Reads the cells of the configuration that starts at character c for a
  // taxon; returns the next character to read.
  int (*read_cells)(int c, int dims, int taxon, int first_row) = [](int, int, int, int) -> int {
    errmsg("Landmark data are not available yet");
  };
  // The cells of an old read go.
  void (*forget)() = [] {};
  // Writes characters first to end - 1 (one run of configurations) as a
  // block of the matrix writer.
  void (*write_block)(int first, int end, int mode, const signed char* chars, const signed char* taxa,
                      const unsigned char* points) = [](int, int, int, const signed char*, const signed char*,
                                                        const unsigned char*) {};
  // The groups of points that may follow a list of characters to write ("<"
  // points ">" after each list): returns the characters chosen; points
  // receives the points chosen.
  signed char* (*point_groups)(signed char* chars, unsigned char** points) = [](signed char* chars, unsigned char**) {
    return chars;
  };
  // Writes a TPS file of the character read from the command input into
  // file (export finishes it).
  void (*save_tps)(CheckedFile& file) = [](CheckedFile&) { errmsg("TPS files are not available yet"); };
  // `lset sprior user`: stored settings keep no costs.
  bool (*user_state_priors)() = [] { return false; };
  // The links laid out one settings byte per character for a new data set:
  // the likelihood with dependences takes them as its per-character model
  // and goes back to mutual covariation; true when it was set otherwise.
  bool (*take_dependence_bytes)(unsigned char* bytes) = [](unsigned char*) { return false; };
  // The likelihood of complexes: complex k into view (false: no such
  // complex recoded); the rules of character c, and rule i of them into
  // view; whether taxon t may be in recoded state s of complex k; whether
  // the rules changed since the likelihood last checked them (the mark is
  // cleared by asking).
  bool (*complex_view)(int k, ComplexView& view) = [](int, ComplexView&) { return false; };
  int (*rule_count)(int c) = [](int) { return 0; };
  bool (*rule_view)(int c, int i, RuleView& view) = [](int, int, RuleView&) { return false; };
  bool (*taxon_may_have)(int k, int t, int s) = [](int, int, int) { return false; };
  bool (*take_approx_check)() = [] { return false; };
  // The likelihood's costs of the transformations of complex k, S x S with
  // the from-state as row: per pair the penalty of dynamic links and of
  // added user costs, -1 with serial homologs in the complex, or a user cost
  // that is the whole cost (byuser 1). False when complex k is not recoded.
  bool (*transformation_costs)(int k, int* cost, unsigned char* byuser) = [](int, int*, unsigned char*) {
    return false;
  };
  // Readers of a character reference and of a state list of character c in
  // the syntax of links, and the short name of a character and of its state
  // s as listings of complexes print them.
  int (*read_character)() = [] { return -1; };
  uint32_t (*read_state_set)(int c) = [](int) { return 0u; };
  void (*print_short_name)(int c) = [](int) {};
  void (*print_short_state)(int c, int s) = [](int, int) {};
  // vlinks &: the reports of the likelihood model of the complexes, their
  // options read from the command input (the likelihood fills it).
  void (*show_complex_tables)() = [] {};
};
extern std::array<DataKind, char_kinds> data_kinds;
// The data-layer record of kind k.
inline DataKind& data_kind(CharKind k) { return data_kinds[static_cast<std::size_t>(k)]; }

// What the data layer asks of the folders above, one answer each.
struct DataNeeds {
  // Optimisation (optim/).
  bool (*sankoff_allowed)() = [] { return false; };  // every character then has a cost table
  // The derived values (set_charcodes, set_one_charcode): of character ch,
  // or (ch < 0) of every changed character, and the data's flags they give.
  void (*derive_values)(int ch) = [](int) {};
  // The tree store (trees/).
  void (*name_store_end)(char* end) = [](char*) {};  // the high end of the character-name store (null: none)
  void (*drop_constraints)() = [] {};                // the constraints go with their memory
  // Output (output/).
  int (*tag_text_size)() = [] { return 0; };                 // one tree-tag text (the estimate counts one per node)
  void (*set_reference_defined)(bool on) = [](bool) {};      // a reference tree counts as defined
  void (*inapplicables_as_sankoff)(int value) = [](int) {};  // how viewers show inapplicable entries
  // Taxonomies (compare/).
  void (*reset_taxonomy)() = [] { errmsg("Taxonomic groups are not available yet"); };  // `taxname :`
  // Step matrices and ancestral states (optim/), for merging data files: the
  // costs and ancstates commands run from the command input, and the costs
  // of character c written as a cost command under number.
  void (*run_costs)() = [] { errmsg("Step-matrix costs are not available yet"); };
  void (*run_ancstates)() = [] { errmsg("Ancestral states are not available yet"); };
  void (*write_costs)(int c, int number) = [](int, int) {};
  // The matrix writer (io/): writes the data set as command text in the
  // given mode ('*', '-', '[', '!', ':', '$'; xread's forms), the options
  // after the mode read from the command input.
  void (*write_matrix)(int mode, const char* block_title) = [](int, const char*) {
    errmsg("The matrix writer is not available");
  };
  // Simulated data (io/): the "<", ">" and "&" forms of xread, after their
  // first character; the tag tree whose tags give branch lengths; the cells
  // of the data set laid out for "xread +" evolved on tree with states
  // states (stasis as the generator takes it); and, once the data set is
  // built, the model tree kept in the tree buffer with its lengths.
  void (*simulate_characters)(int form) = [](int) { errmsg("Simulated data are not available"); };
  const int* (*tag_lengths_tree)() = []() -> const int* { errmsg("Simulated data are not available"); };
  void (*generate_on_tree)(const int* tree, int states, int stasis) = [](const int*, int, int) {
    errmsg("Simulated data are not available");
  };
  void (*keep_model_tree)(const std::vector<int>& tree, int stasis) = [](const std::vector<int>&, int) {};
  // Scores of trees (io/): every character's steps on tree t of the tree
  // buffer (first: the scoring memory is prepared first), and that memory
  // given back (unwinding: while an error unwinds, without raising).
  void (*score_characters)(int t, bool first) = [](int, bool) { errmsg("Tree scores are not available"); };
  void (*drop_scores)(bool unwinding) = [](bool) {};
  // Parallel runs (parallel/).
  bool (*sector_task)() = [] { return false; };  // this task of a parallel job runs a sector
  uint32_t* (*host_groups_defined)() = [] {      // the word of the defined host groups
    static uint32_t none = 0;
    return &none;
  };
};
extern DataNeeds data_needs;

// Fills in the data layer's hooks; the program calls it once at start.
void install_data();
