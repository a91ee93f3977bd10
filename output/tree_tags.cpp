// Tree tags shown and edited: the store itself (trees/tag_store.cpp) keeps
// one tag tree and a text per node slot. While storing is
// on, every tree about to be drawn hands its node labels to the store: the
// first becomes the tag tree, the labels of later trees are appended to the
// equivalent nodes. The command ttags switches storing, shows and edits the
// tags, writes them as a command script and exports them as SVG.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "output/diagnostics.h"
#include "trees/trees.h"

int multitag_position = 1;
void next_multitag_position() { multitag_position = multitag_position % 3 + 1; }

void list_tags_on_new_lines() {
  if (multitag_position == 0) multitag_position = 3;
  new_line_for_tags = 1;
}
int now_showing_tags = 0, reset_lockedtree = -1;
void forget_reset_lockedtree() { reset_lockedtree = -1; }

void set_store_treemsg(int on) { drawing_arrays.store_treemsg = on; }
Keep<int> keep_store_treemsg(int on) { return Keep<int>(drawing_arrays.store_treemsg, on); }

void set_tag(int v, const std::string& text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(maxtxtsz - 1));
  text.copy(txtrmsg[v], n);
  txtrmsg[v][n] = 0;
}

namespace {

// Node v is part of the tag tree.
bool in_tag_tree(int v) { return v >= 0 && v < txtr[nt] && (v >= nt || txtr[v] != 0); }

[[noreturn]] void no_target_tree() { errmsg("Must set target tree (ttag*N ) before writing to a node"); }

// The first tree drawn while storing: it becomes the tag tree, its labels the tags.
void start_tag_tree(const int* tree) {
  resetmultvaltree();
  set_tag_tree(tree);
  size_t longest = 0;
  for (int v = 0; v < tree[nt]; ++v) longest = std::max(longest, std::strlen(nodmsg[v]));
  if (longest >= static_cast<size_t>(maxtxtsz))
    errmsg("Cannot add more text to tree", "\nFor longer labels, increase size of taxon names\nto at least", longest,
           "before reading data");
  for (int v = 0; v < tree[nt]; ++v) set_tag(v, nodmsg[v]);
  start_tags(treetitle);
}

// A later tree: its labels are appended to the equivalent nodes of the tag tree.
void append_to_tag_tree(const int* tree) {
  for (int t = 0; t < nt; ++t)
    if ((tree[t] != 0) != (txtr[t] != 0)) errmsg("To concatenate messages, trees must include same taxa");
  std::vector<int> map(static_cast<size_t>(nodz), -1);
  tree_store_hooks.node_equivalences(tree, txtr, map.data(), nullptr);
  map[static_cast<size_t>(nt)] = nt;
  for (int t = 0; t < nt; ++t) map[static_cast<size_t>(t)] = t;
  for (int v = 0; v < txtr[nt]; ++v) {
    if (!in_tag_tree(v)) continue;
    const int e = map[static_cast<size_t>(v)];
    addtreemsg(v, e >= 0 && e < tree[nt] ? nodmsg[e] : "?");
  }
  append_tag_title(treetitle);
}

// Shows the tags as the labels of the tag tree (with labels of several lines
// when multiline is set).
void display_tags(bool multiline) {
  if (!txtdatin) errmsg("No messages to show");
  const Keep<char> no_breaks = keep_breakable(0);
  Keep<int> storing(drawing_arrays.store_treemsg, 0);
  Keep<int> lines(new_line_for_tags, multiline ? 1 : new_line_for_tags);
  Keep<int> showing(now_showing_tags, 1);
  Keep<int> lock(reset_lockedtree, -1);
  tplotmem();
  ArenaMark scratch;
  char** table = static_cast<char**>(safloram(static_cast<uint64_t>(nodz) * sizeof(char*)));
  for (int v = 0; v < nodz; ++v) table[v] = txtrmsg[v];
  Keep<char**> labels(nodmsg, table);
  std::snprintf(treetitle, sizeof treetitle, "%s", globaltitle.c_str());
  drawtree(txtr, nt);
}

// ttags * N: tree N (or the last, "!") becomes the tag tree, the labels in
// force its tags; "<" or "[" would fill them from a macro array.
void make_tag_tree() {
  int n;
  if (peep() == '!') {
    gtnb();
    n = trees_in_mem - 1;
  } else {
    n = gtnu();
  }
  isatree(n);
  const int after = peep();
  if ((after == '<' || after == '[') && !output_hooks.macros_on())
    errmsg("This option is valid only when macros are enabled");
  resetmultvaltree();
  drawing_arrays.store_treemsg = 1;
  {
    const Keep<char> naked = keep_nakedtree(1);
    std::snprintf(treetitle, sizeof treetitle, "Tree %i", n);
    drawtree(mem_tree[n], nt);
  }
  if (after == '<' || after == '[') {
    gtch();
    const bool codes = gotc(after);
    output_hooks.tags_with_array(after, codes);
  }
}

// ttags + N text; appends text (no separator) to the tag of node N.
void append_to_node() {
  if (!txtdatin) no_target_tree();
  int node;
  if (std::isdigit(peep())) {
    node = gtnu();
  } else {
    gtnb();
    node = rdtax();
  }
  if (!in_tag_tree(node)) errmsg("No node", node, "in target tree");
  const std::string text = text_to_semicolon();
  const size_t had = std::strlen(txtrmsg[node]);
  if (had + text.size() >= static_cast<size_t>(maxtxtsz)) errmsg("Message too long (not copied)");
  set_tag(node, txtrmsg[node] + text);
}

// The clade of a tag-tree node in parenthetical form, by terminal numbers.
std::string clade_text(int node) {
  std::string text = "(";
  for (int v = 0; v < txtr[nt]; ++v) {
    if (v == nt || txtr[v] != node || !in_tag_tree(v)) continue;
    text += v < nt ? std::to_string(v) + " " : clade_text(v);
  }
  return text + ")";
}

// ttags /: the tags as commands that rebuild them.
void save_tags_as_commands() {
  if (!txtdatin) errmsg("No messages to save!");
  joinem("tread\n'Tree with tags'\n");
  svtxtr(nt);
  joinem(";\nttag *!;\n");
  // The tree read back is numbered canonically, which the tag tree need
  // not be (a drawn tree keeps the numbers its command gave it): each tag
  // is written under the number its node gets then.
  std::vector<int> canonical(txtr, txtr + nodz), slot(static_cast<size_t>(nodz));
  for (int v = 0; v < nodz; ++v) slot[static_cast<size_t>(v)] = v;
  reset_nodz(canonical.data(), slot.data());
  for (int v = 0; v < canonical[nt]; ++v) {
    const int from = slot[static_cast<size_t>(v)];
    if (in_tag_tree(from) && txtrmsg[from][0]) joinem(fmt("ttag +%i %s;\n", v, txtrmsg[from]));
  }
}

// ttags <: empties the tags of all terminals (<<), of all internal nodes
// (<>), or of the nodes or taxa listed.
void clear_tags() {
  if (!txtdatin) no_target_tree();
  const int count = txtr[nt];
  std::vector<signed char> mask(static_cast<size_t>(std::max(count, 1)), 0);
  const int c = peep();
  if (c == '<' || c == '>') {
    gtnb();
    for (int v = 0; v < count; ++v) mask[static_cast<size_t>(v)] = (v < nt) == (c == '<');
  } else if (std::isdigit(c) || c == '-' || c == '.' || c == '+') {
    read_scope(mask.data(), 0, count, "tag-node", nullptr);
  } else {
    read_scope(mask.data(), 0, nt, "tag-node", taxname);
  }
  for (int v = 0; v < count; ++v)
    if (mask[static_cast<size_t>(v)] > 0) txtrmsg[v][0] = 0;
}

// ttags >title; the title of the tag tree.
void set_tags_title() {
  if (!txtdatin) errmsg("Must save messages before changing title!");
  const std::string title = text_to_semicolon();
  if (title.size() >= 512) errmsg("Title for tree-tags too long (max. 512 chars.)");
  set_tag_title(title);
}

// Removes the empty lines of a tag, walking it from its end: a line break
// goes when it starts the tag, follows another break or a "/", or when only
// blanks stand between it and the end of the tag.
void drop_empty_lines(char* tag) {
  std::string text = tag;
  bool seen = false;
  for (size_t i = text.size(); i-- > 0;) {
    const char ch = text[i];
    if (ch == '\\') {
      // A break after another break or a "/" goes, and the text after it
      // stays a line of its own (the break before it is kept); trailing
      // empty lines go one after another.
      if (i == 0 || text[i - 1] == '\\' || text[i - 1] == '/')
        text.erase(i, 1);
      else if (!seen)
        text.erase(i, 1);
    } else if (ch != ' ') {
      seen = true;
    }
  }
  std::strcpy(tag, text.c_str());
}

// ttags [ or ]: labels on several lines or not, then the widest line or the
// place of the lines by their branch.
void multiline_settings(int c) {
  new_line_for_tags = c == '[';
  if (std::isdigit(peep())) {
    max_multline_tag_width = gtnu();
    return;
  }
  const int letter = std::tolower(gtch());
  if (letter >= 'a' && letter <= 'd')
    multitag_position = letter == 'd' ? 0 : letter - 'a' + 1;
  else if (letter != EOF)
    ungtch();
}

// ttags = with < > or [: moves tags from or to a macro array.
void tags_and_arrays() {
  const int c = gtch();
  if (!txtdatin || !store_treemsg || !output_hooks.macros_on())
    myerr("Option \"=%c\" valid only when macros and tree-tags connected", static_cast<char>(c));
  const bool codes = gotc(c);
  output_hooks.tags_with_array(c, codes);
}

}  // namespace

std::string text_to_semicolon() {
  std::string text;
  int c = gtnb();
  while (c != ';' && c != EOF) {
    text += static_cast<char>(c == '\n' || c == '\r' ? ' ' : c);
    c = gtch();
  }
  if (c == ';') ungtch();
  return text;
}

int multvaltree(const int* tree) {
  if (!store_treemsg) return 0;
  if (!txtdatin)
    start_tag_tree(tree);
  else
    append_to_tag_tree(tree);
  if (report_status) joinem("Copied legends: \"", treetitle, "\"\n");
  return 1;
}

void addtreemsg(int node, const char* text) {
  char* tag = txtrmsg[node];
  if (text == tag) return;
  const size_t had = std::strlen(tag), more = std::strlen(text);
  if (had + more + 1 >= static_cast<size_t>(maxtxtsz))
    errmsg("Cannot add more text to tree", "\nFor longer labels, increase size of taxon names before reading data");
  std::string joined = tag;
  if (new_line_for_tags)
    joined += '\\';
  else if (cattagseparator == 0)
    joined += '/';
  else if (cattagseparator != 1)
    joined += static_cast<char>(cattagseparator);
  set_tag(node, joined + text);
}

void svtxtr(int node) { joinem(clade_text(node)); }

void now_display_the_colors() { display_tags(false); }

void show_tree_tags_as_colors() {
  if (!txtdatin) errmsg("No tags to show");
  output_hooks.tags_as_colors();
}

void showmultvaltree() {
  const int c = gtnb();
  switch (c) {
    case '(':
      drawing_arrays.store_treemsg = 1;
      break;
    case '=':
      if (peep() == '<' || peep() == '>' || peep() == '[')
        tags_and_arrays();
      else
        drawing_arrays.store_treemsg = 1;
      break;
    case ')':
      drawing_arrays.store_treemsg = 0;
      break;
    case '-':
      if (txtdatin) warnem("Existing tree-tags will be erased");
      drawing_arrays.store_treemsg = 0;
      resetmultvaltree();
      break;
    case ':':
      show_tree_tags_as_colors();
      break;
    case '&':
      save_tags_as_svg();
      break;
    case '[':
    case ']':
      multiline_settings(c);
      break;
    case '!':
      if (!txtdatin) break;
      for (int v = 0; v < nodz; ++v) drop_empty_lines(txtrmsg[v]);
      spewem("Eliminated empty lines in tags");
      break;
    case '*':
      make_tag_tree();
      break;
    case '+':
      append_to_node();
      break;
    case '/':
      save_tags_as_commands();
      break;
    case '<':
      clear_tags();
      break;
    case '>':
      set_tags_title();
      break;
    case '|':
      display_tags(true);
      break;
    default:
      if (c != EOF) ungtch();
      display_tags(false);
      break;
  }
}
