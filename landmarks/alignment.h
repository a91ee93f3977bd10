// Alignment of landmark configurations: the working table of one
// configuration, the rigid moves and changes of size of its rows, the
// distances and scores that compare them, and the methods of the lmrealign
// command that superimpose the taxa's copies. Private to landmarks/.
#pragma once

#include <functional>

#include "landmarks/landmark_tables.h"

// ---------------------------------------------------------------------------
// Working state of an alignment (alignment_geometry.cpp)
// ---------------------------------------------------------------------------

// The state that the alignment methods share while one configuration is
// aligned, and the settings the command keeps from one run to the next.
struct AlignmentState {
  // The working table lives in tot_land_matrix (landmark_tables.h): one row
  // per taxon (rows 0 to nt - 1) and, for the tree methods, one per internal
  // node (nt to nodz - 1). Further tables of the same rows, for the saved and
  // trial states of the tree methods.
  LandCell* best_land_matrix = nullptr;
  LandCell* two_land_matrix = nullptr;
  LandCell* all_land_matrix = nullptr;
  LandCoord* centerpts = nullptr;  // per row of the working table, the centre it turns about (none: not allocated)
  // Cosine and sine of rotation step s (1 to 19, angle 2^-(s+1) rad), and of its negative.
  double* cosenos = nullptr;
  double* senos = nullptr;
  double* cosenos_neg = nullptr;
  double* senos_neg = nullptr;
  // The rotation matrices about X, Y and Z (3 x 3, row pointers).
  double** ma_rotaX = nullptr;
  double** ma_rotaY = nullptr;
  double** ma_rotaZ = nullptr;
  int* todos_des = nullptr;  // the taxa below the node being moved (All_desc)
  int hijos = 0;             // entries of todos_des in use
  int global_conf = 0;       // the configuration whose point weights confdist uses
  int score_conf = 0;        // the configuration that cur_lmscore scores
  int gcurconf = 0;          // the configuration being aligned
  int warnd_4_missing = 0;   // the warning on a missing reference was given in this command
  long long worktodo = 0;    // the progress display: total work units
  long long workdone = 0;    // and those done
  // Settings kept from one lmrealign to the next.
  int level = 2;         // thoroughness of the tree method (0 to 4)
  int ciclos = 1;        // cycles of improvement and perturbation of the tree method
  int iter_trip = 3;     // set by the tree method from level
  int ferm_azar = 2;     // set by the tree method from level
  int iter_tree = 2;     // set by the tree method from level
  int pertu_cada = 5;    // set by the tree method from level
  int pts_partida = 1;   // starting points of the tree method (constant)
  int sizing_on = 0;     // the methods may change the size of configurations
  int skip_angling = 0;  // the pairwise linear-distance method makes no rotations
};
extern AlignmentState alignment;
inline LandCell*& best_land_matrix = alignment.best_land_matrix;
inline LandCell*& two_land_matrix = alignment.two_land_matrix;
inline LandCell*& all_land_matrix = alignment.all_land_matrix;
inline LandCoord*& centerpts = alignment.centerpts;
inline double*& cosenos = alignment.cosenos;
inline double*& senos = alignment.senos;
inline double*& cosenos_neg = alignment.cosenos_neg;
inline double*& senos_neg = alignment.senos_neg;
inline double**& ma_rotaX = alignment.ma_rotaX;
inline double**& ma_rotaY = alignment.ma_rotaY;
inline double**& ma_rotaZ = alignment.ma_rotaZ;
inline int*& todos_des = alignment.todos_des;
inline int& hijos = alignment.hijos;
inline int& global_conf = alignment.global_conf;
inline int& score_conf = alignment.score_conf;
inline int& gcurconf = alignment.gcurconf;
inline int& warnd_4_missing = alignment.warnd_4_missing;
inline long long& worktodo = alignment.worktodo;
inline long long& workdone = alignment.workdone;
inline int& level = alignment.level;
inline int& ciclos = alignment.ciclos;
inline int& iter_trip = alignment.iter_trip;
inline int& ferm_azar = alignment.ferm_azar;
inline int& iter_tree = alignment.iter_tree;
inline int& pertu_cada = alignment.pertu_cada;
inline int& pts_partida = alignment.pts_partida;
inline int& sizing_on = alignment.sizing_on;
inline int& skip_angling = alignment.skip_angling;

// ---------------------------------------------------------------------------
// Configuration geometry and scores (alignment_geometry.cpp)
// ---------------------------------------------------------------------------

// A point is present unless its x holds the missing mark.
inline bool land_present(const LandCoord& p) { return p.x >= -1000000.0; }
// The loops of the alignment methods: at most this many trials in one call
// of an adjuster, or passes of one search; a trial gains when it lowers the
// distance by more than rounding can (a share of 1e-12 of the distance, at
// least 1e-12), so that coordinates of any size let the searches end.
inline constexpr int MOST_ALIGNMENT_TRIALS = 100000;
inline bool alignment_gain(double trial, double current) {
  const double floor = current > 1 ? 1e-12 * current : 1e-12;
  return trial + floor <= current;
}
// Polls for an interrupt (which ends the command as anywhere outside a
// search) and for the time-out; true when the alignment is to stop now,
// keeping what it did (the time-out is reported once).
bool alignment_must_stop();
// Fills the rotation-step tables: step s (1 to 19) turns by 2^-(s+1) rad.
void trigo();
// The centres of rows 0 to rows - 1 of the working table: the mean of each
// row's present points among its first n (rows without points keep theirs).
void fillcenterpts(int rows, int n);
// Turns row r about its centre by rotation step s (+-1 to +-19) about the X,
// Y or Z axis.
void yira_3DX(int s, int r);
void yira_3DY(int s, int r);
void yira_3DZ(int s, int r);
// The same by any angle, in radians.
void yira_3DX_new(int r, double angle);
void yira_3DY_new(int r, double angle);
void yira_3DZ_new(int r, double angle);
// Shifts row r and its centre by the components that are not 0.
void trasl_tresD(int r, double dx, double dy, double dz);
// Scales row r (points and centre, about the origin) to the size of row R
// by a repeated median of distance ratios; unchanged when no ratio is defined.
void sizeado_3D(int R, int r);
// Distance of two points in x and y, and in x, y and z; 0 when either is absent or missing.
double distancia(const LandCoord* p, const LandCoord* q);
double distancia_3D(const LandCoord* p, const LandCoord* q);
// Over the first n points present in both rows: the sum of sqrt(w d^2)
// divided by n, w the point's weight in global_conf; and the sum of w d, w
// the weight in configuration k, d in the configuration's dimensions. 0 when
// either row has no points.
double confdist(const LandCoord* a, const LandCoord* b, int n);
double confdist_all(const LandCoord* a, const LandCoord* b, int n, int k);
// Sorts the m values ascending; the median (m at least 1).
void ordenar(double* values, int m);
double medianeer(double* values, int m);
// The landmark score on tree `tree` of the buffer of configuration
// score_conf, the taxa placed as in rows 0 to nt - 1 of the working table.
double cur_lmscore(int tree);
// The same score on a tree given as a parent list; `positions`, when given,
// sees the packed points while they still hold the node positions the
// optimisation left (the packing itself is scratch).
double lmscore_on(const int* tree, const std::function<void()>& positions = {});
// The taxa below node of the tree last prepared with mkoptlist, into list; their number.
int All_desc(int node, int* list);
// Turns the point (x, y) about the origin by angle, through its polar angle
// (a point at the origin stays there).
void rotate_in_plane(LandCoord& p, double angle);
// An angle difference brought into (-pi, pi].
double wrap_angle(double angle);

// ---------------------------------------------------------------------------
// The methods (resistant_fit.cpp, two_point.cpp, random_moves.cpp)
// ---------------------------------------------------------------------------

// Resistant fit of configuration k of every taxon onto the reference taxon's.
void pairwise_realign(int reference, int k);
// Repeated-median estimates of T against R over m points: the scale, and the
// turn about the origin that brings T onto R (pair values and values are
// scratch lists of m doubles).
double sizeate(const LandCoord* R, const LandCoord* T, double* pair_values, double* values, int m);
double girate(const LandCoord* R, const LandCoord* T, double* pair_values, double* values, int m);
// Two-point registration of configuration k of every taxon on landmarks p1 and p2 of the reference.
void baseline_realign(int reference, int k, int p1, int p2);
// Random turns and shifts of configuration k of every taxon for `cycles`
// cycles (copy 1: the working table is built and written back here).
void randomize_alignments(int k, int cycles, int copy, double fy, double fx, double fa);
// Turns row `row` in the x-y plane by angle about its centre, then shifts it.
void gir_y_tras(int row, int k, double dx, double dy, double angle);
// Four passes of random turns and shifts of one row, shifts in proportion to size.
void randomize_one(int row, int k, double size);

// The methods of the alignment command built elsewhere: pairwise linear
// distances against a reference taxon, and alignment on tree `tree` (0 when
// it skipped the configuration).
void heuristic_alignment(int reference, int k);
int heuristic_on_a_tree(int tree, int k);

// ---------------------------------------------------------------------------
// Landmark configurations of two compared datasets (dataset_landmarks.cpp)
// ---------------------------------------------------------------------------

// Compares and merges every taxon's copies of the landmark character a of
// the first dataset and its partner; copies that differ once superimposed
// are settled by one question for the whole character.
void process_landmark_comparisons(int a);
// Prints the pair and asks: 1 keeps the first dataset's points, 2 takes the
// aligned points of the second.
int query_landmark_diffs(int a, int taxon);
// The taxon's copies of configurations a and b: 0 equal point by point (or
// no copy of a), 2 equal once superimposed, 1 different.
int landisdiff(int taxon, int a, int b);
// The per-character landmark tables (each character's configuration and its
// tie-break letters) seen from character `by` on; a negative `by` gives the
// view back. The configurations themselves keep their numbers.
void shift_landmark_characters(int by);

// ---------------------------------------------------------------------------
// The lmrealign command (lmrealign_command.cpp)
// ---------------------------------------------------------------------------

// 1 when the user weights of configuration k add up to something other
// than 0; otherwise says it is skipped and gives 0.
int check_wts(int k);
