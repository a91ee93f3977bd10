/*
 * Turns the resampling settings into the command that carries them out, directly or as a parallel
 * job. An opening starts from resample_working_copy, resample_can_ok guards acceptance, and the
 * accepted settings go to resample_text. There the serial form is one res command with its summary
 * options, while the parallel form wraps res in a pxol job that saves trees and leaves the summary
 * to a tail.
 */
#include "gui/dialogs/resampling_text.h"

#include "core/core.h"
#include "gui/dialogs/dialog_jobs_text.h"

ResampleSettings resample_working_copy(const ResampleSettings& remembered, int trees_in_mem) {
  ResampleSettings w = remembered;
  if (!trees_in_mem && w.output == 4) w.output = 2;
  w.plot_tree = -1;
  w.exclude = 0;
  w.search_kind = 1;
  return w;
}

std::string resample_search_text(const std::string& composed) { return composed.substr(0, RESAMPLE_SEARCH_MAX); }

bool resample_can_ok(const ResampleSettings& s) { return s.output != 0 || s.save_trees != 0; }

ResampleCommand resample_text(const ResampleSettings& s, int tasks) {
  ResampleCommand out;
  std::string& text = out.text;
  const bool parallel = s.parallel == 1 && tasks > 0;
  int reps = s.replicates;
  std::string job;
  if (parallel) {
    const DialogJob j = next_dialog_job("Resam");
    out.job = j.number;
    job = j.name;
    text =
        fmt("pxol begin Resam%i_ %i { 0 } /notrees /ram x%f = hold %i", j.number, tasks, parallel_xmem, s.replicates);
    // The added 1 covers the remainder lost in the division: 100 replicates over 3 tasks give 34
    // each, 102 in all. With parallel_get_right_away the total is doubled first, giving 67 each.
    reps = (parallel_get_right_away ? 2 * s.replicates : s.replicates) / tasks + 1;
    out.note = fmt("Note: to divide job, will do %i pseudoreplicates per task in Resam%i_\n", reps, j.number);
  }
  const int probability = s.method == 0 ? s.updown : s.removal;
  text += s.method <= 1 ? fmt("coll]; res rep %i prob %i ", reps, probability) : fmt("coll]; res rep %i ", reps);
  if (parallel) {
    text += "nofreq nogc savet ";
  } else {
    text += s.save_trees ? "save " : "nosave ";
    text += s.output & 1 ? "freq " : "nofreq ";
    text += s.output & 2 ? "gc " : "nogc ";
    text += s.output & 4 ? "slope " : "noslop ";
    text += s.plot_tree < 0 ? fmt("cut %i", s.cutoff) : fmt("from%i", s.plot_tree);
  }
  static const char* const methods[] = {" sym ", " jak ", " poisson ", " boot "};
  text += methods[s.method & 3];
  text += s.method == 0 && s.halve ? "nozero " : "zero ";
  text += s.search_kind == 0 ? std::string("[ ie;] ") : "[" + s.search + ";] ";
  if (s.exclude)
    text += parallel ? "/  { 0 } ; " : "/ ; ";
  else
    text += "; ";
  if (!parallel) return out;
  text += "; return ;";
  std::string tail = fmt("pxol wait ( numreps[ Resam%i_ ] >= %i ) Resam%i_;\n", out.job, s.replicates, out.job);
  if (s.plot_tree < 0)
    tail += "keep0;";
  else if (delay_parallel_runs)
    tail += fmt("pxol tref Resam%i_;", out.job);
  // hold receives the larger of the job's tree count plus 4 and the present maxtrees: 100 trees
  // give 104, or 1000 if maxtrees is already 1000.
  tail +=
      fmt("var-; var: nut; set nut numtrees[ Resam%i_ ]+4 ; if ( maxtrees > 'nut' ) set nut maxtrees ; end hold 'nut'; "
          "var-;",
          out.job);
  // bfor is set after the job's trees are fetched, so it marks the first place after them. collev
  // keeps the collapsing setting that coll0 replaces, and the end of the tail restores it.
  tail += fmt("pxol get %c Resam%i_ ;var: collev bfor ; set bfor ntrees+1 ; set collev collapse;coll0;if(ntrees>0)",
              parallel_get_right_away ? '!' : ' ', out.job);
  // Cut-offs up to 50 go to maj as 50, whereas freqd accepts them down to 1: a cut-off of 36 gives
  // "=50 &" here and "=36&" below.
  if (s.output & 1)
    tail += ";maj " + (s.plot_tree >= 0 ? std::string("[0]") : s.cutoff <= 50 ? "=50 &" : fmt("=%i&", s.cutoff));
  if (s.output & 2)
    tail += "; freqd " + (s.plot_tree >= 0 ? std::string("[0]") : s.cutoff <= 1 ? "=1&" : fmt("=%i&", s.cutoff));
  tail += "; ";
  if (!s.save_trees) tail += " if (ntrees>='bfor') tcho 'bfor'.; end ";
  tail += "; end; coll 'collev'; var-collev;";
  out.tail_kept = end_dialog_job(text, tail);
  if (out.tail_kept && warning)
    out.note +=
        fmt("P-XOL: job Resam%i_ will run separately (you can get it\n       with Analyze/Parallelization/Get pending "
            "jobs)\n",
            out.job);
  return out;
}
