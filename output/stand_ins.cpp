// Stand-ins for tree diagnostics, at rest until they are built.
#include "output/output.h"

// Completes and closes an open tree-tag SVG file; none can be open yet.
void close_tags_as_svg() {}
// Node labels: laid out with the data set, none yet.
char** nodmsg = nullptr;
