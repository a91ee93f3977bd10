// How the output layer answers the core: node labels given back when a
// command is abandoned, and the tree-tag SVG file closed when the program ends.
#include "core/core.h"
#include "output/output.h"

void install_output() {
  on_abandon.add(reset_nodmsg);
  on_quit.add(close_tags_as_svg);
}
