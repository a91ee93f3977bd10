// Tree tags in the window's viewers: shown as branch colours, and the labels
// of a shown tree written through the tree-tag command's SVG export.
#include "gui/viewers/tree_tags_viewing.h"

#include <cctype>

#include "core/core.h"
#include "data/data.h"
#include "gui/drawing/tree_painting.h"
#include "gui/viewers/box_tree.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "trees/trees.h"

void tags_as_colors_in_viewer() {
  if (std::isdigit(peep())) {
    const int c = gtnu();
    isachar(c);
    set_win_display_state_names(c);
  } else {
    set_win_display_state_names(0);
  }
  // The tags are colour codes, drawn without character names; closing the
  // viewer ends the drawing but not the command.
  const Keep<char> names = keep_use_charnames(0);
  const Keep<int> colours(do_color_map, 2);
  const Keep<int> shown = keep_win_display_state_names(win_display_state_names);
  const Keep<int> no_escape(dont_escape_it, 1);
  const Keep<uint8_t> discrete_first = keep_continuous_flag(0, 0);
  now_display_the_colors();
}

void save_these_labels_to_file(const char* name, int* tree, int thick, int color) {
  const LentTagStore lent(tree, nodmsg);
  gtkXol(fmt(color == 1 ? "ttag & %s color thick %i;" : "ttag & %s thick %i;", name, thick).c_str());
}
