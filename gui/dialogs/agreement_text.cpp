/*
 * Turns the settings of three dialogs into command text without running anything. The agreement
 * job wraps its command in a task script and pairs it with a postprocess script that fetches the
 * result, so the output mode must shape both in the same way.
 */
#include "gui/dialogs/agreement_text.h"

#include "core/core.h"

AgreementSettings agreement_settings;
SwapRecordSettings swap_record_settings;

std::string agreement_command(const AgreementSettings& s) {
  std::string text = "prunne ";
  text += s.quick ? "!" : "+";
  if (s.output == 2) text += "&";
  if (s.output == 1) text += "*";
  return text + "  ; ";
}

std::string resolutions_command(const ResolutionsSettings& s) {
  std::string text = fmt("resols %s ", s.option);
  if (s.node_choice) text += fmt("[%i ]", s.node);
  return text + ";";
}

std::string swap_record_command(const SwapRecordSettings& s) {
  if (!s.report) return "chkmoves *; ";
  std::string text = "chkmoves ";
  // Sort 2 adds no mark, so "chkmoves /1 ;" sorts by number of moves.
  if (s.sort == 1) text += "[";
  if (s.sort == 3) text += "&";
  text += fmt("/%i ", s.limit);
  if (s.add) text += fmt(" >%i ", s.group);
  return text + ";";
}

SingleTaskJob agreement_job(const DialogJob& job, const AgreementSettings& s, const JobEnvironment& env) {
  SingleTaskJob out;
  out.text = single_task_begin(job, env) + "var: ttt; set ttt ntrees + 1; " + agreement_command(s);
  const char* name = job.name.c_str();
  if (s.output == 1) {
    // The task keeps only the subtrees it made, and returns them.
    out.text += "tchoose \"ttt\".;return text;";
    // nnn is noted before the fetch so the new trees can be counted: with ntrees 4 it is 5, and
    // three fetched trees raise ntrees to 7, giving 7+1-5 = 3.
    out.postprocess =
        fmt("var-; var: nnn; set nnn ntrees+1; px get %s ; if(ntrees<'nnn') errmsg Job %s failed to return any "
            "agreement subtrees!;else set nnn ntrees+1-'nnn'; quote P-XOL: job %s returned 'nnn' agreement "
            "subtrees\n;var-nnn;",
            name, name, name);
  } else {
    out.text += "k0;return text;";
    out.postprocess = fmt("px get %s ;", name);
  }
  return out;
}
