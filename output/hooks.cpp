// How the output layer answers the core: node labels given back when a
// command is abandoned, and the tree-tag SVG file closed when the program ends.
// It also gives optimisation the rows of the branch-length report's bounds.
#include "core/core.h"
#include "optim/optim.h"
#include "output/output.h"

void install_output() {
  on_abandon.add(reset_nodmsg);
  on_quit.add(close_tags_as_svg);
  // The up pass of continuous characters fills the branch-length report's bounds.
  optim_hooks.branch_bounds = [] {
    return calcmaxincrdecr && maxblenincr && maxblendecr ? BranchBounds{maxblenincr, maxblendecr} : BranchBounds{};
  };
}
