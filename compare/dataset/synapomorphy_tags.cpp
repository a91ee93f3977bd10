// How the results of the two datasets differ on their trees: the characters
// that favour one dataset's trees (their fit ranges do not overlap), and the
// synapomorphy lists of the groups that one dataset's consensus has and the
// other's lacks, written as tree tags, shown as text and saved as SVG.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// The taxa missing from some tree in memory (the run's taxisperm).
std::vector<unsigned char>& missing_taxa = dcomp_run.taxisperm;
std::vector<int>& nodincons = dcomp_run.nodincons;

bool bit_of(const uint32_t* bits, int i) { return (bits[i / 32] >> (i % 32)) & 1u; }

int partner_of(int c) { return c < static_cast<int>(chartochar.size()) ? chartochar[c] : -1; }

const char* name_of(int c) { return charnames && charnames[c] ? charnames[c] : ""; }

// Only active characters of nonzero weight are scored, so only they can
// favour a tree set.
bool scored(int c) { return charcodes[c].active && charcodes[c].weight != 0; }

// Column c favours the first dataset's trees (side 0) or the second's (side
// 1): every tree of that set is shorter for it than every tree of the other.
bool favours(int c, int side) {
  if (!scored(c)) return false;
  const CharFitRange& r = complens[c];
  return side == 0 ? r.min_second > r.max_first : r.min_first > r.max_second;
}

double step_difference(int c, int side) {
  const CharFitRange& r = complens[c];
  return side == 0 ? r.min_second - r.max_first : r.min_first - r.max_second;
}

std::string blanks(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

// One section of the favouring report: the characters that favour the trees
// of one dataset.
void favouring_section(int side) {
  const int w1 = static_cast<int>(dcomp_run.name1.size()) + 5;
  const int w2 = static_cast<int>(dcomp_run.name2.size()) + 5;
  joinem(fmt("\nCharacters favoring tree(s) in %s\n\n", side == 0 ? nam1pt() : nam2pt()));
  joinem(blanks(8), nam1pt(), blanks(5), nam2pt(), "        Step Diff\n");
  for (int i = 0; i < nc; ++i) {
    const int c = partner_of(i);
    const bool own = favours(i, side);
    const bool other = c >= 0 && favours(c, side);
    if (isfromfirst(i)) {
      if (!own && !other) continue;
      showthedifftype(i);
      joinem(own ? fmt(fmt("       %%-%ii", w1).c_str(), curtoora(i)) : blanks(w1 + 7));
      joinem(other ? fmt(fmt("%%-%ii", w2).c_str(), curtoorb(c)) : blanks(w2));
      joinem(own ? fmt(" %3.0f", step_difference(i, side)) : blanks(4));
      joinem(other ? fmt(",%-3.0f ", step_difference(c, side)) : blanks(5));
      joinem(fmt("   %s\n", name_of(i)));
    } else if (c < 0 && own) {
      // A second-dataset character with a partner is reported in its
      // partner's row.
      joinem(blanks(5), blanks(w1 + 7), fmt(fmt("%%-%ii", w2).c_str(), curtoorb(i)));
      joinem(fmt(side == 0 ? "    ,%-3.0f " : "     %-3.0f ", step_difference(i, side)));
      joinem(fmt("   %s\n", name_of(i)));
    }
  }
}

// The characters of a synapomorphy list cut to what a tag text holds: the
// text so far plus 32 bytes stays below Namesize - 1 before every entry, and
// an entry that would pass Namesize - 1 bytes is not written.
class TagList {
 public:
  explicit TagList(bool coloured) : coloured_(coloured) {
    if (coloured_) text_ = "(0,0,0)/";
    open_ = room_before_entry();
  }
  bool open() const { return open_; }
  // Adds an entry; false when it did not fit (the list ends there).
  bool add(const std::string& entry) {
    if (!open_) return false;
    const std::string piece = (entries_ ? "\\" : "") + entry;
    if (!room_before_entry() || text_.size() + piece.size() > limit()) {
      open_ = false;
      return false;
    }
    text_ += piece;
    ++entries_;
    return true;
  }
  std::string text() const {
    if (entries_) return text_;
    return coloured_ ? "(160,160,0)/NoSynaps" : "NoSynaps";
  }

 private:
  static size_t limit() { return static_cast<size_t>(std::max(Namesize - 1, 0)); }
  bool room_before_entry() const { return static_cast<long>(text_.size()) + 32 < Namesize - 1; }
  bool coloured_;
  bool open_ = true;
  int entries_ = 0;
  std::string text_;
};

// The words of "sil-" that open again the outputs the user had open.
std::string reopen_user_outputs() {
  std::string words = "sil-";
  if (!(ussilent & 1)) words += "file ";
  if (!(ussilent & 2)) words += "con  ";
  if (!(ussilent & 4)) words += "buff ";
  return words;
}

// Taxa absent from at least one tree in memory.
void mark_taxa_not_in_every_tree() {
  missing_taxa.assign(std::max(nt, 0), 0);
  for (int k = 0; k < trees_in_mem; ++k)
    for (int t = 0; t < nt; ++t)
      if (!mem_tree[k][t]) missing_taxa[t] = 1;
}

// On pruned trees, a group that holds fewer than two parts with a taxon of
// every tree has no equivalent either. A node with a single such part still
// contains a taxon of every tree, so it counts as one for its parent.
void drop_groups_of_partial_taxa(const int* tree) {
  const int nodes = tree[nt];
  std::vector<int> holding(nodes > 0 ? nodes : 0, 0);  // per node: its children that hold such a taxon
  std::vector<int> depth(holding.size(), 0);
  std::vector<int> order;
  for (int v = 0; v < nodes; ++v) {
    if (v < nt && !tree[v]) continue;
    if (v == nt) continue;
    int d = 0;
    for (int u = v; u != nt && d <= nodes; u = tree[u]) ++d;
    depth[v] = d;
    order.push_back(v);
  }
  // Children before parents: the deepest nodes first.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return depth[a] > depth[b]; });
  for (int v : order) {
    const bool holds = v < nt ? !missing_taxa[v] : holding[v] > 0;
    if (v >= nt && holding[v] < 2) nodincons[v] = -1;
    if (holds) ++holding[tree[v]];
  }
}

}  // namespace

void showthedifftype(int x) {
  if (partner_of(x) < 0) {
    joinem(blanks(5));
    return;
  }
  const unsigned char d = x < static_cast<int>(typeofdiff.size()) ? typeofdiff[x] : 0;
  std::string code = "     ";
  if (d & DIFF_CELLS) code[0] = 'c';
  if (d & DIFF_STATE_ORDER) code[1] = 'a';
  if (d & DIFF_ADDITIVITY) code[2] = 'o';
  if (d & DIFF_WEIGHT) code[3] = 'w';
  if (d & DIFF_MISSING) code[4] = 'm';
  joinem(code);
}

std::string apolis_text(const uint32_t* bits, bool coloured) {
  TagList list(coloured);
  // Synapomorphies of both datasets' characters of a pair.
  for (int i = 0; i < nc && list.open(); ++i) {
    const int c = partner_of(i);
    if (!isfromfirst(i) || !bit_of(bits, i) || c < 0 || !bit_of(bits, c)) continue;
    list.add(fmt(coloured ? "{0,0,0}%i=%i:%s" : "%i=%i:%s", curtoora(i), curtoorb(c), std::string(truncnam(i))));
  }
  // Of the first dataset's character only.
  for (int i = 0; i < nc && list.open(); ++i) {
    const int c = partner_of(i);
    if (!isfromfirst(i) || !bit_of(bits, i) || (c >= 0 && bit_of(bits, c))) continue;
    list.add(fmt(coloured ? "{255,0,0}%i:%s" : "<%i:%s", curtoora(i), std::string(truncnam(i))));
  }
  // Of the second dataset's character only.
  for (int j = 0; j < nc && list.open(); ++j) {
    const int c = partner_of(j);
    if (isfromfirst(j) || !bit_of(bits, j) || (c >= 0 && bit_of(bits, c))) continue;
    list.add(fmt(coloured ? "{0,0,255}%i:%s" : ">%i:%s", curtoorb(j), std::string(truncnam(j))));
  }
  return list.text();
}

void build_apolis(int node, const uint32_t* bits, bool coloured) { set_tag(node, apolis_text(bits, coloured)); }

void tag_exclusive_groups(const std::vector<int>& x, const std::vector<int>& y, const std::vector<uint32_t>& lists,
                          bool coloured) {
  mark_taxa_not_in_every_tree();
  nodincons.assign(nodz, -1);
  do_node_equivalences(y.data(), x.data(), nodincons.data(), reinterpret_cast<signed char*>(missing_taxa.data()), -1);
  if (!complete_the_trees) drop_groups_of_partial_taxa(x.data());
  const int nodes = std::min(x[nt], nodz);
  for (int j = nt + 1; j < nodes; ++j) {
    if (nodincons[j] > nt)
      set_tag(j, coloured ? "(0,0,0)" : "");
    else if (static_cast<size_t>((j - nt + 1) * dcomp_run.apocells) <= lists.size())
      build_apolis(j, lists.data() + static_cast<size_t>(j - nt) * dcomp_run.apocells, coloured);
  }
}

std::string tag_svg_command(const char* xname, const char* yname) {
  // The names are the datasets' own, without directories: a name that still
  // holds one would put the file outside the output directory.
  if (std::strchr(xname, '/') || std::strchr(yname, '/')) return "";
  const std::optional<std::string> file = command_path_text(dcomp_run.outdir + xname + "-not-" + yname + ".svg");
  return file ? "ttag &" + *file + " color thick 4 fonts 12;" : "";
}

void show_apos(const std::vector<int>& x, const char* xname, const std::vector<int>& y, const char* yname,
               const std::vector<uint32_t>& lists, bool coloured) {
  if (x.size() < static_cast<size_t>(nodz) || y.size() < static_cast<size_t>(nodz) || nt <= 0) return;
  const Keep<char> no_questions = keep_warning(0);
  {
    // The copy of X stays behind the trees in memory while it becomes the tag tree.
    if (trees_in_mem >= maxtrees) fullerr();
    std::copy(x.begin(), x.begin() + nodz, mem_tree[trees_in_mem]);
    const Keep<int> with_copy = keep_trees_in_mem(trees_in_mem + 1);
    const int placement = std::clamp(multitag_position, 1, 3);
    run_quietly(reopen_user_outputs() + fmt("; ttag[%c; ttag*!;", 96 + placement));
  }
  // Without a tag tree (its commands did not run) there is nothing to tag.
  if (!txtdatin || !txtrmsg) return;
  tag_exclusive_groups(x, y, lists, coloured);
  set_tag_title(fmt("Groups on trees from %s\n  Synapomorphies:  >only %s  <only %s", xname, nam2pt(), nam1pt()));
  if (!coloured) {
    run_quietly(reopen_user_outputs() + "; ttag; ", true);
  } else {
    const std::string save = tag_svg_command(xname, yname);
    if (save.empty())
      warnem(fmt("Can't open file \"%s-not-%s.svg\" for writing", xname, yname));
    else
      run_quietly(save, true);
  }
  run_quietly("ttag-;");
  set_tmpsilent(0);
  set_silent(static_cast<unsigned char>(ussilent));
}

void report_tree_interactions() {
  if (complens.size() < static_cast<size_t>(nc)) return;
  set_tmpsilent(0);
  set_silent(static_cast<unsigned char>(ussilent));
  favouring_section(0);
  favouring_section(1);
  joinem("\n");
  for (bool coloured : {false, true}) {
    show_apos(dcomp_run.consfora, nam1pt(), dcomp_run.consforb, nam2pt(), dcomp_run.aapobitlis, coloured);
    show_apos(dcomp_run.consforb, nam2pt(), dcomp_run.consfora, nam1pt(), dcomp_run.bapobitlis, coloured);
  }
}
