// Bremer-support differences between the two datasets: how each character
// that differs between them, and each taxon that the second dataset's trees
// lack, changes the support of the groups of the strict consensus of the
// first dataset's trees. Supports are the combined estimates of one TBR pass
// through suboptimal trees from the first dataset's trees; changes of at
// least the threshold go into the tags of the consensus (saved as SVG and
// shown as text), and with the table option every change is printed.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

constexpr double unbroken = 1e10;  // no rearrangement within the limit broke the group
constexpr int landmark_type = 16;  // data type of a landmark configuration
constexpr const char* black_tag = "(0,0,0)/";

DatasetComparison& run_state() { return dcomp_run; }

// An estimate that no rearrangement broke counts as full support.
double as_percent(double v) { return v >= unbroken ? 100 : v; }

bool is_landmark_column(int c) { return charcodes[c].datatype == landmark_type; }

bool data_has_landmarks() {
  for (int c = 0; c < nc; ++c)
    if (is_landmark_column(c)) return true;
  return false;
}

// The room of one tag: the name size, and never more than the tag store holds.
size_t tag_room() {
  int room = Namesize;
  if (txtrmsg && maxtxtsz > 0) room = std::min(room, maxtxtsz);
  return static_cast<size_t>(std::max(room, 0));
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string& tag_of(int node) {
  std::vector<std::string>& tags = run_state().bremtags;
  if (tags.size() < static_cast<size_t>(node) + 1) tags.resize(static_cast<size_t>(node) + 1);
  return tags[static_cast<size_t>(node)];
}

// Appends one entry to the tag of node, or marks the tag full: the entry
// goes in when the tag, the entry and `extra` more bytes fit the room.
void append_entry(int node, const std::string& entry, size_t extra) {
  std::string& tag = tag_of(node);
  if (ends_with(tag, "...")) return;
  const size_t room = tag_room();
  if (tag.size() + extra < room) {
    if (!ends_with(tag, "/")) tag += '\\';
    tag += entry;
    return;
  }
  run_state().filled_tags = 1;
  if (tag.size() + 6 < room) tag += "\\...";
}

// The taxon's name cut to its first 32 characters.
std::string short_taxon_name(int t) {
  const char* name = taxname && taxname[t] ? taxname[t] : "";
  return std::string(name).substr(0, 32);
}

// The taxa left out of the estimates.
std::vector<signed char>& exlist() { return run_state().exlist; }

// One support estimate with the characters as they stand into values
// (indexed by the nodes of prunconsa).
void estimate(std::vector<double>& values) {
  DatasetComparison& r = run_state();
  external_bremer_swapper(values.data(), r.bufdasup.data(), r.tlist.data(), r.exlist.data(), r.prunconsa.data());
}

// Active flags as saved, then one dataset's characters and every landmark
// character inactive (mode 1: the second's, 2: the first's).
void only_dataset(int mode) {
  setacts(mode);
  delandit();
}

// consfora pruned of the excluded taxa into prunconsa.
void prune_consensus() {
  DatasetComparison& r = run_state();
  r.prunconsa = r.consfora;
  pruntaxa(r.prunconsa.data(), reinterpret_cast<const unsigned char*>(r.exlist.data()));
}

// The node of prunconsa with the group of each node of consfora, the
// excluded taxa ignored.
void match_consensus_nodes() {
  DatasetComparison& r = run_state();
  r.nodincons.assign(static_cast<size_t>(nodz), -1);
  do_node_equivalences(r.prunconsa.data(), r.consfora.data(), r.nodincons.data(), r.exlist.data(), -1);
}

// The equivalent in prunconsa of node j of consfora (below nt: none).
int equivalent(int j) { return run_state().nodincons[static_cast<size_t>(j)]; }

// Node j of consfora carries a change: its parent is not the root and the
// pruned consensus holds its group.
bool measured(int j) { return run_state().consfora[static_cast<size_t>(j)] != nt && equivalent(j) >= nt; }

bool reported(double d) { return d >= bremer_difflim || d <= -bremer_difflim; }

// The table row of a change per node of consfora (nt + 1 on).
std::string table_row(const std::vector<double>& change) {
  std::string row;
  const int end = run_state().consfora[static_cast<size_t>(nt)];
  for (int j = nt + 1; j < end; ++j) row += measured(j) ? fmt("%+4.0f ", change[static_cast<size_t>(j)]) : "  -- ";
  return row;
}

// The ceiling of the suboptimal limit, past which it is not raised
// further: no single rearrangement can cost more than every active
// character's greatest possible steps (or its whole weight in fit) together,
// so with a limit above that sum every group that can be broken is broken.
double suboptimal_ceiling() {
  double total = 0;
  for (int c = 0; c < nc; ++c) {
    const CharCode& code = charcodes[c];
    if (!code.active) continue;
    double most = std::max(static_cast<double>(code.maxsteps), 1.0);
    if (code.continuous) most = std::max(most, std::ceil(code.contmax));
    total += std::max(code.weight, 1) * std::min(most, 1e6);
  }
  return total + 1;
}

// Some internal node of prunconsa other than the root and its children is
// still unbroken in values.
bool some_group_unbroken(const std::vector<double>& values) {
  const std::vector<int>& pruned = run_state().prunconsa;
  for (int v = nt + 1; v < pruned[static_cast<size_t>(nt)]; ++v)
    if (pruned[static_cast<size_t>(v)] != nt && values[static_cast<size_t>(v)] >= unbroken) return true;
  return false;
}

// Gives back what the comparison changed when it ends, also through an
// error: the first dataset's trees, the taxa made inactive and the active
// flags of the characters.
struct ComparisonState {
  int slot = -1;  // the first dataset's trees are protected behind slot
  bool flags_saved = false;
  ~ComparisonState() {
    if (slot >= 0) rescue_trees(slot);
    if (flags_saved) setacts(3);
    if (taxact)
      for (int t = 0; t < nt; ++t) taxact[t] = 1;
  }
};

void copy_tree(int from, int to) { std::copy(mem_tree[from], mem_tree[from] + nodz, mem_tree[to]); }

}  // namespace

void delandit() {
  for (int c = 0; c < nc; ++c)
    if (is_landmark_column(c)) charcodes[c].active = 0;
}

void fill_relevant_chars() {
  DatasetComparison& r = run_state();
  if (r.typeofdiff.size() < static_cast<size_t>(nc)) r.typeofdiff.resize(static_cast<size_t>(nc), 0);
  for (int k = 0; k < nc; ++k) {
    const CharCode& a = charcodes[k];
    if (!a.active) continue;
    const int c = k < static_cast<int>(chartochar.size()) ? chartochar[static_cast<size_t>(k)] : -1;
    bool relevant = c < 0;
    if (c > k) {
      const CharCode& b = charcodes[c];
      relevant = !b.active || a.weight != b.weight || a.sankoff != b.sankoff ||
                 (a.additive != b.additive && !a.sankoff) || (a.sankoff && b.sankoff && a.ancestral != b.ancestral);
      for (int t = 0; t < nt && !relevant; ++t) {
        if (t < static_cast<int>(r.isuniquetax.size()) && r.isuniquetax[static_cast<size_t>(t)]) continue;
        relevant = matrix_cell(t, k) != matrix_cell(t, c);
      }
    }
    if (relevant) r.typeofdiff[static_cast<size_t>(k)] |= DIFF_BEFORE_RECODE;
  }
}

void build_bremlist(int node, int column, int counterpart, double first, double last) {
  const std::string name = truncnam(column);
  std::string entry;
  if (counterpart >= 0)
    entry = fmt("{0,0,0}%i=%i:%s/%+.0f,%+.0f", curtoora(column), curtoorb(counterpart), name, first, last);
  else if (isfromfirst(column))
    entry = fmt("{255,0,0}%i:%s/%+.0f,%+.0f", curtoora(column), name, first, last);
  else
    entry = fmt("{0,0,255}%i:%s/%+.0f,%+.0f", curtoorb(column), name, first, last);
  append_entry(node, entry, entry.size() + 3);
}

void build_tax_bremlist(int node, int taxon, double change) {
  append_entry(node, fmt("{255,0,0}*%s/%+.0f", short_taxon_name(taxon), change), 57);
}

// The plain text of a coloured tag: the black prefix dropped, each colour
// code turned into its marker ("<" red, ">" blue, nothing else; "*" of a
// taxon entry in place of the marker).
std::string plain_tag_text(const std::string& tag) {
  if (tag == black_tag) return "";
  std::string out;
  for (size_t i = std::min<size_t>(8, tag.size()); i < tag.size();) {
    if (tag[i] != '{') {
      out += tag[i++];
      continue;
    }
    const size_t close = tag.find('}', i);
    if (close == std::string::npos) {
      out += tag.substr(i);
      break;
    }
    const std::string code = tag.substr(i, close - i + 1);
    const bool taxon = close + 1 < tag.size() && tag[close + 1] == '*';
    if (!taxon) {
      if (code.size() > 1 && code[1] == '2')
        out += '<';
      else if (code.size() > 5 && code[5] == '2')
        out += '>';
    }
    i = close + 1;
  }
  return out;
}

std::string tag_display_command(int user_silent) {
  if (user_silent == 7) return "sil-all; ttag;";
  std::string show = "sil - ";
  if (!(user_silent & 1)) show += "file ";
  if (!(user_silent & 2)) show += "con ";
  if (!(user_silent & 4)) show += "buf ";
  return show + "; ttag;";
}

void clean_and_show_tags_as_text() {
  DatasetComparison& r = run_state();
  for (size_t v = 0; v < r.bremtags.size(); ++v) {
    r.bremtags[v] = plain_tag_text(r.bremtags[v]);
    if (txtrmsg && static_cast<int>(v) < nodz) set_tag(static_cast<int>(v), r.bremtags[v]);
  }
  run_quietly(tag_display_command(ussilent), true);
  if (r.filled_tags)
    report(
        "NOTE: the tags in some branches could not hold\n    more text (e.g. as indicated with \"...\").\n    Change "
        "\"taxname+\" (and possibly \"mxram\") before\n    running \"dcomp\" to retain all differences.\n");
  if (data_has_landmarks()) report("NOTE: the differences in support do NOT include landmark characters\n");
}

void protect_trees(int slot) {
  for (int i = 0; i < firsttrees; ++i) {
    copy_tree(i, slot + i);
    pruntaxa(mem_tree[i], reinterpret_cast<const unsigned char*>(exlist().data()));
  }
}

void retrieve_trees(int slot) {
  for (int i = 0; i < firsttrees; ++i) {
    copy_tree(slot + i, i);
    pruntaxa(mem_tree[i], reinterpret_cast<const unsigned char*>(exlist().data()));
  }
}

void rescue_trees(int slot) {
  for (int i = 0; i < firsttrees; ++i) copy_tree(slot + i, i);
}

void evaluate_bremers() {
  DatasetComparison& r = run_state();
  if (r.consfora.size() < static_cast<size_t>(nodz) || firsttrees < 1 || trees_in_mem < firsttrees) return;
  const int T = trees_in_mem;
  const std::vector<int>& cons = r.consfora;
  const int consend = cons[static_cast<size_t>(nt)];

  // Preparation: the working arrays, the relevant characters.
  wipetag_held(&opttag);
  r.filled_tags = 0;
  r.bremtags.assign(static_cast<size_t>(nodz), "");
  for (auto* values : {&r.startbremsup, &r.endbremsup, &r.abremsup, &r.bbremsup, &r.bufdasup})
    values->assign(static_cast<size_t>(nodz), 0);
  r.exlist.assign(static_cast<size_t>(nt), 0);
  r.tlist.assign(static_cast<size_t>(std::max(maxtrees, T + 1)), 0);
  const Keep<unsigned char> quiet_lines = keep_tmpsilent(1);
  const Keep<unsigned char> quiet = keep_silent(7);
  const Keep<char> warnings = keep_warning(warning);
  const Keep<int> limit = keep_maxtrees(maxtrees);
  const Keep<int> in_memory = keep_trees_in_mem(T);
  ComparisonState state;
  setacts(0);
  state.flags_saved = true;
  delandit();
  fill_relevant_chars();
  const Keep<char> progress = keep_report_status(1);
  set_silent(static_cast<unsigned char>(ussilent));

  // The taxa left out of the estimates: those the user named and those the
  // first dataset's trees lack (these also inactive).
  for (int t = 0; t < nt; ++t) {
    if (t < static_cast<int>(r.user_taxelim_list.size()) && r.user_taxelim_list[static_cast<size_t>(t)])
      r.exlist[static_cast<size_t>(t)] = 1;
    if (!mem_tree[0][t]) {
      r.exlist[static_cast<size_t>(t)] = 1;
      taxact[t] = 0;
    }
  }
  for (int i = 0; i < firsttrees; ++i) r.tlist[static_cast<size_t>(i)] = 1;

  // The suboptimal limit: raised until every group of the pruned consensus
  // below the root's children breaks on the first tree.
  set_trees_in_mem(1);
  double raised = 0;
  set_suboptimal(raised, 1.0);
  only_dataset(1);
  for (const int t : r.addtaxlis) {
    if (t < 0) break;
    r.exlist[static_cast<size_t>(t)] = 1;
  }
  prune_consensus();
  const double ceiling = suboptimal_ceiling();
  do {
    raised += 1;
    set_suboptimal(raised, 1.0);
    estimate(r.endbremsup);
  } while (some_group_unbroken(r.endbremsup) && raised < ceiling);
  raised += dopiwe ? raised / 5 : 1;
  set_suboptimal(raised, 1.0);
  set_trees_in_mem(T);
  match_consensus_nodes();
  for (const int t : r.addtaxlis) {
    if (t < 0) break;
    taxact[t] = 0;
  }

  // The first dataset's trees, pruned, with their copies behind slot T.
  set_trees_in_mem(firsttrees);
  if (maxtrees < T + 1 + firsttrees) run_quietly(fmt("hold %i;\n", T + 2 + firsttrees));
  if (maxtrees < T + 1 + firsttrees) errmsg("Not enough tree buffer to compare bremer supports");
  protect_trees(T + 1);
  state.slot = T + 1;
  report(fmt("\nComparing bremer supports (suboptimal %.0fx1)\n", suboptimal));
  set_silent(7);

  // Baselines: the support from the second dataset's characters ("last"
  // change ends there) and from the first's.
  only_dataset(1);
  estimate(r.abremsup);
  for (int j = nt; j < consend; ++j) {
    const int x = equivalent(j);
    r.endbremsup[static_cast<size_t>(j)] = x >= nt ? as_percent(r.abremsup[static_cast<size_t>(x)]) : 0;
  }
  only_dataset(2);
  estimate(r.abremsup);
  for (int j = nt; j < consend; ++j) {
    const int x = equivalent(j);
    r.startbremsup[static_cast<size_t>(j)] = x >= nt ? as_percent(r.abremsup[static_cast<size_t>(x)]) : 0;
  }

  // The tag tree: the consensus in slot T, every tag black.
  std::copy(cons.begin(), cons.begin() + nodz, mem_tree[T]);
  set_trees_in_mem(T + 1);
  set_warning(0);
  run_quietly(fmt("ttag-; ttag[%c; ttag*!;", static_cast<char>(96 + multitag_position)));
  for (int v = 0; v < consend; ++v) r.bremtags[static_cast<size_t>(v)] = black_tag;
  set_trees_in_mem(firsttrees);

  // Landmark characters take no part in the estimates, also when the
  // recoding marked a pair of them.
  auto measured_column = [&](int k) {
    return (r.typeofdiff[static_cast<size_t>(k)] & DIFF_BEFORE_RECODE) && !is_landmark_column(k);
  };
  int relevant = 0;
  for (int k = 0; k < nc; ++k) relevant += measured_column(k);
  const long long total = relevant + r.comp_taxa_add;
  long long step = 0;
  const bool table = (user_wants_brems & 2) != 0;
  if (table) {
    std::string head =
        fmt("\nTable with Changes in Combined Bremer Support\n(node numbers refer to consensus of trees in %s, "
            "tree-group \"from_%s\")\n\n",
            r.logfilename, nam1pt());
    head += std::string(45, ' ') + "Node: ";
    for (int j = nt + 1; j < consend; ++j) head += fmt("%4i ", j);
    report(head + "\n");
  }

  // Character pass: each relevant column switched from the second dataset's
  // version to the first's, from the second's characters ("first") and
  // into the first's ("last").
  std::vector<double> d1(static_cast<size_t>(nodz), 0), d2(static_cast<size_t>(nodz), 0);
  for (int k = 0; k < nc; ++k) {
    if (!measured_column(k)) continue;
    dildit(step++, total, "Comparing bremer supports");
    const int c = chartochar[static_cast<size_t>(k)];
    // The character in the first dataset's version (first) or the second's:
    // the member of the pair from that dataset active, or, without a
    // counterpart, the column active when it belongs to that dataset.
    const auto in_version = [&](bool first) {
      if (c >= 0) {
        charcodes[k].active = first ? 1 : 0;
        charcodes[c].active = first ? 0 : 1;
      } else {
        charcodes[k].active = (isfromfirst(k) != 0) == first ? 1 : 0;
      }
    };
    // First change: from the second dataset's characters, k switched to the
    // first's version; last change: from the first's, k back in the second's.
    only_dataset(2);
    in_version(true);
    estimate(r.abremsup);
    only_dataset(1);
    in_version(false);
    estimate(r.bbremsup);
    for (int j = nt + 1; j < consend; ++j) {
      if (!measured(j)) continue;
      const size_t x = static_cast<size_t>(equivalent(j)), jj = static_cast<size_t>(j);
      d1[jj] = as_percent(r.abremsup[x]) - r.startbremsup[jj];
      d2[jj] = r.endbremsup[jj] - as_percent(r.bbremsup[x]);
      if (reported(d1[jj]) || reported(d2[jj])) build_bremlist(j, k, c, d1[jj], d2[jj]);
    }
    if (table) {
      const std::string name = trutruncnam(k);
      report(fmt("Ch%-5i %35s(first) ", k, name) + table_row(d1) + fmt("\nCh%-5i %35s(last)  ", k, name) +
             table_row(d2) + "\n");
    }
  }

  // Taxon pass: the support from the first dataset's characters with each
  // taxon that the second dataset's trees lack added.
  only_dataset(1);
  retrieve_trees(T + 1);
  estimate(r.abremsup);
  match_consensus_nodes();
  for (int j = nt + 1; j < consend; ++j) {
    const int x = equivalent(j);
    r.startbremsup[static_cast<size_t>(j)] = x >= nt ? as_percent(r.abremsup[static_cast<size_t>(x)]) : 0;
  }
  for (const int t : r.addtaxlis) {
    if (t < 0) break;
    dildit(step++, total, "Comparing bremer supports");
    r.exlist[static_cast<size_t>(t)] = 0;
    taxact[t] = 1;
    retrieve_trees(T + 1);
    prune_consensus();
    estimate(r.endbremsup);
    match_consensus_nodes();
    r.exlist[static_cast<size_t>(t)] = 1;
    taxact[t] = 0;
    for (int j = nt + 1; j < consend; ++j) {
      if (!measured(j)) continue;
      const size_t jj = static_cast<size_t>(j);
      d1[jj] = as_percent(r.endbremsup[static_cast<size_t>(equivalent(j))]) - r.startbremsup[jj];
      if (reported(d1[jj])) build_tax_bremlist(j, t, d1[jj]);
    }
    if (table) report(fmt("Tax%-4i %35s(last)  ", t, short_taxon_name(t)) + table_row(d1) + "\n");
  }
  if (table) report("\n\n");

  // Finish: the first dataset's trees and the active flags back, the tags
  // saved as SVG and shown as text.
  rescue_trees(T + 1);
  state.slot = -1;
  setacts(3);
  state.flags_saved = false;
  erdil();
  for (int v = 0; v < consend && txtrmsg; ++v) set_tag(v, r.bremtags[static_cast<size_t>(v)]);
  if (user_wants_brems & 1) {
    set_tag_title(fmt("Bremer Support Differences (change first,last, threshold %.0f%%)\n      >only %s   <only %s \n",
                      bremer_difflim, nam2pt(), nam1pt()));
    if (!skip_svgs) {
      const std::string path = r.outdir + "bremer_differences.svg";
      run_quietly(fmt("ttag & %s color thick 4 fonts 12;", command_path(path)), true);
    }
    clean_and_show_tags_as_text();
  }
}
