// The alignment methods that minimise distances between configurations:
// pairwise linear distances against a reference taxon, and the alignment on
// a tree by Fermat points. Private to landmarks/.
#pragma once

#include "landmarks/alignment.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"

// The saved state of the row being moved: the adjusters of one row keep
// their copy of it here (linear_distance_alignment.cpp).
extern LandCoord* bespoints;

// The user weight of point i of configuration k (a weight not set counts 1).
inline double alignment_weight(int k, int i) {
  const double u = landuserwts[landstartpoint[k] + i];
  return u >= 0 ? u : 1;
}

// ---------------------------------------------------------------------------
// Pairwise linear distances (linear_distance_alignment.cpp)
// ---------------------------------------------------------------------------

// The two-dimensional path's line searches: a turn about Z (by the step
// rotation for probes and checks), a shift along x or y; the distance is
// confdist_all of configuration k. 1 when the row moved.
int adjust_angle_3d_new(int reference, int row, double* distance, int k, void (*step_rotation)(int, int));
int adjust_trasx_3d_new(int reference, int row, double* distance, int k);
int adjust_trasy_3d_new(int reference, int row, double* distance, int k);
// The three-dimensional path's stepping adjusters (distance: confdist).
int adjust_size(int reference, int row, int n, double* distance);
int adjust_angle_3d(int reference, int row, int n, double* distance, void (*step_rotation)(int, int));
int adjust_trasx_3d(int reference, int row, int n, double* distance);
int adjust_trasy_3d(int reference, int row, int n, double* distance);
int adjust_trasz_3d(int reference, int row, int n, double* distance);
// Enlargement and reduction of the row about the origin (the distance of
// configuration k's path).
int heuristic_adjust_size(int reference, int row, double* distance, int k);
// One row aligned in 2-D (its final distance) and in 3-D.
double heuristic42_all(int reference, int row, int n, int k);
void pairwise_3d_align(int reference, int row, int n);
// The three-dimensional path of configuration k.
void TresD_aligner(int reference, int k);

// ---------------------------------------------------------------------------
// The closed-form least-squares superimposition (least_squares_fit.cpp)
// ---------------------------------------------------------------------------

// A superimposition: a point p goes to scale * turn (p - from) + to (in the
// plane, z is left as it is).
struct LandFit {
  double turn[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // a proper turn
  double scale = 1;
  LandCoord from, to;  // the weighted centroids of the moving row and the reference
  int dims = 2;
};
// The superimposition of the moving row on the reference (n points of
// configuration k, in dims dimensions) that makes the sum of w d^2 least over
// the points present in both with a weight w above 0; turned only when turn,
// resized only when resize. False when there is none (no such point, or no
// positive size).
bool least_squares_fit(const LandCoord* reference, const LandCoord* moving, int n, int k, int dims, bool turn,
                       bool resize, LandFit* fit);
// Where the superimposition takes point p.
LandCoord fitted(const LandFit& fit, const LandCoord& p);

// ---------------------------------------------------------------------------
// The Fermat triangle score and its adjusters (fermat_adjusters.cpp)
// ---------------------------------------------------------------------------

// The summed weighted length of the stars joining the points of rows A, B
// and C through their Fermat points.
double escor_fermat(int a, int b, int c, int k);
// Row n receives, point by point, the Fermat point of rows a, b and c.
void set_fermat_node(int a, int b, int c, int n, int k);
// Moves of row m (a or b) alone, and of a and b together; the score is read
// as the current Fermat triangle score and rewritten on a move. axis picks
// the free-angle turn (0 X, 1 Y, 2 Z) matching the step rotation.
int adjust_angle_3d_tri_new(int m, int a, int b, int c, int n, double* score, int k, void (*step_rotation)(int, int),
                            int axis);
int adjust_trasx_3d_tri_new(int m, int a, int b, int c, int n, int k, double* score);
int adjust_trasy_3d_tri_new(int m, int a, int b, int c, int n, int k, double* score);
int adjust_trasz_3d_tri_new(int m, int a, int b, int c, int n, int k, double* score);
int adjust_angle_3d_tri_both(int a, int b, int c, int n, double* score, int k, void (*step_rotation)(int, int),
                             int axis);
int adjust_trasx_3d_tri_both(int a, int b, int c, int n, int k, double* score);
int adjust_trasy_3d_tri_both(int a, int b, int c, int n, int k, double* score);
int adjust_trasz_3d_tri_both(int a, int b, int c, int n, int k, double* score);

// ---------------------------------------------------------------------------
// The node step of the tree method (fermat_alignment.cpp)
// ---------------------------------------------------------------------------

// The centre of one row: the mean of its present points among the first n.
void fillcenterpts_unico(int row, int n);
// Moves children a and b of node n (ancestor c) to lower their Fermat
// triangle score; the best score reached.
double min_multiple_fermat(int a, int b, int c, int n, int k);

// ---------------------------------------------------------------------------
// The tree method (tree_alignment.cpp)
// ---------------------------------------------------------------------------

// The spreads of configuration k along x and y that size the random shifts:
// the mean over the taxa counted (unmarked, inactive ones too) of twice the
// mean distance of their points from those of the first unmarked taxon,
// divided by u.
void tree_alignment_spreads(int k, const unsigned char* marks, int u, double* sx, double* sy);
// The sweeps of the node step over the working tree.
void iter_shape(int* tree, int k);
// The perturbation list: every node of the working tree, in node order.
extern int* myrandlist;
extern int myrandlistsiz;
// Random turns and shifts of the taxa below randomly picked nodes.
void randomize_alignments_nodes(int k, int* tree, int picks, int amplitude, double sx, double sy);
