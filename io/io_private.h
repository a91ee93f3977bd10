// What only the io layer uses across its own files. Private to the io layer
// (and its tests); the face of the layer is io/io.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"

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

// A condition word of a tree-group definition ("mono", "len", "fit", "siz",
// "nod") with its operator and values, read from the command input; marks the
// trees that meet it in selection. optimised tells whether the optimisation
// memory was prepared in this command.
void read_tree_condition(std::vector<unsigned char>& selection, bool& optimised);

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
// Why the matrix of the NEXUS file being read was not read (empty: it was,
// or the file has none).
const std::string& nexus_unread_matrix();
// Passes over the rest of a command up to its ";" (left unread), quoted text
// taken whole.
void skip_nexus_command();
// After a "[": passes over the comment up to its matching "]" (comments
// nest), reading with get; text, when given, receives what lies between.
void pass_comment(int (*get)(), std::string* text);
// Something of the file being imported that the program does not use was
// passed over (a block, a command, a form): named once in the warning given
// when the file closes.
void note_skipped(const std::string& what);
// Reads a LINK command after its word: whether it links to a TAXA or
// CHARACTERS block other than the one of the matrix read from this file.
bool nexus_link_elsewhere();
// A name after a command word (a title, a set, a user type): a quoted name,
// or a word up to a blank, "(", "=", "," or ";".
std::string nexus_name_word();
// A NEXUS word in capitals, as messages name them.
std::string nexus_upper(std::string word);
// The two texts are the same but for the case of their letters.
bool same_but_case(const std::string& a, const std::string& b);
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
// only); a word may also name a set of that kind defined in the file
// (CHARSET, TAXSET). Returns 1 when the list ended with ",", 0 with ";".
// A list that cannot be read is an error; with failed given, it sets
// *failed instead and passes over the rest of the command.
int nexus_scope(unsigned char* mask, int n, const char* word, char** names, bool* failed = nullptr);
// Forgets the sets of taxa and characters defined by the file read before.
void forget_nexus_sets();
// Reads a SETS block after "begin sets": its CHARSET and TAXSET commands.
void read_nexus_sets();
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
// The trees in memory when the tree file being read was opened: the trees
// of the file follow them.
void set_first_tree_of_file(int first);
// The line an error in a tree file adds: how many trees of the file (the
// first of them numbered first) were read before it and stay in memory;
// none when no tree was. source names the file's kind ("Newick tree-file",
// "NEXUS file").
std::string trees_kept_note(const char* source, int first);
// Keeps a label read for node of the tree being read (count = labels read
// before it in this tree); it reaches the tag store with the tree.
void set_tree_label(int node, int count, std::string text);
// Forgets the index of taxon names that the tree readers build for the data
// set in memory: every tree file and TREES block starts with a new one.
void forget_tree_taxon_names();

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
  std::string symbols;             // every sequence's symbols one after the other, without padding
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
// Reads the label that may follow a taxon or a ")" in the tree being read;
// 1 when one was read.
int get_a_newick_label(int node, int count);
// The next character of the tree or sequence file being read; EOF once its
// input level has given its last character (the level is not closed).
int newick_gtch();
// The same with comments (nested) passed over.
int newick_tree_gtch();
// The part of a path after its last "/" (the whole path when it has none).
const char* skip_path_in(const char* path);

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
// The name a taxon is written by in an exported matrix row or table: the
// name cut to the output width (31 at most); rows and tables quote it where
// NEXUS needs it, so that no two names become one.
std::string export_taxon_name(int taxon);

// ---------------------------------------------------------------------------
// Native matrix writer (matrix_writer.cpp)
// ---------------------------------------------------------------------------

// Writer state, valid during one call of savedatcom.
extern int save_column_width;           // 0 = cells unpadded, else every cell padded to this width
extern signed char* save_a_taxon_list;  // per node slot, > 0 = write that row (null = no list)
extern signed char* save_a_char_list;   // per character, > 0 = write it (null = no list)
extern int referencetreeis;             // tree whose internal nodes may be written, -1 = none
extern const char* outblocknam;         // text put into every block header (null = none)

// Writes the dataset as native command text. mode: '*' all, '-' active only,
// '[' active, mangled, '!' rows only (lists of taxa, nodes and characters),
// ':' rows with down-pass sets of a tree's nodes, '$' the blocks only. The
// options after the mode character are read from the command input.
void savedatcom(int mode, const char* block_title);
// Writes characters first to end - 1 (one run of one type) as one block.
void save_block_of_data(int type, int first, int end, int mode, const int* order, char* namebuf, std::string& cellbuf);
// The text of one continuous cell as written in a matrix.
void mycontcopystates(int character, uint32_t cell, std::string& text);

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
