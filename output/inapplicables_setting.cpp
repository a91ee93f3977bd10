// Whether inapplicable entries are recoded as Sankoff states, as the
// window's menus and data editors see it. The recoding itself (smatrix &
// and |) says when it has recoded or undone characters; the character-name
// commands ask for a decision from the names: a data set named with both
// structure ("sup_") and dependent ("sub_") characters can be recoded.
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"

int inapps_as_sankoff = 0;

namespace {

// -1 when the characters' names hold at least one "sup_" and one "sub_"
// name, else 0 (also without data or names).
int recoding_asked_by_names() {
  if (!datatag || !charnames || nc < 1) return 0;
  bool structure = false, dependent = false;
  for (int c = 0; c < nc && !(structure && dependent); ++c) {
    structure = structure || namestart(c, "sup_");
    dependent = dependent || namestart(c, "sub_");
  }
  return structure && dependent ? -1 : 0;
}

}  // namespace

void set_value_for_inapps_as_sankoff(int value) { inapps_as_sankoff = value >= -1 ? value : recoding_asked_by_names(); }
