// The landmark points packed for searches: the records of the active
// landmark characters of non-zero weight in the packed numbering of the
// search (active taxa first, internal nodes after them), with the working
// and saved positions of the move estimates, the scratch of the grid passes
// once for the serial scorer or once per worker thread, and the per-
// character sums. Everything lives in the search memory and goes with it;
// the worker pool is started last.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"

double* homoinddiv = nullptr;
LandCoord* xxpt = nullptr;
int *landbuf_lef = nullptr, *landbuf_sis = nullptr, *landbuf_rig = nullptr, *landbuf_anc = nullptr;
int *space_landnodlist = nullptr, *second_guess_list = nullptr, *second_guess_copylist = nullptr,
    *second_guess_dists = nullptr;
unsigned char* second_guess_ischgd = nullptr;
uint32_t* landsup_reservoir = nullptr;
int landsup_words = 0;

namespace {

int sch_warnd_low_mem = 0;  // the low-memory warning of searches was given

bool active_landmark(int c) {
  const CharCode& cc = charcodes[c];
  return goestoland[c] >= 0 && cc.active && cc.weight != 0;
}

// Fills the record of landmark k of configuration conf.
void pack_point(LandPoint* p, int conf, int k, int character) {
  new (p) LandPoint();
  p->dims = landims[conf];
  p->config = conf;
  p->landmark = k;
  p->character = character;
  p->positions = loram_of<LandCoord>(static_cast<uint64_t>(hinod));
  p->tmppositions = loram_of<LandCoord>(static_cast<uint64_t>(hinod));
  p->savedpositions = loram_of<LandCoord>(static_cast<uint64_t>(std::max(hinod - ntax, 1)));
  for (int n = 0; n < hinod; ++n) p->positions[n] = LandCoord{LAND_MISSING, 0, 0};
  for (int t = 0; t < nt; ++t) {
    if (!taxact[t] || gotopack[t] < 0 || gotopack[t] >= ntax) continue;
    const LandCell& cell = land_matrix[t][conf];
    LandCoord q = cell.points ? cell.points[k] : LandCoord{LAND_MISSING, 0, 0};
    if (p->dims == 2) q.z = 0;
    p->positions[gotopack[t]] = q;
  }
  std::copy(p->positions, p->positions + hinod, p->tmppositions);
  std::fill(p->savedpositions, p->savedpositions + std::max(hinod - ntax, 1), LandCoord{LAND_MISSING, 0, 0});
  // A landmark that no active taxon has is never scored.
  if (frame_point_grid(p, ntax, false, num_termpoints)) sch_retriangulate(p, -1);
}

// The serial scorer's tables of the grid passes (s candidates).
void take_serial_scratch(int s) { take_grid_scratch(s, std::max(hinod - ntax, 1), std::max(hinod, 1), false); }

// Whether one cell-cost table per point would leave too little of the
// arena (a quarter to spare).
void decide_low_memory(const std::vector<int>& configs) {
  if (use_low_mem_opt || !cell_tables_too_big(configs, hinod, num_termpoints)) return;
  if (!sch_warnd_low_mem) warnem("Landmark optimization will use low-mem algorithms");
  sch_warnd_low_mem = 1;
  use_low_mem_opt = 1;
}

}  // namespace

void sch_landpack() {
  // The high end is left as it was: the minima need no scratch of their own.
  ArenaMark high_scratch(ArenaMark::High);
  if (use_terms_only) add_termpoints = 1;
  num_termpoints = nt;
  // The active landmark characters and their points.
  std::vector<int> chars, configs;
  bool three_d = false;
  totpoints = 0;
  for (int c = 0; c < nc; ++c)
    if (active_landmark(c)) {
      chars.push_back(c);
      configs.push_back(goestoland[c]);
      totpoints += gnumrecs[goestoland[c]];
      three_d = three_d || landims[goestoland[c]] == 3;
    }
  sch_landnc = static_cast<int>(chars.size());
  set_threads_to_use();
  if (threads_to_use && use_terms_only) errmsg("Multithreading can't be used with terminal points only");
  if (threads_to_use && landsanklookahead) errmsg("Multithreading can't be used with \"lookahead\"");
  const int cells = three_d ? landcells * landcells * landcells : landcells * landcells;
  const int s = std::max(cells + add_termpoints * nt, 1);
  const int n = std::max(sch_landnc, 1);
  landlist = loram_of<LandPoint>(static_cast<uint64_t>(std::max(totpoints, 1)));
  trsfcelllist = loram_of<int>(static_cast<uint64_t>(s));
  space_landnodlist = zloram_of<int>(static_cast<uint64_t>(hinod));
  landbuf_lef = zloram_of<int>(static_cast<uint64_t>(hinod));
  landbuf_sis = zloram_of<int>(static_cast<uint64_t>(hinod));
  landbuf_rig = zloram_of<int>(static_cast<uint64_t>(hinod));
  landbuf_anc = zloram_of<int>(static_cast<uint64_t>(hinod));
  second_guess_list = zloram_of<int>(static_cast<uint64_t>(hinod));
  second_guess_copylist = zloram_of<int>(static_cast<uint64_t>(hinod));
  second_guess_dists = zloram_of<int>(static_cast<uint64_t>(hinod));
  second_guess_ischgd = zloram_of<unsigned char>(static_cast<uint64_t>(hinod));
  homoindwhole = zloram_of<double>(static_cast<uint64_t>(n));
  homoinddiv = zloram_of<double>(static_cast<uint64_t>(n));
  homoindnew = zloram_of<double>(static_cast<uint64_t>(n));
  landischar = zloram_of<int>(static_cast<uint64_t>(n));
  schgnumrecs = zloram_of<int>(static_cast<uint64_t>(n));
  thread_landtoland = zloram_of<int>(static_cast<uint64_t>(std::max(landnc, 1)));
  xxpt = loram_of<LandCoord>(static_cast<uint64_t>(hinod));
  landsup_words = hinod / 32 + 1;
  landsup_reservoir = zloram_of<uint32_t>(static_cast<uint64_t>(hinod) * static_cast<uint64_t>(landsup_words));
  // Per character its points; a thread-scored search clears the tie-break letters.
  bool ambig_warned = false;
  for (int q = 0; q < sch_landnc; ++q) {
    const int c = chars[static_cast<size_t>(q)];
    schgnumrecs[q] = gnumrecs[goestoland[c]];
    landischar[q] = c;
    thread_landtoland[goestoland[c]] = q;
    if (threads_to_use && usambchoice && usambchoice[c]) {
      usambchoice[c] = 0;
      if (!ambig_warned)
        warnem(
            "Multithread landmark searches are not\ncompatible with lmark \"ambig\" option. \"Ambig\"\noption will be "
            "turned off for all characters");
      ambig_warned = true;
    }
  }
  decide_low_memory(configs);
  if (!threads_to_use) {
    take_serial_scratch(s);
    if (use_low_mem_opt) gtcosts = reinterpret_cast<double**>(loray(s, s, sizeof(double)));
  }
  take_thread_scratch(threads_to_use, s, use_low_mem_opt != 0);
  // The records, characters in character order.
  {
    int at = 0;
    for (int q = 0; q < sch_landnc; ++q) {
      const int conf = configs[static_cast<size_t>(q)];
      for (int k = 0; k < gnumrecs[conf]; ++k, ++at) {
        dildit(at, totpoints, "Preparing data");
        pack_point(&landlist[at], conf, k, chars[static_cast<size_t>(q)]);
      }
    }
  }
  erdil();
  // Factors, weights and (under implied weighting) minima of each character.
  int first = 0;
  for (int q = 0; q < sch_landnc; ++q) {
    const int c = chars[static_cast<size_t>(q)], conf = goestoland[c], count = gnumrecs[conf];
    LandPoint* pts = landlist + first;
    const double* user = landuserfactors + landstartpoint[conf];
    set_point_factors(pts, count, user);
    const double W = charcodes[c].weight;
    for (int k = 0; k < count; ++k) {
      LandPoint& p = pts[k];
      const double u = landuserwts[landstartpoint[conf] + k];
      if (u > 0) {
        p.userwt = u;
        p.weight = u * W / static_cast<double>(count);
      } else if (u < 0) {
        p.userwt = 1;
        p.weight = W / static_cast<double>(count);
      } else {
        p.userwt = p.weight = p.factor = 0;
      }
    }
    if (dopiwe) {
      for (int k = 0; k < count; ++k) {
        LandPoint& p = pts[k];
        double m = must_re_search_lands_error(landstartpoint[conf] + k);
        if (m < 0) m = sch_size_largest_triplet(&p);
        p.minscore = m;
      }
    }
    first += count;
  }
  if (threads_to_use) alloc_thread_ranseed_list(threads_to_use);
  just_get_the_threads_up();
}

double land_search_minimum(int q) {
  const LandPoint* p = landlist;
  for (int i = 0; i < q; ++i) p += schgnumrecs[i];
  double m = 0;
  for (int k = 0; k < schgnumrecs[q]; ++k)
    if (p[k].userwt > 0) m += p[k].minscore;
  return m;
}
