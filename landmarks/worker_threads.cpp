// The pool of landmark worker threads of searches: how many to use, their
// start and stop, the jobs that the interpreter's thread hands them (every
// active landmark point of one tree, shared out by point index), the worker
// loop, and the accounting of each point's score into the tree's total and
// the per-character sums. Workers never print, never raise errors and never
// touch the arena: what the serial scorer would report (a lowered minimum)
// they note, and the interpreter's thread reports it after the job.
#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"

int user_land_threads = -1;
int threads_to_use = 0;
int threads_are_up = 0;
int use_permanent_threads = 0;
int thread_note_given = 0;
int warned_change_of_minimum = 0;
LandThreadControl land_threads;
void (*sch_sankdown)(const int*, LandPoint*, int) = sch_termpoints_sankdown;
int sch_landnc = 0;
int *landischar = nullptr, *schgnumrecs = nullptr, *thread_landtoland = nullptr;
double *homoindwhole = nullptr, *homoindnew = nullptr;
double **thread_flength = nullptr, **thread_homoindwhole = nullptr, **thread_homoindnew = nullptr;

namespace {

constexpr int MOST_THREADS = 32;

// What one worker noted in its last job for the interpreter's thread to
// report, and its share of the job's total.
struct WorkerNotes {
  double partial = 0;  // the worker's share of the total
  int changed = 0;     // points whose minimum was lowered
  int lowered = 0;     // of them, those lowered enough to be worth a warning
  int character = 0;   // the first of them: its character and landmark,
  int landmark = 0;    // its old minimum and the length found
  double old_minimum = 0;
  double found = 0;
};
std::vector<WorkerNotes> notes;

// The pool's own state besides the control block: the job's number (so that
// no worker runs a job twice or misses one) and the thread objects.
unsigned job_number = 0;
std::vector<std::thread> pool;

// Tells every worker to quit and waits for each to end.
void quit_workers() {
  {
    const std::lock_guard<std::mutex> held(land_threads.tlock);
    land_threads.thread_command = 0;
  }
  land_threads.posted.notify_all();
  for (std::thread& t : pool)
    if (t.joinable()) t.join();
  pool.clear();
  land_threads.thread_command = 2;
  threads_are_up = 0;
}

// Starts threads_to_use workers, idle.
void start_pool() {
  land_threads.thread_command = 2;
  land_threads.threads_busy = 0;
  notes.assign(static_cast<size_t>(threads_to_use), WorkerNotes{});
  pool.reserve(static_cast<size_t>(threads_to_use));
  for (int i = 0; i < threads_to_use; ++i) {
    if (i >= MOST_THREADS) {
      quit_workers();
      myerr("Sorry, cannot begin more than %i threads", MOST_THREADS);
    }
    land_threads.threadarg[i] = i;
    land_threads.tstatus = 0;
    land_threads.thread_started = 0;
    try {
      pool.emplace_back(land_thread_main, &land_threads.threadarg[i]);
    } catch (const std::system_error&) {
      land_threads.tstatus = 1;
    }
    if (land_threads.tstatus) {
      // The workers already started are told to quit before the error.
      quit_workers();
      myerr("Sorry, creation of thread %i failed", i);
    }
    // The new worker takes the current job number as done before any job is
    // posted, so that it neither misses the next job nor runs an old one.
    std::unique_lock<std::mutex> held(land_threads.tlock);
    land_threads.finished.wait(held, [] { return land_threads.thread_started != 0; });
  }
  threads_are_up = 1;
}

// Scores the points of worker k's share (k, k + n, k + 2n, ...).
void run_share(int k, const int* tree, int save, int whole) {
  WorkerNotes& mine = notes[static_cast<size_t>(k)];
  mine = WorkerNotes{};
  double sum = 0;
  for (int i = k; i < totpoints; i += static_cast<int>(pool.size())) {
    LandPoint& p = landlist[i];
    landrandinit(k);
    double k0 = konk, e = 1;
    const int mode = land_point_mode(p.character, &k0, &e);
    if (!p.positions || p.userwt <= 0 || p.factor == 0 || p.maxdist == 0) continue;
    const double s = sch_singlandoptimize(tree, &p, k);
    if (save) std::copy(p.positions + ntax, p.positions + hinod, p.savedpositions);
    LandMinimumNote note;
    double v = 0;
    sum += account_land_point(&p, s, mode, k0, e, whole, &v, &note);
    mine.changed += note.changed;
    if (note.lowered && !mine.lowered++) {
      mine.character = p.character;
      mine.landmark = p.landmark;
      mine.old_minimum = note.old_minimum;
      mine.found = s;
    }
    const int column = thread_landtoland[p.config];
    thread_flength[k][column] += v;
    (whole == 1 ? thread_homoindwhole : thread_homoindnew)[k][column] += v;
  }
  mine.partial = sum;
}

// Whatever is still up when the program ends is told to quit and waited for.
void put_threads_down() {
  if (threads_are_up) quit_workers();
}
struct PoolEnd {
  ~PoolEnd() { put_threads_down(); }
} pool_end;

}  // namespace

void land_thread_main(int* arg) {
  const int k = *arg;
  std::unique_lock<std::mutex> held(land_threads.tlock);
  unsigned done = job_number;
  land_threads.thread_started = 1;
  land_threads.finished.notify_all();
  for (;;) {
    land_threads.posted.wait(held, [&] {
      return land_threads.thread_command == 0 || (land_threads.thread_command == 1 && job_number != done);
    });
    if (land_threads.thread_command == 0) return;
    done = job_number;
    const int* tree = land_threads.thread_treep;
    const int save = land_threads.thread_job_save, whole = land_threads.thread_job_whole;
    held.unlock();
    run_share(k, tree, save, whole);
    held.lock();
    if (--land_threads.threads_busy == 0) land_threads.finished.notify_all();
  }
}

int land_point_mode(int character, double* k0, double* e) {
  if (!(xdopiwe_stat && dopiwe)) return 0;
  if (multik_is_on && multik_userk && multik_userk[character] >= 0) {
    *k0 = multik_userk[character];
    *e = multik_equal_factor(character);
  }
  if (xdopiwe_isinset_true && xdopiwe_isinset_true[character] >= 0) return 2;
  if (xdopiwe_fixwt_user && xdopiwe_fixwt_user[character]) return 1;
  return 0;
}

double account_land_point(LandPoint* p, double s, int mode, double k0, double e, int whole, double* value,
                          LandMinimumNote* note) {
  double add = 0, v;
  if (dopiwe && mode == 0) {
    if (s < p->minscore) {
      // Any lowering changes the extra length, and so the fit, of every
      // tree scored before (by as much as the minimum fell, whatever the
      // size of the lengths); the warning is for the larger ones.
      note->changed = true;
      if (s > 0 && (p->minscore - s) / s > 0.001) {
        note->lowered = true;
        note->old_minimum = p->minscore;
      }
      p->minscore = s;
    }
    v = s - p->minscore;
    add = p->weight * v / (k0 + v) * e;
  } else {
    v = mode == 1 ? s * p->userwt : s;
    if (!dopiwe) add = v;
  }
  (whole == 1 ? p->score : p->newscore) = v;
  *value = v;
  return add;
}

void set_threads_to_use() {
  if (jaking == 1 || use_permanent_threads) return;
  if (!actlandnc) {
    threads_to_use = 0;
    return;
  }
  if (user_land_threads >= 0) {
    threads_to_use = user_land_threads;
    return;
  }
  if (iamslave) {
    user_land_threads = threads_to_use = 1;
    return;
  }
  const int n = give_nprocs();
  threads_to_use = n <= 3 ? n : std::min(10, 3 * n / 4);
  if (report_status && !thread_note_given) {
    spewem(
        fmt("Note: setting number of threads to %i (i.e. the recommended number\nfor %i CPUs). This can be changed "
            "with \"lmark threads N\".\n",
            threads_to_use, n));
    thread_note_given = 1;
  }
  user_land_threads = threads_to_use;
}

void set_user_land_threads(int n) { user_land_threads = n; }

void reset_land_threads() { user_land_threads = threads_to_use = -1; }

void launch_threads_only() {
  if (use_permanent_threads && threads_are_up) return;
  set_threads_to_use();
  if (!threads_to_use || threads_are_up) return;
  start_pool();
}

void just_get_the_threads_up() {
  if (!actlandnc || threads_are_up || !threads_to_use || jaking == 1 || use_permanent_threads) return;
  start_pool();
}

void kill_all_threads() {
  if (!threads_are_up || use_permanent_threads || jaking == 1 || !landnc) return;
  quit_workers();
}

void bring_back_packed_workers() {
  // Packed for workers, the serial scorer has no grid tables of its own:
  // the packing's workers must score, however many a new search would start.
  // A pool started for another count (before a change of "lmark threads",
  // or left up by a resampling) would score into rows the packing lacks.
  if (threads_are_up && static_cast<int>(pool.size()) == land_thread_slots) return;
  if (threads_are_up) quit_workers();
  if (land_thread_slots <= 0) return;
  threads_to_use = land_thread_slots;
  start_pool();
}

double threaded_landoptimize(int* list, int* tree, int save, int whole) {
  // The job goes to the workers that run, however many the next search would start.
  const int workers = static_cast<int>(pool.size());
  for (int t = 0; t < workers; ++t)
    for (int q = 0; q < sch_landnc; ++q) thread_flength[t][q] = thread_homoindwhole[t][q] = thread_homoindnew[t][q] = 0;
  sch_sankdown = add_termpoints       ? sch_termpoints_sankdown
                 : skip_sankoff_cells ? sch_skip_sankdown
                                      : sch_no_skip_sankdown;
  {
    const std::lock_guard<std::mutex> held(land_threads.tlock);
    land_threads.thread_total = 0;
    landnodlist = list;
    land_threads.thread_treep = tree;
    land_threads.thread_job_save = save;
    land_threads.thread_job_whole = whole;
    land_threads.threads_busy = workers;
    ++job_number;
    land_threads.thread_command = 1;
  }
  land_threads.posted.notify_all();
  {
    std::unique_lock<std::mutex> held(land_threads.tlock);
    land_threads.finished.wait(held, [] { return land_threads.threads_busy == 0; });
    land_threads.thread_command = 2;
  }
  // The shares added in worker order, so that a tree's total does not
  // depend on which worker finished first.
  for (int t = 0; t < workers; ++t) land_threads.thread_total += notes[static_cast<size_t>(t)].partial;
  for (int q = 0; q < sch_landnc; ++q) {
    CharCode& cc = charcodes[landischar[q]];
    double length = 0, part = 0;
    for (int t = 0; t < workers; ++t) {
      length += thread_flength[t][q];
      part += (whole == 1 ? thread_homoindwhole : thread_homoindnew)[t][q];
    }
    cc.charfit = 0;
    cc.auxsteps = length;
    (whole == 1 ? homoindwhole : homoindnew)[q] = part;
  }
  for (const WorkerNotes& n : notes) {
    if (n.changed) warned_change_of_minimum = 1;
    if (n.lowered)
      mywarn(
          "Ch. %i, landmark %i, user min. set to %6f, but found a tree with %6f\nMinimum will be updated (this may "
          "affect previous calculations).",
          n.character, n.landmark, n.old_minimum, n.found);
  }
  return land_threads.thread_total;
}

void handle_land_threads() {
  if (jaking == 1) errmsg("Can't change nr. of threads for landmark searches in this context");
  if (use_permanent_threads && threads_are_up) {
    if (std::isdigit(peep())) errmsg("Cannot change number of threads; use \"lmark noxthread\" before");
    if (user_land_threads <= 1)
      joinem("Landmark searches will be done serially (i.e. on a single processor)\n");
    else
      joinem(fmt("Landmark searches will use %i threads\n", user_land_threads));
    return;
  }
  wipetag(&schtag);
  put_threads_down();
  const int n = give_nprocs();
  if (gotc('*')) {
    if (n >= 2) {
      user_land_threads = std::min(n, MOST_THREADS);
      joinem(fmt("Landmark searches will use %i threads (i.e. one per CPU)\n", user_land_threads));
    } else {
      user_land_threads = 0;
      joinem("Landmark searches done serially (i.e. a single processor is available)\n");
    }
    return;
  }
  const int t = gtnu();
  if (t < 0 || t > MOST_THREADS)
    errmsg("Give number of threads for landmark\nsearches (2-32, 0 to disable multithreading)");
  if (t > n)
    mywarn(
        "You requested %i threads for landmark searches,\nbut only %i CPUs are available\nThis will produce a "
        "degraded performance.\n",
        t, n);
  if (t <= 1) {
    user_land_threads = 0;
    joinem("Landmark searches will be done serially (i.e. on a single processor)\n");
  } else {
    user_land_threads = t;
    joinem(fmt("Landmark searches will use %i threads\n", t));
  }
}

void take_thread_scratch(int n, int s, bool low_mem) {
  // Idle workers of another count go: the pool is started anew for this packing.
  if (threads_are_up && static_cast<int>(pool.size()) != n) quit_workers();
  land_thread_scratch = nullptr;
  land_thread_slots = 0;
  ischgd_space = zloram_of<unsigned char>(static_cast<uint64_t>(std::max(hinod, 1)));
  if (n <= 0) return;
  const int internal = std::max(hinod - ntax, 1), slots = std::max(hinod, 1), cand = std::max(s, 1);
  land_thread_scratch = loram_of<LandThreadScratch>(static_cast<uint64_t>(n));
  for (int w = 0; w < n; ++w) {
    LandThreadScratch& t = *new (&land_thread_scratch[w]) LandThreadScratch();
    t.thread_gsank = reinterpret_cast<double**>(loray(internal, cand, sizeof(double)));
    t.thread_optisinanc = zloram_of<int>(static_cast<uint64_t>(slots));
    t.thread_optcelllist = loram_of<int>(static_cast<uint64_t>(cand));
    t.thread_trsfcelllist = loram_of<int>(static_cast<uint64_t>(cand));
    t.thread_tmpcellcosts = loram_of<int>(static_cast<uint64_t>(cand));
    t.thread_endcellcosts = loram_of<double>(static_cast<uint64_t>(cand));
    t.thread_ltmpgrid = reinterpret_cast<LandCoord**>(loray(internal, cand, sizeof(LandCoord)));
    t.thread_ltmpsank = reinterpret_cast<double**>(loray(internal, cand, sizeof(double)));
    t.thread_clademaxs = loram_of<CellBox>(static_cast<uint64_t>(slots));
    t.thread_bestartpoints = loram_of<LandCoord>(static_cast<uint64_t>(slots));
    t.thread_candpos = loram_of<LandCoord>(static_cast<uint64_t>(cand));
    t.thread_ischgd = zloram_of<unsigned char>(static_cast<uint64_t>(slots));
    if (low_mem) t.thread_gtcosts = reinterpret_cast<double**>(loray(cand, cand, sizeof(double)));
  }
  land_thread_slots = n;
  const int columns = std::max(sch_landnc, 1);
  thread_flength = reinterpret_cast<double**>(loray(n, columns, sizeof(double)));
  thread_homoindwhole = reinterpret_cast<double**>(loray(n, columns, sizeof(double)));
  thread_homoindnew = reinterpret_cast<double**>(loray(n, columns, sizeof(double)));
  alloc_thread_ranseed_list(n);
}
