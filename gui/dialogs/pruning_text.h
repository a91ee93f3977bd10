// The pruning dialogs' settings and the commands they compose (prunnelsen
// and pruncom, pcrprune, prunmajor, prupdn), and the single-task parallel
// job in which the tree-comparison dialogs run such a command in the
// background. No GTK.
#pragma once

#include <cstdint>
#include <string>

#include "gui/dialogs/dialog_jobs_text.h"

// Prune trees (settings kept for the run unless said otherwise).
struct PrunedTreesSettings {
  int up_to = 1;        // U: prune up to U taxa
  int gain = 0;         // N: show only prunings that gain more than N nodes
  int node_choice = 0;  // 1: one consensus node (off at every opening)
  int node = 0;         // that node
  int combinable = 0;   // 0 strict consensus (prunnelsen), 1 combinable components (pruncom); strict at every opening
  const char* option = " ";  // " " show/save the diagram, "* " save to RAM, "& " list as text
  int group = -1;            // G: taxon group the prunes are saved to (-1: not saved)
  int parallel = 0;          // run as a single-task parallel job
};
// Iterative PCR.
struct IterPcrSettings {
  int up_to = 1;        // U
  int gain = 0;         // N
  int node_choice = 0;  // 1: one consensus node
  int node = 0;         // that node
  int majority = 0;     // 0 strict consensus, 1 majority with the cut-off below
  int cutoff = 50;      // M
  int save = 0;         // save the prunes to taxon group G
  int group = 0;        // G
  int parallel = 0;     // run as a single-task parallel job
};
// Quick pruning heuristic (no parallel form).
struct QuickPrunesSettings {
  int freqdiff = 0;  // 0 majority rule consensus, 1 frequency differences
  int tree = 0;      // T: the tree whose groups are improved
  int worst = 1;     // W: the worst W taxa are considered
  int factor = 1;    // F: factor penalizing inclusion / exclusion
  int save = 0;      // save the prunes to taxon group G
  int group = 0;     // G
};
// Optimize prune-sets.
struct PrunsetsSettings {
  int set_size = 3;     // S
  int tree = -1;        // R: groups of this tree instead of the consensus (-1: consensus)
  int freqdiff = 0;     // frequency differences instead of frequencies
  int up = 0;           // prune all and reinsert ("up") instead of pruning down
  int cutoff = 0;       // C
  int separator = 75;   // P (-1: separators off)
  int penalty = 5;      // K, in tenths
  int source = 0;       // A: taxon group the prunes are tried from
  int destination = 1;  // B: taxon group they are saved to
  int parallel = 0;     // run as a single-task parallel job
};
extern PrunedTreesSettings pruned_trees_settings;
extern IterPcrSettings iter_pcr_settings;
extern QuickPrunesSettings quick_prunes_settings;
extern PrunsetsSettings prunsets_settings;

// The command texts; nt is the number of taxa, parallel says the command runs
// in a task (its taxon list is then taxon group 0). A gain out of range is
// sent, and stored, as 0.
std::string pruned_trees_command(PrunedTreesSettings& s, int nt, bool parallel);
std::string iter_pcr_command(IterPcrSettings& s, int nt, bool parallel);
std::string quick_prunes_command(const QuickPrunesSettings& s);
std::string prunsets_command(const PrunsetsSettings& s, bool parallel);
// The source and destination groups as the prune-sets dialog opens with
// them: the source kept when defined, else group 0 when defined, else the
// lowest defined group, else 32; the destination moved off the source.
void fix_prunset_groups(PrunsetsSettings& s, uint32_t defined_groups);

// What a single-task job's text and post-processing depend on besides the
// dialog's command.
struct JobEnvironment {
  int display_kb = 0;     // give_display_buffer_size()
  int name_width = 0;     // max_namesize_on_output
  int nt = 0;             // taxa
  int silent = 0;         // the silent bit mask
  int report_status = 0;  // status reports on
};
// A single-task job: its whole text and the post-processing kept for it.
struct SingleTaskJob {
  std::string text;
  std::string postprocess;
};
// "pxol begin <name> 1 /trees . {0} /ram x..= txts <kb>;lint-;" and the
// name-width part.
std::string single_task_begin(const DialogJob& job, const JobEnvironment& env);
// The job running command in the task; group >= 0 makes the task return
// taxon group G as trees, which the post-processing turns back into group G.
SingleTaskJob single_task_job(const DialogJob& job, const std::string& command, int group, const JobEnvironment& env);
