/*
 * Composes the pruning commands from the kept settings, and wraps such a command in a single-task
 * job when it is to run in the background. The text goes from one of the command functions into
 * single_task_job, which puts the opening from single_task_begin before it and adds the code that
 * returns the result. The four settings objects are shared with the dialogs and last for the whole
 * run.
 */
#include "gui/dialogs/pruning_text.h"

#include "core/core.h"

PrunedTreesSettings pruned_trees_settings;
IterPcrSettings iter_pcr_settings;
QuickPrunesSettings quick_prunes_settings;
PrunsetsSettings prunsets_settings;

// With the default settings the text is, spacing aside, "prunne =1 >0 / ;". In a task with group 3
// it becomes "prunne =1 >0 / { 0 } >3 ;". The number after the slash is the group, the one before
// it the gain.
std::string pruned_trees_command(PrunedTreesSettings& s, int nt, bool parallel) {
  std::string text = fmt(s.combinable ? "pruncom %s " : "prunne %s ", s.option);
  if (s.node_choice) text += fmt("[%i]", s.node);
  text += "=" + fmt("%i ", s.up_to);
  if (s.gain < 0 || s.gain >= nt) s.gain = 0;
  text += fmt(" >%i ", s.gain);
  text += parallel ? " / { 0 } " : " / ";
  if (s.group >= 0) text += fmt(" >%i ", s.group > 31 ? 31 : s.group);
  return text + ";";
}

std::string iter_pcr_command(IterPcrSettings& s, int nt, bool parallel) {
  std::string text = "pcrpr ";
  if (s.majority) text += fmt("(maj %i) ", s.cutoff);
  if (s.node_choice) text += fmt("[%i ] ", s.node);
  text += "=" + fmt("%i ", s.up_to);
  // Unlike the pruned-trees command, a gain of 0 is left out here instead of being written as >0.
  if (s.gain > 0 && s.gain < nt)
    text += fmt(" >%i ", s.gain);
  else
    s.gain = 0;
  text += " / ";
  if (parallel) text += " { 0 } ";
  if (s.save) text += fmt(">%i", s.group > 31 ? 31 : s.group);
  return text + ";";
}

std::string quick_prunes_command(const QuickPrunesSettings& s) {
  // Two commands in one text: the first sets the factor, given twice so that both of its numbers
  // are equal, and the second does the pruning.
  std::string text = fmt("prunmaj[%i %i; prunmaj =%i ", s.factor, s.factor, s.worst);
  if (s.freqdiff) text += "*";
  text += fmt(" %i", s.tree);
  if (s.save) text += fmt(" / >%i", s.group > 31 ? 31 : s.group);
  return text + ";";
}

std::string prunsets_command(const PrunsetsSettings& s, bool parallel) {
  std::string text = "prupdn " + fmt("%i ", s.source) + fmt("%i ", s.destination);
  if (s.tree >= 0) text += fmt("[%i]", s.tree);
  text += s.up ? "<" : ">";
  if (s.freqdiff) text += "*";
  // The penalty is held in tenths, so 5 is written as 0.5 and 1000 as 100.0.
  text += fmt(":%.1f ", s.penalty / 10.0);
  text += fmt("=%i", s.set_size);
  if (s.cutoff) text += fmt("&%i", s.cutoff);
  text += s.separator >= 0 ? fmt("|%i ", s.separator) : std::string("|0 ");
  if (parallel) text += "/ { 0 } ";
  return text + ";";
}

void fix_prunset_groups(PrunsetsSettings& s, uint32_t defined_groups) {
  // The range is tested before the shift, because shifting a 32-bit value by 32 is undefined and
  // the source can be 32 after an earlier call that found no defined group.
  const auto defined = [defined_groups](int g) { return g >= 0 && g < 32 && ((defined_groups >> g) & 1u); };
  if (!defined(s.source)) {
    s.source = 32;
    for (int g = 0; g < 32; ++g)
      if (defined(g)) {
        s.source = g;
        break;
      }
  }
  // Wraps at the top: when both are 31 the destination becomes 0, and when both are 4 it becomes
  // 5.
  if (s.destination == s.source) s.destination = s.source == 31 ? 0 : s.source + 1;
}

std::string single_task_begin(const DialogJob& job, const JobEnvironment& env) {
  std::string text =
      fmt("pxol begin %s 1 /trees . {0} ", job.name) + job_memory_text() + fmt(" txts %i;lint-;", env.display_kb);
  if (env.name_width < 0)
    text += "taxn[!;";
  else if (env.name_width > 0)
    text += fmt("taxn[%i;", env.name_width);
  return text;
}

SingleTaskJob single_task_job(const DialogJob& job, const std::string& command, int group, const JobEnvironment& env) {
  SingleTaskJob out;
  out.text = single_task_begin(job, env) + command;
  if (group < 0) {
    out.text += "return text;";
    out.postprocess = fmt("px get %s ;", job.name);
    return out;
  }
  // The task returns group G as one tree (its members pruned off, when the
  // group holds more than one taxon) or two, from which the post-processing
  // rebuilds the group and then drops the trees again.
  out.text += fmt("sil=bu;k0;if(taxingp[%i]>1) tr(...);prunta0/+.-{%i};else tr(...)*(...);prunta1/+{%i};end ", group,
                  group, group);
  out.text += "return text;";
  const char* name = job.name.c_str();
  // nnn is one more than ntrees before the get, which tells how many trees came back. If ntrees
  // was 9, nnn is 10: still 9 afterwards means failure, 10 means one tree, and 11 means two.
  out.postprocess =
      fmt("var-; var: nnn; set nnn ntrees+1; px get %s ; if(ntrees<'nnn') errmsg Job %s failed to return taxon-groups "
          "(via trees);else rep-;sil=con; if(ntrees=='nnn') agroup=%i @'nnn' %i;else set nnn ++ ; agroup=%i . <%i "
          "@'nnn' %i; set nnn -- ; end end keep 'nnn'; var-nnn;",
          name, name, group, env.nt, group, group, env.nt);
  if (!(env.silent & 2) && !(env.silent & 4)) out.postprocess += "sil-con;";
  if (env.report_status) out.postprocess += "rep=;";
  return out;
}
