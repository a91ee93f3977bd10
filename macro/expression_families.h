// The internal expressions are kept in families, one file each; every family
// hands the evaluator a table of its names and handlers. The argument readers
// that several families share are declared here too. Only files of this
// folder include this header.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// A handler reads the expression's arguments from the input (the name is
// already read) and gives its value; the name lets one handler serve several.
using ExprHandler = double (*)(const std::string& name);

struct ExprEntry {
  const char* name;
  ExprHandler handler;
};

// The families' tables. A name in a family table takes the place of the same
// name in the evaluator's own table.
std::span<const ExprEntry> character_expressions();       // characters, taxa, blocks and groups
std::span<const ExprEntry> tree_expressions();            // trees and nodes
std::span<const ExprEntry> tree_tag_expressions();        // tree tags, trees as arrays
std::span<const ExprEntry> score_expressions();           // scores, steps and likelihood
std::span<const ExprEntry> setting_expressions();         // variables, macro state, settings, search state
std::span<const ExprEntry> regression_expressions();      // paired arrays and linear regression
std::span<const ExprEntry> numeric_expressions();         // numbers, strings, statistics and the system
std::span<const ExprEntry> complex_expressions();         // complexes, alignment sets and landmarks
std::span<const ExprEntry> comparison_expressions();      // tree comparison, supports and reconstructions
std::span<const ExprEntry> iterator_expressions();        // the move iterations and bandb
std::span<const ExprEntry> script_file_expressions();     // script text files
std::span<const ExprEntry> file_iteration_expressions();  // the entry forfiles is at

// Shared argument readers and checks.
int character_argument();            // "[C]": a character number, bounded
int taxon_argument();                // "[T]": a taxon number, bounded
int expr_tree_number();              // a tree number in memory (the opening bracket already read)
bool has_bit(uint32_t word, int g);  // bit g of a group word; numbers of no group hold nothing
// "[" and a number, then "]": the argument of the one-number functions.
double one_number(const char* opening = "Need opening brackets");
std::string input_word();                                       // the next word of the input, up to white space
bool same_text_ci(const std::string& a, const std::string& b);  // equal but for case
// The list target of set made ready: a designated row-pointer cell becomes
// the start of the list and the row it leads to the cells written.
void adjust_list_target();
