// The tree-format file (being built).
#include "gui/drawing/tree_format.h"

int show_boxtree_tools = 1;

#include "core/core.h"

int save_treestory(const char*) {
  joinem("Tree-format files: not available yet\n");
  return 0;
}
int read_treestory(const char*) {
  joinem("Tree-format files: not available yet\n");
  return 0;
}
void savelandtreestory(std::string&) {}
void readlandtreestory(const unsigned char*, std::size_t) {}
std::string personal_treestory() { return ".xol_treestory"; }
