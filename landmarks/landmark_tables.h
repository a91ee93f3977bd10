// The landmark tables and point records that the landmark sources share:
// positions, the configurations of the taxa, the packed points and the
// geometry that scores them. Private to landmarks/.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// One landmark position: x, y and z in the order given (z is 0 in 2-D). A
// position is missing when x is below -1000000.
struct LandCoord {
  double x = 0, y = 0, z = 0;
};
inline constexpr double LAND_MISSING = -1000001;  // what missing positions hold
// A cost or length that no real one reaches, whatever the scale: coordinates
// lie within 1e150 of the origin, and a few of these still add up finitely.
inline constexpr double LAND_UNREACHABLE = 1e300;
inline bool land_missing(const LandCoord& p) { return p.x < -1000000; }

// The configuration of one taxon: its points and how many the data gave
// (0: the row left this configuration out; the points are then all missing).
struct LandCell {
  LandCoord* points = nullptr;
  int32_t count = 0;
};

// The landmark data of the loaded data set (landmark_data.cpp), made
// permanent with the data when the matrix is finished; the counts, the
// configuration of each character, the points and dimensions of each
// configuration are in the face (landnc, goestoland, gnumrecs, landims,
// landstartpoint, totlands).
struct LandData {
  LandCell** land_matrix = nullptr;   // per taxon, one cell per configuration
  int curmax_landchars = 0;           // cells allocated per row of land_matrix
  int* cumrecs = nullptr;             // points of the configurations before each one
  double* landuserwts = nullptr;      // user weight of each point (1 by default)
  double* landusermins = nullptr;     // minimum score of each point (-1 not computed)
  double* landuserfactors = nullptr;  // user factor of each point (-1 unset)
  int* usambchoice = nullptr;         // per character, the tie-break letters of ancestral positions
  int* connectlist = nullptr;         // user lines between landmarks, pairs of flat point numbers
  int numuserconnexs = 0;             // the lines defined
  int now_reading_landata = 0;        // a matrix with landmark rows is being read
};
extern LandData landdata;
inline constexpr int LAND_CONNECTIONS = 3000;  // room for user lines between landmarks
extern int MAXTMPUNKTS;                        // largest number of points of one configuration (500)
extern int allocdtmpunkts;                     // points the reading scratch holds (-1 after a failed allocation)
inline LandCell** const& land_matrix = landdata.land_matrix;
inline int* const& cumrecs = landdata.cumrecs;
inline double* const& landuserwts = landdata.landuserwts;
inline double* const& landusermins = landdata.landusermins;
inline double* const& landuserfactors = landdata.landuserfactors;
inline int* const& usambchoice = landdata.usambchoice;

// ---------------------------------------------------------------------------
// Fermat points (fermat_points.cpp)
// ---------------------------------------------------------------------------

// The unit of the near-equality test of the Fermat routines: the largest
// distance between two taxa of the point worked on.
extern double fermat_scale;
// The point of least summed distance to A, B and C, written into result (in
// 2-D x and y only; the 3-D routine's fallback search starts from result's
// incoming value and may keep it).
void dofermatpoint_2d(LandCoord* result, LandCoord a, LandCoord b, LandCoord c);
void dofermatpoint_3d(LandCoord* result, LandCoord a, LandCoord b, LandCoord c);
// The same under a unit of near-equality of the caller's.
void fermat_2d(LandCoord* result, LandCoord a, LandCoord b, LandCoord c, double scale);
void fermat_3d(LandCoord* result, LandCoord a, LandCoord b, LandCoord c, double scale);
// The Fermat points of the search-time scorer k (-1 the serial one), under
// that scorer's scale.
void fermatero_2d(LandCoord* position, int k, LandCoord a, LandCoord b, LandCoord c);
void fermatero_3d(LandCoord* position, int k, LandCoord a, LandCoord b, LandCoord c);
// The routine of the plain scoring and of the plain triplet bound, and that
// of the search-time code.
extern void (*dofermatpoint)(LandCoord*, LandCoord, LandCoord, LandCoord);
extern void (*fermatpoint)(LandCoord*, LandCoord, LandCoord, LandCoord);
// The box of the point being refined, from which the refinement of
// multifurcations takes its steps.
extern double gloxmin, gloxmax, gloymin, gloymax, glozmin, glozmax;
// Distance between (x1, y1) and (x2, y2).
double Distanciero_2d(double x1, double y1, double x2, double y2);
// Distance between two positions (with z).
double land_distance(const LandCoord& a, const LandCoord& b);
// The smallest move (on every axis) that counts a node of the iterative passes as moved.
extern double itercut;
// A node of the iterative passes moved from a to b: by itercut or more on
// some axis, and at all (with a cut of 0 a node that stays put has not
// moved, so that the passes end once nothing changes).
inline bool land_node_moved(const LandCoord& a, const LandCoord& b) {
  const double dx = a.x > b.x ? a.x - b.x : b.x - a.x;
  const double dy = a.y > b.y ? a.y - b.y : b.y - a.y;
  const double dz = a.z > b.z ? a.z - b.z : b.z - a.z;
  return (dx >= itercut || dy >= itercut || dz >= itercut) && (dx > 0 || dy > 0 || dz > 0);
}
// The largest coordinate of a position (0 for a missing one).
inline double land_magnitude(const LandCoord& p) {
  return land_missing(p) ? 0 : std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}
// A node of the iterative passes, recomputed from inputs whose largest
// coordinate is magnitude: whether it moved. A Fermat point is fixed only to
// a few units in the last place of its inputs; with one of them 1e10 away, a
// point near the origin comes out a few millionths apart from pass to pass,
// and neighbours recomputed in turn would chase each other until the pass
// limit. A change within that precision is undone, so the node stays exactly
// where it was and its neighbours see the same inputs at the next pass.
inline bool land_node_settled(LandCoord* now, const LandCoord& old, double magnitude) {
  const double unresolved = 16 * DBL_EPSILON * magnitude;
  if (std::fabs(now->x - old.x) <= unresolved && std::fabs(now->y - old.y) <= unresolved &&
      std::fabs(now->z - old.z) <= unresolved) {
    *now = old;
    return false;
  }
  return land_node_moved(*now, old);
}
// The same for a point between three positions.
inline bool land_node_settled(LandCoord* now, const LandCoord& old, const LandCoord& a, const LandCoord& b,
                              const LandCoord& c) {
  return land_node_settled(now, old, std::max({land_magnitude(a), land_magnitude(b), land_magnitude(c)}));
}
struct LandPoint;
// Moves a node with more than two children towards the position of least
// summed distance to its parent and children, by line searches on each
// axis; keeps its start when that was better.
void dofermat_for_polytomies(LandPoint* point, int node, int parent, LandCoord* position);

// ---------------------------------------------------------------------------
// Point records and packing (point_packing.cpp)
// ---------------------------------------------------------------------------

// One landmark point packed for scoring.
struct LandPoint {
  double maxdist = 0;   // largest distance between two active taxa that have the point
  double factor = 0;    // scaling factor of the point's length
  double weight = 0;    // character weight x user weight / points of the configuration
  double minscore = 0;  // smallest possible length (under implied weighting)
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;        // frame of the grid
  double xmin2 = 0, xmax2 = 0, ymin2 = 0, ymax2 = 0, zmin2 = 0, zmax2 = 0;  // second extremes
  double score = 0;                     // length, extra length or fit on the last tree scored
  double divscore = 0;                  // plain length kept when individual lengths are asked for
  double newscore = 0;                  // length on the candidate tree of a search
  double userwt = 1;                    // user weight of the point
  double** cellcosts = nullptr;         // distances between all candidate positions
  int32_t dims = 2;                     // 2 or 3
  int32_t ncells = 0;                   // grid cells (landcells^dims; 0: taxa only)
  int32_t config = 0;                   // configuration index
  int32_t landmark = 0;                 // index of the point inside its configuration
  int32_t character = 0;                // character number of the configuration
  LandCoord* positions = nullptr;       // one per node slot: taxa, then internal nodes
  LandCoord* tmppositions = nullptr;    // working copy of the move estimates (searches)
  LandCoord* savedpositions = nullptr;  // internal-node positions kept after a full scoring (searches)
};

// Whether a point enters the estimates of moves: it has positions, a
// positive user weight, a spread and a scaling factor.
inline bool takes_part(const LandPoint& p) { return p.positions && p.userwt > 0 && p.maxdist != 0 && p.factor != 0; }

// Settings of the grid (changed by the lmark options).
extern int landcells, divcells, add_termpoints, use_terms_only, shrink_frame, skip_sankoff_cells, rescale_big,
    use_low_mem_opt;
// The packed points and their number; a landmark character is active.
extern LandPoint* landlist;
extern int totpoints, actlandnc;
// Step lengths of the grid of the point being prepared or scored.
extern double xshif, yshif, zshif;
// Scratch of the grid passes, sized by the packing for the largest case.
extern int *optcelllist, *trsfcelllist, *tmpcellcosts, *optisinanc;
extern double* endcellcosts;
extern LandCoord* bestartpoints;
extern LandCoord** ltmpgrid;
extern double** ltmpsank;
extern double** gsank;
extern double** gtcosts;  // the one cell-cost table of low-memory mode
// A grid cell's range in the skipping down pass.
struct CellBox {
  unsigned char xhi = 0, xlo = 0, yhi = 0, ylo = 0, zhi = 0, zlo = 0;
  int first = 0, end = 0;
};
extern CellBox* clademaxs;

// Frames packed point p over its first `taxa` position slots (active taxa
// only when only_active), shrinking the frame when asked; sets its largest
// distance, the grid steps and its grid cells, and takes its cell-cost table
// for the grid and `terminals` taxon candidates. False when no counted taxon
// has the point or in low-memory mode: then no table is taken to be filled.
bool frame_point_grid(LandPoint* p, int taxa, bool only_active, int terminals);
// The factors of the count points of one configuration from their largest
// distances, user factors (negative: unset) taking precedence.
void set_point_factors(LandPoint* pts, int count, const double* user);
// The scratch of the grid passes for s candidates, internal nodes and node
// slots; the transfer list too when with_transfer.
void take_grid_scratch(int s, int internal, int slots, bool with_transfer);
// Whether one cell-cost table per point of the configurations, with `slots`
// node slots and `terminals` taxon candidates, would leave too little of the
// arena (a quarter to spare).
bool cell_tables_too_big(const std::vector<int>& configs, int slots, int terminals);
// Packs the points of configuration c alone, from the configuration
// alignment's working table (one cell per taxon): factor 1, character c.
void loc_landpack(int c);
// The alignment's working table of the configuration being aligned (alignment_geometry.cpp).
extern LandCell* tot_land_matrix;
// The largest Steiner length of three terminals of the search tree for a
// point packed for searches (0 without positions) (fermat_points.cpp).
double sch_size_largest_triplet(LandPoint* point);
// The largest Steiner length of three active taxa of a packed point (0
// without positions), and the same for point p of configuration c read from
// the data.
double size_largest_triplet(LandPoint* point);
double size_largest_triplet_unpacked(int c, int p);
// Distance between candidates c1 and c2 of a point (-1 when one is a
// missing taxon position); the point's cell-cost table filled with it.
double triangulate_grid(LandPoint* point, int c1, int c2);
void retriangulate(LandPoint* point);
// The configurations' minima of the last packing forgotten (with the data).
void forget_landmark_minima();
// A point of configuration conf was found shorter than its minimum: the
// configuration's minimum goes down by as much.
void lower_landmark_minimum(int conf, double by);
// The nodes of tree t listed for the landmark passes (with the scoring memory
// prepared first when with_memory); refuses a tree whose taxa are not the
// active ones or whose root has more than two children (landmark_scores.cpp).
int* landmark_tree(int t, bool with_memory);
// A length found for point p (of character `character`, number index in
// its configuration) below its minimum lowers the minimum to it, with a
// warning when the difference is not a rounding error (landmark_scores.cpp).
void lower_minimum(LandPoint& p, int character, int index, double length);
// The concavity k and the factor f of character c's fit.
void concavity_of(int c, double& k, double& f);
// Position of candidate c of a point under the current steps.
LandCoord candidate_position(const LandPoint* point, int c);

// ---------------------------------------------------------------------------
// Grid passes (grid_passes.cpp)
// ---------------------------------------------------------------------------

// Settings of the nested refinements, the stretched grids and the smallest step.
extern int numsankiters, shake_grid;
extern double sankiters_window, min_coord_shif;
// The generator that breaks ties between candidates (its base seed,
// base_landrandseed, follows rseed; 0: the clock).
extern unsigned landrandseed;
int landrand();
void reset_landrandseed();
// Internal nodes in nodlist (as mkoptlist wrote them for the tree).
int listed_land_nodes();
// Narrows the first count entries of optcelllist by one tie-break letter
// (positions: those of the candidates); the new count.
int reset_optcellist(int count, int letter, const LandPoint* p, const LandCoord* positions);
// The down passes (with the taxa's positions as candidates; grid only), the
// up pass, the porting of the choice into the positions, and one nested
// refinement.
void termpoints_sankdown(const int* tree, LandPoint* p);
void no_skip_sankdown(const int* tree, LandPoint* p);
// The down pass over grid cells near each clade's taxa only; the cell boxes
// of the taxa that it starts from.
void skip_sankdown(const int* tree, LandPoint* p);
void set_clademaxs(LandPoint* p, const int* tree);
void sankup(const int* tree, LandPoint* p);
void port_points(const int* tree, LandPoint* p);
void set_rootlandmark(LandPoint* p);
void nested_sankdown(const int* tree, LandPoint* p);
void nested_sankup(const int* tree, LandPoint* p);
void port_nested_points(const int* tree, LandPoint* p);
void store_best_points(LandPoint* p);
void restore_best_points(LandPoint* p);
// Refuses a tree whose root (as last listed) has more than two children.
void nopolyinroot();
// The precision reached for an extent with the current settings.
double indprec(double extent);

// What one scorer of the grid passes works in: the tables above (the
// interpreter's thread, scorer -1) or a worker's own copies, with its grid
// steps and the seed of its generator.
struct GridTables {
  double** gsank = nullptr;
  int *optisinanc = nullptr, *optcelllist = nullptr, *trsfcelllist = nullptr, *tmpcellcosts = nullptr;
  double* endcellcosts = nullptr;
  LandCoord** ltmpgrid = nullptr;
  double** ltmpsank = nullptr;
  CellBox* clademaxs = nullptr;
  LandCoord* bestartpoints = nullptr;
  double** gtcosts = nullptr;
  LandCoord* candpos = nullptr;  // the candidates' positions (null: the interpreter's own)
  double *xshif = nullptr, *yshif = nullptr, *zshif = nullptr;
  unsigned* seed = nullptr;
};
GridTables grid_tables(int w);

// The scratch of one landmark worker thread: its copies of the tables of the
// grid passes (sized as the serial ones), its grid steps and the unit of its
// Fermat points, and the moved flags of its Fermat passes.
struct LandThreadScratch {
  double** thread_gsank = nullptr;            // per internal node slot, the candidates' down-pass costs
  int* thread_optisinanc = nullptr;           // per node slot, the candidate chosen
  int* thread_optcelllist = nullptr;          // tied candidates
  int* thread_trsfcelllist = nullptr;         // scratch copy of the tied candidates
  int* thread_tmpcellcosts = nullptr;         // tie flags
  double* thread_endcellcosts = nullptr;      // a node's costs given its parent's choice
  LandCoord** thread_ltmpgrid = nullptr;      // per internal node slot, its nested window
  double** thread_ltmpsank = nullptr;         // per internal node slot, its window's costs
  CellBox* thread_clademaxs = nullptr;        // per node slot, the boxes of the skipping pass
  LandCoord* thread_bestartpoints = nullptr;  // per node slot, positions of the best grid
  double** thread_gtcosts = nullptr;          // the cell-cost table of low-memory mode
  LandCoord* thread_candpos = nullptr;        // the candidates' positions of the point scored
  unsigned char* thread_ischgd = nullptr;     // per node slot, moved flags of the Fermat passes
  double thread_xshif = 0, thread_yshif = 0, thread_zshif = 0;  // grid steps
  double thread_fermat_scale = 0;                               // unit of near-equality of its Fermat points
};
// One record per worker (laid out with the search memory), and how many.
extern LandThreadScratch* land_thread_scratch;
extern int land_thread_slots;
// Lays out the scratch of n workers for candidates of up to s positions on
// search trees of the current ntax and hinod (low_mem: a cell-cost table
// each), with the workers' partial sums, their seeds and the serial scorer's
// moved flags (worker_threads.cpp).
void take_thread_scratch(int n, int s, bool low_mem);

// The internal nodes of the search tree being scored, parents first, and the
// taxa whose positions are terminal candidates in searches (the data set's).
extern int* landnodlist;
extern int num_termpoints;

// The grid passes on search trees (packed numbering, two children per
// internal node) in the tables of scorer w (-1: the serial tables): the
// down passes, the up pass and its tie-break letters, the porting of the
// choice, the nested refinement, the cell-cost table, the best shaken grid
// and the tree's length.
void sch_no_skip_sankdown(const int* tree, LandPoint* point, int w);
void sch_termpoints_sankdown(const int* tree, LandPoint* point, int w);
void sch_skip_sankdown(const int* tree, LandPoint* point, int w);
void sch_set_clademaxs(LandPoint* point, const int* tree, int w);
void sch_sankup(const int* tree, LandPoint* point, int w);
int sch_reset_optcellist(int count, int letter, LandPoint* point, int w);
void sch_port_points(const int* tree, LandPoint* point, int w);
void sch_nested_sankdown(const int* tree, LandPoint* point, int w);
void sch_nested_sankup(const int* tree, LandPoint* point, int w);
void sch_port_nested_points(const int* tree, LandPoint* point, int w);
void sch_set_rootlandmark(LandPoint* point);
double sch_triangulate_grid(LandPoint* point, int c1, int c2, int w);
void sch_retriangulate(LandPoint* point, int w);
void sch_store_best_points(LandPoint* point, int w);
void sch_restore_best_points(LandPoint* point, int w);
double sch_sumpointscore(const int* tree, LandPoint* point);

// ---------------------------------------------------------------------------
// Scoring points and configurations (point_scoring.cpp)
// ---------------------------------------------------------------------------

extern int iterate_landmarks, maxiters, showing_multi_points, land_setinddiv;
extern LandPoint* curland;
// The weighted length of a point on a tree (lef, sis, nodfork and nodlist
// built for it), leaving the internal nodes' positions; the iterative
// Fermat passes from the current positions; the length as it stands.
double landoptimize(const int* tree, LandPoint* p);
double landiterpass(const int* tree, LandPoint* p);
double sumpointscore(const int* tree, LandPoint* p);

// ---------------------------------------------------------------------------
// Mapping reports (mapping_reports.cpp)
// ---------------------------------------------------------------------------

// The positions of the tree's internal nodes (only node nodito, unless it is
// -1) for count consecutive points; the same only while show_htus is set.
void show_htu_landmark_rows(const int* tree, const LandPoint* points, int count);
void display_htu_landmarks(const int* tree, const LandPoint* points, int count);
// Under weighting sets, refuses a selection of characters (and of the first
// most landmarks) that takes part of a set; the check runs only under
// extended implied weighting.
void check_land_wtsets_selection(const signed char* characters, const signed char* landmarks, int most);
void test_validity_of_land_selection_for_xpiwe(const signed char* characters, const signed char* landmarks, int most);

// What ends a list of the lmark options besides the usual marks: where its
// items have no names, the first letter (the next option word).
inline const char* option_word_ends(const void* names) {
  return names ? nullptr : "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
}
// The length of a branch between two positions of a point (with z in 3-D).
double land_step(const LandPoint* p, const LandCoord& a, const LandCoord& b);

// ---------------------------------------------------------------------------
// Search-time scoring of one point (search_point_scoring.cpp)
// ---------------------------------------------------------------------------

// The weighted length of a point on a search tree (packed numbering;
// landnodlist lists its internal nodes, lef and sis describe it), scored in
// the tables of scorer k (-1: the serial ones), leaving the internal nodes'
// positions; the Fermat passes of one point from its current positions,
// returning the tree's length.
double sch_singlandoptimize(const int* tree, LandPoint* point, int k);
double sch_landiterpass(const int* tree, LandPoint* point, int k);
// The moved flags of the serial Fermat passes (hinod bytes).
extern unsigned char* ischgd_space;

// ---------------------------------------------------------------------------
// Worker threads (worker_threads.cpp)
// ---------------------------------------------------------------------------

// Whether a pool is up, and whether the note on the automatic choice was
// printed (the user's number of threads and lmark xthreads: landmarks.h).
extern int threads_are_up, thread_note_given;
// A search found a point shorter than its minimum and lowered it (set by the
// interpreter's thread, also for what the workers found).
extern int warned_change_of_minimum;

// The control block of the pool. The lock guards the words that workers
// and the interpreter's thread both change (the command, the busy count);
// the job's words are written under it before the command turns to work.
struct LandThreadControl {
  std::mutex tlock;
  std::condition_variable posted;     // a job or the quit command is posted
  std::condition_variable finished;   // the last worker of a job is done
  int thread_command = 2;             // 2 idle, 1 work, 0 quit
  int threads_busy = 0;               // workers that have not finished the current job
  int thread_started = 0;             // the worker created last has started
  int thread_job_whole = 0;           // 1: the job fills the points' score, else their newscore
  int thread_job_save = 0;            // the internal nodes' positions go to savedpositions
  double thread_total = 0;            // the job's total score
  const int* thread_treep = nullptr;  // the tree scored (packed numbering)
  int threadarg[32] = {};             // slot i holds i, worker i's argument
  int tstatus = 0;                    // result of the last creation (non-zero: failed)
};
extern LandThreadControl land_threads;

// The down pass that workers call, chosen before each job.
extern void (*sch_sankdown)(const int*, LandPoint*, int);
// The active landmark characters of the search packing: their number,
// character numbers and points; the column of each configuration's
// character; the per-character sums of whole trees and of candidates; and
// each worker's partial sums (rows by worker, columns by active character).
extern int sch_landnc;
extern int *landischar, *schgnumrecs, *thread_landtoland;
extern double *homoindwhole, *homoindnew;
extern double **thread_flength, **thread_homoindwhole, **thread_homoindnew;

// The body of worker *arg.
void land_thread_main(int* arg);
// Scores every active landmark point of tree with the pool (list: its
// internal nodes, parents first); the total.
double threaded_landoptimize(int* list, int* tree, int save, int whole);
// Starts the pool again when the search packing laid out scratch for workers
// only and the pool has gone since (an error, or "lmark noxthread").
void bring_back_packed_workers();
// The weighting mode of a character's points (0 plain, 1 constant weight, 2
// weighting set), with the concavity k0 and factor e of the character.
int land_point_mode(int character, double* k0, double* e);
// A point found shorter than its minimum: its minimum was lowered, and by
// enough to warn of it.
struct LandMinimumNote {
  bool changed = false;  // the point's minimum was lowered
  bool lowered = false;  // by enough to warn: by more than a thousandth of the length found
  double old_minimum = 0;
};
// Accounts a point's score s: its value (to score or newscore, and in
// value) and what it adds to the tree's total.
double account_land_point(LandPoint* p, double s, int mode, double k0, double e, int whole, double* value,
                          LandMinimumNote* note);

// One seed per worker (laid out by alloc_thread_ranseed_list).
extern std::vector<unsigned> thread_ranseed_list;

// ---------------------------------------------------------------------------
// The shortest tree of four positions (steiner_four.cpp)
// ---------------------------------------------------------------------------

// The length of the shortest tree found joining p1, p2 (through S1) and p3,
// p4 (through S2), S1 and S2 joined; out1 and out2 receive S1 and S2 (left
// as they were when no start gives a length below 99999999). The caller sets
// fermatpoint and fermat_scale for the point, which also gives the
// dimensions and the frame.
double steiner_four(const LandPoint* point, LandCoord* out1, LandCoord* out2, LandCoord p1, LandCoord p2, LandCoord p3,
                    LandCoord p4);
// Two alternation rounds on s[0], s[1] (order below 10: S2 first; 10 to 19:
// S1 first; 20 and above: none), then the tree's length.
double dofernet(int dims, int order, LandCoord* s, LandCoord p1, LandCoord p2, LandCoord p3, LandCoord p4);
// The position of least summed distance to the four (line searches from
// their centroid, steps from the point's frame), written into result.
void dofermat_for_clipping(const LandPoint* point, LandCoord* result, LandCoord p1, LandCoord p2, LandCoord p3,
                           LandCoord p4);
// The summed distance from result to the four positions.
double set_to_sum_F(int dims, const LandCoord* result, LandCoord p1, LandCoord p2, LandCoord p3, LandCoord p4);
// One line search along one coordinate (0 x, 1 y, 2 z) of result, with the
// step (hi - lo) / (a + 20).
void slide_multipoin_F(int dims, int coordinate, int a, LandCoord* result, double lo, double hi, LandCoord p1,
                       LandCoord p2, LandCoord p3, LandCoord p4);

// ---------------------------------------------------------------------------
// Points packed for searches (search_packing.cpp)
// ---------------------------------------------------------------------------

// The per-character sums of the tree divided by a clip (columns of the
// active landmark characters).
extern double* homoinddiv;
// The minimum of active landmark character q under implied weighting: the
// minima of its points of positive user weight.
double land_search_minimum(int q);
// Scratch positions of the second guess; the tree copy of the move checks;
// the node list of that copy; the neighbourhood lists of the second guess
// and its moved flags.
extern LandCoord* xxpt;
extern int *landbuf_lef, *landbuf_sis, *landbuf_rig, *landbuf_anc;
extern int *space_landnodlist, *second_guess_list, *second_guess_copylist, *second_guess_dists;
extern unsigned char* second_guess_ischgd;
// The landmark-supported branches: per node slot a row of landsup_words
// words, bit b for the tree or candidate b.
extern uint32_t* landsup_reservoir;
extern int landsup_words;

// ---------------------------------------------------------------------------
// Fits of weighting sets (set_fits.cpp)
// ---------------------------------------------------------------------------

// Per packed weighting set: the extra length and fit of the whole tree and
// of the candidate tree (landmark sets only are filled).
struct LandSetFits {
  double whole_extra = 0, whole_fit = 0, new_extra = 0, new_fit = 0;
};
extern std::vector<LandSetFits> land_set_fits;
// The fit of a weighting set with extra length h.
double land_set_fit(int set, double h);
// The landmark weighting set of character c under extended implied
// weighting (-1: none).
int landmark_set_of(int c);
// The fit of landmark set s per unit of its extra length, on the whole tree
// (whole 1) or on the candidate tree (0): each point's share of the set's
// fit. 0 when the set has no extra length (its fit is then 0 too).
double land_set_share(int set, int whole);
