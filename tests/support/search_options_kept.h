// The options of the search commands that cases set (mult, bbreak, xmult,
// sectorial searches, the room for sectors, subopt, implied weighting),
// given back when the guard goes. A fixture that holds one starts each case
// with the options its first case found: those of a fresh program.
#pragma once

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/sectsch.h"
#include "search/newtech/xmult.h"
#include "search/search.h"

struct SearchOptionsKept {
  Keep<int> bbreak_tbr_kept{bbreak_tbr}, bbreak_mulpars_kept{bbreak_mulpars}, limit_kept{tbr_distlim};
  Keep<int> replications_kept{mult_replications}, hold_kept{mult_hold};
  Keep<Swapper> mult_swapper_kept{mult_swapper};
  Keep<int> ratchet_kept{mult_ratchet_iterations}, drift_kept{mult_drift}, keepall_kept{mult_keepall};
  Keep<XmultSettings> xmult_kept{xmult_settings};
  Keep<SectorSettings> sectors_kept{sector_settings};
  Keep<int> recursion_kept{ss_maxrecurse};
  Keep<PackingSettings> packing_kept{packing_settings};
  SuboptimalKept suboptimal_kept = keep_suboptimal();
  Keep<WeightingSwitches> weighting_kept{weighting_switches};
};
