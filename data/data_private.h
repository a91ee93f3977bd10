// What only the data layer uses across its own files. Private to the data
// layer (and its tests); the face of the layer is data/data.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/core.h"
#include "data/data.h"

// ---------------------------------------------------------------------------
// The loaded dataset (dataset.cpp)
// ---------------------------------------------------------------------------

extern uint8_t* taxisperm;    // per taxon: its row is permuted
extern int datisperm;         // the data in force are permuted
extern int types_read;        // or of the types met while reading
extern int hidden_chars;      // hidechars left one character active
extern int allow_shrinkings;  // 0 not allowed, 1 allowed (table exists), 2 from the next data set
extern int nexshrink;         // the record that the next "+" of a shrunk-clade reference takes
// The last name measured by name_lengther held "...".
extern int istripledot;

// Lays out every per-data-set array for the current nt, nc, nodz, celldim,
// maxstate and Namesize, from the low end of the arena, and raises the
// layout events for the folders above.
void datamem();
// Prints and returns the byte estimate of the data set about to be laid out.
uint64_t datasize();
// Discards the data set and everything locked after it.
void wipe_dataset();
// The user discards the data set (xwipe, mxram): it goes as wipe_dataset
// has it go, and no taxa, characters or nodes are left to walk over.
void discard_data_set();
// After an error that left no finished data set (a reader stopped half-way):
// what the reader laid out goes as a data set goes, and no dimensions stay.
void forget_unfinished_data_set();
// Column type check of one cell symbol of DNA or protein data.
void checkalpha(int symbol, int taxon, int character);
// Length of a name; sets last_cut_value_is (where "..." or "____" begins, else
// the length) and istripledot.
int name_lengther(const char* name);
// The state set of a symbol inside brackets; an empty set is an error.
uint32_t is_it_an_ok_state(int symbol, int taxon, int character);
// What every data reader sets once the new data set is laid out: no names or
// continuous scales yet, the outgroup row as taxon 0's, and each character's
// settings (weight 1, active, non-additive, unit costs...) with the data type.
void set_read_defaults(int type);
// The set-up that ends every reader that builds a data set: derived values,
// stored settings, outgroup 0, the data locked, groups named, what the
// folders above set up on a new data set, locked with it.
void finish_data_read(bool typos_on);
// The line that an error adds once a reader has discarded the data set it
// replaces (replaced: one was loaded): nothing is loaded until a matrix is
// read whole. None when no data set was loaded before.
inline const char* no_data_note(bool replaced) { return replaced ? "No data are loaded now" : ""; }
// What every reader does before it reads the dimensions of a new data set:
// no shrunk clades or continuous characters yet, and the folders above forget
// the settings tied to the old characters.
void start_new_data_set();
// Before a new data set is read with typo matching on: gives back the typo
// matrix's lock level (it is taken again at the end of the read).
void release_typo_matrix();
// Sets nodz and root for nt, prints the memory estimate and returns it; when
// automatic sizing is on and the free arena is less than four times the
// estimate, makes a new arena of that size.
uint64_t size_arena_for_data();
// Set while "xread +" lays out data generated on a tree: the arena is not
// enlarged for them (an error asks for a larger one instead).
extern int generating_from_tree;
// Sizes the arena as size_arena_for_data does and lays out
// the data set from the low end.
void lay_out_data_set();

// ---------------------------------------------------------------------------
// Native matrix format and reader (matrix_reader.cpp)
// ---------------------------------------------------------------------------

extern int blocks_were_named;    // some block of the last matrix read was named
extern int loose_name_matching;  // the block being read matches names loosely
extern int last_cut_value_is;    // cut point of the last name measured by name_lengther
extern uint16_t* cut_name_to;    // per-taxon cut points while a matrix is read in blocks (null: none)

// Fills tmpmask for celldim and data_type; sets MISSING and INAPPSET.
void initialize_mask();
// Sets the single state of a letter, upper and lower case.
void set_rd_mask(int letter, int state);
// Fills the output symbol tables from types_read.
void set_state_mask();
// taxa = 0: reads the matrix from the command input; taxa > 0: builds an
// empty matrix of taxa x characters, the first `continuous` continuous.
void read_matrix(int characters, int taxa, int continuous);

// ---------------------------------------------------------------------------
// Character settings and the ccode command (character_settings.cpp)
// ---------------------------------------------------------------------------

extern uint8_t* saved_activity;  // active flags saved by hidechars (arena, nc bytes)

// The settings become the stored default; run by every reader after reading.
void store_ccode();
// Restores the stored default settings (`ccode !`).
void reset_ccode();
// Prints the settings of every character in the form of a ccode command.
void display_charcodes();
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
// The data type, activity and block of a character (0 for a character
// beyond the matrix), as the core's hooks give them.
int char_datatype(int c);
int char_active(int c);
int char_block(int character);

// ---------------------------------------------------------------------------
// Derived character values and informative characters (derived_values.cpp)
// ---------------------------------------------------------------------------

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

// Lends, for its life, the scratch that the minima of set_charcodes and
// set_one_charcode read: san_state_coex and, with exact minima, dapost and a
// bush of the counted taxa laid in the working-tree arrays (every counted
// taxon, in ascending order, a child of the root nt).
class MinimaScratch {
 public:
  MinimaScratch();

 private:
  ArenaMark scratch_;
  Keep<int32_t*> coex_;
  Keep<int32_t*> post_;
};

// ---------------------------------------------------------------------------
// Native matrix writer (matrix_writer.cpp)
// ---------------------------------------------------------------------------

// Writer state, valid during one call of savedatcom.
extern int save_column_width;           // 0 = cells unpadded, else every cell padded to this width
extern signed char* save_a_taxon_list;  // per node slot, > 0 = write that row (null = no list)
extern signed char* save_a_char_list;   // per character, > 0 = write it (null = no list)
extern int referencetreeis;             // tree whose internal nodes may be written, -1 = none
extern const char* outblocknam;         // text put into every block header (null = none)
extern char antidnamask[16];            // the letter written for each DNA state set 0 to 15

// Writes the dataset as native command text. mode: '*' all, '-' active only,
// '[' active, mangled, '!' rows only (lists of taxa, nodes and characters),
// ':' rows with down-pass sets of a tree's nodes, '$' the blocks only. The
// options after the mode character are read from the command input.
void savedatcom(int mode, const char* block_title);
// Writes characters first to end - 1 (one run of one type) as one block.
void save_block_of_data(int type, int first, int end, int mode, const int* order, char* namebuf, std::string& cellbuf);
// The text of one continuous cell as written in a matrix.
void mycontcopystates(int character, uint32_t cell, std::string& text);
// Rebuilds antidnamask from the DNA reading table.
void fill_antidnamask();

// ---------------------------------------------------------------------------
// Scaling and standardisation of continuous characters (continuous_scaling.cpp)
// ---------------------------------------------------------------------------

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

// The concavity whose weighting curve best matches the curve of k read at
// factor times as many extra steps.
double equalizer_for_kas(double k, double factor);
// The mean percentage by which the relative weights of concavity h at 1 to
// 15 extra steps fall short of those of concavity a at c times as many.
double dothisk(double h, double a, double c);

// ---------------------------------------------------------------------------
// Taxon and character names (names.cpp)
// ---------------------------------------------------------------------------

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
// Refuses two different written names stored alike; first and second say
// where each stands ("taxon 3", "in file.xol").
[[noreturn]] void taxon_names_clash(const std::string& first_written, const std::string& first,
                                    const std::string& second_written, const std::string& second,
                                    const std::string& stored);
// The taxon names of the last matrix that xread read from its input, as the
// file wrote them (empty after a generated matrix).
extern std::vector<std::string> xread_names_as_written;

// ---------------------------------------------------------------------------
// Groups of taxa, characters and hosts (groups.cpp)
// ---------------------------------------------------------------------------

// Reads the rest of a group command up to ";" and carries it out
// (definitions, undefinition, listing). groups is taxgroup, chargroup or the
// host groups of parallel runs (the kind is told by it; the defined host
// groups are the word that parallel runs give), names the kind's 32 group
// names, count the number of items, kind "taxa", "characters" or "hosts",
// itemnames the items' names (null when none; null entries are unnamed items).
void rd_taxchargroup(uint32_t* groups, char** names, int count, const char* kind, char** itemnames);
// Writes the defined groups of one kind as a listing, or after "*" or "!"
// (taken from the command input) as a command that defines them again.
// membership is the per-item group words, or for trees (names ==
// treegroupname) the per-tree pointers to their group words; itemnames is
// null for trees.
void reportgroups(const char* kind, int count, char** names, void* membership, char** itemnames);
// The group word of an item (bit g = member of group g; 0 for an item beyond
// the matrix) and the name of group g (null while there are no groups of the
// kind).
uint32_t taxgroup_word(int taxon);
uint32_t chargroup_word(int character);
const char* taxgroup_name(int g);
const char* chargroup_name(int g);

// ---------------------------------------------------------------------------
// Data blocks (blocks.cpp)
// ---------------------------------------------------------------------------

// Lists the block layout (`blocks ;`).
void showblocks();
// `blocks =` (the "=" not yet taken): analyses only the chosen blocks.
void set_active_blocks();
// Makes one character group per block (`xgroup /`).
void set_block_chargroups();

// ---------------------------------------------------------------------------
// Tree groups (tree_groups.cpp)
// ---------------------------------------------------------------------------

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
// Reads a PSET command after its word: GAPMODE=NEWSTATE or =MISSING sets
// whether gaps are a state, and reads the "-" of this file's matrix again.
void read_nexus_pset();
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
// The next character of the importer's file with comments left in (quoted
// text has none).
int nexus_raw_gtch();
// After an opening quote: the name up to the closing quote, a doubled quote
// read as one quote. get gives the characters, unget puts back the one after
// the closing quote. Error when the file ends first.
std::string read_quoted_name(int (*get)(), void (*unget)());
// The name a matrix row written under name is given: cut to Namesize - 1
// characters, each "+", "/" and "-" made "_".
std::string nexus_imported_name(std::string name);
// Passes over the rest of a command up to its ";" (left unread), quoted text
// taken whole.
void skip_nexus_command();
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
// The CTYPE, WEIGHTS and USERTYPE commands of an ASSUMPTIONS block, after their words.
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
// The line an error in a tree file adds: how many trees of the file (the
// first of them numbered first) were read before it and stay in memory;
// none when no tree was. source names the file's kind ("Newick tree-file",
// "NEXUS file").
std::string trees_kept_note(const char* source, int first);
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
// The sequences of a FASTA file as read_fasta_file keeps them.
struct FastaText {
  std::vector<std::string> names;  // each sequence's name line, blanks made "_", cut to Namesize - 1
  std::string symbols;             // every sequence's symbols one after the other
  std::vector<size_t> starts;      // where each sequence's symbols start in symbols
};
// Builds the data set from count sequences of L positions read by
// read_fasta_file.
void set_fasta_seqs(int count, int L, const FastaText& text);
// Error when the arena has less than needed bytes free for the data set.
void chkfastmem(uint64_t needed);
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
// Writes the subtree of a node in parenthetical form, shrunk clades written
// as their names (after find_nodes_to_shrink on the same tree).
void tsave_with_shrinks(int node);
// `tshrink *`: reads a list of trees (empty = all) and writes them as a tread
// command with the shrunk clades as names.
void save_shrinks_parenthetically();

// ---------------------------------------------------------------------------
// Simulated data (simulated_data.cpp)
// ---------------------------------------------------------------------------

// Evolves the selected characters (all when selected is null) on the tree
// with n states: stasis > 0 is the threshold out of 10000 of keeping the
// parent's state on every branch, 0 asks for random branch lengths (the tree
// is then drawn with them), -1 for the lengths in stored_blens.
void jc_generate_data(const int* tree, int n, int stasis, const unsigned char* selected);
// Evolves the selected characters with one branch length per character,
// drawn uniformly between a and b.
void effect_uniform_blen_dist(const int* tree, int n, const unsigned char* selected, double a, double b);
// The "<", ">" and "&" forms of xread, after their first character.
void jc_chars_uniform_blen_dist();
void only_some_jc_chars();
void only_some_expo_chars();
// table[i] = the cumulative, normalised share of i changes, times 30000.
void fill_exponential(double* table, int count, double rate);
// Branch lengths read from the tree tags (per node); after generating, the
// lengths in expected changes that the generator used.
extern std::vector<double> stored_blens;
// Reads the tags of the tag tree as branch lengths into stored_blens and
// returns the tag tree; errors when no tags are written.
const int* read_tag_lengths();
// Writes stored_blens into the tags of the tree given, which becomes the tag tree.
void write_tag_lengths(const int* tree);
// Every tree in memory leaves the tree groups named "Model_tree".
void erase_previous_modelt_groups();
// The model tree of "xread +" becomes tree 0, in tree group 0 "model_tree".
void keep_model_tree(const std::vector<int>& tree);

// ---------------------------------------------------------------------------
// The data layer's hooks (hooks.cpp) and stand-ins (stand_ins.cpp)
// ---------------------------------------------------------------------------

// Gives the characters of a new data set the names listed (the store replaced whole).
void name_characters(const std::vector<std::string>& names);

// ---------------------------------------------------------------------------
// Reverse-complement detection (reverse_complements.cpp)
// ---------------------------------------------------------------------------

// The edit cost between the sequences of ref and other over characters
// first..end-1 beyond what their difference in length forces (a negative
// taxon: its sequence reversed and complemented); -1 when ref's sequence is
// empty, -2 when other's is, -3 (with test) when they agree as aligned.
int rev_compl_check(int ref, int other, int first, int end, int test);
// The same cost without the test.
int rev_compl_cost(int ref, int other, int first, int end);

// ---------------------------------------------------------------------------
// Compatibility cliques (cliques.cpp)
// ---------------------------------------------------------------------------

extern int mylev;  // the level of the clique search
// Numbers the active taxa 0 .. ntax - 1 in waglist (packed to dataset
// numbers, internal nodes after them when some taxa are inactive) and
// htulist (dataset to packed, -1 for inactive taxa); returns ntax.
int fill_backpack();
// The count check: value < 0, below least or above most is an error naming what.
void gtcount(int value, const char* what, int least, int most);

// ---------------------------------------------------------------------------
// Data editing (data_editing.cpp)
// ---------------------------------------------------------------------------

extern int laspermseed;  // the seed the permutation in force was drawn from
// The "=" forms of xread, after the "=".
void changedatcom();
// Reads two probabilities and makes random cells missing; recomputes the
// character codes unless no_recompute is set.
void missingize(int no_recompute);
// Permutes the states of the listed characters among the taxa marked in taxisperm.
void doperm(const signed char* list);
// Undoes the permutation of the data in force, if any.
void deperm();

// ---------------------------------------------------------------------------
// Merging data files and fusing characters (data_merging.cpp)
// ---------------------------------------------------------------------------

// Runs the handler of a command met while a data file is scanned: xread,
// blocks, cnames, ccode, costs or ancstates (named as the command table names them).
void run_scanned_command(const char* command);
// `dmerge *`: fuses the active characters that carry the same name.
void merge_chars();
// Fuses character k into j (or j into k when j has no state names); flag 0
// only checks, maps and reports. 1 when possible (trial) or made without a
// state mismatch.
int merge_two_chars(int j, int k, int flag);
// Fuses two continuous characters: the later is deactivated. 1 when done.
int merge_contins(int j, int k);
// "   Can't fuse j-k reason", and the translation table goes.
void cantfuse(int j, int k, const char* reason);
// Save and restore the state names and codes of both characters around a trial fusion.
void bufnamscods(int j, int k);
void unbufnamscods(int j, int k);

// ---------------------------------------------------------------------------
// TPS conversion (tps.cpp)
// ---------------------------------------------------------------------------

// `dmerge |`: converts the TPS files into a landmark data file named output,
// one configuration per file; the file is not read in.
void convert_tps_files(const std::string& output, const std::vector<std::string>& files);
// Writes the conversion of the files into out (open on output).
void merge_tps(const std::string& output, CheckedFile& out, int count, const std::vector<std::string>& files);
// The part of a path after its last "/" (the whole path when it has none).
const char* find_trunam(const char* path);
