// How the output layer answers the core: node labels given back when a
// command is abandoned, and the tree-tag SVG file closed when the program
// ends; and how it answers the data layer: its arrays laid out with a data
// set, the tag store and the reference tree of a new data set, and the
// settings that data commands change.
#include <algorithm>
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "output/output.h"

namespace {

// nodz entries of a new data set, zeroed.
int* node_ints() { return zloram_of<int>(static_cast<uint64_t>(std::max(nodz, 0))); }

// The drawing and tag arrays that the data set sizes, laid out with it.
void lay_out_with_data() {
  set_value_for_inapps_as_sankoff(0);
  avgtermvals = zloram_of<double>(static_cast<uint64_t>(std::max(nodz, 0)));
  allocate_shrinkthenod();
  taxnum = node_ints();
  lineof = node_ints();
  doat = node_ints();
  drawat = zloram_of<int>(static_cast<uint64_t>(std::max(nt, 0)));
  branchlen = node_ints();
  tmpspace = node_ints();
  nodmsg = reinterpret_cast<char**>(zloray(nodz, 2LL * Namesize, 1));
  xpos = node_ints();
  ypos = node_ints();
  initmultvaltree();
  record_nodmsg_defaults();
}

}  // namespace

void install_output() {
  on_abandon.add(reset_nodmsg);
  on_quit.add(close_tags_as_svg);
  on_data_laid_out.add(lay_out_with_data);
  on_data_read.add([] { defined_ref = 0; });
  on_data_erased.add([] { txtdatin = 0; });
  data_needs.tag_text_size = [] { return maxtxtsz; };
  data_needs.set_reference_defined = [](bool on) { defined_ref = on ? 1 : 0; };
  data_needs.inapplicables_as_sankoff = set_value_for_inapps_as_sankoff;
}
