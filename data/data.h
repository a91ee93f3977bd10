// The data matrix and character settings: the loaded dataset, its names,
// groups and blocks, the native matrix reader and writer, the character
// settings and the values derived from them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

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
  int32_t block = 0;           // data block (1 to nblocks; 0 = one block)
  int32_t** costs = nullptr;   // maxstate x maxstate step matrix, while Sankoff characters are allowed
  uint8_t asymmetric = 0;      // some cost of the step matrix differs from its reverse
  int32_t costunit = 1;        // smallest cost between two different states (at least 1)
  double usermaxstate = -1;    // user maximum state of a Sankoff character (negative = none)
};

extern int nt, nc, nodz, root;
extern int celldim;        // bytes per cell: 1, 2 or 4
extern int maxstate;       // 8 x celldim
extern uint32_t MISSING;   // all bits of a cell
extern uint64_t INAPPSET;  // all state bits but the top one of a cell
extern uint16_t** matrix;  // the rows of the taxa as 16-bit cells
extern uint8_t** matrix1;  // the same rows as 8-bit cells
extern uint32_t** matrix4; // the same rows as 32-bit cells
extern char** taxname;     // taxon names, Namesize bytes each (nodz + 1 entries)
extern uint8_t* taxact;    // 1 = taxon active
extern uint8_t* taxisperm;
extern int datisperm;
extern CharCode* charcodes;
extern CharCode* oldccodes;
extern std::string dataname;  // name of the data set (input file name, or a generated name)
extern int data_type;         // 1 numeric, 2 DNA, 4 proteins, 8 continuous, 16 landmark
extern int types_read;        // or of the types met while reading
extern uint16_t* ancstates;   // the outgroup's row
extern uint8_t* ancstates1;
extern uint32_t* ancstates4;
extern unsigned datatag, datonlytag, cnamestag;
extern int ccodetag;          // non-zero while the derived values are up to date
extern int nblocks;
extern char** blockname;      // nblocks + 1 entries: 0 = "all"
extern int outgroup;
extern int usetaxnames;
extern int hidden_chars;
extern char** charnames;      // character names (none = unnamed)
extern char*** statenames;    // state names per character


// ---------------------------------------------------------------------------
// Dataset memory and lifecycle (dataset.cpp)
// ---------------------------------------------------------------------------

// One weighting set of extended implied weighting (nc of them in xdopiwe_setlist).
struct WeightingSet {
  uint32_t total_weight = 0;   // weights of the set's active characters
  uint32_t extra_range = 0;    // sum of weight x (maximum - minimum steps)
  double* fit_table = nullptr; // fit for each number of extra steps (user weighting function)
  double full_base = 0;        // extra steps held before any tree is scored, full data
  double unused_a = 0, unused_b = 0;
  double outside_sector = 0;   // extra steps in the characters outside the current sector
  double reduced_base = 0;     // base used when the data are reduced
  double current_steps = 0;    // extra steps accumulated on the tree being scored
  double saved_steps = 0;      // copy kept before a subtree is clipped
  double fit = 0;              // fit on the last tree; observed entries while concavities are derived
  double possible = 0;         // possible entries while concavities are derived
  double concavity = 0;        // the set's k
  double factor = 0;           // (k + 1) / (konk + 1)
  int32_t unused_c = 0;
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
extern CladeShrink* tshrink;   // nt records while shrinking is allowed
extern int allow_shrinkings;   // 0 not allowed, 1 allowed (table exists), 2 from the next data set
extern int have_some_shrinks, nexshrink;

// Taxon and character group sets: one word per taxon / character (bit g =
// member of group g) and 32 names of Namesize bytes each.
extern uint32_t *taxgroup, *chargroup;
extern char **taxgroupname, **chargroupname;

// Set while a reader lays out a new data set (datamem clears it once the
// folders above have laid out theirs).
extern int reading_a_new_data_set;
// The last name measured by name_lengther held "...".
extern int istripledot;
// Per-taxon marks left by taxon references that name several taxa.
extern int* ladd;
// Lays out every per-data-set array for the current nt, nc, nodz, celldim,
// maxstate and Namesize, from the low end of the arena.
void datamem();
// Prints and returns the byte estimate of the data set about to be laid out.
uint64_t datasize();
// Discards the data set when one is loaded.
void erase_data();
// Discards the data set and everything locked after it.
void wipe_dataset();
void xwipecom();
// Column type check of one cell symbol of DNA or protein data.
void checkalpha(int symbol, int taxon, int character);
// Length of a name; sets last_cut_value_is (where "..." or "____" begins, else
// the length) and istripledot.
int name_lengther(const char* name);
// The state set of a symbol inside brackets; an empty set is an error.
uint32_t is_it_an_ok_state(int symbol, int taxon, int character);
// Takes the typo-matching matrix again (locked) when matching is on and its
// lock level was released.
void retake_typo_matrix(bool typos_on);
// What every data reader sets once the new data set is laid out: no names or
// continuous scales yet, the outgroup row as taxon 0's, and each character's
// settings (weight 1, active, non-additive, unit costs...) with the data type.
void set_read_defaults(int type);
// The set-up that ends every reader that builds a data set: derived values,
// stored settings, outgroup 0, the data locked, groups named, the tree buffer
// laid out and locked, and the defaults of weighting and search settings.
void finish_data_read(bool typos_on);
// What every reader does before it reads the dimensions of a new data set:
// no shrunk clades or continuous characters yet, and the folders above forget
// the settings tied to the old characters.
void start_new_data_set();
// Before a new data set is read with typo matching on: gives back the typo
// matrix's lock level (it is taken again at the end of the read).
void release_typo_matrix();
// Sets nodz and root for nt, prints the memory estimate, grows the arena when
// automatic sizing is on and lays out the data set from the low end.
void lay_out_data_set();
// Points ancstates, ancstates1 and ancstates4 at the outgroup's row.
void set_ancstates_ptrs();
// The cell of a taxon and character, at the cell width in force.
uint32_t matrix_cell(int taxon, int c);
void set_matrix_cell(int taxon, int c, uint32_t value);
// The cell of any node's row, internal nodes included, unchecked.
uint32_t node_row_cell(int node, int c);
void set_node_row_cell(int node, int c, uint32_t value);

// ---------------------------------------------------------------------------
// Native matrix format and reader (matrix_reader.cpp)
// ---------------------------------------------------------------------------

// Reading table: the state set each symbol stands for (0 = not a state symbol).
extern uint32_t tmpmask[257];
// Per state number, the highest-coded symbol that stands for that state alone.
extern unsigned char anti_mask[33];
// Output symbols of the states: numeric (0-9, A-V), DNA (AGCT-), proteins.
extern char state_mask[33], dna_mask[6], prot_mask[23];
extern int read_gaps_as_missing;   // gaps of DNA and protein data read as missing (1)
extern int blocks_were_named;      // some block of the last matrix read was named
extern int loose_name_matching;    // the block being read matches names loosely
extern int last_cut_value_is;      // cut point of the last name measured by name_lengther
extern uint16_t* cut_name_to;      // per-taxon cut points while a matrix is read in blocks (null: none)

// Fills tmpmask for celldim and data_type; sets MISSING and INAPPSET.
void initialize_mask();
// Sets the single state of a letter, upper and lower case.
void set_rd_mask(int letter, int state);
// Fills the output symbol tables from types_read.
void set_state_mask();
void xreadcom();
// taxa = 0: reads the matrix from the command input; taxa > 0: builds an
// empty matrix of taxa x characters, the first `continuous` continuous.
void read_matrix(int characters, int taxa, int continuous);

// ---------------------------------------------------------------------------
// Character settings and the ccode command (character_settings.cpp)
// ---------------------------------------------------------------------------

extern uint8_t have_sankoff;         // some character is Sankoff (set by set_charcodes)
extern int num_continuous_chars;     // one past the last active continuous character (they come first)
extern int actlandnc;                // some landmark character is active (set by set_charcodes)
extern uint8_t* saved_activity;      // active flags saved by hidechars (arena, nc bytes)
extern int32_t* san_state_coex;      // maxstate words lent during set_charcodes / set_one_charcode

// Handler of `ccode`.
void ccodecom();
// The settings become the stored default; run by every reader after reading.
void store_ccode();
// Handler of `ckeep`: store_ccode once data are loaded.
void ckeepcom();
// Restores the stored default settings (`ccode !`).
void reset_ccode();
// Prints the settings of every character in the form of a ccode command.
void display_charcodes();
// Brings the derived values of all changed characters up to date; no-op while ccodetag is set.
void set_charcodes();
// Recomputes the derived values of one character, whatever its flags.
void set_one_charcode(int ch);
// Makes a character semi-additive (a Sankoff character with linear costs).
void dosemiad(CharCode* rec);
// The error of a Sankoff-status change inside a parallel sector task.
[[noreturn]] void cantchangesankoffstatus();
// Saves all active flags and leaves only character ch active; the caller sets hidden_chars.
void hidechars(int ch);
// Restores the active flags saved by hidechars (nothing when none are hidden).
void unhide();
// Adds (mode > 0) the bits of mask to a character's group word, or ANDs it with mask.
void placeinxgrp(int ch, int mode, unsigned mask);
// Accessors used by the core: the data type, activity and block of a character
// (0 for a character beyond the matrix).
int char_datatype(int c);
int char_active(int c);
int char_block(int character);

// ---------------------------------------------------------------------------
// Derived character values and informative characters (derived_values.cpp)
// ---------------------------------------------------------------------------

// While set, the derived values count only the active taxa (the tables of
// `minmax -` and standardisation); an error puts it back to 0.
extern int check_only_active_taxa;
// Minima of non-additive characters found exactly (1, `nstates exactmin`)
// or heuristically (0).
extern int use_exact_mincalc;
// Observed states, numstates, allstates and fewstates of one character.
void do_sets(int ch);
// Minimum and maximum possible steps and the informative flag of one character.
void dominmax(int ch);
void dominmax_for_continuous(int ch);
// Renumbers the states of non-additive, non-Sankoff characters, dropping the
// states present in fewer than two taxa.
void compress_states();
// Handlers of `info`, `minmax` and `xinact`.
void infocom();
void minmaxcom();
void xinactcom();

// ---------------------------------------------------------------------------
// Native matrix writer (matrix_writer.cpp)
// ---------------------------------------------------------------------------

// Writer state, valid during one call of savedatcom.
extern int save_column_width;            // 0 = cells unpadded, else every cell padded to this width
extern signed char* save_a_taxon_list;   // per node slot, > 0 = write that row (null = no list)
extern signed char* save_a_char_list;    // per character, > 0 = write it (null = no list)
extern int referencetreeis;              // tree whose internal nodes may be written, -1 = none
extern const char* outblocknam;          // text put into every block header (null = none)
extern int outing_data;                  // 1 while a cell is formatted for writing
extern char antidnamask[16];             // the letter written for each DNA state set 0 to 15

// Writes the dataset as native command text. mode: '*' all, '-' active only,
// '[' active, mangled, '!' rows only (lists of taxa, nodes and characters),
// ':' rows with down-pass sets of a tree's nodes, '$' the blocks only. The
// options after the mode character are read from the command input.
void savedatcom(int mode, const char* block_title);
// Writes characters first to end - 1 (one run of one type) as one block.
void save_block_of_data(int type, int first, int end, int mode, const int* order, char* namebuf,
                        std::string& cellbuf);
// The text of one continuous cell as written in a matrix.
void mycontcopystates(int character, uint32_t cell, std::string& text);
// Rebuilds antidnamask from the DNA reading table.
void fill_antidnamask();

// ---------------------------------------------------------------------------
// State counts and data types: nstates (data_types.cpp)
// ---------------------------------------------------------------------------

extern int display_in_original_scale;  // continuous values shown in the scale they were read in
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
extern ContScale* cont_scale_back;
double give_cont_scale_back(int character, double stored);
// Stores the characters whose values went beyond 65 while reading: minima
// and maxima hold nc pointers (null = not rescaled) to nt doubles in
// thousandths (-1e10 / 1e10 missing, 0 / 1e10 inapplicable). The arrays
// must lie at the low end of the arena from minima on: they are given back
// (loset(minima)). Makes cont_scale_back anew (nc records), keeping the
// records of an earlier call.
void rescale_large_continuous(int count, double** minima, double** maxima);
// The nstates subcommands; each reads its arguments and a character list.
void fix_continuous_scale();
void shift_scale_continuous_characters();
void standardize_continuous();
void log_standardize_continuous();

// ---------------------------------------------------------------------------
// Implied weighting settings: piwe (implied_weighting.cpp)
// ---------------------------------------------------------------------------

// Implied weighting is in effect; auto-weighted (self-weighted)
// optimisation, in effect only together with implied weighting.
extern int dopiwe;
extern int doautowt;
// Handler of `piwe`.
void piwecom();
// The concavity whose weighting curve best matches the curve of k read at
// factor times as many extra steps.
double equalizer_for_kas(double k, double factor);
// The mean percentage by which the relative weights of concavity h at 1 to
// 15 extra steps fall short of those of concavity a at c times as many.
double dothisk(double h, double a, double c);
// Sets the concavity of every character (multik_userk) and of every
// weighting set from konk and the proportion of missing entries.
void calculate_all_kas();

// ---------------------------------------------------------------------------
// Taxon and character names (names.cpp)
// ---------------------------------------------------------------------------

extern char use_charnames;  // character and state names are used in output
// Handlers of `cnames`, `taxname`, `taxlabels` and `taxcode`.
void cnamescom();
void taxnamecom();
void taxnamescom();
void taxcodecom();
// Lists one character's name and state names.
void showcharnames(int ch);
// Writes one character's entry of a cnames command under the given number.
void savecharnames(int ch, int number);
// Writes the character names as a cnames command ('*' all, '!' the active
// characters under their numbers in the order written).
void save_all_charnames(int mode);
// `cnames +`: renames one character and its states, keeping the other names.
void redefine_charname();
// `cnames |`: converts the CHARSTATELABELS of a NEXUS file into a cnames command file.
void import_nexus_names();
// `taxname /`: renames the listed taxa.
void rename_taxa();
// Replaces, in place, white space and every character the command language
// reserves by "_".
void stripblanks(char* s);
// Closes both files and stops with the end-of-file error of the NEXUS import.
[[noreturn]] void inend(FILE* in, FILE* out);

// ---------------------------------------------------------------------------
// Groups of taxa, characters and hosts (groups.cpp)
// ---------------------------------------------------------------------------

// Defined taxon and character groups (bit g = group g defined).
extern uint32_t taxgroupdef, chargroupdef;
// Handlers of `agroup` and `xgroup`.
void agroupcom();
void xgroupcom();
// Reads the rest of a group command up to ";" and carries it out
// (definitions, undefinition, listing). groups is taxgroup, chargroup or
// the host groups of parallel runs (the kind is told by it; the defined host
// groups are the word that parallel runs give), names the kind's 32 group names, count
// the number of items, kind "taxa", "characters" or "hosts", itemnames the
// items' names (null when none; null entries are unnamed items).
void rd_taxchargroup(uint32_t* groups, char** names, int count, const char* kind, char** itemnames);
// Writes the defined groups of one kind as a listing, or after "*" or "!"
// (taken from the command input) as a command that defines them again.
// membership is the per-item group words, or for trees (names ==
// treegroupname) the per-tree pointers to their group words; itemnames is
// null for trees.
void reportgroups(const char* kind, int count, char** names, void* membership, char** itemnames);
// The group word of an item (bit g = member of group g; 0 for an item beyond
// the matrix or the hosts) and the name of group g (null while there are no
// groups of the kind).
uint32_t taxgroup_word(int taxon);
uint32_t chargroup_word(int character);
const char* taxgroup_name(int g);
const char* chargroup_name(int g);

// ---------------------------------------------------------------------------
// Data blocks (blocks.cpp)
// ---------------------------------------------------------------------------

// Handler of `blocks`; also run by the dataset comparison and merge.
void blockscom();
// Lists the block layout (`blocks ;`).
void showblocks();
// `blocks =` (the "=" not yet taken): analyses only the chosen blocks.
void set_active_blocks();
// Makes one character group per block (`xgroup /`).
void set_block_chargroups();

// ---------------------------------------------------------------------------
// Tree groups (tree_groups.cpp)
// ---------------------------------------------------------------------------

// Handler of `tgroup`.
void tgroupcom();
// `tgroup -` (the "-" still unread): undefines the tree groups listed, up to
// ";". Called with treegroupdef, treegroupname, trees_in_mem and treegroup.
void undefine_groups(uint32_t* defined, char** names, int count, uint32_t** membership);
// Files trees start to end - 1 of the buffer into the next automatic tree
// group under name; 0 when automatic tree groups are off, else one more than
// the group used.
int assigntgroups(const char* name, int start, int end);

// ---------------------------------------------------------------------------
// NEXUS import (nexus_import.cpp)
// ---------------------------------------------------------------------------

// Importer state: a matrix was read from the file being imported; the
// FORMAT in force asks for interleaved rows; user types defined since the
// last matrix; the missing-entry symbol of the matrix.
extern int nexus_data_read, nexus_interleaved, nexus_usertype_count;
extern int missis;
// The NEXUS file driver: reads the current input level (positioned after
// "#NEXUS") block by block, until the level ends or a block "xol" is met.
void importcom();
// Reads a DATA block up to and including its MATRIX.
void read_nexus_data();
void get_nexus_dimensions();
void get_nexus_format();
void get_nexus_matrix();
// Skips the rest of a block, up to (not including) its END or ENDBLOCK.
void gotoend();
// Comment-aware readers of the importer's file; EOF once the file has ended.
// nexus_gtch removes comments, nexus_gtnb also skips blanks, nexus_peep looks
// at the next non-blank character without taking it.
int nexus_gtch();
int nexus_gtnb();
int nexus_peep();
// Puts back the last character read by the readers above (not an EOF).
void nexus_ungtch();
// 1 while the importer's file has text left.
int nexus_file_open();
// Reads a word of letters, lower-cased, into cmdname; 0 when none follows.
int nexus_word();
// "Error reading NEXUS file:" and the text.
[[noreturn]] void nexerr(const std::string& text);
// Skips to the "=" that must follow keyword.
void geteq(const char* keyword);
// Takes the ":" that must come next (after blanks and comments).
void getsemic(const char* keyword);

// ---------------------------------------------------------------------------
// NEXUS taxon and character settings (nexus_settings.cpp)
// ---------------------------------------------------------------------------

// Reads one list of n items into mask (n + 1 bytes; entry i selects item
// i - 1); word names the kind of item, names the n names (null: numbers
// only). Returns 1 when the list ended with ",", 0 with ";".
int nexus_scope(unsigned char* mask, int n, const char* word, char** names);
// The word in cmdname is "all" (any case).
int cmdisall();
// delete (activate 0) / undelete (1) a list of taxa.
void read_nexus_delete(int activate);
// exclude (include 0) / include (1) a list of characters.
void read_nexus_exclude(int include);
void read_nexus_ctype();
void read_nexus_weights();
void read_nexus_usertypes();
// Reads an ASSUMPTIONS block after "begin assumptions".
void read_nexus_assumptions();

// ---------------------------------------------------------------------------
// NEXUS trees (nexus_trees.cpp)
// ---------------------------------------------------------------------------

// While trees are read: entry i (1..nt) is the taxon that tree number i
// stands for (identity: i -> i - 1); null outside a reader.
extern int* transtable;
// Reads a TREES block (after "begin trees;") up to END or ENDBLOCK.
void read_nexus_trees();
// Reads a TRANSLATE command after its word.
void read_transtable();
// Reads a TREE command after its word into the next slot of the tree buffer.
void read_single_tree();
// Reads one label into the node's tag text; count = labels already read in
// this tree; skip consumes one character (the ":") first.
void read_nexus_tree_label(int node, int count, int skip);
// Reads a taxon name token and returns the taxon's number.
int newick_rdtax();
// The tree-description grammar shared by the NEXUS and Newick readers:
// reads one description (its first character due next) into the next slot
// of the tree buffer and raises trees_in_mem. newick selects the Newick
// file's characters and labels; file (without directory) titles the tag
// tree. Returns the number of labels read, or -1 for a description that is
// only ";", which stores no tree.
int read_tree_description(int newick, const std::string& file);
// Keeps a label read for node of the tree being read (count = labels read
// before it in this tree); it reaches the tag store with the tree.
void set_tree_label(int node, int count, std::string text);

// ---------------------------------------------------------------------------
// FASTA and Newick import (fasta_newick.cpp)
// ---------------------------------------------------------------------------

// Labelled items stored as tree tags from the Newick file being read.
extern int newick_read_tags;
// procedure & [=N]: reads the aligned FASTA file open as the current input
// level (N = equalising length, 0 = none), closes it and builds the data set.
void read_fasta_file(int N);
// Builds the data set from count sequences of L positions stored by
// read_fasta_file between bottom and top (the high end of the arena).
void set_fasta_seqs(int count, int L, char* top, char* bottom);
// Error when the low end of the arena has reached limit.
void chkfastmem(char* limit);
// procedure [: reads the Newick trees of the file named next in the input.
void read_newick_trees();
// Reads one Newick tree into the next slot of the tree buffer.
void newick_single_tree();
// Reads the label that may follow a taxon or a ")"; 1 when one was read.
int get_a_newick_label(int node, int count);
// The next character of the tree or sequence file being read; EOF once its
// input level has given its last character (the level is not closed).
int newick_gtch();
// The part of a path after its last "/" (the whole path when it has none).
const char* skip_path_in(const char* path);

// ---------------------------------------------------------------------------
// Export (export.cpp)
// ---------------------------------------------------------------------------

// The file being written while export runs (null otherwise).
extern FILE* nexusfile;
// What separates a node from its tag in a written tag tree: ' ' or ':'.
extern char nex_tag_char;
// Parent array of the tree being written by savetreenexus.
extern const int* ttosav;
// Handler of `export`.
void exportcom();
// Write the subtree of node of ttosav (savetreenexus) or of the tag tree
// (savetagtonexus) in parenthetical form to nexusfile; node nt = whole tree.
void savetreenexus(int node);
void savetagtonexus(int node);
// Writes the active taxa and characters as FASTA to file; level 1 writes
// gaps as "-", higher levels leave gap positions out.
void save_fasta_file(FILE* file, int level);
// Writes the trees in memory (tags = 0) or the tag tree (tags != 0) to
// nexusfile, one per line, each ended by ";".
void save_pure_newick(int tags);
// The text a taxon is written as in an exported matrix row or tree: the name
// cut to the output width (31 at most) with "(", ")", "-", "[" and "]" as "_".
std::string export_taxon_name(int taxon);

// ---------------------------------------------------------------------------
// Clade shrinking (clade_shrinking.cpp)
// ---------------------------------------------------------------------------

// Handler of `tshrink`.
void tshrinkcom();
// Reads a reference to a shrunk clade from the command input (a number, "+"
// for the record after the last one referred to, or a name prefix) and
// returns its record number.
int getshrinknu();
// Writes the defined groups as a tshrink command that defines them again.
void show_shrinks();
// Fills shrinkthenod for a tree (a parent array): for each internal node,
// the first defined and shown record whose taxa are exactly the node's, or -1.
// Leaves the tree's child lists (lef, sis) built.
void find_nodes_to_shrink(const int* tree);
// Marks in shrinkthenod the nodes nt to end - 1 whose clade is a shown shrunk
// group, with the child lists lef/sis built and sizes[v] the terminals below v.
void mark_shrunk_nodes(int end, const int* sizes);
// Writes the subtree of a node in parenthetical form, shrunk clades written
// as their names (after find_nodes_to_shrink on the same tree).
void tsave_with_shrinks(int node);
// `tshrink *`: reads a list of trees (empty = all) and writes them as a tread
// command with the shrunk clades as names.
void save_shrinks_parenthetically();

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
// The data set goes (wipe_dataset), before its memory is released: each
// folder forgets what rests on it.
extern HookList on_data_erased;
// Cells or settings of characters changed: the optimisation and search
// memory built from them goes.
extern HookList on_characters_changed;
// Taxa were activated or deactivated: the memory built for the old set goes.
extern HookList on_taxa_activity_changed;

// The single answers.
struct DataNeeds {
  // Optimisation (optim/): Sankoff characters are allowed (every character
  // then has a cost table); the cost tables of the changed Sankoff
  // characters are made to meet the triangle inequality.
  bool (*sankoff_allowed)() = [] { return false; };
  void (*repair_cost_tables)() = [] {};
  // The tree store (trees/): the high end of the character-name store moved
  // (null: no store); constraints are released with their memory, or only
  // forgotten (their states were renumbered).
  void (*name_store_end)(char* end) = [](char*) {};
  void (*drop_constraints)() = [] {};
  void (*forget_constraints)() = [] {};
  // Output (output/): the size of one tree-tag text (the memory estimate
  // counts one per node); whether a reference tree counts as defined; how the
  // viewers show inapplicable entries (as Sankoff states).
  int (*tag_text_size)() = [] { return 0; };
  void (*set_reference_defined)(bool on) = [](bool) {};
  void (*inapplicables_as_sankoff)(int value) = [](int) {};
  // Taxonomies (compare/): `taxname :` resets the taxonomic groups of taxa.
  void (*reset_taxonomy)() = [] { errmsg("Taxonomic groups are not available yet"); };
  // Character dependences (links/): links may be defined (their slots per
  // character); the complexes found so far; sets of ambiguous alignment exist; what the complexes add to
  // the minimum steps; the optimisation memory of complexes; the concavities
  // of complexes; a change of activity for likelihood with dependences; the
  // links after the character settings changed; a command that links rule
  // out; the characters of an alignment set named by word (its levels and
  // groups read from the command input), each given to pick.
  int (*links_allowed)() = [] { return 0; };
  int (*complexes_known)() = [] { return 0; };  // the complexes found so far, not brought up to date
  bool (*ambiguous_alignments)() = [] { return false; };
  double (*complexes_minimum_extra)() = [] { return 0.0; };
  void (*prepare_complex_memory)() = [] {};
  void (*set_complex_concavities)() = [] {};
  void (*activity_changed_for_likelihood)() = [] {};
  void (*character_settings_set)() = [] {};
  void (*refuse_with_links)(const char* what) = [](const char*) {};
  void (*alignment_set_characters)(const std::string& word, const std::function<void(int)>& pick) =
      [](const std::string& word, const std::function<void(int)>&) { errmsg("No alignment set named", word); };
  // Landmark characters (landmarks/): configurations read; of character c:
  // the number of its configuration (as messages give it), its points (-1: no configuration), dimensions (0: none), whether a taxon
  // has points, the points present for a taxon, whether some point is
  // weighted, its minimum steps; reading the cells of a configuration (the
  // next character to read is returned), forgetting the landmark data, the
  // minima of a change of taxon activity, writing a block of configurations,
  // the point names of the listed characters (null: none), the groups of
  // points that may follow a list of characters to write ("<" points ">"
  // after each list: the characters chosen are returned, and points receives
  // the points chosen) and a TPS file (the character number read from the
  // command input).
  int (*landmark_configurations)() = [] { return 0; };
  int (*landmark_configuration)(int c) = [](int) { return 0; };
  int (*landmark_points)(int c) = [](int) { return -1; };
  int (*landmark_dims)(int c) = [](int) { return 0; };
  bool (*landmark_taxon_has_points)(int c, int taxon) = [](int, int) { return false; };
  int (*landmark_points_present)(int c, int taxon) = [](int, int) { return 0; };
  bool (*landmark_weighted_points)(int c) = [](int) { return false; };
  double (*landmark_minimum)(int c) = [](int) { return 0.0; };
  int (*read_landmark_cells)(int c, int dims, int taxon, int first_row) = [](int, int, int, int) -> int {
    errmsg("Landmark data are not available yet");
  };
  void (*forget_landmarks)() = [] {};
  void (*landmark_minima_stale)() = [] {};
  void (*write_landmark_block)(int first, int end, int mode, const signed char* chars, const signed char* taxa,
                               const unsigned char* points) = [](int, int, int, const signed char*,
                                                                 const signed char*, const unsigned char*) {};
  const char* const* (*landmark_point_names)(const signed char* chars) = [](const signed char*) {
    return static_cast<const char* const*>(nullptr);
  };
  signed char* (*landmark_point_groups)(signed char* chars, unsigned char** points) =
      [](signed char* chars, unsigned char**) { return chars; };
  void (*save_tps)(FILE* file) = [](FILE* file) {
    std::fclose(file);
    errmsg("TPS files are not available yet");
  };
  // Likelihood (lik/): the state priors are the user's (`lset sprior user`).
  bool (*user_state_priors)() = [] { return false; };
  // Parallel runs (parallel/): this task of a parallel job runs a sector; the
  // word of the defined host groups.
  bool (*sector_task)() = [] { return false; };
  uint32_t* (*host_groups_defined)() = [] {
    static uint32_t none = 0;
    return &none;
  };
};
extern DataNeeds data_needs;

// Fills in the data layer's hooks; the program calls it once at start.
void install_data();
// The taxon names in force become the ones an abandoned command gives back.
void reset_taxname_reset();

// --- stand-ins until the data layer is built (data/stand_ins.cpp) ---
void deperm();  // undoes the permutation of the data in force
