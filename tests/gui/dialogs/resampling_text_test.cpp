// The command of the resampling dialog: the plain form for each method and
// output, and the parallel form with its job, its division of replicates
// and its tail run at once or kept as the job's post-processing.
#include "gui/dialogs/resampling_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/core.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "parallel/parallel.h"

namespace {
// Compares complete resampling commands with the text expected from a settings struct and a number
// of tasks. Job numbering, the memory factor, the delay switches and the kept post-processing
// string are globals, so the tests that compose commands first put them back to known values here.
// The string is released with free and then set to null, so that a repeated call is harmless. In a
// parallel run the tasks only resample and save trees; the tail gathers these and makes the
// summary, either at once or later from the kept string.
void reset_jobs() {
  num_parallel_autoruns = 0;
  parallel_xmem = 1.0;
  parallel_get_right_away = 1;
  delay_parallel_runs = 0;
  std::free(gtk_ppostprocess);
  gtk_ppostprocess = nullptr;
  warning = 0;
}
}  // namespace

TEST(Resampling, PlainCommands) {
  reset_jobs();
  struct Case {
    int method, output, save, plot, kind, exclude, halve;
    const char* text;
  };
  // The output value is a sum of bits: 1 is freq, 2 is gc and 4 is slope, so 7 turns on all three.
  // A plot_tree of 0 or more gives "from" with that tree, and -1 gives "cut 1" instead. The
  // poisson and boot rows carry no "prob".
  const Case cases[] = {
      // Jackknife, GC only, the default search.
      {1, 2, 0, -1, 1, 0, 0,
       "coll]; res rep 100 prob 36 nosave nofreq gc noslop cut 1 jak zero [mult1=hold1 nokeep tbr;;] ; "},
      {0, 7, 1, 2, 0, 1, 1, "coll]; res rep 100 prob 33 save freq gc slope from2 sym nozero [ ie;] / ; "},
      {0, 1, 0, -1, 1, 0, 0,
       "coll]; res rep 100 prob 33 nosave freq nogc noslop cut 1 sym zero [mult1=hold1 nokeep tbr;;] ; "},
      {2, 2, 0, -1, 1, 0, 1,
       "coll]; res rep 100 nosave nofreq gc noslop cut 1 poisson zero [mult1=hold1 nokeep tbr;;] ; "},
      {3, 3, 0, 0, 0, 0, 0, "coll]; res rep 100 nosave freq gc noslop from0 boot zero [ ie;] ; "},
  };
  for (const Case& c : cases) {
    ResampleSettings s;
    s.method = c.method;
    s.output = c.output;
    s.save_trees = c.save;
    s.plot_tree = c.plot;
    s.search_kind = c.kind;
    s.exclude = c.exclude;
    s.halve = c.halve;
    const ResampleCommand r = resample_text(s, 0);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.note, "");
  }
  // Plain commands must not use up a job number.
  EXPECT_EQ(num_parallel_autoruns, 0);
}

TEST(Resampling, ParallelFormDividesReplicatesAndGathersTrees) {
  reset_jobs();
  ResampleSettings s;
  s.parallel = 1;
  s.output = 3;
  s.cutoff = 60;
  num_parallel_autoruns = 2;
  // The job number is the counter plus one, so 2 gives Resam3_. Four tasks of 51 could make 204
  // replicates, but the wait is satisfied once 100 are done. The tail raises the tree space before
  // the get: with 150 trees gathered and maxtrees at 100, 'nut' is 154, while a larger maxtrees is
  // kept. The collapse setting is stored in 'collev' and put back at the end.
  ResampleCommand r = resample_text(s, 4);
  EXPECT_EQ(r.job, 3);
  EXPECT_EQ(r.note, "Note: to divide job, will do 51 pseudoreplicates per task in Resam3_\n");
  EXPECT_EQ(r.text,
            "pxol begin Resam3_ 4 { 0 } /notrees /ram x1.000000 = hold 100"
            "coll]; res rep 51 prob 33 nofreq nogc savet  sym zero [mult1=hold1 nokeep tbr;;] ; ; return ;"
            "pxol wait ( numreps[ Resam3_ ] >= 100 ) Resam3_;\n"
            "keep0;var-; var: nut; set nut numtrees[ Resam3_ ]+4 ; if ( maxtrees > 'nut' ) set nut maxtrees ; end "
            "hold 'nut'; var-;pxol get ! Resam3_ ;var: collev bfor ; set bfor ntrees+1 ; set collev "
            "collapse;coll0;if(ntrees>0);maj =60&; freqd =60&;  if (ntrees>='bfor') tcho 'bfor'.; end ; end; coll "
            "'collev'; var-collev;");
  EXPECT_FALSE(r.tail_kept);

  // Without "get right away" each task does 100/4 + 1; a delayed run keeps
  // its tail (with the plotted tree) for later and says so.
  parallel_get_right_away = 0;
  delay_parallel_runs = 1;
  warning = 1;
  s.plot_tree = 1;
  s.output = 1;
  s.save_trees = 1;
  s.exclude = 1;
  // The counter was not reset after the first call, so this job is number 4. The cutoff of 60 is
  // also still set, but the tail for a plotted tree does not use it.
  r = resample_text(s, 4);
  EXPECT_EQ(r.job, 4);
  EXPECT_EQ(r.note,
            "Note: to divide job, will do 26 pseudoreplicates per task in Resam4_\n"
            "P-XOL: job Resam4_ will run separately (you can get it\n"
            "       with Analyze/Parallelization/Get pending jobs)\n");
  EXPECT_TRUE(r.tail_kept);
  EXPECT_EQ(r.text,
            "pxol begin Resam4_ 4 { 0 } /notrees /ram x1.000000 = hold 100"
            "coll]; res rep 26 prob 33 nofreq nogc savet  sym zero [mult1=hold1 nokeep tbr;;] /  { 0 } ; ; return ;");
  // A fatal check, because building a std::string from a null pointer is undefined.
  ASSERT_NE(gtk_ppostprocess, nullptr);
  EXPECT_EQ(std::string(gtk_ppostprocess),
            "pxol wait ( numreps[ Resam4_ ] >= 100 ) Resam4_;\n"
            "pxol tref Resam4_;var-; var: nut; set nut numtrees[ Resam4_ ]+4 ; if ( maxtrees > 'nut' ) set nut "
            "maxtrees ; end hold 'nut'; var-;pxol get   Resam4_ ;var: collev bfor ; set bfor ntrees+1 ; set collev "
            "collapse;coll0;if(ntrees>0);maj [0]; ; end; coll 'collev'; var-collev;");
  // Frees the kept tail and clears the delay and warning switches for whatever test runs next.
  reset_jobs();
}

TEST(Resampling, WorkingCopyAndOk) {
  ResampleSettings remembered;
  remembered.output = 4;
  remembered.plot_tree = 2;
  remembered.search_kind = 2;
  remembered.exclude = 1;
  // The second argument is the number of trees in memory. With none, the choices that depend on
  // trees fall back in the copy only; the remembered settings still hold output 4 for the call
  // with 3 trees below.
  ResampleSettings w = resample_working_copy(remembered, 0);
  EXPECT_EQ(w.output, 2);  // slopes need trees in memory
  EXPECT_EQ(w.plot_tree, -1);
  EXPECT_EQ(w.search_kind, 1);
  EXPECT_EQ(w.exclude, 0);
  EXPECT_EQ(resample_working_copy(remembered, 3).output, 4);
  w.output = 0;
  // With no output and no trees saved the run would produce nothing, so OK is refused until one of
  // them is chosen.
  EXPECT_FALSE(resample_can_ok(w));
  w.save_trees = 1;
  EXPECT_TRUE(resample_can_ok(w));
  // A search longer than the replicates keep is cut to 600 characters.
  EXPECT_EQ(resample_search_text(std::string(700, 'm')).size(), 600u);
  EXPECT_EQ(resample_search_text("mult;"), "mult;");
}
