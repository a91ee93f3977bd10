// The frame that the ratchet and tree drifting share (private to the search
// folder): iterations of a perturbation phase and a TBR search phase on one
// tree, each iteration from a random seed of its own, the search phase
// optionally constrained to the groups that the tree kept through the
// perturbation, the trees as good as the best stored in the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PerturbedSearch {
 public:
  virtual ~PerturbedSearch() = default;

  // Runs the iterations on tree (packed numbering), whose score is score.
  // first_slot >= 0: the trees found go to the buffer from that slot on;
  // -1: the best tree found comes back in tree. Returns the best score;
  // iterations_out (when given) receives the iterations completed.
  double run(int* tree, double score, int first_slot, int* iterations_out, int report);

 protected:
  // The settings of the engine, fixed before run.
  int iterations_ = 0;
  int autoconst_ = 0;   // period of unconstrained iterations (0: never constrained)
  double stop_ = 0;     // the score at or below which the run stops (0: none)
  int fusefreq_ = 0;    // iterations between fusings (0: none)
  int fuserounds_ = 0;  // rounds of each fusing
  int fusedump_ = 0;    // after a fusing without improvement only the best trees are kept
  int algorithm_ = 0;   // the algorithm the status line names

  // Before the perturbation of iteration h.
  virtual void prepare(int h) = 0;
  // The perturbation phase of iteration h on tree; the data are unperturbed
  // again on return (also when the run was interrupted).
  virtual void perturb(int h, int* tree) = 0;
  // After the perturbation, before the search phase.
  virtual void settle() {}
  // The run ends at iteration h with its tree neither accepted nor stored.
  virtual bool ends_at(int) { return false; }
  // Makes room for the constraint trees of the autoconstrained iterations
  // (once the data are laid out).
  void room_for_autoconstraints();

 private:
  // The iteration's seed drawn from its own random stream.
  void seed_iteration(int h);
  // The search phase: the score of the tree after it.
  double search(int* tree, int slot, double before);
  // Fuses the trees stored from first_slot on; a better fused tree becomes
  // the tree and best its score. The buffer keeps the trees of the best
  // score (all of them when dumping is off and nothing improved).
  void fuse_stored(int first_slot, int* tree, double* best);
  std::vector<uint32_t> seeds_;
};

// A copy of a search tree (hinod entries) to work on, collapse marks cleared.
std::vector<int> working_copy(const int* tree);

// The option readers that ratchet and drift share; each stops the command
// with the message given when the number is missing or out of range.
// "giveup N": a percentage of 0 to 100.
int read_percentage();
// "fusefreq N [x R]": the frequency (0, or 3 to 100) and the rounds (1 to 100).
void read_fusing(int* frequency, int* rounds);
// A count of iterations (up to 100000) and of substitutions (up to 1000000).
int read_iterations(const char* missing, const char* too_many);
int read_substitutions(const char* missing, const char* too_many);
// A decimal number above 0.
double read_positive(const char* missing);

// Reads what follows the command word: an optional number of iterations
// (kept in *iterations), then ";" (run), "=" and options (set, then run) or
// ":" and options (set only); set_options reads the options (none: the
// settings listed); anything else stops with wrong_argument (a format of
// the character). True when the search is to run.
bool perturbed_command_runs(const char* wrong_argument, int* iterations, const char* missing, const char* too_many,
                            int (*set_options)());

// The engine of a command: (tree, seed, first slot, iterations out, report) -> best score.
using PerturbedEngine = double (*)(int* tree, int seed, int first_slot, int* iterations, int report);
// Runs the engine on the first tree in memory as the search of a command
// (algorithm: the status line's name of it), with the status line started
// and closed; the iterations done.
int run_perturbed_command(PerturbedEngine engine, int algorithm);
// The closing lines of the command: the interruption, the iterations done
// (done_line), the rearrangements, the constraints and the trees saved.
void report_perturbed_command(const std::string& done_line, double best);
