// How many worker threads landmark searches use: the user's choice, kept
// until the next search counts its threads from it, and whether the pool
// stays up between searches.
#include <cctype>

#include "core/core.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"

// Reads a thread count for landmark searches and keeps it, with 0 standing for serial work. While
// use_permanent_threads is set, the handler only reports the current count. Otherwise it wipes
// schtag and stops the threads before reading the argument, so the old pool is gone whatever is
// then typed.
int user_land_threads = -1;
int use_permanent_threads = 0;

void handle_land_threads() {
  if (jaking == 1) errmsg("Can't change nr. of threads for landmark searches in this context");
  if (use_permanent_threads) {
    if (std::isdigit(peep())) errmsg("Cannot change number of threads; use \"lmark noxthread\" before");
    // The starting value -1 is reported as serial too.
    if (user_land_threads <= 1)
      joinem("Landmark searches will be done serially (i.e. on a single processor)\n");
    else
      joinem(fmt("Landmark searches will use %i threads\n", user_land_threads));
    return;
  }
  wipetag(&schtag);
  kill_all_threads();
  const int n = give_nprocs();
  if (gotc('*')) {
    if (n >= 2) {
      // Capped at the 32 that a typed number may reach: 48 processors give 32 threads.
      user_land_threads = n >= 32 ? 32 : n;
      joinem(fmt("Landmark searches will use %i threads (i.e. one per CPU)\n", user_land_threads));
    } else {
      user_land_threads = 0;
      joinem("Landmark searches done serially (i.e. a single processor is available)\n");
    }
    return;
  }
  const int t = gtnu();
  if (t < 0 || t > 32) errmsg("Give number of threads for landmark\nsearches (2-32, 0 to disable multithreading)");
  // Exceeding the processors only warns; 16 on 8 processors is still stored as 16.
  if (t > n)
    mywarn(
        "You requested %i threads for landmark searches,\nbut only %i CPUs are available\nThis will produce a "
        "degraded performance.\n",
        t, n);
  // A request for 1 is stored as 0.
  if (t <= 1) {
    user_land_threads = 0;
    joinem("Landmark searches will be done serially (i.e. on a single processor)\n");
  } else {
    user_land_threads = t;
    joinem(fmt("Landmark searches will use %i threads\n", t));
  }
}
