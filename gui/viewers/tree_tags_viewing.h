// Tree tags in the window's viewers: the tags shown as branch colours, and a
// tree's node labels written as an SVG file through the tree-tag command.
#pragma once

// The ":" option of ttags in the window: a character number may follow (its
// states name the colours); the tag tree is drawn with the tags as colour
// codes, in the box-tree viewer when previews are on. Every setting it
// changes for the drawing comes back afterwards.
void tags_as_colors_in_viewer();
// Writes the labels (nodmsg) of tree as an SVG file named name, with
// branches thick wide and, when color is 1, in the colours the labels
// give, by running "ttag & ..." with the tag store lent to the tree; the
// store is as before afterwards, also when the command fails.
void save_these_labels_to_file(const char* name, int* tree, int thick, int color);
