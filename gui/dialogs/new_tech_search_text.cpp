#include "gui/dialogs/new_tech_search_text.h"

#include <algorithm>

#include "core/core.h"
#include "gui/dialogs/dialog_jobs_text.h"

NewTechDialogSettings new_tech_dialog;

std::string ratchet_options(const RatchetValues& r) {
  return fmt("rat:it%iup%idown%iau%inum%igive%i", r.ratiters, r.ratupfact, r.ratdnfact, r.rathard, r.ratshift,
             r.ratgiveupperc) +
         (r.ratequals ? "equa;" : "noeq;");
}

std::string drift_options(const DriftValues& d) {
  return fmt("dri:it%ifit%.2frfi%.2faut%inum%igive%ixfa%.2f", d.dftiters, d.dftmaxabs, d.dftmaxrel, d.dfthard,
             d.dftshift, d.dftgiveupperc, d.dftxfactor) +
         (d.dfttakequals ? "equa;" : "noeq;");
}

std::string sector_options(const SectorValues& s) {
  std::string t = fmt("sec:minsi%imaxsi%iself%iincr75minfo%igod%idrift%iglob%idglob%irou%i", s.ssminsize, s.ssmaxsize,
                      100 - s.ssmaxsubfactor, s.ssminfork, s.ssgotodrift, s.ssdriftcycles, s.ssglobaltbr,
                      s.ss_large_globaltbr, s.ssnumrounds);
  t += fmt("xss %i-%i+%i", s.xss_initial, s.xss_final, s.xss_rounds);
  t += s.even_sizes ? "xev " : "noxev ";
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
  const XmultValues& x = in.xm;
  std::string t = "xm:";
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
  if (x.consense)
    t += fmt("conse%iconf%i%s%i", consense, x.confactor, conba, x.conbase);
  else
    t += fmt("noconse hit %i", hits);
  t += x.giveupscore >= 0 ? fmt("give %.5f ", x.giveupscore) : std::string("nogive ");
  t += x.targetscore >= 0 ? fmt("targ %.5f ", x.targetscore) : std::string("notarg ");
  t += x.update ? "upda " : "noupda ";
  t += x.autoconst ? "autoc 1 xmix;" : "noautoc noxmix;";
  return t;
}

std::string best_trees(const NewTechInput& in) {
  if (in.dialog.keepallt) return "";
  return in.suboptimal == 0 ? std::string("best;") : fmt("best %.5f;", in.suboptimal);
}

}  // namespace

NewTechText customized_search(const NewTechInput& in) {
  if (can_do_parallel && in.dialog.is_a_parallel_run && !in.jaking) return parallel_customized_search(in);
  NewTechText out;
  std::string& t = out.text;
  const XmultValues& x = in.xm;
  const int start = in.dialog.start;
  t += in.custom_enforce_constraints ? "const=;" : "const-;";
  if (!in.jaking) t += fmt("rseed%i;", in.ranseed);
  if (in.replace_trees_on_search && start != 3) t += "keep0 ;\n";
  t += in.verbose ? "xm:verb " : "xm:noverb ";
  t += in.dialog.keepallt ? "keep;" : "nokeep;";
  t += ratchet_options(in.rat) + drift_options(in.dft);
  if (sectorial(x)) t += sector_options(in.sec);
  t += fuse_options(in.fuse);
  if (start == 3) {
    if (x.css) t += "sec = css ; ";
    if (x.rss) t += "sec = rss ;";
    if (x.xss) t += "sec = xss ; ";
    if (x.ratchet) t += "rat;";
    if (x.drift) t += "dri;";
    if (x.fuse) t += fmt("tf=rounds %i;\n", x.fuse);
  } else if (start == 2) {
    t += fmt("xm:rep%ihit1nota nogive fuse%idri%ichk0 rat%i", in.dialog.numofaddseqs, x.fuse, x.drift, x.ratchet);
    t += sector_switches(x, " ");
    t += x.autoconst ? "autoc 1 xmix;" : "noautoc noxmix;";
    t += "xm;\n";
  } else {
    t += driven_options(in, x.consense, x.hits, "conba");
    t += in.exclude_taxa ? "xm = / ; " : "xm;\n";
  }
  return out;
}

NewTechText parallel_customized_search(const NewTechInput& in) {
  NewTechText out;
  const XmultValues& x = in.xm;
  const int T = std::max(1, can_do_parallel);
  const int P = in.dialog.is_a_parallel_run;
  const int H = x.hits, C = x.consense, S = in.dialog.my_share_xmult_scores;
  const int N = in.dialog.numofaddseqs, Rp = x.replications;
  const int n = num_parallel_autoruns + 1;  // the job's number once it is composed

  // The plan.
  int start = in.dialog.start;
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
      start = 2;
      hits = 1;
      split(Rp);
    } else if (C && S) {
      out.notes +=
          fmt("P-XOL: task 0 will coordinate the work of tasks 1-%i,\n"
              "       centralizing calculation of a stable consensus\n",
              T - 1);
    } else if (C) {
      if (C < T) {
        tasks = C;
        consense = 1;
        fewer_tasks(C);
      } else {
        consense = 3 * C / (2 * T);
      }
      wait_for = C;
    } else if (H >= 2 * T) {
      wait_for = H;
    } else if (!S) {
      if (T > H) {
        tasks = H;
        hits = 1;
        fewer_tasks(H);
      }
      wait_for = H;
    } else {
      // Fusing processes, each coordinating a group of tasks; with fewer
      // than four tasks a single one coordinates them all.
      Fp = std::max(1, std::min(T / 4, H));
      G = std::max(T / Fp, 3);
      hits = H / Fp;
      if (hits == 0) hits = 1;
      out.notes +=
          fmt("P-XOL: to run %i hits with %i slave tasks, %i separate fusing processes\n"
              "       will coordinate group(s) of %i slave tasks and do %i hits each\n",
              H, T, Fp, G - 1, hits);
      memory = std::max(memory, 1.5);
    }
  }

  // A stable consensus collects the tasks' trees in tree groups.
  if (start != 2 && C && tasks >= in.num_treegroups - 1) {
    out.error = fmt(
        "To run this routine with %i tasks\nyou need to set the maximum number\nof tree groups to %i or more (prior\n"
        "to reading data) with  Settings>Memory",
        tasks, tasks + 1);
    out.text = ";";
    return out;
  }
  const DialogJob job = next_dialog_job("NTSch");

  std::string& t = out.text;
  t += fmt("rseed%i;", in.ranseed);
  if (in.replace_trees_on_search) t += "keep0 ;\n";
  t += fmt("pxol begin NTSch%i_ %i /notrees /ram x%f =", job.number, tasks, memory);
  t += in.custom_enforce_constraints ? "const=;" : "const-;";
  if (in.cluster_wagner || in.clustersize > 15) t += fmt("bb:clu%i;mul:wc%i;", in.clustersize, in.cluster_wagner);
  t += ratchet_options(in.rat) + drift_options(in.dft);
  if (sectorial(x)) t += sector_options(in.sec);
  if (P == 2 || start == 1) t += fuse_options(in.fuse);
  if (start == 2) {
    t += fmt("xm:rep%ihit1nota nogive fuse%idri%ichk0 rat%i", ras, x.fuse, x.drift, x.ratchet);
    t += sector_switches(x, " ");
    t += x.autoconst ? "autoc 1 xmix " : "noautoc noxmix ";
    if (P == 1) t += "nofu ";
    t += "; xm;\n";
  } else if (start == 1) {
    t += driven_options(in, consense, hits, "conb");
    if (Fp == 0 && !S) {
      t += "xmu ";
    } else if (Fp || C) {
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
      t += "xmu = pco1 ";
    }
    if (in.exclude_taxa) {
      out.sets_exclusion_group = true;
      if (Fp == 0 && !S) t += "=";
      t += " / { 0 }";
    }
    t += " ;\n";
  }
  t += "; return; ";

  std::string tail = wait_for == 0
                         ? fmt("px wait NTSch%i_ ;", job.number)
                         : fmt("px wait ( numreps[ NTSch%i_ ] >= %i ) NTSch%i_ ;\n", job.number, wait_for, job.number);
  tail +=
      fmt("var: nut; set nut numtrees[ NTSch%i_ ]+ntrees+3+%i ; if ( maxtrees > 'nut' ) set nut maxtrees ; end hold "
          "'nut'; var-nut;",
          job.number, in.fusing_on ? in.fuse.fuserounds : 0);
  if (start == 2) {
    tail += fmt("px get ! NTSch%i_ ; ", job.number) + fuse_options(in.fuse) + "tfu;" + best_trees(in);
  } else if (C) {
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
