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

extern uint8_t* taxisperm;  // per taxon: its row is permuted
extern int datisperm;       // the data in force are permuted
extern int hidden_chars;    // hidechars left one character active
// The last name measured by name_lengther held "...".
extern int istripledot;

// Prints and returns the byte estimate of the data set about to be laid out.
uint64_t datasize();
// The user discards the data set (xwipe, mxram): it goes as wipe_dataset
// has it go, and no taxa, characters or nodes are left to walk over.
void discard_data_set();
// After an error that left no finished data set (a reader stopped half-way):
// what the reader laid out goes as a data set goes, and no dimensions stay.
void forget_unfinished_data_set();
// Length of a name; sets last_cut_value_is (where "..." or "____" begins, else
// the length) and istripledot.
int name_lengther(const char* name);
// The state set of a symbol inside brackets; an empty set is an error.
uint32_t is_it_an_ok_state(int symbol, int taxon, int character);
// Set while "xread +" lays out data generated on a tree: the arena is not
// enlarged for them (an error asks for a larger one instead).
extern int generating_from_tree;

// ---------------------------------------------------------------------------
// Native matrix format and reader (matrix_reader.cpp)
// ---------------------------------------------------------------------------

extern int blocks_were_named;    // some block of the last matrix read was named
extern int loose_name_matching;  // the block being read matches names loosely
extern int last_cut_value_is;    // cut point of the last name measured by name_lengther
extern uint16_t* cut_name_to;    // per-taxon cut points while a matrix is read in blocks (null: none)

// Sets the single state of a letter, upper and lower case.
void set_rd_mask(int letter, int state);
// taxa = 0: reads the matrix from the command input; taxa > 0: builds an
// empty matrix of taxa x characters, the first `continuous` continuous.
void read_matrix(int characters, int taxa, int continuous);

// ---------------------------------------------------------------------------
// Character settings and the ccode command (character_settings.cpp)
// ---------------------------------------------------------------------------

extern uint8_t* saved_activity;  // active flags saved by hidechars (arena, nc bytes)

// Restores the stored default settings (`ccode !`).
void reset_ccode();
// Renumbers the states of non-additive, non-Sankoff characters, dropping the
// states present in fewer than two taxa (data_types.cpp).
void compress_states();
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
// Taxon and character names (names.cpp)
// ---------------------------------------------------------------------------

// Lists one character's name and state names.
void showcharnames(int ch);
// Writes one character's entry of a cnames command under the given number.
void savecharnames(int ch, int number);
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
// membership is the per-item group words (tree groups are written by
// write_groups with their own kind).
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
