/*
 * Settles the starting values of the two landmark dialogs and turns their finished models into
 * command text. derive_land_refine and resampling_units may alter the model, so they come before
 * the controls are filled; the text functions only read it, after acceptance.
 */
#include "gui/dialogs/landmark_settings_text.h"

#include "core/core.h"

void derive_land_refine(LandSwapModel& m) {
  m.refine = m.depth && m.iters && m.errperc;
  if (m.refine) return;
  if (!m.depth) m.depth = 5;
  if (!m.iters) m.iters = 2;
}

// Zero counts as a choice; only a negative number means none. With 8 processors, -1 gives 24 / 4 =
// 6.
int offered_land_threads(int user_threads, int nprocs) { return user_threads >= 0 ? user_threads : 3 * nprocs / 4; }

std::string landmark_swapping_text(const LandSwapModel& m) {
  // Small margins are one stage; larger ones go in stages down to 10 per
  // cent of the trees at 5 per cent.
  std::string text = m.errperc <= 9 ? fmt("bb: lim %i; lm err %i ", m.limit, m.errperc)
                                    : fmt("bb: lim %i; lm err 5-%i/10-75", m.limit, m.errperc);
  text += m.refine ? fmt("refi %ix%i;", m.depth, m.iters) : std::string("refi 0x0;");
  text += m.report ? "lm err+;" : "lm err-;";
  text += fmt("lm thre %i;", m.threads);
  return text;
}

ResamplingUnits resampling_units(int total_chars, int active_landmarks, int active_others, int& configs) {
  // This test comes first, so an empty data set has configurations off. Only the last case leaves
  // configs as the caller had it.
  if (!total_chars || (!active_others && active_landmarks < 2)) {
    configs = 0;
    return {true, false};
  }
  if (active_others) {
    configs = 1;
    return {false, false};
  }
  return {!configs, true};
}

std::string landmark_general_text(const LandGeneralModel& m) {
  std::string text = "lmark ";
  if (m.termmode == 2) {
    text += "thre 0;lm termp - ;";
  } else {
    text += fmt("cell %i ", m.cells);
    // The window is sent as a fraction: a winperc of 50 goes out as 0.5, with or without nesting.
    text += m.nest ? fmt("nest %i %f ;", m.nest, m.winperc / 100.0) : fmt("nest 0 %f ;", m.winperc / 100.0);
    text += m.termmode == 0 ? "lm notermp ;" : "lm termp + ;";
  }
  text += m.iterate ? "; lma  iter;" : "; lma  noiter;";
  if (m.factor)
    text += std::string("; lma fact =* ./.; ") + (m.inscale ? "lm inscale;" : "lm noinscale;");
  else
    text += "lma  fact =1 ./.;";
  text += m.configs ? "lm confs; " : "lm noconfs; ";
  static const char* const minima[] = {"lm usmin; ", "lm usmin =* ./.; ", "lm usmin =! ./.; "};
  // A value outside 0 to 2 takes the first text, which keeps the index inside the array.
  text += minima[m.minima >= 0 && m.minima <= 2 ? m.minima : 0];
  return text;
}

int how_to_do_land_minima = 1;
int land_factor_choice = 1;
