// The switches of the weighting in force. The tree layer reads them, so they
// stay with the data; the piwe command that sets them and everything built on
// them live in optim.
#include "core/core.h"
#include "data/data.h"

WeightingSwitches weighting_switches;  // which weighting the analysis uses

Keep<int> keep_dopiwe(int value) { return Keep<int>(dopiwe, value); }
void turn_implied_weighting_on() { dopiwe = 1; }
