// What the incremental updates of the working tree share among their files
// (private to the search folder).
#pragma once

// One update after an edit of the working tree.
struct EditUpdate {
  int start = 0;               // the node the walk towards the root starts from (the root: see root_start)
  int clipped = -1;            // the clipped node, -1 after an insertion or a move
  bool root_start = false;     // the clipped subtree was the root's whole second child: only taxon 0 stays
  bool clusters = false;       // every branch set redone goes into its node cluster
  bool intersections = false;  // the clusters keep intersection rows and exact marks too
  bool own_branch = false;     // a clipped terminal takes its own set as branch set
};

// The step-matrix characters brought up to date after the edit.
void reoptimize_sankoff_sets(const EditUpdate& e);

// reoptimize_after_clip (clusters true) or reoptimize_after_clip_noclusters
// with each word of bit-packed fields walked by itself, as the intersection
// clusters need: the reference the walk of all words at once must equal.
void reoptimize_word_by_word(int s, int c, bool clusters);

// The rows a down pass at node v overwrites (down-pass, union and final
// rows) kept by the undo log of an open clip.
void keep_rows_before_down_pass(int v);
