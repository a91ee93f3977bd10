// The switches of the weighting in force. The tree layer reads them, so they
// stay with the data; the piwe command that sets them and everything built on
// them live in optim.
#include "core/core.h"
#include "data/data.h"

WeightingSwitches weighting_switches;  // which weighting the analysis uses

Keep<int> keep_dopiwe(int value) { return Keep<int>(weighting_switches.dopiwe, value); }
Keep<WeightingSwitches> keep_weighting_switches(int implied, int autoweighted) {
  return Keep<WeightingSwitches>(weighting_switches, WeightingSwitches{implied, autoweighted});
}
void turn_implied_weighting_on() { weighting_switches.dopiwe = 1; }
void use_implied_weighting(int on) { weighting_switches.dopiwe = on; }
void set_weighting_switches(int implied, int autoweighted) {
  weighting_switches.dopiwe = implied;
  weighting_switches.doautowt = autoweighted;
}
