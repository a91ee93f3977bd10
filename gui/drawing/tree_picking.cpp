// Pointing at tree drawings: hit test, drag steps, wheel sizes, and the
// texts composed for clade names and node labels.
#include "gui/drawing/tree_picking.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "gui/drawing/tree_layout.h"
#include "output/output.h"

namespace {
// Turns pointer positions and wheel steps into node numbers, scroll increments and font sizes, and
// composes the texts used when nodes are named or relabelled. The hit test only reads the
// coordinate arrays of the last layout, while a wheel step rewrites the shared drawing variables
// and leaves the redraw to the caller. The text functions build new strings, except the one that
// writes into a node's existing label buffer.
DrawingVariables& dv = drawing_variables;
}

int clickAtNode(const int* tree, double x, double y) {
  if (!tree || !xpos || !ypos || nt <= 0) return -1;
  const int count = std::min(tree[nt], nodz);
  const int reach = dv.bspan / 2;
  int best = -1, best_distance = 0;
  for (int n = count - 1; n >= 0; --n) {
    const int dx = std::abs(static_cast<int>(xpos[n] - x));
    const int dy = std::abs(static_cast<int>(ypos[n] - y));
    const int distance = std::max(dx, dy);
    // The bound itself is outside: a bspan of 15 gives a reach of 7, so an offset of 6 hits and 7
    // misses.
    if (distance >= reach) continue;
    if (!dv.fit_tree_to_screen) return n;
    if (best < 0 || distance < best_distance) {
      best = n;
      best_distance = distance;
    }
  }
  return best;
}

int drag_steps(int d) {
  if (std::abs(d) >= drag_jump) return 0;
  return d < 0 ? 1 : -1;
}

void wheel_font_step(int direction) {
  // Small sizes step by one because integer scaling would stall: 9 * 11 / 10 is still 9. Larger
  // ones scale, so 20 goes to 22 and back, but 13 goes to 14 and then 12.
  if (direction > 0)
    dv.font_size = dv.font_size < 11 ? dv.font_size + 1 : dv.font_size * 11 / 10;
  else if (direction < 0)
    dv.font_size = dv.font_size < 10 ? dv.font_size - 1 : dv.font_size * 10 / 11;
  if (dv.font_size <= 0) {
    dv.font_size = 1;
    dv.bleng = 2;
    dv.bspan = 1;
    dv.text_height = dv.ttext_height = 1;
    dv.fontWidth = dv.tfontWidth = 0.71f;
  } else {
    // Integer division truncates: size 13 gives a text height of 16, bspan 17 and bleng 34.
    dv.text_height = dv.ttext_height = dv.font_size * 125 / 100;
    dv.fontWidth = dv.tfontWidth = static_cast<float>(dv.font_size * 0.71);
    dv.bspan = dv.font_size * 4 / 3;
    dv.bleng = 2 * dv.bspan;
  }
  dv.tfont_size = dv.font_size;
  // Needs the new ttext_height: 16 gives 40 with a title, 24 without.
  dv.tree_orgy = dv.display_treetitle ? dv.ttext_height * 5 / 2 : dv.ttext_height * 3 / 2;
}

std::string shrink_command(const std::string& name, int tree, int node) {
  std::string text = name;
  const size_t first = text.find_first_not_of(' ');
  if (first != std::string::npos)
    for (size_t i = first; i < text.size(); ++i)
      if (text[i] == ' ') text[i] = '_';
  return "tshrin =+ " + text + fmt(" @%i %i ; ", tree, node);
}

std::string label_color_part(const std::string& label) { return label.substr(0, label.find('/')); }

std::string recolored_label(const std::string& label, const std::string& part) {
  const size_t slash = label.find('/');
  // The tail keeps its slash, so "1/a/b" with part "2" becomes "2/a/b".
  return slash == std::string::npos ? part : part + label.substr(slash);
}

int node_label_room() { return std::max(2 * Namesize - 1, 0); }

void set_node_label(int node, const std::string& text) {
  if (!nodmsg || node < 0 || node >= nodz || !nodmsg[node]) return;
  size_t length = std::min(text.size(), static_cast<size_t>(node_label_room()));
  // A cut does not split a character of several bytes.
  if (length < text.size())
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  // At full length the terminating zero lands on the buffer's last byte, index 2 * Namesize - 1.
  std::memcpy(nodmsg[node], text.data(), length);
  nodmsg[node][length] = '\0';
}
