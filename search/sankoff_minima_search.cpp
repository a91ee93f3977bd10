// Minimum steps of Sankoff characters found by searches: each active Sankoff
// character is searched alone (a tree search of the taxa that differ in it)
// and the length of the best tree found becomes its user minimum, which
// every later computation of minimum steps returns.
#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "search/search_private.h"
#include "trees/trees.h"

namespace {

void release_packings() {
  wipetag(&schtag);
  wipetag(&opttag);
  ccodetag = 0;
}

// Taxa whose cell of character c repeats that of an earlier active taxon
// are deactivated (the outgroup and missing cells kept); when three or
// fewer taxa besides the outgroup remain, the first taxon found inactive is
// taken back.
void drop_redundant_taxa(int c) {
  int first_inactive = -1;
  for (int t = 0; t < nt; ++t) {
    if (!taxact[t]) {
      if (first_inactive < 0) first_inactive = t;
      continue;
    }
    const uint32_t cell = matrix_cell(t, c);
    if (t == outgroup || (cell & INAPPSET) == INAPPSET) continue;
    for (int u = t + 1; u < nt; ++u)
      if (taxact[u] && u != outgroup && matrix_cell(u, c) == cell) taxact[u] = 0;
  }
  int left = 0;
  for (int t = 0; t < nt; ++t)
    if (taxact[t] && t != outgroup) ++left;
  if (left <= 3 && first_inactive >= 0) taxact[first_inactive] = 1;
}

// Runs a search command's handler on the given option text, after the
// checks and the packing that precede every search command.
void run_with_text(CommandHandler handler, const char* text) {
  auto_local_parser(text);
  search_hooks.before_command(handler, ';');
  handler();
  closetmpproc();
}

// What the run changes, given back when it ends or fails.
struct MinimaRun {
  Keep<int> piwe{dopiwe, 0};
  Keep<char> reports{report_status, 0};
  Keep<unsigned char> quiet{silent};
  Keep<char> interruptible{breakable, 0};
  Keep<int> groups{autotreegroups, 0};
  Keep<CollapseRule> rule{mark_supported};
  Keep<int> held{trees_in_mem};
  std::vector<std::vector<int>> trees;
  std::vector<uint8_t> active, taxa;

  MinimaRun() {
    collect_and_reset_mult_options(1);
    for (int i = 0; i < trees_in_mem; ++i) trees.emplace_back(mem_tree[i], mem_tree[i] + nodz);
    for (int i = 0; i < nc; ++i) active.push_back(charcodes[i].active);
    taxa.assign(taxact, taxact + nt);
  }
  ~MinimaRun() {
    collect_and_reset_mult_options(0);
    for (size_t i = 0; i < trees.size(); ++i) std::copy(trees[i].begin(), trees[i].end(), mem_tree[i]);
    for (int i = 0; i < nc; ++i) charcodes[i].active = active[static_cast<size_t>(i)];
    std::copy(taxa.begin(), taxa.end(), taxact);
    release_packings();
  }
  MinimaRun(const MinimaRun&) = delete;
  MinimaRun& operator=(const MinimaRun&) = delete;
};

// Searches each active Sankoff character alone; their number.
int search_each_character(MinimaRun& run, char reports_were);

}  // namespace

void autosearch_all_sank_minima() {
  if (maxtrees < 5) errmsg("To set Sankoff minima with searches must set maxtrees to 5 or more");
  const char reports_were = report_status;
  int count = 0;
  {
    MinimaRun run;
    count = search_each_character(run, reports_were);
  }
  joinem(fmt("Calculated minimum steps for %i Sankoff characters\n", count));
}

namespace {

int search_each_character(MinimaRun& run, char reports_were) {
  trees_in_mem = 0;
  reset_collapsers(0);
  release_packings();
  std::vector<int> sankoff;
  for (int i = 0; i < nc; ++i) {
    if (charcodes[i].sankoff && charcodes[i].active) sankoff.push_back(i);
    charcodes[i].active = 0;
  }
  silent = 7;
  int done = 0;
  for (const int c : sankoff) {
    CharCode& cc = charcodes[c];
    cc.usermin = 1;
    cc.active = 1;
    cc.changed = 1;
    {
      Keep<char> reports(report_status, reports_were);
      dildit(done++, static_cast<long long>(sankoff.size()), "Checking");
    }
    drop_redundant_taxa(c);
    release_packings();
    {
      Keep<int> resampling(jaking, 1);
      trees_in_mem = 0;
      run_with_text(multcom, "1=ho1 tbr ; ");
    }
    // The score the search gave its best tree: the character's steps times its weight.
    if (trees_in_mem > 0) cc.usermin = std::max(static_cast<int>(treechk[0].score / std::max(cc.weight, 1) + 0.5), 1);
    std::copy(run.taxa.begin(), run.taxa.end(), taxact);
    cc.active = 0;
    release_packings();
  }
  erdil();
  return static_cast<int>(sankoff.size());
}

}  // namespace
