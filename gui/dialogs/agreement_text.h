// The settings and commands of the agreement-subtree, resolutions and
// swap-and-record dialogs. No GTK.
#pragma once

#include <string>

#include "gui/dialogs/pruning_text.h"

// Agreement subtrees (kept for the run).
struct AgreementSettings {
  int output = 0;    // 0 show/save the diagram, 1 save to RAM ("*"), 2 list as text ("&")
  int quick = 0;     // binary input trees: the quick (heuristic) algorithm, "!" instead of "+"
  int parallel = 0;  // run as a single-task parallel job
};
// Resolutions (reset at every opening).
struct ResolutionsSettings {
  int node_choice = 0;       // 1: one consensus node
  int node = 0;              // that node
  const char* option = " ";  // " " show/save the diagram, "& " list as text
};
// Swap and report moves (kept for the run).
struct SwapRecordSettings {
  int report = 1;    // 1 report, 0 show on trees
  int sort = 1;      // 1 distance, 2 number of moves, 3 rerooting depth
  int limit = 1;     // L: ignore values below L
  int add = 0;       // add the moving taxa to taxon group G
  int group = 0;     // G
  int parallel = 0;  // run as a single-task parallel job
};
extern AgreementSettings agreement_settings;
extern SwapRecordSettings swap_record_settings;

std::string agreement_command(const AgreementSettings& s);  // "prunne +  ; " and its kin
std::string resolutions_command(const ResolutionsSettings& s);
std::string swap_record_command(const SwapRecordSettings& s);
// The agreement job: the task notes its trees, makes the agreement subtrees
// and returns them (saved to RAM) or its text only.
SingleTaskJob agreement_job(const DialogJob& job, const AgreementSettings& s, const JobEnvironment& env);
