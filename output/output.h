// Tree diagnostics and output. Only what the interpreter core reaches so far
// is declared here.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// --- stand-ins until tree diagnostics are built (output/stand_ins.cpp) ---
// Writes a cell's states as text: "?" missing, "-" inapplicable, a continuous
// value or range, else the output symbol of every state present in order.
void copystates(int character, uint32_t cell, std::string& text);
// Down-pass and up-pass of every character over a parent-array tree.
void optimize(int* tree);
// A taxon's name as written in output lists (valid until the next call).
const char* taxname_out(int taxon);
void close_tags_as_svg();
// The label printed on the branch of each node of a text tree drawing.
extern char** nodmsg;
// Size of one tree-tag text; tags exist (1) or not (0).
extern int maxtxtsz;
extern int txtdatin;
// A reference tree for tree comparisons is defined.
extern int defined_ref;
// Tree-drawing arrays laid out with the data set (nodz entries; drawat nt).
extern int *taxnum, *lineof, *doat, *drawat, *branchlen, *tmpspace, *xpos, *ypos;
extern double* avgtermvals;
// Takes the per-node shrink index array (nodz ints) from the low arena.
void allocate_shrinkthenod();
extern int* shrinkthenod;
// Takes the tree-tag storage of a data set, with no tags yet.
void initmultvaltree();
extern int* txtr;
extern char** txtrmsg;
// Per node of the tag tree: terminals below it and its lowest-numbered terminal.
extern int* txtrsz;
extern int* lastax;
// The title of the tag tree.
extern std::string globaltitle;
// Stands for the viewers' setting of inapplicable entries as Sankoff states.
void set_value_for_inapps_as_sankoff(int value);
// When the program started (the window sets it when it is built).
extern time_t progstartime;
// The tree viewer redraws its trees when this is set (commands that change the trees set it).
extern int recalctree;
// Text drawing of the parent-array tree below node, with each node's nodmsg on its branch.
void drawtree(const int* tree, int node);
// Empties every node label (nodmsg) before a new drawing.
void tplotmem();
// sizes[i] = number of terminals below node i of the tree.
void sizenodz(const int* tree, int* sizes);
// Removes every node whose marks entry is non-zero, its children going to the
// nearest kept ancestor; renumbers the internal nodes compactly.
void delnodz(int* tree, const int* marks);
