// The settings of scoring that cases set (implied weighting and its
// extended form, the concavities, the packing settings, step matrices
// allowed), given back when the guard goes. A fixture that holds one starts
// each case with the settings its first case found: those of a fresh
// program.
#pragma once

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"

struct OptimSettingsKept {
  Keep<WeightingSwitches> switches_kept{weighting_switches};
  Keep<WeightingSettings> weighting_kept{weighting_settings};
  Keep<PackingSettings> packing_kept{packing_settings};
  Keep<unsigned char> extended_stat_kept{xdopiwe_stat};
  Keep<int> concavities_kept{multik_is_on};
  Keep<int> sankoff_kept{allow_sankoff};
};
