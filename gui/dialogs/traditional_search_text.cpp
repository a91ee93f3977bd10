/*
 * Composes the command text of a traditional search piece by piece: for a job the parallel
 * opening, then constraints, the search itself, and for a job the closing tail. The choices are
 * worked out first and decide which pieces are added, while notes to print gather in the same
 * result. A job takes its number from next_dialog_job and passes its text and tail to
 * end_dialog_job, so composing one has effects beyond the returned strings.
 */
#include "gui/dialogs/traditional_search_text.h"

#include <algorithm>

#include "core/core.h"
#include "gui/dialogs/dialog_jobs_text.h"

SearchDialogSettings search_dialog_settings;
TradSearchSettings trad_search;

ComposedSearch compose_traditional_search(const TradSearchSettings& s, const SearchDialogSettings& shared,
                                          const TradSearchContext& c) {
  ComposedSearch out;
  std::string& t = out.text;
  const bool wagner = s.tradlev & TRADLEV_WAGNER;
  const bool swap = s.tradlev & TRADLEV_SWAP;
  const bool tbr = s.tradlev & TRADLEV_TBR;
  const bool replace = shared.replace_trees_on_search;
  // A parallel job always starts from Wagner trees; the resampling dialog
  // runs its searches itself.
  const bool parallel = s.parallel_mode > 0 && wagner && !c.resampling && !c.script;

  DialogJob job;
  int per_task = s.total_repls;
  bool single_tbr = false;
  const int R = s.total_repls;
  if (parallel) {
    // The floor of 1 keeps T usable as the divisor below.
    const int T = std::max(1, can_do_parallel);
    job = next_dialog_job("Sch");
    int tasks = T;
    if (s.parallel_mode == 2) {
      per_task = R;
    } else if (R >= T) {
      // Each task gets twice its even share: 10 replications over 4 tasks give 2 * 10 / 4 = 5
      // each. That is 20 in all, but the tail stops waiting once the tasks report 10.
      per_task = std::max(1, 2 * R / T);
      out.notes += fmt("P-XOL: to divide job, will do %i replications per task in Sch%i_\n", per_task, job.number);
    } else if (s.trees_per_repl == 1 && !c.doautowt && !c.landnc && R == 1 && replace && swap && tbr) {
      single_tbr = true;
      per_task = 1;
      out.notes +=
          "P-XOL: a single TBR replication with no mulpars requested;\n"
          "       will run a Wagner tree locally and then do TBR in parallel\n";
    } else {
      // With 3 replications and 8 possible tasks, 3 tasks start and do one each.
      tasks = R;
      per_task = 1;
      out.notes += fmt("P-XOL: will use only %i tasks for job Sch%i_ (no need to use more)\n", tasks, job.number);
    }
    if (replace) t += "keep 0 ;";
    if (single_tbr)
      t += fmt("rs %i; k0; pxol begin Sch%i_ %i { 0 } %s return ; mu1=wag; pxol again Sch%i_ /swap +0 = ", c.seed,
               job.number, T, job_memory_text(), job.number);
    else
      t += fmt("rs %i; pxol begin Sch%i_ %i { 0 } /notrees %s ", c.seed, job.number, tasks, job_memory_text());
    if (c.cluster_wagner || c.clustersize >= 16) t += fmt("bb:clu%i;mul:wc%i;", c.clustersize, c.cluster_wagner);
  }

  // Constraints (for a search of the trees in memory these open the text).
  if (shared.custom_enforce_constraints)
    t += "const=;";
  else if (c.constraints_defined)
    t += "const-; ";

  // Only a plain search writes rseed here. A job has already set its seed with rs before pxol
  // begin, and a resampling or script search carries none.
  if (wagner) {
    if (replace) t += "keep 0 ; ";
    if (c.resampling || c.script)
      t += fmt("mult %i = norat ", s.total_repls);
    else if (!parallel)
      t += fmt("rseed %i ; mult %i = norat ", c.seed, s.total_repls);
    else
      t += fmt("mult %i = norat ", per_task);
    if (swap)
      t += fmt("%s hold %i ", tbr ? "tbr" : "spr", s.trees_per_repl);
    else
      t += "wag ";
    t += s.keep_all ? " keep ; " : " nokeep ; ";
  } else {
    t += "bbreak = mulp ";
    t += s.stop_when_full ? " fill " : " nofill ";
    t += tbr ? "tbr ; " : "spr ; ";
  }

  if (parallel) {
    // The return separates the tasks' commands from the tail, which waits for them and collects
    // their trees.
    t += "; return ; ";
    if (single_tbr) t += "k0;";
    std::string tail;
    if (s.parallel_mode == 1 && !single_tbr)
      tail = fmt("pxol wait ( numreps[ Sch%i_ ] >= %i ) Sch%i_ ; ", job.number, R, job.number);
    else
      tail = fmt("pxol wait Sch%i_ ; ", job.number);
    tail += job_get_text(job);
    // The ntrees test keeps best from running when the job brought back no trees.
    if (!single_tbr && !s.keep_all) {
      if (c.suboptimal > 0)
        tail += fmt("if ( ntrees > 0 ) best %.4f ; end ", c.suboptimal);
      else
        tail += "if ( ntrees > 0 ) best; end ";
    }
    if (end_dialog_job(t, tail) && c.warning)
      out.notes +=
          fmt("P-XOL: job Sch%i_ will run separately (you can get it\n"
              "       with Analyze/Parallelization/Get pending jobs)\n",
              job.number);
  }
  return out;
}
