// Character mapping: the state sets of chosen characters drawn on the
// branches of the trees in memory, or the branches on which they change
// listed as text; and, for several trees at once, the union of the sets of
// each group over the trees (its super-set) shown on their strict consensus.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "output/mapping_support.h"
#include "trees/trees.h"

int win_display_state_names = -1;
void set_win_display_state_names(int c) { win_display_state_names = c; }
Keep<int> keep_win_display_state_names(int c) { return Keep<int>(win_display_state_names, c); }

namespace {

bool has_name(int c) { return charnames && charnames[c] && *charnames[c]; }

// The ancestor of node v in tree (0 for the root, whose entry is the node count).
int ancestor_of(const int* tree, int v) { return v == nt ? 0 : tree[v]; }

std::string cell_text(int c, uint32_t v) {
  std::string text;
  copystates(c, v, text);
  return text;
}

// Every character's active flag, given back when the guard goes.
class ActiveFlags {
 public:
  ActiveFlags() {
    kept_.resize(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) kept_[c] = charcodes[c].active;
  }
  ~ActiveFlags() { restore(); }
  ActiveFlags(const ActiveFlags&) = delete;
  ActiveFlags& operator=(const ActiveFlags&) = delete;
  void restore() {
    for (int c = 0; c < nc; ++c) charcodes[c].active = kept_[c];
  }
  bool was_active(int c) const { return kept_[c] != 0; }

 private:
  std::vector<uint8_t> kept_;
};

struct MapRun {
  bool text = false;
  int passes = 0;  // 0 full, ':' down pass, '!' down pass with soft polytomies
  std::vector<signed char> trees, chars;
};

// Tree list, an optional "/", character list.
void read_lists(MapRun& run) {
  run.trees = read_tree_mask();
  gotc('/');
  run.chars.assign(static_cast<size_t>(nc), 0);
  if (!read_scope(run.chars.data(), 0, nc, "character", charnames)) std::fill(run.chars.begin(), run.chars.end(), 1);
}

// Drawings with state names cannot show the homologs of characters of sets
// of ambiguous homology.
void refuse_names_with_homology(const MapRun& run) {
  if (!use_charnames) return;
  for (int c = 0; c < nc; ++c)
    if (run.chars[c] > 0 && homology_level(c) >= 0)
      errmsg(
          "Sorry, with sets of characters of ambiguous homology,\nyou cannot map characters onto trees using state "
          "names.");
}

void optimise_for_map(const MapRun& run, int number) {
  ActiveFlags flags;
  for (int c = 0; c < nc; ++c) charcodes[c].active = run.chars[c] > 0 && !is_landmark_char(c);
  const Keep<unsigned char> extended = keep_xdopiwe_stat(0);
  if (number >= trees_in_mem) errmsg("Tree-buffer has", trees_in_mem, "trees");
  int* tree = mem_tree[number];
  if (run.passes == ':') {
    downpass(tree);
  } else if (run.passes == '!') {
    const Keep<int> piwe = keep_dopiwe(0);
    softpolyoptimize(tree);
  } else {
    const Keep<int> piwe = keep_dopiwe(doautowt ? dopiwe : 0);
    const Keep<int> linksteps = keep_must_allocate_linksteps(1);
    output_kind(CharKind::links).not_optimised();
    downpass(tree);
    uppass(tree);
  }
}

std::string steps_text(int c) {
  if (charcodes[c].continuous) return fmt("%.3f", charcodes[c].auxsteps);
  return std::to_string(charcodes[c].cursteps);
}

// Labels of one character on one tree, without state names (or continuous).
// A character of ambiguous homology adds to each label the characters it is
// homologous to at the node.
void plain_labels(int c, const int* tree) {
  const int count = tree[nt];
  const int level = homology_level(c);
  for (int v = nt; v < count; ++v) {
    std::string label = cell_text(c, node_row_cell(v, c));
    do_ambalns_for_mapping(c, v, ancestor_of(tree, v), label, nullptr);
    put_label(v, label);
  }
  for (int t = 0; t < nt; ++t) {
    if (!tree[t]) continue;
    const uint32_t v = node_row_cell(t, c);
    std::string label;
    if (v == MISSING && level == 0)
      label = cell_text(c, states_for_ambaln_terminal(c, t, tree[t]));
    else if (is_full_cell(v) && is_complex_member(c)) {
      put_label(t, level >= 0 && aln_at_other_level(c, t) ? "[-]" : "?");
      continue;
    } else if (is_full_cell(v))
      label = "?=" + cell_text(c, node_row_cell(tree[t], c));
    else
      label = cell_text(c, v);
    do_ambalns_for_mapping(c, t, tree[t], label, nullptr);
    put_label(t, label);
  }
}

// Draws character c on tree number; returns the step to the next drawing.
int draw_character(const MapRun& run, int number, int c, int step) {
  const int* tree = mem_tree[number];
  win_display_state_names = c;
  tplotmem();
  bool random_reconstruction = false;
  // A named step-matrix character that must change somewhere (its minimum
  // steps above 0) is shown as one random reconstruction.
  if (use_charnames && !charcodes[c].continuous && charcodes[c].sankoff && charcodes[c].minsteps > 0) {
    random_reconstruction = true;
  } else if (use_charnames && !charcodes[c].continuous) {
    const int count = tree[nt];
    for (int v = 0; v < count; ++v) {
      if (v != nt && node_row_cell(v, c) == node_row_cell(tree[v], c))
        put_label(v, "");
      else
        copystatenames(v, c);
    }
  } else {
    plain_labels(c, tree);
  }
  std::string title = charcodes[c].continuous ? fmt("Tree %i, char. %i (%.3f steps)", number, c, charcodes[c].auxsteps)
                                              : fmt("Tree %i, char. %i (%i steps)", number, c, charcodes[c].cursteps);
  if (run.passes == '!') title += " [down-pass, soft polytomies]";
  if (run.passes == ':') title += " [down-pass states]";
  if (has_name(c)) title += std::string(" - ") + charnames[c];
  if (homology_level(c) >= 0) title += " / ( Homologized to )";
  std::snprintf(treetitle, sizeof treetitle, "%s", title.c_str());
  if (!random_reconstruction) return drawtree(tree, nt);
  const Keep<char> no_breaks = keep_breakable(0);
  Keep<int> tags(new_line_for_tags, 1);
  randinit();
  const int resolved = ran_reconst(c, tree);
  alt_drawtree(tree, nt);
  if (resolved)
    myp("Note: nodes marked (*) can have multiple assignments; one selected randomly\n   (with current seed). Map "
        "alphanumeric codes to see all states, or enumerate\n   most parsimonious reconstructions one by one.\n");
  return step;
}

void landmark_lines(int number, int c) {
  myp(" (map with \"lmark map %i/%i\")\n", number, c);
  joinem(" \n");
}

// The drawings of one tree; returns the step to the next tree.
int draw_tree_characters(const MapRun& run, int number, int step, std::vector<int>& list) {
  const int* tree = mem_tree[number];
  const int internal = tree[nt] - nt;
  const int listed = mkoptlist(list.data(), tree);
  std::copy(list.begin(), list.begin() + std::min(listed, internal), waglist);
  int c = step < 0 ? nc - 1 : 0;
  for (; c >= 0 && c < nc && step; c += step) {
    if (run.chars[c] <= 0) continue;
    if (is_landmark_char(c)) {
      win_display_state_names = c;
      joinem(fmt("Tree %i, char. %i is a landmark", number, c));
      landmark_lines(number, c);
      step = 1;
      continue;
    }
    step = draw_character(run, number, c, step);
  }
  return step;
}

// The homolog text of a node without its leading "/", after a blank.
void homolog_text(const std::string& text) { joinem(" ", text.empty() ? text : text.substr(1)); }

void list_tree_characters(const MapRun& run, int number, std::vector<int>& list) {
  const int* tree = mem_tree[number];
  joinem(" \n");
  spewem("Tree", number, ":");
  const int listed = mklist(list.data(), tree, 0, nt);
  std::vector<std::string> texts(static_cast<size_t>(nodz));
  int homologs[33];
  for (int c = 0; c < nc; ++c) {
    if (run.chars[c] <= 0) continue;
    joinem("   ");
    writechar(c);
    if (is_landmark_char(c)) {
      joinem(" is a landmark");
      landmark_lines(number, c);
      continue;
    }
    const bool homology = homology_level(c) >= 0;
    if (homology)
      for (int at = 0; at < listed; ++at)
        do_ambalns_for_mapping(c, list[at], ancestor_of(tree, list[at]), texts[list[at]], homologs);
    joinem(" (", steps_text(c), " steps)", " \n");
    joinem("     Root: ");
    writestates(c, nt);
    if (homology) joinem(" ", texts[nt]);
    joinem(" \n");
    for (int at = 0; at < listed; ++at) {
      const int v = list[at];
      if (v == nt) continue;
      const int a = tree[v];
      const uint32_t x = node_row_cell(v, c);
      const bool same_cells = x == node_row_cell(a, c);
      const bool same_texts = !homology || texts[v] == texts[a];
      if (same_cells && same_texts) continue;
      if (v < nt && is_full_cell(x)) continue;
      if (v < nt)
        joinem("     ", taxname[v], ": ");
      else
        joinem("     Node ", v, ": ");
      if (same_cells) {
        homolog_text(texts[a]);
        joinem(" -> ");
        homolog_text(texts[v]);
      } else {
        writestates(c, a);
        if (!same_texts) joinem(" ", texts[a]);
        joinem(" -> ");
        writestates(c, v);
        if (!same_texts) joinem(" ", texts[v]);
      }
      joinem(" \n");
    }
  }
}

void single_tree_map(MapRun& run) {
  optmem();
  if (run.passes) output_kind(CharKind::links).refuse("mapping/saving downpass states is");
  tplotmem();
  read_lists(run);
  if (!count_listed(run.trees)) errmsg("No trees specified");
  if (std::none_of(run.chars.begin(), run.chars.end(), [](signed char x) { return x > 0; }))
    errmsg("No character specified");
  if (!run.text) refuse_names_with_homology(run);
  LabelArray labels;
  const Keep<char**> names_back = keep_taxname(taxname);
  std::vector<int> list(static_cast<size_t>(nodz));
  int step = 1;
  for (int i = 0; i >= 0 && i < trees_in_mem && step; i += step) {
    if (run.trees[i] <= 0) continue;
    optimise_for_map(run, i);
    if (run.text) {
      list_tree_characters(run, i, list);
      continue;
    }
    step = draw_tree_characters(run, i, step, list);
  }
  erdil();
}

// ---------------------------------------------------------------------------
// Several trees: super-sets of states on the strict consensus
// ---------------------------------------------------------------------------

void check_consensus_rule() {
  if (current_collapsing_rule() > 3) errmsg("Cannot calculate consensus for super-sets with swap-collapsing or rule 4");
}

// The super-sets of the internal consensus nodes, gathered over the listed
// trees and left in the matrix rows of the same numbers. Drawing makes the
// listed characters active for the optimisations (they stay active until
// the command ends). For characters of sets of ambiguous homology, every
// consensus node also gathers the characters homologous to it in some tree
// (bit nc: the character itself), and every terminal missing in a base
// character the states shown for it below its parent in each tree.
struct SuperSets {
  std::vector<std::vector<uint8_t>> homologs;  // per character, per node nc + 1 flags (empty: no set)
  std::vector<std::vector<uint32_t>> shown;    // per character, per terminal (empty: no set)

  bool has_homologs(int c) const { return !homologs[static_cast<size_t>(c)].empty(); }
  const uint8_t* homologs_at(int c, int node) const {
    return homologs[static_cast<size_t>(c)].data() + static_cast<size_t>(node) * static_cast<size_t>(nc + 1);
  }
  // Marks the homologs of character c at node u of a tree (below a) at consensus node m.
  void gather(int c, int u, int a, int m) {
    int list[33];
    const int found = do_ambalns_for_mapping(c, u, a, scratch_, list);
    uint8_t* flags = homologs[static_cast<size_t>(c)].data() + static_cast<size_t>(m) * static_cast<size_t>(nc + 1);
    for (int i = 0; i < found; ++i)
      if (list[i] >= 0 && list[i] <= nc) flags[list[i]] = 1;
  }

  SuperSets(const MapRun& run, const CommonTree& common, bool drawing, const ActiveFlags& start) {
    const int count = common.nodes();
    CellRows rows(count, true);
    homologs.resize(static_cast<size_t>(nc));
    shown.resize(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) {
      if (run.chars[c] <= 0 || homology_level(c) < 0) continue;
      homologs[static_cast<size_t>(c)].assign(static_cast<size_t>(count) * static_cast<size_t>(nc + 1), 0);
      shown[static_cast<size_t>(c)].assign(static_cast<size_t>(nt), 0);
    }
    std::vector<int> sizes(static_cast<size_t>(nodz));
    const int listed = count_listed(run.trees);
    int done = 0;
    for (int i = trees_in_mem - 1; i >= 0; --i) {
      if (run.trees[i] <= 0) continue;
      dildit(done++, listed, "Optimizing");
      int* tree = mem_tree[i];
      nodsizes(tree, sizes.data());
      if (drawing)
        for (int c = 0; c < nc; ++c) charcodes[c].active = run.chars[c] > 0;
      optimize_for_report(tree);
      if (drawing)
        for (int c = 0; c < nc; ++c)
          if (start.was_active(c)) charcodes[c].active = 1;
      for (int m = count - 1; m >= nt; --m) {
        const int u = common.matching(tree, sizes.data(), m);
        if (u < 0) continue;
        for (int c = 0; c < nc; ++c) {
          if (!charcodes[c].active || run.chars[c] <= 0) continue;
          if (!drawing && is_landmark_char(c)) continue;
          if (has_homologs(c)) gather(c, u, tree[u], m);
          rows.merge(m, c, node_row_cell(u, c));
        }
      }
      // Terminals are read below their parents in this tree, whose
      // alignments are those laid out now.
      for (int t = 0; t < nt; ++t) {
        if (!tree[t] || (drawing && !common.tree[t])) continue;
        for (int c = 0; c < nc; ++c) {
          if (!has_homologs(c) || !charcodes[c].active) continue;
          gather(c, t, tree[t], t);
          if (node_row_cell(t, c) == MISSING && homology_level(c) == 0)
            shown[static_cast<size_t>(c)][static_cast<size_t>(t)] |= states_for_ambaln_terminal(c, t, tree[t]);
        }
      }
    }
    erdil();
    for (int m = nt; m < count; ++m)
      for (int c = 0; c < nc; ++c) set_node_row_cell(m, c, rows.get(m, c));
  }

  // The homologs of c at node: "/(...)", the bit nc written "=", with the
  // names of their parts when names; nothing when none is marked.
  std::string homolog_text(int c, int node, bool names, const char* open = "/(") const {
    if (!has_homologs(c)) return "";
    const uint8_t* flags = homologs_at(c, node);
    std::string text;
    for (int v = 0; v <= nc; ++v) {
      if (!flags[v]) continue;
      text += text.empty() ? open : ",";
      if (v == nc) {
        text += "=";
        continue;
      }
      text += std::to_string(v);
      if (names) text += ":" + output_kind(CharKind::links).part_name(v);
    }
    return text.empty() ? text : text + ")";
  }
  bool same_homologs(int c, int a, int b) const {
    return !has_homologs(c) || std::equal(homologs_at(c, a), homologs_at(c, a) + nc + 1, homologs_at(c, b));
  }

 private:
  std::string scratch_;
};

void multmapcom(MapRun& run) {
  ActiveFlags start;
  const CommonTree common(run.trees);
  SuperSets sets(run, common, true, start);
  const int* cons = common.tree.data();
  const int count = common.nodes();
  const int listed = count_listed(run.trees);
  LabelArray labels;
  int step = 1;
  for (int c = 0; c >= 0 && c < nc && step; c += step) {
    if (run.chars[c] <= 0 || !charcodes[c].active) continue;
    dildit(c, nc, "Drawing trees");
    labels.clear();
    if (use_charnames) {
      for (int v = 0; v < count; ++v) {
        if (v != nt && (v < nt && !cons[v])) continue;
        if (v == nt || node_row_cell(v, c) != node_row_cell(cons[v], c))
          copystatenames(v, c);
        else
          put_label(v, "");
      }
    } else {
      const int level = homology_level(c);
      for (int v = count - 1; v >= nt; --v) {
        const uint32_t x = node_row_cell(v, c);
        if (level >= 0 && x == MISSING)
          put_label(v, "?");
        else
          put_label(v, cell_text(c, x) + sets.homolog_text(c, v, false));
      }
      for (int t = nt - 1; t >= 0; --t) {
        if (!cons[t]) continue;
        const uint32_t v = node_row_cell(t, c);
        if (v == MISSING && level == 0)
          put_label(t, cell_text(c, sets.shown[static_cast<size_t>(c)][static_cast<size_t>(t)]) +
                           sets.homolog_text(c, t, false));
        else if (v != MISSING)
          put_label(t, cell_text(c, v) + sets.homolog_text(c, t, false));
        else if (is_complex_member(c))
          put_label(t, level > 0 && aln_at_other_level(c, t) ? "[-]" : "?");
        else
          put_label(t, "?=" + cell_text(c, node_row_cell(cons[t], c)));
      }
    }
    if (has_name(c))
      std::snprintf(treetitle, sizeof treetitle, "Char. %i - %s (super-sets from %i trees):", c, charnames[c], listed);
    else
      std::snprintf(treetitle, sizeof treetitle, "Char. %i (super-sets from %i trees):", c, listed);
    win_display_state_names = c;
    step = drawtree(cons, nt);
  }
  erdil();
}

void multoptlist(MapRun& run) {
  ActiveFlags start;
  const CommonTree common(run.trees);
  SuperSets sets(run, common, false, start);
  const int* cons = common.tree.data();
  const int listed_trees = count_listed(run.trees);
  std::vector<int> list(static_cast<size_t>(nodz));
  const int listed = mklist(list.data(), cons, 0, nt);
  for (int c = 0; c < nc; ++c) {
    if (run.chars[c] <= 0 || !charcodes[c].active) continue;
    dildit(c, nc, "Doing list");
    joinem("   ");
    writechar(c);
    if (is_landmark_char(c)) {
      joinem("(landmark)\n");
      newln();
      continue;
    }
    joinem(" (super-sets from ", listed_trees, " trees):");
    newln();
    joinem("     Root: ");
    writestates(c, nt);
    newln();
    for (int at = 0; at < listed; ++at) {
      const int v = list[at];
      if (v == nt) continue;
      const int p = cons[v];
      const uint32_t x = node_row_cell(v, c);
      if (v < nt && x == MISSING) continue;
      const bool same_cells = x == node_row_cell(p, c), same_homologs = sets.same_homologs(c, v, p);
      if (same_cells && same_homologs) continue;
      joinem("     ");
      if (v < nt)
        joinem(taxname_out(v), ": ");
      else
        joinem("Node ", v, ": ");
      if (!same_cells) writestates(c, p);
      if (!same_homologs) joinem(sets.homolog_text(c, p, use_charnames, " /("));
      joinem(" -> ");
      if (!same_cells) writestates(c, v);
      if (!same_homologs) joinem(sets.homolog_text(c, v, use_charnames, " /("));
      newln();
    }
  }
  erdil();
}

void several_trees_map(MapRun& run) {
  notreeerror();
  check_consensus_rule();
  optmem();
  tplotmem();
  read_lists(run);
  if (std::none_of(run.chars.begin(), run.chars.end(), [](signed char x) { return x > 0; }))
    errmsg("No character specified");
  if (!run.text) refuse_names_with_homology(run);
  if (run.text)
    multoptlist(run);
  else
    multmapcom(run);
}

}  // namespace

void mapcom() {
  const int first = peep();
  if (first == '>' || first == '<') {
    gtnb();
    if (peep() == ';' || !rdfilename()) errmsg("Give name of file with Character Mapping Colors (*.cmc)");
    const std::string refusal =
        first == '>' ? save_mapping_colors_to_file(cmdname, 1) : read_mapping_colors_from_file(cmdname, 1);
    if (!refusal.empty()) errmsg(refusal);
    return;
  }
  if (!trees_in_mem) errmsg("Tree(s) are required");
  MapRun run;
  bool several = false;
  for (int c = peep(); c == '[' || c == '-' || c == ':' || c == '!'; c = peep()) {
    gtnb();
    if (c == '[')
      several = true;
    else if (c == '-')
      run.text = true;
    else
      run.passes = c;
  }
  if (several) {
    if (run.passes) errmsg("Can't do down-pass states for multiple trees");
    several_trees_map(run);
    return;
  }
  single_tree_map(run);
}
