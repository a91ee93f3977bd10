// The single-task background job in which the pruning, agreement and
// swap-and-record dialogs run their command on the trees chosen.
#pragma once

#include <functional>
#include <string>

#include "gui/dialogs/pruning_text.h"

// What the job's text needs of the interpreter now.
JobEnvironment job_environment();
// Begins the job: the trees chosen are sent as tree group 0 (named
// "Trees_for_" and the job's name) and, with taxa set, the taxa chosen (and
// the inactive ones) as taxon group 0; the post-processing is kept for the
// job's get. The user's tree group 0 and taxon groups are given back once
// the begin has run: the task has its trees and groups by then.
void begin_single_task_job(const DialogJob& job, const SingleTaskJob& parts, bool taxa);
// Runs a dialog's command: with parallel set, as the single-task job of the
// word (the command as composed for a task, its trees kept in the group, -1
// none); otherwise at once, with the dialog's choice of trees and taxa.
void run_or_begin_job(bool parallel, const char* word, const std::function<std::string(bool for_task)>& command,
                      int group, bool taxa);
