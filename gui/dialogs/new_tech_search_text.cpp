/*
 * Turns the settings of a composite search into command text, and holds the rules for the values
 * its dialog works on. load_new_tech copies the settings into two working structs, clicks and
 * spins change these, new_tech_check judges them and store_new_tech writes them back.
 * new_tech_input then gathers the stored settings, so it has to run after the store.
 * customized_search composes the commands from that input, or hands over to
 * parallel_customized_search, which first plans how the tasks share the work. The start runs
 * through all of it: 1 is a driven search, 2 random addition sequences, 3 the trees in memory.
 */
#include "gui/dialogs/new_tech_search_text.h"

#include <algorithm>

#include "core/core.h"
#include "gui/dialogs/analysis_settings_text.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/dialogs/new_tech_subdialogs_text.h"
#include "gui/dialogs/traditional_search_text.h"
#include "optim/optim.h"
#include "search/newtech/newtech.h"

// Written back by store_new_tech, while the composers read the copy that new_tech_input puts in
// their input.
NewTechDialogSettings new_tech_dialog;

// Numbers and keywords run together, each number ending at the next keyword: 10 iterations with
// factors 8 and 4 begin "rat:it10up8down4".
std::string ratchet_options(const RatchetValues& r) {
  return fmt("rat:it%iup%idown%iau%inum%igive%i", r.ratiters, r.ratupfact, r.ratdnfact, r.rathard, r.ratshift,
             r.ratgiveupperc) +
         (r.ratequals ? "equa;" : "noeq;");
}

std::string drift_options(const DriftSettings& d) {
  return fmt("dri:it%ifit%.2frfi%.2faut%inum%igive%ixfa%.2f", d.dftiters, d.dftmaxabs, d.dftmaxrel, d.dfthard,
             d.dftshift, d.dftgiveupperc, d.dftxfactor) +
         (d.dfttakequals ? "equa;" : "noeq;");
}

std::string sector_options(const SectorValues& s) {
  // The self value is written as the complement to 100 of ssmaxsubfactor, so a stored 25 comes out
  // as "self75".
  std::string t = fmt("sec:minsi%imaxsi%iself%iincr75minfo%igod%idrift%iglob%idglob%irou%i", s.ssminsize, s.ssmaxsize,
                      100 - s.ssmaxsubfactor, s.ssminfork, s.ssgotodrift, s.ssdriftcycles, s.ssglobaltbr,
                      s.ss_large_globaltbr, s.ssnumrounds);
  t += fmt("xss %i-%i+%i", s.xss_initial, s.xss_final, s.xss_rounds);
  t += s.even_sizes ? "xev " : "noxev ";
  // The fuse count is capped at 3 in the text only; the stored value keeps its size.
  t += fmt("gocom%ifuse%i", s.combination_size, std::min(s.sector_fuse, 3));
  t += s.sstakequals ? "eq;\n" : "noeq;\n";
  return t;
}

std::string fuse_options(const FuseValues& f) {
  std::string t = fmt("tf:rou%iminf%i", f.fuserounds, f.fuseminfork);
  t += f.fusebeststart ? "best " : "nobest ";
  t += f.fusekeepall ? "ke " : "nok ";
  t += f.choose_bestonly ? "choo " : "nochoo ";
  t += f.fuseswapit ? "swap;\n" : "noswap;\n";
  return t;
}

namespace {

bool sectorial(const XmultValues& x) { return x.css || x.rss || x.xss; }

// The sectorial switches of xmult: "rss "/"norss ", then css (ending in
// cssend), then "xss "/"noxss ".
std::string sector_switches(const XmultValues& x, const char* cssend) {
  std::string t = x.rss ? "rss " : "norss ";
  t += fmt("%scss%s", x.css ? "" : "no", cssend);
  t += x.xss ? "xss " : "noxss ";
  return t;
}

// The start of the driven search up to its autoconstraint switch; conse
// and hits are those the text carries, conba the consensus base's prefix.
std::string driven_options(const NewTechInput& in, int consense, int hits, const char* conba) {
  // The switches are read from in.xm, but the consensus and hit counts come from the parameters,
  // because a parallel job gives each task a share that differs from the count the user set.
  const XmultValues& x = in.xm;
  std::string t = "xm:";
  // With level checks on, the level and the checking interval are both written. Without them the
  // level appears only when autosetit is set, and "nochk" comes before it.
  if (x.chklevel) {
    t += fmt("lev%.3f", in.curlevel);
    t += fmt("chk+0.25 %i", x.chklevel);
  } else {
    t += "nochk ";
    if (in.autosetit) t += fmt("lev%.3f", in.curlevel);
  }
  t += fmt("rep%ifuse%idri%i", x.replications, x.fuse, x.drift);
  t += x.rss ? "rss " : "norss ";
  t += x.css ? "css \n" : "nocss \n";
  t += x.xss ? "xss " : "noxss ";
  t += x.multiply ? "mult " : "nomult ";
  t += x.dumpfuse ? "dump " : "nodump ";
  // Tests the user's setting and not the parameter: the setting chooses between consensus and
  // hits, the parameter only supplies the number.
  if (x.consense)
    t += fmt("conse%iconf%i%s%i", consense, x.confactor, conba, x.conbase);
  else
    t += fmt("noconse hit %i", hits);
  // A negative score means the option is off, so 0 is a real value and is written as "give 0.00000
  // ". The target score follows the same rule.
  t += x.giveupscore >= 0 ? fmt("give %.5f ", x.giveupscore) : std::string("nogive ");
  t += x.targetscore >= 0 ? fmt("targ %.5f ", x.targetscore) : std::string("notarg ");
  t += x.update ? "upda " : "noupda ";
  t += x.autoconst ? "autoc 1 xmix;" : "noautoc noxmix;";
  return t;
}

std::string best_trees(const NewTechInput& in) {
  // Keeping all trees means no filtering, hence the empty text. Otherwise a suboptimal value of 0
  // gives "best;" and 2 gives "best 2.00000;".
  if (in.dialog.keepallt) return "";
  return in.suboptimal == 0 ? std::string("best;") : fmt("best %.5f;", in.suboptimal);
}

}  // namespace

NewTechText customized_search(const NewTechInput& in) {
  // Resampling stays with the serial text even when a parallel run is remembered in the dialog
  // settings.
  if (can_do_parallel && in.dialog.is_a_parallel_run && !in.jaking) return parallel_customized_search(in);
  NewTechText out;
  std::string& t = out.text;
  const XmultValues& x = in.xm;
  const int start = in.dialog.start;
  t += in.custom_enforce_constraints ? "const=;" : "const-;";
  // In resampling the composed text carries no seed, matching store_new_tech, which does not take
  // the seed spin there.
  if (!in.jaking) t += fmt("rseed%i;", in.ranseed);
  // Start 3 works on the trees already in memory, so they must not be cleared before the search.
  if (in.replace_trees_on_search && start != 3) t += "keep0 ;\n";
  t += in.verbose ? "xm:verb " : "xm:noverb ";
  t += in.dialog.keepallt ? "keep;" : "nokeep;";
  t += ratchet_options(in.rat) + drift_options(in.dft);
  if (sectorial(x)) t += sector_options(in.sec);
  t += fuse_options(in.fuse);
  if (start == 3) {
    // There is no xmult run on trees in memory: each chosen algorithm becomes a command of its
    // own, run in this order, with fusing last so that it works on what the others leave.
    if (x.css) t += "sec = css ; ";
    if (x.rss) t += "sec = rss ;";
    if (x.xss) t += "sec = xss ; ";
    if (x.ratchet) t += "rat;";
    if (x.drift) t += "dri;";
    if (x.fuse) t += fmt("tf=rounds %i;\n", x.fuse);
  } else if (start == 2) {
    // Here numofaddseqs supplies the replications, and a single hit without target, give-up score
    // or level checks keeps the search from stopping on the criteria of a driven search.
    t += fmt("xm:rep%ihit1nota nogive fuse%idri%ichk0 rat%i", in.dialog.numofaddseqs, x.fuse, x.drift, x.ratchet);
    t += sector_switches(x, " ");
    t += x.autoconst ? "autoc 1 xmix;" : "noautoc noxmix;";
    t += "xm;\n";
  } else {
    t += driven_options(in, x.consense, x.hits, "conba");
    // The "/" makes the search take its excluded taxa from a list, which the menu handler puts in
    // force around the command.
    t += in.exclude_taxa ? "xm = / ; " : "xm;\n";
  }
  return out;
}

NewTechText parallel_customized_search(const NewTechInput& in) {
  NewTechText out;
  const XmultValues& x = in.xm;
  // T is at least 1, as it is a divisor in the plan below.
  const int T = std::max(1, can_do_parallel);
  // 1 divides the work and 2 multiplies it. With 2 the plan below is skipped: all T tasks get the
  // full settings and the wait is for the whole job.
  const int P = in.dialog.is_a_parallel_run;
  const int H = x.hits, C = x.consense, S = in.dialog.my_share_xmult_scores;
  const int N = in.dialog.numofaddseqs, Rp = x.replications;
  // The notes name the job while the plan is still being made, before next_dialog_job is called,
  // so the number is worked out in advance.
  const int n = num_parallel_autoruns + 1;  // the job's number once it is composed

  // The plan.
  int start = in.dialog.start;
  // These start as the full settings for every task; the branches below change only what they
  // divide.
  int tasks = T, ras = N, hits = H, consense = C, Fp = 0, G = 0;
  int wait_for = 0;  // replications the wait counts (0: the whole job)
  double memory = parallel_xmem;
  auto fewer_tasks = [&](int count) {
    out.notes +=
        fmt("P-XOL: will use only %i tasks for job NTSch%i_; no need to use more\n"
            "       Select \"share info among tasks\" to use more tasks.\n",
            count, n);
  };
  // Dividing m replications among the tasks: one each when there are more
  // tasks than replications; otherwise every task keeps the count it was
  // given, and the wait ends the job once m are done in all.
  auto split = [&](int m) {
    // With 8 tasks, an m of 3 gives three tasks of one replication each, while an m of 20 keeps
    // all 8 tasks and leaves the end to the wait.
    if (T > m) {
      tasks = m;
      ras = 1;
      fewer_tasks(m);
    }
    wait_for = m;
  };
  if (P == 1) {
    if (start == 3) {
      wait_for = H;
    } else if (start == 2) {
      split(N);
    } else if (H == 1 && x.targetscore < 0 && C == 0 && S == 0) {
      out.notes +=
          "P-XOL: running a single hit without target score dividing work among\n"
          "       all slave tasks (and without exchanging info among tasks)\n"
          "       amounts to separate random addition sequences\n";
      // Changes the local start only, so the dialog still remembers a driven search. Everything
      // composed below, the tail included, now follows the random addition branch.
      start = 2;
      hits = 1;
      split(Rp);
    } else if (C && S) {
      // The task count stays at T and wait_for at 0, since task 0 has to finish its consensus
      // before the trees are of use.
      out.notes +=
          fmt("P-XOL: task 0 will coordinate the work of tasks 1-%i,\n"
              "       centralizing calculation of a stable consensus\n",
              T - 1);
    } else if (C) {
      if (C < T) {
        // Fewer consensus rounds than tasks: with C 3 and T 8, three tasks do one each.
        tasks = C;
        consense = 1;
        fewer_tasks(C);
      } else {
        // One and a half times the even share, rounded down: C 10 and T 4 give 30 / 8 = 3 for each
        // task. C is at least T here, so the result cannot be 0.
        consense = 3 * C / (2 * T);
      }
      wait_for = C;
    } else if (H >= 2 * T) {
      // This test precedes the one on sharing, so with many hits no fusing groups are formed even
      // when S is set; every task keeps the full hit count and the wait ends the job at H.
      wait_for = H;
    } else if (!S) {
      if (T > H) {
        // With 8 tasks and 5 hits, five tasks look for one hit each. When H is from T up to 2T -
        // 1, each task keeps the full count and only the wait limits the work.
        tasks = H;
        hits = 1;
        fewer_tasks(H);
      }
      wait_for = H;
    } else {
      // Fusing processes, each coordinating a group of tasks; with fewer
      // than four tasks a single one coordinates them all.
      Fp = std::max(1, std::min(T / 4, H));
      // For T 8 and H 5, Fp is 2, G is 4 (a coordinator and three slaves) and each fusing process
      // does 5 / 2 = 2 hits.
      G = std::max(T / Fp, 3);
      hits = H / Fp;
      // Fp exceeds H only when H is 0, so this covers just that case.
      if (hits == 0) hits = 1;
      out.notes +=
          fmt("P-XOL: to run %i hits with %i slave tasks, %i separate fusing processes\n"
              "       will coordinate group(s) of %i slave tasks and do %i hits each\n",
              H, T, Fp, G - 1, hits);
      // Raises this job's memory factor to at least 1.5; a larger parallel_xmem is kept, and the
      // global itself is not changed.
      memory = std::max(memory, 1.5);
    }
  }

  // A stable consensus collects the tasks' trees in tree groups.
  if (start != 2 && C && tasks >= in.num_treegroups - 1) {
    // The tail of a shared consensus puts its result in the tree group numbered tasks, after those
    // of the tasks, so the groups have to be there before the job starts.
    out.error = fmt(
        "To run this routine with %i tasks\nyou need to set the maximum number\nof tree groups to %i or more (prior\n"
        "to reading data) with  Settings>Memory",
        tasks, tasks + 1);
    // The menu handler runs whatever text it gets, so a refused plan yields an empty command.
    // Returning here also means that next_dialog_job is not reached.
    out.text = ";";
    return out;
  }
  const DialogJob job = next_dialog_job("NTSch");

  std::string& t = out.text;
  t += fmt("rseed%i;", in.ranseed);
  if (in.replace_trees_on_search) t += "keep0 ;\n";
  // The seed and the clearing of trees come before this line and belong to the main process. What
  // follows the "=" up to "return" is the script of the tasks, so every setting they need is
  // repeated inside it.
  t += fmt("pxol begin NTSch%i_ %i /notrees /ram x%f =", job.number, tasks, memory);
  t += in.custom_enforce_constraints ? "const=;" : "const-;";
  if (in.cluster_wagner || in.clustersize > 15) t += fmt("bb:clu%i;mul:wc%i;", in.clustersize, in.cluster_wagner);
  t += ratchet_options(in.rat) + drift_options(in.dft);
  if (sectorial(x)) t += sector_options(in.sec);
  // A divided random addition run does no fusing in its tasks, so it gets the fusing options in
  // the tail instead.
  if (P == 2 || start == 1) t += fuse_options(in.fuse);
  if (start == 2) {
    // Uses ras, the count for one task, where the serial text has numofaddseqs.
    t += fmt("xm:rep%ihit1nota nogive fuse%idri%ichk0 rat%i", ras, x.fuse, x.drift, x.ratchet);
    t += sector_switches(x, " ");
    t += x.autoconst ? "autoc 1 xmix " : "noautoc noxmix ";
    // When work is divided, the tasks leave fusing to the main process, which does it once on the
    // collected trees of all tasks.
    if (P == 1) t += "nofu ";
    t += "; xm;\n";
  } else if (start == 1) {
    t += driven_options(in, consense, hits, "conb");
    // Without sharing, each task runs a plain search on its own. The other two forms add a pco
    // setting, through which the tasks work together.
    if (Fp == 0 && !S) {
      t += "xmu ";
    } else if (Fp || C) {
      // With 5 replications, 10 hits and maxtrees 100 the task holds max(100, 100, 100) = 100
      // trees, and the vault is 8 * 5 = 40. The vault has a floor of 20 and does not go below the
      // size of one already in use.
      const int hold = std::max({2 * Rp * H, in.maxtrees, 100});
      int vault = C ? 2 * tasks : 8 * Rp;
      vault = std::max(vault, 20);
      if (in.have_vault) vault = std::max(vault, in.max_vault_trees);
      t += fmt("hol %i/%i;", hold, vault);
      if (C)
        t += "xmu = pco4 ";
      else
        t += fmt(x.autoconst ? "xmu = xmix filt 5 pco%i:%i*&" : "xmu = filt 5 pco%i:%i&", S ? 3 : 2, G);
    } else {
      // Reached with sharing on, but with neither a consensus nor fusing groups: the work is
      // multiplied, or H is at least 2T.
      t += "xmu = pco1 ";
    }
    if (in.exclude_taxa) {
      // Tells the menu handler to fill taxon group 0 with the excluded taxa before it runs the
      // text, since the command names them as "{ 0 }".
      out.sets_exclusion_group = true;
      // The plain form wrote no "=", so it is added here; the sharing forms already have theirs,
      // and a second one must not follow.
      if (Fp == 0 && !S) t += "=";
      t += " / { 0 }";
    }
    t += " ;\n";
  }
  t += "; return; ";

  // A wait_for of 0 waits for the job to end; any other value ends the wait as soon as the tasks
  // together have done that many replications.
  std::string tail = wait_for == 0
                         ? fmt("px wait NTSch%i_ ;", job.number)
                         : fmt("px wait ( numreps[ NTSch%i_ ] >= %i ) NTSch%i_ ;\n", job.number, wait_for, job.number);
  // Makes room before any tree is fetched. With 40 trees in the job, 10 in memory and 5 fusing
  // rounds, nut is 40 + 10 + 3 + 5 = 58; the larger of nut and maxtrees is held, so the limit is
  // not lowered.
  tail +=
      fmt("var: nut; set nut numtrees[ NTSch%i_ ]+ntrees+3+%i ; if ( maxtrees > 'nut' ) set nut maxtrees ; end hold "
          "'nut'; var-nut;",
          job.number, in.fusing_on ? in.fuse.fuserounds : 0);
  if (start == 2) {
    // The order matters: fetch the trees of all tasks, fuse them, and only then drop the worse
    // ones, so that fusing can still draw on them.
    tail += fmt("px get ! NTSch%i_ ; ", job.number) + fuse_options(in.fuse) + "tfu;" + best_trees(in);
  } else if (C) {
    // With sharing, the tail looks for the tree of task 0, moves it to the end and names its
    // group. The index qqq starts at -1 because 0 is a valid tree number, which lets the script
    // tell that no tree was found.
    if (S)
      tail +=
          fmt("px get ! NTSch%i_; var: qqq ttt ; set qqq (-1);\nloop ntrees 0 if(isintgroup[ Task_0_NTSch%i_ #1 ]) set "
              "qqq #1; endloop; end stop\nif ('qqq'<0) errmsg Task 0 returned no trees., some error occured; "
              "end\ncopytree 'qqq'; set ttt ntrees; tgroup=%i (Stable_consensus) 'ttt';\ntchoose "
              ".+-'qqq';unique;var-qqq;\nquote Stable consensus is last tree., trees occuring in more than;\nquote one "
              "tree group were found independently by each task.; ",
              job.number, job.number, tasks);
    else
      tail += fmt("px tsplit NTSch%i_ ; ; ", job.number);
  } else {
    tail += fmt("px get ! NTSch%i_ ; ", job.number) + best_trees(in);
  }
  end_dialog_job(t, tail);
  return out;
}

// --- The dialog's working values ------------------------------------------------------

const char* const new_tech_no_sector_warning =
    "If you set sectorial searches ON\nyou must have one of RSS, CSS, or XSS as ON.\nEither turn OFF Sectorial search, "
    "or "
    "connect RSS, CSS, or XSS";
const char* const new_tech_css_ram_warning =
    "Constrained sectorial searches on RAM trees\nrequire that constraints are ON\n\nTo run, you need to either "
    "enforce "
    "constraints, or\nturn off constrained sectorial searches (under\n\"Sect.Search\" settings)";

bool new_tech_ram_available(int trees, int resampling, int tasks, int parallel_run) {
  // A remembered parallel run counts only while tasks are available, so without them trees in
  // memory stay on offer.
  return trees > 0 && !resampling && !(tasks && parallel_run);
}

namespace {

// The values of the algorithms that the level changes.
void load_level_values(NewTechWork& w, const NewTechSettings& s) {
  // The xss switch is not among these values: load_new_tech sets it separately, and a change of
  // level leaves it alone.
  w.rss = s.rss;
  w.css = s.css;
  w.ratchet_cycles = s.ratchet;
  w.drift_cycles = s.drift;
  w.fusing_rounds = s.fuse;
  w.ratshift = s.ratshift;
  w.ratequals = s.ratequals;
  w.ratupfact = s.ratupfact;
  w.ratdnfact = s.ratdnfact;
  w.rathard = s.rathard;
  w.ratgiveupperc = s.ratgiveupperc;
  w.dftshift = s.dft.dftshift;
  w.dftmaxabs = s.dft.dftmaxabs;
  w.dftmaxrel = s.dft.dftmaxrel;
  w.dftxfactor = s.dft.dftxfactor;
  w.dfthard = s.dft.dfthard;
  w.dftgiveupperc = s.dft.dftgiveupperc;
  w.dfttakequals = s.dft.dfttakequals;
  w.ssnumrounds = s.sec.ssnumrounds;
  w.ssnumstarts = s.sec.ssnumstarts;
  w.ssglobaltbr = s.sec.ssglobaltbr;
  w.ss_large_globaltbr = s.sec.ss_large_globaltbr;
  w.ssdriftcycles = s.sec.ssdriftcycles;
  w.sstakequals = s.sec.sstakequals;
  w.ssgotodrift = s.sec.ssgotodrift;
  w.ssmaxsubfactor = s.sec.ssmaxsubfactor;
  w.ssminfork = s.sec.ssminfork;
  w.ssminsize = s.sec.ssminsize;
  w.ssmaxsize = s.sec.ssmaxsize;
}

// A switched-on option takes the setting, or the fallback when that is 0.
int setting_or(int setting, int fallback) { return setting ? setting : fallback; }

}  // namespace

void load_new_tech(NewTechDialogWork& d, NewTechWork& w, const NewTechSettings& s, const NewTechOpening& o) {
  const NewTechDialogSettings& own = new_tech_dialog;
  const SearchDialogSettings& shared = search_dialog_settings;
  // Starts from the defaults, so nothing of an earlier opening that was cancelled carries over.
  d = NewTechDialogWork{};
  d.start = own.start;
  // Only the working start falls back to random addition; the remembered one changes when the
  // dialog is accepted.
  if (d.start == 3 && !new_tech_ram_available(o.trees_in_mem, o.jaking, o.can_do_parallel, own.is_a_parallel_run))
    d.start = 2;
  load_level_values(w, s);
  w.xss = s.xss;
  // Repeats d.start in the struct shared with the sub-dialogs; new_tech_click updates both
  // together.
  w.driven_start = d.start == 1;
  // The settings have no switch for sectorial searches as a whole, so it is derived from the three
  // kinds. store_new_tech reverses this by clearing all three when it is off.
  d.sectorial = s.rss || s.css || s.xss;
  d.keepallt = own.keepallt;
  d.collapse = o.autocollapse_searches;
  // Without constraints there is nothing to enforce.
  d.enforce = o.constraints ? shared.custom_enforce_constraints : 0;
  // A remembered RAM start opens without replacing, also when it opens as random addition sequences.
  d.replace = own.start == 3 ? 0 : shared.replace_trees_on_search;
  d.autoconst = s.autoconst;
  d.update = s.update;
  d.giveup = s.giveupscore;
  d.target = s.targetscore;
  d.replications = s.replications;
  d.addseqs = own.numofaddseqs;
  d.hits = s.hits;
  d.consense = s.consense;
  d.confactor = s.confactor;
  d.conbase = s.conbase;
  d.chklevel = s.chklevel;
  d.seed = o.ranseed;
  d.fuserounds = s.fuserounds;
  d.fuseminfork = s.fuseminfork;
  d.fusekeepall = s.fusekeepall;
  w.fusetakequals = s.fusetakequals;
  w.fusebeststart = s.fusebeststart;
  w.choose_bestonly = s.choose_bestonly;
  w.fuseswapit = s.fuseswapit;
  w.multiply = s.multiply;
  w.dumpfuse = s.dumpfuse;
  w.gfuse = s.gfuse;
  // driven_options writes a level without checks only while this is set, so each opening starts
  // without one.
  autosetit = 0;
}

void reload_new_tech_level(NewTechDialogWork& d, NewTechWork& w, const NewTechSettings& s) {
  // Hits, consensus, scores and seed are not reloaded and keep their working values. Spins have to
  // be stored before this call, or the following refresh would show older numbers.
  load_level_values(w, s);
  d.sectorial = s.rss || s.css;
  d.autoconst = s.autoconst;
  d.replications = s.replications;
  d.fuserounds = s.fuserounds;
}

void store_new_tech_spins(NewTechDialogWork& d, const NewTechSpins& spins, int no_seed) {
  // Only the spins that belong to the current start are read; the values of the other starts stay
  // as they were for when the user switches back.
  if (d.start == 1) {
    d.replications = spins.replications;
    // A spin is taken only while its option is on: a switched-off option
    // keeps its spin's last value, which must not switch it on again.
    if (d.chklevel) d.chklevel = spins.chklevel;
    // Negative means off and 0 is a valid score, hence >= 0 here and a plain nonzero test for the
    // check level.
    if (d.target >= 0) d.target = spins.target;
    if (d.giveup >= 0) d.giveup = spins.giveup;
    if (d.consense) {
      d.consense = spins.consense;
      d.confactor = spins.confactor;
      d.conbase = spins.conbase;
    } else {
      d.hits = spins.hits;
    }
  }
  if (d.start == 2) d.addseqs = spins.addseqs;
  if (!no_seed) d.seed = spins.seed;
}

bool new_tech_click(NewTechDialogWork& d, NewTechWork& w, int number, const NewTechSettings& s) {
  switch (number) {
    case 120:
      // Switching off loses the working count, so switching on again goes back to the stored
      // setting, or to 10 if that is 0.
      w.ratchet_cycles = w.ratchet_cycles ? 0 : setting_or(s.ratchet, 10);
      break;
    case 122:
      d.collapse = !d.collapse;
      break;
    case 123:
      d.autoconst = !d.autoconst;
      break;
    case 126:
      d.keepallt = !d.keepallt;
      break;
    case 129:
      d.chklevel = d.chklevel ? 0 : setting_or(s.chklevel, 3);
      break;
    case 134:
      // Off is -1. Switching on takes the stored score if it is not negative and otherwise 0: a
      // stored -1 gives 0, a stored 12 gives 12. The target score works alike.
      d.giveup = d.giveup < 0 ? (s.giveupscore >= 0 ? s.giveupscore : 0) : -1;
      break;
    case 619:
      d.sectorial = !d.sectorial;
      break;
    case 639:
      w.drift_cycles = w.drift_cycles < 1 ? setting_or(s.drift, 10) : 0;
      break;
    case 640:
      w.fusing_rounds = w.fusing_rounds > 0 ? 0 : setting_or(s.fuse, 5);
      break;
    case 648:
    case 650:
    case 759:
      d.start = number == 648 ? 2 : number == 650 ? 3 : 1;
      w.driven_start = d.start == 1;
      break;
    case 651:
      d.enforce = !d.enforce;
      break;
    case 770:
      // A consensus count of 0 is what selects the search by hits, so the two options exclude each
      // other through this one value.
      d.consense = 0;
      d.hits = s.hits;
      break;
    case 771:
      // A count already set survives a repeated click; from 0 it takes the stored setting, or 2 if
      // there is none.
      if (!d.consense) d.consense = setting_or(s.consense, 2);
      d.hits = 0;
      break;
    case 772:
      d.target = d.target < 0 ? (s.targetscore >= 0 ? s.targetscore : 0) : -1;
      break;
    case 773:
      d.replace = !d.replace;
      break;
    case 788:
      d.update = !d.update;
      break;
    default:
      // An unknown control changes nothing, and the caller then skips its refresh.
      return false;
  }
  return true;
}

int new_tech_check(const NewTechDialogWork& d, const NewTechWork& w) {
  const bool some_kind = w.rss || w.css || w.xss;
  // With constraints enforced, constrained sectorial searches may start from trees in memory, so
  // only the lack of any kind can fail. The result is 0 for no objection, 1 for no kind chosen and
  // 2 for css on trees in memory without constraints.
  if (d.enforce) return d.sectorial && !some_kind ? 1 : 0;
  if (!d.sectorial) return 0;
  if (w.css && d.start == 3) return 2;
  return some_kind ? 0 : 1;
}

void store_new_tech(const NewTechDialogWork& d, const NewTechWork& w, const NewTechSpins& spins, int no_seed) {
  // Begins with a copy of the current settings, so fields not assigned below, such as the hits
  // during a consensus search, keep their values.
  NewTechSettings s = new_tech_settings();
  NewTechDialogSettings& own = new_tech_dialog;
  SearchDialogSettings& shared = search_dialog_settings;
  own.keepallt = d.keepallt;
  set_autocollapse_searches(d.collapse);
  s.rss = d.sectorial ? w.rss : 0;
  s.css = d.sectorial ? w.css : 0;
  s.xss = d.sectorial ? w.xss : 0;
  s.giveupscore = d.giveup;
  // One count goes to two places, as the drift command and the xmult command each write their own;
  // they have to stay equal. The ratchet count is doubled in the same way.
  s.drift = s.dft.dftiters = w.drift_cycles;
  s.targetscore = d.target;
  s.ratchet = s.ratiters = w.ratchet_cycles;
  s.fuse = w.fusing_rounds;
  shared.custom_enforce_constraints = d.enforce;
  shared.replace_trees_on_search = d.replace;
  s.autoconst = d.autoconst;
  own.start = d.start;
  s.update = d.update;
  // The working value already says whether the option is on; the spin replaces it only then, so an
  // off option is stored as negative.
  if (d.target >= 0) s.targetscore = spins.target;
  if (d.giveup >= 0) s.giveupscore = spins.giveup;
  if (d.start == 2) own.numofaddseqs = spins.addseqs;
  if (d.start == 1) s.replications = spins.replications;
  s.consense = d.consense;
  if (d.consense) {
    s.consense = spins.consense;
    s.confactor = spins.confactor;
    s.conbase = spins.conbase;
  } else {
    s.hits = spins.hits;
  }
  s.chklevel = d.chklevel ? spins.chklevel : 0;
  s.ratshift = w.ratshift;
  s.ratequals = w.ratequals;
  s.ratupfact = w.ratupfact;
  s.ratdnfact = w.ratdnfact;
  s.rathard = w.rathard;
  s.ratgiveupperc = w.ratgiveupperc;
  s.dft.dftshift = w.dftshift;
  s.dft.dftmaxabs = w.dftmaxabs;
  s.dft.dftmaxrel = w.dftmaxrel;
  s.dft.dftxfactor = w.dftxfactor;
  s.dft.dfthard = w.dfthard;
  s.dft.dftgiveupperc = w.dftgiveupperc;
  s.dft.dfttakequals = w.dfttakequals;
  s.sec.ssnumrounds = w.ssnumrounds;
  s.sec.ssnumstarts = w.ssnumstarts;
  s.sec.ssglobaltbr = w.ssglobaltbr;
  s.sec.ss_large_globaltbr = w.ss_large_globaltbr;
  s.sec.ssdriftcycles = w.ssdriftcycles;
  s.sec.sstakequals = w.sstakequals;
  s.sec.ssgotodrift = w.ssgotodrift;
  s.sec.ssmaxsubfactor = w.ssmaxsubfactor;
  s.sec.ssminfork = w.ssminfork;
  s.sec.ssminsize = w.ssminsize;
  s.sec.ssmaxsize = w.ssmaxsize;
  s.fusetakequals = w.fusetakequals;
  s.fuserounds = d.fuserounds;
  s.fusebeststart = w.fusebeststart;
  s.fusekeepall = d.fusekeepall;
  s.fuseminfork = d.fuseminfork;
  s.choose_bestonly = w.choose_bestonly;
  s.fuseswapit = w.fuseswapit;
  s.multiply = w.multiply;
  s.dumpfuse = w.dumpfuse;
  s.gfuse = w.gfuse;
  set_new_tech_settings(s);
  // Without a seed choice the working seed is put back, whatever the spin shows.
  set_random_seed(no_seed ? d.seed : spins.seed);
}

NewTechInput new_tech_input(const NewTechSettings& s, const NewTechSubValues& sub) {
  NewTechInput in;
  in.dialog = new_tech_dialog;
  // Kept apart from the fusing rounds: only while fusing is on do these rounds add to the tree
  // limit in the tail of a job.
  in.fusing_on = s.fuse;
  in.replace_trees_on_search = search_dialog_settings.replace_trees_on_search;
  in.custom_enforce_constraints = search_dialog_settings.custom_enforce_constraints;
  in.ranseed = ranseed;
  XmultValues& x = in.xm;
  x.replications = s.replications;
  x.hits = s.hits;
  x.fuse = s.fuse;
  x.drift = s.drift;
  x.ratchet = s.ratchet;
  x.rss = s.rss;
  x.css = s.css;
  x.xss = s.xss;
  x.multiply = s.multiply;
  x.dumpfuse = s.dumpfuse;
  x.consense = s.consense;
  x.confactor = s.confactor;
  x.conbase = s.conbase;
  x.giveupscore = s.giveupscore;
  x.targetscore = s.targetscore;
  x.update = s.update;
  x.autoconst = s.autoconst;
  x.chklevel = s.chklevel;
  // The values are matched by position, so their order has to follow the members of the struct;
  // the same holds for the fusing values below.
  in.rat = {s.ratiters, s.ratupfact, s.ratdnfact, s.rathard, s.ratshift, s.ratgiveupperc, s.ratequals};
  in.dft = s.dft;
  SectorValues& sec = in.sec;
  sec.ssminsize = s.sec.ssminsize;
  sec.ssmaxsize = s.sec.ssmaxsize;
  sec.ssmaxsubfactor = s.sec.ssmaxsubfactor;
  sec.ssminfork = s.sec.ssminfork;
  sec.ssgotodrift = s.sec.ssgotodrift;
  sec.ssdriftcycles = s.sec.ssdriftcycles;
  sec.ssglobaltbr = s.sec.ssglobaltbr;
  sec.ss_large_globaltbr = s.sec.ss_large_globaltbr;
  sec.ssnumrounds = s.sec.ssnumrounds;
  sec.sstakequals = s.sec.sstakequals;
  sec.xss_initial = sub.xss_initial;
  sec.xss_final = sub.xss_final;
  sec.xss_rounds = sub.xss_rounds;
  sec.even_sizes = sub.xss_even;
  sec.combination_size = sub.combination_size;
  sec.sector_fuse = composed_sector_fuses(sub);
  in.fuse = {s.fuserounds, s.fuseminfork, s.fusebeststart, s.fusekeepall, s.choose_bestonly, s.fuseswapit};
  return in;
}
