// The sub-dialogs of the new-technology search: the working values of that
// dialog which they edit, the values only they own, and the pure rules by
// which they load, save and enable their controls. No GTK here.
#pragma once

#include <string>

// The working values of the new-technology search dialog: loaded by that
// dialog at its opening from the search settings, edited by its
// sub-dialogs, and turned into commands when that dialog is accepted
// (discarded when it is cancelled).
struct NewTechWork {
  int driven_start = 1;  // the start of the search is the driven search (xmult)
  // Ratchet.
  int ratchet_cycles = 0;  // cycles (0: no ratchet)
  int ratshift = 40, ratgiveupperc = 0, ratupfact = 4, ratdnfact = 4, ratequals = 0, rathard = 0;
  // Tree drifting.
  int drift_cycles = 5;  // cycles (0: no drifting)
  int dftshift = 40, dftgiveupperc = 0, dfttakequals = 1, dfthard = 0;
  double dftmaxabs = 1.0, dftmaxrel = 0.2, dftxfactor = 3.0;
  // Tree fusing.
  int fusing_rounds = 1;  // rounds (0: no fusing)
  int fusetakequals = 0, fuseswapit = 1, fusebeststart = 0, choose_bestonly = 0;
  int multiply = 1, dumpfuse = 0, gfuse = 0;  // the xmult options of fusing
  // Sectorial searches.
  int rss = 1, css = 1, xss = 0;  // the kinds of sectors chosen
  int sstakequals = 1, ssglobaltbr = 3, ss_large_globaltbr = 10, ssgotodrift = 75, ssdriftcycles = 6;
  int ssmaxsubfactor = 50, ssminsize = 0, ssmaxsize = 0, ssnumrounds = 3, ssminfork = 10, ssnumstarts = 3;
};
extern NewTechWork new_tech_work;

// Values only the sub-dialogs own, kept for the whole run; the command
// builders of the new-technology search read them.
struct NewTechSubValues {
  int combination_size = 0;     // sectors above it get RAS+drift+fuse ("gocom%i")
  int sector_fuse_count = 0;    // fusings of sector trees ("fuse%i", at most 3)
  int small_sector_starts = 3;  // starts in small sectors
  int xss_initial = 10;         // exclusive sectors: initial selections
  int xss_final = 14;           //   final selections
  int xss_rounds = 2;           //   rounds
  int xss_even = 0;             //   sectors of even size ("xev " / "noxev ")
};
extern NewTechSubValues new_tech_sub;
int composed_sector_fuses(const NewTechSubValues& v);  // the fuse count as composed: at most 3

// A give-up percentage as its spin shows it (0 is "never": 100) and back.
int giveup_shown(int percent);
int giveup_saved(int shown);

// The drift sub-dialog's numbers as its spins show them and back.
int drift_maxabs_shown(double maxabs);    // cut to a whole number
int drift_maxrel_shown(double maxrel);    // hundredths
int drift_xfactor_shown(double xfactor);  // tenths

// The three labels of the sectorial dialog, with n.
struct SectorLabels {
  std::string below, above, below_use;  // labels "113", "116" and "126"
};
SectorLabels sector_labels(int n);

// The sectorial dialog's sizes: drifting above a size, and the combined
// analysis (RAS+drift+fuse) above another when its check is on.
struct SectorialSizes {
  int drift = 0;         // W.ssgotodrift
  int comb = 0;          // the combination size
  int comb_on = 0;       // the combination check
  int label = 0;         // the number in the labels
  int drift_on = 1;      // "107" and "120" sensitive
  int comb_spin_on = 0;  // "555" sensitive
};
SectorialSizes sectorial_opening(int drift, int comb);
void sectorial_drift_changed(SectorialSizes& s, int drift);  // message 107
void sectorial_comb_changed(SectorialSizes& s, int comb);    // message 555
void sectorial_comb_clicked(SectorialSizes& s);              // message 556

// The random-sector sizes kept in order: a minimum raised above the maximum
// raises the maximum; a maximum lowered below the minimum lowers it.
void rss_minimum_changed(int& minimum, int& maximum);
void rss_maximum_changed(int& minimum, int& maximum);
// The selection factor shown (100 minus the saved one) and saved, both 1 to 99.
int rss_factor_shown(int ssmaxsubfactor);
int rss_factor_saved(int shown);

// The global fuse of the fusing dialog's check "113": off when on; on with
// the working value, or 3 when that is 0.
int fusing_global_clicked(int copy, int working);
