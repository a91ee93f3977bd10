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
#include "search/commands/commands.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/tree_store.h"
#include "trees/trees.h"

namespace {

void release_packings() {
  wipetag_held(&schtag);
  wipetag_held(&opttag);
  derived_values_out_of_date();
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

// Runs a command's handler on the given option text (a search command after
// the checks and the packing that precede every search command).
void run_with_text(CommandHandler handler, const char* text, bool search) {
  auto_local_parser(text);
  if (search) search_hooks.before_command(handler, ';');
  handler();
  closetmpproc();
}

// The trees in memory put out of the way of the searches and brought back:
// four slots up when four slots stay free, else into the tree vault.
class TreesAside {
 public:
  TreesAside() : count_(trees_in_mem) {
    if (maxtrees - trees_in_mem > 3) {
      shift_trees_updn(4);
      return;
    }
    in_vault_ = true;
    const Keep<unsigned char> quiet = keep_silent(static_cast<unsigned char>(silent | 5));
    if (have_vault && max_vault_trees >= trees_in_mem) {
      empty_vault();
    } else {
      if (have_vault && trees_in_vault) warnem("Setting Sankoff minima with searches will discard the trees in vault");
      run_with_text(holdcom, fmt(" %i / %i ; ", maxtrees, trees_in_mem).c_str(), false);
    }
    run_with_text(tvaultcom, "> . ; ", false);
  }
  // The trees come back from the vault as "tvault <" would bring them, but
  // without a command that could raise while an error unwinds.
  ~TreesAside() {
    if (!in_vault_) {
      shift_trees_updn(-4);
      set_trees_in_mem(count_);
      return;
    }
    set_trees_in_mem(0);
    for (int k = 0; k < trees_in_vault && trees_in_mem < maxtrees; ++k) {
      vaulttot(k, trees_in_mem);
      set_trees_in_mem(trees_in_mem + 1);
    }
    mark_trees_changed();
  }
  TreesAside(const TreesAside&) = delete;
  TreesAside& operator=(const TreesAside&) = delete;

 private:
  int count_;
  bool in_vault_ = false;
};

// The mult settings put aside for the run and given back.
struct MultSettingsAside {
  MultSettingsAside() { collect_and_reset_mult_options(1); }
  ~MultSettingsAside() { collect_and_reset_mult_options(0); }
  MultSettingsAside(const MultSettingsAside&) = delete;
  MultSettingsAside& operator=(const MultSettingsAside&) = delete;
};

// What the run changes, given back when it ends or fails (in reverse order:
// the activity of the characters and the search memory last, the trees
// before the output and the reports come back).
struct MinimaRun {
  struct Activity {
    std::vector<uint8_t> active, taxa;
    Activity() {
      for (int i = 0; i < nc; ++i) active.push_back(charcodes[i].active);
      taxa.assign(taxact, taxact + nt);
    }
    ~Activity() {
      for (int i = 0; i < nc; ++i) charcodes[i].active = active[static_cast<size_t>(i)];
      std::copy(taxa.begin(), taxa.end(), taxact);
      release_packings();
    }
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;
  };
  // The collapsing rule given back (rule, destroyed first), then its level set.
  struct Level {
    Level() = default;
    ~Level() { set_collapse_level(); }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
  } level;
  const Keep<CollapseRule> rule = keep_mark_supported();
  Activity activity;
  const Keep<int> piwe = keep_dopiwe(dopiwe);
  const Keep<char> reports = keep_report_status(report_status);
  const Keep<unsigned char> quiet = keep_silent(silent);
  const Keep<char> interruptible = keep_breakable(breakable);
  const Keep<int> held = keep_trees_in_mem(trees_in_mem);
  ArenaMark low;
  MultSettingsAside settings;
  const Keep<int> groups = keep_autotreegroups(autotreegroups);
  TreesAside aside;
  ~MinimaRun() { data_needs.set_reference_defined(false); }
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
  erdil();
  joinem(fmt("Calculated minimum steps for %i Sankoff characters\n", count));
}

namespace {

int search_each_character(MinimaRun& run, char reports_were) {
  set_trees_in_mem(0);
  real_maxtrees = maxtrees;
  wipetag(&opttag);
  if (!schtag) do_full_pack(1, 0);
  wipetag(&schtag);
  use_implied_weighting(0);
  if (current_collapsing_rule() > 0) reset_collapsers(0);
  set_collapse_level();
  std::vector<int> sankoff;
  for (int i = 0; i < nc; ++i) {
    if (charcodes[i].sankoff && run.activity.active[static_cast<size_t>(i)]) sankoff.push_back(i);
    charcodes[i].active = 0;
  }
  silence_output();
  set_status_reports(0);
  disallow_interrupts();
  set_auto_tree_groups(false);
  int done = 0;
  for (const int c : sankoff) {
    CharCode& cc = charcodes[c];
    cc.usermin = 1;
    cc.active = 1;
    cc.changed = 1;
    {
      const Keep<char> reports = keep_report_status(reports_were);
      dildit(done++, static_cast<long long>(sankoff.size()), "Checking");
    }
    drop_redundant_taxa(c);
    release_packings();
    {
      const Keep<int> resampling = keep_jaking(1);
      set_trees_in_mem(0);
      run_with_text(multcom, "1=ho1 tbr ; ", true);
      // The length of the best tree found, in steps of the character (the
      // search scores count them weighted).
      if (trees_in_mem > 0)
        cc.usermin = std::max(static_cast<int>(schoptimize(mem_tree[0], 1) / std::max(cc.weight, 1) + 0.5), 1);
      unpack_trees();
      mark_search_running(false);
    }
    std::copy(run.activity.taxa.begin(), run.activity.taxa.end(), taxact);
    cc.cursteps = 1;
    cc.active = 0;
    wipetag(&schtag);
  }
  return static_cast<int>(sankoff.size());
}

}  // namespace
